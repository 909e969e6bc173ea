#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/model/DocPictures.h"
#include "DocStandIns.h"
#include "document/model/Document.h"

namespace qv {
namespace {

using test::BreakPar;
using test::TextPar;
using test::TStandIns;
using test::TStreamBuilder;

// A document whose main text has the given number of paragraphs and section breaks after the
// given paragraphs (one section per break plus the last), then the note and header/footer
// paragraphs of the counts.
class SectionsTest : public ::testing::Test {
 protected:
  // With mainCount 8 and breaksAfter {2, 5}, paragraphs 2 and 5 become the breaks of sections 0
  // and 1, and section 2 takes 6 and 7 without a break of its own. The counts run main text,
  // footnotes, endnotes, headers/footers.
  void Build(int32_t mainCount, const std::vector<int32_t>& breaksAfter,
             std::array<int32_t, kStoryCount> counts = {0, 0, 0, 0}) {
    // Sections are only added, so a test that calls Build again with fewer breaks would keep the
    // surplus sections.
    while (doc_.SectionCount() < static_cast<int32_t>(breaksAfter.size()) + 1)
      doc_.Sections.Add(new TSection(&doc_));
    std::vector<TStreamBuilder> pars;
    // b moves on only when its paragraph is reached, so breaksAfter must be ascending and below
    // mainCount. An entry out of order would block all entries after it.
    size_t b = 0;
    for (int32_t p = 0; p < mainCount; ++p) {
      if (b < breaksAfter.size() && breaksAfter[b] == p)
        pars.push_back(BreakPar("s", *doc_.SectionAt(static_cast<int32_t>(b++))));
      else
        pars.push_back(TextPar("text"));
    }
    // Entry 0 is left out of the sum and overwritten with mainCount below, so whatever a caller
    // passes there has no effect.
    const int32_t others = counts[1] + counts[2] + counts[3];
    for (int32_t i = 0; i < others; ++i) pars.push_back(TextPar("note"));
    counts[0] = mainCount;
    test::SetParagraphs(doc_, pars, counts);
  }
  // Gives {FirstPar, LastPar, Number} for each section in the order of the Sections list. That can
  // differ from text order, which is what Number tells.
  std::vector<std::array<int32_t, 3>> Spans() {
    doc_.RebuildSectionIndex();
    std::vector<std::array<int32_t, 3>> spans;
    for (int32_t i = 0; i < doc_.SectionCount(); ++i) {
      const TSection* s = doc_.SectionAt(i);
      spans.push_back({s->FirstPar, s->LastPar, s->Number});
    }
    return spans;
  }
  // The position in the Sections list, not the section's Number in the text.
  int32_t SectionNo(TSection* s) { return doc_.Sections.IndexOf(s); }

  // Declared before the document, so it is constructed first and destroyed last, and is there for
  // the document's whole life.
  TStandIns standIns_;
  TDoc doc_{true};
};

TEST_F(SectionsTest, OneSectionSpansTheMainTextWhateverTheBreaksSay) {
  Build(4, {}, {0, 0, 0, 2});
  // This section is not in the document's list. The break that points to it lies in the middle of
  // the main text, yet section 0 must still span paragraphs 0 to 3.
  TSection stray;
  test::SetParagraphs(
      doc_,
      {TextPar("a"), BreakPar("b", stray), TextPar("c"), TextPar("d"), TextPar("h"), TextPar("f")},
      {4, 0, 0, 2});
  EXPECT_EQ(Spans(), (std::vector<std::array<int32_t, 3>>{{0, 3, 0}}));
  // The rebuild inside Spans() has to clear the flag, or each later lookup would compute the spans
  // again.
  EXPECT_FALSE(doc_.Flag(dfSectionIndexStale));
  // Header/footer paragraphs belong to the last section.
  EXPECT_EQ(doc_.SectionOfParagraph(5), doc_.SectionAt(0));
}

// With breaks after 2 and 5, the first two sections have three paragraphs each, so p / 3 gives the
// expected section: 2 / 3 = 0, 3 / 3 = 1, 7 / 3 = 2.
TEST_F(SectionsTest, ThreeSections) {
  Build(8, {2, 5});
  EXPECT_EQ(Spans(), (std::vector<std::array<int32_t, 3>>{{0, 2, 0}, {3, 5, 1}, {6, 7, 2}}));
  for (int32_t p = 0; p < 8; ++p) EXPECT_EQ(SectionNo(doc_.SectionOfParagraph(p)), p / 3) << p;
  ASSERT_EQ(doc_.SectionIndex.Count(), 3);
  EXPECT_EQ(doc_.SectionIndex.Get(1), doc_.SectionAt(1));
}

// The impossible value 42 works as a marker: it survives a rebuild while the flag is clear, and
// gives way to the real last paragraph, 2, once the flag is set.
TEST_F(SectionsTest, IndexIsRebuiltOnlyWhenStale) {
  Build(8, {2, 5});
  doc_.RebuildSectionIndex();
  doc_.SectionAt(0)->LastPar = 42;
  doc_.RebuildSectionIndex();
  EXPECT_EQ(doc_.SectionAt(0)->LastPar, 42);
  doc_.SetFlag(dfSectionIndexStale, true);
  doc_.RebuildSectionIndex();
  EXPECT_EQ(doc_.SectionAt(0)->LastPar, 2);
}

TEST_F(SectionsTest, SectionOrderInTheIndexFollowsTheText) {
  // The break of the second section in the list comes first in the text.
  doc_.Sections.Add(new TSection(&doc_));
  // The document starts with one section, so two additions make three. The last has no break and
  // takes the rest of the text, paragraph 2.
  doc_.Sections.Add(new TSection(&doc_));
  test::SetParagraphs(
      doc_, {BreakPar("a", *doc_.SectionAt(1)), BreakPar("b", *doc_.SectionAt(0)), TextPar("c")},
      {3, 0, 0, 0});
  // Listed by section, not by text: section 0 holds paragraph 1 and is number 1, while section 1
  // holds paragraph 0 and is number 0. The index below is in text order, so its entry 0 is section
  // 1.
  EXPECT_EQ(Spans(), (std::vector<std::array<int32_t, 3>>{{1, 1, 1}, {0, 0, 0}, {2, 2, 2}}));
  EXPECT_EQ(doc_.SectionIndex.Get(0), doc_.SectionAt(1));
  EXPECT_EQ(doc_.SectionOfParagraph(0), doc_.SectionAt(1));
  EXPECT_EQ(doc_.SectionOfParagraph(1), doc_.SectionAt(0));
}

// Two lookups leave a single recorded request: the first one fits the columns and clears the flag,
// and the second finds nothing to do.
TEST_F(SectionsTest, StalePageMetricsFitColumnsOnce) {
  Build(3, {});
  doc_.SectionOfParagraph(0);
  doc_.SectionOfParagraph(1);
  EXPECT_EQ(standIns_.Layout.Requests, std::vector<std::string>{"fit columns"});
  EXPECT_FALSE(doc_.Flag(dfPageMetricsStale));
}

TEST_F(SectionsTest, NoteParagraphsFollowTheirReferenceOrTheLastSection) {
  Build(6, {2}, {0, 1, 1, 0});  // paragraph 6 a footnote, 7 an endnote
  // Both references, in paragraphs 1 and 0, lie in section 0, which spans 0 to 2. An answer of 1
  // can therefore come only from a rule that picks the last section.
  standIns_.Units.References = {{6, 1}, {7, 0}};
  // Print layout: the section of the reference.
  EXPECT_EQ(SectionNo(doc_.SectionOfParagraph(6)), 0);
  // Endnotes at the end of the document (the default) belong to the last section.
  EXPECT_EQ(SectionNo(doc_.SectionOfParagraph(7)), 1);
  doc_.SectionAt(1)->EndnoteSettings.Position = 0;
  EXPECT_EQ(SectionNo(doc_.SectionOfParagraph(7)), 0);
  // Draft view: the last main-text paragraph stands for every note.
  doc_.ViewMode = vmDraft;
  EXPECT_EQ(SectionNo(doc_.SectionOfParagraph(6)), 1);
  EXPECT_EQ(SectionNo(doc_.SectionOfParagraph(7)), 1);
}

TEST_F(SectionsTest, EditedHeaderFooterBelongsToThePageBeingEdited) {
  Build(6, {2}, {0, 0, 0, 2});
  TField header(etHeaderFooterText);
  doc_.EditedHeaderFooter = header.Handle();
  // The edited range is paragraph 7 alone, so paragraph 6 shows what happens to header/footer text
  // outside it.
  doc_.EditedFirstPar = doc_.EditedLastPar = 7;
  doc_.EditedHeaderFooterPage = 3;
  // Pages count from 0 here: page 3 is the fourth entry, section 0. That differs from the last
  // section, 1, which the ordinary header/footer rule would give.
  standIns_.Layout.PageSections = {0, 0, 1, 0};
  EXPECT_EQ(SectionNo(doc_.SectionOfParagraph(7)), 0);
  EXPECT_EQ(SectionNo(doc_.SectionOfParagraph(6)), 1);  // not the edited one: last section
  standIns_.Layout.PageSections = {0, 0, 1};            // page 3 clamps to the last page
  EXPECT_EQ(SectionNo(doc_.SectionOfParagraph(7)), 1);
  standIns_.Layout.PageSections.clear();  // nothing laid out: the first section
  EXPECT_EQ(SectionNo(doc_.SectionOfParagraph(7)), 0);
}

// The break kind is kept in the section that the break ends. Section 0 ends in a continuous break,
// so paragraphs 3 to 5 of section 1 use section 0's page setup; section 1 ends in a page break, so
// section 2 uses its own.
TEST_F(SectionsTest, PageSetupSectionStepsBackOverContinuousBreaks) {
  Build(9, {2, 5});
  doc_.SectionAt(0)->Format.BreakKind = sbContinuous;
  doc_.SectionAt(1)->Format.BreakKind = sbNewPage;
  const std::vector<int32_t> want = {0, 0, 0, 0, 0, 0, 2, 2, 2};
  for (int32_t p = 0; p < 9; ++p) EXPECT_EQ(SectionNo(doc_.PageSetupSectionOf(p)), want[p]) << p;
}

TEST_F(SectionsTest, SectionsOfRangesAndFragments) {
  Build(9, {2, 5});
  TDocRange r;
  MakeDocRange(1, 0, 7, 0, r);
  const std::vector<TSection*> all = doc_.SectionsInParagraphRange(r);
  // A fatal check, because all[2] is read next and would be out of bounds in a shorter vector.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2], doc_.SectionAt(2));
  TCompoundFragment f;
  f.SetSingle(7, 0, 8, 0);
  TDocRange second;
  MakeDocRange(0, 0, 1, 0, second);
  f.Insert(1, second);  // order of appearance, not of the text
  // Paragraph 6 is in section 2 again, as are 7 and 8 of the first range. The result must name
  // that section once, and leave out section 1, which no range touches.
  f.Insert(2, TDocRange{{6, 0}, {6, 1}});
  EXPECT_EQ(doc_.SectionsInFragment(f),
            (std::vector<TSection*>{doc_.SectionAt(2), doc_.SectionAt(0)}));
}

// From paragraph 4 in section 1 the run grows back over section 0 and on through section 2, since
// both breaks between them are continuous. The result covers paragraph 0 to the end of paragraph
// 8.
TEST_F(SectionsTest, ExpandToPageSetupRun) {
  Build(9, {2, 5});
  doc_.SectionAt(0)->Format.BreakKind = sbContinuous;
  doc_.SectionAt(1)->Format.BreakKind = sbContinuous;
  TDocRange r;
  MakeDocRange(4, 1, 4, 2, r);
  const TDocRange e = doc_.ExpandToPageSetupRun(r);
  EXPECT_EQ(e.Start.Par, 0);
  EXPECT_EQ(e.Start.Offset, 0);
  EXPECT_EQ(e.End.Par, 8);
  EXPECT_EQ(e.End.Offset, doc_.Par(8)->Length());
  // A section ending in a page break keeps the end.
  doc_.SectionAt(1)->Format.BreakKind = sbOddPage;
  const TDocRange kept = doc_.ExpandToPageSetupRun(r);
  // The end stays exactly as passed in, at (4, 2). It is not moved to the end of section 1 in
  // paragraph 5.
  EXPECT_EQ(kept.End.Par, 4);
  EXPECT_EQ(kept.End.Offset, 2);
}

TEST_F(SectionsTest, SelectionSectionFormatMarksDifferencesMixed) {
  Build(9, {2, 5});
  doc_.SectionAt(0)->Format.ColumnCount = 2;
  doc_.SectionAt(1)->Format.ColumnCount = 2;
  doc_.SectionAt(1)->Format.LineBetween = 1;
  doc_.SectionAt(2)->Format.ColumnCount = 3;
  TSectFormat f;
  // Nothing is selected yet, so the caret decides: paragraph 4 is in section 1, and its values
  // come back unmixed.
  doc_.Caret = {4, 0};
  doc_.GetSelectionSectionFormat(f);
  EXPECT_EQ(f.ColumnCount, 2);
  EXPECT_EQ(f.LineBetween, 1);
  // Covers sections 0 and 1. Both have two columns, so that value stays, while only section 1 has
  // a line between, so that one becomes mixed. Each field is merged on its own.
  doc_.Selection->SetSingle(0, 0, 4, 0);
  doc_.GetSelectionSectionFormat(f);
  EXPECT_EQ(f.ColumnCount, 2);
  EXPECT_EQ(f.LineBetween, kMixed);
  EXPECT_EQ(f.EqualWidths, 1);
  doc_.Selection->SetSingle(0, 0, 7, 0);
  doc_.SectionAt(2)->Format.EqualWidths = 0;
  doc_.GetSelectionSectionFormat(f);
  EXPECT_EQ(f.ColumnCount, kMixed);
  EXPECT_EQ(f.EqualWidths, kMixed);
}

// Which fields count depends on EqualWidths. When it is 0, the columns below ColumnCount are
// compared; when it is 1, the single ColumnSpacing counts instead of the separate columns.
TEST(ColumnSettingsTest, UnequalColumnsCompareWidthAndSpaceOfUsedColumns) {
  TSectFormat a;
  a.EqualWidths = 0;
  a.ColumnCount = 2;
  TSectFormat b = a;
  b.Columns[5].Width = 99;  // beyond the used columns
  b.Columns[0].Left = 7;    // computed by layout, not a setting
  EXPECT_TRUE(ColumnSettingsEqual(a, b));
  // Column 1 is the last of the two used columns, and its space still counts.
  b.Columns[1].SpaceAfter = 360;
  EXPECT_FALSE(ColumnSettingsEqual(a, b));
  b.EqualWidths = 1;
  a.EqualWidths = 1;
  // The 360 in column 1 is still there, but no longer matters with equal widths.
  EXPECT_TRUE(ColumnSettingsEqual(a, b));
  b.ColumnSpacing = 0;
  EXPECT_FALSE(ColumnSettingsEqual(a, b));
}

TEST(SectionRecordTest, DefaultsAndAssign) {
  TSection s;
  EXPECT_EQ(s.PageCount, 1);
  EXPECT_EQ(s.Format.BreakKind, sbNewPage);
  EXPECT_EQ(s.Format.ColumnSpacing, 720);
  EXPECT_EQ(s.PageNumberStart, -1);
  EXPECT_EQ(s.FootnoteSettings, (TNoteSettings{1, 0, 1, 0}));
  EXPECT_EQ(s.EndnoteSettings, (TNoteSettings{3, 2, 1, 0}));
  EXPECT_EQ(s.PageSetup.PageWidth, 12240);
  EXPECT_EQ(s.HeaderFooter(0), nullptr);
  EXPECT_EQ(s.HeaderFooter(6), nullptr);
  TSection t;
  t.Format.ColumnCount = 3;
  t.PageSetup.PageWidth = 11906;
  t.PageNumberFormat = pnUpperRoman;
  t.EndnoteSettings.StartNumber = 5;
  t.FirstPar = 9;
  s.AssignFormat(t);
  EXPECT_EQ(s.Format.ColumnCount, 3);
  EXPECT_EQ(s.PageSetup.PageWidth, 11906);
  EXPECT_EQ(s.PageNumberFormat, pnUpperRoman);
  EXPECT_EQ(s.EndnoteSettings.StartNumber, 5);
  // AssignFormat copies settings but not the section's place in the text: the 9 set in t must not
  // arrive here, as FirstPar is computed from the breaks.
  EXPECT_EQ(s.FirstPar, 0);
  s.SetDefaults();
  EXPECT_EQ(s.Format.ColumnCount, 1);
  EXPECT_EQ(s.EndnoteSettings.StartNumber, 1);
}

TEST_F(SectionsTest, IsBeforeSectionEnd) {
  Build(6, {2});
  // Nothing else in this test triggers a rebuild, so the span of section 0, paragraphs 0 to 2, is
  // brought up to date here before the section is used directly.
  doc_.RebuildSectionIndex();
  const TSection& s = *doc_.SectionAt(0);
  const int32_t length = doc_.Par(2)->Length();
  EXPECT_TRUE(IsBeforeSectionEnd(s, {1, 3}));
  EXPECT_TRUE(IsBeforeSectionEnd(s, {2, length}));
  EXPECT_FALSE(IsBeforeSectionEnd(s, {2, length - 1}));
  EXPECT_FALSE(IsBeforeSectionEnd(s, {3, 0}));
}

// The object slot of each entry holds the choice code as a plain number, not a pointer, so it is
// turned back into an integer for comparing.
std::vector<std::pair<std::string, intptr_t>> Items(const TStringList& list) {
  std::vector<std::pair<std::string, intptr_t>> items;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    items.emplace_back(list.Get(i), TList::ToInt(list.GetObject(i)));
  return items;
}

TEST_F(SectionsTest, ApplyToChoices) {
  using TItems = std::vector<std::pair<std::string, intptr_t>>;
  // The sections span paragraphs 0 to 2, 3 to 5 and 6 to 8, which decides whether a case below
  // lies in one section or crosses several.
  Build(9, {2, 5});
  struct Case {
    const char* name;
    std::vector<TDocRange> selection;  // none: the caret at (4, 1)
    TDocPos caret;
    // In these cases 0 and 255 are replaced by a choice that suits the selection, 3 or 4, while 1,
    // 2 and 3 come back unchanged, even where the list has no item with that code.
    int32_t preferred;
    TItems items;
    int32_t choice;
  };
  const std::vector<Case> cases = {
      {"caret",
       {},
       {4, 1},
       255,
       {{"This section", 3}, {"Whole document", 0}, {"This point forward", 1}},
       3},
      {"caret at the start", {}, {0, 0}, 0, {{"This section", 3}, {"Whole document", 0}}, 3},
      {"range in one section",
       {{{3, 0}, {4, 2}}},
       {},
       1,
       {{"Selected text", 2}, {"This section", 3}, {"Whole document", 0}},
       1},
      {"range over sections",
       {{{1, 0}, {4, 2}}},
       {},
       0,
       {{"Selected sections", 4}, {"Selected text", 2}, {"Whole document", 0}},
       4},
      {"two ranges, preferred 2",
       {{{0, 0}, {0, 1}}, {{7, 0}, {7, 1}}},
       {},
       2,
       {{"Selected sections", 4}, {"Selected text", 2}, {"Whole document", 0}},
       2},
      {"two ranges, preferred 3",
       {{{0, 0}, {0, 1}}, {{7, 0}, {7, 1}}},
       {},
       3,
       {{"Whole document", 0}},
       3},
      {"whole main text",
       {{{0, 0}, {8, 4}}},
       {},
       255,
       {{"Selected sections", 4}, {"Whole document", 0}},
       4},
  };
  for (const Case& c : cases) {
    // All cases share one document, so ranges left by the case before must go first. The caret
    // cases rely on an empty selection.
    doc_.Selection->Reset();
    // The first range replaces the selection and later ones are inserted at their own index, which
    // keeps the order of the table.
    for (size_t i = 0; i < c.selection.size(); ++i)
      if (i == 0)
        doc_.Selection->SetSingle(c.selection[0].Start.Par, c.selection[0].Start.Offset,
                                  c.selection[0].End.Par, c.selection[0].End.Offset);
      else
        doc_.Selection->Insert(static_cast<int32_t>(i), c.selection[i]);
    doc_.Caret = c.caret;
    TStringList list;
    EXPECT_EQ(doc_.GetApplyToChoices(c.preferred, list), c.choice) << c.name;
    EXPECT_EQ(Items(list), c.items) << c.name;
  }
}

TEST_F(SectionsTest, ApplyToChoicesOfOneSectionAndNotes) {
  using TItems = std::vector<std::pair<std::string, intptr_t>>;
  Build(3, {}, {0, 1, 0, 0});
  TStringList list;
  doc_.Caret = {1, 0};
  EXPECT_EQ(doc_.GetApplyToChoices(0, list), 0);  // one section, no selection: kept
  EXPECT_EQ(Items(list), (TItems{{"Whole document", 0}, {"This point forward", 1}}));
  // A selection that reaches into the footnotes offers neither selected text nor sections.
  list.Clear();
  // The main text ends at paragraph 2 and paragraph 3 is the footnote, so this selection crosses
  // from one into the other.
  doc_.Selection->SetSingle(2, 0, 3, 1);
  EXPECT_EQ(doc_.GetApplyToChoices(255, list), 0);
  EXPECT_EQ(Items(list), (TItems{{"Whole document", 0}}));
  // While a header or footer is edited only "This section" and the whole document.
  list.Clear();
  TField header(etHeaderFooterText);
  doc_.EditedHeaderFooter = header.Handle();
  // This selection lies within the main text and would otherwise count as selected text; the
  // header being edited takes precedence.
  doc_.Selection->SetSingle(0, 0, 0, 2);
  EXPECT_EQ(doc_.GetApplyToChoices(255, list), 3);
  EXPECT_EQ(Items(list), (TItems{{"This section", 3}, {"Whole document", 0}}));
}

TEST_F(SectionsTest, MaxPageSizeAndCaretPageSetup) {
  Build(6, {2});
  doc_.SectionAt(0)->Format.BreakKind = sbContinuous;
  doc_.SectionAt(0)->PageSetup.PageWidth = 11906;
  doc_.SectionAt(1)->PageSetup.PageHeight = 20000;
  doc_.SectionAt(1)->PageSetup.MarginLeft = 0;
  // Pixel sizes are refreshed by this separate call, so it comes before the query and again after
  // the break kind changes.
  doc_.UpdateSectionPixelMetrics();
  TMaxPageSize m;
  doc_.GetMaxPageSize(m);
  // The second section continues the first one's page setup: only the first counts.
  EXPECT_EQ(m.Width, 11906);
  EXPECT_EQ(m.Height, 15840);
  // Left and right margins are 1800 each by default, 3600 together. Section 1 has no left margin,
  // so only 1800 is taken off for it further down.
  EXPECT_EQ(m.TextWidth, 11906 - 3600);
  EXPECT_EQ(m.WidthPixels, doc_.TwipsToPixels(11906));
  // After a page break it starts a page setup of its own.
  doc_.SectionAt(0)->Format.BreakKind = sbNewPage;
  doc_.UpdateSectionPixelMetrics();
  doc_.GetMaxPageSize(m);
  // Each maximum is taken separately: section 0 is 11906 by 15840 and section 1 is 12240 by 20000.
  // The text width is the larger of 11906 - 3600 = 8306 and 12240 - 1800 = 10440.
  EXPECT_EQ(m.Width, 12240);
  EXPECT_EQ(m.Height, 20000);
  EXPECT_EQ(m.TextWidth, 12240 - 1800);
  // 12240 twips at 15 twips per pixel, that is 96 pixels per inch.
  EXPECT_EQ(m.WidthPixels, 816);
  EXPECT_EQ(m.HeightPixels, doc_.TwipsToPixels(20000));
  doc_.SectionAt(0)->Format.BreakKind = sbContinuous;
  TPageSetup ps;
  doc_.Caret = {4, 0};
  doc_.GetCaretPageSetup(ps);  // the second section takes the first one's page setup
  EXPECT_EQ(ps.PageWidth, 11906);
}

TEST_F(SectionsTest, ResetSectionPageRanges) {
  Build(6, {2});
  doc_.ResetSectionPageRanges(doc_.SectionAt(1));
  // The range is emptied by setting the first page to the largest 32-bit value, so no real page
  // number can be above it.
  EXPECT_EQ(doc_.SectionAt(1)->FirstPage, 0x7FFFFFFF);
  EXPECT_EQ(doc_.SectionAt(1)->LastPage, kMixed);
  EXPECT_EQ(doc_.SectionAt(0)->FirstPage, 0);
  // A null section is not ignored: the reset then reaches section 0 too, which the call above left
  // alone.
  doc_.ResetSectionPageRanges(nullptr);
  EXPECT_EQ(doc_.SectionAt(0)->FirstPage, 0x7FFFFFFF);
}

// ---- List definitions ----

TEST(ListDefinitionTest, NewListAndKinds) {
  TAutoList list;
  EXPECT_EQ(list.Simple, 1);
  for (const TListLevel& level : list.Levels) {
    EXPECT_EQ(level.StartValue, 1);
    EXPECT_TRUE(IsCharFormatAllMixed(level.CharFormat));
    EXPECT_TRUE(IsParFormatAllMixed(level.ParFormat));
  }
  // For a simple list the kind follows from level 0 alone, so only that level is changed here.
  list.Levels[0].NumberFormat = 23;
  EXPECT_EQ(list.Kind(), lkBulleted);
  list.Levels[0].NumberFormat = 0;
  EXPECT_EQ(list.Kind(), lkNumbered);
  list.Levels[0].NumberFormat = 255;  // 255 is no bullet
  EXPECT_EQ(list.Kind(), lkNumbered);
  list.Simple = 0x80;  // bit 7 is kept as read and does not count
  EXPECT_EQ(list.Kind(), lkOutline);
  // Bit 0 is set again, so the list counts as simple, and the 255 still in level 0 makes it
  // numbered.
  list.Simple = 0x81;
  EXPECT_EQ(list.Kind(), lkNumbered);
}

TEST(ListDefinitionTest, LevelsOfSimpleAndOutlineLists) {
  TAutoList list;
  list.Levels[0].NumberFormat = 0;
  list.Levels[3].NumberFormat = 23;
  // A simple list uses level 0 for every level.
  EXPECT_FALSE(list.LevelIsBullet(3));
  EXPECT_TRUE(ListLevelIsNumbered(list, 3));
  EXPECT_FALSE(ListWithoutNumberedLevel(list));
  // As an outline list, each level now speaks for itself, so the 23 in level 3 takes effect.
  list.Simple = 0;
  EXPECT_TRUE(list.LevelIsBullet(3));
  EXPECT_FALSE(ListLevelIsNumbered(list, 3));
  EXPECT_FALSE(list.LevelIsBullet(42));  // out of range: the last level
  for (TListLevel& level : list.Levels) level.NumberFormat = 23;
  EXPECT_TRUE(ListWithoutNumberedLevel(list));
}

TEST(ListDefinitionTest, Equality) {
  TAutoList a;
  a.Simple = 0;
  a.Levels[4].Text = u"\x01.";
  TAutoList b;
  b.Assign(a);
  EXPECT_TRUE(ListDefinitionsEqual(a, b, 0));
  // The changes to level 4 pile up and are not undone, so each check below must pass over all
  // earlier differences that its flag covers. Ignoring the start value does not excuse a different
  // Follow; comparing number formats only excuses both.
  b.Levels[4].StartValue = 3;
  EXPECT_FALSE(ListDefinitionsEqual(a, b, 0));
  EXPECT_TRUE(ListDefinitionsEqual(a, b, kListIgnoreStart));
  b.Levels[4].Follow = lfSpace;
  EXPECT_FALSE(ListDefinitionsEqual(a, b, kListIgnoreStart));
  EXPECT_TRUE(ListDefinitionsEqual(a, b, kListNumberFormatsOnly));
  b.Levels[4].NumberFormat = 3;
  EXPECT_FALSE(ListDefinitionsEqual(a, b, kListNumberFormatsOnly));
  // A simple list compares level 0 only.
  a.Simple = b.Simple = 1;
  EXPECT_TRUE(ListDefinitionsEqual(a, b, 0));
  // Both values have bit 0 set and level 0 is the same, so the difference comes from bit 7: Simple
  // is compared as a whole, though Kind() looks at less of it.
  b.Simple = 0x81;
  EXPECT_FALSE(ListDefinitionsEqual(a, b, 0));
}

TEST(ListDefinitionTest, PictureBullets) {
  const char* dir = std::getenv("QV_TEST_TMP");
  const std::string base = dir ? dir : "/tmp";
  ASSERT_EQ(system(("mkdir -p '" + base + "'").c_str()), 0);
  // Each stream is a temporary, destroyed at the end of its statement, so the file is flushed and
  // closed before StoreData reads it. The first two files have the same bytes, the third differs
  // in the last one.
  std::ofstream(base + "/bullet1.png") << "PNGDATA";
  std::ofstream(base + "/bullet2.png") << "PNGDATA";
  std::ofstream(base + "/bullet3.png") << "PNGDATB";
  TDocObject p1, p2, p3, missing;
  ASSERT_TRUE(p1.Image().StoreData(base + "/bullet1.png", nullptr, 0));
  ASSERT_TRUE(p2.Image().StoreData(base + "/bullet2.png", nullptr, 0));
  ASSERT_TRUE(p3.Image().StoreData(base + "/bullet3.png", nullptr, 0));
  // The load fails because the file does not exist, which leaves an object with a valid handle but
  // no picture data to compare with p1 below.
  EXPECT_FALSE(missing.Image().StoreData(base + "/none.png", nullptr, 0));
  EXPECT_TRUE(ListPictureBulletsEqual(0, 0));
  EXPECT_FALSE(ListPictureBulletsEqual(p1.Handle(), 0));
  EXPECT_TRUE(ListPictureBulletsEqual(p1.Handle(), p2.Handle()));
  EXPECT_FALSE(ListPictureBulletsEqual(p1.Handle(), p3.Handle()));
  EXPECT_FALSE(ListPictureBulletsEqual(p1.Handle(), missing.Handle()));
  // Assigning to another document copies a used level's picture bullet into it.
  TStandIns standIns;
  TDoc doc(true);
  TAutoList a;
  a.Levels[0].PictureBullet = p1.Handle();
  a.Levels[1].PictureBullet = p2.Handle();  // unused in a simple list
  TAutoList b;
  b.AssignToDocument(a, doc);
  // One object, not two: level 1 is not used by a simple list, so its picture is not copied. The
  // check is fatal because entry 0 is read next.
  ASSERT_EQ(doc.Objects.Count(), 1);
  EXPECT_EQ(b.Levels[0].PictureBullet, static_cast<TDocObject*>(doc.Objects.Get(0))->Handle());
  EXPECT_EQ(b.Levels[1].PictureBullet, p2.Handle());  // an unused level is copied as it is
  // Level 0 now has a different handle in each list, yet they are equal, because picture bullets
  // are compared by content.
  EXPECT_TRUE(ListDefinitionsEqual(a, b, 0));
  EXPECT_TRUE(ListPictureBulletsEqual(a.Levels[0].PictureBullet, b.Levels[0].PictureBullet));
}

TEST(ListLabelTest, NumberedParagraphsAndTheirLabels) {
  TAutoList list;
  list.Simple = 0;
  list.Levels[1].NumberFormat = 23;  // bullet
  TPar* par = GetPar(nullptr);
  TextPar("Item").Into(*par);
  EXPECT_FALSE(par->IsInNumberedList());
  EXPECT_EQ(par->ListLabelText(), u"");
  // The paragraph keeps the list's handle as a number, not a pointer, so the list is looked up
  // again on each question.
  par->Format[paList] = static_cast<int32_t>(list.Handle());
  par->Format[paListLevel] = 0;
  par->LabelPar = GetPar(nullptr);
  TStreamBuilder label;
  label.Utf16(u'1').Utf16(u'.').Special(pcTab);
  label.Into(*par->LabelPar);
  EXPECT_TRUE(par->IsInNumberedList());
  // The label ends in a tab, which is dropped, and one blank stands in for it: "1." and a tab
  // become "1. ".
  EXPECT_EQ(par->ListLabelText(), u"1. ");
  // An empty paragraph gets no blank; a level followed by nothing keeps its last character.
  TextPar("").Into(*par);
  EXPECT_EQ(par->ListLabelText(), u"1.");
  list.Levels[0].Follow = lfNothing;
  // With lfNothing no separator ends the label, so the closing bracket is part of the text and
  // must not be cut off as the tab was.
  TStreamBuilder bare;
  bare.Utf16(u'i').Utf16(u')');
  bare.Into(*par->LabelPar);
  TextPar("Item").Into(*par);
  EXPECT_EQ(par->ListLabelText(), u"i)");
  // A bullet level is not numbered; a freed list is no list.
  par->Format[paListLevel] = 1;
  EXPECT_FALSE(par->IsInNumberedList());
  // Held by pointer so that the list can be destroyed in mid-test while the paragraph still has
  // its handle.
  auto gone = std::make_unique<TAutoList>();
  par->Format[paList] = static_cast<int32_t>(gone->Handle());
  par->Format[paListLevel] = 0;
  EXPECT_TRUE(par->IsInNumberedList());
  // The paragraph's format is not touched; the handle it holds simply no longer leads to a list.
  gone.reset();
  EXPECT_FALSE(par->IsInNumberedList());
  // Hands back the paragraph taken with GetPar. The checks above are all EXPECT, which by default
  // carry on after a failure, so this line is still reached.
  PutPar(par);
}

}  // namespace
}  // namespace qv
