// The frame's share of the default window procedure (NonClient.cpp, SizeMove.cpp).
#pragma once

#include <functional>

#include "platform/window/NonClient.h"
#include "platform/window/WindowInternal.h"

namespace qv::win::detail {

// The caption button drawn pushed (window 0: none).
void SetPressedCaptionButton(HWND wnd, LRESULT code);
// The default handling of the frame's messages: WM_NCHITTEST, WM_NCACTIVATE,
// WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK and the system commands of moving, sizing, minimising,
// maximising and restoring. False for any other message.
bool DefFrameMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
// Where a child window goes when minimised without a position of its own: the first free slot
// from the left along the bottom of its parent's client area, as high as its caption and frame.
TRect MinimizedChildRect(const TWindow& w);
// The modal mouse loop of a window that takes the capture: every mouse message (client ones
// and the non-client moves and left-button ones) goes to onMouse with its screen point and
// whether it released the left button, which ends the loop; a lost capture, the window's end,
// Escape or WM_QUIT (posted again) cancel it. Other messages are dispatched. True when the
// button was released.
bool CaptureMouseLoop(HWND wnd, const std::function<void(TPoint screen, bool up)>& onMouse);

}  // namespace qv::win::detail
