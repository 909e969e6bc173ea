#include <gtest/gtest.h>

#include "platform/GdiTestSupport.h"
#include "platform/gdi/Gdi.h"

namespace qv::gdi {
namespace {

using gdi_test::Surface;

// Every character is 3 pixels wide: a 2x4 block standing on the baseline, one pixel of space.
// Ascent 4, descent 1.
class FakeRenderer : public IGdiTextRenderer {
 public:
  bool GetTextMetrics(const LOGFONTA&, TEXTMETRICA& tm) override {
    tm.tmAscent = 4;
    tm.tmDescent = 1;
    tm.tmHeight = 5;
    return true;
  }
  void GetAdvances(const LOGFONTA&, std::u16string_view text, int32_t* advances) override {
    for (size_t i = 0; i < text.size(); ++i) advances[i] = 3;
  }
  bool RenderGlyph(const LOGFONTA&, char32_t ch, TGlyphBitmap& g) override {
    if (ch == U' ') return false;
    g.Left = 0;
    g.Top = 4;
    g.Width = 2;
    g.Height = 4;
    g.Coverage.assign(8, 255);
    return true;
  }
};

class GdiText : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetTextRenderer(&fake_);
    s_.Fill(RGB(255, 255, 255));
    SetTextColor(s_.Dc, RGB(0, 0, 0));
    SetBkColor(s_.Dc, RGB(0, 0, 255));
  }
  void TearDown() override { SetTextRenderer(previous_); }
  FakeRenderer fake_;
  IGdiTextRenderer* previous_ = nullptr;
  Surface s_{9, 6};
};

TEST_F(GdiText, TextOutDrawsGlyphsAtTheirAdvancesOnAnOpaqueBackground) {
  ASSERT_TRUE(TextOutW(s_.Dc, 0, 0, u"a b", 3));
  EXPECT_EQ(s_.Mask(RGB(0, 0, 0)), "##....##.|##....##.|##....##.|##....##.|.........|.........");
  EXPECT_EQ(s_.Mask(RGB(0, 0, 255)), "..####..#|..####..#|..####..#|..####..#|#########|.........");
  TSize size;
  ASSERT_TRUE(GetTextExtentPoint32A(s_.Dc, "abc", 3, &size));
  EXPECT_EQ(size, (TSize{9, 5}));
}

TEST_F(GdiText, AlignmentAndClippedTransparentOutput) {
  SetBkMode(s_.Dc, TRANSPARENT);
  SetTextAlign(s_.Dc, TA_RIGHT | TA_BASELINE);
  const TRect clip{0, 0, 9, 2};
  ASSERT_TRUE(ExtTextOutA(s_.Dc, 9, 5, ETO_CLIPPED, &clip, "xy", 2, nullptr));
  EXPECT_EQ(s_.Mask(RGB(0, 0, 0)), ".........|...##.##.|.........|.........|.........|.........");
  EXPECT_EQ(s_.Mask(RGB(0, 0, 255)), ".........|.........|.........|.........|.........|.........");
}

TEST_F(GdiText, UpdateCurrentPositionAndExplicitAdvances) {
  SetTextAlign(s_.Dc, TA_UPDATECP);
  SetBkMode(s_.Dc, TRANSPARENT);
  MoveToEx(s_.Dc, 1, 0, nullptr);
  const int32_t dx[] = {5, 1};
  ASSERT_TRUE(ExtTextOutW(s_.Dc, 0, 0, 0, nullptr, u"ab", 2, dx));
  TPoint pos;
  GetCurrentPositionEx(s_.Dc, &pos);
  EXPECT_EQ(pos, (TPoint{7, 0}));
  EXPECT_EQ(s_.Mask(RGB(0, 0, 0)), ".##...##.|.##...##.|.##...##.|.##...##.|.........|.........");
}

// One glyph of six pixels in a row, with the coverage values that decide between keeping,
// blending and painting a pixel.
class GreyRenderer : public FakeRenderer {
 public:
  bool RenderGlyph(const LOGFONTA&, char32_t, TGlyphBitmap& g) override {
    g.Left = 0;
    g.Top = 1;
    g.Width = 6;
    g.Height = 1;
    g.Coverage = {0, 1, 127, 128, 200, 255};
    return true;
  }
};

TEST(GdiTextCoverage, BlendsGreyCoverageFrom16BitsUpAndThresholdsBelow) {
  GreyRenderer grey;
  IGdiTextRenderer* previous = SetTextRenderer(&grey);
  const COLORREF ground = RGB(10, 200, 90), ink = RGB(200, 20, 40);
  const auto blend = [](int g, int t, int a) { return (g * (255 - a) + t * a + 127) / 255; };
  const int alpha[6] = {0, 1, 127, 128, 200, 255};
  {
    Surface s(6, 1, 32);
    s.Fill(ground);
    SetBkMode(s.Dc, TRANSPARENT);
    SetTextColor(s.Dc, ink);
    SetTextAlign(s.Dc, TA_BASELINE);
    ASSERT_TRUE(TextOutW(s.Dc, 0, 1, u"x", 1));
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(s.At(x, 0), RGB(blend(10, 200, alpha[x]), blend(200, 20, alpha[x]),
                                blend(90, 40, alpha[x])))
          << x;
  }
  {
    const std::vector<RGBQUAD> colors = {{90, 200, 10, 0}, {40, 20, 200, 0}, {255, 255, 255, 0}};
    Surface s(6, 1, 8, true, colors);
    s.Fill(ground);
    SetBkMode(s.Dc, TRANSPARENT);
    SetTextColor(s.Dc, ink);
    SetTextAlign(s.Dc, TA_BASELINE);
    const COLORREF before = s.At(0, 0);
    ASSERT_TRUE(TextOutW(s.Dc, 0, 1, u"x", 1));
    EXPECT_EQ(before, ground);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(s.At(x, 0), alpha[x] >= 128 ? ink : ground) << x;
  }
  SetTextRenderer(previous);
}

TEST(GdiTextWithoutRenderer, FailsAndDrawsNothing) {
  IGdiTextRenderer* previous = SetTextRenderer(nullptr);
  Surface s(2, 2);
  TSize size;
  EXPECT_FALSE(TextOutA(s.Dc, 0, 0, "a", 1));
  EXPECT_FALSE(GetTextExtentPoint32W(s.Dc, u"a", 1, &size));
  EXPECT_TRUE(TextOutA(s.Dc, 0, 0, "", 0));
  SetTextRenderer(previous);
}

TEST(GdiTextDecode, CodePage1252) {
  FakeRenderer r;
  const LOGFONTA font;
  EXPECT_EQ(r.DecodeAnsi(font, "\x80\x41\xE9\x81"), std::u16string(u"\u20AC"
                                                                   u"A\u00E9\u0081"));
}

}  // namespace
}  // namespace qv::gdi
