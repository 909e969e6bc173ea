// The one-bit bitmap from which a slanted or wide caret is made: the document window draws
// the caret shape into it. A memory context compatible with the screen, the bitmap's
// header (40 bytes, one plane, one bit per pixel, no compression, palette entry 0 black and
// entry 1 white) and the current bitmap, made again only when the size changes.
#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"

namespace qv {

class TCaretBitmap {
 public:
  TCaretBitmap();
  ~TCaretBitmap();
  TCaretBitmap(const TCaretBitmap&) = delete;
  TCaretBitmap& operator=(const TCaretBitmap&) = delete;

  // Nothing when the size is unchanged; else the old bitmap goes and a new one of the size
  // is made (contents undefined). Sizes below 1 make no bitmap.
  void SetSize(int32_t width, int32_t height);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  gdi::HBITMAP Bitmap() const { return bitmap_; }
  gdi::HDC Context() const { return dc_; }
  const gdi::BITMAPINFOHEADER& Header() const { return info_.bmiHeader; }
  const gdi::RGBQUAD* Palette() const { return info_.bmiColors; }

 private:
  gdi::HDC dc_;
  gdi::HBITMAP bitmap_;
  gdi::BITMAPINFO info_{};
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace qv
