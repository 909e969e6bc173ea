// The "SCROLLBAR" class: a bar control over the window scroll bars' state, drawing and tracking.
#include "platform/window/PaintInternal.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/StdControlsInternal.h"
#include "platform/window/WindowInternal.h"

namespace qv::win::detail {
namespace {

// Runs a scroll-bar control on top of the shared bar state, drawing and tracking. Painting reads
// the window's SB_CTL state, a press on the client area is handed to TrackScrollBar in screen
// coordinates, and keys become scroll codes sent to the parent. The key path never changes the
// position itself, so the bar moves only once something sets a new one.
bool Vertical(HWND wnd) { return (GetWindowLongW(wnd, GWL_STYLE) & SBS_VERT) != 0; }

void PaintBar(HWND wnd, gdi::HDC dc) {
  const TWindowPtr w = Find(wnd);
  if (!w) return;
  const TScrollBarState& state = PaintOf(*w).Bars[SB_CTL];
  TRect client;
  GetClientRect(wnd, client);
  // One blocked arrow still counts as enabled here; the bar is drawn disabled when both arrows are
  // blocked or the window is disabled.
  const bool enabled = IsWindowEnabled(wnd) && state.Disabled != ESB_DISABLE_BOTH;
  DrawScrollBar(dc, client, Vertical(wnd), state, enabled);
}

// The scroll code a key gives (-1: none).
int KeyCode(WPARAM vk) {
  switch (vk) {
    case VK_UP:
    case VK_LEFT: return static_cast<int>(SB_LINEUP);
    case VK_DOWN:
    case VK_RIGHT: return static_cast<int>(SB_LINEDOWN);
    case VK_PRIOR: return static_cast<int>(SB_PAGEUP);
    case VK_NEXT: return static_cast<int>(SB_PAGEDOWN);
    case VK_HOME: return static_cast<int>(SB_TOP);
    case VK_END: return static_cast<int>(SB_BOTTOM);
    default: return -1;
  }
}

void Notify(HWND wnd, WPARAM code) {
  if (const HWND parent = GetAncestorParent(wnd)) {
    SendMessageW(parent, Vertical(wnd) ? WM_VSCROLL : WM_HSCROLL, code, static_cast<LPARAM>(wnd.Value));
  }
}

}  // namespace

LRESULT ScrollBarWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      // Replaces the state's default range of 0 to 100 with an empty one, so the bar cannot scroll
      // until a range is set.
      SetScrollRange(wnd, SB_CTL, 0, 0, false);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if ((GetWindowLongW(wnd, GWL_STYLE) & WS_TABSTOP) && GetFocus() != wnd) SetFocus(wnd);
      // The casts keep the sign of each half: a low word of 0xFFFF is -1, not 65535.
      TPoint p{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
      ClientToScreen(wnd, p);
      TrackScrollBar(wnd, SB_CTL, p);
      return 0;
    }
    case WM_KEYDOWN: {
      const int code = KeyCode(wp);
      if (code < 0) return ControlDefProc(wnd, msg, wp, lp);
      // A disabled bar still swallows its scroll keys, without telling the parent.
      if (IsWindowEnabled(wnd)) Notify(wnd, static_cast<WPARAM>(code));
      return 0;
    }
    case WM_KEYUP:
      if (KeyCode(wp) < 0) return ControlDefProc(wnd, msg, wp, lp);
      if (IsWindowEnabled(wnd)) Notify(wnd, SB_ENDSCROLL);
      return 0;
    case WM_ENABLE: InvalidateRect(wnd, nullptr, false); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(wnd, ps);
      if (dc) PaintBar(wnd, dc);
      EndPaint(wnd, ps);
      return 0;
    }
    default: return ControlDefProc(wnd, msg, wp, lp);
  }
}

}  // namespace qv::win::detail
