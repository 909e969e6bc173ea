// The keyboard focus and the mouse capture of the thread.
#include "platform/window/WindowInternal.h"

namespace qv::win {

using namespace detail;

namespace {

struct TFocusState {
  HWND Focus;
  HWND Capture;
};

TFocusState& FocusState() {
  thread_local TFocusState state;
  return state;
}

}  // namespace

HWND GetFocus() {
  if (!Find(FocusState().Focus)) FocusState().Focus = HWND();
  return FocusState().Focus;
}

HWND SetFocus(HWND wnd) {
  TFocusState& s = FocusState();
  if (wnd) {
    auto w = Find(wnd);
    if (!w || w->Queue != CurrentQueue()) return HWND();
    // A disabled window, or one below a disabled ancestor, cannot take the focus.
    for (auto a = w; a; a = Find(a->Parent)) {
      if (a->Style & WS_DISABLED) return HWND();
      if (!a->Parent) break;
    }
  }
  // The focus lives in the active window: focusing another window activates its top level.
  if (wnd) {
    FocusActivates(wnd);
    if (!Find(wnd)) return HWND();
  }
  const HWND old = GetFocus();
  if (old == wnd) return old;
  if (old) {
    SendMessageW(old, WM_KILLFOCUS, static_cast<WPARAM>(wnd.Value), 0);
    if (s.Focus != old) return old;  // the handler moved the focus itself
  }
  s.Focus = Find(wnd) ? wnd : HWND();
  if (s.Focus) SendMessageW(s.Focus, WM_SETFOCUS, static_cast<WPARAM>(old.Value), 0);
  return old;
}

HWND GetCapture() {
  if (!Find(FocusState().Capture)) FocusState().Capture = HWND();
  return FocusState().Capture;
}

HWND SetCapture(HWND wnd) {
  TFocusState& s = FocusState();
  const HWND old = GetCapture();
  if (!Find(wnd)) return old;
  s.Capture = wnd;
  if (!old) WindowBackend().GrabPointer(true);
  if (old && old != wnd) SendMessageW(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(wnd.Value));
  return old;
}

bool ReleaseCapture() {
  TFocusState& s = FocusState();
  const HWND old = GetCapture();
  s.Capture = HWND();
  if (old) {
    WindowBackend().GrabPointer(false);
    SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  }
  return true;
}

namespace detail {

void FocusWindowGoing(HWND wnd, bool destroyed) {
  TFocusState& s = FocusState();
  if (s.Focus && (s.Focus == wnd || IsChild(wnd, s.Focus))) {
    if (destroyed) {
      s.Focus = HWND();  // no messages to a window being destroyed
    } else {
      SetFocus(HWND());
    }
  }
  if (s.Capture && (s.Capture == wnd || IsChild(wnd, s.Capture))) {
    if (destroyed) {
      s.Capture = HWND();
      WindowBackend().GrabPointer(false);
    } else {
      ReleaseCapture();
    }
  }
}

}  // namespace detail
}  // namespace qv::win
