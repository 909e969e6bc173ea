// Small surfaces for the drawing-layer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace qv::gdi::gdi_test {

// A memory context holding a DIB section of the given depth (top-down unless asked).
struct Surface {
  HDC Dc;
  HBITMAP Bitmap;
  HGDIOBJ Old;
  uint8_t* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;

  Surface(int32_t width, int32_t height, int bitCount = 32, bool topDown = true,
          const std::vector<RGBQUAD>& colors = {})
      : Width(width), Height(height) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = topDown ? -height : height;
    info.bmiHeader.biBitCount = static_cast<uint16_t>(bitCount);
    for (size_t i = 0; i < colors.size(); ++i) info.bmiColors[i] = colors[i];
    info.bmiHeader.biClrUsed = static_cast<uint32_t>(colors.size());
    void* bits = nullptr;
    Bitmap = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &bits);
    Bits = static_cast<uint8_t*>(bits);
    Dc = CreateCompatibleDC(HDC());
    Old = SelectObject(Dc, Bitmap);
  }
  ~Surface() {
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bitmap);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  void Fill(COLORREF color) {
    const HBRUSH brush = CreateSolidBrush(color);
    const TRect all{0, 0, Width, Height};
    FillRect(Dc, &all, brush);
    DeleteObject(brush);
  }
  COLORREF At(int32_t x, int32_t y) const { return GetPixel(Dc, x, y); }
  // The whole picture as colours, row by row.
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> out;
    for (int32_t y = 0; y < Height; ++y)
      for (int32_t x = 0; x < Width; ++x) out.push_back(At(x, y));
    return out;
  }
  // A picture drawn with '#' for the colour and '.' for anything else, rows joined by '|'.
  std::string Mask(COLORREF color) const {
    std::string s;
    for (int32_t y = 0; y < Height; ++y) {
      if (y) s += '|';
      for (int32_t x = 0; x < Width; ++x) s += At(x, y) == color ? '#' : '.';
    }
    return s;
  }
};

}  // namespace qv::gdi::gdi_test

namespace qv::gdi {

// The two colours most drawing tests fill and draw with.
inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);

}  // namespace qv::gdi
