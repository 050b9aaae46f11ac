// Precession (IAU 1976), nutation (IAU 1980, up to 106 terms) and the
// rotations between the mean equator and equinox of J2000 and the true
// equator with the mean equinox of date (TEME).
//
// Matrices are 3x3 doubles in column order: m[row + 3 * col]. Times T and t
// are Julian centuries (T from J2000, see centryj2000); ds50 times are used
// as given, without any time-scale conversion.
//
// Mode: 2 precession only, 3 nutation only, any other value both; mode 0
// also rescales each rotated vector to the length of its input (a zero
// vector stays zero). Term count: below 1 with mode below 1 the closed
// four-term series; 1 to 4 four table terms; 5 to 106 that many terms of
// the table (largest first); counts above 106 use the whole table.
#pragma once

#include <array>

#include "AstroTypes.hpp"
#include "wendrel_export.h"

namespace corvane {

// 3x3 matrix, column-major: m[row + 3 * col].
using Mat3 = std::array<double, 9>;

// Elements and products of 3x3 matrices.
namespace mat3 {

inline double& at(Mat3& m, int row, int col) { return m[row + 3 * col]; }
inline double at(const Mat3& m, int row, int col) { return m[row + 3 * col]; }

inline Mat3 multiply(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += at(a, i, k) * at(b, k, j);
      at(c, i, j) = s;
    }
  return c;
}

// m v
inline Vec3 apply(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = at(m, i, 0) * v[0] + at(m, i, 1) * v[1] + at(m, i, 2) * v[2];
  return r;
}

// transpose(m) v
inline Vec3 applytransposed(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = at(m, 0, i) * v[0] + at(m, 1, i) * v[1] + at(m, 2, i) * v[2];
  return r;
}

}  // namespace mat3

// Number of rows of the nutation table.
inline constexpr int kNutationTerms = 106;

// Delaunay arguments (rad) at T: mean elongation D, argument of latitude F,
// mean anomalies l (Moon) and l' (Sun), longitude of the Moon's node.
void fundargs(double t, double& d, double& f, double& l, double& lp,
              double& node);

// Precession matrix, J2000 -> mean of date at T.
void prec(Mat3& m, double t);
// Precession from the epoch T0 over the interval t (both Julian centuries).
void precfull(Mat3& m, double t0, double t);

// Nutation in longitude and obliquity (rad) from `nterms` rows of the table
// (4 when nterms < 5, capped at the table's 106 rows).
void nutationangles(int nterms, double t, double& dpsi, double& deps);
// Nutation matrix, mean of date -> true equator and mean equinox of date.
void nutate(Mat3& m, int mode, int nterms, double t);
// Mode 2: prec; mode 3: nutate; otherwise nutate times prec.
void getpnmatrix(Mat3& m, int mode, int nterms, double t);
// Nutation at the later of two ds50 times times the precession from the
// earlier one over the interval.
void computepnmatrix(Mat3& m, int nterms, double ds50a, double ds50b);

// v scaled to the length of ref; a zero v or ref gives the zero vector.
void renorm(Vec3& out, const Vec3& v, const Vec3& ref);

// State of date -> J2000 (transposed matrix); any consistent units.
WENDREL_SIBLING_EXPORT void rotdate2j2k(Posvelelts& out, int mode, int nterms, double ds50,
                                        const Posvelelts& date);
// J2000 state -> of date; the second form also returns the matrix used.
void rotj2k2date(int mode, int nterms, double ds50, const Posvelelts& j2k,
                 Posvelelts& out);
void rotj2k2date(int mode, int nterms, double ds50, const Posvelelts& j2k,
                 Posvelelts& out, Mat3& m);
// Of-date frame at ds50from -> of-date frame at ds50to, through J2000
// (mode 1 both ways).
void rotateteme(int nterms, double ds50from, double ds50to, const Vec3& pos,
                const Vec3& vel, Vec3& posout, Vec3& velout);

// Right ascension and declination (rad) of date -> mean equinox of the
// chosen epoch: yrofequinox 1 the start of the date's year, 2 J2000, any
// other value 1950 January 0.0 (ds50 0).
void rotradec_date2eqnx(int nterms, int yrofequinox, double ds50, double ra,
                        double dec, double& raout, double& decout);
// The inverse of rotradec_date2eqnx.
void rotradec_eqnx2date(int nterms, int yrofequinox, double ds50, double ra,
                        double dec, double& raout, double& decout);
// direction 2: mean of epoch ds50a -> of date ds50b; direction 1: of date
// ds50a -> mean of epoch ds50b. Other directions give zero outputs.
void rotobs(int nterms, int direction, double ds50a, double ra, double dec,
            double ds50b, double& raout, double& decout);

// Right ascension in [0, 2 pi) and declination (rad) of a vector; zero for
// the zero vector.
void computeradec(const Vec3& v, double& ra, double& dec);

}  // namespace corvane
