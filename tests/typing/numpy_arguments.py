"""numpy values where the module takes numbers, sequences and keys: run by
tests/test_stub.py, and checked there with mypy --strict against the stub."""
import pathlib

import numpy as np

import _wendrel as w

tle, sgp4, astro = w.TLEInterface(), w.SGP4Interface(), w.AstroInterface()
tle.load_file(str(pathlib.Path(__file__).resolve().parents[2] / "examples" / "elsets.tle"))
keys = np.array(tle.get_keys(w.MainInterface.IDX_ORDER_READ), dtype=np.int64)
key = np.int64(keys[0])
sgp4.load(key)
t = np.float64(tle.parse_lines(*tle.get_lines(key)).epoch) + 0.5
position, velocity = sgp4.get_position_velocity(key, t)
state = np.concatenate([position, velocity])
j2000: list[float] = astro.teme_to_j2000(np.float32(t), state)
lla = astro.time_teme_to_lla(t, state[:3])
rows = sgp4.get_positions_velocities(keys[:1], t)
ephemeris = sgp4.get_ephemeris(key, t, t + np.float32(0.1), np.int32(10), np.int64(sgp4.SGP4_EPHEM_ECI))
covariance = astro.covariance_uvw_to_teme(state, np.eye(6) * 1e-6)
print(len(j2000), len(lla), len(rows), len(ephemeris), len(covariance))
