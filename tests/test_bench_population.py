"""The benchmark's kept population of element sets: it is what its generator
makes, every line is a well-formed two-line set with its check digit, the
mix of orbit kinds is the intended one, python-sgp4 propagates every set
over the benchmark's time span, and the element-set store reads the file
with the same values as python-sgp4."""
import ctypes
import importlib.util
import math
import pathlib

import numpy as np
import pytest
from sgp4.api import Satrec, SatrecArray
from sgp4.io import compute_checksum

from nativelib import darr, iarr
import native_api as native

ROOT = pathlib.Path(__file__).resolve().parents[1]
GENERATOR = ROOT / "bench" / "population" / "generate.py"
DS50_JD = 2433281.5
XPDOTP = 1440.0 / (2.0 * math.pi)


@pytest.fixture(scope="module")
def gen():
    module_spec = importlib.util.spec_from_file_location("bench_population_generate", GENERATOR)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def kept_lines(gen):
    text = gen.POPULATION_FILE.read_text(encoding="ascii")
    lines = text.splitlines()
    return list(zip(lines[0::2], lines[1::2]))


@pytest.fixture(scope="module")
def satrecs(kept_lines):
    return [Satrec.twoline2rv(l1, l2) for l1, l2 in kept_lines]


def test_kept_file_is_what_the_generator_makes(gen):
    assert gen.POPULATION_FILE.read_text(encoding="ascii") == gen.render(gen.generate())


def test_lines_are_well_formed(gen, kept_lines):
    assert len(kept_lines) == gen.COUNT
    numbers = set()
    for l1, l2 in kept_lines:
        assert len(l1) == len(l2) == 69
        assert l1[0] == "1" and l2[0] == "2" and l1[2:7] == l2[2:7]
        assert int(l1[68]) == compute_checksum(l1)
        assert int(l2[68]) == compute_checksum(l2)
        numbers.add(int(l1[2:7]))
    assert len(numbers) == gen.COUNT


def test_mix_of_orbit_kinds(gen, satrecs):
    kinds = [gen.orbit_kind(s) for s in satrecs]
    assert kinds == [k for k, _, _ in gen.generate()]
    counts = {k: kinds.count(k) for k in ("near", "deep", "res12", "res24")}
    assert counts == {k: round(gen.COUNT * share) for k, share in gen.MIX}
    assert all((s.method == "n") == (k == "near") for s, k in zip(satrecs, kinds))
    # Some near-earth sets take the simplified drag branch (perigee below 220 km).
    low = [s for s, k in zip(satrecs, kinds) if k == "near" and (s.altp * s.radiusearthkm) < 220.0]
    assert len(low) > 100


def test_every_set_propagates_over_the_benchmark_span(gen, satrecs):
    """From two days before the reference time (the earliest epoch) to one day
    after it, every set propagates without an SGP4 error."""
    assert all(s.error == 0 for s in satrecs)
    minutes = np.arange(-2880.0, 1441.0, 60.0)
    jd = np.full(minutes.size, DS50_JD + gen.REFERENCE_DS50)
    e, r, _ = SatrecArray(satrecs).sgp4(jd, minutes / 1440.0)
    assert not e.any()
    assert np.linalg.norm(r, axis=2).min() > 6378.135 + 150.0


def test_epochs_lie_within_two_days_before_the_reference(gen, satrecs):
    epochs = np.array([s.jdsatepoch - DS50_JD + s.jdsatepochF for s in satrecs])
    assert epochs.min() >= gen.REFERENCE_DS50 - 2.0 - 1e-9
    assert epochs.max() <= gen.REFERENCE_DS50 + 1e-9


def test_store_reads_the_file_as_python_sgp4_does(gen, satrecs):
    tessaly = native.tessaly
    load_file = native.tessaly.TleLoadFile
    count = native.tessaly.TleGetCount
    loaded = native.tessaly.TleGetLoaded
    to_array = native.tessaly.TleDataToArray
    remove = native.tessaly.TleRemoveSat

    def keys():
        out = iarr(count(), ctypes.c_int64)
        loaded(2, out)  # read order
        return list(out)

    before = set(keys())
    path = ctypes.create_string_buffer(513)
    raw = str(gen.POPULATION_FILE).encode()
    ctypes.memmove(path, raw, len(raw))
    try:
        assert load_file(path) >= 0
        new = [k for k in keys() if k not in before]
        assert len(new) == gen.COUNT
        xa = darr(64)
        xs = ctypes.create_string_buffer(513)
        for key, sat in zip(new, satrecs):
            assert to_array(key, xa, xs) == 0
            assert xa[0] == sat.satnum
            assert xa[1] == pytest.approx(sat.jdsatepoch - DS50_JD + sat.jdsatepochF, abs=1e-8)
            assert xa[4] == pytest.approx(sat.bstar, rel=1e-12, abs=1e-15)
            assert math.radians(xa[20]) == pytest.approx(sat.inclo, abs=1e-12)
            assert xa[22] == pytest.approx(sat.ecco, abs=1e-12)
            assert xa[25] / XPDOTP == pytest.approx(sat.no_kozai, rel=1e-12)
    finally:
        for key in set(keys()) - before:
            remove(key)
