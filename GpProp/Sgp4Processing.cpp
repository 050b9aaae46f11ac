// SGP4 set-up and propagation (near-Earth and deep space) and the update
// dispatcher with its status codes; the texts of its messages are formed in
// Sgp4Messages.cpp.
//
// The theory is SGP4 as published by F. R. Hoots and R. L. Roehrich,
// "Spacetrack Report No. 3: Models for Propagation of NORAD Element Sets"
// (1980), in the form of its revision by D. A. Vallado, P. Crawford,
// R. Hujsak and T. S. Kelso, "Revisiting Spacetrack Report #3", AIAA
// 2006-6753 (2006); the deep-space terms are in DeepSpace.cpp.
//
// The near-Earth names against the report's symbols and the names in the
// code of the 2006 revision ("2006"), with k2 = J2 / 2 and A30 = -J3 in
// Earth radii, theta = cos i0, beta0^2 = 1 - e0^2, p = a (1 - e^2),
// q2 = 1 / pL^2 and " for a double prime:
//
//   set-up (Initblock)  2006                report
//   nepoch, a0          no, ao              n0", a0" = (ke / n0")^(2/3)
//   sconst, qmsfour     sfour, qzms24       s, (q0 - s)^4
//   xi, eta             tsi, eta            xi = 1 / (a0" - s), eta = a0" e0 xi
//   c1 .. c5            cc1 .. cc5          C1 .. C5; c1 = B* c2, c3 = B* C3 (C3 alone for
//                                           SGP4-XP); c4, c5 without B*
//   d2, d3, d4          d2, d3, d4          D2, D3, D4
//   mdot, omegadot,     mdot, argpdot,      secular rates of M, omega and Omega
//     nodedot             nodedot
//   nodedrag            nodecf / cc1        Omega = Omega_DF + nodedrag C1 t^2,
//                                           nodedrag = -21/2 n0" k2 theta / (a0"^2 beta0^2)
//   c3cosw0             omgcof              delta omega = c3cosw0 t = B* C3 cos omega0 t
//   mdragcof, m0cube    xmcof, delmo        delta M = mdragcof ((1 + eta cos M_DF)^3 - m0cube),
//                                           mdragcof = -2/3 (q0 - s)^4 B* xi^4 / (e0 eta)
//   sinm0               sinmao              sin M0 of e = e0 - B* C4 t - B* C5 (sin M_p - sin M0)
//   l2, l3, l4, l5      t2cof .. t5cof      L = M_p + omega + Omega + n0" (l2 t^2 + .. + l5 t^5):
//                                           l2 = 3/2 C1, l3 = D2 + 2 C1^2, ...
//   lpl                 xlcof               L_L = lpl a_xN / p,
//                                           lpl = A30 sin i0 (3 + 5 theta) / (8 k2 (1 + theta))
//   lpay                aycof               a_yNL = lpay / p, lpay = A30 sin i0 / (4 k2)
//   sp1                 in xinc             delta i = sp1 cos 2u q2, sp1 = 3/2 k2 theta sin i0
//   sp2                 in xnode            delta Omega = sp2 sin 2u q2, sp2 = 3/2 k2 theta
//   sp3                 in mrt              delta r = sp3 cos 2u / pL, sp3 = k2 (1 - theta^2) / 2
//   sp4                 in su               delta u = sp4 sin 2u q2, sp4 = -k2 (7 theta^2 - 1) / 4
//   sp5                 in mrt              r_k = r (1 + sp5 sqrt(1 - eL^2) q2) + delta r,
//                                           sp5 = -3/2 k2 (3 theta^2 - 1)
//
//   propsgp4            2006                report
//   kep after step 1    xmdf, argpdf,       M_DF, omega_DF, Omega
//                       nodem
//   delta               delomg + delm       delta omega + delta M; kep.ma, kep.omega: M_p, omega
//   tempa, kep.a        tempa, am           a = a0" (1 - C1 t - D2 t^2 - D3 t^3 - D4 t^4)^2
//   templ               templ - t2cof t^2   the t^3 .. t^5 terms of L (updatekep adds l2 t^2)
//   kep.e               em                  e
//   nm                  nm                  n = ke / a^(3/2)
//   k2 (elements)       ep, xincp, ...      the elements with the lunar-solar periodic terms
//                                           (deep space); not the k2 above, which is g.j2half
//   axn, ayn0, ayn      axnl, -, aynl       a_xN = e cos omega, e sin omega, a_yN
//   dl, xl, u           -, xl, u            L_L, L_T = L + L_L, U = L_T - Omega
//   e, sine, cose       eo1, sineo1,        solvekepler's iterate of E + omega, its sine and
//                       coseo1              cosine
//   esine, ecose        esine, ecose        e sin E, e cos E
//   el2, pl, betal      el2, pl, betal      eL^2, pL = a (1 - eL^2), sqrt(1 - eL^2)
//   rl, rdotl, rvdotl   rl, rdotl, rvdotl   r, rdot, r fdot
//   w                   temp                e sin E / (1 + sqrt(1 - eL^2))
//   sinu, cosu,         sinu, cosu,         sin u, cos u, sin 2u, cos 2u
//     sin2u, cos2u        sin2u, cos2u
//   q1, kc              temp,               1 / pL; k2 n / pL in the velocity's units
//                       nm temp1 / xke
//   r, du, nodek,       mrt, -, xnode,      r_k, delta u, Omega_k, delta i, i_k
//     di, ik              -, xinc
//   rdot, rfdot         mvt, rvdot          rdot_k, r fdot_k
//   uk                  su                  u_k
//   mx, my, U, V        xmx, xmy, ux..uz,   M_x, M_y, U, V
//                       vx..vz
//
// In deep space lpl, lpay and sp1..sp5 are formed again at each time from
// the inclination with the lunar-solar periodic terms, as in the 2006 code.
#include "Sgp4Processing.hpp"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "DeepSpace.hpp"
#include "ElsetConversion.hpp"
#include "GpTheories.hpp"
#include "Sgp4Messages.hpp"
#include "Sgp4Packed.hpp"
#include "Trig.hpp"
#include "anglekit.hpp"
#include "hestal.h"
#include "horvik.h"
#include "pelorin.h"
#include "tracelog.hpp"

namespace pelorin {

namespace {

using anglekit::kPi;
using anglekit::kTwoPi;
constexpr double kDeg = anglekit::kDegToRad;
constexpr double kRevDayToRadMin = 0.004363323129985824;
constexpr double kNdotFactor = 3.0300855069346002e-06;
constexpr double kNddotFactor = 2.104226046482361e-09;
constexpr double kLimitMa = 1e10;
// Longest span (min, about 1900 years) the resonance integrator is run over:
// its cost grows with the span (two steps a day), and a call holds the
// satellite's lock and a registry share while it runs.
constexpr double kResonanceSpan = 1e9;

using tracelog::padded;
using sgp4text::sattext;
using sgp4text::sci11;
using sgp4text::setupmsg;

// Long-period coefficient of the mean longitude with 1 + cos i kept away
// from zero.
double lplcoef(double j3oj2, double sini, double cosi) {
  double den = 1.0 + cosi;
  if (std::fabs(den) <= 1.5e-12) den = 1.5e-12;
  return -0.25 * j3oj2 * sini * (3.0 + 5.0 * cosi) / den;
}

// The long-period (lpay, lpl) and short-period (sp1 .. sp5) factors of an
// inclination: fixed at set-up near the Earth; in deep space formed at each
// time from the inclination with the lunar-solar periodic terms, and then
// kept by the propagation alone (it writes them nowhere).
struct Periodicfactors {
  double lpay, lpl, sp1, sp2, sp3, sp4, sp5;
};

Periodicfactors periodicfactors(const GeoConstRecord& g, double sini, double cosi) {
  const double j3oj2 = g.j3 / g.j2;
  const double c2 = cosi * cosi;
  return {-0.5 * j3oj2 * sini,
          lplcoef(j3oj2, sini, cosi),
          0.75 * g.j2 * cosi * sini,
          0.75 * g.j2 * cosi,
          0.25 * g.j2 * (1.0 - c2),
          -0.125 * g.j2 * (7.0 * c2 - 1.0),
          -0.75 * g.j2 * (3.0 * c2 - 1.0)};
}

void setperiodicfactors(Initblock& ib, const Periodicfactors& f) {
  ib.lpay = f.lpay;
  ib.lpl = f.lpl;
  ib.sp1 = f.sp1;
  ib.sp2 = f.sp2;
  ib.sp3 = f.sp3;
  ib.sp4 = f.sp4;
  ib.sp5 = f.sp5;
}

Periodicfactors periodicfactors(const Initblock& ib) {
  return {ib.lpay, ib.lpl, ib.sp1, ib.sp2, ib.sp3, ib.sp4, ib.sp5};
}

bool finite6(const Keplerianelts& k) {
  return std::isfinite(k.a) && std::isfinite(k.e) && std::isfinite(k.incli) && std::isfinite(k.ma) &&
         std::isfinite(k.node) && std::isfinite(k.omega);
}

}  // namespace

// ---------------------------------------------------------------- set-up

Keplerianelts tle2kep(const tessaly::Tlerecord& rec) {
  Keplerianelts k;
  k.e = rec.eccen;
  k.incli = rec.incli * kDeg;
  k.node = rec.node * kDeg;
  k.omega = rec.omega * kDeg;
  k.ma = rec.mnanom * kDeg;
  double n = rec.mnmotn * kRevDayToRadMin;
  if (rec.ephtype == 0 || rec.ephtype == 3) n = corvane::kozai2brouwer(k.e, k.incli, n);
  k.a = corvane::n2a(n, rec.ephtype == 4 ? egm96.ke : wgs72.ke);
  return k;
}

void getc2(const GeoConstRecord& geo, const Keplerianelts& kep, double cos2i, Initblock& ib, double& psisq,
           double& coef, double& psipow) {
  const double a = kep.a, e = kep.e;
  const double hp = (a * (1.0 - e) - 1.0) * geo.radius;
  double sstar = 78.0, qms = 42.0;
  if (hp >= 156.0) {
    sstar = 78.0;
    qms = 42.0;
  } else if (hp > 98.0) {
    sstar = hp - 78.0;
    qms = 120.0 - sstar;
  } else {
    sstar = 20.0;
    qms = 100.0;
  }
  ib.sconst = 1.0 + sstar / geo.radius;
  const double q = qms / geo.radius;
  ib.qmsfour = q * q * q * q;
  ib.xi = 1.0 / (a - ib.sconst);
  ib.eta = a * e * ib.xi;
  const double eta = ib.eta, eta2 = eta * eta;
  psisq = std::fabs(1.0 - eta2);
  psipow = std::pow(psisq, -4.5);
  const double xi4 = ib.xi * ib.xi * ib.xi * ib.xi;
  coef = ib.qmsfour * xi4;
  const double n = corvane::a2n(a, geo.ke);
  ib.c2 = psipow * coef * n *
          (0.75 * (3.0 * cos2i - 1.0) * ib.xi * geo.j2half * (8.0 + 24.0 * eta2 + 3.0 * eta2 * eta2) +
           (1.0 + 1.5 * eta2 + e * eta * (4.0 + eta2)) * a * psisq);
}

void fillinitblock(const corvane::Derivedterms& dt, Sgp4object& obj, int32_t& err) {
  err = 0;
  const GeoConstRecord& g = *obj.geoconst;
  const Keplerianelts& k = obj.meankep;
  Initblock& ib = obj.initblock;
  ib = Initblock{};
  obj.dsrec.reset();
  const double a = k.a, e = k.e;
  const double theta = dt.cosincli, theta2 = theta * theta, sini = dt.sinincli;
  const double beta0 = dt.beta, beta0sq = dt.betasq, p2 = dt.semilatussq;
  const double j3oj2 = g.j3 / g.j2, k2 = g.j2half, k4 = g.j4m38;

  corvane::Equinoctialelts q;
  corvane::kep2eqnx(q, k, g.ke);
  const double N = q.n;
  ib.nepoch = N;
  ib.mw0 = mod2pi(q.meanlon - k.node);

  double psisq = 0, coef = 0, psipow = 0;
  getc2(g, k, theta2, ib, psisq, coef, psipow);
  const double bstar = obj.bstar;
  ib.c1 = ib.c2 * bstar;
  ib.l2 = 1.5 * ib.c1;

  const double eta = ib.eta, eta2 = eta * eta, xi = ib.xi;
  const double coef1 = psipow * psisq * coef;
  const double cos2w = 2.0 * dt.cosomega * dt.cosomega - 1.0;
  ib.c4 = 2.0 * N * coef1 * a * beta0sq *
          (eta * (2.0 + 0.5 * eta2) + e * (0.5 + 2.0 * eta2) -
           (g.j2 * xi / (a * psisq)) * (-3.0 * (3.0 * theta2 - 1.0) * (1.0 - 2.0 * e * eta + eta2 * (1.5 - 0.5 * e * eta)) +
                                        0.75 * (1.0 - theta2) * (2.0 * eta2 - e * eta * (1.0 + eta2)) * cos2w));

  const double period = kTwoPi / N;
  const bool xp = obj.theory == THEORY_XP;
  if (xp) {
    if (period >= 1100.0) {
      ib.mode = MODE_XPLONG;
      ib.xpstep = 95.0;
    } else {
      ib.mode = MODE_NEAR;
      ib.xpstep = 4.0 * kPi / N;
    }
  } else if (period >= 225.0) {
    ib.mode = MODE_DEEP;
    obj.dsrec.create().gstepoch = getthgr(obj.epoch, genvfk);
  } else if ((a * (1.0 - e) - 1.0) * g.radius < 220.0) {
    ib.mode = MODE_SIMPLE;
  } else {
    ib.mode = MODE_NEAR;
  }

  if (ib.mode == MODE_NEAR) {
    if (e > 1e-4) ib.c3 = -2.0 * coef * xi * j3oj2 * N * sini * (xp ? 1.0 : bstar) / e;
    ib.c5 = 2.0 * coef1 * a * beta0sq * (1.0 + 2.75 * eta * (eta + e) + e * eta * eta2);
    const double c1sq = ib.c1 * ib.c1;
    const double s = ib.sconst;
    ib.d2 = 4.0 * a * xi * c1sq;
    ib.d3 = (17.0 * a + s) * xi * ib.c1 * ib.d2 / 3.0;
    ib.d4 = a * xi * xi * (221.0 * a + 31.0 * s) * c1sq * ib.d2 / 6.0;
  }

  // fixed terms of every propagation
  ib.c3cosw0 = ib.c3 * std::cos(k.omega);
  const corvane::trig::SinCos sci0 = corvane::trig::sincos(k.incli);
  ib.cosi0 = sci0.c;
  ib.sini0 = sci0.s;
  ib.a0 = std::pow(wgs72.ke / N, 2.0 / 3.0);

  // the propagation forms the same terms with the same sine and cosine, so
  // that they cancel at the epoch
  const double cosm0 = corvane::trig::cos(k.ma);
  const double m0 = 1.0 + eta * cosm0;
  ib.m0cube = m0 * m0 * m0;
  ib.sinm0 = corvane::trig::sin(k.ma);
  const double t1 = 1.5 * k2 / p2, t2 = 0.1875 * k2 * k2 / (p2 * p2), t3 = 1.25 * k4 / (p2 * p2);
  const double theta4 = theta2 * theta2;
  ib.mdot = N * (1.0 + beta0 * (t1 * (3.0 * theta2 - 1.0) + t2 * (13.0 - 78.0 * theta2 + 137.0 * theta4)));
  ib.omegadot = N * (t2 * (7.0 - 114.0 * theta2 + 395.0 * theta4) + t3 * (3.0 - 36.0 * theta2 + 49.0 * theta4) -
                     t1 * (1.0 - 5.0 * theta2));
  ib.nodedot = 2.0 * N * theta * (t2 * (16.0 - 76.0 * theta2) + t3 * (3.0 - 7.0 * theta2) - t1);
  ib.nodedrag = -10.5 * k2 * N * theta / (a * a * beta0sq);
  const double c1 = ib.c1, c1sq = c1 * c1;
  ib.l3 = ib.d2 + 2.0 * c1sq;
  ib.l4 = 0.25 * (3.0 * ib.d3 + c1 * (12.0 * ib.d2 + 10.0 * c1sq));
  ib.l5 = 0.2 * (3.0 * ib.d4 + 12.0 * c1 * ib.d3 + 6.0 * ib.d2 * ib.d2 + 15.0 * c1sq * (2.0 * ib.d2 + c1sq));
  if (e > 1e-4) {
    const double xi4 = xi * xi * xi * xi;
    ib.mdragcof = -(2.0 / 3.0) * xi4 * bstar * ib.qmsfour / (eta * e);
  }

  if (xp) return;  // the SGP4-XP set-up continues in its theory
  if (ib.mode == MODE_NEAR || ib.mode == MODE_SIMPLE) {
    setperiodicfactors(ib, periodicfactors(g, sini, theta));
    return;
  }
  // deep space
  Deepspacein& ds = *obj.dsrec;
  Keplerianelts scratch = k;
  deepspace::dpper(1, -1, obj.epoch, 0.0, ds, k, scratch);
  deepspace::dspace(obj.epoch, k, ds);
  if (ds.resflag > 0) deepspace::srezi(ib.mdot, ib.omegadot, ib.nodedot, k, ds);
}

void inittlegp(const tessaly::Tlerecord& rec, Sgp4object& obj, int32_t& err) {
  err = 0;
  freesgp4object(obj);
  obj.meankep = tle2kep(rec);
  const double e = obj.meankep.e;
  // Elements that cannot make an orbit are refused before any term is formed.
  const bool finite = std::isfinite(rec.incli) && std::isfinite(rec.node) && std::isfinite(rec.eccen) &&
                      std::isfinite(rec.omega) && std::isfinite(rec.mnanom) && std::isfinite(rec.mnmotn) &&
                      std::isfinite(rec.bstar) && std::isfinite(rec.ndot) && std::isfinite(rec.ndotdot) &&
                      std::isfinite(rec.agomgp) && std::isfinite(rec.bterm) && std::isfinite(rec.epochdays);
  if (!finite) {
    tracelog::error(padded("inittlegp: Element set holds a value that is not a finite number. " +
                           sattext(rec.satnum, 0.0)));
    err = GP_ERR_FAILED;
    return;
  }
  if (!(rec.mnmotn > 0.0)) {
    setupmsg("Mean motion must be positive, n = ", rec.satnum, rec.mnmotn);
    err = GP_ERR_FAILED;
    return;
  }
  if (e < 0.0) {
    setupmsg("Eccentricity is negative, e = ", rec.satnum, e);
    err = GP_ERR_ENEGATIVE;
    return;
  }
  if (e >= 1.0) {
    setupmsg("Eccentricity is hyperbolic, e = ", rec.satnum, e);
    err = GP_ERR_EHYPERPOLIC;
    return;
  }
  if (!(rec.incli >= 0.0 && rec.incli <= 180.0)) {
    setupmsg("Inclination is outside 0 to 180 deg, i = ", rec.satnum, rec.incli);
    err = GP_ERR_FAILED;
    return;
  }
  if (!finite6(obj.meankep) || !(obj.meankep.a > 0.0)) {
    setupmsg("Mean motion gives no orbit, n = ", rec.satnum, rec.mnmotn);
    err = GP_ERR_FAILED;
    return;
  }
  obj.satnum = rec.satnum;
  obj.revepoch = rec.revnum;
  obj.epoch = yrdays2ds50(rec.epochyr, rec.epochdays);
  obj.bstar = rec.bstar;
  obj.ndot = rec.ndot * kNdotFactor;
  obj.nddot = rec.ndotdot * kNddotFactor;
  obj.xpbterm = rec.bterm;
  corvane::Derivedterms dt;
  if (rec.ephtype == 3) {
    obj.bstar = 0;
    obj.xpbterm = 0;
    obj.nddot = 0;
    obj.geoconst = &wgs72;
    obj.theory = THEORY_SGP;
    obj.sgprec.create();
    corvane::getderivedterms(dt, obj.meankep);
    fillinitblock(dt, obj, err);
    gptheoryinit(obj, 3, err);
  } else if (rec.ephtype == 4) {
    obj.theory = THEORY_XP;
    obj.geoconst = &egm96;
    obj.xprec.create();
    obj.bstar = 0;
    obj.xpagom = rec.agomgp;
    obj.xpn = corvane::a2n(obj.meankep.a, egm96.ke);
    corvane::getderivedterms(dt, obj.meankep);
    fillinitblock(dt, obj, err);
    if (err == 0) gptheoryinit(obj, 4, err);
  } else {
    obj.xpbterm = 0;
    obj.theory = THEORY_SGP4;
    obj.geoconst = &wgs72;
    corvane::getderivedterms(dt, obj.meankep);
    fillinitblock(dt, obj, err);
  }
}

// ------------------------------------------------------------ propagation

namespace {

// sinma: the sine of kep.ma (read by the near-Earth drag term only);
// increment: what was added to kep.ma before its reduction into [0, 2 pi).
inline void updatekep(double t, double n, double templ, const Sgp4object& obj, Keplerianelts& kep, double sinma,
                      double& increment, int32_t& err) {
  err = 0;
  increment = 0.0;
  const Initblock& ib = obj.initblock;
  if (!(kep.a > 0.0)) {
    err = GP_ERR_ANEGATIVE;
    return;
  }
  if (kep.a > 1e6) {
    err = GP_ERR_ATOOLARGE;
    return;
  }
  kep.e -= obj.bstar * ib.c4 * t;
  if (ib.mode == MODE_NEAR) kep.e -= obj.bstar * ib.c5 * (sinma - ib.sinm0);
  if (!(kep.e < 1.0)) {
    err = GP_ERR_EHYPERPOLIC;
    return;
  }
  if (kep.e < -0.001) {
    err = GP_ERR_ENEGATIVE;
    return;
  }
  if (kep.e < 1e-6) kep.e = 1e-6;
  if (!angles::nearzero(t)) {
    increment = n * (ib.l2 * t * t + templ);
    kep.ma += increment;
  }
  if (!(std::fabs(kep.ma) < kLimitMa)) {
    err = GP_ERR_MATOOLARGE;
    return;
  }
  kep.ma = angles::mod2pi(kep.ma);
}

}  // namespace

void updateandcheckerror(double t, double n, double templ, const Sgp4object& obj, Keplerianelts& kep,
                         int32_t& err) {
  const double sinma = obj.initblock.mode == MODE_NEAR ? corvane::trig::sin(kep.ma) : 0.0;
  double increment;
  updatekep(t, n, templ, obj, kep, sinma, increment, err);
}

namespace {

// Newton's iteration from E + omega = u, whose sine and cosine are scu; the
// sine and cosine of each further iterate are those of the one before
// turned by the step.
inline void solvekepler(double u, const corvane::trig::SinCos& scu, double axn, double ayn, double& esine,
                        double& ecose, double& cose, double& sine) {
  double e = u;
  corvane::trig::SinCos sc = scu;
  for (int i = 1; i <= 10; ++i) {
    sine = sc.s;
    cose = sc.c;
    esine = axn * sine - ayn * cose;
    ecose = ayn * sine + axn * cose;
    double step = (u + esine - e) / (1.0 - ecose);
    if (std::fabs(step) < 1e-12 || i == 10) break;
    if (std::fabs(step) > 1.0) step = step > 0 ? 1.0 : -1.0;
    const double next = e + step;
    sc = corvane::trig::advance(sc, next, next - e);
    e = next;
  }
}

}  // namespace

void solvekeplereqnt(double u, double axn, double ayn, double& esine, double& ecose, double& cose,
                     double& sine) {
  solvekepler(u, corvane::trig::sincos(u), axn, ayn, esine, ecose, cose, sine);
}

namespace {

inline void osculating(double r, double rdot, double rfdot, double u, Keplerianelts& kep, int32_t& err) {
  err = 0;
  const double ecosnu = r * rfdot * rfdot - 1.0;
  const double esinnu = r * rdot * rfdot;
  const double nu = angles::actan(esinnu, ecosnu);
  kep.omega = angles::mod2pi(u - nu);
  const double e2 = ecosnu * ecosnu + esinnu * esinnu;
  if (!(e2 < 1.0)) {
    err = GP_ERR_E2TOOLARGE;
    return;
  }
  const double e = std::sqrt(e2);
  const double a = r * r * rfdot * rfdot / (1.0 - e2);
  const double esine = r * esinnu / (a * std::sqrt(1.0 - e2));
  const double ecose = 1.0 - r / a;
  const double E = angles::actan(esine, ecose);
  kep.a = a;
  kep.e = e;
  kep.ma = angles::mod2pi(E - esine);
}

}  // namespace

void recoveroscelts(double r, double rdot, double rfdot, double u, Keplerianelts& kep, int32_t& err) {
  osculating(r, rdot, rfdot, u, kep, err);
}

namespace {

// Asks for the cache lines of bytes [from, to) of a deep-space record now:
// the record is read through the whole propagation, whose first use of
// each line would otherwise wait for it in turn.
inline void prefetchds(const Deepspacein* ds, std::size_t from, std::size_t to) {
  const char* c = reinterpret_cast<const char*>(ds);
  for (std::size_t off = from; off < to; off += 64) __builtin_prefetch(c + off);
}

// (ke / n)^(2/3) for a mean motion n > 0 that the resonance moved from the
// epoch one: a0 (1 + x)^(2/3) with x = nepoch / n - 1, by its binomial
// series while |x| <= 1e-3 (the first term left out is below 2^-56).
inline double semimajoraxis(const Initblock& ib, const GeoConstRecord& g, double n) {
  const double x = ib.nepoch / n - 1.0;
  if (!(std::fabs(x) <= 1e-3) || !(ib.a0 > 0.0)) return std::pow(g.ke / n, 2.0 / 3.0);
  const double series =
      x * (2.0 / 3.0 + x * (-1.0 / 9.0 + x * (4.0 / 81.0 + x * (-7.0 / 243.0 + x * (14.0 / 729.0)))));
  return ib.a0 + ib.a0 * series;
}

}  // namespace

void propsgp4(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd) {
  const GeoConstRecord& g = wgs72;
  const Initblock& ib = obj.initblock;
  const Keplerianelts& k0 = obj.meankep;
  // every deep-space propagation reads the record up to the resonance terms
  const Deepspacein* dsp = obj.dsrec.get();
  if (dsp != nullptr) prefetchds(dsp, 0, offsetof(Deepspacein, reslonepoch));
  stamprequest(obj, t, pvt, pd);
  err = 0;

  // 1. secular gravity and drag
  Keplerianelts kep = k0;
  kep.ma = k0.ma + ib.mdot * t;
  // A time that is not finite, or one at which the mean anomaly reaches the
  // limit, is refused here, before any resonance integration.
  const bool resonant = ib.mode == MODE_DEEP && dsp != nullptr && dsp->resflag > 0;
  if (resonant) prefetchds(dsp, offsetof(Deepspacein, reslonepoch), sizeof(Deepspacein));
  if (!std::isfinite(t) || !(std::fabs(kep.ma) < kLimitMa)) {
    err = GP_ERR_MATOOLARGE;
    writeupdateerrmsg(GP_ERR_MATOOLARGE, obj.satnum, t, kep, 0.0);
    return;
  }
  if (resonant && std::fabs(t) > kResonanceSpan) {
    err = GP_ERR_MATOOLARGE;
    tracelog::error(padded("Sgp4Update: Resonance span too long, t = " + sci11(t) + " min, limit " +
                           sci11(kResonanceSpan) + " min. " + sattext(obj.satnum, t)));
    return;
  }
  kep.omega = k0.omega + ib.omegadot * t;
  kep.node = k0.node + ib.nodedot * t + ib.nodedrag * ib.c1 * t * t;
  double n = ib.nepoch;
  const bool deep = ib.mode == MODE_DEEP && obj.dsrec;
  if (deep) {
    Deepspacein& ds = *obj.dsrec;
    kep.e += ds.edotls * t;
    kep.incli += ds.idotls * t;
    kep.ma += ds.mdotls * t;
    kep.node += ds.nodedotls * t;
    kep.omega += ds.argpdotls * t;
    if (ds.resflag > 0) deepspace::srezu(t, k0.omega, ib.omegadot, ds, n, kep);
  }

  // 2. higher-order drag
  double tempa, templ = 0.0;
  // Near the Earth the sines and cosines of the mean anomaly and of the
  // argument of perigee are carried along their corrections, and give those
  // of the Kepler equation's u by the sum formulas.
  const bool near = ib.mode == MODE_NEAR;
  corvane::trig::SinCos scma{0.0, 1.0}, scw{0.0, 1.0};
  if (std::fabs(t) >= 0.1 && near) {
    const corvane::trig::SinCos scm = corvane::trig::sincos(kep.ma), scw0 = corvane::trig::sincos(kep.omega);
    const double m = 1.0 + ib.eta * scm.c;
    const double delta = ib.c3cosw0 * t + ib.mdragcof * (m * m * m - ib.m0cube);
    const double ma = kep.ma, omega = kep.omega;
    kep.ma += delta;
    kep.omega -= delta;
    scma = corvane::trig::advance(scm, kep.ma, kep.ma - ma);
    scw = corvane::trig::advance(scw0, kep.omega, kep.omega - omega);
    const double t2 = t * t, t3 = t2 * t, t4 = t3 * t;
    tempa = 1.0 - ib.c1 * t - ib.d2 * t2 - (ib.d3 * t3 + ib.d4 * t4);
    templ = (ib.l3 + ib.l4 * t + ib.l5 * t2) * t3;
  } else {
    tempa = 1.0 - ib.c1 * t - ib.d2 * t * t;
    if (near) {
      scma = corvane::trig::sincos(kep.ma);
      scw = corvane::trig::sincos(kep.omega);
    }
  }
  // (ke / n)^(2/3) is fixed at set-up unless the resonance moved n
  if (n == ib.nepoch && n > 0.0) {
    kep.a = ib.a0 * tempa * tempa;
  } else {
    kep.a = (n > 0.0) ? semimajoraxis(ib, g, n) * tempa * tempa : std::nan("");
  }

  double increment;
  updatekep(t, ib.nepoch, templ, obj, kep, scma.s, increment, err);
  if (err != 0) {
    writeupdateerrmsg(err, obj.satnum, t, kep, 0.0);
    return;
  }
  if (near) scma = corvane::trig::advance(scma, kep.ma, increment);

  // mean elements of the result; k2 carries the periodic terms
  Keplerianelts mean = kep;
  Keplerianelts k2 = kep;
  if (mean.incli < 0.0) {
    mean.incli = -mean.incli;
    mean.node += kPi;
    mean.omega -= kPi;
  }
  const double a = kep.a;
  const double nm = g.ke / (a * std::sqrt(a));
  double axn, ayn0, xl, p;
  // sine and cosine of the inclination of the short-period terms: the epoch
  // one near the Earth, the perturbed one in deep space
  corvane::trig::SinCos scip{ib.sini0, ib.cosi0};
  Periodicfactors f;
  if (deep) {
    deepspace::dpper(0, 1, obj.epoch, t, *obj.dsrec, kep, k2, &scip);
    if (k2.incli < 0.0) {
      k2.incli = -k2.incli;
      k2.node += kPi;
      k2.omega -= kPi;
      scip.s = -scip.s;
    }
    f = periodicfactors(g, scip.s, scip.c);
    const corvane::trig::SinCos w2 = corvane::trig::sincos(k2.omega);
    axn = k2.e * w2.c;
    ayn0 = k2.e * w2.s;
    xl = k2.ma + k2.omega + k2.node;
    p = a * (1.0 - k2.e * k2.e);
  } else {
    f = periodicfactors(ib);
    const corvane::trig::SinCos w = near ? scw : corvane::trig::sincos(kep.omega);
    axn = kep.e * w.c;
    ayn0 = kep.e * w.s;
    xl = kep.ma + kep.omega + kep.node;
    p = a * (1.0 - kep.e * kep.e);
  }
  if (pd != nullptr) {  // read only by the full output
    mean.node = angles::mod2pi(mean.node);
    mean.omega = angles::mod2pi(mean.omega);
  }

  // long-period terms
  const double dl = f.lpl * axn / p;
  xl = angles::mod2pi(xl + dl);
  const double ayn = ayn0 + f.lpay / p;
  const double el2 = axn * axn + ayn * ayn;
  if (!(el2 < 1.0)) {
    err = GP_ERR_E2TOOLARGE;
    writeupdateerrmsg(GP_ERR_E2TOOLARGE, obj.satnum, t, kep, el2);
    return;
  }
  const double nodep = k2.node;
  const double u = angles::mod2pi(xl - nodep);
  // u = M + omega + dl near the Earth
  const corvane::trig::SinCos scstart =
      near ? corvane::trig::advance(corvane::trig::sum(scma, scw), u, dl) : corvane::trig::sincos(u);
  double esine, ecose, cose, sine;
  solvekepler(u, scstart, axn, ayn, esine, ecose, cose, sine);

  const double rl = a * (1.0 - ecose);
  const double rdotl = std::sqrt(a) * esine / rl;
  const double pl = a * (1.0 - el2);
  const double rvdotl = std::sqrt(pl) / rl;
  const double betal = std::sqrt(1.0 - el2);
  const double w = esine / (1.0 + betal);
  const double sinu = (a / rl) * (sine - ayn - axn * w);
  const double cosu = (a / rl) * (cose - axn + ayn * w);
  const double sin2u = 2.0 * cosu * sinu;
  const double cos2u = 2.0 * cosu * cosu - 1.0;

  // short-period terms
  const double ip = k2.incli;
  if (!deep && ip != k0.incli) scip = corvane::trig::sincos(ip);
  const double c = scip.c;
  const double q1 = 1.0 / pl, q2 = q1 * q1;
  const double kc = nm * g.j2half / (pl * g.ke);
  const double r = rl * (1.0 + f.sp5 * betal * q2) + f.sp3 * cos2u * q1;
  const double du = f.sp4 * sin2u * q2;
  const double nodek = angles::mod2pi(nodep + f.sp2 * sin2u * q2);
  const double di = f.sp1 * cos2u * q2;
  const double ik = ip + di;
  const double rdot = rdotl - kc * (1.0 - c * c) * sin2u;
  const double rfdot = rvdotl + kc * ((1.0 - c * c) * cos2u + 1.5 * (3.0 * c * c - 1.0));

  // orientation
  // (sinu, cosu) is the direction of the argument of latitude su: uk and ik
  // are su and ip turned by the short-period terms
  const double unorm = 1.0 / std::sqrt(sinu * sinu + cosu * cosu);
  const corvane::trig::SinCos scu =
      std::fabs(du) <= corvane::trig::kRotateLimit
          ? corvane::trig::rotate({sinu * unorm, cosu * unorm}, du)
          : corvane::trig::sincos(angles::mod2pi(angles::actan(sinu, cosu) + du));
  const corvane::trig::SinCos scn = corvane::trig::sincos(nodek);
  const corvane::trig::SinCos sci = corvane::trig::advance(scip, ik, di);
  const double sinuk = scu.s, cosuk = scu.c;
  const double sinnk = scn.s, cosnk = scn.c;
  const double sinik = sci.s, cosik = sci.c;
  const double mx = -sinnk * cosik, my = cosnk * cosik;
  const double U[3] = {mx * sinuk + cosnk * cosuk, my * sinuk + sinnk * cosuk, sinik * sinuk};
  const double V[3] = {mx * cosuk - cosnk * sinuk, my * cosuk - sinnk * sinuk, sinik * cosuk};
  corvane::Vec3 pos, vel;
  for (int j = 0; j < 3; ++j) {
    pos[j] = r * U[j];
    vel[j] = rdot * U[j] + rfdot * V[j];
  }
  for (int j = 0; j < 3; ++j) {
    if (!std::isfinite(pos[j]) || !std::isfinite(vel[j])) {
      err = GP_ERR_FAILED;
      tracelog::error(padded("Sgp4Update: Error - position/velocity is not valid - NaN. " + sattext(obj.satnum, t)));
      return;
    }
  }
  if (pvt != nullptr) {
    for (int j = 0; j < 3; ++j) {
      pvt->pos[j] = pos[j] * g.radius;
      pvt->vel[j] = vel[j] / g.kmps2canon;
    }
  }
  if (pd != nullptr) {
    const double uk = angles::mod2pi(angles::actan(sinu, cosu) + du);
    k2.incli = ik;
    k2.node = nodek;
    osculating(r, rdot, rfdot, uk, k2, err);
    if (err != 0) {
      writeupdateerrmsg(GP_ERR_E2TOOLARGE, obj.satnum, t, kep, el2);
      return;
    }
    pd->geoconst = &wgs72;
    pd->pos = pos;
    pd->vel = vel;
    pd->osckep = k2;
    pd->meankep = mean;
    pd->n = nm;
    pd->arglat = uk;
    pd->revnum = proprevnum(obj, t, *pd);
  }
}

// ------------------------------------------------------------- dispatcher

double getnodalperiod(double omegarate, double n) {
  if (!(n > 0.0)) return 0.0;
  const double pa = kTwoPi / n;
  if (eqr(omegarate, 0.0)) {
    tracelog::info(padded("Warning: omegaDot = 0.0. NODAL period = ANOMALISTIC period"));
    return pa;
  }
  const double d = 2.0 * pa * omegarate / kPi + 1.0;
  if (d < 0.0) {
    tracelog::info("Warning:  discriminant < 0.  NO real SOLUTIONS. ");
    return 0.0;
  }
  const double s = std::sqrt(d);
  const double p1 = (s - 1.0) * kPi / omegarate;
  const double p2 = (-1.0 - s) * kPi / omegarate;
  if (p1 >= 0.0 && p2 >= 0.0) return std::fabs(p1 - pa) < std::fabs(p2 - pa) ? p1 : p2;
  if (p1 >= 0.0) return p1;
  if (p2 >= 0.0) return p2;
  char buf[96];
  std::snprintf(buf, sizeof buf, "Warning:  BOTH SOLUTIONS < 0%17.1f%17.1f", p1, p2);
  tracelog::info(buf);
  return 0.0;
}

namespace {

void clearoutputs(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd, double* nodal) {
  if (pd != nullptr) *pd = Pelorindata{};
  err = 0;
  if (pvt != nullptr) *pvt = Posveltime{};
  if (nodal != nullptr) *nodal = 0.0;
  hotof(obj).lastmse = t;
}

// The theory's propagation once the outputs are cleared and the catalogue
// is known to be FK5.
void dispatch(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd, double* nodal,
              const int32_t* reepoch) {
  switch (obj.theory) {
    case THEORY_SGP4: propsgp4(obj, t, err, pvt, pd); break;
    case THEORY_SGP:
    case THEORY_XP: gptheoryprop(obj, t, err, pvt, pd, reepoch); break;
    default:
      err = GP_ERR_BADTHEORY;
      tracelog::error("Sgp4Update: Error - Uknown GP element type");
      return;
  }
  if (err != 0) return;
  if (nodal != nullptr && pd != nullptr) {
    const double omegarate = obj.initblock.omegadot + (obj.dsrec ? obj.dsrec->argpdotls : 0.0);
    *nodal = getnodalperiod(omegarate, pd->n);
  }
}

}  // namespace

bool Sgp4CatalogueOk() { return getenvfk() == FK5; }

void Sgp4UpdateFk5(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd, double* nodal,
                   const int32_t* reepoch) {
  clearoutputs(obj, t, err, pvt, pd, nodal);
  dispatch(obj, t, err, pvt, pd, nodal, reepoch);
}

void Sgp4Update(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd, double* nodal,
                const int32_t* reepoch) {
  clearoutputs(obj, t, err, pvt, pd, nodal);
  if (getenvfk() != FK5) {
    err = GP_ERR_BADFK;
    tracelog::error("Sgp4Update: Error - FK model must be set to FK5 for SGP4 to work");
    return;
  }
  dispatch(obj, t, err, pvt, pd, nodal, reepoch);
}

void restartaftercut(Sgp4object& obj) {
  if (obj.dsrec) deepspace::restartfromepoch(*obj.dsrec);
  gptheoryrestart(obj);
}

}  // namespace pelorin
