// The observation store and the flat exports of libwexla. Nothing throws
// across these functions.
//
// Keys are positive integers counted from 1 in both key modes of the main
// library: nothing outside the store dereferences an observation key, so
// address keys would only add a second way to say the same thing. An
// observation whose card (trailing blanks aside) is already stored is not
// stored again. The store and the bodies the stores share are in
// card_store.hpp.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "b3card.hpp"
#include "card_store.hpp"
#include "hestal.h"
#include "never_destroyed.hpp"
#include "wexla.h"
#ifdef WENDREL_TEST_HOOKS
#include "wexla_testhooks.h"
#endif

namespace {

using cardstore::bounded;
using cardstore::key_text;
using cardstore::put_text;
using wexla::Observation;

static_assert(OBS_ORDER_ASC == cardstore::kOrderAsc && OBS_ORDER_DESC == cardstore::kOrderDesc &&
              OBS_ORDER_READ == cardstore::kOrderRead && OBS_ORDER_QUICK == cardstore::kOrderQuick);

// Observations indexed by their card body.
using Store = cardstore::KeyedStore<Observation, std::string>;

Store& the_store() {
  // Never destroyed: threads still inside a call at exit read it.
  static common::NeverDestroyed<Store> store;
  return store.value;
}

// Made at load time, when its lock is registered for fork: a fork never
// leaves the child a store half changed or its lock held by a thread the
// child does not have.
[[maybe_unused]] const bool g_store_made = (the_store(), true);

struct FieldOut {
  char* secClass;
  int* satNum;
  int* senNum;
  double* time;
  double* elOrDec;
  double* azOrRA;
  double* range;
  double* rrOrYoe;
  double* elRate;
  double* azRate;
  double* rangeAccel;
  char* obsType;
  int* trackInd;
  int* aStat;
  int* siteTag;
  int* spadocTag;
  double* pos;

  bool complete() const {
    return secClass && satNum && senNum && time && elOrDec && azOrRA && range && rrOrYoe && elRate && azRate &&
           rangeAccel && obsType && trackInd && aStat && siteTag && spadocTag && pos;
  }

  void write(const Observation& o) const {
    put_text(secClass, std::string_view(&o.classification, 1));
    *satNum = o.satnum;
    *senNum = o.sennum;
    *time = o.ds50utc;
    *elOrDec = o.angle1;
    *azOrRA = o.angle2;
    *range = o.range;
    *rrOrYoe = o.rr_or_yoe;
    *elRate = o.elrate;
    *azRate = o.azrate;
    *rangeAccel = o.racc;
    char t = static_cast<char>('0' + o.type);
    put_text(obsType, std::string_view(&t, 1));
    *trackInd = o.track;
    *aStat = o.astat;
    *siteTag = o.sitetag;
    *spadocTag = o.spadoctag;
    for (int i = 0; i < 3; ++i) pos[i] = o.pos[i];
  }
};

// A line of an observation file: nothing for a blank one. An observation
// is indexed by its card body.
bool read_card(const std::string& line, std::vector<std::pair<Observation, std::string>>& recs,
               std::string& error) {
  std::string_view body = wexla::card_body(line);
  if (textkit::all_of(body, textkit::is_space_or_tab)) return true;
  Observation obs;
  if (!wexla::parse_card(body, obs, error)) return false;
  recs.emplace_back(obs, std::string(body));
  return true;
}

}  // namespace

extern "C" {

WENDREL_EXPORT int ObsLoadFile(const char file[513]) {
  const char* who = "ObsLoadFile";
  return cardstore::guarded(who, [&] {
    return cardstore::load_card_file(who, file, the_store(), read_card, "observations",
                                     "duplicate observation(s) not stored again.");
  });
}

WENDREL_EXPORT int ObsB3Parse(const char card[513], char secClass[513], int* satNum, int* senNum,
                              double* obsTimeDs50, double* elOrDec, double* azOrRA, double* range,
                              double* rangeRateOrYoe, double* elRate, double* azRate, double* rangeAccel,
                              char obsType[513], int* trackInd, int* aStat, int* siteTag, int* spadocTag,
                              double pos[3]) {
  const char* who = "ObsB3Parse";
  return cardstore::guarded(who, [&] {
    FieldOut out{secClass, satNum, senNum, obsTimeDs50, elOrDec, azOrRA, range, rangeRateOrYoe, elRate,
                 azRate, rangeAccel, obsType, trackInd, aStat, siteTag, spadocTag, pos};
    if (card == nullptr || !out.complete()) {
      tracelog::error(who, "an argument is missing (null pointer).");
      return 2;
    }
    Observation obs;
    std::string error;
    if (!wexla::parse_card(bounded(card), obs, error)) {
      tracelog::error(who, error);
      return 2;
    }
    out.write(obs);
    return 0;
  });
}

WENDREL_EXPORT int ObsGetAllFields(int64_t key, char secClass[513], int* satNum, int* senNum,
                                   double* obsTimeDs50, double* elOrDec, double* azOrRA, double* range,
                                   double* rangeRateOrYoe, double* elRate, double* azRate, double* rangeAccel,
                                   char obsType[513], int* trackInd, int* aStat, int* siteTag, int* spadocTag,
                                   double pos[3], double vel[3], double extra[128]) {
  const char* who = "ObsGetAllFields";
  return cardstore::guarded(who, [&] {
    FieldOut out{secClass, satNum, senNum, obsTimeDs50, elOrDec, azOrRA, range, rangeRateOrYoe, elRate,
                 azRate, rangeAccel, obsType, trackInd, aStat, siteTag, spadocTag, pos};
    if (!out.complete()) {
      tracelog::error(who, "an argument is missing (null pointer).");
      return 2;
    }
    Observation obs;
    if (!the_store().find(key, obs)) {
      tracelog::error(who, "obsKey " + key_text(key) + " is not stored.");
      return 2;
    }
    out.write(obs);
    if (vel != nullptr)
      for (int i = 0; i < 3; ++i) vel[i] = 0.0;
    if (extra != nullptr)
      for (int i = 0; i < 128; ++i) extra[i] = 0.0;
    return 0;
  });
}

WENDREL_EXPORT int ObsFieldsToB3Card(char secClass, int satNum, int senNum, double obsTimeDs50, double elOrDec,
                                     double azOrRA, double range, double rangeRateOrYoe, double elRate,
                                     double azRate, double rangeAccel, char obsType, int trackInd, int aStat,
                                     int siteTag, int spadocTag, const double pos[3], char card[513]) {
  const char* who = "ObsFieldsToB3Card";
  return cardstore::guarded(who, [&] {
    if (card == nullptr) {
      tracelog::error(who, "an argument is missing (null pointer).");
      return 2;
    }
    put_text(card, {});
    int type = ObsTypeCToI(obsType);
    if (type < 0) {
      char c = obsType;
      tracelog::error(who, std::string("observation type (column 75) is not 0 to 9: \"") +
                               (textkit::is_printable(c) ? std::string(1, c) : std::string("?")) + "\".");
      return 2;
    }
    Observation o;
    o.classification = secClass;
    o.satnum = satNum;
    o.sennum = senNum;
    o.ds50utc = obsTimeDs50;
    o.angle1 = elOrDec;
    o.angle2 = azOrRA;
    o.range = range;
    o.rr_or_yoe = rangeRateOrYoe;
    o.elrate = elRate;
    o.azrate = azRate;
    o.racc = rangeAccel;
    o.type = type;
    o.track = trackInd;
    o.astat = aStat;
    o.sitetag = siteTag;
    o.spadoctag = spadocTag;
    if (pos != nullptr)
      for (int i = 0; i < 3; ++i) o.pos[i] = pos[i];
    if (wexla::type_fields(type).pos && pos == nullptr) {
      tracelog::error(who, "the sensor position is missing (null pointer).");
      return 2;
    }
    std::string text, error;
    if (!wexla::format_card(o, text, error)) {
      tracelog::error(who, error);
      return 2;
    }
    put_text(card, text);
    return 0;
  });
}

WENDREL_EXPORT int ObsTypeCToI(char obsType) { return textkit::is_digit(obsType) ? obsType - '0' : -1; }

WENDREL_EXPORT char ObsTypeIToC(int obsType) {
  return (obsType >= 0 && obsType <= 9) ? static_cast<char>('0' + obsType) : ' ';
}

WENDREL_EXPORT int ObsGetCount(void) { return cardstore::get_count(the_store()); }

WENDREL_EXPORT int ObsGetLoaded(int order, int64_t* keys) {
  return cardstore::get_loaded("ObsGetLoaded", the_store(), order, keys);
}

WENDREL_EXPORT int ObsRemove(int64_t key) {
  return cardstore::remove_key("ObsRemove", "obsKey", the_store(), key);
}

WENDREL_EXPORT int ObsRemoveAll(void) { return cardstore::remove_all("ObsRemoveAll", the_store()); }

// Development builds only.
#ifdef WENDREL_TEST_HOOKS
WENDREL_EXPORT void WexlaTestHookForceCount(int active, int count) {
  the_store().force_count(active != 0, count);
}
#endif

}  // extern "C"
