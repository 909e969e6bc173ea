/*
 * Draws into one off-screen bitmap in two ways: GDI calls through its memory context, and direct
 * writes to its pixel memory. CreateSurface must succeed before anything can be drawn directly;
 * until then the drawing methods return without effect. Direct writes flush GDI first and convert
 * the colour to the surface's own byte order.
 */
#include "foundation/ServiceBitmap.h"

#include <algorithm>

#include "foundation/GdiCache.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// A TColorRef has red in its low byte, the surface has blue there, so the outer two bytes trade
// places: 0x000000FF (red) becomes 0x00FF0000.
uint32_t SurfaceColor(TColorRef color) {
  const TColorRef c = ResolveSysColor(color);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

int32_t DotPeriod(int kind) {
  switch (kind) {
    case 1:
      return 3;
    case 2:
      return 5;
    case 3:
      return 8;
    default:
      return 2;
  }
}

}  // namespace

TServiceBitmap::TServiceBitmap() {
  const gdi::HDC screen = ScreenContext();
  Width = gdi::GetDeviceCaps(screen, gdi::HORZRES) + 32;
  Height = gdi::GetDeviceCaps(screen, gdi::VERTRES) + 32;
  Context = gdi::CreateCompatibleDC(screen);
  gdi::SetBkMode(Context, gdi::TRANSPARENT);
  gdi::SetStretchBltMode(Context, gdi::HALFTONE);
  OriginalBitmap = gdi::GetCurrentObject(Context, gdi::OBJ_BITMAP);
}

TServiceBitmap::~TServiceBitmap() {
  if (Context) {
    // A bitmap cannot be deleted while selected into a context, so the original one goes back
    // first.
    gdi::SelectObject(Context, OriginalBitmap);
    gdi::DeleteDC(Context);
  }
  if (Surface) gdi::DeleteObject(Surface);
}

void TServiceBitmap::CreateSurface() {
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = Width;
  // A negative height makes the rows run from the top down, so row y starts at Bits + y * Width.
  info.bmiHeader.biHeight = -Height;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biSizeImage = static_cast<uint32_t>(Width) * static_cast<uint32_t>(Height) * 4;
  void* bits = nullptr;
  const gdi::HBITMAP surface = gdi::CreateDIBSection(Context, &info, gdi::DIB_RGB_COLORS, &bits);
  if (!surface) return;  // the old surface stays
  // Selecting the new surface releases the old one, which can only then be deleted.
  gdi::SelectObject(Context, surface);
  if (Surface) gdi::DeleteObject(Surface);
  Surface = surface;
  Bits = static_cast<uint32_t*>(bits);
  ClipRect = TRect{0, 0, Width, Height};
}

TRect TServiceBitmap::EffectiveClip() const {
  // Without a surface the clip is empty, which makes fills and dotted lines return before they
  // touch Bits.
  if (!Bits) return TRect{};
  return TRect{std::max(ClipRect.Left, 0), std::max(ClipRect.Top, 0),
               std::min(ClipRect.Right, Width), std::min(ClipRect.Bottom, Height)};
}

void TServiceBitmap::FillRectColor(const TRect& rect, TColorRef color) {
  const TRect clip = EffectiveClip();
  const int32_t left = std::max(rect.Left, clip.Left);
  const int32_t top = std::max(rect.Top, clip.Top);
  const int32_t right = std::min(rect.Right, clip.Right);
  const int32_t bottom = std::min(rect.Bottom, clip.Bottom);
  if (right <= left || bottom <= top) return;
  // GDI may still hold batched drawing for this memory; it must land before the direct write, or
  // it could cover it.
  gdi::GdiFlush();
  const uint32_t value = SurfaceColor(color);
  for (int32_t y = bottom - 1; y >= top; --y)
    std::fill_n(Bits + static_cast<size_t>(y) * Width + left, right - left, value);
}

void TServiceBitmap::FrameRectColor(const TRect& r, TColorRef color) {
  // The top and bottom edges stop one pixel short on the right, where the right edge covers the
  // corners.
  FillRectColor(TRect{r.Left, r.Top, r.Right - 1, r.Top + 1}, color);
  FillRectColor(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, color);
  FillRectColor(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, color);
  FillRectColor(TRect{r.Left, r.Bottom - 1, r.Right - 1, r.Bottom}, color);
}

void TServiceBitmap::PutPixel(int32_t x, int32_t y, TColorRef color) {
  if (!Bits || x < 0 || y < 0 || x >= Width || y >= Height) return;
  gdi::GdiFlush();
  uint32_t& pixel = Bits[static_cast<size_t>(y) * Width + x];
  pixel = (pixel & 0xFF000000u) | SurfaceColor(color);
}

void TServiceBitmap::DottedLineH(int32_t x1, int32_t x2, int32_t y, TColorRef color, int kind) {
  const TRect clip = EffectiveClip();
  if (y < clip.Top || y >= clip.Bottom) return;
  const int32_t s = std::max(x1, clip.Left);
  if (s >= clip.Right || x2 < clip.Left) return;
  const int64_t last = std::min(x2, clip.Right - 1);
  const int32_t period = DotPeriod(kind);
  const uint32_t value = SurfaceColor(color);
  gdi::GdiFlush();
  uint32_t* row = Bits + static_cast<size_t>(y) * Width;
  // Steps back to the pattern position at or before s, so clipping does not shift the dots. With s
  // = 10, origin 0 and kind 3, start is 8: pixel 8 is skipped, then 11, 16 and 19 are set.
  const int64_t start = s - (int64_t{s} + PatternOriginX) % period;
  for (int64_t x = start; x <= last; x += period) {
    if (x >= s) row[x] = value;
    if (kind == 3 && x + 3 >= s && x + 3 <= last) row[x + 3] = value;
  }
}

void TServiceBitmap::DottedLineV(int32_t x, int32_t y1, int32_t y2, TColorRef color, int kind) {
  const TRect clip = EffectiveClip();
  if (x < clip.Left || x >= clip.Right) return;
  const int32_t s = std::max(y1, clip.Top);
  if (s >= clip.Bottom || y2 < clip.Top) return;
  const int64_t last = std::min(y2, clip.Bottom - 1);
  const int32_t period = DotPeriod(kind);
  const uint32_t value = SurfaceColor(color);
  gdi::GdiFlush();
  const auto at = [&](int64_t y) -> uint32_t& { return Bits[y * Width + x]; };
  const int64_t start = s - (int64_t{s} + PatternOriginY) % period;
  for (int64_t y = start; y <= last; y += period) {
    if (y >= s) at(y) = value;
    if (kind == 3 && y + 3 >= s && y + 3 <= last) at(y + 3) = value;
  }
}

}  // namespace qv
