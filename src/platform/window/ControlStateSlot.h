// The per-window state of a control class kept in the window's state slot (kStateSlot).
//
// A control's procedure may notify its parent, and the parent may destroy the control while
// the notification runs. The state therefore lives until the outermost call into the
// procedure returns: WM_NCDESTROY only marks it dead and clears the slot, and the last call to
// leave frees it. S needs two members: int Depth and bool Dead.
#pragma once

#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {

template <class S>
S* ControlStateOf(HWND wnd) {
  return reinterpret_cast<S*>(GetWindowLongPtrW(wnd, kStateSlot));
}

// Keeps a state alive for the length of one call into the procedure.
template <class S>
class TControlStateUse {
 public:
  explicit TControlStateUse(S* state) : s_(state) { ++s_->Depth; }
  ~TControlStateUse() {
    if (--s_->Depth == 0 && s_->Dead) delete s_;
  }
  TControlStateUse(const TControlStateUse&) = delete;
  TControlStateUse& operator=(const TControlStateUse&) = delete;

 private:
  S* s_;
};

// Runs handle(wnd, state, msg, wp, lp) with the window's state alive for the whole call;
// WM_NCCREATE makes the state, WM_NCDESTROY lets it go. A window whose class has no room for
// the state gets the default handling only.
template <class S, class F>
LRESULT DispatchWithControlState(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, F&& handle) {
  if (msg == WM_NCCREATE) {
    auto* state = new S;
    SetWindowLongPtrW(wnd, kStateSlot, reinterpret_cast<LONG_PTR>(state));
    if (ControlStateOf<S>(wnd) != state) delete state;
    return ControlDefProc(wnd, msg, wp, lp);
  }
  S* state = ControlStateOf<S>(wnd);
  if (!state) return ControlDefProc(wnd, msg, wp, lp);
  TControlStateUse<S> use(state);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(wnd, kStateSlot, 0);
    state->Dead = true;
    return ControlDefProc(wnd, msg, wp, lp);
  }
  return handle(wnd, *state, msg, wp, lp);
}

// What a control that paints itself whole does with the messages it leaves to others: a
// size or enable change repaints it, the background is never erased apart, WM_PAINT calls
// paint(dc); the rest goes to the default handling.
template <class P>
LRESULT SelfPaintedControlMessage(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, P&& paint) {
  switch (msg) {
    case WM_SIZE:
    case WM_ENABLE: {
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      InvalidateRect(wnd, nullptr, false);
      return result;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const gdi::HDC dc = BeginPaint(wnd, ps);
      if (dc) paint(dc);
      EndPaint(wnd, ps);
      return 0;
    }
    default: return ControlDefProc(wnd, msg, wp, lp);
  }
}

// The client point of a mouse message's lParam.
inline TPoint MousePointOf(LPARAM lp) {
  return {static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
}

}  // namespace qv::win::detail
