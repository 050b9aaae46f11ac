// The time-constants table and its readers.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "hestal_internal.hpp"

namespace horvik {

// One row per date: TAI - UTC at the row's date and its rate (non-zero
// only before 1972), UT1 - UTC, polar motion x and y.
struct Tconrows {
  std::vector<double> day;      // ds50 UTC of the row
  std::vector<double> taiutc;   // s
  std::vector<double> rate;     // s/day
  std::vector<double> ut1tai;   // UT1 - TAI (s), continuous across leap seconds
  std::vector<double> px, py;   // arc seconds
  bool daily = false;           // rows one day apart from an integral first day
  std::size_t size() const { return day.size(); }
};

// Parses the rows of one line into the table; false on a malformed row
// (why tells what is wrong). Comment and blank lines are accepted and add
// nothing.
bool parsetconline(std::string_view line, Tconrows& rows, std::string& why);
// Finishes a table: checks the order of the rows and sets the daily flag.
bool finishtable(Tconrows& rows, std::string& why);

// Read access to the process-wide table for the length of one call (no
// table: null). Several threads read at once without touching a shared
// cache line; a table replaced meanwhile stays alive until no reader holds
// it. One Tableref per thread at a time (they do not nest).
class Tableref {
 public:
  Tableref();
  ~Tableref();
  Tableref(const Tableref&) = delete;
  Tableref& operator=(const Tableref&) = delete;
  explicit operator bool() const { return t_ != nullptr; }
  const Tconrows& operator*() const { return *t_; }
  const Tconrows* operator->() const { return t_; }

 private:
  std::atomic<const Tconrows*>* slot_;
  const Tconrows* t_;
  std::unique_lock<hestal::ProcessMutex> lock_;  // only when the thread has no slot
};

// Replaces the table (null clears it).
void settable(std::unique_ptr<Tconrows> t);
bool tableloaded();

}  // namespace horvik
