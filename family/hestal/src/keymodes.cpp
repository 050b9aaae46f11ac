// Key modes of the stores: how keys are issued (registry keys or address
// keys) and what adding a duplicate element set gives back.
#include <atomic>
#include <cstdio>

#include "hestal.h"
#include "text_util.hpp"

namespace {

// Defaults: no duplicate keys for every store, duplicates answered with 0.
constexpr int kDefaultAll = ALL_KEYMODE_NODUP;
constexpr int kDefaultElset = ELSET_KEYMODE_NODUP;
constexpr int kDefaultDup = DUPKEY_ZERO;

std::atomic<int> g_all{kDefaultAll};
std::atomic<int> g_elset{kDefaultElset};
std::atomic<int> g_dup{kDefaultDup};

bool valid_mode(int mode, const char* who) {
  if (mode == 0 || mode == 1) return true;
  char msg[128];
  std::snprintf(msg, sizeof msg, "%s: Invalid key mode %d (expected 0 or 1).", who, mode);
  tracelog::error(msg);
  return false;
}

}  // namespace

extern "C" {

// The mode of all stores also becomes the element-set key mode; the element
// set mode can then be set on its own.
int SetAllKeyMode(int mode) {
  if (!valid_mode(mode, "SetAllKeyMode")) return 2;
  g_all.store(mode);
  g_elset.store(mode);
  return 0;
}

int SetElsetKeyMode(int mode) {
  if (!valid_mode(mode, "SetElsetKeyMode")) return 2;
  g_elset.store(mode);
  return 0;
}

int SetDupKeyMode(int mode) {
  if (!valid_mode(mode, "SetDupKeyMode")) return 2;
  g_dup.store(mode);
  return 0;
}

int GetAllKeyMode(void) { return g_all.load(); }
int GetElsetKeyMode(void) { return g_elset.load(); }
int GetDupKeyMode(void) { return g_dup.load(); }

int ResetAllKeyMode(void) {
  g_all.store(kDefaultAll);
  g_elset.store(kDefaultElset);
  g_dup.store(kDefaultDup);
  return 0;
}

}  // extern "C"
