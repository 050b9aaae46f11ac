// Flat exports of libtessaly and the by-reference procedures of the
// propagator library. Nothing throws across these functions.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "codec.hpp"
#include "hestal.h"
#include "hestal_internal.hpp"
#include "setfile.hpp"
#include "store.hpp"
#include "tessaly.h"
#include "tessaly_internal.hpp"
#include "tessaly_testhooks.h"
#include "textkit.hpp"
#include "tracelog.hpp"

namespace {

using tessaly::Tlerecord;
namespace codec = tessaly::codec;
namespace store = tessaly::store;


void internal_failure(const char* who) {
  tracelog::error(who, "internal failure.");
}

std::string key_text(int64_t key) {
  char tmp[32];
  std::snprintf(tmp, sizeof tmp, "%19lld", static_cast<long long>(key));
  return tmp;
}

void not_stored(const char* who, int64_t key) {
  tracelog::error(who, "satKey " + key_text(key) + " is not stored.");
}

// The answer of body, the work of who; anything it throws is logged as an
// internal failure of who and answered with failed.
template <class R, class F>
R guarded(const char* who, R failed, F&& body) {
  try {
    return body();
  } catch (...) {
    internal_failure(who);
    return failed;
  }
}

// The record of two element-set lines; false, with the parser's message
// logged for who, when they do not read.
bool parse_lines(const char* who, const char* line1, const char* line2, Tlerecord& rec) {
  std::string error;
  if (!codec::parse_lines(codec::bounded(line1), codec::bounded(line2), rec, error)) {
    tracelog::error(who, error);
    return false;
  }
  return true;
}

// Stores a record for who: its new key, or 0 with the store's message logged.
int64_t add_record(const char* who, const Tlerecord& rec) {
  std::string error;
  int64_t key = store::add(rec, who, error);
  if (key == 0) tracelog::error(error);
  return key;
}

// The two lines of a record into line1 and line2 (checksums recomputed when
// resum): 0, or 2 with the formatter's message after prefix logged for who.
int put_lines(const char* who, const Tlerecord& rec, bool resum, const std::string& prefix, char* line1,
              char* line2) {
  std::string l1, l2, error;
  if (!codec::format_lines(rec, resum, l1, l2, error)) {
    tracelog::error(who, prefix + error);
    return 2;
  }
  codec::put_text(line1, l1);
  codec::put_text(line2, l2);
  return 0;
}

// Leading blanks and tabs, and trailing ones with the line end, removed.
std::string trimmed(std::string_view s) {
  return std::string(textkit::trim_back(textkit::trim_front(s, textkit::is_space_or_tab), textkit::is_blank));
}

// Stores the sets of a file; returns the number added or -1.
int add_file_records(const char* who, store::FileBatch& batch) {
  std::string error;
  store::BatchResult r = batch.commit(who, error);
  if (r.failed) {
    tracelog::error(who, error.empty() ? std::string("element sets could not be stored.") : error);
    return -1;
  }
  if (r.duplicates > 0) {
    tracelog::warning(who, std::to_string(r.duplicates) + " duplicate element set(s) not stored again.");
  }
  return r.added;
}

// The whole refusal of the last file this thread's load refused for bad
// sets (empty otherwise): the last-error text holds 512 characters of it.
thread_local std::string t_file_refusal;

// Refuses a file for its bad sets: the message of who, head ("\"name\""
// or "unit 100000") and the bad sets, in the last-error text with as many whole
// reasons as it holds, and whole for TleGetLoadRefusal.
void refuse_bad_sets(const char* who, const std::string& head, const store::BadSets& bad) {
  const std::string start = std::string(who) + ": " + head + " ";
  t_file_refusal = start + bad.text();
  const std::size_t room = start.size() < HESTAL_TEXT_LEN ? HESTAL_TEXT_LEN - start.size() : 0;
  tracelog::error(t_file_refusal.size() <= HESTAL_TEXT_LEN ? t_file_refusal : start + bad.text(room));
}

// Longest line of an element-set file looked at; the rest of a longer line
// is read past (a set's columns end at 69).
constexpr size_t kKeptLine = 4096;

int load_file(const char* file) {
  const char* who = "TleLoadFile";
  t_file_refusal.clear();
  std::string name = trimmed(codec::bounded(file));
  if (name.empty()) {
    tracelog::error(who, "no file name given.");
    return -1;
  }
  bool not_regular = false;
  std::string why;
  const hestal::File in = hestal::open_regular_file(name, not_regular, &why);
  if (!in) {
    tracelog::error(who, "the file \"" + name + "\" " + why + ".");
    return -1;
  }
  store::FileBatch batch;
  store::SetLineReader reader(false, batch);
  std::string line;
  hestal::LineReader lines(in.get());
  for (hestal::LineRead r; (r = lines.next(line, kKeptLine)) != hestal::LineRead::eof;) {
    if (r != hestal::LineRead::ok) {
      tracelog::error(who, "\"" + name + "\" " + lines.refusal() + ".");
      return -1;
    }
    reader.line(line, lines.number());
  }
  if (std::ferror(in.get())) {
    tracelog::error(who, "the file \"" + name + "\" cannot be read.");
    return -1;
  }
  reader.finish();
  if (reader.bad().any()) {
    refuse_bad_sets(who, "\"" + name + "\"", reader.bad());
    return -1;
  }
  if (!batch.any()) {
    tracelog::warning(who, "no element sets found in \"" + name + "\".");
  }
  return add_file_records(who, batch);
}

// Stores an element-set array for who: its new key, or 0 with a message.
// Only what two lines can carry is stored when writable_only (every set of
// the store can be written back); the test hook alone stores more.
int64_t add_array(const char* who, const double* xa_tle, const char* xs_tle, bool writable_only) {
  return guarded(who, int64_t{0}, [&]() -> int64_t {
    if (xa_tle == nullptr) {
      tracelog::error(who, "no element-set array given.");
      return 0;
    }
    std::string error;
    Tlerecord rec;
    if (codec::check_array(xa_tle, error) && codec::check_text_part(xs_tle, error)) {
      codec::from_array(rec, xa_tle, xs_tle);
      if (!writable_only || codec::fits_lines(rec, error)) return add_record(who, rec);
    }
    tracelog::error(who, error);
    return 0;
  });
}

int read_cards(int unit) {
  const char* who = "readtlesfrfileunit";
  t_file_refusal.clear();
  if (existfortdotfileunit(unit) || filerewind(unit) != 0) {
    tracelog::error(who, "Unit " + std::to_string(unit) + " is not open on a named file.");
    return 2;
  }
  store::FileBatch batch;
  store::SetLineReader reader(true, batch);
  // The lines as TleLoadFile reads them: a set reads the same from either.
  std::string line;
  for (size_t number = 1;; ++number) {
    const int st = hestal::read_unit_line(unit, line, kKeptLine);
    if (st == FILE_READ_EOF) break;
    if (st != FILE_READ_OK) {
      tracelog::pass_on("readtlesfrfileunit: ");
      return 2;
    }
    reader.line(line, number);
  }
  filerewind(unit);  // the next reader of the unit starts from the top
  reader.finish();
  if (reader.bad().any()) {
    refuse_bad_sets(who, "unit " + std::to_string(unit), reader.bad());
    return 2;
  }
  return add_file_records(who, batch) < 0 ? 2 : 0;
}

}  // namespace

// ---- by-reference procedures -------------------------------------------------

namespace tessaly {

void tlefindrec(const int64_t& key, Tlerecord& rec) {
  try {
    if (!store::find(key, rec)) {
      rec = Tlerecord{};
      rec.satnum = kNotStored;
    }
  } catch (...) {
    rec = Tlerecord{};
    rec.satnum = kNotStored;
  }
}

void Tle2Lines(const Tlerecord& rec, char (&line1)[513], char (&line2)[513]) {
  codec::put_blank(line1);
  codec::put_blank(line2);
  try {
    std::string l1, l2, error;
    if (!codec::format_lines(rec, true, l1, l2, error)) {
      tracelog::error("Tle2Lines", error);
      return;
    }
    std::memcpy(line1, l1.data(), l1.size());
    std::memcpy(line2, l2.data(), l2.size());
  } catch (...) {
    codec::put_blank(line1);
    codec::put_blank(line2);
    internal_failure("Tle2Lines");
  }
}

void Tle2Csv(const Tlerecord& rec, char (&csv)[513]) {
  codec::put_blank(csv);
  try {
    std::string text, error;
    if (!codec::format_csv(rec, text, error)) {
      tracelog::error("Tle2Csv", error);
      return;
    }
    std::memcpy(csv, text.data(), std::min<size_t>(text.size(), HESTAL_TEXT_LEN));
  } catch (...) {
    codec::put_blank(csv);
    internal_failure("Tle2Csv");
  }
}

int csvline2tle(const char* csv, Tlerecord& rec) {
  return guarded("csvline2tle", 2, [&] {
    std::string error;
    if (!codec::parse_csv(codec::bounded(csv), rec, error)) {
      tracelog::error("csvline2tle", error);
      return 2;
    }
    return 0;
  });
}

void array2tle(Tlerecord& rec, const double (&xa_tle)[64], const char* xs_tle) {
  codec::from_array(rec, xa_tle, xs_tle);
}

void tle2array(const Tlerecord& rec, double (&xa_tle)[64], char (&xs_tle)[513]) {
  codec::to_array(rec, xa_tle, xs_tle);
}

int checkelsetarray(const char* who, const double* xa_tle) {
  return guarded(who, 2, [&] {
    std::string error;
    if (codec::check_array(xa_tle, error)) return 0;
    tracelog::error(who, error);
    return 2;
  });
}

int readtlesfrfileunit(const int& unit) {
  return guarded("readtlesfrfileunit", 2, [&] { return read_cards(unit); });
}

void forget_load_refusal() { t_file_refusal.clear(); }

}  // namespace tessaly

// ---- flat exports ----------------------------------------------------------------

extern "C" {

WENDREL_EXPORT int TleLoadFile(const char file[513]) {
  return guarded("TleLoadFile", -1, [&] { return load_file(file); });
}

WENDREL_EXPORT int TleGetLoadRefusal(int part, char text[513]) {
  return guarded("TleGetLoadRefusal", 0, [&] {
    const std::string_view whole = t_file_refusal;
    if (text != nullptr) {
      const std::size_t from = part < 0 ? whole.size() : static_cast<std::size_t>(part) * HESTAL_TEXT_LEN;
      codec::put_text(text, from < whole.size() ? whole.substr(from, HESTAL_TEXT_LEN) : std::string_view());
    }
    return static_cast<int>(whole.size());
  });
}

WENDREL_EXPORT int64_t TleAddSatFrLines(const char line1[513], const char line2[513]) {
  const char* who = "TleAddSatFrLines";
  return guarded(who, int64_t{0}, [&] {
    Tlerecord rec;
    return parse_lines(who, line1, line2, rec) ? add_record(who, rec) : int64_t{0};
  });
}

WENDREL_EXPORT int64_t TleAddSatFrArray(const double xa_tle[64], const char xs_tle[513]) {
  return add_array("TleAddSatFrArray", xa_tle, xs_tle, true);
}

// Development builds only.
#ifdef WENDREL_TEST_HOOKS
WENDREL_EXPORT int64_t TessalyTestHookAddArray(const double xa_tle[64], const char xs_tle[513]) {
  return add_array("TessalyTestHookAddArray", xa_tle, xs_tle, false);
}
#endif

WENDREL_EXPORT int TleRemoveSat(int64_t key) {
  return guarded("TleRemoveSat", 2, [&] {
    if (store::remove(key) != 0) {
      not_stored("TleRemoveSat", key);
      return 2;
    }
    return 0;
  });
}

WENDREL_EXPORT int TleRemoveAllSats(void) {
  return guarded("TleRemoveAllSats", 2, [] {
    store::remove_all();
    return 0;
  });
}

WENDREL_EXPORT int TleGetCount(void) {
  return guarded("TleGetCount", -1, [] { return store::count(); });
}

WENDREL_EXPORT int TleGetLoaded(int order, int64_t* keys) {
  return guarded("TleGetLoaded", 2, [&] {
    store::Order o;
    switch (order) {
      case 0:
      case 9:  // quick: the cheapest walk, which is the ascending one
        o = store::Order::kAscending;
        break;
      case 1:
        o = store::Order::kDescending;
        break;
      case 2:
        o = store::Order::kRead;
        break;
      default:
        tracelog::error("TleGetLoaded", "Invalid order " + std::to_string(order) + " (expected 0, 1, 2 or 9).");
        return 2;
    }
    if (keys == nullptr) {
      if (store::capacity() == 0) return 0;
      tracelog::error("TleGetLoaded", "no key array given.");
      return 2;
    }
    store::keys(o, keys);
    return 0;
  });
}

WENDREL_EXPORT int TleDataToArray(int64_t key, double xa_tle[64], char xs_tle[513]) {
  return guarded("TleDataToArray", 2, [&] {
    Tlerecord rec;
    if (!store::find(key, rec)) {
      not_stored("TleDataToArray", key);
      return 2;
    }
    if (xa_tle == nullptr) {
      tracelog::error("TleDataToArray", "no element-set array given.");
      return 2;
    }
    codec::to_array(rec, xa_tle, xs_tle);
    return 0;
  });
}

WENDREL_EXPORT int TleGetLines(int64_t key, char line1[513], char line2[513]) {
  const char* who = "TleGetLines";
  return guarded(who, 2, [&] {
    Tlerecord rec;
    if (!store::find(key, rec)) {
      not_stored(who, key);
      return 2;
    }
    return put_lines(who, rec, true, "satKey " + key_text(key) + ": ", line1, line2);
  });
}

WENDREL_EXPORT int TleLinesToArray(const char line1[513], const char line2[513], double xa_tle[64],
                                   char xs_tle[513]) {
  const char* who = "TleLinesToArray";
  return guarded(who, 2, [&] {
    Tlerecord rec;
    if (!parse_lines(who, line1, line2, rec)) return 2;
    codec::to_array(rec, xa_tle, xs_tle);
    return 0;
  });
}

WENDREL_EXPORT int TleGPArrayToLines(const double xa_tle[64], const char xs_tle[513], char line1[513],
                                     char line2[513]) {
  const char* who = "TleGPArrayToLines";
  return guarded(who, 2, [&] {
    codec::put_text(line1, "");
    codec::put_text(line2, "");
    std::string error;
    if (!codec::check_array(xa_tle, error) || !codec::check_text_part(xs_tle, error)) {
      tracelog::error(who, error);
      return 2;
    }
    Tlerecord rec;
    codec::from_array(rec, xa_tle, xs_tle);
    return put_lines(who, rec, false, "", line1, line2);
  });
}

WENDREL_EXPORT void GetCheckSums(const char line1[513], const char line2[513], int* sum1, int* sum2,
                                 int* errcode) {
  try {
    std::string_view l1 = codec::bounded(line1);
    std::string_view l2 = codec::bounded(line2);
    const auto blank = textkit::is_blank_text;
    int err = 0;
    if (blank(l1) || blank(l2)) {
      tracelog::error("GetCheckSums", std::string(blank(l1) ? "line 1" : "line 2") + " is blank.");
      err = 2;
    }
    if (sum1 != nullptr) *sum1 = err == 0 ? codec::check_sum(l1) : 0;
    if (sum2 != nullptr) *sum2 = err == 0 ? codec::check_sum(l2) : 0;
    if (errcode != nullptr) *errcode = err;
  } catch (...) {
    internal_failure("GetCheckSums");
    if (errcode != nullptr) *errcode = 2;
  }
}

}  // extern "C"
