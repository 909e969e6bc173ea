#include "LayoutFixture.h"

namespace qv::test {
namespace {

using Lines = std::vector<LayoutTest::TLineDump>;

// The fake font's lines: ascent 96 and descent 32 layout units, 12 and 4 document pixels.
constexpr int32_t kTextHeight = 16;

struct SpacingCase {
  const char* Name;
  int32_t Spacing;
  int32_t Multiple;
  int32_t Height;
};

TEST_F(LayoutTest, LineSpacingExactMultipleAndAtLeast) {
  TFakeLayoutObjects objects;
  TDocObject tall;
  objects.Infos[&tall] = {1440, 2880, 100, 100, false};
  for (const SpacingCase& c : {SpacingCase{"single", 0, 0, kTextHeight},
                               SpacingCase{"exact 300", -300, 0, 20},
                               SpacingCase{"multiple 360", 360, 1, kTextHeight + 8},
                               SpacingCase{"multiple 120", 120, 1, kTextHeight - 8},
                               SpacingCase{"multiple 0 stays 1 high", 0, 1, 1},
                               SpacingCase{"at least 480", 480, 0, 32},
                               SpacingCase{"at least 120", 120, 0, kTextHeight}}) {
    TDocBuilder b;
    b.Par("abc");
    b.Build(*doc_);
    P(0).Format[paLineSpacing] = c.Spacing;
    P(0).Format[paMultiple] = c.Multiple;
    BuildLines(P(0), 0, 4000);
    const TLine& line = *LineOf(P(0), 0);
    EXPECT_EQ(line.Height, c.Height) << c.Name;
    EXPECT_EQ(line.Ascent, 12) << c.Name;
    EXPECT_EQ(line.Descent, 4) << c.Name;
    EXPECT_EQ(line.RawAscent, 96) << c.Name;
  }
  // Exact spacing ignores a tall picture on the line; at-least spacing does not.
  TDocBuilder b;
  b.Par().Text("a").Pic(tall).End();
  b.Build(*doc_);
  P(0).Format[paLineSpacing] = -300;
  P(0).Format[paMultiple] = 0;
  BuildLines(P(0), 0, 4000);
  EXPECT_EQ(LineOf(P(0), 0)->Height, 20);
  P(0).Format[paLineSpacing] = 300;
  BuildLines(P(0), 0, 4000);
  EXPECT_EQ(LineOf(P(0), 0)->Height, 192 + 4);
  EXPECT_EQ(LineOf(P(0), 0)->TextAscent, 12);
}

TEST_F(LayoutTest, EmptyParagraphTakesTheMarkFontHeight) {
  TDocBuilder b;
  b.Par("");
  b.Build(*doc_);
  BuildLines(P(0), 0, 4000);
  ASSERT_EQ(P(0).LineCount(), 1);
  EXPECT_EQ(LineOf(P(0), 0)->Height, kTextHeight);
}

TEST_F(LayoutTest, SpaceBeforeOnTheFirstLineAndAfterOnTheLast) {
  TDocBuilder b;
  b.Par("abc def");
  b.Par().PageBreak().Text("abc").End();
  b.Build(*doc_);
  for (int32_t i = 0; i < 2; ++i) {
    P(i).LayoutValues[lvSpaceBefore] = 240;
    P(i).LayoutValues[lvSpaceAfter] = 120;
  }
  BuildLines(P(0), 0, 300);
  ASSERT_EQ(P(0).LineCount(), 2);
  EXPECT_EQ(LineOf(P(0), 0)->Height, kTextHeight + 16);
  EXPECT_EQ(LineOf(P(0), 1)->Height, kTextHeight + 8);
  EXPECT_EQ(LineOf(P(0), 0)->SpaceBefore(), 16);
  EXPECT_EQ(LineOf(P(0), 1)->SpaceBefore(), 0);
  // A lone page break passes the space before on to the line after it.
  BuildLines(P(1), 0, 4000);
  ASSERT_EQ(P(1).LineCount(), 2);
  EXPECT_TRUE(LineOf(P(1), 0)->IsLoneBreak());
  EXPECT_EQ(LineOf(P(1), 0)->SpaceBefore(), 0);
  EXPECT_EQ(LineOf(P(1), 1)->SpaceBefore(), 16);
}

TEST_F(LayoutTest, AlignmentMovesAndJustificationSpreads) {
  TDocBuilder b;
  b.Par("aa bb cc dd").Align(3);
  b.Par("ab").Align(1);
  b.Par("ab").Align(2);
  b.Par("a b c d ef").Align(3);
  b.Build(*doc_);
  // Room 100 over two spaces; the trailing space keeps its width; the last line stays.
  EXPECT_EQ(Lay(0, 660), (Lines{{"aa bb cc ", {0, 80, 160, 250, 330, 410, 500, 580, 660, 700}},
                                {"dd|", {0, 80, 160, 216}}}));
  EXPECT_EQ(Lay(1, 800)[0].X, (std::vector<int32_t>{320, 400, 480, 536}));
  EXPECT_EQ(Lay(2, 800)[0].X, (std::vector<int32_t>{640, 720, 800, 856}));
  // Room 100 over three spaces: the running extra is rounded, 33, 67 and 100.
  EXPECT_EQ(Lay(3, 540)[0].X, (std::vector<int32_t>{0, 80, 153, 233, 307, 387, 460, 540, 580}));
}

struct SpreadCase {
  const char* Name;
  std::vector<int32_t> Positions;
  std::vector<int32_t> Measured;
  std::string Codes;  // 't' a tab, else a letter
  int32_t LayoutZoom, Zoom;
  std::vector<int32_t> Widths;
};

TEST(ScreenWidths, RemaindersLandOnTheWidestMeasuredGlyphs) {
  const std::vector<SpreadCase> cases{
      // 84 layout units are 10 pixels and 400/800: every second character gains a pixel,
      // the one whose measured glyph is widest; the character 5 (90) wins twice.
      {"widest wins",
       {0, 84, 168, 252, 336, 420, 504, 588, 672},
       {84, 84, 84, 84, 84, 90, 84, 84},
       "aaaaaaaa",
       100,
       100,
       {10, 11, 10, 11, 10, 12, 10, 10}},
      // Equal differences: the larger remainder wins.
      {"remainder breaks a tie", {0, 86, 170}, {50, 50}, "aa", 100, 100, {11, 10}},
      // A character that already gained does not win a tie.
      {"gained loses a tie", {0, 86, 170, 254, 338}, {51, 50, 50, 50}, "aaaa", 100, 100, {11, 10, 10, 11}},
      // A glyph much narrower than its width gives a pixel back, which the widest takes.
      {"narrow glyph", {0, 80, 160, 240}, {7, 7, 7}, "aaa", 100, 100, {9, 10, 10}},
      // Unequal printing zooms never narrow a glyph.
      {"printing zooms", {0, 84, 168}, {20, 20}, "aa", 150, 100, {15, 16}},
      {"printing zooms, no narrowing", {0, 80, 160}, {7, 7}, "aa", 100, 150, {10, 10}},
      // A tab takes the rest up to its position and clears the remainder.
      {"tab", {16, 96, 400, 484}, {10, 10, 84}, "ata", 100, 100, {10, 38, 10}},
  };
  for (const SpreadCase& c : cases) {
    std::vector<uint8_t> codes;
    for (char ch : c.Codes) codes.push_back(ch == 't' ? uint8_t{pcTab} : static_cast<uint8_t>(ch));
    std::vector<int32_t> widths(c.Measured.size());
    SpreadScreenWidths(c.Positions.data(), c.Measured.data(), codes.data(), static_cast<int32_t>(widths.size()),
                       c.LayoutZoom, c.Zoom, widths.data());
    EXPECT_EQ(widths, c.Widths) << c.Name;
  }
}

TEST_F(LayoutTest, ScreenPositionsAtTheZoom) {
  TDocBuilder b;
  b.Par("abc").Indents(720, 0);
  b.Build(*doc_);
  BuildLines(P(0), 0, 4000);
  TLine& line = *LineOf(P(0), 0);
  // At 100 %: widths are the layout widths / 8 (80 -> 10, the mark's 56 -> 7).
  EXPECT_EQ(line.CharX(0), 48);
  EXPECT_EQ(line.CharX(2), 68);
  EXPECT_EQ(line.CharX(4), 85);
  EXPECT_EQ(line.Extras().ZoomKey, 100u << 16 | 100u);
  EXPECT_EQ(std::as_const(line).Positions[1], 384 + 80);  // the layout positions stay
  // Exactly between two boundaries the later one; never behind the paragraph mark.
  for (auto [x, index] : std::vector<std::pair<int32_t, int32_t>>{
           {40, 0}, {52, 0}, {53, 1}, {63, 2}, {64, 2}, {200, 3}})
    EXPECT_EQ(line.CharIndexAtX(x), index) << x;
  // At 150 %: 15 pixels a letter, the mark 10; 55 zoomed pixels are 36.67, rounded up.
  doc_->Zoom = doc_->LayoutZoom = 150;
  EXPECT_EQ(line.CharX(1), 58);
  EXPECT_EQ(line.CharX(4), 48 + 37);
  EXPECT_EQ(line.Extras().ZoomKey, 150u << 16 | 150u);
}

TEST_F(LayoutTest, CharsBetweenTheBlockPositions) {
  TDocBuilder b;
  b.Par("abcd");
  b.Build(*doc_);
  TNullDocWindow window;
  doc_->Window = &window;
  BuildLines(P(0), 0, 4000);
  TLine& line = *LineOf(P(0), 0);
  int32_t first = -1;
  int32_t last = -1;
  line.CharsBetweenX(first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
  // Boundaries at 0, 10, 20, 30, 40 (the mark excluded): 15 ties to the right for the
  // first, 35 to the left for the last; beyond the text the last boundary before the mark.
  window.BlockX1 = 35;
  window.BlockX2 = 15;
  line.CharsBetweenX(first, last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 3);
  window.BlockX1 = 2;
  window.BlockX2 = 500;
  line.CharsBetweenX(first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 4);
  doc_->Window = nullptr;
}

TEST_F(LayoutTest, LabelLineSharesItsAscentWithTheFirstLine) {
  TDocBuilder b;
  b.Par("abc def");
  b.Build(*doc_);
  TPar& label = *MakeLabelPar(P(0), "1.", 0);
  BuildLines(label, 0, 4000);
  TLine& labelLine = *LineOf(label, 0);
  EXPECT_EQ(labelLine.Extras().LabelAscent, 12);
  labelLine.EditExtras().LabelAscent = 20;  // as a larger label font would give
  BuildLines(P(0), 0, 300);
  EXPECT_EQ(LineOf(P(0), 0)->Ascent, 20);
  EXPECT_EQ(labelLine.Ascent, 20);
  EXPECT_EQ(LineOf(P(0), 1)->Ascent, 12);
  EXPECT_TRUE(LineOf(P(0), 0)->CarriesListLabel());
}

TEST_F(LayoutTest, LineTestsAndNoteRanges) {
  TDocBuilder b;
  TField note(etNoteText);
  TField ref(etNoteReference);
  ref.NoteText = note.Handle();
  note.Start = {3, 0};
  note.End = {3, 4};
  b.Par().Text("ab").Open(ref).Char(pcNoteMark).Close(ref).Text(" cd").End();
  b.Par().Text("ab").PageBreak().End();
  b.Par().Text("x").Char(pcColumnBreak).End();
  b.Par("note");
  b.Build(*doc_);
  BuildLines(P(0), 0, 4000);
  BuildLines(P(1), 0, 4000);
  BuildLines(P(2), 0, 4000);
  EXPECT_TRUE(LineOf(P(1), 0)->EndsWithPageOrColumnBreak());
  EXPECT_FALSE(LineOf(P(1), 0)->IsLoneBreak());
  EXPECT_TRUE(LineOf(P(2), 0)->EndsWithPageOrColumnBreak());
  EXPECT_FALSE(LineOf(P(0), 0)->EndsWithPageOrColumnBreak());
  TCompoundFragment* fragment = GetFragment();
  LineOf(P(0), 0)->CollectNoteRanges(1, *fragment);
  EXPECT_TRUE(fragment->IsCaretOnly());
  LineOf(P(0), 0)->CollectNoteRanges(0, *fragment);
  ASSERT_EQ(fragment->Count(), 1);
  EXPECT_EQ(fragment->Range(0).Start.Par, 3);
  EXPECT_EQ(fragment->Range(0).End.Offset, 4);
  PutFragment(fragment);
}

}  // namespace
}  // namespace qv::test
