// General numeric helpers: angles, 3-vectors, tolerant comparison, small
// matrices and the mean-element factor.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "anglekit.hpp"
#include "hestal.h"
#include "text_util.hpp"

namespace {

using anglekit::kTwoPi;

// Reduces a value already in (-2 pi, 2 pi) or [0, 2 pi] into [0, 2 pi).
double wrap_positive(double r) {
  if (r < 0.0) r += kTwoPi;
  if (r >= kTwoPi) r = 0.0;  // -tiny + 2 pi rounds to 2 pi
  return r + 0.0;            // no negative zero
}

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Gauss-Jordan inverse of an equilibrated n x n matrix; false when singular.
template <std::size_t N>
bool invert(std::array<double, N * N>& m, std::array<double, N * N>& inv) {
  // Rows and columns are scaled to a largest entry of 1 first, so that the
  // singularity test is relative and badly scaled (covariance) matrices still
  // invert accurately: A = R^-1 S C^-1, A^-1 = C S^-1 R.
  std::array<double, N> rs{}, cs{};
  auto at = [](std::array<double, N * N>& a, std::size_t i, std::size_t j) -> double& { return a[i + j * N]; };
  for (std::size_t i = 0; i < N; ++i) {
    double big = 0.0;
    for (std::size_t j = 0; j < N; ++j) big = std::max(big, std::fabs(at(m, i, j)));
    if (!(big > 0.0) || !std::isfinite(big)) return false;
    rs[i] = 1.0 / big;
    for (std::size_t j = 0; j < N; ++j) at(m, i, j) *= rs[i];
  }
  for (std::size_t j = 0; j < N; ++j) {
    double big = 0.0;
    for (std::size_t i = 0; i < N; ++i) big = std::max(big, std::fabs(at(m, i, j)));
    if (!(big > 0.0)) return false;
    cs[j] = 1.0 / big;
    for (std::size_t i = 0; i < N; ++i) at(m, i, j) *= cs[j];
  }
  std::array<double, N * N> e{};
  for (std::size_t i = 0; i < N; ++i) at(e, i, i) = 1.0;
  for (std::size_t col = 0; col < N; ++col) {
    std::size_t piv = col;
    for (std::size_t i = col + 1; i < N; ++i)
      if (std::fabs(at(m, i, col)) > std::fabs(at(m, piv, col))) piv = i;
    const double p = at(m, piv, col);
    if (!(std::fabs(p) > 8.0 * DBL_EPSILON)) return false;
    if (piv != col)
      for (std::size_t j = 0; j < N; ++j) {
        std::swap(at(m, piv, j), at(m, col, j));
        std::swap(at(e, piv, j), at(e, col, j));
      }
    for (std::size_t j = 0; j < N; ++j) {
      at(m, col, j) /= p;
      at(e, col, j) /= p;
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (i == col) continue;
      const double f = at(m, i, col);
      if (f == 0.0) continue;
      for (std::size_t j = 0; j < N; ++j) {
        at(m, i, j) -= f * at(m, col, j);
        at(e, i, j) -= f * at(e, col, j);
      }
    }
  }
  // A^-1 (i, j) = cs[i] S^-1 (i, j) rs[j]
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j < N; ++j) {
      const double v = cs[i] * at(e, i, j) * rs[j];
      if (!std::isfinite(v)) return false;
      at(inv, i, j) = v;
    }
  return true;
}

bool valid_order(int n, const char* who) {
  if (n == 6 || n == 9) return true;
  char msg[96];
  std::snprintf(msg, sizeof msg, "%s: matrix order must be 6 or 9, not %d.", who, n);
  tracelog::error(msg);
  return false;
}

}  // namespace

extern "C" {

double mod2pi(double angle) {
  if (!std::isfinite(angle)) return angle - angle;  // NaN stays NaN, inf gives NaN
  if (angle >= 0.0 && angle < kTwoPi) return angle + 0.0;
  return wrap_positive(std::fmod(angle, kTwoPi));
}

double actan(double y, double x) { return wrap_positive(std::atan2(y, x)); }

double mag(const double v[3]) {
  if (v == nullptr) return 0.0;
  return std::sqrt(dot3(v, v));
}

void unitvec(const double v[3], double out[3]) {
  if (out == nullptr) return;
  if (v == nullptr) {
    out[0] = out[1] = out[2] = 0.0;
    return;
  }
  const double r = mag(v);
  const double x = v[0], y = v[1], z = v[2];
  if (r > 0.0) {
    out[0] = x / r;
    out[1] = y / r;
    out[2] = z / r;
  } else {
    out[0] = out[1] = out[2] = 0.0;
  }
}

void cross(const double a[3], const double b[3], double out[3]) {
  if (out == nullptr) return;
  if (a == nullptr || b == nullptr) {
    out[0] = out[1] = out[2] = 0.0;
    return;
  }
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

double angleof2vecs(const double a[3], const double b[3]) {
  if (a == nullptr || b == nullptr) return 0.0;
  double c[3];
  cross(a, b, c);
  // atan2 of |a x b| and a . b stays accurate near 0 and pi; 0 for a zero vector.
  return std::atan2(mag(c), dot3(a, b));
}

double cubert(double x) { return std::cbrt(x); }

int eqr(double a, double b) {
  if (a == b) return 1;
  if (!std::isfinite(a) || !std::isfinite(b)) return 0;
  const double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
  return std::fabs(a - b) <= 1e-12 * scale ? 1 : 0;
}

int neqr(double a, double b) { return eqr(a, b) ? 0 : 1; }

void invmtx(double out[36], const double in[36]) {
  if (out == nullptr) return;
  std::array<double, 36> m{}, inv{};
  if (in != nullptr) std::copy(in, in + 36, m.begin());
  if (in == nullptr || !invert<6>(m, inv)) inv.fill(0.0);
  std::copy(inv.begin(), inv.end(), out);
}

void lta2sqrmtx(double* square, const double* lta, int n) {
  if (square == nullptr || lta == nullptr || !valid_order(n, "lta2sqrmtx")) return;
  const auto un = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < un; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      const double v = lta[i * (i + 1) / 2 + j];
      square[i + j * un] = v;
      square[j + i * un] = v;
    }
}

void sqrmtx2lta(double* lta, const double* square, int n) {
  if (square == nullptr || lta == nullptr || !valid_order(n, "sqrmtx2lta")) return;
  const auto un = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < un; ++i)
    for (std::size_t j = 0; j <= i; ++j) lta[i * (i + 1) / 2 + j] = square[i + j * un];
}

// (1 - exp(-100 x^2)) / x: equal to 1/x to double precision for |x| >= 0.61,
// smooth through x = 0 where it is 0 (slope 100), largest 6.38 near |x| = 0.112.
double serexp(double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? x : 0.0;
  if (x == 0.0) return 0.0;
  return -std::expm1(-100.0 * x * x) / x;
}

}  // extern "C"
