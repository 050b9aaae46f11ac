// Deep-space perturbations: lunar-solar secular and periodic terms and the
// one-day and half-day geopotential resonances, after Spacetrack Report
// No. 3 and its 2006 revision (references and the routines' names in
// DeepSpace.hpp). The constants are those of the 2006 code and so are most
// working names; the record's fields are mapped to its names at Deepspacein.
#include "DeepSpace.hpp"

#include <cmath>

#include "ElsetConversion.hpp"
#include "Trig.hpp"
#include "anglekit.hpp"
#include "hestal.h"

namespace pelorin::deepspace {

namespace trig = corvane::trig;

namespace {

using anglekit::kPi;
using anglekit::kTwoPi;
// Computes the deep-space part of SGP4. dscom builds sun and moon geometry coefficients from the
// elements at a time; dspace turns them into secular rates and picks a resonance class; srezi
// prepares resonance coefficients and the integrator's epoch state; dpper applies the lunar-solar
// periodic terms to a set of elements. srezu steps the resonance longitude and mean motion in
// 720-minute steps from the state kept in Deepspacein, caching derivatives there. Because all of
// them share Deepspacein, dspace must run before srezi, which reads its rates and resflag, and
// srezi before srezu.
constexpr double ZES = 0.01675, ZEL = 0.0549;
constexpr double C1SS = 2.9864797e-6, C1L = 4.7968065e-7;
constexpr double ZNS = 1.19459e-5, ZNL = 0.00015835218;
constexpr double ZSINIS = 0.39785416, ZCOSIS = 0.91744867;
constexpr double ZSINGS = -0.98088458, ZCOSGS = 0.1945905;
constexpr double RPTIM = 0.0043752690880113;
constexpr double Q22 = 1.7891679e-6, Q31 = 2.1460748e-6, Q33 = 2.2123015e-7;
constexpr double FASX2 = 0.13130908, FASX4 = 2.8843198, FASX6 = 0.37448087;
constexpr double ROOT22 = 1.7891679e-6, ROOT32 = 3.7393792e-7, ROOT44 = 7.3636953e-9;
constexpr double ROOT52 = 1.1428639e-7, ROOT54 = 2.1765803e-9;
constexpr double G22 = 5.7686396, G32 = 0.95240898, G44 = 1.8014998, G52 = 1.050833, G54 = 4.4108898;
// STEP2 is half of STEP squared (720 × 720 / 2 = 259200), the factor of the second-order term in
// each integration step.
constexpr double STEP = 720.0, STEP2 = 259200.0;
// Below this inclination in radians, dspace drops the node rate and skips the perigee correction.
constexpr double kSmallIncl = 0.052359877;
// Below this inclination in radians, dpper switches to the node update built from sine and cosine
// components.
constexpr double kLyddane = 0.2;

// Sines and cosines of the fixed phases of the resonance terms.
struct Phases {
  trig::SinCos fasx2, fasx4x2, fasx6x3, g22, g32, g44, g52, g54;
};

// Built once on first call, since a function-local static is initialised only once even under
// concurrent first calls. The FASX4 and FASX6 phases are stored already multiplied by 2 and 3,
// because resderivs subtracts them from 2 and 3 times the longitude.
const Phases& phases() {
  static const Phases p{trig::sincos(FASX2), trig::sincos(2.0 * FASX4), trig::sincos(3.0 * FASX6),
                        trig::sincos(G22),   trig::sincos(G32),         trig::sincos(G44),
                        trig::sincos(G52),   trig::sincos(G54)};
  return p;
}

// These indices fix which of the twelve z coefficients dscom writes per body and which ones dpper
// and dspace read.
enum { Z1, Z2, Z3, Z11, Z12, Z13, Z21, Z22, Z23, Z31, Z32, Z33 };
// Indices of the periodic coefficients. dpper stores each at 2·index + body in ds.lsperiodic, so
// sun and moon values alternate; for example, E3 of the moon sits at 3.
enum { E2, E3, I2, I3, L2, L3, L4, GH2, GH3, GH4, H2, H3 };

// Every routine here derives the mean motion this way, so a must be in the units a2n expects with
// wgs72.ke.
double nmotion(double a) { return corvane::a2n(a, wgs72.ke); }

}  // namespace

void dscom(double epoch, const Keplerianelts& kep, Dscomout& out) {
  const double nm = nmotion(kep.a);
  const double em = kep.e;
  const double snodm = std::sin(kep.node), cnodm = std::cos(kep.node);
  const double sinomm = std::sin(kep.omega), cosomm = std::cos(kep.omega);
  const double sinim = std::sin(kep.incli), cosim = std::cos(kep.incli);
  const double emsq = em * em;
  const double betasq = 1.0 - emsq;
  const double rtemsq = std::sqrt(betasq);
  out.emsq = emsq;

  // The epoch is shifted by 18261.5 days. The node and gam series below are linear in this shifted
  // day, and day and gam are returned for dpper's mean anomalies.
  const double day = epoch + 18261.5;
  const double xnodce = mod2pi(4.523602 - 9.2422029e-4 * day);
  const double stem = std::sin(xnodce), ctem = std::cos(xnodce);
  const double zcosil = 0.91375164 - 0.03568096 * ctem;
  // The positive root is taken; zcosil stays between 0.87807 and 0.94943, so the argument is never
  // negative.
  const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
  const double zsinhl = 0.089683511 * stem / zsinil;
  const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
  const double gam = 5.8351514 + 0.001944368 * day;
  double zx = actan(0.39785416 * stem / zsinil, zcoshl * ctem + 0.91744867 * zsinhl * stem);
  zx = gam + zx - xnodce;
  const double zcosgl = std::cos(zx), zsingl = std::sin(zx);
  out.day = day;
  out.gam = gam;

  // The first pass uses the fixed solar angles and the satellite's own node. The variables are
  // then overwritten with the moon's at the loop's end, so those assignments must stay after the
  // pass's uses.
  double zcosg = ZCOSGS, zsing = ZSINGS, zcosi = ZCOSIS, zsini = ZSINIS;
  double zcosh = cnodm, zsinh = snodm, cc = C1SS;
  const double xnoi = 1.0 / nm;
  for (int body = 0; body < 2; ++body) {
    const auto [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, x1, x2, x3, x4, x5, x6, x7, x8] =
        bodyaxes(zcosg, zsing, zcosi, zsini, zcosh, zsinh, cosim, sinim, cosomm, sinomm);
    double* z = out.z[body];
    // Z31 to Z33 are computed first, because Z1 to Z3 include them times emsq and, after the
    // doubling below, times betasq.
    z[Z31] = 12.0 * x1 * x1 - 3.0 * x3 * x3;
    z[Z32] = 24.0 * x1 * x2 - 6.0 * x3 * x4;
    z[Z33] = 12.0 * x2 * x2 - 3.0 * x4 * x4;
    z[Z1] = 3.0 * (a1 * a1 + a2 * a2) + z[Z31] * emsq;
    z[Z2] = 6.0 * (a1 * a3 + a2 * a4) + z[Z32] * emsq;
    z[Z3] = 3.0 * (a3 * a3 + a4 * a4) + z[Z33] * emsq;
    z[Z11] = -6.0 * a1 * a5 + emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
    z[Z12] = -6.0 * (a1 * a6 + a3 * a5) + emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
    z[Z13] = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
    z[Z21] = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
    z[Z22] = 6.0 * (a4 * a5 + a2 * a6) + emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
    z[Z23] = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
    // The doubling comes after Z11 to Z23, which use no Z1 to Z3. For example, Z1 becomes
    // 2·(3(a1²+a2²) + Z31·e²) + (1−e²)·Z31.
    z[Z1] = z[Z1] + z[Z1] + betasq * z[Z31];
    z[Z2] = z[Z2] + z[Z2] + betasq * z[Z32];
    z[Z3] = z[Z3] + z[Z3] + betasq * z[Z33];
    double* s = out.s[body];
    // s[2] is the body's constant over the mean motion. s[1] and s[3] divide and multiply it by
    // sqrt(1−e²), and s[0] = −15·e·s[3], so e = 0 gives s[0] = 0.
    s[2] = cc * xnoi;
    s[1] = -0.5 * s[2] / rtemsq;
    s[3] = s[2] * rtemsq;
    s[0] = -15.0 * em * s[3];
    s[4] = x1 * x3 + x2 * x4;
    s[5] = x2 * x3 + x1 * x4;
    s[6] = x2 * x4 - x1 * x3;
    // the moon's angles for the second pass
    zcosg = zcosgl;
    zsing = zsingl;
    zcosi = zcosil;
    zsini = zsinil;
    zcosh = zcoshl * cnodm + zsinhl * snodm;
    zsinh = snodm * zcoshl - cnodm * zsinhl;
    cc = C1L;
  }
}

void dpper(int init, int coefmode, double epoch, double t, Deepspacein& ds, const Keplerianelts& coefkep,
           Keplerianelts& elts, trig::SinCos* sincosincl) {
  // A coefmode below 1 recomputes the coefficients and both epoch mean anomalies from coefkep at
  // epoch + t/1440 days, where t in minutes = 1440 moves one day. Otherwise the values stored in
  // ds are reused.
  if (coefmode < 1) {
    Dscomout c;
    dscom(epoch + t / 1440.0, coefkep, c);
    ds.sunmaepoch = angles::mod2pi(6.2565837 + 0.017201977 * c.day);
    ds.moonmaepoch = angles::mod2pi(4.7199672 + 0.2299715 * c.day - c.gam);
    const double zlim[2] = {ZES, ZEL};
    for (int b = 0; b < 2; ++b) {
      const double* s = c.s[b];
      const double* z = c.z[b];
      double* p = ds.lsperiodic.data();
      p[2 * E2 + b] = 2.0 * s[0] * s[5];
      p[2 * E3 + b] = 2.0 * s[0] * s[6];
      p[2 * I2 + b] = 2.0 * s[1] * z[Z12];
      p[2 * I3 + b] = 2.0 * s[1] * (z[Z13] - z[Z11]);
      p[2 * L2 + b] = -2.0 * s[2] * z[Z2];
      p[2 * L3 + b] = -2.0 * s[2] * (z[Z3] - z[Z1]);
      p[2 * L4 + b] = -2.0 * s[2] * (-21.0 - 9.0 * c.emsq) * zlim[b];
      p[2 * GH2 + b] = 2.0 * s[3] * z[Z32];
      p[2 * GH3 + b] = 2.0 * s[3] * (z[Z33] - z[Z31]);
      p[2 * GH4 + b] = -18.0 * s[3] * zlim[b];
      p[2 * H2 + b] = -2.0 * s[1] * z[Z22];
      p[2 * H3 + b] = -2.0 * s[1] * (z[Z23] - z[Z21]);
    }
  }
  // The mean anomalies advance by rate·t only when coefmode is at least 0 and init is 0. With a
  // negative coefmode they stay at the values just stored for epoch + t.
  const bool advance = coefmode >= 0 && init == 0;
  const double mean[2] = {ds.sunmaepoch, ds.moonmaepoch};
  const double rate[2] = {ZNS, ZNL};
  // 0.0335 ≈ 2·ZES and 0.1098 = 2·ZEL; dz is added to zm to give zf.
  const double twoe[2] = {0.0335, 0.1098};
  double pe = 0, pinc = 0, pl = 0, pgh = 0, ph = 0;
  for (int b = 0; b < 2; ++b) {
    const double* p = ds.lsperiodic.data();
    const double zm = advance ? mean[b] + rate[b] * t : mean[b];
    const trig::SinCos scm = trig::sincos(zm);
    const double dz = twoe[b] * scm.s;
    const trig::SinCos scf = trig::advance(scm, zm + dz, dz);  // of zf = zm + dz
    const double sinzf = scf.s;
    const double f2 = 0.5 * sinzf * sinzf - 0.25;
    const double f3 = -0.5 * sinzf * scf.c;
    pe += p[2 * E2 + b] * f2 + p[2 * E3 + b] * f3;
    pinc += p[2 * I2 + b] * f2 + p[2 * I3 + b] * f3;
    pl += p[2 * L2 + b] * f2 + p[2 * L3 + b] * f3 + p[2 * L4 + b] * sinzf;
    pgh += p[2 * GH2 + b] * f2 + p[2 * GH3 + b] * f3 + p[2 * GH4 + b] * sinzf;
    ph += p[2 * H2 + b] * f2 + p[2 * H3 + b] * f3;
  }
  // With init set, the sums are discarded and elts is untouched; such a call only refreshes the
  // stored coefficients, and only when coefmode is below 1.
  if (init != 0) return;

  elts.e += pe;
  elts.incli += pinc;
  const trig::SinCos sci = trig::sincos(elts.incli);
  if (sincosincl != nullptr) *sincosincl = sci;
  const double sinip = sci.s, cosip = sci.c;
  // At 0.2 rad or more, the node term is divided by sin i and removed from pgh. Below that, sin i
  // may be near zero, so the node is rebuilt from its sine and cosine components instead.
  if (elts.incli >= kLyddane) {
    ph /= sinip;
    pgh -= cosip * ph;
    elts.omega += pgh;
    elts.node += ph;
    elts.ma += pl;
  } else {
    const trig::SinCos scn = trig::sincos(elts.node);
    const double sinop = scn.s, cosop = scn.c;
    const double alfdp = sinip * sinop + (ph * cosop + pinc * cosip * sinop);
    const double betdp = sinip * cosop + (-ph * sinop + pinc * cosip * cosop);
    const double node0 = angles::mod2pi(elts.node);
    // xls carries the sum ma + omega + cos i·node plus its periodic terms, so omega can be
    // recovered after the node changes.
    double xls = elts.ma + elts.omega + cosip * node0;
    xls += pl + pgh - pinc * node0 * sinip;
    double node = angles::actan(alfdp, betdp);
    // When actan's result lands more than π from node0, the node is shifted by one turn to stay
    // continuous. Example: node0 = 6.2 and node = 0.05 differ by 6.15, so node becomes 0.05 + 2π ≈
    // 6.333.
    if (std::fabs(node0 - node) > kPi) node += node < node0 ? kTwoPi : -kTwoPi;
    elts.node = node;
    elts.ma += pl;
    // omega is solved from xls with the new ma and node, so the perturbed angle sum is kept.
    elts.omega = xls - elts.ma - cosip * node;
  }
}

void dspace(double epoch, const Keplerianelts& kep, Deepspacein& ds) {
  Dscomout c;
  dscom(epoch, kep, c);
  const double sinim = std::sin(kep.incli), cosim = std::cos(kep.incli);
  // rate[0] holds the sun's contributions and rate[1] the moon's; they are added only after each
  // body's inclination handling.
  double rate[2][5];  // e, i, M, gh, h
  const double zn[2] = {ZNS, ZNL};
  for (int b = 0; b < 2; ++b) {
    const double* s = c.s[b];
    const double* z = c.z[b];
    rate[b][0] = s[0] * zn[b] * s[4];
    rate[b][1] = s[1] * zn[b] * (z[Z11] + z[Z13]);
    rate[b][2] = -zn[b] * s[2] * (z[Z1] + z[Z3] - 14.0 - 6.0 * c.emsq);
    rate[b][3] = s[3] * zn[b] * (z[Z31] + z[Z33] - 6.0);
    rate[b][4] = -zn[b] * s[1] * (z[Z21] + z[Z23]);
    // Below kSmallIncl the node rate is dropped rather than divided by a small sin i, and gh keeps
    // its uncorrected value.
    if (kep.incli < kSmallIncl) {
      rate[b][4] = 0.0;
    } else {
      rate[b][4] /= sinim;
      rate[b][3] -= cosim * rate[b][4];
    }
  }
  ds.edotls = rate[0][0] + rate[1][0];
  ds.idotls = rate[0][1] + rate[1][1];
  ds.mdotls = rate[0][2] + rate[1][2];
  ds.nodedotls = rate[0][4] + rate[1][4];
  ds.argpdotls = rate[0][3] + rate[1][3];

  const double nm = nmotion(kep.a);
  // Flag 1 needs nm strictly between 0.0034906585 and 0.0052359877. Flag 2 needs nm in [0.00826,
  // 0.00924] and e ≥ 0.5. Example: nm = 0.0044 gives 1, and nm = 0.0087 with e = 0.3 gives 0.
  if (nm > 0.0034906585 && nm < 0.0052359877) {
    ds.resflag = 1;
  } else if (nm >= 0.00826 && nm <= 0.00924 && kep.e >= 0.5) {
    ds.resflag = 2;
  } else {
    ds.resflag = 0;
  }
}

// Reads resflag and the lunar-solar rates that dspace wrote, plus ds.gstepoch, which must already
// be set. mdot, omegadot and nodedot are the secular rates the caller supplies.
void srezi(double mdot, double omegadot, double nodedot, const Keplerianelts& kep, Deepspacein& ds) {
  const double nm = nmotion(kep.a);
  const double aonv = std::pow(nm / wgs72.ke, 2.0 / 3.0);
  const double sinim = std::sin(kep.incli), cosim = std::cos(kep.incli);
  const double em = kep.e;
  const double emsq = em * em;
  auto& d = ds.rescoef;
  if (ds.resflag == 1) {
    const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
    const double g310 = 1.0 + 2.0 * emsq;
    const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
    const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
    const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
    double f330 = 1.0 + cosim;
    f330 = 1.875 * f330 * f330 * f330;
    double del1 = 3.0 * nm * nm * aonv * aonv;
    const double del2 = 2.0 * del1 * f220 * g200 * Q22;
    const double del3 = 3.0 * del1 * f330 * g300 * Q33 * aonv;
    del1 = del1 * f311 * g310 * Q31 * aonv;
    // Flag 1 uses only three rescoef slots; the rest are cleared, so no values from an earlier
    // flag-2 set-up remain.
    d = {};
    d[0] = del1;
    d[1] = del2;
    d[2] = del3;
    // The flag-1 resonance longitude is M + node + omega − gst; srezu inverts this to recover ma.
    ds.reslonepoch = angles::mod2pi(kep.ma + kep.node + kep.omega - ds.gstepoch);
    ds.resrate = mdot + omegadot + nodedot - RPTIM + ds.mdotls + ds.argpdotls + ds.nodedotls - nm;
  } else {
    const double cosisq = cosim * cosim;
    const double eoc = em * emsq;
    const double g201 = -0.306 - (em - 0.64) * 0.440;
    double g211, g310, g322, g410, g422, g520, g533, g521, g532;
    // The eccentricity fits switch at 0.65, g520 again at 0.715, and g533, g521 and g532 at 0.7.
    // Example: e = 0.68 takes the high set for g211 to g422, the 1464.74 fit for g520 and the low
    // set for g533, g521 and g532.
    if (em <= 0.65) {
      g211 = 3.616 - 13.2470 * em + 16.2900 * emsq;
      g310 = -19.302 + 117.3900 * em - 228.4190 * emsq + 156.5910 * eoc;
      g322 = -18.9068 + 109.7927 * em - 214.6334 * emsq + 146.5816 * eoc;
      g410 = -41.122 + 242.6940 * em - 471.0940 * emsq + 313.9530 * eoc;
      g422 = -146.407 + 841.8800 * em - 1629.014 * emsq + 1083.4350 * eoc;
      g520 = -532.114 + 3017.977 * em - 5740.032 * emsq + 3708.2760 * eoc;
    } else {
      g211 = -72.099 + 331.819 * em - 508.738 * emsq + 266.724 * eoc;
      g310 = -346.844 + 1582.851 * em - 2415.925 * emsq + 1246.113 * eoc;
      g322 = -342.585 + 1554.908 * em - 2366.899 * emsq + 1215.972 * eoc;
      g410 = -1052.797 + 4758.686 * em - 7193.992 * emsq + 3651.957 * eoc;
      g422 = -3581.690 + 16178.110 * em - 24462.770 * emsq + 12422.520 * eoc;
      if (em > 0.715) {
        g520 = -5149.66 + 29936.92 * em - 54087.36 * emsq + 31324.56 * eoc;
      } else {
        g520 = 1464.74 - 4664.75 * em + 3763.64 * emsq;
      }
    }
    if (em < 0.7) {
      g533 = -919.22770 + 4988.6100 * em - 9064.7700 * emsq + 5542.21 * eoc;
      g521 = -822.71072 + 4568.6173 * em - 8491.4146 * emsq + 5337.524 * eoc;
      g532 = -853.66600 + 4690.2500 * em - 8624.7700 * emsq + 5341.4 * eoc;
    } else {
      g533 = -37995.780 + 161616.52 * em - 229838.20 * emsq + 109377.94 * eoc;
      g521 = -51752.104 + 218913.95 * em - 309468.16 * emsq + 146349.42 * eoc;
      g532 = -40023.880 + 170470.89 * em - 242699.48 * emsq + 115605.82 * eoc;
    }
    const double sini2 = sinim * sinim;
    const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
    const double f221 = 1.5 * sini2;
    const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
    const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
    const double f441 = 35.0 * sini2 * f220;
    const double f442 = 39.3750 * sini2 * sini2;
    const double f522 = 9.84375 * sinim *
                        (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) + (-2.0 + 4.0 * cosim + 6.0 * cosisq) / 3.0);
    const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                 6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
    const double f542 = 29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
    const double f543 = 29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
    const double xno2 = nm * nm;
    const double ainv2 = aonv * aonv;
    // temp1 starts at 3·n²·aonv² and gains one factor of aonv for each of the degrees 3, 4 and 5.
    double temp1 = 3.0 * xno2 * ainv2;
    double temp = temp1 * ROOT22;
    d[0] = temp * f220 * g201;  // D2201
    d[1] = temp * f221 * g211;  // D2211
    temp1 *= aonv;
    temp = temp1 * ROOT32;
    d[2] = temp * f321 * g310;  // D3210
    d[3] = temp * f322 * g322;  // D3222
    temp1 *= aonv;
    temp = 2.0 * temp1 * ROOT44;
    d[4] = temp * f441 * g410;  // D4410
    d[5] = temp * f442 * g422;  // D4422
    temp1 *= aonv;
    temp = temp1 * ROOT52;
    d[6] = temp * f522 * g520;  // D5220
    d[7] = temp * f523 * g532;  // D5232
    temp = 2.0 * temp1 * ROOT54;
    d[8] = temp * f542 * g521;  // D5421
    d[9] = temp * f543 * g533;  // D5433
    // The flag-2 resonance longitude is M + 2·node − 2·gst, matching srezu's xl + 2(theta − node).
    ds.reslonepoch = angles::mod2pi(kep.ma + kep.node + kep.node - ds.gstepoch - ds.gstepoch);
    ds.resrate = mdot + ds.mdotls + 2.0 * (nodedot + ds.nodedotls - RPTIM) - nm;
  }
  // The integrator restarts at the epoch: time 0, longitude and motion at their epoch values, and
  // cached derivatives marked stale.
  ds.reslon = ds.reslonepoch;
  ds.resmotion = nm;
  ds.restime = 0.0;
  ds.resderivs = 0;
}

namespace {

// The resonance terms' derivatives at the integrator's stored state: the
// rates of the mean motion (xndt) and of the resonance longitude (xldot)
// and the rate of xndt (xnddt).
struct Resderivs {
  double xndt, xldot, xnddt;
};

// The terms' sines and cosines are built from those of the resonance
// longitude (and of the argument of perigee) by the sum formulas.
Resderivs resderivs(double omega0, double omegadot, const Deepspacein& ds) {
  const auto& d = ds.rescoef;
  const Phases& ph = phases();
  const trig::SinCos l = trig::sincos(ds.reslon), l2 = trig::twice(l);
  const double xldot = ds.resmotion + ds.resrate;
  // Flag 1 has three terms in the longitude alone, at multiples 1, 2 and 3, and xnddt weights each
  // by its multiple.
  if (ds.resflag == 1) {
    // xli - FASX2, 2 (xli - FASX4), 3 (xli - FASX6)
    const trig::SinCos f2 = trig::difference(l, ph.fasx2), f4 = trig::difference(l2, ph.fasx4x2),
                       f6 = trig::difference(trig::sum(l2, l), ph.fasx6x3);
    const double xndt = d[0] * f2.s + d[1] * f4.s + d[2] * f6.s;
    const double xnddt = d[0] * f2.c + 2.0 * d[1] * f4.c + 3.0 * d[2] * f6.c;
    return {xndt, xldot, xnddt * xldot};
  }
  // The flag-2 terms also depend on perigee, taken at restime from omega0 and omegadot; each of
  // the ten coefficients pairs with one argument, in order.
  const trig::SinCos o = trig::sincos(omega0 + omegadot * ds.restime), o2 = trig::twice(o);
  const trig::SinCos ol = trig::sum(o, l), lo = trig::difference(l, o);
  const trig::SinCos g0 = trig::difference(trig::sum(o2, l), ph.g22), g1 = trig::difference(l, ph.g22),
                     g2 = trig::difference(ol, ph.g32), g3 = trig::difference(lo, ph.g32),
                     g4 = trig::difference(trig::sum(o2, l2), ph.g44), g5 = trig::difference(l2, ph.g44),
                     g6 = trig::difference(ol, ph.g52), g7 = trig::difference(lo, ph.g52),
                     g8 = trig::difference(trig::sum(o, l2), ph.g54),
                     g9 = trig::difference(trig::difference(l2, o), ph.g54);
  const double xndt = d[0] * g0.s + d[1] * g1.s + d[2] * g2.s + d[3] * g3.s + d[4] * g4.s + d[5] * g5.s +
                      d[6] * g6.s + d[7] * g7.s + d[8] * g8.s + d[9] * g9.s;
  // Terms with twice the longitude in their argument (g4, g5, g8 and g9) carry a factor 2 in
  // xnddt.
  const double xnddt = d[0] * g0.c + d[1] * g1.c + d[2] * g2.c + d[3] * g3.c + d[6] * g6.c + d[7] * g7.c +
                       2.0 * (d[4] * g4.c + d[5] * g5.c + d[8] * g8.c + d[9] * g9.c);
  return {xndt, xldot, xnddt * xldot};
}

// The derivatives at the stored state: those kept with it, else formed and
// kept. omega0 and omegadot are the satellite's, the same at every call.
Resderivs storedderivs(double omega0, double omegadot, Deepspacein& ds) {
  // resderivs 0 marks the cache stale, so any change of restime, reslon or resmotion must clear
  // it.
  if (ds.resderivs == 0) {
    const Resderivs r = resderivs(omega0, omegadot, ds);
    ds.resxndt = r.xndt;
    ds.resxldot = r.xldot;
    ds.resxnddt = r.xnddt;
    ds.resderivs = 1;
  }
  return {ds.resxndt, ds.resxldot, ds.resxnddt};
}

}  // namespace

void srezu(double t, double omega0, double omegadot, Deepspacein& ds, double& n, Keplerianelts& kep) {
  // Steps only move away from the epoch. A stored time near zero, t near zero, t on the other side
  // of the epoch, or t nearer the epoch than the stored state therefore restarts the integration
  // at the epoch.
  if (angles::nearzero(ds.restime) || angles::nearzero(t) || t * ds.restime < 0.0 || std::fabs(t) < std::fabs(ds.restime)) {
    // back to the epoch state; the derivatives kept stay good when the
    // state was the epoch one already
    if (!(ds.restime == 0.0 && ds.resmotion == n && ds.reslon == ds.reslonepoch)) ds.resderivs = 0;
    ds.restime = 0.0;
    ds.resmotion = n;
    ds.reslon = ds.reslonepoch;
  }
  // For t = 0, delt is −STEP, but after the reset the loop does not run.
  const double delt = t > 0.0 ? STEP : -STEP;
  Resderivs r = storedderivs(omega0, omegadot, ds);
  // Example: t = 2000 from the epoch steps to 720 and then 1440. It stops because 560 < 720,
  // leaving ft = 560 for the final Taylor step.
  while (std::fabs(t - ds.restime) >= STEP) {
    ds.reslon = ds.reslon + r.xldot * delt + r.xndt * STEP2;
    ds.resmotion = ds.resmotion + r.xndt * delt + r.xnddt * STEP2;
    ds.restime += delt;
    // Each step marks the derivatives stale and recomputes them at the new state.
    ds.resderivs = 0;
    r = storedderivs(omega0, omegadot, ds);
  }
  const double ft = t - ds.restime;
  // The caller's n is overwritten with the resonant mean motion at t.
  n = ds.resmotion + r.xndt * ft + r.xnddt * ft * ft * 0.5;
  const double xl = ds.reslon + r.xldot * ft + r.xndt * ft * ft * 0.5;
  const double theta = ds.gstepoch + RPTIM * t;
  // ma inverts srezi's epoch longitude definitions, using kep.node and kep.omega as they stand on
  // entry.
  if (ds.resflag == 1) {
    kep.ma = angles::mod2pi(xl - kep.node - kep.omega + theta);
  } else {
    kep.ma = angles::mod2pi(xl + 2.0 * (theta - kep.node));
  }
}

// reslon and resmotion are left as they are; the next srezu call sees restime 0 and reloads them
// from the epoch values.
void restartfromepoch(Deepspacein& ds) {
  ds.restime = 0.0;
  ds.resderivs = 0;
}

}  // namespace pelorin::deepspace
