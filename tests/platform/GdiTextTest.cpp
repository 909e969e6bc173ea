/*
 * Tests text output with renderers that supply hand-made glyphs, so that the expected pixels can
 * be worked out without real fonts. SetTextRenderer swaps one shared pointer and returns the
 * previous one, which the tests put back at their end because their own renderers are local. The
 * later tests draw the same text with and without prepared coverage runs and masks and compare the
 * whole pictures: runs are another route to the same pixels and must not change any.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // A space advances like any other character, although RenderGlyph draws nothing for it.
  void GetAdvances(const LOGFONTA&, std::u16string_view text, int32_t* advances) override {
    for (size_t i = 0; i < text.size(); ++i) advances[i] = 3;
  }
  bool RenderGlyph(const LOGFONTA&, char32_t ch, TGlyphBitmap& g) override {
    // False means there is nothing to draw; the background and the advance still count.
    if (ch == U' ') return false;
    g.Left = 0;
    // Top counts rows from the baseline up to the glyph's first row, so with a height of 4 the
    // block ends exactly on the baseline.
    g.Top = 4;
    g.Width = 2;
    g.Height = 4;
    g.Coverage.assign(8, 255);
    return true;
  }
};

class GdiText : public ::testing::Test {
 protected:
  // The three colours tell the cases apart: white is untouched surface, blue the opaque text
  // background, black the glyphs.
  void SetUp() override {
    previous_ = SetTextRenderer(&fake_);
    s_.Fill(RGB(255, 255, 255));
    SetTextColor(s_.Dc, RGB(0, 0, 0));
    SetBkColor(s_.Dc, RGB(0, 0, 255));
  }
  // The fixture owns fake_, so the shared pointer must let go of it before the fixture is
  // destroyed.
  void TearDown() override { SetTextRenderer(previous_); }
  FakeRenderer fake_;
  IGdiTextRenderer* previous_ = nullptr;
  // Room for three characters of 3 pixels, and one row more than the text height of 5 to show
  // where the background ends.
  Surface s_{9, 6};
};

TEST_F(GdiText, TextOutDrawsGlyphsAtTheirAdvancesOnAnOpaqueBackground) {
  ASSERT_TRUE(TextOutW(s_.Dc, 0, 0, u"a b", 3));
  // The glyphs stand at x 0 and 6, the space between them taking 3..6.
  EXPECT_EQ(s_.Mask(RGB(0, 0, 0)), "##....##.|##....##.|##....##.|##....##.|.........|.........");
  // The background box is 9 wide and 5 high: blue shows between the glyphs and fills the descent
  // row, and the last row stays white.
  EXPECT_EQ(s_.Mask(RGB(0, 0, 255)), "..####..#|..####..#|..####..#|..####..#|#########|.........");
  TSize size;
  ASSERT_TRUE(GetTextExtentPoint32A(s_.Dc, "abc", 3, &size));
  EXPECT_EQ(size, (TSize{9, 5}));
}

TEST_F(GdiText, AlignmentAndClippedTransparentOutput) {
  SetBkMode(s_.Dc, TRANSPARENT);
  // Two characters are 6 wide, so text ending at x 9 starts at 3. With the baseline at 5 the
  // glyphs cover rows 1 to 4, and the clip, which ends before row 2, leaves only row 1.
  SetTextAlign(s_.Dc, TA_RIGHT | TA_BASELINE);
  const TRect clip{0, 0, 9, 2};
  ASSERT_TRUE(ExtTextOutA(s_.Dc, 9, 5, ETO_CLIPPED, &clip, "xy", 2, nullptr));
  EXPECT_EQ(s_.Mask(RGB(0, 0, 0)), ".........|...##.##.|.........|.........|.........|.........");
  EXPECT_EQ(s_.Mask(RGB(0, 0, 255)), ".........|.........|.........|.........|.........|.........");
}

// A font turned by a quarter (escapement 900) runs its text up the surface: the glyphs'
// columns become rows, the first character lowest; 2700 runs it down.
TEST_F(GdiText, QuarterTurnedTextRunsUpOrDown) {
  Surface tall{6, 9};
  tall.Fill(RGB(255, 255, 255));
  SetTextColor(tall.Dc, RGB(0, 0, 0));
  SetBkColor(tall.Dc, RGB(0, 0, 255));
  LOGFONTA lf{};
  lf.lfHeight = -5;
  lf.lfEscapement = 900;
  lf.lfOrientation = 900;
  const HFONT up = CreateFontIndirectA(&lf);
  const HGDIOBJ old = SelectObject(tall.Dc, up);
  // The reference point is the text's top left corner, here at the bottom of the surface. The
  // ascent takes columns 0 to 3 and the descent column 4. "a" covers rows 7 and 8 with its space
  // in row 6, and "b" rows 4 and 5.
  ASSERT_TRUE(TextOutW(tall.Dc, 0, 9, u"ab", 2));
  EXPECT_EQ(tall.Mask(RGB(0, 0, 0)), "......|......|......|......|####..|####..|......|####..|####..");
  EXPECT_EQ(tall.Mask(RGB(0, 0, 255)), "......|......|......|#####.|....#.|....#.|#####.|....#.|....#.");
  tall.Fill(RGB(255, 255, 255));
  lf.lfEscapement = lf.lfOrientation = 2700;
  const HFONT down = CreateFontIndirectA(&lf);
  SelectObject(tall.Dc, down);
  SetBkMode(tall.Dc, TRANSPARENT);
  // Now the top of the text faces right: from x 5 the ascent covers columns 4 down to 1, and "a"
  // takes rows 0 and 1, "b" rows 3 and 4.
  ASSERT_TRUE(TextOutW(tall.Dc, 5, 0, u"ab", 2));
  EXPECT_EQ(tall.Mask(RGB(0, 0, 0)), ".####.|.####.|......|.####.|.####.|......|......|......|......");
  // The last font has to leave the context first, since a selected object can't be deleted. The
  // first one was already released when the second was selected.
  SelectObject(tall.Dc, old);
  DeleteObject(up);
  DeleteObject(down);
}

TEST_F(GdiText, UpdateCurrentPositionAndExplicitAdvances) {
  // In this mode the output call ignores its own x and y, starts at the current position and moves
  // that position past the text.
  SetTextAlign(s_.Dc, TA_UPDATECP);
  SetBkMode(s_.Dc, TRANSPARENT);
  MoveToEx(s_.Dc, 1, 0, nullptr);
  // These advances replace the renderer's 3: the glyphs stand at x 1 and 1 + 5 = 6, and the
  // position ends at 1 + 5 + 1 = 7.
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
    // 127 and 128 lie on either side of the threshold used on surfaces that can't blend.
    g.Coverage = {0, 1, 127, 128, 200, 255};
    return true;
  }
};

TEST(GdiTextCoverage, BlendsGreyCoverageFrom16BitsUpAndThresholdsBelow) {
  GreyRenderer grey;
  IGdiTextRenderer* previous = SetTextRenderer(&grey);
  const COLORREF ground = RGB(10, 200, 90), ink = RGB(200, 20, 40);
  // Adding 127 before dividing rounds to the nearest value, and alpha 0 and 255 give exactly the
  // ground and the ink. Red at alpha 128: (10 * 127 + 200 * 128 + 127) / 255 = 105.
  const auto blend = [](int g, int t, int a) { return (g * (255 - a) + t * a + 127) / 255; };
  const int alpha[6] = {0, 1, 127, 128, 200, 255};
  {
    Surface s(6, 1, 32);
    s.Fill(ground);
    SetBkMode(s.Dc, TRANSPARENT);
    SetTextColor(s.Dc, ink);
    SetTextAlign(s.Dc, TA_BASELINE);
    // The baseline is at 1 and the glyph's top one row above it, so its pixels land in row 0.
    ASSERT_TRUE(TextOutW(s.Dc, 0, 1, u"x", 1));
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(s.At(x, 0), RGB(blend(10, 200, alpha[x]), blend(200, 20, alpha[x]),
                                blend(90, 40, alpha[x])))
          << x;
  }
  {
    // RGBQUAD lists blue, green, red: the first two entries are exactly ground and ink.
    const std::vector<RGBQUAD> colors = {{90, 200, 10, 0}, {40, 20, 200, 0}, {255, 255, 255, 0}};
    Surface s(6, 1, 8, true, colors);
    s.Fill(ground);
    SetBkMode(s.Dc, TRANSPARENT);
    SetTextColor(s.Dc, ink);
    SetTextAlign(s.Dc, TA_BASELINE);
    // Read before the text is drawn, to show that the ground itself is stored exactly and any
    // change comes from the glyph.
    const COLORREF before = s.At(0, 0);
    ASSERT_TRUE(TextOutW(s.Dc, 0, 1, u"x", 1));
    EXPECT_EQ(before, ground);
    // An 8-bit surface can hold only the colours of its table, so a pixel becomes ink from
    // coverage 128 up and otherwise keeps the ground.
    for (int x = 0; x < 6; ++x) EXPECT_EQ(s.At(x, 0), alpha[x] >= 128 ? ink : ground) << x;
  }
  SetTextRenderer(previous);
}

// A glyph whose rows start and end with every kind of coverage: empty, full and partial
// pixels next to each other, a row without coverage and runs that reach the right edge.
class RunsRenderer : public FakeRenderer {
 public:
  explicit RunsRenderer(bool withRuns) : withRuns_(withRuns) {}
  bool RenderGlyph(const LOGFONTA&, char32_t, TGlyphBitmap& g) override {
    g.Left = 1;
    g.Top = 4;
    g.Width = 7;
    g.Height = 4;
    g.Coverage = {255, 255, 0,   90,  200, 255, 255,  //
                  0,   0,   0,   0,   0,   0,   0,    //
                  7,   255, 0,   255, 0,   40,  41,   //
                  0,   128, 128, 255, 255, 255, 1};
    return true;
  }
  // Answers metrics, advances and glyphs in one call; a null advances or glyphs pointer means that
  // part isn't wanted.
  bool PrepareRun(const LOGFONTA& font, std::u16string_view text, TEXTMETRICA& metrics,
                  int32_t* advances, const TGlyphBitmap** glyphs) override {
    if (!GetTextMetrics(font, metrics)) return false;
    if (advances) GetAdvances(font, text, advances);
    if (glyphs) {
      // Starting from an empty glyph drops the runs of an earlier call. The pointers handed out
      // refer to this member, so they show the new glyph after the next call.
      glyph_ = TGlyphBitmap();
      RenderGlyph(font, 0, glyph_);
      // The only difference between the two variants: without runs the drawing code has to work
      // from the coverage bytes.
      if (withRuns_) BuildCoverageRuns(glyph_);
      for (size_t i = 0; i < text.size(); ++i) glyphs[i] = &glyph_;
    }
    return true;
  }

 private:
  bool withRuns_;
  TGlyphBitmap glyph_;
};

TEST(GdiTextCoverage, RunsListTheCoverageRowByRow) {
  RunsRenderer r(true);
  TGlyphBitmap g;
  r.RenderGlyph(LOGFONTA(), 0, g);
  BuildCoverageRuns(g);
  std::string runs;
  // RowRuns has one entry more than there are rows: the runs of a row go from its own index up to
  // that of the next. Writing the test as row + 1 also keeps an empty list from wrapping below
  // zero.
  for (size_t row = 0; row + 1 < g.RowRuns.size(); ++row) {
    runs += "|";
    for (uint32_t k = g.RowRuns[row]; k < g.RowRuns[row + 1]; ++k)
      runs += std::to_string(g.Runs[k].X) + "+" + std::to_string(g.Runs[k].Length) +
              (g.Runs[k].Solid ? "s " : "p ");
  }
  // Each run is its start, its length and s for full or p for partial coverage. Row 0, 255 255 0
  // 90 200 255 255, gives 0+2s 3+2p 5+2s; the empty row 1 gives no run between its bars.
  EXPECT_EQ(runs, "|0+2s 3+2p 5+2s ||0+1p 1+1s 3+1s 5+2p |1+2p 3+3s 6+1p ");
  EXPECT_TRUE(g.SolidMask.empty());  // partly covered pixels: no mask
  TGlyphBitmap tooShort;
  tooShort.Width = 3;
  tooShort.Height = 2;
  tooShort.Coverage.assign(5, 255);
  // A 3 x 2 glyph needs 6 coverage bytes and has 5, so no runs are built.
  EXPECT_EQ(BuildCoverageRuns(tooShort), 0u);
  EXPECT_TRUE(tooShort.Runs.empty());
}

TEST(GdiTextCoverage, GlyphsWithRunsDrawWhatTheirCoverageDraws) {
  // Overlapping glyphs (advance 3, width 7) over a coloured ground, clipped through runs.
  const TRect clips[] = {{0, 0, 24, 6}, {3, 1, 11, 5}, {5, 0, 6, 6}, {0, 3, 24, 4}, {30, 0, 40, 6}};
  // The clips are the whole surface, a box inside it, a single column, a single row and a box
  // entirely to the right of the surface.
  for (const TRect& clip : clips) {
    SCOPED_TRACE(clip.Left * 100 + clip.Top);
    std::vector<COLORREF> pictures[2];
    for (bool withRuns : {false, true}) {
      RunsRenderer r(withRuns);
      IGdiTextRenderer* previous = SetTextRenderer(&r);
      Surface s(24, 6, 32);
      s.Fill(RGB(30, 140, 220));
      SetBkMode(s.Dc, TRANSPARENT);
      SetTextColor(s.Dc, RGB(160, 10, 70));
      ASSERT_TRUE(ExtTextOutW(s.Dc, -3, 1, ETO_CLIPPED, &clip, u"abcdefg", 7, nullptr));
      // The flag serves as the index: 0 for the picture from coverage, 1 for the one from runs.
      pictures[withRuns] = s.Pixels();
      SetTextRenderer(previous);
    }
    EXPECT_EQ(pictures[1], pictures[0]);
  }
}

// Glyphs of full and empty pixels only, a different one for each character: widths of 3 to 66
// (so masks of one and two words), some reaching below the baseline or left of the pen; sparse
// patterns, so that a pixel out of place shows through the others, and '#' solid.
class SolidRenderer : public FakeRenderer {
 public:
  explicit SolidRenderer(bool withRuns) : withRuns_(withRuns) {}
  bool RenderGlyph(const LOGFONTA&, char32_t ch, TGlyphBitmap& g) override {
    if (ch == U' ') return false;
    const int32_t c = static_cast<int32_t>(ch);
    // c * 7 % 70 is a multiple of 7 up to 63, which gives widths from 3 to 66. For 'c' (99) it is
    // 63, so 66 pixels.
    g.Width = 3 + (c * 7) % 70;
    g.Height = 2 + c % 5;
    g.Left = c % 3 - 1;
    // Characters with an odd code get a top one less than their height, so their last row falls
    // below the baseline.
    g.Top = g.Height - c % 2;
    g.Coverage.resize(static_cast<size_t>(g.Width) * g.Height);
    for (int32_t y = 0; y < g.Height; ++y)
      for (int32_t x = 0; x < g.Width; ++x)
        g.Coverage[static_cast<size_t>(y) * g.Width + x] = ch == U'#' || (x * 3 + y * 5 + c) % 7 == 0 ? 255 : 0;
    return true;
  }
  bool PrepareRun(const LOGFONTA& font, std::u16string_view text, TEXTMETRICA& metrics,
                  int32_t* advances, const TGlyphBitmap** glyphs) override {
    if (!GetTextMetrics(font, metrics)) return false;
    if (advances) GetAdvances(font, text, advances);
    if (glyphs) {
      // Sized in full before any address is taken, because growing the vector later would move the
      // glyphs the caller points to.
      glyphs_.assign(text.size(), TGlyphBitmap());
      for (size_t i = 0; i < text.size(); ++i) {
        // A null entry stands for a character that draws nothing, such as the space.
        glyphs[i] = RenderGlyph(font, text[i], glyphs_[i]) ? &glyphs_[i] : nullptr;
        if (glyphs[i] && withRuns_) BuildCoverageRuns(glyphs_[i]);
      }
    }
    return true;
  }

 private:
  bool withRuns_;
  std::vector<TGlyphBitmap> glyphs_;
};

TEST(GdiTextCoverage, SolidGlyphsJoinedInOneRunDrawWhatTheyDrawOneByOne) {
  TGlyphBitmap g;
  SolidRenderer(true).RenderGlyph(LOGFONTA(), U'c', g);
  BuildCoverageRuns(g);
  // A mask word holds 64 pixels, so 66 pixels need two words a row.
  EXPECT_EQ(g.MaskWords, 2);  // 66 pixels wide
  ASSERT_EQ(g.SolidMask.size(), 2u * g.Height);
  // The lowest bit is the leftmost pixel. In row 0, x * 3 + 99 divides by 7 at x 2 and 9, and bits
  // 2 and 9 make 0x204.
  EXPECT_EQ(g.SolidMask[0] & 0xFFFF, 0x0204u);  // row 0, pixels 0 to 15
  // Of the two pixels left for the second word only 65 is set, as bit 1.
  EXPECT_EQ(g.SolidMask[1], 2u);                // row 0, pixels 64 and 65

  // Overlapping glyphs (and one going back; three solid ones side by side fill whole mask
  // words) from left of the surface to past its right, drawn with their masks joined and, as
  // the reference, pixel by pixel from their coverage; cut by a clip rectangle or a region of
  // three.
  const int32_t dx[] = {5, 9, 2, 14, 7, 3, 30, 30, -4, 11, 6, 1, 8};
  const std::vector<std::vector<TRect>> clips = {
      {{0, 0, 160, 12}},  {{20, 3, 61, 7}},   {{0, 0, 33, 12}},     {{64, 0, 65, 12}},
      {{0, 5, 160, 6}},   {{200, 0, 210, 12}}, {{2, 1, 9, 11}, {30, 0, 95, 4}, {30, 8, 150, 12}}};
  for (const std::vector<TRect>& clip : clips) {
    for (int32_t x : {-30, 3}) {
      SCOPED_TRACE(testing::Message() << "clip " << clip[0].Left << "," << clip[0].Top << " x " << x);
      std::vector<COLORREF> pictures[2];
      for (bool withRuns : {false, true}) {
        SolidRenderer r(withRuns);
        IGdiTextRenderer* previous = SetTextRenderer(&r);
        Surface s(160, 12, 32);
        s.Fill(RGB(30, 140, 220));
        SetBkMode(s.Dc, TRANSPARENT);
        SetTextColor(s.Dc, RGB(160, 10, 70));
        // Starts empty and collects the clip rectangles one by one, so one rectangle and three
        // take the same path.
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        for (const TRect& c : clip) {
          HRGN part = CreateRectRgnIndirect(&c);
          CombineRgn(region, region, part, RGN_OR);
          DeleteObject(part);
        }
        SelectClipRgn(s.Dc, region);
        DeleteObject(region);
        // With the default top alignment the baseline is at 7 + 4 = 11, so rows below the baseline
        // still land in the surface's last row, 11.
        ASSERT_TRUE(ExtTextOutW(s.Dc, x, 7, 0, nullptr, u"cb d!w###q~Rm", 13, dx));
        pictures[withRuns] = s.Pixels();
        SetTextRenderer(previous);
      }
      EXPECT_EQ(pictures[1], pictures[0]);
    }
  }
}

TEST(GdiTextWithoutRenderer, FailsAndDrawsNothing) {
  IGdiTextRenderer* previous = SetTextRenderer(nullptr);
  Surface s(2, 2);
  TSize size;
  EXPECT_FALSE(TextOutA(s.Dc, 0, 0, "a", 1));
  EXPECT_FALSE(GetTextExtentPoint32W(s.Dc, u"a", 1, &size));
  // Empty text needs no glyphs and so succeeds even without a renderer.
  EXPECT_TRUE(TextOutA(s.Dc, 0, 0, "", 0));
  SetTextRenderer(previous);
}

TEST(GdiTextDecode, CodePage1252) {
  FakeRenderer r;
  const LOGFONTA font;
  // FakeRenderer doesn't override DecodeAnsi, so this is the base class at work. Byte 0x80 is the
  // euro sign, and 0x81, which has no character in 1252, keeps its value. The A is written \x41
  // because a plain A would be read as one more hex digit of \x80.
  EXPECT_EQ(r.DecodeAnsi(font, "\x80\x41\xE9\x81"), std::u16string(u"\u20AC"
                                                                   u"A\u00E9\u0081"));
}

}  // namespace
}  // namespace qv::gdi
