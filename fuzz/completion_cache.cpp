// Reads arbitrary bytes as a word-completion ".cache" file and, when they read, writes the
// lists back and reads that image again, which must write the same image. No crash, no hang, inflation capped by the header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "proofing/WordCompletion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::TCompletionCacheData lists;
  if (!qv::ParseCompletionCache(data, size, lists)) return 0;
  const std::vector<uint8_t> image = qv::BuildCompletionCache(lists);
  qv::TCompletionCacheData again;
  if (!qv::ParseCompletionCache(image.data(), image.size(), again)) __builtin_trap();
  if (again.Words != lists.Words || again.Phrases != lists.Phrases) __builtin_trap();
  // What was read back writes the same image again.
  if (qv::BuildCompletionCache(again) != image) __builtin_trap();
  return 0;
}
