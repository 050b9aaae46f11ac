// Resonance terms of the SGP4-XP theory: which Kaula terms (l, m, p, q) each
// resonance type sums, and the tabulated eccentricity-function series.
#pragma once

#include <array>
#include <cstdint>

#include "XpTypes.hpp"

namespace pelorin {

// One (l, m) row of the resonance term table: count pairs (p, q) in
// summation order.
struct Resrow {
  int32_t l, m, count;
  std::array<int32_t, 6> p, q;
};

// The rows of a resonance type (1..4) in table order; count 0 for any other
// type.
struct Resrows {
  const Resrow* rows;
  int32_t count;
};
Resrows resonancerows(int32_t restype);

// Taylor series of G_lpq(e): coefficient j of e^j, j = 0..27.
struct Hansenseries {
  int32_t l, p, q;
  std::array<double, 28> c;
};
extern const std::array<Hansenseries, 56> kHansenseries;

// The series of (l, p, q); nullptr when it is not tabulated.
const Hansenseries* hansenseries(int32_t l, int32_t p, int32_t q);

// Kaula's inclination function F_lmp(i) (unnormalised) and its derivative
// with respect to i.
void inclfunc(int32_t l, int32_t m, int32_t p, double incli, double& f, double& dfdi);

// G_lpq(e) and dG/de from the tabulated series; false when not tabulated.
bool eccfunc(int32_t l, int32_t p, int32_t q, double e, double& g, double& dgde);

}  // namespace pelorin
