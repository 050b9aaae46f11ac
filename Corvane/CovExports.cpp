// Exported covariance functions: the caller's column-major arrays wrapped as
// matrices, one or two transforms, the result copied back. None returns a
// status; a failure leaves the output zero (except a 9x9's pass-through
// block) with one line in the last-error text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "CovTransforms.hpp"
#include "corvane.h"
#include "hestal.h"
#include "tracelog.hpp"

using namespace corvane;

namespace {

template <std::size_t N>
std::array<double, N> in(const double* p) {
  std::array<double, N> a;
  std::copy_n(p, N, a.begin());
  return a;
}

template <std::size_t N>
void put(const std::array<double, N>& a, double* p) {
  std::copy(a.begin(), a.end(), p);
}

Vec3 vec(const double* p) { return in<3>(p); }

// A missing array: the output (when there is one) zeroed, a message logged.
bool missing(const char* name, std::initializer_list<const void*> inputs, double* out,
             std::size_t nout) {
  const bool bad = out == nullptr || std::any_of(inputs.begin(), inputs.end(),
                                                 [](const void* p) { return p == nullptr; });
  if (!bad) return false;
  if (out != nullptr) std::fill_n(out, nout, 0.0);
  tracelog::error(name, "array argument is missing");
  return true;
}

// c = a * b, 6x6 column-major.
Mat6 product(const Mat6& a, const Mat6& b) {
  Mat6 c{};
  for (std::size_t j = 0; j < 6; ++j)
    for (std::size_t i = 0; i < 6; ++i) {
      double s = 0.0;
      for (std::size_t k = 0; k < 6; ++k) s += a[i + 6 * k] * b[k + 6 * j];
      c[i + 6 * j] = s;
    }
  return c;
}

// Jacobian of the inertial state by the elements (af, ag, L, n, chi, psi):
// the UVW rotation times the element Jacobian. False when the state has
// none (the matrix is then zero).
bool ecijacobian(Mat6& j, const Vec3& pos, const Vec3& vel) {
  Mat6 g;
  const bool ok = g1matvcm(g, pos, vel);
  Mat3 m;
  uvw2xyzrotmtx(m, pos, vel);
  Mat6 r;
  get6x6rotmtx(r, m);
  j = product(r, g);
  return ok;
}

using Frame6 = void (*)(Mat6&, const Vec3&, const Vec3&, const Mat6&);

void statecov6(const char* name, Frame6 fn, const double* pos, const double* vel,
               const double* cov, double* out) {
  if (missing(name, {pos, vel, cov}, out, 36)) return;
  Mat6 r;
  fn(r, vec(pos), vec(vel), in<36>(cov));
  put(r, out);
}

// Between the inertial and the Earth-fixed frame at Greenwich angle theta.
using Earth6 = void (*)(Mat6&, const Mat6&, double);

void earthcov6(const char* name, Earth6 fn, double theta, const double* cov, double* out) {
  if (missing(name, {cov}, out, 36)) return;
  Mat6 r;
  fn(r, in<36>(cov), theta);
  put(r, out);
}

// A 9x9 covariance with its 6x6 block rotated by the Jacobian j.
void rotate9(const double* cov, const Mat6& j, double* out) {
  Mat9 r;
  rotatecov9x9(r, in<81>(cov), j);
  put(r, out);
}

void ptwuvw(const char* name, int mode, const double* pos, const double* vel, const double* cov,
            double* out) {
  if (missing(name, {pos, vel, cov}, out, 36)) return;
  Mat6 r;
  ptwuvwconversion(r, vec(pos), vec(vel), in<36>(cov), mode);
  put(r, out);
}

void update(const double* cov, const Sens6x9& s, double scale, double increment, double* out) {
  Mat6 r;
  covupdate(r, in<81>(cov), s, scale, increment);
  put(r, out);
}

}  // namespace

// ---- state frames ----

WENDREL_API void CovMtxUVWToECI(const double pos[3], const double vel[3], const double covUVW[36],
                                double covECI[36]) {
  statecov6("CovMtxUVWToECI", covuvw2xyz, pos, vel, covUVW, covECI);
}

WENDREL_API void CovMtxECIToUVW(const double pos[3], const double vel[3], const double covECI[36],
                                double covUVW[36]) {
  statecov6("CovMtxECIToUVW", covxyz2uvw, pos, vel, covECI, covUVW);
}

WENDREL_API void CovMtxEFGToECI(double theta, const double covEFG[36], double covECI[36]) {
  earthcov6("CovMtxEFGToECI", covefg2eci, theta, covEFG, covECI);
}

WENDREL_API void CovMtxECIToEFG(double theta, const double covECI[36], double covEFG[36]) {
  earthcov6("CovMtxECIToEFG", coveci2efg, theta, covECI, covEFG);
}

WENDREL_API void CovMtxUVWToPTW(const double pos[3], const double vel[3], const double covUVW[36],
                                double covPTW[36]) {
  ptwuvw("CovMtxUVWToPTW", 0, pos, vel, covUVW, covPTW);
}

WENDREL_API void CovMtxPTWToUVW(const double pos[3], const double vel[3], const double covPTW[36],
                                double covUVW[36]) {
  ptwuvw("CovMtxPTWToUVW", 1, pos, vel, covPTW, covUVW);
}

// ---- equinoctial elements ----

WENDREL_API void CovMtxUVWToEqnx(const double pos[3], const double vel[3], const double covUVW[36],
                                 double covEqnx[36]) {
  statecov6("CovMtxUVWToEqnx", covuvw2eqnx, pos, vel, covUVW, covEqnx);
}

WENDREL_API void CovMtxEqnxToUVW(const double pos[3], const double vel[3], const double covEqnx[36],
                                 double covUVW[36]) {
  statecov6("CovMtxEqnxToUVW", coveqnx2uvw, pos, vel, covEqnx, covUVW);
}

WENDREL_API void CovMtxEqnxToUVW9x9(const double pos[3], const double vel[3],
                                    const double covEqnx[81], double covUVW[81]) {
  if (missing("CovMtxEqnxToUVW9x9", {pos, vel, covEqnx}, covUVW, 81)) return;
  Mat6 g;
  g1matvcm(g, vec(pos), vec(vel));
  rotate9(covEqnx, g, covUVW);
}

WENDREL_API void CovMtxEqnxToECI9x9(const double pos[3], const double vel[3],
                                    const double covEqnx[81], double covECI[81]) {
  if (missing("CovMtxEqnxToECI9x9", {pos, vel, covEqnx}, covECI, 81)) return;
  Mat6 j;
  ecijacobian(j, vec(pos), vec(vel));
  rotate9(covEqnx, j, covECI);
}

WENDREL_API void CovMtxECIToEqnx(const double pos[3], const double vel[3], const double covECI[81],
                                 double covEqnx[81]) {
  if (missing("CovMtxECIToEqnx", {pos, vel, covECI}, covEqnx, 81)) return;
  Mat6 j, ji{};
  // No inverse of the zero matrix of a failed Jacobian: rows and columns
  // 1-6 of the result stay zero.
  if (ecijacobian(j, vec(pos), vec(vel))) invmtx(ji.data(), j.data());
  rotate9(covECI, ji, covEqnx);
}

// ---- covariance update ----

WENDREL_API void CovMtxUpdate(const double cov9x9[81], const double sens[54], double scale,
                              double increment, double cov6x6[36]) {
  if (missing("CovMtxUpdate", {cov9x9, sens}, cov6x6, 36)) return;
  // Value k * 6 + i is element (i, k): the column-major 6x9 layout itself.
  update(cov9x9, in<54>(sens), scale, increment, cov6x6);
}

WENDREL_API void PropCovFrState(const double sens[54], const double cov9x9[81], double scale,
                                double increment, double cov6x6[36]) {
  if (missing("PropCovFrState", {sens, cov9x9}, cov6x6, 36)) return;
  // Value i * 9 + k is element (i, k): six rows of nine.
  Sens6x9 s;
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t k = 0; k < 9; ++k) s[i + 6 * k] = sens[i * 9 + k];
  update(cov9x9, s, scale, increment, cov6x6);
}

// ---- packed lower triangles ----

WENDREL_API void LTA45ToMtx9x9(const double lta[45], double mtx[81]) {
  if (missing("LTA45ToMtx9x9", {lta}, mtx, 81)) return;
  lta2sqrmtx(mtx, lta, 9);
}

WENDREL_API void Mtx9x9ToLTA45(const double mtx[81], double lta[45]) {
  if (missing("Mtx9x9ToLTA45", {mtx}, lta, 45)) return;
  sqrmtx2lta(lta, mtx, 9);
}

WENDREL_API void LTA21ToMtx6x6(const double lta[21], double mtx[36]) {
  if (missing("LTA21ToMtx6x6", {lta}, mtx, 36)) return;
  lta2sqrmtx(mtx, lta, 6);
}

WENDREL_API void Mtx6x6ToLTA21(const double mtx[36], double lta[21]) {
  if (missing("Mtx6x6ToLTA21", {mtx}, lta, 21)) return;
  sqrmtx2lta(lta, mtx, 6);
}
