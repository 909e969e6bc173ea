// The find-and-replace pattern compiler on arbitrary pattern texts. The first byte holds the
// window's option bits (bit 3: wildcards, bit 1: whole words); the rest is the pattern as
// UTF-16 little-endian, compiled as the find pattern and then as the replace pattern.
#include <cstdint>
#include <cstdlib>

#include "document/editing/Search.h"

namespace {

void Check(const qv::TToken& seq, int depth) {
  if (depth > 1) std::abort();  // groups never nest
  for (const auto& e : seq.Elements) {
    if (e->Min < 0 || e->Max < e->Min) std::abort();
    if (e->Ranges.size() != e->RangeExact.size()) std::abort();
    if (e->Kind == qv::tkSequence) Check(*e, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  qv::PatternState().Options = data[0];
  qv::PatternState().FindFormatHasParValues = (data[0] & 0x10) != 0;
  const bool wildcards = (data[0] & qv::foWildcards) != 0;
  if (qv::CompilePatternBytes(data + 1, size - 1, wildcards, false)) {
    Check(qv::FindRoot(), 0);
    if (qv::FindRoot().Elements.empty()) std::abort();
  }
  if (qv::CompilePatternBytes(data + 1, size - 1, wildcards, true)) Check(qv::ReplaceRoot(), 0);
  return 0;
}
