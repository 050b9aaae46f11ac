// Orbit-averaged drag rates with a 13-point Gauss-Legendre quadrature over
// the part of the orbit below a cut-off height above perigee, and the
// Jacchia 1970 atmosphere they sample: L. G. Jacchia, "New static models of
// the thermosphere and exosphere with empirical temperature profiles",
// Smithsonian Astrophysical Observatory Special Report 313 (1970).
#include "XpDrag.hpp"

#include <algorithm>
#include <cmath>

#include "anglekit.hpp"
#include "hestal.h"
#include "horvik.h"
#include "pelorin.h"
#include "ulmeth.h"

namespace pelorin {

namespace {

using anglekit::kPi;
using anglekit::kTwoPi;
constexpr double kDeg = anglekit::kDegToRad;

// Earth rotation rate (rad/min).
constexpr double kEarthRate = 0.0043752690880113;

// Solar-cycle table, one entry per 11-year interval.
constexpr double kFamp[9] = {3941.23, 45065.1, 1125.51, 11732.2, 11696.1, 1367.0, 8881.53, 3213.79, 5106.98};
constexpr double kFalpha[9] = {2.10492, 3.20864, 1.51623, 2.81733, 2.15674, 1.11698, 3.06443, 2.18364, 2.10492};
constexpr double kFbeta[9] = {2.85759, 5.10803, 2.34156, 3.66706, 5.01571, 3.21707, 4.09606, 3.2952, 3.6753};

// 13-point Gauss-Legendre rule on [-1, 1].
constexpr double kPnt[13] = {-0.9841830547185881, -0.9175983992229780, -0.8015780907333099, -0.6423493394403402,
                             -0.4484927510364469, -0.2304583159551348, 0.0,                0.2304583159551348,
                             0.4484927510364469,  0.6423493394403402,  0.8015780907333099, 0.9175983992229780,
                             0.9841830547185881};
constexpr double kW[13] = {0.04048400476531588, 0.09212149983772845, 0.1388735102197872, 0.1781459807619457,
                           0.2078160475368885,  0.2262831802628972,  0.2325515532308739, 0.2262831802628972,
                           0.2078160475368885,  0.1781459807619457,  0.1388735102197872, 0.09212149983772845,
                           0.04048400476531588};

// Height bands of the table lookup: lower bound, step, node offset.
struct Band {
  double base, step, offset;
};
constexpr Band kBands[8] = {{0, 1000, 2},    {10, 5, 3},     {90, 2, 19},     {110, 5, 29},
                            {160, 10, 39},   {400, 20, 63},  {1000, 50, 93},  {1500, 100, 103}};

// 1-based height node idx: the upper node of the interval holding h.
int32_t heightnode(double h) {
  int32_t band = 0;
  for (int32_t k = 7; k >= 0; --k)
    if (h >= kBands[k].base) {
      band = k;
      break;
    }
  const Band& b = kBands[band];
  const int32_t idx = static_cast<int32_t>(std::floor((h - b.base) / b.step + b.offset + 1e-5));
  return std::min(idx, 112);
}

// Height (km) of 1-based node k.
double nodeheight(int32_t k) { return dentbl[0][k - 1]; }

// Log10 density at 1-based node k, interpolated between temperature columns
// lo and lo + 1 by ft.
double tempinterp(int32_t lo, double ft, int32_t k) {
  const double a = dentbl[lo][k - 1], b = dentbl[lo + 1][k - 1];
  return a + (b - a) * ft;
}

}  // namespace

void genflx(Fluxdata& out, double ds50) {
  double x = (ds50 - 25567.0) / 365.2425;  // years from 2019 December 31
  int64_t k = 8;
  if (std::isfinite(x)) {
    // The phase within the 11-year cycle by an exact remainder, and the
    // cycle's number from it: no loop, whatever the time.
    double phase = std::fmod(x, 11.0);
    if (phase < 0.0) phase += 11.0;
    if (phase >= 11.0) phase = 0.0;  // a tiny negative remainder rounded up
    // Only the cycles of the table need their number; any other time takes
    // the last entry.
    if (std::fabs(x) < 1e6) k += std::llround((x - phase) / 11.0);
    else k = 0;
    x = phase;
  }
  const int32_t entry = (k >= 1 && k <= 9) ? static_cast<int32_t>(k) - 1 : 8;
  const double s = x / 11.0;
  const double y = x - std::floor(x);
  const double dist = (1.0 + 0.01671 * std::cos(kTwoPi * y)) / 0.999721;
  const double f =
      (70.0 + kFamp[entry] * std::pow(s, kFalpha[entry]) * std::pow(1.0 - s, kFbeta[entry])) * dist * dist;
  out.f107 = f;
  out.f107avg = f;
  out.ap = 8.0 + 27.6558 * std::pow(s, 0.93682) * std::pow(1.0 - s, 0.92198);
}

void gctogd(double r, double sinlat, double& geodlat, double& height) {
  const double f = egm96.flattening;
  const double e2 = (2.0 - f) * f;
  const double phi = std::asin(sinlat);
  const double sp = std::sin(phi), cp = std::cos(phi);
  const double A = 1.0 - e2 * cp * cp;
  const double bq = sp * e2 * cp;
  const double n1 = std::sqrt(1.0 - e2 * sp * sp);
  const double q = bq / ((r - n1) * n1 + A);
  const double d1 = std::atan(q);
  const double sd = std::sin(d1 + phi);
  const double n2 = std::sqrt(1.0 - e2 * sd * sd);
  height = r / std::sqrt(1.0 + q * q) - n2;
  geodlat = std::atan(bq / (n2 * height + A)) + phi;
}

double j70temperature(double d, double Y, double sinlat, double H, double dec, const Fluxdata& flux) {
  const double F = flux.f107, Fa = flux.f107avg, ap = flux.ap;
  const double tc = 383.0 + 1.52 * Fa + 1.8 * F;
  const double Phi = (d - 1.0) / Y;
  const double tau =
      Phi + 0.1145 * (std::pow((1.0 + std::sin((360.0 * (d - 1.0) / Y + 342.3) * kDeg)) / 2.0, 2.16) - 0.5);
  const double dT = 100.0 * (1.0 - std::exp(-0.08 * ap)) + ap + 2.41 +
                    Fa * (0.349 + 0.206 * std::sin((226.5 + 360.0 * tau) * kDeg)) *
                        std::sin((247.6 + 720.0 * tau) * kDeg);
  double tauh = H - 0.64577182 + 0.10471976 * std::sin(H + 0.75049158);
  if (tauh > kPi) tauh -= kTwoPi;
  if (tauh < -kPi) tauh += kTwoPi;
  const double phi = std::asin(sinlat);
  const double eta = std::fabs(phi - dec) / 2.0;
  const double theta = std::fabs(phi + dec) / 2.0;
  const double st = std::pow(std::sin(theta), 2.5);
  const double ce = std::pow(std::cos(eta), 2.5);
  const double ch = std::cos(tauh / 2.0);
  return tc * (1.0 + 0.31 * (st + (ce - st) * ch * ch * ch)) + dT;
}

double j70logdensity(double temp, double h) {
  const double t = std::clamp(temp, 600.0, 2000.0);
  int32_t hi = 29;
  for (int32_t j = 2; j <= 29; ++j)
    if (dentbl[j][0] > t) {
      hi = j;
      break;
    }
  const int32_t lo = hi - 1;
  const double ft = (t - dentbl[lo][0]) / 50.0;
  const int32_t idx = heightnode(h);
  const double lhi = tempinterp(lo, ft, idx);
  if (idx == 2) return lhi;
  const double llo = tempinterp(lo, ft, idx - 1);
  return llo + (lhi - llo) * (h - nodeheight(idx - 1)) / (nodeheight(idx) - nodeheight(idx - 1));
}

double jach70xp(double d, double Y, double h, double sinlat, double geodlat, double H, double dec,
                const Fluxdata& flux) {
  const double temp = j70temperature(d, Y, sinlat, H, dec, flux);
  const double L = j70logdensity(temp, h);
  double S = 0.0;
  if (h > 90.0 && h < 300.0) {
    // sgn(phi) sin^2(phi): no seasonal change at the equator and none of a
    // jump across it (the term changes sign with the hemisphere).
    const double sg = std::sin(geodlat);
    S = (h - 90.0) * std::exp(-0.045 * (h - 90.0)) * sg * sg * std::sin(kTwoPi * (d + 99.0) / Y) / 50.0;
    if (geodlat < 0.0) S = -S;
  }
  return std::pow(10.0, L + S + 3.0);
}

namespace {

// What the atmosphere needs of the time: day of year, days in the year and
// the solar-cycle terms; the same for every point of one drag evaluation.
struct Atmtime {
  double doy = 0.0, daysinyear = 365.0;
  Fluxdata flux;
};

Atmtime atmtime(double ds50) {
  Atmtime at;
  int year = 0;
  fyklok(ds50, &at.doy, &year);
  at.daysinyear = isleapyr(year) ? 366.0 : 365.0;
  genflx(at.flux, ds50);
  return at;
}

double atmosphere(const Atmtime& at, double r, double x, double y, double sinlat, const Vec3& sununit) {
  double geodlat = 0.0, hgt = 0.0;
  gctogd(r, sinlat, geodlat, hgt);
  double h = egm96.radius * hgt;
  if (h > 2500.0) return 1e-20;
  if (h < 0.0) h = 0.0;
  const double dec = std::asin(sununit[2]);
  const double H = mod2pi(actan(y, x) - actan(sununit[1], sununit[0]));
  return jach70xp(at.doy, at.daysinyear, h, sinlat, geodlat, H, dec, at.flux);
}

}  // namespace

double atmspxp(double ds50, double r, double x, double y, double sinlat, const Vec3& sununit) {
  return atmosphere(atmtime(ds50), r, x, y, sinlat, sununit);
}

void sdrag(const Keplerianelts& kep, double n, double b, double epoch, double t, const Vec3& sununit,
           std::array<double, 6>& rates, int32_t& err) {
  err = 0;
  const double e = kep.e;
  // Written as negated tests so that a value that is not a number fails too.
  if (!(1.0 - e * e > 1e-12)) {
    err = GP_ERR_DRAGECCEN;
    return;
  }
  if (!(n > 0.0)) {
    err = GP_ERR_NNEGATIVE;
    return;
  }
  const double re = egm96.radius;
  const double a = std::pow(egm96.ke / n, 2.0 / 3.0);
  const double b2 = 1.0 - e * e, bb = std::sqrt(b2);
  const double g = n * a / 2.0, g2 = g * b2;
  const double k2 = egm96.j2 / (4.0 * b2 * a);
  const double ci = std::cos(kep.incli), si = std::sin(kep.incli);
  const double kz = (3.0 * ci * ci - 1.0) * k2;
  const double wr = kEarthRate * b2 * bb / n;
  const double wc = wr * ci;

  // Cut-off height above perigee (km, then ER).
  const double sw = std::sin(kep.omega);
  const double hp = (egm96.flattening * si * si * sw * sw + a * (1.0 - e) - 1.0) * re;
  double hc;
  if (hp < 90.0) {
    hc = 20.50484668637776;
  } else if (hp > 900.0) {
    hc = 1574.1525261599672;
  } else {
    hc = hp * (-3.130124 +
               hp * (0.061710434 +
                     hp * (-0.00034111266 +
                           hp * (8.7321429e-7 + hp * (-1.122534e-9 + hp * (7.1123451e-13 - 1.776575e-16 * hp))))));
  }
  hc /= re;

  const double rp = a * (1.0 - e);
  const double vc = (2.0 * a * e <= hc) ? kPi : std::acos((rp * e - hc) / (hc * e + rp * e));
  const double K = b * 500.0 * re * vc / kPi;

  const double cn = std::cos(kep.node), sn = std::sin(kep.node);
  const bool withdrag = neqr(b, 0.0) != 0;
  const Atmtime at = withdrag ? atmtime(epoch + t / 1440.0) : Atmtime{};
  double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0, s8 = 0, s9 = 0;
  for (int32_t k = 0; k < 13; ++k) {
    const double v = vc * kPnt[k];
    const double c = std::cos(v), s = std::sin(v);
    const double u = v + kep.omega;
    const double cu = std::cos(u), su = std::sin(u);
    const double onepec = 1.0 + e * c;
    const double r = b2 * a / onepec + (2.0 * cu * cu - 1.0) * (1.0 - ci * ci) * k2 -
                     kz * (1.0 + 2.0 * bb / onepec + e * c / (1.0 + bb));
    const double x = cn * cu - sn * ci * su;
    const double y = ci * cn * su + sn * cu;
    const double z = si * su;
    const double rho = withdrag ? atmosphere(at, r, x, y, z, sununit) : 0.0;
    const double q2 = onepec * onepec;
    const double W =
        rho * std::sqrt((1.0 - z * z) * wr * wr / q2 + e * (e + c) + 1.0 + e * c - 2.0 * wc) * kW[k] / q2;
    s1 += (e + c) * W;
    s2 += W;
    s3 += onepec * W;
    s4 += (e + c + onepec * c) * W / q2;
    s5 += (1.0 - wc / q2) * s * W;
    s6 += c * s * W / q2;
    s7 += su * cu * W / q2;
    s8 += cu * cu * W / q2;
    s9 += s * W / onepec;
  }
  rates[0] = 3.0 * g * n * K * (s3 + e * s1 - wc * s2);
  rates[1] = g2 * K * (wc * s4 - 2.0 * s1);
  rates[2] = -si * wr * g2 * s8 * K;
  rates[3] = K * (e * wc * g2 * (s7 + s6) - 2.0 * g2 * s5);
  rates[4] = -wr * g2 * s7 * K;
  rates[5] = K * (wc * g2 * s7 + (1.0 - bb) * wc * g2 * s6 + 2.0 * bb * g2 * e * s9 - (2.0 * g2 * e / (1.0 + bb)) * s5);
}

}  // namespace pelorin
