// Records of the SGP4-XP theory (element type 4) and the procedures its
// integrator calls.
//
// Canonical units throughout: Earth radii (ER), radians, minutes, mean
// motion in rad/min.
//
// Three vector conventions are shared by every rate procedure:
//
// * Equinoctial order of the integrated elements: n, chi, psi, af, ag, L
//   (chi = tan(i/2) sin node, psi = tan(i/2) cos node, af = e cos(omega +
//   node), ag = e sin(omega + node), L = M + omega + node). This is NOT the
//   field order of corvane::Equinoctialelts (af, ag, chi, psi, L, n).
// * XP rate vector (Xprates, 6 doubles), returned by gdotz, tesral, lsdotz,
//   lsrate and, as displacements, by lsper:
//     0 dn/dt (rad/min^2); 1 de/dt; 2 di/dt; 3 e (domega/dt + dnode/dt);
//     4 sin i dnode/dt; 5 dL/dt - n.
// * Force block (Forceblock, 7 doubles), one force's rates in block order:
//     0 dL/dt; 1 dn/dt; 2 dchi/dt; 3 dpsi/dt; 4 daf/dt; 5 dag/dt; 6 de/dt.
//   rpdotz delivers its rates in this order; the drag block is built from
//   sdrag's rates by Derivs; the accumulated effects use the same order.
//
// Names key. The theory's procedures and records keep their short
// historical names; what each is, and its file:
//
//   records (this file)
//   Srpelts            the 41-word integration state (mean elements, rates,
//                      time, accumulated drag and radiation effects)
//   Srpeltsbuf         the step cache, a forward and a backward array of states
//   Srezxp             the resonance tables F_lmp(i), G_lpq(e), derivatives
//   Lsdata, Fluxdata   sun and moon at one time; solar flux and Ap of drag
//   Xpdata             the satellite's SGP4-XP record
//   xpbterm, xpagom    (Sgp4object) the ballistic and radiation-pressure
//                      coefficients, m^2/kg
//   xpn                (Sgp4object) the mean motion sandpred last gave; after a
//                      request, with the periodic displacements
//
//   set-up and driver (XpSetup.cpp, XpSetupTheory.cpp, XpSetupModels.cpp)
//   xpinit             the set-up of a type-4 satellite
//   PropSgp4XP         one propagation: sandu, then the osculating state
//   xpnativeelts       the epoch state's elements and rates, metric
//   xpforcemodels      the theory's force models (Xpmodels, XpIntegrator.hpp)
//   initsandy          the epoch state from the equinoctial elements
//   getresonancetype   the resonance type of a mean motion
//   getlsdata          the sun and moon record of a time (analytic series)
//   saveintegdata, retrieveintegdata, findidx, freesrpeltsbuf
//                      store, read, search and release the step cache
//
//   integrator (XpIntegrator.cpp)
//   sandu              one request: extends the cache or finds the bracketing step
//   newrk4             one fourth-order Runge-Kutta step
//   calcsandestep      the step length, 4 pi / n (two revolutions)
//   Derivs             the right-hand side: the sum of the force models' rates
//
//   output stage (XpPredict.cpp)
//   sandpred           a step (mode 1) or the prediction between two states (mode 2)
//   sandper            the J2 short-period terms at a true anomaly
//
//   accumulated effects (XpPartials.cpp)
//   g2sandint          advances the accumulated drag and radiation effects
//   g2sandintp         interpolates them inside a step
//
//   geopotential (XpGeopot.cpp; the resonance series XpResonance*.cpp)
//   gdotz              zonal J2-J5 secular and long-period rates
//   tesral             resonant tesseral rates at a Greenwich angle
//   harms, szraterm    the sum of one (l, m) over its Kaula terms; one term
//   gecc, fi           fill the eccentricity (G, dG/de) and inclination
//                      (F, dF/di) tables of a satellite
//   eccfunc, inclfunc  one G_lpq(e) (Hansen series) and one F_lmp(i) (Kaula)
//   cnm, snm           unnormalised EGM-96 C_lm, S_lm
//
//   sun and moon (XpLunarSolar.cpp)
//   lsdotz             averaged lunar-solar rates (both bodies)
//   lsper              lunar-solar periodic displacements
//   lsrate             lunar-solar rates from the full third-body acceleration
//   getlsparams        a body's direction cosines on the perifocal axes, factors
//   pert3, perod3      one body's averaged rates; its periodic displacements
//   frsn               radial, transverse and normal parts of an acceleration
//
//   radiation pressure (XpSrp.cpp)
//   rpdotz, radper     orbit-averaged rates; periodic displacements
//   rpaccel            the radiation acceleration at a sun distance
//   getrpterms         the sun direction on the perifocal axes
//   shadow, shadtest, quartic
//                      shadow entry and exit, the sunlit test, their quartic
//
//   drag (XpDrag*.cpp)
//   sdrag              drag rates over the low part of the orbit
//   atmspxp, jach70xp  density at a point; the Jacchia 1970 density
//   j70temperature, j70logdensity
//                      its exospheric temperature; the density table lookup
//   genflx, dentbl     the built-in solar-cycle model; the log density table
//   gctogd             geocentric to geodetic latitude and height
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "AstroTypes.hpp"

namespace pelorin {

struct Sgp4object;

using corvane::Keplerianelts;
using corvane::Vec3;

// ---------------------------------------------------------------------------
// Vector conventions

using Xprates = std::array<double, 6>;
using Forceblock = std::array<double, 7>;

// Positions in an XP rate vector.
inline constexpr int32_t XPR_NDOT = 0;    // dn/dt
inline constexpr int32_t XPR_EDOT = 1;    // de/dt
inline constexpr int32_t XPR_IDOT = 2;    // di/dt
inline constexpr int32_t XPR_EVARPI = 3;  // e (domega/dt + dnode/dt)
inline constexpr int32_t XPR_SINODE = 4;  // sin i dnode/dt
inline constexpr int32_t XPR_LDOT = 5;    // dL/dt - n

// Positions in a force block.
inline constexpr int32_t FB_L = 0, FB_N = 1, FB_CHI = 2, FB_PSI = 3, FB_AF = 4, FB_AG = 5, FB_E = 6;

// Positions of the elements (and of their rates, offset by SRP_RATES) in
// equinoctial order.
inline constexpr int32_t EQ_N = 0, EQ_CHI = 1, EQ_PSI = 2, EQ_AF = 3, EQ_AG = 4, EQ_L = 5;

// ---------------------------------------------------------------------------
// Srpelts: the 41-word integration state. Word k (1-based) is index k - 1.
//
//   words  1- 6  elements, equinoctial order            [SRP_ELTS + 0..5]
//   words  7-12  their rates at this state              [SRP_RATES + 0..5]
//   word  13     time, minutes since epoch              [SRP_TIME]
//   words 14-20  accumulated radiation effect, block    [SRP_RPACC + 0..6]
//   words 21-27  radiation force block at this state    [SRP_RPBLOCK + 0..6]
//   words 28-34  accumulated drag effect, block order   [SRP_DRGACC + 0..6]
//   words 35-41  drag force block at this state         [SRP_DRGBLOCK + 0..6]
using Srpelts = std::array<double, 41>;

inline constexpr int32_t SRP_ELTS = 0;
inline constexpr int32_t SRP_RATES = 6;
inline constexpr int32_t SRP_TIME = 12;
inline constexpr int32_t SRP_RPACC = 13;
inline constexpr int32_t SRP_RPBLOCK = 20;
inline constexpr int32_t SRP_DRGACC = 27;
inline constexpr int32_t SRP_DRGBLOCK = 34;
inline constexpr int32_t SRP_WORDS = 41;

// One growable cache array: 41 rows by columns 0..lastcol(), one state per
// column, column 0 the epoch state; absent until created. A column not yet
// written reads as zero and takes no storage: the storage follows the
// columns written, lastcol() the growth steps of the array.
//
// A request cut short (its thread gone, in the child of a fork) may have
// been moving the storage to a larger buffer: the new buffer is filled
// before it takes the old one's place, in one store of its address, and the
// counts of words follow it, so that whatever the cut, the array reads a
// whole buffer holding every column it counts (the epoch column among them).
class Stepcolumns {
 public:
  static constexpr int32_t kRows = SRP_WORDS;
  static constexpr int32_t kGrowth = 500;  // columns added per growth

  Stepcolumns() = default;
  Stepcolumns(const Stepcolumns& o);
  Stepcolumns& operator=(const Stepcolumns& o);
  Stepcolumns(Stepcolumns&& o) noexcept;
  Stepcolumns& operator=(Stepcolumns&& o) noexcept;
  ~Stepcolumns() = default;

  bool exists() const { return lastcol_ >= 0; }
  // Last column index N (the array has N + 1 columns); -1 when absent.
  int32_t lastcol() const { return lastcol_; }
  // Creates the array with columns 0..lastcol, all 0. Returns false when the
  // storage cannot be obtained (the array is then absent).
  bool create(int32_t lastcol);
  // Adds kGrowth columns, keeping the stored ones. False when absent.
  bool grow();
  void release();
  // Column k (0..lastcol()) to write, 41 words in the storage row order;
  // null when k is out of range or its storage cannot be obtained.
  double* writable(int32_t k);
  // Column k to read; null when it was never written (it reads as zero).
  const double* column(int32_t k) const;
  // Time (minutes since epoch) of column k.
  double time(int32_t k) const;

 private:
  // A buffer of `words` words holding the stored ones; false when it
  // cannot be had (the storage stays as it was).
  bool movetobuffer(std::size_t words);

  std::unique_ptr<double[]> data_;
  std::size_t size_ = 0;      // words stored: whole columns, the ones past those written zero
  std::size_t capacity_ = 0;  // words the buffer holds
  int32_t lastcol_ = -1;
};

// What is kept of the steps past a full cache array in one direction, so
// that a request there starts from a stored state at most kXpMarkSteps steps
// before it (XpIntegrator.hpp), whatever the order of the requests:
//
// * marks: every kXpMarkSteps-th state past the array's last column, up to
//   the farthest state reached (the j-th, from 0, after kXpCacheSteps +
//   (j + 1) kXpMarkSteps steps from the epoch);
// * the farthest step taken (its two ends), where a run of requests outward
//   goes on;
// * a window of consecutive states, the steps of the last stretch
//   integrated since a mark (or since the start of that integration), so
//   that requests close together, in either order, are read back instead of
//   integrated again. It starts again at each mark it passes, which keeps it
//   to at most kXpMarkSteps + 1 states.
//
// Memory: 328 bytes a state, so at most about 180 KB of marks (a century
// of the shortest step) and 330 KB of window per direction, beside the
// 6.6 MB of a full cache array.
struct Farsteps {
  std::vector<Srpelts> marks;
  int32_t reached = 0;          // steps from the epoch to `to`; 0 = none past the array
  Srpelts from{};               // state at the start of the farthest step
  Srpelts to{};                 // the farthest state reached
  int32_t windowstart = 0;      // steps from the epoch to window[0]
  std::vector<Srpelts> window;  // states after windowstart, windowstart + 1, ... steps
};

// Srpeltsbuf: the step cache.
struct Srpeltsbuf {
  int32_t initialised = 0;  // 1 once the first propagation created the arrays
  int32_t fwdcount = 0;     // index of the last state in the forward array
  int32_t bwdcount = 0;     // index of the last state in the backward array
  Stepcolumns fwd;          // states at and after the epoch
  Stepcolumns bwd;          // states at and before the epoch
  Farsteps fwdfar;          // what is kept past the full forward array
  Farsteps bwdfar;          // the same backward
};

// ---------------------------------------------------------------------------
// Srezxp: resonance tables. Each table is a 5 x 7 x 12 array over (l, j, k),
// l = 2..6, j = 0..6, k = -4..7, at position residx(l, j, k). F and dF/di
// are indexed by (l, m, p), G and dG/de by (l, p, q).
struct Srezxp {
  int32_t restype = 0;
  std::array<double, 420> f{};     // F_lmp(i)
  std::array<double, 420> dfdi{};  // dF_lmp/di
  std::array<double, 420> g{};     // G_lpq(e)
  std::array<double, 420> dgde{};  // dG_lpq/de
};

constexpr int32_t residx(int32_t l, int32_t j, int32_t k) { return (l - 2) + 5 * j + 35 * (k + 4); }

// Resonance types.
inline constexpr int32_t RES_NONE = 0;
inline constexpr int32_t RES_ONEDAY = 1;       // one revolution per sidereal day
inline constexpr int32_t RES_TWOPERDAY = 2;    // two revolutions per day
inline constexpr int32_t RES_THREEPERDAY = 3;  // three revolutions per day
inline constexpr int32_t RES_THREEPERTWO = 4;  // three revolutions per two days

// ---------------------------------------------------------------------------
// Lsdata: sun and moon at one time, equator and equinox of date.
struct Lsdata {
  int32_t flag = 0;      // always 0
  Vec3 moonunit{};       // moon unit vector
  double moondist = 0;   // ER
  Vec3 sununit{};        // sun unit vector
  double sundist = 0;    // ER
  double sundistau2 = 0; // square of the sun distance in astronomical units
  double sunlon = 0;     // sun true longitude (ecliptic, rad), unreduced
  double obliq = 0;      // obliquity of the ecliptic (rad)
  double reserved1 = 0, reserved2 = 0;
};

// Fluxdata: solar and geomagnetic terms of the drag model.
struct Fluxdata {
  double f107 = 0;     // 10.7 cm solar flux
  double f107avg = 0;  // its average
  double ap = 0;       // geomagnetic index
};

// ---------------------------------------------------------------------------
// Xpdata: the satellite's SGP4-XP record (owned through Sgp4object::xprec).
struct Xpdata {
  double gstepoch = 0;        // Greenwich angle at the epoch (rad)
  int32_t restype = 0;        // resonance type
  Srpelts workstate{};        // state at the start of the step bracketing the last request
  Srpelts epochstate{};       // epoch state; after a propagation the end of the bracketing step
  Srpeltsbuf stepcache;       // the step cache
  Srezxp resonance;           // resonance tables
  Forceblock dragpartials{};  // accumulated drag effect at the last request
  Forceblock rppartials{};    // accumulated radiation effect at the last request
};

// ---------------------------------------------------------------------------
// Records and step cache (XpSetup.cpp)

// Resonance type 0..4 of a mean motion n (rad/min); 0 for NaN.
int32_t getresonancetype(double n);

// Epoch state from equinoctial elements: words 1-6 with L reduced to
// [0, 2 pi), words 7-41 zero.
void initsandy(const corvane::Equinoctialelts& eq, double e, Srpelts& state);

// Sun and moon at ds50 UTC from the analytic series (new form), with the
// caller's Earth radius (km).
void getlsdata(Lsdata& out, double ds50utc, double earthradiuskm);

// Stores a state into column k of a cache array, growing it first when k
// exceeds its last column. Returns false (nothing stored) when the array is
// absent, k is negative, or growing fails; the stored states stay usable.
bool saveintegdata(const Srpelts& state, int32_t k, Stepcolumns& array);

// Reads column k of a cache array.
void retrieveintegdata(Srpelts& state, int32_t k, const Stepcolumns& array);

// The column whose step brackets the time magnitude T among columns
// 0..count of one cache array.
int32_t findidx(int32_t count, double T, const Stepcolumns& array);

// Releases both arrays of a step cache; flag and counts are left alone.
void freesrpeltsbuf(Srpeltsbuf& cache);

// ---------------------------------------------------------------------------
// Force models, called by the integrator and the output stage. They live in
// XpResonance*.cpp, XpForce*.cpp, XpLunarSolar*.cpp, XpSrp*.cpp and
// XpDrag*.cpp; procedures they use only among themselves are declared in
// their own headers.

// Resonance tables: gecc clears the record, stores restype and fills G and
// dG/de; fi fills F and dF/di for the stored type (runs after gecc).
void gecc(double e, int32_t restype, Srezxp& tables);
void fi(double incli, Srezxp& tables);

// Zonal J2-J5 secular and long-period rates (EGM-96 constants).
void gdotz(Xprates& rates, const Keplerianelts& kep, double n);

// Resonant tesseral rates at Greenwich angle theta (rad).
void tesral(Xprates& rates, const Keplerianelts& kep, double theta, const Srezxp& tables);

// Averaged lunar-solar rates (sum over sun and moon).
void lsdotz(Xprates& rates, const Keplerianelts& kep, double n, const Lsdata& ls);

// Lunar-solar periodic displacements; E the eccentric anomaly (rad) of the
// mean elements.
void lsper(Xprates& disp, const Keplerianelts& kep, double n, const Lsdata& ls, double E);

// Lunar-solar rates from the full third-body acceleration (mode 3).
void lsrate(Xprates& rates, const Keplerianelts& kep, double n, const Lsdata& ls);

// Orbit-averaged radiation-pressure rates for coefficient k (m^2/kg), block
// order.
void rpdotz(Forceblock& rates, double k, const Keplerianelts& kep, const Lsdata& ls);

// Radiation-pressure periodic displacements, 6 words: dL, dn, dchi, dpsi,
// daf, dag; E the eccentric anomaly (rad) of the mean elements.
void radper(std::array<double, 6>& disp, const Keplerianelts& kep, const Lsdata& ls, double n,
            double k, double E);

// Drag rates for ballistic coefficient b (m^2/kg) at epoch + t minutes:
// rate of n, de/dt, di/dt, e domega/dt, dnode/dt, d(M + omega)/dt. err 10
// when 1 - e^2 <= 1e-12, 9 when n <= 0, else 0; on failure the rates are
// not written.
void sdrag(const Keplerianelts& kep, double n, double b, double epoch, double t,
           const Vec3& sununit, std::array<double, 6>& rates, int32_t& err);

}  // namespace pelorin
