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
// Virtual keys and scan codes. Every layout puts the virtual keys on the keys of the US layout
// (VK_Y is the key right of T, whatever it types): one table maps a virtual key to its XKB key
// code and to its PC scan code, and back. A scan code of an extended key (the cursor block,
// the right Ctrl and Alt, the keypad's Enter and "/", Num Lock) carries the 0xE0 prefix in its
// high byte (0xE01D is the right Ctrl).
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

#include "platform/keyboard/VirtualKeys.h"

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
// Told of ActivateKeyboardLayout making another installed layout current, with its index in
// the installed list (the display backend locks its keyboard group to it); nullptr: none.
using TLayoutActivatedHook = std::function<void(size_t index)>;
void SetLayoutActivatedHook(TLayoutActivatedHook hook);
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
// The window system switched the keyboard to the installed layout at this index (the user
// pressed the display's layout switch, or the display was on it when the program started): it
// becomes current without telling the activation hook, and a waiting dead key is forgotten
// when the layout changes. Returns the layout's handle; 0 (and no change) for an index past
// the installed list.
HKL FollowSystemKeyboardLayout(size_t index);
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

// ---- The key table ------------------------------------------------------------------------

// The key of a virtual key (VK_SHIFT, VK_CONTROL and VK_MENU name the left ones; the keypad's
// digits their keypad keys, VK_HOME and the other cursor keys the cursor block); 0 for none.
uint32_t KeyCodeOfVirtualKey(uint8_t vk);
// The virtual key of a key: left and right Shift, Ctrl and Alt apart; a keypad key gives its
// digit or VK_DECIMAL with numLock, else its cursor key (VK_HOME ... VK_DELETE, VK_CLEAR for 5).
// 0 for a key the table lacks.
uint8_t VirtualKeyOfKeyCode(uint32_t key, bool numLock);
// The scan code of a key (0xE0 prefix for an extended key); 0 for none.
uint16_t ScanCodeOfKeyCode(uint32_t key);
// The key of a scan code (with its 0xE0 prefix when extended); 0 for none.
uint32_t KeyCodeOfScanCode(uint16_t scan);

// Translations between virtual keys, scan codes and characters by mode:
// MAPVK_VK_TO_VSC: the scan code without the extended prefix (left keys for VK_SHIFT,
//   VK_CONTROL, VK_MENU); MAPVK_VK_TO_VSC_EX: with it;
// MAPVK_VSC_TO_VK: a scan code (0xE0 prefix allowed) to a virtual key that does not tell left
//   from right; MAPVK_VSC_TO_VK_EX: one that does;
// MAPVK_VK_TO_CHAR: the character the key types without modifiers in the layout, letters in
//   upper case, a dead key's spacing accent with bit 31 set.
// 0 for anything unknown.
uint32_t MapVirtualKeyEx(uint32_t code, uint32_t mapType, HKL layout);
uint32_t MapVirtualKey(uint32_t code, uint32_t mapType);  // the current layout

// The name of the key that a key message's lParam names (scan code in bits 16-23, the
// extended bit 24; with bit 25 left and right Shift, Ctrl and Alt share one name): the US
// names ("Right Ctrl", "Num 7", "Page Up", ...), for a key that types a character that
// character as MAPVK_VK_TO_CHAR gives it in the current layout. At most size - 1 characters
// and a terminating zero are written; returns the characters written (0: no name).
int GetKeyNameTextW(int32_t lParam, char16_t* buffer, int size);
int GetKeyNameTextA(int32_t lParam, char* buffer, int size);  // in the system code page

// What the virtual key types in the layout with the modifiers of keyState (256 bytes indexed
// by virtual key; bit 0x80: down, bit 0x01 of VK_CAPITAL and VK_NUMLOCK: toggled on). Shift
// and Caps Lock pick the level as the layout says; Ctrl with Alt is the third level (AltGr),
// and a key that has none types nothing then; Ctrl alone types control characters (a letter
// key 1 to 26, "[" Esc, "\" 0x1C, "]" 0x1D, Enter 0x0A, Backspace 0x7F; with Shift "2" NUL,
// "6" 0x1E, "-" 0x1F) and nothing for other keys; Alt alone does not change the character.
// The key's character comes from its keysym (Delete types none). A dead key writes its
// spacing accent and returns -1; the accent then waits for the next key: a character it
// combines with becomes the combined character, space the accent alone, anything else gives
// the accent followed by the character (2), a key without a character leaves it waiting.
// scanCode bit 15 means a key release: nothing is typed (0). Returns the number of UTF-16
// units written (at most size). flags is not used.
int ToUnicodeEx(uint32_t vk, uint32_t scanCode, const uint8_t* keyState, char16_t* buffer,
                int size, uint32_t flags, HKL layout);
int ToUnicode(uint32_t vk, uint32_t scanCode, const uint8_t* keyState, char16_t* buffer,
              int size, uint32_t flags);  // the current layout
// Forgets a waiting dead key (the layout changed, the window lost the focus).
void ResetDeadKey();

}  // namespace qv
