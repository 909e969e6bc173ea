// Reads arbitrary bytes as an inflected-forms cache file (a zlib stream of groups and
// look-up entries), and as the inflated data itself so that mutations reach the reader
// without a valid stream around them. Data that reads is written back and read again.
// No crash, no hang, inflation capped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/LoadSaveOptions.h"
#include "proofing/OverusedLangData.h"

namespace {

void InflCacheRoundTrip(const uint8_t* data, size_t size) {
  uint32_t checksum = 0;
  std::vector<std::string> groups;
  qv::TFormLookup lookup;
  if (!qv::ParseInflectionCache(data, size, checksum, groups, lookup)) {
    if (!groups.empty() || !lookup.empty()) __builtin_trap();
    return;
  }
  const std::vector<uint8_t> image = qv::BuildInflectionCache(checksum, groups, lookup);
  uint32_t again = 0;
  std::vector<std::string> groups2;
  qv::TFormLookup lookup2;
  if (!qv::ParseInflectionCache(image.data(), image.size(), again, groups2, lookup2)) __builtin_trap();
  if (again != checksum || groups2 != groups || lookup2.size() != lookup.size()) __builtin_trap();
  for (size_t i = 0; i < lookup.size(); ++i)
    if (lookup2[i].Form != lookup[i].Form || lookup2[i].Group != lookup[i].Group) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > qv::kMaxInflectionCacheFile) return 0;
  InflCacheRoundTrip(data, size);
  std::vector<uint8_t> inflated;
  if (qv::InflateBytes(std::vector<uint8_t>(data, data + size), inflated, qv::kMaxInflectionCacheData))
    InflCacheRoundTrip(inflated.data(), inflated.size());
  return 0;
}
