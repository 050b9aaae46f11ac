// Sensor cards, one at a time.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "dunmar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is cut to at most 512 characters and zero-filled, so the card reader always gets a
  // terminated 513-byte text.
  const auto card = fuzz::text513(fuzz::bytes(data, size));
  // Reading back runs only when the load returns 0 and at least one sensor is stored.
  if (SensorLoadCard(card.data()) == 0 && SensorGetCount() > 0) {
    int64_t key = 0;
    SensorGetLoaded(SEN_ORDER_READ, &key);
    double xa[128];
    char xs[513];
    SensorDataToArray(key, xa, xs);
  }
  // Emptying the store keeps one input's sensors out of the next run.
  SensorRemoveAll();
  return 0;
}
