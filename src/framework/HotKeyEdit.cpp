// The hot-key edit.
#include "framework/HotKeyEdit.h"

#include <array>

#include "framework/StandardControls.h"
#include "platform/keyboard/Keyboard.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv {

namespace {

// Turns key messages into a hot-key code and its text. WMCaptureKey decides what a press means and
// passes finished codes to SetHotKey, which filters them, clears secondStrokePending_ and
// refreshes the caption. A zero hotKeyCode_ stands both for no key and for modifiers being held,
// with the caption telling the two apart. KeyUp and WMKillFocus bring the caption back in line
// when modifiers are released or the focus goes.
constexpr uint8_t kHotKeyModifiers = ssShift | ssAlt | ssCtrl;

// Shift, Ctrl and Alt have consecutive virtual-key codes, so a range test covers the three.
bool IsModifierKey(uint16_t vk) { return vk >= VK_SHIFT && vk <= VK_MENU; }

// The keys that cannot be assigned.
bool IsUnassignableKey(uint8_t vk) {
  return vk == VK_CAPITAL || vk == VK_ESCAPE || vk == VK_NUMLOCK || vk == VK_SCROLL;
}

TShiftState HeldModifiers() {
  TShiftState shift = 0;
  if (win::GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
  if (win::GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  if (win::GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
  return shift;
}

// What the key types with the keys held now: true when that is one printable character.
bool TypesPrintableCharacter(uint16_t vk, LPARAM keyData) {
  std::array<uint8_t, 256> keys{};
  for (int k = 1; k < 256; ++k) {
    const int16_t state = win::GetKeyState(k);
    // ToUnicode expects the high bit for a key that is down and the low bit for a toggled one such
    // as Caps Lock.
    keys[static_cast<size_t>(k)] = static_cast<uint8_t>((state < 0 ? 0x80 : 0) | (state & 1));
  }
  char16_t typed[4] = {};
  const int n = ToUnicode(vk, static_cast<uint32_t>((keyData >> 16) & 0xFF), keys.data(), typed, 4, 0);
  // Control characters lie below 32, so Ctrl+A, which types character 1, doesn't count as
  // printable.
  return n == 1 && typed[0] >= 32;
}

}  // namespace

const TClassInfo& THotKey::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&THotKey::SupportsComplexHotKeys>("SupportsComplexHotKeys"),
  };
  static const TClassInfo info = ClassInfoOf<THotKey, TEdit>("THotKey", props);
  return info;
}

const TMessageTable& THotKey::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_KILLFOCUS, THotKey, WMKillFocus),
      QV_MESSAGE(win::WM_KEYDOWN, THotKey, WMCaptureKey),
      QV_MESSAGE(win::WM_SYSKEYDOWN, THotKey, WMCaptureKey),
      QV_MESSAGE(win::WM_SYSCHAR, THotKey, WMSysChar),
      QV_MESSAGE(win::WM_GETDLGCODE, THotKey, WMGetDlgCode),
  };
  static const TMessageTable table = MessageTableOf<TEdit>(entries);
  return table;
}

std::span<const TClassInfo* const> HotKeyEditClasses() {
  static const TClassInfo* const classes[] = {&THotKey::StaticClass()};
  return classes;
}

THotKey::THotKey(TComponent* owner) : TEdit(owner) {
  SetReadOnly(true);
  SetHotKey(0);
}

std::string THotKey::ShiftStateText(TShiftState shift) {
  std::string text;
  if (shift & ssCtrl) text += "Ctrl+";
  if (shift & ssShift) text += "Shift+";
  if (shift & ssAlt) text += "Alt+";
  return text;
}

void THotKey::ShowText(const std::string& text) {
  SetCaption(text);
  if (Parent()) SetSelStart(static_cast<int32_t>(text.size()));
}

void THotKey::SetHotKey(uint32_t code) {
  // Byte 1, the first stroke, is what gets tested: 0x1B04, Ctrl+Esc, becomes 0.
  hotKeyCode_ = IsUnassignableKey(static_cast<uint8_t>(code >> 8)) ? 0 : code;
  secondStrokePending_ = false;
  ShowText(hotKeyCode_ == 0 ? emptyText_ : HotKeyManager().HotKeyToText(hotKeyCode_));
}

void THotKey::SetEmptyText(std::string text) {
  // Compared before emptyText_ is replaced; a caption showing held modifiers differs from it and
  // is left alone.
  const bool shown = hotKeyCode_ == 0 && GetCaption() == emptyText_;
  emptyText_ = std::move(text);
  if (shown) ShowText(emptyText_);
}

void THotKey::WMCaptureKey(TMessageRecord& message) {
  message.Result = 0;
  auto vk = static_cast<uint16_t>(message.WParam & 0xFF);
  const TShiftState shift = KeyFlagsToShiftState(message.LParam) & kHotKeyModifiers;
  if (vk == VK_CLEAR && shift != ssAlt) vk = VK_NUMPAD5;
  if (secondStrokePending_) {
    if (IsModifierKey(vk)) return;
    // Ctrl+K followed by B gives 0x4B04 | 0x420000 = 0x424B04. Modifiers held during the second
    // stroke are not stored.
    SetHotKey(hotKeyCode_ | (uint32_t{vk} << 16));
    return;
  }
  if (IsModifierKey(vk)) {
    // Set directly, since SetHotKey(0) would show the empty text instead of the modifiers.
    hotKeyCode_ = 0;
    ShowText(ShiftStateText(shift));
    return;
  }
  const bool ctrlSpace = vk == VK_SPACE && shift == ssCtrl;
  if (!(shift & ssAlt) && !ctrlSpace && TypesPrintableCharacter(vk, message.LParam)) return;
  const uint32_t code = shift | (uint32_t{vk} << 8);
  if (!HotKeyManager().IsChordPrefix(code)) {
    SetHotKey(code);
  } else if (SupportsComplexHotKeys) {
    SetHotKey(code);
    ShowText(GetCaption() + ", ");
    // Set last, because SetHotKey clears the flag.
    secondStrokePending_ = true;
  } else {
    // A first stroke of a longer key can't stand alone, so without two-stroke support it counts as
    // no key.
    SetHotKey(0);
  }
}

void THotKey::KeyUp(uint16_t& key, TShiftState shift) {
  if (!secondStrokePending_ && IsModifierKey(key) && hotKeyCode_ == 0) {
    // The keyboard state is read afresh, so with Ctrl+Shift held, releasing Shift leaves "Ctrl+".
    const std::string held = ShiftStateText(HeldModifiers());
    ShowText(held.empty() ? emptyText_ : held);
  }
  TEdit::KeyUp(key, shift);
}

void THotKey::WMSysChar(TMessageRecord& message) { message.Result = 1; }

void THotKey::WMGetDlgCode(TMessageRecord& message) {
  // The inherited handler runs first so that its answer is kept and the Tab bit is added to it.
  Inherited(ClassMessages(), message);
  message.Result |= win::DLGC_WANTTAB;
}

void THotKey::WMKillFocus(TMessageRecord& message) {
  if (secondStrokePending_) hotKeyCode_ = 0;
  // Also replaces a leftover "Ctrl+" with the empty text and ends a pending second stroke.
  if (hotKeyCode_ == 0) SetHotKey(0);
  Inherited(ClassMessages(), message);
}

}  // namespace qv
