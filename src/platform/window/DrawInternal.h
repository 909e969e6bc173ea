// Shapes shared by the drawing helpers and the window frame (Draw*.cpp, NonClient.cpp).
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/WindowBackend.h"

namespace qv::win::detail {

// Fills the rectangle with a colour (nothing when it is empty).
void FillSolid(gdi::HDC dc, const TRect& rect, gdi::COLORREF color);
// Fills the rectangle with a system colour's brush.
void FillSysColor(gdi::HDC dc, const TRect& rect, int index);

// A small picture given as rows of '#' (drawn) and anything else (left alone).
struct TPattern {
  const char* const* Rows;
  int32_t Height;
  int32_t Width() const;
};
// Draws the pattern with its top left at (x, y), each pixel a scale x scale square.
void DrawPattern(gdi::HDC dc, const TPattern& pattern, int32_t x, int32_t y, int32_t scale,
                 gdi::COLORREF color);
// Draws the pattern centred in the rectangle (halves rounded towards the top left).
void DrawPatternCentred(gdi::HDC dc, const TPattern& pattern, const TRect& rect, int32_t scale,
                        gdi::COLORREF color);

// The picture of an icon CreateIconFromPixels or CreateIconIndirect made (WindowIcons.cpp);
// false for any other handle.
bool MadeIconImage(uint32_t icon, TIconImage& image);

}  // namespace qv::win::detail
