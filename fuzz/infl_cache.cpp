// Reads arbitrary bytes as an inflected-forms cache file (a zlib stream of groups and
// look-up entries) and, when they read, writes the lists back and reads that image again.
// No crash, no hang, inflation capped.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/LoadSaveOptions.h"
#include "proofing/OverusedLangData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > qv::kMaxInflectionCacheFile) return 0;
  std::vector<uint8_t> inflated;
  if (!qv::InflateBytes(std::vector<uint8_t>(data, data + size), inflated, qv::kMaxInflectionCacheData)) return 0;
  uint32_t checksum = 0;
  std::vector<std::string> groups;
  qv::TFormLookup lookup;
  if (!qv::ParseInflectionCache(inflated.data(), inflated.size(), checksum, groups, lookup)) {
    if (!groups.empty() || !lookup.empty()) __builtin_trap();
    return 0;
  }
  const std::vector<uint8_t> image = qv::BuildInflectionCache(checksum, groups, lookup);
  uint32_t again = 0;
  std::vector<std::string> groups2;
  qv::TFormLookup lookup2;
  if (!qv::ParseInflectionCache(image.data(), image.size(), again, groups2, lookup2)) __builtin_trap();
  if (again != checksum || groups2 != groups || lookup2.size() != lookup.size()) __builtin_trap();
  for (size_t i = 0; i < lookup.size(); ++i)
    if (lookup2[i].Form != lookup[i].Form || lookup2[i].Group != lookup[i].Group) __builtin_trap();
  return 0;
}
