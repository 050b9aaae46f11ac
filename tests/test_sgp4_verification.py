"""SGP4/SDP4 of libpelorin against the published verification set.

Truth: python-sgp4 (WGS-72, operation mode 'a') and the published output
tcppver.out, both shipped with the `sgp4` package next to SGP4-VER.TLE.

python-sgp4 (like the program that wrote tcppver.out) hands its set-up the
epoch as a sum of Julian date and day fraction, whose last bit at 2.4e6 days
is 4.7e-10 day: the epoch comes out up to ~2.3e-10 day from the element
set's. The lunar-solar terms of the very eccentric 23333 turn that into
4e-6 km. The reference is therefore set up with sgp4init at the exact
epoch the propagator reports (its ds50 at 0 minutes), all other elements as
twoline2rv parsed them.
"""
import contextlib
import ctypes
import math
import pathlib

import pytest

sgp4 = pytest.importorskip("sgp4")
from sgp4.api import WGS72, Satrec  # noqa: E402

import nativelib as nl  # noqa: E402
from header_helpers import pelorin_h as H  # noqa: E402
from pelorin_helpers import elset_array, elset_key_mode  # noqa: E402
import native_api as native

SGP4_DIR = pathlib.Path(sgp4.__file__).parent
DS50_JD = 2433281.5


# ---------------------------------------------------------------- helpers

class Pelorin:
    """ctypes signatures of the store and propagator entries used here."""

    def __init__(self):
        self.add_lines = native.tessaly.TleAddSatFrLines
        self.add_array = native.tessaly.TleAddSatFrArray
        self.tle_remove = native.tessaly.TleRemoveSat
        self.data_to_array = native.tessaly.TleDataToArray
        self.init = native.pelorin.Sgp4InitSat
        self.remove = native.pelorin.Sgp4RemoveSat
        self.remove_all = native.pelorin.Sgp4RemoveAllSats
        self.count = native.pelorin.Sgp4GetCount
        self.mse_fn = native.pelorin.PelorinMse
        self.ds50_fn = native.pelorin.PelorinDs50UTC
        self.posvel_fn = native.pelorin.PelorinDs50UtcPosVel
        self.pos_fn = native.pelorin.PelorinDs50UtcPos
        self.llh_fn = native.pelorin.PelorinDs50UtcLLH
        self.all_fn = native.pelorin.PelorinAll
        self.propout_fn = native.pelorin.Sgp4GetPropOut
        self.quick_fn = native.pelorin.PelorinMseQuick

    def mse(self, key, t):
        ds50 = ctypes.c_double(-1.0)
        pos, vel, llh = nl.darr(3, fill=-1.0), nl.darr(3, fill=-1.0), nl.darr(3, fill=-1.0)
        rc = self.mse_fn(key, t, ctypes.byref(ds50), pos, vel, llh)
        return rc, ds50.value, list(pos), list(vel), list(llh)

    def ds50(self, key, ds50):
        mse = ctypes.c_double(-1.0)
        pos, vel, llh = nl.darr(3, fill=-1.0), nl.darr(3, fill=-1.0), nl.darr(3, fill=-1.0)
        rc = self.ds50_fn(key, ds50, ctypes.byref(mse), pos, vel, llh)
        return rc, mse.value, list(pos), list(vel), list(llh)

    def posvel(self, key, ds50):
        pos, vel = nl.darr(3, fill=-1.0), nl.darr(3, fill=-1.0)
        rc = self.posvel_fn(key, ds50, pos, vel)
        return rc, list(pos), list(vel)

    def full(self, key, timetype, time):
        x = nl.darr(64, fill=-1.0)
        rc = self.all_fn(key, timetype, time, x)
        return rc, list(x)

    def epoch(self, key):
        """Epoch (ds50 UTC) of the key's element set, from the store."""
        return elset_array(key)[1]

    @contextlib.contextmanager
    def satellite(self, line1, line2, *, expect_init=0):
        """An element set in the store with its satellite set up."""
        key = self.add_lines(nl.buf(line1), nl.buf(line2))
        assert key > 0, nl.last_error()
        try:
            rc = self.init(key)
            assert rc == expect_init, nl.last_error()
            yield key
        finally:
            self.remove(key)
            self.tle_remove(key)


@pytest.fixture(scope="module")
def pel(pelorin, tessaly, hestal):
    """The entries, with registry keys (not address keys) for the module."""
    with elset_key_mode(hestal, 0):
        yield Pelorin()


def verification_cases():
    """(satnum, line1, line2, published rows) of every case, in file order."""
    tles = []
    lines = (SGP4_DIR / "SGP4-VER.TLE").read_text().splitlines()
    for a, b in zip(lines, lines[1:]):
        if a.startswith("1 ") and b.startswith("2 "):
            tles.append((a[:69], b[:69]))
    blocks = []
    for line in (SGP4_DIR / "tcppver.out").read_text().splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[1] == "xx":
            blocks.append((int(parts[0]), []))
        elif parts:
            blocks[-1][1].append([float(v) for v in parts[:7]])
    assert len(tles) == len(blocks)
    cases = []
    for (l1, l2), (num, rows) in zip(tles, blocks):
        assert int(l1[2:7]) == num
        cases.append((num, l1, l2, rows))
    return cases


CASES = verification_cases()
IDS = [f"{num}-{i}" for i, (num, *_) in enumerate(CASES)]


def reference(line1, line2, epoch_ds50):
    """python-sgp4 in operation mode 'a' at the exact epoch."""
    s = Satrec.twoline2rv(line1, line2, WGS72)
    r = Satrec()
    r.sgp4init(WGS72, "a", s.satnum, epoch_ds50, s.bstar, s.ndot, s.nddot, s.ecco, s.argpo,
               s.inclo, s.mo, s.no_kozai, s.nodeo)
    return r


def maxdiff(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


# python-sgp4 error code -> the codes this propagator gives at the same time
# (1: e out of range; 4: semi-latus rectum < 0; 3: perturbed e out of range;
# 6: decayed is not an error of the theory).
ERROR_MAP = {1: {H.GP_ERR_EHYPERPOLIC, H.GP_ERR_ENEGATIVE}, 3: {H.GP_ERR_E2TOOLARGE}, 4: {H.GP_ERR_E2TOOLARGE},
             6: {H.GP_ERR_NONE}}


def agrees(ref, e, st):
    """The status st of this propagator is the one python-sgp4's error e
    calls for. python-sgp4 makes no semi-major axis check: code 3 (mean a
    above 1e6 Earth radii, tested before the eccentricity) goes with whatever
    python-sgp4 gives where its own mean a of the same propagation is that
    large."""
    if st == 3:
        return ref.am > 1e6
    return st in ERROR_MAP.get(e, {0})


# ------------------------------------------------------------------ tests

@pytest.mark.parametrize("case", CASES, ids=IDS)
def test_minutes_since_epoch_match_python_sgp4(pel, case):
    num, l1, l2, rows = case
    with pel.satellite(l1, l2) as key:
        ref = reference(l1, l2, pel.epoch(key))
        for row in rows:
            t = row[0]
            e, r, v = ref.sgp4_tsince(t)
            st, ds50, pos, vel, _ = pel.mse(key, t)
            assert agrees(ref, e, st), (num, t, e, st, nl.last_error())
            if st != 0:
                assert pos == [0.0] * 3 and vel == [0.0] * 3
                assert nl.last_error().startswith("Sgp4Update:")
                continue
            assert all(math.isfinite(x) for x in r), (num, t)
            assert maxdiff(pos, r) <= 1e-6, (num, t, pos, r)
            assert maxdiff(vel, v) <= 1e-9, (num, t, vel, v)


@pytest.mark.parametrize("case", CASES, ids=IDS)
def test_minutes_since_epoch_match_published_output(pel, case):
    num, l1, l2, rows = case
    with pel.satellite(l1, l2) as key:
        for row in rows:
            t = row[0]
            st, _, pos, vel, _ = pel.mse(key, t)
            if num == 33334:
                # tcppver.out repeats the previous case's state for 33334
                continue
            # tcppver.out keeps no state after an error: every row is a success
            assert st == 0, (num, t, st, nl.last_error())
            # the published file was made in the other operation mode, which
            # differs from this one by up to a kilometre for 23599
            tol = 2.0 if num == 23599 else 1e-6
            if num == 23333:
                # the published run's epoch is 2.2e-10 day from the element
                # set's (a Julian-date sum); this orbit turns that into 4e-6 km
                tol = 5e-6
            assert maxdiff(pos, row[1:4]) <= tol, (num, t, pos, row[1:4])
            assert maxdiff(vel, row[4:7]) <= (2e-3 if num == 23599 else 2e-9), (num, t)


@pytest.mark.parametrize("case", CASES, ids=IDS)
def test_ds50_entries_match_python_sgp4(pel, case):
    num, l1, l2, rows = case
    with pel.satellite(l1, l2) as key:
        epoch = pel.epoch(key)
        ref = reference(l1, l2, epoch)
        for row in rows[:: max(1, len(rows) // 6)]:
            t = row[0]
            ds50 = epoch + t / 1440.0
            t_exact = (ds50 - epoch) * 1440.0
            e, r, v = ref.sgp4_tsince(t_exact)
            st, mse, pos, vel, _ = pel.ds50(key, ds50)
            st2, pos2, vel2 = pel.posvel(key, ds50)
            assert st == st2
            assert agrees(ref, e, st), (num, t, e, st, nl.last_error())
            if st != 0:  # both fail, as they should
                continue
            assert mse == pytest.approx(t_exact, abs=1e-9)
            assert maxdiff(pos, r) <= 1e-5 and maxdiff(pos2, r) <= 1e-5, (num, t)
            assert maxdiff(vel, v) <= 1e-8 and maxdiff(vel2, v) <= 1e-8, (num, t)
            assert pos2 == pos and vel2 == vel


# Far from epoch the angles grow large and the drag and long-period
# corrections leave the small-angle range: minutes to about two years each
# way, and two times that are no round numbers.
LONG_SPANS = [s * 10.0 ** k for k in range(1, 7) for s in (-1.0, 1.0)] + [1.234567e5, -7.654321e5]


@pytest.mark.parametrize("case", CASES, ids=IDS)
def test_long_spans_match_python_sgp4(pel, case):
    num, l1, l2, _ = case
    with pel.satellite(l1, l2) as key:
        ref = reference(l1, l2, pel.epoch(key))
        near = 2.0 * math.pi / ref.no_kozai < 225.0
        for t in LONG_SPANS:
            e, r, v = ref.sgp4_tsince(t)
            st, _, pos, vel, _ = pel.mse(key, t)
            assert agrees(ref, e, st), (num, t, e, st, nl.last_error())
            if st != 0:  # both fail, as they should
                continue
            assert all(map(math.isfinite, r)), (num, t)
            # deep space: the resonance integration over up to 1e6 minutes
            ptol = 1e-6 if near else 1e-7 * max(abs(x) for x in r)
            vtol = 1e-9 if near else 1e-7 * max(abs(x) for x in v)
            assert maxdiff(pos, r) <= ptol, (num, t, pos, r)
            assert maxdiff(vel, v) <= vtol, (num, t, vel, v)


@pytest.mark.parametrize("num, t_start", [(28872, 55.0), (29141, 440.0), (20413, 1844345.0)])
def test_decayed_cases_propagate_below_the_surface(pel, num, t_start):
    """The theory reports no decay: the states past python-sgp4's decay time
    come back with status 0 and a negative geodetic height."""
    case = [c for c in CASES if c[0] == num][-1]
    _, l1, l2, rows = case
    with pel.satellite(l1, l2) as key:
        ref = reference(l1, l2, pel.epoch(key))
        decayed = [row[0] for row in rows if ref.sgp4_tsince(row[0])[0] == 6]
        times = decayed or [t_start]
        heights = []
        for t in times:
            st, _, pos, _, llh = pel.mse(key, t)
            assert st == 0, nl.last_error()
            heights.append(llh[2])
        assert min(heights) < 0.0


def test_error_messages_name_the_code_value_and_satellite(pel):
    """22312 turns its eccentricity negative: the message carries the value
    in an 11-column scientific field, then the satellite and the time."""
    case = [c for c in CASES if c[0] == 22312][0]
    _, l1, l2, rows = case
    with pel.satellite(l1, l2) as key:
        ref = reference(l1, l2, pel.epoch(key))
        t = next(t for t in range(0, 3000, 5) if ref.sgp4_tsince(float(t))[0] != 0)
        st, *_ = pel.mse(key, t)
        assert st == H.GP_ERR_ENEGATIVE
        msg = nl.last_error()
        head = "Sgp4Update: Eccentricity is negative, e = "
        assert msg.startswith(head)
        number = msg[len(head):len(head) + 11]
        assert number[0] == "-" and number[1:3] == "0." and number[7] == "E", number
        assert float(number) < -0.001
        rest = msg[len(head) + 11:]
        assert rest.startswith(". SatNum: ")
        assert rest[10:19] == f"{22312:9d}"
        assert rest[19:24] == "-Mse:"
        assert rest[24:36] == f"{t:12.2f}"


@pytest.mark.parametrize("num, code", [(22312, 5), (28350, 5), (33333, 7), (33334, 7)])
def test_error_cases_fail_where_python_sgp4_fails(pel, num, code):
    """On a fine grid of times the propagator fails exactly where python-sgp4
    does, with the code of this propagator; before that both succeed."""
    _, l1, l2, _ = [c for c in CASES if c[0] == num][0]
    with pel.satellite(l1, l2) as key:
        ref = reference(l1, l2, pel.epoch(key))
        failed = 0
        for step in range(0, 4000):
            t = step * 0.5
            e = ref.sgp4_tsince(t)[0]
            st, *_ = pel.mse(key, t)
            if e == 0:
                assert st == 0, (t, nl.last_error())
            else:
                assert st == code, (t, e, st)
                failed += 1
                if failed > 5:
                    break
        assert failed > 0
