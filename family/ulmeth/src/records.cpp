// The geopotential constant records, the fundamental catalogues and the
// current selection of both.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>

#include "anglekit.hpp"
#include "hestal_internal.hpp"
#include "never_destroyed.hpp"
#include "tracelog.hpp"
#include "ulmeth.h"
#include "ulmeth_internal.hpp"

// Fixed records. The derived words follow from radius, mu and the rotation
// rate (rad/s): ke = 60 sqrt(mu / R^3), km/s factor = 60 / (R ke),
// rate = rate(rad/s) 60 / ke. They are written out so that the records are
// constant-initialised; makegeoconst gives the same words to the last bit
// or two.
const GeoConstRecord wgs72 = {
    1.0 / 298.26,            // flattening
    1.0 / 298.26,            // geodesy flattening
    0.001082616,             // J2
    -0.00000253881,          // J3
    -0.00000165597,          // J4
    -2.184827e-7,            // J5
    0.074366916133173413,    // ke
    6378.135,                // radius, km
    0.001082616 / 2.0,       // J2 / 2
    -0.375 * -0.00000165597, // -3/8 J4
    0.12649628485718139,     // km/s to ER per 1/ke min
    0.058833542057549306,    // 7.2921151466855e-5 rad/s per 1/ke min
    398600.8,                // mu, km^3/s^2
};

const GeoConstRecord egm96 = {
    1.0 / 298.257223563,
    1.0 / 298.257223563,
    0.00108262668355315,
    -2.53265648533e-6,
    -1.61962159137e-6,
    -2.27296082869e-7,
    0.074366859954178850,
    6378.1363,
    0.00108262668355315 / 2.0,
    -0.375 * -1.61962159137e-6,
    0.12649635463367766,
    0.058833585318726951,    // 7.292115e-5 rad/s
    398600.4415,
};

namespace {

using anglekit::kTwoPi;

// Greenwich angle rates (rad/day) and the FK5 rate of change (rad/day^2).
const FkConstRecord fk4 = {4.0, 1.72027916940703639e-2 + kTwoPi, 0.0};
const FkConstRecord fk5 = {5.0, 1.72027916940703639e-2 + kTwoPi, 5.07551419432269442e-15};

std::atomic<int> g_geoidx{GEO_WGS72};

// Loaded records live as long as the process: satellites and callers may
// hold their addresses, and threads still inside a call at exit use them
// (never destroyed). A fork never leaves the child the list half changed or
// its lock held.
hestal::ProcessMutex g_loaded_mutex;
std::deque<GeoConstRecord>& loaded_records() {
  static common::NeverDestroyed<std::deque<GeoConstRecord>> records;
  return records.value;
}

}  // namespace

constinit UlmethCurrent<GeoConstRecord> genvgeo{&wgs72};
constinit UlmethCurrent<FkConstRecord> genvfk{&fk5};

namespace ulmeth {

GeoConstRecord makegeoconst(double radius, double mu, double j2, double j3, double j4, double j5,
                            double flattening, double geodflat, double rateradpersec) {
  GeoConstRecord r{};
  r.flattening = flattening;
  r.geodflat = geodflat;
  r.j2 = j2;
  r.j3 = j3;
  r.j4 = j4;
  r.j5 = j5;
  r.radius = radius;
  r.mu = mu;
  r.ke = 60.0 * std::sqrt(mu / (radius * radius * radius));
  r.j2half = j2 / 2.0;
  r.j4m38 = -0.375 * j4;
  r.kmps2canon = 60.0 / (radius * r.ke);
  r.earthrate = rateradpersec * 60.0 / r.ke;
  return r;
}

double earthrateradpersec(const GeoConstRecord& r) { return r.earthrate * r.ke / 60.0; }

void setcurrentgeo(const GeoConstRecord* rec, int idx) {
  genvgeo.set(rec);
  g_geoidx.store(idx);
}

const GeoConstRecord* keeprecord(const GeoConstRecord& r) {
  std::lock_guard lock(g_loaded_mutex);
  loaded_records().push_back(r);
  return &loaded_records().back();
}

const FkConstRecord* fkrecord(int catalogue) {
  if (catalogue == FK4) return &fk4;
  if (catalogue == FK5) return &fk5;
  return nullptr;
}

}  // namespace ulmeth

extern "C" {

double EnvGetGeoConst(int idx) {
  const GeoConstRecord* g = genvgeo.get();
  switch (idx) {
    case 1: return g->flattening;
    case 2: return g->j2;
    case 3: return g->j3;
    case 4: return g->j4;
    case 6: return g->radius;
    case 12: return g->j5;
    case 13: return g->mu;
    default: break;
  }
  char msg[96];
  std::snprintf(msg, sizeof msg, "EnvGetGeoConst: Invalid constant index %d.", idx);
  tracelog::error(msg);
  return 0.0;
}

double EnvGetFkConst(int idx) {
  const FkConstRecord* f = genvfk.get();
  if (idx == 1) return f->earthrate;
  if (idx == 2) return f->earthratedot;
  char msg[96];
  std::snprintf(msg, sizeof msg, "EnvGetFkConst: Invalid constant index %d.", idx);
  tracelog::error(msg);
  return 0.0;
}

int EnvGetGeoIdx(void) { return g_geoidx.load(); }

int EnvSetGeoIdx(int model) {
  if (model == GEO_WGS72) {
    ulmeth::setcurrentgeo(&wgs72, GEO_WGS72);
    return 0;
  }
  if (model == GEO_EGM96) {
    ulmeth::setcurrentgeo(&egm96, GEO_EGM96);
    return 0;
  }
  char msg[128];
  std::snprintf(msg, sizeof msg, "EnvSetGeoIdx: Unsupported geopotential model %d (72 or 96).", model);
  tracelog::error(msg);
  return 2;
}

int EnvGetFkIdx(void) { return getenvfk(); }

int getenvfk(void) {
  const FkConstRecord* f = genvfk.get();
  return static_cast<int>(f->catalogue);
}

int EnvSetFkIdx(int catalogue) {
  const FkConstRecord* f = ulmeth::fkrecord(catalogue);
  if (f == nullptr) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "EnvSetFkIdx: Unsupported fundamental catalogue %d (4 or 5).", catalogue);
    tracelog::error(msg);
    return 2;
  }
  genvfk.set(f);
  return 0;
}

}  // extern "C"
