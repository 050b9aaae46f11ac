// The texts of the SGP4 set-up and propagation messages.
#include "Sgp4Messages.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pelorin.h"
#include "tracelog.hpp"

namespace pelorin {

using tracelog::padded;

namespace {

// t with 2 decimals right-aligned in 12 columns; asterisks when it does not fit.
std::string fixed12(double t) {
  char buf[64];
  if (std::isnan(t)) {
    std::snprintf(buf, sizeof buf, "%12s", "NaN");
  } else if (std::isinf(t)) {
    std::snprintf(buf, sizeof buf, "%12s", t < 0 ? "-Infinity" : "Infinity");
  } else {
    int n = std::snprintf(buf, sizeof buf, "%12.2f", t);
    if (n != 12) return std::string(12, '*');
  }
  return buf;
}

std::string int9(int32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%9d", v);
  std::string s = buf;
  if (s.size() > 9) return std::string(9, '*');
  return s;
}

const char* updatetext(int32_t code) {
  switch (code) {
    case GP_ERR_ANEGATIVE: return "Sgp4Update: A is negative, A = ";
    case GP_ERR_ATOOLARGE: return "Sgp4Update: A is too large, A = ";
    case GP_ERR_EHYPERPOLIC: return "Sgp4Update: Eccentricity is hyperbolic, e = ";
    case GP_ERR_ENEGATIVE: return "Sgp4Update: Eccentricity is negative, e = ";
    case GP_ERR_MATOOLARGE: return "Sgp4Update: Mean anomaly is too large, M = ";
    case GP_ERR_E2TOOLARGE: return "Sgp4Update: e**2 is too large, e**2 = ";
    default: return "Sgp4Update: ";
  }
}

}  // namespace

namespace sgp4text {

// A number in an 11-column scientific field: sign or blank, "0.", four
// digits, then "E" and a signed two-digit exponent. Exponents of three digits
// drop the "E" to stay within the field; non-finite values are spelt out.
std::string sci11(double v) {
  char buf[64];
  if (std::isnan(v)) {
    std::snprintf(buf, sizeof buf, "%11s", "NaN");
    return buf;
  }
  if (std::isinf(v)) {
    std::snprintf(buf, sizeof buf, "%11s", v < 0 ? "-Infinity" : "Infinity");
    return buf;
  }
  if (v == 0.0) return " 0.0000E+00";
  // d.dddE+xx -> 0.dddd with the exponent one higher
  std::snprintf(buf, sizeof buf, "%.3E", std::fabs(v));
  const char* epos = std::strchr(buf, 'E');
  const int exponent = std::atoi(epos + 1) + 1;
  std::string digits;
  digits += buf[0];
  digits.append(buf + 2, buf + 5);
  std::string out = v < 0 ? "-" : " ";
  out += "0." + digits;
  char ebuf[16];
  if (exponent >= -99 && exponent <= 99) {
    std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  } else {
    std::snprintf(ebuf, sizeof ebuf, "%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  }
  out += ebuf;
  return out;
}

std::string sattext(int32_t satnum, double t) {
  return padded("SatNum: " + int9(satnum) + "-Mse:" + fixed12(t), 60);
}

void setupmsg(const char* what, int32_t satnum, double value) {
  tracelog::error(padded(std::string("inittlegp: ") + what + sci11(value) + ". " + sattext(satnum, 0.0)));
}

}  // namespace sgp4text

void writeupdateerrmsg(int32_t code, int32_t satnum, double t, const Keplerianelts& kep, double value) {
  double number = value;
  switch (code) {
    case GP_ERR_ANEGATIVE: case GP_ERR_ATOOLARGE: number = kep.a; break;
    case GP_ERR_EHYPERPOLIC: case GP_ERR_ENEGATIVE: number = kep.e; break;
    case GP_ERR_MATOOLARGE: number = kep.ma; break;
    default: break;
  }
  tracelog::error(padded(std::string(updatetext(code)) + sgp4text::sci11(number) + ". " + sgp4text::sattext(satnum, t)));
}

std::string keytext19(int64_t key) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%19lld", static_cast<long long>(key));
  return buf;
}

}  // namespace pelorin
