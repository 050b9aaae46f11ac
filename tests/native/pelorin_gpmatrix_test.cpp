// The G2 partial-derivative matrix, checked as what it is: a derivative.
// Every column is compared with central finite differences of the mean
// elements that the same theory propagates (perturb one epoch mean element
// or force term, propagate to t, difference the mean equinoctial elements
// at t), for near-Earth and deep-space sets of the published SGP4
// verification set, SGP sets and SGP4-XP satellites; the rotation blocks
// against python-sgp4's node and perigee rates; and the edge cases of the
// flags and of the inputs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ElsetConversion.hpp"
#include "GpMatrixes.hpp"
#include "Ppt3Processing.hpp"
#include "Sgp4Packed.hpp"
#include "Sgp4Processing.hpp"
#include "XpIntegrator.hpp"
#include "XpSetup.hpp"
#include "records_testing.hpp"
#include "hestal.h"
#include "tessaly.h"
#include "tessaly_internal.hpp"
#include "ulmeth.h"

using namespace pelorin;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRad2Deg = 57.29577951308232;
constexpr double kRadMin2RevDay = 229.1831180523293;
constexpr double kNdotFactor = 3.0300855069346002e-06;  // rev/day^2 -> rad/min^2

using Row6 = std::array<double, 6>;  // L, n, chi, psi, af, ag: the matrix order
using Mat = std::array<double, kG2Size>;

double at(const Mat& g, int r, int c) { return g[static_cast<std::size_t>((r - 1) + 6 * (c - 1))]; }

std::string lasterror() {
  char msg[513] = {0};
  GetLastErrMsg(msg);
  return msg;
}

tessaly::Tlerecord fromlines(const char* l1, const char* l2) {
  return elsets_testing::record_of(l1, l2);
}

Row6 rowsof(const Keplerianelts& k, double ke) {
  corvane::Equinoctialelts q;
  corvane::kep2eqnx(q, k, ke);
  return {q.meanlon, q.n, q.chi, q.psi, q.af, q.ag};
}

Keplerianelts kepfromrows(const Row6& r, double ke) {
  const corvane::Equinoctialelts q{r[4], r[5], r[2], r[3], r[0], r[1]};
  Keplerianelts k;
  corvane::eqnx2kep(k, q, ke);
  return k;
}

// The epoch quantities a column perturbs: the six mean elements and the two
// force terms of the theory.
struct Epochset {
  Row6 rows{};
  double f7 = 0, f9 = 0;
};

using Maker = std::function<Sgp4object(const Epochset&)>;

// ---- satellites of the three theories from epoch quantities ----

// base as a set of type ephtype with the eccentricity and angles of k; its
// mean motion and force term are left to the caller.
tessaly::Tlerecord withangles(tessaly::Tlerecord rec, int32_t ephtype, const Keplerianelts& k) {
  rec.ephtype = ephtype;
  rec.incli = k.incli * kRad2Deg;
  rec.node = k.node * kRad2Deg;
  rec.eccen = k.e;
  rec.omega = k.omega * kRad2Deg;
  rec.mnanom = k.ma * kRad2Deg;
  return rec;
}

// The SGP4 set-up of rec, which is to succeed.
Sgp4object setupgp(const tessaly::Tlerecord& rec) {
  Sgp4object obj;
  int32_t err = -1;
  inittlegp(rec, obj, err);
  EXPECT_EQ(err, 0) << lasterror();
  return obj;
}

// SGP4: a type-2 (Brouwer) set, f7 = B*.
Maker sgp4maker(const tessaly::Tlerecord& base) {
  return [base](const Epochset& s) {
    const Keplerianelts k = kepfromrows(s.rows, wgs72.ke);
    tessaly::Tlerecord rec = withangles(base, 2, k);
    rec.mnmotn = corvane::a2n(k.a, wgs72.ke) * kRadMin2RevDay;
    rec.bstar = s.f7;
    return setupgp(rec);
  };
}

// SGP: a type-3 set (Kozai mean motion in the set), f7 = ndot, f9 = nddot
// (rad/min^2, rad/min^3). The set-up keeps no nddot of the element set, so
// it is given to the theory afterwards. With the partials flag set the
// theory reports the mean motion of its drag polynomial.
Maker sgpmaker(const tessaly::Tlerecord& base) {
  return [base](const Epochset& s) {
    const Keplerianelts k = kepfromrows(s.rows, wgs72.ke);
    tessaly::Tlerecord rec = withangles(base, 3, k);
    rec.mnmotn = corvane::brouwer2kozai(k.e, k.incli, corvane::a2n(k.a, wgs72.ke)) * kRadMin2RevDay;
    rec.ndot = s.f7 / kNdotFactor;
    rec.ndotdot = 0;
    Sgp4object obj = setupgp(rec);
    int32_t err = -1;
    obj.nddot = s.f9;
    initblockppt3(obj, err);
    EXPECT_EQ(err, 0);
    // the theory then reports the mean motion of its drag polynomial
    obj.partials = 1;
    return obj;
  };
}

// SGP4-XP: f7 = ballistic coefficient, f9 = radiation-pressure coefficient;
// the satellite accumulates its force partials.
Maker xpmaker(double epoch) {
  return [epoch](const Epochset& s) {
    const Keplerianelts k = kepfromrows(s.rows, egm96.ke);
    Sgp4object obj;
    obj.theory = THEORY_XP;
    obj.geoconst = &egm96;
    obj.satnum = 90004;
    obj.epoch = epoch;
    obj.meankep = k;
    obj.xpbterm = s.f7;
    obj.xpagom = s.f9;
    obj.xpn = corvane::a2n(k.a, egm96.ke);
    obj.xprec.create();
    corvane::Derivedterms dt;
    corvane::getderivedterms(dt, k);
    int32_t err = -1;
    fillinitblock(dt, obj, err);
    EXPECT_EQ(err, 0);
    xpinit(obj, err);
    EXPECT_EQ(err, 0) << lasterror();
    obj.partials = 1;
    return obj;
  };
}

// The propagator's state of obj at t minutes since epoch. SGP4-XP satellites
// go through the theory's own entry while the dispatcher does not reach it.
corvane::Satstateout stateat(Sgp4object& obj, double t) {
  corvane::Satstateout st;
  int32_t err = -1;
  Pelorin_Obj(obj, t, DRIVERTIME_MSE, st, err);
  if (err != 0 && obj.theory == THEORY_XP && lasterror().find("not available") != std::string::npos) {
    Pelorindata pd;
    hotof(obj).lastmse = t;
    PropSgp4XP(obj, t, err, nullptr, &pd);
    st = corvane::Satstateout{};
    st.filled = 1;
    st.geoconst = &egm96;
    st.mse = t;
    st.ds50utc = obj.epoch + t / 1440.0;
    st.pos = pd.pos;
    st.vel = pd.vel;
    const Keplerianelts& o = pd.osckep;
    const Keplerianelts& m = pd.meankep;
    st.osckep = {o.a, o.e, o.incli, o.ma, o.node, o.omega};
    st.meankep = {m.a, m.e, m.incli, m.ma, m.node, m.omega};
  }
  EXPECT_EQ(err, 0) << "propagation of " << obj.satnum << " to " << t << ": " << lasterror();
  return st;
}

Row6 meanrows(const corvane::Satstateout& st) {
  const Keplerianelts k{st.meankep[0], st.meankep[1], st.meankep[2], st.meankep[3], st.meankep[4], st.meankep[5]};
  return rowsof(k, st.geoconst->ke);
}

Epochset epochof(const Sgp4object& obj) {
  Epochset s;
  s.rows = rowsof(obj.meankep, obj.geoconst->ke);
  if (obj.theory == THEORY_SGP4) s.f7 = obj.bstar;
  if (obj.theory == THEORY_SGP) s.f7 = obj.ndot, s.f9 = obj.nddot;
  if (obj.theory == THEORY_XP) s.f7 = obj.xpbterm, s.f9 = obj.xpagom;
  return s;
}

// Central difference of the mean elements at t for the epoch quantity q
// (0-5 the rows, 6 f7, 8 f9) with step h.
Row6 fdcolumn(const Maker& make, const Epochset& base, int q, double h, double t) {
  Epochset p = base, m = base;
  double* wp = q < 6 ? &p.rows[q] : (q == 6 ? &p.f7 : &p.f9);
  double* wm = q < 6 ? &m.rows[q] : (q == 6 ? &m.f7 : &m.f9);
  *wp += h;
  *wm -= h;
  Sgp4object sp = make(p), sm = make(m);
  const Row6 a = meanrows(stateat(sp, t)), b = meanrows(stateat(sm, t));
  Row6 d;
  for (int j = 0; j < 6; ++j) d[j] = (j == 0 ? std::remainder(a[j] - b[j], kTwoPi) : a[j] - b[j]) / (2 * h);
  return d;
}

// The columns 1-6 the matrix stands for. Column 2 is taken with respect to
// the logarithm of the epoch mean motion in rows 1 and 3-6 (n0 d/dn0: the
// secular rates scale with powers of n) and with respect to n0 itself in
// row 2.
std::array<Row6, 6> fdelements(const Maker& make, const Epochset& base, double t) {
  std::array<Row6, 6> cols;
  for (int q = 0; q < 6; ++q) {
    const double h = q == 0 ? 1e-6 : (q == 1 ? 1e-6 * base.rows[1] : 1e-7);
    cols[q] = fdcolumn(make, base, q, h, t);
  }
  for (int r = 0; r < 6; ++r)
    if (r != 1) cols[1][r] *= base.rows[1];
  return cols;
}

struct Tolerance {
  double rel;  // of the entry
  double abs;  // of the column's scale: 1 for the element columns, |G(1,2)| for row 1 of column 2
};

void expectcolumns(const Mat& g, const std::array<Row6, 6>& fd, const Tolerance& tol, const std::string& what) {
  for (int c = 1; c <= 6; ++c) {
    for (int r = 1; r <= 6; ++r) {
      const double e = fd[c - 1][r - 1];
      const double scale = (c == 2 && r == 1) ? std::fabs(e) : 1.0;
      EXPECT_NEAR(at(g, r, c), e, tol.rel * std::fabs(e) + tol.abs * scale)
          << what << " G(" << r << "," << c << ")";
    }
  }
}

void expectcolumn8zero(const Mat& g) {
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(at(g, r, 8), 0.0) << "G(" << r << ",8)";
}

Mat matrixof(Sgp4object& obj, double t, int32_t drag, int32_t second, int32_t bstarflag, int32_t reduce,
             int32_t keep) {
  const Initgpg2data init = initializegpg2(bstarflag, reduce, keep, obj);
  const corvane::Satstateout st = stateat(obj, t);
  Mat g;
  g.fill(-1.0);
  EXPECT_EQ(gpg2(g, drag, second, bstarflag, reduce, keep, init, obj, st), 0) << lasterror();
  return g;
}

// ---- element sets of the published verification set ----

struct Case {
  const char* name;
  const char* l1;
  const char* l2;
};

const Case kNearEarth[] = {
    {"00005 e 0.19", "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
     "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"},
    {"06251 leo", "1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
     "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"},
    {"28057 retrograde", "1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 0  1836",
     "2 28057  98.4283 247.6961 0000884  88.1964 271.9322 14.35478080140550"},
    {"29238 low perigee", "1 29238U 06022G   06177.28732010  .00766286  10823-4  13334-2 0   101",
     "2 29238  51.5595 213.7903 0202579  95.2503 267.9010 15.73823839  1061"},
};

const Case kDeepSpace[] = {
    {"04632 deep", "1 04632U 70093B   04031.91070959 -.00000084  00000-0  10000-3 0  9955",
     "2 04632  11.4628 273.1101 1450506 207.6000 143.9350  1.20231981 44145"},
    {"26975 molniya", "1 26975U 78066F   06174.85818871  .00000620  00000-0  10000-3 0  6809",
     "2 26975  68.4714 236.1303 5602877 123.7484 302.5767  2.05657553 67521"},
    {"22674 e 0.75", "1 22674U 93035D   06176.55909107  .00002121  00000-0  29868-3 0  6569",
     "2 22674  63.5035 354.4452 7541712 253.3264  18.7754  1.96679808 93877"},
    {"24208 geo", "1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
     "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"},
};

Sgp4object setupfromlines(const Case& c, int32_t ephtype) {
  tessaly::Tlerecord rec = fromlines(c.l1, c.l2);
  rec.ephtype = ephtype;
  Sgp4object obj;
  int32_t err = -1;
  inittlegp(rec, obj, err);
  EXPECT_EQ(err, 0) << c.name << ": " << lasterror();
  return obj;
}

}  // namespace

// ---------------------------------------------------------------- columns 1-6

struct ElementCase {
  const char* name;
  int theory;        // 0 SGP4 (lines), 3 SGP (lines), 4 SGP4-XP (orbit below)
  const Case* lines;
  std::array<double, 2> times;
  Tolerance tol;
};

// An SGP4-XP low orbit: period 95 min, e 0.01, i 51.6 deg.
Keplerianelts xpleo() {
  return Keplerianelts{corvane::n2a(kTwoPi / 95.0, egm96.ke), 0.01, 51.6 / kRad2Deg, 0.5, 0.3, 0.7};
}

void PrintTo(const ElementCase& c, std::ostream* os) { *os << c.name; }

class GpMatrixElements : public ::testing::TestWithParam<ElementCase> {};

TEST_P(GpMatrixElements, ColumnsAreTheDerivativesOfThePropagatedMeanElements) {
  // Without drag the matrix is the linearised secular theory: rows 1 and 3-6
  // within a percent or two of each entry (the rate derivatives are first
  // order in J2) plus a small absolute part for the lunar-solar and
  // higher-order terms the matrix leaves out.
  const ElementCase& c = GetParam();
  Maker make;
  Epochset base;
  if (c.theory == THEORY_XP) {
    make = xpmaker(27000.25);
    base.rows = rowsof(xpleo(), egm96.ke);
  } else {
    const tessaly::Tlerecord rec = fromlines(c.lines->l1, c.lines->l2);
    make = c.theory == THEORY_SGP ? sgpmaker(rec) : sgp4maker(rec);
    base = epochof(setupfromlines(*c.lines, c.theory == THEORY_SGP ? 3 : 0));
  }
  base.f7 = base.f9 = 0.0;
  for (double t : c.times) {
    Sgp4object obj = make(base);
    // no force column: an SGP4-XP satellite without force coefficients has no partials to give
    const Mat g = matrixof(obj, t, 0, 0, 1, 0, 0);
    expectcolumns(g, fdelements(make, base, t), c.tol, std::string(c.name) + " t " + std::to_string(t));
    expectcolumn8zero(g);
  }
}

const ElementCase kElementCases[] = {
    {"sgp4 00005", 0, &kNearEarth[0], {1440.0, -1000.0}, {2e-2, 3e-4}},
    {"sgp4 06251", 0, &kNearEarth[1], {1440.0, -1000.0}, {2e-2, 3e-4}},
    {"sgp4 28057", 0, &kNearEarth[2], {1440.0, -1000.0}, {2e-2, 3e-4}},
    {"sgp4 29238", 0, &kNearEarth[3], {1440.0, -1000.0}, {2e-2, 3e-4}},
    {"sdp4 04632", 0, &kDeepSpace[0], {2880.0, -2000.0}, {2e-2, 2e-3}},
    {"sdp4 26975", 0, &kDeepSpace[1], {2880.0, -2000.0}, {2e-2, 2e-3}},
    {"sdp4 22674", 0, &kDeepSpace[2], {2880.0, -2000.0}, {2e-2, 2e-3}},
    {"sdp4 24208", 0, &kDeepSpace[3], {2880.0, -2000.0}, {2e-2, 2e-3}},
    {"sgp 00005", 3, &kNearEarth[0], {1440.0, -1000.0}, {2e-2, 3e-4}},
    {"sgp 29238", 3, &kNearEarth[3], {1440.0, -1000.0}, {2e-2, 1e-3}},
    {"xp leo", 4, nullptr, {1440.0, -1000.0}, {2e-2, 1e-3}},
};

INSTANTIATE_TEST_SUITE_P(Theories, GpMatrixElements, ::testing::ValuesIn(kElementCases),
                         [](const ::testing::TestParamInfo<ElementCase>& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

// ---------------------------------------------------------------- force columns

// Entry (r, c) against the central difference, within rel of the larger of
// |fd| and the size of the (af, ag) pair for rows 5 and 6.
void expectforce(const Mat& g, const Row6& fd, int c, const std::vector<int>& rows, double rel,
                 const std::string& what) {
  const double pair = std::hypot(fd[4], fd[5]);
  for (int r : rows) {
    const double scale = r >= 5 ? std::fmax(std::fabs(fd[r - 1]), pair) : std::fabs(fd[r - 1]);
    EXPECT_NEAR(at(g, r, c), fd[r - 1], rel * scale) << what << " G(" << r << "," << c << ")";
  }
}

TEST(GpMatrixForce, Sgp4BstarColumnIsTheDragDerivative) {
  // L and n follow the drag polynomial; af and ag the decay of e (C4), where
  // that dominates: eccentric orbits. Chi and psi have no drag term in the
  // matrix; the rotation of the node by drag is left out.
  struct C {
    const Case* lines;
    double t;
    std::vector<int> rows;
    double rel;
  };
  const C cases[] = {
      {&kNearEarth[0], 1440.0, {1, 2, 5, 6}, 6e-2},
      {&kNearEarth[1], 1440.0, {1, 2}, 5e-3},
      {&kNearEarth[1], -1000.0, {1, 2}, 5e-3},
      {&kNearEarth[2], 1440.0, {1, 2}, 5e-3},
      {&kDeepSpace[1], 2880.0, {1, 2, 5, 6}, 2e-2},
      {&kDeepSpace[2], 2880.0, {1, 2, 5, 6}, 2e-2},
  };
  for (const C& c : cases) {
    const tessaly::Tlerecord rec = fromlines(c.lines->l1, c.lines->l2);
    const Maker make = sgp4maker(rec);
    const Epochset base = epochof(setupfromlines(*c.lines, 0));
    Sgp4object obj = make(base);
    const Mat g = matrixof(obj, c.t, 1, 1, 1, 0, 0);
    const Row6 fd = fdcolumn(make, base, 6, 1e-3 * std::fabs(base.f7), c.t);
    expectforce(g, fd, 7, c.rows, c.rel, c.lines->name);
    EXPECT_EQ(at(g, 3, 7), 0.0);
    EXPECT_EQ(at(g, 4, 7), 0.0);
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(at(g, r, 9), 0.0) << "SGP4 has no second term";
    expectcolumn8zero(g);
  }
}

TEST(GpMatrixForce, Sgp4BstarColumnCarriesThePerigeeDragTerm) {
  // A near-circular low orbit over days, where the drag term of the
  // argument of perigee (C3, J3-driven) turns (af, ag) as much as the decay
  // of e moves it; with B* and without it (the coefficient is then formed
  // without its B* factor).
  const tessaly::Tlerecord rec = fromlines(kNearEarth[1].l1, kNearEarth[1].l2);
  const Maker make = sgp4maker(rec);
  Epochset base = epochof(setupfromlines(kNearEarth[1], 0));
  for (double bstar : {base.f7, 0.0}) {
    base.f7 = bstar;
    for (double t : {7200.0, 14400.0}) {
      Sgp4object obj = make(base);
      const Mat g = matrixof(obj, t, 1, 0, 1, 0, 0);
      const Row6 fd = fdcolumn(make, base, 6, bstar != 0.0 ? 1e-3 * bstar : 1e-7, t);
      expectforce(g, fd, 7, {5, 6}, 0.1, "06251 B* " + std::to_string(bstar) + " t " + std::to_string(t));
    }
  }
}

TEST(GpMatrixForce, SgpMeanMotionDerivativeColumns) {
  // Column 7: ndot (L t^2, n 2t, e through the theory's decay rate);
  // column 9: nddot (L t^3, n 3t^2; e does not depend on it).
  for (const Case* lines : {&kNearEarth[0], &kNearEarth[1], &kNearEarth[3]}) {
    const tessaly::Tlerecord rec = fromlines(lines->l1, lines->l2);
    const Maker make = sgpmaker(rec);
    Epochset base = epochof(setupfromlines(*lines, 3));
    base.f9 = 1e-14;
    for (double t : {1440.0, -1000.0}) {
      Sgp4object obj = make(base);
      const Mat g = matrixof(obj, t, 1, 1, 1, 0, 0);
      const std::string what = std::string("sgp ") + lines->name + " t " + std::to_string(t);
      const Row6 fd7 = fdcolumn(make, base, 6, 1e-3 * std::fabs(base.f7), t);
      expectforce(g, fd7, 7, {1, 2}, 3e-3, what);
      expectforce(g, fd7, 7, {5, 6}, 0.2, what);
      const Row6 fd9 = fdcolumn(make, base, 8, 1e-3 * base.f9, t);
      expectforce(g, fd9, 9, {1, 2}, 3e-3, what);
      EXPECT_EQ(at(g, 1, 9), t * t * t);
      EXPECT_EQ(at(g, 2, 9), 3 * t * t);
      EXPECT_EQ(at(g, 5, 9), 0.0);
      expectcolumn8zero(g);
    }
  }
}

TEST(GpMatrixForce, SgpEccentricityTermFollowsTheTheorysDecay) {
  // An eccentric set where the decay of e dominates af and ag: the pair
  // agrees within a few percent (a perigee-height decay factor is off by a
  // factor of eight here).
  const tessaly::Tlerecord rec = fromlines(kNearEarth[0].l1, kNearEarth[0].l2);
  const Maker make = sgpmaker(rec);
  const Epochset base = epochof(setupfromlines(kNearEarth[0], 3));
  Sgp4object obj = make(base);
  const Mat g = matrixof(obj, 1440.0, 1, 0, 1, 0, 0);
  const Row6 fd = fdcolumn(make, base, 6, 1e-3 * std::fabs(base.f7), 1440.0);
  expectforce(g, fd, 7, {5, 6}, 3e-2, "sgp 00005");
}

TEST(GpMatrixForce, XpBallisticAndRadiationColumnsAreTheAccumulatedEffects) {
  // The accumulated force effects divided by the coefficients are the
  // derivatives with respect to them; the coupling of a changed mean motion
  // into the node (chi, psi of the drag column) is not accumulated.
  Epochset base;
  base.rows = rowsof(xpleo(), egm96.ke);
  base.f7 = 0.02;
  base.f9 = 0.03;
  const Maker make = xpmaker(27000.25);
  for (double t : {1440.0, -1000.0}) {
    Sgp4object obj = make(base);
    const Mat g = matrixof(obj, t, 1, 1, 1, 0, 0);
    const std::string what = "xp t " + std::to_string(t);
    const Row6 fd7 = fdcolumn(make, base, 6, 1e-4, t);
    expectforce(g, fd7, 7, {1, 2, 5, 6}, 5e-2, what);
    const Row6 fd9 = fdcolumn(make, base, 8, 1e-4, t);
    expectforce(g, fd9, 9, {1, 3, 5, 6}, 5e-2, what);
    expectforce(g, fd9, 9, {2, 4}, 0.15, what);
    expectcolumn8zero(g);
  }
}

// ---------------------------------------------------------------- structure

namespace {

// An equatorial circular set (06251's epoch and mean motion) and its node
// and perigee rates from python-sgp4 2.x (twoline2rv, WGS-72), rad/min.
const Case kEquatorial = {"equatorial circular",
                          "1 90001U 62025E   06176.82412014  .00000000  00000-0  00000-0 0  3980",
                          "2 90001   0.0000  54.0425 0000000 139.1568 221.1854 15.56387291  6775"};
constexpr double kPyNodedot = -9.805428612801301e-05;
constexpr double kPyArgpdot = 0.00019624839858477255;

struct Evaluated {
  Initgpg2data init;
  corvane::Satstateout state;
  Mat g{};
  int32_t status = -1;
};

Evaluated evaluate(Sgp4object& obj, double t, int32_t drag, int32_t second, int32_t bstarflag, int32_t reduce,
                   int32_t keep) {
  Evaluated ev;
  ev.init = initializegpg2(bstarflag, reduce, keep, obj);
  ev.state = stateat(obj, t);
  ev.g.fill(-1.0);
  ev.status = gpg2(ev.g, drag, second, bstarflag, reduce, keep, ev.init, obj, ev.state);
  return ev;
}

Sgp4object xpsatellite(double bterm, double agom) {
  Epochset s;
  s.rows = rowsof(xpleo(), egm96.ke);
  s.f7 = bterm;
  s.f9 = agom;
  return xpmaker(27000.25)(s);
}

bool allfinite(const Mat& g) {
  for (double x : g)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

TEST(GpMatrix, RotationBlocksTurnByTheNodeAndPerigeeRates) {
  // On an equatorial circular orbit chi, psi, af and ag stay 0, so the
  // element blocks are the two plain rotations, by the node angle and by
  // the node-plus-perigee angle.
  Sgp4object obj = setupfromlines(kEquatorial, 0);
  for (double t : {720.0, 1440.0, -3000.0, 10000.0}) {
    const Evaluated ev = evaluate(obj, t, 1, 0, 1, 0, 0);
    ASSERT_EQ(ev.status, 0) << lasterror();
    const Mat& g = ev.g;
    const double D = kPyNodedot * t, A = (kPyNodedot + kPyArgpdot) * t;
    EXPECT_NEAR(at(g, 3, 3), std::cos(D), 1e-9);
    EXPECT_NEAR(at(g, 3, 4), std::sin(D), 1e-9);
    EXPECT_NEAR(at(g, 4, 3), -std::sin(D), 1e-9);
    EXPECT_NEAR(at(g, 4, 4), std::cos(D), 1e-9);
    EXPECT_NEAR(at(g, 5, 5), std::cos(A), 1e-9);
    EXPECT_NEAR(at(g, 5, 6), -std::sin(A), 1e-9);
    EXPECT_NEAR(at(g, 6, 5), std::sin(A), 1e-9);
    EXPECT_NEAR(at(g, 6, 6), std::cos(A), 1e-9);
    for (int r : {3, 4})
      for (int c : {5, 6}) {
        EXPECT_NEAR(at(g, r, c), 0.0, 1e-12) << r << "," << c;
        EXPECT_NEAR(at(g, c, r), 0.0, 1e-9) << c << "," << r;
      }
  }
}

TEST(GpMatrix, EpochGivesTheIdentityBlock) {
  // Below 1e-5 min from epoch the element block is the identity but for
  // the mean motion terms, and the force columns stay 0 though asked for.
  const tessaly::Tlerecord leo = fromlines(kNearEarth[1].l1, kNearEarth[1].l2);
  std::vector<Sgp4object> sats;
  sats.push_back(setupfromlines(kNearEarth[1], 0));
  sats.push_back(sgpmaker(leo)(epochof(setupfromlines(kNearEarth[1], 3))));
  sats.push_back(xpsatellite(0.02, 0.03));
  for (Sgp4object& obj : sats) {
    for (double t : {0.0, 4e-6, -9e-6}) {
      const Evaluated ev = evaluate(obj, t, 1, 1, 1, 0, 0);
      ASSERT_EQ(ev.status, 0) << lasterror();
      const double nep = ev.init.word(22), n = meanrows(ev.state)[1];
      EXPECT_NEAR(nep / n, 1.0, 1e-5);
      for (int c = 1; c <= 9; ++c)
        for (int r = 1; r <= 6; ++r) {
          double want = (r == c) ? 1.0 : 0.0;
          if (r == 1 && c == 2) want = nep * t;
          if (r == 2 && c == 2) want = nep / n;
          EXPECT_DOUBLE_EQ(at(ev.g, r, c), want) << "theory " << obj.theory << " t " << t << " G(" << r << "," << c << ")";
        }
    }
  }
}

TEST(GpMatrix, ReducedCaseKeepsTheLongitudeAndForceTerms) {
  Sgp4object obj = setupfromlines(kNearEarth[1], 0);
  const double t = 1440.0;
  const Evaluated full = evaluate(obj, t, 1, 0, 1, 0, 0);
  const Evaluated red = evaluate(obj, t, 1, 0, 1, 1, 0);
  ASSERT_EQ(red.status, 0) << lasterror();
  for (int k = 1; k <= 30; ++k) {
    const bool kept = k == 16 || k == 22 || k >= 24;
    EXPECT_EQ(red.init.word(k), kept ? full.init.word(k) : 0.0) << "word " << k;
  }
  const double nep = red.init.word(22), n = meanrows(red.state)[1];
  for (int c = 1; c <= 9; ++c)
    for (int r = 1; r <= 6; ++r) {
      double want = 0.0;
      if (r == 1 && c == 1) want = 1.0;
      if (r == 1 && c == 2) want = t;
      if (r == 2 && c == 2) want = nep / n;
      // the B* terms of L and n; those of af and ag need the full case
      if ((r == 1 || r == 2) && c == 7) want = at(full.g, r, 7);
      EXPECT_DOUBLE_EQ(at(red.g, r, c), want) << "G(" << r << "," << c << ")";
    }
  // The reduced case does not stop at the epoch: its force terms follow t.
  const Evaluated early = evaluate(obj, 4e-6, 1, 0, 1, 1, 0);
  EXPECT_EQ(at(early.g, 1, 2), 4e-6);
  EXPECT_GT(at(early.g, 1, 7), 0.0);
  // The keep flag restores the full case.
  const Evaluated kept = evaluate(obj, t, 1, 0, 1, 1, 1);
  for (int i = 0; i < kG2Size; ++i) EXPECT_EQ(kept.g[i], full.g[i]) << i;
  // SGP and SGP4-XP keep both force columns.
  const tessaly::Tlerecord leo = fromlines(kNearEarth[1].l1, kNearEarth[1].l2);
  Sgp4object sgp = sgpmaker(leo)(epochof(setupfromlines(kNearEarth[1], 3)));
  const Evaluated rs = evaluate(sgp, t, 1, 1, 0, 1, 0);
  EXPECT_EQ(at(rs.g, 1, 7), t * t);
  EXPECT_EQ(at(rs.g, 2, 9), 3 * t * t);
  EXPECT_NE(at(rs.g, 5, 7), 0.0);
  Sgp4object xp = xpsatellite(0.02, 0.03);
  const Evaluated rx = evaluate(xp, t, 1, 1, 0, 1, 0);
  ASSERT_EQ(rx.status, 0) << lasterror();
  EXPECT_EQ(at(rx.g, 3, 3), 0.0);
  EXPECT_EQ(at(rx.g, 1, 7), xp.xprec->dragpartials[FB_L] / 0.02);
  EXPECT_EQ(at(rx.g, 6, 9), xp.xprec->rppartials[FB_AG] / 0.03);
}

TEST(GpMatrix, NodeFactorOfRetrogradeAndPolarOrbits) {
  // K, read back from word 14 = K (1 + w3) w1 with the cross-track vector
  // of the epoch elements: nodedot / cos i while cos i >= 1e-6, else the
  // J2 form -1.5 J2 n / p^2; both agree to first order in J2.
  auto kof = [](const Sgp4object& obj) {
    const Keplerianelts& k = obj.meankep;
    const double w1 = std::sin(k.node) * std::sin(k.incli), w3 = std::cos(k.incli);
    return initializegpg2(1, 0, 0, obj).word(14) / ((1.0 + w3) * w1);
  };
  auto j2form = [](const Sgp4object& obj) {
    const Keplerianelts& k = obj.meankep;
    const double p = k.a * (1.0 - k.e * k.e);
    return -1.5 * wgs72.j2 * corvane::a2n(k.a, wgs72.ke) / (p * p);
  };
  const Sgp4object pro = setupfromlines(kNearEarth[1], 0);
  EXPECT_NEAR(kof(pro), pro.initblock.nodedot / std::cos(pro.meankep.incli), 1e-15);
  const Sgp4object retro = setupfromlines(kNearEarth[2], 0);
  EXPECT_LT(std::cos(retro.meankep.incli), 0.0);
  EXPECT_NEAR(kof(retro) / j2form(retro), 1.0, 1e-13);
  EXPECT_NEAR(kof(retro) / (retro.initblock.nodedot / std::cos(retro.meankep.incli)), 1.0, 5e-3);
  tessaly::Tlerecord polar = fromlines(kNearEarth[1].l1, kNearEarth[1].l2);
  polar.incli = 90.0;
  Sgp4object pol;
  int32_t err = -1;
  inittlegp(polar, pol, err);
  ASSERT_EQ(err, 0);
  EXPECT_NEAR(kof(pol) / j2form(pol), 1.0, 1e-13);
}

TEST(GpMatrix, Sgp4MeanMotionRateColumn) {
  // With the B* flag off, column 7 is the partial with respect to a
  // mean-motion rate: L t^2, n 2t, and e decaying along (af, ag); both the
  // reduce and the keep flags drop the e terms.
  Sgp4object obj = setupfromlines(kNearEarth[0], 0);
  const double t = 1440.0;
  const Evaluated ev = evaluate(obj, t, 1, 0, 0, 0, 0);
  ASSERT_EQ(ev.status, 0) << lasterror();
  EXPECT_EQ(at(ev.g, 1, 7), t * t);
  EXPECT_EQ(at(ev.g, 2, 7), 2 * t);
  const Row6 r = meanrows(ev.state);
  const double along = at(ev.g, 5, 7) * r[4] + at(ev.g, 6, 7) * r[5];
  const double across = at(ev.g, 5, 7) * r[5] - at(ev.g, 6, 7) * r[4];
  EXPECT_LT(along, 0.0);
  EXPECT_NEAR(across, 0.0, 1e-12 * std::fabs(along));
  const Evaluated rk = evaluate(obj, t, 1, 0, 0, 1, 1);
  EXPECT_EQ(at(rk.g, 1, 7), t * t);
  EXPECT_EQ(at(rk.g, 5, 7), 0.0);
  EXPECT_EQ(at(rk.g, 6, 7), 0.0);
  EXPECT_EQ(at(rk.g, 3, 3), at(ev.g, 3, 3));
}

TEST(GpMatrix, CircularOrbitGivesAFiniteMatrix) {
  // No eccentricity at epoch (so no C3) and a state with e = 0: the terms
  // that divide by e drop out instead of turning into NaN.
  tessaly::Tlerecord rec = fromlines(kEquatorial.l1, kEquatorial.l2);
  rec.bstar = 1e-4;
  rec.incli = 30.0;
  Sgp4object obj;
  int32_t err = -1;
  inittlegp(rec, obj, err);
  ASSERT_EQ(err, 0);
  for (int32_t bflag : {0, 1}) {
    Evaluated ev = evaluate(obj, 1440.0, 1, 1, bflag, 0, 0);
    ASSERT_EQ(ev.status, 0);
    EXPECT_EQ(ev.init.word(18), 0.0);
    for (double w : ev.init.words) EXPECT_TRUE(std::isfinite(w));
    EXPECT_TRUE(allfinite(ev.g));
    ev.state.meankep[1] = 0.0;
    Mat g{};
    EXPECT_EQ(gpg2(g, 1, 1, bflag, 0, 0, ev.init, obj, ev.state), 0);
    EXPECT_TRUE(allfinite(g));
    EXPECT_EQ(at(g, 5, 7), 0.0);
  }
}

TEST(GpMatrix, RefusesWhatCannotGiveAMatrix) {
  auto refused = [](const Mat& g) {
    for (double x : g)
      if (x != 0.0) return false;
    return true;
  };
  // A satellite that was never set up has no set-up record.
  const Sgp4object blank;
  const Initgpg2data none = initializegpg2(1, 0, 0, blank);
  for (double w : none.words) EXPECT_EQ(w, 0.0);
  EXPECT_EQ(lasterror().rfind("initializegpg2: ", 0), 0u) << lasterror();

  Sgp4object obj = setupfromlines(kNearEarth[1], 0);
  const Initgpg2data init = initializegpg2(1, 0, 0, obj);
  const corvane::Satstateout st = stateat(obj, 100.0);
  Mat g;
  g.fill(-1.0);
  EXPECT_EQ(gpg2(g, 1, 0, 1, 0, 0, none, obj, st), 2);
  EXPECT_TRUE(refused(g));
  EXPECT_NE(lasterror().find("initializegpg2 failed"), std::string::npos) << lasterror();

  g.fill(-1.0);
  EXPECT_EQ(gpg2(g, 1, 0, 1, 0, 0, init, obj, corvane::Satstateout{}), 2);
  EXPECT_TRUE(refused(g));
  EXPECT_EQ(lasterror().rfind("gpg2: State holds no propagated mean elements.", 0), 0u) << lasterror();
  corvane::Satstateout nan = st;
  nan.meankep[0] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(gpg2(g, 1, 0, 1, 0, 0, init, obj, nan), 2);

  Sgp4object unknown = obj;
  unknown.theory = 7;
  EXPECT_EQ(gpg2(g, 1, 0, 1, 0, 0, init, unknown, st), 2);
  for (double w : initializegpg2(1, 0, 0, unknown).words) EXPECT_EQ(w, 0.0);

  // SGP4-XP force columns need the accumulated partials of this very state.
  Sgp4object xp = xpsatellite(0.02, 0.0);
  xp.partials = 0;
  Evaluated ev = evaluate(xp, 1440.0, 1, 0, 1, 0, 0);
  EXPECT_EQ(ev.status, 2);
  EXPECT_TRUE(refused(ev.g));
  EXPECT_NE(lasterror().find("partials flag"), std::string::npos) << lasterror();
  xp.partials = 1;
  ev = evaluate(xp, 1440.0, 1, 1, 1, 0, 0);
  EXPECT_EQ(ev.status, 2);
  EXPECT_NE(lasterror().find("radiation-pressure coefficient is 0"), std::string::npos) << lasterror();
  ev = evaluate(xp, 1440.0, 1, 0, 1, 0, 0);
  EXPECT_EQ(ev.status, 0) << lasterror();
  Sgp4object nodrag = xpsatellite(0.0, 0.03);
  EXPECT_EQ(evaluate(nodrag, 1440.0, 1, 1, 1, 0, 0).status, 2);
  EXPECT_NE(lasterror().find("ballistic coefficient is 0"), std::string::npos) << lasterror();
  EXPECT_EQ(evaluate(nodrag, 1440.0, 0, 1, 1, 0, 0).status, 0) << lasterror();
  // the satellite has moved on since the state was made
  const corvane::Satstateout old = stateat(xp, 500.0);
  stateat(xp, 900.0);
  EXPECT_EQ(gpg2(g, 1, 0, 1, 0, 0, initializegpg2(1, 0, 0, xp), xp, old), 2);
  EXPECT_NE(lasterror().find("last propagation"), std::string::npos) << lasterror();
  // the element columns alone do not read the partials
  EXPECT_EQ(gpg2(g, 0, 0, 1, 0, 0, initializegpg2(1, 0, 0, xp), xp, old), 0);
}
