// TServiceBitmap: the shared 32-bit off-screen surface (a top-down DIB section with its own
// memory context) used for measuring text and flicker-free painting; fills, frames, pixels
// and dotted lines write its memory directly.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TServiceBitmap {
 public:
  // Width and Height = screen size + 32; the context is made, the surface not yet.
  TServiceBitmap();
  ~TServiceBitmap();
  TServiceBitmap(const TServiceBitmap&) = delete;
  TServiceBitmap& operator=(const TServiceBitmap&) = delete;

  // A Width x Height surface selected into the context (the previous one deleted);
  // ClipRect becomes the whole surface.
  void CreateSurface();
  // Rows of the colour, clipped to ClipRect.
  void FillRectColor(const TRect& rect, TColorRef color);
  void FrameRectColor(const TRect& rect, TColorRef color);
  // Inside the surface: blue, green and red written, the fourth byte kept.
  void PutPixel(int32_t x, int32_t y, TColorRef color);
  // Dotted lines, end points included, patterns from PatternOriginX / PatternOriginY.
  // Kinds: 0 every 2nd pixel, 1 every 3rd, 2 every 5th, 3 two dots 3 apart every 8
  // (others as 0).
  void DottedLineH(int32_t x1, int32_t x2, int32_t y, TColorRef color, int kind);
  void DottedLineV(int32_t x, int32_t y1, int32_t y2, TColorRef color, int kind);

  gdi::HBITMAP Surface;
  gdi::HGDIOBJ OriginalBitmap;
  gdi::HDC Context;
  uint32_t* Bits = nullptr;  // top-left pixel; value = red << 16 | green << 8 | blue
  int32_t Width = 0;
  int32_t Height = 0;
  TRect ClipRect;  // what fills and dotted lines may touch (always also kept in the surface)
  int32_t PatternOriginX = 0;
  int32_t PatternOriginY = 0;

 private:
  TRect EffectiveClip() const;
};

}  // namespace qv
