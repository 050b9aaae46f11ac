# Type stub of the _wendrel extension module.
#
# Conventions (see the README for the whole of them):
# - times are ds50 values: days since 1950 January 0.0 (JD - 2433281.5) in
#   the scale the argument names (ds50_utc, ds50_tai, ds50_ut1, ds50_tt);
#   ephemeris steps are minutes; "mse" is minutes since the element set's epoch;
# - positions km, velocities km/s; posvel = [x, y, z, vx, vy, vz];
# - angles in degrees, except the Greenwich and local sidereal angles
#   (gst, lst) in radians;
# - teme: true equator, mean equinox of date (the frame of SGP4); efg:
#   Earth-fixed without polar motion; ecr: Earth-fixed with polar motion;
#   j2000: mean equator and equinox of J2000;
# - native failures raise RuntimeError where a method says "raises"; the
#   others return what the library gives (zeros, 0, empty texts) and leave
#   the reason in MainInterface().last_error_message.
# - arguments take what the module converts: a number where a float goes
#   (int, float, numpy scalars), an integer where an int goes (int, bool,
#   numpy integers: anything with __index__), and any sequence of the right
#   length (list, tuple, numpy array) where a list goes; results are plain
#   float, int, str, list and tuple.
from typing import ClassVar, Protocol, SupportsFloat, SupportsIndex, TypeAlias, final

_Float: TypeAlias = SupportsFloat | SupportsIndex
_Int: TypeAlias = SupportsIndex

class _FloatSequence(Protocol):
    def __len__(self) -> int: ...
    def __getitem__(self, index: int, /) -> _Float: ...

class _IntSequence(Protocol):
    def __len__(self) -> int: ...
    def __getitem__(self, index: int, /) -> _Int: ...

class _FloatRows(Protocol):
    def __len__(self) -> int: ...
    def __getitem__(self, index: int, /) -> _FloatSequence: ...

__all__ = ["MainInterface", "AstroInterface", "EnvironmentInterface", "ObsInterface", "ParsedB3",
           "SensorInterface", "ParsedSensor", "SGP4Interface", "TimeInterface", "TLEInterface",
           "ParsedTLE"]

_Vec3: TypeAlias = _FloatSequence
_Vec6: TypeAlias = _FloatSequence
_Matrix6: TypeAlias = _FloatRows

@final
class MainInterface:
    """Main library; a given file of main input cards is loaded (raises on failure)."""
    ALL_KEYMODE_NODUP: ClassVar[int]
    ALL_KEYMODE_DMA: ClassVar[int]
    ELSET_KEYMODE_NODUP: ClassVar[int]
    ELSET_KEYMODE_DMA: ClassVar[int]
    DUPKEY_ZERO: ClassVar[int]
    DUPKEY_ACTUAL: ClassVar[int]
    IDX_ORDER_ASC: ClassVar[int]
    IDX_ORDER_DES: ClassVar[int]
    IDX_ORDER_READ: ClassVar[int]
    IDX_ORDER_QUICK: ClassVar[int]
    TIME_IS_MSE: ClassVar[int]
    TIME_IS_TAI: ClassVar[int]
    TIME_IS_UTC: ClassVar[int]
    DLL_VERSION: ClassVar[str]
    def __new__(cls, file_name: str | None = None) -> MainInterface: ...
    @property
    def info(self) -> str:
        """Information text of the main library, read at construction."""
    @property
    def last_error_message(self) -> str:
        """Text of the last native failure: where every zero or 0 result tells its reason."""
    @property
    def last_info_message(self) -> str:
        """Last information text of the libraries."""
    @property
    def key_mode(self) -> int:
        """Key mode of every store: ALL_KEYMODE_DMA (1, set at import) or ALL_KEYMODE_NODUP (0)."""
    @key_mode.setter
    def key_mode(self, mode: _Int) -> None: ...
    @property
    def elset_key_mode(self) -> int:
        """Key mode of the element-set store: ELSET_KEYMODE_DMA (1) or ELSET_KEYMODE_NODUP (0)."""
    @elset_key_mode.setter
    def elset_key_mode(self, mode: _Int) -> None: ...
    @property
    def duplicate_key_mode(self) -> int:
        """What a duplicate load returns: DUPKEY_ACTUAL (1, the existing key) or DUPKEY_ZERO (0)."""
    @duplicate_key_mode.setter
    def duplicate_key_mode(self, mode: _Int) -> None: ...
    def load_from_file(self, /, file_name: str) -> None:
        """Loads the main input cards of a file; raises RuntimeError with the last error."""
    def initialize_time_constants(self, /) -> None:
        """Loads time_constants.dat again, as at import (asset folder, else the shipped copy)."""
    def reset_key_mode(self, /) -> None:
        """Returns the three key modes to the library's defaults."""

@final
class EnvironmentInterface:
    """Geopotential and fundamental-catalogue constants; a given environment file is loaded."""
    XF_FKMOD_4: ClassVar[int]
    XF_FKMOD_5: ClassVar[int]
    def __new__(cls, file_name: str | None = None) -> EnvironmentInterface: ...
    @property
    def info(self) -> str:
        """Information text of the environment library."""
    @property
    def earth_flattening(self) -> float:
        """Flattening of the Earth of the current geopotential model."""
    @property
    def j2(self) -> float:
        """Zonal harmonic J2 of the current model."""
    @property
    def j3(self) -> float:
        """Zonal harmonic J3 of the current model."""
    @property
    def j4(self) -> float:
        """Zonal harmonic J4 of the current model."""
    @property
    def earth_radius(self) -> float:
        """Equatorial radius of the current model, km."""
    @property
    def j5(self) -> float:
        """Zonal harmonic J5 of the current model."""
    @property
    def earth_mu(self) -> float:
        """Gravitational parameter of the current model, km^3/s^2."""
    @property
    def earth_rotation_rate(self) -> float:
        """Earth rotation rate of the current fundamental catalogue, rad/day."""
    @property
    def earth_rotation_acceleration(self) -> float:
        """Earth rotation acceleration of the current fundamental catalogue, rad/day^2."""
    @property
    def geopotential_model(self) -> int:
        """Number of the current geopotential model; raises when it is unknown (100)."""
    @geopotential_model.setter
    def geopotential_model(self, geo_model: _Int) -> None: ...
    @property
    def fundamental_catalog(self) -> int:
        """Current fundamental catalogue: XF_FKMOD_4 (4) or XF_FKMOD_5 (5)."""
    @fundamental_catalog.setter
    def fundamental_catalog(self, catalog: _Int) -> None: ...
    def load_from_file(self, /, file_name: str) -> None:
        """Loads an environment file; raises RuntimeError 'Failed to load environment from file: '+path+': '+reason."""

@final
class TimeInterface:
    """Time scales and dates of ds50 values (days since 1950 Jan 0.0 = JD - 2433281.5); a given time-constants file is loaded."""
    def __new__(cls, file_name: str | None = None) -> TimeInterface: ...
    @property
    def info(self) -> str:
        """Information text of the time library."""
    @property
    def constants_loaded(self) -> bool:
        """True when a time-constants table (leap seconds, UT1-UTC, polar motion) is loaded."""
    def utc_to_tt(self, /, ds50_utc: _Float) -> float:
        """ds50 UTC -> ds50 TT (TAI + 32.184 s)."""
    def utc_to_tai(self, /, ds50_utc: _Float) -> float:
        """ds50 UTC -> ds50 TAI (UTC itself without a table)."""
    def tai_to_utc(self, /, ds50_tai: _Float) -> float:
        """ds50 TAI -> ds50 UTC."""
    def utc_to_ut1(self, /, ds50_utc: _Float) -> float:
        """ds50 UTC -> ds50 UT1 (UTC itself without a table)."""
    def tai_to_ut1(self, /, ds50_tai: _Float) -> float:
        """ds50 TAI -> ds50 UT1."""
    def dtg_to_ds50(self, /, dtg: str) -> float:
        """Date-time group text (15, 17, 19 or 20 characters) -> ds50 UTC; 0.0 when unreadable."""
    def ds50_to_dtg15(self, /, ds50_utc: _Float) -> str:
        """ds50 UTC -> 'YYDDDHHMMSS.SSS'."""
    def ds50_to_dtg17(self, /, ds50_utc: _Float) -> str:
        """ds50 UTC -> 'YYYY/DDD.DDDDDDDD'."""
    def ds50_to_dtg19(self, /, ds50_utc: _Float) -> str:
        """ds50 UTC -> 'YYYYMonDDHHMMSS.SSS'."""
    def ds50_to_dtg20(self, /, ds50_utc: _Float) -> str:
        """ds50 UTC -> 'YYYY/DDD HHMM SS.SSS'."""
    def year_doy_to_ds50(self, /, year: _Int, doy: _Float) -> float:
        """Year and day of year (1.0 = January 1, 0 h) -> ds50 UTC."""
    def ds50_to_year_doy(self, /, ds50_utc: _Float) -> tuple[int, float]:
        """ds50 UTC -> (year, day of year with fraction)."""
    def ds50_to_ymd_components(self, /, ds50_utc: _Float) -> tuple[int, int, int, int, int, float]:
        """ds50 UTC -> (year, month, day, hour, minute, seconds)."""
    def ymd_components_to_ds50(self, /, year: _Int, month: _Int, day: _Int, hour: _Int, minute: _Int,
                               second: _Float) -> float:
        """Calendar components -> ds50 UTC."""
    def get_fk4_greenwich_angle(self, /, ds50_ut1: _Float) -> float:
        """Greenwich angle of a ds50 UT1 time in the FK4 system, radians."""
    def get_fk5_greenwich_angle(self, /, ds50_ut1: _Float) -> float:
        """Greenwich angle of a ds50 UT1 time in the FK5 system, radians."""
    def load_constants(self, /, path: str) -> None:
        """Loads a time-constants table, replacing the one in use; raises RuntimeError with the last error."""
    def load_time_constants(self, /, path: str) -> None:
        """The same as load_constants."""
    def clear_constants(self, /) -> None:
        """Empties the time-constants table for the whole process."""
    def time_constants_loaded(self, /) -> bool:
        """The same as the constants_loaded property."""

@final
class AstroInterface:
    """Stateless astrodynamics functions: elements, frames, geodesy, topocentric, sun and moon."""
    XF_CONV_SGP42SGP: ClassVar[int]
    def __new__(cls) -> AstroInterface: ...
    @property
    def info(self) -> str:
        """Information text of the function library."""
    def keplerian_to_equinoctial(self, /, kep: _Vec6) -> list[float]:
        """[a km, e, i, M, node, argp deg] -> [af, ag, chi, psi, mean longitude deg, n rev/day]."""
    def equinoctial_to_keplerian(self, /, eqnx: _Vec6) -> list[float]:
        """[af, ag, chi, psi, L deg, n rev/day] -> [a km, e, i, M, node, argp deg]."""
    def keplerian_to_cartesian(self, /, kep: _Vec6) -> list[float]:
        """[a km, e, i, M, node, argp deg] -> posvel [km, km/s] in the elements' frame."""
    def cartesian_to_keplerian(self, /, posvel: _Vec6) -> list[float]:
        """posvel [km, km/s] -> [a km, e, i, M, node, argp deg]."""
    def mean_motion_to_sma(self, /, mean_motion: _Float) -> float:
        """Mean motion rev/day -> semi-major axis km."""
    def sma_to_mean_motion(self, /, semi_major_axis: _Float) -> float:
        """Semi-major axis km -> mean motion rev/day."""
    def kozai_to_brouwer(self, /, eccentricity: _Float, inclination: _Float, mean_motion: _Float) -> float:
        """Kozai mean motion rev/day (inclination deg) -> Brouwer mean motion rev/day; raises for no ellipse."""
    def brouwer_to_kozai(self, /, eccentricity: _Float, inclination: _Float, mean_motion: _Float) -> float:
        """Brouwer mean motion rev/day (inclination deg) -> Kozai mean motion rev/day; raises for no ellipse."""
    def osculating_to_mean(self, /, osc: _Vec6) -> list[float]:
        """Osculating [a km, e, i, M, node, argp deg] -> mean elements, same layout."""
    def position_velocity_to_equinoctial(self, /, posvel: _Vec6) -> list[float]:
        """posvel [km, km/s] -> [af, ag, chi, psi, L deg, n rev/day]."""
    def position_velocity_mu_to_equinoctial(self, /, posvel: _Vec6, mu: _Float) -> list[float]:
        """posvel [km, km/s] with mu km^3/s^2 -> [af, ag, chi, psi, L deg, n rev/day]."""
    def set_jpl_ephemeris_file_path(self, /, file_path: str) -> None:
        """Names the JPL text export to read on first use (window 1960-2050), dropping an ephemeris read from another file; raises for a path over 512 bytes."""
    def j2000_to_teme(self, /, ds50_utc: _Float, j2000_posvel: _Vec6) -> list[float]:
        """posvel J2000 -> TEME of ds50 UTC [km, km/s]."""
    def j2000_to_efg(self, /, ds50_utc: _Float, j2000_posvel: _Vec6) -> list[float]:
        """posvel J2000 -> EFG [km, km/s]."""
    def j2000_to_ecr(self, /, ds50_utc: _Float, j2000_posvel: _Vec6) -> list[float]:
        """posvel J2000 -> ECR [km, km/s]; zeros without polar motion in the time table."""
    def teme_to_j2000(self, /, ds50_utc: _Float, teme_posvel: _Vec6) -> list[float]:
        """posvel TEME -> J2000 [km, km/s]."""
    def teme_to_efg(self, /, ds50_utc: _Float, teme_posvel: _Vec6) -> list[float]:
        """posvel TEME -> EFG [km, km/s] (Greenwich angle of UT1)."""
    def teme_to_ecr(self, /, ds50_utc: _Float, teme_posvel: _Vec6) -> list[float]:
        """posvel TEME -> ECR [km, km/s]; zeros without polar motion in the time table."""
    def efg_to_teme(self, /, ds50_utc: _Float, efg_posvel: _Vec6) -> list[float]:
        """posvel EFG -> TEME [km, km/s]."""
    def efg_to_ecr(self, /, ds50_utc: _Float, efg_posvel: _Vec6) -> list[float]:
        """posvel EFG -> ECR [km, km/s]; zeros without polar motion in the time table."""
    def efg_to_j2000(self, /, ds50_utc: _Float, efg_posvel: _Vec6) -> list[float]:
        """posvel EFG -> J2000 [km, km/s]."""
    def ecr_to_efg(self, /, ds50_utc: _Float, ecr_posvel: _Vec6) -> list[float]:
        """posvel ECR -> EFG [km, km/s]; zeros without polar motion in the time table."""
    def ecr_to_teme(self, /, ds50_utc: _Float, ecr_posvel: _Vec6) -> list[float]:
        """posvel ECR -> TEME [km, km/s]; zeros without polar motion in the time table."""
    def ecr_to_j2000(self, /, ds50_utc: _Float, ecr_posvel: _Vec6) -> list[float]:
        """posvel ECR -> J2000 [km, km/s]; zeros without polar motion in the time table."""
    def lla_to_teme(self, /, ds50_utc: _Float, pos_lla: _Vec3) -> list[float]:
        """[lat deg, lon deg, height km] -> TEME position km at ds50 UTC (Greenwich angle of UT1)."""
    def lla_to_efg(self, /, pos_lla: _Vec3) -> list[float]:
        """[lat deg, lon deg, height km] -> EFG position km."""
    def efg_to_lla(self, /, efg_pos: _Vec3) -> list[float]:
        """EFG position km -> [lat deg, lon deg in [0, 360), height km]; raises on a zero vector or all-zero result."""
    def gst_teme_to_lla(self, /, gst: _Float, teme_pos: _Vec3) -> list[float]:
        """TEME position km with a Greenwich angle in radians -> [lat deg, lon deg, height km]."""
    def time_teme_to_lla(self, /, ds50_utc: _Float, teme_pos: _Vec3) -> list[float]:
        """TEME position km at ds50 UTC (Greenwich angle of UT1) -> [lat deg, lon deg, height km]."""
    def topo_meme_to_teme(self, /, yr_of_equinox: _Int, ds50_utc: _Float, ra: _Float,
                          dec: _Float) -> tuple[float, float]:
        """(ra, dec) deg of equinox 1 year start / 2 J2000 / 3 B1950 -> (ra, dec) of date; (0, 0) when refused."""
    def topo_teme_to_meme(self, /, yr_of_equinox: _Int, ds50_utc: _Float, ra: _Float,
                          dec: _Float) -> tuple[float, float]:
        """(ra, dec) deg of date -> (ra, dec) of equinox 1 year start / 2 J2000 / 3 B1950; (0, 0) when refused."""
    def covariance_equinoctial_to_uvw(self, /, teme_posvel: _Vec6, cov_eqnx: _Matrix6) -> list[list[float]]:
        """6x6 equinoctial covariance at a TEME state -> 6x6 UVW (radial, in-track, cross-track) covariance."""
    def covariance_uvw_to_teme(self, /, teme_posvel: _Vec6, cov_uvw: _Matrix6) -> list[list[float]]:
        """6x6 UVW covariance at a TEME state -> 6x6 TEME covariance (km, km/s)."""
    def gst_ra_dec_to_az_el(self, /, gst: _Float, lla: _Vec3, ra: _Float, dec: _Float) -> list[float]:
        """Greenwich angle rad, site [lat, lon deg, height unused], ra/dec deg of date -> [az, el] deg."""
    def time_ra_dec_to_az_el(self, /, ds50_utc: _Float, lla: _Vec3, ra: _Float, dec: _Float) -> list[float]:
        """ds50 UTC, site [lat, lon deg, height unused], ra/dec deg of date -> [az, el] deg."""
    def horizon_to_teme(self, /, lst: _Float, lat: _Float, sensor_teme: _Vec3, xa_rae: _Vec6) -> list[float]:
        """[range km, az, el deg, range rate km/s, az rate, el rate deg/s] -> TEME posvel; raises on all zeros."""
    def teme_to_topo(self, /, lst: _Float, lat: _Float, sen_teme_pos: _Vec3,
                     sat_teme_posvel: _Vec6) -> list[float]:
        """Local sidereal angle rad -> [ra, dec, az, el deg, range km, their 5 rates deg/s, km/s]; raises on all zeros."""
    def get_jpl_sun_and_moon_position(self, /, ds50utc: _Float) -> tuple[list[float], list[float]]:
        """(Sun, Moon) geocentric positions km, TEME of date, from the JPL file; zeros without one."""
    def point_is_sunlit(self, /, ds50_tt: _Float, teme_pos: _Vec3) -> bool:
        """True when the TEME point km is outside the Earth's shadow cylinder (analytic Sun); raises for NaN, inf or a point inside the Earth."""
    def get_earth_obstruction_angles(self, /, sat_teme_pos: _Vec3,
                                     sensor_teme_pos: _Vec3) -> tuple[float, float, float]:
        """(sensor nadir to limb, sensor nadir to satellite, satellite-Earth-sensor) angles, deg."""

@final
class SensorInterface:
    """The process-wide sensor store."""
    SEN_KEYMODE_NODUP: ClassVar[int]
    SEN_KEYMODE_DMA: ClassVar[int]
    BADSENKEY: ClassVar[int]
    DUPSENKEY: ClassVar[int]
    SENLOC_TYPE_ECR: ClassVar[int]
    SENLOC_TYPE_EFG: ClassVar[int]
    SENLOC_TYPE_LLH: ClassVar[int]
    SENLOC_TYPE_ECI: ClassVar[int]
    def __new__(cls) -> SensorInterface: ...
    @property
    def info(self) -> str:
        """Information text of the sensor library."""
    def load_card(self, /, card: str) -> None:
        """Loads one sensor card; raises RuntimeError with the last error."""
    def load_file(self, /, file_path: str) -> None:
        """Loads a file of sensor cards; raises RuntimeError with the last error."""
    def remove(self, /, sen_key: _Int) -> None:
        """Removes one sensor; raises on failure."""
    def clear(self, /) -> None:
        """Removes every sensor; raises on failure."""
    def get_count(self, /) -> int:
        """Number of sensors in the store."""
    def get_keys(self, /, order: _Int) -> list[int]:
        """Sensor keys in a MainInterface.IDX_ORDER_* order; raises on another order."""
    def get_arrays(self, /, sen_key: _Int) -> tuple[list[float], str]:
        """(128 data slots, text part); raises on an unknown key."""
    def get_lla(self, /, sen_key: _Int) -> list[float] | None:
        """[lat deg, lon deg, height km] of the sensor, None without a location."""
    def get_astronomical_ll(self, /, sen_key: _Int) -> list[float]:
        """[astronomical latitude, astronomical longitude] deg."""
    def parse_key(self, /, sen_key: _Int) -> ParsedSensor:
        """A detached record of one sensor."""
    def parse_all(self, /) -> list[ParsedSensor]:
        """Records of every sensor, in read order."""
    def prune_missing_locations(self, /) -> None:
        """Removes every sensor without a usable location."""

@final
class ParsedSensor:
    """A detached read-only record of one sensor; made by SensorInterface.parse_key, parse_all and from_number."""
    # ParsedSensor() raises TypeError.
    @staticmethod
    def from_number(number: _Int) -> ParsedSensor:
        """The record of the loaded sensor with this number; raises when there is none."""
    @property
    def key(self) -> int:
        """The sensor key the record was made from."""
    @property
    def number(self) -> int:
        """Sensor number."""
    @property
    def minimum_range(self) -> float | None:
        """Minimum range km, None when 0."""
    @property
    def maximum_range(self) -> float | None:
        """Maximum range km, None when 0."""
    @property
    def range_rate_limit(self) -> float | None:
        """Range-rate limit km/s, None when 0."""
    @property
    def apply_range_limits(self) -> bool:
        """True when the range limits apply."""
    @property
    def mobile(self) -> bool:
        """True for a mobile sensor."""
    @property
    def latitude(self) -> float | None:
        """Geodetic latitude deg, None without a location."""
    @property
    def longitude(self) -> float | None:
        """Longitude deg east, None without a location."""
    @property
    def altitude(self) -> float | None:
        """Height km, None without a location."""
    @property
    def astronomical_latitude(self) -> float:
        """Astronomical latitude, deg."""
    @property
    def astronomical_longitude(self) -> float:
        """Astronomical longitude, deg."""
    @property
    def azimuth_noise(self) -> float | None:
        """Azimuth noise, None when 0."""
    @property
    def elevation_noise(self) -> float | None:
        """Elevation noise, None when 0."""
    @property
    def range_noise(self) -> float | None:
        """Range noise, None when 0."""
    @property
    def range_rate_noise(self) -> float | None:
        """Range-rate noise, None when 0."""
    @property
    def azimuth_rate_noise(self) -> float | None:
        """Azimuth-rate noise, None when 0."""
    @property
    def elevation_rate_noise(self) -> float | None:
        """Elevation-rate noise, None when 0."""
    @property
    def description(self) -> str | None:
        """The card's description text, trimmed; None when blank."""

@final
class ObsInterface:
    """The process-wide observation store (B3 cards)."""
    EQUINOX_OBSTIME: ClassVar[int]
    EQUINOX_OBSYEAR: ClassVar[int]
    EQUINOX_J2K: ClassVar[int]
    EQUINOX_B1950: ClassVar[int]
    OBSFORM_B3: ClassVar[int]
    OBSFORM_TTY: ClassVar[int]
    OBSFORM_CSV: ClassVar[int]
    OBSFORM_RF: ClassVar[int]
    BADOBSKEY: ClassVar[int]
    DUPOBSKEY: ClassVar[int]
    OBS_KEYMODE_NODUP: ClassVar[int]
    OBS_KEYMODE_DMA: ClassVar[int]
    def __new__(cls) -> ObsInterface: ...
    @property
    def info(self) -> str:
        """Information text of the observation library."""
    def parse_line(self, /, line: str) -> ParsedB3:
        """A record of one B3 card text; raises RuntimeError with the last error."""
    def parse_key(self, /, obs_key: _Int) -> ParsedB3:
        """A record of a stored observation, with the sensor's EFG position km for types 0-7."""
    def parse_all(self, /) -> list[ParsedB3]:
        """Records of every stored observation."""
    def load_file(self, /, file_path: str) -> None:
        """Loads a file of B3 cards; raises RuntimeError 'Error loading B3 file: '+path+': '+reason."""
    def clear(self, /) -> None:
        """Removes every observation."""
    def remove(self, /, obs_key: _Int) -> None:
        """Removes one observation."""
    def get_count(self, /) -> int:
        """Number of stored observations."""
    def get_keys(self, /, order: _Int) -> list[int]:
        """Observation keys in a MainInterface.IDX_ORDER_* order; raises on another order."""

@final
class ParsedB3:
    """A B3 observation record; ParsedB3() is an empty type-9 one (classification 'U', satellite 99999, sensor 999)."""
    def __new__(cls) -> ParsedB3: ...
    classification: str
    """Security classification character of the card."""
    norad_id: int
    """Satellite number."""
    sensor_number: int
    """Number of the observing sensor."""
    epoch: float
    """ds50 UTC of the observation."""
    elevation: float | None
    """Elevation deg, None when absent."""
    declination: float | None
    """Declination deg, None when absent."""
    azimuth: float | None
    """Azimuth deg, None when absent."""
    right_ascension: float | None
    """Right ascension deg, None when absent."""
    range: float | None
    """Range km, None when absent."""
    range_rate: float | None
    """Range rate km/s, None when absent."""
    year_of_equinox: int | None
    """Year of the equinox of right ascension and declination (types 5 and 9), None when absent."""
    elevation_rate: float | None
    """Elevation rate deg/s, None when absent."""
    azimuth_rate: float | None
    """Azimuth rate deg/s, None when absent."""
    range_acceleration: float | None
    """Range acceleration km/s^2, None when absent."""
    observation_type: int
    """B3 observation type, 0 to 9."""
    track_position: int
    """Position of the observation within its track."""
    association_status: int
    """Association status of the card."""
    site_tag: int
    """Site tag of the card."""
    spadoc_tag: int
    """SPADOC tag of the card."""
    position: list[float] | None
    """Sensor position km: the card's own (types 8, 9) or the sensor's EFG."""
    def get_line(self, /) -> str:
        """The B3 card text; raises RuntimeError when a field the type needs is None."""

@final
class SGP4Interface:
    """The process-wide propagator: SGP4 with deep space (as python-sgp4 in operation mode 'a'), SGP, SGP4-XP; TEME km, km/s."""
    SGP4_EPHEM_ECI: ClassVar[int]
    SGP4_EPHEM_J2K: ClassVar[int]
    SGP4_TIMETYPE_MSE: ClassVar[int]
    SGP4_TIMETYPE_DS50UTC: ClassVar[int]
    DYN_SS_BASIC: ClassVar[int]
    GP_ERR_NONE: ClassVar[int]
    GP_ERR_BADFK: ClassVar[int]
    GP_ERR_ANEGATIVE: ClassVar[int]
    GP_ERR_ATOOLARGE: ClassVar[int]
    GP_ERR_EHYPERPOLIC: ClassVar[int]
    GP_ERR_ENEGATIVE: ClassVar[int]
    GP_ERR_MATOOLARGE: ClassVar[int]
    GP_ERR_E2TOOLARGE: ClassVar[int]
    def __new__(cls) -> SGP4Interface: ...
    @property
    def info(self) -> str:
        """Information text of the propagator library."""
    def load(self, /, sat_key: _Int) -> None:
        """Enters a stored element set (TLEInterface key) into the propagator; raises on failure."""
    def remove(self, /, sat_key: _Int) -> None:
        """Removes a satellite from the propagator (not from the element-set store)."""
    def clear(self, /) -> None:
        """Removes every satellite from the propagator."""
    def get_count(self, /) -> int:
        """Number of satellites in the propagator."""
    def get_position(self, /, sat_key: _Int, ds50_utc: _Float) -> list[float]:
        """TEME position km at ds50 UTC; raises on a propagation error."""
    def get_lla(self, /, sat_key: _Int, ds50_utc: _Float) -> list[float]:
        """[lat deg, lon deg east, height km] at ds50 UTC (Greenwich angle of UTC); raises on error."""
    def get_position_velocity(self, /, sat_key: _Int, ds50_utc: _Float) -> tuple[list[float], list[float]]:
        """(TEME position km, velocity km/s) at ds50 UTC; raises on error."""
    def get_position_velocity_lla(self, /, sat_key: _Int,
                                  ds50_utc: _Float) -> tuple[float, list[float], list[float], list[float]]:
        """(minutes since epoch, TEME position km, velocity km/s, [lat, lon deg, height km])."""
    def get_full_state(self, /, sat_key: _Int, ds50_utc: _Float) -> list[float]:
        """64 slots: ds50 UTC, mse, TEME pos 3, vel 3, lla 3, rev, nodal period min, apogee, perigee radius km, mean kep 6, osc kep 6, 37 zeros."""
    def get_equinoctial(self, /, sat_key: _Int, ds50_utc: _Float) -> list[float]:
        """SGP4-XP native equinoctial elements (6); raises for other theories."""
    def get_ephemeris(self, /, sat_key: _Int, start: _Float, stop: _Float, step: _Float,
                      frame: _Int) -> list[float]:
        """Flat rows of 7 [ds50 UTC, x, y, z km, vx, vy, vz km/s], step minutes, frame SGP4_EPHEM_ECI/_J2K; MemoryError beyond 306783378 rows."""
    def array_to_ephemeris(self, /, xa_tle: _FloatSequence, start: _Float, stop: _Float, step: _Float,
                           frame: _Int) -> list[float]:
        """As get_ephemeris, straight from a 64-slot element-set array."""
    def get_positions_velocities(self, /, sat_keys: _IntSequence, ds50_utc: _Float) -> list[float]:
        """Flat rows of 6 [x, y, z km, vx, vy, vz km/s] TEME, one per key in order; any failing key raises: how many failed, the first one's index, satellite and reason."""
    def reepoch_tle(self, /, sat_key: _Int, re_epoch_ds50_utc: _Float) -> tuple[str, str]:
        """The two lines of the satellite's element set moved to a new epoch (ds50 UTC)."""
    def fit_sgp4_array(self, /, epoch: _Float, posvel: _Vec6, b_star: _Float | None) -> list[float]:
        """64-slot SGP4 element-set array (type 2) whose state at epoch (ds50 UTC) is the TEME posvel; b_star 1/Earth radii (None: 0); satellite number 0: set slot 0 to your own before load_arrays (the store refuses a second set of one number, type and epoch)."""
    def fit_xp_array(self, /, epoch: _Float, posvel: _Vec6, ballistic_coefficient: _Float | None,
                     srp_coefficient: _Float | None) -> list[float]:
        """64-slot SGP4-XP element-set array (type 4) whose state at epoch (ds50 UTC) is the TEME posvel; ballistic (slot 32) and radiation-pressure (slot 38) coefficients m^2/kg (None: 0); satellite number 0: set slot 0 to your own before load_arrays (the store refuses a second set of one number, type and epoch)."""

@final
class TLEInterface:
    """The process-wide element-set store."""
    TLETYPE_SGP: ClassVar[int]
    TLETYPE_SGP4: ClassVar[int]
    TLETYPE_XP: ClassVar[int]
    TLETYPE_SP: ClassVar[int]
    def __new__(cls) -> TLEInterface: ...
    @property
    def info(self) -> str:
        """Information text of the element-set library."""
    def fix_blank_exponent_sign(self, /, line_1: str) -> str:
        """Line 1 with blank exponent signs (columns 51 and 60) made '+'."""
    def add_check_sums(self, /, line_1: str, line_2: str) -> tuple[str, str]:
        """Both lines with their check digit appended."""
    def get_check_sums(self, /, line_1: str, line_2: str) -> tuple[int, int]:
        """The check sums of both lines."""
    def lines_to_arrays(self, /, line_1: str, line_2: str) -> tuple[list[float], str]:
        """(64-slot element-set array, text part) of two lines; raises RuntimeError with the last error."""
    def arrays_to_lines(self, /, xa_tle: _FloatSequence, xs_tle: str) -> tuple[str, str]:
        """Two lines of a 64-slot array and its text part."""
    def load_lines(self, /, line_1: str, line_2: str) -> int:
        """Stores an element set; its key (0 or less on failure, not raised)."""
    def load_arrays(self, /, xa_tle: _FloatSequence, xs_tle: str) -> int:
        """Stores an element set from its array and text part; its key; raises on failure (also for a value other than the epoch that no two-line set can carry: an epoch outside 1957-2056 is stored, and get_lines of it raises)."""
    def load_file(self, /, file_path: str) -> int:
        """Stores every element set of a file (two- or three-line); raises on failure."""
    def clear(self, /) -> None:
        """Removes every element set."""
    def remove(self, /, sat_key: _Int) -> None:
        """Removes one element set (nothing is reported)."""
    def get_count(self, /) -> int:
        """Number of stored element sets."""
    def get_keys(self, /, order: _Int) -> list[int]:
        """Satellite keys in a MainInterface.IDX_ORDER_* order; raises on another order."""
    def get_lines(self, /, sat_key: _Int) -> tuple[str, str]:
        """The two lines of a stored element set; raises on an unknown key."""
    def get_arrays(self, /, sat_key: _Int) -> tuple[list[float], str]:
        """(64-slot array, text part) of a stored element set; raises on an unknown key."""
    def parse_lines(self, /, line_1: str, line_2: str) -> ParsedTLE:
        """A detached record of two lines; raises RuntimeError with the last error."""

@final
class ParsedTLE:
    """An element-set record; ParsedTLE() is an empty one (classification 'U', every number 0); the optional terms follow the ephemeris type, and a number for one the type does not carry raises."""
    def __new__(cls) -> ParsedTLE: ...
    epoch: float
    """ds50 UTC of the element set."""
    norad_id: int
    """Satellite number."""
    inclination: float
    """Inclination, deg."""
    raan: float
    """Right ascension of the ascending node, deg."""
    eccentricity: float
    """Eccentricity."""
    argument_of_perigee: float
    """Argument of perigee, deg."""
    mean_anomaly: float
    """Mean anomaly, deg."""
    mean_motion: float
    """Mean motion, rev/day."""
    ephemeris_type: int
    """0 SGP4 (Kozai), 2 SGP4, 3 SGP, 4 SGP4-XP, 6 SP; other values raise on assignment (a set read from lines keeps the digit of its type column)."""
    element_set_number: int
    """Element-set number."""
    revolution_number: int
    """Revolution number at epoch."""
    designator: str | None
    """International designator (at most 8 characters), None when blank."""
    classification: str
    """Security classification, one character."""
    mean_motion_1st_derivative: float | None
    """First derivative of mean motion, rev/day^2 (every type), None when absent."""
    mean_motion_2nd_derivative: float | None
    """Second derivative of mean motion, rev/day^3 (types other than 4, 6), else None."""
    b_star: float | None
    """Drag term B*, 1/earth radii (types other than 4, 6), else None."""
    ballistic_coefficient: float | None
    """SGP4-XP ballistic coefficient (types 4, 6), else None."""
    srp_coefficient: float | None
    """SGP4-XP solar-radiation-pressure coefficient (types 4, 6), else None."""
    def get_lines(self, /, remove_nulls: bool = False) -> tuple[str, str]:
        """The two lines; remove_nulls fills designator, exponent signs and check digits; raises for a classification or designator the line cannot carry."""
