// The process-wide JPL planetary ephemeris: the control record naming the
// file and the time window to load, the buffer holding the header constants
// and the Chebyshev coefficient records of that window, the reader of the
// JPL text export and the evaluation of the geocentric Moon and Sun.
//
// The state is process-wide and guarded by one lock, jpllock(): the entry
// points that read or change it from outside (JplEphem with its lazy load,
// the exported JPL functions and the card reader) hold it for their whole
// work, so loading, evaluation and changes of the control record never run
// at the same time. The functions in between (buildjpl, resetjplbuf, the
// reader's steps, ephempoint) take no lock: they run under an entry point's.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AstroTypes.hpp"
#include "hestal_internal.hpp"
#include "horvik.h"

namespace corvane {

// Julian date of ds50 0.0 (1950 January 0.0).
constexpr double kJdOfDs50 = 2433281.5;
// What jplvalue returns for a constant that is not in the file.
constexpr double kJplMissing = 1.7976931348623157e308;
// Unit of the ephemeris file during a load.
constexpr int kJplUnit = 49;

// One header constant (groups 1040/1041).
struct Jplparameter {
  std::string name = std::string(6, ' ');  // 6 characters, as read
  double value = 0.0;
};

// The control record: which file, which window (ds50; compared with the
// file's Julian dates without any time-scale conversion).
struct Jplcontrol {
  double start = 0.0;
  double stop = 36525.0;
  std::string filename = std::string(512, ' ');  // blank-padded to 512
  int32_t loaded = 0;                             // 1 after a load that kept a record
};

// The coefficient records kept: record k (counted from the file's first
// Julian date, k from 0) for k in first..last, ncoeff values each. The array
// grows by the records read, never by what a header claims.
struct Jplcoefficients {
  int64_t first = 0;
  int64_t last = -1;
  int32_t ncoeff = 0;
  std::vector<double> values;  // (last - first + 1) * ncoeff

  int64_t count() const { return last - first + 1; }
  const double* record(int64_t k) const { return values.data() + (k - first) * ncoeff; }
  double* record(int64_t k) { return values.data() + (k - first) * ncoeff; }
};

// The loaded ephemeris.
struct Jplbuffer {
  int32_t denum = 0;
  int32_t ncoeff = 0;
  // items 1-13: start index in the record (1-based), coefficients per
  // component, number of sub-intervals
  std::array<std::array<int32_t, 3>, 13> ipt{};
  std::array<std::string, 3> titles{std::string(80, ' '), std::string(80, ' '),
                                    std::string(80, ' ')};
  std::string text = std::string(512, ' ');
  std::array<double, 3> span{};  // first JD, last JD, days per record
  double emrat = 0.0;
  double au = 0.0;
  std::array<double, 10> gm{};  // km^3/s^2
  SplitTai firstloaded{};
  SplitTai lastloaded{};
  std::optional<std::vector<Jplparameter>> parameters;
  std::optional<Jplcoefficients> coefficients;
};

// Never destroyed: threads still inside a JPL call at exit use them.
extern Jplcontrol& jplctrl;
extern Jplbuffer& jplbuf;

// The one lock of jplctrl, jplbuf and the lazy load.
hestal::ProcessMutex& jpllock();

// ---- reader ----
// Loads the file named in jplctrl for its window: 0, or 2 (the buffer is then
// back at its default and the loaded flag unchanged).
int buildjpl();
// True unless the name is that of something other than a regular file (a
// FIFO, a device, a folder), which is refused with a message naming it; a
// name that does not exist is left to the open to report.
bool notspecialfile(const std::string& name, std::string_view proc);
// Back to the default buffer; closes the ephemeris unit.
void resetjplbuf();
int JplHeader();
int JplCoeff();
// Next non-blank 80-character record of the ephemeris unit, upper-cased:
// status 0, 1 at end of file (line unchanged), 2 on a read error.
void GetNextNonBlank(std::string& line, int& status);
// Value of the first parameter whose 6-character name equals the upper-cased
// name, else kJplMissing.
double jplvalue(std::string_view name, const std::optional<std::vector<Jplparameter>>& params);

// ---- evaluation ----
// values[j] = sum_i coef[j * n + i] * T_i(tc), i = 0..n-1, j = 0..m-1
// (coefficients component after component). Zeros when m exceeds the room
// in values or n is 0.
void chebyshev(double tc, const double* coef, int n, int m, double* values, int nvalues);
// Position (km) of item 1..13 at t (TT) from the stored records.
void ephempoint(const SplitTai& t, int item, Vec3& pos);
// Geocentric Moon and Sun (km, mean equator and equinox of J2000) at t
// (TAI); loads the file on first use. status 0 or 2 (message recorded).
void JplEphem(const SplitTai& t, Vec3& moon, Vec3& sun, int& status);

}  // namespace corvane
