// Reads arbitrary bytes as an icon theme's index.theme and as an XSETTINGS block. No crash,
// no hang, no read outside the bytes; every folder kept is relative and stays inside its
// theme, every inherited name is one plain name, and the lists stay within their bounds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/desktop/IconTheme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qv::desktop::TIconThemeIndex index;
  if (qv::desktop::ParseIconThemeIndex(bytes, index)) {
    if (index.Folders.size() > qv::desktop::kMaxThemeFolders) std::abort();
    if (index.Inherits.size() > qv::desktop::kMaxInheritedThemes) std::abort();
    for (const auto& folder : index.Folders) {
      if (folder.Name.empty() || folder.Name[0] == '/' || folder.Size <= 0) std::abort();
      if (("/" + folder.Name + "/").find("/../") != std::string::npos) std::abort();
      for (int32_t size : {1, 16, 24, 4096}) {
        const int32_t distance = qv::desktop::IconFolderSizeDistance(folder, size);
        if (distance < 0 || (qv::desktop::IconFolderMatchesSize(folder, size) && folder.Type != qv::desktop::TIconFolderType::Fixed && distance != 0))
          std::abort();
      }
    }
    for (const auto& name : index.Inherits)
      if (name.empty() || name.find('/') != std::string::npos) std::abort();
  } else if (!index.Folders.empty() || !index.Inherits.empty()) {
    std::abort();
  }
  const std::string theme = qv::desktop::XSettingsString(bytes, "Net/IconThemeName");
  if (theme.size() > size) std::abort();
  return 0;
}
