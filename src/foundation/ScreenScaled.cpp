/*
 * Keeps pointers to the registered constants and rewrites them in place, so each variable must
 * outlive the registry's use of it. One flag decides the path: before the scaling run a
 * registration is only queued, afterwards it is applied at once.
 */
#include "foundation/ScreenScaled.h"

#include <vector>

#include "foundation/Resample.h"

namespace qv {

namespace {

struct TScreenScaledEntry {
  int32_t* Value;
  bool MakeOdd;
  int32_t Original;  // the value at 96 pixels per inch
};

struct TScreenScaledRegistry {
  std::vector<TScreenScaledEntry> Entries;
  bool Scaled = false;
};

// Made on first use: units register during static start-up, in any order.
TScreenScaledRegistry& ScaledRegistry() {
  static TScreenScaledRegistry registry;
  return registry;
}

void ScaleOneRegisteredConstant(int32_t& value, bool makeOdd) {
  value = ScaleByScreenDpi(value);
  // At 144 pixels per inch a 16 becomes 24, and 25 when marked odd.
  if (makeOdd && value % 2 == 0) ++value;
}

}  // namespace

void RegisterScreenScaledConstant(int32_t& value, bool makeOdd) {
  TScreenScaledRegistry& registry = ScaledRegistry();
  if (registry.Scaled) {
    // At 96 even the odd adjustment is skipped.
    if (ScaleByScreenDpi(96) != 96) ScaleOneRegisteredConstant(value, makeOdd);
    return;
  }
  registry.Entries.push_back({&value, makeOdd, value});
}

void ScaleRegisteredConstants() {
  TScreenScaledRegistry& registry = ScaledRegistry();
  if (registry.Scaled) return;
  registry.Scaled = true;
  for (TScreenScaledEntry& entry : registry.Entries) {
    // Read again because the variable may have changed since it was registered.
    entry.Original = *entry.Value;
    if (ScaleByScreenDpi(96) != 96) ScaleOneRegisteredConstant(*entry.Value, entry.MakeOdd);
  }
}

void RestoreScreenScaledConstants() {
  TScreenScaledRegistry& registry = ScaledRegistry();
  if (!registry.Scaled) return;
  registry.Scaled = false;
  for (TScreenScaledEntry& entry : registry.Entries) *entry.Value = entry.Original;
}

bool RegisteredConstantsScaled() { return ScaledRegistry().Scaled; }

}  // namespace qv
