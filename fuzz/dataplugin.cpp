// Reads arbitrary bytes as a data plugin (after a valid magic, so the walk is reached): the
// top-level list, every element's data, and each element's data read as a nested list, four
// levels deep. No crash, no hang, bounded memory.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/DataPlugin.h"
#include "foundation/Exceptions.h"

namespace {

void Walk(qv::TDPElementList& list, int depth) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    qv::TDPElement& e = list.Item(i);
    if (e.DataStart < 0 || e.DataEnd < e.DataStart) __builtin_trap();
    e.ReadDataString();
    list.FindElement(e.Name);
    if (depth >= 4) continue;
    try {
      qv::TDPElementList inner(e.DataStart, e.DataEnd, list.Plugin());
      Walk(inner, depth + 1);
    } catch (const qv::EAbort&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(4 + size);
  const uint32_t magic = qv::kSoundSchemeMagic;
  for (int i = 0; i < 4; ++i) bytes[size_t(i)] = uint8_t(magic >> (8 * i));
  if (size) std::memcpy(bytes.data() + 4, data, size);
  qv::TDataPlugin plugin;
  if (plugin.OpenBytes(bytes.data(), bytes.size(), magic)) Walk(*plugin.Elements(), 0);
  return 0;
}
