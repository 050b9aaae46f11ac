// Near-Earth SGP4 over the lanes of the processor's double-precision
// vectors: several satellites at a time (batches) or one satellite at
// several times (ephemerides) per step.
//
// A lane gives the scalar propagation's position and velocity (the same
// operations in the same order); a lane the scalar path would report an
// error for, or that meets one of the scalar path's rare branches, is
// flagged, and its caller propagates it on the scalar path, which gives its
// status and message. The kernel is compiled for AVX-512, for AVX2 and for
// the baseline instruction set, and picked when first used.
#pragma once

#include <cstdint>

#include "Sgp4Types.hpp"

namespace pelorin::vec {

// Lanes of one block.
inline constexpr int kBlock = 8;

// True for a satellite the vector path propagates: SGP4 near the Earth, in
// either drag mode.
bool isnear(const Sgp4object& obj);

// Marks obj for the vector path (vectornear: isnear holds), once its set-up
// is complete and before it is installed.
void prepare(Sgp4object& obj);

// True when the vector path may run at all (the time model the propagation
// needs is in force).
bool available();

// Up to kBlock propagations of near-Earth satellites.
class NearBlock {
 public:
  enum Field : int {
    MA0, OMEGA0, NODE0, E0, INCLI0, MDOT, OMEGADOT, NODEDOT, NODEDRAGC1, C1, NEPOCH, ETA, C3COSW0, MDRAGCOF,
    M0CUBE, D2, D3, D4, L2, L3, L4, L5, A0, BSTARC4, BSTARC5, SINM0, LPL, LPAY, SINI0, COSI0, SP1, SP2, SP3,
    SP4, SP5, NEAR, FIELDS
  };
  // What the kernel reads, field by field, one lane a column.
  using Terms = double[FIELDS][kBlock];
  using Out = double[6][kBlock];

  // Column `lane` of f takes the terms of obj (a satellite for which isnear
  // holds).
  static void fill(Terms& f, int lane, const Sgp4object& obj);

  // Lane `lane` takes the terms of obj (a satellite for which isnear holds).
  void setsatellite(int lane, const Sgp4object& obj) { fill(terms_, lane, obj); }
  // Lanes lane .. lane + count - 1 take columns first .. first + count - 1
  // of `from`.
  void setrun(int lane, const Terms& from, int first, int count);
  // Every lane takes column `column` of `from`.
  void setall(const Terms& from, int column);
  // Lane `lane` takes its time, minutes since its satellite's epoch (lanes
  // up to 2 kBlock - 1 for propagatetwo).
  void settime(int lane, double t) { time_[lane] = t; }
  // Propagates lanes 0 .. lanes - 1 (the rest hold copies of lane 0 or
  // earlier satellites); bit i of the result is set when lane i succeeded.
  uint32_t propagate(int lanes);
  // The same with the terms of `terms` (lane i: its column i) in place of
  // the block's own.
  uint32_t propagate(const Terms& terms, int lanes);
  // Two whole blocks of lanes at once: lanes 0 .. kBlock - 1 with the terms
  // of a, lanes kBlock .. 2 kBlock - 1 with those of b. Where the
  // processor's copy of the kernel takes both as one pair of vectors, the
  // two blocks' chains of operations overlap.
  uint32_t propagatetwo(const Terms& a, const Terms& b);
  // Lanes 0 .. lanes - 1, up to 2 kBlock, lane i with column i % kBlock of
  // the block's own terms (one satellite at many times, after setall).
  uint32_t propagatetwo(int lanes);
  // A succeeded lane's position (km) and velocity (km/s), component k.
  double pos(int lane, int k) const { return out_[lane / kBlock][k][lane % kBlock]; }
  double vel(int lane, int k) const { return out_[lane / kBlock][3 + k][lane % kBlock]; }

 private:
  alignas(64) Terms terms_{};
  alignas(64) double time_[2 * kBlock]{};
  alignas(64) Out out_[2]{};
};

}  // namespace pelorin::vec
