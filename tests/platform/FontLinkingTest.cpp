// Characters a face lacks: drawn and measured from an installed face that has them, else as the
// face's missing-glyph box. Needs the CJK face that scripts/setup installs.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/CodePages.h"
#include "platform/GdiTestSupport.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/fonts/Fonts.h"

namespace qv::fonts {
namespace {

using gdi::gdi_test::Surface;

constexpr char32_t kZhong = 0x4E2D;    // a CJK ideograph, in no Liberation face
constexpr char32_t kNowhere = 0x0378;  // unassigned: no face has it

TFontDesc LinkedDesc(const std::string& face, int32_t height, int32_t weight = FW_NORMAL,
                     bool italic = false) {
  TFontDesc d;
  d.FaceName = face;
  d.Height = height;
  d.Weight = weight;
  d.Italic = italic;
  return d;
}

int32_t InkedPixels(const TGlyphImage& g) {
  return static_cast<int32_t>(
      std::count_if(g.Coverage.begin(), g.Coverage.end(), [](uint8_t a) { return a > 0; }));
}

TEST(FontLinkingTest, ACharacterTheFaceLacksComesFromAFaceThatHasIt) {
  struct Case {
    const char* Face;
    int32_t Weight;
    bool Italic;
  };
  for (const Case& c :
       {Case{"Liberation Serif", FW_NORMAL, false}, Case{"Times New Roman", FW_BOLD, false},
        Case{"Arial", FW_NORMAL, true}, Case{"Liberation Mono", FW_BOLD, true}}) {
    SCOPED_TRACE(c.Face);
    auto font = SystemFontSystem().CreateFont(LinkedDesc(c.Face, -24, c.Weight, c.Italic));
    auto cjk =
        SystemFontSystem().CreateFont(LinkedDesc("WenQuanYi Micro Hei", -24, c.Weight, c.Italic));
    ASSERT_FALSE(font->HasGlyph(kZhong));
    ASSERT_TRUE(cjk->HasGlyph(kZhong));
    // The glyph and its advance are those of the face that has the character, at the same em
    // size and style; measuring agrees with drawing.
    EXPECT_EQ(font->CharAdvance(kZhong), cjk->CharAdvance(kZhong));
    TAbcWidth abc;
    ASSERT_TRUE(font->AbcWidths(kZhong, abc));
    EXPECT_EQ(abc.A + static_cast<int32_t>(abc.B) + abc.C, cjk->CharAdvance(kZhong));
    TGlyphImage linked, own;
    ASSERT_TRUE(font->RenderGlyph(kZhong, linked));
    ASSERT_TRUE(cjk->RenderGlyph(kZhong, own));
    EXPECT_GT(InkedPixels(linked), 40);
    EXPECT_EQ(linked.Coverage, own.Coverage);
    EXPECT_EQ(linked.Left, own.Left);
    EXPECT_EQ(linked.Top, own.Top);
    // The face's own characters are untouched.
    TGlyphImage a;
    ASSERT_TRUE(font->RenderGlyph(U'a', a));
    EXPECT_NE(a.Coverage, own.Coverage);
  }
}

TEST(FontLinkingTest, ACharacterNoFaceHasIsTheMissingGlyphBox) {
  // Liberation Serif's glyph 0 is empty: the box is drawn for it. Liberation Sans draws its own.
  for (const char* face : {"Liberation Serif", "Liberation Sans"}) {
    SCOPED_TRACE(face);
    auto font = SystemFontSystem().CreateFont(LinkedDesc(face, -32));
    const int32_t advance = font->CharAdvance(kNowhere);
    EXPECT_GT(advance, 8);
    EXPECT_EQ(font->CharAdvance(0x0379), advance);  // every missing character alike
    TGlyphImage box;
    ASSERT_TRUE(font->RenderGlyph(kNowhere, box));
    EXPECT_GE(box.Left, 0);
    EXPECT_LE(box.Left + box.Width, advance);
    EXPECT_GT(box.Height, 10);
    // A frame: ink along the top row, none in the middle.
    const auto at = [&](int32_t x, int32_t y) {
      return box.Coverage[static_cast<size_t>(y) * box.Width + x];
    };
    int32_t top = 0;
    for (int32_t x = 0; x < box.Width; ++x) top += at(x, 0) > 0;
    EXPECT_GT(top, box.Width / 2);
    EXPECT_EQ(at(box.Width / 2, box.Height / 2), 0);
  }
  // Spaces and controls still draw nothing.
  auto serif = SystemFontSystem().CreateFont(LinkedDesc("Liberation Serif", -32));
  TGlyphImage none;
  EXPECT_FALSE(serif->RenderGlyph(U' ', none));
  EXPECT_FALSE(serif->RenderGlyph(U'\t', none));
}

TEST(FontLinkingTest, ARunMeasuresAndPaintsItsLinkedCharacterThroughAContext) {
  gdi::IGdiTextRenderer* previous = gdi::SetTextRenderer(&FontRenderer());
  Surface s(120, 40);
  s.Fill(gdi::kWhite);
  gdi::LOGFONTA lf;
  lf.lfHeight = -24;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Times New Roman");
  const gdi::HFONT hfont = gdi::CreateFontIndirectA(&lf);
  const gdi::HGDIOBJ old = gdi::SelectObject(s.Dc, hfont);
  auto font = SelectedFont(s.Dc);
  // What the line filler measures is the linked glyph's advance.
  const int32_t wide = WideCharWidth(s.Dc, static_cast<char16_t>(kZhong));
  EXPECT_EQ(wide, font->CharAdvance(kZhong));
  const std::u16string text = u"a\u4E2D\u0378";
  TSize size;
  ASSERT_TRUE(gdi::GetTextExtentPoint32W(s.Dc, text.data(), 3, &size));
  const int32_t a = font->CharAdvance(U'a');
  EXPECT_EQ(size.cx, a + wide + font->CharAdvance(kNowhere));
  gdi::SetBkMode(s.Dc, gdi::TRANSPARENT);
  ASSERT_TRUE(gdi::TextOutW(s.Dc, 0, 4, text.data(), 3));
  // Ink in each character's cell: the ideograph's and the box's.
  const auto inked = [&](int32_t x0, int32_t x1) {
    int32_t n = 0;
    for (int32_t y = 0; y < s.Height; ++y)
      for (int32_t x = x0; x < x1; ++x) n += s.At(x, y) != gdi::kWhite;
    return n;
  };
  EXPECT_GT(inked(a, a + wide), 40);
  EXPECT_GT(inked(a + wide, size.cx), 10);
  EXPECT_EQ(inked(size.cx + 1, s.Width), 0);
  gdi::SelectObject(s.Dc, old);
  gdi::DeleteObject(hfont);
  gdi::SetTextRenderer(previous);
}

}  // namespace
}  // namespace qv::fonts
