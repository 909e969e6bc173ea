#include "LayoutFixture.h"

#include "foundation/SysLocale.h"

namespace qv::test {
namespace {

using D = LayoutTest::TLineDump;
using Lines = std::vector<D>;

TEST_F(LayoutTest, WordsBreakAfterBlanksAndOverflowingWordsSplit) {
  TDocBuilder b;
  b.Par("abcdefgh");
  b.Par("abc");
  b.Par("abcd efghi   jk");
  b.Build(*doc_);
  // A word longer than the line: it breaks before the first character that overflows.
  EXPECT_EQ(Lay(0, 300), (Lines{{"abc", {0, 80, 160, 240}},
                                {"def", {0, 80, 160, 240}},
                                {"gh|", {0, 80, 160, 216}}}));
  // On a line narrower than one character the first character is taken anyway.
  EXPECT_EQ(Lay(1, 50), (Lines{{"a", {0, 80}}, {"b", {0, 80}}, {"c|", {0, 80, 136}}}));
  // Blanks at the end of a full line hang past the edge; the next word starts a new line.
  EXPECT_EQ(Lay(2, 800), (Lines{{"abcd efghi   ", {0, 80, 160, 240, 320, 360, 440, 520, 600, 680,
                                                     760, 800, 840, 880}},
                                {"jk|", {0, 80, 160, 216}}}));
  const TLine& first = *LineOf(P(2), 0);
  EXPECT_EQ(first.StreamOffset, 0);
  EXPECT_EQ(first.StreamLength, 13);
  EXPECT_EQ(LineOf(P(2), 1)->FirstPos, 13);
  EXPECT_EQ(LineOf(P(2), 1)->StreamOffset, 13);
  // Heights are document pixels once the lines are built.
  EXPECT_EQ(first.Ascent, 12);
  EXPECT_EQ(first.Descent, 4);
  EXPECT_EQ(first.RawAscent, 96);
  EXPECT_EQ(first.Flags, lfFieldShading);
}

TEST_F(LayoutTest, BlanksDoNotCountForTheLineHeight) {
  // A face smaller than the default one that every line starts in.
  fonts::TFakeFontSpec small = fake_.System().DefaultSpec;
  small.Ascent = 48;
  small.Descent = 16;
  fake_.System().SetSpec("Arial", small);
  const int32_t arial = fonts_->RegisterFont("Arial", 0, false);
  TDocBuilder b;
  b.Par().Set(caFont, arial).Text("AB").End();
  b.Par().Set(caFont, arial).Text("A B").End();
  b.Par().Set(caFont, arial).Text("A").Set(caFont, DefaultCharFormat()[caFont]).Text(" ").Tab().Char(pcNbSpace).Set(caFont, arial).Text("B").End();
  b.Par().Set(caFont, arial).Text("   ").End();  // blanks alone: the mark's font
  b.Build(*doc_);
  for (int32_t p = 0; p < 4; ++p) Lay(p, 4000);
  const TLine& text = *LineOf(P(0), 0);
  EXPECT_EQ(text.Ascent, 6);
  for (int32_t p = 1; p < 4; ++p) {
    const TLine& line = *LineOf(P(p), 0);
    EXPECT_EQ(line.Ascent, text.Ascent) << p;
    EXPECT_EQ(line.Descent, text.Descent) << p;
    EXPECT_EQ(line.Height, text.Height) << p;
  }
}

// Superscript is drawn in a smaller font raised to the full-size ascent, subscript lowered to
// the full-size descent: a line of either is as tall there as a line of plain text, so that
// it does not reach into the line above or below. Plain text beside them changes nothing.
TEST_F(LayoutTest, RaisedAndLoweredTextReachTheFullSizeExtent) {
  TDocBuilder b;
  b.Par("ab");
  b.Par().Set(caScript, 1).Text("ab").End();
  b.Par().Set(caScript, 1).Char(pcNoteMark).End();
  b.Par().Set(caScript, 2).Text("ab").End();
  b.Par().Text("a").Set(caScript, 1).Text("1").Set(caScript, 2).Text("2").Set(caScript, 0).Text("b").End();
  b.Build(*doc_);
  for (int32_t p = 0; p < 5; ++p) Lay(p, 4000);
  const TLine& plain = *LineOf(P(0), 0);
  for (int32_t p : {1, 2}) EXPECT_EQ(LineOf(P(p), 0)->Ascent, plain.Ascent) << p;
  EXPECT_EQ(LineOf(P(3), 0)->Descent, plain.Descent);
  EXPECT_EQ(LineOf(P(4), 0)->Ascent, plain.Ascent);
  EXPECT_EQ(LineOf(P(4), 0)->Descent, plain.Descent);
  EXPECT_EQ(LineOf(P(4), 0)->Height, plain.Height);
}

TEST_F(LayoutTest, TabAfterOverflowingBlanksEndsTheLine) {
  TDocBuilder b;
  b.Par().Text("abcd efghi  ").Tab().Text("jk").End();
  b.Build(*doc_);
  // Default stops every 720 twips (384 layout units at 96 dpi).
  EXPECT_EQ(Lay(0, 800), (Lines{{"abcd efghi  ", {0, 80, 160, 240, 320, 360, 440, 520, 600, 680, 760,
                                                  800, 840}},
                                {">jk|", {0, 384, 464, 544, 600}}}));
}

TEST_F(LayoutTest, OptionalHyphenHasWidthOnlyAtTheLineEnd) {
  TDocBuilder b;
  b.Par().Text("abc").Char(pcOptHyphen).Text("defgh").End();
  b.Build(*doc_);
  EXPECT_EQ(Lay(0, 2000), (Lines{{"abc~defgh|", {0, 80, 160, 240, 240, 320, 400, 480, 560, 640, 696}}}));
  EXPECT_EQ(Lay(0, 500), (Lines{{"abc~", {0, 80, 160, 240, 280}},
                                {"defgh|", {0, 80, 160, 240, 320, 400, 456}}}));
}

TEST_F(LayoutTest, HorizontalLineStandsAlone) {
  TFakeLayoutObjects objects;
  TDocObject rule;
  rule.Format.SetProperty(spidHorizRule, 1);
  objects.Properties[&rule] = {{"pctHR", 500}, {"dxHeightHR", 50}};
  TDocBuilder b;
  b.Par().Text("ab").Pic(rule).Text("cd").End();
  b.Build(*doc_);
  // Half of the 1500 twips left of the line is 400 layout units wide; its height is
  // 50 + 100 twips.
  EXPECT_EQ(Lay(0, 800), (Lines{{"ab", {0, 80, 160}}, {"#", {0, 400}}, {"cd|", {0, 80, 160, 216}}}));
  const TLine& line = *LineOf(P(0), 1);
  EXPECT_EQ(line.Flags & lfHorizontalRule, lfHorizontalRule);
  EXPECT_EQ(line.RawAscent, doc_->ScaledTwipsToPixels(TwipsToLayoutX(150, doc_.get()), 100));
  EXPECT_EQ(line.Ascent, 10);
  EXPECT_EQ(line.TextAscent, line.Ascent);
  EXPECT_EQ(line.Descent, 0);
  // The line keeps that size, so it has its width on the screen too (50 pixels at 100 %, less
  // the zoom's rounding).
  EXPECT_EQ(objects.Infos[&rule].Width, 750);
  EXPECT_EQ(objects.Infos[&rule].Height, 150);
  TLine& measured = *LineOf(P(0), 1);
  measured.UpdateScreenWidths();
  ASSERT_NE(measured.Extras().ScreenWidths, nullptr);
  EXPECT_NEAR(measured.Extras().ScreenWidths[0], 50, 1);
}

TEST_F(LayoutTest, BreaksByViewAndAlignment) {
  TDocBuilder b;
  b.Par().PageBreak().End();
  b.Par().PageBreak().End().Align(1);
  b.Par().Text("ab").PageBreak().Text("cd").End();
  b.Par().Text("ab").LineBreak().Text("cd").End();
  b.Build(*doc_);
  // A lone page break is the rest of the line left-aligned (at least 150), 150 centred; the
  // paragraph's mark stays on its line.
  EXPECT_EQ(Lay(0, 800), (Lines{{"=|", {0, 800, 856}}}));
  EXPECT_EQ(Lay(0, 100), (Lines{{"=|", {0, 150, 206}}}));
  EXPECT_EQ(Lay(1, 800), (Lines{{"=|", {325, 475, 531}}}));
  EXPECT_EQ(Lay(2, 800), (Lines{{"ab=", {0, 80, 160, 800}}, {"cd|", {0, 80, 160, 216}}}));
  // A line break is 11 pixels.
  EXPECT_EQ(Lay(3, 800), (Lines{{"ab/", {0, 80, 160, 248}}, {"cd|", {0, 80, 160, 216}}}));
  // The draft views end a line before a page break that is not its first character.
  doc_->ViewMode = vmDraft;
  EXPECT_EQ(Lay(2, 800), (Lines{{"ab", {0, 80, 160}}, {"=", {0, 800}}, {"cd|", {0, 80, 160, 216}}}));
  EXPECT_EQ(Lay(3, 800), (Lines{{"ab/", {0, 80, 160, 248}}, {"cd|", {0, 80, 160, 216}}}));
}

TEST_F(LayoutTest, LineAtOffsetPrefersTheLineAfterABreak) {
  TDocBuilder b;
  b.Par().Text("ab").LineBreak().Text("cd").End();
  b.Par("abc def");
  b.Build(*doc_);
  BuildLines(P(0), 0, 800);
  struct Case {
    int32_t Par, Offset;
    bool PreferPrevious;
    int32_t Line;
  };
  BuildLines(P(1), 0, 300);  // "abc " and "def|"
  for (const Case& c : {Case{0, 0, false, 0}, Case{0, 2, false, 0}, Case{0, 3, false, 1},
                        Case{0, 3, true, 0}, Case{0, 5, false, 1}, Case{0, 9, false, 1},
                        Case{1, 4, false, 0}, Case{1, 5, false, 1}, Case{1, 4, true, 0}})
    EXPECT_EQ(LineAtOffset(P(c.Par), c.Offset, 0, c.PreferPrevious), c.Line)
        << c.Par << "," << c.Offset << "," << c.PreferPrevious;
  // From a lowest line on, that line is never left for the one before.
  EXPECT_EQ(LineAtOffset(P(1), 4, 1, false), 1);
}

TEST_F(LayoutTest, CentreRightAndDecimalTabs) {
  TDocBuilder b;
  const std::vector<TTabStop> stops{{1440, tkCenter, 0}, {2880, tkRight, 1}, {4320, tkDecimal, 0}};
  b.Par().Tab().Text("ab").Tab().Text("cd").Tab().Text("12.5").End().Stops(stops);
  b.Par().Tab().Text("ab").Tab().Text("cd").Tab().Text("12,5").End().Stops(stops);
  b.Build(*doc_);
  // Centre at 768: "ab" (160) centred on it; right at 1536; decimal at 2304: the separator
  // stands at the stop.
  const Lines expected{
      {">ab>cd>12.5|", {0, 688, 768, 848, 1376, 1456, 1536, 2144, 2224, 2304, 2344, 2424, 2480}}};
  EXPECT_EQ(Lay(0, 4000), expected);
  // The tag of the right tab records its kind and leader for the painter.
  const uint8_t* text = P(0).Text.Data();
  EXPECT_EQ(text[P(0).StreamOffset(3) + 2], tkRight | 1 << 4);
  {
    TSysLocaleScope scope;
    SysLocale().DecimalSeparator = ',';
    Lines comma = expected;
    comma[0].Text = ">ab>cd>12,5|";
    EXPECT_EQ(Lay(1, 4000), comma);
  }
  // With "." as the separator "12,5" has none: the decimal tab acts as a right tab.
  EXPECT_EQ(Lay(1, 4000)[0].X[11], 2304);
}

TEST_F(LayoutTest, HangingIndentTabGoesToTheLeftIndent) {
  TDocBuilder b;
  b.Par().Text("1.").Tab().Text("Text").End().Indents(1440, -720);
  b.Par().Text("1.").Tab().Text("Text").End().Indents(1440, -720).Stops({{1080, tkLeft, 0}});
  b.Build(*doc_);
  // The line starts at 720 twips (384); the tab reaches the left indent (768).
  EXPECT_EQ(Lay(0, 4000)[0].X, (std::vector<int32_t>{384, 464, 504, 768, 848, 928, 1008, 1088, 1144}));
  // A stop of the paragraph's own before the left indent is kept (1080 twips = 576).
  EXPECT_EQ(Lay(1, 4000)[0].X, (std::vector<int32_t>{384, 464, 504, 576, 656, 736, 816, 896, 952}));
}

TEST_F(LayoutTest, KerningSmallCapitalsAndSymbolFont) {
  TField symbol(etField, kFieldSymbol);
  symbol.Instruction = u"SYMBOL 97 \\f \"Symbol\"";
  TDocBuilder b;
  b.Par().Set(caKerning, 2).Text("AVA").End();
  b.Par().Text("AVA").End();
  b.Par().Set(caSmallCaps, 1).Text("aWw").End();
  b.Par().Open(symbol).Text("a").Close(symbol).Text("b").End();
  b.Build(*doc_);
  // Kerning pairs apply when the format asks for kerning at its size.
  EXPECT_EQ(Lay(0, 4000)[0].X, (std::vector<int32_t>{0, 64, 144, 224, 280}));
  EXPECT_EQ(Lay(1, 4000)[0].X, (std::vector<int32_t>{0, 80, 160, 240, 296}));
  // Small capitals measure lower-case letters upper-cased ("w" as "W").
  EXPECT_EQ(Lay(2, 4000)[0].X, (std::vector<int32_t>{0, 80, 200, 320, 376}));
  // The SYMBOL field's character is measured in its font, the text after it in the former.
  EXPECT_EQ(Lay(3, 4000)[0].X, (std::vector<int32_t>{0, 120, 200, 256}));
}

TEST_F(LayoutTest, LabelStartFromAHandMadeLabelParagraph) {
  TDocBuilder b;
  b.Par("abc def").Indents(720, 0);
  b.Build(*doc_);
  TPar& label = *MakeLabelPar(P(0), "1.", 16);
  BuildLines(label, 0, 4000);
  ASSERT_EQ(Dump(label), (Lines{{"1.|", {384, 464, 504, 560}}}));
  // The first line starts after the label (176 wide, less its shift of 16); the second at
  // the left indent.
  EXPECT_EQ(Lay(0, 800), (Lines{{"abc ", {544, 624, 704, 784, 824}}, {"def|", {384, 464, 544, 624, 680}}}));
  // The draft views move lines with a negative indent right.
  P(0).LabelPar = nullptr;
  PutPar(&label);
  doc_->ViewMode = vmDraft;
  P(0).Format[paFirstIndent] = -1440;
  EXPECT_EQ(Lay(0, 4000)[0].X[0], 0);
}

TEST_F(LayoutTest, BuildFromALaterLineAndRebuildThroughTheParagraph) {
  TDocBuilder b;
  b.Par().Text("ab ").Set(caBold, 1).Text("cd ef gh").End();
  b.Build(*doc_);
  ASSERT_EQ(Lay(0, 300), (Lines{{"ab ", {0, 80, 160, 200}},
                                {"cd ", {0, 80, 160, 200}},
                                {"ef ", {0, 80, 160, 200}},
                                {"gh|", {0, 80, 160, 216}}}));
  // The second line starts before the bold tag, the third after it.
  EXPECT_EQ(LineOf(P(0), 1)->FormatIndex, LineOf(P(0), 0)->FormatIndex);
  const int32_t boldIndex = LineOf(P(0), 2)->FormatIndex;
  EXPECT_NE(boldIndex, LineOf(P(0), 0)->FormatIndex);
  TCharFormat format;
  GetInternedCharFormat(*doc_, format, boldIndex);
  EXPECT_EQ(format[caBold], 1);
  EXPECT_EQ(format[caSize], DefaultCharFormat()[caSize]);
  const Lines before = Dump(P(0));
  BuildLines(P(0), 1, 300);
  EXPECT_EQ(Dump(P(0)), before);
  EXPECT_EQ(InternCharFormat(*doc_, MeasuringCharFormat()), boldIndex);
  // The text core's rebuild goes through the installed layout: width in twips less the
  // right indent.
  P(0).Format[paRightIndent] = 720;
  P(0).RebuildLines(true, 1440);
  EXPECT_EQ(LineOf(P(0), 0)->AvailableWidth, TwipsToLayoutUnits(*doc_, 720));
  EXPECT_TRUE(P(0).Flags & pfLinesBuilt);
  const int32_t pooled = LinePoolCount();
  P(0).RebuildLines(false, 0);
  EXPECT_EQ(P(0).LineCount(), 0);
  EXPECT_GT(LinePoolCount(), pooled);
}

TEST_F(LayoutTest, PositionsArrayGrowsInSteps) {
  TLine line;
  line.GrowWidthArray(kMinPositionBytes);
  EXPECT_EQ(line.Positions.Bytes(), 320);
  line.GrowWidthArray(321);
  EXPECT_EQ(line.Positions.Bytes(), 352);
  line.Count = 87;
  line.AppendPosition(5);  // needs 89 entries, 356 bytes
  EXPECT_EQ(line.Positions.Bytes(), 384);
  EXPECT_EQ(std::as_const(line).Positions[88], 5);
}

TEST_F(LayoutTest, KeptLinesOwnBlocksOfTheirSize) {
  TDocBuilder b;
  b.Par("abcd efghi jk");
  b.Par(std::string(150, 'x'));  // a line longer than the filling buffer starts with
  b.Par(std::string(450, 'x'));  // 36,000 units: too wide for 16-bit offsets
  b.Build(*doc_);
  const Lines first = Lay(0, 500);
  const Lines longLine = Lay(1, 100000);
  const Lines wideLine = Lay(2, 100000);
  ASSERT_EQ(longLine.size(), 1u);
  EXPECT_EQ(longLine[0].X.size(), 152u);
  EXPECT_EQ(longLine[0].X.back(), 150 * 80 + 56);
  ASSERT_EQ(wideLine.size(), 1u);
  EXPECT_EQ(wideLine[0].X.back(), 450 * 80 + 56);
  // Filling the later paragraphs left the first one's positions alone.
  EXPECT_EQ(Dump(P(0)), first);
  // Offsets of two bytes where every position lies within 32767 units of the first, else
  // 32-bit entries; either in a block of their size.
  for (int32_t p = 0; p < 3; ++p)
    for (int32_t i = 0; i < P(p).LineCount(); ++i) {
      const TLine& line = *LineOf(P(p), i);
      const int32_t entryBytes = p == 2 ? 4 : 2;
      EXPECT_EQ(line.Positions.IsNarrow(), p != 2) << p << " " << i;
      EXPECT_EQ(line.Positions.Bytes(), ((line.Count + 1) * entryBytes + 15) / 16 * 16) << p << " " << i;
    }
  EXPECT_NE(LineOf(P(0), 0)->Positions.Block(), LineOf(P(0), 1)->Positions.Block());
}

TEST_F(LayoutTest, PositionOffsetsWidenWhenAnEntryLeavesTheirRange) {
  // Kerning can move a position left of the one before; alignment shifts every entry.
  const std::vector<int32_t> source{-200, -180, -190, 32000, 32567};
  TLinePositions p = TLinePositions::Kept(source.data(), 4);
  ASSERT_TRUE(p.IsNarrow());
  std::vector<int32_t> out(5);
  p.CopyTo(out.data(), 5);
  EXPECT_EQ(out, source);
  p[0] += 10;  // still within the offsets' range
  EXPECT_TRUE(p.IsNarrow());
  EXPECT_EQ(std::as_const(p)[0], -190);
  p[4] = 32567 + 500;  // 32,757 from the base of -200: too far
  EXPECT_FALSE(p.IsNarrow());
  p.CopyTo(out.data(), 5);
  EXPECT_EQ(out, (std::vector<int32_t>{-190, -180, -190, 32000, 33067}));
  p.Free();
  EXPECT_FALSE(p);
}

TEST_F(LayoutTest, WidthBlocksComeInSixteenByteStepsAndAreReused) {
  struct TCase {
    int32_t Bytes;
    int32_t Capacity;
  };
  for (const TCase c : {TCase{1, 16}, {16, 16}, {17, 32}, {404, 416}, {4096, 4096}, {4097, 4112}}) {
    int32_t capacity = 0;
    int32_t* block = TakeWidthBlock(c.Bytes, capacity);
    EXPECT_EQ(capacity, c.Capacity) << c.Bytes;
    block[capacity / 4 - 1] = 7;  // the whole capacity is writable
    ReturnWidthBlock(block, capacity);
    int32_t again = 0;
    int32_t* next = TakeWidthBlock(c.Capacity, again);
    if (c.Capacity <= 4096) {
      EXPECT_EQ(next, block) << c.Bytes;  // pooled sizes come back
    }
    ReturnWidthBlock(next, again);
  }
}

TEST_F(LayoutTest, DamagedTextEndsWithoutReadingPastIt) {
  TDocBuilder b;
  b.Par("ab");
  b.Build(*doc_);
  // A tag cut short at the end of the stream.
  const uint8_t cut[] = {'x', 0, tcSpecial, 0, 2};
  P(0).Text.AppendBuffer(cut, sizeof cut);
  BuildLines(P(0), 0, 800);
  ASSERT_GE(P(0).LineCount(), 1);
  const TLine& last = *LineOf(P(0), P(0).LineCount() - 1);
  EXPECT_EQ(last.StreamOffset + last.StreamLength, P(0).Text.Count());
}

TEST_F(LayoutTest, FittedObjectsStandAloneAndFitTheirArea) {
  TFakeLayoutObjects objects;
  TDocObject body;
  TDocObject header;
  objects.Infos[&body] = {20000, 20000, 100, 100, true};
  objects.Infos[&header] = {20000, 20000, 100, 100, true};
  TStreamBuilder main;
  main.Run("ab").Picture(body).Run("c").Mark();
  TStreamBuilder top;
  top.Picture(header).Mark();
  SetParagraphs(*doc_, {main, top}, {1, 0, 0, 1});
  // 9360 twips wide: 47 % of the object; the page's text is 12960 twips high.
  const int32_t width = TwipsToLayoutUnits(*doc_, 9360);
  const int32_t side = doc_->ScaledTwipsToPixels(TwipsToLayoutY(20000, doc_.get()), 47);
  EXPECT_EQ(Lay(0, width), (Lines{{"ab", {0, 80, 160}}, {"#", {0, side}}, {"c|", {0, 80, 136}}}));
  EXPECT_EQ(objects.FitScales[&body], 47);
  EXPECT_EQ(LineOf(P(0), 1)->Flags & lfFittedObject, lfFittedObject);
  // In a header at most a third of the page between the header and footer distances.
  Lay(1, width);
  EXPECT_EQ(objects.FitScales[&header], 24);  // (15840 - 1440) / 3 of 20000
}

TEST_F(LayoutTest, NoteMarksAndWideCharacters) {
  FreeLinePool();  // fresh lines: a pooled one keeps the record of its last use
  TField reference(etNoteReference);
  reference.NumberText = "12";
  TDocBuilder b;
  b.Par().Text("a").Open(reference).Char(pcNoteMark).Close(reference).End();
  b.Par().Text("a").Char(pcNoteMark).End();
  b.Par("x");
  b.Build(*doc_);
  P(2).Text.Clear();
  TStreamBuilder wide;
  wide.Run("a").Utf16(u'W').Mark();
  wide.Into(P(2));
  // The mark is as wide as its reference's number; '?' without a reference.
  EXPECT_EQ(Lay(0, 4000)[0].X, (std::vector<int32_t>{0, 80, 240, 296}));
  EXPECT_EQ(LineOf(P(0), 0)->Extras().FootnoteRef, &reference);
  EXPECT_EQ(Lay(1, 4000)[0].X, (std::vector<int32_t>{0, 80, 120, 176}));
  // Only the line with a reference holds the record of the fields few lines need; reading a
  // field of a line without one makes none.
  EXPECT_EQ(LineOf(P(1), 0)->Extras().FootnoteRef, nullptr);
  EXPECT_EQ(&LineOf(P(1), 0)->Extras(), &kNoLineExtras);
  // The line with the reference, taken again from the pool for the other paragraph, loses it.
  const TLine* withReference = LineOf(P(0), 0);
  ReleaseLines(P(1));
  ReleaseLines(P(0));
  Lay(1, 4000);
  ASSERT_EQ(LineOf(P(1), 0), withReference);
  EXPECT_EQ(LineOf(P(1), 0)->Extras().FootnoteRef, nullptr);
  // A UTF-16 character is measured through its advance.
  EXPECT_EQ(Lay(2, 4000)[0].X, (std::vector<int32_t>{0, 80, 200, 256}));
}

TEST_F(LayoutTest, SurrogatePairsAreOneCharacter) {
  TDocBuilder b;
  b.Par("x");
  b.Par("x");
  b.Build(*doc_);
  // "a", U+1F600 as its two halves, "b"; then a lone high half.
  TStreamBuilder pair;
  pair.Run("a").Utf16(u'\xD83D').Utf16(u'\xDE00').Run("b").Mark();
  P(0).Text.Clear();
  pair.Into(P(0));
  TStreamBuilder lone;
  lone.Utf16(u'\xD83D').Run("b").Mark();
  P(1).Text.Clear();
  lone.Into(P(1));
  const std::vector<int32_t> x = Lay(0, 4000)[0].X;
  ASSERT_EQ(x.size(), 6u);
  // The first half takes the pair's whole advance (the fake font's 80), the second none.
  EXPECT_EQ(x[2] - x[1], 80);
  EXPECT_EQ(x[3], x[2]);
  EXPECT_EQ(x[4] - x[3], 80);
  // A lone half keeps its own advance.
  EXPECT_EQ(Lay(1, 4000)[0].X[1], 80);
  // Narrower than the pair: the pair overflows a line of its own, both halves on it.
  const auto narrow = Lay(0, 60);
  ASSERT_EQ(narrow.size(), 3u);
  EXPECT_EQ(narrow[0].Text, "a");
  EXPECT_EQ(narrow[1].Text, "##");
  EXPECT_EQ(narrow[2].Text, "b|");
}

}  // namespace
}  // namespace qv::test
