// Minimised and maximised windows, their placement, the windows they own following them, and
// finding the window under a point.
#include <algorithm>

#include "platform/window/NonClientInternal.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowMetrics.h"

namespace qv::win {

using namespace detail;

namespace {

// Moves windows between the normal, minimised and maximised states, reads and writes their
// placement, and finds the window at a point. ShowWindowState picks Minimize, Maximize or Restore;
// these work out a rectangle and pass it to ChangeState, which swaps the style bits and calls
// SetWindowPos. NormalRect keeps the rectangle to return to and RestoreMaximized whether a
// minimised window was maximised before, so both are settled while the old style bits still stand.
// Message handlers run in between and may destroy the window, hence the Alive checks. The constant
// marks a minimised or maximised position nobody has chosen.
constexpr TPoint kUnsetPosition{-1, -1};

// Width of the frame the default WM_NCCALCSIZE takes off (as DefaultClientRect).
int32_t FrameEdge(const TWindow& w) {
  if (w.Style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so it is compared whole: a plain
  // mask test would also take a window with only WS_BORDER.
  if ((w.Style & WS_CAPTION) == WS_CAPTION || (w.Style & WS_DLGFRAME)) {
    return GetSystemMetrics(SM_CXDLGFRAME);
  }
  return (w.Style & WS_BORDER) ? 1 : 0;
}

// A maximised window covers the work area (a child: its parent's client area) with its frame
// outside it, unless WM_GETMINMAXINFO or the placement says otherwise.
TRect MaximizedRect(const TWindowPtr& w) {
  TRect area{0, 0, 0, 0};
  if (w->Parent) {
    if (auto p = Find(w->Parent)) area = {0, 0, p->Client.Width(), p->Client.Height()};
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  const int32_t edge = FrameEdge(*w);
  MINMAXINFO mmi;
  const TSize screen = WindowBackend().ScreenSize();
  // With a 1920 by 1080 area and an edge of 4 this gives 1928 by 1088 at (-4, -4), which puts the
  // frame just outside the area.
  mmi.ptMaxSize = {area.Width() + 2 * edge, area.Height() + 2 * edge};
  mmi.ptMaxPosition = {area.Left - edge, area.Top - edge};
  if (!(w->MaxPosition == kUnsetPosition)) mmi.ptMaxPosition = w->MaxPosition;
  mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = {screen.cx + 12, screen.cy + 12};
  // The handler may rewrite mmi. Only the maximised position and size are read back; the tracking
  // sizes are there for the handler to see.
  Deliver(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi), w->Unicode);
  // A negative size from the handler counts as 0, so Right never ends up left of Left.
  return {mmi.ptMaxPosition.X, mmi.ptMaxPosition.Y, mmi.ptMaxPosition.X + std::max(mmi.ptMaxSize.X, 0),
          mmi.ptMaxPosition.Y + std::max(mmi.ptMaxSize.Y, 0)};
}

// Puts the window into a state (WS_MINIMIZE, WS_MAXIMIZE or neither) at a rectangle, shown.
void ChangeState(const TWindowPtr& w, uint32_t state, const TRect& r, bool activate) {
  const HWND wnd = w->Handle;
  if (!(w->Style & WS_VISIBLE)) {
    Deliver(w, WM_SHOWWINDOW, 1, 0, w->Unicode);
    // The WM_SHOWWINDOW handler may have destroyed the window.
    if (!w->Alive) return;
  }
  // The window is now shown in its own right, so a later OwnedFollow must not treat it as hidden
  // by its owner.
  w->HiddenWithOwner = false;
  // Both bits go before the new one is set, so a window is never minimised and maximised at once.
  w->Style = (w->Style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | state;
  const bool child = (w->Style & WS_CHILD) != 0;
  // SWP_FRAMECHANGED has the client area worked out again even if the size stays the same. A child
  // is never activated here, whatever the caller asks.
  SetWindowPos(wnd, HWND(), r.Left, r.Top, r.Width(), r.Height(),
               SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW |
                   (activate && !child ? 0 : SWP_NOACTIVATE));
}

// The visible windows a window owns are hidden while it is minimised and come back with it.
void OwnedFollow(const TWindowPtr& owner, bool opening) {
  // Works on a copy and looks each handle up again, since the messages sent below can create or
  // destroy top-level windows.
  const std::vector<HWND> list = TopLevels();
  for (HWND h : list) {
    auto o = Find(h);
    if (!o || o->Owner != owner->Handle) continue;
    if (!opening && (o->Style & WS_VISIBLE)) {
      Deliver(o, WM_SHOWWINDOW, 0, SW_PARENTCLOSING, o->Unicode);
      if (!o->Alive) continue;
      // Marks only windows hidden here. One the program had hidden itself stays unmarked and so
      // stays hidden when the owner opens.
      o->HiddenWithOwner = true;
      SetWindowPos(h, HWND(), 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (opening && o->HiddenWithOwner && !(o->Style & WS_VISIBLE)) {
      o->HiddenWithOwner = false;
      Deliver(o, WM_SHOWWINDOW, 1, SW_PARENTOPENING, o->Unicode);
      if (!o->Alive) continue;
      SetWindowPos(h, HWND(), 0, 0, 0, 0,
                   SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

void Minimize(const TWindowPtr& w, int cmd) {
  // Skipped when the window is already minimised, as Rect is then the minimised rectangle and
  // would overwrite the normal one.
  if (!(w->Style & WS_MINIMIZE)) {
    if (w->Style & WS_MAXIMIZE) {
      // NormalRect is left alone: it still holds the rectangle from before maximising.
      w->RestoreMaximized = true;
    } else {
      w->NormalRect = w->Rect;
      w->RestoreMaximized = false;
    }
    OwnedFollow(w, false);
    if (!w->Alive) return;
  }
  TRect r;
  if (w->MinPosition == kUnsetPosition && (w->Style & WS_CHILD)) {
    r = MinimizedChildRect(*w);
  } else {
    // Without a chosen position a top-level window is parked at (-32000, -32000), far off the
    // screen.
    const TPoint at = w->MinPosition == kUnsetPosition ? TPoint{-32000, -32000} : w->MinPosition;
    r = {at.X, at.Y, at.X + GetSystemMetrics(SM_CXMINIMIZED), at.Y + GetSystemMetrics(SM_CYMINIMIZED)};
  }
  MinimizedLosesFocus(w->Handle);
  ChangeState(w, WS_MINIMIZE, r, cmd == SW_SHOWMINIMIZED);
  // Minimising (not just showing minimised) hands the activation on.
  if (cmd == SW_MINIMIZE && w->Alive) ActiveWindowGoing(w->Handle, false);
}

void Maximize(const TWindowPtr& w) {
  // Both facts are read before ChangeState, which clears WS_MINIMIZE and may move the activation.
  const bool fromMinimized = (w->Style & WS_MINIMIZE) != 0;
  const bool wasActive = GetActiveWindow() == w->Handle;
  // Only a normal window has its normal rectangle in Rect; from the other states NormalRect was
  // saved earlier.
  if (!(w->Style & (WS_MINIMIZE | WS_MAXIMIZE))) w->NormalRect = w->Rect;
  ChangeState(w, WS_MAXIMIZE, MaximizedRect(w), true);
  w->RestoreMaximized = false;
  if (fromMinimized && w->Alive) OwnedFollow(w, true);
  if (fromMinimized && wasActive && w->Alive) RestoredActivates(w->Handle);
}

void Restore(const TWindowPtr& w, int cmd) {
  const bool fromMinimized = (w->Style & WS_MINIMIZE) != 0;
  const bool wasActive = GetActiveWindow() == w->Handle;
  // A window maximised, then minimised, comes back maximised on the first SW_RESTORE. Maximize
  // clears RestoreMaximized, so a second SW_RESTORE goes on to NormalRect. SW_SHOWNORMAL and
  // SW_SHOWNOACTIVATE go there directly.
  if (fromMinimized && w->RestoreMaximized && cmd == SW_RESTORE) {
    Maximize(w);
    return;
  }
  ChangeState(w, 0, w->NormalRect, cmd != SW_SHOWNOACTIVATE);
  w->RestoreMaximized = false;
  if (fromMinimized && w->Alive) OwnedFollow(w, true);
  if (fromMinimized && wasActive && w->Alive) RestoredActivates(w->Handle);
}

bool PlacementContains(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// X goes in the low word and Y in the high one. The 16-bit casts keep the sign of a negative X out
// of Y's half: (-1, 5) becomes 0x0005FFFF.
LPARAM HitTestParam(TPoint p) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(p.X)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(p.Y)) << 16));
}

// The window among siblings (z-order, topmost first) under a screen point; 0 when none takes
// it. The children of a window count only inside its client area.
HWND SearchSiblings(const std::vector<HWND>& siblings, TPoint pt) {
  // Copied because the argument may be a window's own Children, which a WM_NCHITTEST handler can
  // change during the loop.
  const std::vector<HWND> list = siblings;
  for (HWND h : list) {
    auto w = Find(h);
    if (!w || !(w->Style & WS_VISIBLE)) continue;
    TRect r;
    if (!GetWindowRect(h, r) || !PlacementContains(r, pt)) continue;
    if (w->Style & WS_DISABLED) {
      // A disabled child leaves the point to its parent; a disabled top-level window to none.
      if (w->Style & WS_CHILD) return w->Parent;
      continue;
    }
    TPoint c = pt;
    ScreenToClient(h, c);
    if (c.X >= 0 && c.Y >= 0 && c.X < w->Client.Width() && c.Y < w->Client.Height()) {
      // Children lie above their parent, so they are searched before the window itself is asked.
      if (const HWND inner = SearchSiblings(w->Children, pt)) return inner;
    }
    // Only windows on the caller's queue are sent WM_NCHITTEST; one on another queue takes the
    // point without being asked.
    if (w->Queue == CurrentQueue() &&
        SendMessageW(h, WM_NCHITTEST, 0, HitTestParam(pt)) == HTTRANSPARENT) {
      continue;
    }
    // The handler may have destroyed the window; the search then goes on with the next sibling.
    if (Find(h)) return h;
  }
  return HWND();
}

}  // namespace

namespace detail {

// False means no state was changed, for a stale handle as well as for other commands. wasVisible
// is read before the change, which shows the window, and is left unwritten for a stale handle.
bool ShowWindowState(HWND wnd, int cmd, bool& wasVisible) {
  auto w = Find(wnd);
  if (!w) return false;
  wasVisible = (w->Style & WS_VISIBLE) != 0;
  switch (cmd) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: Minimize(w, cmd); return true;
    case SW_SHOWMAXIMIZED: Maximize(w); return true;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWNOACTIVATE:
      if (!(w->Style & (WS_MINIMIZE | WS_MAXIMIZE))) return false;
      Restore(w, cmd);
      return true;
    default: return false;
  }
}

}  // namespace detail

bool GetWindowPlacement(HWND wnd, WINDOWPLACEMENT* p) {
  auto w = Find(wnd);
  if (!w || !p || p->length != sizeof(WINDOWPLACEMENT)) return false;
  const bool minimized = (w->Style & WS_MINIMIZE) != 0;
  const bool maximized = (w->Style & WS_MAXIMIZE) != 0;
  p->flags = minimized && w->RestoreMaximized ? WPF_RESTORETOMAXIMIZED : 0;
  p->showCmd = minimized ? SW_SHOWMINIMIZED : maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  // A minimised window reports where it really is, otherwise the position stored for the next
  // time.
  p->ptMinPosition = minimized ? TPoint{w->Rect.Left, w->Rect.Top} : w->MinPosition;
  p->ptMaxPosition = w->MaxPosition;
  p->rcNormalPosition = minimized || maximized ? w->NormalRect : w->Rect;
  return true;
}

bool SetWindowPlacement(HWND wnd, const WINDOWPLACEMENT* p) {
  auto w = Find(wnd);
  if (!w || !p || p->length != sizeof(WINDOWPLACEMENT)) return false;
  if (p->flags & WPF_SETMINPOSITION) w->MinPosition = p->ptMinPosition;
  // Taken without any flag, so passing (-1, -1) puts the default maximised position back.
  w->MaxPosition = p->ptMaxPosition;
  const TRect& r = p->rcNormalPosition;
  if (w->Style & (WS_MINIMIZE | WS_MAXIMIZE)) {
    // A minimised or maximised window is not moved now; the rectangle waits for Restore.
    w->NormalRect = r;
    if (w->Style & WS_MINIMIZE) w->RestoreMaximized = (p->flags & WPF_RESTORETOMAXIMIZED) != 0;
  } else {
    SetWindowPos(wnd, HWND(), r.Left, r.Top, r.Width(), r.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Handlers run by SetWindowPos may have destroyed the window.
  if (!IsWindow(wnd)) return false;
  // Comes last so that the stored positions already apply. For a normal window told to maximise,
  // the move above has made r its Rect, which Maximize then saves as NormalRect.
  ShowWindow(wnd, static_cast<int>(p->showCmd));
  return true;
}

HWND WindowFromPoint(TPoint screen) {
  const HWND found = SearchSiblings(TopLevels(), screen);
  // Another program's window above ours covers it there.
  if (found && WindowBackend().OtherProgramOnTop(screen)) return HWND();
  return found;
}

HWND ChildWindowFromPoint(HWND parent, TPoint client) {
  return ChildWindowFromPointEx(parent, client, CWP_ALL);
}

// Looks at direct children only and sends no messages. A point outside the client area gives 0,
// one inside it that no child takes gives the parent.
HWND ChildWindowFromPointEx(HWND parent, TPoint client, UINT flags) {
  auto p = Find(parent);
  if (!p) return HWND();
  if (client.X < 0 || client.Y < 0 || client.X >= p->Client.Width() ||
      client.Y >= p->Client.Height()) {
    return HWND();
  }
  for (HWND h : p->Children) {
    auto c = Find(h);
    if (!c) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(c->Style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->Style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->ExStyle & WS_EX_TRANSPARENT)) continue;
    if (PlacementContains(c->Rect, client)) return h;  // in the parent's client coordinates
  }
  return parent;
}

}  // namespace qv::win
