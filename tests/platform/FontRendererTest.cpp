/*
 * Draws and measures text through the gdi calls while the font renderer is installed as their text
 * renderer, then checks pixels, extents and font data against the selected font. A scope object
 * swaps the renderer in at the start of a test and restores the old one at its end. In between, a
 * font is selected into a surface's context, used, and deselected before it is deleted. The last
 * test also replaces the font system, so its expected picture depends on no installed face.
 */
#include <gtest/gtest.h>

#include "platform/GdiTestSupport.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"

namespace qv::fonts {
namespace {

using gdi::gdi_test::Surface;

// Declared first in a test so that it is destroyed last: the surface and its context go away while
// this renderer is still installed.
class RendererScope {
 public:
  RendererScope() : old_(gdi::SetTextRenderer(&FontRenderer())) {}
  ~RendererScope() { gdi::SetTextRenderer(old_); }

 private:
  gdi::IGdiTextRenderer* old_;
};

gdi::HFONT MakeFont(const char* face, int32_t height, bool underline = false) {
  gdi::LOGFONTA lf;
  // By the GDI convention a negative height gives the em size and a positive one the whole cell.
  lf.lfHeight = height;
  lf.lfWeight = 400;
  lf.lfUnderline = underline;
  // A face name too long for the field is cut, and still ends in a zero.
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
  return gdi::CreateFontIndirectA(&lf);
}

// Columns of the surface that hold any pixel other than white.
std::vector<bool> InkedColumns(const Surface& s) {
  std::vector<bool> cols(s.Width, false);
  for (int32_t y = 0; y < s.Height; ++y)
    for (int32_t x = 0; x < s.Width; ++x)
      if (s.At(x, y) != gdi::RGB(255, 255, 255)) cols[x] = true;
  return cols;
}

TEST(FontRendererTest, GreyGlyphsAtTheCallersAdvances) {
  RendererScope scope;
  Surface s(120, 40);
  s.Fill(gdi::RGB(255, 255, 255));
  const gdi::HFONT font = MakeFont("Liberation Sans", -24);
  const gdi::HGDIOBJ old = gdi::SelectObject(s.Dc, font);
  gdi::SetBkMode(s.Dc, gdi::TRANSPARENT);
  // The first advance moves the second glyph to x = 60, far beyond the letter's natural width, so
  // ink there shows that the caller's spacing was used.
  const int32_t dx[2] = {60, 20};
  ASSERT_TRUE(gdi::ExtTextOutW(s.Dc, 0, 5, 0, nullptr, u"ll", 2, dx));
  const auto cols = InkedColumns(s);
  // Each "l" is a few pixels wide at its own pen position; nothing between them.
  EXPECT_TRUE(std::any_of(cols.begin(), cols.begin() + 10, [](bool b) { return b; }));
  EXPECT_TRUE(std::none_of(cols.begin() + 12, cols.begin() + 58, [](bool b) { return b; }));
  EXPECT_TRUE(std::any_of(cols.begin() + 60, cols.begin() + 70, [](bool b) { return b; }));
  bool grey = false;
  for (int32_t y = 0; y < s.Height; ++y)
    for (int32_t x = 0; x < s.Width; ++x) {
      const gdi::COLORREF c = s.At(x, y);
      // A pixel that is neither paper nor full ink is partial coverage, which proves antialiasing.
      if (c != gdi::RGB(255, 255, 255) && c != gdi::RGB(0, 0, 0)) grey = true;
    }
  EXPECT_TRUE(grey);
  // Measuring through the context agrees with the font.
  TSize size;
  ASSERT_TRUE(gdi::GetTextExtentPoint32W(s.Dc, u"Wave", 4, &size));
  EXPECT_EQ(size, SelectedFont(s.Dc)->TextExtent(u"Wave"));
  gdi::TEXTMETRICA tm;
  ASSERT_TRUE(gdi::GetTextMetricsA(s.Dc, &tm));
  EXPECT_EQ(tm.tmHeight, SelectedFont(s.Dc)->Metrics().Height);
  gdi::SelectObject(s.Dc, old);
  gdi::DeleteObject(font);
}

TEST(FontRendererTest, SelectedFontCalls) {
  RendererScope scope;
  Surface s(8, 8);
  const gdi::HFONT font = MakeFont("Times New Roman", -16);
  const gdi::HGDIOBJ old = gdi::SelectObject(s.Dc, font);
  char face[32];
  EXPECT_EQ(GetTextFace(s.Dc, sizeof face, face), 15);
  EXPECT_STREQ(face, "Times New Roman");
  // Six bytes hold five characters and the terminator, and the count leaves the terminator out.
  EXPECT_EQ(GetTextFace(s.Dc, 6, face), 5);
  EXPECT_STREQ(face, "Times");
  // A null buffer asks for the number of pairs, which then sizes the real call.
  const uint32_t n = GetKerningPairs(s.Dc, 0, nullptr);
  ASSERT_GT(n, 0u);
  std::vector<TKerningPair> pairs(n);
  EXPECT_EQ(GetKerningPairs(s.Dc, n, pairs.data()), n);
  EXPECT_EQ(pairs, SelectedFont(s.Dc)->KerningPairs());
  EXPECT_GT(GetFontData(s.Dc, kTableCmap, 0, nullptr, 0), 0u);
  // 8-bit text of a symbol font goes through U+F000 + code.
  const gdi::HFONT symbol = MakeFont("Symbol", -16);
  gdi::SelectObject(s.Dc, symbol);
  EXPECT_EQ(FontRenderer().DecodeAnsi(gdi::LOGFONTA{.lfFaceName = "Symbol"}, "\xB7"), u"\uF0B7");
  // Takes the symbol font out of the context, so both fonts are free to be deleted.
  gdi::SelectObject(s.Dc, old);
  gdi::DeleteObject(font);
  gdi::DeleteObject(symbol);
  EXPECT_EQ(GetFontData(gdi::HDC(), kTableCmap, 0, nullptr, 0), GDI_ERROR);
}

TEST(FontRendererTest, FakeFontDrawsBoxes) {
  RendererScope scope;
  TFakeFontScope fake;
  TFakeFontSpec fontSpec;
  fontSpec.Advance = 4;
  fontSpec.Ascent = 3;
  fontSpec.Descent = 1;
  fake.System().SetSpec("Box", fontSpec);
  Surface s(12, 5);
  s.Fill(gdi::RGB(255, 255, 255));
  const gdi::HFONT font = MakeFont("Box", -4);
  const gdi::HGDIOBJ old = gdi::SelectObject(s.Dc, font);
  gdi::SetBkMode(s.Dc, gdi::TRANSPARENT);
  ASSERT_TRUE(gdi::TextOutW(s.Dc, 0, 0, u"a b", 3));
  // Boxes are 3 wide (the advance of 4 less 1) and 3 high (the ascent). The space still advances
  // by 4, so the second box starts at x = 8.
  EXPECT_EQ(s.Mask(gdi::RGB(0, 0, 0)),
            "###.....###.|###.....###.|###.....###.|............|............");
  gdi::SelectObject(s.Dc, old);
  gdi::DeleteObject(font);
}

}  // namespace
}  // namespace qv::fonts
