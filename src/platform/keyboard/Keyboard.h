// Keyboard layouts over XKB (libxkbcommon with the layouts of xkb-data).
//
// A layout is an XKB layout name with an optional variant, written "de" or "de(nodeadkeys)".
// Its 32-bit handle (HKL) carries the layout's language id in the low word, from our own
// table of XKB names (us 0x0409, gb 0x0809, de 0x0407, fr 0x040C, ru 0x0419, ...; 0 for a
// name the table lacks), and in the high word a number that tells layouts of one language
// apart (a slot in a process-wide table of the names seen, never reused).
//
// The installed layouts come from a source that the window layer installs (the X server's
// XKB group names); until then they come from the environment variable QV_KEYBOARD_LAYOUTS
// and else from the configured text (a setting), else "us". A name that XKB cannot compile
// is left out. The current layout is our own state: the first installed one until
// ActivateKeyboardLayout picks another.
//
// Keys are XKB key codes (8 to 255). A key code as VkKeyScanEx gives it has the key in its
// low byte and the modifiers in the high byte: 0x100 Shift, 0x600 Ctrl+Alt (the third
// level, AltGr), 0x700 both.
//
// Limits of the layout list text: at most kMaxLayoutEntries entries of at most
// kMaxLayoutNameLength characters each from [A-Za-z0-9_-]; anything else in an entry
// drops that entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

using HKL = uint32_t;

inline constexpr size_t kMaxLayoutEntries = 32;
inline constexpr size_t kMaxLayoutNameLength = 64;

struct TXkbLayoutName {
  std::string Layout;
  std::string Variant;  // empty: the layout's default
  bool operator==(const TXkbLayoutName&) const = default;
};

// "us, de(nodeadkeys),ru" -> {us}, {de, nodeadkeys}, {ru}. Entries are separated by commas,
// blanks around them are ignored, empty and malformed entries are dropped (see the limits).
std::vector<TXkbLayoutName> ParseLayoutList(std::string_view text);
// "de(nodeadkeys)" or "us".
std::string FormatLayoutName(const TXkbLayoutName& name);
// The layout's language id from our table: the variant's own entry when it has one, else the
// layout's; 0 for a layout the table lacks.
uint16_t LanguageOfXkbLayout(const TXkbLayoutName& name);

// Where the installed layouts come from (nullptr: the environment and the configured text).
using TLayoutListSource = std::function<std::string()>;
void SetLayoutListSource(TLayoutListSource source);
// The layout list setting as read at start-up; empty: none.
void SetConfiguredKeyboardLayouts(std::string text);
// The text the installed layouts are read from: the source's, else QV_KEYBOARD_LAYOUTS when
// set and not empty, else the configured text when not empty, else "us".
std::string InstalledLayoutsText();

// The installed layouts in the order listed (duplicates once). A layout's keymap is compiled
// the first time it is listed and kept.
std::vector<HKL> GetKeyboardLayoutList();
// The current layout: the activated one while it is installed, else the first installed.
HKL GetKeyboardLayout();
// Makes an installed layout current and returns the previous one; 0 (and no change) when
// the handle is not installed.
HKL ActivateKeyboardLayout(HKL layout);
// The name behind a handle; empty for an unknown handle.
TXkbLayoutName KeyboardLayoutName(HKL layout);
// The ANSI code page of the layout's language (1252 when the language has none).
uint32_t KeyboardLayoutCodePage(HKL layout);

// The key and modifiers that type the byte of the layout language's code page: main keys
// before keypad keys, lower levels before higher, lower key codes first. -1 when no key
// types it or the layout is unknown.
int16_t VkKeyScanEx(uint8_t ch, HKL layout);
// What the key gives in the layout with no modifier down but Shift (when shift is set): the
// keysym's character in the layout language's code page, in out. Returns the number of
// bytes written: 0 when the key gives no character there (a dead key, a character the code
// page lacks, an unknown key or layout), else 1.
int ToAsciiEx(uint32_t key, bool shift, HKL layout, uint8_t& out);
// The XKB name of the key ("AD06"); empty when unknown.
std::string KeyboardKeyName(HKL layout, uint32_t key);

}  // namespace qv
