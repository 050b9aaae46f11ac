// Geopotential rates of the SGP4-XP theory: the resonant tesseral terms
// summed over Kaula terms (gdotz and tesral are declared in XpTypes.hpp).
#pragma once

#include <array>
#include <cstdint>

#include "XpTypes.hpp"

namespace pelorin {

// Unnormalised EGM-96 C_lm and S_lm for l = 2..6, at position
// l(l + 1)/2 - 2 + m (1-based, m = 0..l, ending with (6, 3) at 22); word 0
// is unused.
extern const std::array<double, 23> cnm;
extern const std::array<double, 23> snm;

// Orbit of one Kaula sum: a, e, i, node, omega, M, n.
struct Termrecord {
  double a = 0, e = 0, incli = 0, node = 0, omega = 0, ma = 0, n = 0;
};

// Element-rate sums: da/dt, de/dt, di/dt, dnode/dt, domega/dt, dM/dt.
using Elemrates = std::array<double, 6>;

// Adds one Kaula term to the six element-rate sums; parity = (l - m) mod 2.
void szraterm(const Termrecord& tr, int32_t l, int32_t m, int32_t p, int32_t q, double c,
              double s, double theta, int32_t parity, double f, double g, double df,
              double dg, Elemrates& sums);

// Clears the sums, then adds the count terms (p[k], q[k]) of (l, m) in
// order, with the coefficients at csindex (1-based position in cnm/snm).
void harms(Elemrates& sums, double theta, const Termrecord& tr, const Srezxp& tables, int32_t l,
           int32_t m, int32_t csindex, int32_t count, const int32_t* p, const int32_t* q);

}  // namespace pelorin
