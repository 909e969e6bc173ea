// The caret: one per thread, owned by one window, drawn by inverting its rectangle (or the set
// bits of its bitmap) in the window's client area. It is created hidden; ShowCaret and
// HideCaret are counted (it shows when the count returns to 0). While shown it blinks on the
// window clock every GetCaretBlinkTime milliseconds, and it is taken away while its window (or
// a parent) paints or scrolls and put back afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/window/Window.h"

namespace qv::win {

// bitmap 0: a solid caret of width x height (0: one pixel wide, or the height of a line,
// 16); else the caret is the bitmap's size and inverts where its pixels are not black (it is
// read at creation, so the caller may change or free the bitmap afterwards).
bool CreateCaret(HWND wnd, gdi::HBITMAP bitmap, int32_t width, int32_t height);
bool DestroyCaret();
bool ShowCaret(HWND wnd);  // 0: the caret's window
bool HideCaret(HWND wnd);
bool SetCaretPos(int32_t x, int32_t y);  // client coordinates
bool GetCaretPos(TPoint& pt);
UINT GetCaretBlinkTime();
bool SetCaretBlinkTime(UINT ms);
inline constexpr UINT kDefaultCaretBlinkTime = 530;

}  // namespace qv::win
