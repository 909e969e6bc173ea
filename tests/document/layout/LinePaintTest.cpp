// Line painting on both targets: text and its marks, special characters, hyphens, breaks,
// brackets, effects, scripts, greyed text, note marks, the update region and the selection.
#include "PaintFixture.h"

namespace qv::test {
namespace {

TParBuilder& SpecialsPar(TDocBuilder& b) {
  return b.Par()
      .Text("a b")
      .Char(pcNbSpace)
      .Text("c")
      .Char(pcEnSpace)
      .Text("d")
      .Char(pcEmDash)
      .Text("e")
      .Char(pcEnDash)
      .Text("f")
      .Char(pcNbHyphen)
      .Text("g")
      .Tab()
      .Text("h")
      .End();
}

TEST_F(PaintTest, FormattingMarksOnAndOffOnBothTargets) {
  TDocBuilder b;
  SpecialsPar(b);
  TParBuilder& cell = b.Par();
  cell.Text("x").Tag(tcCellEnd, 0, pcCellEnd);
  cell.Format[paTableNesting] = 1;
  b.Build(*doc_);
  const std::vector<int32_t> both{0, 1};
  const std::vector<uint8_t> codes(P(0).Codes.Data(), P(0).Codes.Data() + P(0).Codes.Count());

  const TRgbImage plain = Render(both, false);
  ExpectMatchesGolden(plain, "layout/paint/symbols-screen");
  const TRgbImage device = Render(both, true);
  ExpectMatchesGolden(device, "layout/paint/symbols-device");

  Options().View.SpecSymbols = true;
  const TRgbImage marks = Render(both, false);
  ExpectMatchesGolden(marks, "layout/paint/symbols-marks");
  // Marks are translated for the paint only.
  EXPECT_EQ(std::vector<uint8_t>(P(0).Codes.Data(), P(0).Codes.Data() + P(0).Codes.Count()), codes);
  // A device and print preview show no marks.
  EXPECT_EQ(Render(both, true).Rgb, device.Rgb);
  doc_->PrintPreview = 1;
  EXPECT_EQ(Render(both, false).Rgb, plain.Rgb);
  doc_->PrintPreview = 0;
  // Without the spaces mark the blank and the en space are blank again (the non-breaking
  // space keeps its degree sign).
  Options().View.SpecSymbTypesEx = 255 & ~2;
  const TRgbImage noSpaces = Render(both, false);
  EXPECT_EQ(noSpaces.At(X(0, 1), kTextTop), kWhite);
  EXPECT_EQ(noSpaces.At(X(0, 5), kTextTop), kWhite);
  EXPECT_EQ(noSpaces.At(X(0, 3), kTextTop), TextColor());
  EXPECT_EQ(marks.At(X(0, 1), kTextTop), TextColor());
  EXPECT_EQ(marks.At(X(0, 5), kTextTop), TextColor());
}

TEST_F(PaintTest, PaginationSquareBeforeAKeptParagraph) {
  Options().View.SpecSymbols = true;
  TDocBuilder b;
  b.Par().Text("ab").Indents(720, 0).Para(paKeepNext, 1).End();
  b.Build(*doc_);
  // 60 twips: a 4-pixel square, 2 pixels into the box, centred on the text rows.
  const TColorRef special = 0x0000FF;
  ColorManager().ActivePalette()[ceSpecialSymbol].SetColor(special);
  const TRgbImage image = Render(0, false);
  for (int32_t y = 4 + 6; y < 4 + 10; ++y)
    EXPECT_EQ(ColumnsWith(image, y, special), (std::vector<int32_t>{6, 7, 8, 9})) << y;
  EXPECT_EQ(CountColor(Render(0, true), special), 0);
  Options().View.SpecSymbols = false;
  EXPECT_EQ(CountColor(Render(0, false), special), 0);
}

TEST_F(PaintTest, ListLabelEndsWhereTheTextBegins) {
  TDocBuilder b;
  b.Par().Text("abc").Indents(720, 0).End();
  b.Build(*doc_);
  TPar& label = *MakeLabelPar(P(0), "1.", 0);
  BuildLines(label, 0, 4000);
  BuildLines(P(0), 0, 1800);
  TLine& labelLine = *LineOf(label, 0);
  const int32_t ascent = labelLine.Ascent;
  const TRgbImage image = Render(0, false);
  // "1." and its (unshown) mark end at the text's start; the text follows.
  const int32_t labelWidth = labelLine.CharX(labelLine.Count) - labelLine.CharX(0);
  const int32_t one = X(0, 0) - labelWidth;
  EXPECT_EQ(image.At(one, kTextTop), TextColor());
  EXPECT_EQ(image.At(one - 1, kTextTop), kWhite);
  EXPECT_EQ(image.At(one + 10, kTextTop), TextColor());  // the "."
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(image.At(X(0, k), kTextTop), TextColor()) << k;
  EXPECT_EQ(labelLine.Box, nullptr);
  EXPECT_EQ(labelLine.Ascent, ascent);
  // Picked as a whole paragraph, the label's extent is part of the selection.
  SetSelection(*doc_, 0, 0, 0, 3, 0);
  doc_->SetFlag(dfParagraphPick, true);
  layout_.Selection.clear();
  Render(0, false);
  ASSERT_EQ(layout_.Selection.size(), 1u);
  EXPECT_EQ(layout_.Selection[0], (TRect{X(0, 0) - labelWidth, 4, X(0, 0), 4 + LineOf(P(0), 0)->PixelHeight()}));
}

TEST_F(PaintTest, OptionalHyphensAndHyphenationPoints) {
  TDocBuilder b;
  b.Par().Text("abc").Char(pcOptHyphen).Text("def").End();
  b.Par().Text("abcd efgh").End();
  b.Build(*doc_);
  // Inside the line the optional hyphen has no width and draws nothing.
  const TRgbImage inside = Render(0, false);
  EXPECT_EQ(X(0, 4), X(0, 3));
  EXPECT_EQ(ColumnsWith(inside, kBaseline - 1, TextColor()).size(), 6u * 9u);
  // At the end of a line it prints as "-" after the "c".
  BuildLines(P(0), 0, 280);
  ASSERT_EQ(P(0).LineCount(), 2);
  ASSERT_EQ(LineOf(P(0), 0)->Count, 4);
  const TRgbImage end = Render(0, false);
  EXPECT_GT(X(0, 4), X(0, 3));
  EXPECT_EQ(end.At(X(0, 3), kTextTop), TextColor());   // the hyphen's glyph (code 45)
  EXPECT_EQ(end.At(X(0, 4), kTextTop), kWhite);
  ExpectMatchesGolden(end, "layout/paint/optional-hyphen");
  // A line ending at a hyphenation point: "-" whose right edge is the line's last position.
  BuildLines(P(1), 0, 500);
  ASSERT_EQ(P(1).LineCount(), 2);
  TLine& first = *LineOf(P(1), 0);
  first.Flags |= lfHyphenated;
  const TRgbImage hyphen = Render(1, false);
  const int32_t right = X(1, first.Count);
  EXPECT_EQ(hyphen.At(right - 2, kTextTop), TextColor());  // the hyphen box is 4 wide
  EXPECT_EQ(hyphen.At(right - 5, kTextTop), TextColor());
  EXPECT_EQ(hyphen.At(right - 1, kTextTop), kWhite);
}

TEST_F(PaintTest, TabsArrowsAndLeaders) {
  Options().View.SpecSymbols = true;
  TDocBuilder b;
  b.Par()
      .Text("a").Tab().Text("b").Tab().Text("c").Tab().Text("d").Tab().Text("e")
      .Stops({{900, 0, 1}, {1800, 1, 2}, {2700, 0, 3}, {3000, 4, 0}})
      .End();
  b.Build(*doc_);
  const TRgbImage marks = Render(0, false);
  ExpectMatchesGolden(marks, "layout/paint/tabs-marks");
  const TRgbImage device = Render(0, true);
  ExpectMatchesGolden(device, "layout/paint/tabs-device");
  // The underscore leader, a fifth longer than its cell, is clipped to it: the "d" after it
  // looks as it does without a leader.
  P(0).Format[paTabs] = TParBuilder().Stops({{900, 0, 1}, {1800, 1, 2}, {2700, 0, 0}}).Format[paTabs];
  BuildLines(P(0), 0, 1800);
  const TRgbImage bare = Render(0, true);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = X(0, 6); x < X(0, 7); ++x) ASSERT_EQ(device.At(x, y), bare.At(x, y)) << x << "," << y;
  EXPECT_NE(device.At(X(0, 5) + 1, kTextTop), bare.At(X(0, 5) + 1, kTextTop));
}

TEST_F(PaintTest, BreakLabelsBetweenDottedLines) {
  Options().View.SpecSymbols = true;
  auto* section = new TSection(doc_.get());
  section->Format.BreakKind = sbEvenPage;
  TDocBuilder b;
  b.Par().PageBreak().End();
  b.Par().Char(pcColumnBreak).End();
  b.Par().Text("x").SectionBreak(*section);
  b.Build(*doc_);
  doc_->Sections.Add(section);
  const TRgbImage image = Render({0, 1, 2}, false, 4, 4, 1800, kWidth, 96);
  ExpectMatchesGolden(image, "layout/paint/breaks");
  // Dotted lines left of each label: every second pixel for the page break, every third
  // for the column break, and two such lines for the section break.
  std::vector<int32_t> steps;
  for (int32_t y = 0; y < image.Height; ++y) {
    std::vector<int32_t> xs;
    for (int32_t x = 12; x < 30; ++x)
      if (image.At(x, y) == TextColor()) xs.push_back(x);
    if (xs.size() < 5) continue;
    bool even = true;
    for (size_t i = 2; i < xs.size(); ++i) even = even && xs[i] - xs[i - 1] == xs[1] - xs[0];
    if (even) steps.push_back(xs[1] - xs[0]);
  }
  EXPECT_EQ(steps, (std::vector<int32_t>{2, 3, 3, 3}));
  // No label on a device.
  EXPECT_EQ(CountColor(Render({0, 1}, true, 4, 4, 1800, kWidth, 96), TextColor()), 0);
}

TEST_F(PaintTest, BookmarkAndIndexEntryBrackets) {
  Options().View.SpecSymbols = true;
  auto* mark = new TField(etBookmark);
  auto* entry = new TField(etField, kFieldIndexEntry);
  TDocBuilder b;
  b.Par().Text("ab").Open(*mark).Text("cd").Close(*mark).Text("e").Open(*entry).Text("f").Close(*entry).End();
  b.Build(*doc_);
  doc_->Fields.Add(mark);
  doc_->Fields.Add(entry);
  doc_->SetFlag(dfFieldIndexStale, true);
  Options().View.FldShading = 0;
  const TRgbImage image = Render(0, false);
  ExpectMatchesGolden(image, "layout/paint/brackets");
  // "[" at "c": its bar runs right from one pixel before the boundary; "]" ends there.
  EXPECT_EQ(image.At(X(0, 2) - 1, kTextTop), TextColor());
  EXPECT_EQ(image.At(X(0, 2) + 3, kTextTop), TextColor());
  EXPECT_EQ(image.At(X(0, 4) - 4, kTextTop), TextColor());
  // Marks off: no brackets.
  Options().View.SpecSymbTypesEx = 255 & ~0x50;
  EXPECT_EQ(Render(0, false).At(X(0, 2) - 1, kTextTop), kWhite);
}

TEST_F(PaintTest, StrikeThroughStopsBeforeTheParagraphMark) {
  Options().View.SpecSymbols = true;
  TDocBuilder b;
  b.Par().Set(caStrike, 1).Text("ab").End();
  b.Build(*doc_);
  const TRgbImage image = Render(0, true);
  // The bar: 70 % of the ascent below the text top, max(1, 7 %) thick, over "ab" only.
  const int32_t bar = kTextTop + ScalePercent(12, 70);
  const std::vector<int32_t> xs = ColumnsWith(image, bar, TextColor());
  ASSERT_FALSE(xs.empty());
  EXPECT_EQ(xs.front(), X(0, 0));
  EXPECT_EQ(xs.back(), X(0, 2) - 1);
  // The same row between the glyphs is covered by the bar (the glyph boxes leave a gap).
  EXPECT_EQ(image.At(X(0, 1) - 1, bar), TextColor());
  EXPECT_EQ(image.At(X(0, 1) - 1, bar + 1), kWhite);
}

TEST_F(PaintTest, SuperscriptAndSmallCapitalSizes) {
  TDocBuilder b;
  b.Par().Text("a").Set(caScript, 1).Text("b").Set(caSmallCaps, 1).Text("cC").End();
  b.Build(*doc_);
  BuildLines(P(0), 0, 1800);
  const size_t before = fake_.System().Requests().size();
  const TRgbImage image = Render(0, true);
  std::vector<int32_t> heights;
  for (size_t i = before; i < fake_.System().Requests().size(); ++i)
    heights.push_back(fake_.System().Requests()[i].Height);
  // 24 half-points: full size -16; 65 % (15.6 -> 16 half-points) -11; 52 % (12) -8.
  EXPECT_NE(std::find(heights.begin(), heights.end(), -11), heights.end());
  EXPECT_NE(std::find(heights.begin(), heights.end(), -8), heights.end());
  // The superscript's top is the full-size ascent.
  const auto topOf = [&](int32_t k) {
    for (int32_t y = 0; y < image.Height; ++y)
      if (image.At(X(0, k), y) == TextColor()) return y;
    return -1;
  };
  EXPECT_EQ(topOf(0), kTextTop);
  EXPECT_EQ(topOf(1), kTextTop);
  EXPECT_EQ(topOf(3), kTextTop);
  // A small capital (ascent 6 at 52 %) ends where the superscript's capital, 80 % of it
  // larger, reaches the full ascent: 2 pixels lower.
  EXPECT_EQ(topOf(2), kTextTop + 2);
}

TEST_F(PaintTest, ShadowOutlineEmbossEngrave) {
  TDocBuilder b;
  b.Par().Set(caShadow, 1).Text("ab").Set(caShadow, 0).Text(" ")
      .Set(caOutline, 1).Text("cd").Set(caOutline, 0).Text(" ")
      .Set(caEmboss, 1).Text("ef").Set(caEmboss, 0).Text(" ")
      .Set(caEngrave, 1).Text("gh").End();
  b.Build(*doc_);
  const TRgbImage image = Render(0, true);
  ExpectMatchesGolden(image, "layout/paint/effects");
  // The shadow lies one pixel right and down in 0xC0C0C0.
  EXPECT_EQ(image.At(X(0, 0) + 9, kTextTop + 12), 0xC0C0C0u);
}

// The four images one below the other.
TRgbImage Stacked(const std::vector<TRgbImage>& images) {
  TRgbImage out{images.front().Width, 0, {}};
  for (const TRgbImage& image : images) {
    out.Height += image.Height;
    out.Rgb.insert(out.Rgb.end(), image.Rgb.begin(), image.Rgb.end());
  }
  return out;
}

// Explicit colours, highlights and automatic text in shaded cells, on white paper and on a
// black page, with smart colours on and off. On white every colour is painted as itself;
// automatic text in a cell stays readable on the cell's shading.
TEST_F(PaintTest, TextColoursOnWhiteAndOnADarkPage) {
  constexpr TColorRef kRed = 0x0000C0, kNavy = 0x800000, kYellow = 0x00FFFF, kGreen = 0x00FF00;
  constexpr TColorRef kLightYellow = 0xC0FFFF;
  constexpr int32_t kAuto = kAutoColor;
  TDocBuilder b;
  b.Par().Set(caColor, kRed).Text("RR").Set(caColor, kNavy).Text("BB").Set(caColor, 0).Text("KK")
      .Set(caColor, kAuto).Text("AA").End();
  b.Par().Set(caHighlight, kYellow).Text("yy").Set(caHighlight, kGreen).Text("gg")
      .Set(caHighlight, kAuto).Text("nn").End();
  for (const char* text : {"dd", "ll"}) {
    TParBuilder& cell = b.Par().Text(text).Set(caColor, kRed).Text("rr");
    cell.Tag(tcCellEnd, 0, pcCellEnd);
    cell.Format[paTableNesting] = 1;
  }
  b.Build(*doc_);
  for (int32_t i = 0; i < 4; ++i) BuildLines(P(i), 0, 1800);
  // A navy and a light yellow cell.
  TTableRow row;
  row.CellCount = 2;
  row.Cells[0].BackColor = kNavy;
  row.Cells[1].BackColor = kLightYellow;
  TCellBox navyCell(nullptr);
  TCellBox lightCell(nullptr);
  TCellBox* cells[2] = {&navyCell, &lightCell};
  for (int32_t k = 0; k < 2; ++k) {
    cells[k]->Kind = bkCell;
    cells[k]->CellIndex = k;
    cells[k]->Cell = &row.Cells[k];
    cells[k]->Row = &row;
    LineOf(P(2 + k), 0)->Box = cells[k];
  }
  constexpr int32_t kRow = 16;
  underlay_ = {{TRect{0, 4 + 2 * kRow, kWidth, 4 + 3 * kRow}, kNavy},
               {TRect{0, 4 + 3 * kRow, kWidth, 4 + 4 * kRow}, kLightYellow}};
  TColorPalette& palette = ColorManager().ActivePalette();
  const auto render = [&](bool smart, TColorRef page, TColorRef text) {
    Options().Colors.SmrtClrs = smart;
    palette[cePageBackground].SetColor(page);
    palette[ceAutoText].SetColor(text);
    paper_ = page;
    return Render({0, 1, 2, 3}, false, 4, 4, 1800, kWidth, 4 + 4 * kRow + 4);
  };
  const TRgbImage whiteSmart = render(true, kWhite, 0);
  const TRgbImage whitePlain = render(false, kWhite, 0);
  const TRgbImage darkSmart = render(true, 0, kWhite);
  const TRgbImage darkPlain = render(false, 0, kWhite);
  for (TLine* line : {LineOf(P(2), 0), LineOf(P(3), 0)}) line->Box = nullptr;
  ExpectMatchesGolden(Stacked({whiteSmart, whitePlain, darkSmart, darkPlain}), "layout/paint/colours");

  // Pixels of the colour in the cell of character k of paragraph i.
  const auto inked = [&](const TRgbImage& image, int32_t i, int32_t k, TColorRef color) {
    int32_t n = 0;
    for (int32_t y = 4 + i * kRow; y < 4 + (i + 1) * kRow; ++y)
      for (int32_t x = X(i, k); x < X(i, k + 1); ++x) n += image.At(x, y) == (color & 0xFFFFFF);
    return n;
  };
  // White paper: the same image with and without smart colours, every colour itself.
  EXPECT_EQ(whiteSmart.Rgb, whitePlain.Rgb);
  EXPECT_GT(inked(whiteSmart, 0, 0, kRed), 0);
  EXPECT_GT(inked(whiteSmart, 0, 2, kNavy), 0);
  EXPECT_GT(inked(whiteSmart, 0, 4, 0), 0);
  EXPECT_GT(inked(whiteSmart, 0, 6, 0), 0);
  EXPECT_GT(inked(whiteSmart, 1, 0, kYellow), 0);
  EXPECT_GT(inked(whiteSmart, 1, 2, kGreen), 0);
  // Automatic text is white on navy and black on light yellow; explicit red stays red.
  EXPECT_GT(inked(whiteSmart, 2, 0, kWhite), 0);
  EXPECT_GT(inked(whiteSmart, 3, 0, 0), 0);
  EXPECT_GT(inked(whiteSmart, 2, 2, kRed), 0);
  EXPECT_GT(inked(whiteSmart, 3, 2, kRed), 0);
  // A black page: smart colours make explicit black white and red light; without them the
  // colours are painted as they are.
  EXPECT_GT(inked(darkSmart, 0, 4, kWhite), 0);
  EXPECT_EQ(inked(darkSmart, 0, 0, kRed), 0);
  EXPECT_GT(inked(darkPlain, 0, 0, kRed), 0);
  EXPECT_GT(inked(darkSmart, 0, 6, kWhite), 0);  // automatic: the palette's text colour
  EXPECT_EQ(inked(darkPlain, 0, 4, kWhite), 0);
}

TEST_F(PaintTest, GreyedHeaderTextGetsNoSelection) {
  TDocBuilder b;
  b.Par("body");
  b.Par().Set(caHighlight, 0xC0C0C0).Text("ab").Set(caHighlight, kAutoColor).Text("cd").End();
  b.Build(*doc_);
  doc_->StoryCounts = {1, 0, 0, 1};
  SetSelection(*doc_, 0, 0, 1, 3, 0);
  ASSERT_TRUE(doc_->HasSelection());
  // The header text's line in a header box while the body is edited.
  TBox header(nullptr);
  header.AreaKind = akHeaderFooter;
  BuildLines(P(1), 0, 1800);
  LineOf(P(1), 0)->Box = &header;
  layout_.Selection.clear();
  const TRgbImage image = Render(1, false);
  LineOf(P(1), 0)->Box = nullptr;
  EXPECT_TRUE(layout_.Selection.empty());
  // Text under a 0xC0C0C0 highlight is 0x808080 on the lightened highlight; the rest 0xC0C0C0.
  EXPECT_EQ(image.At(X(1, 0), kTextTop), 0x808080u);
  EXPECT_EQ(image.At(X(1, 2), kTextTop), 0xC0C0C0u);
  EXPECT_EQ(image.At(X(1, 1) - 1, kTextTop), LightenColor(0xC0C0C0));
  // The body paragraph of the same selection gets its rectangle.
  Render(0, false);
  ASSERT_EQ(layout_.Selection.size(), 1u);
  EXPECT_EQ(layout_.Selection[0], (TRect{X(0, 0), 4, X(0, 5), 4 + LineOf(P(0), 0)->PixelHeight()}));
  // Never when printing.
  layout_.Selection.clear();
  Render(0, true);
  EXPECT_TRUE(layout_.Selection.empty());
}

TEST_F(PaintTest, ChicagoNoteMarksShareTheirWidth) {
  TDocBuilder b;
  b.Note(b.Par().Text("a"), "note").End();
  b.Build(*doc_);
  TField* reference = nullptr;
  for (int32_t i = 0; i < doc_->Fields.Count(); ++i) {
    auto* f = static_cast<TField*>(doc_->Fields.Get(i));
    if (f->EntryType == etNoteReference) reference = f;
  }
  ASSERT_NE(reference, nullptr);
  reference->NumberText = "1";
  BuildLines(P(0), 0, 1800);
  reference->NumberText = "**";
  ASSERT_GT(doc_->SectionCount(), 0);
  doc_->SectionAt(0)->FootnoteSettings.NumberFormat = 9;
  TRgbImage image = Render(0, true);
  // The position's 10 pixels (one digit): 5 for each star, each a 9-pixel box from its start.
  const int32_t x = X(0, 1);
  EXPECT_EQ(X(0, 2) - x, 10);
  EXPECT_EQ(image.At(x, kTextTop), TextColor());
  EXPECT_EQ(image.At(x + 5, kTextTop), TextColor());
  EXPECT_EQ(ColumnsWith(image, kTextTop, TextColor()).back(), x + 5 + 8);
  EXPECT_EQ(P(0).Codes.Data()[1], pcNoteMark);
  // Other numbering: each character its own width.
  doc_->SectionAt(0)->FootnoteSettings.NumberFormat = 0;
  image = Render(0, true);
  EXPECT_EQ(ColumnsWith(image, kTextTop, TextColor()).back(), x + 10 + 8);
}

TEST_F(PaintTest, SymbolFieldFontHoldsForItsRunAndWideCharactersDraw) {
  auto* symbol = new TField(etField, kFieldSymbol);
  symbol->Instruction = u"SYMBOL 65 \\f \"Symbol\"";
  TDocBuilder b;
  TParBuilder& par = b.Par().Text("a");
  par.Utf16(u'\u0416');
  par.Open(*symbol).Text("A").Close(*symbol).Text("b").End();
  b.Build(*doc_);
  doc_->Fields.Add(symbol);
  BuildLines(P(0), 0, 1800);
  const size_t before = fake_.System().Requests().size();
  const TRgbImage image = Render(0, true);
  std::vector<std::string> faces;
  for (size_t i = before; i < fake_.System().Requests().size(); ++i)
    faces.push_back(fake_.System().Requests()[i].FaceName);
  ASSERT_NE(std::find(faces.begin(), faces.end(), "Symbol"), faces.end());
  // The field's "A" is a 14-pixel box of the symbol font (15-pixel advances); the "b" after
  // it is back in the paragraph's font, a 9-pixel box.
  EXPECT_EQ(image.At(X(0, 2) + 12, kTextTop), TextColor());
  EXPECT_EQ(image.At(X(0, 3) + 8, kTextTop), TextColor());
  EXPECT_EQ(image.At(X(0, 3) + 9, kTextTop), kWhite);
  // The UTF-16 character and the "b" draw in their cells, patterned by their codes.
  EXPECT_EQ(image.At(X(0, 1), kTextTop), TextColor());
  EXPECT_EQ(image.At(X(0, 3), kTextTop), TextColor());
  bool differ = false;
  for (int32_t y = kTextTop; y < kBaseline; ++y)
    for (int32_t x = 0; x < 9; ++x) differ = differ || image.At(X(0, 0) + x, y) != image.At(X(0, 1) + x, y);
  EXPECT_TRUE(differ);
}

TEST_F(PaintTest, LineOutsideTheUpdateRegionDrawsNothing) {
  TDocBuilder b;
  b.Par("abc");
  b.Build(*doc_);
  layout_.Update = TRect{0, 100, 300, 200};
  const TRgbImage image = Render(0, false);
  EXPECT_EQ(CountColor(image, TextColor()), 0);
  EXPECT_EQ(LineOf(P(0), 0)->Flags & lfPainting, 0);
  // Five pixels of slack: a region just below the line still lets it paint.
  layout_.Update = TRect{0, 4 + 16 + 4, 300, 200};
  EXPECT_GT(CountColor(Render(0, false), TextColor()), 0);
  // A device ignores the region.
  layout_.Update = TRect{0, 100, 300, 200};
  EXPECT_GT(CountColor(Render(0, true), TextColor()), 0);
}

TEST_F(PaintTest, ALineLongerThanItsParagraphDrawsNothing) {
  TDocBuilder b;
  b.Par("abcdef");
  b.Build(*doc_);
  BuildLines(P(0), 0, 1800);
  // The paragraph lost positions after its lines were made (a stale line).
  P(0).Codes.SetCount(3);
  P(0).Text.SetCount(3);
  EXPECT_EQ(CountColor(Render(0, false), TextColor()), 0);
  EXPECT_EQ(CountColor(Render(0, true), TextColor()), 0);
  EXPECT_EQ(LineOf(P(0), 0)->Flags & lfPainting, 0);
}

TEST_F(PaintTest, AThrowingObjectLeavesTheParagraphBytes) {
  Options().View.SpecSymbols = true;
  auto* object = new TFillingObject();
  TFakeLayoutObjects objects;
  objects.Infos[object] = {150, 150, 100, 100, false};
  TDocBuilder b;
  b.Par().Text("a b").Char(pcNbHyphen).Pic(*object).Text("c").End();
  b.Build(*doc_);
  doc_->Objects.Add(object);
  const std::vector<uint8_t> codes(P(0).Codes.Data(), P(0).Codes.Data() + P(0).Codes.Count());
  // It paints: a 10 x 10 square on the baseline.
  const TRgbImage image = Render(0, false);
  EXPECT_EQ(object->Rect, (TRect{X(0, 4), kBaseline - 10, X(0, 4) + 10, kBaseline}));
  EXPECT_EQ(image.At(X(0, 4), kBaseline - 1), 0x00FF00u);
  EXPECT_EQ(object->Flags, 0);
  // Selected alone it is asked to show its selection, on the screen only.
  SetSelection(*doc_, 0, 4, 0, 5, 0);
  Render(0, false);
  EXPECT_EQ(object->Flags, TDocObject::kPaintSelected);
  Render(0, true);
  EXPECT_EQ(object->Flags, 0);
  CollapseSelection(*doc_, 0);
  object->Throw = true;
  EXPECT_THROW(Render(0, false), std::runtime_error);
  EXPECT_EQ(std::vector<uint8_t>(P(0).Codes.Data(), P(0).Codes.Data() + P(0).Codes.Count()), codes);
  EXPECT_EQ(LineOf(P(0), 0)->Flags & lfPainting, 0);
  Options().View.SpecSymbols = false;
  EXPECT_THROW(Render(0, true), std::runtime_error);
  EXPECT_EQ(std::vector<uint8_t>(P(0).Codes.Data(), P(0).Codes.Data() + P(0).Codes.Count()), codes);
}

}  // namespace
}  // namespace qv::test
