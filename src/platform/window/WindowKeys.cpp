// The keyboard: key state tables, key events and their messages, characters made of key
// messages, hot keys.
#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "platform/keyboard/Keyboard.h"
#include "platform/window/HeldModifiers.h"
#include "platform/window/WindowInternal.h"

namespace qv::win {

using namespace detail;

namespace {

using TKeyTable = std::array<uint8_t, 256>;

// The keys as the events arrive.
TKeyTable& AsyncKeys() {
  static TKeyTable table{};
  return table;
}

// The keys as of the last input message this thread took from its queue.
TKeyTable& SyncKeys() {
  thread_local TKeyTable table{};
  return table;
}

struct THotKey {
  HWND Window;
  int Id = 0;
  UINT Modifiers = 0;
  UINT Vk = 0;
};

std::mutex& HotKeyLock() {
  static std::mutex lock;
  return lock;
}
std::vector<THotKey>& HotKeys() {
  static std::vector<THotKey> keys;
  return keys;
}

bool KeyDownIn(const TKeyTable& t, uint8_t vk) { return (t[vk] & 0x80) != 0; }

// The key that stands for either side of a modifier; the key itself otherwise.
uint8_t NeutralKey(uint8_t vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// A key goes down or up in a table: the neutral key follows both sides, a fresh press of a
// lock key toggles it.
void ApplyKey(TKeyTable& t, uint8_t vk, bool down) {
  const bool wasDown = KeyDownIn(t, vk);
  if (down) {
    if (!wasDown && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) t[vk] ^= 1;
    t[vk] |= 0x80;
  } else {
    t[vk] &= static_cast<uint8_t>(~0x80);
  }
  const uint8_t neutral = NeutralKey(vk);
  if (neutral != vk) {
    const uint8_t left = neutral == VK_SHIFT ? VK_LSHIFT : neutral == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
    const bool either = KeyDownIn(t, left) || KeyDownIn(t, static_cast<uint8_t>(left + 1));
    t[neutral] = static_cast<uint8_t>((t[neutral] & 1) | (either ? 0x80 : 0));
  }
}

UINT HeldModifiers(const TKeyTable& t) {
  return (KeyDownIn(t, VK_MENU) ? MOD_ALT : 0) | (KeyDownIn(t, VK_CONTROL) ? MOD_CONTROL : 0) |
         (KeyDownIn(t, VK_SHIFT) ? MOD_SHIFT : 0) |
         (KeyDownIn(t, VK_LWIN) || KeyDownIn(t, VK_RWIN) ? MOD_WIN : 0);
}

// A hot key for the key pressed with the held modifiers: its WM_HOTKEY is posted. True when
// one took the key.
bool PostHotKey(uint8_t vk, bool repeat) {
  const UINT held = HeldModifiers(AsyncKeys());
  THotKey hit;
  {
    std::lock_guard lock(HotKeyLock());
    auto& keys = HotKeys();
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [](const THotKey& h) { return h.Window && !Find(h.Window); }),
               keys.end());
    auto it = std::find_if(keys.begin(), keys.end(), [&](const THotKey& h) {
      return h.Vk == vk && (h.Modifiers & 0xF) == held;
    });
    if (it == keys.end()) return false;
    if (repeat && (it->Modifiers & MOD_NOREPEAT)) return true;
    hit = *it;
  }
  PostMessageW(hit.Window, WM_HOTKEY, static_cast<WPARAM>(hit.Id),
               static_cast<LPARAM>(held | (static_cast<uint32_t>(vk) << 16)));
  return true;
}

// The default window procedure asks whether a key is down (Shift with F10).
bool KeyDownForDefaults(int vk) { return GetKeyState(vk) < 0; }

bool MakesCharacters(UINT msg) {
  return msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
}

// The characters the backend made for the key message last taken from the queue (an input
// method's), which TranslateMessage posts in place of the layout's.
struct TTakenKeyText {
  bool Valid = false;
  MSG Msg;
  std::u16string Text;
};
TTakenKeyText& TakenKeyText() {
  thread_local TTakenKeyText taken;
  return taken;
}

void QueueKey(uint32_t keyCode, bool down, const std::u16string* text);

}  // namespace

namespace detail {

bool CookKey(TInputEvent& e) {
  if (e.Kind == TInputEvent::TKind::Layout) {
    // The layout itself becomes current when the event is taken (KeyStateTaken).
    const std::vector<HKL> layouts = GetKeyboardLayoutList();
    if (e.LayoutIndex >= layouts.size() || layouts[e.LayoutIndex] == GetKeyboardLayout()) return false;
    e.Msg.lParam = static_cast<LPARAM>(layouts[e.LayoutIndex]);
    e.Msg.hwnd = GetFocus() ? GetFocus() : GetActiveWindow();
    return static_cast<bool>(e.Msg.hwnd);
  }
  HWND target = GetFocus();
  if (!target) {
    // No focus: the active window takes every key as a system key.
    target = GetActiveWindow();
    if (e.Msg.message == WM_KEYDOWN) e.Msg.message = WM_SYSKEYDOWN;
    if (e.Msg.message == WM_KEYUP) e.Msg.message = WM_SYSKEYUP;
  }
  // A window under a modal box is disabled with its whole top level: a key never reaches it
  // (the focus may still lie there while the box is being shown).
  for (HWND top = target; top; top = GetAncestorParent(top)) {
    if (!IsWindowEnabled(top)) return false;
  }
  e.Msg.hwnd = target;
  return static_cast<bool>(target);
}

void KeyStateTaken(const TInputEvent& e) {
  if (e.Kind == TInputEvent::TKind::Layout) FollowSystemKeyboardLayout(e.LayoutIndex);
  if (e.Kind == TInputEvent::TKind::Key || e.Kind == TInputEvent::TKind::MouseButton) {
    ApplyKey(SyncKeys(), e.Vk, e.Down);
  }
  if (e.Kind == TInputEvent::TKind::Key && e.Down) {
    TTakenKeyText& taken = TakenKeyText();
    taken.Valid = e.HasText;
    taken.Msg = e.Msg;
    taken.Text = e.Text;
  }
}

void MouseButtonArrived(uint8_t button, bool down) { ApplyKey(AsyncKeys(), button, down); }

WPARAM MouseKeyFlags() {
  const TKeyTable& t = AsyncKeys();
  WPARAM flags = 0;
  if (KeyDownIn(t, VK_LBUTTON)) flags |= MK_LBUTTON;
  if (KeyDownIn(t, VK_RBUTTON)) flags |= MK_RBUTTON;
  if (KeyDownIn(t, VK_SHIFT)) flags |= MK_SHIFT;
  if (KeyDownIn(t, VK_CONTROL)) flags |= MK_CONTROL;
  if (KeyDownIn(t, VK_MBUTTON)) flags |= MK_MBUTTON;
  if (KeyDownIn(t, VK_XBUTTON1)) flags |= MK_XBUTTON1;
  if (KeyDownIn(t, VK_XBUTTON2)) flags |= MK_XBUTTON2;
  return flags;
}

void HotKeysOfWindowGone(HWND wnd) {
  std::vector<THotKey> gone;
  {
    std::lock_guard lock(HotKeyLock());
    auto& keys = HotKeys();
    for (const THotKey& h : keys)
      if (h.Window == wnd) gone.push_back(h);
    keys.erase(std::remove_if(keys.begin(), keys.end(), [&](const THotKey& h) { return h.Window == wnd; }),
               keys.end());
  }
  for (const THotKey& h : gone) WindowBackend().GrabHotKey(static_cast<uint8_t>(h.Vk), h.Modifiers & 0xF, false);
}

void ResetKeys() {
  SetKeyDownQuery(KeyDownForDefaults);
  AsyncKeys().fill(0);
  SyncKeys().fill(0);
  ResetDeadKey();
  std::lock_guard lock(HotKeyLock());
  HotKeys().clear();
}

}  // namespace detail

void InputKey(uint32_t keyCode, bool down) { QueueKey(keyCode, down, nullptr); }

void InputKeyText(uint32_t keyCode, bool down, std::u16string_view text) {
  const std::u16string copy(text);
  QueueKey(keyCode, down, &copy);
}

void InputText(std::u16string_view text) {
  SetKeyDownQuery(KeyDownForDefaults);
  for (char16_t unit : text) {
    TInputEvent e;
    e.Kind = TInputEvent::TKind::Char;
    e.Msg.message = WM_CHAR;
    e.Msg.wParam = unit;
    e.Msg.lParam = 1;
    e.Msg.pt = CursorPoint();
    QueueInput(std::move(e));
  }
}

void InputKeyboardLayout(size_t index) {
  TInputEvent e;
  e.Kind = TInputEvent::TKind::Layout;
  e.LayoutIndex = index;
  e.Msg.message = WM_INPUTLANGCHANGEREQUEST;
  e.Msg.pt = CursorPoint();
  QueueInput(std::move(e));
}

void InputLockState(bool capsLock, bool numLock, bool scrollLock) {
  for (TKeyTable* t : {&AsyncKeys(), &SyncKeys()}) {
    (*t)[VK_CAPITAL] = static_cast<uint8_t>(((*t)[VK_CAPITAL] & 0x80) | (capsLock ? 1 : 0));
    (*t)[VK_NUMLOCK] = static_cast<uint8_t>(((*t)[VK_NUMLOCK] & 0x80) | (numLock ? 1 : 0));
    (*t)[VK_SCROLL] = static_cast<uint8_t>(((*t)[VK_SCROLL] & 0x80) | (scrollLock ? 1 : 0));
  }
}

void InputHeldModifiers(bool shift, bool control, bool alt, bool winKey) {
  const struct {
    bool Held;
    uint8_t Left;
  } sides[] = {{shift, VK_LSHIFT}, {control, VK_LCONTROL}, {alt, VK_LMENU}, {winKey, VK_LWIN}};
  TKeyTable& now = AsyncKeys();
  for (const auto& side : sides) {
    if (side.Held) continue;
    for (const uint8_t vk : {side.Left, static_cast<uint8_t>(side.Left + 1)}) {
      // Down here, up on the display: its release was never queued, so no message still in the
      // queue will set the state the messages see either.
      if (!KeyDownIn(now, vk)) continue;
      ApplyKey(now, vk, false);
      ApplyKey(SyncKeys(), vk, false);
    }
  }
}

void SetCapsLockState(bool on) {
  WindowBackend().SetCapsLock(on);
  const TKeyTable& keys = SyncKeys();
  InputLockState(on, (keys[VK_NUMLOCK] & 1) != 0, (keys[VK_SCROLL] & 1) != 0);
}

namespace {

void QueueKey(uint32_t keyCode, bool down, const std::u16string* text) {
  SetKeyDownQuery(KeyDownForDefaults);
  TKeyTable& keys = AsyncKeys();
  const uint8_t vk = VirtualKeyOfKeyCode(keyCode, (keys[VK_NUMLOCK] & 1) != 0);
  if (!vk) return;
  const uint16_t scan = ScanCodeOfKeyCode(keyCode);
  const bool wasDown = KeyDownIn(keys, vk);
  const bool altBefore = KeyDownIn(keys, VK_MENU);
  ApplyKey(keys, vk, down);
  if (down && PostHotKey(vk, wasDown)) return;
  const bool alt = KeyDownIn(keys, VK_MENU);
  const bool ctrl = KeyDownIn(keys, VK_CONTROL);
  // Alt without Ctrl makes system keys (a release: Alt held before it, so the release of Alt
  // itself is one); F10 always does.
  const bool sys = vk == VK_F10 || (!ctrl && (down ? alt : altBefore));
  const uint32_t lParam = 1u | (static_cast<uint32_t>(scan & 0xFF) << 16) |
                          ((scan & 0xFF00) ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) |
                          ((!down || wasDown) ? 1u << 30 : 0) | (down ? 0 : 1u << 31);
  TInputEvent e;
  e.Kind = TInputEvent::TKind::Key;
  e.Vk = vk;
  e.Down = down;
  e.Msg.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  e.Msg.wParam = NeutralKey(vk);
  e.Msg.lParam = static_cast<LPARAM>(lParam);
  e.Msg.pt = CursorPoint();
  if (text) {
    e.HasText = true;
    e.Text = *text;
  }
  QueueInput(std::move(e));
}

}  // namespace

int16_t GetKeyState(int vk) {
  if (vk < 0 || vk > 0xFF) return 0;
  const uint8_t v = SyncKeys()[static_cast<size_t>(vk)];
  return static_cast<int16_t>(((v & 0x80) ? 0xFF80 : 0) | (v & 1));
}

int16_t GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 0xFF) return 0;
  return (AsyncKeys()[static_cast<size_t>(vk)] & 0x80) ? static_cast<int16_t>(0x8000) : 0;
}

bool TranslateMessage(const MSG& msg) {
  if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) return true;
  if (!MakesCharacters(msg.message)) return false;
  const bool sys = msg.message == WM_SYSKEYDOWN;
  const TTakenKeyText& taken = TakenKeyText();
  if (taken.Valid && taken.Msg.message == msg.message && taken.Msg.wParam == msg.wParam &&
      taken.Msg.lParam == msg.lParam && taken.Msg.time == msg.time) {
    for (char16_t unit : taken.Text) PostMessageW(msg.hwnd, sys ? WM_SYSCHAR : WM_CHAR, unit, msg.lParam);
    return true;
  }
  const uint32_t scan = static_cast<uint32_t>(msg.lParam >> 16) & 0xFF;
  char16_t units[8];
  const int n = ToUnicode(static_cast<uint32_t>(msg.wParam & 0xFF), scan, SyncKeys().data(), units, 8, 0);
  if (n < 0) {
    PostMessageW(msg.hwnd, sys ? WM_SYSDEADCHAR : WM_DEADCHAR, units[0], msg.lParam);
  }
  for (int i = 0; i < n; ++i) PostMessageW(msg.hwnd, sys ? WM_SYSCHAR : WM_CHAR, units[i], msg.lParam);
  return true;
}

bool RegisterHotKey(HWND wnd, int id, UINT modifiers, UINT vk) {
  if (vk == 0 || vk > 0xFF) return false;
  if (wnd) {
    auto w = Find(wnd);
    if (!w || w->Queue != CurrentQueue()) return false;
  }
  std::lock_guard lock(HotKeyLock());
  auto& keys = HotKeys();
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [](const THotKey& h) { return h.Window && !Find(h.Window); }),
             keys.end());
  // Keys already registered are refused whoever holds them, the same window and id included:
  // two holders of one id would otherwise give the key up for each other.
  for (const THotKey& h : keys)
    if (h.Vk == vk && (h.Modifiers & 0xF) == (modifiers & 0xF)) return false;
  // The same window and id with another key: the earlier key is given up.
  for (const THotKey& h : keys)
    if (h.Window == wnd && h.Id == id)
      WindowBackend().GrabHotKey(static_cast<uint8_t>(h.Vk), h.Modifiers & 0xF, false);
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [&](const THotKey& h) { return h.Window == wnd && h.Id == id; }),
             keys.end());
  keys.push_back({wnd, id, modifiers, vk});
  WindowBackend().GrabHotKey(static_cast<uint8_t>(vk), modifiers & 0xF, true);
  return true;
}

bool UnregisterHotKey(HWND wnd, int id) {
  std::lock_guard lock(HotKeyLock());
  auto& keys = HotKeys();
  const size_t before = keys.size();
  for (const THotKey& h : keys) {
    if (h.Window == wnd && h.Id == id) WindowBackend().GrabHotKey(static_cast<uint8_t>(h.Vk), h.Modifiers & 0xF, false);
  }
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [&](const THotKey& h) { return h.Window == wnd && h.Id == id; }),
             keys.end());
  return keys.size() != before;
}

}  // namespace qv::win
