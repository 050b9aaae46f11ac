#include "setfile.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "codec.hpp"
#include "codec_text.hpp"
#include "textkit.hpp"

namespace tessaly::store {

namespace {

using textkit::is_blank_text;

bool starts_set_line(std::string_view s, char number) { return s.size() >= 2 && s[0] == number && s[1] == ' '; }

// A line of a set fills at least 68 columns; a name line ("2 MASS",
// "1 HAUSER") is much shorter, also when it begins as a line of a set does.
constexpr std::size_t kSetLineColumns = 68;

bool has_set_line_shape(std::string_view s, char number) {
  return starts_set_line(s, number) && textkit::trim_back(s, textkit::is_blank).size() >= kSetLineColumns;
}

std::string line_text(std::size_t number) { return "line " + std::to_string(number); }

// A line that is shorter than a line of a set, its line end aside.
bool too_short(std::string_view s) { return codec::strip_eol(s).size() < kSetLineColumns; }

// The length of a short line, as a message gives it.
std::string length_text(std::string_view s) {
  return std::to_string(codec::strip_eol(s).size()) + " characters, at least " + std::to_string(kSetLineColumns) +
         " needed";
}

}  // namespace

namespace {

std::size_t hash(const DupKey& k) {
  // Adding 0.0 makes -0.0 hash as 0.0, the two being equal keys.
  const uint64_t day = std::bit_cast<uint64_t>(k.day_units + 0.0);
  const uint64_t set = (static_cast<uint64_t>(static_cast<uint32_t>(k.satnum)) << 32) ^
                       (static_cast<uint64_t>(static_cast<uint32_t>(k.year)) << 8) ^ static_cast<uint32_t>(k.ephtype);
  uint64_t h = set * 0x9e3779b97f4a7c15ULL ^ day;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

// Puts k into the first free slot from its own (a power-of-two count of
// slots, some free): the slot, or the one that holds k already.
std::optional<DupKey>& slot_of(std::vector<std::optional<DupKey>>& slots, const DupKey& k) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = hash(k) & mask;
  while (slots[i] && !(*slots[i] == k)) i = (i + 1) & mask;
  return slots[i];
}

}  // namespace

bool DupKeySet::insert(const DupKey& k) {
  if (2 * (count_ + 1) > slots_.size()) grow();
  std::optional<DupKey>& slot = slot_of(slots_, k);
  if (slot) return false;
  slot = k;
  ++count_;
  return true;
}

void DupKeySet::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  count_ = 0;
}

void DupKeySet::grow() {
  std::vector<std::optional<DupKey>> bigger(std::max<std::size_t>(1024, 2 * slots_.size()));
  for (const std::optional<DupKey>& k : slots_) {
    if (k) slot_of(bigger, *k) = *k;
  }
  slots_.swap(bigger);
}

void FileBatch::offer(const Tlerecord& rec) {
  ++offered_;
  if (!seen_.insert(dup_key(rec))) {
    ++dropped_;
    return;
  }
  recs_.push_back(rec);
}

BatchResult FileBatch::commit(const char* who, std::string& error) {
  seen_.clear();
  BatchResult r = add_all(recs_, who, error);
  recs_.clear();
  r.duplicates += dropped_;
  return r;
}

void BadSets::add(std::string reason) {
  if (reasons_.size() < kNamed) reasons_.push_back(std::move(reason));
  ++count_;
}

std::string BadSets::text(std::size_t limit) const {
  if (count_ == 1) return reasons_.front();
  std::string out = std::to_string(count_) + " bad element sets";
  if (count_ > reasons_.size()) out += ", the first " + std::to_string(reasons_.size());
  out += ": ";
  constexpr std::string_view kMore = "; ...";
  for (std::size_t k = 0; k < reasons_.size(); ++k) {
    // Each reason ends with a full stop; the list takes one at its end.
    std::string_view reason = reasons_[k];
    if (!reason.empty() && reason.back() == '.') reason.remove_suffix(1);
    const bool last = k + 1 == reasons_.size();
    const std::size_t tail = last ? 1 : kMore.size();  // "." or room for "; ..."
    if (out.size() + (k > 0 ? 2 : 0) + reason.size() + tail > limit) {
      out += k > 0 ? kMore : kMore.substr(2);
      return out;
    }
    if (k > 0) out += "; ";
    out += reason;
  }
  out += '.';
  return out;
}

void SetLineReader::line(std::string_view text, std::size_t number) {
  if (is_blank_text(text)) return;
  if (line1_number_ != 0) {
    if (starts_set_line(text, '2')) {
      Tlerecord rec;
      std::string why;
      if (codec::parse_lines(line1_, text, rec, why)) {
        keep(rec);
      } else {
        bad_.add("lines " + std::to_string(line1_number_) + " and " + std::to_string(number) + ": " + why);
      }
      line1_number_ = 0;
      return;
    }
    // Not followed by its line 2: a bad set, or a name line that begins
    // "1 "; the line now read comes on its own.
    if (line1_shaped_) unpaired_line1();
    line1_number_ = 0;
  }
  if (starts_set_line(text, '1')) {
    // Of neither shape, it is a name line unless a line 2 follows (then the
    // pair is read, and refused for its short line 1).
    line1_.assign(text);
    line1_number_ = number;
    line1_shaped_ = has_set_line_shape(text, '1') || codec::begins_as_set_line(text, '1');
  } else if (has_set_line_shape(text, '2') || codec::begins_as_set_line(text, '2')) {
    bad_.add(line_text(number) + (too_short(text) ? ": line 2 of an element set is too short (" + length_text(text) +
                                                        ") and has no line 1 before it."
                                                  : ": line 2 of an element set without its line 1."));
  } else if (accept_csv_ && codec::looks_like_csv(text)) {
    Tlerecord rec;
    std::string why;
    if (codec::parse_csv(text, rec, why)) {
      keep(rec);
    } else {
      bad_.add(line_text(number) + ": " + why);
    }
  }
}

void SetLineReader::keep(const Tlerecord& rec) {
  // Once a set is bad none is stored: the rest are only read for theirs.
  if (!bad_.any()) batch_.offer(rec);
}

void SetLineReader::unpaired_line1() {
  if (too_short(line1_)) {
    bad_.add(line_text(line1_number_) + ": line 1 of an element set is too short (" + length_text(line1_) +
             ") and is not followed by its line 2.");
  } else {
    bad_.add(line_text(line1_number_) + ": line 1 of an element set is not followed by its line 2.");
  }
}

void SetLineReader::finish() {
  if (line1_number_ != 0 && line1_shaped_) unpaired_line1();
  line1_number_ = 0;
}

}  // namespace tessaly::store
