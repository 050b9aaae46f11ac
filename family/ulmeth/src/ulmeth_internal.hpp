// Internals of libulmeth shared by its sources.
#pragma once

#include "hestal.h"
#include "ulmeth.h"

namespace ulmeth {

// A record whose derived words are consistent with its radius (km), mu
// (km^3/s^2) and Earth rotation rate (rad/s).
GeoConstRecord makegeoconst(double radius, double mu, double j2, double j3, double j4, double j5,
                            double flattening, double geodflat, double rateradpersec);
// Earth rotation rate of a record in rad/s.
double earthrateradpersec(const GeoConstRecord& r);
// Makes a record (of process lifetime) the current model.
void setcurrentgeo(const GeoConstRecord* rec, int idx);
// Keeps a copy of a loaded record for the life of the process.
const GeoConstRecord* keeprecord(const GeoConstRecord& r);
// The catalogue record of 4 or 5, else nullptr.
const FkConstRecord* fkrecord(int catalogue);

}  // namespace ulmeth
