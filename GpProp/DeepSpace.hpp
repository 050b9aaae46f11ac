// Lunar-solar and resonance terms of the deep-space theory (period of
// 225 minutes or more). Always with the WGS-72 constants.
//
// These are the deep-space (SDP4) terms of F. R. Hoots and R. L. Roehrich,
// "Spacetrack Report No. 3: Models for Propagation of NORAD Element Sets"
// (1980), in the form of D. A. Vallado, P. Crawford, R. Hujsak and
// T. S. Kelso, "Revisiting Spacetrack Report #3", AIAA 2006-6753 (2006).
// dscom and dpper are the routines of that name in the 2006 code (the
// periodic coefficients, which its dscom forms, are formed here by dpper);
// its dsinit is split into dspace (secular rates and the resonance type)
// and srezi (resonance set-up), and its dspace is srezu.
#pragma once

#include <cmath>
#include <cstdint>

#include "Angles.hpp"
#include "Trig.hpp"
#include "Sgp4Types.hpp"

namespace pelorin {
namespace angles = corvane::angles;
}  // namespace pelorin

namespace pelorin::deepspace {

// Solar and lunar coefficients of one element set (sun, moon pairs).
struct Dscomout {
  double day = 0, gam = 0;
  double s[2][7]{};  // s1..s7
  // z1 z2 z3 z11 z12 z13 z21 z22 z23 z31 z32 z33
  double z[2][12]{};
  double emsq = 0;
};

void dscom(double epoch, const Keplerianelts& kep, Dscomout& out);

// Direction terms of the Sun or the Moon against the orbit: a1..a10 from the
// body's angles (cosines and sines of cg, ci, ch) and the orbit's inclination
// (cosi, sini), x1..x8 with its argument of perigee (cosw, sinw). Both the
// SGP4 and the SGP lunar-solar terms are built on them.
struct Bodyaxes {
  double a1, a2, a3, a4, a5, a6, a7, a8, a9, a10;
  double x1, x2, x3, x4, x5, x6, x7, x8;
};

inline Bodyaxes bodyaxes(double cg, double sg, double ci, double si, double ch, double sh, double cosi, double sini,
                         double cosw, double sinw) {
  Bodyaxes b;
  b.a1 = cg * ch + sg * ci * sh;
  b.a3 = -sg * ch + cg * ci * sh;
  b.a7 = -cg * sh + sg * ci * ch;
  b.a8 = sg * si;
  b.a9 = sg * sh + cg * ci * ch;
  b.a10 = cg * si;
  b.a2 = cosi * b.a7 + sini * b.a8;
  b.a4 = cosi * b.a9 + sini * b.a10;
  b.a5 = -sini * b.a7 + cosi * b.a8;
  b.a6 = -sini * b.a9 + cosi * b.a10;
  b.x1 = b.a1 * cosw + b.a2 * sinw;
  b.x2 = b.a3 * cosw + b.a4 * sinw;
  b.x3 = -b.a1 * sinw + b.a2 * cosw;
  b.x4 = -b.a3 * sinw + b.a4 * cosw;
  b.x5 = b.a5 * sinw;
  b.x6 = b.a6 * sinw;
  b.x7 = b.a5 * cosw;
  b.x8 = b.a6 * cosw;
  return b;
}

// Periodic terms. init != 0: compute the coefficients (coefmode < 1) and
// leave the elements alone. Otherwise apply them to `elts`, and give the
// sine and cosine of the new inclination in `sincosincl` when asked.
void dpper(int init, int coefmode, double epoch, double t, Deepspacein& ds, const Keplerianelts& coefkep,
           Keplerianelts& elts, corvane::trig::SinCos* sincosincl = nullptr);

// Secular rates and the resonance type.
void dspace(double epoch, const Keplerianelts& kep, Deepspacein& ds);

// Resonance set-up.
void srezi(double mdot, double omegadot, double nodedot, const Keplerianelts& kep, Deepspacein& ds);

// Resonance integration to t; n in/out (mean motion), kep.ma out.
void srezu(double t, double omega0, double omegadot, Deepspacein& ds, double& n, Keplerianelts& kep);

// The resonance integrator back at the epoch, whatever a propagation cut
// short (its thread gone, in the child of a fork) left half written in what
// srezu writes (the integrator state and the derivatives kept with it, in
// any mix of old and new values, or none): no state stored and no
// derivatives kept. The next propagation then starts from the epoch terms,
// as srezu does itself for a request before its last one, and steps on the
// same fixed grid, so it gives what an uninterrupted run gives, bit for bit.
// A propagation writes nothing else of the record.
void restartfromepoch(Deepspacein& ds);

}  // namespace pelorin::deepspace
