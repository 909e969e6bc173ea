// Short-cut texts and the menu font.
#include "framework/Menus.h"

namespace qv {

TShortCut MakeShortCut(uint32_t virtualKey, uint8_t) {
  return virtualKey > 255 ? 0 : static_cast<TShortCut>(virtualKey);
}

std::string ShortCutToText(TShortCut) { return {}; }

std::string GetKeyNameForShortCut(uint32_t) { return {}; }

void GetNonClientMetrics(win::NONCLIENTMETRICSA& metrics) { metrics = {}; }

gdi::HFONT CreateMenuFont() { return gdi::HFONT(); }

}  // namespace qv
