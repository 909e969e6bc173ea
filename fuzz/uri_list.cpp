// Reads arbitrary bytes as a uri-list dropped by another program (text/uri-list). No crash, no
// hang, no read outside the bytes; the paths kept are absolute, valid UTF-8 without a zero,
// within the drop's limits, and a list made again from them reads back to the same paths, as
// does the file-drop block made of them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clipboard/DragDrop.h"
#include "platform/clipboard/SelectionTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> paths;
  std::string reason;
  if (!qv::clip::ParseUriList(data, size, paths, &reason)) {
    if (!paths.empty() || reason.empty()) std::abort();
    return 0;
  }
  if (paths.empty() || paths.size() > qv::clip::kMaxDropFiles) std::abort();
  for (const std::string& path : paths) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) std::abort();
    if (!qv::clip::IsValidUtf8(reinterpret_cast<const uint8_t*>(path.data()), path.size())) std::abort();
  }
  const std::string list = qv::clip::MakeUriList(paths);
  std::vector<std::string> again;
  if (!qv::clip::ParseUriList(reinterpret_cast<const uint8_t*>(list.data()), list.size(), again) || again != paths)
    std::abort();
  const std::vector<uint8_t> block = qv::clip::MakeDropFiles(paths);
  std::vector<std::string> names;
  if (!qv::clip::ReadDropFiles(block.data(), block.size(), names) || names != paths) std::abort();
  return 0;
}
