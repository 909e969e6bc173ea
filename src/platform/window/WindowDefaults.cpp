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
    case WM_SETCURSOR: {
      // The parents decide first; then the class cursor in the client area, the sizing
      // cursors on a sizing border and the arrow elsewhere.
      if (const HWND parent = ParentOf(*w)) {
        result = SendAs(parent, WM_SETCURSOR, wp, lp, unicode);
        if (result) return true;
      }
      const LRESULT hit = static_cast<int16_t>(lp & 0xFFFF);
      uintptr_t shape = IDC_ARROW;
      switch (hit) {
        case HTCLIENT: {
          const HCURSOR own = w->Class->Info.hCursor;
          if (!own) return true;
          SetCursor(own);
          result = 1;
          return true;
        }
        case HTERROR:
        case HTTRANSPARENT: return true;
        case HTLEFT:
        case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP:
        case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
        default: break;
      }
      SetCursor(LoadCursor(0, shape));
      result = 1;
      return true;
    }
    default: return false;
  }
}

}  // namespace qv::win::detail
