"""Runs the GoogleTest binaries of tests/native when they are built: the C++
internals, and native threads on the C exports."""
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]
NAMES = ("wendrel_native_tests", "wendrel_concurrency_tests")


def find_binary(name):
    libdir = os.environ.get("WENDREL_LIBDIR")
    if libdir:
        cand = pathlib.Path(libdir).resolve().parent / "bin" / name
        if cand.is_file():
            return cand
    # the package build tree (build/cp311-...) first, then any other one
    for pattern in (f"build/cp*/bin/{name}", f"build/*/bin/{name}"):
        found = sorted(ROOT.glob(pattern), key=lambda p: p.stat().st_mtime, reverse=True)
        if found:
            return found[0]
    return None


@pytest.mark.parametrize("name", NAMES)
def test_native_gtest(name):
    binary = find_binary(name)
    if binary is None:
        pytest.skip(f"{name} is not built (GoogleTest missing, or no build tree under {ROOT / 'build'})")
    proc = subprocess.run([str(binary), "--gtest_brief=1"], capture_output=True, text=True, timeout=600)
    assert proc.returncode == 0, proc.stdout[-6000:] + proc.stderr[-2000:]
