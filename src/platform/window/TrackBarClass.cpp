// The track bar window class: state, geometry, keys, mouse tracking and the classic drawing.
#include "platform/window/TrackBarClass.h"

#include <algorithm>
#include <utility>

#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/ControlStateSlot.h"
#include "platform/window/Draw.h"
#include "platform/window/ScrollBar.h"

namespace qv::win {
namespace detail {
namespace {

constexpr int32_t kTrackEndInset = 8;     // the first and last positions' distance from the ends
constexpr int32_t kTrackMargin = 4;       // the thumb's distance from the top (left) edge
constexpr int32_t kTrackThumbAlong = 11;  // the thumb's size along the channel
constexpr int32_t kTrackThumbAcross = 21; // ... across it, at most
constexpr int32_t kTrackTicRoom = 6;      // the gap below the thumb and the longest tick
constexpr uintptr_t kTrackRepeatTimer = 1;

enum class TTrackMode : uint8_t { None, Thumb, PageUp, PageDown };

struct TTrackState {
  int32_t Min = 0;
  int32_t Max = 100;
  int32_t Pos = 0;
  int32_t Line = 1;
  int32_t Page = 20;
  int32_t Freq = 1;
  TTrackMode Mode = TTrackMode::None;
  int32_t Grab = 0;       // the pointer's distance from the thumb's centre at the press
  int32_t Pointer = 0;    // the pointer along the channel while paging
  bool Focused = false;
  int Depth = 0;
  bool Dead = false;
};

bool TrackVertical(HWND wnd) { return (GetWindowLongW(wnd, GWL_STYLE) & TBS_VERT) != 0; }

int32_t TrackKeepInRange(int64_t value, int32_t min, int32_t max) {
  if (value < min) value = min;
  if (value > max) value = max;
  return static_cast<int32_t>(value);
}

// The layout along (x for a horizontal bar) and across the channel.
struct TTrackLayout {
  bool Vertical = false;
  int32_t Length = 0;       // the client's extent along
  int32_t First = 0;        // where Min lies along
  int32_t Span = 0;         // pixels from Min to Max
  int32_t ThumbTop = 0;     // across
  int32_t ThumbBottom = 0;  // across, exclusive
  int32_t BodyBottom = 0;   // where the thumb's point begins
  int32_t ChannelTop = 0;
  int32_t ChannelBottom = 0;
  // A rectangle given along and across, in client coordinates.
  TRect Make(int32_t alongFrom, int32_t alongTo, int32_t acrossFrom, int32_t acrossTo) const {
    return Vertical ? TRect{acrossFrom, alongFrom, acrossTo, alongTo}
                    : TRect{alongFrom, acrossFrom, alongTo, acrossTo};
  }
  TPoint At(int32_t along, int32_t across) const {
    return Vertical ? TPoint{across, along} : TPoint{along, across};
  }
};

TTrackLayout TrackLayoutOf(HWND wnd) {
  TTrackLayout l;
  l.Vertical = TrackVertical(wnd);
  TRect client;
  GetClientRect(wnd, client);
  l.Length = l.Vertical ? client.Height() : client.Width();
  const int32_t depth = l.Vertical ? client.Width() : client.Height();
  l.First = kTrackEndInset;
  l.Span = std::max(0, l.Length - 2 * kTrackEndInset - 1);
  const int32_t across = std::clamp(depth - 2 * kTrackMargin - kTrackTicRoom, 8, kTrackThumbAcross);
  l.ThumbTop = kTrackMargin;
  l.ThumbBottom = l.ThumbTop + across;
  l.BodyBottom = l.ThumbBottom - kTrackThumbAlong / 2;
  const int32_t body = l.BodyBottom - l.ThumbTop;
  const bool wide = (GetWindowLongW(wnd, GWL_STYLE) & TBS_ENABLESELRANGE) != 0;
  const int32_t thick = std::min(wide ? 11 : 4, body);
  l.ChannelTop = l.ThumbTop + (body - thick) / 2;
  l.ChannelBottom = l.ChannelTop + thick;
  return l;
}

// Where a value lies along.
int32_t TrackOffsetOf(const TTrackLayout& l, const TTrackState& s, int32_t value) {
  const int64_t range = int64_t{s.Max} - s.Min;
  if (range <= 0 || l.Span == 0) return l.First;
  const int64_t v = std::clamp<int64_t>(value, s.Min, s.Max) - s.Min;
  return l.First + static_cast<int32_t>(v * l.Span / range);
}

// The value a point along stands for (rounded to the nearest).
int32_t TrackValueAt(const TTrackLayout& l, const TTrackState& s, int32_t along) {
  const int64_t range = int64_t{s.Max} - s.Min;
  if (range <= 0 || l.Span == 0) return TrackKeepInRange(s.Min, s.Min, s.Max);
  const int64_t offset = std::clamp<int64_t>(along - l.First, 0, l.Span);
  return static_cast<int32_t>(s.Min + (offset * range + l.Span / 2) / l.Span);
}

TRect TrackThumbRect(const TTrackLayout& l, const TTrackState& s) {
  const int32_t c = TrackOffsetOf(l, s, s.Pos);
  return l.Make(c - kTrackThumbAlong / 2, c - kTrackThumbAlong / 2 + kTrackThumbAlong, l.ThumbTop,
                l.ThumbBottom);
}

TRect TrackChannelRect(const TTrackLayout& l) {
  return l.Make(l.First - 2, l.First + l.Span + 3, l.ChannelTop, l.ChannelBottom);
}

void TrackLine(gdi::HDC dc, int color, TPoint from, TPoint to) {
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::GetSysColor(color));
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, pen);
  gdi::MoveToEx(dc, from.X, from.Y, nullptr);
  gdi::LineTo(dc, to.X, to.Y);
  gdi::SetPixel(dc, to.X, to.Y, gdi::GetSysColor(color));  // the end point too
  gdi::SelectObject(dc, old);
  gdi::DeleteObject(pen);
}

void PaintTrackThumb(gdi::HDC dc, const TTrackLayout& l, const TTrackState& s) {
  const int32_t c = TrackOffsetOf(l, s, s.Pos);
  const int32_t a0 = c - kTrackThumbAlong / 2, a1 = a0 + kTrackThumbAlong - 1;
  const int32_t t = l.ThumbTop, bb = l.BodyBottom, tip = l.ThumbBottom - 1;
  const TPoint shape[] = {l.At(a0, t), l.At(a1, t), l.At(a1, bb), l.At(c, tip), l.At(a0, bb)};
  const gdi::HBRUSH face = gdi::GetSysColorBrush(gdi::COLOR_BTNFACE);
  const gdi::HPEN facePen = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::GetSysColor(gdi::COLOR_BTNFACE));
  const gdi::HGDIOBJ oldBrush = gdi::SelectObject(dc, face);
  const gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, facePen);
  gdi::Polygon(dc, shape, 5);
  gdi::SelectObject(dc, oldPen);
  gdi::SelectObject(dc, oldBrush);
  gdi::DeleteObject(facePen);
  // Light on the top and the leading side and diagonal, dark on the trailing ones.
  TrackLine(dc, gdi::COLOR_BTNHIGHLIGHT, l.At(a0, bb), l.At(a0, t));
  TrackLine(dc, gdi::COLOR_BTNHIGHLIGHT, l.At(a0, t), l.At(a1 - 1, t));
  TrackLine(dc, gdi::COLOR_BTNHIGHLIGHT, l.At(a0, bb), l.At(c - 1, tip - 1));
  TrackLine(dc, gdi::COLOR_BTNSHADOW, l.At(a1 - 1, t + 1), l.At(a1 - 1, bb));
  TrackLine(dc, gdi::COLOR_BTNSHADOW, l.At(a1 - 1, bb), l.At(c, tip - 1));
  TrackLine(dc, gdi::COLOR_3DDKSHADOW, l.At(a1, t), l.At(a1, bb));
  TrackLine(dc, gdi::COLOR_3DDKSHADOW, l.At(a1, bb), l.At(c, tip));
}

void PaintTrackTicks(gdi::HDC dc, HWND wnd, const TTrackLayout& l, const TTrackState& s) {
  const uint32_t style = static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE));
  if (style & TBS_NOTICKS) return;
  const int32_t top = l.ThumbBottom + 2;
  auto tick = [&](int32_t along, int32_t length) {
    TrackLine(dc, gdi::COLOR_BTNTEXT, l.At(along, top), l.At(along, top + length - 1));
  };
  tick(TrackOffsetOf(l, s, s.Min), 4);
  tick(TrackOffsetOf(l, s, s.Max), 4);
  const int64_t range = int64_t{s.Max} - s.Min;
  if (!(style & TBS_AUTOTICKS) || s.Freq <= 0 || range <= 1) return;
  // More ticks than pixels: one at every pixel between the ends.
  if (range / s.Freq > l.Span) {
    for (int32_t a = l.First + 1; a < l.First + l.Span; ++a) tick(a, 3);
    return;
  }
  for (int64_t v = int64_t{s.Min} + s.Freq; v < s.Max; v += s.Freq)
    tick(TrackOffsetOf(l, s, static_cast<int32_t>(v)), 3);
}

void PaintTrackBar(HWND wnd, const TTrackState& s, gdi::HDC dc) {
  TRect client;
  GetClientRect(wnd, client);
  gdi::FillRect(dc, &client, ControlColors(wnd, dc, WM_CTLCOLORSTATIC));
  const TTrackLayout l = TrackLayoutOf(wnd);
  TRect channel = TrackChannelRect(l);
  DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (GetWindowLongW(wnd, GWL_STYLE) & TBS_ENABLESELRANGE)
    gdi::FillRect(dc, &channel, gdi::GetSysColorBrush(gdi::COLOR_BTNHIGHLIGHT));
  PaintTrackTicks(dc, wnd, l, s);
  PaintTrackThumb(dc, l, s);
  if (s.Focused && !(HiddenCues(wnd) & UISF_HIDEFOCUS)) gdi::DrawFocusRect(dc, &client);
}

void TrackRedraw(HWND wnd) { InvalidateRect(wnd, nullptr, false); }

void TrackNotify(HWND wnd, WPARAM code, int32_t pos) {
  const HWND parent = GetAncestorParent(wnd);
  if (!parent) return;
  SendMessageW(parent, TrackVertical(wnd) ? WM_VSCROLL : WM_HSCROLL,
               code | (static_cast<WPARAM>(static_cast<uint16_t>(pos)) << 16),
               static_cast<LPARAM>(wnd.Value));
}

// Moves the position and tells the parent.
void TrackMove(HWND wnd, TTrackState& s, int64_t to, WPARAM code) {
  const int32_t pos = TrackKeepInRange(to, s.Min, s.Max);
  if (pos != s.Pos) {
    s.Pos = pos;
    TrackRedraw(wnd);
  }
  TrackNotify(wnd, code, code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? pos : 0);
}

// The scroll code of a key; -1 for the others.
int TrackKeyCode(WPARAM vk) {
  switch (vk) {
    case VK_LEFT:
    case VK_UP: return static_cast<int>(TB_LINEUP);
    case VK_RIGHT:
    case VK_DOWN: return static_cast<int>(TB_LINEDOWN);
    case VK_PRIOR: return static_cast<int>(TB_PAGEUP);
    case VK_NEXT: return static_cast<int>(TB_PAGEDOWN);
    case VK_HOME: return static_cast<int>(TB_TOP);
    case VK_END: return static_cast<int>(TB_BOTTOM);
    default: return -1;
  }
}

void TrackKey(HWND wnd, TTrackState& s, WPARAM code) {
  int64_t to = s.Pos;
  switch (code) {
    case TB_LINEUP: to -= s.Line; break;
    case TB_LINEDOWN: to += s.Line; break;
    case TB_PAGEUP: to -= s.Page; break;
    case TB_PAGEDOWN: to += s.Page; break;
    case TB_TOP: to = s.Min; break;
    default: to = s.Max; break;
  }
  TrackMove(wnd, s, to, code);
}

// One page towards the pointer while the thumb has not reached it.
void TrackPageStep(HWND wnd, TTrackState& s) {
  const TTrackLayout l = TrackLayoutOf(wnd);
  const int32_t c = TrackOffsetOf(l, s, s.Pos);
  if (s.Mode == TTrackMode::PageUp && s.Pointer < c - kTrackThumbAlong / 2)
    TrackMove(wnd, s, int64_t{s.Pos} - s.Page, TB_PAGEUP);
  else if (s.Mode == TTrackMode::PageDown && s.Pointer >= c - kTrackThumbAlong / 2 + kTrackThumbAlong)
    TrackMove(wnd, s, int64_t{s.Pos} + s.Page, TB_PAGEDOWN);
}

void TrackPress(HWND wnd, TTrackState& s, TPoint p) {
  if (GetFocus() != wnd) SetFocus(wnd);
  if (s.Dead || s.Mode != TTrackMode::None) return;
  const TTrackLayout l = TrackLayoutOf(wnd);
  const int32_t along = l.Vertical ? p.Y : p.X;
  const int32_t c = TrackOffsetOf(l, s, s.Pos);
  const TRect thumb = TrackThumbRect(l, s);
  SetCapture(wnd);
  if (p.X >= thumb.Left && p.X < thumb.Right && p.Y >= thumb.Top && p.Y < thumb.Bottom) {
    s.Mode = TTrackMode::Thumb;
    s.Grab = along - c;
    return;
  }
  s.Mode = along < c ? TTrackMode::PageUp : TTrackMode::PageDown;
  s.Pointer = along;
  SetTimer(wnd, kTrackRepeatTimer, kScrollFirstDelay, nullptr);
  TrackPageStep(wnd, s);
}

void TrackDrag(HWND wnd, TTrackState& s, TPoint p) {
  const TTrackLayout l = TrackLayoutOf(wnd);
  const int32_t along = l.Vertical ? p.Y : p.X;
  if (s.Mode != TTrackMode::Thumb) {
    s.Pointer = along;
    return;
  }
  const int32_t pos = TrackValueAt(l, s, along - s.Grab);
  if (pos != s.Pos) TrackMove(wnd, s, pos, TB_THUMBTRACK);
}

// The capture went (the release, or taken away): the final notifications.
void TrackEnd(HWND wnd, TTrackState& s) {
  const TTrackMode mode = s.Mode;
  if (mode == TTrackMode::None) return;
  s.Mode = TTrackMode::None;
  KillTimer(wnd, kTrackRepeatTimer);
  if (mode == TTrackMode::Thumb) TrackNotify(wnd, TB_THUMBPOSITION, s.Pos);
  if (!s.Dead) TrackNotify(wnd, TB_ENDTRACK, 0);
}

LRESULT TrackBarMessage(HWND wnd, TTrackState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case TBM_GETPOS: return s.Pos;
    case TBM_GETRANGEMIN: return s.Min;
    case TBM_GETRANGEMAX: return s.Max;
    case TBM_SETPOS:
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX: {
      const auto value = static_cast<int32_t>(lp);
      if (msg == TBM_SETPOS) s.Pos = value;
      if (msg == TBM_SETRANGEMIN) s.Min = value;
      if (msg == TBM_SETRANGEMAX) s.Max = value;
      if (msg == TBM_SETRANGE) {
        s.Min = static_cast<int16_t>(lp & 0xFFFF);
        s.Max = static_cast<int16_t>((lp >> 16) & 0xFFFF);
      }
      s.Pos = TrackKeepInRange(s.Pos, s.Min, s.Max);
      if (wp) TrackRedraw(wnd);
      return 0;
    }
    case TBM_SETTICFREQ:
      s.Freq = static_cast<int32_t>(wp);
      TrackRedraw(wnd);
      return 0;
    case TBM_SETPAGESIZE: return std::exchange(s.Page, static_cast<int32_t>(lp));
    case TBM_GETPAGESIZE: return s.Page;
    case TBM_SETLINESIZE: return std::exchange(s.Line, static_cast<int32_t>(lp));
    case TBM_GETLINESIZE: return s.Line;
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT: {
      auto* rect = reinterpret_cast<TRect*>(lp);
      if (!rect) return 0;
      const TTrackLayout l = TrackLayoutOf(wnd);
      *rect = msg == TBM_GETTHUMBRECT ? TrackThumbRect(l, s) : TrackChannelRect(l);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      const int code = TrackKeyCode(wp);
      if (code < 0) return ControlDefProc(wnd, msg, wp, lp);
      TrackKey(wnd, s, static_cast<WPARAM>(code));
      return 0;
    }
    case WM_KEYUP:
      if (TrackKeyCode(wp) < 0) return ControlDefProc(wnd, msg, wp, lp);
      TrackNotify(wnd, TB_ENDTRACK, 0);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: TrackPress(wnd, s, MousePointOf(lp)); return 0;
    case WM_MOUSEMOVE:
      if (s.Mode != TTrackMode::None && GetCapture() == wnd) TrackDrag(wnd, s, MousePointOf(lp));
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == wnd) ReleaseCapture();  // WM_CAPTURECHANGED ends the tracking
      TrackEnd(wnd, s);
      return 0;
    case WM_CAPTURECHANGED: TrackEnd(wnd, s); return 0;
    case WM_TIMER:
      if (wp != kTrackRepeatTimer) return ControlDefProc(wnd, msg, wp, lp);
      if (s.Mode == TTrackMode::PageUp || s.Mode == TTrackMode::PageDown) {
        SetTimer(wnd, kTrackRepeatTimer, kScrollRepeatDelay, nullptr);
        TrackPageStep(wnd, s);
      } else {
        KillTimer(wnd, kTrackRepeatTimer);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s.Focused = msg == WM_SETFOCUS;
      TrackRedraw(wnd);
      return 0;
    case WM_ENABLE:
    case WM_SIZE:
    case WM_UPDATEUISTATE: {
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      TrackRedraw(wnd);
      return result;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const gdi::HDC dc = BeginPaint(wnd, ps);
      if (dc) PaintTrackBar(wnd, s, dc);
      EndPaint(wnd, ps);
      return 0;
    }
    default: return ControlDefProc(wnd, msg, wp, lp);
  }
}

}  // namespace

LRESULT TrackBarWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DispatchWithControlState<TTrackState>(wnd, msg, wp, lp, &TrackBarMessage);
}

}  // namespace detail
}  // namespace qv::win
