// Re-epoch of a stored element set and the mean-element search.
#include "ReepochFit.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "ElsetConversion.hpp"
#include "Geodesy.hpp"
#include "GpTheories.hpp"
#include "Sgp4Processing.hpp"
#include "Sgp4Registry.hpp"
#include "XpSetup.hpp"
#include "anglekit.hpp"
#include "hestal.h"
#include "horvik.h"
#include "tracelog.hpp"

namespace pelorin {

namespace {

using anglekit::kTwoPi;
using anglekit::kPi;
constexpr double kReepochSkip = 1e-15;   // days
constexpr int kMaxPasses = 100;
constexpr double kEltTol = 1e-12;
constexpr double kPosTol = 1e-6;         // km
constexpr double kVelTol = 1e-6;         // km/s
// Below this eccentricity the search corrects the eccentricity vector: the
// short-period terms move the eccentricity by some 1e-3, a fraction of the
// eccentricity only well above it.
constexpr double kCircularEcc = 0.1;

std::string key19(int64_t key) {
  char b[32];
  std::snprintf(b, sizeof b, "%19lld", static_cast<long long>(key));
  return b;
}

double norm3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// Geodetic height (km) of a canonical position of a satellite whose constant
// record is geo: the position goes through km, so the ellipsoid is the
// current model's whatever record the satellite was propagated with.
double heightkm(const corvane::Vec3& poscanon, const GeoConstRecord& geo, double ds50utc) {
  const GeoConstRecord* cur = genvgeo;
  double pos[3];
  for (int k = 0; k < 3; ++k) pos[k] = poscanon[k] * geo.radius;
  const corvane::Vec3 poscur = corvane::tocanonicalpos(pos, cur->radius);
  corvane::Latlonheight llh;
  corvane::xyz2llh(llh, getthgr(ds50utc, genvfk), poscur);
  return corvane::tometricllh(llh, cur->radius)[2];
}

// The set-up of the temporary satellite of the search from its current mean
// elements: the SGP4 terms, then the SGP terms for type 3 or the SGP4-XP
// record (epoch state and rates) for type 4.
int32_t initfitsat(Sgp4object& obj, int32_t type) {
  corvane::Derivedterms dterms;
  corvane::getderivedterms(dterms, obj.meankep);
  int32_t err = 0;
  if (type == THEORY_XP) obj.xpn = corvane::a2n(obj.meankep.a, egm96.ke);
  fillinitblock(dterms, obj, err);
  if (type == THEORY_SGP || (type == THEORY_XP && err == 0)) gptheoryinit(obj, type, err);
  return err;
}

// The working buffers of the temporary satellite between passes: the
// deep-space record and, for SGP4-XP, the states and the step cache.
void freefitbuffers(Sgp4object& obj) {
  freesgp4objbuf(obj);
  if (obj.xprec) xpfreeworkbuffers(*obj.xprec);
}

// Angle difference of the search: both angles taken into [0, 2 pi) first.
double anglediff(double target, double prop) { return mod2pi(target + kTwoPi) - mod2pi(prop + kTwoPi); }

// Elements the search corrects: the semi-major axis, the eccentricity and
// the longitude of perigee, the inclination vector (chi, psi) and the mean
// longitude. Unlike the perigee, the node and the mean anomaly they stay
// defined on equatorial orbits, so their differences settle there too.
// On near-circular orbits the short-period terms move the eccentricity
// vector by more than its length and its direction swings from pass to
// pass; there the search corrects the vector (af, ag) itself, which those
// terms move by small smooth amounts. Retrograde orbits use the retrograde
// form (cot(i/2), longitudes with the node subtracted), regular at i = pi.
struct Fitelts {
  double a = 0, e = 0, varpi = 0, chi = 0, psi = 0, meanlon = 0;
  double af() const { return e * std::cos(varpi); }
  double ag() const { return e * std::sin(varpi); }
};

// The form of the search, fixed by the target for the whole search.
struct Fitform {
  bool retro = false;     // retrograde form
  bool circular = false;  // eccentricity vector corrected as a vector
};

Fitform fitform(const Keplerianelts& target) {
  return {target.incli > 0.5 * kPi, target.e < kCircularEcc};
}

Fitelts tofitelts(const Keplerianelts& k, const Fitform& form) {
  const double s = form.retro ? -1.0 : 1.0;
  const double varpi = k.omega + s * k.node;
  const double t = form.retro ? 1.0 / std::tan(0.5 * k.incli) : std::tan(0.5 * k.incli);
  return {k.a, k.e, varpi, t * std::sin(k.node), t * std::cos(k.node), k.ma + varpi};
}

Keplerianelts fromfitelts(const Fitelts& f, const Fitform& form) {
  const double s = form.retro ? -1.0 : 1.0;
  Keplerianelts k;
  const double t = std::hypot(f.chi, f.psi);
  k.a = f.a;
  k.incli = form.retro ? kPi - 2.0 * std::atan(t) : 2.0 * std::atan(t);
  k.node = actan(f.chi, f.psi);
  k.e = f.e;
  k.omega = mod2pi(f.varpi - s * k.node);
  k.ma = mod2pi(f.meanlon - f.varpi);
  return k;
}

// Target minus propagated elements; the two eccentricity words are the
// differences of af and ag in the circular form, of e and the longitude of
// perigee otherwise.
std::array<double, 6> fitdiff(const Fitelts& t, const Fitelts& p, const Fitform& form) {
  std::array<double, 6> d{t.a - p.a, 0.0, 0.0, t.chi - p.chi, t.psi - p.psi, anglediff(t.meanlon, p.meanlon)};
  if (form.circular) {
    d[1] = t.af() - p.af();
    d[2] = t.ag() - p.ag();
  } else {
    d[1] = t.e - p.e;
    d[2] = anglediff(t.varpi, p.varpi);
  }
  return d;
}

// The mean elements moved by the differences of a pass.
Fitelts fitcorrect(Fitelts m, const std::array<double, 6>& d, const Fitform& form) {
  m.a += d[0];
  if (form.circular) {
    const double af = m.af() + d[1], ag = m.ag() + d[2];
    m.e = std::hypot(af, ag);
    m.varpi = actan(ag, af);
  } else {
    m.e = std::fabs(m.e + d[1]);
    m.varpi += d[2];
  }
  m.chi += d[3];
  m.psi += d[4];
  m.meanlon += d[5];
  return m;
}

}  // namespace

void kep2tle(const Keplerianelts& kep, tessaly::Tlerecord& rec, double ke) {
  rec.incli = kep.incli * corvane::kRadToDeg;
  rec.node = kep.node * corvane::kRadToDeg;
  rec.eccen = kep.e;
  rec.omega = kep.omega * corvane::kRadToDeg;
  rec.mnanom = kep.ma * corvane::kRadToDeg;
  rec.mnmotn = corvane::a2n(kep.a, ke) * corvane::kRadPerMinToRevPerDay;
}

void ReepochTle(int64_t key, double newepoch, tessaly::Tlerecord& rec, int32_t& status) {
  status = 0;
  tessaly::tlefindrec(key, rec);
  if (rec.satnum == tessaly::kNotStored) {
    status = 2;
    tracelog::error("ReepochTle:  Unable to locate satKey " + key19(key) + " in the TLE binary tree.");
    return;
  }
  const double stored = yrdays2ds50(rec.epochyr, rec.epochdays);
  if (std::fabs(newepoch - stored) <= kReepochSkip) return;
  if (!std::isfinite(newepoch)) {
    status = 2;
    tracelog::error("ReepochTle:  Invalid new epoch for satKey " + key19(key) + ".");
    return;
  }

  // By minutes since epoch: a new epoch of 0.0 is a time like any other.
  Pelorindata pd;
  const int32_t reepochflag = 1;
  int32_t err = 0;
  pelorin(key, (newepoch - stored) * 1440.0, DRIVERTIME_MSE, err, nullptr, &pd, nullptr, &reepochflag);
  if (err != 0) {
    status = err;
    return;
  }
  const GeoConstRecord& geo = pd.geoconst != nullptr ? *pd.geoconst : wgs72;
  if (heightkm(pd.pos, geo, newepoch) < 0.0) {
    status = 2;
    tracelog::error("ReepochTle:  Satellite " + key19(key) + " has decayed.");
    return;
  }

  kep2tle(pd.meankep, rec, geo.ke);
  double day = 0.0;
  int year = 0;
  fyklok(newepoch, &day, &year);
  rec.epochyr = year;
  rec.epochdays = day;
  rec.revnum = pd.revnum % 100000;
  if (rec.ephtype == 0 || rec.ephtype == 3) {
    const double nb = rec.mnmotn * corvane::kRevPerDayToRadPerMin;
    rec.mnmotn = corvane::brouwer2kozai(pd.meankep.e, pd.meankep.incli, nb) * corvane::kRadPerMinToRevPerDay;
  }
}

const GeoConstRecord& meanfitgeoconst(int32_t type) { return type == THEORY_XP ? egm96 : wgs72; }

void GetMeanKep(double epoch, const double (&pos)[3], const double (&vel)[3], Keplerianelts& meankep,
                int32_t& status, const MeanKepOptions& opt, corvane::Vec3* posout, corvane::Vec3* velout) {
  meankep = Keplerianelts{};
  status = 0;
  if (posout != nullptr) *posout = corvane::Vec3{};
  if (velout != nullptr) *velout = corvane::Vec3{};
  const int32_t type = opt.type.value_or(0);
  const GeoConstRecord& geo = meanfitgeoconst(type);

  // Target osculating elements and the first guess.
  const corvane::Posvelelts pvkm{{pos[0], pos[1], pos[2]}, {vel[0], vel[1], vel[2]}};
  Keplerianelts target;
  corvane::pv2kep(target, pvkm, geo.mu, geo.ke);
  target.omega = mod2pi(target.omega + kTwoPi);
  Keplerianelts guess;
  corvane::keposc2mean(guess, target);
  if (corvane::containsnan(guess)) {
    status = 2;
    tracelog::error("GetMeanKep: Target mean Keplerian elements contain NaN.");
    meankep = target;
    return;
  }

  double bestmiss = norm3(pos[0], pos[1], pos[2]);
  Keplerianelts best = guess;
  corvane::Vec3 bestpos{}, bestvel{};

  // The temporary satellite; never registered, released with this scope.
  Sgp4object obj;
  try {
    obj.geoconst = &geo;
    obj.epoch = epoch;
    obj.meankep = guess;
    if (opt.agom) obj.xpagom = *opt.agom;
    if (opt.drag) obj.bstar = *opt.drag;
    if (type == THEORY_XP) {
      obj.theory = THEORY_XP;
      obj.xprec.create();
      obj.xpbterm = opt.drag.value_or(0.0);
      obj.bstar = 0.0;
    } else if (type == THEORY_SGP) {
      obj.theory = THEORY_SGP;
      obj.geoconst = &wgs72;
      corvane::Equinoctialelts q;
      corvane::kep2eqnx(q, guess);
      obj.ndot = corvane::bstar2ndot(obj.bstar, q);
      obj.sgprec.create();
    } else {
      obj.theory = THEORY_SGP4;
    }
  } catch (const std::bad_alloc&) {
    status = 2;
    tracelog::error("GetMeanKep: Memory allocation failed");
    return;
  }
  if (int32_t err = initfitsat(obj, type); err != 0) {
    status = err;
    return;
  }
  const double re = obj.geoconst->radius;
  const double vfac = obj.geoconst->kmps2canon;

  const Fitform form = fitform(target);
  const Fitelts tf = tofitelts(target, form);

  bool updatefailed = false;
  bool converged = false;
  double bestvelmiss = norm3(vel[0], vel[1], vel[2]);
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    Pelorindata pd;
    int32_t uerr = 0;
    Sgp4Update(obj, 0.0, uerr, nullptr, &pd);
    if (uerr != 0) {
      status = 2;
      tracelog::error("GetMeanKep: Sgp4Update failed but best mean elements will be returned.");
      updatefailed = true;
      break;
    }
    const auto d = fitdiff(tf, tofitelts(pd.osckep, form), form);

    const double posmiss = norm3(pos[0] - pd.pos[0] * re, pos[1] - pd.pos[1] * re, pos[2] - pd.pos[2] * re);
    const double velmiss =
        norm3(vel[0] - pd.vel[0] / vfac, vel[1] - pd.vel[1] / vfac, vel[2] - pd.vel[2] / vfac);
    if (posmiss < bestmiss) {
      bestmiss = posmiss;
      bestvelmiss = velmiss;
      bestpos = pd.pos;
      bestvel = pd.vel;
      best = obj.meankep;
    }

    bool eltsok = true;
    for (double x : d) eltsok = eltsok && std::fabs(x) < kEltTol;
    if (eltsok && posmiss < kPosTol && velmiss < kVelTol) {
      converged = true;
      freefitbuffers(obj);
      break;
    }

    obj.meankep = fromfitelts(fitcorrect(tofitelts(obj.meankep, form), d, form), form);
    freefitbuffers(obj);
    if (int32_t err = initfitsat(obj, type); err != 0) {
      status = err;
      return;
    }
  }

  if (posout != nullptr) *posout = bestpos;
  if (velout != nullptr) *velout = bestvel;
  meankep = best;
  // Passes that ran out count as a fit only when the best one reproduces
  // the state within the tolerances.
  if (!updatefailed && !converged && !(bestmiss < kPosTol && bestvelmiss < kVelTol)) {
    status = 2;
    tracelog::error("GetMeanKep: Convergence failed.");
  }
}

}  // namespace pelorin
