// Element sets read from a file line by line: each set is parsed as its
// lines come and kept, duplicates dropped, until the whole file has been
// read; then all of them are stored, or none when a set is bad.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "store.hpp"
#include "tessaly_internal.hpp"

namespace tessaly::store {

// A set of duplicate keys in one array (open addressing, at most half full):
// a lookup is one probe into memory that is already there, mostly.
class DupKeySet {
 public:
  // Adds k; false when it is there already.
  bool insert(const DupKey& k);
  void clear();

 private:
  void grow();
  std::vector<std::optional<DupKey>> slots_;
  std::size_t count_ = 0;
};

// The sets of one file not yet stored: a set read before in the file is
// dropped as it comes, one already stored when the batch is committed.
class FileBatch {
 public:
  void offer(const Tlerecord& rec);
  // Whether any set was offered (stored or not).
  bool any() const { return offered_ > 0; }
  // Stores the sets; the duplicates counted include those dropped as they came.
  BatchResult commit(const char* who, std::string& error);

 private:
  std::deque<Tlerecord> recs_;
  DupKeySet seen_;
  int dropped_ = 0;
  long long offered_ = 0;
};

// The bad sets of one file: how many, and the reason of each of the first
// kNamed, each naming the lines of its set.
class BadSets {
 public:
  static constexpr std::size_t kNamed = 10;

  void add(std::string reason);
  bool any() const { return count_ > 0; }
  // The refusal: the one reason, or how many sets are bad and the reasons
  // of the first kNamed, as many whole reasons as `limit` characters hold
  // ("; ..." in place of those left out).
  std::string text(std::size_t limit = std::string::npos) const;

 private:
  std::vector<std::string> reasons_;
  std::size_t count_ = 0;
};

// Takes the lines of a file in turn: two-line sets (an optional name line
// before each, blank lines ignored) and, when accept_csv, comma-separated
// lines; other lines are skipped. A line is told for a line of a set by
// its whole shape (its number, a blank and at least 68 columns) or, cut
// short, by its first columns reading as the first fields of a set line;
// so a name line may begin "1 " or "2 " ("1 HAUSER", "2 MASS"). A bad set
// is counted in bad() and the reading goes on, so that one pass names
// every bad set of a file.
class SetLineReader {
 public:
  SetLineReader(bool accept_csv, FileBatch& batch) : accept_csv_(accept_csv), batch_(batch) {}
  // One line and its number (from 1).
  void line(std::string_view text, std::size_t number);
  // The end of the file: a line 1 still waiting for its line 2 is bad.
  void finish();
  const BadSets& bad() const { return bad_; }

 private:
  void keep(const Tlerecord& rec);
  void unpaired_line1();

  bool accept_csv_;
  FileBatch& batch_;
  BadSets bad_;
  std::string line1_;  // a line 1 waiting for its line 2
  std::size_t line1_number_ = 0;
  bool line1_shaped_ = false;  // false: it may be a name line that begins "1 "
};

}  // namespace tessaly::store
