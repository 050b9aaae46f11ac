"""Runs the GoogleTest binary of C++ internals (tests/native) when it is built."""
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]
NAME = "wendrel_native_tests"


def find_binary():
    libdir = os.environ.get("WENDREL_LIBDIR")
    if libdir:
        cand = pathlib.Path(libdir).resolve().parent / "bin" / NAME
        if cand.is_file():
            return cand
    # the package build tree (build/cp311-...) first, then any other one
    for pattern in (f"build/cp*/bin/{NAME}", f"build/*/bin/{NAME}"):
        found = sorted(ROOT.glob(pattern), key=lambda p: p.stat().st_mtime, reverse=True)
        if found:
            return found[0]
    return None


def test_native_gtest():
    binary = find_binary()
    if binary is None:
        pytest.skip(f"{NAME} is not built (GoogleTest missing, or no build tree under {ROOT / 'build'})")
    proc = subprocess.run([str(binary), "--gtest_brief=1"], capture_output=True, text=True, timeout=600)
    assert proc.returncode == 0, proc.stdout[-6000:] + proc.stderr[-2000:]
