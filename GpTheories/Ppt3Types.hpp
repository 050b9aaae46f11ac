// Records of the SGP (PPT3) analytic theory, element type 3.
//
// The theory works in Earth radii, radians and its own time unit
// TU = 13.446893238333153 min, counted from 2000 January 1.5 UTC.
#pragma once

#include <array>
#include <cstdint>

namespace pelorin {

// Epoch parameters of the theory.
struct Ppt3parms {
  double n = 0;       // Kozai mean motion at epoch, rad/TU
  double cosi = 0;    // cos i0
  double sini = 0;    // sin i0
  double ndot = 0;    // half the first derivative of mean motion, rad/TU^2
  double nddot = 0;   // a sixth of the second derivative, rad/TU^3
  double epoch = 0;   // TU from 2000 January 1.5 (epoch rounded to the millisecond)
  double r0 = 0;      // a^-1.5 / n with the Brouwer a of Secrecdata
  double mdotls = 0;  // lunar-solar secular rate of the mean anomaly, rad/TU
};

// Periodic and resonance coefficients. `resflag` is word 0 (0 none, 1 one-day,
// 2 half-day resonance); word k (1..82) is w[k], w[0] is not used.
// Words 76-78 are the resonance integrator's working values.
struct Ppt3initblock {
  int32_t resflag = 0;
  std::array<double, 83> w{};
};

// Secular rates.
struct Secrecdata {
  double a = 0;          // Brouwer mean semi-major axis, ER
  double omegarate = 0;  // perigee rate / n
  double noderate = 0;   // node rate / n
  double adot = 0;       // drag rate of a, ER/TU
  double edot = 0;       // rate of e (drag and lunar-solar), per TU
  double idot = 0;       // lunar-solar rate of i, rad/TU
  double spare = 0;      // always 0
};

// The SGP record of one satellite; all words 0 in a new record.
struct Ppt3data {
  Ppt3parms parms;
  Ppt3initblock block;
  Secrecdata secrec;
};

// Lunar or solar coupling terms of one pass of `lunsol`.
struct Lunsolterms {
  double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
  double z1 = 0, z2 = 0, z3 = 0;
  double z11 = 0, z12 = 0, z13 = 0, z21 = 0, z22 = 0, z23 = 0, z31 = 0, z32 = 0, z33 = 0;
};

// Result of `lunsol`: lunar terms, c1ss, solar terms, c1l.
struct Lunisoldata {
  Lunsolterms lunar;
  double c1ss = 0;
  Lunsolterms solar;
  double c1l = 0;
};

}  // namespace pelorin
