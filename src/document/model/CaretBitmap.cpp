/*
 * Keeps a memory device context and a monochrome bitmap, both freed with the object. The
 * constructor fixes the header and palette once; SetSize fills in only the dimensions before
 * creating the bitmap.
 */
#include "document/model/CaretBitmap.h"

#include "platform/gdi/Gdi.h"

namespace qv {

TCaretBitmap::TCaretBitmap() {
  dc_ = gdi::CreateCompatibleDC(gdi::GetScreenDC());
  gdi::BITMAPINFOHEADER& h = info_.bmiHeader;
  h.biSize = 40;
  h.biPlanes = 1;
  h.biBitCount = 1;
  h.biCompression = gdi::BI_RGB;
  info_.bmiColors[0] = gdi::RGBQUAD{0, 0, 0, 0};
  info_.bmiColors[1] = gdi::RGBQUAD{0xFF, 0xFF, 0xFF, 0};
}

TCaretBitmap::~TCaretBitmap() {
  if (bitmap_) gdi::DeleteObject(bitmap_);
  if (dc_) gdi::DeleteDC(dc_);
}

void TCaretBitmap::SetSize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return;
  if (bitmap_) gdi::DeleteObject(bitmap_);
  // Cleared here because a size below 1 returns early, and the destructor would otherwise delete
  // the old bitmap twice.
  bitmap_ = gdi::HBITMAP();
  width_ = width;
  height_ = height;
  if (width <= 0 || height <= 0) return;
  info_.bmiHeader.biWidth = width;
  info_.bmiHeader.biHeight = height;
  bitmap_ = gdi::CreateDIBitmap(gdi::GetScreenDC(), &info_.bmiHeader, 0, nullptr, &info_,
                                gdi::DIB_RGB_COLORS);
}

}  // namespace qv
