// Reading and writing of B3 observation cards. The column layout is in the
// library's README; every number is read with std::from_chars from its digits
// and scaled by an exact power of ten, and written from std::to_chars in
// fixed notation, so that reading is locale-independent and a card read and
// written again comes back unchanged.
#include "b3card.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "horvik.h"
#include "textkit.hpp"

namespace wexla {

namespace {

// A shorter card is refused. Columns 76 to 80 may be absent; after padding they read as blanks.
constexpr int kMinCols = 75;  // the observation type is in column 75

// Indexed by a count of decimals or by a range exponent, 0 to 9. The powers are exact, so each
// scaling rounds only once.
constexpr double kPow10[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

using textkit::is_digit;
using textkit::is_printable;

// For example, (24, 6) gives "columns 24-29" and (1, 1) gives "column 1".
std::string cols_text(int first, int width) {
  if (width == 1) return "column " + std::to_string(first);
  return "columns " + std::to_string(first) + "-" + std::to_string(first + width - 1);
}

// Calendar (libhorvik's): ds50 counts days from 1950 January 0.0; the day
// of a date is the days before its year plus its day of year.
int64_t days_before_year(int y) { return static_cast<int64_t>(YrDaysToUTC(y, 1.0)) - 1; }

constexpr int64_t kMsPerDay = 86400000;

// A fixed-column field of a padded 80-column card.
struct Field {
  const char* name;
  int col;    // first column, 1-based
  int width;
};

// Reads fields from a card already padded to 80 columns, so every substr is in range. On failure
// it writes the message to the caller's error string and returns false, which lets reads chain
// with || and return at once. The error string must outlive the Reader.
class Reader {
 public:
  Reader(std::string_view padded, std::string& error) : card_(padded), error_(error) {}

  std::string_view text(const Field& f) const { return card_.substr(f.col - 1, f.width); }

  bool fail(const Field& f, const std::string& why) {
    error_ = std::string(f.name) + " (" + cols_text(f.col, f.width) + ") " + why + ": \"" + std::string(text(f)) + "\".";
    return false;
  }

  static bool blank(std::string_view s) {
    for (char c : s)
      if (c != ' ') return false;
    return true;
  }

  // Digits right-aligned in the field (leading blanks read as zeros).
  // blank_ok: an all-blank field reads 0, else it is refused.
  bool digits(const Field& f, std::string_view s, bool blank_ok, int64_t& value) {
    // Set to 0 on entry, so an accepted blank field reads 0.
    value = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    // "  12" reads 12, and "0012" reads 12 as well. " 1 2" is refused, because only leading blanks
    // are skipped.
    if (i == s.size()) return blank_ok ? true : fail(f, "is blank");
    std::string_view d = s.substr(i);
    for (char c : d)
      if (!is_digit(c)) return fail(f, "is not a number");
    auto r = std::from_chars(d.data(), d.data() + d.size(), value);
    if (r.ec != std::errc() || r.ptr != d.data() + d.size()) return fail(f, "is not a number");
    return true;
  }

  bool integer(const Field& f, bool blank_ok, int64_t& value) { return digits(f, text(f), blank_ok, value); }

  // An optional sign column ('+', '-' or blank) then digits with an implied
  // decimal point before the last `decimals` of them.
  bool number(const Field& f, bool is_signed, int decimals, bool blank_ok, double& value) {
    // For example, range rate "-012345" with 4 decimals: the sign is '-', the digits are "012345",
    // giving 12345 / 1e4 = 1.2345, stored as -1.2345.
    std::string_view s = text(f);
    value = 0.0;
    if (blank(s)) return blank_ok ? true : fail(f, "is blank");
    bool negative = false;
    if (is_signed) {
      char sign = s.front();
      if (sign == '-') {
        negative = true;
      } else if (sign != '+' && sign != ' ') {
        return fail(f, "does not begin with a sign");
      }
      s.remove_prefix(1);
      // A lone '+' or '-' followed by blanks is refused, even where a blank field is allowed.
      if (blank(s)) return fail(f, "has a sign but no digits");
    }
    int64_t n = 0;
    if (!digits(f, s, false, n)) return false;
    value = static_cast<double>(n) / kPow10[decimals];
    if (negative) value = -value;
    return true;
  }

 private:
  std::string_view card_;
  std::string& error_;
};

// Several fields share columns: elevation and declination, azimuth and right ascension, and the
// sensor position with the range exponent and rates. The observation type decides which set is
// read. kTime covers the year through the seconds and is used for write errors.
const Field kClass{"classification", 1, 1};
const Field kSatnum{"satellite number", 2, 5};
const Field kSennum{"sensor number", 7, 3};
const Field kYear{"year", 10, 2};
const Field kDay{"day of year", 12, 3};
const Field kHour{"hour", 15, 2};
const Field kMinute{"minute", 17, 2};
const Field kSeconds{"seconds", 19, 5};
const Field kTime{"observation time", 10, 14};
const Field kElevation{"elevation", 24, 6};
const Field kDeclination{"declination", 24, 6};
const Field kAzimuth{"azimuth", 31, 7};
const Field kRightAsc{"right ascension", 31, 7};
const Field kRange{"range", 38, 7};
const Field kRangeExp{"range exponent", 45, 1};
const Field kRangeRate{"range rate", 46, 7};
const Field kElRate{"elevation rate", 53, 7};
const Field kAzRate{"azimuth rate", 60, 7};
const Field kRangeAcc{"range acceleration", 67, 7};
const Field kPos[3] = {{"sensor position x", 47, 9}, {"sensor position y", 56, 9}, {"sensor position z", 65, 9}};
const Field kEquinox{"equinox indicator", 74, 1};
const Field kType{"observation type", 75, 1};
const Field kTrack{"track position", 76, 1};
const Field kAstat{"association status", 77, 1};

// The number of digits after the implied decimal point. The reader and the writer use the same
// values, so a card reads back unchanged.
constexpr int kRateDecimals = 4;   // range rate, angle rates, range acceleration
constexpr int kPosDecimals = 3;
constexpr int kRangeDecimals = 2;
constexpr int kAzDecimals = 4;
constexpr int kElDecimals = 4;     // unsigned elevation form DDdddd
constexpr int kSignedAngleDecimals = 3;  // signed form sDDddd

// Satellite number: five digits, or Alpha-5 (a letter other than I and O for
// the ten-thousands from 100000, then four digits).
bool read_satnum(Reader& r, int32_t& out) {
  std::string_view s = r.text(kSatnum);
  char lead = s.front();
  if (lead >= 'A' && lead <= 'Z') {
    if (lead == 'I' || lead == 'O') return r.fail(kSatnum, "is not a satellite number");
    int64_t low = 0;
    std::string_view rest = s.substr(1);
    for (char c : rest)
      if (!is_digit(c)) return r.fail(kSatnum, "is not a satellite number");
    std::from_chars(rest.data(), rest.data() + rest.size(), low);
    int letter = lead - 'A' + 10;
    if (lead > 'I') --letter;
    if (lead > 'O') --letter;
    out = static_cast<int32_t>(letter * 10000 + low);
    return true;
  }
  // A field that does not start with a letter must be right-aligned digits. A blank field is
  // refused.
  int64_t v = 0;
  if (!r.integer(kSatnum, false, v)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool read_time(Reader& r, double& ds50) {
  int64_t yy = 0, day = 0, hour = 0, minute = 0, ms = 0;
  if (!r.integer(kYear, false, yy) || !r.integer(kDay, false, day) || !r.integer(kHour, false, hour) ||
      !r.integer(kMinute, false, minute) || !r.integer(kSeconds, false, ms))
    return false;
  // Two-digit years cover 1957 to 2056: "56" is 2056 and "57" is 1957.
  int year = static_cast<int>(yy < 57 ? 2000 + yy : 1900 + yy);
  if (day < 1 || day > (isleapyr(year) ? 366 : 365)) return r.fail(kDay, "is not a day of the year");
  if (hour > 23) return r.fail(kHour, "is not an hour of the day");
  if (minute > 59) return r.fail(kMinute, "is not a minute of the hour");
  // The seconds field holds milliseconds: "12345" is 12.345 s.
  if (ms >= 60000) return r.fail(kSeconds, "is not below 60 seconds");
  // For example, 12:30 and "15000" give 45015000 ms, which is 0.521006944 of a day.
  int64_t ms_of_day = hour * 3600000 + minute * 60000 + ms;
  ds50 = static_cast<double>(days_before_year(year) + day) + static_cast<double>(ms_of_day) / kMsPerDay;
  return true;
}

// Columns 24-29: a digit in column 24 gives the unsigned form DD.dddd, a sign
// or blank the signed form sDD.ddd.
bool read_angle1(Reader& r, const Field& f, double& value) {
  std::string_view s = r.text(f);
  if (is_digit(s.front())) {
    if (!r.number(f, false, kElDecimals, false, value)) return false;
  } else if (!r.number(f, true, kSignedAngleDecimals, false, value)) {
    return false;
  }
  if (std::fabs(value) > 90.0) return r.fail(f, "is outside -90 to 90 degrees");
  return true;
}

// Right ascension HHMMSSs: hours, minutes, seconds and tenths of seconds of
// time, returned in degrees.
bool read_ra(Reader& r, double& deg) {
  // A blank field is refused, because every type that carries right ascension requires it.
  std::string_view s = r.text(kRightAsc);
  for (char c : s)
    if (!is_digit(c)) return r.fail(kRightAsc, Reader::blank(s) ? "is blank" : "is not HHMMSSs");
  int hh = (s[0] - '0') * 10 + (s[1] - '0');
  int mm = (s[2] - '0') * 10 + (s[3] - '0');
  int sst = (s[4] - '0') * 100 + (s[5] - '0') * 10 + (s[6] - '0');
  if (hh > 23 || mm > 59 || sst >= 600) return r.fail(kRightAsc, "is not a time of day HHMMSSs");
  // For example, "1230150" gives 12*36000 + 30*600 + 150 = 450150 tenths, and 450150 / 2400 =
  // 187.5625 degrees.
  int64_t tenths = int64_t{hh} * 36000 + mm * 600 + sst;
  deg = static_cast<double>(tenths) / 2400.0;  // 864000 tenths of a second make 360 degrees
  return true;
}

bool read_range(Reader& r, bool required, double& km) {
  double mantissa = 0.0;
  // The mantissa is read as a whole number, with no decimals. A blank range is accepted only where
  // it is optional, and then reads 0.
  if (!r.number(kRange, false, 0, !required, mantissa)) return false;
  int64_t e = 0;
  if (!r.integer(kRangeExp, true, e)) return false;
  // range = NNNNN.nn x 10^e, from the integer digits without a rounding step
  // before the last one
  int shift = static_cast<int>(e) - kRangeDecimals;
  // For example, "1234567" with exponent "3": shift 1 gives 12345670 km. With exponent "0", shift
  // -2 gives 12345.67 km. A blank exponent reads 0.
  km = shift >= 0 ? mantissa * kPow10[shift] : mantissa / kPow10[-shift];
  return true;
}

// A single-digit field; a blank field reads 0.
bool read_digit(Reader& r, const Field& f, int32_t& out) {
  int64_t v = 0;
  if (!r.integer(f, true, v)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// ---- writing ---------------------------------------------------------------

class Writer {
 public:
  // Starts as 80 blank columns, so fields the type does not carry stay blank.
  explicit Writer(std::string& error) : error_(error) { card_.assign(kCardCols, ' '); }

  const std::string& card() const { return card_; }

  bool fail(const Field& f, const std::string& why) {
    error_ = std::string(f.name) + " (" + cols_text(f.col, f.width) + ") " + why + ".";
    return false;
  }

  void put(const Field& f, std::string_view s) {
    // Characters past the field width are dropped. Callers check the length before calling.
    for (size_t i = 0; i < s.size() && i < static_cast<size_t>(f.width); ++i) card_[f.col - 1 + i] = s[i];
  }
  void put(const Field& f, char c) { card_[f.col - 1] = c; }

  // |value| rounded to `decimals` as a digit string without the point.
  static bool fixed_digits(double value, int decimals, std::string& out) {
    char tmp[64];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, std::fabs(value), std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return false;
    out.clear();
    for (char* p = tmp; p != r.ptr; ++p)
      if (*p != '.') out.push_back(*p);
    size_t nz = out.find_first_not_of('0');
    out.erase(0, nz == std::string::npos ? out.size() : nz);
    return true;
  }

  static bool all_zero(const std::string& d) { return d.find_first_not_of('0') == std::string::npos; }

  // A number in a field: the sign column (signed fields) and zero-padded
  // digits with an implied decimal point.
  bool number(const Field& f, double value, bool is_signed, int decimals) {
    if (!std::isfinite(value)) return fail(f, "is not a finite number");
    std::string d;
    if (!fixed_digits(value, decimals, d)) return fail(f, "cannot be written");
    // A value that rounds to zero is written as positive. For example, -0.00001 in a signed
    // 4-decimal field of width 7 gives "+000000", never "-000000".
    bool negative = value < 0.0 && !all_zero(d);
    if (negative && !is_signed) return fail(f, "is negative");
    // For example, -1.2345 in width 7 with 4 decimals: digits "12345", room 6, written as
    // "-012345", which reads back as -1.2345.
    int room = f.width - (is_signed ? 1 : 0);
    if (static_cast<int>(d.size()) > room) return fail(f, "is too large for its columns");
    std::string s;
    if (is_signed) s.push_back(negative ? '-' : '+');
    s.append(static_cast<size_t>(room) - d.size(), '0');
    s += d;
    put(f, s);
    return true;
  }

  // Zero-padded to the width, so sensor 7 becomes "007". Negative values are refused.
  bool integer(const Field& f, int64_t value) {
    std::string d = std::to_string(value);
    if (value < 0 || static_cast<int>(d.size()) > f.width) return fail(f, "does not fit its columns");
    put(f, std::string(static_cast<size_t>(f.width) - d.size(), '0') + d);
    return true;
  }

 private:
  std::string card_;
  std::string& error_;
};

bool write_satnum(Writer& w, int32_t satnum) {
  if (satnum < 0 || satnum > 339999) return w.fail(kSatnum, "is outside 0 to 339999");
  if (satnum <= 99999) return w.integer(kSatnum, satnum);
  // For example, 111234 gives letter 11 and lead 'B', written as "B1234". 180000 gives 'I',
  // skipped to 'J', written as "J0000"; the reader maps both back.
  int letter = satnum / 10000;  // 10 = A, skipping I and O
  char lead = static_cast<char>('A' + letter - 10);
  if (lead >= 'I') ++lead;
  if (lead >= 'O') ++lead;
  char tmp[32];
  std::snprintf(tmp, sizeof tmp, "%c%04d", lead, satnum % 10000);
  w.put(kSatnum, tmp);
  return true;
}

bool write_time(Writer& w, double ds50) {
  if (!std::isfinite(ds50)) return w.fail(kTime, "is not a finite number");
  double day_floor = std::floor(ds50);
  if (day_floor < static_cast<double>(days_before_year(1957) + 1) ||
      day_floor > static_cast<double>(days_before_year(2057)))
    return w.fail(kTime, "is outside the years 1957 to 2056");
  int64_t day_int = static_cast<int64_t>(day_floor);
  // Rounding to the millisecond can reach a full day. A time 0.4 ms before midnight carries to
  // 00:00:00.000 of the next day.
  int64_t ms = std::llround((ds50 - day_floor) * kMsPerDay);
  if (ms >= kMsPerDay) {
    ++day_int;
    ms -= kMsPerDay;
  }
  int year = 0;
  double day_of_year = 0.0;
  UTCToYrDays(static_cast<double>(day_int), &year, &day_of_year);
  // Checked again after the carry, because the carry can move the last moment of 2056 into 2057.
  if (year > 2056) return w.fail(kTime, "is outside the years 1957 to 2056");
  // The day of year comes from the whole day number, not from UTCToYrDays's fractional day, so it
  // is always exact.
  int64_t doy = day_int - days_before_year(year);
  char tmp[96];
  std::snprintf(tmp, sizeof tmp, "%02d%03lld%02lld%02lld%05lld", year % 100, static_cast<long long>(doy),
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms % 60000));
  w.put(kTime, tmp);
  return true;
}

// A value of 0 or more uses the unsigned form, zero-padded so column 24 holds a digit: 5.0 gives
// "050000". A negative value uses the signed form: -12.3456 gives "-12346", which reads -12.346.
bool write_elevation(Writer& w, double el) {
  if (!std::isfinite(el) || std::fabs(el) > 90.0) return w.fail(kElevation, "is outside -90 to 90 degrees");
  if (el >= 0.0) return w.number(kElevation, el, false, kElDecimals);
  return w.number(kElevation, el, true, kSignedAngleDecimals);
}

// The signed form holds three decimals; a declination of 0 or more whose
// fourth decimal is not 0 (a card read in the unsigned form DDdddd) is
// written in the unsigned form, which holds four, so that it reads back
// the same.
bool write_declination(Writer& w, double dec) {
  if (!std::isfinite(dec) || std::fabs(dec) > 90.0) return w.fail(kDeclination, "is outside -90 to 90 degrees");
  std::string d;
  // 12.3456 gives digits "123456", written unsigned. 12.3450 gives "123450" and is written signed
  // as "+12345".
  if (dec >= 0.0 && Writer::fixed_digits(dec, kElDecimals, d) && !d.empty() && d.back() != '0')
    return w.number(kDeclination, dec, false, kElDecimals);
  return w.number(kDeclination, dec, true, kSignedAngleDecimals);
}

bool write_azimuth(Writer& w, double az) {
  if (!std::isfinite(az) || az < 0.0 || az >= 360.0) return w.fail(kAzimuth, "is outside 0 to 360 degrees");
  double units = std::round(az * kPow10[kAzDecimals]);
  // 359.99996 rounds to 3600000 units, which would take 8 digits, so it is written as 0.
  if (units >= 360.0 * kPow10[kAzDecimals]) az = 0.0;  // rounds up to a full turn
  return w.number(kAzimuth, az, false, kAzDecimals);
}

bool write_ra(Writer& w, double deg) {
  if (!std::isfinite(deg) || deg < 0.0 || deg >= 360.0) return w.fail(kRightAsc, "is outside 0 to 360 degrees");
  // For example, 187.5625 gives 450150 tenths, written "1230150". 359.99999 rounds to 864000 and
  // wraps to "0000000".
  int64_t tenths = std::llround(deg * 2400.0);
  if (tenths >= 864000) tenths -= 864000;
  char tmp[64];
  std::snprintf(tmp, sizeof tmp, "%02lld%02lld%03lld", static_cast<long long>(tenths / 36000),
                static_cast<long long>(tenths / 600 % 60), static_cast<long long>(tenths % 600));
  w.put(kRightAsc, tmp);
  return true;
}

bool write_range(Writer& w, double km) {
  if (!std::isfinite(km) || km < 0.0) return w.fail(kRange, "is not a finite number of 0 or more");
  // Tries exponents from 0 upward and takes the first whose rounded digits fit 7 columns. For
  // example, 12345670 km fails at e = 0, 1 and 2 (10, 9 and 8 digits); at e = 3 it writes
  // "1234567" with exponent '3'. 0 km writes "0000000" with exponent '0'.
  for (int e = 0; e <= 9; ++e) {
    std::string d;
    double scaled = km / kPow10[e];
    if (!Writer::fixed_digits(scaled, kRangeDecimals, d)) break;
    if (d.size() <= static_cast<size_t>(kRange.width)) {
      if (!w.number(kRange, scaled, false, kRangeDecimals)) return false;
      w.put(kRangeExp, static_cast<char>('0' + e));
      return true;
    }
  }
  return w.fail(kRange, "is too large for its columns");
}

}  // namespace

// Which fields each type carries. Types 5, 8 and 9 accept a blank range; types 5 and 9 put the
// equinox indicator in rr_or_yoe. Type 7 and any number not listed give no measurement fields.
TypeFields type_fields(int type) {
  TypeFields t;
  switch (type) {
    case 0: t.rr = true; break;
    case 1: t.elaz = true; break;
    case 2: t.elaz = t.range = t.range_required = true; break;
    case 3: t.elaz = t.range = t.range_required = t.rr = true; break;
    case 4: t.elaz = t.range = t.range_required = t.rr = t.rates = true; break;
    case 5: t.radec = t.range = t.equinox = true; break;
    case 6: t.range = t.range_required = true; break;
    case 8: t.elaz = t.range = t.pos = true; break;
    case 9: t.radec = t.range = t.equinox = t.pos = true; break;
    default: break;  // type 7: no measurement fields
  }
  return t;
}

// Trailing blanks and line ends are dropped before the length checks, so a line ending in CR LF or
// blank padding still counts as at most 80 columns.
std::string_view card_body(std::string_view card) { return textkit::trim_back(card, textkit::is_space_or_line_end); }

// The scan for unprintable bytes runs before the length checks, so the message can name the
// column. obs is written only at the end, so a refused card leaves it unchanged.
bool parse_card(std::string_view card, Observation& obs, std::string& error) {
  std::string_view body = card_body(card);
  for (size_t i = 0; i < body.size(); ++i) {
    if (!is_printable(body[i])) {
      char tmp[96];
      std::snprintf(tmp, sizeof tmp, "column %zu holds the byte 0x%02X, which is not printable ASCII.", i + 1,
                    static_cast<unsigned>(static_cast<unsigned char>(body[i])));
      error = tmp;
      return false;
    }
  }
  if (body.size() > static_cast<size_t>(kCardCols)) {
    error = "the card has " + std::to_string(body.size()) + " columns, more than 80.";
    return false;
  }
  if (body.size() < static_cast<size_t>(kMinCols)) {
    error = "the card has " + std::to_string(body.size()) +
            " columns; a card has 75 to 80 (the observation type is in column 75).";
    return false;
  }
  std::string padded(body);
  padded.resize(kCardCols, ' ');
  Reader r(padded, error);
  Observation o;
  // Read before the other fields, because the type decides which fields follow.
  char t = padded[kType.col - 1];
  if (!is_digit(t)) return r.fail(kType, "is not 0 to 9");
  o.type = t - '0';
  o.classification = padded[0];
  if (!read_satnum(r, o.satnum)) return false;
  int64_t sen = 0;
  if (!r.integer(kSennum, false, sen)) return false;
  o.sennum = static_cast<int32_t>(sen);
  if (!read_time(r, o.ds50utc)) return false;
  TypeFields tf = type_fields(o.type);
  if (tf.elaz) {
    if (!read_angle1(r, kElevation, o.angle1)) return false;
    if (!r.number(kAzimuth, false, kAzDecimals, false, o.angle2)) return false;
    if (o.angle2 >= 360.0) return r.fail(kAzimuth, "is not below 360 degrees");
  }
  if (tf.radec) {
    if (!read_angle1(r, kDeclination, o.angle1)) return false;
    if (!read_ra(r, o.angle2)) return false;
  }
  if (tf.range && !read_range(r, tf.range_required, o.range)) return false;
  if (tf.rr && !r.number(kRangeRate, true, kRateDecimals, false, o.rr_or_yoe)) return false;
  if (tf.rates) {
    if (!r.number(kElRate, true, kRateDecimals, false, o.elrate) ||
        !r.number(kAzRate, true, kRateDecimals, false, o.azrate) ||
        !r.number(kRangeAcc, true, kRateDecimals, false, o.racc))
      return false;
  }
  if (tf.pos) {
    for (int i = 0; i < 3; ++i)
      if (!r.number(kPos[i], true, kPosDecimals, false, o.pos[i])) return false;
  }
  if (tf.equinox) {
    int32_t eq = 0;
    if (!read_digit(r, kEquinox, eq)) return false;
    if (eq > 3) return r.fail(kEquinox, "is not 0 to 3");
    // Types 5 and 9 carry no range rate, so the indicator can share rr_or_yoe with it.
    o.rr_or_yoe = eq;
  }
  // Read for every type; blank columns read 0.
  if (!read_digit(r, kTrack, o.track) || !read_digit(r, kAstat, o.astat)) return false;
  obs = o;
  return true;
}

bool format_card(const Observation& o, std::string& card, std::string& error) {
  Writer w(error);
  if (!is_printable(o.classification)) return w.fail(kClass, "is not a printable ASCII character");
  w.put(kClass, o.classification);
  if (o.type < 0 || o.type > 9) return w.fail(kType, "is not 0 to 9");
  w.put(kType, static_cast<char>('0' + o.type));
  if (!write_satnum(w, o.satnum)) return false;
  if (o.sennum < 0 || o.sennum > 999) return w.fail(kSennum, "is outside 0 to 999");
  if (!w.integer(kSennum, o.sennum) || !write_time(w, o.ds50utc)) return false;
  TypeFields tf = type_fields(o.type);
  if (tf.elaz && (!write_elevation(w, o.angle1) || !write_azimuth(w, o.angle2))) return false;
  if (tf.radec && (!write_declination(w, o.angle1) || !write_ra(w, o.angle2))) return false;
  // an optional range of 0 stays blank
  if (tf.range && (tf.range_required || o.range != 0.0) && !write_range(w, o.range)) return false;
  if (tf.rr && !w.number(kRangeRate, o.rr_or_yoe, true, kRateDecimals)) return false;
  if (tf.rates && (!w.number(kElRate, o.elrate, true, kRateDecimals) ||
                   !w.number(kAzRate, o.azrate, true, kRateDecimals) ||
                   !w.number(kRangeAcc, o.racc, true, kRateDecimals)))
    return false;
  if (tf.pos) {
    for (int i = 0; i < 3; ++i)
      if (!w.number(kPos[i], o.pos[i], true, kPosDecimals)) return false;
  }
  if (tf.equinox) {
    double eq = o.rr_or_yoe;
    // Only exactly 0, 1, 2 or 3 is accepted; 1.5 is refused.
    if (!(eq == 0.0 || eq == 1.0 || eq == 2.0 || eq == 3.0)) return w.fail(kEquinox, "is not 0, 1, 2 or 3");
    w.put(kEquinox, static_cast<char>('0' + static_cast<int>(eq)));
  }
  if (o.track < 0 || o.track > 9) return w.fail(kTrack, "is not 0 to 9");
  if (o.astat < 0 || o.astat > 9) return w.fail(kAstat, "is not 0 to 9");
  w.put(kTrack, static_cast<char>('0' + o.track));
  w.put(kAstat, static_cast<char>('0' + o.astat));
  // card is set only when every field has been written. On failure it is left as it was and error
  // holds the message.
  card = w.card();
  return true;
}

}  // namespace wexla
