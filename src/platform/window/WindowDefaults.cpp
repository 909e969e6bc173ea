// The default window procedure's handling of activation, cursor, mouse and key messages: what
// the core's DefWindowProc leaves to it.
#include "platform/window/WindowInternal.h"

namespace qv::win::detail {

namespace {

HWND ParentOf(const TWindow& w) { return (w.Style & WS_CHILD) ? w.Parent : HWND(); }

LRESULT SendAs(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  return unicode ? SendMessageW(wnd, msg, wp, lp) : SendMessageA(wnd, msg, wp, lp);
}

}  // namespace

bool DefaultHandlingMore(const TWindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool unicode,
                         LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_ACTIVATE:
      DefaultActivate(w->Handle, wp);
      return true;
    case WM_NCACTIVATE:
      result = 1;
      return true;
    case WM_MOUSEACTIVATE:
      // The parents decide first.
      if (const HWND parent = ParentOf(*w)) {
        result = SendAs(parent, WM_MOUSEACTIVATE, wp, lp, unicode);
        if (result) return true;
      }
      result = MA_ACTIVATE;
      return true;
    default: return false;
  }
}

}  // namespace qv::win::detail
