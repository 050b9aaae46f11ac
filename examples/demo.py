"""Demo: propagate real element sets and print their states.

Until the propagator is wired up this prints the family's information texts.
"""
import ctypes
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests"))
from nativelib import buf, load, text  # noqa: E402

for lib, fn in [("hestal", "HestalGetInfo"), ("ulmeth", "EnvGetInfo"), ("horvik", "HorvikGetInfo"),
                ("tessaly", "TleGetInfo"), ("corvane", "CorvaneGetInfo")]:
    b = buf()
    getattr(load(lib), fn)(b)
    print(f"lib{lib:8s} {text(b)}")
