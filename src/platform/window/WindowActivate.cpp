// The active window of the thread, the foreground window, and activation by a mouse click.
#include <atomic>
#include <map>
#include <vector>

#include "platform/window/WindowInternal.h"

namespace qv::win {

using namespace detail;

namespace {

struct TActiveState {
  HWND Active;
  bool AppActive = false;
  // The window that last had the focus inside each top-level window, kept while it is inactive.
  std::map<uint32_t, HWND> LastFocus;
  // SetFocus is activating the window it focuses: the default handling leaves the focus alone.
  int KeepFocus = 0;
  // The owned window each owner saw active last.
  std::map<uint32_t, HWND> LastPopup;
};

TActiveState& ActiveState() {
  thread_local TActiveState state;
  return state;
}

std::atomic<uint32_t> gForeground{0};

TWindowPtr ActivationTopLevel(HWND wnd) {
  auto w = Find(wnd);
  while (w && (w->Style & WS_CHILD) && w->Parent) w = Find(w->Parent);
  return w;
}

bool ActivationOwnedBy(TWindowPtr w, HWND owner) {
  while (w && w->Owner) {
    if (w->Owner == owner) return true;
    w = Find(w->Owner);
  }
  return false;
}

WPARAM ActivateParam(WPARAM how, HWND wnd) {
  return (how & 0xFFFF) | (IsIconic(wnd) ? WPARAM(1) << 16 : 0);
}

void SendAppActivate(const std::shared_ptr<TQueue>& q, bool active) {
  const std::vector<HWND> list = TopLevels();
  for (HWND h : list) {
    auto w = Find(h);
    if (w && w->Queue == q) SendMessageW(h, WM_ACTIVATEAPP, active ? 1 : 0, 0);
  }
}

// The window that takes the activation when wnd loses it: its owner, else the first visible,
// enabled, not minimised top-level window of the thread in z-order.
HWND NextToActivate(const TWindowPtr& w, bool destroyed) {
  auto usable = [&](HWND h) {
    auto o = Find(h);
    return o && h != w->Handle && o->Queue == w->Queue && !(o->Style & WS_CHILD) &&
           (o->Style & WS_VISIBLE) && !(o->Style & (WS_DISABLED | WS_MINIMIZE)) &&
           !(destroyed && ActivationOwnedBy(o, w->Handle));
  };
  if (w->Owner && usable(w->Owner)) return w->Owner;
  for (HWND h : TopLevels()) {
    if (usable(h)) return h;
  }
  return HWND();
}

// Brings a window to the top of its band, with the windows it owns above it, unless only
// windows it owns are above it already.
void RaiseForActivation(const TWindowPtr& w) {
  const bool topmost = (w->ExStyle & WS_EX_TOPMOST) != 0;
  bool onTop = false;
  for (HWND h : TopLevels()) {
    auto o = Find(h);
    if (!o || ((o->ExStyle & WS_EX_TOPMOST) != 0) != topmost) continue;
    if (h == w->Handle) {
      onTop = true;
      break;
    }
    if (!ActivationOwnedBy(o, w->Handle)) break;
  }
  if (onTop) return;
  SetWindowPos(w->Handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  std::vector<HWND> owned;
  for (HWND h : TopLevels()) {
    if (auto o = Find(h); o && ActivationOwnedBy(o, w->Handle)) owned.push_back(h);
  }
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

}  // namespace

HWND GetActiveWindow() {
  TActiveState& s = ActiveState();
  if (s.Active && !Find(s.Active)) s.Active = HWND();
  return s.Active;
}

HWND SetActiveWindow(HWND wnd) {
  const HWND old = GetActiveWindow();
  if (!wnd) {
    Activate(HWND(), WA_ACTIVE);
    return old;
  }
  auto top = ActivationTopLevel(wnd);
  if (!top || top->Queue != CurrentQueue() || (top->Style & WS_DISABLED)) return HWND();
  Activate(top->Handle, WA_ACTIVE);
  return old;
}

HWND GetLastActivePopup(HWND owner) {
  if (!Find(owner)) return HWND();
  TActiveState& s = ActiveState();
  auto it = s.LastPopup.find(owner.Value);
  if (it == s.LastPopup.end()) return owner;
  if (auto popup = Find(it->second); popup && ActivationOwnedBy(popup, owner)) return it->second;
  s.LastPopup.erase(it);
  return owner;
}

HWND GetForegroundWindow() {
  const HWND h(gForeground.load());
  return Find(h) ? h : HWND();
}

bool SetForegroundWindow(HWND wnd) {
  auto top = ActivationTopLevel(wnd);
  if (!top || top->Queue != CurrentQueue() || (top->Style & WS_DISABLED)) return false;
  Activate(top->Handle, WA_ACTIVE);
  return GetActiveWindow() == top->Handle;
}

namespace detail {

void Activate(HWND newTop, WPARAM how) {
  TActiveState& s = ActiveState();
  const HWND old = GetActiveWindow();
  if (old == newTop) return;
  auto next = Find(newTop);
  if (newTop && !next) return;
  if (next) RaiseForActivation(next);
  if (old) {
    const HWND focus = GetFocus();
    if (focus && (focus == old || IsChild(old, focus))) s.LastFocus[old.Value] = focus;
  }
  s.Active = newTop;
  WindowBackend().ActiveChanged(newTop.Value);
  for (auto o = next; o && o->Owner;) {
    s.LastPopup[o->Owner.Value] = newTop;
    o = Find(o->Owner);
  }
  if (Find(old)) {
    SendMessageW(old, WM_NCACTIVATE, 0, 0);
    if (Find(old)) {
      SendMessageW(old, WM_ACTIVATE, ActivateParam(WA_INACTIVE, old),
                   static_cast<LPARAM>(newTop.Value));
    }
  }
  auto q = CurrentQueue();
  if (!newTop) {
    if (s.AppActive) {
      s.AppActive = false;
      gForeground.store(0);
      SendAppActivate(q, false);
    }
    if (!s.Active && GetFocus()) SetFocus(HWND());
    return;
  }
  if (s.Active != newTop || !Find(newTop)) return;  // a handler moved the activation on
  if (!s.AppActive) {
    s.AppActive = true;
    SendAppActivate(q, true);
    if (s.Active != newTop || !Find(newTop)) return;
  }
  gForeground.store(newTop.Value);
  SendMessageW(newTop, WM_NCACTIVATE, 1, 0);
  if (s.Active != newTop || !Find(newTop)) return;
  SendMessageW(newTop, WM_ACTIVATE, ActivateParam(how, newTop), static_cast<LPARAM>(old.Value));
  // The focus lives inside the active window: one left in the old window goes.
  const HWND focus = GetFocus();
  if (!s.KeepFocus && s.Active == newTop && focus && focus != newTop && !IsChild(newTop, focus)) {
    SetFocus(HWND());
  }
}

// Default handling of WM_ACTIVATE: the focus goes back to the window that last had it inside,
// else to the window itself, unless it is minimised.
void DefaultActivate(HWND wnd, WPARAM wParam) {
  TActiveState& s = ActiveState();
  if ((wParam & 0xFFFF) == WA_INACTIVE || (wParam >> 16) != 0 || s.KeepFocus) return;
  if (s.Active != wnd) return;
  HWND target = wnd;
  if (auto it = s.LastFocus.find(wnd.Value); it != s.LastFocus.end()) {
    if (IsChild(wnd, it->second)) target = it->second;
    s.LastFocus.erase(it);
  }
  if (SetFocus(target) == HWND() && GetFocus() != target && target != wnd) SetFocus(wnd);
}

void FocusActivates(HWND wnd) {
  auto top = ActivationTopLevel(wnd);
  if (!top || GetActiveWindow() == top->Handle || (top->Style & WS_DISABLED)) return;
  TActiveState& s = ActiveState();
  ++s.KeepFocus;
  Activate(top->Handle, WA_ACTIVE);
  --s.KeepFocus;
}

void MinimizedLosesFocus(HWND wnd) {
  const HWND focus = GetFocus();
  if (!focus || (focus != wnd && !IsChild(wnd, focus))) return;
  ActiveState().LastFocus[wnd.Value] = focus;
  SetFocus(HWND());
}

void RestoredActivates(HWND wnd) {
  if (GetActiveWindow() != wnd) return;
  SendMessageW(wnd, WM_ACTIVATE, WA_ACTIVE, 0);
}

void ResetActivation() {
  ActiveState() = TActiveState();
  gForeground.store(0);
}

void ShownWindowActivates(HWND wnd) {
  auto w = Find(wnd);
  if (!w || (w->Style & (WS_CHILD | WS_DISABLED)) || w->Queue != CurrentQueue()) return;
  Activate(wnd, WA_ACTIVE);
}

void ActiveWindowGoing(HWND wnd, bool destroyed) {
  TActiveState& s = ActiveState();
  if (destroyed) {
    s.LastFocus.erase(wnd.Value);
    s.LastPopup.erase(wnd.Value);
  }
  auto w = Find(wnd);
  if (!w || GetActiveWindow() != wnd) return;
  Activate(NextToActivate(w, destroyed), WA_ACTIVE);
}

bool ClickActivate(HWND topLevel, HWND target, UINT hitTest, UINT mouseMsg) {
  auto top = Find(topLevel);
  if (!top || GetActiveWindow() == topLevel) return false;
  const HWND to = Find(target) ? target : topLevel;
  const LRESULT answer =
      SendMessageW(to, WM_MOUSEACTIVATE, static_cast<WPARAM>(topLevel.Value),
                   static_cast<LPARAM>((hitTest & 0xFFFF) | ((mouseMsg & 0xFFFF) << 16)));
  const bool eat = answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
  if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT) {
    if (auto t = Find(topLevel); t && !(t->Style & WS_DISABLED)) Activate(topLevel, WA_CLICKACTIVE);
  }
  return eat;
}

}  // namespace detail
}  // namespace qv::win
