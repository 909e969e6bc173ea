// The frame's share of the default window procedure (NonClient.cpp, SizeMove.cpp).
#pragma once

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

}  // namespace qv::win::detail
