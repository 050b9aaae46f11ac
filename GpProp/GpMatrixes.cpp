// The G2 partial-derivative matrix of SGP4, SGP and SGP4-XP satellites.
//
// Rows and columns 1-6 come from the secular J2 rates of the SGP4 terms:
// the mean longitude advances by (mdot + omegadot + nodedot) t, chi and psi
// turn by the node rate, af and ag by the node-plus-perigee rate, and each
// rate depends on the epoch elements. The force columns come from the
// theory: the SGP4 drag polynomial, the SGP mean-motion polynomial, or the
// SGP4-XP accumulated force effects.
#include "GpMatrixes.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "ElsetConversion.hpp"
#include "Ppt3Processing.hpp"
#include "Sgp4Packed.hpp"
#include "hestal.h"
#include "tracelog.hpp"

namespace pelorin {

namespace {

using corvane::Derivedterms;
using corvane::Equinoctialelts;
using corvane::Uvwelts;

void logsat(const char* proc, const char* what, int32_t satnum) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s: %s SatNum: %9d", proc, what, static_cast<int>(satnum));
  tracelog::error(buf);
}

bool knowntheory(int32_t theory) { return theory == THEORY_SGP4 || theory == THEORY_SGP || theory == THEORY_XP; }

// An elliptic orbit with finite words.
bool orbitok(const Keplerianelts& k) {
  return std::isfinite(k.a) && std::isfinite(k.e) && std::isfinite(k.incli) && std::isfinite(k.ma) &&
         std::isfinite(k.node) && std::isfinite(k.omega) && k.a > 0.0 && k.e >= 0.0 && k.e < 1.0;
}

Keplerianelts kepof(const std::array<double, 6>& w) { return Keplerianelts{w[0], w[1], w[2], w[3], w[4], w[5]}; }

bool isreduced(int32_t reduceflag, int32_t keepflag) { return reduceflag != 0 && keepflag == 0; }

// Element (r, c) of the column-major 6 x 9 matrix, 1-based.
class G2 {
 public:
  explicit G2(std::span<double, kG2Size> g) : g_(g) {}
  double& operator()(int r, int c) { return g_[static_cast<std::size_t>((r - 1) + 6 * (c - 1))]; }

 private:
  std::span<double, kG2Size> g_;
};

// The SGP4-XP force columns need partials the integrator accumulated for
// this very state.
bool xpcolumnsok(int32_t dragflag, int32_t secondflag, const Sgp4object& obj, const corvane::Satstateout& state) {
  if (dragflag != 1 && secondflag != 1) return true;
  if (!obj.xprec) {
    logsat("gpg2", "SGP4-XP satellite has no SGP4-XP record.", obj.satnum);
    return false;
  }
  if (obj.partials == 0) {
    logsat("gpg2", "SGP4-XP force partials need the satellite's partials flag set before propagating.",
           obj.satnum);
    return false;
  }
  if (dragflag == 1 && obj.xpbterm == 0.0) {
    logsat("gpg2", "SGP4-XP ballistic coefficient is 0, its partials are not available.", obj.satnum);
    return false;
  }
  if (secondflag == 1 && obj.xpagom == 0.0) {
    logsat("gpg2", "SGP4-XP radiation-pressure coefficient is 0, its partials are not available.", obj.satnum);
    return false;
  }
  if (std::fabs(hotof(obj).lastmse - state.mse) > 1e-9 * std::fmax(1.0, std::fabs(state.mse))) {
    logsat("gpg2", "State is not the satellite's last propagation; its SGP4-XP partials belong to another time.",
           obj.satnum);
    return false;
  }
  return true;
}

// The SGP4 perigee drag term is -c3 cos(omega0) t, and c3 carries the factor
// B*: its derivative with respect to B* takes c3 / B*. Without B* the
// coefficient is formed again from the set-up terms (near-Earth mode, e
// above 1e-4, as the set-up does).
double c3perbstar(const Sgp4object& obj, double c3) {
  if (obj.bstar != 0.0) return c3 / obj.bstar;
  const Keplerianelts& k = obj.meankep;
  const Initblock& ib = obj.initblock;
  if (ib.mode != MODE_NEAR || !(k.e > 1e-4)) return 0.0;
  const double xi = ib.xi, xi4 = xi * xi * xi * xi;
  const GeoConstRecord& g = *obj.geoconst;
  return -2.0 * ib.qmsfour * xi4 * xi * (g.j3 / g.j2) * ib.nepoch * std::sin(k.incli) / k.e;
}

}  // namespace

std::array<double, 6> getgp4partials(const Sgp4object& obj) {
  const Initblock& ib = obj.initblock;
  return {0.0, ib.c2, ib.c3, ib.c4, ib.eta, ib.xi};
}

Initgpg2data initializegpg2(int32_t bstarflag, int32_t reduceflag, int32_t keepflag, const Sgp4object& obj) {
  Initgpg2data d;
  if (obj.geoconst == nullptr || !knowntheory(obj.theory)) {
    logsat("initializegpg2", "Satellite is not set up.", obj.satnum);
    return d;
  }
  const Keplerianelts& k = obj.meankep;
  if (!orbitok(k)) {
    logsat("initializegpg2", "Mean elements at epoch make no elliptic orbit.", obj.satnum);
    return d;
  }
  const Initblock& ib = obj.initblock;
  Equinoctialelts q;
  corvane::kep2eqnx(q, k, obj.geoconst->ke);
  Derivedterms dt;
  corvane::getderivedterms(dt, k);
  Uvwelts uvw;
  corvane::kep2uvw(uvw, k);

  const double af = q.af, ag = q.ag, n = q.n, e = k.e;
  const double betasq = dt.betasq, beta = dt.beta;
  const double w1 = uvw.w[0], w2 = uvw.w[1], w3 = uvw.w[2];
  const double nodedot = ib.nodedot;
  const double K = dt.cosincli >= 1e-6 ? nodedot / dt.cosincli : -1.5 * obj.geoconst->j2 * n / dt.semilatussq;
  const double R = ib.omegadot + nodedot;
  const double Q = (3.0 * (ib.mdot - n + R) + R) / betasq;
  const double B = 1.0 + w3;
  auto& w = d.words;  // w[k - 1] is word k

  if (!isreduced(reduceflag, keepflag)) {
    w[0] = 4.0 * af * R / betasq;
    w[1] = 4.0 * ag * R / betasq;
    w[2] = (7.0 / 3.0) * R;
    w[3] = (5.0 * nodedot - K) * B * w1;
    w[4] = -(5.0 * nodedot - K) * B * w2;
    w[5] = af * Q;
    w[6] = ag * Q;
    w[7] = ib.mdot + R;
    const double c9 = (3.0 * beta + 5.0) * nodedot - K;
    w[8] = c9 * B * w1;
    w[9] = -c9 * B * w2;
    w[10] = 4.0 * af * nodedot / betasq;
    w[11] = 4.0 * ag * nodedot / betasq;
    w[12] = (7.0 / 3.0) * nodedot;
    w[13] = K * B * w1;
    w[14] = -K * B * w2;
    w[16] = bstarflag != 0 ? dt.cosomega : -(8.0 / 3.0) * betasq * ib.eta / n;
    // The perigee drag term c3 cos(omega) t of SGP4 (c3 carries B*). The
    // set-up forms c3 only above a small eccentricity, so a circular orbit
    // has no such term. SGP4-XP has no B* drag (its c3 carries no B*, its
    // drag comes from the ballistic coefficient), so it has none either.
    w[17] = e > 0.0 && obj.theory != THEORY_XP ? ib.c3 / (e * e * e) : 0.0;
    w[18] = ag * (ag * dt.cosnode - af * dt.sinnode);
    w[19] = ag * dt.cosnode;
    w[20] = af * (af * dt.sinnode - ag * dt.cosnode);
    w[22] = R;
  }
  w[15] = 8.0 * k.a * ib.xi + 4.0;
  w[21] = n;
  w[23] = nodedot;
  const std::array<double, 6> p = getgp4partials(obj);
  for (int j = 0; j < 6; ++j) w[static_cast<std::size_t>(24 + j)] = p[static_cast<std::size_t>(j)];
  return d;
}

int32_t gpg2(std::span<double, kG2Size> g, int32_t dragflag, int32_t secondflag, int32_t bstarflag,
             int32_t reduceflag, int32_t keepflag, const Initgpg2data& init, const Sgp4object& obj,
             const corvane::Satstateout& state) {
  for (double& x : g) x = 0.0;
  const double nep = init.word(22);
  if (!std::isfinite(nep) || !(nep > 0.0)) {
    logsat("gpg2", "Set-up record is empty; initializegpg2 failed or was not run.", obj.satnum);
    return 2;
  }
  if (!knowntheory(obj.theory)) {
    logsat("gpg2", "Satellite is not set up.", obj.satnum);
    return 2;
  }
  const Keplerianelts mk = kepof(state.meankep);
  if (state.filled == 0 || state.geoconst == nullptr || !std::isfinite(state.mse) || !orbitok(mk)) {
    logsat("gpg2", "State holds no propagated mean elements.", obj.satnum);
    return 2;
  }
  if (obj.theory == THEORY_XP && !xpcolumnsok(dragflag, secondflag, obj, state)) return 2;
  if (obj.theory == THEORY_SGP && (dragflag == 1 || secondflag == 1) &&
      !(obj.sgprec && obj.sgprec->parms.n > 0.0)) {
    logsat("gpg2", "SGP satellite has no SGP record.", obj.satnum);
    return 2;
  }

  const double t = state.mse;
  Equinoctialelts q;
  corvane::kep2eqnx(q, mk, state.geoconst->ke);
  const double af = q.af, ag = q.ag, chi = q.chi, psi = q.psi, n = q.n;
  const double e = mk.e;
  const bool reduced = isreduced(reduceflag, keepflag);
  auto W = [&init](int k) { return init.word(k); };
  G2 G(g);

  // 1. Mean longitude and mean motion.
  G(1, 1) = 1.0;
  G(1, 2) = nep * t;
  G(2, 2) = nep / n;
  if (reduced) {
    G(1, 2) = t;
  } else {
    // 3. The secular-rate partials and the two rotation blocks.
    G(3, 3) = G(4, 4) = G(5, 5) = G(6, 6) = 1.0;
    if (std::fabs(t) < 1e-5) return 0;
    const double A = W(23) * t, D = W(24) * t;
    const double cA = std::cos(A), sA = std::sin(A), cD = std::cos(D), sD = std::sin(D);
    G(1, 2) = W(8) * t;
    G(1, 3) = W(9) * t;
    G(1, 4) = W(10) * t;
    G(1, 5) = W(6) * t;
    G(1, 6) = W(7) * t;

    G(3, 2) = W(13) * t * psi;
    G(3, 3) = cD - W(14) * t * psi;
    G(3, 4) = sD - W(15) * t * psi;
    G(3, 5) = W(11) * t * psi;
    G(3, 6) = W(12) * t * psi;

    G(4, 2) = -W(13) * t * chi;
    G(4, 3) = W(14) * t * chi - sD;
    G(4, 4) = cD + W(15) * t * chi;
    G(4, 5) = -W(11) * t * chi;
    G(4, 6) = -W(12) * t * chi;

    G(5, 2) = -W(3) * t * ag;
    G(5, 3) = -W(4) * t * ag;
    G(5, 4) = -W(5) * t * ag;
    G(5, 5) = cA - W(1) * t * ag + W(19) * W(18) * t * ag;
    G(5, 6) = -sA - W(2) * t * ag + W(21) * W(18) * t * ag;

    G(6, 2) = W(3) * t * af;
    G(6, 3) = W(4) * t * af;
    G(6, 4) = W(5) * t * af;
    G(6, 5) = sA + W(1) * t * af - W(19) * W(18) * t * af;
    G(6, 6) = cA + W(2) * t * af - W(21) * W(18) * t * af;
  }

  // 4. The force columns of the theory.
  if (obj.theory == THEORY_SGP) {
    // The theory's drag: L gains ndot t^2 + nddot t^3, the mean motion
    // 2 ndot t + 3 nddot t^2, and the eccentricity decays at the constant
    // rate e0 (1 - e0^2) adot / a0 with adot = -(4/3) ndot a0 / n0 (n0 the
    // theory's Kozai mean motion), so de/dndot = -(4/3) e0 (1 - e0^2) t / n0
    // and nddot leaves e alone. af / e and ag / e carry the change of e into
    // af and ag.
    const double e0 = obj.meankep.e;
    const double n0 = obj.sgprec->parms.n / kPpt3Tu;
    const double dedndot = -(4.0 / 3.0) * e0 * (1.0 - e0 * e0) * t / n0;
    if (dragflag == 1) {
      G(1, 7) = t * t;
      G(2, 7) = 2.0 * t;
      if (e > 1e-6) {
        G(5, 7) = (af / e) * dedndot;
        G(6, 7) = (ag / e) * dedndot;
      }
    }
    if (secondflag == 1) {
      G(1, 9) = t * t * t;
      G(2, 9) = 3.0 * t * t;
    }
  } else if (obj.theory == THEORY_XP) {
    const Xpdata& xp = *obj.xprec;
    for (int r = 1; r <= 6; ++r) {
      if (dragflag == 1) G(r, 7) = xp.dragpartials[static_cast<std::size_t>(r - 1)] / obj.xpbterm;
      if (secondflag == 1) G(r, 9) = xp.rppartials[static_cast<std::size_t>(r - 1)] / obj.xpagom;
    }
  } else if (dragflag == 1) {
    G(1, 7) = t * t;
    G(2, 7) = 2.0 * t;
    if (bstarflag == 0) {
      if (!(reduceflag != 0 && keepflag != 0) && e > 1e-5) {
        G(5, 7) = af * W(17) * t / e;
        G(6, 7) = ag * W(17) * t / e;
      }
    } else {
      const double C2 = W(26);
      const double H = obj.bstar * t * C2 * W(16);
      G(1, 7) = (H + 1.5) * t * t * nep * C2;
      // The mean motion follows B* in the reduced case too: the 2 t of a
      // mean-motion rate does not belong in a B* column.
      G(2, 7) = 3.0 * t * nep * C2 * (H + 1.0);
      if (!reduced) {
        // af / e and ag / e are the cosine and sine of the longitude of
        // perigee; a circular orbit has none.
        const double fe = e > 0.0 ? af / e : 0.0, ge = e > 0.0 ? ag / e : 0.0;
        const double c3 = c3perbstar(obj, W(27));
        G(5, 7) = ag * t * c3 * W(17) - t * fe * W(28);
        G(6, 7) = -t * ge * W(28) - af * t * c3 * W(17);
      }
    }
  }
  return 0;
}

}  // namespace pelorin
