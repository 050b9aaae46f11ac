// Covariance matrices of a satellite state between frames (UVW, PTW, ECI,
// EFG, ECR, mean J2000, true of date) and between a UVW state and
// equinoctial elements, and the covariance update of a 9x9 covariance
// through a sensitivity matrix.
//
// Storage: every matrix is column-major, element (i, j) counted from 0 of an
// n x n matrix at index i + n * j. A 6x6 state covariance holds position
// (rows/columns 0-2) then velocity (3-5); a 9x9 carries three further
// parameters in rows/columns 6-8 which every transform passes through
// (B = blockdiag(T, I3)). Equinoctial covariances are in the order
// (af, ag, L, n, chi, psi), L in radians and n relative (dn / n).
//
// Units are those of the caller (position km, velocity km/s, mu km^3/s^2);
// nothing here converts units. Every procedure is a pure function of its
// arguments, and an output may be the same object as an input.
#pragma once

#include <array>
#include <optional>

#include "AstroTypes.hpp"
#include "Frames.hpp"

namespace corvane {

// 6x6 and 9x9 matrices, column-major.
using Mat6 = std::array<double, 36>;
using Mat9 = std::array<double, 81>;
// 6x9 sensitivity matrix (state by parameter), column-major: s[i + 6 * k].
using Sens6x9 = std::array<double, 54>;

// ---- congruence transforms ----
// out = rot * cov * rot^T.
void rotatecov(Mat6& out, const Mat6& cov, const Mat6& rot);
// out = B * cov * B^T with B = blockdiag(rot, I3).
void rotatecov9x9(Mat9& out, const Mat9& cov, const Mat6& rot);

// ---- rotation matrices ----
// blockdiag(rot, rot).
void get6x6rotmtx(Mat6& out, const Mat3& rot);
// Columns U = r/|r|, V = W x U, W = (r x v)/|r x v|: UVW to inertial.
void uvw2xyzrotmtx(Mat3& out, const Vec3& pos, const Vec3& vel);
// Columns P = T x W, T = v/|v|, W: PTW to inertial.
void ptw2xyzrotmtx(Mat3& out, const Vec3& pos, const Vec3& vel);
// Jacobian of the EFG state by the ECI state at Greenwich angle theta (rad),
// velocities in km/s.
void eci2efgrotmtx(Mat6& out, double theta);
// blockdiag(R, R), R the rotation by phi - pi/2 about the second axis.
void efg2sezrotmtx(Mat6& out, double phi);

// ---- frame pairs (forward R cov R^T, inverse R^T cov R) ----
// The UVW and PTW pairs give the zero matrix and a message in the last-error
// text for a state without an orbit plane (r x v = 0).
void covuvw2xyz(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov);
void covxyz2uvw(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov);
void covptw2xyz(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov);
void covxyz2ptw(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov);
void coveci2efg(Mat6& out, const Mat6& cov, double theta);
// EFG to ECI applies the inverse of the ECI-to-EFG Jacobian (J^-1 cov J^-T),
// so the two directions undo each other.
void covefg2eci(Mat6& out, const Mat6& cov, double theta);
// Polar motion xp, yp in arc seconds.
void covefg2ecr(Mat6& out, double xp, double yp, const Mat6& cov);
void covecr2efg(Mat6& out, double xp, double yp, const Mat6& cov);
// Mean J2000 <-> true of date at ds50, with the mode and nutation term
// count of getpnmatrix.
void covj2k2date(Mat9& out, int pnmode, int nterms, double ds50, const Mat9& cov);
void covdate2j2k(Mat9& out, int pnmode, int nterms, double ds50, const Mat9& cov);
// mode 0: UVW to PTW; any other mode: PTW to UVW. A zero position or
// velocity gives the zero matrix.
void ptwuvwconversion(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov,
                      int mode);

// ---- equinoctial elements ----
// Partials of the state, projected on the UVW axes of the state, by the
// elements in the column order (L, n, chi, psi, af, ag); the n column is
// the partial times n. mu defaults to the current geopotential record's.
// A state that is not a bound orbit (2 mu / r - v^2 <= 0, zero position,
// or velocity along the position) gives the zero matrix, a message in the
// last-error text and false.
bool G1Mat(Mat6& out, const Vec3& pos, const Vec3& vel,
           std::optional<double> mu = std::nullopt);
// G1Mat with the columns in the order (af, ag, L, n, chi, psi).
bool g1matvcm(Mat6& out, const Vec3& pos, const Vec3& vel);
// UVW to equinoctial and back; rows/columns all zero when G1Mat fails.
void covuvw2eqnx(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov);
void coveqnx2uvw(Mat6& out, const Vec3& pos, const Vec3& vel, const Mat6& cov);

// ---- covariance update ----
// out = m * S * Q * S^T, Q the covariance with (increment / 100)^2 / m added
// to its third diagonal element, m = scale^2 when scale > 1, else 1.
void covupdate(Mat6& out, const Mat9& cov, const Sens6x9& sens, double scale,
               double increment);

}  // namespace corvane
