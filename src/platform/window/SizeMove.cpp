// Moving and sizing by the frame, the caption buttons, and minimising, maximising and
// restoring (NonClient.h): the frame's share of the default window procedure.
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/window/MenuInternal.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/NonClient.h"
#include "platform/window/NonClientInternal.h"
#include "platform/window/WindowInternal.h"

namespace qv::win {
namespace {

// Handles the default frame messages: hit tests, activation, caption buttons, and moving or sizing
// by the mouse. A press on the frame is turned into WM_SYSCOMMAND sent to the window itself, so
// its procedure sees the command before it comes back here to be carried out. Dragging and button
// tracking both run in CaptureMouseLoop, which blocks until the button is released or the drag is
// abandoned. Messages are dispatched or sent meanwhile, so the window may be gone afterwards and
// is checked again before use.
constexpr WPARAM kEscapeKey = 0x1B;

TPoint PointOf(LPARAM lp) {
  return {static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
}

// The wParam of 1 asks for the whole frame to be repainted rather than a region.
void RedrawFrame(HWND wnd) {
  if (IsWindowVisible(wnd)) SendMessageW(wnd, WM_NCPAINT, 1, 0);
}

// The screen position of the parent's client origin (0, 0 for top-level windows).
TPoint ParentOrigin(const detail::TWindow& w) {
  TPoint origin;
  if (w.Parent) ClientToScreen(w.Parent, origin);
  return origin;
}

bool IsMouseMessage(UINT msg) {
  return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_NCMOUSEMOVE ||
         msg == WM_NCLBUTTONUP || msg == WM_NCLBUTTONDOWN || msg == WM_NCLBUTTONDBLCLK;
}
bool IsButtonUp(UINT msg) { return msg == WM_LBUTTONUP || msg == WM_NCLBUTTONUP; }

// The screen point of a mouse message: client coordinates of its window, or screen
// coordinates for the non-client ones.
TPoint ScreenPointOf(const MSG& msg) {
  TPoint p = PointOf(msg.lParam);
  // Only client mouse messages need converting; the non-client ones already carry screen
  // coordinates.
  if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.hwnd) ClientToScreen(msg.hwnd, p);
  return p;
}

// Fills in the defaults, then lets the window overwrite them through WM_GETMINMAXINFO. The
// maximised size comes from the parent's client area for a child, while the largest tracking size
// is based on the screen for every window.
MINMAXINFO Limits(const detail::TWindow& w) {
  MINMAXINFO mmi;
  TSize area = WindowBackend().ScreenSize();
  if (w.Parent) {
    TRect parent;
    GetClientRect(w.Parent, parent);
    area = {parent.Width(), parent.Height()};
  }
  mmi.ptMaxSize = {area.cx, area.cy};
  mmi.ptMaxPosition = {0, 0};
  mmi.ptMinTrackSize = {kMinTrackWidth, kMinTrackHeight};
  const TSize screen = WindowBackend().ScreenSize();
  mmi.ptMaxTrackSize = {screen.cx + 2 * kSizeFrame, screen.cy + 2 * kSizeFrame};
  SendMessageW(w.Handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return mmi;
}

// Subtracts the parent's origin because SetWindowPos takes parent coordinates: with an origin at x
// 100, a screen left of 130 is placed at 30.
void PlaceWindow(HWND wnd, const TRect& screenRect, TPoint origin) {
  SetWindowPos(wnd, HWND(), screenRect.Left - origin.X, screenRect.Top - origin.Y, screenRect.Width(),
               screenRect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moving (edge 0) or sizing by an edge (WMSZ_*) from the screen point start.
void SizeMove(HWND wnd, WPARAM edge, TPoint start) {
  auto w = detail::Find(wnd);
  // A maximised window can be neither moved nor sized; a minimised one can be moved only.
  if (!w || (w->Style & WS_MAXIMIZE) || (edge && (w->Style & WS_MINIMIZE))) return;
  const TPoint origin = ParentOrigin(*w);
  const TRect original{w->Rect.Left + origin.X, w->Rect.Top + origin.Y, w->Rect.Right + origin.X,
                       w->Rect.Bottom + origin.Y};
  const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
  const bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
  const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
  const bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
  SendMessageW(wnd, WM_ENTERSIZEMOVE, 0, 0);
  const bool completed = detail::CaptureMouseLoop(wnd, [&](TPoint p, bool) {
    auto live = detail::Find(wnd);
    if (!live) return;
    // The offset is taken from the starting point and applied to the original rectangle, not to
    // the last one. Clamping or changes made by WM_MOVING and WM_SIZING therefore do not add up
    // from one mouse message to the next.
    const int32_t dx = p.X - start.X;
    const int32_t dy = p.Y - start.Y;
    TRect r = original;
    if (!edge) {
      r = {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
      SendMessageW(wnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    } else {
      if (left) r.Left += dx;
      if (right) r.Right += dx;
      if (top) r.Top += dy;
      if (bottom) r.Bottom += dy;
      const MINMAXINFO mmi = Limits(*live);
      // The maximum is raised to at least the minimum, since std::clamp requires ordered bounds
      // and the window may have answered with any values.
      const int32_t minW = mmi.ptMinTrackSize.X, maxW = std::max(minW, mmi.ptMaxTrackSize.X);
      const int32_t minH = mmi.ptMinTrackSize.Y, maxH = std::max(minH, mmi.ptMaxTrackSize.Y);
      const int32_t width = std::clamp(r.Width(), minW, maxW);
      const int32_t height = std::clamp(r.Height(), minH, maxH);
      // The dragged edge gives way to the limits and the opposite one stays put. With a minimum
      // width of 100 and Right at 500, dragging Left to 450 puts it back at 400.
      if (left) {
        r.Left = r.Right - width;
      } else {
        r.Right = r.Left + width;
      }
      if (top) {
        r.Top = r.Bottom - height;
      } else {
        r.Bottom = r.Top + height;
      }
      // Sent after clamping, so a rectangle changed by the window is used as it stands.
      SendMessageW(wnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&r));
    }
    if (IsWindow(wnd)) PlaceWindow(wnd, r, origin);
  });
  if (!IsWindow(wnd)) return;
  // Escape, a lost capture or a quit message puts the window back where the drag began.
  if (!completed) PlaceWindow(wnd, original, origin);
  SendMessageW(wnd, WM_EXITSIZEMOVE, 0, 0);
}

// Holds a caption button down until the button is released; true when released over it.
bool TrackCaptionButton(HWND wnd, LRESULT code) {
  bool inside = true;
  detail::SetPressedCaptionButton(wnd, code);
  RedrawFrame(wnd);
  const bool completed = detail::CaptureMouseLoop(wnd, [&](TPoint p, bool) {
    const bool now = NonClientHitTest(wnd, p) == code;
    if (now == inside) return;
    inside = now;
    // The button looks pressed only while the pointer is over it; the frame is redrawn just when
    // that changes.
    detail::SetPressedCaptionButton(now ? wnd : HWND(), code);
    RedrawFrame(wnd);
  });
  detail::SetPressedCaptionButton(HWND(), HTNOWHERE);
  if (IsWindow(wnd)) RedrawFrame(wnd);
  // The loop reports the release point before it ends, so inside reflects where the button came
  // up.
  return completed && inside;
}

// The height of a minimised window: its frame and caption.
int32_t MinimizedHeight(const detail::TWindow& w) {
  TRect r{0, 0, 0, 0};
  // Growing an empty client rectangle leaves just the frame and caption; scroll bars and the
  // client edge are left out of the sum.
  AdjustWindowRectEx(&r, w.Style & ~(WS_VSCROLL | WS_HSCROLL), false, w.ExStyle & ~WS_EX_CLIENTEDGE);
  return std::max(r.Height(), kBorder);
}

// A minimised child's place: the first free slot from the left along the bottom of its
// parent's client area.
TPoint MinimizedPlace(const detail::TWindow& w, int32_t height) {
  TRect parent;
  GetClientRect(w.Parent, parent);
  std::vector<int32_t> taken;
  if (auto p = detail::Find(w.Parent)) {
    for (HWND h : p->Children) {
      auto s = detail::Find(h);
      // The window itself is skipped, so its own slot counts as free if it is already minimised.
      if (s && h != w.Handle && (s->Style & WS_MINIMIZE)) taken.push_back(s->Rect.Left);
    }
  }
  // With siblings at 0 and kMinimizedWidth, the search stops at twice kMinimizedWidth; a gap left
  // at 0 is reused first.
  int32_t x = 0;
  while (std::find(taken.begin(), taken.end(), x) != taken.end()) x += kMinimizedWidth;
  return {x, parent.Height() - height};
}

WPARAM CommandOfButton(HWND wnd, LRESULT code) {
  switch (code) {
    case HTCLOSE: return SC_CLOSE;
    case HTMINBUTTON: return IsIconic(wnd) ? SC_RESTORE : SC_MINIMIZE;
    case HTMAXBUTTON: return IsZoomed(wnd) ? SC_RESTORE : SC_MAXIMIZE;
    case HTHELP: return SC_CONTEXTHELP;
    default: return 0;
  }
}

}  // namespace

namespace detail {

// Returns true only if the button was released while wnd still held the capture. The callback sees
// every mouse message taken from the queue, including the release, and may destroy the window,
// which ends the loop.
bool CaptureMouseLoop(HWND wnd, const std::function<void(TPoint screen, bool up)>& onMouse) {
  SetCapture(wnd);
  bool completed = false;
  MSG msg;
  while (IsWindow(wnd) && GetCapture() == wnd) {
    const int got = GetMessageW(msg, HWND(), 0, 0);
    if (got <= 0) {
      // The quit message has been consumed here, so it is posted again for the outer message loop
      // to end on.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (IsMouseMessage(msg.message)) {
      const bool up = IsButtonUp(msg.message);
      onMouse(ScreenPointOf(msg), up);
      if (up) {
        completed = true;
        break;
      }
      continue;
    }
    // Escape is swallowed and leaves completed false, which callers treat as a cancel.
    if (msg.message == WM_KEYDOWN && msg.wParam == kEscapeKey) break;
    TranslateMessage(msg);
    DispatchMessageW(msg);
  }
  // The capture may have passed to another window by now, and that one must keep it.
  if (IsWindow(wnd) && GetCapture() == wnd) ReleaseCapture();
  return completed;
}

}  // namespace detail

TRect detail::MinimizedChildRect(const TWindow& w) {
  const int32_t height = MinimizedHeight(w);
  const TPoint at = MinimizedPlace(w, height);
  return {at.X, at.Y, at.X + kMinimizedWidth, at.Y + height};
}

// Returns true when the message is dealt with and result holds the answer; false leaves it to the
// caller, as for system commands not listed here.
bool detail::DefFrameMessage(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  auto w = Find(wnd);
  if (!w) return false;
  result = 0;
  switch (msg) {
    case WM_NCHITTEST: result = NonClientHitTest(wnd, PointOf(lp)); return true;
    case WM_NCACTIVATE:
      w->FrameActive = wp != 0;
      RedrawFrame(wnd);
      result = 1;
      return true;
    case WM_NCLBUTTONDOWN: {
      const auto code = static_cast<LRESULT>(wp);
      if (code == HTCAPTION) {
        SendMessageW(wnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp);
      } else if (code >= HTLEFT && code <= HTBOTTOMRIGHT) {
        // The hit codes from HTLEFT to HTBOTTOMRIGHT run in the same order as the WMSZ_ edges, so
        // an offset converts them: HTBOTTOMRIGHT, 17, gives 17 - 10 + 1 = 8, WMSZ_BOTTOMRIGHT. The
        // edge travels in the low four bits of the command.
        SendMessageW(wnd, WM_SYSCOMMAND, SC_SIZE | static_cast<WPARAM>(code - HTLEFT + WMSZ_LEFT), lp);
      } else if (code == HTMENU || code == HTSYSMENU) {
        SendMessageW(wnd, WM_SYSCOMMAND, SC_MOUSEMENU | static_cast<WPARAM>(code), lp);
      } else if (code == HTCLOSE || code == HTMINBUTTON || code == HTMAXBUTTON || code == HTHELP) {
        const bool enabled = code == HTMINBUTTON   ? (w->Style & WS_MINIMIZEBOX) != 0
                             : code == HTMAXBUTTON ? (w->Style & WS_MAXIMIZEBOX) != 0
                                                   : true;
        // The command is chosen after tracking, from the window's state at release.
        if (enabled && TrackCaptionButton(wnd, code) && IsWindow(wnd))
          SendMessageW(wnd, WM_SYSCOMMAND, CommandOfButton(wnd, code), lp);
      }
      return true;
    }
    case WM_NCLBUTTONDBLCLK:
      // A maximised MDI child's buttons on the bar take the second press of a double click too.
      if (static_cast<LRESULT>(wp) == HTMENU) BarChildClick(wnd, PointOf(lp));
      // A minimised window is restored by a double click even without a maximise box.
      if (static_cast<LRESULT>(wp) == HTCAPTION && (w->Style & (WS_MAXIMIZEBOX | WS_MINIMIZE))) {
        SendMessageW(wnd, WM_SYSCOMMAND, (w->Style & (WS_MINIMIZE | WS_MAXIMIZE)) ? SC_RESTORE : SC_MAXIMIZE,
                     lp);
      }
      return true;
    case WM_SYSCOMMAND:
      // Masks off the low four bits, which carry the sizing edge or the hit code, so that the
      // command compares equal.
      switch (wp & 0xFFF0) {
        case SC_MOVE: SizeMove(wnd, 0, PointOf(lp)); return true;
        case SC_SIZE: SizeMove(wnd, wp & 0xF, PointOf(lp)); return true;
        // Through ShowWindow, so owned windows, activation and the placement follow.
        case SC_MINIMIZE: ShowWindow(wnd, SW_MINIMIZE); return true;
        case SC_MAXIMIZE: ShowWindow(wnd, SW_MAXIMIZE); return true;
        case SC_RESTORE: ShowWindow(wnd, SW_RESTORE); return true;
        default: return false;
      }
    default: return false;
  }
}

}  // namespace qv::win
