/*
 * Wraps the C exports of horvik.h in functions taking and returning C++ strings, statuses and
 * small structs. Text comes out through a GetSetString whose data() buffer the export fills and
 * whose value() becomes the result; text going in is copied into one first. A non-zero status from
 * an export becomes last_error(), read right after the failing call. The four date-time-group
 * writers share one template.
 */
#include "time/time_client.hpp"

#include <string>

#include "get_set_string/get_set_string.hpp"
#include "horvik.h"
#include "lib/main_client.hpp"

namespace tevra::time {

using get_set_string::GetSetString;

std::string get_dll_info() {
  GetSetString text;
  HorvikGetInfo(text.data());
  return text.value();
}

Status load_constants(std::string_view path) {
  // c_str() would end the path at its first zero byte, so "a\0b" would load "a"; such paths are
  // refused instead.
  if (path.find('\0') != std::string_view::npos) {
    return Error{"Time-constants path holds a zero byte"};
  }
  // A string_view need not be zero-terminated; this copy is.
  const std::string whole(path);
  if (TConLoadFile(whole.c_str()) != 0) return last_error();
  return success();
}

Status clear_constants() {
  if (TConRemoveAll() != 0) return last_error();
  return success();
}

bool constants_loaded() { return IsTConFileLoaded() != 0; }

namespace {

template <void (*Writer)(double, char[513])>
std::string dtg(double ds50_utc) {
  GetSetString text;
  Writer(ds50_utc, text.data());
  return text.value();
}

}  // namespace

std::string ds50_to_dtg15(double ds50_utc) { return dtg<UTCToDTG15>(ds50_utc); }
std::string ds50_to_dtg17(double ds50_utc) { return dtg<UTCToDTG17>(ds50_utc); }
std::string ds50_to_dtg19(double ds50_utc) { return dtg<UTCToDTG19>(ds50_utc); }
std::string ds50_to_dtg20(double ds50_utc) { return dtg<UTCToDTG20>(ds50_utc); }

double dtg_to_ds50(std::string_view text) {
  const GetSetString buffer(text);
  return DTGToUTC(buffer.data());
}

YearDay ds50_to_year_doy(double ds50_utc) {
  YearDay out{0, 0.0};
  UTCToYrDays(ds50_utc, &out.year, &out.day);
  return out;
}

Components ds50_to_ymd_components(double ds50_utc) {
  Components c{0, 0, 0, 0, 0, 0.0};
  UTCToTimeComps2(ds50_utc, &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second);
  return c;
}

}  // namespace tevra::time
