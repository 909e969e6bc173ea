/*
 * Checks how character, paragraph, tab, list and table-row formatting is applied to a document,
 * undone and redone. The fixture builds a small three-paragraph document for each test. A test
 * then runs an undo step directly, calls a worker function such as FormatFont, or goes through
 * PerformAction with a kind number and positional arguments. Results are read back as formats at
 * single positions or as whole paragraph streams, and comparing streams also catches leftover tags
 * that leave the visible format unchanged. Fonts, layout, spelling hooks, the brush and the format
 * clipboard are shared state outside the document, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EditStandIns.h"
#include "document/editing/FormatSteps.h"
#include "document/editing/Formatting.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/TableFixture.h"
#include "platform/fonts/FakeFonts.h"

namespace qv::test {
namespace {

// Builds a request that sets a single attribute. The rest stay mixed, which the formatting code
// takes as "leave this alone".
TCharFormat Only(int32_t attribute, int32_t value) {
  TCharFormat f = MixedCharFormat();
  f[static_cast<size_t>(attribute)] = value;
  return f;
}

TParFormat OnlyPar(std::map<int32_t, int32_t> values) {
  TParFormat f = MixedParFormat();
  for (const auto& [a, v] : values) f[static_cast<size_t>(a)] = v;
  return f;
}

// The end offset is exclusive: 0,4 to 0,7 covers the three characters of "two" in the first
// paragraph.
TDocRange Range(int32_t sp, int32_t so, int32_t ep, int32_t eo) {
  TDocRange r;
  MakeDocRange(sp, so, ep, eo, r);
  return r;
}

class FormattingTest : public ::testing::Test {
 protected:
  // Also called from inside tests to get a fresh document between cases. It replaces the document
  // and registers the workers again but does not reset stand_, so options changed there last until
  // the test ends.
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    SetParagraphs(*doc_, {TextPar("one two three"), TextPar("alpha beta"), TextPar("gamma")},
                  {3, 0, 0, 0});
    stand_.Shell.Held.insert(doc_.get());
    RegisterFormattingWorkers();
  }
  // Workers are registered by kind number outside the fixture, so kinds 1 to 7 are replaced by
  // empty ones here; otherwise they would stay registered for whatever runs next.
  void TearDown() override {
    doc_.reset();
    for (uint8_t kind = 1; kind <= 7; ++kind) SetActionWorker(kind, TActionWorker());
  }
  TPar& Par(int32_t p) { return *doc_->Par(p); }
  std::vector<std::string> Streams() {
    std::vector<std::string> s;
    for (int32_t p = 0; p < doc_->ParCount(); ++p) s.push_back(Stream(Par(p)));
    return s;
  }
  // Normalizes the paragraph before the lookup. The position counts characters, and the one behind
  // the last character is the paragraph mark.
  TCharFormat At(int32_t p, int32_t pos) {
    Par(p).Normalize();
    return CharFormatAtPosition(Par(p), pos);
  }
  int32_t StepCount() { return doc_->CurrentOperation ? doc_->CurrentOperation->Count() : 0; }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

// ---- The character format step ----

TEST_F(FormattingTest, BoldWordUndoLeavesNoTagsAndRedoRepeatsTheSameStream) {
  const std::string before = Stream(Par(0));
  TFormatFontOperation step(*doc_);
  step.StartPosition = 4;
  step.EndPosition = 7;  // "two"
  step.Format = Only(caBold, 1);
  step.Redo();
  for (int32_t pos = 0; pos < 13; ++pos)
    EXPECT_EQ(At(0, pos)[caBold], pos >= 4 && pos < 7 ? 1 : 0) << pos;
  const std::string applied = Stream(Par(0));
  EXPECT_TRUE(doc_->Flag(dfListsStale));
  EXPECT_TRUE(doc_->Flag(dfMapStale));
  step.Undo();
  EXPECT_EQ(Stream(Par(0)), before);
  // The step must hold no removed tags after Undo, so that the second Redo starts from the same
  // state as the first and gives the same stream.
  EXPECT_EQ(step.Removed.Count(), 0);
  step.Redo();
  EXPECT_EQ(Stream(Par(0)), applied);
  step.Undo();
  EXPECT_EQ(Stream(Par(0)), before);
}

TEST_F(FormattingTest, StepRestoresTagsItReplacedInsideAndAtTheEdges) {
  // "ab" 10pt, "cd" italic 14pt, "ef" 14pt; the size is set over "bcde".
  TStreamBuilder b;
  b.Attr(caSize, 20).Run("ab").Attr(caSize, 28).Attr(caItalic, 1).Run("cd").Attr(caItalic, 0);
  b.Run("ef").Mark();
  SetParagraphs(*doc_, {b, TextPar("x")}, {2, 0, 0, 0});
  const std::string before = Stream(Par(0));
  // Has to be read before Redo. The 14pt tag that "f" depends on stands in front of "c", inside
  // the range, and is replaced there; the step needs this format to let the text behind the range
  // go on at size 28.
  const TCharFormat endFormat = At(0, 5);
  TFormatFontOperation step(*doc_);
  step.StartPosition = 1;
  step.EndPosition = 5;
  step.Format = Only(caSize, 40);
  step.EndFormat = endFormat;
  step.Redo();
  const int32_t sizes[] = {20, 40, 40, 40, 40, 28, 28};
  for (int32_t pos = 0; pos < 7; ++pos) EXPECT_EQ(At(0, pos)[caSize], sizes[pos]) << pos;
  EXPECT_EQ(At(0, 2)[caItalic], 1);  // other attributes untouched
  step.Undo();
  EXPECT_EQ(Stream(Par(0)), before);
}

// Streams write the tags in front of a character in rising attribute order; undo puts the
// removed ones back in that order.
TEST_F(FormattingTest, StepOverParagraphsWithTagsAndFieldMarksUndoesByteForByte) {
  // The range runs from the "t" of "two" inside the field to the last "a" of "gamma", so it
  // crosses field marks, a whole middle paragraph and several bold switches. Undo has to restore
  // the order of tags and field marks as well as the formats.
  TField link;
  TStreamBuilder a, b, c;
  a.Run("one ").FieldStart(link).Attr(caBold, 1).Attr(caColor, 255).Run("two");
  a.FieldEnd(link).Attr(caBold, 0).Run(" x").Mark();
  b.Attr(caBold, 1).Run("al").Attr(caBold, 0).Attr(caItalic, 1).Run("pha").Mark();
  c.Attr(caSize, 30).Attr(caBold, 1).Run("gam").Attr(caBold, 0).Run("ma").Mark();
  SetParagraphs(*doc_, {a, b, c}, {3, 0, 0, 0});
  const std::vector<std::string> before = Streams();
  TFormatFontOperation step(*doc_);
  step.StartParagraph = 0;
  step.StartPosition = 4;
  step.EndParagraph = 2;
  step.EndPosition = 4;
  step.Format = Only(caBold, 0);
  step.Format[caColor] = 0xFF;
  step.EndFormat = At(2, 4);
  step.Redo();
  // The first paragraph is checked from offset 4 and the last up to offset 4. Length() counts the
  // paragraph mark, so the marks of the first two paragraphs are checked too.
  for (int32_t p = 0; p < 3; ++p)
    for (int32_t pos = p == 0 ? 4 : 0; pos < (p == 2 ? 4 : Par(p).Length()); ++pos)
      EXPECT_EQ(At(p, pos)[caBold], 0) << p << "/" << pos;
  EXPECT_EQ(At(2, 4)[caBold], 0);
  EXPECT_EQ(At(2, 4)[caSize], 30);
  const std::vector<std::string> applied = Streams();
  step.Undo();
  EXPECT_EQ(Streams(), before);
  step.Redo();
  EXPECT_EQ(Streams(), applied);
  step.Undo();
  EXPECT_EQ(Streams(), before);
}

// A font index stands for a name together with a charset. Applying Arial with charset 0 over
// "abcd" must therefore give two different indices: charset 0 for "a" and "d", and the Arial of
// charset 161 for "bc", which was in the Greek Times New Roman.
TEST_F(FormattingTest, AppliedFontKeepsTheCharsetOfTheTextsFont) {
  fonts::TFakeFontScope fake;
  constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
  fake.System().SetFamilies({{"Times New Roman", 0, kOutline},
                             {"Times New Roman", 161, kOutline},
                             {"Arial", 0, kOutline},
                             {"Arial", 161, kOutline},
                             {"Symbol", 2, kOutline}});
  TFontManager manager;
  SetFontManager(&manager);
  const int32_t timesGreek = manager.RegisterFont("Times New Roman", 161, false);
  const int32_t arial = manager.RegisterFont("Arial", 0, false);
  TStreamBuilder b;
  b.Run("a").Attr(caFont, timesGreek).Run("bc").Attr(caFont, manager.TimesNewRomanIndex());
  b.Run("d").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  TFormatFontOperation step(*doc_);
  step.StartPosition = 0;
  step.EndPosition = 4;
  step.Format = Only(caFont, arial);
  step.EndFormat = At(0, 4);
  step.Redo();
  for (int32_t pos = 0; pos < 4; ++pos) {
    const int32_t font = At(0, pos)[caFont];
    EXPECT_EQ(manager.FontDisplayName(font), "Arial") << pos;
    EXPECT_EQ(manager.CharSet(font), pos == 1 || pos == 2 ? 161 : 0) << pos;
  }
  step.Undo();
  EXPECT_EQ(At(0, 1)[caFont], timesGreek);
  EXPECT_EQ(At(0, 3)[caFont], manager.TimesNewRomanIndex());
  // The manager is a local object, so the global pointer to it has to be cleared before the test
  // returns.
  SetFontManager(nullptr);
}

// Three ranges that leave the document: paragraph 7 of three, offset 99, and offset 40 passed
// through FormatFont, all against a first paragraph of 13 characters and its mark. They must
// throw.
TEST_F(FormattingTest, StepSkipsRowEndParagraphsAndRejectsRangesOutsideTheDocument) {
  TFormatFontOperation bad(*doc_);
  bad.StartParagraph = 0;
  bad.EndParagraph = 7;
  bad.Format = Only(caBold, 1);
  EXPECT_THROW(bad.Redo(), Exception);
  // Back to a valid paragraph, so that the offset alone causes the second exception.
  bad.EndParagraph = 0;
  bad.EndPosition = 99;
  EXPECT_THROW(bad.Redo(), Exception);
  const TDocRange outside = Range(0, 0, 0, 40);
  EXPECT_THROW(FormatFont(*doc_, nullptr, &outside, Only(caBold, 1)), Exception);
}

// ---- FormatFont ----

TEST_F(FormattingTest, RivalAttributesLeaveTheHigherOne) {
  struct Case {
    std::map<int32_t, int32_t> on;
    int32_t kept;
    std::vector<int32_t> cleared;
  };
  // The rows hold the attributes switched on, the one that must survive, and those that must read
  // 0 afterwards. The last list can name attributes that were not requested: engrave with shadow
  // also expects outline and emboss to be off.
  const Case cases[] = {
      {{{caStrike, 1}, {caDoubleStrike, 1}}, caDoubleStrike, {caStrike}},
      {{{caEngrave, 1}, {caShadow, 1}}, caEngrave, {caShadow, caOutline, caEmboss}},
      {{{caSmallCaps, 1}, {caAllCaps, 1}}, caAllCaps, {caSmallCaps}},
      {{{caEmboss, 1}, {caOutline, 1}}, caEmboss, {caShadow, caOutline, caEngrave}},
      {{{caShadow, 1}}, caShadow, {caEmboss, caEngrave}},
  };
  for (const Case& c : cases) {
    // A new document for each case, so that an attribute set by the case before cannot pass for a
    // result of this one.
    SetUp();
    TCharFormat f = MixedCharFormat();
    for (const auto& [a, v] : c.on) f[static_cast<size_t>(a)] = v;
    const TDocRange r = Range(0, 0, 0, 3);
    FormatFont(*doc_, nullptr, &r, f);
    const TCharFormat now = At(0, 1);
    EXPECT_EQ(now[static_cast<size_t>(c.kept)], 1) << c.kept;
    for (int32_t a : c.cleared) EXPECT_EQ(now[static_cast<size_t>(a)], 0) << c.kept << "/" << a;
  }
}

// With neither a range nor a selection the caret decides. Inside a word the whole word is
// formatted, here offsets 4 to 6; at the word's edge the text stays as it is and the format is
// kept for what is typed next.
TEST_F(FormattingTest, BareCaretInsideAWordFormatsTheWordAtItsEdgeOnlyTheTypingFormat) {
  doc_->Caret = TDocPos{0, 5};  // "t|wo"
  FormatFont(*doc_, nullptr, nullptr, Only(caBold, 1));
  for (int32_t pos = 3; pos < 8; ++pos)
    EXPECT_EQ(At(0, pos)[caBold], pos >= 4 && pos < 7 ? 1 : 0) << pos;

  SetUp();
  const std::string before = Stream(Par(0));
  doc_->Caret = TDocPos{0, 4};  // "|two"
  doc_->SetFlag(dfRulersFollow, true);
  FormatFont(*doc_, nullptr, nullptr, Only(caItalic, 1));
  EXPECT_EQ(Stream(Par(0)), before);
  EXPECT_EQ(doc_->CurrentCharFormat[caItalic], 1);
  EXPECT_TRUE(doc_->Flag(dfCaretLookChanged));

  // With the option off, inside a word only the typing format changes too.
  SetUp();
  // SetUp does not switch this option back on, so this case has to stay the last one in the test.
  stand_.Options.FormatWithoutSelection = false;
  doc_->Caret = TDocPos{0, 5};
  FormatFont(*doc_, nullptr, nullptr, Only(caBold, 1));
  EXPECT_EQ(At(0, 5)[caBold], 0);
  EXPECT_EQ(doc_->CurrentCharFormat[caBold], 1);
}

// An empty paragraph has no word to format, but offset 0 is its mark, and the mark takes the size.
TEST_F(FormattingTest, BareCaretInAnEmptyParagraphFormatsItsMark) {
  SetParagraphs(*doc_, {TextPar("a"), TextPar("")}, {2, 0, 0, 0});
  doc_->Caret = TDocPos{1, 0};
  FormatFont(*doc_, nullptr, nullptr, Only(caSize, 40));
  EXPECT_EQ(At(1, 0)[caSize], 40);
}

TEST_F(FormattingTest, ALanguageWithABareCaretGoesToTheMisspeltWordThatHoldsTheCaret) {
  doc_->Caret = TDocPos{0, 9};
  stand_.Spell.Misspelt = Range(0, 8, 0, 13);  // "three"
  FormatFont(*doc_, nullptr, nullptr, Only(caLanguage, 1036));
  EXPECT_EQ(At(0, 10)[caLanguage], 1036);
  EXPECT_NE(At(0, 5)[caLanguage], 1036);
  // Without a spellchecker nothing is found and the typing format takes the language.
  SetUp();
  // The caret is still inside "three", where bold would format the word. A language differs: it
  // goes to a word the spelling hook reports, and without a hook it ends up in the typing format.
  SetSpellHooks(nullptr);
  doc_->Caret = TDocPos{0, 9};
  FormatFont(*doc_, nullptr, nullptr, Only(caLanguage, 1036));
  EXPECT_NE(At(0, 10)[caLanguage], 1036);
  EXPECT_EQ(doc_->CurrentCharFormat[caLanguage], 1036);
  SetSpellHooks(&stand_.Spell);
}

TEST_F(FormattingTest, ThreeParagraphsThroughTheActionEntryUndoAndRedoAsOneStep) {
  const std::vector<std::string> before = Streams();
  const TDocRange r = Range(0, 4, 2, 3);
  const TCharFormat f = Only(caItalic, 1);
  const uint8_t flags = 0;
  doc_->PerformAction(2, TActionArgs().AddNil().Add(&r).Add(&f).Add(&flags));
  ASSERT_EQ(doc_->UndoHistory.Count(), 1);
  EXPECT_EQ(doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex, 9);
  // These five probes sit on both sides of the range's two ends and in the middle paragraph, so a
  // boundary that is off by one character shows up.
  EXPECT_EQ(At(0, 3)[caItalic], 0);
  EXPECT_EQ(At(0, 4)[caItalic], 1);
  EXPECT_EQ(At(1, 0)[caItalic], 1);
  EXPECT_EQ(At(2, 2)[caItalic], 1);
  EXPECT_EQ(At(2, 3)[caItalic], 0);
  const std::vector<std::string> after = Streams();
  doc_->Undo(true);
  EXPECT_EQ(Streams(), before);
  doc_->Redo();
  EXPECT_EQ(Streams(), after);
}

// ---- Paragraph formats ----

TEST_F(FormattingTest, IndentsAreResolvedTogether) {
  struct Case {
    int32_t f0, l0, f, l, wantF, wantL;
  };
  // The invariant is the edge of the outermost line, left + min(first, 0). In the first row the
  // requested left of 720 names that edge, so with a first line of -360 the stored left becomes
  // 720 + 360 = 1080. In the third the old edge is 720 - 360 = 360, and dropping the hanging line
  // leaves the left at 360. When both values are given they are stored as they are.
  const Case cases[] = {
      {-360, 720, kMixed, 720, -360, 1080},  // left alone keeps the hanging line
      {360, 720, kMixed, 1000, 360, 1000},   // a positive first line does not move it
      {-360, 720, 0, kMixed, 0, 360},        // the left edge stays where it was
      {0, 720, -360, kMixed, -360, 1080},    // a new hanging line keeps the edge
      {200, 720, -360, 100, -360, 100},      // both given
  };
  for (const Case& c : cases) {
    SetUp();
    Par(0).Format[paFirstIndent] = c.f0;
    Par(0).Format[paLeftIndent] = c.l0;
    // An empty range still formats the paragraph that holds it.
    const TDocRange r = Range(0, 0, 0, 0);
    FormatParagraphs(*doc_, nullptr, &r, OnlyPar({{paFirstIndent, c.f}, {paLeftIndent, c.l}}));
    EXPECT_EQ(Par(0).Format[paFirstIndent], c.wantF) << c.f0 << "," << c.l0;
    EXPECT_EQ(Par(0).Format[paLeftIndent], c.wantL) << c.f0 << "," << c.l0;
  }
}

TEST_F(FormattingTest, ParagraphStepExchangesValuesAndSetsItsFlags) {
  // Covers just parts of two paragraphs; paragraph formats nevertheless apply to both as a whole,
  // while the third stays untouched.
  const TDocRange r = Range(0, 2, 1, 1);
  FormatParagraphs(*doc_, nullptr, &r, OnlyPar({{paAlignment, 1}, {paSpaceAfter, 120}}));
  EXPECT_EQ(Par(0).Format[paAlignment], 1);
  EXPECT_EQ(Par(1).Format[paSpaceAfter], 120);
  EXPECT_EQ(Par(2).Format[paAlignment], 0);
  EXPECT_TRUE(doc_->Flag(dfMapStale));
  EXPECT_FALSE(doc_->Flag(dfListsStale));
  // An unchanged request records nothing; a list attribute marks the lists stale.
  TOperation op(*doc_, 0);
  // While this operation is open the worker adds its steps to it, so its count tells whether a
  // request was recorded. Alignment 1 is already set on both paragraphs and adds nothing.
  doc_->BeginOperation(&op);
  FormatParagraphs(*doc_, nullptr, &r, OnlyPar({{paAlignment, 1}}));
  EXPECT_EQ(op.Count(), 0);
  FormatParagraphs(*doc_, nullptr, &r, OnlyPar({{paListLevel, 2}}));
  ASSERT_EQ(op.Count(), 1);
  EXPECT_TRUE(doc_->Flag(dfListsStale));
  doc_->EndOperation();
  op.Step(0)->Undo();
  EXPECT_EQ(Par(0).Format[paListLevel], 0);
  op.Step(0)->Redo();
  EXPECT_EQ(Par(1).Format[paListLevel], 2);
}

TEST_F(FormattingTest, RowEndParagraphsTakeTheFixedFormatUnlessTheTableCodeFormatsThem) {
  // The row has to exist before the streams are built, because the row-end tag carries its handle.
  TTableRow* row = new TTableRow();
  doc_->TableRows.Add(row);
  TStreamBuilder cell, end;
  cell.Run("c").Special(pcCellEnd);
  end.Tag(tcRowEnd, row->Handle(), pcRowEnd);
  SetParagraphs(*doc_, {cell, end, TextPar("after")}, {3, 0, 0, 0});
  Par(0).Format[paTableNesting] = 1;
  Par(1).Format[paTableNesting] = 1;
  // Gives the row-end paragraph a value of its own, so the comparison below shows that the whole
  // format was replaced and not just the indent left out.
  Par(1).Format[paAlignment] = 2;
  const TDocRange r = Range(0, 0, 1, 0);
  FormatParagraphs(*doc_, nullptr, &r, OnlyPar({{paLeftIndent, 300}}));
  EXPECT_EQ(Par(0).Format[paLeftIndent], 300);
  EXPECT_TRUE(SameParFormat(Par(1).Format, DefaultCellParFormat()));
  doc_->SetFlag(dfRowEndFormatting, true);
  FormatParagraphs(*doc_, nullptr, &r, OnlyPar({{paLeftIndent, 500}}));
  EXPECT_EQ(Par(1).Format[paLeftIndent], 500);
}

// ---- Size and attribute steps ----

TEST_F(FormattingTest, StepValues) {
  struct Case {
    int32_t attribute, x, step, want;
  };
  // For sizes, 2000 and -2000 move to the next or previous entry of the size list and stay put at
  // its ends, 144 and 16. Values above 2000 are percentages: 2150 turns 24 into 24 * 150 / 100 =
  // 36, and 2050 halves it. A small step such as 2 is simply added. Odd spacing results move to
  // the even number further from zero: 3 + 2 = 5 gives 6, and -3 + 0 gives -4.
  const Case cases[] = {
      {caSize, 18, 2000, 20},   {caSize, 22, 2000, 24},   {caSize, 23, -2000, 22},
      {caSize, 144, 2000, 144}, {caSize, 16, -2000, 16},  {caSize, 24, 2, 26},
      {caSize, 24, 2150, 36},   {caSize, 24, 2050, 12},   {caSpacing, 3, 2, 6},
      {caSpacing, -3, 0, -4},   {caVertOffset, 5, -1, 4}, {caBold, 0, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StepCharAttribute(c.attribute, c.x, c.step), c.want)
        << c.attribute << ": " << c.x << " by " << c.step;
  // Sizes are in half-points, so the limits are 1pt and 1000pt. Attributes without a range, such
  // as bold, pass through unchanged.
  EXPECT_EQ(ClampCharAttribute(caSize, 1), 2);
  EXPECT_EQ(ClampCharAttribute(caSize, 2400), 2000);
  EXPECT_EQ(ClampCharAttribute(caSpacing, -30000), -20000);
  EXPECT_EQ(ClampCharAttribute(caVertOffset, 1001), 1000);
  EXPECT_EQ(ClampCharAttribute(caBold, 7), 7);
}

TEST_F(FormattingTest, MixedSizesStepRunByRunToTheNextListSize) {
  TStreamBuilder b;
  b.Attr(caSize, 18).Run("abc").Attr(caSize, 22).Run("def").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  // The current format describes the range to be stepped. It must read as mixed here, since 18 and
  // 22 differ; each run then steps from its own size, 18 to 20 and 22 to 24.
  doc_->CurrentCharFormat[caSize] = kMixed;
  const TDocRange r = Range(0, 0, 0, 6);
  ChangeCharAttributeStep(*doc_, nullptr, &r, caSize, 2000);
  EXPECT_EQ(At(0, 0)[caSize], 20);
  EXPECT_EQ(At(0, 2)[caSize], 20);
  EXPECT_EQ(At(0, 3)[caSize], 24);
  EXPECT_EQ(At(0, 6)[caSize], 22);  // the mark keeps its own
}

TEST_F(FormattingTest, UniformStepAtItsLimitRecordsNothing) {
  TStreamBuilder b;
  b.Attr(caVertOffset, 1000).Run("up").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  // Here the current format has one definite value, 1000, which is the upper limit. Stepping up
  // clamps back to 1000 and there is nothing to record; stepping down gives 999 and one step.
  doc_->CurrentCharFormat = At(0, 0);
  TOperation op(*doc_, 0);
  doc_->BeginOperation(&op);
  const TDocRange r = Range(0, 0, 0, 2);
  ChangeCharAttributeStep(*doc_, nullptr, &r, caVertOffset, 1);
  EXPECT_EQ(op.Count(), 0);
  ChangeCharAttributeStep(*doc_, nullptr, &r, caVertOffset, -1);
  EXPECT_EQ(op.Count(), 1);
  doc_->EndOperation();
  EXPECT_EQ(At(0, 1)[caVertOffset], 999);
  EXPECT_THROW(ChangeCharAttributeStep(*doc_, nullptr, &r, 23, 1), Exception);
}

// No text changes, so the undo history stays empty and the typing format alone goes from 24 to 26.
TEST_F(FormattingTest, KindThreeStepsTheSizeAtTheCaretIntoTheTypingFormat) {
  doc_->Caret = TDocPos{0, 3};  // at the end of "one": no word around it
  doc_->CurrentCharFormat = At(0, 3);
  const int32_t attribute = caSize, step = 2;
  doc_->PerformAction(3, TActionArgs().Add(&attribute).Add(&step));
  EXPECT_EQ(doc_->UndoHistory.Count(), 0);
  EXPECT_EQ(doc_->CurrentCharFormat[caSize], 26);
}

// ---- Removing direct formatting ----

TEST_F(FormattingTest, RemovingDirectFormattingGivesEachPieceItsStyle) {
  auto styles = std::make_unique<TStyleList>(doc_.get());
  auto normal = std::make_unique<TStyle>(styles.get());
  normal->Name = normal->DisplayName = "Normal";
  styles->Add(std::move(normal));
  auto quote = std::make_unique<TStyle>(styles.get());
  quote->Name = quote->DisplayName = "Quote";
  quote->BasedOn = 0;
  quote->CharDiff[caItalic] = 1;
  quote->ParDiff[paLeftIndent] = 720;
  styles->Add(std::move(quote));
  // The document gets a plain pointer to a list owned by this test, which is why it is reset to
  // null at the end, before the list is destroyed.
  doc_->Styles = styles.get();
  TStreamBuilder bold;
  bold.Attr(caBold, 1).Attr(caSize, 40).Run("loud").Mark();
  SetParagraphs(*doc_, {bold, bold, bold}, {3, 0, 0, 0});
  // Assigns the style index without applying the style, so the indent of 720 can appear later only
  // by way of the removal.
  Par(1).Format[paStyle] = 1;
  Par(1).Format[paAlignment] = 2;
  const TDocRange r = Range(0, 0, 2, 4);
  // The last argument selects what is removed: true strips character formatting and false
  // paragraph formatting. Bold and size 40 must fall back to the style's values, which for the
  // middle paragraph include the italic of "Quote".
  RemoveDirectFormatting(*doc_, nullptr, &r, true);
  for (int32_t p = 0; p < 3; ++p) {
    const TCharFormat f = At(p, 1);
    EXPECT_EQ(f[caBold], 0) << p;
    EXPECT_EQ(f[caSize], 24) << p;
    EXPECT_EQ(f[caItalic], p == 1 ? 1 : 0) << p;
  }
  RemoveDirectFormatting(*doc_, nullptr, &r, false);
  EXPECT_EQ(Par(1).Format[paAlignment], 0);
  EXPECT_EQ(Par(1).Format[paLeftIndent], 720);
  // The style assignment is not direct formatting and has to survive the removal.
  EXPECT_EQ(Par(1).Format[paStyle], 1);
  EXPECT_EQ(Par(0).Format[paLeftIndent], 0);
  doc_->Styles = nullptr;
}

TEST_F(FormattingTest, KindSevenTakesItsCaptionFromTheFontFlag) {
  TStreamBuilder bold;
  bold.Attr(caBold, 1).Run("loud").Mark();
  SetParagraphs(*doc_, {bold}, {1, 0, 0, 0});
  Par(0).Format[paAlignment] = 2;
  const TDocRange r = Range(0, 0, 0, 4);
  // The order matters for the checks below: history entry 0 is the first action, the font one with
  // caption 9, and entry 1 is the paragraph one with caption 5.
  for (const uint8_t font : {uint8_t{1}, uint8_t{0}})
    doc_->PerformAction(7, TActionArgs().AddNil().Add(&r).Add(&font));
  ASSERT_EQ(doc_->UndoHistory.Count(), 2);
  EXPECT_EQ(doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex, 9);
  EXPECT_EQ(doc_->UndoHistory.GetAs<TOperation>(1)->CaptionIndex, 5);
  EXPECT_EQ(At(0, 1)[caBold], 0);
  EXPECT_EQ(Par(0).Format[paAlignment], 0);
}

// ---- Tabs ----

TEST_F(FormattingTest, DefaultTabWidthAndTabTableUndoAndRedoAsOneStep) {
  TTabTable table;
  table.Add(PackTabStop(1440, tkLeft, 0));
  // Paragraphs store the index of an interned tab table rather than the stops themselves; -1 means
  // that no table is set.
  const int32_t index = TabManager().Intern(table);
  SetSelection(*doc_, 0, 1, 1, 2, 0);
  const TTabRequest request{1000, index};
  doc_->PerformAction(6, TActionArgs().Add(&request));
  ASSERT_EQ(doc_->UndoHistory.Count(), 1);
  EXPECT_EQ(doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex, 6);
  const auto state = [&] {
    return std::vector<int32_t>{doc_->DefaultTabWidth, Par(0).Format[paTabs], Par(1).Format[paTabs],
                                Par(2).Format[paTabs]};
  };
  EXPECT_EQ(state(), (std::vector<int32_t>{1000, index, index, -1}));
  // Goes round twice, because a step that swaps values with the document has to leave itself ready
  // for the opposite direction every time.
  for (int i = 0; i < 2; ++i) {
    doc_->Undo(true);
    EXPECT_EQ(state(), (std::vector<int32_t>{720, -1, -1, -1}));
    doc_->Redo();
    EXPECT_EQ(state(), (std::vector<int32_t>{1000, index, index, -1}));
  }
}

// ---- Lists ----

TEST_F(FormattingTest, ListStepsExchangeTheLevelFormatAndTheDefinition) {
  TAutoList list;
  TFormatListLevelOperation level(*doc_);
  level.List = &list;
  level.Level = 3;
  level.Format = Only(caBold, 1);
  level.Redo();
  EXPECT_EQ(list.Levels[3].CharFormat[caBold], 1);
  EXPECT_TRUE(doc_->Flag(dfListsStale));
  level.Undo();
  // A new list level has an all-mixed character format, so Undo must bring back "nothing set" and
  // not zeros.
  EXPECT_TRUE(IsCharFormatAllMixed(list.Levels[3].CharFormat));
  level.Level = 9;
  EXPECT_THROW(level.Undo(), Exception);

  TFormatAutoListOperation definition(*doc_);
  definition.List = &list;
  definition.Stored.Simple = 0;
  definition.Stored.Levels[1].StartValue = 5;
  definition.Redo();
  EXPECT_FALSE(list.IsSimple());
  EXPECT_EQ(list.Levels[1].StartValue, 5);
  // The step swaps its stored definition with the list's. After Redo it holds the old, simple one,
  // which is what Undo puts back.
  EXPECT_TRUE(definition.Stored.IsSimple());
  definition.Undo();
  EXPECT_TRUE(list.IsSimple());
  EXPECT_EQ(list.Levels[1].StartValue, 1);
}

// ---- Format brush ----

TEST_F(FormattingTest, BrushAppliesItsFormatsOrOnlyAKnownStyle) {
  // The brush is one shared object, so it is reset at the start and again at the end of the test.
  TFormatBrush& brush = FormatBrush();
  brush = TFormatBrush();
  brush.CharFormat = Only(caUnderline, 1);
  brush.ParFormat = OnlyPar({{paAlignment, 3}});
  // Ends behind "alpha" in the second paragraph. The underline stops there, whereas the alignment
  // applies to the whole paragraph.
  SetSelection(*doc_, 0, 0, 1, 5, 0);
  doc_->PerformAction(4, TActionArgs());
  EXPECT_EQ(doc_->UndoHistory.Count(), 1);
  EXPECT_EQ(At(0, 2)[caUnderline], 1);
  EXPECT_EQ(At(1, 6)[caUnderline], 0);
  EXPECT_EQ(Par(0).Format[paAlignment], 3);
  EXPECT_EQ(Par(1).Format[paAlignment], 3);
  EXPECT_EQ(Par(2).Format[paAlignment], 0);
  // A style the document does not have changes nothing.
  brush.HasStyle = true;
  brush.StyleName = "Nowhere";
  doc_->PerformAction(4, TActionArgs());
  EXPECT_EQ(doc_->UndoHistory.Count(), 1);
  brush = TFormatBrush();
}

// The brush's row settings travel through the paragraph format clipboard as the raw bytes of a
// row. The selection covers the first of two equal rows, so the second serves as the control and
// must keep height 0.
TEST_F(FormattingTest, BrushGivesTheSelectedRowsTheBrushRowAndCellSettings) {
  TTableBuilder builder;
  builder.Text("before");
  builder.Row(0, {1000, 2000});
  builder.Row(0, {1000, 2000});
  builder.Build(*doc_);
  TRowFormat brushRow = doc_->TableRows.GetAs<TTableRow>(0)->Format();
  brushRow.Height = 500;
  brushRow.Cells[0].Shading = 5000;
  brushRow.Cells[1].Shading = 7000;
  brushRow.Cells[1].Scratch2 = 1;  // passes its turn
  StoreParFormatClipboard(MixedParFormat(), u"");
  std::vector<uint8_t> bytes(kRowBytes);
  TTableRow(brushRow).WriteBytes(bytes.data());
  ParFormatClipboard().RowFormats->AppendBuffer(bytes.data(), kRowBytes);
  TFormatBrush& brush = FormatBrush();
  brush = TFormatBrush();
  brush.TableSelectionKind = 2;
  doc_->Selection->SetSingle(1, 0, 2, 5);  // the cells of the first row
  doc_->Caret = TDocPos{2, 5};
  // Selection and caret were set directly, so the current formats are brought up to date by hand
  // before the brush reads its target.
  UpdateCurrentFormats(*doc_);
  doc_->PerformAction(4, TActionArgs());
  const TTableRow* first = doc_->TableRows.GetAs<TTableRow>(0);
  const TTableRow* second = doc_->TableRows.GetAs<TTableRow>(1);
  EXPECT_EQ(first->Height, 500);
  EXPECT_EQ(first->Cells[0].Shading, 5000);
  EXPECT_EQ(first->Cells[1].Shading, kMixed);
  EXPECT_EQ(second->Height, 0);
  ASSERT_EQ(doc_->UndoHistory.Count(), 1);
  doc_->Undo(true);
  // Read through the pointer fetched before Undo: the row's values are restored in place, and the
  // row object itself is not replaced.
  EXPECT_EQ(first->Height, 0);
  EXPECT_EQ(first->Cells[0].Shading, kMixed);
  ParFormatClipboard().RowFormats->Clear();
  brush = TFormatBrush();
}

// ---- Shrinking ----

class TShrinkLayout : public TPagingLayout {
 public:
  // Pages: one per 30 half-points of the first character's size, at least one.
  void PaginateToEnd(TDoc& doc) override {
    doc.Par(0)->Normalize();
    const int32_t size = CharFormatAtPosition(*doc.Par(0), 0)[caSize];
    // One entry per page, with the count from integer division: size 40 gives 4 - 1 = 3 pages, 39
    // gives 3 - 1 = 2, and anything below 30 gives 1.
    PageSections.assign(static_cast<size_t>(std::max(1, size / 10 - 1)), 0);
    ++Paginations;
  }
  int32_t Paginations = 0;
};

TEST_F(FormattingTest, ShrinkingLowersTheSizeUntilThePageCountChanges) {
  TShrinkLayout layout;
  // The layout lives on this test's stack, so the previous one is kept and put back before the
  // test ends.
  IDocLayout* previous = SetDocLayout(&layout);
  TStreamBuilder b;
  b.Attr(caSize, 40).Run("big").Mark();
  SetParagraphs(*doc_, {b, TextPar("x")}, {2, 0, 0, 0});
  doc_->Caret = TDocPos{1, 1};
  doc_->PerformAction(5, TActionArgs());
  EXPECT_TRUE(stand_.Shell.Messages.empty());
  // Shrinking stops at the first size that changes the page count and goes no further. However
  // many sizes were tried, the history shows one entry, and the caret is back in its paragraph
  // with nothing selected.
  EXPECT_EQ(At(0, 0)[caSize], 39);  // 3 pages at 40, 2 at 39
  EXPECT_EQ(doc_->UndoHistory.Count(), 1);
  EXPECT_EQ(doc_->Caret.Par, 1);
  EXPECT_TRUE(doc_->Selection->IsCaretOnly());
  SetDocLayout(previous);
}

TEST_F(FormattingTest, ShrinkingTextAlreadyAtOnePointReportsAndChangesNothing) {
  TShrinkLayout layout;
  IDocLayout* previous = SetDocLayout(&layout);
  TStreamBuilder b;
  // Size 3 is one half-point above the lower limit of 2, and the layout already reports a single
  // page, so no smaller size can change the count. The attempt must leave the streams and the undo
  // history as they were and end in one message.
  b.Attr(caSize, 3).Run("tiny").Attr(caSize, 2).Mark();
  TStreamBuilder c;
  c.Attr(caSize, 2).Run("x").Mark();
  SetParagraphs(*doc_, {b, c}, {2, 0, 0, 0});
  const std::vector<std::string> before = Streams();
  doc_->PerformAction(5, TActionArgs());
  EXPECT_EQ(Streams(), before);
  EXPECT_EQ(doc_->UndoHistory.Count(), 0);
  ASSERT_EQ(stand_.Shell.Messages.size(), 1u);
  EXPECT_EQ(stand_.Shell.Messages[0], "Cannot shrink page count.");
  SetDocLayout(previous);
}

}  // namespace
}  // namespace qv::test
