// Conversion of the SGP4 drag term B* into the two mean-motion derivatives
// of an SGP element set (ndot/2 and nddot/6), by a minimax fit of the SGP
// drag polynomial to the SGP4 secular drag terms of the mean longitude.
//
// Units inside: Earth radii, radians, minutes; constants from the current
// geopotential record (ke, radius, J2).
#pragma once

#include <array>

namespace corvane {

// Conversion code of SGP4 to SGP.
inline constexpr int xf_conv_sgp42sgp = 101;

// Fit design: 5 rows by 5 columns, column-major (element (row, col) at
// row + 5 col). Column k holds (t_k^2, t_k^3) in rows 0 and 1.
using FitDesign = std::array<double, 25>;
using FitValues = std::array<double, 4>;

// a (km), e, inclination (deg), B* (1/ER) -> ndot/2 (rev/day^2) and
// nddot/6 (rev/day^3). Both 0 when B* is 0. Elements without a finite
// conversion (a not positive, e outside [0, 1), non-finite input or
// result) give 0 and a message in the last-error text.
void sgp42sgp(double a, double e, double incli, double bstar, double& ndot2,
              double& nddot6);
// SGP4 drag terms of the mean longitude (rad) at the four fit times 0, T/3,
// 2T/3, T and the fit design; a in ER, inclination in rad.
void meth13(double a, double e, double incli, double bstar, FitValues& values,
            FitDesign& design);
// Fit span (minutes) from ndot (rad/min^2) and n (rad/min).
double odie(double ndot, double n);
// Minimax fit of (ndot/2) t^2 + (nddot/6) t^3 to the values: rad/min^2 and
// rad/min^3.
void meth15(const FitDesign& design, const FitValues& values, double& ndot2,
            double& nddot6);

// Solution of the overdetermined system sum_j A(k, j) x_j = b_k (m
// equations, n unknowns) that minimises the largest absolute residual.
// at holds the transpose of A: element A(k, j) at at[j + rowdim * k]
// (0-based), rowdim >= n + 3 rows and coldim >= m + 1 columns as in the
// classical layout; at is read only. tol is the tolerance of comparisons
// against zero (pivots and feasibility); relerr >= 0 is accepted and the
// exact minimax solution is always returned.
// Outputs: x[n]; rank of A (n, or less when degenerate); the largest
// absolute residual; the number of trial systems solved; ocode 0 solved,
// 1 A of lower rank than n (x zero), 2 bad dimensions or a system too large
// for this solver (x zero).
void cheb(int m, int n, int rowdim, int coldim, const double* at, const double* b,
          double tol, double relerr, double* x, int& rank, double& resmax,
          int& iter, int& ocode);

}  // namespace corvane
