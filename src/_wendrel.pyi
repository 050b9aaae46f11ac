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
from typing import ClassVar, Sequence, final

_Vec3 = Sequence[float]
_Vec6 = Sequence[float]
_Matrix6 = Sequence[Sequence[float]]

@final
class MainInterface:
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
    def __init__(self, file_name: str | None = None) -> None:
        """Main library; a given file of main input cards is loaded (raises on failure)."""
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
    def key_mode(self, mode: int) -> None: ...
    @property
    def elset_key_mode(self) -> int:
        """Key mode of the element-set store: ELSET_KEYMODE_DMA (1) or ELSET_KEYMODE_NODUP (0)."""
    @elset_key_mode.setter
    def elset_key_mode(self, mode: int) -> None: ...
    @property
    def duplicate_key_mode(self) -> int:
        """What a duplicate load returns: DUPKEY_ACTUAL (1, the existing key) or DUPKEY_ZERO (0)."""
    @duplicate_key_mode.setter
    def duplicate_key_mode(self, mode: int) -> None: ...
    def load_from_file(self, /, file_name: str) -> None:
        """Loads the main input cards of a file; raises RuntimeError with the last error."""
    def initialize_time_constants(self, /) -> None:
        """Loads time_constants.dat again, as at import (asset folder, else the shipped copy)."""
    def reset_key_mode(self, /) -> None:
        """Returns the three key modes to the library's defaults."""

@final
class EnvironmentInterface:
    XF_FKMOD_4: ClassVar[int]
    XF_FKMOD_5: ClassVar[int]
    def __init__(self, file_name: str | None = None) -> None:
        """Geopotential and fundamental-catalogue constants; a given environment file is loaded."""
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
    def geopotential_model(self, geo_model: int) -> None: ...
    @property
    def fundamental_catalog(self) -> int:
        """Current fundamental catalogue: XF_FKMOD_4 (4) or XF_FKMOD_5 (5)."""
    @fundamental_catalog.setter
    def fundamental_catalog(self, catalog: int) -> None: ...
    def load_from_file(self, /, file_name: str) -> None:
        """Loads an environment file; raises RuntimeError 'Failed to load environment from file: '+path+': '+reason."""

@final
class TimeInterface:
    def __init__(self, file_name: str | None = None) -> None:
        """Time scales and dates; a given time-constants file is loaded (raises on failure)."""
    @property
    def info(self) -> str:
        """Information text of the time library."""
    @property
    def constants_loaded(self) -> bool:
        """True when a time-constants table (leap seconds, UT1-UTC, polar motion) is loaded."""
    def utc_to_tt(self, /, ds50_utc: float) -> float:
        """ds50 UTC -> ds50 TT (TAI + 32.184 s)."""
    def utc_to_tai(self, /, ds50_utc: float) -> float:
        """ds50 UTC -> ds50 TAI (UTC itself without a table)."""
    def tai_to_utc(self, /, ds50_tai: float) -> float:
        """ds50 TAI -> ds50 UTC."""
    def utc_to_ut1(self, /, ds50_utc: float) -> float:
        """ds50 UTC -> ds50 UT1 (UTC itself without a table)."""
    def tai_to_ut1(self, /, ds50_tai: float) -> float:
        """ds50 TAI -> ds50 UT1."""
    def dtg_to_ds50(self, /, dtg: str) -> float:
        """Date-time group text (15, 17, 19 or 20 characters) -> ds50 UTC; 0.0 when unreadable."""
    def ds50_to_dtg15(self, /, ds50_utc: float) -> str:
        """ds50 UTC -> 'YYDDDHHMMSS.SSS'."""
    def ds50_to_dtg17(self, /, ds50_utc: float) -> str:
        """ds50 UTC -> 'YYYY/DDD.DDDDDDDD'."""
    def ds50_to_dtg19(self, /, ds50_utc: float) -> str:
        """ds50 UTC -> 'YYYYMonDDHHMMSS.SSS'."""
    def ds50_to_dtg20(self, /, ds50_utc: float) -> str:
        """ds50 UTC -> 'YYYY/DDD HHMM SS.SSS'."""
    def year_doy_to_ds50(self, /, year: int, doy: float) -> float:
        """Year and day of year (1.0 = January 1, 0 h) -> ds50 UTC."""
    def ds50_to_year_doy(self, /, ds50_utc: float) -> tuple[int, float]:
        """ds50 UTC -> (year, day of year with fraction)."""
    def ds50_to_ymd_components(self, /, ds50_utc: float) -> tuple[int, int, int, int, int, float]:
        """ds50 UTC -> (year, month, day, hour, minute, seconds)."""
    def ymd_components_to_ds50(self, /, year: int, month: int, day: int, hour: int, minute: int,
                               second: float) -> float:
        """Calendar components -> ds50 UTC."""
    def get_fk4_greenwich_angle(self, /, ds50_ut1: float) -> float:
        """Greenwich angle of a ds50 UT1 time in the FK4 system, radians."""
    def get_fk5_greenwich_angle(self, /, ds50_ut1: float) -> float:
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
    XF_CONV_SGP42SGP: ClassVar[int]
    def __init__(self) -> None:
        """Stateless astrodynamics functions: elements, frames, geodesy, topocentric, sun and moon."""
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
    def mean_motion_to_sma(self, /, mean_motion: float) -> float:
        """Mean motion rev/day -> semi-major axis km."""
    def sma_to_mean_motion(self, /, semi_major_axis: float) -> float:
        """Semi-major axis km -> mean motion rev/day."""
    def kozai_to_brouwer(self, /, eccentricity: float, inclination: float, mean_motion: float) -> float:
        """Kozai mean motion rev/day (inclination deg) -> Brouwer mean motion rev/day; raises for no ellipse."""
    def brouwer_to_kozai(self, /, eccentricity: float, inclination: float, mean_motion: float) -> float:
        """Brouwer mean motion rev/day (inclination deg) -> Kozai mean motion rev/day; raises for no ellipse."""
    def osculating_to_mean(self, /, osc: _Vec6) -> list[float]:
        """Osculating [a km, e, i, M, node, argp deg] -> mean elements, same layout."""
    def position_velocity_to_equinoctial(self, /, posvel: _Vec6) -> list[float]:
        """posvel [km, km/s] -> [af, ag, chi, psi, L deg, n rev/day]."""
    def position_velocity_mu_to_equinoctial(self, /, posvel: _Vec6, mu: float) -> list[float]:
        """posvel [km, km/s] with mu km^3/s^2 -> [af, ag, chi, psi, L deg, n rev/day]."""
    def set_jpl_ephemeris_file_path(self, /, file_path: str) -> None:
        """Names the JPL text export to read on first use (window 1960-2050); nothing is checked."""
    def j2000_to_teme(self, /, ds50_utc: float, j2000_posvel: _Vec6) -> list[float]:
        """posvel J2000 -> TEME of ds50 UTC [km, km/s]."""
    def j2000_to_efg(self, /, ds50_utc: float, j2000_posvel: _Vec6) -> list[float]:
        """posvel J2000 -> EFG [km, km/s]."""
    def j2000_to_ecr(self, /, ds50_utc: float, j2000_posvel: _Vec6) -> list[float]:
        """posvel J2000 -> ECR [km, km/s]; zeros without polar motion in the time table."""
    def teme_to_j2000(self, /, ds50_utc: float, teme_posvel: _Vec6) -> list[float]:
        """posvel TEME -> J2000 [km, km/s]."""
    def teme_to_efg(self, /, ds50_utc: float, teme_posvel: _Vec6) -> list[float]:
        """posvel TEME -> EFG [km, km/s] (Greenwich angle of UT1)."""
    def teme_to_ecr(self, /, ds50_utc: float, teme_posvel: _Vec6) -> list[float]:
        """posvel TEME -> ECR [km, km/s]; zeros without polar motion in the time table."""
    def efg_to_teme(self, /, ds50_utc: float, efg_posvel: _Vec6) -> list[float]:
        """posvel EFG -> TEME [km, km/s]."""
    def efg_to_ecr(self, /, ds50_utc: float, efg_posvel: _Vec6) -> list[float]:
        """posvel EFG -> ECR [km, km/s]; zeros without polar motion in the time table."""
    def efg_to_j2000(self, /, ds50_utc: float, efg_posvel: _Vec6) -> list[float]:
        """posvel EFG -> J2000 [km, km/s]."""
    def ecr_to_efg(self, /, ds50_utc: float, ecr_posvel: _Vec6) -> list[float]:
        """posvel ECR -> EFG [km, km/s]; zeros without polar motion in the time table."""
    def ecr_to_teme(self, /, ds50_utc: float, ecr_posvel: _Vec6) -> list[float]:
        """posvel ECR -> TEME [km, km/s]; zeros without polar motion in the time table."""
    def ecr_to_j2000(self, /, ds50_utc: float, ecr_posvel: _Vec6) -> list[float]:
        """posvel ECR -> J2000 [km, km/s]; zeros without polar motion in the time table."""
    def lla_to_teme(self, /, ds50_utc: float, pos_lla: _Vec3) -> list[float]:
        """[lat deg, lon deg, height km] -> TEME position km at ds50 UTC (Greenwich angle of UT1)."""
    def lla_to_efg(self, /, pos_lla: _Vec3) -> list[float]:
        """[lat deg, lon deg, height km] -> EFG position km."""
    def efg_to_lla(self, /, efg_pos: _Vec3) -> list[float]:
        """EFG position km -> [lat deg, lon deg in [0, 360), height km]; raises on a zero vector or all-zero result."""
    def gst_teme_to_lla(self, /, gst: float, teme_pos: _Vec3) -> list[float]:
        """TEME position km with a Greenwich angle in radians -> [lat deg, lon deg, height km]."""
    def time_teme_to_lla(self, /, ds50_utc: float, teme_pos: _Vec3) -> list[float]:
        """TEME position km at ds50 UTC (Greenwich angle of UT1) -> [lat deg, lon deg, height km]."""
    def topo_meme_to_teme(self, /, yr_of_equinox: int, ds50_utc: float, ra: float,
                          dec: float) -> tuple[float, float]:
        """(ra, dec) deg of equinox 1 year start / 2 J2000 / 3 B1950 -> (ra, dec) of date; (0, 0) when refused."""
    def topo_teme_to_meme(self, /, yr_of_equinox: int, ds50_utc: float, ra: float,
                          dec: float) -> tuple[float, float]:
        """(ra, dec) deg of date -> (ra, dec) of equinox 1 year start / 2 J2000 / 3 B1950; (0, 0) when refused."""
    def covariance_equinoctial_to_uvw(self, /, teme_posvel: _Vec6, cov_eqnx: _Matrix6) -> list[list[float]]:
        """6x6 equinoctial covariance at a TEME state -> 6x6 UVW (radial, in-track, cross-track) covariance."""
    def covariance_uvw_to_teme(self, /, teme_posvel: _Vec6, cov_uvw: _Matrix6) -> list[list[float]]:
        """6x6 UVW covariance at a TEME state -> 6x6 TEME covariance (km, km/s)."""
    def gst_ra_dec_to_az_el(self, /, gst: float, lla: _Vec3, ra: float, dec: float) -> list[float]:
        """Greenwich angle rad, site [lat, lon deg, height unused], ra/dec deg of date -> [az, el] deg."""
    def time_ra_dec_to_az_el(self, /, ds50_utc: float, lla: _Vec3, ra: float, dec: float) -> list[float]:
        """ds50 UTC, site [lat, lon deg, height unused], ra/dec deg of date -> [az, el] deg."""
    def horizon_to_teme(self, /, lst: float, lat: float, sensor_teme: _Vec3, xa_rae: _Vec6) -> list[float]:
        """[range km, az, el deg, range rate km/s, az rate, el rate deg/s] -> TEME posvel; raises on all zeros."""
    def teme_to_topo(self, /, lst: float, lat: float, sen_teme_pos: _Vec3,
                     sat_teme_posvel: _Vec6) -> list[float]:
        """Local sidereal angle rad -> [ra, dec, az, el deg, range km, their 5 rates deg/s, km/s]; raises on all zeros."""
    def get_jpl_sun_and_moon_position(self, /, ds50utc: float) -> tuple[list[float], list[float]]:
        """(Sun, Moon) geocentric positions km, TEME of date, from the JPL file; zeros without one."""
    def point_is_sunlit(self, /, ds50_tt: float, teme_pos: _Vec3) -> bool:
        """True when the TEME point km is outside the Earth's shadow cylinder (analytic Sun); raises for NaN, inf or a point inside the Earth."""
    def get_earth_obstruction_angles(self, /, sat_teme_pos: _Vec3,
                                     sensor_teme_pos: _Vec3) -> tuple[float, float, float]:
        """(sensor nadir to limb, sensor nadir to satellite, satellite-Earth-sensor) angles, deg."""

@final
class SensorInterface:
    SEN_KEYMODE_NODUP: ClassVar[int]
    SEN_KEYMODE_DMA: ClassVar[int]
    BADSENKEY: ClassVar[int]
    DUPSENKEY: ClassVar[int]
    SENLOC_TYPE_ECR: ClassVar[int]
    SENLOC_TYPE_EFG: ClassVar[int]
    SENLOC_TYPE_LLH: ClassVar[int]
    SENLOC_TYPE_ECI: ClassVar[int]
    def __init__(self) -> None:
        """The process-wide sensor store."""
    @property
    def info(self) -> str:
        """Information text of the sensor library."""
    def load_card(self, /, card: str) -> None:
        """Loads one sensor card; raises RuntimeError with the last error."""
    def load_file(self, /, file_path: str) -> None:
        """Loads a file of sensor cards; raises RuntimeError with the last error."""
    def remove(self, /, sen_key: int) -> None:
        """Removes one sensor; raises on failure."""
    def clear(self, /) -> None:
        """Removes every sensor; raises on failure."""
    def get_count(self, /) -> int:
        """Number of sensors in the store."""
    def get_keys(self, /, order: int) -> list[int]:
        """Sensor keys in a MainInterface.IDX_ORDER_* order; raises on another order."""
    def get_arrays(self, /, sen_key: int) -> tuple[list[float], str]:
        """(128 data slots, text part); raises on an unknown key."""
    def get_lla(self, /, sen_key: int) -> list[float] | None:
        """[lat deg, lon deg, height km] of the sensor, None without a location."""
    def get_astronomical_ll(self, /, sen_key: int) -> list[float]:
        """[astronomical latitude, astronomical longitude] deg."""
    def parse_key(self, /, sen_key: int) -> ParsedSensor:
        """A detached record of one sensor."""
    def parse_all(self, /) -> list[ParsedSensor]:
        """Records of every sensor, in read order."""
    def prune_missing_locations(self, /) -> None:
        """Removes every sensor without a usable location."""

@final
class ParsedSensor:
    # Made by SensorInterface.parse_key/parse_all and from_number only:
    # ParsedSensor() raises TypeError.
    @staticmethod
    def from_number(number: int) -> ParsedSensor:
        """The record of the loaded sensor with this number; raises when there is none."""
    @property
    def key(self) -> int: ...
    @property
    def number(self) -> int: ...
    @property
    def minimum_range(self) -> float | None:
        """km, None when 0."""
    @property
    def maximum_range(self) -> float | None:
        """km, None when 0."""
    @property
    def range_rate_limit(self) -> float | None:
        """km/s, None when 0."""
    @property
    def apply_range_limits(self) -> bool: ...
    @property
    def mobile(self) -> bool: ...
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
    def astronomical_latitude(self) -> float: ...
    @property
    def astronomical_longitude(self) -> float: ...
    @property
    def azimuth_noise(self) -> float | None: ...
    @property
    def elevation_noise(self) -> float | None: ...
    @property
    def range_noise(self) -> float | None: ...
    @property
    def range_rate_noise(self) -> float | None: ...
    @property
    def azimuth_rate_noise(self) -> float | None: ...
    @property
    def elevation_rate_noise(self) -> float | None: ...
    @property
    def description(self) -> str | None: ...

@final
class ObsInterface:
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
    def __init__(self) -> None:
        """The process-wide observation store (B3 cards)."""
    @property
    def info(self) -> str:
        """Information text of the observation library."""
    def parse_line(self, /, line: str) -> ParsedB3:
        """A record of one B3 card text; raises RuntimeError with the last error."""
    def parse_key(self, /, obs_key: int) -> ParsedB3:
        """A record of a stored observation, with the sensor's EFG position km for types 0-7."""
    def parse_all(self, /) -> list[ParsedB3]:
        """Records of every stored observation."""
    def load_file(self, /, file_path: str) -> None:
        """Loads a file of B3 cards; raises RuntimeError 'Error loading B3 file: '+path+': '+reason."""
    def clear(self, /) -> None:
        """Removes every observation."""
    def remove(self, /, obs_key: int) -> None:
        """Removes one observation."""
    def get_count(self, /) -> int:
        """Number of stored observations."""
    def get_keys(self, /, order: int) -> list[int]:
        """Observation keys in a MainInterface.IDX_ORDER_* order; raises on another order."""

@final
class ParsedB3:
    def __init__(self) -> None:
        """An empty type-9 record (classification 'U', satellite 99999, sensor 999)."""
    classification: str
    norad_id: int
    sensor_number: int
    epoch: float
    """ds50 UTC of the observation."""
    elevation: float | None
    declination: float | None
    azimuth: float | None
    right_ascension: float | None
    range: float | None
    range_rate: float | None
    year_of_equinox: int | None
    elevation_rate: float | None
    azimuth_rate: float | None
    range_acceleration: float | None
    observation_type: int
    track_position: int
    association_status: int
    site_tag: int
    spadoc_tag: int
    position: list[float] | None
    """Sensor position km: the card's own (types 8, 9) or the sensor's EFG."""
    def get_line(self, /) -> str:
        """The B3 card text; raises RuntimeError when a field the type needs is None."""

@final
class SGP4Interface:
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
    def __init__(self) -> None:
        """The process-wide propagator (SGP4 with deep space, SGP, SGP4-XP)."""
    @property
    def info(self) -> str:
        """Information text of the propagator library."""
    def load(self, /, sat_key: int) -> None:
        """Enters a stored element set (TLEInterface key) into the propagator; raises on failure."""
    def remove(self, /, sat_key: int) -> None:
        """Removes a satellite from the propagator (not from the element-set store)."""
    def clear(self, /) -> None:
        """Removes every satellite from the propagator."""
    def get_count(self, /) -> int:
        """Number of satellites in the propagator."""
    def get_position(self, /, sat_key: int, ds50_utc: float) -> list[float]:
        """TEME position km at ds50 UTC; raises on a propagation error."""
    def get_lla(self, /, sat_key: int, ds50_utc: float) -> list[float]:
        """[lat deg, lon deg east, height km] at ds50 UTC (Greenwich angle of UTC); raises on error."""
    def get_position_velocity(self, /, sat_key: int, ds50_utc: float) -> tuple[list[float], list[float]]:
        """(TEME position km, velocity km/s) at ds50 UTC; raises on error."""
    def get_position_velocity_lla(self, /, sat_key: int,
                                  ds50_utc: float) -> tuple[float, list[float], list[float], list[float]]:
        """(minutes since epoch, TEME position km, velocity km/s, [lat, lon deg, height km])."""
    def get_full_state(self, /, sat_key: int, ds50_utc: float) -> list[float]:
        """64 slots: ds50 UTC, mse, TEME pos 3, vel 3, lla 3, rev, nodal period min, apogee, perigee radius km, mean kep 6, osc kep 6, 37 zeros."""
    def get_equinoctial(self, /, sat_key: int, ds50_utc: float) -> list[float]:
        """SGP4-XP native equinoctial elements (6); raises for other theories."""
    def get_ephemeris(self, /, sat_key: int, start: float, stop: float, step: float,
                      frame: int) -> list[float]:
        """Flat rows of 7 [ds50 UTC, x, y, z km, vx, vy, vz km/s], step minutes, frame SGP4_EPHEM_ECI/_J2K."""
    def array_to_ephemeris(self, /, xa_tle: Sequence[float], start: float, stop: float, step: float,
                           frame: int) -> list[float]:
        """As get_ephemeris, straight from a 64-slot element-set array."""
    def get_positions_velocities(self, /, sat_keys: Sequence[int], ds50_utc: float) -> list[float]:
        """Flat rows of 6 [x, y, z km, vx, vy, vz km/s] TEME, one per key in order; raises on the last key's error."""
    def reepoch_tle(self, /, sat_key: int, re_epoch_ds50_utc: float) -> tuple[str, str]:
        """The two lines of the satellite's element set moved to a new epoch (ds50 UTC)."""
    def fit_sgp4_array(self, /, epoch: float, posvel: _Vec6, b_star: float | None) -> list[float]:
        """64-slot SGP4 element-set array whose state at epoch (ds50 UTC) is the TEME posvel."""
    def fit_xp_array(self, /, epoch: float, posvel: _Vec6, ballistic_coefficient: float | None,
                     srp_coefficient: float | None) -> list[float]:
        """64-slot SGP4-XP element-set array whose state at epoch (ds50 UTC) is the TEME posvel."""

@final
class TLEInterface:
    TLETYPE_SGP: ClassVar[int]
    TLETYPE_SGP4: ClassVar[int]
    TLETYPE_XP: ClassVar[int]
    TLETYPE_SP: ClassVar[int]
    def __init__(self) -> None:
        """The process-wide element-set store."""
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
    def arrays_to_lines(self, /, xa_tle: Sequence[float], xs_tle: str) -> tuple[str, str]:
        """Two lines of a 64-slot array and its text part."""
    def load_lines(self, /, line_1: str, line_2: str) -> int:
        """Stores an element set; its key (0 or less on failure, not raised)."""
    def load_arrays(self, /, xa_tle: Sequence[float], xs_tle: str) -> int:
        """Stores an element set from its array and text part; its key; raises on failure (also for a value no two-line set can carry)."""
    def load_file(self, /, file_path: str) -> int:
        """Stores every element set of a file (two- or three-line); raises on failure."""
    def clear(self, /) -> None:
        """Removes every element set."""
    def remove(self, /, sat_key: int) -> None:
        """Removes one element set (nothing is reported)."""
    def get_count(self, /) -> int:
        """Number of stored element sets."""
    def get_keys(self, /, order: int) -> list[int]:
        """Satellite keys in a MainInterface.IDX_ORDER_* order; raises on another order."""
    def get_lines(self, /, sat_key: int) -> tuple[str, str]:
        """The two lines of a stored element set; raises on an unknown key."""
    def get_arrays(self, /, sat_key: int) -> tuple[list[float], str]:
        """(64-slot array, text part) of a stored element set; raises on an unknown key."""
    def parse_lines(self, /, line_1: str, line_2: str) -> ParsedTLE:
        """A detached record of two lines; raises RuntimeError with the last error."""

@final
class ParsedTLE:
    def __init__(self) -> None:
        """An empty record (classification 'U', every number 0)."""
    epoch: float
    """ds50 UTC of the element set."""
    norad_id: int
    inclination: float
    """deg"""
    raan: float
    """Right ascension of the ascending node, deg."""
    eccentricity: float
    argument_of_perigee: float
    """deg"""
    mean_anomaly: float
    """deg"""
    mean_motion: float
    """rev/day"""
    ephemeris_type: int
    """0 SGP4 (Kozai), 2 SGP4, 4 SGP4-XP, 6 SP; other values raise on assignment."""
    element_set_number: int
    revolution_number: int
    designator: str | None
    classification: str
    mean_motion_1st_derivative: float | None
    mean_motion_2nd_derivative: float | None
    b_star: float | None
    ballistic_coefficient: float | None
    srp_coefficient: float | None
    def get_lines(self, /, remove_nulls: bool = False) -> tuple[str, str]:
        """The two lines; remove_nulls fills designator, exponent signs and check digits; raises for a classification or designator the line cannot carry."""
