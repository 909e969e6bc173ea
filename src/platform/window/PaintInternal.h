// Painting records and helpers shared by the painting files of the window system.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/window/ScrollBar.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win::detail {

// Rectangle lists (disjoint rectangles; small counts).
using TRects = std::vector<TRect>;
bool EmptyRect(const TRect& r);
TRect IntersectRect(const TRect& a, const TRect& b);
TRect OffsetRect(const TRect& r, int32_t dx, int32_t dy);
TRects IntersectRects(const TRects& list, const TRect& r);
TRects IntersectLists(const TRects& a, const TRects& b);
TRects SubtractRect(const TRects& list, const TRect& r);
TRects OffsetRects(TRects list, int32_t dx, int32_t dy);
TRect BoundsOf(const TRects& list);
// The rectangles of a gdi region, and a region of rectangles (the caller deletes it).
TRects RegionRects(HRGN region);
HRGN RegionOf(const TRects& rects);

struct TWindowPaint {
  // Top-level windows: the surface (a 32-bit top-down DIB of the window rectangle's size).
  gdi::HBITMAP Surface;
  uint8_t* Bits = nullptr;
  TSize SurfaceSize;
  TRects Dirty;  // changed since the last present, surface coordinates
  // Every window: what needs painting.
  HRGN Update;  // client coordinates; 0 while nothing was invalidated
  bool Erase = false;
  bool Frame = false;
  bool Internal = false;
  bool RedrawOff = false;
  bool Painting = false;
  // Window scroll bars (SB_HORZ, SB_VERT) and, for a scroll-bar control, its own (SB_CTL).
  std::array<TScrollBarState, 3> Bars;
  ~TWindowPaint();
};

// The painting record of a window (made on first use).
TWindowPaint& PaintOf(TWindow& w);
// The top-level window above w (w itself for a top-level one).
TWindowPtr TopLevelOf(const TWindowPtr& w);
// Makes (or resizes) a top-level window's surface to its window rectangle; false when it has
// none (too large, or an empty rectangle).
// The header of a top-down 32-bit image of that size.
gdi::BITMAPINFO TopDown32Info(TSize size);
// A top-down 32-bit DIB section of that size with its pixels; a size beyond the drawing
// layer's cap (65536 a side, 2^28 pixels) or a failed allocation gives no bitmap and no bits.
gdi::HBITMAP CreateSurfaceBitmap(TSize size, uint8_t*& bits);
bool EnsureSurface(const TWindowPtr& top);

// A surface that goes: deleted now, or once the contexts still drawing into it are released.
void RetireSurface(gdi::HBITMAP surface);
void SweepRetiredSurfaces();

// A window's place in its top-level window's surface.
struct TArea {
  TWindowPtr Top;
  TPoint Origin;   // of the client area (client) or the window rectangle, in the surface
  TRects Visible;  // surface coordinates
};
// client: the client area, else the whole window; excludeChildren: leave out the visible
// children. Without a surface (or while hidden) Visible is empty; false for a bad window.
// clipSiblings: leave out the siblings above even without WS_CLIPSIBLINGS.
bool WindowArea(const TWindowPtr& w, bool client, bool excludeChildren, TArea& out,
                bool clipSiblings = false);
// The client rectangle of w in its top-level window's surface.
TRect ClientInSurface(const TWindow& w);
TRect WindowInSurface(const TWindow& w);

// A context over the area (the empty surface when the window has none).
HDC MakeAreaDC(const TArea& area, HWND wnd, bool windowDC);
// Marks a surface area as changed (surface coordinates).
void MarkDirty(const TWindowPtr& top, const TRects& rects);
// Adds to (RDW_INVALIDATE) or takes from (RDW_VALIDATE) the update region: rects in client
// coordinates (nullptr: the client area).
void ChangeUpdate(const TWindowPtr& w, const TRects* rects, UINT flags);

// The caret (Caret.cpp): hidden around painting and scrolling of the window that holds it
// (or of one of its parents).
void CaretHideFor(HWND painting);
void CaretRestoreFor(HWND painting);
void CaretWindowGone(HWND wnd);

// Window scroll bars (ScrollBar.cpp): drawn into the window context of WM_NCPAINT.
void DrawWindowScrollBars(const TWindowPtr& w, HDC windowDC);
bool ScrollBarNcButtonDown(const TWindowPtr& w, WPARAM hit, LPARAM screenPoint);

}  // namespace qv::win::detail
