// Precession (IAU 1976), nutation (IAU 1980) and the inertial-frame
// rotations between J2000 and the true equator, mean equinox of date.
//
// Precession: the angles zeta, z and theta (and the mean obliquity) of
// J. H. Lieske, T. Lederle, W. Fricke and B. Morando, "Expressions for the
// precession quantities based upon the IAU (1976) system of astronomical
// constants", Astronomy and Astrophysics 58, 1-16 (1977).
// Nutation: the IAU 1980 theory, P. K. Seidelmann, "1980 IAU theory of
// nutation: the final report of the IAU working group on nutation",
// Celestial Mechanics 27, 79-106 (1982), whose 106-term series is that of
// J. M. Wahr, "The forced nutations of an elliptical, rotating, elastic and
// oceanless Earth", Geophysical Journal of the Royal Astronomical Society
// 64, 705-727 (1981).
#include "Frames.hpp"

#include <algorithm>
#include <cmath>

#include "Trig.hpp"
#include "hestal.h"
#include "horvik.h"

namespace corvane {
namespace {

constexpr double kArcsecToRad = 4.84813681109536e-6;
constexpr double kArcsecPerRev = 1296000.0;
constexpr double kDaysPerCentury = 36525.0;

// One row of the IAU-1980 nutation series: multipliers of l, l', F, D and
// the node; longitude coefficients A, A' and obliquity coefficients B, B'
// in 0.0001 arcsec (the primed ones per Julian century).
struct NutationRow {
  int mult[5];
  double a, at, b, bt;
};

// The 106 terms in order of decreasing amplitude of the longitude term;
// equal amplitudes are ordered by the obliquity amplitude, then as in the
// published table.
constexpr NutationRow kNutationTable[kNutationTerms] = {
    {{ 0,  0,  0,  0,  1}, -171996.0, -174.2, 92025.0, 8.9},
    {{ 0,  0,  2, -2,  2}, -13187.0, -1.6, 5736.0, -3.1},
    {{ 0,  0,  2,  0,  2}, -2274.0, -0.2, 977.0, -0.5},
    {{ 0,  0,  0,  0,  2}, 2062.0, 0.2, -895.0, 0.5},
    {{ 0,  1,  0,  0,  0}, 1426.0, -3.4, 54.0, -0.1},
    {{ 1,  0,  0,  0,  0}, 712.0, 0.1, -7.0, 0.0},
    {{ 0,  1,  2, -2,  2}, -517.0, 1.2, 224.0, -0.6},
    {{ 0,  0,  2,  0,  1}, -386.0, -0.4, 200.0, 0.0},
    {{ 1,  0,  2,  0,  2}, -301.0, 0.0, 129.0, -0.1},
    {{ 0, -1,  2, -2,  2}, 217.0, -0.5, -95.0, 0.3},
    {{ 1,  0,  0, -2,  0}, -158.0, 0.0, -1.0, 0.0},
    {{ 0,  0,  2, -2,  1}, 129.0, 0.1, -70.0, 0.0},
    {{-1,  0,  2,  0,  2}, 123.0, 0.0, -53.0, 0.0},
    {{ 1,  0,  0,  0,  1}, 63.0, 0.1, -33.0, 0.0},
    {{ 0,  0,  0,  2,  0}, 63.0, 0.0, -2.0, 0.0},
    {{-1,  0,  2,  2,  2}, -59.0, 0.0, 26.0, 0.0},
    {{-1,  0,  0,  0,  1}, -58.0, -0.1, 32.0, 0.0},
    {{ 1,  0,  2,  0,  1}, -51.0, 0.0, 27.0, 0.0},
    {{ 2,  0,  0, -2,  0}, 48.0, 0.0, 1.0, 0.0},
    {{-2,  0,  2,  0,  1}, 46.0, 0.0, -24.0, 0.0},
    {{ 0,  0,  2,  2,  2}, -38.0, 0.0, 16.0, 0.0},
    {{ 2,  0,  2,  0,  2}, -31.0, 0.0, 13.0, 0.0},
    {{ 1,  0,  2, -2,  2}, 29.0, 0.0, -12.0, 0.0},
    {{ 2,  0,  0,  0,  0}, 29.0, 0.0, -1.0, 0.0},
    {{ 0,  0,  2,  0,  0}, 26.0, 0.0, -1.0, 0.0},
    {{ 0,  0,  2, -2,  0}, -22.0, 0.0, 0.0, 0.0},
    {{-1,  0,  2,  0,  1}, 21.0, 0.0, -10.0, 0.0},
    {{ 0,  2,  0,  0,  0}, 17.0, -0.1, 0.0, 0.0},
    {{-1,  0,  0,  2,  1}, 16.0, 0.0, -8.0, 0.0},
    {{ 0,  2,  2, -2,  2}, -16.0, 0.1, 7.0, 0.0},
    {{ 0,  1,  0,  0,  1}, -15.0, 0.0, 9.0, 0.0},
    {{ 1,  0,  0, -2,  1}, -13.0, 0.0, 7.0, 0.0},
    {{ 0, -1,  0,  0,  1}, -12.0, 0.0, 6.0, 0.0},
    {{ 2,  0, -2,  0,  0}, 11.0, 0.0, 0.0, 0.0},
    {{-1,  0,  2,  2,  1}, -10.0, 0.0, 5.0, 0.0},
    {{ 1,  0,  2,  2,  2}, -8.0, 0.0, 3.0, 0.0},
    {{ 0,  1,  2,  0,  2}, 7.0, 0.0, -3.0, 0.0},
    {{ 0, -1,  2,  0,  2}, -7.0, 0.0, 3.0, 0.0},
    {{ 0,  0,  2,  2,  1}, -7.0, 0.0, 3.0, 0.0},
    {{ 1,  1,  0, -2,  0}, -7.0, 0.0, 0.0, 0.0},
    {{-2,  0,  0,  2,  1}, -6.0, 0.0, 3.0, 0.0},
    {{ 2,  0,  2, -2,  2}, 6.0, 0.0, -3.0, 0.0},
    {{ 0,  0,  0,  2,  1}, -6.0, 0.0, 3.0, 0.0},
    {{ 1,  0,  2, -2,  1}, 6.0, 0.0, -3.0, 0.0},
    {{ 1,  0,  0,  2,  0}, 6.0, 0.0, 0.0, 0.0},
    {{ 0, -1,  2, -2,  1}, -5.0, 0.0, 3.0, 0.0},
    {{ 0,  0,  0, -2,  1}, -5.0, 0.0, 3.0, 0.0},
    {{ 2,  0,  2,  0,  1}, -5.0, 0.0, 3.0, 0.0},
    {{ 1, -1,  0,  0,  0}, 5.0, 0.0, 0.0, 0.0},
    {{ 2,  0,  0, -2,  1}, 4.0, 0.0, -2.0, 0.0},
    {{ 0,  1,  2, -2,  1}, 4.0, 0.0, -2.0, 0.0},
    {{ 1,  0,  0, -1,  0}, -4.0, 0.0, 0.0, 0.0},
    {{ 0,  1,  0, -2,  0}, -4.0, 0.0, 0.0, 0.0},
    {{ 1,  0, -2,  0,  0}, 4.0, 0.0, 0.0, 0.0},
    {{ 0,  0,  0,  1,  0}, -4.0, 0.0, 0.0, 0.0},
    {{-2,  0,  2,  0,  2}, -3.0, 0.0, 1.0, 0.0},
    {{ 1, -1,  2,  0,  2}, -3.0, 0.0, 1.0, 0.0},
    {{-1, -1,  2,  2,  2}, -3.0, 0.0, 1.0, 0.0},
    {{ 3,  0,  2,  0,  2}, -3.0, 0.0, 1.0, 0.0},
    {{ 0, -1,  2,  2,  2}, -3.0, 0.0, 1.0, 0.0},
    {{ 1, -1,  0, -1,  0}, -3.0, 0.0, 0.0, 0.0},
    {{ 1,  1,  0,  0,  0}, -3.0, 0.0, 0.0, 0.0},
    {{ 1,  0,  2,  0,  0}, 3.0, 0.0, 0.0, 0.0},
    {{ 0, -2,  2, -2,  1}, -2.0, 0.0, 1.0, 0.0},
    {{-2,  0,  0,  0,  1}, -2.0, 0.0, 1.0, 0.0},
    {{ 1,  1,  2,  0,  2}, 2.0, 0.0, -1.0, 0.0},
    {{-1,  0,  2, -2,  1}, -2.0, 0.0, 1.0, 0.0},
    {{ 2,  0,  0,  0,  1}, 2.0, 0.0, -1.0, 0.0},
    {{ 1,  0,  0,  0,  2}, -2.0, 0.0, 1.0, 0.0},
    {{ 0,  0,  2,  1,  2}, 2.0, 0.0, -1.0, 0.0},
    {{-1,  0,  2,  4,  2}, -2.0, 0.0, 1.0, 0.0},
    {{ 3,  0,  0,  0,  0}, 2.0, 0.0, 0.0, 0.0},
    {{-1,  0,  0,  0,  2}, 1.0, 0.0, -1.0, 0.0},
    {{-2,  0,  2,  2,  2}, 1.0, 0.0, -1.0, 0.0},
    {{ 1,  1,  2, -2,  2}, 1.0, 0.0, -1.0, 0.0},
    {{ 1,  0,  2,  2,  1}, -1.0, 0.0, 1.0, 0.0},
    {{-2,  0,  2,  4,  2}, -1.0, 0.0, 1.0, 0.0},
    {{ 2,  0,  2, -2,  1}, 1.0, 0.0, -1.0, 0.0},
    {{ 2,  0, -2,  0,  1}, 1.0, 0.0, 0.0, 0.0},
    {{ 2,  1,  0, -2,  0}, 1.0, 0.0, 0.0, 0.0},
    {{ 0,  0, -2,  2,  1}, 1.0, 0.0, 0.0, 0.0},
    {{ 0,  1, -2,  2,  0}, -1.0, 0.0, 0.0, 0.0},
    {{ 0,  1,  0,  0,  2}, 1.0, 0.0, 0.0, 0.0},
    {{-1,  0,  0,  1,  1}, 1.0, 0.0, 0.0, 0.0},
    {{ 0,  1,  2, -2,  0}, -1.0, 0.0, 0.0, 0.0},
    {{ 1,  0,  0, -4,  0}, -1.0, 0.0, 0.0, 0.0},
    {{ 2,  0,  0, -4,  0}, -1.0, 0.0, 0.0, 0.0},
    {{-1,  0,  4,  0,  2}, 1.0, 0.0, 0.0, 0.0},
    {{ 1, -1,  0, -2,  0}, 1.0, 0.0, 0.0, 0.0},
    {{ 2,  0,  2,  2,  2}, -1.0, 0.0, 0.0, 0.0},
    {{ 1,  0,  0,  2,  1}, -1.0, 0.0, 0.0, 0.0},
    {{ 0,  0,  4, -2,  2}, 1.0, 0.0, 0.0, 0.0},
    {{ 3,  0,  2, -2,  2}, 1.0, 0.0, 0.0, 0.0},
    {{ 1,  0,  2, -2,  0}, -1.0, 0.0, 0.0, 0.0},
    {{ 0,  1,  2,  0,  1}, 1.0, 0.0, 0.0, 0.0},
    {{-1, -1,  0,  2,  1}, 1.0, 0.0, 0.0, 0.0},
    {{ 0,  0, -2,  0,  1}, -1.0, 0.0, 0.0, 0.0},
    {{ 0,  0,  2, -1,  2}, -1.0, 0.0, 0.0, 0.0},
    {{ 0,  1,  0,  2,  0}, -1.0, 0.0, 0.0, 0.0},
    {{ 1,  0, -2, -2,  0}, -1.0, 0.0, 0.0, 0.0},
    {{ 0, -1,  2,  0,  1}, -1.0, 0.0, 0.0, 0.0},
    {{ 1,  1,  0, -2,  1}, -1.0, 0.0, 0.0, 0.0},
    {{ 1,  0, -2,  2,  0}, -1.0, 0.0, 0.0, 0.0},
    {{ 2,  0,  0,  2,  0}, 1.0, 0.0, 0.0, 0.0},
    {{ 0,  0,  2,  4,  2}, -1.0, 0.0, 0.0, 0.0},
    {{ 0,  1,  0,  1,  0}, 1.0, 0.0, 0.0, 0.0},
};

// Largest multiplier of any argument in the table.
constexpr int kMaxMultiplier = 4;

// The same rows with the coefficients in radians, for the summation.
struct NutationTerm {
  int mult[5];
  double a, at, b, bt;
};

constexpr std::array<NutationTerm, kNutationTerms> maketerms() {
  constexpr double k = kArcsecToRad * 1e-4;
  std::array<NutationTerm, kNutationTerms> t{};
  for (int i = 0; i < kNutationTerms; ++i) {
    const NutationRow& r = kNutationTable[i];
    t[i] = {{r.mult[0], r.mult[1], r.mult[2], r.mult[3], r.mult[4]},
            r.a * k, r.at * k, r.b * k, r.bt * k};
  }
  return t;
}

constexpr std::array<NutationTerm, kNutationTerms> kTerms = maketerms();

constexpr bool multipliersfit() {
  for (const NutationRow& r : kNutationTable)
    for (int m : r.mult)
      if (m > kMaxMultiplier || m < -kMaxMultiplier) return false;
  return true;
}
static_assert(multipliersfit());

using trig::SinCos;

// sin and cos of m x for m = 0..kMaxMultiplier, each from the one before by
// the sum formula.
using Multiples = std::array<SinCos, kMaxMultiplier + 1>;

Multiples multiples(double x) {
  Multiples p;
  p[0] = {0.0, 1.0};
  p[1] = {std::sin(x), std::cos(x)};
  for (int m = 2; m <= kMaxMultiplier; ++m) p[m] = trig::sum(p[m - 1], p[1]);
  return p;
}

SinCos multiple(const Multiples& p, int m) {
  return m >= 0 ? p[m] : SinCos{-p[-m].s, p[-m].c};
}

// Fraction of whole revolutions of a rate of rev revolutions per century,
// in arcsec.
double revfraction(double rev, double t) {
  const double x = rev * t;
  return (x - std::trunc(x)) * kArcsecPerRev;
}

// Angle in arcsec reduced to [0, 2 pi) radians.
double arcsecmod(double arcsec) { return mod2pi(arcsec * kArcsecToRad); }

using mat3::apply;
using mat3::applytransposed;
using mat3::at;
using mat3::multiply;

// R3(-z) R2(theta) R3(-zeta) of the precession angles (rad).
Mat3 precmatrix(double zeta, double z, double theta) {
  const double cze = std::cos(zeta), sze = std::sin(zeta);
  const double cz = std::cos(z), sz = std::sin(z);
  const double cth = std::cos(theta), sth = std::sin(theta);
  Mat3 m{};
  at(m, 0, 0) = cze * cth * cz - sze * sz;
  at(m, 0, 1) = -sze * cth * cz - cze * sz;
  at(m, 0, 2) = -cz * sth;
  at(m, 1, 0) = cze * cth * sz + sze * cz;
  at(m, 1, 1) = cze * cz - sze * cth * sz;
  at(m, 1, 2) = -sz * sth;
  at(m, 2, 0) = cze * sth;
  at(m, 2, 1) = -sze * sth;
  at(m, 2, 2) = cth;
  return m;
}

// The closed four-term series (mode < 1 and no table terms asked for): the
// four largest terms of the 1980 series with the 1980 theory's own
// arguments of the node, 2 node, 2 (F + node) and 2 (F - D + node).
void nutatefourterm(Mat3& m, double t) {
  const double t2 = t * t, t3 = t2 * t;
  const double eps = arcsecmod(84381.448 - 46.815 * t);
  const double node = arcsecmod(450160.28 - 6962890.539 * t + 7.455 * t2 + 0.008 * t3);
  const double a2 = arcsecmod(900320.56 - 13925781.078 * t + 14.91 * t2 + 0.016 * t3);
  const double a3 = arcsecmod(1571878.314 + 3465128745.196 * t - 11.604 * t2 + 0.038 * t3);
  const double a4 = arcsecmod(259205542.54 * t - 572644.3 + 2.178 * t2);
  const double u = (-(17.1996 + .01742 * t) * std::sin(node) + (0.2062 + 2e-5 * t) * std::sin(a2) -
                    (1.3187 + 1.6e-4 * t) * std::sin(a4) - (0.2274 + 2e-5 * t) * std::sin(a3)) *
                   std::sin(eps) * kArcsecToRad;
  const double v = ((9.2025 + 8.9e-4 * t) * std::cos(node) - (.0895 - 5e-5 * t) * std::cos(a2) +
                    (0.5736 - 3.1e-4 * t) * std::cos(a4) + (0.0977 - 5e-5 * t) * std::cos(a3)) *
                   kArcsecToRad;
  m = {};
  at(m, 0, 0) = 1;
  at(m, 0, 2) = -u;
  at(m, 1, 1) = 1;
  at(m, 1, 2) = -v;
  at(m, 2, 0) = u;
  at(m, 2, 1) = v;
  at(m, 2, 2) = 1;
}

Vec3 unitradec(double ra, double dec) {
  const double cd = std::cos(dec);
  return {cd * std::cos(ra), cd * std::sin(ra), std::sin(dec)};
}

// Epoch (ds50) of the mean equinox: the start of the date's year for 1,
// 1950 January 0.0 for any other value (2, J2000, is handled by the callers).
double equinoxepoch(int yrofequinox, double ds50) {
  if (yrofequinox != 1) return 0.0;
  double day = 0;
  int year = 0;
  fyklok(ds50, &day, &year);
  return tcomps2utc(year, 0, 0, 0, 0, 0.0);
}

}  // namespace

// The Delaunay arguments are the polynomials of J. L. Simon, P. Bretagnon,
// J. Chapront, M. Chapront-Touze, G. Francou and J. Laskar, "Numerical
// expressions for precession formulae and mean elements for the Moon and the
// planets", Astronomy and Astrophysics 282, 663-683 (1994), as the IERS
// Conventions (2003) (D. D. McCarthy and G. Petit, IERS Technical Note 32,
// 2004) print them and ERFA's eraFal03 ... eraFaom03 evaluate them, but for
// four coefficients, which are this library's own and kept as they are so
// that its frames give the results they always have:
//   l'   constant 1287104.79528" (IERS 2003: 1287104.793048"), and T^3
//        coefficient -0.000136" (IERS 2003: +0.000136");
//   F    T^3 coefficient +0.001037" (IERS 2003: -0.001037");
//   node rate -6962890.2665" per century (IERS 2003: -6962890.5431").
// Against ERFA over 1950-2050 (1900-2100) they move l' by at most 2.3 mas
// (2.5), F by 0.26 mas (2.1) and the node by 138 mas (277); D and l agree
// to 0.0005 mas. They only feed the IAU 1980 nutation, whose own error
// against the observed nutation is of milliarcseconds: the node's difference
// moves the longitude term by at most 17.2" x 138 mas, 6e-11 rad, and the
// 106-term angles stay within 2.1e-10 rad (dpsi) and 1.0e-10 rad (deps) of
// ERFA's eraNut80 over 1950-2050 (which evaluates the series with its own
// 1980 arguments).
void fundargs(double t, double& d, double& f, double& l, double& lp, double& node) {
  const double t2 = t * t, t3 = t2 * t, t4 = t3 * t;
  l = (revfraction(1325, t) + 485868.24903600005 + 715923.2178 * t + 31.8792 * t2 +
       0.051635 * t3 - 0.0002447 * t4) *
      kArcsecToRad;
  lp = (revfraction(99, t) + 1287104.79528 + 1292581.0481 * t - 0.5532 * t2 - 0.000136 * t3 -
        0.00001149 * t4) *
       kArcsecToRad;
  f = (revfraction(1342, t) + 335779.526232 + 295262.8478 * t - 12.7512 * t2 + 0.001037 * t3 +
       0.00000417 * t4) *
      kArcsecToRad;
  d = (revfraction(1236, t) + 1072260.7036920001 + 1105601.209 * t - 6.3706 * t2 +
       0.006593 * t3 - 0.00003169 * t4) *
      kArcsecToRad;
  node = (450160.39803599997 - revfraction(5, t) - 482890.2665 * t + 7.4722 * t2 +
          0.007702 * t3 - 0.00005939 * t4) *
         kArcsecToRad;
}

void prec(Mat3& m, double t) {
  const double t2 = t * t, t3 = t2 * t;
  const double zeta = (2306.2181 * t + 0.30188 * t2 + 0.017998 * t3) * kArcsecToRad;
  const double z = (2306.2181 * t + 1.09468 * t2 + 0.018203 * t3) * kArcsecToRad;
  const double theta = (2004.3109 * t - 0.42665 * t2 - 0.041833 * t3) * kArcsecToRad;
  m = precmatrix(zeta, z, theta);
}

void precfull(Mat3& m, double t0, double t) {
  const double t02 = t0 * t0, t2 = t * t, t3 = t2 * t;
  const double rate = 2306.2181 + 1.39656 * t0 - 0.000139 * t02;
  const double zeta = (rate * t + (0.30188 - 0.000344 * t0) * t2 + 0.017998 * t3) * kArcsecToRad;
  const double z = (rate * t + (1.09468 + 0.000066 * t0) * t2 + 0.018203 * t3) * kArcsecToRad;
  const double theta = ((2004.3109 - 0.8533 * t0 - 0.000217 * t02) * t +
                        (-0.42665 - 0.000217 * t0) * t2 - 0.041833 * t3) *
                       kArcsecToRad;
  m = precmatrix(zeta, z, theta);
}

void nutationangles(int nterms, double t, double& dpsi, double& deps) {
  // Fewer than five terms asked for: the four largest. More than the table
  // holds: the whole table.
  const int n = nterms < 5 ? 4 : std::min(nterms, kNutationTerms);
  double d, f, l, lp, node;
  fundargs(t, d, f, l, lp, node);
  // Every argument is an integer combination of the five: its cosine and
  // sine come from the multiples of theirs, five sines and cosines in all.
  const Multiples args[5] = {multiples(l), multiples(lp), multiples(f), multiples(d),
                             multiples(node)};
  double sp = 0, se = 0;
  for (int i = n - 1; i >= 0; --i) {
    const NutationTerm& r = kTerms[i];
    SinCos e = multiple(args[0], r.mult[0]);
    for (int k = 1; k < 5; ++k) e = trig::sum(e, multiple(args[k], r.mult[k]));
    sp += (r.a + r.at * t) * e.s;
    se += (r.b + r.bt * t) * e.c;
  }
  dpsi = sp;
  deps = se;
}

void nutate(Mat3& m, int mode, int nterms, double t) {
  if (nterms < 1 && mode < 1) {
    nutatefourterm(m, t);
    return;
  }
  double dpsi, deps;
  nutationangles(nterms, t, dpsi, deps);
  const double t2 = t * t, t3 = t2 * t;
  const double eps =
      (84381.448 - 46.815 * t - 0.00059 * t2 + 0.001813 * t3) * kArcsecToRad + deps;
  const double phi = dpsi * std::sin(eps);
  const double cp = std::cos(phi), sp = std::sin(phi);
  const double ce = std::cos(deps), se = std::sin(deps);
  at(m, 0, 0) = cp;
  at(m, 0, 1) = -sp * se;
  at(m, 0, 2) = -sp * ce;
  at(m, 1, 0) = 0;
  at(m, 1, 1) = ce;
  at(m, 1, 2) = -se;
  at(m, 2, 0) = sp;
  at(m, 2, 1) = cp * se;
  at(m, 2, 2) = cp * ce;
}

void getpnmatrix(Mat3& m, int mode, int nterms, double t) {
  if (mode == 2) {
    prec(m, t);
    return;
  }
  if (mode == 3) {
    nutate(m, mode, nterms, t);
    return;
  }
  Mat3 p, n;
  prec(p, t);
  nutate(n, mode, nterms, t);
  m = multiply(n, p);
}

void computepnmatrix(Mat3& m, int nterms, double ds50a, double ds50b) {
  const double t0 = centryj2000(std::min(ds50a, ds50b));
  const double t1 = centryj2000(std::max(ds50a, ds50b));
  Mat3 p, n;
  precfull(p, t0, std::abs(ds50a - ds50b) / kDaysPerCentury);
  nutate(n, 1, nterms, t1);
  m = multiply(n, p);
}

void renorm(Vec3& out, const Vec3& v, const Vec3& ref) {
  const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const double rr = ref[0] * ref[0] + ref[1] * ref[1] + ref[2] * ref[2];
  // A zero vector (for instance the velocity of a position-only state) has
  // no direction to keep: it stays zero.
  if (vv == 0 || rr == 0) {
    out = {};
    return;
  }
  const double s = std::sqrt(rr / vv);
  out = {v[0] * s, v[1] * s, v[2] * s};
}

namespace {

// The state turned by m (by its transpose when transposed); mode 0 keeps the
// lengths of the state's vectors.
Posvelelts turned(const Mat3& m, bool transposed, int mode, const Posvelelts& in) {
  Posvelelts r;
  r.pos = transposed ? applytransposed(m, in.pos) : apply(m, in.pos);
  r.vel = transposed ? applytransposed(m, in.vel) : apply(m, in.vel);
  if (mode == 0) {
    renorm(r.pos, r.pos, in.pos);
    renorm(r.vel, r.vel, in.vel);
  }
  return r;
}

}  // namespace

void rotdate2j2k(Posvelelts& out, int mode, int nterms, double ds50, const Posvelelts& date) {
  Mat3 m;
  getpnmatrix(m, mode, nterms, centryj2000(ds50));
  out = turned(m, true, mode, date);
}

void rotj2k2date(int mode, int nterms, double ds50, const Posvelelts& j2k, Posvelelts& out,
                 Mat3& m) {
  getpnmatrix(m, mode, nterms, centryj2000(ds50));
  out = turned(m, false, mode, j2k);
}

void rotj2k2date(int mode, int nterms, double ds50, const Posvelelts& j2k, Posvelelts& out) {
  Mat3 m;
  rotj2k2date(mode, nterms, ds50, j2k, out, m);
}

void rotateteme(int nterms, double ds50from, double ds50to, const Vec3& pos, const Vec3& vel,
                Vec3& posout, Vec3& velout) {
  Posvelelts in, j2k, out;
  in.pos = pos;
  in.vel = vel;
  rotdate2j2k(j2k, 1, nterms, ds50from, in);
  rotj2k2date(1, nterms, ds50to, j2k, out);
  posout = out.pos;
  velout = out.vel;
}

void computeradec(const Vec3& v, double& ra, double& dec) {
  const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (r == 0) {
    ra = 0;
    dec = 0;
    return;
  }
  ra = actan(v[1], v[0]);
  dec = std::asin(std::clamp(v[2] / r, -1.0, 1.0));
}

void rotradec_date2eqnx(int nterms, int yrofequinox, double ds50, double ra, double dec,
                        double& raout, double& decout) {
  Posvelelts date, j2k;
  date.pos = unitradec(ra, dec);
  rotdate2j2k(j2k, 1, nterms, ds50, date);
  Vec3 v = j2k.pos;
  if (yrofequinox != 2) {
    Mat3 p;
    getpnmatrix(p, 2, nterms, centryj2000(equinoxepoch(yrofequinox, ds50)));
    v = apply(p, v);
  }
  computeradec(v, raout, decout);
}

void rotradec_eqnx2date(int nterms, int yrofequinox, double ds50, double ra, double dec,
                        double& raout, double& decout) {
  Posvelelts j2k, date;
  j2k.pos = unitradec(ra, dec);
  if (yrofequinox != 2) {
    Mat3 p;
    getpnmatrix(p, 2, nterms, centryj2000(equinoxepoch(yrofequinox, ds50)));
    j2k.pos = applytransposed(p, j2k.pos);
  }
  rotj2k2date(1, nterms, ds50, j2k, date);
  computeradec(date.pos, raout, decout);
}

void rotobs(int nterms, int direction, double ds50a, double ra, double dec, double ds50b,
            double& raout, double& decout) {
  raout = 0;
  decout = 0;
  if (direction != 1 && direction != 2) return;
  double t0, t, t1;
  if (direction == 1) {
    t0 = centryj2000(ds50b);
    t = (ds50a - ds50b) / kDaysPerCentury;
    t1 = centryj2000(ds50a);
  } else {
    t0 = centryj2000(ds50a);
    t = (ds50b - ds50a) / kDaysPerCentury;
    t1 = centryj2000(ds50b);
  }
  Mat3 p, n;
  precfull(p, t0, t);
  nutate(n, 1, nterms, t1);
  const Mat3 m = multiply(n, p);
  const Vec3 u = unitradec(ra, dec);
  computeradec(direction == 1 ? applytransposed(m, u) : apply(m, u), raout, decout);
}

}  // namespace corvane
