// The texts of the SGP4 set-up and propagation messages: the numbers in
// their fixed fields, the satellite and time every propagation message ends
// with, and a 64-bit key in 19 columns.
#pragma once

#include <cstdint>
#include <string>

#include "Sgp4Types.hpp"

namespace pelorin {

namespace sgp4text {

// A number in an 11-column scientific field (" 0.1234E+05"; non-finite
// values spelt out).
std::string sci11(double v);
// "SatNum: " with the number in 9 columns, "-Mse:" with t (min) in 12
// columns with 2 decimals, padded to 60 columns.
std::string sattext(int32_t satnum, double t);
// Records "inittlegp: <what><value in sci11>. <sattext at t = 0>".
void setupmsg(const char* what, int32_t satnum, double value);

}  // namespace sgp4text

// Records the propagation message of an update status (GP_ERR_*): its text,
// the offending number (a, e or M of kep for those codes, else value) and
// the satellite and time.
void writeupdateerrmsg(int32_t code, int32_t satnum, double t, const Keplerianelts& kep,
                       double value);

// Right-aligned decimal text of a key in 19 columns.
std::string keytext19(int64_t key);

}  // namespace pelorin
