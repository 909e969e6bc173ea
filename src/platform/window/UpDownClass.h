// The up-down control window class "msctls_updown32": two arrow buttons, one above the other.
//
// State: a range of 16-bit signed values (UDM_SETRANGE) and a position inside it, 0 at first
// (range 0..100 until set). The upper button moves the position one step towards the range's
// upper end, the lower button towards its lower end (the upper end may be the smaller number);
// the position stops at the ends.
//
// A press of the left button on a button captures the mouse and draws the button pushed while
// the pointer stays on it. Each step, the first at the press and then on the window clock
// (after kScrollFirstDelay, then every kScrollRepeatDelay) while the pointer stays on the
// button, sends WM_VSCROLL to the parent with SB_THUMBPOSITION in the low word of wParam and
// the position after the step in the high word (sent at the ends too, unchanged), lParam the
// control. When the capture goes (the release, or taken away) the parent gets SB_ENDSCROLL
// with the position in the high word. The control takes no focus and no keys.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kUpDownClassName[] = "msctls_updown32";

// UDM_SETRANGE: lParam the upper end in the low word, the lower end in the high word;
// UDM_GETRANGE answers them so. UDM_SETPOS: lParam's low word the position (kept in the
// range); answers the old one. UDM_GETPOS: the position in the low word (the high word 0).
inline constexpr UINT UDM_SETRANGE = WM_USER + 101, UDM_GETRANGE = WM_USER + 102,
                      UDM_SETPOS = WM_USER + 103, UDM_GETPOS = WM_USER + 104;

}  // namespace qv::win
