#include <gtest/gtest.h>

#include "platform/GdiTestSupport.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/fonts/GlyphCache.h"

namespace qv::fonts {
namespace {

using gdi::gdi_test::Surface;

// Fake glyphs are (advance - 1) x ascent boxes: 7 x 12 = 84 coverage bytes here, one full
// run a row (12 runs and 13 row indexes) and a solid mask of one word a row.
constexpr size_t kGlyphBytes = 84 + 12 * sizeof(gdi::TCoverageRun) + 13 * sizeof(uint32_t) +
                               12 * sizeof(uint64_t) + TGlyphCache::kEntryOverhead;

std::shared_ptr<IFont> FakeFont(TFakeFontScope& fake) {
  fake.System().DefaultSpec.Advance = 8;
  fake.System().DefaultSpec.Ascent = 12;
  TFontDesc desc;
  desc.FaceName = "Arial";
  desc.Height = -16;
  return fake.System().CreateFont(desc);
}

TEST(GlyphCacheTest, RendersEachGlyphOnceAndDropsTheLeastRecentlyUsedPastItsLimit) {
  TFakeFontScope fake;
  const auto font = FakeFont(fake);
  TGlyphCache cache(3 * kGlyphBytes);
  const gdi::TGlyphBitmap* a = cache.Glyph(font, U'a');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Width, 7);
  EXPECT_EQ(a->Height, 12);
  EXPECT_EQ(cache.Glyph(font, U'a'), a);
  EXPECT_EQ(cache.Glyph(font, U' '), nullptr);  // draws nothing, and that is kept too
  EXPECT_EQ(cache.Glyph(font, U' '), nullptr);
  EXPECT_EQ(cache.Stats().Hits, 2u);
  EXPECT_EQ(cache.Stats().Misses, 2u);
  cache.Glyph(font, U'b');
  cache.Glyph(font, U'a');  // a is now more recent than the space and b
  cache.Glyph(font, U'c');
  // Nothing moves before the next trim, however far past the limit.
  EXPECT_EQ(cache.Count(), 4u);
  EXPECT_EQ(cache.Glyph(font, U'a'), a);
  cache.Trim();
  EXPECT_LE(cache.Bytes(), cache.Limit());
  EXPECT_EQ(cache.Count(), 3u);  // the space went first
  cache.ResetStats();
  EXPECT_EQ(cache.Glyph(font, U'a'), a);
  cache.Glyph(font, U'b');
  cache.Glyph(font, U'c');
  EXPECT_EQ(cache.Stats().Misses, 0u);
  cache.Glyph(font, U' ');
  EXPECT_EQ(cache.Stats().Misses, 1u);
}

TEST(GlyphCacheTest, HoldsAFontOnlyWhileItKeepsItsGlyphs) {
  TFakeFontScope fake;
  auto font = FakeFont(fake);
  const std::weak_ptr<IFont> weak = font;
  TGlyphCache cache;
  cache.Glyph(font, U'x');
  cache.Glyph(font, U'y');
  fake.System().Rescan();  // the system forgets its fonts
  font.reset();
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(cache.FontCount(), 1u);
  cache.SetLimit(kGlyphBytes);  // one glyph left: the font stays
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_FALSE(weak.expired());
  cache.SetLimit(0);
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cache.FontCount(), 0u);
  EXPECT_TRUE(weak.expired());
}

// The font renderer with its run preparation left to the base: every glyph rendered afresh.
class TGlyphByGlyph final : public gdi::IGdiTextRenderer {
 public:
  bool GetTextMetrics(const gdi::LOGFONTA& f, gdi::TEXTMETRICA& tm) override {
    return FontRenderer().GetTextMetrics(f, tm);
  }
  void GetAdvances(const gdi::LOGFONTA& f, std::u16string_view text, int32_t* advances) override {
    FontRenderer().GetAdvances(f, text, advances);
  }
  bool RenderGlyph(const gdi::LOGFONTA& f, char32_t ch, gdi::TGlyphBitmap& glyph) override {
    return FontRenderer().RenderGlyph(f, ch, glyph);
  }
  std::u16string DecodeAnsi(const gdi::LOGFONTA& f, std::string_view bytes) override {
    return FontRenderer().DecodeAnsi(f, bytes);
  }
};

// Text in grey-edged installed faces over a coloured ground, clipped through a glyph, drawn
// once rendering every glyph and twice through the cache (filling it, then from it).
std::vector<gdi::COLORREF> Draw(gdi::IGdiTextRenderer& renderer, int bitCount) {
  gdi::IGdiTextRenderer* previous = gdi::SetTextRenderer(&renderer);
  Surface s(150, 40, bitCount);
  s.Fill(gdi::RGB(40, 160, 220));
  gdi::LOGFONTA lf;
  lf.lfHeight = -22;
  lf.lfItalic = 1;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Times New Roman");
  const gdi::HFONT font = gdi::CreateFontIndirectA(&lf);
  const gdi::HGDIOBJ old = gdi::SelectObject(s.Dc, font);
  gdi::SetBkMode(s.Dc, gdi::TRANSPARENT);
  gdi::SetTextColor(s.Dc, gdi::RGB(150, 20, 60));
  const std::u16string text = u"Wg\u00E9 \u4E2D\U0001F600f\u0378";
  const TRect clip{0, 8, 140, 40};
  gdi::ExtTextOutW(s.Dc, 3, 2, gdi::ETO_CLIPPED, &clip, text.data(),
                   static_cast<uint32_t>(text.size()), nullptr);
  gdi::SelectObject(s.Dc, old);
  gdi::DeleteObject(font);
  gdi::SetTextRenderer(previous);
  return s.Pixels();
}

TEST(GlyphCacheTest, TextDrawnFromTheCacheIsPixelForPixelTheGlyphsRendered) {
  for (int bits : {32, 24, 16, 8, 1}) {
    SCOPED_TRACE(bits);
    TGlyphByGlyph each;
    const auto expected = Draw(each, bits);
    GlyphCache().Clear();
    EXPECT_EQ(Draw(FontRenderer(), bits), expected);
    EXPECT_EQ(Draw(FontRenderer(), bits), expected);
  }
  EXPECT_GT(GlyphCache().Stats().Hits, 0u);
}

}  // namespace
}  // namespace qv::fonts
