// The two-line element-set format: reading two lines into a record, field
// by field with the columns named in every message, and writing a record
// back as two lines.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "codec.hpp"
#include "codec_text.hpp"
#include "tessaly.h"

namespace tessaly::codec {

namespace {

// Parse a whole decimal text "[+-]digits[.digits]" (no exponent, no inf or
// nan), as from_chars reads it.
bool decimal_value(std::string_view s, double& value) {
  if (s.empty()) return false;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int digits = 0;
  int points = 0;
  for (char c : s) {
    if (is_digit(c)) {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return false;
    }
  }
  if (digits == 0 || points > 1) return false;
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  value = negative ? -v : v;
  return true;
}

// A decimal text "[+-]digits[.digits]" in parts: its sign, its whole digits
// without leading zeros and its decimals without trailing zeros.
struct DecimalParts {
  bool negative = false;
  std::string_view whole;
  std::string_view decimals;
};

DecimalParts decimal_parts(std::string_view s) {
  constexpr auto is_zero = [](char c) { return c == '0'; };
  DecimalParts p;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    p.negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const size_t point = s.find('.');
  p.whole = textkit::trim_front(s.substr(0, point), is_zero);
  if (point != std::string_view::npos) p.decimals = textkit::trim_back(s.substr(point + 1), is_zero);
  return p;
}

// True when the writer's fixed-point text, with the given decimals, of the
// value read from a decimal text is that text itself, zero-padded, and takes
// at most width characters: no more decimals than written, and at most 15
// digits written, so that the value read lies well within half a unit of the
// last written decimal of the text and rounds back to it. False also when it
// merely cannot be told from the digits.
bool writes_as_read(std::string_view read, int decimals, size_t width) {
  const DecimalParts p = decimal_parts(read);
  const size_t places = static_cast<size_t>(decimals);
  if (p.decimals.size() > places || p.whole.size() + places > 15) return false;
  const bool zero = p.whole.empty() && p.decimals.empty();
  const size_t written = (p.negative && !zero ? 1 : 0) + std::max<size_t>(p.whole.size(), 1) + 1 + places;
  return written <= width;
}

// ---- the written forms of numbers ------------------------------------------------
//
// What the writer puts in a field is also what the reader accepts from it:
// a value the writer could not give back as read is refused on reading.

// Decimals written: angles, mean motion, the first derivative and the epoch day.
constexpr int kAngleDecimals = 4;
constexpr int kMotionDecimals = 8;
constexpr int kNdotDecimals = 8;
constexpr int kEpochDecimals = 8;

// An angle-like field "%w.df"; a negative value that rounds to zero is
// written as zero.
std::string decimal_text(double v, int decimals) {
  std::string s = fixed(v, decimals);
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// The first derivative: sign then ".dddddddd"; false when |v| does not
// round below 1.
bool ndot_text(double v, std::string& s) {
  s = fixed(std::fabs(v), kNdotDecimals);
  if (s.size() != 10 || s[0] != '0') return false;
  bool negative = v < 0.0 && s != "0.00000000";
  s[0] = negative ? '-' : ' ';
  return true;
}

// ---- the two-line columns ----------------------------------------------------

struct Field {
  const char* name;
  int first;  // first column, 1-based
  int last;   // last column, inclusive
};

constexpr Field kSatnum1{"satellite number", 3, 7};
constexpr Field kClass{"classification", 8, 8};
constexpr Field kDesig{"international designator", 10, 17};
constexpr Field kEpoch{"epoch", 19, 32};
constexpr Field kNdot{"first derivative of mean motion", 34, 43};
constexpr Field kNddot{"second derivative of mean motion", 45, 52};
constexpr Field kAgom{"radiation-pressure coefficient", 45, 52};
constexpr Field kBstar{"B*", 54, 61};
constexpr Field kBterm{"ballistic coefficient", 54, 61};
constexpr Field kType{"ephemeris type", 63, 63};
constexpr Field kElset{"element set number", 65, 68};
constexpr Field kSatnum2{"satellite number", 3, 7};
constexpr Field kIncli{"inclination", 9, 16};
constexpr Field kNode{"right ascension of the node", 18, 25};
constexpr Field kEccen{"eccentricity", 27, 33};
constexpr Field kOmega{"argument of perigee", 35, 42};
constexpr Field kMnanom{"mean anomaly", 44, 51};
constexpr Field kMnmotn{"mean motion", 53, 63};
constexpr Field kRevnum{"revolution number", 64, 68};

constexpr size_t kMinLineLength = 68;

class LineReader {
 public:
  LineReader(std::string_view line, int number, std::string& error)
      : line_(line), number_(number), error_(error) {}

  static size_t width(const Field& f) { return static_cast<size_t>(f.last - f.first + 1); }

  std::string_view text(const Field& f) const {
    return line_.substr(static_cast<size_t>(f.first - 1), width(f));
  }

  bool fail(const Field& f, const std::string& what) {
    char cols[32];
    if (f.first == f.last) {
      std::snprintf(cols, sizeof cols, "column %d", f.first);
    } else {
      std::snprintf(cols, sizeof cols, "columns %d-%d", f.first, f.last);
    }
    error_ = "line " + std::to_string(number_) + ", " + f.name + " (" + cols + ") \"" +
             shown(text(f)) + "\" " + what + ".";
    return false;
  }

  // A decimal number; a blank field reads as 0 when allowed.
  bool decimal(const Field& f, double& value, bool blank_ok = true) {
    std::string_view s = text(f);
    if (all_blank(s)) {
      if (!blank_ok) return fail(f, "is blank");
      value = 0.0;
      return true;
    }
    if (!decimal_value(trim(s), value)) return fail(f, "is not a number");
    return true;
  }

  // A decimal number written back as read: in the writer's form with the
  // given decimals it fits the columns and reads as the same value.
  bool written_decimal(const Field& f, double& value, int decimals) {
    if (!decimal(f, value)) return false;
    if (writes_as_read(trim(text(f)), decimals, width(f))) return true;
    return written_back(f, value, decimal_text(value, decimals), decimals);
  }

  // The first derivative, written back as read.
  bool ndot(const Field& f, double& value) {
    if (!decimal(f, value)) return false;
    // Below 1 with at most the written decimals: written " .dddddddd" or
    // "-.dddddddd", as read.
    const DecimalParts p = decimal_parts(trim(text(f)));
    if (p.whole.empty() && p.decimals.size() <= static_cast<size_t>(kNdotDecimals)) return true;
    std::string s;
    if (!ndot_text(value, s)) return fail(f, "is not below 1 in magnitude, as its columns are written");
    return written_back(f, value, s, kNdotDecimals);
  }

  // The fixed-point value of a field read from the text read, written back
  // as read.
  bool written_fixed(const Field& f, std::string_view read, double value, int decimals) {
    if (writes_as_read(read, decimals, width(f))) return true;
    return written_back(f, value, fixed(value, decimals), decimals);
  }

  // The value of a field as the writer would write it (back) must fit the
  // columns and read as the value read.
  bool written_back(const Field& f, double value, std::string_view back, int decimals) {
    if (back.size() > width(f))
      return fail(f, "does not fit its columns when written with " + std::to_string(decimals) + " decimals");
    double again = 0.0;
    if (!decimal_value(trim(back), again) || again != value)
      return fail(f, "has more decimals than the " + std::to_string(decimals) + " it is written with");
    return true;
  }

  // Digits with surrounding blanks; blank reads as 0.
  bool digits(const Field& f, int32_t& value) {
    std::string_view s = trim(text(f));
    if (s.empty()) {
      value = 0;
      return true;
    }
    if (!std::all_of(s.begin(), s.end(), is_digit)) return fail(f, "is not a whole number");
    int64_t v = 0;
    if (!integer_value(s, v)) return fail(f, "is not a whole number");
    value = static_cast<int32_t>(v);
    return true;
  }

  // Satellite number: digits, or Alpha-5 (a letter other than I and O for
  // the ten-thousands above 99999, then four digits).
  bool satnum(const Field& f, int32_t& value) {
    std::string_view s = text(f);
    std::string_view t = trim(s);
    if (t.empty()) return fail(f, "is blank");
    char lead = s.front();
    if (lead >= 'A' && lead <= 'Z') {
      if (lead == 'I' || lead == 'O') return fail(f, "is not a satellite number");
      std::string_view rest = s.substr(1);
      if (!std::all_of(rest.begin(), rest.end(), is_digit)) return fail(f, "is not a satellite number");
      int letter = lead - 'A' + 10;
      if (lead > 'I') --letter;
      if (lead > 'O') --letter;
      int64_t low = 0;
      integer_value(rest, low);
      value = static_cast<int32_t>(letter * 10000 + low);
      return true;
    }
    if (!std::all_of(t.begin(), t.end(), is_digit)) return fail(f, "is not a satellite number");
    int64_t v = 0;
    integer_value(t, v);
    value = static_cast<int32_t>(v);
    return true;
  }

  // Text kept as read; only printable ASCII is accepted.
  bool chars(const Field& f, char* out) {
    std::string_view s = text(f);
    if (!std::all_of(s.begin(), s.end(), is_printable)) return fail(f, "holds a character that is not printable ASCII");
    std::copy(s.begin(), s.end(), out);
    return true;
  }

  // Implied decimal point and exponent: " 12345-3" = 0.12345e-3; blank = 0.
  bool implied(const Field& f, double& value) {
    std::string_view s = text(f);
    if (all_blank(s)) {
      value = 0.0;
      return true;
    }
    // sign, five mantissa digits (leading blanks read as zeros), exponent
    // sign (blank = +), exponent digit.
    char sign = s[0];
    if (!(sign == ' ' || sign == '+' || sign == '-')) return fail(f, "is not a number");
    std::string mantissa(s.substr(1, 5));
    size_t k = 0;
    while (k < mantissa.size() && mantissa[k] == ' ') mantissa[k++] = '0';
    if (!std::all_of(mantissa.begin(), mantissa.end(), is_digit)) return fail(f, "is not a number");
    char esign = s[6] == ' ' ? '+' : s[6];
    if (!(esign == '+' || esign == '-') || !is_digit(s[7])) return fail(f, "is not a number");
    std::string number = "0." + mantissa + "e" + esign + s[7];
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    if (ec != std::errc()) return fail(f, "is not a number");
    value = sign == '-' ? -v : v;
    return true;
  }

 private:
  std::string_view line_;
  int number_;
  std::string& error_;
};

bool check_line(std::string_view line, char number, std::string& error) {
  if (line.empty() || all_blank(line)) {
    error = std::string("line ") + number + " is blank.";
    return false;
  }
  if (line.front() != number) {
    error = std::string("line ") + number + " does not begin with \"" + number + "\" (it begins with \"" +
            shown(line.substr(0, 1)) + "\").";
    return false;
  }
  if (line.size() < kMinLineLength) {
    error = std::string("line ") + number + " is too short (" + std::to_string(line.size()) +
            " characters, at least 68 needed).";
    return false;
  }
  return true;
}

// The columns between the fields (1-based), blank in every set. Anything
// else there means that the fields stand out of their columns (an
// eccentricity of eight digits pushes every later field one column right,
// and each of them would still read as a number).
constexpr int kGaps1[] = {2, 9, 18, 33, 44, 53, 62, 64};
constexpr int kGaps2[] = {2, 8, 17, 26, 34, 43, 52};

template <size_t N>
bool check_gaps(std::string_view line, int number, const int (&gaps)[N], std::string& error) {
  for (const int column : gaps) {
    const char c = line[static_cast<size_t>(column - 1)];
    if (is_blank(c)) continue;
    error = "line " + std::to_string(number) + ", column " + std::to_string(column) + " is \"" +
            shown(std::string_view(&c, 1)) +
            "\" where a blank separates two fields: the fields are out of their columns.";
    return false;
  }
  return true;
}

// ---- writing -----------------------------------------------------------------

// Right-align text in a field of width w; false when it does not fit.
bool place(std::string& line, const Field& f, std::string_view text) {
  size_t width = static_cast<size_t>(f.last - f.first + 1);
  if (text.size() > width) return false;
  size_t start = static_cast<size_t>(f.last) - text.size();
  line.replace(start, text.size(), text);
  return true;
}

class LineWriter {
 public:
  LineWriter(std::string& line, int number, std::string& error) : line_(line), number_(number), error_(error) {}

  bool fail(const Field& f, const std::string& what) {
    error_ = "line " + std::to_string(number_) + ", " + f.name + " " + what + ".";
    return false;
  }

  // Angle-like field "%w.df".
  bool decimal(const Field& f, double v, int decimals) {
    if (!std::isfinite(v)) return fail(f, "is not a finite number");
    std::string s = decimal_text(v, decimals);
    if (!place(line_, f, s)) return fail(f, "does not fit its columns (" + s + ")");
    return true;
  }

  bool integer(const Field& f, int64_t v) {
    std::string s = std::to_string(v);
    if (v < 0 || !place(line_, f, s)) return fail(f, "does not fit its columns (" + s + ")");
    return true;
  }

  // First derivative: sign then ".dddddddd".
  bool ndot(const Field& f, double v) {
    if (!std::isfinite(v)) return fail(f, "is not a finite number");
    std::string s;
    if (!ndot_text(v, s)) return fail(f, "does not fit its columns (" + fixed(v, kNdotDecimals) + ")");
    return place(line_, f, s);
  }

  // Implied decimal point and exponent; zero_sign is the exponent sign
  // written for a zero value.
  bool implied(const Field& f, double v, char zero_sign) {
    if (!std::isfinite(v)) return fail(f, "is not a finite number");
    std::string out = " 00000";
    out += zero_sign;
    out += '0';
    double a = std::fabs(v);
    if (a != 0.0) {
      char tmp[64];
      auto [ptr, ec] = std::to_chars(tmp, tmp + sizeof tmp, a, std::chars_format::scientific, 4);
      std::string_view sci(tmp, static_cast<size_t>(ptr - tmp));  // d.dddde[+-]XX
      size_t epos = sci.find('e');
      int exp10 = 0;
      std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
      std::string mant;
      mant += sci[0];
      mant += sci.substr(2, 4);
      int e = exp10 + 1;
      if (e > 9) return fail(f, "does not fit its columns (" + shown(sci) + ")");
      if (e < -9) {
        // Below the smallest exponent: the mantissa loses leading digits.
        double scaled = std::round(a * 1e14);
        e = -9;
        if (scaled >= 1.0) {
          std::string digits = std::to_string(static_cast<int64_t>(scaled));
          mant = std::string(5 - digits.size(), '0') + digits;
        } else {
          mant.clear();
        }
      }
      if (!mant.empty()) {
        out = std::string(1, v < 0.0 ? '-' : ' ') + mant + (e < 0 ? '-' : '+') + static_cast<char>('0' + std::abs(e));
      }
    }
    return place(line_, f, out);
  }

 private:
  std::string& line_;
  int number_;
  std::string& error_;
};

// The years the two-digit year of the epoch columns holds (57-99 19xx,
// 00-56 20xx).
constexpr int32_t kFirstYear = 1957;
constexpr int32_t kLastYear = 2056;

// The epoch columns of line 1: the day rounded to 8 decimals may carry
// into the next year.
bool write_epoch(const Tlerecord& rec, LineWriter& a, std::string& l1) {
  if (rec.epochyr < kFirstYear || rec.epochyr > kLastYear || !std::isfinite(rec.epochdays) || rec.epochdays < 0.0 ||
      rec.epochdays >= 400.0)
    return a.fail(kEpoch, "does not fit its columns (year " + std::to_string(rec.epochyr) + ", day " +
                              fixed(rec.epochdays, 8) + ")");
  int32_t year = rec.epochyr;
  int64_t units = std::llround(rec.epochdays * 1e8);
  const int64_t per_day = 100000000;
  const int64_t year_end = (days_in_year(year) + 1) * per_day;  // January 1 of the next year
  if (units >= year_end) {
    if (year == kLastYear) {
      // An epoch of the last year's final half unit is written as its last
      // instant rather than carried into a year the columns cannot hold.
      units = year_end - 1;
    } else {
      units -= days_in_year(year) * per_day;
      ++year;
    }
  }
  if (units >= 1000 * per_day)
    return a.fail(kEpoch, "does not fit its columns (year " + std::to_string(year) + ")");
  char ep[32];
  std::snprintf(ep, sizeof ep, "%02d%03lld.%08lld", year % 100, static_cast<long long>(units / per_day),
                static_cast<long long>(units % per_day));
  l1.replace(18, 14, ep, 14);
  return true;
}

// Every field of rec written into the two 69-column lines l1 and l2
// (blank, without check digits); the epoch only when with_epoch.
bool write_fields(const Tlerecord& rec, bool with_epoch, std::string& l1, std::string& l2, std::string& error) {
  LineWriter a(l1, 1, error);
  LineWriter b(l2, 2, error);
  l1[0] = '1';
  l2[0] = '2';

  char sat[5];
  if (!format_satnum(rec.satnum, sat))
    return a.fail(kSatnum1, "does not fit its columns (" + std::to_string(rec.satnum) + ")");
  l1.replace(2, 5, sat, 5);
  l2.replace(2, 5, sat, 5);
  const char cls = zero_as_blank(rec.secclass);
  if (!is_printable(cls)) return a.fail(kClass, "is not printable ASCII");
  l1[7] = cls;
  for (size_t k = 0; k < rec.satname.size(); ++k) {
    const char c = zero_as_blank(rec.satname[k]);
    if (!is_printable(c)) return a.fail(kDesig, "is not printable ASCII");
    l1[9 + k] = c;
  }

  if (with_epoch && !write_epoch(rec, a, l1)) return false;

  if (!a.ndot(kNdot, rec.ndot)) return false;
  bool xp = rec.ephtype == TLETYPE_XP || rec.ephtype == TLETYPE_SP;
  if (xp) {
    if (!a.implied(kAgom, rec.agomgp, '-') || !a.implied(kBterm, rec.bterm, '+')) return false;
  } else {
    if (!a.implied(kNddot, rec.ndotdot, '-') || !a.implied(kBstar, rec.bstar, '+')) return false;
  }
  if (rec.ephtype < 0 || rec.ephtype > 9)
    return a.fail(kType, "does not fit its column (" + std::to_string(rec.ephtype) + ")");
  l1[62] = static_cast<char>('0' + rec.ephtype);
  if (!a.integer(kElset, rec.elsetnum)) return false;

  if (!b.decimal(kIncli, rec.incli, kAngleDecimals) || !b.decimal(kNode, rec.node, kAngleDecimals)) return false;
  if (!std::isfinite(rec.eccen) || rec.eccen < 0.0) return b.fail(kEccen, "is not in [0, 1)");
  // -0.0 (numpy gives it) is zero: written without a sign like any zero.
  std::string e = fixed(rec.eccen == 0.0 ? 0.0 : rec.eccen, 7);
  if (e.size() != 9 || e[0] != '0') return b.fail(kEccen, "does not fit its columns (" + e + ")");
  l2.replace(26, 7, e.substr(2));
  if (!b.decimal(kOmega, rec.omega, kAngleDecimals) || !b.decimal(kMnanom, rec.mnanom, kAngleDecimals) ||
      !b.decimal(kMnmotn, rec.mnmotn, kMotionDecimals))
    return false;
  // Revolution numbers roll over after 99999, as they do in published sets.
  if (rec.revnum < 0) return b.fail(kRevnum, "is negative (" + std::to_string(rec.revnum) + ")");
  if (!b.integer(kRevnum, rec.revnum % 100000)) return false;

  return true;
}

}  // namespace

bool parse_lines(std::string_view line1, std::string_view line2, Tlerecord& rec, std::string& error) {
  line1 = strip_eol(line1);
  line2 = strip_eol(line2);
  if (!check_line(line1, '1', error) || !check_line(line2, '2', error)) return false;
  if (!check_gaps(line1, 1, kGaps1, error) || !check_gaps(line2, 2, kGaps2, error)) return false;

  Tlerecord r;
  LineReader a(line1, 1, error);
  LineReader b(line2, 2, error);

  int32_t satnum2 = 0;
  if (!a.satnum(kSatnum1, r.satnum) || !b.satnum(kSatnum2, satnum2)) return false;
  if (r.satnum != satnum2) {
    error = "the satellite numbers of line 1 (\"" + shown(a.text(kSatnum1)) + "\") and line 2 (\"" +
            shown(b.text(kSatnum2)) + "\") differ.";
    return false;
  }
  if (!a.chars(kClass, &r.secclass) || !a.chars(kDesig, r.satname.data())) return false;

  // Epoch: two-digit year (57-99 = 19xx, 00-56 = 20xx) and day of year.
  std::string_view epoch = a.text(kEpoch);
  std::string_view yy = epoch.substr(0, 2);
  if (all_blank(epoch)) return a.fail(kEpoch, "is blank");
  if (!is_digit(yy[0]) || !is_digit(yy[1])) return a.fail(kEpoch, "has no two-digit year");
  int32_t year2 = (yy[0] - '0') * 10 + (yy[1] - '0');
  r.epochyr = year2 >= 57 ? 1900 + year2 : 2000 + year2;
  std::string_view day = trim(epoch.substr(2));
  if (day.empty() || day.front() == '-' || day.front() == '+' || !decimal_value(day, r.epochdays))
    return a.fail(kEpoch, "has no day of year");
  if (r.epochdays >= 367.0) return a.fail(kEpoch, "has a day of year beyond 366");
  if (!a.written_fixed(kEpoch, day, r.epochdays, kEpochDecimals)) return false;

  if (!a.ndot(kNdot, r.ndot)) return false;
  if (!a.digits(kElset, r.elsetnum)) return false;
  char type = a.text(kType)[0];
  if (type == ' ') {
    r.ephtype = 0;
  } else if (is_digit(type)) {
    r.ephtype = type - '0';
  } else {
    return a.fail(kType, "is not a digit");
  }
  if (r.ephtype == TLETYPE_XP || r.ephtype == TLETYPE_SP) {
    if (!a.implied(kAgom, r.agomgp) || !a.implied(kBterm, r.bterm)) return false;
  } else {
    if (!a.implied(kNddot, r.ndotdot) || !a.implied(kBstar, r.bstar)) return false;
  }

  if (!b.written_decimal(kIncli, r.incli, kAngleDecimals) || !b.written_decimal(kNode, r.node, kAngleDecimals))
    return false;
  std::string_view ecc = b.text(kEccen);
  if (!all_blank(ecc)) {
    std::string digits(ecc);
    // Blanks stand for zeros; anything else must be a digit (the decimal
    // point is implied before the first column).
    std::replace(digits.begin(), digits.end(), ' ', '0');
    if (!std::all_of(digits.begin(), digits.end(), is_digit)) return b.fail(kEccen, "is not digits");
    digits = "0." + digits;
    std::from_chars(digits.data(), digits.data() + digits.size(), r.eccen);
  }
  if (!b.written_decimal(kOmega, r.omega, kAngleDecimals) || !b.written_decimal(kMnanom, r.mnanom, kAngleDecimals) ||
      !b.written_decimal(kMnmotn, r.mnmotn, kMotionDecimals) || !b.digits(kRevnum, r.revnum))
    return false;
  rec = r;
  return true;
}

bool begins_as_set_line(std::string_view text, char number) {
  text = strip_eol(text);
  const bool first = number == '1';
  const Field& last = first ? kEpoch : kIncli;
  if ((number != '1' && number != '2') || text.empty() || text[0] != number) return false;
  // A line cut inside these fields reads as if blanks followed it (as a
  // record of a file unit is padded), so that every reader of set lines
  // tells a cut line from a name at the same column.
  std::string padded(text);
  if (padded.size() < static_cast<size_t>(last.last)) padded.resize(static_cast<size_t>(last.last), ' ');
  const std::string_view line = padded;
  const auto blank_at = [&](int column) { return is_blank(line[static_cast<size_t>(column - 1)]); };
  std::string ignored;
  LineReader r(line, number - '0', ignored);
  int32_t satnum = 0;
  if (!blank_at(2) || !r.satnum(kSatnum1, satnum)) return false;
  if (!first) {
    double incli = 0.0;
    return blank_at(8) && !all_blank(r.text(kIncli)) && r.decimal(kIncli, incli);
  }
  // classification, designator and epoch (a two-digit year and a day)
  const std::string_view fields = line.substr(7, 10);
  if (!blank_at(9) || !blank_at(18) || !std::all_of(fields.begin(), fields.end(), is_printable)) return false;
  const std::string_view epoch = r.text(kEpoch);
  const std::string_view day = trim(epoch.substr(2));
  double days = 0.0;
  return is_digit(epoch[0]) && is_digit(epoch[1]) && !day.empty() && day.front() != '-' && day.front() != '+' &&
         decimal_value(day, days);
}

bool format_satnum(int32_t satnum, char out[5]) {
  if (satnum < 0 || satnum > 339999) return false;
  // The ten-thousands as a digit, or above 99999 as an Alpha-5 letter, then
  // the last four digits.
  static constexpr char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
  const int32_t high = satnum / 10000;
  out[0] = high < 10 ? static_cast<char>('0' + high) : kLetters[high - 10];
  int32_t low = satnum % 10000;
  for (int k = 4; k >= 1; --k, low /= 10) out[k] = static_cast<char>('0' + low % 10);
  return true;
}

int check_sum(std::string_view line) {
  int sum = 0;
  for (char c : line.substr(0, std::min<size_t>(line.size(), 68))) {
    if (is_digit(c)) {
      sum += c - '0';
    } else if (c == '-') {
      sum += 1;
    }
  }
  return sum;
}

bool format_lines(const Tlerecord& rec, bool with_check, std::string& line1, std::string& line2,
                  std::string& error) {
  std::string l1(69, ' ');
  std::string l2(69, ' ');
  if (!write_fields(rec, true, l1, l2, error)) return false;
  if (with_check) {
    l1[68] = static_cast<char>('0' + check_sum(l1) % 10);
    l2[68] = static_cast<char>('0' + check_sum(l2) % 10);
  } else {
    l1.resize(68);
    l2.resize(68);
  }
  line1 = std::move(l1);
  line2 = std::move(l2);
  return true;
}

bool fits_lines(const Tlerecord& rec, std::string& error) {
  std::string l1(69, ' ');
  std::string l2(69, ' ');
  return write_fields(rec, false, l1, l2, error);
}

}  // namespace tessaly::codec
