// The X11 backend's key table: the virtual key a keysym stands for (the keysym Xlib gives for a
// key code's first level, so a remapped key code still names its key), and a keysym's
// character for a display without an input method.
#pragma once

#include <cstdint>
#include <string>

namespace qv::win {

// 0 for a keysym the table lacks (its text still arrives as characters).
uint8_t VirtualKeyOfKeysym(uint32_t keysym);
// The keypad's keysyms (their key code decides digit or cursor key with Num Lock).
bool IsKeypadKeysym(uint32_t keysym);
// The character a keysym types (Latin-1 keysyms, Unicode keysyms, the keypad's digits and
// operators, Backspace, Tab, Enter, Escape); 0 for none.
char32_t CharacterOfKeysym(uint32_t keysym);
// A code point as UTF-16 (two units outside the basic plane; nothing for a surrogate or a
// value past U+10FFFF).
std::u16string Utf16OfCodePoint(char32_t c);
// UTF-8 bytes as UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf16OfUtf8(const char* bytes, size_t length);

}  // namespace qv::win
