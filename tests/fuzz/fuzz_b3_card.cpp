// B3 observation cards: parsed, and the fields written back as a card.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "wexla.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input bytes are made into a text for the card buffer by fuzz::text513 before parsing.
  const auto card = fuzz::text513(fuzz::bytes(data, size));
  char sec[513], type[513], out[513];
  int sat = 0, sen = 0, track = 0, astat = 0, site = 0, spadoc = 0;
  double t = 0, el = 0, az = 0, range = 0, rr = 0, elr = 0, azr = 0, acc = 0, pos[3] = {0, 0, 0};
  // Fields are written back only after ObsB3Parse returns 0, and the card writer takes only the
  // first character of the classification and type texts.
  if (ObsB3Parse(card.data(), sec, &sat, &sen, &t, &el, &az, &range, &rr, &elr, &azr, &acc, type,
                 &track, &astat, &site, &spadoc, pos) == 0)
    ObsFieldsToB3Card(sec[0], sat, sen, t, el, az, range, rr, elr, azr, acc, type[0], track, astat,
                      site, spadoc, pos, out);
  return 0;
}
