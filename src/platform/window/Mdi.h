// Multiple-document windows: a frame window whose client area holds one window of class
// "MDICLIENT", which in turn holds the document (child) windows.
//
// The client window is made by the frame with a CLIENTCREATESTRUCT as the creation
// parameter (its window menu and the id of the first child). Children are made by sending
// WM_MDICREATE to the client with an MDICREATESTRUCTA (the client creates the window as its
// child with WS_CHILD | WS_CLIPSIBLINGS and WS_EX_MDICHILD, places it at the next cascade
// position when the position is CW_USEDEFAULT, activates it and answers its handle). The client
// keeps the active child, activates children (WM_MDIACTIVATE to the one losing and the one
// gaining activation: wParam the child losing it, lParam the child gaining it; the caption of
// each drawn active or inactive), cycles them (WM_MDINEXT, in z-order), maximises and restores
// them (WM_MDIMAXIMIZE, WM_MDIRESTORE; while one is maximised every child activated becomes
// maximised) and destroys them (WM_MDIDESTROY, activating the next one).
//
// While a child is maximised, its frame has no caption of its own: the frame's menu bar shows
// the child's small icon at its left (a click opens the child's system menu) and the child's
// minimise, restore and close buttons at its right (they send the child WM_SYSCOMMAND), and the
// frame's title becomes "Frame - [Child]".
//
// DefFrameProcA is the frame's default procedure (it passes WM_SIZE on to resize the client,
// WM_SETFOCUS to the active child, WM_COMMAND ids from the first child id on to activate that
// child, and the system commands of the menu-bar buttons to the maximised child);
// DefMDIChildProcA is each child's default procedure (WM_CHILDACTIVATE and a click activate
// the child, WM_SIZE keeps the maximised state, SC_CLOSE from Ctrl+F4, SC_NEXTWINDOW and
// SC_PREVWINDOW, WM_GETMINMAXINFO lets a maximised child cover the client area).
// TranslateMDISysAccel turns Ctrl+F4 (close the active child), Ctrl+F6 and Ctrl+Tab (next
// child; with Shift the previous one) into the child's system commands.
#pragma once

#include <cstdint>

#include "platform/window/MenuHandles.h"
#include "platform/window/NonClient.h"  // WS_EX_MDICHILD
#include "platform/window/Window.h"

namespace qv::win {

inline constexpr UINT WM_MDICREATE = 0x0220, WM_MDIDESTROY = 0x0221, WM_MDIACTIVATE = 0x0222,
                      WM_MDIRESTORE = 0x0223, WM_MDINEXT = 0x0224, WM_MDIMAXIMIZE = 0x0225,
                      WM_MDITILE = 0x0226, WM_MDICASCADE = 0x0227,
                      WM_MDIICONARRANGE = 0x0228, WM_MDIGETACTIVE = 0x0229,
                      WM_MDISETMENU = 0x0230, WM_MDIREFRESHMENU = 0x0234;
inline constexpr uint32_t MDIS_ALLCHILDSTYLES = 0x0001;
// wParam of WM_MDITILE (and, for the skip flag, WM_MDICASCADE).
inline constexpr WPARAM MDITILE_VERTICAL = 0x0000, MDITILE_HORIZONTAL = 0x0001, MDITILE_SKIPDISABLED = 0x0002;
inline constexpr WPARAM SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050;

// The creation parameter of an "MDICLIENT" window.
struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu;
  UINT idFirstChild = 0;
};

// lParam of WM_MDICREATE.
struct MDICREATESTRUCTA {
  const char* szClass = nullptr;
  const char* szTitle = nullptr;
  HINSTANCE hOwner = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t style = 0;
  LPARAM lParam = 0;  // the child's CREATESTRUCT lpCreateParams points to this record
};

// Registers the "MDICLIENT" class (once; the window system's start-up calls it).
void RegisterMdiClientClass();

LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProcA(HWND child, UINT msg, WPARAM wParam, LPARAM lParam);
// True when the key message became a system command of the active child of the client.
bool TranslateMDISysAccel(HWND client, const MSG& message);

}  // namespace qv::win
