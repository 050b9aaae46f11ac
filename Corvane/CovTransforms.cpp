// Covariance frame transforms, the equinoctial Jacobian and the covariance
// update.
#include "CovTransforms.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Frames.hpp"
#include "Geodesy.hpp"
#include "anglekit.hpp"
#include "hestal.h"
#include "tracelog.hpp"
#include "ulmeth.h"

namespace corvane {
namespace {

using anglekit::kHalfPi;
// Earth rotation rate of the ECI-EFG state Jacobian, rad/s (velocities km/s).
constexpr double kEarthRate = 0.0043752690880113 / 60.0;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 crossp(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 scaled(const Vec3& v, double s) { return {v[0] * s, v[1] * s, v[2] * s}; }

Vec3 unit(const Vec3& v) {
  Vec3 u{};
  unitvec(v.data(), u.data());
  return u;
}

// Column-major: element (i, j) sits at i + 6 j, the layout of every Mat6 here and of the exported
// arrays.
double& at6(Mat6& m, int i, int j) { return m[static_cast<std::size_t>(i + 6 * j)]; }

Mat6 transposed(const Mat6& m) {
  Mat6 t{};
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) t[static_cast<std::size_t>(j + 6 * i)] = m[static_cast<std::size_t>(i + 6 * j)];
  return t;
}

// B * cov * B^T, B = blockdiag(rot, I) of size N (N = 6 or 9).
template <std::size_t N>
std::array<double, N * N> congruence(const std::array<double, N * N>& cov, const Mat6& rot) {
  // B is blockdiag(rot, I), so only rows and columns 0-5 mix. For a 9x9, the lower-right 3x3 block
  // passes through unchanged, and its cross terms with the state are rotated on the state side
  // only.
  std::array<double, N * N> t{}, out{};
  for (std::size_t j = 0; j < N; ++j) {
    for (std::size_t i = 0; i < 6; ++i) {
      double s = 0.0;
      for (std::size_t k = 0; k < 6; ++k) s += rot[i + 6 * k] * cov[k + N * j];
      t[i + N * j] = s;
    }
    for (std::size_t i = 6; i < N; ++i) t[i + N * j] = cov[i + N * j];
  }
  // Second pass, out = t B^T: column j < 6 combines the first six columns of t with row j of rot.
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      double s = 0.0;
      for (std::size_t k = 0; k < 6; ++k) s += t[i + N * k] * rot[j + 6 * k];
      out[i + N * j] = s;
    }
    for (std::size_t j = 6; j < N; ++j) out[i + N * j] = t[i + N * j];
  }
  return out;
}

// Forward R cov R^T / inverse R^T cov R of a 6x6.
void forward(Mat6& out, const Mat6& cov, const Mat6& r) { out = congruence<6>(cov, r); }
// Uses R^T in place of R, which undoes forward when R is orthogonal.
void inverse(Mat6& out, const Mat6& cov, const Mat6& r) { out = congruence<6>(cov, transposed(r)); }

// Position and velocity blocks both get the same 3x3 rotation, with no cross block, unlike the
// Earth-fixed Jacobian.
Mat6 uvwrot(const Vec3& pos, const Vec3& vel) {
  Mat3 m;
  uvw2xyzrotmtx(m, pos, vel);
  Mat6 r;
  get6x6rotmtx(r, m);
  return r;
}

Mat6 ptwrot(const Vec3& pos, const Vec3& vel) {
  Mat3 m;
  ptw2xyzrotmtx(m, pos, vel);
  Mat6 r;
  get6x6rotmtx(r, m);
  return r;
}

Mat6 polarrot(double xp, double yp) {
  Mat3 m;
  getpolarmotnmtx(m, xp, yp);
  Mat6 r;
  get6x6rotmtx(r, m);
  return r;
}

Mat6 pnrot(int pnmode, int nterms, double ds50) {
  Mat3 m;
  // getpnmatrix receives centuries from centryj2000, not the ds50 day count itself.
  getpnmatrix(m, pnmode, nterms, centryj2000(ds50));
  Mat6 r;
  get6x6rotmtx(r, m);
  return r;
}

// Rows 0..5 of a 6x6 taken in the order 4, 5, 0, 1, 2, 3 (columns when
// `columns`): the (L, n, chi, psi, af, ag) order to (af, ag, L, n, chi, psi).
Mat6 toeqnxorder(const Mat6& m, bool columns) {
  // With columns, output column j is source column kOrder[j], so column 0 (af) comes from G1Mat's
  // column 4. Without columns, rows are picked the same way, which suits the inverse, whose rows
  // follow the elements.
  static constexpr int kOrder[6] = {4, 5, 0, 1, 2, 3};
  Mat6 r{};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      const int src = columns ? i + 6 * kOrder[j] : kOrder[i] + 6 * j;
      r[static_cast<std::size_t>(i + 6 * j)] = m[static_cast<std::size_t>(src)];
    }
  return r;
}

}  // namespace

// ---- congruence transforms ----

void rotatecov(Mat6& out, const Mat6& cov, const Mat6& rot) { out = congruence<6>(cov, rot); }

void rotatecov9x9(Mat9& out, const Mat9& cov, const Mat6& rot) { out = congruence<9>(cov, rot); }

// ---- rotation matrices ----

void get6x6rotmtx(Mat6& out, const Mat3& rot) {
  // The off-diagonal 3x3 blocks stay zero from the initialiser.
  Mat6 r{};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const double v = rot[static_cast<std::size_t>(i + 3 * j)];
      at6(r, i, j) = v;
      at6(r, i + 3, j + 3) = v;
    }
  out = r;
}

namespace {
Mat3 columns(const Vec3& a, const Vec3& b, const Vec3& c) {
  return {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
}
}  // namespace

// Columns are U = position unit, V = W x U and W = unit angular momentum. A state with no orbit
// plane gives no valid W, which covuvw2xyz and covxyz2uvw rule out through localframe.
void uvw2xyzrotmtx(Mat3& out, const Vec3& pos, const Vec3& vel) {
  const Vec3 u = unit(pos);
  const Vec3 w = unit(crossp(pos, vel));
  out = columns(u, crossp(w, u), w);
}

void ptw2xyzrotmtx(Mat3& out, const Vec3& pos, const Vec3& vel) {
  // T lies along the velocity and P = T x W completes the triad in the orbit plane, so P is the
  // radial direction only when velocity is perpendicular to position.
  const Vec3 t = unit(vel);
  const Vec3 w = unit(crossp(pos, vel));
  out = columns(crossp(t, w), t, w);
}

void eci2efgrotmtx(Mat6& out, double theta) {
  const double c = std::cos(theta), s = std::sin(theta);
  Mat6 r{};
  for (int b = 0; b < 6; b += 3) {
    at6(r, b + 0, b + 0) = c;
    at6(r, b + 0, b + 1) = s;
    at6(r, b + 1, b + 0) = -s;
    at6(r, b + 1, b + 1) = c;
    at6(r, b + 2, b + 2) = 1.0;
  }
  // Lower-left block: rows 3 and 4 are the theta derivatives of rows 0 and 1, (c, s) to (-s, c)
  // and (-s, c) to (-c, -s), times the Earth rate, so the EFG velocity includes the frame's
  // turning.
  at6(r, 3, 0) = -kEarthRate * s;
  at6(r, 3, 1) = kEarthRate * c;
  at6(r, 4, 0) = -kEarthRate * c;
  at6(r, 4, 1) = -kEarthRate * s;
  out = r;
}

void efg2sezrotmtx(Mat6& out, double phi) {
  // A rotation about the second axis by phi - pi / 2 on both blocks; phi = pi / 2 gives c = 1, s =
  // 0 and so the identity.
  const double c = std::cos(phi - kHalfPi), s = std::sin(phi - kHalfPi);
  Mat6 r{};
  for (int b = 0; b < 6; b += 3) {
    at6(r, b + 0, b + 0) = c;
    at6(r, b + 0, b + 2) = s;
    at6(r, b + 1, b + 1) = 1.0;
    at6(r, b + 2, b + 0) = -s;
    at6(r, b + 2, b + 2) = c;
  }
  out = r;
}

// ---- frame pairs ----

namespace {
// The EFG-to-ECI state Jacobian: the inverse of the ECI-to-EFG one. That
// matrix is [[R, 0], [K, R]] with R a rotation, so its inverse is
// [[R^T, 0], [-R^T K R^T, R^T]] (not its transpose: K carries the Earth rate).
Mat6 efg2ecijacobian(double theta) {
  Mat6 j;
  eci2efgrotmtx(j, theta);
  Mat6 inv{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      // Both diagonal blocks are R^T, read from the upper-left R of j.
      at6(inv, i, k) = at6(j, k, i);
      at6(inv, i + 3, k + 3) = at6(j, k, i);
    }
  // Lower-left block: -R^T K R^T.
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      double s = 0.0;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) s += at6(j, a, i) * at6(j, a + 3, b) * at6(j, k, b);
      at6(inv, i + 3, k) = -s;
    }
  return inv;
}
}  // namespace

namespace {
// The UVW and PTW axes need a position and velocity that span a plane;
// otherwise the output is zeroed and the procedure's message logged.
bool localframe(Mat6& out, const char* name, const Vec3& pos, const Vec3& vel) {
  const Vec3 h = crossp(pos, vel);
  // Accepts only a positive, finite |pos x vel|^2: parallel or zero vectors give 0, overflow gives
  // infinity, and a not-a-number input fails the comparison.
  if (dot(h, h) > 0.0 && std::isfinite(dot(h, h))) return true;
  out.fill(0.0);
  char msg[96];
  std::snprintf(msg, sizeof msg, "%s: Position and velocity define no orbit plane", name);
  tracelog::error(msg);
  return false;
}
}  // namespace

void covuvw2xyz(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov) {
  if (localframe(out, "covuvw2xyz", pos, vel)) forward(out, cov, uvwrot(pos, vel));
}

void covxyz2uvw(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov) {
  if (localframe(out, "covxyz2uvw", pos, vel)) inverse(out, cov, uvwrot(pos, vel));
}

void covptw2xyz(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov) {
  if (localframe(out, "covptw2xyz", pos, vel)) forward(out, cov, ptwrot(pos, vel));
}

void covxyz2ptw(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov) {
  if (localframe(out, "covxyz2ptw", pos, vel)) inverse(out, cov, ptwrot(pos, vel));
}

void coveci2efg(Mat6& out, const Mat6& cov, double theta) {
  Mat6 r;
  // The full state Jacobian, rate block included, not just the rotation.
  eci2efgrotmtx(r, theta);
  forward(out, cov, r);
}

void covefg2eci(Mat6& out, const Mat6& cov, double theta) {
  // Forward rather than inverse, because efg2ecijacobian already returns the inverse matrix.
  forward(out, cov, efg2ecijacobian(theta));
}

void covefg2ecr(Mat6& out, double xp, double yp, const Mat6& cov) {
  forward(out, cov, polarrot(xp, yp));
}

void covecr2efg(Mat6& out, double xp, double yp, const Mat6& cov) {
  inverse(out, cov, polarrot(xp, yp));
}

void covj2k2date(Mat9& out, int pnmode, int nterms, double ds50, const Mat9& cov) {
  // Only the 6x6 state block is rotated; the lower-right 3x3 block is kept as it was.
  out = congruence<9>(cov, pnrot(pnmode, nterms, ds50));
}

void covdate2j2k(Mat9& out, int pnmode, int nterms, double ds50, const Mat9& cov) {
  out = congruence<9>(cov, transposed(pnrot(pnmode, nterms, ds50)));
}

void ptwuvwconversion(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov, int mode) {
  const double r = std::sqrt(dot(pos, pos)), v = std::sqrt(dot(vel, vel));
  // A zero position or velocity zeroes the output with no message, unlike localframe.
  if (eqr(r, 0.0) || eqr(v, 0.0)) {
    out.fill(0.0);
    return;
  }
  // c is the cosine of the angle between position and velocity, clamped against rounding; a
  // clamped c keeps s = 0. A circular state has c = 0 and s = 1, so P = U and T = V.
  double c = dot(pos, vel) / (r * v), s = 0.0;
  if (c > 1.0)
    c = 1.0;
  else if (c < -1.0)
    c = -1.0;
  else
    s = std::sqrt(1.0 - c * c);
  // The rows of A are the P, T and W axes in UVW components.
  Mat6 m{};
  for (int b = 0; b < 6; b += 3) {
    at6(m, b + 0, b + 0) = s;
    at6(m, b + 0, b + 1) = -c;
    at6(m, b + 1, b + 0) = c;
    at6(m, b + 1, b + 1) = s;
    at6(m, b + 2, b + 2) = 1.0;
  }
  // Mode 0 takes a UVW covariance to PTW through A cov A^T; any other mode applies A^T cov A, PTW
  // back to UVW.
  if (mode == 0)
    forward(out, cov, m);
  else
    inverse(out, cov, m);
}

// ---- equinoctial elements ----

bool G1Mat(Mat6& out, const Vec3& pos, const Vec3& vel, std::optional<double> muarg) {
  // Zeroed first, so every rejected state returns the zero matrix along with false.
  out.fill(0.0);
  const double mu = muarg ? *muarg : genvgeo->mu;
  const double r = std::sqrt(dot(pos, pos));
  const Vec3 h = crossp(pos, vel);
  const double hm = std::sqrt(dot(h, h));
  // The negated comparisons also reject a not-a-number r or hm.
  if (!(r > 0.0) || !(hm > 0.0) || !std::isfinite(r) || !std::isfinite(hm)) {
    tracelog::error("G1Mat: Degenerate state (zero position, or velocity along the position)");
    return false;
  }
  // alpha = 2 mu / r - v^2 equals mu / a by the vis-viva relation, and is positive only for an
  // ellipse.
  const double alpha = 2.0 * mu / r - dot(vel, vel);
  // A parabolic state (alpha = 0) has no semi-major axis either.
  if (!(alpha > 0.0)) {
    tracelog::error("G1Mat: Hyperbolic");
    return false;
  }

  const Vec3 w = scaled(h, 1.0 / hm);
  const Vec3 rhat = scaled(pos, 1.0 / r);
  const Vec3 vhat = crossp(w, rhat);
  const double rv = dot(pos, vel);
  const double rdot = rv / r;
  const Vec3 vxh = crossp(vel, h);
  // Eccentricity vector (v x h) / mu - rhat; af and ag are its components along f and g.
  const Vec3 ev = {vxh[0] / mu - rhat[0], vxh[1] / mu - rhat[1], vxh[2] / mu - rhat[2]};
  const double e2 = dot(ev, ev);
  const double beta = std::sqrt(1.0 - e2);
  const double chi = w[0] / (1.0 + w[2]);
  const double psi = -w[1] / (1.0 + w[2]);
  const Vec3 f = {w[2] - psi * w[1], psi * w[0], -w[0]};
  const Vec3 g = {-chi * w[1], chi * w[0] + w[2], -w[1]};
  const double af = dot(ev, f), ag = dot(ev, g);
  // a comes from alpha, p = h^2 / mu is the semi-latus rectum and k = sqrt(mu a). ec and es are e
  // cos E = 1 - r / a and e sin E = (r . v) / sqrt(mu a), with alpha positive here.
  const double a = mu / alpha;
  const double p = hm * hm / mu;
  const double k = mu / std::sqrt(alpha);
  const double ec = 1.0 - r * alpha / mu;
  const double es = rv * std::sqrt(std::abs(alpha)) / mu;
  // Eccentric longitude F (the longitude of perigee plus the eccentric
  // anomaly) from the position in the equinoctial frame; unlike the sum of
  // the two angles it stays defined as the orbit becomes circular.
  const double x1 = dot(pos, f), y1 = dot(pos, g);
  const double b = 1.0 / (1.0 + beta);
  const double cfu = af + ((1.0 - af * af * b) * x1 - af * ag * b * y1) / (a * beta);
  const double sfu = ag + ((1.0 - ag * ag * b) * y1 - af * ag * b * x1) / (a * beta);
  const double bigf = std::atan2(sfu, cfu);
  const double cf = std::cos(bigf), sf = std::sin(bigf);
  const double aa = a * a / r;

  const double x = 1.0 + beta;
  const double q = -(ec * x - e2) * es / ((2.0 * x - e2) * beta);
  const double q1 = (r + a) / a;
  const double q2 = r * r / (a * p) + 1.0;
  const double kappa = -hm / (r * r);
  const double lambda = k * aa / (r * r);
  // In the entries below, rows 0-2 are the U, V and W position components and rows 3-5 the
  // velocity ones, as coveqnx2uvw and ecijacobian use them. Entries not written keep the zero from
  // the start.
  const double rr = rdot / r;

  // Columns: 0 L, 1 n, 2 chi, 3 psi, 4 af, 5 ag.
  at6(out, 0, 0) = es * aa;
  at6(out, 0, 1) = -2.0 / 3.0 * r;
  at6(out, 0, 4) = (af - cf) * aa;
  at6(out, 0, 5) = (ag - sf) * aa;

  at6(out, 1, 0) = beta * aa;
  at6(out, 1, 2) = w[1] * r;
  at6(out, 1, 3) = w[0] * r;
  at6(out, 1, 4) = (af * q - ag / x + q1 * sf) * aa;
  at6(out, 1, 5) = (ag * q + af / x - q1 * cf) * aa;

  at6(out, 2, 2) = -(1.0 + w[2]) * r * dot(rhat, f);
  at6(out, 2, 3) = -(1.0 + w[2]) * r * dot(vhat, f);

  // Rows 3 to 5 reuse entries of rows 1 and 2, so those must be written first.
  at6(out, 3, 0) = kappa * at6(out, 1, 0) - (e2 - ec) * lambda;
  at6(out, 3, 1) = rdot / 3.0;
  at6(out, 3, 2) = kappa * at6(out, 1, 2);
  at6(out, 3, 3) = kappa * at6(out, 1, 3);
  at6(out, 3, 4) = kappa * at6(out, 1, 4) - (af * es + ag - sf) * lambda;
  at6(out, 3, 5) = kappa * at6(out, 1, 5) - (ag * es - af + cf) * lambda;

  at6(out, 4, 1) = hm / (3.0 * r);
  at6(out, 4, 2) = rr * at6(out, 1, 2);
  at6(out, 4, 3) = rr * at6(out, 1, 3);
  at6(out, 4, 4) = rr * at6(out, 1, 4) - (af * q2 - cf) * aa * hm / (r * r);
  at6(out, 4, 5) = rr * at6(out, 1, 5) - (ag * q2 - sf) * aa * hm / (r * r);

  at6(out, 5, 2) = rr * at6(out, 2, 2) - kappa * at6(out, 2, 3);
  at6(out, 5, 3) = rr * at6(out, 2, 3) + kappa * at6(out, 2, 2);
  return true;
}

// A failed G1Mat leaves g zero, and reordering keeps it zero; ok passes its status on.
bool g1matvcm(Mat6& out, const Vec3& pos, const Vec3& vel) {
  Mat6 g;
  const bool ok = G1Mat(g, pos, vel);
  out = toeqnxorder(g, true);
  return ok;
}

void coveqnx2uvw(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov) {
  Mat6 g;
  g1matvcm(g, pos, vel);
  // The status is ignored: a rejected state gives a zero g and so a zero result.
  forward(out, cov, g);
}

void covuvw2eqnx(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov) {
  Mat6 g, gi{};
  // The inverse of the zero matrix of a failed Jacobian is not formed: the
  // result stays zero.
  if (G1Mat(g, pos, vel)) invmtx(gi.data(), g.data());
  // The inverse maps state to elements, so its rows, not its columns, follow G1Mat's element order
  // and are reordered.
  forward(out, cov, toeqnxorder(gi, false));
}

// ---- covariance update ----

void covupdate(Mat6& out, const Mat9& cov, const Sens6x9& sens, double scale, double increment) {
  Mat9 q = cov;
  // m = scale^2 only for scale above 1. The term added to element (2, 2) is divided by m and the
  // whole product is multiplied by m again, so it enters unscaled: scale 2 and increment 10 add
  // 0.01 / 4 = 0.0025, which the factor 4 returns to 0.01.
  const double m = scale > 1.0 ? scale * scale : 1.0;
  const double inc = increment / 100.0;
  q[2 + 9 * 2] += inc * inc / m;
  // t = S * Q (6x9), then out = m * t * S^T.
  std::array<double, 54> t{};
  // sens is 6x9 column-major, with element (i, k) at i + 6 k, so t = S Q and then r = m t S^T.
  for (std::size_t j = 0; j < 9; ++j)
    for (std::size_t i = 0; i < 6; ++i) {
      double s = 0.0;
      for (std::size_t k = 0; k < 9; ++k) s += sens[i + 6 * k] * q[k + 9 * j];
      t[i + 6 * j] = s;
    }
  Mat6 r{};
  for (std::size_t j = 0; j < 6; ++j)
    for (std::size_t i = 0; i < 6; ++i) {
      double s = 0.0;
      for (std::size_t k = 0; k < 9; ++k) s += t[i + 6 * k] * sens[j + 6 * k];
      r[i + 6 * j] = m * s;
    }
  out = r;
}

}  // namespace corvane
