// The drawing layer: device contexts, bitmaps, palettes, pens, brushes, fonts and regions in one
// process-wide handle table, with integer raster code that is exact pixel by pixel.
//
// Everything lives in namespace qv::gdi and follows the classic device-interface calls in name,
// argument order and meaning; differences:
// - BOOL results are bool; pointers to records stay pointers (nullptr is refused, not a crash).
// - The screen is a 32-bit true-colour device of settable size and resolution (SetScreenMetrics,
//   default 1920 x 1080 at 96 pixels per inch). GetScreenDC stands in for the screen's device
//   context; it has no pixels (drawing on it does nothing). CreateSurfaceDC gives the window layer
//   a device context that draws into a bitmap it owns.
// - Device-dependent bitmaps are 32 bits per pixel (1 bit when monochrome), rows top-down.
// - Coordinates: the world transform (GM_ADVANCED only) and then the mapping mode's window to
//   viewport mapping, computed in double precision and rounded; in the text mode with an identity
//   world transform this is exact integer translation. Rectangles, ellipses, blits and text follow
//   the transformed corners (their bounding box under rotation); lines, polygons, curves and paths
//   follow every point. Pen widths and font heights scale with the mapping.
// - Text is measured and drawn by an installed IGdiTextRenderer (GdiText.h).
// - Objects selected into a device context (or kept by one of its saved states) cannot be
//   deleted: DeleteObject refuses them. Stock objects are never deleted (DeleteObject: true).
// Used from the user-interface thread only: the handle table has no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/GdiText.h"
#include "platform/gdi/GdiTypes.h"

namespace qv::gdi {

// ---- Objects (GdiHandles.cpp, GdiObjects.cpp) ----
HGDIOBJ GetStockObject(int index);
bool DeleteObject(HGDIOBJ object);
// Copies the object's record: LOGPEN, LOGBRUSH, LOGFONTA, BITMAP or DIBSECTION (by size), or a
// palette's entry count (uint16_t). With out = nullptr returns the size needed. 0 on failure.
int GetObject(HGDIOBJ object, int size, void* out);
uint32_t GetObjectType(HGDIOBJ object);  // OBJ_*, 0 for an invalid handle

HPEN CreatePen(uint32_t style, int32_t width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);  // the brush keeps a copy of the pixels
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HFONT CreateFontIndirectA(const LOGFONTA* font);

COLORREF GetSysColor(int index);     // 0 for an unknown index
HBRUSH GetSysColorBrush(int index);  // stock brushes, follow SetSysColors
bool SetSysColors(int count, const int* indexes, const COLORREF* colors);
void ResetSysColors();  // ours: back to the built-in table (tests)

// ---- Palettes (GdiPalettes.cpp) ----
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE CreateHalftonePalette(HDC dc);  // 256 entries: 20 static colours, 6x6x6 cube, 20 greys
uint32_t GetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count, PALETTEENTRY* out);
uint32_t SetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count,
                           const PALETTEENTRY* entries);
uint32_t GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
// The screen has no palette: 0 entries (as on a true-colour display).
uint32_t GetSystemPaletteEntries(HDC dc, uint32_t start, uint32_t count, PALETTEENTRY* out);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
uint32_t RealizePalette(HDC dc);  // nothing to realise on a true-colour device: 0
bool UnrealizeObject(HGDIOBJ object);

// ---- Bitmaps (GdiBitmaps.cpp) ----
// Bits: rows aligned to 2 bytes, top-down. 1 plane x 1 bit gives a monochrome bitmap, anything
// else a 32-bit device bitmap (bits given in another depth are refused).
HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitCount,
                     const void* bits);
// The format of the bitmap selected into dc (monochrome for a fresh memory context, the same
// DIB format for a DIB section), 32-bit for the screen. A zero size gives the stock 1x1 bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height);
// 1, 4, 8, 16, 24 or 32 bits; BI_RGB, or BI_BITFIELDS for 16 and 32; rows padded to 4 bytes;
// zero-filled. *bits receives the first byte in memory (the bottom row for a bottom-up DIB).
// dc, section and offset are accepted and unused.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, uint32_t usage, void** bits,
                         uintptr_t section = 0, uint32_t offset = 0);
// Reads rows [start, start + lines) (counted from the bottom for a bottom-up request, as the
// classic call does) in the format of info. bits = nullptr: with biBitCount 0 fills the header
// of the bitmap (and the masks / colour table), else fills biSizeImage and the colour table.
// Returns the number of rows, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, uint32_t start, uint32_t lines, void* bits, BITMAPINFO* info,
              uint32_t usage);
int SetDIBits(HDC dc, HBITMAP bitmap, uint32_t start, uint32_t lines, const void* bits,
              const BITMAPINFO* info, uint32_t usage);
// A device-dependent bitmap (of dc's format, as CreateCompatibleBitmap) of the header's size,
// filled from bits when init has CBM_INIT. BI_RLE8 and BI_RLE4 data (biSizeImage bytes) are
// decoded first, and only for bitmaps of at most 64 M pixels (8192 x 8192); a larger claim,
// damaged data or memory that cannot be had gives no bitmap.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, uint32_t init, const void* bits,
                       const BITMAPINFO* info, uint32_t usage);
uint32_t GetDIBColorTable(HDC dc, uint32_t start, uint32_t count, RGBQUAD* out);
uint32_t SetDIBColorTable(HDC dc, uint32_t start, uint32_t count, const RGBQUAD* colors);
bool GdiFlush();  // drawing is synchronous: nothing to flush

// ---- Regions (GdiRegions.cpp) ----
HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
HRGN CreateRectRgnIndirect(const TRect* rect);
bool SetRectRgn(HRGN region, int32_t left, int32_t top, int32_t right, int32_t bottom);
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);  // region type or ERROR
int OffsetRgn(HRGN region, int32_t dx, int32_t dy);
int GetRgnBox(HRGN region, TRect* box);
bool PtInRegion(HRGN region, int32_t x, int32_t y);
bool RectInRegion(HRGN region, const TRect* rect);
bool EqualRgn(HRGN a, HRGN b);
// Ours: the region's rectangles, banded top to bottom and left to right (as the classic
// region data). Returns the region type or ERROR.
int GetRegionRects(HRGN region, std::vector<TRect>& rects);

// ---- Device contexts (GdiDc.cpp) ----
HDC CreateCompatibleDC(HDC dc);  // a memory context holding the stock 1x1 monochrome bitmap
bool DeleteDC(HDC dc);           // memory and surface contexts; the screen context stays
HDC GetScreenDC();               // the process-wide screen context (never deleted)
// Ours: a window-kind context drawing into surface (not selectable away, OBJ_DC). The bitmap
// cannot be deleted while the context lives.
HDC CreateSurfaceDC(HBITMAP surface);
void SetScreenMetrics(int32_t width, int32_t height, int32_t pixelsPerInch);  // ours
int GetDeviceCaps(HDC dc, int index);

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // old object; for a region the region type
HGDIOBJ GetCurrentObject(HDC dc, uint32_t type);
int SaveDC(HDC dc);                 // the new save level, 0 on failure
bool RestoreDC(HDC dc, int level);  // negative: relative to the current level

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int rop2);
int GetROP2(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
uint32_t SetTextAlign(HDC dc, uint32_t align);
uint32_t GetTextAlign(HDC dc);
bool SetBrushOrgEx(HDC dc, int32_t x, int32_t y, TPoint* old);
bool GetBrushOrgEx(HDC dc, TPoint* origin);
bool SetWindowOrgEx(HDC dc, int32_t x, int32_t y, TPoint* old);
bool GetWindowOrgEx(HDC dc, TPoint* origin);
bool SetViewportOrgEx(HDC dc, int32_t x, int32_t y, TPoint* old);
bool GetViewportOrgEx(HDC dc, TPoint* origin);
bool LPtoDP(HDC dc, TPoint* points, int count);
bool DPtoLP(HDC dc, TPoint* points, int count);
bool MoveToEx(HDC dc, int32_t x, int32_t y, TPoint* old);
bool GetCurrentPositionEx(HDC dc, TPoint* position);

// Clipping. Regions are in device coordinates, rectangles in logical ones.
int SelectClipRgn(HDC dc, HRGN region);  // copies the region; 0 removes clipping
int GetClipRgn(HDC dc, HRGN region);     // 1 copied, 0 no clipping region, -1 error
int IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int ExcludeClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int GetClipBox(HDC dc, TRect* box);  // logical; the whole surface without a clipping region
bool PtVisible(HDC dc, int32_t x, int32_t y);
// Some part of the rectangle (logical) lies inside the clipping region.
bool RectVisible(HDC dc, const TRect* rect);

// ---- Drawing (GdiDraw.cpp) ----
int FillRect(HDC dc, const TRect* rect, HBRUSH brush);   // pattern copy, right/bottom excluded
int FrameRect(HDC dc, const TRect* rect, HBRUSH brush);  // one-pixel frame with the brush
bool InvertRect(HDC dc, const TRect* rect);
bool DrawFocusRect(HDC dc, const TRect* rect);  // dotted XOR frame: drawing it twice undoes it
bool FillRgn(HDC dc, HRGN region, HBRUSH brush);
bool PatBlt(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop);
bool LineTo(HDC dc, int32_t x, int32_t y);  // end point excluded
bool Polyline(HDC dc, const TPoint* points, int count);
bool Polygon(HDC dc, const TPoint* points, int count);
bool Rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool Ellipse(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF color);  // the colour set, or -1
bool SetPixelV(HDC dc, int32_t x, int32_t y, COLORREF color);
COLORREF GetPixel(HDC dc, int32_t x, int32_t y);  // CLR_INVALID outside the surface or clip

// ---- Block transfers (GdiBlit.cpp) ----
// A 1-bit source drawn into a colour target: 0 bits take the target context's text colour,
// 1 bits its background colour. A colour source drawn into a 1-bit target: 1 where the pixel
// equals the source context's background colour, 0 elsewhere.
bool BitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t srcX,
            int32_t srcY, uint32_t rop);
// Negative extents mirror. Shrinking follows the stretch mode (BLACKONWHITE: AND of the merged
// pixels, WHITEONBLACK: OR, COLORONCOLOR: nearest pixel, HALFTONE: area average); growing
// repeats pixels except HALFTONE, which averages by area as well.
bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src,
                int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint32_t rop);
// Mask bit 1: the foreground operation (bits 16-23 of rop); 0: the background one (bits 24-31).
// The mask must be a 1-bit bitmap covering the area; without a mask this is BitBlt.
bool MaskBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t srcX,
             int32_t srcY, HBITMAP mask, int32_t maskX, int32_t maskY, uint32_t rop);
// Stretches DIB bits (BI_RGB / BI_BITFIELDS) as StretchBlt; returns the number of rows or 0.
int StretchDIBits(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX,
                  int32_t srcY, int32_t srcWidth, int32_t srcHeight, const void* bits,
                  const BITMAPINFO* info, uint32_t usage, uint32_t rop);

// ---- Text (GdiText.cpp) ----
bool TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int count);
bool TextOutW(HDC dc, int32_t x, int32_t y, const char16_t* text, int count);
// dx: per-character advances replacing the font's (may be nullptr).
bool ExtTextOutA(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* rect,
                 const char* text, uint32_t count, const int32_t* dx);
bool ExtTextOutW(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* rect,
                 const char16_t* text, uint32_t count, const int32_t* dx);
bool GetTextExtentPoint32A(HDC dc, const char* text, int count, TSize* size);
bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int count, TSize* size);
inline bool GetTextExtentPointA(HDC dc, const char* text, int count, TSize* size) {
  return GetTextExtentPoint32A(dc, text, count, size);
}
bool GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
bool GetCharWidth32W(HDC dc, uint32_t first, uint32_t last, int32_t* widths);


// ---- Mapping modes and the world transform (GdiTransform.cpp) ----
int SetMapMode(HDC dc, int mode);  // the old mode, 0 on failure
int GetMapMode(HDC dc);
// Extents matter in MM_ISOTROPIC and MM_ANISOTROPIC only (ignored, but true, in other modes);
// zero extents are refused.
bool SetWindowExtEx(HDC dc, int32_t x, int32_t y, TSize* old);
bool GetWindowExtEx(HDC dc, TSize* extent);
bool SetViewportExtEx(HDC dc, int32_t x, int32_t y, TSize* old);
bool GetViewportExtEx(HDC dc, TSize* extent);
bool ScaleWindowExtEx(HDC dc, int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom,
                      TSize* old);
bool ScaleViewportExtEx(HDC dc, int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom,
                        TSize* old);
bool OffsetWindowOrgEx(HDC dc, int32_t dx, int32_t dy, TPoint* old);
bool OffsetViewportOrgEx(HDC dc, int32_t dx, int32_t dy, TPoint* old);
int SetGraphicsMode(HDC dc, int mode);
int GetGraphicsMode(HDC dc);
// Need GM_ADVANCED (as the classic calls); a singular or non-finite transform is refused.
bool SetWorldTransform(HDC dc, const XFORM* xform);
bool ModifyWorldTransform(HDC dc, const XFORM* xform, uint32_t mode);
bool GetWorldTransform(HDC dc, XFORM* xform);
bool CombineTransform(XFORM* out, const XFORM* a, const XFORM* b);  // a, then b
int SetArcDirection(HDC dc, int direction);
int GetArcDirection(HDC dc);
int OffsetClipRgn(HDC dc, int32_t dx, int32_t dy);  // logical offset

// ---- Curves, poly-shapes and paths (GdiCurves.cpp) ----
bool PolyPolygon(HDC dc, const TPoint* points, const int32_t* counts, int polygons);
bool PolyPolyline(HDC dc, const TPoint* points, const uint32_t* counts, uint32_t lines);
bool PolylineTo(HDC dc, const TPoint* points, uint32_t count);
// Cubic Bezier curves: 1 + 3n points; the "To" form starts at the current position (3n points).
bool PolyBezier(HDC dc, const TPoint* points, uint32_t count);
bool PolyBezierTo(HDC dc, const TPoint* points, uint32_t count);
bool RoundRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
               int32_t height);
// The ellipse of the box from the ray through start to the ray through end, counter-clockwise
// unless the arc direction says otherwise.
bool Arc(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
         int32_t yStart, int32_t xEnd, int32_t yEnd);
bool ArcTo(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
           int32_t yStart, int32_t xEnd, int32_t yEnd);
bool Chord(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
           int32_t yStart, int32_t xEnd, int32_t yEnd);
bool Pie(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
         int32_t yStart, int32_t xEnd, int32_t yEnd);
// Paths: between BeginPath and EndPath, lines, curves and shapes are collected (in device
// coordinates) instead of drawn; the fill and stroke calls draw and discard the path.
bool BeginPath(HDC dc);
bool EndPath(HDC dc);
bool AbortPath(HDC dc);
bool CloseFigure(HDC dc);
bool FillPath(HDC dc);
bool StrokePath(HDC dc);
bool StrokeAndFillPath(HDC dc);
// The ended path's inside (by the fill mode) combined with the clipping region by mode (RGN_AND,
// RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY); the path is discarded. 0 without an ended path, else 1.
int SelectClipPath(HDC dc, int mode);
// Copies rows [startScan, startScan + lines) of the DIB to the context without stretching.
int SetDIBitsToDevice(HDC dc, int32_t x, int32_t y, uint32_t width, uint32_t height, int32_t srcX,
                      int32_t srcY, uint32_t startScan, uint32_t lines, const void* bits,
                      const BITMAPINFO* info, uint32_t usage);

}  // namespace qv::gdi
