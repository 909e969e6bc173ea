// Line decorations: underlines merged across runs and drawn by kind, highlight, field
// shading, bar tabs and misspelling squiggles.
#include <gtest/gtest-spi.h>

#include <filesystem>

#include "PaintFixture.h"
#include "document/editing/EditStandIns.h"

namespace qv::test {
namespace {

// Rows of the image between the rows (exclusive bottom) that hold the colour at column x.
std::vector<int32_t> RowsAt(const TRgbImage& image, int32_t x, int32_t from, int32_t to, TColorRef color) {
  std::vector<int32_t> rows;
  for (int32_t y = from; y < to; ++y)
    if (image.At(x, y) == (color & 0xFFFFFF)) rows.push_back(y);
  return rows;
}

TEST_F(PaintTest, UnderlinesOfAdjacentRunsJoin) {
  TDocBuilder b;
  // Bold and plain runs, then a larger run: one line at the larger run's position, thin.
  b.Par().Set(caUnderline, 1).Set(caBold, 1).Text("ab").Set(caBold, 0).Text("cd").Set(caSize, 36).Text("e").End();
  b.Build(*doc_);
  const TRgbImage image = Render(0, true);
  // 18 points: ascent 18, baseline 4 + 18; the line 2 (12 %) below it, 1 (7 %) thick.
  const int32_t top = 4 + 18 + ScalePercent(18, 12);
  for (int32_t k = 0; k < 5; ++k)
    EXPECT_EQ(RowsAt(image, X(0, k) + 2, 22, kHeight, TextColor()), (std::vector<int32_t>{top})) << k;
  const std::vector<int32_t> xs = ColumnsWith(image, top, TextColor());
  ASSERT_FALSE(xs.empty());
  EXPECT_EQ(xs.front(), X(0, 0));
  EXPECT_EQ(xs.back(), X(0, 5) - 1);
  EXPECT_EQ(static_cast<int32_t>(xs.size()), X(0, 5) - X(0, 0));  // continuous, no mark
}

TEST_F(PaintTest, WordsOnlyUnderlineSkipsBlanksAndTabs) {
  TDocBuilder b;
  b.Par().Set(caUnderline, 2).Text("ab c").Tab().Text("d").Char(pcNbHyphen).Text("e").Char(pcEmDash).Text("f").End();
  b.Build(*doc_);
  const TRgbImage image = Render(0, true);
  const int32_t row = kBaseline + std::max(1, ScalePercent(12, 12));
  auto under = [&](int32_t k) { return image.At(X(0, k) + 1, row) == TextColor(); };
  EXPECT_TRUE(under(0));
  EXPECT_TRUE(under(1));
  EXPECT_FALSE(under(2));  // blank
  EXPECT_TRUE(under(3));
  EXPECT_FALSE(under(4));  // tab
  for (int32_t k = 5; k <= 9; ++k) EXPECT_TRUE(under(k)) << k;  // letters, hyphen, dash
  EXPECT_FALSE(under(10));  // the paragraph mark
}

TEST_F(PaintTest, EveryUnderlineKind) {
  const std::vector<int32_t> kinds{1, 3, 4, 6, 7, 9, 10, 11, 20, 23, 25, 26, 27, 39, 43, 55};
  TDocBuilder b;
  for (int32_t kind : kinds) b.Par().Set(caUnderline, kind).Text("abcdefghijklmn").End();
  b.Build(*doc_);
  std::vector<int32_t> all;
  for (int32_t i = 0; i < static_cast<int32_t>(kinds.size()); ++i) all.push_back(i);
  const TRgbImage image = Render(all, true, 4, 4, 4000, 160, 16 * 16 + 8);
  ExpectMatchesGolden(image, "layout/paint/underline-kinds");
  // Every kind draws something below the text of its line.
  for (size_t i = 0; i < kinds.size(); ++i) {
    int32_t n = 0;
    const int32_t y0 = 4 + 16 * static_cast<int32_t>(i);
    for (int32_t y = y0 + 12; y < y0 + 16; ++y) n += static_cast<int32_t>(ColumnsWith(image, y, TextColor()).size());
    EXPECT_GT(n, 0) << "kind " << kinds[i];
  }
}

TEST_F(PaintTest, DottedPatternStaysPutWhileScrolling) {
  TDocBuilder b;
  b.Par().Set(caUnderline, 4).Text("abcdefgh").End();
  b.Build(*doc_);
  const int32_t row = kBaseline + std::max(1, ScalePercent(12, 12));
  const std::vector<int32_t> still = ColumnsWith(Render(0, false, 20), row, TextColor());
  // Scrolled 3 pixels right: the text moves 3 pixels left and the dots with it.
  doc_->ScrollX = 3;
  std::vector<int32_t> scrolled = ColumnsWith(Render(0, false, 17), row, TextColor());
  for (int32_t& x : scrolled) x += 3;
  EXPECT_EQ(scrolled, still);
  EXPECT_EQ(still[1] - still[0], 1);  // dots of 2 pixels every 4
  EXPECT_EQ(still[2] - still[0], 4);
}

TEST_F(PaintTest, HighlightCoversTextButNoMark) {
  Options().View.SpecSymbols = true;
  TDocBuilder b;
  b.Par().Set(caHighlight, 0x00FFFF).Text("ab").End();
  b.Par().Set(caHighlight, 0x00FFFF).Text("a").PageBreak().End();
  b.Build(*doc_);
  const TRgbImage image = Render(0, false);
  // Between the glyph boxes and below the text: the highlight, over the whole line height.
  EXPECT_EQ(image.At(X(0, 1) - 1, kTextTop), 0x00FFFFu);
  EXPECT_EQ(image.At(X(0, 0), 4 + 15), 0x00FFFFu);
  EXPECT_EQ(image.At(X(0, 0), 4 + 16), kWhite);
  EXPECT_EQ(image.At(X(0, 3) - 1, kTextTop), kWhite);  // right of the pilcrow's box
  EXPECT_EQ(image.At(X(0, 2), kBaseline + 2), kWhite);  // below the pilcrow
  // The highlight ends before a break.
  const TRgbImage broken = Render(1, false);
  std::vector<int32_t> a;
  for (int32_t x = X(1, 0); x < X(1, 1); ++x) a.push_back(x);
  EXPECT_EQ(ColumnsWith(broken, kBaseline + 2, 0x00FFFF), a);
  // On a device the highlight is drawn too.
  EXPECT_EQ(Render(0, true).At(X(0, 1) - 1, kTextTop), 0x00FFFFu);
}

TEST_F(PaintTest, HighlightStaysUnderItsTextAtUnequalZooms) {
  TDocBuilder b;
  b.Par().Text("ab").Set(caHighlight, 0x00FFFF).Text("cd").Set(caHighlight, kAutoColor).Text("e").End();
  b.Build(*doc_);
  BuildLines(P(0), 0, 1800);
  doc_->Zoom = 600;
  doc_->LayoutZoom = 300;
  const TRgbImage image = Render(0, true, 4, 0, 1800, 400, 120);
  // The highlight starts where the "c" starts and ends where the "e" starts.
  std::vector<int32_t> glyphs;
  const int32_t row = 2;
  for (int32_t x = 1; x < image.Width; ++x)
    if (image.At(x, row) != kWhite && image.At(x - 1, row) == kWhite) glyphs.push_back(x);
  const std::vector<int32_t> shaded = ColumnsWith(image, row, 0x00FFFF);
  ASSERT_FALSE(shaded.empty());
  EXPECT_EQ(shaded.front(), X(0, 2));
  EXPECT_EQ(shaded.back(), X(0, 4) - 1);
  EXPECT_NE(doc_->ApplyLayoutZoomPercent(LineOf(P(0), 0)->CharX(2)) + 4, shaded.front());
}

TEST_F(PaintTest, FieldShadingFromTheLineStartAndNotForSymbolsOrLinks) {
  auto* page = new TField(etField, kFieldPage);
  auto* symbol = new TField(etField, kFieldSymbol);
  auto* link = new TField(etField, kFieldHyperlink);
  TDocBuilder b;
  b.Par().Text("ab").Open(*page).Text("cd").End();
  b.Par().Text("ef").Close(*page).Text("g").Open(*symbol).Text("h").Close(*symbol).Open(*link).Text("i").Close(*link).End();
  b.Build(*doc_);
  for (TField* f : {page, symbol, link}) doc_->Fields.Add(f);
  doc_->SetFlag(dfFieldIndexStale, true);
  doc_->LastFieldChangeTime = 5;
  const TRgbImage first = Render(0, false);
  EXPECT_EQ(first.At(X(0, 1) - 1, kTextTop), kWhite);
  EXPECT_EQ(first.At(X(0, 3) - 1, kTextTop), 0xC0C0C0u);
  const TRgbImage second = Render(1, false);
  const std::vector<int32_t> shaded = ColumnsWith(second, kBaseline + 2, 0xC0C0C0);
  ASSERT_FALSE(shaded.empty());
  EXPECT_EQ(shaded.front(), X(1, 0));
  EXPECT_EQ(shaded.back(), X(1, 2) - 1);
  const TLine& line = *LineOf(P(1), 0);
  EXPECT_TRUE(line.Flags & lfFieldShading);
  EXPECT_EQ(line.Extras().FieldShadingStamp, 5u);
  // "Never", and "with marks" while marks are off.
  for (uint8_t setting : {0, 1}) {
    Options().View.FldShading = setting;
    EXPECT_EQ(CountColor(Render(1, false), 0xC0C0C0), 0) << int{setting};
  }
  Options().View.FldShading = 2;
  // Not printed, unless the device renders as the screen does: then it lands in the device's
  // bitmap, and the screen surface stays as it was.
  EXPECT_EQ(CountColor(Render(1, true), 0xC0C0C0), 0);
  surface_.FillRectColor(TRect{0, 0, kWidth, kHeight}, 0x123456);
  doc_->SetFlag(dfRenderAsScreen, true);
  const TRgbImage device = Render(1, true);
  EXPECT_EQ(ColumnsWith(device, kBaseline + 2, 0xC0C0C0), shaded);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      ASSERT_EQ(surface_.Bits[static_cast<size_t>(y) * surface_.Width + x], 0x563412u) << x << "," << y;
}

TEST_F(PaintTest, BarTabsAreInvertedOnBothTargets) {
  TDocBuilder b;
  b.Par().Text("a").Stops({{1440, 4, 0}}).End();
  b.Build(*doc_);
  for (bool device : {false, true}) {
    const TRgbImage image = Render(0, device);
    EXPECT_EQ(image.At(4 + 96, kTextTop), 0u) << device;
    EXPECT_EQ(image.At(4 + 96, kTextTop + 15), 0u) << device;
    EXPECT_EQ(image.At(4 + 97, kTextTop), kWhite) << device;
  }
}

TEST_F(PaintTest, MisspellingSquiggles) {
  TDocBuilder b;
  b.Par("abcd efgh ijkl");
  b.Build(*doc_);
  TPar& par = P(0);
  auto mark = [&](int32_t start, int32_t end, uint32_t color) {
    if (!par.ProofingData().SpellMarks) par.ProofingData().SpellMarks = std::make_unique<TMemory>();
    for (uint32_t v : {static_cast<uint32_t>(start), static_cast<uint32_t>(end), color})
      for (int s = 0; s < 32; s += 8) par.ProofingData().SpellMarks->AppendByte(static_cast<uint8_t>(v >> s));
    ++par.ProofingData().SpellMarkCount;
  };
  mark(0, 4, 0x0000FF);
  mark(5, 9, 0x800000);  // a skipped word
  par.ProofingData().SpellStamp = spell_.Gen;
  par.ProofingData().SpellFrom = 0;
  par.ProofingData().SpellTo = par.Length();
  // Off until underlining is on, with checking as one types, and the document's check has
  // been started.
  EXPECT_EQ(CountColor(Render(0, false), 0x0000FF), 0);
  Options().Spellcheck.Flags2 = 0x0100 | kSpellAsYouType;
  EXPECT_EQ(CountColor(Render(0, false), 0x0000FF), 0);
  doc_->SpellCheckState = 2;
  const TRgbImage image = Render(0, false);
  std::vector<int32_t> rows;
  for (int32_t x = X(0, 0); x <= X(0, 4); ++x) {
    const std::vector<int32_t> r = RowsAt(image, x, 0, kHeight, 0x0000FF);
    ASSERT_EQ(r.size(), 1u) << x;
    rows.push_back(r[0] - kBaseline);
  }
  EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.begin() + 4), (std::vector<int32_t>{1, 2, 3, 2}));
  EXPECT_EQ(CountColor(image, 0x800000), 0);
  EXPECT_TRUE(spell_.Checked.empty());
  // Scrolled by one pixel the squiggle keeps its place on the page.
  doc_->ScrollX = 1;
  const TRgbImage scrolled = Render(0, false, 3);
  EXPECT_EQ(RowsAt(scrolled, X(0, 0) - 1, 0, kHeight, 0x0000FF), RowsAt(image, X(0, 0), 0, kHeight, 0x0000FF));
  // Never on a device; an unchecked line is checked in range mode with painting held off.
  EXPECT_EQ(CountColor(Render(0, true), 0x0000FF), 0);
  par.ProofingData().SpellTo = 3;
  Render(0, false);
  ASSERT_EQ(spell_.Checked.size(), 1u);
  EXPECT_EQ(spell_.Checked[0].End.Offset, par.Length());
  EXPECT_TRUE(spell_.FlagsDuringCheck);
  EXPECT_FALSE(doc_->Flag(dfNoPainting));
}

TEST_F(PaintTest, ACheckThatAddedMarksMarksTheInterfaceForRefreshOnce) {
  TDocBuilder b;
  b.Par("abcd efgh");
  b.Build(*doc_);
  TFakeEditShell shell;
  IEditShell* previous = SetEditShell(&shell);
  Options().Spellcheck.Flags2 = 0x0100 | kSpellAsYouType;
  doc_->SpellCheckState = 2;
  // The line is unchecked: the check runs, and the manager's flag that it added marks is
  // taken (cleared) and becomes one refresh mark of the main window.
  spell_.SpellingChanged = true;
  Render(0, false);
  EXPECT_EQ(spell_.Checked.size(), 1u);
  EXPECT_FALSE(spell_.SpellingChanged);
  EXPECT_EQ(shell.InterfaceMarks, 1);
  // A check that added nothing marks nothing.
  Render(0, false);
  EXPECT_EQ(spell_.Checked.size(), 2u);
  EXPECT_EQ(shell.InterfaceMarks, 1);
  SetEditShell(previous);
}

TEST(GoldenImages, AMismatchSavesTheActualAndADifferenceImage) {
  if (const char* update = std::getenv("QV_UPDATE_GOLDENS"); update && *update && *update != '0')
    GTEST_SKIP() << "goldens are being rewritten";
  TRgbImage image{3, 2, std::vector<uint8_t>(18, 255)};
  EXPECT_TRUE(DecodePng(EncodePng(image), image));
  const std::string base = ::testing::TempDir() + "layout_paint_brackets";
  std::filesystem::remove(base + ".actual.png");
  std::filesystem::remove(base + ".diff.png");
  EXPECT_NONFATAL_FAILURE(ExpectMatchesGolden(image, "layout/paint/brackets"), "size 3x2");
  EXPECT_TRUE(std::filesystem::exists(base + ".actual.png"));
  // Same size, one pixel changed.
  std::ifstream f(std::string(QV_FIXTURES) + "/layout/paint/brackets.png", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  TRgbImage golden;
  ASSERT_TRUE(DecodePng(bytes, golden));
  golden.Rgb[0] ^= 0xFF;
  EXPECT_NONFATAL_FAILURE(ExpectMatchesGolden(golden, "layout/paint/brackets"), "1 pixels differ, the first at (0,0)");
  TRgbImage diff;
  std::ifstream d(base + ".diff.png", std::ios::binary);
  ASSERT_TRUE(DecodePng(std::vector<uint8_t>((std::istreambuf_iterator<char>(d)), std::istreambuf_iterator<char>()), diff));
  EXPECT_EQ(diff.At(0, 0), 0x0000FFu);  // red
}

}  // namespace
}  // namespace qv::test
