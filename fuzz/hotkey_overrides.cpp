// Reads arbitrary bytes as the stored hot-key overrides ("HotKeyOverridesEx"), then looks keys
// up, lists a command's keys, removes and replaces records. No crash, no read past the block:
// a record whose key list does not fit ends the walk.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/HotKeyManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::THotKeyManager keys;
  if (size > (1u << 20)) return 0;
  keys.Overrides().SetContent(data, static_cast<int32_t>(size));
  const uint32_t probes[] = {0x005304, 0x007100, 0x004B04, 0, 0xFFFFFFFF};
  for (uint32_t code : probes) keys.FindCommand(code);
  const int32_t first = size >= 4 ? static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                         static_cast<uint32_t>(data[3]) << 24)
                                  : 180;
  const std::vector<uint32_t> found = keys.GetCommandKeys(first);
  keys.RemoveOverride(first);
  keys.SetCommandKeys(180, found.size() > 8 ? std::vector<uint32_t>(found.begin(), found.begin() + 8) : found);
  keys.FindCommand(0x007100);
  return 0;
}
