// Reads arbitrary bytes as an AutoCorrect pair file in two code pages: every pair read has a
// text without control characters, a TAB and a replacement that decodes again. No crash, no
// hang, bounded by the file limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/AutocorrectDialogs.h"
#include "foundation/TextUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (uint32_t codePage : {1252u, 1251u}) {
    for (const std::string& pair : qv::ReadReplacePairFile(bytes, codePage)) {
      const size_t tab = pair.find('\t');
      if (tab == std::string::npos || tab == 0) __builtin_trap();
      for (size_t i = 0; i < tab; ++i)
        if (static_cast<uint8_t>(pair[i]) < 0x20) __builtin_trap();
      const std::string hex = pair.substr(tab + 1);
      if (hex.rfind(qv::kPairHexMarker, 0) != 0) __builtin_trap();
      (void)qv::HexTextToWide(hex.substr(4));
    }
  }
  return 0;
}
