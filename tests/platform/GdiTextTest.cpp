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
