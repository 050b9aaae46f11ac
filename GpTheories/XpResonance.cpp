// Inclination and eccentricity functions of the resonant tesseral terms,
// evaluated once per satellite into its resonance tables: Kaula's F_lmp(i)
// and G_lpq(e) (W. M. Kaula, Theory of Satellite Geodesy, Blaisdell,
// Waltham, Massachusetts, 1966), G as tabulated Taylor series in e.
#include "XpResonance.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace pelorin {

namespace {

// Resonance term table. In every row l - 2p + q = c m, with c = 1, 1/2, 1/3
// and 2/3 for types 1 to 4.
constexpr Resrow kType1[] = {
    {2, 2, 3, {0, 1, 2}, {0, 2, 4}},
    {3, 1, 4, {0, 1, 2, 3}, {-2, 0, 2, 4}},
    {3, 2, 3, {0, 1, 2}, {-1, 1, 3}},
    {3, 3, 3, {0, 1, 2}, {0, 2, 4}},
    {4, 1, 4, {1, 2, 0, 3}, {-1, 1, -3, 3}},
    {4, 2, 4, {0, 1, 2, 3}, {-2, 0, 2, 4}},
    {4, 3, 3, {0, 1, 2}, {-1, 1, 3}},
    {4, 4, 3, {0, 1, 2}, {0, 2, 4}},
};
constexpr Resrow kType2[] = {
    {2, 2, 3, {0, 1, 2}, {-1, 1, 3}},
    {3, 2, 4, {0, 1, 2, 3}, {-2, 0, 2, 4}},
    {4, 2, 5, {0, 1, 2, 3, 4}, {-3, -1, 1, 3, 5}},
    {4, 4, 5, {0, 1, 2, 3, 4}, {-2, 0, 2, 4, 6}},
    {5, 2, 6, {0, 1, 2, 3, 4, 5}, {-4, -2, 0, 2, 4, 6}},
    {5, 4, 6, {0, 1, 2, 3, 4, 5}, {-3, -1, 1, 3, 5, 7}},
};
constexpr Resrow kType3[] = {
    {3, 3, 4, {0, 1, 2, 3}, {-2, 0, 2, 4}},
    {4, 3, 5, {0, 1, 2, 3, 4}, {-3, -1, 1, 3, 5}},
    {5, 3, 5, {0, 1, 2, 3, 4}, {-4, -2, 0, 2, 4}},
    {6, 3, 5, {1, 2, 3, 4, 5}, {-3, -1, 1, 3, 5}},
};
constexpr Resrow kType4[] = {
    {3, 3, 4, {0, 1, 2, 3}, {-1, 1, 3, 5}},
    {4, 3, 5, {0, 1, 2, 3, 4}, {-2, 0, 2, 4, 6}},
    {5, 3, 5, {0, 1, 2, 3, 4}, {-3, -1, 1, 3, 5}},
    {6, 3, 6, {0, 1, 2, 3, 4, 5}, {-4, -2, 0, 2, 4, 6}},
};

double factorial(int32_t n) {
  double f = 1.0;
  for (int32_t k = 2; k <= n; ++k) f *= k;
  return f;
}

double binomial(int32_t n, int32_t k) {
  if (k < 0 || k > n || n < 0) return 0.0;
  return factorial(n) / (factorial(k) * factorial(n - k));
}

}  // namespace

Resrows resonancerows(int32_t restype) {
  switch (restype) {
    case RES_ONEDAY: return {kType1, static_cast<int32_t>(std::size(kType1))};
    case RES_TWOPERDAY: return {kType2, static_cast<int32_t>(std::size(kType2))};
    case RES_THREEPERDAY: return {kType3, static_cast<int32_t>(std::size(kType3))};
    case RES_THREEPERTWO: return {kType4, static_cast<int32_t>(std::size(kType4))};
    default: return {nullptr, 0};
  }
}

const Hansenseries* hansenseries(int32_t l, int32_t p, int32_t q) {
  for (const auto& s : kHansenseries)
    if (s.l == l && s.p == p && s.q == q) return &s;
  return nullptr;
}

void inclfunc(int32_t l, int32_t m, int32_t p, double incli, double& f, double& dfdi) {
  // F_lmp = sum_t a_t sin^(l-m-2t) i sum_s C(m,s) cos^s i sum_c C(l-m-2t+s, c)
  //         C(m-s, p-t-c) (-1)^(c-k), k = (l - m) / 2; every product term
  // sin^x cos^s is differentiated exactly.
  const double si = std::sin(incli), ci = std::cos(incli);
  const int32_t k = (l - m) / 2;
  f = 0.0;
  dfdi = 0.0;
  for (int32_t t = 0; t <= std::min(p, k); ++t) {
    const double at = factorial(2 * l - 2 * t) /
                      (factorial(t) * factorial(l - t) * factorial(l - m - 2 * t) * std::ldexp(1.0, 2 * l - 2 * t));
    const int32_t x = l - m - 2 * t;
    for (int32_t s = 0; s <= m; ++s) {
      double inner = 0.0;
      for (int32_t c = 0; c <= x + s; ++c) {
        const int32_t r = p - t - c;
        if (r < 0 || r > m - s) continue;
        const double sign = ((c - k) % 2 == 0) ? 1.0 : -1.0;
        inner += binomial(x + s, c) * binomial(m - s, r) * sign;
      }
      if (inner == 0.0) continue;
      const double coef = at * binomial(m, s) * inner;
      f += coef * std::pow(si, x) * std::pow(ci, s);
      double d = 0.0;
      if (x > 0) d += x * std::pow(si, x - 1) * std::pow(ci, s + 1);
      if (s > 0) d -= s * std::pow(si, x + 1) * std::pow(ci, s - 1);
      dfdi += coef * d;
    }
  }
}

bool eccfunc(int32_t l, int32_t p, int32_t q, double e, double& g, double& dgde) {
  const Hansenseries* s = hansenseries(l, p, q);
  g = 0.0;
  dgde = 0.0;
  if (s == nullptr) return false;
  // Powers of e formed once by repeated multiplication.
  std::array<double, 28> ep{};
  ep[0] = 1.0;
  for (int32_t j = 1; j < 28; ++j) ep[j] = ep[j - 1] * e;
  for (int32_t j = 0; j < 28; ++j) {
    g += s->c[j] * ep[j];
    if (j > 0) dgde += j * s->c[j] * ep[j - 1];
  }
  return true;
}

void gecc(double e, int32_t restype, Srezxp& tables) {
  tables = Srezxp{};
  tables.restype = restype;
  const Resrows rr = resonancerows(restype);
  for (int32_t r = 0; r < rr.count; ++r) {
    const Resrow& row = rr.rows[r];
    for (int32_t j = 0; j < row.count; ++j) {
      const int32_t p = row.p[j], q = row.q[j];
      const int32_t at = residx(row.l, p, q);
      eccfunc(row.l, p, q, e, tables.g[at], tables.dgde[at]);
    }
  }
}

void fi(double incli, Srezxp& tables) {
  const Resrows rr = resonancerows(tables.restype);
  for (int32_t r = 0; r < rr.count; ++r) {
    const Resrow& row = rr.rows[r];
    for (int32_t j = 0; j < row.count; ++j) {
      const int32_t at = residx(row.l, row.m, row.p[j]);
      inclfunc(row.l, row.m, row.p[j], incli, tables.f[at], tables.dfdi[at]);
    }
  }
}

}  // namespace pelorin
