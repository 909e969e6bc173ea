// Small drawing helpers of painters and dialogs: readable colours, wavy, etched and dotted
// lines, 3D frames, underline previews, border trimming, rectangle and region helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TCanvas;

// A colour that stays readable on the background (automatic text and highlight colours).
TColorRef ContrastColor(TColorRef color, TColorRef background);
// Fills with a temporary solid brush.
void FillRectWithColor(gdi::HDC dc, const TRect& rect, TColorRef color);
// The polyline of a wavy line: every period / 2 pixels from the wave start before x1 to the
// wave end after x2, at baseline + amplitude where (x + origin) is a multiple of the period
// and baseline - amplitude elsewhere; wide pens (width, period and amplitude all 3 or more)
// give two points per step. Empty for a period below 2.
std::vector<TPoint> WavyLinePoints(int32_t x1, int32_t x2, int32_t baseline, int32_t origin,
                                   int32_t period, int32_t amplitude, int32_t penWidth);
// Draws WavyLinePoints with a solid pen, clipped to the band around the line; the context's
// clipping region is restored.
void DrawWavyLine(gdi::HDC dc, int32_t x1, int32_t x2, int32_t baseline, int32_t origin,
                  int32_t period, int32_t amplitude, int32_t penWidth, TColorRef color);
// Button-shadow line at y, button-highlight line at y + 1.
void DrawEtchedLine(TCanvas& canvas, int32_t x1, int32_t x2, int32_t y);
// Left and top edges in the first colour, right and bottom edges in the second.
void DrawFrame3D(TCanvas& canvas, const TRect& rect, TColorRef first, TColorRef second);
// A sample of an underline kind (the character format's underline codes) in the rectangle,
// drawn with the canvas brush; the text kinds are centred horizontally when centre is set.
void DrawUnderlinePreview(TCanvas& canvas, const TRect& rect, int kind, bool centre);
// A pixel every 5 from the first coordinate up to the last (inclusive).
void DrawDottedLineH(gdi::HDC dc, int32_t x1, int32_t x2, int32_t y, TColorRef color);
void DrawDottedLineV(gdi::HDC dc, int32_t x, int32_t y1, int32_t y2, TColorRef color);
// The rectangle of a rendered page (a 24-bit DIB section) without its uniform borders of the
// page background colour, keeping a 5-pixel margin and at least 10 pixels each way.
// False (out untouched) when the bitmap is not a 24-bit DIB section.
bool TrimUniformBorders(gdi::HBITMAP bitmap, TColorRef background, TRect& out);
void AddRectToRegion(const TRect& rect, gdi::HRGN region);
void SubtractRectFromRegion(const TRect& rect, gdi::HRGN region);
// Clips rect by clip; false when nothing is left (top and bottom are left alone when the
// rectangles do not overlap horizontally).
bool IntersectRectInPlace(TRect& rect, const TRect& clip);
inline bool PointsEqual(const TPoint& a, const TPoint& b) {
  return a.X == b.X && a.Y == b.Y;
}

}  // namespace qv
