// The non-client area of windows: the frame drawn by the window system and the room it takes.
#pragma once

#include "platform/window/WindowPaint.h"

namespace qv::win {

// Draws the frame of the window into its window context (window coordinates); update is the
// part to draw in the same coordinates (0: all of it).
void DrawNonClient(HWND wnd, HDC dc, HRGN update);

// Where a window scroll bar (SB_HORZ, SB_VERT) lies in window coordinates; empty when the
// window does not show it.
TRect ScrollBarRect(HWND wnd, int bar);

}  // namespace qv::win
