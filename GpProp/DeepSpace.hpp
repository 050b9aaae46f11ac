// Lunar-solar and resonance terms of the deep-space theory (period of
// 225 minutes or more). Always with the WGS-72 constants.
#pragma once

#include "Sgp4Types.hpp"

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

// Periodic terms. init != 0: compute the coefficients (coefmode < 1) and
// leave the elements alone. Otherwise apply them to `elts`.
void dpper(int init, int coefmode, double epoch, double t, Deepspacein& ds, const Keplerianelts& coefkep,
           Keplerianelts& elts);

// Secular rates and the resonance type.
void dspace(double epoch, const Keplerianelts& kep, Deepspacein& ds);

// Resonance set-up.
void srezi(double mdot, double omegadot, double nodedot, const Keplerianelts& kep, Deepspacein& ds);

// Resonance integration to t; n in/out (mean motion), kep.ma out.
void srezu(double t, double omega0, double omegadot, Deepspacein& ds, double& n, Keplerianelts& kep);

}  // namespace pelorin::deepspace
