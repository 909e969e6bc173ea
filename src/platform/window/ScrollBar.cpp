// Scroll bars: state, geometry, drawing, the window scroll bars and mouse tracking.
#include <algorithm>

#include "platform/window/Draw.h"
#include "platform/window/NonClient.h"
#include "platform/window/PaintInternal.h"
#include "platform/window/ScrollBar.h"

namespace qv::win {
namespace detail {
namespace {

// Keeps the scroll-bar states held in a window's paint record and turns them into geometry, pixels
// and scroll messages. SetScrollInfo is where range, page and position change: it clamps them,
// shows or hides the bar and redraws. ScrollGeometry derives arrows and thumb from a rectangle and
// a state, and drawing, hit testing and dragging share its result. TrackScrollBar runs a modal
// loop that reports to the window or its parent but leaves Pos alone, so the receiver has to set
// the new position.
constexpr uintptr_t kRepeatTimer = 0x5343524C;  // "SCRL"
constexpr int32_t kMinThumb = 8;

// Accepts only the three bars that have a slot in Bars, so SB_BOTH gives nullptr. The pointer
// leads into the window's paint record; look it up again after sending messages.
TScrollBarState* StateOf(HWND wnd, int bar, TWindowPtr* out = nullptr) {
  if (bar < SB_HORZ || bar > SB_CTL) return nullptr;
  auto w = Find(wnd);
  if (!w) return nullptr;
  if (out) *out = w;
  return &PaintOf(*w).Bars[static_cast<size_t>(bar)];
}

// Every bar but SB_HORZ maps to WS_VSCROLL, so callers deal with SB_CTL first.
uint32_t StyleBit(int bar) { return bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL; }

void FillColor(HDC dc, const TRect& r, int color) {
  if (!EmptyRect(r)) gdi::FillRect(dc, &r, gdi::GetSysColorBrush(color));
}

// A classic raised button face (sunken when pressed).
void DrawButton(HDC dc, const TRect& r, bool pressed) {
  if (EmptyRect(r)) return;
  if (pressed) {
    FillColor(dc, r, gdi::COLOR_BTNSHADOW);
    FillColor(dc, {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, gdi::COLOR_BTNFACE);
    return;
  }
  // Each fill covers all but a one-pixel line of the one before: dark shadow stays at the right
  // and bottom, light at the left and top, then shadow and highlight the same way one pixel
  // further in.
  FillColor(dc, r, gdi::COLOR_3DDKSHADOW);
  FillColor(dc, {r.Left, r.Top, r.Right - 1, r.Bottom - 1}, gdi::COLOR_3DLIGHT);
  FillColor(dc, {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, gdi::COLOR_BTNSHADOW);
  FillColor(dc, {r.Left + 1, r.Top + 1, r.Right - 2, r.Bottom - 2}, gdi::COLOR_BTNHIGHLIGHT);
  FillColor(dc, {r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2}, gdi::COLOR_BTNFACE);
}

// An arrow button pointing up, down, left or right (0..3: DFCS_SCROLLUP ... DFCS_SCROLLRIGHT).
void DrawArrow(HDC dc, const TRect& r, int direction, bool pressed, bool enabled) {
  if (EmptyRect(r)) return;
  TRect box = r;
  DrawFrameControl(dc, &box, DFC_SCROLL,
                   static_cast<UINT>(direction) | (pressed ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
}

// The geometry is in client coordinates for a control and in window coordinates for a window bar.
// screenRect, when given, receives the same rectangle on the screen, from which the tracking
// derives its offset.
TScrollGeometry WindowBarGeometry(const TWindowPtr& w, int bar, TRect* screenRect) {
  TRect r;
  bool vertical = bar != SB_HORZ;
  if (bar == SB_CTL) {
    GetClientRect(w->Handle, r);
    vertical = (w->Style & SBS_VERT) != 0;
    TPoint o{0, 0};
    ClientToScreen(w->Handle, o);
    if (screenRect) *screenRect = OffsetRect(r, o.X, o.Y);
  } else {
    r = ScrollBarRect(w->Handle, bar);
    TRect wr;
    GetWindowRect(w->Handle, wr);
    if (screenRect) *screenRect = OffsetRect(r, wr.Left, wr.Top);
  }
  return ScrollGeometry(r, vertical, PaintOf(*w).Bars[static_cast<size_t>(bar)]);
}

// One disabled arrow leaves the bar enabled; only both together, or a disabled window, turn it
// off.
bool BarEnabled(const TWindow& w, const TScrollBarState& s) {
  return !(w.Style & WS_DISABLED) && s.Disabled != ESB_DISABLE_BOTH;
}

// Draws one window bar now (SB_CTL: the control repaints).
void RedrawBar(const TWindowPtr& w, int bar) {
  // A control is only invalidated and paints later, while a window bar is drawn at once through a
  // window context.
  if (bar == SB_CTL) {
    InvalidateRect(w->Handle, nullptr, false);
    return;
  }
  if (!(w->Style & StyleBit(bar))) return;
  const HDC dc = GetWindowDC(w->Handle);
  const TScrollBarState& s = PaintOf(*w).Bars[static_cast<size_t>(bar)];
  DrawScrollBar(dc, ScrollBarRect(w->Handle, bar), bar == SB_VERT, s, BarEnabled(*w, s));
  ReleaseDC(w->Handle, dc);
}

void ShowBars(const TWindowPtr& w, uint32_t bits, bool show) {
  const uint32_t old = w->Style;
  w->Style = show ? (w->Style | bits) : (w->Style & ~bits);
  // Without a real style change the frame is not recalculated, which spares messages and
  // repainting on repeated calls.
  if (w->Style == old) return;
  // The frame change makes the window work out its client area anew, now with or without the bar;
  // the other flags leave place, size, order and activation as they are.
  SetWindowPos(w->Handle, HWND(), 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// After a change of range or page: a window bar shows while it can scroll; one that cannot is
// hidden, or kept disabled with SIF_DISABLENOSCROLL.
void FitBarVisibility(const TWindowPtr& w, int bar, bool disableNoScroll) {
  if (bar == SB_CTL) return;
  TScrollBarState& s = PaintOf(*w).Bars[static_cast<size_t>(bar)];
  if (s.CanScroll()) {
    // Lifts only the full disabling that this function sets itself; a single arrow disabled
    // through EnableScrollBar stays so.
    if (disableNoScroll && s.Disabled == ESB_DISABLE_BOTH) s.Disabled = ESB_ENABLE_BOTH;
    ShowBars(w, StyleBit(bar), true);
  } else if (disableNoScroll) {
    s.Disabled = ESB_DISABLE_BOTH;
  } else {
    ShowBars(w, StyleBit(bar), false);
  }
}

}  // namespace

void DrawWindowScrollBars(const TWindowPtr& w, HDC dc) {
  for (int bar : {SB_HORZ, SB_VERT}) {
    if (!(w->Style & StyleBit(bar))) continue;
    const TScrollBarState& s = PaintOf(*w).Bars[static_cast<size_t>(bar)];
    DrawScrollBar(dc, ScrollBarRect(w->Handle, bar), bar == SB_VERT, s, BarEnabled(*w, s));
  }
  // Where both bars show, the corner between them belongs to neither: it takes its columns from
  // the vertical bar and its rows from the horizontal one.
  if ((w->Style & (WS_HSCROLL | WS_VSCROLL)) == (WS_HSCROLL | WS_VSCROLL)) {
    const TRect v = ScrollBarRect(w->Handle, SB_VERT), h = ScrollBarRect(w->Handle, SB_HORZ);
    FillColor(dc, {v.Left, h.Top, v.Right, h.Bottom}, gdi::COLOR_BTNFACE);
  }
}

bool ScrollBarNcButtonDown(const TWindowPtr& w, WPARAM hit, LPARAM lp) {
  // The signed casts keep negative screen coordinates, as on a monitor left of or above the
  // primary one.
  const TPoint pt{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
  // Returns only once the tracking has ended, so the scroll messages have been sent by then.
  TrackScrollBar(w->Handle, hit == HTVSCROLL ? SB_VERT : SB_HORZ, pt);
  return true;
}

}  // namespace detail

using namespace detail;

// ---- State and geometry --------------------------------------------------------------------

int32_t TScrollBarState::MaxPos() const {
  // The last position still shows a full page: 0..99 with a page of 10 ends at 90. Pages of 0 and
  // 1 both allow Max itself, and the result never falls below Min, which the clamps elsewhere
  // need.
  const int64_t page = Page > 0 ? int64_t{Page} - 1 : 0;
  return static_cast<int32_t>(std::max<int64_t>(Min, int64_t{Max} - page));
}

bool TScrollBarState::CanScroll() const {
  // The page must be smaller than the Max - Min + 1 units of the range: with 0..99 a page of 99
  // can scroll by one, a page of 100 cannot.
  return Min < Max && int64_t{Page} <= int64_t{Max} - Min;
}

TScrollGeometry ScrollGeometry(const TRect& rect, bool vertical, const TScrollBarState& state) {
  TScrollGeometry g;
  g.Bar = rect;
  g.Vertical = vertical;
  const int32_t length = std::max(0, vertical ? rect.Height() : rect.Width());
  const int32_t thick = std::max(0, vertical ? rect.Width() : rect.Height());
  // Arrows are square until the bar is too short for two of them; then they share its length.
  g.Arrow = length < 2 * thick ? length / 2 : thick;
  const int32_t track = length - 2 * g.Arrow;
  // ThumbLength stays 0 here, the mark for "no thumb" that HitTest, PartRect and DrawScrollBar go
  // by.
  if (!state.CanScroll() || state.Disabled == ESB_DISABLE_BOTH || track < kMinThumb) return g;
  int64_t thumb = thick;
  if (state.Page > 0) {
    const int64_t range = int64_t{state.Max} - state.Min + 1;
    // A bar 200 long and 17 thick has a track of 166; a page of 10 in 0..99 gives a thumb of 166 *
    // 10 / 100 = 16. Without a page the thumb is as long as the bar is thick.
    thumb = std::max<int64_t>(kMinThumb, int64_t{track} * state.Page / range);
  }
  thumb = std::min<int64_t>(thumb, track);
  g.ThumbLength = static_cast<int32_t>(thumb);
  const int64_t span = int64_t{state.MaxPos()} - state.Min;
  // During a drag the thumb follows TrackPos, even if the receiver leaves Pos unchanged.
  const int32_t pos = state.Tracking ? state.TrackPos : state.Pos;
  // The thumb can travel the track less its own length. In the example above that is 150, so
  // position 45 of 90 lies 75 along and ThumbStart is 17 + 75 = 92, counted from the bar's start.
  const int64_t at = span > 0 ? (int64_t{track} - thumb) * (std::clamp<int64_t>(pos, state.Min, state.MaxPos()) - state.Min) / span : 0;
  g.ThumbStart = g.Arrow + static_cast<int32_t>(at);
  return g;
}

TScrollPart TScrollGeometry::HitTest(TPoint pt) const {
  if (pt.X < Bar.Left || pt.X >= Bar.Right || pt.Y < Bar.Top || pt.Y >= Bar.Bottom) {
    return TScrollPart::None;
  }
  const int32_t along = Vertical ? pt.Y - Bar.Top : pt.X - Bar.Left;
  const int32_t length = Vertical ? Bar.Height() : Bar.Width();
  if (along < Arrow) return TScrollPart::LineUp;
  if (along >= length - Arrow) return TScrollPart::LineDown;
  // A track without a thumb answers None, so a press there starts no tracking.
  if (ThumbLength == 0) return TScrollPart::None;
  if (along < ThumbStart) return TScrollPart::PageUp;
  if (along < ThumbStart + ThumbLength) return TScrollPart::Thumb;
  return TScrollPart::PageDown;
}

TRect TScrollGeometry::PartRect(TScrollPart part) const {
  const int32_t length = Vertical ? Bar.Height() : Bar.Width();
  int32_t from = 0, to = 0;
  switch (part) {
    case TScrollPart::LineUp: to = Arrow; break;
    case TScrollPart::LineDown: from = length - Arrow; to = length; break;
    // Without a thumb both page parts cover the whole track, so it is still painted.
    case TScrollPart::PageUp: from = Arrow; to = ThumbLength ? ThumbStart : length - Arrow; break;
    case TScrollPart::Thumb: from = ThumbStart; to = ThumbStart + ThumbLength; break;
    case TScrollPart::PageDown:
      from = ThumbLength ? ThumbStart + ThumbLength : Arrow;
      to = length - Arrow;
      break;
    case TScrollPart::None: return {};
  }
  if (to <= from) return {};
  return Vertical ? TRect{Bar.Left, Bar.Top + from, Bar.Right, Bar.Top + to}
                  : TRect{Bar.Left + from, Bar.Top, Bar.Left + to, Bar.Bottom};
}

// The inverse of ScrollGeometry's thumb placing; a thumb dragged past either end gives the first
// or last position.
int32_t ScrollPosFromThumb(const TScrollGeometry& g, const TScrollBarState& state, int32_t thumbStart) {
  const int32_t length = g.Vertical ? g.Bar.Height() : g.Bar.Width();
  const int64_t room = int64_t{length} - 2 * g.Arrow - g.ThumbLength;
  if (room <= 0) return state.Min;
  const int64_t offset = std::clamp<int64_t>(thumbStart - g.Arrow, 0, room);
  const int64_t span = int64_t{state.MaxPos()} - state.Min;
  // Adding room / 2 rounds to the nearest position. With the 150 pixels of travel above, position
  // 46 is placed at 76 (76.67 cut down); this gives 46 back, where plain division would give 45
  // and report a move that never happened.
  return static_cast<int32_t>(state.Min + (offset * span + room / 2) / room);
}

void DrawScrollBar(HDC dc, const TRect& rect, bool vertical, const TScrollBarState& state,
                   bool enabled) {
  if (EmptyRect(rect)) return;
  const TScrollGeometry g = ScrollGeometry(rect, vertical, state);
  // Each arrow greys on its own, and both grey when there is nothing to scroll.
  const bool upOn = enabled && !(state.Disabled & ESB_DISABLE_LTUP) && state.CanScroll();
  const bool downOn = enabled && !(state.Disabled & ESB_DISABLE_RTDN) && state.CanScroll();
  DrawArrow(dc, g.PartRect(TScrollPart::LineUp), vertical ? 0 : 2,
            state.Pressed == TScrollPart::LineUp, upOn);
  DrawArrow(dc, g.PartRect(TScrollPart::LineDown), vertical ? 1 : 3,
            state.Pressed == TScrollPart::LineDown, downOn);
  for (TScrollPart part : {TScrollPart::PageUp, TScrollPart::PageDown}) {
    const bool pressed = state.Pressed == part;
    FillColor(dc, g.PartRect(part), pressed ? gdi::COLOR_3DDKSHADOW : gdi::COLOR_SCROLLBAR);
  }
  if (g.ThumbLength > 0 && enabled) {
    DrawButton(dc, g.PartRect(TScrollPart::Thumb), false);
  } else if (g.ThumbLength > 0) {
    // A disabled bar shows no thumb: its place is track like the rest.
    FillColor(dc, g.PartRect(TScrollPart::Thumb), gdi::COLOR_SCROLLBAR);
  }
}

// ---- The calls -----------------------------------------------------------------------------

int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO& info, bool redraw) {
  TWindowPtr w;
  TScrollBarState* s = StateOf(wnd, bar, &w);
  if (!s) return 0;
  // Range and page come before the position, because the position is clamped against both.
  if (info.fMask & SIF_RANGE) {
    s->Min = info.nMin;
    // An inverted range collapses to the single value nMin.
    s->Max = std::max(info.nMin, info.nMax);
  }
  if (info.fMask & SIF_PAGE) s->Page = info.nPage;
  const int64_t range = int64_t{s->Max} - s->Min + 1;
  // A page above the range is cut to it: 150 in 0..99 becomes 100, which leaves nothing to scroll.
  if (int64_t{s->Page} > range) s->Page = static_cast<UINT>(std::min<int64_t>(range, UINT32_MAX));
  if (info.fMask & SIF_POS) s->Pos = info.nPos;
  // Runs whatever the mask, so a smaller range or larger page pulls the old position along: 95
  // becomes 90 once 0..99 gets a page of 10.
  s->Pos = std::clamp(s->Pos, s->Min, s->MaxPos());
  // A change of position alone never shows or hides the bar.
  if (info.fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) {
    FitBarVisibility(w, bar, (info.fMask & SIF_DISABLENOSCROLL) != 0);
  }
  // Showing or hiding the bar may have run the window's own code, so it is checked to be alive
  // before drawing.
  if (redraw && w->Alive) RedrawBar(w, bar);
  return s->Pos;
}

bool GetScrollInfo(HWND wnd, int bar, SCROLLINFO& info) {
  const TScrollBarState* s = StateOf(wnd, bar);
  if (!s || !(info.fMask & SIF_ALL)) return false;
  if (info.fMask & SIF_RANGE) {
    info.nMin = s->Min;
    info.nMax = s->Max;
  }
  if (info.fMask & SIF_PAGE) info.nPage = s->Page;
  if (info.fMask & SIF_POS) info.nPos = s->Pos;
  // Gives the full 32-bit drag position, of which the scroll messages carry only 16 bits; outside
  // a drag it is the plain position.
  if (info.fMask & SIF_TRACKPOS) info.nTrackPos = s->Tracking ? s->TrackPos : s->Pos;
  return true;
}

int SetScrollPos(HWND wnd, int bar, int32_t pos, bool redraw) {
  const TScrollBarState* s = StateOf(wnd, bar);
  if (!s) return 0;
  // Copied first, since s points at the state that SetScrollInfo changes.
  const int old = s->Pos;
  SCROLLINFO info;
  info.fMask = SIF_POS;
  info.nPos = pos;
  SetScrollInfo(wnd, bar, info, redraw);
  return old;
}

int GetScrollPos(HWND wnd, int bar) {
  const TScrollBarState* s = StateOf(wnd, bar);
  return s ? s->Pos : 0;
}

bool SetScrollRange(HWND wnd, int bar, int32_t min, int32_t max, bool redraw) {
  // A range wider than INT32_MAX is refused; an inverted one passes and collapses to min in
  // SetScrollInfo. The page is kept, so the bar may appear or vanish.
  if (!StateOf(wnd, bar) || int64_t{max} - min > INT32_MAX) return false;
  SCROLLINFO info;
  info.fMask = SIF_RANGE;
  info.nMin = min;
  info.nMax = max;
  SetScrollInfo(wnd, bar, info, redraw);
  return true;
}

bool GetScrollRange(HWND wnd, int bar, int32_t* min, int32_t* max) {
  const TScrollBarState* s = StateOf(wnd, bar);
  if (!s) return false;
  if (min) *min = s->Min;
  if (max) *max = s->Max;
  return true;
}

bool ShowScrollBar(HWND wnd, int bar, bool show) {
  auto w = Find(wnd);
  if (!w) return false;
  if (bar == SB_CTL) {
    ShowWindow(wnd, show ? SW_SHOW : SW_HIDE);
    return true;
  }
  // SB_BOTH switches both styles in one call, and so with one frame change.
  const uint32_t bits = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : bar == SB_HORZ ? WS_HSCROLL
                        : bar == SB_VERT ? WS_VSCROLL : 0;
  if (!bits) return false;
  ShowBars(w, bits, show);
  return true;
}

bool EnableScrollBar(HWND wnd, UINT bar, UINT arrows) {
  auto w = Find(wnd);
  // bar is unsigned, so a negative value converted to it fails this test too.
  if (!w || bar > SB_BOTH) return false;
  bool changed = false;
  for (int b : {SB_HORZ, SB_VERT, SB_CTL}) {
    // SB_BOTH means the two window bars and skips the control's own; any other value picks exactly
    // one.
    if (bar == SB_BOTH ? b == SB_CTL : b != static_cast<int>(bar)) continue;
    TScrollBarState& s = PaintOf(*w).Bars[static_cast<size_t>(b)];
    // The result is true only if some bar's arrows really changed.
    if (s.Disabled == (arrows & ESB_DISABLE_BOTH)) continue;
    s.Disabled = arrows & ESB_DISABLE_BOTH;
    changed = true;
    RedrawBar(w, b);
  }
  return changed;
}

// ---- Tracking ------------------------------------------------------------------------------

void TrackScrollBar(HWND wnd, int bar, TPoint start) {
  TWindowPtr w;
  TScrollBarState* state = StateOf(wnd, bar, &w);
  if (!state || !BarEnabled(*w, *state)) return;
  TRect screen;
  TScrollGeometry g = WindowBarGeometry(w, bar, &screen);
  // The offset between screen and bar coordinates, taken once for the whole loop; local() applies
  // it to every pointer position.
  const TPoint origin{screen.Left - g.Bar.Left, screen.Top - g.Bar.Top};
  auto local = [&](TPoint p) { return TPoint{p.X - origin.X, p.Y - origin.Y}; };
  const TScrollPart part = g.HitTest(local(start));
  // Leaves before the capture is taken, so no message is sent, not even SB_ENDSCROLL.
  if (part == TScrollPart::None) return;
  if ((part == TScrollPart::LineUp && (state->Disabled & ESB_DISABLE_LTUP)) ||
      (part == TScrollPart::LineDown && (state->Disabled & ESB_DISABLE_RTDN))) {
    return;
  }
  // A control reports to its parent with its own handle in lParam; a window bar reports to its own
  // window with 0.
  const HWND target = bar == SB_CTL ? GetParent(wnd) : wnd;
  const UINT message = g.Vertical ? WM_VSCROLL : WM_HSCROLL;
  const LPARAM control = bar == SB_CTL ? static_cast<LPARAM>(wnd.Value) : 0;
  auto notify = [&](WPARAM code, int32_t pos) {
    // Only the low 16 bits of the position fit: 70000 arrives as 4464.
    SendMessageW(target, message, code | (static_cast<WPARAM>(static_cast<uint16_t>(pos)) << 16), control);
  };
  // The state may go with the window while messages are sent: look it up again each time.
  auto current = [&]() -> TScrollBarState* { return StateOf(wnd, bar); };
  auto codeOf = [](TScrollPart p) {
    switch (p) {
      case TScrollPart::LineUp: return SB_LINEUP;
      case TScrollPart::LineDown: return SB_LINEDOWN;
      case TScrollPart::PageUp: return SB_PAGEUP;
      default: return SB_PAGEDOWN;
    }
  };

  SetCapture(wnd);
  // How far into the thumb the button went down. With the thumb at 92 and a press at 97 this is 5,
  // and subtracting it on each move keeps the thumb from jumping to the pointer.
  const int32_t grab = (g.Vertical ? local(start).Y : local(start).X) - (g.Vertical ? g.Bar.Top : g.Bar.Left) - g.ThumbStart;
  TPoint pointer = start;
  state->Pressed = part;
  if (part == TScrollPart::Thumb) {
    state->Tracking = true;
    // The drag starts from the current position, since the geometry reads TrackPos as soon as
    // Tracking is set.
    state->TrackPos = state->Pos;
    RedrawBar(w, bar);
  } else {
    // The first step is sent at once and the timer brings the following ones, so a short click
    // scrolls exactly once unless held past the first delay.
    RedrawBar(w, bar);
    notify(codeOf(part), 0);
    SetTimer(wnd, kRepeatTimer, kScrollFirstDelay, nullptr);
  }
  MSG msg;
  for (;;) {
    TScrollBarState* s = current();
    // Ends the loop when the window is gone or something else took the capture, either of which a
    // dispatched message can cause.
    if (!s || GetCapture() != wnd) break;
    const int got = GetMessageW(msg, HWND(), 0, 0);
    if (got <= 0) {
      // WM_QUIT is posted again so that the outer message loop sees it too.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    const bool mouse = msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP;
    if (mouse || msg.message == WM_NCMOUSEMOVE || msg.message == WM_NCLBUTTONUP) {
      TPoint p{static_cast<int16_t>(msg.lParam & 0xFFFF), static_cast<int16_t>((msg.lParam >> 16) & 0xFFFF)};
      // Client mouse messages carry client coordinates and non-client ones screen coordinates;
      // from here on all are screen points.
      if (mouse) ClientToScreen(msg.hwnd, p);
      pointer = p;
      // The release point is not applied to the thumb; the last move decides the final position.
      if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) break;
      s = current();
      if (!s) break;
      if (part == TScrollPart::Thumb) {
        // Computed anew, as the receiver may have changed the range, page or size in answer to the
        // last message.
        g = WindowBarGeometry(w, bar, nullptr);
        const TPoint l = local(p);
        const int32_t along = (g.Vertical ? l.Y - g.Bar.Top : l.X - g.Bar.Left) - grab;
        const int32_t pos = ScrollPosFromThumb(g, *s, along);
        // Moves too small to reach another position send nothing.
        if (pos != s->TrackPos) {
          s->TrackPos = pos;
          RedrawBar(w, bar);
          notify(SB_THUMBTRACK, pos);
        }
      } else {
        // Pressed only while the pointer stays on that piece of the bar.
        g = WindowBarGeometry(w, bar, nullptr);
        const TScrollPart now = g.HitTest(local(p)) == part ? part : TScrollPart::None;
        if (now != s->Pressed) {
          s->Pressed = now;
          RedrawBar(w, bar);
        }
      }
      continue;
    }
    if (msg.message == WM_TIMER && msg.hwnd == wnd && msg.wParam == kRepeatTimer) {
      // Setting the same timer again replaces the first delay with the repeat delay.
      SetTimer(wnd, kRepeatTimer, kScrollRepeatDelay, nullptr);
      g = WindowBarGeometry(w, bar, nullptr);
      // Repeats only while the pointer is on the piece first pressed. Paging therefore stops when
      // the thumb arrives under the pointer, because the hit is then the thumb.
      if (g.HitTest(local(pointer)) == part) notify(codeOf(part), 0);
      continue;
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
  }
  KillTimer(wnd, kRepeatTimer);
  // A capture taken over by another window is left to it.
  if (GetCapture() == wnd) ReleaseCapture();
  if (TScrollBarState* s = current()) {
    s->Pressed = TScrollPart::None;
    if (part == TScrollPart::Thumb) {
      // Sent while Tracking is still set, so the receiver can ask for the full drag position with
      // SIF_TRACKPOS. Afterwards the thumb goes back to Pos, wherever the receiver has put it.
      notify(SB_THUMBPOSITION, s->TrackPos);
      if ((s = current()) != nullptr) s->Tracking = false;
    }
    // The last message may have destroyed the window; otherwise SB_ENDSCROLL comes after the final
    // redraw and closes the sequence.
    if (IsWindow(wnd)) {
      RedrawBar(w, bar);
      notify(SB_ENDSCROLL, 0);
    }
  }
}

}  // namespace qv::win

// ScrollBarRect lives with the bars: the frame code only asks where they are.
namespace qv::win {

TRect ScrollBarRect(HWND wnd, int bar) {
  if (bar != SB_HORZ && bar != SB_VERT) return {};
  // The whole frame layout is computed on each call, so the answer follows the window's present
  // size and styles.
  const TFrameLayout l = FrameLayout(wnd);
  return bar == SB_VERT ? l.VScroll : l.HScroll;
}

}  // namespace qv::win
