// The X11 backend's key table (X11Keys.h).
#include "platform/window/X11Keys.h"

#define XK_MISCELLANY
#define XK_LATIN1
#define XK_XKB_KEYS
#include <X11/keysymdef.h>

#include "platform/keyboard/VirtualKeys.h"

namespace qv::win {

namespace {

// Stateless lookups that turn X keysyms into virtual key codes and characters, and text into
// UTF-16. A keysym takes two independent paths: VirtualKeyOfKeysym names the key, by arithmetic on
// contiguous ranges and then by the two tables, while CharacterOfKeysym gives the code point it
// types. A keysym may succeed on one path and yield 0 on the other, as the Shift keys do.
// Utf16OfCodePoint encodes a single code point and is also the last step of Utf16OfUtf8, which
// decodes and validates the bytes first.
struct TKeysymRow {
  uint32_t Keysym;
  uint8_t Vk;
};

// Keysyms outside the printable Latin-1 range.
constexpr TKeysymRow kFunctionKeys[] = {
    {XK_BackSpace, VK_BACK}, {XK_Tab, VK_TAB}, {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN}, {XK_Pause, VK_PAUSE}, {XK_Scroll_Lock, VK_SCROLL},
    {XK_Escape, VK_ESCAPE}, {XK_Delete, VK_DELETE}, {XK_Home, VK_HOME}, {XK_Left, VK_LEFT},
    {XK_Up, VK_UP}, {XK_Right, VK_RIGHT}, {XK_Down, VK_DOWN}, {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT}, {XK_End, VK_END}, {XK_Print, VK_SNAPSHOT}, {XK_Insert, VK_INSERT},
    {XK_Menu, VK_APPS}, {XK_Num_Lock, VK_NUMLOCK}, {XK_Help, VK_HELP},
    {XK_KP_Enter, VK_RETURN}, {XK_KP_Home, VK_HOME}, {XK_KP_Left, VK_LEFT}, {XK_KP_Up, VK_UP},
    {XK_KP_Right, VK_RIGHT}, {XK_KP_Down, VK_DOWN}, {XK_KP_Prior, VK_PRIOR},
    {XK_KP_Next, VK_NEXT}, {XK_KP_End, VK_END}, {XK_KP_Begin, VK_CLEAR},
    {XK_KP_Insert, VK_INSERT}, {XK_KP_Delete, VK_DELETE}, {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD}, {XK_KP_Separator, VK_SEPARATOR}, {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL}, {XK_KP_Divide, VK_DIVIDE}, {XK_Shift_L, VK_LSHIFT},
    {XK_Shift_R, VK_RSHIFT}, {XK_Control_L, VK_LCONTROL}, {XK_Control_R, VK_RCONTROL},
    {XK_Caps_Lock, VK_CAPITAL}, {XK_Alt_L, VK_LMENU}, {XK_Meta_L, VK_LMENU},
    {XK_Alt_R, VK_RMENU}, {XK_ISO_Level3_Shift, VK_RMENU}, {XK_Super_L, VK_LWIN},
    {XK_Super_R, VK_RWIN},
};

// The punctuation keys of the US layout by the keysym of their first level.
constexpr TKeysymRow kPunctuation[] = {
    {XK_space, VK_SPACE}, {XK_semicolon, VK_OEM_1}, {XK_equal, VK_OEM_PLUS},
    {XK_comma, VK_OEM_COMMA}, {XK_minus, VK_OEM_MINUS}, {XK_period, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2}, {XK_grave, VK_OEM_3}, {XK_bracketleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5}, {XK_bracketright, VK_OEM_6}, {XK_apostrophe, VK_OEM_7},
    {XK_less, VK_OEM_102},
};

}  // namespace

uint8_t VirtualKeyOfKeysym(uint32_t keysym) {
  // Both cases of a letter give the same key, so XK_q and XK_Q both return 'Q'; Shift plays no
  // part here.
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<uint8_t>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<uint8_t>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<uint8_t>(keysym);
  // Keypad digits keep codes of their own, apart from the top row: XK_KP_7 gives VK_NUMPAD0 + 7,
  // while XK_KP_Home, from the same physical key, gives VK_HOME through the table.
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<uint8_t>(VK_NUMPAD0 + (keysym - XK_KP_0));
  if (keysym >= XK_F1 && keysym <= XK_F12) return static_cast<uint8_t>(VK_F1 + (keysym - XK_F1));
  for (const TKeysymRow& row : kFunctionKeys)
    if (row.Keysym == keysym) return row.Vk;
  for (const TKeysymRow& row : kPunctuation)
    if (row.Keysym == keysym) return row.Vk;
  return 0;
}

// The range also takes in the keypad's Enter, cursor keysyms and operators, so a key tests true
// whichever of its Num Lock levels is passed.
bool IsKeypadKeysym(uint32_t keysym) { return keysym >= XK_KP_Space && keysym <= XK_KP_Equal; }

char32_t CharacterOfKeysym(uint32_t keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
  // Unicode keysyms carry the code point in the low 24 bits: 0x010020AC gives U+20AC. Surrogates
  // and values past U+10FFFF give 0.
  if ((keysym & 0xFF000000u) == 0x01000000u) {
    const char32_t c = keysym & 0x00FFFFFFu;
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) ? c : 0;
  }
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return U'0' + (keysym - XK_KP_0);
  switch (keysym) {
    case XK_BackSpace: return 8;
    case XK_Tab: return 9;
    case XK_Return:
    case XK_KP_Enter: return 13;
    case XK_Escape: return 27;
    case XK_KP_Multiply: return U'*';
    case XK_KP_Add: return U'+';
    case XK_KP_Subtract: return U'-';
    case XK_KP_Decimal: return U'.';
    case XK_KP_Divide: return U'/';
    default: return 0;
  }
}

std::u16string Utf16OfCodePoint(char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return {};
  if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
  if (c > 0x10FFFF) return {};
  // The 20 bits left are split into two halves: U+1F600 becomes 0xF600, which gives 0xD83D and
  // 0xDE00.
  c -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

std::u16string Utf16OfUtf8(const char* bytes, size_t length) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < length) {
    const unsigned char b = s[i];
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // A sequence cut off by the end of the buffer fails here, before its missing bytes could be
    // read.
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < length;
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char t = s[i + static_cast<size_t>(k)];
      if ((t & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (t & 0x3F);
    }
    // The smallest code point each length may encode, which rejects overlong forms: C0 80 decodes
    // to 0, below 0x80.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && (c < kMin[static_cast<size_t>(extra)] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(u'\uFFFD');
      // Only the lead byte is skipped, so decoding resumes at the very next byte: a truncated E2
      // 82 yields two U+FFFD, and E2 41 yields U+FFFD and then 'A'.
      ++i;
      continue;
    }
    out += Utf16OfCodePoint(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace qv::win
