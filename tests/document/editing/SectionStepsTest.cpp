/*
 * Runs page setup, section format, note settings, document property and field changes against a
 * small document and compares the values before, after and after undoing. The fixture builds six
 * paragraphs in three sections, so paragraphs 0-1 lie in section 0, 2-3 in section 1 and 4-5 in
 * section 2; ranges are given in paragraphs and reach whole sections. Some tests send a numbered
 * action and look at the undo history, others open an operation of their own or run a step by
 * hand. Requests leave a value alone by carrying kMixed, or 255 for a break kind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "EditStandIns.h"
#include "PageWorkersScope.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionActions.h"
#include "document/editing/SectionSteps.h"

namespace qv::test {
namespace {

// The page-setup values a user sets, for comparing setups.
auto SetupValues(const TPageSetup& s) {
  // The order matters: a test below changes MarginTop through tuple index 5, so a new value
  // belongs at the end or that index has to follow.
  return std::make_tuple(s.PageWidth, s.PageHeight, s.Landscape, s.MarginLeft, s.MarginRight,
                         s.MarginTop, s.MarginBottom, s.HeaderDistance, s.FooterDistance,
                         s.MirrorMargins, s.OddEvenHeaders, s.TitlePage);
}

// Builds a request that names no size, margin or distance. Sent as it is, it turns the page
// orientation; with one margin filled in, it changes that margin and leaves the orientation alone.
TPageSetup Unset() {
  TPageSetup r;
  InitPageSetup(r);
  r.PageWidth = r.PageHeight = kMixed;
  r.MarginLeft = r.MarginRight = r.MarginTop = r.MarginBottom = kMixed;
  r.HeaderDistance = r.FooterDistance = kMixed;
  return r;
}

// A windowed document of six main paragraphs in three sections (breaks after 1 and 3), with
// the page workers installed.
class SectionStepsTest : public ::testing::Test {
 protected:
  void SetUp() override { Build(); }
  // Separate from SetUp so that a test can call it in a loop and start each case with an unchanged
  // document.
  void Build() {
    doc_ = std::make_unique<TDoc>(false);
    while (doc_->SectionCount() < 3) doc_->Sections.Add(new TSection(doc_.get()));
    // The breaks are built from section objects, which is why the sections are added first. The
    // last argument gives the paragraph count of each story; all six stand in the main text.
    SetParagraphs(*doc_,
                  {TextPar("a"), BreakPar("b", *doc_->SectionAt(0)), TextPar("c"),
                   BreakPar("d", *doc_->SectionAt(1)), TextPar("e"), TextPar("f")},
                  {6, 0, 0, 0});
    stand_.Shell.Held.insert(doc_.get());
  }
  // Frees the document before the other members are destroyed, so the helpers it was built with
  // still exist while it goes.
  void TearDown() override { doc_.reset(); }
  // The reference belongs to the current document and is dead after Build replaces it, so fetch it
  // again instead of keeping it.
  TSection& S(int32_t i) { return *doc_->SectionAt(i); }
  // Sends the request as action 0 over the paragraphs first to last. The sections holding them are
  // changed whole: 1 to 2 crosses the first break and so reaches sections 0 and 1.
  void ChangePage(const TPageSetup& request, int32_t first, int32_t last) {
    TDocRange range;
    MakeDocRange(first, 0, last, 0, range);
    doc_->PerformAction(0, TActionArgs(request, range));
  }

  TEditStandIns stand_;
  TPageWorkersScope workers_;
  std::unique_ptr<TDoc> doc_;
};

// Width and height trade places, 12240 x 15840 becoming 15840 x 12240, and Landscape goes from 0
// to 1. The three sections share one operation, so a single undo turns them all back.
TEST_F(SectionStepsTest, OrientationToggleUndoesAndRedoes) {
  ChangePage(Unset(), 0, 5);
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  EXPECT_EQ(1, doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(15840, S(i).PageSetup.PageWidth);
    EXPECT_EQ(12240, S(i).PageSetup.PageHeight);
    EXPECT_EQ(1, S(i).PageSetup.Landscape);
  }
  doc_->Undo(true);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(12240, S(i).PageSetup.PageWidth);
    EXPECT_EQ(15840, S(i).PageSetup.PageHeight);
    EXPECT_EQ(0, S(i).PageSetup.Landscape);
  }
  doc_->Redo();
  EXPECT_EQ(15840, S(2).PageSetup.PageWidth);
  EXPECT_EQ(12240, S(2).PageSetup.PageHeight);
  EXPECT_EQ(1, S(2).PageSetup.Landscape);
}

// The sections get different values beforehand, so a step that copied a whole setup instead of the
// one margin would show up in the comparison.
TEST_F(SectionStepsTest, OneMarginOfTwoSectionsLeavesTheRestAlone) {
  S(0).PageSetup.MarginBottom = 1000;
  S(1).PageSetup.PageWidth = 11000;
  S(1).PageSetup.MirrorMargins = 1;
  // Section 2 lies outside the range, and its 500 must survive the change.
  S(2).PageSetup.MarginTop = 500;
  const auto before0 = SetupValues(S(0).PageSetup);
  const auto before1 = SetupValues(S(1).PageSetup);
  const auto before2 = SetupValues(S(2).PageSetup);
  TPageSetup request = Unset();
  request.MarginTop = 2000;
  ChangePage(request, 1, 2);  // the first two sections
  EXPECT_EQ(2000, S(0).PageSetup.MarginTop);
  EXPECT_EQ(2000, S(1).PageSetup.MarginTop);
  EXPECT_EQ(500, S(2).PageSetup.MarginTop);
  auto expected0 = before0;
  // Index 5 is MarginTop, behind PageWidth, PageHeight, Landscape, MarginLeft and MarginRight. The
  // rest of the tuple must match the values taken before the change.
  std::get<5>(expected0) = 2000;
  EXPECT_EQ(expected0, SetupValues(S(0).PageSetup));
  doc_->Undo(true);
  EXPECT_EQ(before0, SetupValues(S(0).PageSetup));
  EXPECT_EQ(before1, SetupValues(S(1).PageSetup));
  EXPECT_EQ(before2, SetupValues(S(2).PageSetup));
}

// A margin stops where 180 would be left between it and the opposite margin: 12240 - 1800 - 180 =
// 10260 across and 15840 - 1440 - 180 = 14220 down. Header and footer distances stop at 6336, two
// fifths of the page height 15840. Smaller values pass unchanged.
TEST_F(SectionStepsTest, MarginsAndDistancesAreLimitedByTheSectionsPage) {
  struct Case {
    int32_t field;  // page-setup value of the request
    int32_t value;
    int32_t expected;
  };
  // 12240 x 15840 with margins 1800/1800/1440/1440.
  const Case cases[] = {
      {ppLeftMargin, 20000, 12240 - 1800 - 180},
      {ppLeftMargin, 900, 900},
      {ppRightMargin, 20000, 12240 - 1800 - 180},
      {ppTopMargin, 20000, 15840 - 1440 - 180},
      {ppBottomMargin, 20000, 15840 - 1440 - 180},
      {ppHeaderDistance, 9000, 6336},
      {ppFooterDistance, 9000, 6336},
      {ppFooterDistance, 600, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " " + std::to_string(c.value));
    // The limit depends on the opposite margin, so cases must not build on each other. After a
    // left margin of 10260 the right one could reach just 12240 - 10260 - 180 = 1800.
    Build();
    TPageSetup request = Unset();
    // The accessor gives access to the field itself, so one field number serves both to fill the
    // request and to read the result.
    PageSetupValue(request, c.field) = c.value;
    ChangePage(request, 4, 5);
    EXPECT_EQ(c.expected, PageSetupValue(S(2).PageSetup, c.field));
  }
}

// The request covers section 2, and its values spread differently: the left margin changes in that
// section, the mirror flag in the whole document, and the kMixed width keeps the 11000 set
// beforehand.
TEST_F(SectionStepsTest, WholeSetupKeepsUnsetValuesAndSetsTheDocumentWideBytes) {
  TPageSetup request;
  InitPageSetup(request);
  request.PageWidth = kMixed;
  request.MarginLeft = 1000;
  request.MirrorMargins = 1;
  S(2).PageSetup.PageWidth = 11000;
  ChangePage(request, 4, 5);
  EXPECT_EQ(11000, S(2).PageSetup.PageWidth);
  EXPECT_EQ(1000, S(2).PageSetup.MarginLeft);
  EXPECT_EQ(1800, S(0).PageSetup.MarginLeft);
  // Sections 0 and 1 were outside the range but take the flag too, and the one undo below must
  // clear it in all three.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(1, S(i).PageSetup.MirrorMargins);
  doc_->Undo(true);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(0, S(i).PageSetup.MirrorMargins);
  EXPECT_EQ(1800, S(2).PageSetup.MarginLeft);
}

// Paragraph 0 is the whole range, so the start number 5 goes to section 0 alone, while Position is
// written to every section.
TEST_F(SectionStepsTest, EndnotePlacementIsOneSettingForTheDocument) {
  TNoteSettings endnotes = kDefaultEndnoteSettings;
  endnotes.Position = 0;
  endnotes.StartNumber = 5;
  // This operation is not committed to the undo history; the test undoes and redoes its step
  // directly.
  TOperation op(*doc_, 60);
  doc_->BeginOperation(&op);
  FormatNotes(*doc_, doc_->FootnoteRefFormat, doc_->EndnoteRefFormat, kDefaultFootnoteSettings,
              endnotes, 0, 0);
  doc_->EndOperation();
  // One step holds the changes of all three sections. Were they split, undoing step 0 would not
  // restore every Position to 3.
  ASSERT_EQ(1, op.Count());
  EXPECT_EQ(5, S(0).EndnoteSettings.StartNumber);
  EXPECT_EQ(1, S(1).EndnoteSettings.StartNumber);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(0, S(i).EndnoteSettings.Position);
  op.Step(0)->Undo();
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(3, S(i).EndnoteSettings.Position);
    EXPECT_EQ(1, S(i).EndnoteSettings.StartNumber);
  }
  op.Step(0)->Redo();
  EXPECT_EQ(0, S(2).EndnoteSettings.Position);
}

// Settings equal to what the sections already hold must leave the operation empty, even with a
// range over the whole main text.
TEST_F(SectionStepsTest, NoteSettingsThatChangeNothingRecordNothing) {
  TOperation op(*doc_, 60);
  doc_->BeginOperation(&op);
  FormatNotes(*doc_, doc_->FootnoteRefFormat, doc_->EndnoteRefFormat, kDefaultFootnoteSettings,
              kDefaultEndnoteSettings, 0, 5);
  doc_->EndOperation();
  EXPECT_TRUE(op.IsEmpty());
  // A changed story format alone is a change.
  TCharFormat format = doc_->EndnoteRefFormat;
  // Flips bold whatever it was, so the new format is sure to differ from the document's.
  format[caBold] = format[caBold] == 1 ? 0 : 1;
  TOperation changed(*doc_, 60);
  doc_->BeginOperation(&changed);
  FormatNotes(*doc_, doc_->FootnoteRefFormat, format, kDefaultFootnoteSettings,
              kDefaultEndnoteSettings, 0, 5);
  doc_->EndOperation();
  EXPECT_EQ(1, changed.Count());
  EXPECT_EQ(format, doc_->EndnoteRefFormat);
}

// Title and keywords are taken from the request and come back on undo. The last author and the
// revision time belong to saving: the request cannot set them, and undo must not turn them back.
TEST_F(SectionStepsTest, DocumentPropertiesUndoKeepsTheLastSaver) {
  doc_->Properties.Title = u"Old";
  doc_->Properties.Keywords = u"old keys";
  doc_->Properties.LastAuthor = "Ann";
  TDocProps props = doc_->Properties;
  props.Title = u"New";
  props.Keywords = u"new keys";
  props.LastAuthor = "Somebody";
  props.RevisionTime = 99;
  doc_->PerformAction(79, TActionArgs(props));
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  EXPECT_EQ(63, doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex);
  EXPECT_EQ(u"New", doc_->Properties.Title);
  EXPECT_EQ("Ann", doc_->Properties.LastAuthor);
  // The 99 in the request was ignored.
  EXPECT_EQ(0, doc_->Properties.RevisionTime);
  // A save in between.
  doc_->Properties.LastAuthor = "Saver";
  doc_->Properties.RevisionTime = 7;
  // If undo restored the whole property record, "Ann" and 0 would return here in place of the
  // values written since the change.
  doc_->Undo(true);
  EXPECT_EQ(u"Old", doc_->Properties.Title);
  EXPECT_EQ(u"old keys", doc_->Properties.Keywords);
  EXPECT_EQ("Saver", doc_->Properties.LastAuthor);
  EXPECT_EQ(7, doc_->Properties.RevisionTime);
}

TEST_F(SectionStepsTest, SectionBreakOfTheSameKindRecordsNothing) {
  int32_t par = 1;
  uint8_t kind = sbNewPage;
  doc_->PerformAction(43, TActionArgs(par, kind));
  // Section 0 already ends in a new-page break, so asking for the same kind must not leave an
  // empty entry in the history.
  EXPECT_EQ(0, doc_->UndoHistory.Count());
  kind = sbContinuous;
  doc_->PerformAction(43, TActionArgs(par, kind));
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  EXPECT_EQ(50, doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex);
  EXPECT_EQ(sbContinuous, S(0).Format.BreakKind);
  EXPECT_EQ(sbNewPage, S(1).Format.BreakKind);
  doc_->Undo(true);
  EXPECT_EQ(sbNewPage, S(0).Format.BreakKind);
  // A paragraph without a break changes nothing.
  par = 2;
  // Paragraph 2 is plain text inside section 1. The action looks for a break in that very
  // paragraph and does not fall back to the one that ends its section.
  doc_->PerformAction(43, TActionArgs(par, kind));
  EXPECT_EQ(sbNewPage, S(1).Format.BreakKind);
}

// Unset fields are filled from each section's own format, so section 0 keeps its two columns and
// section 1 its odd-page break while both gain the line.
TEST_F(SectionStepsTest, SectionFormatRequestMergesWithEachSection) {
  S(0).Format.ColumnCount = 2;
  S(0).Format.EqualWidths = 1;
  S(1).Format.BreakKind = sbOddPage;
  // Unset column count, break kind and equal-width flag: only the line changes.
  TSectFormat request;
  request.ColumnCount = kMixed;
  request.EqualWidths = kMixed;
  request.LineBetween = 1;
  request.BreakKind = 255;
  TDocRange range;
  // Paragraphs 0 to 2 reach sections 0 and 1; section 2 serves as the untouched one.
  MakeDocRange(0, 0, 2, 0, range);
  doc_->PerformAction(28, TActionArgs(range, request));
  EXPECT_EQ(2, S(0).Format.ColumnCount);
  EXPECT_EQ(1, S(0).Format.LineBetween);
  EXPECT_EQ(1, S(1).Format.LineBetween);
  EXPECT_EQ(sbOddPage, S(1).Format.BreakKind);
  EXPECT_EQ(0, S(2).Format.LineBetween);
  doc_->Undo(true);
  EXPECT_EQ(0, S(0).Format.LineBetween);
  EXPECT_EQ(0, S(1).Format.LineBetween);
  // Equal columns turned into explicit widths: the widths share the text width.
  request.EqualWidths = 0;
  doc_->PerformAction(28, TActionArgs(range, request));
  EXPECT_EQ(0, S(0).Format.EqualWidths);
  // The text width is 12240 - 1800 - 1800 = 8640. Two columns have one gap of 720 between them,
  // which leaves 7920, or 3960 for each column. The last column has no gap behind it.
  EXPECT_EQ((8640 - 720) / 2, S(0).Format.Columns[0].Width);
  EXPECT_EQ(720, S(0).Format.Columns[0].SpaceAfter);
  EXPECT_EQ(0, S(0).Format.Columns[1].SpaceAfter);
}

// Runs the steps without the undo history, so Redo applies a step the first time and Undo takes it
// back.
TEST_F(SectionStepsTest, SectionExchangeAssignAndHeaderSteps) {
  S(0).PageSetup.MarginLeft = 111;
  S(0).HeaderFooters[1] = 42;
  S(1).PageNumberStart = 7;
  {
    // Both sections change: section 1 gets the margin and header of section 0, and section 0 gets
    // the page number start 7. After Undo the start is -1 again.
    TExchangeSectFormattingOperation step(*doc_, &S(0), &S(1));
    step.Redo();
    EXPECT_EQ(111, S(1).PageSetup.MarginLeft);
    EXPECT_EQ(42u, S(1).HeaderFooters[1]);
    EXPECT_EQ(7, S(0).PageNumberStart);
    step.Undo();
    EXPECT_EQ(111, S(0).PageSetup.MarginLeft);
    EXPECT_EQ(-1, S(0).PageNumberStart);
  }
  {
    // The target comes first and the source second, so section 2 becomes a copy of section 0 and
    // section 0 stays as it is.
    TAssignSectOperation step(*doc_, &S(2), &S(0));
    step.Redo();
    EXPECT_EQ(111, S(2).PageSetup.MarginLeft);
    EXPECT_EQ(42u, S(2).HeaderFooters[1]);
    step.Undo();
    EXPECT_EQ(1800, S(2).PageSetup.MarginLeft);
    EXPECT_EQ(0u, S(2).HeaderFooters[1]);
  }
  {
    std::array<uint32_t, kHeaderFooterSlots> headers{1, 2, 3, 4, 5, 6};
    TOperation op(*doc_, 0);
    doc_->BeginOperation(&op);
    // This call records its step in the operation that is open, hence the begin and end around it.
    // The array replaces the six header and footer slots together.
    ChangeSectionHeaders(*doc_, &S(1), headers);
    doc_->EndOperation();
    EXPECT_EQ(headers, S(1).HeaderFooters);
    op.Step(0)->Undo();
    EXPECT_EQ(0u, S(1).HeaderFooters[5]);
  }
}

// Each step carries the new values and trades them with the document's, which is how Undo finds 0
// for the language, 1 and 360 for hyphenation and -1 for the page number start.
TEST_F(SectionStepsTest, LanguageHyphenationAndPageNumberStepsExchange) {
  TChangeDefLangOperation language(*doc_, 1031);
  language.Redo();
  EXPECT_EQ(1031, doc_->DefaultLanguage);
  language.Undo();
  EXPECT_EQ(0, doc_->DefaultLanguage);
  THyphenationOptions options;
  options.AutoHyphenate = 0;
  options.Zone = 100;
  TChangeHyphOptionsOperation hyphenation(*doc_, options);
  hyphenation.Redo();
  EXPECT_EQ(0, doc_->AutoHyphenate);
  EXPECT_EQ(100, doc_->HyphenationZone);
  hyphenation.Undo();
  EXPECT_EQ(1, doc_->AutoHyphenate);
  EXPECT_EQ(360, doc_->HyphenationZone);
  TDocRange range;
  // The range reaches sections 1 and 2, so section 0 has to stay decimal.
  MakeDocRange(2, 0, 4, 0, range);
  TFormatPageNumberOperation numbers(*doc_, {pnUpperRoman, 3}, range);
  numbers.Redo();
  EXPECT_EQ(pnDecimal, S(0).PageNumberFormat);
  EXPECT_EQ(pnUpperRoman, S(1).PageNumberFormat);
  EXPECT_EQ(3, S(2).PageNumberStart);
  numbers.Undo();
  EXPECT_EQ(-1, S(2).PageNumberStart);
}

TEST_F(SectionStepsTest, FieldValuesBuildTheInstructionFromTheKeyword) {
  auto* a = new TField(etField, 33);
  auto* b = new TField(etField, 33);
  doc_->Fields.Add(a);
  doc_->Fields.Add(b);
  TOperation op(*doc_, 49);
  doc_->BeginOperation(&op);
  // The texts are matched to the fields by position. Code 31 supplies the keyword DATE; an empty
  // text gives the keyword alone, and another text follows it after a space.
  SetFieldValues(*doc_, {a, b}, 31, {"", "\\@ \"d.M.yyyy\""});
  doc_->EndOperation();
  EXPECT_EQ(2, op.Count());
  EXPECT_EQ(u"DATE", a->Instruction);
  EXPECT_EQ(u"DATE \\@ \"d.M.yyyy\"", b->Instruction);
  EXPECT_EQ(31, a->FieldCode);
  // Undoing step 0 alone is enough to bring the code of b back to 33.
  op.Step(0)->Undo();
  EXPECT_EQ(33, b->FieldCode);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The scope picks the sections when no range is passed: with the caret in paragraph 2, "this
// section" means section 1. Each call makes one operation however many sections it formats.
TEST_F(SectionStepsTest, FormattingTheSectionsOfAScopeIsOneOperation) {
  TSectionsRequest request;
  request.Format.ColumnCount = kMixed;
  request.Format.EqualWidths = kMixed;
  request.Format.LineBetween = 1;
  request.Format.BreakKind = 255;
  doc_->Caret.Par = 2;
  EXPECT_TRUE(FormatSections(*doc_, atThisSection, nullptr, request));
  EXPECT_EQ(0, S(0).Format.LineBetween);
  EXPECT_EQ(1, S(1).Format.LineBetween);
  EXPECT_EQ(0, S(2).Format.LineBetween);
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  EXPECT_EQ(42, doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex);
  // The call must leave the nesting count balanced, or later work would still count as running
  // inside it.
  EXPECT_EQ(0, SensitiveNesting());
  EXPECT_TRUE(FormatSections(*doc_, atWholeDocument, nullptr, request));
  EXPECT_EQ(1, S(0).Format.LineBetween);
  EXPECT_EQ(1, S(2).Format.LineBetween);
  // A given range wins over the scope.
  request.Format.LineBetween = 0;
  TDocRange range;
  MakeDocRange(4, 0, 5, 0, range);
  // The range names paragraphs 4 to 5, so just section 2 loses its line although the scope says
  // the whole document.
  EXPECT_TRUE(FormatSections(*doc_, atWholeDocument, &range, request));
  EXPECT_EQ(1, S(1).Format.LineBetween);
  EXPECT_EQ(0, S(2).Format.LineBetween);
}

// The break of section 0 stands in paragraph 1, right before the changed section, and that of
// section 1 in paragraph 3, right behind it. Both turn from continuous to new page, in the same
// operation as the margin, so one undo restores all of it.
TEST_F(SectionStepsTest, ANewPageSetupStartsANewPage) {
  S(0).Format.BreakKind = sbContinuous;
  S(1).Format.BreakKind = sbContinuous;
  TSectionsRequest request;
  request.Selector = sfPageSetup;
  request.PageSetup = Unset();
  request.PageSetup.MarginTop = 2000;
  doc_->Caret.Par = 2;
  EXPECT_TRUE(FormatSections(*doc_, atThisSection, nullptr, request));
  EXPECT_EQ(1440, S(0).PageSetup.MarginTop);
  EXPECT_EQ(2000, S(1).PageSetup.MarginTop);
  EXPECT_EQ(sbNewPage, S(0).Format.BreakKind);
  EXPECT_EQ(sbNewPage, S(1).Format.BreakKind);
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  EXPECT_EQ(1, doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex);
  doc_->Undo(true);
  EXPECT_EQ(sbContinuous, S(0).Format.BreakKind);
  EXPECT_EQ(sbContinuous, S(1).Format.BreakKind);
  EXPECT_EQ(1440, S(1).PageSetup.MarginTop);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(SectionStepsTest, AssigningASectionMergesItAway) {
  S(0).PageSetup.MarginLeft = 111;
  // Pointers are kept because the indexes shift: after the merge, section index 0 is the object
  // that was at 1. Undo must bring back this same first object, not a copy.
  TSection* first = &S(0);
  TSection* second = &S(1);
  // The arguments are target and source. The second section takes the first one's setup and its
  // paragraphs, and the first leaves the document.
  doc_->PerformAction(45, TActionArgs(*second, *first));
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  EXPECT_EQ(42, doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex);
  // The break after "b" is gone; "b" keeps a paragraph of its own.
  ASSERT_EQ(6, doc_->ParCount());
  EXPECT_EQ("b", ParText(*doc_, 1));
  // Code 1 follows the letter "b": the section break there has turned into an ordinary paragraph
  // mark, so "b" and "c" do not run together.
  EXPECT_EQ(pcParMark, doc_->Par(1)->Codes.Data()[1]);
  EXPECT_EQ("c", ParText(*doc_, 2));
  EXPECT_EQ(2, doc_->SectionCount());
  EXPECT_EQ(second, doc_->SectionOfParagraph(0));
  EXPECT_EQ(111, second->PageSetup.MarginLeft);
  doc_->Undo(true);
  EXPECT_EQ(3, doc_->SectionCount());
  EXPECT_EQ(first, doc_->SectionOfParagraph(1));
  EXPECT_EQ(1800, second->PageSetup.MarginLeft);
  EXPECT_EQ(pcSectionBreak, doc_->Par(1)->Codes.Data()[1]);
}

TEST_F(SectionStepsTest, FormattingFromThePointForwardStartsASection) {
  TSectionsRequest request;
  request.Format.ColumnCount = kMixed;
  request.Format.EqualWidths = kMixed;
  request.Format.LineBetween = 1;
  request.Format.BreakKind = 255;
  // Puts the caret in front of "f", so the new section has to begin with that paragraph.
  MakeDocPos(5, 0, doc_->Caret);
  EXPECT_TRUE(FormatSections(*doc_, atThisPointForward, nullptr, request));
  ASSERT_EQ(4, doc_->SectionCount());
  // The new break takes a paragraph of its own at index 5, which moves "f" to 6. Paragraph 5 still
  // belongs to the old section, so it shows no line.
  ASSERT_EQ(7, doc_->ParCount());
  EXPECT_EQ("f", ParText(*doc_, 6));
  EXPECT_EQ(1, doc_->SectionOfParagraph(6)->Format.LineBetween);
  EXPECT_EQ(0, doc_->SectionOfParagraph(4)->Format.LineBetween);
  EXPECT_EQ(0, doc_->SectionOfParagraph(5)->Format.LineBetween);
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  // The split and the formatting are one operation, and one undo removes both.
  doc_->Undo(true);
  EXPECT_EQ(3, doc_->SectionCount());
  EXPECT_EQ(6, doc_->ParCount());
  EXPECT_EQ(0, doc_->SectionOfParagraph(5)->Format.LineBetween);
}

}  // namespace
}  // namespace qv::test
