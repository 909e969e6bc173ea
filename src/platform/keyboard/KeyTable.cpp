// The key table (virtual keys on the US positions, XKB key codes, PC scan codes) and the key
// names of key messages.
#include <algorithm>
#include <string>

#include "platform/keyboard/Keyboard.h"
#include "platform/keyboard/KeyboardInternal.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {
namespace {

struct TKeyRow {
  uint8_t Vk;        // the virtual key (the keypad: with Num Lock on)
  uint8_t VkNoNum;   // the keypad: with Num Lock off; 0 elsewhere
  uint16_t Key;      // XKB key code (evdev code + 8)
  uint16_t Scan;     // scan code, 0xE0 prefix for extended keys
};

// Ordered by key code.
constexpr TKeyRow kKeys[] = {
    {VK_ESCAPE, 0, 9, 0x01},       {'1', 0, 10, 0x02},           {'2', 0, 11, 0x03},
    {'3', 0, 12, 0x04},            {'4', 0, 13, 0x05},           {'5', 0, 14, 0x06},
    {'6', 0, 15, 0x07},            {'7', 0, 16, 0x08},           {'8', 0, 17, 0x09},
    {'9', 0, 18, 0x0A},            {'0', 0, 19, 0x0B},           {VK_OEM_MINUS, 0, 20, 0x0C},
    {VK_OEM_PLUS, 0, 21, 0x0D},    {VK_BACK, 0, 22, 0x0E},       {VK_TAB, 0, 23, 0x0F},
    {'Q', 0, 24, 0x10},            {'W', 0, 25, 0x11},           {'E', 0, 26, 0x12},
    {'R', 0, 27, 0x13},            {'T', 0, 28, 0x14},           {'Y', 0, 29, 0x15},
    {'U', 0, 30, 0x16},            {'I', 0, 31, 0x17},           {'O', 0, 32, 0x18},
    {'P', 0, 33, 0x19},            {VK_OEM_4, 0, 34, 0x1A},      {VK_OEM_6, 0, 35, 0x1B},
    {VK_RETURN, 0, 36, 0x1C},      {VK_LCONTROL, 0, 37, 0x1D},   {'A', 0, 38, 0x1E},
    {'S', 0, 39, 0x1F},            {'D', 0, 40, 0x20},           {'F', 0, 41, 0x21},
    {'G', 0, 42, 0x22},            {'H', 0, 43, 0x23},           {'J', 0, 44, 0x24},
    {'K', 0, 45, 0x25},            {'L', 0, 46, 0x26},           {VK_OEM_1, 0, 47, 0x27},
    {VK_OEM_7, 0, 48, 0x28},       {VK_OEM_3, 0, 49, 0x29},      {VK_LSHIFT, 0, 50, 0x2A},
    {VK_OEM_5, 0, 51, 0x2B},       {'Z', 0, 52, 0x2C},           {'X', 0, 53, 0x2D},
    {'C', 0, 54, 0x2E},            {'V', 0, 55, 0x2F},           {'B', 0, 56, 0x30},
    {'N', 0, 57, 0x31},            {'M', 0, 58, 0x32},           {VK_OEM_COMMA, 0, 59, 0x33},
    {VK_OEM_PERIOD, 0, 60, 0x34},  {VK_OEM_2, 0, 61, 0x35},      {VK_RSHIFT, 0, 62, 0x36},
    {VK_MULTIPLY, 0, 63, 0x37},    {VK_LMENU, 0, 64, 0x38},      {VK_SPACE, 0, 65, 0x39},
    {VK_CAPITAL, 0, 66, 0x3A},     {VK_F1, 0, 67, 0x3B},         {VK_F2, 0, 68, 0x3C},
    {VK_F3, 0, 69, 0x3D},          {VK_F4, 0, 70, 0x3E},         {VK_F5, 0, 71, 0x3F},
    {VK_F6, 0, 72, 0x40},          {VK_F7, 0, 73, 0x41},         {VK_F8, 0, 74, 0x42},
    {VK_F9, 0, 75, 0x43},          {VK_F10, 0, 76, 0x44},        {VK_NUMLOCK, 0, 77, 0xE045},
    {VK_SCROLL, 0, 78, 0x46},      {VK_NUMPAD7, VK_HOME, 79, 0x47},
    {VK_NUMPAD8, VK_UP, 80, 0x48}, {VK_NUMPAD9, VK_PRIOR, 81, 0x49},
    {VK_SUBTRACT, 0, 82, 0x4A},    {VK_NUMPAD4, VK_LEFT, 83, 0x4B},
    {VK_NUMPAD5, VK_CLEAR, 84, 0x4C}, {VK_NUMPAD6, VK_RIGHT, 85, 0x4D},
    {VK_ADD, 0, 86, 0x4E},         {VK_NUMPAD1, VK_END, 87, 0x4F},
    {VK_NUMPAD2, VK_DOWN, 88, 0x50}, {VK_NUMPAD3, VK_NEXT, 89, 0x51},
    {VK_NUMPAD0, VK_INSERT, 90, 0x52}, {VK_DECIMAL, VK_DELETE, 91, 0x53},
    {VK_OEM_102, 0, 94, 0x56},     {VK_F11, 0, 95, 0x57},        {VK_F12, 0, 96, 0x58},
    {VK_RETURN, 0, 104, 0xE01C},   {VK_RCONTROL, 0, 105, 0xE01D}, {VK_DIVIDE, 0, 106, 0xE035},
    {VK_SNAPSHOT, 0, 107, 0xE037}, {VK_RMENU, 0, 108, 0xE038},   {VK_HOME, 0, 110, 0xE047},
    {VK_UP, 0, 111, 0xE048},       {VK_PRIOR, 0, 112, 0xE049},   {VK_LEFT, 0, 113, 0xE04B},
    {VK_RIGHT, 0, 114, 0xE04D},    {VK_END, 0, 115, 0xE04F},     {VK_DOWN, 0, 116, 0xE050},
    {VK_NEXT, 0, 117, 0xE051},     {VK_INSERT, 0, 118, 0xE052},  {VK_DELETE, 0, 119, 0xE053},
    {VK_PAUSE, 0, 127, 0x45},      {VK_LWIN, 0, 133, 0xE05B},    {VK_RWIN, 0, 134, 0xE05C},
    {VK_APPS, 0, 135, 0xE05D},
};

const TKeyRow* KeyRowOfKey(uint32_t key) {
  for (const TKeyRow& r : kKeys)
    if (r.Key == key) return &r;
  return nullptr;
}

// Left and right keys to the one virtual key that does not tell them apart.
uint8_t NeutralVk(uint8_t vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// The row of a virtual key: its first row by either of its virtual keys, the neutral modifiers
// as their left keys, the cursor keys as the cursor block (which comes after the keypad).
const TKeyRow* KeyRowOfVk(uint8_t vk) {
  if (vk == VK_SHIFT) vk = VK_LSHIFT;
  if (vk == VK_CONTROL) vk = VK_LCONTROL;
  if (vk == VK_MENU) vk = VK_LMENU;
  for (const TKeyRow& r : kKeys)
    if (r.Vk == vk) return &r;
  for (const TKeyRow& r : kKeys)
    if (r.VkNoNum == vk) return &r;
  return nullptr;
}

// The row of a scan code: the exact one, else the one of the low byte with the other prefix.
const TKeyRow* KeyRowOfScan(uint16_t scan) {
  for (const TKeyRow& r : kKeys)
    if (r.Scan == scan) return &r;
  for (const TKeyRow& r : kKeys)
    if ((r.Scan & 0xFF) == (scan & 0xFF)) return &r;
  return nullptr;
}

struct TKeyName {
  uint16_t Scan;  // 0xE0 prefix for the extended keys' names
  const char* Name;
};

constexpr TKeyName kKeyNames[] = {
    {0x01, "Esc"},          {0x0E, "Backspace"},     {0x0F, "Tab"},
    {0x1C, "Enter"},        {0x1D, "Ctrl"},          {0x2A, "Shift"},
    {0x36, "Right Shift"},  {0x37, "Num *"},         {0x38, "Alt"},
    {0x39, "Space"},        {0x3A, "Caps Lock"},     {0x3B, "F1"},
    {0x3C, "F2"},           {0x3D, "F3"},            {0x3E, "F4"},
    {0x3F, "F5"},           {0x40, "F6"},            {0x41, "F7"},
    {0x42, "F8"},           {0x43, "F9"},            {0x44, "F10"},
    {0x45, "Pause"},        {0x46, "Scroll Lock"},   {0x47, "Num 7"},
    {0x48, "Num 8"},        {0x49, "Num 9"},         {0x4A, "Num -"},
    {0x4B, "Num 4"},        {0x4C, "Num 5"},         {0x4D, "Num 6"},
    {0x4E, "Num +"},        {0x4F, "Num 1"},         {0x50, "Num 2"},
    {0x51, "Num 3"},        {0x52, "Num 0"},         {0x53, "Num Del"},
    {0x54, "Sys Req"},      {0x57, "F11"},           {0x58, "F12"},
    {0xE01C, "Num Enter"},  {0xE01D, "Right Ctrl"},  {0xE035, "Num /"},
    {0xE037, "Prnt Scrn"},  {0xE038, "Right Alt"},   {0xE045, "Num Lock"},
    {0xE046, "Break"},      {0xE047, "Home"},        {0xE048, "Up"},
    {0xE049, "Page Up"},    {0xE04B, "Left"},        {0xE04D, "Right"},
    {0xE04F, "End"},        {0xE050, "Down"},        {0xE051, "Page Down"},
    {0xE052, "Insert"},     {0xE053, "Delete"},      {0xE054, "<00>"},
    {0xE056, "Help"},       {0xE05B, "Left Windows"}, {0xE05C, "Right Windows"},
    {0xE05D, "Application"},
};

// The name of the key as UTF-16; empty when it has none.
std::u16string KeyNameOf(int32_t lParam) {
  uint16_t scan = static_cast<uint16_t>((lParam >> 16) & 0xFF);
  if (lParam & (1 << 24)) scan |= 0xE000;
  if (lParam & (1 << 25)) {
    // Left and right alike: the right Shift, Ctrl and Alt take the left ones' names.
    if (scan == 0x36) scan = 0x2A;
    if (scan == 0xE01D || scan == 0xE038) scan &= 0xFF;
  }
  for (const TKeyName& n : kKeyNames) {
    if (n.Scan == scan) {
      const std::string_view s(n.Name);
      return std::u16string(s.begin(), s.end());
    }
  }
  const TKeyRow* row = KeyCodeOfScanCode(scan) ? KeyRowOfKey(KeyCodeOfScanCode(scan)) : nullptr;
  if (!row) return {};
  const uint32_t ch = MapVirtualKey(row->Vk, MAPVK_VK_TO_CHAR) & 0xFFFF;
  if (ch <= 0x20) return {};
  return std::u16string(1, static_cast<char16_t>(ch));
}

}  // namespace

uint32_t KeyCodeOfVirtualKey(uint8_t vk) {
  const TKeyRow* r = KeyRowOfVk(vk);
  return r ? r->Key : 0;
}

uint8_t VirtualKeyOfKeyCode(uint32_t key, bool numLock) {
  const TKeyRow* r = KeyRowOfKey(key);
  if (!r) return 0;
  return (r->VkNoNum && !numLock) ? r->VkNoNum : r->Vk;
}

uint16_t ScanCodeOfKeyCode(uint32_t key) {
  const TKeyRow* r = KeyRowOfKey(key);
  return r ? r->Scan : 0;
}

uint32_t KeyCodeOfScanCode(uint16_t scan) {
  for (const TKeyRow& r : kKeys)
    if (r.Scan == scan) return r.Key;
  return 0;
}

uint32_t MapVirtualKeyEx(uint32_t code, uint32_t mapType, HKL layout) {
  switch (mapType) {
    case MAPVK_VK_TO_VSC:
    case MAPVK_VK_TO_VSC_EX: {
      if (code > 0xFF) return 0;
      const TKeyRow* r = KeyRowOfVk(static_cast<uint8_t>(code));
      if (!r) return 0;
      return mapType == MAPVK_VK_TO_VSC ? (r->Scan & 0xFFu) : r->Scan;
    }
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX: {
      if (code > 0xFFFF || (code > 0xFF && (code >> 8) != 0xE0)) return 0;
      const TKeyRow* r = KeyRowOfScan(static_cast<uint16_t>(code));
      if (!r) return 0;
      // A keypad scan code without the prefix names the key as the layout does (Num Lock off).
      const uint8_t vk = r->VkNoNum ? r->VkNoNum : r->Vk;
      return mapType == MAPVK_VSC_TO_VK ? NeutralVk(vk) : vk;
    }
    case MAPVK_VK_TO_CHAR: return detail::VirtualKeyCharacter(code, layout);
    default: return 0;
  }
}

uint32_t MapVirtualKey(uint32_t code, uint32_t mapType) {
  return MapVirtualKeyEx(code, mapType, GetKeyboardLayout());
}

int GetKeyNameTextW(int32_t lParam, char16_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const std::u16string name = KeyNameOf(lParam);
  const int n = std::min<int>(static_cast<int>(name.size()), size - 1);
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

int GetKeyNameTextA(int32_t lParam, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const std::string name = WideToMultiByte(GetACP(), KeyNameOf(lParam));
  const int n = std::min<int>(static_cast<int>(name.size()), size - 1);
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

}  // namespace qv
