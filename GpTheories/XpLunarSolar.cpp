// Third-body (sun and moon) rates and periodic displacements of the SGP4-XP
// mean elements: averaged closed forms, their short-period counterparts, and
// Gauss's equations with the full accelerations for long-period orbits.
//
// The averaged rates (pert3) are the third-body potential expanded in
// Legendre polynomials of a / r (r the body's distance), averaged over the
// satellite's mean anomaly with the body fixed, and written in the body's
// direction cosines A, B, C on the perifocal axes P, Q, W with the factor
// F = n mu (a / r)^3: the quadrupole (F) terms are those of G. E. Cook,
// "Luni-solar perturbations of the orbit of an earth satellite",
// Geophysical Journal of the Royal Astronomical Society 6 (1962) 271-291
// (his K is F); the octupole (F2 = F a / r) terms are the next term of the
// same expansion in the same variables. perod3 holds the short-period
// displacements of both in the eccentric anomaly, and lsrate Gauss's
// equations in radial, transverse and normal components.
//
// Truncation, measured: lsdotz against the mean over the mean anomaly (4000
// points) of lsrate's rates (the full acceleration), eccentricities 0-0.7,
// random orientations, the largest difference of words 1-5 over the largest
// rate. Moon at 60.27 ER: 6e-4 at a = 1.05 ER, 2e-3 at 1.5, 4e-3 at 2,
// 3e-2 at 4.16 (Molniya), 8e-2 at 6.61 (geostationary), 0.12 at 10, 0.32 at
// 15 ER (the next term, about 2-6 (a / r)^2). Sun at 23455 ER: below 3.3e-7
// up to geostationary, 2.5e-6 at 15 ER.
#include "XpLunarSolar.hpp"

#include <cmath>

#include "ElsetConversion.hpp"
#include "hestal.h"
#include "ulmeth.h"

namespace pelorin {

namespace {

struct Perifocal {
  Vec3 p, q, w;
};

Perifocal perifocal(const Keplerianelts& k) {
  const double cw = std::cos(k.omega), sw = std::sin(k.omega);
  const double ci = std::cos(k.incli), si = std::sin(k.incli);
  const double cn = std::cos(k.node), sn = std::sin(k.node);
  Perifocal f;
  f.p = {cw * cn - sw * sn * ci, cw * sn + sw * cn * ci, sw * si};
  f.q = {-sw * cn - cw * sn * ci, -sw * sn + cw * cn * ci, cw * si};
  f.w = {sn * si, -cn * si, ci};
  return f;
}

double dot(const Vec3& x, const Vec3& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; }

Lsbody bodyterms(const Perifocal& pf, const Vec3& unit, double dist, double mu, double a, double n) {
  Lsbody b;
  b.a = dot(unit, pf.p);
  b.b = dot(unit, pf.q);
  b.c = dot(unit, pf.w);
  const double ratio = a / dist;
  b.f = n * mu * ratio * ratio * ratio;
  b.f2 = b.f * ratio;
  return b;
}

// Mean over the mean anomaly of the periodic mean motion of word 0 of perod3
// as its series stand: only their cos E terms survive the weight 1 - e cos E
// of dM/dE, each giving -e/2 of its coefficient.
double meanperiodicn(double e, double f, double f2, double a, double b) {
  const double e2 = e * e, a2 = a * a, bq = b * b;
  return -1.5 * f * e2 * (3.0 * a2 - 1.0) +
         0.5625 * f2 * e * a *
             ((4.0 * e2 + 1.0) * 5.0 * (a2 - 3.0 * bq) + (11.0 * e2 + 4.0) * (5.0 * bq - 1.0));
}

}  // namespace

void getlsparams(const Keplerianelts& kep, double n, const Lsdata& ls, Lsbody& sun, Lsbody& moon) {
  const Perifocal pf = perifocal(kep);
  sun = bodyterms(pf, ls.sununit, ls.sundist, kSunMassRatio, kep.a, n);
  moon = bodyterms(pf, ls.moonunit, ls.moondist, kMoonMassRatio, kep.a, n);
}

void pert3(Xprates& rates, const Keplerianelts& kep, double f, double f2, double a, double b, double c) {
  const double e = kep.e, e2 = e * e;
  const double b2 = 1.0 - e2, bb = std::sqrt(b2);
  const double sw = std::sin(kep.omega), cw = std::cos(kep.omega);
  const double si = std::sin(kep.incli), ci = std::cos(kep.incli);
  const double a2 = a * a, bq = b * b;

  rates[XPR_NDOT] = 0.0;
  rates[XPR_EDOT] = -7.5 * e * bb * f * a * b -
                    0.9375 * bb * f2 * b * (3.0 * e2 + 4.0 - 5.0 * (6.0 * e2 + 1.0) * a2 - 5.0 * b2 * bq);
  const double h1 = 1.5 * f * c / bb;
  const double h2 = 0.9375 * e * f2 * c / bb;
  rates[XPR_IDOT] = h1 * (a * cw * (4.0 * e2 + 1.0) - b * sw * b2) +
                    h2 * ((3.0 * e2 + 4.0) * cw + 10.0 * a * b * b2 * sw - 5.0 * bq * b2 * cw -
                          5.0 * (4.0 * e2 + 3.0) * a2 * cw);
  rates[XPR_SINODE] = h1 * (b * cw * b2 + a * sw * (4.0 * e2 + 1.0)) -
                      h2 * (10.0 * a * b * b2 * cw + 5.0 * bq * b2 * sw - (3.0 * e2 + 4.0) * sw +
                            5.0 * (4.0 * e2 + 3.0) * a2 * sw);
  const double t = 1.5 * bb * e * f * (4.0 * a2 - bq - 1.0) -
                   0.9375 * bb * f2 * a *
                       (5.0 * bq * (1.0 - 3.0 * e2) - (9.0 * e2 + 4.0) + 5.0 * a2 * (4.0 * e2 + 1.0));
  rates[XPR_EVARPI] = e * si * rates[XPR_SINODE] / (1.0 + ci) + t;
  rates[XPR_LDOT] = t * e / (1.0 + bb) +
                    1.875 * e * f2 * a * (5.0 * (4.0 * e2 + 3.0) * a2 + 15.0 * bq * b2 - 3.0 * (3.0 * e2 + 4.0)) -
                    3.0 * f * ((4.0 * e2 + 1.0) * a2 + b2 * bq - (e2 + 2.0 / 3.0)) + si * rates[XPR_SINODE] / (1.0 + ci);
}

void perod3(Xprates& disp, const Keplerianelts& kep, double n, double F, double F2, double A, double B, double C,
            double E) {
  const double e = kep.e, e2 = e * e, e4 = e2 * e2;
  const double b2 = 1.0 - e2, b = std::sqrt(b2);
  const double A2 = A * A, B2 = B * B;
  const double D = A2 - B2;
  const double sE = std::sin(E), cE = std::cos(E);
  const double s2E = std::sin(2.0 * E), c2E = std::cos(2.0 * E);
  const double s3E = std::sin(3.0 * E), c3E = std::cos(3.0 * E);
  const double s4E = std::sin(4.0 * E), c4E = std::cos(4.0 * E);
  const double f = F / n, g = F2 / n;
  const double sw = std::sin(kep.omega), cw = std::cos(kep.omega);
  const double si = std::sin(kep.incli), ci = std::cos(kep.incli);

  // The octupole (F2) terms below integrate their instantaneous rates: the
  // derivative of each displacement over the mean anomaly equals the rate of
  // the full third-body acceleration less its average, to the order of the
  // terms left out. That fixes five coefficients against the usual printed
  // form: k10 with B^2; in P2 (k19 + 5) at c2E and k33 k30 at cE; in the
  // eccentricity word no k24 at s2E and no k17 at the e A cE term; and 3 k20
  // ahead of the octupole mean-longitude terms.

  // The periodic mean motion is taken with zero orbit mean: the mean motion
  // of the integrated elements is then the orbit mean of the osculating one,
  // which stays constant as the bodies move (the averaged potential does not
  // depend on the mean anomaly), and the mean longitude advances with it. A
  // mean left in the periodic term would follow the bodies' directions and
  // make the mean longitude drift off the output state.

  // Auxiliary terms.
  const double k1 = 5.0 * B2;
  const double k2 = 5.0 * B2 - 3.0;
  const double k3 = 5.0 * B2 - 1.0;
  const double k4 = 3.0 * A2;
  const double k5 = 3.0 * B2;
  const double k6 = 5.0 * (3.0 * A2 - B2);
  const double k7 = 5.0 * (A2 - 3.0 * B2);
  const double k8 = 4.0 * e2;
  const double k9 = 4.0 * e2 + 3.0;
  const double k10 = 10.0 * A2 + 1.0 - 5.0 * B2;
  const double k11 = 3.0 * e2;
  const double k12 = 5.0 * A2;
  const double k13 = 3.0 * e2 + 4.0;
  const double k14 = 10.0 * e2 * B2;
  const double k15 = 20.0 * e4 * A2;
  const double k16 = 11.0 * e2;
  const double k17 = 4.0 * e2 + 1.0;
  const double k18 = k6 + k2 * e2;
  const double k19 = 2.0 * e2;
  const double k20 = 1.5 * g;
  const double k21 = e / 4.0;
  const double k22 = 5.0 * e2;
  const double k23 = 2.0 * e2 + 1.0;
  const double k24 = 15.0 * e2 * B2;
  const double k25 = 5.0 * e2 * B2;
  const double k26 = 10.0 * B2;
  const double k27 = B / 4.0;
  const double k28 = e / 12.0;
  const double k29 = 15.0 * A2;
  const double k30 = 5.0 * D;
  const double k31 = e2 * k3 + k30;
  const double k32 = e / 32.0;
  const double k33 = 6.0 * e2 + 1.0;
  const double k34 = e2 + 1.0;
  const double k35 = b * e / 8.0;
  const double k36 = 3.0 * k3;
  const double k37 = f * C / b;
  const double k38 = 1.5 * f * C / b;
  const double k39 = sw * A;
  const double k40 = sw * B * b2;
  const double k41 = cw * A;
  const double k42 = e2 + 2.75;
  const double k43 = 0.75 * b;
  const double k44 = 5.0 * e * cE - k34 * c2E + (e / 3.0) * c3E;
  const double k45 = 1.5 * g * C / b;
  const double k46 = cw * B * b2;
  const double k47 = 100.0 * e2 * A2;
  const double k48 = 15.0 * B2;

  const double P1 = (-0.625 * e * k3 * k13 - 3.125 * e * D * k9) * e * sE +
                    ((5.25 * e2 + 1.0 + 0.75 * e4) * k3 + (5.25 * e2 + 0.75 + e4) * k30) * sE +
                    (-0.25 * e * k3 * k9 - 1.25 * e * D * k13) * s2E +
                    ((k11 + 1.0) * k30 + (e4 + k11) * k3) * s3E / 12.0 - k32 * k31 * s4E +
                    2.5 * b * A * B * ((e2 + 2.5) * e * c2E - k33 * cE - k23 * c3E / 3.0 + 0.125 * e * c4E);

  const double P2 = (k30 * (k19 + 5.0) + (e2 + 6.0) * k3) * k35 * c2E - (k3 * k13 + k33 * k30) * b * cE / 4.0 -
                    (k23 * k30 + k36 * e2) * b * c3E / 12.0 + k32 * b * k31 * c4E +
                    10.0 * A * B * b2 *
                        (k34 * sE / 4.0 - 0.625 * e * e * sE + k21 * s2E - k34 * s3E / 12.0 + k32 * s4E);

  const double P3 = ((k23 * k39 - k46) * 0.75 * s2E - (k27 * cw * b2 + k42 * k39) * 3.0 * e * sE -
                     (k39 - k46) * k21 * s3E + (k41 + sw * B) * k43 * k44) *
                        k37 +
                    (k46 + k39 * k17) * k38 * e * sE;

  const double P4 = (cw * P2 + sw * P1) * k45;

  const double P5 = ((0.75 * A * B / b) * (k34 * e * c2E + (6.0 - k16) * cE - (2.0 - e2) * c3E / 3.0) +
                     (0.75 * B2 - 3.75 * A2 + 1.0 - (k4 - 1.0) * e2) * sE + (k5 - 1.0) * k21 * s2E -
                     (B2 - A2) * s3E / 4.0) *
                        f * b +
                    1.5 * (4.0 * A2 - B2 - 1.0) * f * e * b * e * sE;

  const double P6 =
      (((k12 - e2 - k48 + k25) / 32.0) * s4E + (20.0 * e2 * A2 - 36.0 - k16 + 65.0 * A2 - k48 - k25) * k21 * sE +
       (45.0 * e2 + 20.0 - 25.0 * A2 - k47 - 25.0 * B2 + 75.0 * e2 * B2) * e * sE / 8.0 +
       (7.0 * e2 + 1.0 - k12 - k22 * A2 + k26 - 20.0 * e2 * B2) * s2E / 4.0 +
       (-e2 - k12 + k48 + k25) * k28 * s3E) *
          k20 * b * A +
      (-(k24 + 65.0 * A2 + k16 - 4.0 - k47 - k48) * k21 * cE -
       (2.0 - k22 - 4.0 * e4 - 25.0 * A2 + 40.0 * e2 * A2 + k15 + k1 - k25) * c2E / 8.0 -
       (k11 - k29 + k1 - k25) * k28 * c3E - (k29 - e2 - 10.0 * e2 * A2 - k1 + k25) * c4E / 32.0) *
          k20 * B;

  disp[0] = -3.0 * F *
                (1.5 * A * B * b * s2E - 3.0 * A * B * e * b * sE - (k4 - 1.0) * e * cE +
                 (3.0 * D + (k5 - 1.0) * e2) * c2E / 4.0) -
            (1.125 * F2 / b) *
                ((k11 - 4.0 + e4 + k12 + 15.0 * e2 * A2 + k1 - k14 + 5.0 * e4 * B2 - k15) * B * sE +
                 4.0 * e * B * b2 * (1.0 - k12) * s2E + B * b2 * k18 * s3E / 3.0 +
                 (k17 * k7 + (k16 + 4.0) * k3) * A * b * cE - 2.0 * b * e * A * ((e2 + 2.0) * k3 + k7) * c2E +
                 b * A * (k11 * k3 + k7) * c3E / 3.0) -
            meanperiodicn(e, F, F2, A, B);

  disp[1] = (3.0 * (A2 - k1 + 4.0 / 3.0) * cE + (6.0 * B2 - k4 - 1.0) * e * c2E - (B2 - A2) * c3E) * b2 * f / 4.0 +
            2.25 * f * b * A * B * ((k11 + 2.0) * sE - e * s2E + ((2.0 - e2) / 9.0) * s3E) -
            7.5 * f * e * b * A * B * e * sE -
            k20 * b *
                (k28 * B * (3.0 * k6 - (e2 + 3.0) * k10 + 3.0 - k11 + k29 - k26 + k25) * s3E +
                 (8.0 * e2 - 1.0 - 10.0 * A2 + k1 - 25.0 * e2 * A2 - k25) * k27 * s2E +
                 (k7 / 2.0 - 2.0 * k3) * e * b * A * cE - (k23 * k7 - (k11 + 2.0) * k3) * b * A * c2E / 8.0 +
                 b * e * A * k7 * c3E / 6.0 - b * A * (k7 + e2 * k3) * c4E / 32.0 +
                 0.625 * (k13 * k10 - k6 * k9) * B * e * sE +
                 k21 * B * (-24.0 - k8 + 90.0 * A2 + 50.0 * e2 * A2 + k26 - k14) * sE +
                 (k10 * e2 - k6) * B * s4E / 32.0);

  disp[2] = ((k23 * k41 + k40) * 0.75 * s2E - (k42 * k41 - k27 * sw * b2) * 3.0 * e * sE -
             (k40 + k41) * k21 * s3E + (cw * B - k39) * k43 * k44) *
                k37 +
            (k17 * A * cw - k40) * k38 * e * sE + (P1 * cw - sw * P2) * k45;

  disp[4] = P3 + P4;

  disp[3] = e * si * (P3 + P4) / (1.0 + ci) + P5 + P6;

  disp[5] =
      -5.25 * f * (k17 * A2 + B2 * b2 - (e2 + 2.0 / 3.0)) * e * sE -
      7.0 * f *
          ((k23 * A2 - B2 * b2 - e2) * 0.375 * s2E - (0.25 * B2 * b2 + A2 * k42 - 0.25 * e2 - 1.0) * 1.5 * e * sE -
           (k4 - k5 * b2 - e2) * (e / 24.0) * s3E + k43 * A * B * k44) +
      P5 * e / (1.0 + b) + si * (P3 + P4) / (1.0 + ci) + P6 * e / (1.0 + b) -
      3.0 * k20 *
          (b * e * B * k18 * c4E / 32.0 + (A / 4.0) * ((21.0 * e2 + 4.0 + 3.0 * e4) * k36 + (21.0 * e2 + 3.0 + 4.0 * e4) * k7) * sE -
           0.625 * (k7 * k9 + k36 * k13) * e * A * e * sE - (k7 * k13 + k9 * k36) * k21 * A * s2E +
           ((k11 + 1.0) * k7 + (e4 + k11) * k36) * A * s3E / 12.0 - k32 * A * (k36 * e2 + k7) * s4E -
           (k33 * k6 + k13 * k2) * b * B * cE / 4.0 + k35 * B * ((k19 + 5.0) * k6 + (e2 + 6.0) * k2) * c2E -
           (k23 * k6 + 3.0 * e2 * k2) * b * B * c3E / 12.0);
}

void lsdotz(Xprates& rates, const Keplerianelts& kep, double n, const Lsdata& ls) {
  Lsbody sun, moon;
  getlsparams(kep, n, ls, sun, moon);
  Xprates rs{}, rm{};
  pert3(rs, kep, sun.f, sun.f2, sun.a, sun.b, sun.c);
  pert3(rm, kep, moon.f, moon.f2, moon.a, moon.b, moon.c);
  for (int k = 0; k < 6; ++k) rates[k] = rs[k] + rm[k];
}

void lsper(Xprates& disp, const Keplerianelts& kep, double n, const Lsdata& ls, double E) {
  Lsbody sun, moon;
  getlsparams(kep, n, ls, sun, moon);
  Xprates ds{}, dm{};
  perod3(ds, kep, n, sun.f, sun.f2, sun.a, sun.b, sun.c, E);
  perod3(dm, kep, n, moon.f, moon.f2, moon.a, moon.b, moon.c, E);
  for (int k = 0; k < 6; ++k) disp[k] = ds[k] + dm[k];
}

void frsn(Vec3& out, const std::array<Vec3, 3>& dirs, const Vec3& acc) {
  const double ke2 = egm96.ke * egm96.ke;
  for (int k = 0; k < 3; ++k) {
    double u[3];
    unitvec(dirs[k].data(), u);
    out[k] = (u[0] * acc[0] + u[1] * acc[1] + u[2] * acc[2]) * ke2;
  }
}

void lsrate(Xprates& rates, const Keplerianelts& kep, double n, const Lsdata& ls) {
  corvane::Posvelelts pv;
  corvane::kep2pv(pv, kep, egm96.ke);
  corvane::Derivedterms dt;
  corvane::getderivedterms(dt, kep);
  corvane::pv2derivedterms(pv, dt);
  const double r = dt.r;
  // The argument of latitude straight from the position and the orbit's
  // node line: the derived terms form it as true anomaly plus perigee, and
  // both are undefined for an exactly circular orbit (their sum then comes
  // out of rounding noise).
  const double cn = std::cos(kep.node), sn = std::sin(kep.node), cin = std::cos(kep.incli);
  const double u = mod2pi(std::atan2(pv.pos[0] * (-cin * sn) + pv.pos[1] * (cin * cn) + pv.pos[2] * std::sin(kep.incli),
                                     pv.pos[0] * cn + pv.pos[1] * sn));

  // Third-body acceleration relative to the Earth (Earth's parameter 1).
  Vec3 acc{};
  const auto addbody = [&](const Vec3& unit, double dist, double mu) {
    const Vec3 rb = {unit[0] * dist, unit[1] * dist, unit[2] * dist};
    const Vec3 d = {rb[0] - pv.pos[0], rb[1] - pv.pos[1], rb[2] - pv.pos[2]};
    const double dd = std::sqrt(dot(d, d));
    const double rr = std::sqrt(dot(rb, rb));
    const double d3 = dd * dd * dd, r3 = rr * rr * rr;
    for (int k = 0; k < 3; ++k) acc[k] += mu * (d[k] / d3 - rb[k] / r3);
  };
  addbody(ls.moonunit, ls.moondist, kMoonMassRatio);
  addbody(ls.sununit, ls.sundist, kSunMassRatio);

  const corvane::Rows3 rows = corvane::pv2uuvw(pv);
  Vec3 rsn{};
  frsn(rsn, rows, acc);
  const double R = rsn[0], S = rsn[1], N = rsn[2];

  const double a = kep.a, e = kep.e;
  const double nu = u - kep.omega;
  const double p = a * (1.0 - e * e), b = std::sqrt(1.0 - e * e);
  const double snu = std::sin(nu), cnu = std::cos(nu);
  const double si = std::sin(kep.incli), ci = std::cos(kep.incli);
  rates[XPR_NDOT] = -(3.0 / (a * b)) * (R * e * snu + (p / r) * S);
  rates[XPR_EDOT] = (b / (a * n)) * (((r + p) * cnu + e * r) * S / p + R * snu);
  rates[XPR_IDOT] = r * std::cos(u) * N / (b * a * a * n);
  rates[XPR_SINODE] = r * std::sin(u) * N / (b * a * a * n);
  const double tw = (b / (a * n)) * (snu * (r + p) * S / p - cnu * R);
  rates[XPR_EVARPI] = e * si * rates[XPR_SINODE] / (1.0 + ci) + tw;
  rates[XPR_LDOT] = si * rates[XPR_SINODE] / (1.0 + ci) + e * tw / (1.0 + b) - 2.0 * r * R / (a * a * n);
}

}  // namespace pelorin
