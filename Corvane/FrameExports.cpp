// Exported frame rotations and geodetic conversions: metric values in, the
// procedures of the frame and geodesy modules, metric values out. Only the
// two RA/Dec equinox rotations return a status; a null array leaves the
// outputs untouched.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AstroTypes.hpp"
#include "Frames.hpp"
#include "Geodesy.hpp"
#include "corvane.h"
#include "hestal.h"
#include "horvik.h"
#include "tracelog.hpp"
#include "ulmeth.h"

using namespace corvane;

namespace {

// Copies three position and three velocity values as they come, with no unit change; each caller
// checks both pointers first, since each copy reads exactly three values.
Posvelelts pvin(const double* pos, const double* vel) {
  Posvelelts pv;
  std::copy_n(pos, 3, pv.pos.begin());
  std::copy_n(vel, 3, pv.vel.begin());
  return pv;
}

// Writes the state back as it is, unlike posout and llhout below, which convert to metric; the
// frame rotations therefore return values in the units they were given.
void pvout(const Posvelelts& pv, double* pos, double* vel) {
  std::copy(pv.pos.begin(), pv.pos.end(), pos);
  std::copy(pv.vel.begin(), pv.vel.end(), vel);
}

// Gives polarcall's outputs defined values when the time table has no polar motion to apply.
void zero3(double* a) { std::fill_n(a, 3, 0.0); }

// True when any pointer is null; an empty list gives false.
bool any_null(std::initializer_list<const void*> ptrs) {
  return std::any_of(ptrs.begin(), ptrs.end(), [](const void* p) { return p == nullptr; });
}

// A state through op(out, in), metric values in and out; nothing happens
// when an array is missing.
template <class F>
void pvcall(const double* pos, const double* vel, double* posout, double* velout, F&& op) {
  // All four pointers are checked before anything is read or written, so a null argument leaves
  // every output as it was.
  if (any_null({pos, vel, posout, velout})) return;
  Posvelelts out;
  op(out, pvin(pos, vel));
  pvout(out, posout, velout);
}

// A state through op(out, xp, yp, in) with the polar motion the time table
// gives at a UTC time; zeros out, and the reason in the last-error text, when
// the table knows none then.
template <class F>
void polarcall(const char* who, double ds50utc, const double* pos, const double* vel, double* posout,
               double* velout, F&& op) {
  // The input is copied before the outputs are zeroed, so a caller that passes the same arrays for
  // input and output still has its state rotated rather than zeros.
  if (any_null({pos, vel, posout, velout})) return;
  const Posvelelts in = pvin(pos, vel);
  zero3(posout);
  zero3(velout);
  // Six zeros tell the caller that the table knows no polar motion then.
  const TimeConstRecord tc = gettconst(ds50utc);
  // Both polar components comparing equal to zero is taken to mean the table has no entry; the
  // outputs keep the zeros written above.
  if (eqr(tc.polarx, 0.0) && eqr(tc.polary, 0.0)) {
    // A NaN time gets its own message, because printing the time would tell the caller nothing.
    tracelog::error(who, std::isnan(ds50utc) ? std::string("the time is not a number; no polar motion, outputs zero.")
                                             : "the time-constants table gives no polar motion at ds50 UTC " +
                                                   tracelog::number(ds50utc) + "; outputs zero.");
    return;
  }
  Posvelelts out;
  // The rotation gets the table's polar x and y, not values from the caller.
  op(out, tc.polarx, tc.polary, in);
  pvout(out, posout, velout);
}

// Greenwich angle of a UTC time, through UT1.
double greenwich(double ds50utc) { return getthgr(utc2ut1(ds50utc), genvfk); }

Latlonheight llhin(const double* llh) {
  double l[3];
  std::copy_n(llh, 3, l);
  return tocanonicalllh(l);
}

Vec3 posin(const double* pos) {
  double p[3];
  std::copy_n(pos, 3, p);
  return tocanonicalpos(p);
}

void llhout(const Latlonheight& l, double* llh) {
  const auto m = tometricllh(l);
  std::copy(m.begin(), m.end(), llh);
}

void posout(const Vec3& p, double* pos) {
  const Vec3 m = tometricpos(p);
  std::copy(m.begin(), m.end(), pos);
}

// Both outputs zeroed, then the term count and the year of equinox checked.
int checkradec(const char* name, int nterms, int yrofequinox, double* raout, double* decout) {
  // A name long enough to exceed 160 bytes with the text has its message truncated by snprintf,
  // not overflowed.
  char msg[160];
  if (!raout || !decout) {
    std::snprintf(msg, sizeof msg, "%s: output argument is missing", name);
    tracelog::error(msg);
    return 2;
  }
  *raout = 0;
  *decout = 0;
  // The lower bound matches nutationangles, which uses the four largest terms for any count below
  // 5. For example, 4 passes and gives four terms, while 200 is refused here even though
  // nutationangles would clamp it to the table.
  if (nterms < 4 || nterms > kNutationTerms) {
    std::snprintf(msg, sizeof msg, "%s: nutation terms is outside of its valid range (4-106)", name);
    tracelog::error(msg);
    return 2;
  }
  // In Frames.cpp, 1 means the mean equinox at the start of the date's year, 2 means J2000, and 3
  // means the 1950 epoch (ds50 0).
  if (yrofequinox < 1 || yrofequinox > 3) {
    std::snprintf(msg, sizeof msg, "%s: year of equinox is outside of its valid range (1-3)",
                  name);
    tracelog::error(msg);
    return 2;
  }
  return 0;
}

// A right ascension and declination (deg) through op(r, d) in radians after
// the checks of checkradec.
template <class F>
int radeccall(const char* name, int nterms, int yrofequinox, double ra, double dec, double* raout,
              double* decout, F&& op) {
  // A non-zero status means the outputs hold zeros, or were null, and op was never called.
  const int rc = checkradec(name, nterms, yrofequinox, raout, decout);
  if (rc != 0) return rc;
  double r, d;
  // Degrees in and out, radians inside. For example, ra 90 becomes pi/2 for op, and op's radians
  // are scaled back.
  op(ra * kDegToRad, dec * kDegToRad, r, d);
  *raout = r * kRadToDeg;
  *decout = d * kRadToDeg;
  return 0;
}

}  // namespace

// ---- ECI, EFG and ECR ----

WENDREL_API void ECIToEFG(double theta, const double posECI[3], const double velECI[3],
                          double posEFG[3], double velEFG[3]) {
  pvcall(posECI, velECI, posEFG, velEFG,
         [&](Posvelelts& out, const Posvelelts& in) { eci2efg(out, theta, in); });
}

// Pointers are checked here before the UTC-to-Greenwich conversion, so a call that would do
// nothing skips that work; ECIToEFG checks them again.
WENDREL_API void ECIToEFGTime(double ds50utc, const double posECI[3], const double velECI[3],
                              double posEFG[3], double velEFG[3]) {
  if (any_null({posECI, velECI, posEFG, velEFG})) return;
  ECIToEFG(greenwich(ds50utc), posECI, velECI, posEFG, velEFG);
}

WENDREL_API void EFGToECI(double theta, const double posEFG[3], const double velEFG[3],
                          double posECI[3], double velECI[3]) {
  pvcall(posEFG, velEFG, posECI, velECI,
         [&](Posvelelts& out, const Posvelelts& in) { efg2eci(out, theta, in); });
}

WENDREL_API void EFGToECITime(double ds50utc, const double posEFG[3], const double velEFG[3],
                              double posECI[3], double velECI[3]) {
  if (any_null({posEFG, velEFG, posECI, velECI})) return;
  EFGToECI(greenwich(ds50utc), posEFG, velEFG, posECI, velECI);
}

// The caller supplies the polar motion xp and yp; EFGToECRTime reads them from the time table
// instead.
WENDREL_API void EFGToECR(double xp, double yp, const double posEFG[3], const double velEFG[3],
                          double posECR[3], double velECR[3]) {
  pvcall(posEFG, velEFG, posECR, velECR,
         [&](Posvelelts& out, const Posvelelts& in) { efg2ecr(out, xp, yp, in); });
}

WENDREL_API void EFGToECRTime(double ds50utc, const double posEFG[3], const double velEFG[3],
                              double posECR[3], double velECR[3]) {
  polarcall("EFGToECRTime", ds50utc, posEFG, velEFG, posECR, velECR,
            [](Posvelelts& out, double xp, double yp, const Posvelelts& in) { efg2ecr(out, xp, yp, in); });
}

WENDREL_API void ECRToEFG(double xp, double yp, const double posECR[3], const double velECR[3],
                          double posEFG[3], double velEFG[3]) {
  pvcall(posECR, velECR, posEFG, velEFG,
         [&](Posvelelts& out, const Posvelelts& in) { ecr2efg(out, xp, yp, in); });
}

WENDREL_API void ECRToEFGTime(double ds50utc, const double posECR[3], const double velECR[3],
                              double posEFG[3], double velEFG[3]) {
  polarcall("ECRToEFGTime", ds50utc, posECR, velECR, posEFG, velEFG,
            [](Posvelelts& out, double xp, double yp, const Posvelelts& in) { ecr2efg(out, xp, yp, in); });
}

// ---- J2000 and the frame of date ----

WENDREL_API void RotDateToJ2K(int mode, int nterms, double ds50, const double posDate[3],
                              const double velDate[3], double posJ2K[3], double velJ2K[3]) {
  // In Frames.cpp, mode 2 applies precession only, mode 3 nutation only, and any other mode both;
  // mode 0 also rescales each output vector to its input's length.
  pvcall(posDate, velDate, posJ2K, velJ2K,
         [&](Posvelelts& out, const Posvelelts& in) { rotdate2j2k(out, mode, nterms, ds50, in); });
}

WENDREL_API void RotJ2KToDate(int mode, int nterms, double ds50, const double posJ2K[3],
                              const double velJ2K[3], double posDate[3], double velDate[3]) {
  // rotj2k2date takes (input, output) while rotdate2j2k takes (output, input); the lambda passes
  // them in the order each expects.
  pvcall(posJ2K, velJ2K, posDate, velDate,
         [&](Posvelelts& out, const Posvelelts& in) { rotj2k2date(mode, nterms, ds50, in, out); });
}

WENDREL_API void TemeEpochToDate(int nterms, double epochds50, double ds50, const double pos[3],
                                 const double vel[3], double posout[3], double velout[3]) {
  if (any_null({pos, vel, posout, velout})) return;
  const Posvelelts in = pvin(pos, vel);
  Vec3 p, v;
  // Rotates to J2000 with mode 1 at the epoch, then from J2000 to the frame of date at ds50, both
  // with the same term count.
  rotateteme(nterms, epochds50, ds50, in.pos, in.vel, p, v);
  std::copy(p.begin(), p.end(), posout);
  std::copy(v.begin(), v.end(), velout);
}

WENDREL_API int RotRADec_DateToEqnx(int nterms, int yrofequinox, double ds50, double ra,
                                    double dec, double* raout, double* decout) {
  return radeccall("RotRADec_DateToEqnx", nterms, yrofequinox, ra, dec, raout, decout,
                   [&](double r, double d, double& rout, double& dout) {
                     rotradec_date2eqnx(nterms, yrofequinox, ds50, r, d, rout, dout);
                   });
}

WENDREL_API int RotRADec_EqnxToDate(int nterms, int yrofequinox, double ds50, double ra,
                                    double dec, double* raout, double* decout) {
  return radeccall("RotRADec_EqnxToDate", nterms, yrofequinox, ra, dec, raout, decout,
                   [&](double r, double d, double& rout, double& dout) {
                     rotradec_eqnx2date(nterms, yrofequinox, ds50, r, d, rout, dout);
                   });
}

// Returns no status and does not check nterms; rotobs writes zeros for a direction other than 1 or
// 2. Direction 2 applies the precession and nutation from ds50a to ds50b, and direction 1 applies
// the transposed matrix built from ds50b to ds50a.
WENDREL_API void RotRADecl(int nterms, int direction, double ds50a, double ra, double dec,
                           double ds50b, double* raout, double* decout) {
  if (any_null({raout, decout})) return;
  double r, d;
  rotobs(nterms, direction, ds50a, ra * kDegToRad, dec * kDegToRad, ds50b, r, d);
  *raout = r * kRadToDeg;
  *decout = d * kRadToDeg;
}

// ---- geodetic positions ----

WENDREL_API void LLHToEFGPos(const double llh[3], double efgPos[3]) {
  if (any_null({llh, efgPos})) return;
  // The metric latitude, longitude and height go through tocanonicalllh; the Earth-fixed position
  // comes back through tometricpos.
  posout(llh2efg(llhin(llh)), efgPos);
}

namespace {
// Latitude, longitude and height of a position; the zeros of a position at
// the centre come with the caller's message.
void llhof(const char* name, double theta, const double* pos, double* llh) {
  Latlonheight l;
  // A refusal is only logged: llh is still written from whatever xyz2llh left in l, and no status
  // reaches the caller.
  if (!xyz2llh(l, theta, posin(pos))) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "%s: position is at the Earth's centre (no latitude)", name);
    tracelog::error(msg);
  }
  llhout(l, llh);
}
}  // namespace

WENDREL_API void EFGPosToLLH(const double efgPos[3], double llh[3]) {
  if (any_null({efgPos, llh})) return;
  // Runs the same path as XYZToLLH with a Greenwich angle of 0.
  llhof("EFGPosToLLH", 0.0, efgPos, llh);
}

WENDREL_API void LLHToXYZ(double theta, const double llh[3], double eciPos[3]) {
  if (any_null({llh, eciPos})) return;
  // theta is the Greenwich angle that turns the geodetic point into the inertial frame.
  posout(llh2xyz(theta, llhin(llh)), eciPos);
}

WENDREL_API void LLHToXYZTime(double ds50utc, const double llh[3], double eciPos[3]) {
  if (any_null({llh, eciPos})) return;
  // greenwich converts the time from UTC to UT1 before getthgr is called.
  LLHToXYZ(greenwich(ds50utc), llh, eciPos);
}

WENDREL_API void XYZToLLH(double theta, const double eciPos[3], double llh[3]) {
  if (any_null({eciPos, llh})) return;
  llhof("XYZToLLH", theta, eciPos, llh);
}

WENDREL_API void XYZToLLHTime(double ds50utc, const double eciPos[3], double llh[3]) {
  if (any_null({eciPos, llh})) return;
  // Pointers were checked above, so the time is converted only for a call that will write llh.
  llhof("XYZToLLHTime", greenwich(ds50utc), eciPos, llh);
}
