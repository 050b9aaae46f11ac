// Element sets from propagation results: the re-epoch of a stored element
// set and the search of the mean elements that reproduce a state.
#pragma once

#include <cstdint>
#include <optional>

#include "Sgp4Types.hpp"
#include "tessaly_internal.hpp"

namespace pelorin {

// Writes the angles (degrees, not reduced), the eccentricity and the Brouwer
// mean motion (rev/day, a2n(a, ke)) of canonical mean elements into rec.
void kep2tle(const Keplerianelts& kep, tessaly::Tlerecord& rec, double ke);

// The element set of a key moved to a new epoch (ds50 UTC): the registered
// satellite is propagated there and its mean elements written into rec.
// status 0, the propagation's code, or 2 with a message.
void ReepochTle(int64_t key, double newepoch, tessaly::Tlerecord& rec, int32_t& status);

// Optional inputs and outputs of GetMeanKep.
struct MeanKepOptions {
  std::optional<double> agom;    // radiation-pressure term
  std::optional<double> drag;    // B*, or the SGP4-XP ballistic term for type 4
  std::optional<int32_t> type;   // element type, 0 when absent
};

// Mean Keplerian elements (canonical) whose propagation to their own epoch
// (ds50 UTC) reproduces pos (km) and vel (km/s). posout and velout, when
// given, receive the state of the best pass (canonical, zero when no pass
// improved on the starting bound). status 0, 2 with a message, or the
// code of a failed initialisation; a search whose passes run out without
// reproducing the state within 1e-6 km and 1e-6 km/s gives 2.
void GetMeanKep(double epoch, const double (&pos)[3], const double (&vel)[3], Keplerianelts& meankep,
                int32_t& status, const MeanKepOptions& opt = {}, corvane::Vec3* posout = nullptr,
                corvane::Vec3* velout = nullptr);

// The constant record GetMeanKep fits with for an element type.
const GeoConstRecord& meanfitgeoconst(int32_t type);

}  // namespace pelorin
