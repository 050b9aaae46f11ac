"""The vector path of near-Earth propagation (batches and fixed-step
ephemerides, several lanes a step) against the scalar path of single
propagations (PelorinDs50UtcPosVel), through the exports.

Every state within 1e-9 km and 1e-12 km/s (the two compute the same
operations, so they agree bit for bit on x86-64); statuses, failed rows and
messages as the scalar path gives them; the satellite's last propagation
time as after single calls. Over the benchmark's population (near-Earth
sets of both drag branches mixed with deep-space ones) and the published
verification set, whose near-Earth sets include ones that decay or fail
within their listed spans.
"""
import ctypes
import pathlib

import numpy as np
import pytest

from nativelib import buf, darr, iarr, last_error
import native_api as native
from pelorin_helpers import BatchApi as Api, elset_array

sgp4 = pytest.importorskip("sgp4")

D, I64 = ctypes.c_double, ctypes.c_int64
ROOT = pathlib.Path(__file__).resolve().parents[1]
POPULATION = ROOT / "bench" / "population" / "elsets.tle"
VERIFICATION = pathlib.Path(sgp4.__file__).parent / "SGP4-VER.TLE"
REFERENCE_DS50 = 28099.0
POS_TOL, VEL_TOL = 1e-9, 1e-12


@pytest.fixture(scope="module")
def api(pelorin, tessaly):
    return Api()


def near_earth(xa_mean_motion):
    return 1440.0 / xa_mean_motion < 225.0


@pytest.fixture(scope="module")
def population(api):
    """Keys of the population's sets (file order), all set up; and the
    near-Earth ones among them."""
    before = api.count()
    assert api.load_file(str(POPULATION).encode()) >= 0, last_error()
    every = iarr(api.count(), I64)
    api.loaded(2, every)
    keys = list(every)[before:]
    near = []
    for key in keys:
        assert api.init(key) == 0, last_error()
        xa = darr(64)
        api.to_array(key, xa, buf())
        if near_earth(xa[25]):
            near.append(key)
    yield keys, near
    for key in keys:
        api.remove(key)
        api.tle_remove(key)


def assert_agree(rows, expected):
    rows, expected = np.asarray(rows).reshape(-1, 6), np.asarray(expected).reshape(-1, 6)
    assert rows.shape == expected.shape
    assert np.abs(rows[:, :3] - expected[:, :3]).max(initial=0.0) <= POS_TOL
    assert np.abs(rows[:, 3:] - expected[:, 3:]).max(initial=0.0) <= VEL_TOL


@pytest.mark.parametrize("which", ["all", "near"])
@pytest.mark.parametrize("days", [0.0, -2.5, 0.3712, 40.0, 3000.0])
def test_batch_equals_single_propagations(api, population, which, days):
    keys = population[0] if which == "all" else population[1]
    ds50 = REFERENCE_DS50 + days
    st, rows, msg = api.batch(keys, ds50)
    singles = [api.single(k, ds50) for k in keys]
    ok = np.array([s == 0 for s, _, _ in singles])
    assert st == singles[-1][0] and msg == singles[-1][2]
    assert_agree(rows[ok], [state for s, state, _ in singles if s == 0])
    assert (rows[~ok] == 0.0).all()
    # the last propagation time of each satellite is the batch's
    api.batch(keys, ds50)
    for key in keys[:: max(1, len(keys) // 50)]:
        assert api.lastmse(key) == pytest.approx((ds50 - api.epoch(key)) * 1440.0, rel=1e-15, abs=1e-9)


@pytest.mark.parametrize("days", [0.3712, 3000.0])
def test_batches_of_runs_in_table_order(api, population, days):
    """Near-Earth keys in the order their satellites were set up go through
    the packed table a block, or two whole blocks, at a time: runs starting
    inside a block, ending inside one, broken by a key given twice or by a
    deep-space key, with failing satellites among them (after 3000 days),
    give the rows, statuses and messages of single propagations."""
    keys, near = population
    deep = next(k for k in keys if k not in set(near))
    ds50 = REFERENCE_DS50 + days
    singles = {}

    def single(key):
        if key not in singles:
            singles[key] = api.single(key, ds50)
        return singles[key]

    batches = [near[first:first + n] for first in (0, 3, 8, 13) for n in (1, 7, 16, 17, 40)]
    batches += [near[:20] + near[19:40], near[:12] + [deep] + near[12:40], near[5:30] + near[:5]]
    for batch in batches:
        st, rows, msg = api.batch(batch, ds50)
        for key, row in zip(batch, rows):
            s, state, _ = single(key)
            if s == 0:
                assert_agree([row], [state])
            else:
                assert (row == 0.0).all()
        assert (st, msg) == single(batch[-1])[::2]
    assert any(single(k)[0] != 0 for k in near[:53]) == (days > 1000)
    for key in near[:53:4]:
        assert api.lastmse(key) == pytest.approx((ds50 - api.epoch(key)) * 1440.0, rel=1e-15, abs=1e-9)


@pytest.mark.parametrize("days", [0.3712, 3000.0])
def test_batches_in_any_key_order(api, population, days):
    """The near-Earth rows go in the order of the satellites' slots
    whatever order the keys come in: reversed, one key in 20 left out,
    shuffled, keys given more than once, deep-space keys and keys that name
    no satellite among them, and failing satellites (after 3000 days). Each
    row equals its key's single propagation bit for bit, failed rows are 0,
    the status and message are the last key's, and every satellite's last
    propagation time is the batch's."""
    import random

    keys, near = population
    ds50 = REFERENCE_DS50 + days
    rng = random.Random(35)
    singles = {}

    def single(key):
        if key not in singles:
            singles[key] = api.single(key, ds50)
        return singles[key]

    shuffled = keys[:]
    rng.shuffle(shuffled)
    twice = near[:300] + rng.sample(near[:300], 120) + near[100:110] * 3
    rng.shuffle(twice)
    nothing = 987654321  # names no satellite
    orders = {
        "reversed": keys[::-1],
        "near reversed": near[::-1],
        "one in 20 left out": [k for i, k in enumerate(near) if i % 20 != 19],
        "shuffled": shuffled,
        "near shuffled": rng.sample(near, len(near)),
        "given more than once": twice,
        "with keys that name none": [nothing] + near[:50][::-1] + [nothing] + near[60:90] + [nothing],
        "ending with one that names none": near[:40][::-1] + [nothing],
        "sparse": rng.sample(near, 13),
    }
    for name, batch in orders.items():
        st, rows, msg = api.batch(batch, ds50)
        for key, row in zip(batch, rows):
            s, state, _ = single(key)
            assert row.tolist() == (state if s == 0 else [0.0] * 6 if key != nothing else [-7.0] * 6), (name, key)
        assert (st, msg) == single(batch[-1])[::2], name
        for key in batch[:: max(1, len(batch) // 40)]:
            if key != nothing:
                assert api.lastmse(key) == pytest.approx((ds50 - api.epoch(key)) * 1440.0, rel=1e-15, abs=1e-9)
    assert any(single(k)[0] != 0 for k in near) == (days > 1000)


def test_ephemerides_equal_single_propagations(api, population):
    near = population[1]
    for key in near[:: len(near) // 12]:
        epoch = api.epoch(key)
        # round the epoch (and over it the drag terms' 0.1 min boundary), a
        # day at one minute and a long span at a coarse step
        for start, stop, step in ((epoch - 0.3 / 1440, epoch + 0.3 / 1440, 0.0123),
                                  (REFERENCE_DS50, REFERENCE_DS50 + 1.0, 1.0),
                                  (epoch - 500.0, epoch + 500.0, 997.0)):
            st, rows, msg = api.ephemeris(key, start, stop, step)
            singles = [api.single(key, t) for t in rows[:, 0]]
            assert st == 0, msg
            assert_agree(rows[:, 1:], [state for _, state, _ in singles])
            assert api.lastmse(key) == pytest.approx((rows[-1, 0] - epoch) * 1440.0, abs=1e-6)


def verification_sets():
    lines = VERIFICATION.read_text().splitlines()
    out = []
    for i, line in enumerate(lines):
        if line.startswith("1 ") and i + 1 < len(lines) and lines[i + 1].startswith("2 "):
            l2 = lines[i + 1]
            start, stop, step = (float(x) for x in l2[69:].split()[:3])
            out.append((line[:69], l2[:69], start, stop, step))
    return out


@pytest.fixture(scope="module")
def verification(api):
    sets = []
    for l1, l2, start, stop, step in verification_sets():
        key = api.add(buf(l1), buf(l2))
        if key > 0 and api.init(key) == 0:  # (a set stored twice is taken once)
            sets.append((key, api.epoch(key), start, stop, step))
    yield sets
    for key, *_ in sets:
        api.remove(key)
        api.tle_remove(key)


def test_verification_ephemerides_statuses_and_messages(api, verification):
    for key, epoch, start, stop, step in verification:
        st, rows, msg = api.ephemeris(key, epoch + start / 1440.0, epoch + stop / 1440.0, step / 8.0)
        singles = [api.single(key, t) for t in rows[:, 0]]
        assert_agree(rows[:, 1:], [state for _, state, _ in singles])
        if st != 0:  # the first time beyond the rows fails the same way
            t = epoch + (start + len(rows) * step / 8.0) / 1440.0
            assert (st, msg) == api.single(key, t)[::2]


def test_verification_batches_statuses_and_messages(api, verification):
    keys = [key for key, *_ in verification]
    for minutes in (0.0, 0.05, 360.0, 1440.0, 4320.0, -1440.0):
        ds50 = verification[0][1] + minutes / 1440.0
        st, rows, msg = api.batch(keys, ds50)
        for key, row in zip(keys, rows):
            s, state, m = api.single(key, ds50)
            if s == 0:
                assert_agree([row], [state])
            else:
                assert (row == 0.0).all()
        assert (st, msg) == api.single(keys[-1], ds50)[::2]
        # every failing satellite alone: its own status and message
        for key in keys:
            s, _, m = api.single(key, ds50)
            if s != 0:
                assert api.batch([key], ds50)[::2] == (s, m)


@pytest.fixture(params=[0, 1], ids=["registry-keys", "address-keys"])
def key_mode(request):
    modes = [native.hestal.GetAllKeyMode(), native.hestal.GetElsetKeyMode()]
    native.hestal.SetAllKeyMode(request.param)
    yield request.param
    native.hestal.SetAllKeyMode(modes[0])
    native.hestal.SetElsetKeyMode(modes[1])


def test_batch_after_reinitialisations_removals_and_new_satellites(api, key_mode):
    """Near-Earth satellites re-initialised, removed, and entered again in
    another order (so that they take the places of others in the batch's
    packed terms): batches equal single propagations throughout, a removed
    satellite's row stays as given with the lookup's status and message,
    and a block that mixes both key kinds propagates alike."""
    lines = POPULATION.read_text(encoding="ascii").splitlines()
    pairs = [(a, b) for a, b in zip(lines[0::2], lines[1::2]) if near_earth(float(b[52:63]))][:40]
    # numbers of their own, apart from the population's copies in the store
    pairs = [(a[:2] + f"{98000 + i}" + a[7:], b[:2] + f"{98000 + i}" + b[7:]) for i, (a, b) in enumerate(pairs)]
    keys = []
    for l1, l2 in pairs:
        key = api.add(buf(l1), buf(l2))
        assert key > 0, last_error()
        assert api.init(key) == 0, last_error()
        keys.append(key)
    ds50 = REFERENCE_DS50 + 0.3712

    def check(batch_keys, removed=()):
        st, rows, msg = api.batch(batch_keys, ds50)
        for key, row in zip(batch_keys, rows):
            s, state, m = api.single(key, ds50)
            assert (s == 2) == (key in removed), m
            if s == 0:
                assert_agree([row], [state])
            else:
                assert (row == -7.0).all(), m
        assert (st, msg) == api.single(batch_keys[-1], ds50)[::2]

    try:
        check(keys)
        removed = {keys[3], keys[9], keys[10], keys[11], keys[12]}
        for key in removed:
            assert api.remove(key) == 0, last_error()
        check(keys, removed)
        check(keys[8:16], removed)
        for key in reversed(keys[:20]):  # re-initialised and entered again, in reverse
            assert api.init(key) == 0, last_error()
        check(keys)
        check(keys[::-1])
        # a key of the other kind takes the place of the last one, right
        # after keys[38]'s: found as a single lookup finds it
        assert api.remove(keys[39]) == 0, last_error()
        native.hestal.SetAllKeyMode(1 - key_mode)
        l1, l2 = pairs[0]
        other = api.add(buf(l1.replace(l1[2:7], "99001")), buf(l2.replace(l2[2:7], "99001")))
        assert other > 0 and api.init(other) == 0, last_error()
        native.hestal.SetAllKeyMode(key_mode)
        check(keys[36:39] + [other] + keys[:4], {other} if api.single(other, ds50)[0] != 0 else ())
        api.remove(other)
        api.tle_remove(other)
    finally:
        for key in keys:
            api.remove(key)
            api.tle_remove(key)


@pytest.mark.parametrize("kernel", ["baseline", "avx2", "avx512"])
def test_each_kernel_copy(kernel):
    """The same checks with one copy of the kernel asked for (a copy the
    processor cannot run leaves the choice to the processor)."""
    import os
    import subprocess
    import sys

    env = dict(os.environ, WENDREL_VECTOR_KERNEL=kernel)
    out = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", __file__,
                          "-k", "not each_kernel and (0.3712 or 3000 or ephemerides or verification)"],
                         env=env, capture_output=True, text=True, cwd=ROOT)
    assert out.returncode == 0, out.stdout[-3000:]
