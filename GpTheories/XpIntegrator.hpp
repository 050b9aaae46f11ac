// SGP4-XP integrator: the rate evaluation, the Runge-Kutta step and the
// driver that extends or reads the step cache for one request.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "AstroTypes.hpp"
#include "ElsetConversion.hpp"
#include "XpTypes.hpp"
#include "hestal.h"
#include "ulmeth.h"

namespace pelorin {

// Mean Keplerian elements of a state's six elements (equinoctial order), the
// angles in [0, 2 pi). Inline: the integrator and the output stage call it at
// every step and request.
inline Keplerianelts kepofelements(std::span<const double, 6> y) {
  corvane::Equinoctialelts q;
  q.n = y[EQ_N];
  q.chi = y[EQ_CHI];
  q.psi = y[EQ_PSI];
  q.af = y[EQ_AF];
  q.ag = y[EQ_AG];
  q.meanlon = y[EQ_L];
  Keplerianelts k;
  corvane::eqnx2kep(k, q, egm96.ke);
  k.ma = mod2pi(k.ma);
  k.node = mod2pi(k.node);
  k.omega = mod2pi(k.omega);
  return k;
}

// The force models the right-hand side and the output stage sum. The
// theory's own models are xpforcemodels(); a caller may pass another set
// (for instance to check the integrator against a closed-form right-hand
// side). A null entry contributes nothing.
struct Xpmodels {
  void (*gdotz)(Xprates&, const Keplerianelts&, double) = nullptr;
  void (*tesral)(Xprates&, const Keplerianelts&, double, const Srezxp&) = nullptr;
  void (*lsdotz)(Xprates&, const Keplerianelts&, double, const Lsdata&) = nullptr;
  void (*lsrate)(Xprates&, const Keplerianelts&, double, const Lsdata&) = nullptr;
  void (*lsper)(Xprates&, const Keplerianelts&, double, const Lsdata&, double) = nullptr;
  void (*rpdotz)(Forceblock&, double, const Keplerianelts&, const Lsdata&) = nullptr;
  void (*radper)(std::array<double, 6>&, const Keplerianelts&, const Lsdata&, double, double, double) = nullptr;
  void (*sdrag)(const Keplerianelts&, double, double, double, double, const Vec3&, std::array<double, 6>&,
                int32_t&) = nullptr;
  void (*gecc)(double, int32_t, Srezxp&) = nullptr;
  void (*fi)(double, Srezxp&) = nullptr;
};

// The theory's force models.
const Xpmodels& xpforcemodels();

// Earth rotation rate of the resonance angle (rad/min).
inline constexpr double kXpEarthRate = 0.0043752690880113;
// Fixed step of long-period orbits and the cut of a failing step (min).
inline constexpr double kXpLongStep = 95.0;
inline constexpr double kXpCutStep = 90.0;
// Largest request span, in days and minutes since epoch (about a century);
// a request beyond it is refused at once ("sandu: Error - time is more than
// 36525 days from the epoch").
inline constexpr int32_t kXpMaxSpanDays = 36525;
inline constexpr double kXpMaxSpan = kXpMaxSpanDays * 1440.0;
// Most steps cached in one direction, which bounds the cache's memory (some
// 6.6 MB per direction): about 7 years of a low orbit (steps of 190
// minutes), 3.6 years of a long-period one (95 minutes) and 27 years of a
// Molniya orbit.
inline constexpr int32_t kXpCacheSteps = 20000;
// Past the cache every kXpMarkSteps-th state is kept (Farsteps, XpTypes.hpp),
// with the farthest step and a window of the last stretch integrated. The
// cost of a request there is bounded by what is stored:
// * inside the window or the farthest step: no step, as in the cache;
// * elsewhere up to the farthest state reached: at most kXpMarkSteps steps,
//   from the nearest stored state before it;
// * beyond it: the steps from the farthest state to the request.
// A century of the shortest step keeps some 540 marks per direction. The
// states are the same whatever the order of the requests: each step is a
// function of the state it starts from alone.
inline constexpr int32_t kXpMarkSteps = 1000;
static_assert(kXpCacheSteps % kXpMarkSteps == 0, "marks continue the cache's step count");
// Most steps from the epoch in one direction, cached or not: a century of
// the shortest step an orbit above the Earth's surface takes (95 minutes),
// which bounds the time of one request. A request whose steps, at the step
// length it starts with, would not fit is refused before any is taken
// ("sandu: Error - time needs more than 560000 integration steps from the
// epoch").
inline constexpr int32_t kXpMaxSteps = 560000;

// Rates of the elements (equinoctial order) at t minutes since epoch. n
// receives elements[0]. When save is non-zero the drag and radiation blocks
// are written (only for the forces the satellite has). err 0, 4
// ("Derivs: corrected eccentricity hyperbolic"), 9 ("Derivs: corrected
// mean-motion negative") or the drag model's 9 or 10; on failure nothing is
// written.
void Derivs(const Sgp4object& obj, double t, int32_t save, std::span<const double, 6> elements,
            std::span<double, 6> rates, double& n, std::span<double, 7> dragblock,
            std::span<double, 7> rpblock, int32_t& err, const Xpmodels& models = xpforcemodels());

// One Runge-Kutta step of length h from state; h comes back cut to 90
// minutes (with its sign) when an evaluation of a longer step failed.
void newrk4(const Sgp4object& obj, double& h, double& n, const Srpelts& state,
            std::array<double, 6>& elements, int32_t& err, const Xpmodels& models = xpforcemodels());

// Step length 4 pi / n of a state.
double calcsandestep(const Srpelts& state);

// One request at t minutes since epoch: extends the step cache towards t,
// or past a full cache integrates from the nearest stored state before t
// (see kXpMarkSteps), or finds the stored step that brackets t, then runs
// the output stage. u the argument of latitude (rad), meankep the mean
// elements at t, posvel the canonical state (ER, ER per 1/ke min, true
// equator and mean equinox of date). Writes obj.xpn and the satellite's
// SGP4-XP record (cache, working and epoch states, partials). err 0, 2, 4,
// 9 or 10.
void sandu(Sgp4object& obj, double t, double& u, Keplerianelts& meankep, corvane::Posvelelts& posvel,
           int32_t& err, const Xpmodels& models = xpforcemodels());

// The integration steps a request at t would take now (at the step length
// of the state it would start from; 0 when it is answered from stored states
// or refused at once), without taking them. Lets a caller judge before the
// request how long it runs. The same lock as a request.
int32_t xprequeststeps(const Sgp4object& obj, double t);

// The step cache back at the epoch, whatever a request cut short (its
// thread gone, in the child of a fork) left half written in the record:
// both arrays emptied back to their epoch column (column 0, written once
// when the cache was made and never again; an array the request was moving
// to a larger buffer still reads whole, see Stepcolumns), what is kept past
// them dropped, and the working and epoch states the epoch column. The steps are
// taken again from the epoch, as the first requests took them, so the next
// request gives what an uninterrupted run gives, bit for bit. A cache not
// yet made is left as it is: until it exists a request writes nothing of
// the record but the arrays it is making, which the next request makes
// again. The rest a request writes (the partials, obj.xpn) it writes before
// it reads.
void xprestartfromepoch(Xpdata& xp);

}  // namespace pelorin
