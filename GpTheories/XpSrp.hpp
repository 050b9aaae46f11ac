// Solar radiation pressure with a cylindrical Earth shadow for the SGP4-XP
// mean elements (rpdotz and radper are declared in XpTypes.hpp).
#pragma once

#include "XpTypes.hpp"

namespace pelorin {

// Value standing for "no root" / "no candidate".
inline constexpr double kNoRoot = 999.0;

// Radiation acceleration (ER/min^2) for coefficient k (m^2/kg) at squared
// sun distance au2 (AU^2).
double rpaccel(double k, double au2);

// Sun direction from its ecliptic longitude on the perifocal axes:
// A = s.P, B = s.Q, Ci = -sin(omega) s.W, Di = -cos(omega) s.W, with
// X = cos i and Y = sin i.
void getrpterms(const Keplerianelts& kep, double x, double y, const Lsdata& ls, double& a, double& b,
                double& ci, double& di);

// Eccentric anomalies of shadow entry and exit in [0, 2 pi); both 0 when the
// orbit does not cross the shadow cylinder.
void shadow(const Keplerianelts& kep, const Vec3& sununit, double& entry, double& exit);

// Real roots x of c4 x^4 + c3 x^3 + c2 x^2 + c1 x + c0 = 0 returned as
// arccos(x) in [0, pi] (not a number for |x| > 1), kNoRoot for a missing one.
void quartic(double c4, double c3, double c2, double c1, double c0, double& ang1, double& ang2,
             double& ang3, double& ang4);

// 1.0 when the point of true anomaly v is sunlit, 0.0 in the shadow.
double shadtest(const Keplerianelts& kep, const Vec3& sununit, double v);

}  // namespace pelorin
