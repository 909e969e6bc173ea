// Reads arbitrary bytes as a sound scheme and inflates every sample it names. No crash, no
// hang, no read outside the bytes; no sample inflates beyond the limit.
#include <cstdint>
#include <cstdlib>

#include "services/SoundScheme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::TSoundScheme scheme;
  if (!scheme.OpenBytes(data, size)) return 0;
  for (int32_t event : scheme.SampleEvents()) {
    const std::vector<uint8_t>* wave = scheme.GetWave(event);
    if (event >= 0 && !wave) std::abort();
    if (wave && wave->size() > qv::kMaxSchemeWaveBytes) std::abort();
  }
  return 0;
}
