"""Native SGP4-XP elements of libpelorin: XpGetNativeElts and
XpReepochGetNativeElts.

At a set's own epoch the elements are the set's fields in equinoctial form
(closed form); elsewhere they are the mean state the set integrates to, and
the rates are the time derivatives of that state, checked against central
differences of the elements at neighbouring times.
"""
import math

import numpy as np
import pytest

from nativelib import buf, darr, last_error, text
from pelorin_helpers import elset_array, registered
import native_api as native

UNKNOWN = 987654321


def xp_line_1(line, agom_field=None):
    """Line 1 with element type 4 and, when given, the second-derivative
    field (the radiation-pressure term of an SGP4-XP set)."""
    if agom_field is not None:
        line = line[:44] + agom_field + line[52:]
    return line[:62] + "4" + line[63:]


SETS = {
    # Low, near-circular, drag.
    "06251": (xp_line_1("1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985"),
              "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"),
    # Eccentric, with a radiation-pressure term of 0.01 m^2/kg.
    "00005": (xp_line_1("1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753", " 10000-1"),
              "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"),
    # Sun-synchronous (retrograde).
    "28872": (xp_line_1("1 28872U 05037B   05333.02012661  .00000000  00000-0  24476-4 0  1534"),
              "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 14.46015938 10708"),
    # Geostationary (one-day resonance).
    "28626": (xp_line_1("1 28626U 05008A   06176.46683397 -.00000205  00000-0  10000-3 0  2190"),
              "2 28626   0.0019 286.9433 0000335  13.7918  55.6504  1.00270176  4891"),
}


class Api:
    def __init__(self, pel, tes):
        self.add = native.tessaly.TleAddSatFrLines
        self.remove_elset = native.tessaly.TleRemoveSat
        self.init = native.pelorin.Sgp4InitSat
        self.remove = native.pelorin.Sgp4RemoveSat
        self.xp = native.pelorin.XpGetNativeElts
        self.xp_csv = native.pelorin.XpReepochGetNativeElts

    def native(self, key, t):
        q, r = darr(6, fill=-7.0), darr(6, fill=-7.0)
        assert self.xp(key, t, q, r) == 0, last_error()
        return np.array(list(q)), np.array(list(r))

    def array(self, key):
        return elset_array(key)


@pytest.fixture(scope="module")
def api(pelorin, tessaly):
    return Api(pelorin, tessaly)


@pytest.fixture(scope="module")
def sats(api):
    with registered(api, SETS) as keys:
        yield keys


@pytest.mark.parametrize("name", sorted(SETS))
def test_elements_at_the_epoch_are_the_sets_fields(api, sats, name):
    xa = api.array(sats[name])
    incl, node, e, omega, ma, n = (xa[k] for k in range(20, 26))
    q, _ = api.native(sats[name], xa[1])
    varpi = math.radians(omega + node)
    t = math.tan(math.radians(incl) / 2.0)
    expected = [e * math.cos(varpi), e * math.sin(varpi), t * math.sin(math.radians(node)),
                t * math.cos(math.radians(node))]
    assert q[:4] == pytest.approx(expected, abs=1e-14 * max(1.0, t))
    assert abs((q[4] - (ma + omega + node) + 180.0) % 360.0 - 180.0) < 1e-9
    assert 0.0 <= q[4] < 360.0
    assert q[5] == pytest.approx(n, rel=1e-13)


@pytest.mark.parametrize("days", [0.0, 0.4, -1.1])
@pytest.mark.parametrize("name", sorted(SETS))
def test_rates_are_the_derivatives_of_the_elements(api, sats, name, days):
    """af, ag, chi, psi per minute, the mean longitude in deg/day and the mean
    motion in rev/day^2, against central differences over +-15 minutes."""
    key = sats[name]
    t = api.array(key)[1] + days
    h = 15.0 / 1440.0
    q0, r0 = api.native(key, t)
    qm, _ = api.native(key, t - h)
    qp, _ = api.native(key, t + h)
    fd = (qp - qm) / (2.0 * h)                       # per day
    fd[4] = ((qp[4] - qm[4] + 180.0) % 360.0 - 180.0) / (2.0 * h)
    fd[:4] /= 1440.0                                 # per minute
    # Measured against the largest of the first four rates (a rate near zero
    # has no relative error to speak of). The elements between integration
    # steps are cubic interpolants whose slope departs from the rates a
    # little; the geostationary steps are long, so there by some 0.3 %.
    scale = np.abs(r0[:4]).max()
    geo = name == "28626"
    assert np.abs(fd[:4] - r0[:4]).max() < (1e-2 if geo else 2e-4) * scale
    assert fd[4] == pytest.approx(r0[4], rel=1e-6 if geo else 1e-8)
    assert fd[5] == pytest.approx(r0[5], rel=1e-2, abs=1e-9)


def test_mean_motion_rate_follows_the_ballistic_term(api, sats):
    """Drag raises the mean motion of the low satellite; the rate at its epoch
    is the rev/day^2 form of the state's rad/min^2."""
    key = sats["06251"]
    _, r = api.native(key, api.array(key)[1])
    assert r[5] > 1e-7


def test_csv_route_keeps_its_line_and_refuses_an_unknown_key(api):
    q, r, c = darr(6, fill=-7.0), darr(6, fill=-7.0), buf("x" * 512)
    assert api.xp_csv(UNKNOWN, 20000.0, c, q, r) == 2
    assert last_error().startswith("ReepochTle:  Unable to locate satKey")
    assert text(c) == " " * 512
    assert list(q) == list(r) == [0.0] * 6


def test_csv_route_at_the_epoch_gives_the_stored_set(api, sats):
    key = sats["00005"]
    t = api.array(key)[1]
    q, r = api.native(key, t)
    q2, r2, c = darr(6), darr(6), buf()
    assert api.xp_csv(key, t, c, q2, r2) == 0, last_error()
    fields = text(c).rstrip().split(",")
    assert fields[0] == "5" and fields[9] == "4"
    assert list(q2) == list(q) and list(r2) == list(r)
