// Reads arbitrary bytes as a dropped-files block (CF_HDROP: from a drag or the clipboard). No
// crash, no hang, no read outside the block; the names kept are non-empty and within the
// limits, and a block made again from them reads back to the same names.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clipboard/DragDrop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  if (!qv::clip::ReadDropFiles(data, size, names)) {
    if (!names.empty() && size < qv::clip::kDropFilesHeader) std::abort();
    return 0;
  }
  if (names.size() > qv::clip::kMaxDropFiles) std::abort();
  for (const std::string& name : names)
    if (name.empty() || name.find('\0') != std::string::npos) std::abort();
  // Names made of plain ASCII survive the wide form unchanged.
  bool ascii = true;
  for (const std::string& name : names)
    for (unsigned char c : name) ascii = ascii && c < 0x80;
  if (ascii) {
    const std::vector<uint8_t> block = qv::clip::MakeDropFiles(names);
    std::vector<std::string> again;
    if (!qv::clip::ReadDropFiles(block.data(), block.size(), again) || again != names) std::abort();
  }
  return 0;
}
