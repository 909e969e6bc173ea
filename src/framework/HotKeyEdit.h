// The hot-key edit: a read-only edit that captures one key combination and shows its text.
//
// A key code is the hot-key manager's: byte 0 the shift state (Shift 1, Alt 2, Ctrl 4), byte 1
// the virtual key, byte 2 the virtual key of a second stroke (0 for one stroke); 0 is no key.
// The edit is in one of four states: no key (the empty text, "(None)" unless set otherwise),
// modifiers held (their names, "Ctrl+Shift+"), a captured key (the manager's text for it), and,
// with SupportsComplexHotKeys, a first stroke of a two-stroke key waiting for its second (its
// text and ", "), which ends with the next key that is not a modifier or with the loss of the
// focus (the key is dropped then).
//
// Key presses never reach the edit below: Shift, Ctrl and Alt alone show the modifiers held;
// a key that types one printable character without Alt is ignored (letters, digits and
// punctuation, plain or with Shift), except Ctrl+Space; Caps Lock, Esc, Num Lock and Scroll
// Lock make the value no key; the numeric pad's Clear key counts as its 5 unless Alt alone is
// held. Releasing a modifier while no key is captured shows the modifiers still held. Alt
// characters (WM_SYSCHAR) are swallowed, so they neither beep nor open a menu, and Tab is
// wanted, so it can be captured.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "framework/EditControls.h"

namespace qv {

class THotKey : public TEdit {
  QV_PUBLISHED(THotKey)
  QV_MESSAGES(THotKey)

 public:
  explicit THotKey(TComponent* owner);

  uint32_t HotKeyCode() const { return hotKeyCode_; }
  // Shows a key (a dialog showing a command's current key): Caps Lock, Esc, Num Lock and
  // Scroll Lock as the first stroke make it no key; the text is the empty text for no key,
  // else the manager's; nothing is pending afterwards; with a parent the caret goes to the end.
  void SetHotKey(uint32_t code);
  bool SecondStrokePending() const { return secondStrokePending_; }
  const std::string& EmptyText() const { return emptyText_; }
  // The text shown for no key (the current text changes with it when no key is shown).
  void SetEmptyText(std::string text);
  bool SupportsComplexHotKeys = true;

  // "Ctrl+", "Shift+", "Alt+" in that order, each for a modifier held; "" for none.
  static std::string ShiftStateText(TShiftState shift);

 protected:
  void KeyUp(uint16_t& key, TShiftState shift) override;
  // WM_KEYDOWN and WM_SYSKEYDOWN: the key is captured and goes no further.
  void WMCaptureKey(TMessageRecord& message);
  void WMSysChar(TMessageRecord& message);
  void WMGetDlgCode(TMessageRecord& message);
  void WMKillFocus(TMessageRecord& message);

 private:
  // A text of the edit's own, the caret after it.
  void ShowText(const std::string& text);

  bool secondStrokePending_ = false;
  uint32_t hotKeyCode_ = 0;
  std::string emptyText_ = "(None)";
};

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> HotKeyEditClasses();

}  // namespace qv
