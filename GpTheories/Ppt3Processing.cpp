// The SGP (PPT3) analytic theory: set-up and propagation (the sources of
// its parts: Ppt3Processing.hpp).
#include "Ppt3Processing.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "DeepSpace.hpp"
#include "ElsetConversion.hpp"
#include "Sgp4Types.hpp"
#include "anglekit.hpp"
#include "hestal.h"
#include "horvik.h"
#include "pelorin.h"
#include "tracelog.hpp"
#include "ulmeth.h"

namespace pelorin {

namespace {

using anglekit::kPi;
constexpr double kTu = kPpt3Tu;
// initblockppt3 scales obj.ndot by kTu2 and obj.nddot by kTu3, one more power of kTu for each
// order of derivative, so that the drag polynomial in propppt3 works in TU.
constexpr double kTu2 = kTu * kTu;
constexpr double kTu3 = kTu2 * kTu;
constexpr double kEpochOriginMin = 26299440.0;  // 2000 January 1.5, minutes after ds50 day 0
constexpr double kXke = 0.07436691613317341;

// k2 = J2/2, k3 = -J3, k4 = -3 J4/8, k5 = -J5 (WGS-72).
constexpr double kK2 = 5.4130789501014e-4;
constexpr double kK3 = 2.5388100430714e-6;
constexpr double kK4 = 6.2098875e-7;
constexpr double kK5 = 2.1848265806466e-7;

constexpr double kEarthRate = 0.058833782030058124;     // rad/TU
constexpr double kGreenwichOrigin = 23.59579281353903;  // TU
constexpr double k1900Offset = 3911386.746944953;       // TU, 36525 days
constexpr double kStepp = 53.543966419506546;           // 720 min
constexpr double kStepn = -53.543966419506546;
constexpr double kStep2 = 1433.4781699666223;

constexpr double kC1ss = 4.01584301841375e-5;
constexpr double kC1l = 6.4502007741675755e-6;
constexpr double kZns = 1.6063372073655e-4;
constexpr double kZnl = 2.1293402795682e-3;
constexpr double kZes = 0.01675104;
constexpr double kZel = 0.054900489;
constexpr double kSin3Deg = 0.052335956242943835;

// Resonance bands of the mean motion, rad/TU.
constexpr double kOneDayLo = 0.04693851223461522;
constexpr double kOneDayHi = 0.07040776835192282;
constexpr double kHalfDayLo = 0.11117016055566761;
constexpr double kHalfDayHi = 0.12424900297398146;

// Longest span (min) the resonance is integrated over: the integration runs
// from epoch on every call, one step per 720 min, under the satellite's lock.
constexpr double kResonanceSpan = 1e9;

// Unnormalised tesseral coefficients; room for 15 pairs, the last two are 0.
struct Cslm {
  int l, m;
  double c, s;
};
constexpr Cslm kCslm[15] = {
    {2, 2, 1.5764978710737e-6, -9.0601990412279e-7},
    {3, 1, 2.2181415163751e-6, 2.8842536478264e-7},
    {3, 2, 3.1195816911887e-7, -2.2055195263659e-7},
    {3, 3, 9.8324286318285e-8, 1.9611311021959e-7},
    {4, 1, -3.5921119933845e-7, -3.1810567351147e-7},
    {4, 2, 5.5019708481492e-8, 1.0368975315803e-7},
    {4, 3, 4.1907954522226e-8, -8.4145632454466e-9},
    {4, 4, -4.0641355224257e-9, 6.7005942200514e-9},
    {5, 1, -3.8866108061018e-8, -5.6007268013575e-8},
    {5, 2, 1.0551138157857e-7, -5.1422981880441e-8},
    {5, 3, -1.0488964521603e-8, -4.9820347147165e-9},
    {5, 4, -2.1794566651505e-9, 4.6325230877709e-10},
    {5, 5, 3.0509055600675e-10, -1.1675482901545e-9},
    {0, 0, 0.0, 0.0},
    {0, 0, 0.0, 0.0},
};

// Amplitude sqrt(C^2 + S^2) and phase of the (l, m) term.
struct Harmonic {
  double amp = 0, phase = 0;
};
// A linear search of kCslm, where the phase formula depends on whether l - m is even. A pair that
// is not in the table gives amplitude and phase 0, so every word built from it is 0.
Harmonic harmonic(int l, int m) {
  for (const Cslm& h : kCslm) {
    if (h.l == l && h.m == m) {
      const double phase = ((l - m) % 2 == 0) ? actan(h.s, h.c) : actan(h.c, -h.s);
      return {std::sqrt(h.c * h.c + h.s * h.s), phase};
    }
  }
  return {};
}

// "SatNum: nnnnnnnnn-Mse: tttttttt.tt"
std::string sattext(int32_t satnum, double t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "SatNum: %9d-Mse:%12.2f", satnum, t);
  return buf;
}

// Scientific notation with six decimals, for example 1.500000E+00 for 1.5, used in the error
// messages.
std::string number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6E", x);
  return buf;
}

// One pass of the lunar-solar coupling terms.
Lunsolterms lunsolpass(double cg, double sg, double ci, double si, double ch, double sh, double cc,
                       const corvane::Keplerianelts& kep, const Ppt3parms& p) {
  // The same routine serves the Sun and the Moon. The caller passes the body's orbit angles (cg,
  // sg, ci, si, ch, sh) and its coefficient cc. The z terms are quadratic forms in the axis
  // components that bodyaxes returns, and s1 to s4 are cc / n scaled by powers of beta and by e.
  const double theta = p.cosi, s = p.sini;
  const double e = kep.e, e2 = e * e, beta = std::sqrt(1.0 - e2);
  const double co = std::cos(kep.omega), so = std::sin(kep.omega);
  const auto [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, x1, x2, x3, x4, x5, x6, x7, x8] =
      deepspace::bodyaxes(cg, sg, ci, si, ch, sh, theta, s, co, so);
  Lunsolterms r;
  r.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
  r.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
  r.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
  r.z1 = 6.0 * (a1 * a1 + a2 * a2) + (1.0 + e2) * r.z31;
  r.z2 = 12.0 * (a1 * a3 + a2 * a4) + (1.0 + e2) * r.z32;
  r.z3 = 6.0 * (a3 * a3 + a4 * a4) + (1.0 + e2) * r.z33;
  r.z11 = -6.0 * a1 * a5 + e2 * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
  r.z12 = -6.0 * (a1 * a6 + a3 * a5) + e2 * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
  r.z13 = -6.0 * a3 * a6 + e2 * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
  r.z21 = 6.0 * a2 * a5 + e2 * (24.0 * x1 * x5 - 6.0 * x3 * x7);
  r.z22 = 6.0 * (a4 * a5 + a2 * a6) + e2 * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
  r.z23 = 6.0 * a4 * a6 + e2 * (24.0 * x2 * x6 - 6.0 * x4 * x8);
  r.s3 = cc / p.n;
  r.s2 = -0.5 * r.s3 / beta;
  r.s4 = r.s3 * beta;
  r.s1 = -15.0 * e * r.s4;
  r.s5 = x1 * x3 + x2 * x4;
  r.s6 = x2 * x3 + x1 * x4;
  r.s7 = x2 * x4 - x1 * x3;
  return r;
}

// The twelve long-period words of one body's coupling terms T (body
// eccentricity ze) into the slots given, in the order of the terms.
void lunsolwords(std::array<double, 83>& w, const Lunsolterms& T, double e2, double ze,
                 const std::array<int32_t, 12>& slot) {
  // Each word is a multiple of one product of the pass's s and z terms. Only slot[6] and slot[9]
  // carry the body eccentricity ze, and slot[6] also carries the satellite's e2.
  w[slot[0]] = 2.0 * T.s1 * T.s6;
  w[slot[1]] = 2.0 * T.s1 * T.s7;
  w[slot[2]] = 2.0 * T.s2 * T.z12;
  w[slot[3]] = 2.0 * T.s2 * (T.z13 - T.z11);
  w[slot[4]] = -2.0 * T.s3 * T.z2;
  w[slot[5]] = -2.0 * T.s3 * (T.z3 - T.z1);
  w[slot[6]] = -2.0 * T.s3 * (-21.0 - 9.0 * e2) * ze;
  w[slot[7]] = 2.0 * T.s4 * T.z32;
  w[slot[8]] = 2.0 * T.s4 * (T.z33 - T.z31);
  w[slot[9]] = -18.0 * T.s4 * ze;
  w[slot[10]] = -2.0 * T.s2 * T.z22;
  w[slot[11]] = -2.0 * T.s2 * (T.z23 - T.z21);
}

// c0 + c1 e + c2 e^2 + c3 e^3
double cubic(double e, double c0, double c1, double c2, double c3) { return c0 + e * (c1 + e * (c2 + e * c3)); }

void resonancewords(const corvane::Keplerianelts& kep, const Ppt3data& rec, const Secrecdata& sec,
                    Ppt3initblock& b) {
  auto& w = b.w;
  const Ppt3parms& p = rec.parms;
  const double n = p.n, a = sec.a;
  const double e = kep.e, e2 = e * e;
  const double theta = p.cosi, th2 = theta * theta, s = p.sini;
  // Flag 1 needs a mean motion strictly inside the one-day band. Flag 2 needs the closed half-day
  // band and also e above 0.5. Otherwise the function returns with resflag still 0 (ppt3init reset
  // the block) and no resonance word written.
  if (n > kOneDayLo && n < kOneDayHi) {
    b.resflag = 1;
  } else if (n >= kHalfDayLo && n <= kHalfDayHi && e > 0.5) {
    b.resflag = 2;
  } else {
    return;
  }
  const double thetag0 = wetc(p.epoch);
  const double q = 3.0 * n * n / (a * a);
  const double f220 = 0.75 * (1.0 + theta) * (1.0 + theta);
  const Harmonic h22 = harmonic(2, 2);
  w[62] = f220;
  w[61] = h22.phase;
  // The step, its negative and half its square are stored here. kStep2 equals kStepp squared over
  // 2, the same h^2/2 that propppt3 computes for its shorter last step.
  w[80] = kStep2;
  w[81] = kStepn;
  w[82] = kStepp;
  if (b.resflag == 1) {
    const Harmonic h31 = harmonic(3, 1), h33 = harmonic(3, 3);
    const double g200 = 1.0 + e2 * (-2.5 + 0.8125 * e2);
    const double g310 = 1.0 + 2.0 * e2;
    const double g300 = 1.0 + e2 * (-6.0 + 6.60937 * e2);
    const double f311 = 0.9375 * (1.0 - th2) * (1.0 + 3.0 * theta) - 0.75 * (1.0 + theta);
    const double f330 = 1.875 * (1.0 + theta) * (1.0 + theta) * (1.0 + theta);
    w[75] = 2.0 * q * f220 * g200 * h22.amp;
    w[72] = (q / a) * f311 * g310 * h31.amp;
    w[69] = 3.0 * (q / a) * f330 * g300 * h33.amp;
    w[47] = h31.phase;
    w[45] = h33.phase;
    // w[41] is the resonant longitude at epoch: M + node + omega less the Greenwich angle. Every
    // integration in propppt3 starts from it.
    w[41] = mod2pi(kep.ma + kep.node + kep.omega - thetag0);
    // w[79] is the drift of that longitude beyond n: the secular perigee and node rates, which are
    // per unit of n, times n, less the Earth's rotation rate.
    w[79] = n * (sec.omegarate + sec.noderate) - kEarthRate;
    return;
  }
  // Half-day resonance: eccentricity functions.
  const double g201 = -0.306 - 0.44 * (e - 0.64);
  double g211, g310, g322, g410, g422, g520;
  // Each eccentricity function is a cubic in e whose coefficients switch at e = 0.65 (g520
  // switches again at 0.715); g533, g521 and g532 switch at 0.7.
  if (e <= 0.65) {
    g211 = cubic(e, 3.616, -13.247, 16.29, 0.0);
    g310 = cubic(e, -19.302, 117.39, -228.419, 156.591);
    g322 = cubic(e, -18.9068, 109.7927, -214.6334, 146.5816);
    g410 = cubic(e, -41.122, 242.694, -471.094, 313.953);
    g422 = cubic(e, -146.407, 841.88, -1629.014, 1083.435);
    g520 = cubic(e, -532.114, 3017.977, -5740.032, 3708.276);
  } else {
    g211 = cubic(e, -72.099, 331.819, -508.738, 266.724);
    g310 = cubic(e, -346.844, 1582.851, -2415.925, 1246.113);
    g322 = cubic(e, -342.585, 1554.908, -2366.899, 1215.972);
    g410 = cubic(e, -1052.797, 4758.686, -7193.992, 3651.957);
    g422 = cubic(e, -3581.69, 16178.11, -24462.77, 12422.52);
    g520 = e > 0.715 ? cubic(e, -5149.66, 29936.92, -54087.36, 31324.56) : cubic(e, 1464.74, -4664.75, 3763.64, 0.0);
  }
  double g533, g521, g532;
  if (e < 0.7) {
    g533 = cubic(e, -919.2277, 4988.61, -9064.77, 5542.21);
    g521 = cubic(e, -822.71072, 4568.6173, -8491.4146, 5337.524);
    g532 = cubic(e, -853.666, 4690.25, -8624.77, 5341.4);
  } else {
    g533 = cubic(e, -37995.78, 161616.52, -229838.2, 109377.94);
    g521 = cubic(e, -51752.104, 218913.95, -309468.16, 146349.42);
    g532 = cubic(e, -40023.88, 170470.89, -242699.48, 115605.82);
  }
  const Harmonic h32 = harmonic(3, 2), h44 = harmonic(4, 4), h52 = harmonic(5, 2), h54 = harmonic(5, 4);
  // The size factor of each harmonic degree: q for degree 2, q / a for 3, q / a^2 for 4 and q /
  // a^3 for 5.
  const double q3 = q / a, q4 = q / (a * a), q5 = q / (a * a * a);
  const double si2 = 1.0 - th2;
  const double th3 = th2 * theta, th4 = th2 * th2;
  w[74] = f220 * q * h22.amp * g201;
  w[73] = 1.5 * si2 * q * h22.amp * g211;
  w[71] = 1.875 * s * (1.0 - 2.0 * theta - 3.0 * th2) * q3 * h32.amp * g310;
  w[70] = -1.875 * s * (1.0 + 2.0 * theta - 3.0 * th2) * q3 * h32.amp * g322;
  w[68] = 35.0 * si2 * f220 * 2.0 * q4 * h44.amp * g410;
  w[67] = 39.375 * si2 * si2 * 2.0 * q4 * h44.amp * g422;
  w[66] = 6.5625 * s * (1.5 * si2 * (1.0 - 2.0 * theta - 5.0 * th2) - (1.0 - 2.0 * theta - 3.0 * th2)) * q5 *
          h52.amp * g520;
  w[65] = 6.5625 * s * ((1.0 + 2.0 * theta - 3.0 * th2) - 1.5 * si2 * (1.0 + 2.0 * theta - 5.0 * th2)) * q5 *
          h52.amp * g532;
  w[64] = 29.53125 * s * (2.0 - 8.0 * theta - 12.0 * th2 + 8.0 * th3 + 10.0 * th4) * 2.0 * q5 * h54.amp * g521;
  w[63] = 29.53125 * s * (-2.0 - 8.0 * theta + 12.0 * th2 + 8.0 * th3 - 10.0 * th4) * 2.0 * q5 * h54.amp * g533;
  w[46] = h32.phase;
  w[44] = h44.phase;
  w[43] = h52.phase;
  w[42] = h54.phase;
  // In the half-day case the longitude is M + 2 node - 2 theta_g, and its extra rate is twice the
  // node drift less the Earth's rotation.
  w[41] = mod2pi(kep.ma + 2.0 * kep.node - 2.0 * thetag0);
  w[79] = 2.0 * (n * sec.noderate - kEarthRate);
}

// Resonant mean-longitude acceleration and its rate at the start of a step.
void resonancerates(const Ppt3initblock& b, double xli, double om, double xldot, double& xndot, double& xnddot) {
  const auto& w = b.w;
  // xnddot is the time derivative of xndot with om held fixed. The sine of k·xli becomes k times
  // its cosine times xldot, so terms in 2 xli or 3 xli carry a factor 2 or 3.
  if (b.resflag == 1) {
    const double a2 = 2.0 * xli - w[61], a1 = xli - w[47], a3 = 3.0 * xli - w[45];
    xndot = w[75] * std::sin(a2) + w[72] * std::sin(a1) + w[69] * std::sin(a3);
    xnddot = (2.0 * w[75] * std::cos(a2) + w[72] * std::cos(a1) + 3.0 * w[69] * std::cos(a3)) * xldot;
    return;
  }
  const double b74 = 2.0 * om + xli - w[61], b73 = xli - w[61];
  const double b71 = om + xli - w[46], b70 = xli - om - w[46];
  const double b68 = 2.0 * om + 2.0 * xli - w[44], b67 = 2.0 * xli - w[44];
  const double b66 = om + xli - w[43], b65 = xli - om - w[43];
  const double b64 = om + 2.0 * xli - w[42], b63 = 2.0 * xli - om - w[42];
  xndot = w[74] * std::sin(b74) + w[73] * std::sin(b73) + w[71] * std::sin(b71) + w[70] * std::sin(b70) +
          w[68] * std::sin(b68) + w[67] * std::sin(b67) + w[66] * std::sin(b66) + w[65] * std::sin(b65) +
          w[64] * std::sin(b64) + w[63] * std::sin(b63);
  xnddot = (w[74] * std::cos(b74) + w[73] * std::cos(b73) + w[71] * std::cos(b71) + w[70] * std::cos(b70) +
            w[66] * std::cos(b66) + w[65] * std::cos(b65) +
            2.0 * (w[68] * std::cos(b68) + w[67] * std::cos(b67) + w[64] * std::cos(b64) + w[63] * std::cos(b63))) *
           xldot;
}

}  // namespace

// ------------------------------------------------------------------ set-up

double n2a_kozai(double e, double incli, double n) {
  // a1 = (kXke / n)^(2/3) is the Keplerian axis of n. The J2 quantity d1 then scales it by the
  // series 1 - d1/3 - d1^2 - (134/81) d1^3.
  const double a1 = std::pow(kXke / n, 2.0 / 3.0);
  const double c = std::cos(incli);
  const double d1 = 0.75 * wgs72.j2 * (3.0 * c * c - 1.0) / (std::pow(1.0 - e * e, 1.5) * a1 * a1);
  return a1 * (1.0 - d1 / 3.0 - d1 * d1 - (134.0 / 81.0) * d1 * d1 * d1);
}

// The Greenwich angle grows linearly with TU time from kGreenwichOrigin and is reduced by mod2pi.
double wetc(double t) { return mod2pi((t - kGreenwichOrigin) * kEarthRate); }

double ppt3critfactor(double c) {
  // The sum is the series of (1 - e^-x) / x through x^12. The product equals (1 - q^2048) / (1 -
  // q) with q = e^-x. Neither divides by x, so c = 0 is finite: x = 0, the sum is 1, the product
  // is 2^11 = 2048, and the result is 0.
  const double x = 0.048828125 * c * c;
  // S = sum (-x)^k / (k + 1)!, k = 0..12
  double term = 1.0, sum = 1.0;
  for (int k = 1; k <= 12; ++k) {
    term *= -x / (k + 1);
    sum += term;
  }
  // P = prod (1 + q^(2^j)), j = 0..10
  double q = std::exp(-x), prod = 1.0;
  for (int j = 0; j <= 10; ++j) {
    prod *= 1.0 + q;
    q *= q;
  }
  return c * 0.048828125 * sum * prod;
}

void lunsol(Lunisoldata& out, const corvane::Keplerianelts& kep, const Ppt3parms& p) {
  // d counts TU from the 1900 reference. The angle nm, and from it cil, sil, shl and chl, come
  // from polynomials in d; the lunar pass takes them as the Moon's orbit angles.
  const double d = p.epoch + k1900Offset;
  const double d2 = d * d, d3 = d2 * d;
  const double nm =
      mod2pi(4.5236015148519 - 8.6304618975717e-6 * d + 2.3696437417953e-18 * d2 + 7.1059637664508e-28 * d3);
  const double snm = std::sin(nm), cnm = std::cos(nm);
  const double cil = 0.9136949707184078 - 0.03569269965930753 * cnm;
  const double sil = std::sqrt(1.0 - cil * cil);
  const double shl = 0.08968344835059389 * snm / sil;
  const double chl = std::sqrt(1.0 - shl * shl);
  const double zx = actan(0.3979853620232832 * snm / sil, chl * cnm + 0.917391765613359 * shl * snm);
  const double gl =
      zx + (5.8351515389308 + 1.8156703607937e-5 * d - 1.1778209966444e-17 * d2 - 3.6951011585544e-27 * d3) - nm;
  const double ch0 = std::cos(kep.node), sh0 = std::sin(kep.node);
  // The solar pass uses fixed orbit angles. Both passes take the satellite's node through ch0 and
  // sh0; in the lunar pass they are combined with chl and shl by the angle-difference formulas.
  out.solar = lunsolpass(0.1947144663775236, -0.98085996787682, 0.917391765613359, 0.3979853620232832, ch0, sh0,
                         kC1ss, kep, p);
  out.c1ss = kC1ss;
  out.lunar = lunsolpass(std::cos(gl), std::sin(gl), cil, sil, chl * ch0 + shl * sh0, sh0 * chl - ch0 * shl, kC1l,
                         kep, p);
  out.c1l = kC1l;
}

void secrev(Secrecdata& sec, const corvane::Keplerianelts& kep, Ppt3data& rec) {
  Ppt3parms& p = rec.parms;
  Lunisoldata ls;
  lunsol(ls, kep, p);
  const Lunsolterms& L = ls.lunar;
  const Lunsolterms& S = ls.solar;
  const double theta = p.cosi, s = p.sini, n = p.n;
  const double e = kep.e, e2 = e * e, beta2 = 1.0 - e2, beta = std::sqrt(beta2);

  // Lunar-solar secular rates; no node terms within 3 degrees of the equator.
  double nodedotls = 0.0, nodeinw = 0.0;
  // Written as !(s < kSin3Deg): the node terms, which divide by s, are kept unless sin i is below
  // the sine of 3 degrees. Otherwise both stay 0.
  if (!(s < kSin3Deg)) {
    const double shs = -kZns * S.s2 * (S.z21 + S.z23) / s;
    const double shl = -kZnl * L.s2 * (L.z21 + L.z23);
    nodedotls = shs + shl / s;
    nodeinw = theta * shs + theta * shl / s;
  }
  const double mdotls = -kZns * S.s3 * (S.z1 + S.z3 - 14.0 - 6.0 * e2) - kZnl * L.s3 * (L.z1 + L.z3 - 14.0 - 6.0 * e2);
  const double wdotls = kZnl * L.s4 * (L.z31 + L.z33 - 6.0) + kZns * S.s4 * (S.z31 + S.z33 - 6.0) - nodeinw;
  const double edotls = kZnl * L.s1 * L.s5 + kZns * S.s1 * S.s5;
  const double idotls = kZnl * L.s2 * (L.z11 + L.z13) + kZns * S.s2 * (S.z11 + S.z13);

  // Brouwer mean semi-major axis by fixed point: Brouwer's mean motion with
  // its J2^2 and J4 terms solved for a.
  const double np = n - mdotls;
  const double th2 = theta * theta, th4 = th2 * th2;
  const double h = 16.0 * beta - 15.0 + 25.0 * beta2 + (30.0 - 96.0 * beta - 90.0 * beta2) * th2 +
                   (144.0 * beta + 105.0 + 25.0 * beta2) * th4;
  // A fixed point: start from p = beta^2 · np^(-2/3), form g2 and g4 from p, solve Brouwer's
  // relation for a, then set p = a·beta^2 again. There are always five rounds and no convergence
  // test.
  double pk = beta2 * std::pow(np, -2.0 / 3.0);
  double a = 0.0, g2 = 0.0, g4 = 0.0;
  for (int k = 1; k <= 5; ++k) {
    g2 = kK2 / (pk * pk);
    g4 = kK4 / (pk * pk * pk * pk);
    a = std::pow((1.0 + 1.5 * g2 * beta * (3.0 * th2 - 1.0) + (3.0 / 32.0) * g2 * g2 * beta * h +
                  (15.0 / 16.0) * g4 * beta * e2 * (3.0 - 30.0 * th2 + 35.0 * th4)) /
                     np,
                 2.0 / 3.0);
    pk = a * beta2;
  }
  // Beside filling sec, secrev writes mdotls and r0 into rec.parms, so the caller's record
  // changes.
  p.mdotls = mdotls;
  // r0 = a^-1.5 / n. The rates below, including wdotls / n and nodedotls / n, are per unit of n;
  // propppt3 multiplies them by n·dt or by the longitude sum.
  const double r0 = std::pow(a, -1.5) / n;
  p.r0 = r0;
  // a ∝ n^(-2/3) gives da/dt = -(2/3)(a/n)·dn/dt. With dn/dt = 2·ndot, the rate of the drag term
  // ndot·dt^2, this is -(4/3)·ndot·a/n.
  const double adot = -(4.0 / 3.0) * p.ndot * a / n;

  sec.a = a;
  sec.omegarate = r0 * ((3.0 / 32.0) * g2 * g2 *
                            ((90.0 - 192.0 * beta - 126.0 * beta2) * th2 + 25.0 * beta2 + 24.0 * beta - 35.0 +
                             (360.0 * beta + 385.0 + 45.0 * beta2) * th4) -
                        1.5 * g2 * (1.0 - 5.0 * th2) +
                        (5.0 / 16.0) * g4 *
                            ((126.0 * beta2 - 270.0) * th2 + 21.0 - 9.0 * beta2 + (385.0 - 189.0 * beta2) * th4)) +
                  wdotls / n;
  sec.noderate = r0 * ((3.0 / 8.0) * g2 * g2 * theta *
                           (9.0 * beta2 + 12.0 * beta - 5.0 + (-35.0 - 36.0 * beta - 5.0 * beta2) * th2) -
                       3.0 * g2 * theta + (5.0 / 4.0) * g4 * theta * (5.0 - 3.0 * beta2) * (3.0 - 7.0 * th2)) +
                 nodedotls / n;
  sec.adot = adot;
  sec.edot = e * adot * (1.0 - e2) / a + edotls;
  sec.idot = idotls;
  sec.spare = 0.0;
}

void ppt3init(const corvane::Keplerianelts& kep, const Ppt3data& rec, const Secrecdata& sec, Ppt3initblock& b,
              int32_t& err) {
  err = 0;
  // The block is reset first, so resflag is 0 and every word not written below stays 0. err is
  // always 0 on return.
  b = Ppt3initblock{};
  auto& w = b.w;
  const Ppt3parms& pr = rec.parms;
  const double theta = pr.cosi, s = pr.sini;
  const double e = kep.e, e2 = e * e, beta2 = 1.0 - e2, beta = std::sqrt(beta2), beta3 = beta2 * beta;
  const double a = sec.a;
  const double th2 = theta * theta, th4 = th2 * th2, th6 = th4 * th2;
  const double c5 = 1.0 - 5.0 * th2;
  // Words 5-8 keep c5, beta, beta^2 and sin^2 i for propppt3. The layout of w is: 1-19 zonal
  // long-period words, 20-30 and 60 solar, 48-59 lunar, 31-40 helpers, 41-47 and 61-82 resonance;
  // propppt3 rewrites 76-78 as integration state.
  w[5] = c5;
  w[6] = beta;
  w[7] = beta2;
  w[8] = 1.0 - th2;

  // dd is ppt3critfactor(c5), which is 0 at c5 = 0; the words use dd only as a factor, never as a
  // divisor.
  const double dd = ppt3critfactor(c5);
  const double dd2 = dd * dd;
  const double p = a * beta2, p2 = p * p, p3 = p2 * p;
  const double g2 = kK2 / p2;
  const double g4 = kK4 / (p2 * p2);
  const double g3 = kK3 / (4.0 * g2 * p3);
  const double g4a = 5.0 * g4 / (12.0 * g2);
  const double g4b = 10.0 * g4 / (3.0 * g2);
  const double g5 = 5.0 * kK5 / (64.0 * g2 * p3 * p2);
  // t = tan(i/2), from the half-angle forms; it is 0 for cos i = 1.
  const double t = std::sqrt((1.0 - theta) / 2.0) / std::sqrt((1.0 + theta) / 2.0);

  const double ca = (3.0 * e2 + 4.0) * g5 * (1.0 - 9.0 * th2 - 24.0 * th4 * dd) + g3;
  const double cb = (7.0 / 6.0) * e2 * g5 * (1.0 - 5.0 * th2 - 16.0 * th4 * dd);
  const double cc = (g2 / 8.0) * (1.0 - 11.0 * th2 - 40.0 * th4 * dd) - g4a * (1.0 - 3.0 * th2 - 8.0 * th4 * dd);
  const double ce = (7.0 / 9.0) * e2 * (1.0 - th2) * theta * e * g5 * (5.0 + 32.0 * th2 * dd + 80.0 * th4 * dd2);
  const double cf = 1.0 + 8.0 * th2 * dd + 20.0 * th4 * dd2;
  const double cg = 6.0 * (1.0 - th2) * theta * e * g5 * (3.0 * e2 + 4.0) * (3.0 + 16.0 * th2 * dd + 40.0 * th4 * dd2);
  const double g5b = g5 * (1.0 - 9.0 * th2 - 24.0 * th4 * dd);
  const double bb = beta + 1.0 / (1.0 + beta);

  // Long-period zonal words.
  w[1] = -theta * e * ca;
  w[2] = -beta2 * s * cb;
  w[3] = beta2 * e * cc;
  w[4] = beta2 * s * ca;
  w[9] = -((bb + 2.0 / 3.0) * s * e + t * theta * e / 3.0) * cb - t * ce;
  w[10] = cc * (beta3 - 1.0) - ((10.0 * cf + 1.0) * g2 - (2.0 * cf + 1.0) * g4b) * e2 * theta / 8.0 +
          25.0 * e2 * th6 * dd2 * (g2 - g4b / 5.0) -
          ((1.0 - 33.0 * th2 - 200.0 * th4 * dd) * g2 - (1.0 - 9.0 * th2 - 40.0 * th4 * dd) * g4b) * e2 / 16.0;
  w[11] = ca * t * theta * e + cg * t +
          ((beta2 * (9.0 * e2 + 4.0) / (1.0 + beta) + 5.0 * (3.0 * e2 + 4.0)) * g5b + g3 * bb) * s * e;
  w[12] = beta3 * s * cb;
  w[13] = beta3 * e * cc;
  w[14] = -((9.0 * e2 + 4.0) * g5b + g3) * beta3 * s;
  w[15] = -(theta * e / 3.0) * cb - ce;
  w[16] = -((g2 / 8.0) * (11.0 + 80.0 * th2 * dd + 200.0 * th4 * dd2) - (3.0 + 16.0 * th2 * dd + 40.0 * th4 * dd2) * g4a) *
          theta * e2 * s;
  w[17] = theta * e * ca + cg;
  w[18] = theta * e * cb;
  // The e^2 / sin i0 term belongs to a node that is undefined for an
  // equatorial orbit: left out there.
  w[19] = s < 1e-12 ? 0.0 : -(e / s) * theta * e * cc;
  // Helpers that propppt3 reads: the zonal functions 3cos^2 i - 1 and 3 sin^2 i, fractions of g2,
  // t, bb, 1/(1 + beta) and beta^3.
  w[31] = 3.0 * th2 - 1.0;
  w[32] = 3.0 * (1.0 - th2);
  w[33] = (g2 / 2.0) * theta * s;
  w[34] = g2 / 4.0;
  w[35] = g2 / 2.0;
  w[36] = g2;
  w[37] = t;
  w[38] = bb;
  w[39] = 1.0 / (1.0 + beta);
  w[40] = beta3;

  // Lunar-solar long-period words.
  Lunisoldata ls;
  lunsol(ls, kep, pr);
  // The solar words run from 30 down to 20 then 60, the lunar ones from 59
  // down to 48.
  lunsolwords(w, ls.solar, e2, kZes, {30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 60});
  lunsolwords(w, ls.lunar, e2, kZel, {59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48});

  // On a non-resonant orbit resflag stays 0, and words 41-47 and 61-82 stay 0.
  resonancewords(kep, rec, sec, b);
}

void initblockppt3(Sgp4object& obj, int32_t& err) {
  err = 0;
  // The SGP record is created on the first set-up and reused and rewritten on later ones.
  if (!obj.sgprec) obj.sgprec.create();
  Ppt3data& rec = *obj.sgprec;
  Ppt3parms& p = rec.parms;
  const corvane::Keplerianelts& k = obj.meankep;
  // The epoch is rounded to a whole millisecond before conversion to TU since kEpochOriginMin.
  // propppt3 rounds t the same way, so dt is a difference of equally rounded times.
  p.epoch = (towholemilisecdays(obj.epoch) * 1440.0 - kEpochOriginMin) / kTu;
  const double nb = corvane::a2n(k.a);
  // The Brouwer mean motion of the mean axis is converted to Kozai, then multiplied by kTu to give
  // it per TU.
  p.n = corvane::brouwer2kozai(k.e, k.incli, nb) * kTu;
  // A zero mean motion divides below as surely as a negative one.
  if (!(p.n > 0.0)) {
    err = GP_ERR_NNEGATIVE;
    return;
  }
  p.cosi = std::cos(k.incli);
  p.sini = std::sin(k.incli);
  p.ndot = obj.ndot * kTu2;
  p.nddot = obj.nddot * kTu3;
  Secrecdata sec;
  secrev(sec, k, rec);
  rec.secrec = sec;
  // ppt3init reads rec.secrec, so sec is copied in first. Its err result is what initblockppt3
  // returns.
  ppt3init(k, rec, rec.secrec, rec.block, err);
}

// -------------------------------------------------------------- propagation

void tru(double m, double e, double& cosv, double& sinv) {
  // Solves E = e·sin E + m by fixed-point iteration with Aitken's extrapolation. Each round takes
  // two plain iterates and stops if either moved less than 1e-8; otherwise it jumps to the
  // extrapolated value. After 20 rounds the last value is used as it stands. For e = 0: e1 = m at
  // once, so cosv = cos m and sinv = sin m.
  double ea = m;
  for (int round = 0; round < 20; ++round) {
    const double e1 = e * std::sin(ea) + m;
    if (std::fabs(e1 - ea) < 1e-8) {
      ea = e1;
      break;
    }
    const double e2 = e * std::sin(e1) + m;
    if (std::fabs(e2 - e1) < 1e-8) {
      ea = e2;
      break;
    }
    const double den = e2 - 2.0 * e1 + ea;
    // A vanishing Aitken denominator keeps the plain iterate.
    ea = den != 0.0 ? e2 - (e2 - e1) * (e2 - e1) / den : e2;
  }
  const double ce = std::cos(ea), se = std::sin(ea);
  // Callers pass 0 <= e < 1, so den > 0 and sqrt(1 - e^2) is real.
  const double den = 1.0 - e * ce;
  cosv = (ce - e) / den;
  sinv = std::sqrt(1.0 - e * e) * se / den;
}

void propppt3(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd, const int32_t* reepoch) {
  // pd is cleared first, so every early return leaves it zeroed rather than holding an earlier
  // result.
  if (pd != nullptr) *pd = Pelorindata{};
  err = 0;
  if (!obj.sgprec) {
    err = GP_ERR_FAILED;
    tracelog::error("propppt3: The satellite has no SGP record. " + sattext(obj.satnum, t));
    return;
  }
  Ppt3data& rec = *obj.sgprec;
  const Ppt3parms& p = rec.parms;
  const Secrecdata& sec = rec.secrec;
  Ppt3initblock& blk = rec.block;
  const auto& w = blk.w;
  const corvane::Keplerianelts& k0 = obj.meankep;
  if (!std::isfinite(t)) {
    err = GP_ERR_FAILED;
    tracelog::error("propppt3: Time is not a finite number. " + sattext(obj.satnum, 0.0));
    return;
  }
  // Only resonant orbits are capped; the others accept any finite t.
  if (blk.resflag != 0 && std::fabs(t) > kResonanceSpan) {
    err = GP_ERR_FAILED;
    tracelog::error("propppt3: Time is too far from epoch for the resonance integration, |t| > 1.0E+09 min. " +
                    sattext(obj.satnum, t));
    return;
  }

  // 2. Time in TU, rounded to the millisecond.
  const double tt = (towholemilisecdays(obj.epoch + t / 1440.0) * 1440.0 - kEpochOriginMin) / kTu;
  const double dt = tt - p.epoch;
  const double n = p.n;

  // 3. Secular node and perigee.
  double node1 = mod2pi(k0.node + sec.noderate * n * dt);
  // node1 and omega1 advance by n·dt alone, without drag or resonance. They serve only m1 in the
  // resonant case; the final node and omega use lsum below.
  double omega1 = mod2pi(k0.omega + sec.omegarate * n * dt);
  const double ibase = std::atan2(p.sini, p.cosi);
  const double i1 = ibase + sec.idot * dt;
  if (i1 < 0.0) {
    node1 = mod2pi(node1 + kPi);
    omega1 = mod2pi(omega1 + kPi);
  }

  // 4. Resonance, integrated from epoch.
  double m1 = 0.0, a1 = sec.a, dl = 0.0, dnres = 0.0;
  if (blk.resflag == 0) {
    m1 = mod2pi(k0.ma + n * dt);
  } else {
    double xli = w[41], xni = n, acc = 0.0;
    // The sign of tt - epoch sets the direction. w[76], w[77] and w[78] hold the current time,
    // h^2/2 and h, and are rewritten on every call.
    const double step = tt >= p.epoch ? kStepp : kStepn;
    blk.w[76] = p.epoch;
    blk.w[77] = kStep2;
    blk.w[78] = step;
    if (tt != p.epoch) {
      bool last = false;
      while (!last) {
        double h = step, h2 = kStep2;
        // Full steps run until less than one step remains, then one exact last step. With tt -
        // epoch = 120 TU, two steps of 53.544 reach 107.088, and the last step is 12.912 TU with
        // h2 = 83.36.
        if (std::fabs(tt - blk.w[76]) < kStepp) {
          h = tt - blk.w[76];
          h2 = 0.5 * h * h;
          last = true;
        }
        blk.w[77] = h2;
        blk.w[78] = h;
        const double xldot = xni + w[79];
        // om is the perigee at the start of the step, from its secular rate alone.
        const double om = k0.omega + sec.omegarate * n * (blk.w[76] - p.epoch);
        double xndot = 0.0, xnddot = 0.0;
        resonancerates(blk, xli, om, xldot, xndot, xnddot);
        // A second-order Taylor step of the longitude and the mean motion: rate times h plus
        // acceleration times h^2/2, where h2 holds h^2/2.
        xli += xldot * h + xndot * h2;
        xni += xndot * h + xnddot * h2;
        blk.w[76] += h;
        // acc sums the drift the longitude would have with no resonance, (n + w[79])·h per step.
        // That way dl = xli - w[41] - acc keeps only the resonant change.
        acc += (n + w[79]) * h;
      }
    }
    const double thetag = wetc(tt);
    // This inverts the definition of w[41]: xli = M + node + omega - theta_g for flag 1, and M + 2
    // node - 2 theta_g for flag 2.
    m1 = blk.resflag == 1 ? mod2pi(thetag + xli - node1 - omega1) : mod2pi(2.0 * thetag + xli - 2.0 * node1);
    dnres = xni - n;
    // a ∝ n^(-2/3), linearised: a change dnres in n changes a by -(2/3)·a·dnres/n. For example,
    // dnres = 0.01 n lowers a by about 0.667 %.
    a1 = sec.a - (2.0 / 3.0) * sec.a * dnres / n;
    dl = xli - w[41] - acc;
  }

  // 5-6. Drag and the secular elements.
  const double dd = (p.ndot + p.nddot * dt) * dt * dt;
  const double lsum = dl + n * dt + dd;
  const double m = mod2pi(m1 + dd);
  const double e = k0.e + sec.edot * dt;
  double node = mod2pi(k0.node + sec.noderate * lsum);
  double omega = mod2pi(k0.omega + sec.omegarate * lsum);
  double inc = ibase + sec.idot * dt;
  if (inc < 0.0) {
    inc = -inc;
    node = mod2pi(node + kPi);
    omega = mod2pi(omega + kPi);
  }

  // 7-8.
  if (e < 0.0) {
    err = GP_ERR_ENEGATIVE;
    tracelog::error("propppt3: Mean eccentricity is negative, e = " + number(e) + ". " + sattext(obj.satnum, t));
    return;
  }
  if (e >= 1.0) {
    err = GP_ERR_EHYPERPOLIC;
    tracelog::error("propppt3: Mean eccentricity is hyperbolic, e = " + number(e) + ". " + sattext(obj.satnum, t));
    return;
  }
  const double at = a1 + sec.adot * dt;
  if (!(at > 0.0)) {
    err = GP_ERR_ANEGATIVE;
    tracelog::error("propppt3: Mean semi-major axis is not positive (decayed), a = " + number(at) + ". " +
                    sattext(obj.satnum, t));
    return;
  }

  // 9. Mean elements at t.
  if (pd != nullptr) {
    pd->meankep.e = e;
    pd->meankep.incli = mod2pi(inc);
    pd->meankep.node = node;
    pd->meankep.omega = omega;
    pd->meankep.ma = m;
    // A re-epoch request (a non-zero *reepoch) or an object with partials gets the Brouwer mean
    // motion at t. Otherwise pd gets the Kozai mean motion of the axis at and the axis from
    // n2a_kozai.
    const bool reep = (reepoch != nullptr && *reepoch != 0) || obj.partials != 0;
    if (!reep) {
      const double nk = std::pow(at, -1.5) / kTu;
      const double nz = corvane::brouwer2kozai(e, inc, nk);
      pd->n = nz;
      pd->meankep.a = n2a_kozai(e, inc, nz);
    } else {
      // The Kozai mean motion advanced to t: the rate of the mean anomaly of
      // the drag polynomial plus the resonant change.
      const double nre = (n + 2.0 * p.ndot * dt + 3.0 * p.nddot * dt * dt + dnres) / kTu;
      if (!(nre > 0.0)) {
        err = GP_ERR_FAILED;
        tracelog::error("propppt3: Mean motion is not positive (decayed), n = " + number(nre) + ". " +
                        sattext(obj.satnum, t));
        return;
      }
      const double nb = corvane::kozai2brouwer(e, inc, nre);
      pd->n = nb;
      pd->meankep.a = corvane::n2a(nb);
    }
  }

  // 10. Lunar-solar long-period terms.
  const double d = tt + k1900Offset;
  // d counts TU from the 1900 reference again, now at t. f2 and f3 come from ms and multiply the
  // solar words; g2 and g3 come from mm and multiply the lunar words. fs and fm add a first-order
  // sine term to each angle.
  const double d2 = d * d, d3 = d2 * d;
  const double ms =
      mod2pi(6.2565835746793 + 1.6063372073655e-4 * d - 1.7045606877397e-19 * d2 - 9.9483492730311e-28 * d3);
  const double fs = ms + 0.03350208 * std::sin(ms);
  const double sfs = std::sin(fs), cfs = std::cos(fs);
  const double f2 = 0.5 * sfs * sfs - 0.25, f3 = -0.5 * sfs * cfs;
  const double mm =
      mod2pi(5.1680003398476 + 2.1293402795682e-3 * d + 1.0484570158785e-17 * d2 + 4.2493663323376e-27 * d3);
  const double fm = mm + 0.109800978 * std::sin(mm);
  const double sfm = std::sin(fm), cfm = std::cos(fm);
  const double g2 = 0.5 * sfm * sfm - 0.25, g3 = -0.5 * sfm * cfm;
  // Each sum pairs solar words with lunar words. For example, pe uses the first two slots of each
  // body's lunsolwords list: 30 and 29, then 59 and 58.
  const double pe = w[30] * f2 + w[29] * f3 + w[59] * g2 + w[58] * g3;
  const double pinc = w[28] * f2 + w[27] * f3 + w[57] * g2 + w[56] * g3;
  const double pl = w[26] * f2 + w[25] * f3 + w[24] * sfs + w[55] * g2 + w[54] * g3 + w[53] * sfm;
  const double pgh = w[23] * f2 + w[22] * f3 + w[21] * sfs + w[52] * g2 + w[51] * g3 + w[50] * sfm;
  const double ph = w[20] * f2 + w[60] * f3 + w[49] * g2 + w[48] * g3;

  // 11. Periodic zonal terms, Lyddane's form.
  double cosv = 0.0, sinv = 0.0;
  tru(m, e, cosv, sinv);
  const double e0 = k0.e;
  const double so = std::sin(omega), co = std::cos(omega);
  const double c2 = std::cos(2.0 * omega), s2 = std::sin(2.0 * omega);
  const double c3 = std::cos(3.0 * omega), s3 = std::sin(3.0 * omega);
  const double v = std::atan2(sinv, cosv);
  const double e1 = 1.0 + e * cosv;
  const double q = e1 * (1.0 + e1);
  const double r = (q + 1.0) * cosv;
  const double cos3v2w = std::cos(3.0 * v + 2.0 * omega), sin3v2w = std::sin(3.0 * v + 2.0 * omega);
  const double cosv2w = std::cos(v + 2.0 * omega), sinv2w = std::sin(v + 2.0 * omega);
  const double cos2v2w = std::cos(2.0 * v + 2.0 * omega), sin2v2w = std::sin(2.0 * v + 2.0 * omega);
  const double cc3 = cos3v2w + 3.0 * cosv2w;
  const double ss = ((w[7] / 3.0 + q) * sin3v2w + (w[7] - q) * sinv2w) * w[32] + 2.0 * (q + w[7]) * w[31] * sinv;
  const double vv = e * (3.0 * sinv2w + sin3v2w) + 3.0 * sin2v2w;
  const double nu = actan(sinv, cosv);
  const double ww = 6.0 * (nu - m + e * sinv) - vv;

  // ep is the length of (x, y), and mp is m plus the angle of (x, y), by the angle-sum formulas.
  // Nothing divides by e, so e = 0 is handled.
  const double x = e + pe + w[3] * c2 + w[4] * so + w[2] * s3 +
                   w[35] * ((r + e0) * w[32] * cos2v2w + (w[38] * e0 + r) * w[31] - w[8] * w[7] * cc3);
  const double y = e * pl - w[34] * w[6] * ss + w[13] * s2 + w[14] * co + w[12] * c3;
  // Rejecting x^2 + y^2 >= 1 keeps ep < 1 for tru and for 1 - ep^2 below.
  if (x * x + y * y >= 1.0) {
    err = GP_ERR_E2TOOLARGE;
    tracelog::error("propppt3: Osculating eccentricity is hyperbolic, e**2 = " + number(x * x + y * y) + ". " +
                    sattext(obj.satnum, t));
    return;
  }
  const double ep = std::sqrt(x * x + y * y);
  const double sm = std::sin(m), cm = std::cos(m);
  const double mp = actan(sm * x + cm * y, cm * x - sm * y);

  const double ci = std::cos(inc);
  const double ch = std::sqrt((1.0 + ci) / 2.0);
  // xi and yi form a similar pair for the inclination. cip = 1 - 2(xi^2 + yi^2) is taken as cos
  // i', and nodep is node plus the angle of the pair.
  const double xi = std::sqrt((1.0 - ci) / 2.0) +
                    0.5 * ch * (pinc + w[1] * so + w[19] * c2 + w[18] * s3 + w[33] * (3.0 * cos2v2w + e0 * cc3));
  const double yi = (0.5 / ch) * (ph + w[15] * c3 + w[16] * s2 + w[17] * co - w[33] * ww);
  const double cip = 1.0 - 2.0 * (xi * xi + yi * yi);
  const double sn = std::sin(node), cn = std::cos(node);
  const double nodep = actan(sn * xi + cn * yi, cn * xi - sn * yi);
  // omegap is the perturbed mean longitude, less mp and nodep, which leaves the argument of
  // perigee.
  const double omegap =
      mod2pi(m + node + omega + pl + pgh + w[37] * ph + w[10] * s2 + w[11] * co + w[9] * c3 +
             w[34] * (2.0 * vv + e0 * w[39] * ss - (2.0 * p.cosi + w[5]) * ww) - mp - nodep);
  // cip is always <= 1; this check catches xi^2 + yi^2 > 1, where cip falls below -1.
  if (std::fabs(cip) > 1.0) {
    err = GP_ERR_IUNDEFINED;
    tracelog::error("propppt3: Osculating inclination is undefined, cos i = " + number(cip) + ". " +
                    sattext(obj.satnum, t));
    return;
  }
  const double sip = std::sqrt(1.0 - cip * cip);

  // 12. Osculating orbit.
  double cosvp = 0.0, sinvp = 0.0;
  tru(mp, ep, cosvp, sinvp);
  const double e13 = e1 * e1 * e1;
  // pp is (1 - ep^2) times the axis at plus its short-period J2 change. Here w[36] is g2, w[32]
  // and w[31] are the zonal functions, and w[40] is beta^3.
  const double pp = (1.0 - ep * ep) * (at + at * (w[36] / w[7]) * (w[32] * e13 * cos2v2w + w[31] * (e13 - w[40])));
  const double rr = pp / (1.0 + ep * cosvp);
  const double vp = std::atan2(sinvp, cosvp);
  const double u = vp + omegap;
  const double su = std::sin(u), cu = std::cos(u);
  const double snp = std::sin(nodep), cnp = std::cos(nodep);
  // uu and vd are the radial and transverse unit vectors for node nodep, inclination i' and
  // argument of latitude u. The speeds vr and vt are e·sin v/√p and (1 + e·cos v)/√p, formulas
  // that take mu = 1.
  const corvane::Vec3 uu{cnp * cu - cip * snp * su, cip * cnp * su + snp * cu, sip * su};
  const corvane::Vec3 vd{-cnp * su - cip * snp * cu, cip * cnp * cu - snp * su, sip * cu};
  const double sqp = std::sqrt(pp);
  const double vr = ep * sinvp / sqp, vt = (1.0 + ep * cosvp) / sqp;
  corvane::Vec3 pos{}, vel{};
  bool finite = true;
  for (int j = 0; j < 3; ++j) {
    pos[j] = rr * uu[j];
    vel[j] = vr * uu[j] + vt * vd[j];
    finite = finite && std::isfinite(pos[j]) && std::isfinite(vel[j]);
  }
  if (!finite) {
    err = GP_ERR_FAILED;
    tracelog::error("propppt3: Position/velocity is not a finite number. " + sattext(obj.satnum, t));
    return;
  }

  // 13. Outputs with the WGS-72 record; the ER/TU velocity takes the km/s
  // factor of the ER per 1/ke minutes unit unchanged.
  const GeoConstRecord& g = wgs72;
  corvane::Posvelelts pvkm;
  for (int j = 0; j < 3; ++j) {
    pvkm.pos[j] = pos[j] * g.radius;
    pvkm.vel[j] = vel[j] / g.kmps2canon;
  }
  // ds50 uses the unrounded t, while the propagation used the millisecond-rounded tt.
  const double ds50 = obj.epoch + t / 1440.0;
  if (pvt != nullptr) {
    pvt->pos = pvkm.pos;
    pvt->vel = pvkm.vel;
    pvt->mse = t;
    pvt->ds50utc = ds50;
  }
  if (pd != nullptr) {
    pd->geoconst = &wgs72;
    pd->mse = t;
    pd->ds50utc = ds50;
    pd->pos = pos;
    pd->vel = vel;
    // The osculating elements come from the km state with the WGS-72 mu and ke. The argument of
    // latitude adds the true anomaly of the osculating orbit to that element set's perigee.
    corvane::pv2kep(pd->osckep, pvkm, g.mu, g.ke);
    pd->arglat = mod2pi(actan(sinvp, cosvp) + pd->osckep.omega);
    pd->revnum = proprevnum(obj, t, *pd);
  }
}

}  // namespace pelorin
