// Short-cut texts and the menu font.
#include <algorithm>

#include "framework/Menus.h"
#include "platform/gdi/Gdi.h"
#include "platform/keyboard/Keyboard.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv {

namespace {

// The keyboard layout key names come from: the one current when they were first asked for.
HKL ShortCutKeyboardLayout() {
  static const HKL layout = GetKeyboardLayout();
  return layout;
}

}  // namespace

TShortCut MakeShortCut(uint32_t virtualKey, uint8_t shift) {
  // The key has only the low byte of a short cut, which ShortCutToText masks out again; a larger
  // value would run into the bits above it.
  if (virtualKey > 255) return 0;
  auto shortCut = static_cast<TShortCut>(virtualKey);
  if (shift & ssShift) shortCut |= scShift;
  if (shift & ssCtrl) shortCut |= scCtrl;
  if (shift & ssAlt) shortCut |= scAlt;
  return shortCut;
}

std::string GetKeyNameForShortCut(uint32_t virtualKey) {
  if (virtualKey == 0) return {};
  const uint32_t scan = MapVirtualKeyEx(virtualKey, MAPVK_VK_TO_VSC, ShortCutKeyboardLayout());
  // A key without a scan code is named by its own character, if it fits in one byte.
  if (scan == 0) {
    if (virtualKey > 255) return {};
    return std::string(1, static_cast<char>(virtualKey));
  }
  char name[256] = {};
  // The call expects the scan code in bits 16 to 23, as in a key message: 0x1E is passed as
  // 0x1E0000.
  const int length = GetKeyNameTextA(static_cast<int32_t>(scan << 16), name, sizeof name);
  std::string text(name, static_cast<size_t>(std::clamp(length, 0, 255)));
  // A numeric-pad key keeps its name only when that is a single character; ShortCutToText adds the
  // " (NumPad)" suffix.
  if (virtualKey >= 0x60 && virtualKey <= 0x6F && text.size() != 1) return {};
  return text;
}

std::string ShortCutToText(TShortCut shortCut) {
  const uint32_t key = shortCut & 0xFF;
  std::string name;
  switch (key) {
    case 8: name = "BkSp"; break;
    case 9: name = "Tab"; break;
    case 12: name = "5 (NumPad)"; break;  // Clear: the numeric pad's 5 without Num Lock
    case 13: name = "Enter"; break;
    case 19: name = "Pause"; break;
    case 27: name = "Esc"; break;
    case 32: name = "Space"; break;
    case 33: name = "PgUp"; break;
    case 34: name = "PgDn"; break;
    case 35: name = "End"; break;
    case 36: name = "Home"; break;
    case 37: name = "Left"; break;
    case 38: name = "Up"; break;
    case 39: name = "Right"; break;
    case 40: name = "Down"; break;
    case 45: name = "Ins"; break;
    case 46: name = "Del"; break;
    case 106: name = "*"; break;
    case 107: name = "+"; break;
    case 109: name = "-"; break;
    case 111: name = "/"; break;
    default:
      // Digits and letters name themselves. Key 101 gives "5" from the numeric pad, and key 112
      // gives "F1".
      if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        name = std::string(1, static_cast<char>(key));
      else if (key >= 96 && key <= 105)
        name = std::string(1, static_cast<char>('0' + (key - 96)));
      else if (key >= 112 && key <= 135)
        name = "F" + std::to_string(key - 111);
      else
        name = GetKeyNameForShortCut(key);
      break;
  }
  // A key without a name gives an empty text, so modifiers are not shown alone.
  if (name.empty()) return {};
  if (key >= 96 && key <= 111) name += " (NumPad)";
  // Each prefix goes in front of the last, so all three with A read "Ctrl+Shift+Alt+A".
  if (shortCut & scAlt) name = "Alt+" + name;
  if (shortCut & scShift) name = "Shift+" + name;
  if (shortCut & scCtrl) name = "Ctrl+" + name;
  return name;
}

void GetNonClientMetrics(win::NONCLIENTMETRICSA& metrics) {
  metrics = {};
  // The system reads the size to tell which form of the structure it is to fill, so it is set
  // before the call.
  metrics.cbSize = win::kNonClientMetricsSizeA;
  win::SystemParametersInfoA(win::SPI_GETNONCLIENTMETRICS, 0, &metrics, 0);
}

gdi::HFONT CreateMenuFont() {
  win::NONCLIENTMETRICSA metrics;
  GetNonClientMetrics(metrics);
  // The caller owns the new font and has to delete it.
  return gdi::CreateFontIndirectA(&metrics.lfMenuFont);
}

}  // namespace qv
