// The non-client area of windows in the classic style: borders, caption, menu bar room,
// client edge and scroll-bar room, the default WM_NCCALCSIZE and WM_NCHITTEST, AdjustWindowRect
// and moving, sizing, minimising and maximising by the frame.
//
// Who draws the frame. Child windows (MDI children and any captioned or bordered child) and
// top-level windows without a caption get the frame drawn by us. Top-level windows with a
// caption keep the backend's caption and frame (IWindowBackend::FrameExtents: headless, the
// classic metrics below; X11, the window manager's): their window rectangle includes those
// extents, and we draw only what lies inside (menu bar, client edge, scroll bars).
//
// The frame from the outside in (window coordinates, origin at the window's top left):
// - The outer frame, as wide as the first that applies: WS_THICKFRAME kSizeFrame; WS_DLGFRAME
//   (and so WS_CAPTION) or WS_EX_DLGMODALFRAME kFixedFrame; WS_BORDER kBorder;
//   WS_EX_WINDOWEDGE alone kEdge. Frames of 3 and more are a raised edge with the rest
//   filled (the active or inactive border colour for a thick frame, the button face
//   otherwise); a one-pixel border is the window-frame colour; the window edge alone a raised
//   edge.
// - The caption (WS_CAPTION): kCaptionHeight rows (kSmallCaptionHeight for WS_EX_TOOLWINDOW),
//   the last of them a button-face separator. In it: the small icon (class icon, else the
//   application icon) with WS_SYSMENU, except tool windows and WS_EX_DLGMODALFRAME; the title
//   in bold; from the right the close button (WS_SYSMENU), then maximise (or restore) and
//   minimise when either box style is set (a missing one greyed; not on tool windows), or the
//   help button for WS_EX_CONTEXTHELP without them. Active and inactive colours follow
//   WM_NCACTIVATE.
// - The menu bar of a top-level window (SetMenu): as many rows of kMenuBarHeight as its items
//   need at the window's width (the menus draw it).
// - WS_EX_CLIENTEDGE: a sunken edge of kEdge around what follows.
// - The scroll bars (WS_VSCROLL at the right, WS_HSCROLL at the bottom, kScrollBarSize wide)
//   and, with both, the size box in the corner; their painter is installed by the scroll-bar
//   code.
// - The client area: what remains, never of negative size.
//
// Moving and sizing (WM_NCLBUTTONDOWN on the caption or a sizing border, or SC_MOVE/SC_SIZE)
// runs a modal loop on the calling thread's queue: WM_ENTERSIZEMOVE, then for every mouse move
// WM_SIZING or WM_MOVING with the proposed rectangle (which the window may correct), the
// WM_GETMINMAXINFO limits, and SetWindowPos (WM_WINDOWPOSCHANGING, ...); the left button's
// release ends it with WM_EXITSIZEMOVE, and so do WM_CANCELMODE, Escape (the rectangle goes
// back) and the window's destruction. Minimise, maximise and restore (SC_MINIMIZE,
// SC_MAXIMIZE, SC_RESTORE, also from the caption buttons and a double click on the caption)
// work for every window: a minimised child sits at the bottom left of its parent's client
// area, kMinimizedWidth wide and as high as its caption and frame; a maximised child fills its
// parent's client area; a top-level window fills the screen.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/Window.h"

namespace qv::win {

// ---- Messages, codes and styles of the frame ---------------------------------------------

// The messages of the frame beyond those in Window.h.
inline constexpr UINT WM_SIZING = 0x0214, WM_MOVING = 0x0216, WM_ENTERSIZEMOVE = 0x0231,
                      WM_EXITSIZEMOVE = 0x0232;

// WM_NCHITTEST's other name of the size box (the codes are in Window.h).
inline constexpr LRESULT HTSIZE = HTGROWBOX;

// WM_SIZING's wParam: the edge being dragged.
inline constexpr WPARAM WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_TOPLEFT = 4,
                        WMSZ_TOPRIGHT = 5, WMSZ_BOTTOM = 6, WMSZ_BOTTOMLEFT = 7,
                        WMSZ_BOTTOMRIGHT = 8;

inline constexpr uint32_t WS_EX_MDICHILD = 0x40, WS_EX_CONTEXTHELP = 0x400;

// ---- Frame metrics (the system metrics of the same names report these) --------------------

inline constexpr int32_t kBorder = 1;                // SM_CXBORDER, SM_CYBORDER
inline constexpr int32_t kEdge = 2;                  // SM_CXEDGE, SM_CYEDGE
inline constexpr int32_t kFixedFrame = 3;            // SM_CXFIXEDFRAME (SM_CXDLGFRAME), SM_CY...
inline constexpr int32_t kSizeFrame = 4;             // SM_CXSIZEFRAME (SM_CXFRAME), SM_CY...
inline constexpr int32_t kCaptionHeight = 18;        // SM_CYCAPTION
inline constexpr int32_t kSmallCaptionHeight = 16;   // SM_CYSMCAPTION
inline constexpr int32_t kCaptionButtonWidth = 16;   // SM_CXSIZE
inline constexpr int32_t kCaptionButtonHeight = 14;  // SM_CYSIZE
inline constexpr int32_t kSmallCaptionButton = 12;   // SM_CXSMSIZE, SM_CYSMSIZE
inline constexpr int32_t kMenuBarHeight = 19;        // SM_CYMENU
inline constexpr int32_t kScrollBarSize = 17;        // SM_CXVSCROLL, SM_CYHSCROLL, SM_CYVSCROLL, SM_CXHSCROLL
inline constexpr int32_t kMinTrackWidth = 112;       // SM_CXMINTRACK
inline constexpr int32_t kMinTrackHeight = 27;       // SM_CYMINTRACK
inline constexpr int32_t kMinimizedWidth = 160;      // SM_CXMINIMIZED
inline constexpr int32_t kMinimizedHeight = 2 * kSizeFrame + kCaptionHeight;  // SM_CYMINIMIZED
// The length along an edge, from a corner, where a sizing border sizes diagonally.
inline constexpr int32_t kSizingCorner = kSizeFrame + kCaptionHeight;

// ---- Layout ---------------------------------------------------------------------------------

// The parts of a window's non-client area in window coordinates; absent parts are empty
// rectangles (all zero).
struct TFrameLayout {
  bool OurFrame = true;     // false: the backend draws the frame and caption
  int32_t FrameWidth = 0;   // the outer frame drawn by us
  TRect Caption;            // with its separator row
  TRect Icon, Title, MinButton, MaxButton, CloseButton, HelpButton;
  TRect Inside;             // inside the outer frame and caption: menu bar, edges, bars, client
  TRect MenuBar;
  TRect ClientEdge;         // the outside of the client edge
  TRect VScroll, HScroll, SizeBox;
  TRect Client;
};

// The layout for a window of that style and size; menuBarHeight as the menu host gives it.
TFrameLayout ComputeFrameLayout(uint32_t style, uint32_t exStyle, TSize size, int32_t menuBarHeight);
// The layout of a live window as it is now (empty for an invalid handle).
TFrameLayout FrameLayout(HWND wnd);

// The window rectangle whose client area is rect, for a window of that style with a one-line
// menu bar when menu is true (scroll bars not included).
bool AdjustWindowRectEx(TRect* rect, uint32_t style, bool menu, uint32_t exStyle);
bool AdjustWindowRect(TRect* rect, uint32_t style, bool menu);

// ---- Hooks of the menus and the scroll bars --------------------------------------------------

// Without hooks the window's own menu bar (Menus.h, SetMenu) gives a top-level window's menu
// bar height (0 without one) and draws it; a hook set here replaces that (tests). The
// scroll-bar painter draws window scroll bars (bar 0 horizontal, 1 vertical) in their
// rectangles, window coordinates.
struct TNonClientHooks {
  int32_t (*MenuBarHeight)(HWND wnd, int32_t width) = nullptr;
  void (*DrawMenuBar)(HWND wnd, gdi::HDC dc, const TRect& bar) = nullptr;
  void (*DrawScrollBar)(HWND wnd, gdi::HDC dc, int bar, const TRect& rect) = nullptr;
};
void SetNonClientHooks(const TNonClientHooks& hooks);
const TNonClientHooks& NonClientHooks();

// ---- Painting and the default handling -------------------------------------------------------

// Draws the window's non-client area into dc, a context whose origin is the window's top
// left (a window DC). update: the region being repainted (0: all); the drawing is clipped
// by the context, not by update.
void DrawNonClient(HWND wnd, gdi::HDC dc, gdi::HRGN update);

// Where a window scroll bar (SB_HORZ, SB_VERT) lies in window coordinates; empty when the
// window does not show it (ScrollBar.cpp).
TRect ScrollBarRect(HWND wnd, int bar);

// The default WM_NCHITTEST for a point in screen coordinates.
LRESULT NonClientHitTest(HWND wnd, TPoint screen);

// Whether the frame shows the active look (the last WM_NCACTIVATE's wParam).
bool IsFrameActive(HWND wnd);

}  // namespace qv::win
