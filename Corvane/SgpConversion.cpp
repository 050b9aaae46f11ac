// SGP4 B* to SGP mean-motion derivatives, and the minimax solver of the fit.
#include "SgpConversion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AstroTypes.hpp"
#include "anglekit.hpp"
#include "hestal.h"
#include "tracelog.hpp"
#include "ulmeth.h"

namespace corvane {

namespace {

constexpr double twopi = anglekit::kTwoPi;
constexpr double radmin2_to_revday2 = 330023.68999535416;  // 1440^2 / 2 pi
constexpr double radmin3_to_revday3 = 475234113.59331;     // 1440^3 / 2 pi

// Largest number of trial systems the minimax solver takes on.
constexpr double max_trials = 1.0e6;

// Solves the square system m y = r (row-major, size k) by Gaussian
// elimination with partial pivoting; false when a pivot is below tol.
bool solve(std::vector<double>& m, std::vector<double>& r, int k, double tol) {
  for (int col = 0; col < k; ++col) {
    int piv = col;
    for (int row = col + 1; row < k; ++row) {
      if (std::fabs(m[row * k + col]) > std::fabs(m[piv * k + col])) piv = row;
    }
    if (!(std::fabs(m[piv * k + col]) > tol)) return false;
    if (piv != col) {
      for (int j = 0; j < k; ++j) std::swap(m[piv * k + j], m[col * k + j]);
      std::swap(r[piv], r[col]);
    }
    for (int row = col + 1; row < k; ++row) {
      const double f = m[row * k + col] / m[col * k + col];
      if (f == 0.0) continue;
      for (int j = col; j < k; ++j) m[row * k + j] -= f * m[col * k + j];
      r[row] -= f * r[col];
    }
  }
  for (int row = k - 1; row >= 0; --row) {
    double sum = r[row];
    for (int j = row + 1; j < k; ++j) sum -= m[row * k + j] * r[j];
    r[row] = sum / m[row * k + row];
  }
  return true;
}

// Rank of the m x n matrix a (row-major) with pivots above tol.
int rank_of(std::vector<double> a, int m, int n, double tol) {
  int rank = 0;
  for (int col = 0; col < n && rank < m; ++col) {
    int piv = rank;
    for (int row = rank + 1; row < m; ++row) {
      if (std::fabs(a[row * n + col]) > std::fabs(a[piv * n + col])) piv = row;
    }
    if (!(std::fabs(a[piv * n + col]) > tol)) continue;
    for (int j = 0; j < n; ++j) std::swap(a[piv * n + j], a[rank * n + j]);
    for (int row = rank + 1; row < m; ++row) {
      const double f = a[row * n + col] / a[rank * n + col];
      for (int j = col; j < n; ++j) a[row * n + j] -= f * a[rank * n + j];
    }
    ++rank;
  }
  return rank;
}

double binomial(int n, int k) {
  double c = 1.0;
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  return c;
}

// Advances the sorted combination idx of values 0..total-1; false at the end.
bool next_combination(std::vector<int>& idx, int total) {
  const int k = static_cast<int>(idx.size());
  int i = k - 1;
  while (i >= 0 && idx[i] == total - k + i) --i;
  if (i < 0) return false;
  ++idx[i];
  for (int j = i + 1; j < k; ++j) idx[j] = idx[j - 1] + 1;
  return true;
}

}  // namespace

// The minimax optimum over (x, h) of |A x - b| <= h is a vertex of that
// polyhedron when A has full column rank: n + 1 of the 2m bounds
// a_k x - b_k = +h or -h hold with equality. Every such choice is solved and
// the solution with the smallest largest residual kept. Columns and the
// right-hand side are scaled to unit size first, so the trial systems are
// well conditioned whatever the units.
void cheb(int m, int n, int rowdim, int coldim, const double* at, const double* b, double tol,
          double relerr, double* x, int& rank, double& resmax, int& iter, int& ocode) {
  (void)relerr;
  rank = 0;
  resmax = 0.0;
  iter = 0;
  ocode = 2;
  if (!at || !b || !x || m < 1 || n < 1 || rowdim < n + 3 || coldim < m + 1) return;
  std::fill_n(x, n, 0.0);
  if (binomial(2 * m, n + 1) > max_trials) return;
  const double pivot_tol = std::max(tol, 1e-14);

  std::vector<double> a(static_cast<std::size_t>(m) * n);
  std::vector<double> colscale(n, 0.0);
  for (int k = 0; k < m; ++k) {
    for (int j = 0; j < n; ++j) {
      const double v = at[j + static_cast<std::size_t>(rowdim) * k];
      a[k * n + j] = v;
      colscale[j] = std::max(colscale[j], std::fabs(v));
    }
  }
  double bscale = 0.0;
  for (int k = 0; k < m; ++k) bscale = std::max(bscale, std::fabs(b[k]));
  if (!std::isfinite(bscale)) return;
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(colscale[j])) return;
    if (colscale[j] == 0.0) colscale[j] = 1.0;
  }
  for (int k = 0; k < m; ++k) {
    for (int j = 0; j < n; ++j) a[k * n + j] /= colscale[j];
  }
  rank = rank_of(a, m, n, pivot_tol);
  if (rank < n) {
    ocode = 1;
    return;
  }
  ocode = 0;
  if (bscale == 0.0) return;  // x = 0 fits exactly
  std::vector<double> bs(m);
  for (int k = 0; k < m; ++k) bs[k] = b[k] / bscale;

  const int size = n + 1;
  std::vector<int> pick(size);
  for (int i = 0; i < size; ++i) pick[i] = i;
  std::vector<double> best(n, 0.0);
  double best_res = INFINITY;
  std::vector<double> mat(static_cast<std::size_t>(size) * size);
  std::vector<double> rhs(size);
  do {
    for (int i = 0; i < size; ++i) {
      const int k = pick[i] / 2;
      const double sign = pick[i] % 2 == 0 ? 1.0 : -1.0;
      for (int j = 0; j < n; ++j) mat[i * size + j] = a[k * n + j];
      mat[i * size + n] = -sign;
      rhs[i] = bs[k];
    }
    ++iter;
    if (!solve(mat, rhs, size, pivot_tol)) continue;
    double worst = 0.0;
    for (int k = 0; k < m; ++k) {
      double r = -bs[k];
      for (int j = 0; j < n; ++j) r += a[k * n + j] * rhs[j];
      worst = std::max(worst, std::fabs(r));
    }
    if (worst < best_res) {
      best_res = worst;
      std::copy_n(rhs.begin(), n, best.begin());
    }
  } while (next_combination(pick, 2 * m));

  if (!std::isfinite(best_res)) {
    ocode = 1;
    return;
  }
  for (int j = 0; j < n; ++j) x[j] = best[j] / colscale[j] * bscale;
  resmax = best_res * bscale;
}

double odie(double ndot, double n) {
  const double period = twopi / n;
  if (period < 600.0) {
    const double r = std::fabs(2.0 * ndot) / n;
    if (r < 1e-19) return 14400.0;
    return 720.0 + std::max(0.0, 1188.23 * (-11.51 - std::log(r)));
  }
  if (period < 800.0) return 21600.0;
  return 43200.0;
}

void meth13(double a, double e, double incli, double bstar, FitValues& values,
            FitDesign& design) {
  const GeoConstRecord& geo = *genvgeo;
  const double radius = geo.radius;
  const double n0 = geo.ke / std::pow(a, 1.5);
  const double theta = std::cos(incli);
  const double hp = ((1.0 - e) * a - 1.0) * radius;

  // Atmosphere parameter s and q - s (km) by perigee height.
  double s = 78.0;
  double qs = 42.0;
  if (hp < 1.0) {
    s = hp - 20.0;
    qs = 20.0;
  } else if (hp <= 98.0) {
    s = 20.0;
    qs = 100.0;
  } else if (hp < 156.0) {
    s = hp - 78.0;
    qs = 120.0 - s;
  }
  s = s / radius + 1.0;
  const double q4 = std::pow(qs / radius, 4);

  const double xi = 1.0 / std::fabs(a - s);
  const double eta = e * a * xi;
  const double eta2 = eta * eta;
  // |1 - eta^2| as in the SGP4 set-up, so that eta above 1 stays finite.
  const double beta = std::fabs(1.0 - eta2);

  const double c2 = (0.375 * geo.j2 * xi * (3.0 * theta * theta - 1.0) *
                         (24.0 * eta2 + 8.0 + 3.0 * eta2 * eta2) / beta +
                     (e * eta * (eta2 + 4.0) + 1.5 * eta2 + 1.0) * a) *
                    std::pow(xi, 4) * q4 * n0 / std::pow(beta, 3.5);
  double d2 = 0.0, d3 = 0.0, d4 = 0.0;
  if (hp > 220.0) {
    d2 = 4.0 * a * xi * c2 * c2;
    d3 = xi * d2 * c2 * (17.0 * a + s) / 3.0;
    d4 = xi * d2 * d2 * (31.0 * s + 221.0 * a) / 24.0;
  }

  const double span = odie(1.5 * bstar * n0 * c2, n0);
  const double k1 = 1.5 * c2;
  const double k2 = 2.0 * c2 * c2 + d2;
  const double k3 = 0.25 * (12.0 * c2 * d2 + 3.0 * d3 + 10.0 * c2 * c2 * c2);
  const double k4 =
      0.6 * (5.0 * std::pow(c2, 4) + 4.0 * c2 * d3 + d4 + 2.0 * d2 * d2 + 10.0 * c2 * c2 * d2);
  design.fill(0.0);
  for (int k = 0; k < 4; ++k) {
    const double t = k * span / 3.0;
    const double u = bstar * t;
    values[k] = n0 * bstar * t * t * (k1 + u * (k2 + u * (k3 + u * k4)));
    design[0 + 5 * k] = t * t;
    design[1 + 5 * k] = t * t * t;
  }
}

void meth15(const FitDesign& design, const FitValues& values, double& ndot2, double& nddot6) {
  double x[2] = {0.0, 0.0};
  int rank = 0, iter = 0, ocode = 0;
  double resmax = 0.0;
  cheb(4, 2, 5, 5, design.data(), values.data(), 1e-12, 0.0, x, rank, resmax, iter, ocode);
  ndot2 = x[0];
  nddot6 = x[1];
}

void sgp42sgp(double a, double e, double incli, double bstar, double& ndot2, double& nddot6) {
  ndot2 = 0.0;
  nddot6 = 0.0;
  if (eqr(bstar, 0.0)) return;
  char text[200];
  if (!std::isfinite(a) || !std::isfinite(e) || !std::isfinite(incli) || !std::isfinite(bstar) ||
      !(a > 0.0) || !(e >= 0.0 && e < 1.0)) {
    std::snprintf(text, sizeof text,
                  "sgp42sgp: Elements cannot be converted, a = %.6f km, e = %.8f", a, e);
    tracelog::error(text);
    return;
  }
  FitValues values{};
  FitDesign design{};
  meth13(kmtoer(a), e, degtorad(incli), bstar, values, design);
  double n2 = 0.0, n6 = 0.0;
  meth15(design, values, n2, n6);
  n2 *= radmin2_to_revday2;
  n6 *= radmin3_to_revday3;
  if (!std::isfinite(n2) || !std::isfinite(n6)) {
    std::snprintf(text, sizeof text,
                  "sgp42sgp: Conversion has no finite result, a = %.6f km, e = %.8f", a, e);
    tracelog::error(text);
    return;
  }
  ndot2 = n2;
  nddot6 = n6;
}

}  // namespace corvane
