"""Peak memory and time of the family's file loaders on large files.

Writes files of about --mb megabytes (one sensor card repeated, one observation card
repeated, distinct observations, one element set repeated, distinct element sets) into a
temporary folder and loads each in a fresh interpreter, which reports its peak resident
size, the load's time and what was stored. Special files (/dev/zero, a FIFO without a
writer) are given to every reader too; each must be refused at once.

    .venv/bin/python bench/file_memory.py [--libdir build/dev/lib] [--mb 100]
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

CHILD = r"""
import ctypes, resource, sys, time
libdir, kind, path = sys.argv[1:4]
lib = lambda n: ctypes.CDLL(f"{libdir}/lib{n}.so")
hestal = lib("hestal")
b = ctypes.create_string_buffer(path.encode(), 513)
t0 = time.perf_counter()
if kind == "SensorLoadFile":
    L = lib("dunmar"); st = L.SensorLoadFile(b); n = L.SensorGetCount()
elif kind == "ObsLoadFile":
    L = lib("wexla"); st = L.ObsLoadFile(b); n = L.ObsGetCount()
elif kind == "TleLoadFile":
    L = lib("tessaly"); st = L.TleLoadFile(b); n = L.TleGetCount()
elif kind == "Sgp4LoadFileAll":
    st = lib("pelorin").Sgp4LoadFileAll(b); n = lib("tessaly").TleGetCount()
elif kind == "TConLoadFile":
    st = lib("horvik").TConLoadFile(path.encode()); n = "-"
elif kind == "HestalLoadFile":
    st = hestal.HestalLoadFile(b); n = "-"
elif kind == "EnvLoadFile":
    st = lib("ulmeth").EnvLoadFile(b); n = "-"
dt = time.perf_counter() - t0
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024
print(f"{st}|{n}|{dt:.2f}|{peak}")
"""

SENSOR = "211,3,42.6175,-71.4906,0.1230,42.6175,-71.4906,0,0,0,0,0,0.015,0.015,0.025,0.0001,0,0,GEODETIC RADAR\n"
OBS = "U2554421125123123456789451234 1234567" + " " * 37 + "134\n"
L1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927"
L2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537"


def write_files(folder, size):
    files = {}

    def write(name, lines):
        p = folder / name
        with open(p, "w") as f:
            f.writelines(lines)
        files[name] = p

    write("sensor_repeated.txt", [SENSOR] * (size // len(SENSOR)))
    write("obs_repeated.txt", [OBS] * (size // len(OBS)))

    def obs(i):
        day, rest = 1 + i % 365, i // 365
        return f"U2554421121{day:03d}{rest % 24:02d}{rest // 24 % 60:02d}{rest // 1440 % 60000:05d}" + OBS[23:]

    write("obs_distinct.txt", (obs(i) for i in range(size // len(OBS))))
    n_sets = size // (2 * len(L1) + 2)
    write("tle_repeated.txt", [f"{L1}\n{L2}\n"] * n_sets)
    write("tle_distinct.txt", (f"{L1[:23]}.{i:08d}{L1[32:]}\n{L2}\n" for i in range(n_sets)))
    return files


def run(libdir, kind, path, timeout=30):
    try:
        out = subprocess.run([sys.executable, "-c", CHILD, libdir, kind, str(path)], capture_output=True,
                             text=True, timeout=timeout, check=True).stdout.strip()
    except subprocess.TimeoutExpired:
        return f"{kind:16} {path.name:20} did not return within {timeout} s"
    st, n, dt, peak = out.split("|")
    return f"{kind:16} {path.name:20} status {st:>7}  stored {n:>8}  {dt:>6} s  peak {peak:>5} MB"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--libdir", default=os.environ.get("WENDREL_LIBDIR"), help="folder of the shared libraries")
    ap.add_argument("--mb", type=int, default=100, help="size of each file in megabytes")
    args = ap.parse_args()
    if not args.libdir:
        sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests"))
        from nativelib import find_libdir
        args.libdir = str(find_libdir())
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        files = write_files(folder, args.mb * 1_000_000)
        for kind, name in [("SensorLoadFile", "sensor_repeated.txt"), ("ObsLoadFile", "obs_repeated.txt"),
                           ("ObsLoadFile", "obs_distinct.txt"), ("TleLoadFile", "tle_repeated.txt"),
                           ("TleLoadFile", "tle_distinct.txt"), ("Sgp4LoadFileAll", "tle_repeated.txt"),
                           ("Sgp4LoadFileAll", "tle_distinct.txt")]:
            print(run(args.libdir, kind, files[name]))
        fifo = folder / "fifo"
        os.mkfifo(fifo)
        for kind in ("TConLoadFile", "HestalLoadFile", "EnvLoadFile", "Sgp4LoadFileAll", "TleLoadFile",
                     "ObsLoadFile", "SensorLoadFile"):
            for special in (pathlib.Path("/dev/zero"), fifo):
                print(run(args.libdir, kind, special, timeout=10))


if __name__ == "__main__":
    main()
