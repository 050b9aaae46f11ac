"""Demo: propagate real element sets and print their states.

Until the propagator is wired up this prints the family's information texts
and a canonical/metric unit conversion under the two geopotential models.
"""
import ctypes
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests"))
from nativelib import buf, declare, load, text  # noqa: E402

for lib, fn in [("hestal", "HestalGetInfo"), ("ulmeth", "EnvGetInfo"), ("horvik", "HorvikGetInfo"),
                ("tessaly", "TleGetInfo"), ("corvane", "CorvaneGetInfo")]:
    b = buf()
    getattr(load(lib), fn)(b)
    print(f"lib{lib:8s} {text(b)}")


class GeoConst(ctypes.Structure):
    _fields_ = [(f, ctypes.c_double) for f in (
        "flattening", "geodflat", "j2", "j3", "j4", "j5", "ke", "radius", "j2half", "j4m38",
        "kmps2canon", "earthrate", "mu")]


ulmeth = load("ulmeth")
declare(ulmeth, "EnvSetGeoIdx", ctypes.c_int, ctypes.c_int)
declare(ulmeth, "EnvGetGeoIdx", ctypes.c_int)
current = ctypes.POINTER(GeoConst).in_dll(ulmeth, "genvgeo")
pos_km, vel_kms = 7000.0, 7.5
print(f"\nA position of {pos_km} km and a speed of {vel_kms} km/s in canonical units:")
for model in (72, 96):
    ulmeth.EnvSetGeoIdx(model)
    g = current.contents
    print(f"  model {ulmeth.EnvGetGeoIdx()}: {pos_km / g.radius:.12f} Earth radii, "
          f"{vel_kms * g.kmps2canon:.12f} Earth radii per 1/ke min (ke = {g.ke:.17g})")
ulmeth.EnvSetGeoIdx(72)
