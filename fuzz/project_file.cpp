// Reads arbitrary bytes as a document project file. No crash, no hang; a text that reads is
// written again and must read back to the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/DocDispatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > qv::kMaxProjectFileSize) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<qv::TProjectEntry> entries;
  if (!qv::ParseProjectText(text, entries)) return 0;
  if (entries.size() > static_cast<size_t>(qv::kMaxProjectLines)) std::abort();
  std::vector<qv::TProjectEntry> again;
  if (!qv::ParseProjectText(qv::BuildProjectText(entries), again) || again.size() != entries.size()) std::abort();
  for (size_t i = 0; i < entries.size(); ++i)
    if (again[i].Path != entries[i].Path || again[i].Active != entries[i].Active) std::abort();
  return 0;
}
