// What the rest of the window system asks of the MDI windows (Mdi.cpp).
#pragma once

#include "platform/window/Window.h"

namespace qv::win::detail {

// The maximised child whose icon and buttons the frame's menu bar shows (0: none).
HWND MdiMaximizedChild(HWND frame);
// A button press on target (hit-test code, button message) inside an MDI child that is not
// the active one: WM_MOUSEACTIVATE goes to target (its default asks the parents, and the
// child's default procedure activates it). True when the click is eaten.
bool MdiClickActivate(HWND topLevel, HWND target, UINT hitTest, UINT mouseMsg);
// "MDICLIENT" is registered on first need, as if at start-up: true when the name is that
// class's and it is registered now.
bool RegisterMdiClientClassFor(std::u16string_view className);

}  // namespace qv::win::detail
