// SGP4-XP output stage and J2 short-period terms.
#include "XpPredict.hpp"

#include <cmath>

#include "ElsetConversion.hpp"
#include "Sgp4Types.hpp"
#include "XpPartials.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "ulmeth.h"

namespace pelorin {

namespace {

// A mean motion not above kMinN ends the prediction with GP_ERR_NNEGATIVE, and a mean eccentricity
// below kMinE is raised to kMinE.
constexpr double kMinN = 1e-12;
constexpr double kMinE = 1e-12;

// The integration step (mode 1).
void step(Sgp4object& obj, double& xpn, std::array<double, 6>& elements, double& h, Srpelts& W, Srpelts& S,
          int32_t& err, const Xpmodels& m) {
  // newrk4 may shorten h; on an error the step returns before the accumulators and the end-point
  // rates, so S's rates and force blocks are not refreshed.
  newrk4(obj, h, xpn, S, elements, err, m);
  if (err != 0) return;
  // The accumulators use the trapezoid rule over W's and S's force blocks, only when partials are
  // wanted, and read S's blocks before Derivs below rewrites them.
  if (obj.partials != 0) g2sandint(W, S, h);
  // S's time is still the start of the step, since the caller moves it afterwards, hence
  // S[SRP_TIME] + h. The spans let Derivs write the rates and both force blocks straight into S.
  Derivs(obj, S[SRP_TIME] + h, 1, elements, std::span<double, 6>(S.data() + SRP_RATES, 6), xpn,
         std::span<double, 7>(S.data() + SRP_DRGBLOCK, 7), std::span<double, 7>(S.data() + SRP_RPBLOCK, 7), err, m);
}

// The prediction at t (mode 2).
void predict(Sgp4object& obj, double& xpn, std::array<double, 6>& E, double t, double h, const Srpelts& W,
             const Srpelts& S, int32_t& err, int32_t& status, double& u, Keplerianelts& meankep,
             corvane::Posvelelts& posvel, const Xpmodels& m) {
  // Mean elements at t.
  if (eqr(t - S[SRP_TIME], 0.0)) {
    // At S's own time the stored elements are exact, and tau, which divides by h, is not formed.
    for (int32_t k = 0; k < 6; ++k) E[k] = S[SRP_ELTS + k];
  } else {
    // Cubic Hermite interpolation on tau, the fraction of the step from W, matches elements and
    // rates at both ends. The rates are scaled by h because they are per minute. For example, at
    // tau = 0.5: h00 = h01 = 0.5, h10 = 0.125 and h11 = -0.125.
    const double tau = (t - W[SRP_TIME]) / h;
    const double omt = 1.0 - tau;
    const double h00 = (1.0 + 2.0 * tau) * omt * omt;
    const double h01 = 1.0 - h00;
    const double h10 = tau * omt * omt;
    const double h11 = tau * tau * (tau - 1.0);
    for (int32_t k = 0; k < 6; ++k)
      E[k] = h00 * W[SRP_ELTS + k] + h01 * S[SRP_ELTS + k] + h * h10 * W[SRP_RATES + k] +
             h * h11 * S[SRP_RATES + k];
    // If the cubic gives a mean motion that is not positive, or NaN, all six elements fall back to
    // linear interpolation between the two states.
    if (!(E[EQ_N] > 0.0)) {
      for (int32_t k = 0; k < 6; ++k) E[k] = W[SRP_ELTS + k] + tau * (S[SRP_ELTS + k] - W[SRP_ELTS + k]);
    }
  }

  xpn = E[EQ_N];
  Keplerianelts K = kepofelements(E);
  const double Ea = corvane::finde(K);
  Lsdata ls;
  getlsdata(ls, obj.epoch + t / 1440.0, obj.geoconst->radius);

  // Written as a negation so that a NaN mean motion also fails, as does an eccentricity of 1 or
  // more, or NaN, below.
  if (!(xpn > kMinN)) {
    err = GP_ERR_NNEGATIVE;
    return;
  }
  if (K.e < kMinE) K.e = kMinE;
  if (!(K.e < 1.0)) {
    err = GP_ERR_EHYPERPOLIC;
    return;
  }
  // A mean perigee radius (1 - e) a below one Earth radius only sets status 2; the prediction
  // still completes.
  if ((1.0 - K.e) * K.a < 1.0) status = 2;
  meankep = K;

  // Periodic displacements of the mean elements.
  const double n = xpn;
  const double Ecc = actan(std::sin(Ea), std::cos(Ea));
  const double ci = std::cos(K.incli);
  const double sO = std::sin(K.node), cO = std::cos(K.node);
  const double varpi = K.omega + K.node;
  const double sw = std::sin(varpi), cw = std::cos(varpi);
  std::array<double, 6> ds{};  // equinoctial order
  // Lunisolar displacements are skipped in MODE_XPLONG or without a model. Otherwise the model's
  // element terms become equinoctial ones: the inclination and node parts rotate by the node and
  // are divided by 1 + cos i, and the eccentricity parts rotate by varpi = omega + node.
  if (obj.initblock.mode != MODE_XPLONG && m.lsper != nullptr) {
    Xprates X{};
    m.lsper(X, K, n, ls, Ecc);
    ds[EQ_N] = X[XPR_NDOT];
    ds[EQ_CHI] = (sO * X[XPR_IDOT] + cO * X[XPR_SINODE]) / (1.0 + ci);
    ds[EQ_PSI] = (cO * X[XPR_IDOT] - sO * X[XPR_SINODE]) / (1.0 + ci);
    ds[EQ_AF] = cw * X[XPR_EDOT] - sw * X[XPR_EVARPI];
    ds[EQ_AG] = sw * X[XPR_EDOT] + cw * X[XPR_EVARPI];
    ds[EQ_L] = X[XPR_LDOT];
  }
  // radper fills P in its own order, mean longitude first, so each slot is added by name below; it
  // runs only for a nonzero xpagom.
  std::array<double, 6> P{};  // dL, dn, dchi, dpsi, daf, dag
  if (neqr(obj.xpagom, 0.0) && m.radper != nullptr) m.radper(P, K, ls, n, obj.xpagom, Ecc);
  std::array<double, 6> Ed = E;
  Ed[EQ_N] += ds[EQ_N] + P[1];
  Ed[EQ_CHI] += ds[EQ_CHI] + P[2];
  Ed[EQ_PSI] += ds[EQ_PSI] + P[3];
  Ed[EQ_AF] += ds[EQ_AF] + P[4];
  Ed[EQ_AG] += ds[EQ_AG] + P[5];
  Ed[EQ_L] += ds[EQ_L] + P[0];
  xpn = Ed[EQ_N];

  // Osculating orbit with the J2 short-period terms.
  const Keplerianelts Kd = kepofelements(Ed);
  const double Ead = corvane::finde(Kd);
  const double e = Kd.e, a = Kd.a;
  const double eta = std::sqrt(1.0 - e * e);
  const double cE = std::cos(Ead), sE = std::sin(Ead);
  const double den = 1.0 - e * cE;
  const double cosv = (cE - e) / den;
  const double sinv = sE * eta / den;
  // r = p / (1 + e cos v), and rvdot = n a^2 eta / r is r times the angular rate.
  const double r = a * eta * eta / (1.0 + e * cosv);
  const double rdot = e * xpn * a * sinv / eta;
  const double rvdot = xpn * a * a * eta / r;

  double rs = 0, dr = 0, di = 0, du = 0, drdot = 0, drvdot = 0, dnode = 0;
  sandper(Kd, sinv, cosv, eta, rs, dr, di, du, drdot, drvdot, dnode);

  u = mod2pi(actan(sinv, cosv) + Kd.omega + du);
  const double node2 = Kd.node + dnode;
  const double i2 = Kd.incli + di;
  const double r2 = r + dr;
  // Dividing by ke gives the posvel velocity unit of Earth radii per 1/ke minutes.
  const double ke = egm96.ke;
  const double rdot2 = (rdot + drdot) / ke;
  const double rvdot2 = (rvdot + drvdot) / ke;

  const double su = std::sin(u), cu = std::cos(u);
  const double sN = std::sin(node2), cN = std::cos(node2);
  const double sI = std::sin(i2), cI = std::cos(i2);
  // U points along the radius at argument of latitude u, and V points 90 degrees ahead in the
  // orbit plane; velocity is the radial rate along U plus the transverse rate along V.
  const corvane::Vec3 U{cu * cN - su * sN * cI, cu * sN + su * cN * cI, su * sI};
  const corvane::Vec3 V{-su * cN - cu * sN * cI, -su * sN + cu * cN * cI, cu * sI};
  for (int32_t k = 0; k < 3; ++k) {
    posvel.pos[k] = r2 * U[k];
    posvel.vel[k] = rdot2 * U[k] + rvdot2 * V[k];
  }
}

}  // namespace

void sandpred(Sgp4object& obj, double& xpn, std::array<double, 6>& elements, double t, double& h, Srpelts& W,
              int32_t mode, Srpelts& S, int32_t& err, int32_t& status, double& u, Keplerianelts& meankep,
              corvane::Posvelelts& posvel, const Xpmodels& m) {
  // The outputs are cleared first, so an unknown mode or an early error leaves zeros; u and xpn
  // are not cleared.
  meankep = Keplerianelts{};
  posvel = corvane::Posvelelts{};
  err = 0;
  status = 0;
  if (mode == SANDPRED_STEP) {
    step(obj, xpn, elements, h, W, S, err, m);
  } else if (mode == SANDPRED_PREDICT) {
    predict(obj, xpn, elements, t, h, W, S, err, status, u, meankep, posvel, m);
  }
}

void sandper(const Keplerianelts& K, double sinv, double cosv, double eta, double& r, double& dr, double& di,
             double& du, double& drdot, double& drvdot, double& dnode) {
  // k = J2 / (4 p) and kk = k / p scale every term; n is recomputed from a with egm96.ke.
  const double a = K.a, e = K.e;
  const double n = corvane::a2n(a, egm96.ke);
  const double ci = std::cos(K.incli), si = std::sin(K.incli);
  const double cw = std::cos(K.omega), sw = std::sin(K.omega);
  const double th2 = ci * ci;
  const double x3 = 3.0 * th2 - 1.0;
  const double x15 = 1.0 - 5.0 * th2;
  const double b2 = 1.0 - e * e;
  const double p = a * b2;
  const double k = egm96.j2 / (4.0 * p);
  const double kk = k / p;

  const double v = actan(sinv, cosv);
  // These are angle sums: su and cu are the sine and cosine of u = omega + v, s2u and c2u of 2u,
  // s1 and c1 of v + 2 omega, and s3 and c3 of 3v + 2 omega.
  const double su = cw * sinv + sw * cosv;
  const double cu = cw * cosv - sw * sinv;
  const double s2u = 2.0 * su * cu;
  const double c2u = 2.0 * cu * cu - 1.0;
  const double s1 = cw * su + sw * cu;
  const double c1 = cu * cw - su * sw;
  const double s3 = sinv * c2u + cosv * s2u;
  const double c3 = cosv * c2u - sinv * s2u;

  r = p / (1.0 + e * cosv);
  const double ar = a / r;
  const double g = 1.0 / (1.0 + eta);
  // D = v - M + e sin v, the equation of centre plus e sin v, enters du and dnode.
  const double D = v - K.ma + e * sinv;
  const double nn = -n * ar * ar;

  dr = k * ((1.0 - th2) * c2u - (2.0 / (eta * ar) + 1.0 + e * cosv * g) * x3);
  const double Q = kk * si * (3.0 * c2u + e * (3.0 * c1 + c3));
  di = ci * Q;
  du = kk * ((cosv + g * e) * (1.0 - eta) * x3 * sinv + 0.5 * (1.0 - 7.0 * th2) * s2u +
             e * ((x15 + 1.0) * s1 - th2 * s3) - 3.0 * D * x15);
  drdot = eta * (k * e * n * sinv * x3 * (g * ar * ar + 1.0 / (b2 * eta)) + 2.0 * nn * k * (1.0 - th2) * s2u);
  drvdot = eta * (dr * nn + Q * a * n * ar * si);
  dnode = -kk * ci * (6.0 * D - 3.0 * s2u - e * (3.0 * s1 + s3));
}

}  // namespace pelorin
