// The input queue: events from the backend wait here until the message loop reads them; the
// window each goes to is found then.
#include <algorithm>
#include <cstdlib>

#include "platform/keyboard/Keyboard.h"
#include "platform/window/MdiInternal.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowMetrics.h"

namespace qv::win {

using namespace detail;

namespace {

bool InputPassesFilter(const MSG& m, HWND wnd, UINT first, UINT last) {
  if (wnd && m.hwnd != wnd) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// The event's index in the queue; npos when it left meanwhile.
size_t InputIndexOf(const TQueue& q, uint64_t serial) {
  for (size_t i = 0; i < q.Input.size(); ++i)
    if (q.Input[i].Serial == serial) return i;
  return static_cast<size_t>(-1);
}

LPARAM MousePointParam(TPoint p) {
  return static_cast<LPARAM>((static_cast<uint32_t>(p.X) & 0xFFFF) |
                             ((static_cast<uint32_t>(p.Y) & 0xFFFF) << 16));
}

// WM_SETCURSOR's lParam: the hit code and the mouse message.
LPARAM HitAndMessage(LRESULT hit, UINT msg) {
  return static_cast<LPARAM>(static_cast<uint16_t>(hit) | (static_cast<uint32_t>(msg & 0xFFFF) << 16));
}

struct TMouseButtonMessages {
  UINT Down, Up, DblClk;
};

TMouseButtonMessages MouseButtonMessages(uint8_t button) {
  switch (button) {
    case VK_LBUTTON: return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
    case VK_RBUTTON: return {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK};
    case VK_MBUTTON: return {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK};
    default: return {WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK};
  }
}

// WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN ... for their client messages.
UINT NonClientMouseMessage(UINT msg) {
  return msg == WM_MOUSEMOVE ? WM_NCMOUSEMOVE : msg - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN;
}

// The last button press, for double clicks.
struct TClickMemory {
  bool Valid = false;
  uint8_t Button = 0;
  HWND Window;
  LRESULT Hit = 0;
  uint32_t Time = 0;
  TPoint Pt;
};

TClickMemory& LastClick() {
  thread_local TClickMemory memory;
  return memory;
}

// A press of the same button on the same window and part of it, within the double-click
// time and rectangle of the last press, is a double click when the window's class asks for
// them (the frame always does); it starts afresh, so a third press is a single one again.
bool IsDoubleClickPress(const TInputEvent& e, HWND target, LRESULT hit) {
  TClickMemory& last = LastClick();
  const bool wanted = hit != HTCLIENT || (GetClassLongPtr(target, GCL_STYLE) & CS_DBLCLKS) != 0;
  const int32_t halfX = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
  const int32_t halfY = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  const bool near = last.Valid && last.Button == e.Vk && last.Window == target && last.Hit == hit &&
                    e.Msg.time - last.Time < GetDoubleClickTime() &&
                    std::abs(e.Msg.pt.X - last.Pt.X) < halfX && std::abs(e.Msg.pt.Y - last.Pt.Y) < halfY;
  if (wanted && near) {
    last.Valid = false;
    return true;
  }
  last = {true, e.Vk, target, hit, e.Msg.time, e.Msg.pt};
  return false;
}

bool PointInside(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// The window under the screen point among the windows of the list (z-order) and their
// descendants, with its hit code: children before their parent where the point lies in the
// parent's client area; hidden windows and those that answer HTTRANSPARENT passed over; a
// disabled child passed over (its parent's turn); a disabled top-level window answers HTERROR.
bool HitInList(const std::vector<HWND>& list, bool topLevel, TPoint pt, HWND& out, LRESULT& hit) {
  const std::vector<HWND> windows = list;  // handlers may reorder the list
  for (HWND h : windows) {
    auto w = Find(h);
    if (!w || !(w->Style & WS_VISIBLE) || w->Queue != CurrentQueue()) continue;
    TRect r;
    if (!GetWindowRect(h, r) || !PointInside(r, pt)) continue;
    if (w->Style & WS_DISABLED) {
      if (!topLevel) continue;
      out = h;
      hit = HTERROR;
      return true;
    }
    TRect client;
    TPoint origin{0, 0};
    GetClientRect(h, client);
    ClientToScreen(h, origin);
    const TRect screenClient{origin.X, origin.Y, origin.X + client.Right, origin.Y + client.Bottom};
    if (PointInside(screenClient, pt) && HitInList(w->Children, false, pt, out, hit)) return true;
    const LRESULT answer = SendMessageW(h, WM_NCHITTEST, 0, MousePointParam(pt));
    if (answer == HTTRANSPARENT || !IsWindow(h)) continue;
    out = h;
    hit = answer;
    return true;
  }
  return false;
}

bool WindowUnderPoint(TPoint pt, HWND& out, LRESULT& hit) {
  return HitInList(TopLevels(), true, pt, out, hit);
}

}  // namespace

namespace detail {

void QueueInput(TInputEvent e) {
  auto q = CurrentQueue();
  if (q->Input.size() >= kInputEventLimit) return;
  e.Serial = ++q->InputSerial;
  e.Msg.time = WindowBackend().Now();
  q->Input.push_back(std::move(e));
}

bool InputWaiting(const TQueue& q) { return !q.Input.empty(); }

bool PeekInput(const std::shared_ptr<TQueue>& q, MSG& out, HWND wnd, UINT first, UINT last,
               bool removing, bool unicode) {
  for (size_t i = 0; i < q->Input.size(); ++i) {
    if (!q->Input[i].Cooked) {
      // Finding the window sends messages (hit tests, activation), whose handlers may read the
      // queue themselves: work on a copy and look the event up again afterwards.
      TInputEvent e = q->Input[i];
      const bool goes = e.Kind == TInputEvent::TKind::Key || e.Kind == TInputEvent::TKind::Char ||
                                e.Kind == TInputEvent::TKind::Layout
                            ? CookKey(e)
                             : CookMouse(e);
      e.Cooked = true;
      const size_t at = InputIndexOf(*q, e.Serial);
      if (at == static_cast<size_t>(-1)) {
        i = static_cast<size_t>(-1);  // taken meanwhile: start again
        continue;
      }
      if (!goes) {
        KeyStateTaken(e);
        q->Input.erase(q->Input.begin() + static_cast<ptrdiff_t>(at));
        i = static_cast<size_t>(-1);
        continue;
      }
      q->Input[at] = e;
      i = at;
    }
    const TInputEvent& e = q->Input[i];
    if (!Find(e.Msg.hwnd)) {
      // Its window went away after it was found.
      KeyStateTaken(e);
      q->Input.erase(q->Input.begin() + static_cast<ptrdiff_t>(i));
      i = static_cast<size_t>(-1);
      continue;
    }
    if (!InputPassesFilter(e.Msg, wnd, first, last)) continue;
    out = e.Msg;
    bool keep = false;
    if (!unicode && (out.message == WM_CHAR || out.message == WM_SYSCHAR ||
                     out.message == WM_DEADCHAR || out.message == WM_SYSDEADCHAR))
      keep = CharParamForAnsiReader(out.wParam, q->Input[i].TrailByte, removing);
    if (removing && !keep) {
      KeyStateTaken(e);
      q->Input.erase(q->Input.begin() + static_cast<ptrdiff_t>(i));
    }
    q->Last = out;
    return true;
  }
  return false;
}

bool CookMouse(TInputEvent& e) {
  const TPoint pt = e.Msg.pt;
  if (e.Kind == TInputEvent::TKind::MouseWheel) {
    e.Msg.hwnd = GetFocus() ? GetFocus() : GetActiveWindow();
    return static_cast<bool>(e.Msg.hwnd);
  }
  const TMouseButtonMessages bm = MouseButtonMessages(e.Vk);
  UINT msg = e.Kind == TInputEvent::TKind::MouseMove ? WM_MOUSEMOVE : (e.Down ? bm.Down : bm.Up);
  WPARAM wp = e.Msg.wParam;
  const WPARAM xButton = e.Vk == VK_XBUTTON1 ? 1 : e.Vk == VK_XBUTTON2 ? 2 : 0;
  const bool press = e.Kind == TInputEvent::TKind::MouseButton && e.Down;

  // The capture window takes everything, in its client coordinates.
  if (const HWND capture = GetCapture()) {
    if (press && IsDoubleClickPress(e, capture, HTCLIENT)) msg = bm.DblClk;
    TPoint c = pt;
    ScreenToClient(capture, c);
    e.Msg.hwnd = capture;
    e.Msg.message = msg;
    e.Msg.wParam = wp | (xButton << 16);
    e.Msg.lParam = MousePointParam(c);
    return true;
  }
  HWND target;
  LRESULT hit = HTNOWHERE;
  if (!WindowUnderPoint(pt, target, hit)) return false;
  if (hit == HTERROR) {
    // A disabled window: its input goes nowhere; the cursor message tells of the attempt.
    SendMessageW(target, WM_SETCURSOR, static_cast<WPARAM>(target.Value), HitAndMessage(hit, msg));
    return false;
  }
  if (press && IsDoubleClickPress(e, target, hit)) msg = bm.DblClk;
  if (press) {
    HWND top = target;
    while (GetAncestorParent(top)) top = GetAncestorParent(top);
    if (top != GetActiveWindow()) {
      if (ClickActivate(top, target, static_cast<UINT>(hit), msg)) return false;
    } else if (MdiClickActivate(top, target, static_cast<UINT>(hit), msg)) {
      return false;  // an MDI child not active yet ate the click
    }
    if (!IsWindow(target)) return false;
  }
  SendMessageW(target, WM_SETCURSOR, static_cast<WPARAM>(target.Value), HitAndMessage(hit, msg));
  if (!IsWindow(target)) return false;
  e.Msg.hwnd = target;
  if (hit == HTCLIENT) {
    TPoint c = pt;
    ScreenToClient(target, c);
    e.Msg.message = msg;
    e.Msg.wParam = wp | (xButton << 16);
    e.Msg.lParam = MousePointParam(c);
  } else {
    e.Msg.message = NonClientMouseMessage(msg);
    e.Msg.wParam = static_cast<WPARAM>(static_cast<uint16_t>(hit)) | (xButton << 16);
    e.Msg.lParam = MousePointParam(pt);
  }
  return true;
}

void ResetInput() {
  ResetKeys();
  LastClick() = TClickMemory();
}

}  // namespace detail

void InputMouseMove(TPoint screen) {
  TRect clip;
  GetClipCursor(clip);
  screen.X = std::clamp(screen.X, clip.Left, std::max(clip.Left, clip.Right - 1));
  screen.Y = std::clamp(screen.Y, clip.Top, std::max(clip.Top, clip.Bottom - 1));
  CursorPoint() = screen;
  auto q = CurrentQueue();
  // Moves not yet read join into one.
  if (!q->Input.empty() && q->Input.back().Kind == TInputEvent::TKind::MouseMove &&
      !q->Input.back().Cooked) {
    TInputEvent& last = q->Input.back();
    last.Msg.pt = screen;
    last.Msg.wParam = MouseKeyFlags();
    last.Msg.time = WindowBackend().Now();
    return;
  }
  TInputEvent e;
  e.Kind = TInputEvent::TKind::MouseMove;
  e.Msg.pt = screen;
  e.Msg.wParam = MouseKeyFlags();
  QueueInput(std::move(e));
}

void InputMouseButton(uint8_t button, bool down) {
  if (button != VK_LBUTTON && button != VK_RBUTTON && button != VK_MBUTTON &&
      button != VK_XBUTTON1 && button != VK_XBUTTON2) {
    return;
  }
  MouseButtonArrived(button, down);
  TInputEvent e;
  e.Kind = TInputEvent::TKind::MouseButton;
  e.Vk = button;
  e.Down = down;
  e.Msg.pt = CursorPoint();
  e.Msg.wParam = MouseKeyFlags();
  QueueInput(std::move(e));
}

void InputMouseWheel(int32_t delta) {
  delta = std::clamp(delta, -32768, 32767);
  TInputEvent e;
  e.Kind = TInputEvent::TKind::MouseWheel;
  e.Msg.message = WM_MOUSEWHEEL;
  e.Msg.pt = CursorPoint();
  e.Msg.wParam = MouseKeyFlags() | (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16);
  e.Msg.lParam = MousePointParam(e.Msg.pt);
  QueueInput(std::move(e));
}

void THeadlessBackend::InjectKey(uint8_t vk, bool down) {
  const uint32_t key = KeyCodeOfVirtualKey(vk);
  if (key) InputKey(key, down);
}

void THeadlessBackend::InjectMouseMove(TPoint screen) { InputMouseMove(screen); }
void THeadlessBackend::InjectMouseButton(uint8_t button, bool down) { InputMouseButton(button, down); }
void THeadlessBackend::InjectWheel(int32_t delta) { InputMouseWheel(delta); }

}  // namespace qv::win
