// Painting of windows: surfaces, update regions, the paint protocol, device contexts and
// scrolling a window's contents.
//
// Surfaces. Each top-level window owns a 32-bit surface as large as its window rectangle;
// its child windows draw into the same surface, clipped to their parents' client areas, and
// with WS_CLIPSIBLINGS / WS_CLIPCHILDREN to the siblings above them and to their children. A
// top-level window beyond the drawing layer's bitmap limits (65536 a side, 2^28 pixels) gets
// no surface: it paints nothing and its contexts draw nothing. Changed areas are handed to the
// backend (IWindowBackend::Present) when the queue has no more painting to do, or at
// FlushWindowSurfaces.
//
// Update regions are kept per window in client coordinates. The queue makes WM_PAINT for a
// visible window whose update region is not empty (or whose frame or internal paint is
// pending), only when no posted message waits, and parents before their children. While a
// window's redraw is off (WM_SETREDRAW 0) it and its children get no WM_PAINT and their
// contexts draw nothing; invalidations still collect and are painted once it is turned on.
//
// Device contexts are contexts of the drawing layer (gdi::CreateWindowDC): device coordinates
// start at the client (GetDC, GetDCEx) or window (GetWindowDC, DCX_WINDOW) origin, and the
// visible part of the window bounds everything drawn beneath any clipping region selected
// into the context. Release each with ReleaseDC (EndPaint for BeginPaint's). GetDC(0) gives a
// screen context whose drawing lands, at ReleaseDC, in the surfaces of the visible top-level
// windows under each pixel (the screen outside them keeps nothing).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiWindow.h"
#include "platform/window/Window.h"

namespace qv::win {

using HDC = gdi::HDC;
using HRGN = gdi::HRGN;

inline constexpr UINT WM_SETREDRAW = 0x000B;

inline constexpr UINT RDW_INVALIDATE = 0x0001, RDW_INTERNALPAINT = 0x0002, RDW_ERASE = 0x0004,
                      RDW_VALIDATE = 0x0008, RDW_NOINTERNALPAINT = 0x0010, RDW_NOERASE = 0x0020,
                      RDW_NOCHILDREN = 0x0040, RDW_ALLCHILDREN = 0x0080, RDW_UPDATENOW = 0x0100,
                      RDW_ERASENOW = 0x0200, RDW_FRAME = 0x0400, RDW_NOFRAME = 0x0800;

inline constexpr uint32_t DCX_WINDOW = 0x1, DCX_CACHE = 0x2, DCX_CLIPCHILDREN = 0x8,
                          DCX_CLIPSIBLINGS = 0x10, DCX_PARENTCLIP = 0x20, DCX_EXCLUDERGN = 0x40,
                          DCX_INTERSECTRGN = 0x80;

inline constexpr UINT SW_SCROLLCHILDREN = 0x1, SW_INVALIDATE = 0x2, SW_ERASE = 0x4;

// Region types (the drawing layer's values).
inline constexpr int NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3, RGN_ERROR = 0;

struct PAINTSTRUCT {
  HDC hdc;
  bool fErase = false;  // the background still needs erasing (WM_ERASEBKGND answered 0)
  TRect rcPaint;        // client coordinates
};

// ---- Update regions ------------------------------------------------------------------------

// rect / region in client coordinates; nullptr: the whole client area. Invalidating a window
// without WS_CLIPCHILDREN also invalidates its children under the area.
bool InvalidateRect(HWND wnd, const TRect* rect, bool erase);
bool InvalidateRgn(HWND wnd, HRGN region, bool erase);
bool ValidateRect(HWND wnd, const TRect* rect);
bool ValidateRgn(HWND wnd, HRGN region);
// The update region's box (client coordinates); erase: a pending WM_ERASEBKGND is sent now.
bool GetUpdateRect(HWND wnd, TRect* rect, bool erase);
int GetUpdateRgn(HWND wnd, HRGN region, bool erase);  // region type, RGN_ERROR for a bad handle
// RDW_INVALIDATE / RDW_VALIDATE with RDW_ERASE, RDW_FRAME, RDW_INTERNALPAINT and their NO
// forms; children follow RDW_ALLCHILDREN / RDW_NOCHILDREN, by default only without
// WS_CLIPCHILDREN; RDW_UPDATENOW paints now, RDW_ERASENOW erases (and frames) now.
bool RedrawWindow(HWND wnd, const TRect* rect, HRGN region, UINT flags);
// Paints the window and its children now when anything is pending.
bool UpdateWindow(HWND wnd);

// ---- Painting ------------------------------------------------------------------------------

// Sends WM_NCPAINT when the frame is pending, validates the update region, hides the caret of
// the window (or of a child), and gives a context clipped to what was invalid; WM_ERASEBKGND
// is sent when an erase was asked.
HDC BeginPaint(HWND wnd, PAINTSTRUCT& ps);
bool EndPaint(HWND wnd, const PAINTSTRUCT& ps);

// ---- Device contexts -----------------------------------------------------------------------

HDC GetDC(HWND wnd);  // 0: the screen
// clip: with DCX_INTERSECTRGN or DCX_EXCLUDERGN, a region in the context's coordinates;
// DCX_CLIPCHILDREN / DCX_CLIPSIBLINGS add to the window's own styles.
HDC GetDCEx(HWND wnd, HRGN clip, uint32_t flags);
HDC GetWindowDC(HWND wnd);
int ReleaseDC(HWND wnd, HDC dc);  // 1 released, 0 not a context of this window
// The window a context was got for (0: the screen or not a window context).
HWND WindowFromDC(HDC dc);

// ---- Scrolling -----------------------------------------------------------------------------

// Moves the client area's pixels inside scroll ∩ clip (nullptr: the client area) by dx, dy
// and gives the uncovered part in update / updateRect (either may be nullptr); with
// SW_INVALIDATE it joins the update region (SW_ERASE: to be erased); with
// SW_SCROLLCHILDREN the child windows inside the scroll rectangle (all of them without one)
// move along. Rectangles and amounts are clamped to the surface. Returns the region type.
int ScrollWindowEx(HWND wnd, int32_t dx, int32_t dy, const TRect* scroll, const TRect* clip,
                   HRGN update, TRect* updateRect, UINT flags);
// SW_INVALIDATE | SW_ERASE, and the children move when there is no scroll rectangle.
bool ScrollWindow(HWND wnd, int32_t dx, int32_t dy, const TRect* scroll, const TRect* clip);

// ---- Pixels, for tests and screenshots -----------------------------------------------------

struct TWindowImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;  // 0x00RRGGBB, rows top-down
  uint32_t At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
  friend bool operator==(const TWindowImage&, const TWindowImage&) = default;
};
// What a window shows (its part of its top-level window's surface, children included):
// the client area or the whole window; for a top-level window whose frame and caption the
// backend draws, the whole window is what lies inside them (menu bar and client area), as a
// saved image shows it. false without a surface.
bool CaptureWindow(HWND wnd, bool clientOnly, TWindowImage& out);
// The screen: COLOR_BACKGROUND with the visible top-level windows in z-order.
void CaptureScreen(TWindowImage& out);
// Hands the changed areas of every surface to the backend now.
void FlushWindowSurfaces();

}  // namespace qv::win
