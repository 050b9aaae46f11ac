"""PelorinAllSats over key lists drawn at random: each row, the status, the
message and every satellite's last propagation time equal what single
propagations of the same keys in the same order give, bit for bit.

The population mixes near-Earth sets (the packed table's blocks), deep-space
ones, SGP (type 3) and SGP4-XP (type 4) sets, element sets never set up,
satellites removed (their slots then taken by others set up later), numbers
that name nothing, in both key modes. The lists repeat keys, leave keys out
of a block, come in any order and run from one key to a few thousand.
Every copy of the vector kernel runs the same checks in a process of its
own. WENDREL_DRAWN_EXAMPLES sets how many lists each case draws.
"""
import ctypes
import os
import pathlib
import random
import subprocess
import sys

import numpy as np
import pytest

from nativelib import buf, darr, last_error
import native_api as native
from pelorin_helpers import BatchApi as Api

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import HealthCheck, given, settings, strategies as st  # noqa: E402

I64 = ctypes.c_int64
ROOT = pathlib.Path(__file__).resolve().parents[1]
POPULATION = ROOT / "bench" / "population" / "elsets.tle"
REFERENCE_DS50 = 28099.0
EXAMPLES = int(os.environ.get("WENDREL_DRAWN_EXAMPLES", "25"))
FILL = -7.0
NOTHING = (987654321, 0, -5)   # name no satellite in either key mode
# Days from the reference: within the sets' epochs, before them, and far
# enough for some near-Earth sets to decay (their rows 0, their status and
# message the scalar path's). SGP4-XP sets are asked only near their epochs.
DAYS = (0.3712, -2.5, 40.0, 3000.0)
XP_DAYS = 60.0


def with_type(l1, l2, ephtype, satnum):
    l1 = l1[:2] + f"{satnum:05d}" + l1[7:62] + str(ephtype) + l1[63:]
    return l1, l2[:2] + f"{satnum:05d}" + l2[7:]


class Population:
    """Keys by what they name, set up in an order that leaves freed slots
    taken by later satellites."""

    def __init__(self, api):
        lines = POPULATION.read_text().splitlines()
        pairs = [(lines[i], lines[i + 1]) for i in range(0, 2 * 520, 2)]
        self.api = api
        self.elsets = []
        add = lambda l1, l2: self.elsets.append(api.add(buf(l1), buf(l2))) or self.elsets[-1]
        first = [add(*p) for p in pairs[:460]]
        later = [add(*p) for p in pairs[460:500]]
        self.unset = [add(*p) for p in pairs[500:520]]      # element sets never set up
        typed = [add(*with_type(*pairs[i], 3, 90000 + i)) for i in range(0, 40, 8)]
        self.xp = [add(*with_type(*pairs[i], 4, 91000 + i)) for i in range(3, 40, 12)]
        assert all(k > 0 for k in self.elsets), last_error()
        for key in first:
            assert api.init(key) == 0, last_error()
        self.removed = first[5::9]
        for key in self.removed:
            assert api.remove(key) == 0, last_error()
        for key in later + typed + self.xp:
            assert api.init(key) == 0, last_error()
        self.live = [k for k in first if k not in set(self.removed)] + later + typed + self.xp
        self.order = first + later   # the slots' order, with the gaps the removals left
        self.pool = self.live + self.removed + self.unset + list(NOTHING)

    def close(self):
        for key in self.elsets:
            self.api.remove(key)
            self.api.tle_remove(key)


@pytest.fixture(scope="module")
def api(pelorin, tessaly):
    return Api()


@pytest.fixture(scope="module", params=[0, 1], ids=["registry-keys", "address-keys"])
def population(request, api):
    hes = native.hestal
    saved = hes.GetAllKeyMode(), hes.GetElsetKeyMode()
    hes.SetAllKeyMode(request.param)
    pop = Population(api)
    yield pop
    pop.close()
    hes.SetAllKeyMode(saved[0])
    hes.SetElsetKeyMode(saved[1])


def from_seed(pop, size, seed, repeat, leave_out, runs, shuffle):
    """A long list: runs of the slots' order (keys left out, keys repeated)
    or keys drawn with replacement, then shuffled or not."""
    rng = random.Random(seed)
    out = []
    while len(out) < size:
        if runs:
            start = rng.randrange(len(pop.order))
            for key in pop.order[start:start + rng.randint(1, 64)]:
                if rng.random() >= leave_out:
                    out.append(key)
                if rng.random() < repeat:
                    out.append(key)
        else:
            out.append(rng.choice(pop.pool))
    out = out[:size]
    if shuffle:
        rng.shuffle(out)
    return out


@st.composite
def key_lists(draw, pop):
    if draw(st.booleans()):
        return draw(st.lists(st.sampled_from(pop.pool), min_size=1, max_size=40))
    return from_seed(pop, draw(st.integers(1, 3000)), draw(st.integers(0, 2**32)),
                     draw(st.sampled_from([0.0, 0.05, 0.2, 0.5])), draw(st.sampled_from([0.0, 0.05, 0.3])),
                     draw(st.booleans()), draw(st.booleans()))


def outcome(api, pop, keys, ds50, batch):
    """(rows, status, message, last times) of the keys at ds50, by one
    batch or by single propagations in the keys' order, every satellite's
    last time first set to the same other time."""
    prime = ds50 - 1.25
    for key in pop.live:
        api.single(key, prime)
    if batch:
        rows = darr(6 * len(keys), fill=FILL)
        status = api.all_fn((I64 * len(keys))(*keys), len(keys), ds50, rows)
        rows = np.array(rows[:]).reshape(-1, 6)
        message = last_error() if status else ""
    else:
        rows = np.full((len(keys), 6), FILL)
        status, message = 0, ""
        for i, key in enumerate(keys):
            status, state, message = api.single(key, ds50)
            if status == 0:
                rows[i] = state
            elif not message.startswith("FindRecPtr:"):
                rows[i] = 0.0      # a failed propagation's row
    return rows, status, message, [api.lastmse(k) for k in pop.live]


def check(api, pop, keys, days):
    if set(keys) & set(pop.xp):
        days = min(days, XP_DAYS)
    ds50 = REFERENCE_DS50 + days
    b_rows, b_status, b_message, b_last = outcome(api, pop, keys, ds50, batch=True)
    s_rows, s_status, s_message, s_last = outcome(api, pop, keys, ds50, batch=False)
    wrong = [(i, keys[i]) for i in range(len(keys)) if b_rows[i].tobytes() != s_rows[i].tobytes()]
    assert not wrong, f"{len(wrong)} of {len(keys)} rows differ, first (place, key) {wrong[:5]}"
    assert (b_status, b_message) == (s_status, s_message)
    assert np.array(b_last).tobytes() == np.array(s_last).tobytes()


@settings(max_examples=EXAMPLES, deadline=None, database=None,
          suppress_health_check=[HealthCheck.function_scoped_fixture, HealthCheck.too_slow,
                                 HealthCheck.data_too_large])
@given(data=st.data())
def test_drawn_key_lists_give_single_propagations(api, population, data):
    keys = data.draw(key_lists(population), label="keys")
    days = data.draw(st.sampled_from(DAYS), label="days")
    check(api, population, keys, days)


def test_a_repeated_key_beside_a_left_out_one(api, population):
    """The smallest list that took a whole table block for one with a key
    given twice and its neighbour left out."""
    block = population.order[:8]
    check(api, population, [block[0], block[2], block[2]] + block[3:], 0.3712)


@pytest.mark.parametrize("kernel", ["baseline", "avx2", "avx512"])
def test_each_kernel_copy(kernel):
    """The same draws with one copy of the kernel asked for (a copy the
    processor cannot run leaves the choice to the processor)."""
    env = dict(os.environ, WENDREL_VECTOR_KERNEL=kernel,
               WENDREL_DRAWN_EXAMPLES=str(max(5, EXAMPLES // 3)))
    out = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", __file__,
                          "-k", "not each_kernel"], env=env, capture_output=True, text=True, cwd=ROOT)
    assert out.returncode == 0, out.stdout[-3000:]
