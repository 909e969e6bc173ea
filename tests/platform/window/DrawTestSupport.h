// Drawing tests of the window system: the fake font (every character 6 pixels wide, ascent 9,
// descent 3, patterned glyphs) behind the drawing layer's text, the system colours reset, and
// surfaces whose pixels become images for the golden-PNG helper.
#pragma once

#include <gtest/gtest.h>

#include "TestSupport/PaintImages.h"
#include "platform/GdiTestSupport.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"

namespace qv::win::test {

inline constexpr int32_t kCharWidth = 6;
inline constexpr int32_t kAscent = 9;
inline constexpr int32_t kLineHeight = 12;

class TFakeTextScope {
 public:
  TFakeTextScope() : old_(gdi::SetTextRenderer(&fonts::FontRenderer())) {
    fonts::TFakeFontSpec face;
    face.Advance = kCharWidth;
    face.Ascent = kAscent;
    face.Descent = kLineHeight - kAscent;
    face.PatternedGlyphs = true;
    fonts_.System().DefaultSpec = face;
    gdi::ResetSysColors();
  }
  ~TFakeTextScope() { gdi::SetTextRenderer(old_); }
  TFakeTextScope(const TFakeTextScope&) = delete;
  TFakeTextScope& operator=(const TFakeTextScope&) = delete;

 private:
  fonts::TFakeFontScope fonts_;
  gdi::IGdiTextRenderer* old_;
};

// A 32-bit surface filled with a colour, the dialog font selected, black text on white.
class TDrawSurface : public gdi::gdi_test::Surface {
 public:
  TDrawSurface(int32_t width, int32_t height, gdi::COLORREF fill = gdi::RGB(255, 255, 255))
      : Surface(width, height) {
    Fill(fill);
    oldFont_ = gdi::SelectObject(Dc, gdi::GetStockObject(gdi::DEFAULT_GUI_FONT));
    gdi::SetTextColor(Dc, gdi::RGB(0, 0, 0));
    gdi::SetBkColor(Dc, gdi::RGB(255, 255, 255));
  }
  ~TDrawSurface() { gdi::SelectObject(Dc, oldFont_); }
  qv::test::TRgbImage Image() const {
    return qv::test::ImageFromPixels(reinterpret_cast<const uint32_t*>(Bits), Width, Width, Height);
  }
  // The smallest rectangle holding every pixel that is not the colour.
  TRect ExtentNot(gdi::COLORREF color) const {
    TRect r{Width, Height, 0, 0};
    for (int32_t y = 0; y < Height; ++y)
      for (int32_t x = 0; x < Width; ++x)
        if (At(x, y) != color) {
          r.Left = std::min(r.Left, x);
          r.Top = std::min(r.Top, y);
          r.Right = std::max(r.Right, x + 1);
          r.Bottom = std::max(r.Bottom, y + 1);
        }
    return r;
  }

 private:
  gdi::HGDIOBJ oldFont_;
};

}  // namespace qv::win::test
