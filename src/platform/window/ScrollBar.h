// Scroll bars: the window scroll bars of WS_HSCROLL / WS_VSCROLL windows (in their non-client
// area) and the state, geometry, drawing and mouse tracking that a scroll-bar control (SB_CTL)
// shares with them.
//
// A bar's state is a range (nMin..nMax), a page (0 = no page) and a position in
// nMin..nMax - max(page - 1, 0). A window bar is hidden while its range cannot scroll (page
// larger than the range, or nMin >= nMax) unless SIF_DISABLENOSCROLL keeps it shown, disabled;
// showing or hiding one changes the window's style and client area (WM_NCCALCSIZE, WM_SIZE).
// SB_CTL addresses the state of the window itself (a scroll-bar control).
//
// Tracking (WM_NCLBUTTONDOWN with HTHSCROLL / HTVSCROLL, or TrackScrollBar for a control)
// captures the mouse and runs its own message loop until the button is released: arrows and
// the page areas send SB_LINE* / SB_PAGE* at once and repeat on the window clock (first after
// kScrollFirstDelay, then every kScrollRepeatDelay) while the pointer stays on that part; the
// thumb sends SB_THUMBTRACK as it moves and SB_THUMBPOSITION when released (the high word of
// wParam the low 16 bits of the position; GetScrollInfo with SIF_TRACKPOS gives the 32-bit
// one); every tracking ends with SB_ENDSCROLL. WM_HSCROLL / WM_VSCROLL go to the window for
// its own bars (lParam 0) and to the control's parent for SB_CTL (lParam the control).
#pragma once

#include <cstdint>

#include "platform/gdi/Gdi.h"
#include "platform/window/NonClient.h"
#include "platform/window/Window.h"

namespace qv::win {

inline constexpr UINT WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115;

inline constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
// Style of a scroll-bar control: vertical (else horizontal).
inline constexpr uint32_t SBS_VERT = 0x1;
inline constexpr WPARAM SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1,
                        SB_PAGEUP = 2, SB_PAGELEFT = 2, SB_PAGEDOWN = 3, SB_PAGERIGHT = 3,
                        SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6,
                        SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
inline constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8,
                      SIF_TRACKPOS = 0x10, SIF_ALL = 0x17;
inline constexpr UINT ESB_ENABLE_BOTH = 0, ESB_DISABLE_LTUP = 1, ESB_DISABLE_RTDN = 2,
                      ESB_DISABLE_BOTH = 3;

// The repeat timing of a held arrow or page area (the thickness, kScrollBarSize, is the frame's).
inline constexpr UINT kScrollFirstDelay = 200, kScrollRepeatDelay = 50;

struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int32_t nMin = 0;
  int32_t nMax = 0;
  UINT nPage = 0;
  int32_t nPos = 0;
  int32_t nTrackPos = 0;
};

// The parts of a bar, in order along it.
enum class TScrollPart : uint8_t { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// One bar's state.
struct TScrollBarState {
  int32_t Min = 0;
  int32_t Max = 100;
  UINT Page = 0;
  int32_t Pos = 0;
  int32_t TrackPos = 0;
  bool Tracking = false;
  UINT Disabled = ESB_ENABLE_BOTH;  // ESB_DISABLE_* of its arrows
  TScrollPart Pressed = TScrollPart::None;  // held down while tracking
  // The largest position the page allows.
  int32_t MaxPos() const;
  // Whether the range can scroll at all.
  bool CanScroll() const;
};

// Where the parts of a bar drawn in rect lie: the arrows' length and the thumb's start and
// length along the bar (from its top or left edge; ThumbLength 0: no thumb).
struct TScrollGeometry {
  TRect Bar;
  bool Vertical = true;
  int32_t Arrow = 0;
  int32_t ThumbStart = 0;
  int32_t ThumbLength = 0;
  TScrollPart HitTest(TPoint pt) const;  // pt in rect's coordinates
  TRect PartRect(TScrollPart part) const;
};
TScrollGeometry ScrollGeometry(const TRect& rect, bool vertical, const TScrollBarState& state);
// The position a thumb whose start is at thumbStart stands for.
int32_t ScrollPosFromThumb(const TScrollGeometry& g, const TScrollBarState& state, int32_t thumbStart);
// Draws a bar (arrows, track, thumb) in the classic style, the piece held down drawn pressed.
void DrawScrollBar(gdi::HDC dc, const TRect& rect, bool vertical, const TScrollBarState& state,
                   bool enabled);

// The new position.
int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO& info, bool redraw);
bool GetScrollInfo(HWND wnd, int bar, SCROLLINFO& info);
int SetScrollPos(HWND wnd, int bar, int32_t pos, bool redraw);  // the old position
int GetScrollPos(HWND wnd, int bar);
bool SetScrollRange(HWND wnd, int bar, int32_t min, int32_t max, bool redraw);
bool GetScrollRange(HWND wnd, int bar, int32_t* min, int32_t* max);
bool ShowScrollBar(HWND wnd, int bar, bool show);  // SB_HORZ, SB_VERT, SB_BOTH
bool EnableScrollBar(HWND wnd, UINT bar, UINT arrows);
// Tracks the mouse on a bar from a button press at screenPoint (see above). For SB_CTL the bar
// fills the window's client area, vertical with SBS_VERT.
void TrackScrollBar(HWND wnd, int bar, TPoint screenPoint);

}  // namespace qv::win
