"""Helpers shared by the tests of the _wendrel module: subprocess runs with
an environment set before import, and a small preloaded library that stands
in front of a few native functions (to force values the real libraries
never give, and to record what the module hands over)."""
import atexit
import functools
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import textwrap

import pytest

from nativelib import find_libdir, find_module_dir

INTERPOSER_SOURCE = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char tcon_path[8192];
static long tcon_length = -1;
static char jpl_name[513];
static double jpl_start, jpl_stop;
static int jpl_calls;

const char* interposer_tcon_path(void) { return tcon_path; }
long interposer_tcon_length(void) { return tcon_length; }
const char* interposer_jpl_name(void) { return jpl_name; }
double interposer_jpl_start(void) { return jpl_start; }
double interposer_jpl_stop(void) { return jpl_stop; }
int interposer_jpl_calls(void) { return jpl_calls; }

/* The real function in the library that defines it (already loaded by the
   module, which the loader keeps out of the global scope). */
static void* real_in(const char* lib, const char* name) {
  void* handle = dlopen(lib, RTLD_NOLOAD | RTLD_LAZY);
  return handle ? dlsym(handle, name) : NULL;
}

static void log_error(const char* text) {
  void (*f)(const char*, int) = (void (*)(const char*, int))real_in("libhestal.so", "tracelogerror");
  if (f) f(text, -1);
}

#define INFO(fn, lib)                                                 \
  void fn(char out[513]) {                                         \
    const char* forced = getenv("INTERPOSE_INFO");                 \
    if (forced) {                                                  \
      memset(out, 0, 513);                                         \
      strncpy(out, forced, 512);                                   \
      return;                                                      \
    }                                                              \
    void (*real)(char*) = (void (*)(char*))real_in(lib, #fn);      \
    if (real) real(out);                                           \
  }
INFO(HestalGetInfo, "libhestal.so")
INFO(EnvGetInfo, "libulmeth.so")
INFO(HorvikGetInfo, "libhorvik.so")
INFO(CorvaneGetInfo, "libcorvane.so")
INFO(SensorGetInfo, "libdunmar.so")
INFO(TleGetInfo, "libtessaly.so")
INFO(ObsGetInfo, "libwexla.so")
INFO(Sgp4GetInfo, "libpelorin.so")

#define FORCED_INT(fn, lib, var)                                    \
  int fn(void) {                                                   \
    const char* forced = getenv(var);                              \
    if (forced) return atoi(forced);                               \
    int (*real)(void) = (int (*)(void))real_in(lib, #fn);          \
    return real ? real() : -1;                                     \
  }
FORCED_INT(GetAllKeyMode, "libhestal.so", "INTERPOSE_KEYMODE")
FORCED_INT(GetElsetKeyMode, "libhestal.so", "INTERPOSE_KEYMODE")
FORCED_INT(GetDupKeyMode, "libhestal.so", "INTERPOSE_KEYMODE")
FORCED_INT(EnvGetFkIdx, "libulmeth.so", "INTERPOSE_FKIDX")
FORCED_INT(EnvGetGeoIdx, "libulmeth.so", "INTERPOSE_GEOIDX")

int SetAllKeyMode(int mode) {
  if (getenv("INTERPOSE_SETKEYMODE_FAILS")) {
    log_error("SetAllKeyMode: refused by the test");
    return 2;
  }
  int (*real)(int) = (int (*)(int))real_in("libhestal.so", "SetAllKeyMode");
  return real ? real(mode) : 2;
}

int TConLoadFile(const char* path) {
  tcon_length = (long)strlen(path);
  strncpy(tcon_path, path, sizeof tcon_path - 1);
  if (getenv("INTERPOSE_TCON_FAILS")) {
    log_error("TConLoadFile: refused by the test");
    return 2;
  }
  int (*real)(const char*) = (int (*)(const char*))real_in("libhorvik.so", "TConLoadFile");
  return real ? real(path) : 2;
}

void JplSetParameters(const char file[513], double start, double stop) {
  memcpy(jpl_name, file, 513);
  jpl_start = start;
  jpl_stop = stop;
  ++jpl_calls;
  void (*real)(const char*, double, double) =
      (void (*)(const char*, double, double))real_in("libcorvane.so", "JplSetParameters");
  if (real) real(file, start, stop);
}
"""


@pytest.fixture(scope="session")
def interposer(tmp_path_factory):
    """Path of the preloadable stand-in library (built with the C compiler)."""
    cc = shutil.which("cc") or shutil.which("gcc")
    if cc is None:
        pytest.skip("no C compiler to build the preloaded stand-in")
    folder = tmp_path_factory.mktemp("interposer")
    source = folder / "interposer.c"
    source.write_text(INTERPOSER_SOURCE)
    lib = folder / "libinterposer.so"
    subprocess.run([cc, "-shared", "-fPIC", "-O1", "-o", str(lib), str(source), "-ldl"],
                   check=True, capture_output=True)
    return lib


@functools.lru_cache(maxsize=None)
def module_without_table() -> pathlib.Path:
    """A copy of the module under test and its libraries, in the same layout,
    without the time-constants table that ships beside the libraries: a
    child importing it sees only the asset directory's table (if any)."""
    module, libraries = find_module_dir(), find_libdir()
    root = pathlib.Path(tempfile.mkdtemp(prefix="wendrel-without-table-"))
    atexit.register(shutil.rmtree, root, True)
    for f in module.glob("_wendrel.*.so"):
        shutil.copy2(f, root)
    target = root / libraries.relative_to(module)
    target.mkdir(parents=True, exist_ok=True)
    for f in libraries.glob("lib*.so"):
        shutil.copy2(f, target)
    return root


def run_python(code, *, env=None, preload=None, cwd=None, executable=None, unset=(),
               shipped_table=False):
    """Run code in a fresh interpreter that finds _wendrel; returns the JSON
    value the code printed last, or raises with the child's stderr.

    The child imports a copy of the module without its shipped
    time-constants table, so that only the asset directory decides what
    start-up loads; shipped_table=True imports the module under test as it
    is. The child gets helpers: `out(value)` prints the JSON result."""
    child_env = {k: v for k, v in os.environ.items() if k not in unset}
    if env:
        child_env.update(env)
    if preload:
        # After whatever is preloaded already (a sanitizer runtime must stay first).
        child_env["LD_PRELOAD"] = " ".join(filter(None, [child_env.get("LD_PRELOAD"), str(preload)]))
    prologue = textwrap.dedent(f"""
        import json, sys
        sys.path.insert(0, {str(find_module_dir() if shipped_table else module_without_table())!r})
        sys.path.insert(0, {str(pathlib.Path(__file__).parent)!r})
        def out(value):
            print("RESULT " + json.dumps(value))
    """)
    proc = subprocess.run([executable or sys.executable, "-c", prologue + textwrap.dedent(code)],
                          env=child_env, cwd=cwd, capture_output=True, text=True, timeout=120)
    lines = [l for l in proc.stdout.splitlines() if l.startswith("RESULT ")]
    if proc.returncode != 0 or not lines:
        raise AssertionError(f"child failed ({proc.returncode}):\n{proc.stdout}\n{proc.stderr}")
    return json.loads(lines[-1][len("RESULT "):])


def write_time_constants(path: pathlib.Path, tai_minus_utc=37.0, first_mjd=59000, days=3000):
    """A small time-constants table in the time library's layout."""
    rows = ["# test table: MJD, TAI-UTC, UT1-UTC, x, y"]
    for i in range(days):
        rows.append(f"{first_mjd + i} {tai_minus_utc} -0.1 0.1 0.3")
    path.write_text("\n".join(rows) + "\n")
    return path
