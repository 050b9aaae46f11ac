// Zonal (J2..J5) and resonant tesseral rates of the SGP4-XP mean elements.
// Both always use the EGM-96 constants, whatever the current model: F. G.
// Lemoine et al., "The development of the joint NASA GSFC and the National
// Imagery and Mapping Agency (NIMA) geopotential model EGM96", NASA/TP-1998-
// 206861 (1998). The tesseral rates are Lagrange's equations for each term
// (l, m, p, q) of the potential in Kepler elements, W. M. Kaula, Theory of
// Satellite Geodesy, Blaisdell, Waltham, Massachusetts (1966).
#include "XpGeopot.hpp"

#include <algorithm>
#include <cmath>

#include "ElsetConversion.hpp"
#include "XpResonance.hpp"
#include "ulmeth.h"

namespace pelorin {

// Unnormalised from the EGM-96 fully normalised coefficients by
// sqrt((2 - d_m0)(2l + 1)(l - m)!/(l + m)!).
const std::array<double, 23> cnm = {
    0.0,
    -0.0010826266835531513,  // (2, 0)
    -2.414000000001367e-10,  // (2, 1)
    1.574460374564035e-06,   // (2, 2)
    2.5326564853322355e-06,  // (3, 0)
    2.1926385291685853e-06,  // (3, 1)
    3.0898920688051086e-07,  // (3, 2)
    1.0054877806438434e-07,  // (3, 3)
    1.619621591367e-06,      // (4, 0)
    -5.087993604038327e-07,  // (4, 1)
    7.841758598437623e-08,   // (4, 2)
    5.9209940262913216e-08,  // (4, 3)
    -3.984074117662744e-09,  // (4, 4)
    2.2729608286869828e-07,  // (5, 0)
    -5.318030150076027e-08,  // (5, 1)
    1.0558716839089794e-07,  // (5, 2)
    -1.4930063749228752e-08, // (5, 3)
    -2.299300290126956e-09,  // (5, 4)
    4.3082246205179045e-10,  // (5, 5)
    -5.406812391070849e-07,  // (6, 0)
    -5.986566986530373e-08,  // (6, 1)
    5.9929123854364915e-09,  // (6, 2)
    1.1854207265131589e-09,  // (6, 3)
};

// Paired with cnm by the same index, so entry k of both arrays belongs to one (l, m); every zonal
// entry (m = 0) is zero.
const std::array<double, 23> snm = {
    0.0,
    0.0,                     // (2, 0)
    1.5431000000044758e-09,  // (2, 1)
    -9.03803806638557e-07,   // (2, 2)
    0.0,                     // (3, 0)
    2.6842489029677887e-07,  // (3, 1)
    -2.1143761243734292e-07, // (3, 2)
    1.972225590059065e-07,   // (3, 3)
    0.0,                     // (4, 0)
    -4.491448728393361e-07,  // (4, 1)
    1.4817786829561232e-07,  // (4, 2)
    -1.2007766763362668e-08, // (4, 3)
    6.525714253704298e-09,   // (4, 4)
    0.0,                     // (5, 0)
    -8.085869476607295e-08,  // (5, 1)
    -5.2329193621634195e-08, // (5, 2)
    -7.097342368895374e-09,  // (5, 3)
    3.8671233585093787e-10,  // (5, 4)
    -1.6481826262807411e-09, // (5, 5)
    0.0,                     // (6, 0)
    2.0684117508018353e-08,  // (6, 1)
    -4.649303570821411e-08,  // (6, 2)
    1.8716368503814076e-10,  // (6, 3)
};

// Evaluates the term's angle psi, turns the C/S pair into an angular factor a and its
// psi-derivative b, and adds each element rate scaled by n (1/a)^l, the inclination function f and
// eccentricity function g (df, dg their derivatives in i and e).
void szraterm(const Termrecord& tr, int32_t l, int32_t m, int32_t p, int32_t q, double c, double s,
              double theta, int32_t parity, double f, double g, double df, double dg, Elemrates& sums) {
  const int32_t lp = l - 2 * p;
  const int32_t lpq = l - 2 * p + q;
  // Example: l = 2, m = 2, p = 0, q = 0 gives lp = 2 and lpq = 2, so psi = 2 omega + 2 M + 2 (node
  // - theta).
  const double psi = lp * tr.omega + lpq * tr.ma + m * (tr.node - theta);
  const double cp = std::cos(psi), sp = std::sin(psi);
  double a, b;  // angular factor and its derivative with respect to psi
  // Even l - m pairs C with cos psi and S with sin psi, odd l - m the other way round; in both
  // branches b is exactly d a / d psi.
  if (parity == 0) {
    a = c * cp + s * sp;
    b = s * cp - c * sp;
  } else {
    a = c * sp - s * cp;
    b = c * cp + s * sp;
  }
  // Higher degrees fall off as (1/a)^l; for example a = 2 and l = 3 give n/8.
  const double nr = tr.n * std::pow(1.0 / tr.a, l);
  // The element rates divide by e and sin i; in the combinations the
  // integrator reads (e (domega + dnode), sin i dnode, domega + dM + dnode)
  // these singular parts cancel, so an exactly circular or equatorial orbit
  // takes both at a floor of 1e-12 and gets the finite limit instead of 0/0.
  const double e = std::max(tr.e, 1e-12);
  // eta uses the unfloored e, so only the divisions see the 1e-12 floor.
  const double eta = std::sqrt(1.0 - tr.e * tr.e);
  const double si = std::max(std::sin(tr.incli), 1e-12), ci = std::cos(tr.incli);
  // Order of the sums follows Elemrates: a, e, i, node, omega, M rates; the first three come from
  // b (the psi-derivative), the last three from a.
  sums[0] += 2.0 * tr.a * nr * f * g * lpq * b;
  sums[1] += (lpq * eta - lp) * nr * f * g * eta * b / e;
  sums[2] += (lp * ci - m) * nr * f * g * b / (si * eta);
  sums[3] += nr * df * g * a / (si * eta);
  sums[4] += nr * a * (f * eta * dg / e - ci * df * g / (si * eta));
  sums[5] += nr * f * a * (2.0 * (l + 1) * g - eta * eta * dg / e);
}

// The sums are cleared first, so each call yields the contribution of one (l, m) row alone; tesral
// accumulates the rows itself.
void harms(Elemrates& sums, double theta, const Termrecord& tr, const Srezxp& tables, int32_t l, int32_t m,
           int32_t csindex, int32_t count, const int32_t* p, const int32_t* q) {
  sums.fill(0.0);
  const double c = cnm[csindex], s = snm[csindex];
  // With l >= m this is 0 or 1, the parity szraterm expects.
  const int32_t parity = (l - m) % 2;
  for (int32_t k = 0; k < count; ++k) {
    // f and dfdi are indexed by (l, m, p), g and dgde by (l, p, q), so terms sharing p reuse the
    // same inclination function.
    const int32_t fa = residx(l, m, p[k]);
    const int32_t ga = residx(l, p[k], q[k]);
    szraterm(tr, l, m, p[k], q[k], c, s, theta, parity, tables.f[fa], tables.g[ga], tables.dfdi[fa],
             tables.dgde[ga], sums);
  }
}

// Sums every resonant row chosen by the stored resonance type into six element rates, then folds
// them into the rate combinations the integrator reads; with no rows the rates stay zero.
void tesral(Xprates& rates, const Keplerianelts& kep, double theta, const Srezxp& tables) {
  rates.fill(0.0);
  Termrecord tr;
  tr.a = kep.a;
  tr.e = kep.e;
  tr.incli = kep.incli;
  tr.node = kep.node;
  tr.omega = kep.omega;
  tr.ma = kep.ma;
  // Mean motion is derived from a with the EGM-96 ke, not taken from kep, so the rates match the
  // model's own a-n relation.
  tr.n = corvane::a2n(kep.a, egm96.ke);
  Elemrates total{};
  const Resrows rr = resonancerows(tables.restype);
  if (rr.count == 0) return;
  for (int32_t r = 0; r < rr.count; ++r) {
    const Resrow& row = rr.rows[r];
    Elemrates sums{};
    // csindex = l(l + 1)/2 - 2 + m: (2, 2) gives 3 - 2 + 2 = 3, the (2, 2) entry; (6, 3) gives 21
    // - 2 + 3 = 22, the last.
    harms(sums, theta, tr, tables, row.l, row.m, row.l * (row.l + 1) / 2 - 2 + row.m, row.count, row.p.data(),
          row.q.data());
    for (int32_t k = 0; k < 6; ++k) total[k] += sums[k];
  }
  // From n proportional to a^-3/2, dn/dt = -(3/2)(n/a) da/dt.
  rates[XPR_NDOT] = -(1.5 * tr.n / tr.a) * total[0];
  rates[XPR_EDOT] = total[1];
  rates[XPR_IDOT] = total[2];
  // total[3], total[4] and total[5] are the node, omega and M rates, so these three lines form
  // e(domega + dnode), sin i dnode and dnode + domega + dM.
  rates[XPR_EVARPI] = tr.e * (total[3] + total[4]);
  rates[XPR_SINODE] = std::sin(tr.incli) * total[3];
  rates[XPR_LDOT] = total[4] + total[5] + total[3];
}

// Closed-form secular and long-period zonal rates from J2, J2 squared, J3, J4 and J5, written in
// powers of 1/p with p the semi-latus rectum and n supplied by the caller; it fills the same six
// combinations as tesral so Derivs can add the two.
void gdotz(Xprates& rates, const Keplerianelts& kep, double n) {
  const double a = kep.a, e = kep.e, w = kep.omega;
  const double s = std::sin(kep.incli), c = std::cos(kep.incli), s2i = std::sin(2.0 * kep.incli);
  const double e2 = e * e, e3 = e2 * e;
  const double b2 = 1.0 - e2, b = std::sqrt(b2);
  const double sw = std::sin(w), cw = std::cos(w);
  const double s2w = std::sin(2.0 * w), c2w = std::cos(2.0 * w);
  const double s3w = std::sin(3.0 * w), c3w = std::cos(3.0 * w);
  const double c4w = std::cos(4.0 * w);
  // Example: a = 1.2 and e = 0.1 give p = 1.2 * 0.99 = 1.188.
  const double p = a * b2;
  const double j2 = egm96.j2, j3 = egm96.j3, j4 = egm96.j4, j5 = egm96.j5;
  const double s_2 = s * s, s_4 = s_2 * s_2, c_2 = c * c, c_4 = c_2 * c_2;
  const double p2 = p * p, p3 = p2 * p, p4 = p2 * p2, p5 = p4 * p;

  // 1-2: J5 factors and terms.
  const double k5 = j5 * n / p5;
  // At i = 0 (c = 1), a5 = (15/128) * 8 * k5 = 0.9375 k5, while b5's polynomial 9 - 10 + 1
  // vanishes, so b5 = 0.
  const double a5 = (15.0 / 128.0) * (21.0 * c_4 - 14.0 * c_2 + 1.0) * k5;
  const double b5 = -(105.0 / 256.0) * (9.0 * c_4 - 10.0 * c_2 + 1.0) * k5;
  const double t1 = s * a5;
  const double t2 = 4.0 * s * a5 * sw;
  const double t3 = (41.0 * e + 18.0 * e3) * s * a5 * sw;
  const double t4 = b5 * e * s * (2.0 * e2 + 1.0) * s3w;

  // 3: inclination polynomials and the J2, J2^2, J3, J4 factors.
  const double g14 = 14.0 - 15.0 * s_2;
  const double g4 = 4.0 - 5.0 * s_2;
  const double g6 = 6.0 - 7.0 * s_2;
  const double h = 1.0 - 1.5 * s_2;
  const double k3 = 0.375 * n * j3 / p3;
  const double k22 = 1.5 * n * j2 * j2 / p4;
  const double k4 = n * j4 / p4;
  // Equals k22 / 1.5; both forms appear in the expressions below.
  const double j22p4 = n * j2 * j2 / p4;

  // The zonal terms here leave the mean motion unchanged.
  rates[XPR_NDOT] = 0.0;

  rates[XPR_EDOT] = -(3.0 / 32.0) * j22p4 * s_2 * g14 * e * b2 * s2w - k3 * s * g4 * b2 * cw -
                    (15.0 / 32.0) * k4 * s_2 * g6 * e * b2 * s2w + b2 * a5 * s * (3.0 * e2 + 4.0) * cw +
                    b2 * b5 * s * e2 * c3w;

  const double a5p = a5 * e * c * (3.0 * e2 + 4.0);
  rates[XPR_IDOT] = (15.0 / 64.0) * k4 * s2i * g6 * e2 * s2w + k3 * c * g4 * e * cw +
                    (3.0 / 64.0) * j22p4 * s2i * g14 * e2 * s2w - cw * a5p - e3 * b5 * c * c3w;

  const double q31 =
      (0.1875 * j22p4) *
          ((7.0 - 4.5 * s_2 - 5.625 * s_4) * e2 + 53.75 * s_4 + 48.0 - 103.0 * s_2 + 6.0 * b * h * g4 -
           0.25 * c2w * (2.0 * g14 * s_2 - (28.0 - 158.0 * s_2 + 135.0 * s_4) * e2)) +
      0.75 * n * j2 / p2 * g4 -
      (15.0 / 32.0) * k4 *
          ((g6 * s_2 - 0.5 * (12.0 - 70.0 * s_2 + 63.0 * s_4) * e2) * c2w +
           0.75 * (24.0 - 84.0 * s_2 + 63.0 * s_4) * e2 + 16.0 - 62.0 * s_2 + 49.0 * s_4);

  const double q14 = -1.5 * n * j2 / p2 * c -
                     k22 * c *
                         (0.125 * (7.0 - 15.0 * s_2) * e2 * c2w + 0.25 * (1.25 * s_2 + 1.0) * e2 + 1.5 * b + 2.25 -
                          (2.25 * b + 2.5) * s_2) +
                     0.9375 * k4 * c * ((4.0 - 7.0 * s_2) * (1.5 * e2 + 1.0) - (3.0 - 7.0 * s_2) * e2 * c2w);

  const double hh = 5.0 * c_2 + 5.0 * c + 4.0;
  // a5pp is the J5 part shared by the omega-plus-node, sin i node and longitude rates below.
  const double a5pp = -a5p * sw - (15.0 / 32.0) * k5 * e * s_2 * c * (7.0 - 21.0 * c_2) * (3.0 * e2 + 4.0) * sw -
                      (b5 / 3.0) * c * e3 * s3w + (35.0 / 64.0) * k5 * s_2 * c * (5.0 - 9.0 * c_2) * e3 * s3w;

  rates[XPR_EVARPI] =
      -(t3 + t4) * e - t2 + e * a5pp * s / (1.0 + c) +
      k3 * sw * (s * e2 * c * hh / (1.0 + c) + g4 * s - 15.0 * e2 * s * c + 2.0 * e2 * s * (13.0 - 15.0 * s_2)) +
      (q31 + q14) * e;

  rates[XPR_SINODE] = q14 * s - k3 * (15.0 * s_2 - 4.0) * e * c * sw + a5pp;

  const double e4 = e2 * e2;
  // z gathers the J2-squared longitude terms, divided by b = sqrt(1 - e^2), with cos 2omega and
  // cos 4omega parts that vanish at e = 0 or i = 0.
  const double z = (0.375 * j22p4) / b *
                   (3.0 * ((7.3125 * s_4 + 1.5 - 5.0 * s_2) * e2 + 3.0 - 7.5 * s_2 + 5.875 * s_4 -
                           0.125 * (5.0 * s_2 + 1.0 - 12.625 * s_4) * e4) +
                    0.125 * (70.0 - 123.0 * s_2 + (56.0 - 66.0 * s_2) * e2) * e2 * s_2 * c2w +
                    0.2109375 * e4 * s_4 * c4w);
  const double y = b * (1.25 * (1.0 - 2.5 * s_2 + 1.625 * s_4) + 0.625 * e2 * (1.0 - s_2 - 0.625 * s_4) +
                        0.0625 * g14 * s_2 * (1.0 - 2.5 * e2) * c2w) +
                   h * h * b2;

  rates[XPR_LDOT] =
      k3 * sw *
          ((4.0 * b + 1.0 / (b + 1.0)) * g4 * s * e + e * s * c * hh / (1.0 + c) - 15.0 * c * e * s +
           2.0 * (13.0 - 15.0 * s_2) * s * e) +
      q14 + z + 1.5 * n * j2 / p2 * h * b + k22 * y + (15.0 / 64.0) * k4 * (2.0 - 5.0 * e2) * s_2 * g6 * b * c2w -
      0.3515625 * k4 * (8.0 - 40.0 * s_2 + 35.0 * s_4) * e2 * b + q31 + s * a5pp / (1.0 + c) +
      (-7.0 * e - 18.0 * e3) * t1 * b * sw - e * t2 / (b + 1.0) + (1.0 - 2.0 * e2) * b5 * e * b * s * s3w - t3 - t4;
}

}  // namespace pelorin
