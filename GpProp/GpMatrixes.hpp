// The G2 matrix of a general-perturbation satellite: the partial derivatives
// of its mean elements at a time t with respect to its mean elements at
// epoch and to its drag and second force terms, for SGP4 (theory 0), SGP
// (theory 3) and SGP4-XP (theory 4) satellites.
//
// Use: build the set-up record once with initializegpg2, propagate the
// satellite to t into a Satstateout (Pelorin_Obj), then evaluate the matrix
// with gpg2 using the same flags.
//
// The matrix has 6 rows and 9 columns, stored column by column: element
// (r, c), 1-based, is at (r - 1) + 6 (c - 1). Rows and columns 1-6 are, in
// this order, the mean longitude, the mean motion, chi, psi, af and ag.
// Column 7 is the drag term (SGP4: B* or a mean-motion-rate term; SGP: the
// first mean-motion derivative; SGP4-XP: the ballistic coefficient), column
// 9 the second term (SGP: the second mean-motion derivative; SGP4-XP: the
// radiation-pressure coefficient); column 8 is always 0.
//
// Flags (0 = off, anything else = on unless stated):
//   dragflag    1 fills column 7
//   secondflag  1 fills column 9 (SGP and SGP4-XP only)
//   bstarflag   the SGP4 column 7 is the B* partial; 0: a mean-motion-rate
//               partial
//   reduceflag, keepflag: the reduced case (reduceflag on and keepflag 0)
//               keeps only the mean-longitude / mean-motion terms and the
//               force columns; otherwise the secular-rate partials are all
//               built.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "AstroTypes.hpp"
#include "Sgp4Types.hpp"

namespace pelorin {

// The 30-word set-up record of gpg2. Word k (1-based) is words[k - 1].
struct Initgpg2data {
  std::array<double, 30> words{};

  double word(int k) const { return words[static_cast<std::size_t>(k - 1)]; }
};

// Number of doubles of a G2 matrix.
inline constexpr int32_t kG2Size = 54;

// The satellite's drag-related SGP4 coefficients: 0, c2, c3, c4, eta, xi.
std::array<double, 6> getgp4partials(const Sgp4object& obj);

// The set-up record of a satellite's mean elements at epoch and secular
// rates. A satellite that is not set up (no constant record, unknown theory,
// elements that make no orbit) gives an all-zero record and a message; gpg2
// refuses such a record.
Initgpg2data initializegpg2(int32_t bstarflag, int32_t reduceflag, int32_t keepflag,
                            const Sgp4object& obj);

// Fills the G2 matrix g of obj at the time of state (a state of obj filled
// by the propagator, with its mean elements). Returns 0, or 2 with a
// message and g all 0 when the state, the set-up record or the satellite's
// force partials cannot give the matrix. SGP4-XP columns 7 and 9 need the
// satellite's partials flag set before it was propagated to the state's
// time, a non-zero coefficient, and the state of the last propagation.
// Columns 1-6 linearise the secular J2 theory: column 2 is taken with
// respect to the logarithm of the epoch mean motion (n0 d/dn0) except in
// row 2 and in the reduced case. An SGP satellite reports the mean motion of
// its drag polynomial, which column 9 differentiates, only with its
// partials flag set.
int32_t gpg2(std::span<double, kG2Size> g, int32_t dragflag, int32_t secondflag, int32_t bstarflag,
             int32_t reduceflag, int32_t keepflag, const Initgpg2data& init, const Sgp4object& obj,
             const corvane::Satstateout& state);

}  // namespace pelorin
