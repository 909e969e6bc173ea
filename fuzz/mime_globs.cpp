// Reads arbitrary bytes as the shared MIME database's globs2, icons and generic-icons files
// (the same bytes as each) and looks a few names up. No crash, no hang, no read outside the
// bytes; every glob kept has a type of one "/" and a weight of 0 to 100, and every icon name
// is one plain name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/desktop/MimeDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& glob : qv::desktop::ParseMimeGlobs2(bytes)) {
    if (glob.Weight < 0 || glob.Weight > 100 || glob.Pattern.empty()) std::abort();
    if (glob.Type.find('/') == std::string::npos) std::abort();
  }
  const qv::desktop::TMimeDatabase database(bytes, bytes, bytes);
  for (const char* name : {"report.RTF", "a.docx", "noext", "Makefile", ".hidden", "x.tar.gz", ""}) {
    const std::string type = database.TypeOfFileName(name);
    if (!type.empty() && type.find('/') == std::string::npos) std::abort();
    for (const std::string& icon : database.IconNames(type.empty() ? "application/octet-stream" : type))
      if (icon.empty() || icon.find('/') != std::string::npos) std::abort();
  }
  return 0;
}
