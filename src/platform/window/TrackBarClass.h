// The track bar window class "msctls_trackbar32": a slider over a range of whole numbers.
//
// State: a range (Min..Max, 0..100 at first), a position kept inside it (raised to Min, then
// lowered to Max, so an inverted range holds the position at Max), a line size (1) for the
// arrow keys, a page size (20) for Page Up, Page Down and clicks on the channel, and a tick
// frequency (1).
//
// Look (classic): a sunken channel along the control, 8 pixels short of each end (wider and
// white with TBS_ENABLESELRANGE), a raised thumb pointing towards the ticks, and ticks below
// the channel (TBS_HORZ) or to its right (TBS_VERT): always at Min and Max, with
// TBS_AUTOTICKS at every Frequency-th value between them. Min lies at the left or the top.
// The background is the parent's answer to WM_CTLCOLORSTATIC (the button face without one);
// the focused control shows a focus rectangle unless the keyboard cues hide it.
//
// Notifications go to the parent as WM_HSCROLL (horizontal) or WM_VSCROLL (vertical), the
// TB_ code in the low word of wParam, lParam the control. The control moves its own position
// first and then tells. Keys: Left and Up TB_LINEUP (position - line size), Right and Down
// TB_LINEDOWN, Page Up TB_PAGEUP (- page size), Page Down TB_PAGEDOWN, Home TB_TOP (Min), End
// TB_BOTTOM (Max); releasing any of them sends TB_ENDTRACK. The mouse: a press takes the focus
// and the capture; on the thumb it drags it (TB_THUMBTRACK with the new position in the high
// word of wParam at every change, TB_THUMBPOSITION with the final one at the release); on the
// channel beside the thumb it pages towards the pointer (TB_PAGEUP or TB_PAGEDOWN at once,
// then on the window clock after kScrollFirstDelay and every kScrollRepeatDelay while the
// thumb has not reached the pointer). Every press ends with TB_ENDTRACK when the capture goes.
// WM_GETDLGCODE answers DLGC_WANTARROWS.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kTrackBarClassName[] = "msctls_trackbar32";

// Styles.
inline constexpr uint32_t TBS_AUTOTICKS = 0x1, TBS_VERT = 0x2, TBS_HORZ = 0x0,
                          TBS_NOTICKS = 0x10, TBS_ENABLESELRANGE = 0x20;

// Messages. SETPOS, SETRANGEMIN and SETRANGEMAX: wParam non-zero redraws, lParam the value.
// SETRANGE: lParam the minimum in the low word, the maximum in the high word (signed).
// SETTICFREQ: wParam the frequency. SETPAGESIZE and SETLINESIZE: lParam the size; they answer
// the old size. GETTHUMBRECT and GETCHANNELRECT: lParam a TRect* filled with that area's client
// rectangle.
inline constexpr UINT TBM_GETPOS = WM_USER, TBM_GETRANGEMIN = WM_USER + 1,
                      TBM_GETRANGEMAX = WM_USER + 2, TBM_SETPOS = WM_USER + 5,
                      TBM_SETRANGE = WM_USER + 6, TBM_SETRANGEMIN = WM_USER + 7,
                      TBM_SETRANGEMAX = WM_USER + 8, TBM_SETTICFREQ = WM_USER + 20,
                      TBM_SETPAGESIZE = WM_USER + 21, TBM_GETPAGESIZE = WM_USER + 22,
                      TBM_SETLINESIZE = WM_USER + 23, TBM_GETLINESIZE = WM_USER + 24,
                      TBM_GETTHUMBRECT = WM_USER + 25, TBM_GETCHANNELRECT = WM_USER + 26;

// Notification codes (low word of WM_HSCROLL / WM_VSCROLL).
inline constexpr WPARAM TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3,
                        TB_THUMBPOSITION = 4, TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7,
                        TB_ENDTRACK = 8;

}  // namespace qv::win
