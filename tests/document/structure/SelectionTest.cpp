/*
 * Checks how a requested selection is ordered, clamped and fitted to table cells, and how the
 * questions asked about it are answered. SetSelection turns two positions into one or more ranges,
 * and the tests compare these as quadruples of paragraph and offset. To add a range, the current
 * selection is saved first and the next call is made with ssAdd. Offsets include the closing mark,
 * so a cell "r0c0" runs from 0 to 5 and a row end from 0 to 1. One document serves a whole test,
 * so state such as flags, caret and anchor carries over between steps.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TableFixture.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"

namespace qv {
namespace {

using namespace test;

class SelectionTest : public ::testing::Test {
 protected:
  TTableStandIns standIns;
  TDoc doc{true};
  Q Sel() const { return Ranges(*doc.Selection); }
};

// "intro" 0; rows of three cells at 1..3 (end 4), 5..7 (end 8), 9..11 (end 12); "after" 13.
class TableSelectionTest : public SelectionTest {
 protected:
  void SetUp() override {
    TTableBuilder b;
    b.Text("intro");
    for (int i = 0; i < 3; ++i) b.Row(0, {1440, 2880, 4320});
    b.Text("after");
    b.Build(doc);
  }
};

TEST_F(TableSelectionTest, RangesAdjustToCellsRowsAndTables) {
  struct Case {
    const char* name;
    TDocRange in;
    bool wholeRows;
    Q out;
  } cases[] = {
      {"drag from cell to cell: a block",
       R(2, 1, 11, 2),
       false,
       {{2, 0, 3, 5}, {6, 0, 7, 5}, {10, 0, 11, 5}}},
      {"dragged backwards", R(11, 2, 2, 1), false, {{2, 0, 3, 5}, {6, 0, 7, 5}, {10, 0, 11, 5}}},
      {"one column", R(1, 2, 9, 1), false, {{1, 0, 1, 5}, {5, 0, 5, 5}, {9, 0, 9, 5}}},
      {"body text into a row: to the row's end", R(0, 2, 6, 1), false, {{0, 2, 8, 1}}},
      {"a row into body text: from the row's start", R(6, 1, 13, 2), false, {{5, 0, 13, 2}}},
      {"inside one cell", R(2, 1, 2, 3), false, {{2, 1, 2, 3}}},
      {"to the end of a cell: the cell", R(2, 3, 2, 5), false, {{2, 0, 2, 5}}},
      {"whole rows while flag 146 is on", R(2, 1, 11, 2), true, {{1, 0, 12, 1}}},
      {"the whole table stays", R(1, 0, 12, 1), false, {{1, 0, 12, 1}}},
  };
  for (const Case& c : cases) {
    // Set for each case, since the flag would otherwise stay on for the cases after the one that
    // needs it.
    doc.SetFlag(dfSelectWholeRows, c.wholeRows);
    SetSelection(doc, c.in.Start.Par, c.in.Start.Offset, c.in.End.Par, c.in.End.Offset, 0);
    EXPECT_EQ(Sel(), c.out) << c.name;
  }
}

TEST_F(TableSelectionTest, CellQueries) {
  // The table queries look at the current paragraph format, so it is taken from the row end, and
  // ssKeepFormats stops the call from replacing it.
  doc.CurrentParFormat = doc.Par(4)->Format;
  SetSelection(doc, 4, 0, 4, 1, ssKeepFormats);  // a row-end mark alone
  EXPECT_TRUE(SelectionCoversNoCell(doc));
  EXPECT_TRUE(IsAtRowEndOrPartialCells(doc));
  EXPECT_TRUE(SelectionWithinOneTable(doc));

  SetSelection(doc, 2, 1, 11, 2, 0);
  EXPECT_TRUE(FragmentIsCellBlock(doc, *doc.Selection));
  EXPECT_FALSE(SelectionCoversNoCell(doc));
  EXPECT_TRUE(SelectionWithinOneTable(doc));
  // A block over three rows is three ranges, although it lies within a single table.
  EXPECT_FALSE(SelectionIsOneRange(doc));

  SetSelection(doc, 2, 1, 2, 3, 0);
  EXPECT_FALSE(FragmentIsCellBlock(doc, *doc.Selection));

  SetSelection(doc, 0, 1, 0, 3, 0);
  EXPECT_FALSE(SelectionWithinOneTable(doc));  // the current format is not in a table
}

TEST_F(TableSelectionTest, RangeCrossesTable) {
  struct Case {
    TDocRange r;
    bool crosses;
  } cases[] = {
      {R(2, 1, 2, 3), false},   // within one cell
      {R(1, 0, 4, 1), false},   // a whole row
      {R(2, 0, 6, 2), true},    // starts after its row's start
      {R(0, 1, 6, 2), true},    // ends before its row's end
      {R(0, 1, 0, 3), false},   // outside tables
      {R(0, 1, 13, 2), false},  // over the whole table
  };
  for (const Case& c : cases) EXPECT_EQ(RangeCrossesTable(doc, c.r), c.crosses) << c.r.Start.Par;
}

TEST_F(TableSelectionTest, SavingForAddingCutsAtCells) {
  // The table lies wholly inside, so the selection stays one range until it is saved. The saved
  // copy has fourteen: the rest of "intro", nine cells, three row ends and the start of "after".
  SetSelection(doc, 0, 2, 13, 3, 0);
  EXPECT_EQ(Sel(), (Q{{0, 2, 13, 3}}));
  SaveSelectionForAdding(doc);
  // The first paragraph's part, every cell and row end on its own, then the tail.
  EXPECT_EQ(Ranges(*doc.SavedSelection()), (Q{{0, 2, 0, 6},
                                              {1, 0, 1, 5},
                                              {2, 0, 2, 5},
                                              {3, 0, 3, 5},
                                              {4, 0, 4, 1},
                                              {5, 0, 5, 5},
                                              {6, 0, 6, 5},
                                              {7, 0, 7, 5},
                                              {8, 0, 8, 1},
                                              {9, 0, 9, 5},
                                              {10, 0, 10, 5},
                                              {11, 0, 11, 5},
                                              {12, 0, 12, 1},
                                              {13, 0, 13, 3}}));
}

class TextSelectionTest : public SelectionTest {
 protected:
  // Main text "aaa bbb", "ccc", "ddd"; a footnote "note".
  void SetUp() override {
    SetParagraphs(doc, {TextPar("aaa bbb"), TextPar("ccc"), TextPar("ddd"), TextPar("note")},
                  {3, 1, 0, 0});
  }
};

TEST_F(TextSelectionTest, SettingOrdersClampsAndStoresTheBareCaretAsZero) {
  // Equal ends select nothing. The ranges hold zeros then, so the position has to be read from the
  // caret instead.
  SetSelection(doc, 1, 2, 1, 2, 0);
  EXPECT_EQ(Sel(), (Q{{0, 0, 0, 0}}));
  EXPECT_FALSE(doc.HasSelection());

  SetSelection(doc, 1, 99, 0, 1, 0);  // backwards and past the end
  EXPECT_EQ(Sel(), (Q{{0, 1, 1, 4}}));
  // Offset 8 is behind the mark of paragraph 0, so the start moves on to paragraph 1. An end at
  // the start of paragraph 2 moves back to the end of paragraph 1, which leaves just "ccc" and its
  // mark.
  SetSelection(doc, 0, 8, 2, 0, 0);  // start at a paragraph's end, end at a start
  EXPECT_EQ(Sel(), (Q{{1, 0, 1, 4}}));
  // The upper limit is the last main text paragraph, 2, and not the footnote in paragraph 3.
  SetSelection(doc, -5, 0, 900, 0, 0);  // impossible paragraphs are clamped
  EXPECT_EQ(Sel(), (Q{{0, 0, 2, 4}}));
}

TEST_F(TextSelectionTest, AddingKeepsEarlierRangesAndJoinsAtParagraphBreaks) {
  SetSelection(doc, 0, 1, 0, 3, 0);
  // Has to come before the adding call, which combines the new range with the saved ones.
  SaveSelectionForAdding(doc);
  SetSelection(doc, 2, 0, 2, 2, ssAdd);
  EXPECT_EQ(Sel(), (Q{{0, 1, 0, 3}, {2, 0, 2, 2}}));
  EXPECT_TRUE(doc.HasSelection() && !HasSingleSelection(doc));

  SetSelection(doc, 0, 4, 0, 8, 0);
  SaveSelectionForAdding(doc);
  // Offset 8 of paragraph 0 and offset 0 of paragraph 1 are the same place, so the two ranges
  // become one.
  SetSelection(doc, 1, 0, 1, 2, ssAdd);  // meets the first at the paragraph break
  EXPECT_EQ(Sel(), (Q{{0, 4, 1, 2}}));
}

TEST_F(TextSelectionTest, StoryAnchorAndComplement) {
  SetSelection(doc, 0, 1, 0, 3, 0);
  SaveSelectionForAdding(doc);
  SetSelection(doc, 3, 0, 3, 2, ssAdd);
  // The ranges lie in the main text and in the footnote, so no single story fits and 255 is
  // returned. One range in the notes is enough for the second question.
  EXPECT_EQ(SelectionStory(doc), 255);
  EXPECT_TRUE(SelectionInNotes(doc));

  SetSelection(doc, 0, 0, 0, 6, 0);
  doc.Anchor.Offset = 3;  // exactly in the middle: to the start
  KeepAnchorInsideSelection(doc);
  EXPECT_EQ(doc.Anchor.Offset, 0);
  // Of the range 0 to 6, offset 4 is nearer to the end, so the anchor moves there.
  doc.Anchor.Offset = 4;
  KeepAnchorInsideSelection(doc);
  EXPECT_EQ(doc.Anchor.Offset, 6);
  MakeDocPos(2, 1, doc.Anchor);  // in no range
  KeepAnchorInsideSelection(doc);
  EXPECT_TRUE(SameDocPos(doc.Anchor, doc.Selection->Range(0).Start));

  TCompoundFragment f;
  f.SetCount(2);
  f.Range(0) = R(0, 2, 0, 8);
  f.Range(1) = R(1, 1, 1, 2);
  // The fragment is both input and result: its ranges are replaced by the gaps between them within
  // the limits. The gap after offset 8 of paragraph 0 is written as starting at offset 0 of
  // paragraph 1.
  SetSelectionToComplement(doc, f, R(0, 0, 2, 4));
  EXPECT_EQ(Ranges(f), (Q{{0, 0, 0, 2}, {1, 0, 1, 1}, {1, 2, 2, 4}}));
}

TEST_F(TextSelectionTest, StoryRangesAndWholeWords) {
  EXPECT_TRUE(DocRangesEqual(GetMainTextRange(doc), R(0, 0, 2, 4)));
  EXPECT_TRUE(DocRangesEqual(GetWholeDocumentRange(doc), R(0, 0, 3, 5)));
  TCompoundFragment f;
  GetStoriesFragment(doc, f);
  // One range for each story that has paragraphs; the two empty stories add none.
  EXPECT_EQ(Ranges(f), (Q{{0, 0, 2, 4}, {3, 0, 3, 5}}));

  struct Case {
    TDocRange r;
    bool whole;
  } cases[] = {{R(0, 0, 0, 3), true},
               {R(0, 4, 0, 7), true},
               {R(0, 1, 0, 3), false},
               {R(0, 0, 0, 5), false},
               {R(0, 2, 0, 2), false}};
  for (const Case& c : cases)
    EXPECT_EQ(RangeIsWholeWords(doc, c.r), c.whole) << c.r.Start.Offset << "-" << c.r.End.Offset;
}

TEST_F(TextSelectionTest, SelectionChangesRepaintTheDifference) {
  SetSelection(doc, 0, 1, 0, 3, 0);
  // Drops what the first selection repainted, so that only the change from 1–3 to 1–5 is recorded.
  // Its difference is 3 to 5.
  standIns.Tables.Repainted.clear();
  SetSelection(doc, 0, 1, 0, 5, 0);
  ASSERT_EQ(standIns.Tables.Repainted.size(), 1u);
  EXPECT_TRUE(DocRangesEqual(standIns.Tables.Repainted[0], R(0, 3, 0, 5)));
  standIns.Tables.Repainted.clear();
  doc.SetFlag(dfNoSelectionRepaint, true);
  SetSelection(doc, 0, 1, 0, 2, 0);
  EXPECT_TRUE(standIns.Tables.Repainted.empty());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(TableSelectionTest, HeadingsInTheSelection) {
  TStyleList styles;
  // The position in this list is what paStyle refers to, so the heading style added second is
  // style 1.
  for (int32_t id : {int32_t{siNormal}, int32_t{siHeading1 + 1}}) {
    auto style = std::make_unique<TStyle>(&styles);
    style->StyleId = id;
    styles.Add(std::move(style));
  }
  doc.Styles = &styles;
  doc.Par(13)->Format[paStyle] = 1;  // "after" is a heading
  struct Case {
    const char* name;
    TDocRange range;
    bool headings;
  } cases[] = {
      {"body text only", R(0, 0, 0, 3), false},
      {"a range reaching the heading", R(0, 1, 13, 2), true},
      {"a cell block", R(2, 1, 11, 2), false},
  };
  for (const Case& c : cases) {
    SetSelection(doc, c.range.Start.Par, c.range.Start.Offset, c.range.End.Par, c.range.End.Offset, 0);
    EXPECT_EQ(SelectionHasHeadings(doc), c.headings) << c.name;
  }
  // A bare caret asks about its own paragraph.
  SetSelection(doc, 13, 1, 13, 1, 0);
  // Equal ends leave nothing in the ranges, so the caret has to name the paragraph that is asked
  // about.
  MakeDocPos(13, 1, doc.Caret);
  EXPECT_TRUE(SelectionHasHeadings(doc));
  MakeDocPos(0, 1, doc.Caret);
  SetSelection(doc, 0, 1, 0, 1, 0);
  EXPECT_FALSE(SelectionHasHeadings(doc));
  // The list is local and the document belongs to the fixture, which outlives it, so the pointer
  // is cleared before the list is destroyed.
  doc.Styles = nullptr;
}

}  // namespace
}  // namespace qv
