#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TableFixture.h"
#include "document/structure/Tables.h"
#include "foundation/Exceptions.h"

namespace qv {
namespace {

using namespace test;

// ---- The row record ----

TEST(TableRowTest, FieldsSitAtFixedWordsAndSurviveTheRoundTrip) {
  static_assert(kRowWords == 2324 && kRowBytes == 9296);
  TTableRow row;
  row.KeepTogether = 1;
  row.HeaderRow = 1;
  row.LeftEdge = -108;
  row.Height = -360;
  row.CellCount = 63;
  row.Cells[0].RightEdge = 1440;
  row.Cells[0].MergeFirst = 1;
  row.Cells[0].MergeMember = 1;
  row.Cells[0].Borders[bsBottom] = DefaultCellBorder();
  row.Cells[62].Shading = 2500;
  row.WidthUnit = 2;
  row.Reserved.back() = 0xDEADBEEF;
  row.RowIndex = 7;
  MakeDocRange(3, 0, 9, 1, row.ParRange);

  std::vector<uint32_t> w(kRowWords);
  row.WriteWords(w.data());
  EXPECT_EQ(w[kwRowBytes], 0x0101u);
  EXPECT_EQ(static_cast<int32_t>(w[kwLeftEdge]), -108);
  EXPECT_EQ(w[kwCells], 1440u);
  EXPECT_EQ(w[kwCells + 1], 0x01010000u);  // the merge bytes
  EXPECT_EQ(w[kwCellCount], 63u);
  EXPECT_EQ(w[kwRowIndex], 7u);
  EXPECT_EQ(w[kwParRange + 4], 9u);
  EXPECT_EQ(w[kwRowIndex - 1], 0xDEADBEEFu);

  std::vector<uint8_t> bytes(kRowBytes);
  row.WriteBytes(bytes.data());
  EXPECT_EQ(bytes[kwLeftEdge * 4], 0x94);  // little-endian -108
  TTableRow copy;
  copy.ReadBytes(bytes.data(), kRowBytes);
  EXPECT_TRUE(RowImagesEqual(row, copy));
  EXPECT_EQ(copy.RowIndex, 7);
  EXPECT_EQ(copy.ParRange.End.Par, 9);
  EXPECT_EQ(copy.Cells[0].Borders[bsBottom].Width, 10);
  EXPECT_EQ(copy.Cells[62].Shading, 2500);
}

TEST(TableRowTest, ImagesCompareWithoutTheLayoutWords) {
  TTableRow a, b;
  b.RowIndex = 5;  // kept by the layout, outside the image
  EXPECT_TRUE(RowImagesEqual(a, b));
  b.Cells[40].Scratch2 = 1;
  EXPECT_FALSE(RowImagesEqual(a, b));
}

TEST(TableRowTest, CellsNeverWrittenReadAsDefaultsAndHoldNoMemory) {
  TTableRow row;
  const TTableRow& view = row;
  EXPECT_EQ(view.Cells[62].RightEdge, kMixed);
  EXPECT_FALSE(row.Cells.Holds(62));
  TTableCell* fifth = &row.Cells[5];
  fifth->RightEdge = 100;
  row.Cells[60].Shading = 2500;
  EXPECT_EQ(&row.Cells[5], fifth);  // a cell stays where it is
  EXPECT_TRUE(row.Cells.Holds(60));
  EXPECT_FALSE(row.Cells.Holds(20));
  EXPECT_EQ(std::count_if(view.Cells.begin(), view.Cells.end(),
                          [](const TTableCell& c) { return c.RightEdge == kMixed; }),
            kMaxCells - 1);
  // Copies are whole and apart; an image read back makes only the cells it sets.
  TTableRow copy(row.Format());
  copy.Cells[5].RightEdge = 200;
  EXPECT_EQ(row.Cells[5].RightEdge, 100);
  EXPECT_FALSE(copy.Cells.Holds(20));
  std::vector<uint32_t> words(kRowWords);
  row.WriteWords(words.data());
  TTableRow read;
  read.ReadWords(words.data());
  EXPECT_TRUE(RowImagesEqual(read, row));
  EXPECT_TRUE(read.Cells.Holds(5));
  EXPECT_FALSE(read.Cells.Holds(20));
  copy.Cells = TCellArray();  // assigning empty cells lets the blocks go
  EXPECT_FALSE(copy.Cells.Holds(5));
}

TEST(TableRowTest, DamagedRecordsAreRefusedOrClamped) {
  TTableRow row;
  std::vector<uint8_t> bytes(kRowBytes - 1);
  EXPECT_THROW(row.ReadBytes(bytes.data(), kRowBytes - 1), EConvertError);
  std::vector<uint32_t> w(kRowWords);
  w[kwCellCount] = 1000;
  row.ReadWords(w.data());
  EXPECT_EQ(row.CellCount, kMaxCells);
  w[kwCellCount] = 0xFFFFFFFF;
  row.ReadWords(w.data());
  EXPECT_EQ(row.CellCount, 0);
}

// ---- Structure queries ----

class TablesTest : public ::testing::Test {
 protected:
  TTableStandIns standIns;
  TDoc doc{true};
};

TEST_F(TablesTest, CellsRowsAndTableOfTwoRowsOfThree) {
  TTableBuilder b;
  b.Row(0, {1440, 2880, 4320});
  b.Row(0, {1440, 2880, 4320});
  b.Text("after");
  b.Build(doc);

  EXPECT_EQ(GetCellIndex(doc, 0), 0);
  EXPECT_EQ(GetCellIndex(doc, 2), 2);
  EXPECT_EQ(GetCellIndex(doc, 3), 3);  // the row end: the cell count
  EXPECT_EQ(GetCellIndex(doc, 5), 1);
  EXPECT_TRUE(IsRowEndParagraph(doc, 3));
  EXPECT_FALSE(IsRowEndParagraph(doc, 2));
  int32_t left = 0, right = 0;
  GetCellBounds(doc, 3, left, right);
  EXPECT_EQ(left, 0x3FFFFFFF);
  EXPECT_EQ(right, 0x3FFFFFFF);
  GetCellBounds(doc, 5, left, right);
  EXPECT_EQ(left, 1440);
  EXPECT_EQ(right, 2880);

  TDocRange r;
  GetCellRange(doc, 3, r);
  EXPECT_TRUE(DocRangesEqual(r, R(3, 0, 3, 1)));
  GetRowRange(doc, 5, r);
  EXPECT_TRUE(DocRangesEqual(r, R(4, 0, 7, 1)));
  GetNthCellRange(doc, 0, 4, r);  // past the row end into the next row
  EXPECT_TRUE(DocRangesEqual(r, R(4, 0, 4, 5)));
  EXPECT_EQ(GetRowFormat(doc, 4), doc.TableRows.GetAs<TTableRow>(1));

  std::vector<TTableRow*> rows;
  GetTableRows(doc, 6, rows, r);
  EXPECT_TRUE(DocRangesEqual(r, R(0, 0, 7, 1)));
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(doc.TableRangeCache.size(), 1u);
  GetTableRange(doc, 1, r);
  EXPECT_EQ(doc.TableRangeCache.size(), 1u);  // answered from the cache
  ClearTableCache(doc);
  EXPECT_TRUE(doc.TableRangeCache.empty());
}

TEST_F(TablesTest, CellOfSeveralParagraphs) {
  TTableBuilder b;
  b.Text("before");
  b.Row(100, {1000, 2000}, {{"a"}, {"b1", "b2", "b3"}});
  b.Build(doc);
  TDocRange r;
  GetCellRange(doc, 3, r);  // the middle paragraph of the second cell
  EXPECT_TRUE(DocRangesEqual(r, R(2, 0, 4, 3)));
  EXPECT_EQ(GetCellIndex(doc, 4), 1);
  GetCellRange(doc, 0, r);  // an ordinary paragraph is its own range
  EXPECT_TRUE(DocRangesEqual(r, R(0, 0, 0, 7)));
  GetTableRange(doc, 2, r);
  EXPECT_TRUE(DocRangesEqual(r, R(1, 0, 5, 1)));
  int32_t left = 0, right = 0;
  GetCellBounds(doc, 1, left, right);
  EXPECT_EQ(left, 100);
}

TEST_F(TablesTest, StructureCheckNamesTheFirstFault) {
  // Damage to a sound table of one row of two cells ("r0c0" "r0c1", then the row end),
  // followed by a paragraph.
  struct TCase {
    const char* Fault;  // nullptr: sound
    int32_t Par;
    void (*Damage)(TDoc&);
  };
  const TCase cases[] = {
      {nullptr, -1, [](TDoc&) {}},
      {"a row whose cells differ in number from its format", 2,
       [](TDoc& d) { d.TableRows.GetAs<TTableRow>(0)->CellCount = 3; }},
      {"a row end that leaves a cell open", 2,
       [](TDoc& d) { d.Par(1)->Codes.Data()[d.ParLength(1) - 1] = pcParMark; }},
      {"a row end without cells", 2,
       [](TDoc& d) {
         for (int32_t p : {0, 1}) d.Par(p)->Format[paTableNesting] = 0;
         for (int32_t p : {0, 1}) d.Par(p)->Codes.Data()[d.ParLength(p) - 1] = pcParMark;
       }},
      {"a cell end outside a table", 0, [](TDoc& d) { d.Par(0)->Format[paTableNesting] = 0; }},
      {"a row end outside a table", 2, [](TDoc& d) { d.Par(2)->Format[paTableNesting] = 0; }},
      {"a table ends inside a row", 2,
       [](TDoc& d) {
         d.Par(2)->Codes.Data()[0] = pcParMark;
         d.Par(2)->Format[paTableNesting] = 0;
       }},
      {"a story that ends inside a table", 3, [](TDoc& d) { d.Par(3)->Format[paTableNesting] = 1; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fault ? c.Fault : "sound");
    TDoc d(true);
    TTableBuilder b;
    b.Row(0, {1440, 2880});
    b.Text("after");
    b.Build(d);
    c.Damage(d);
    int32_t at = -2;
    const char* fault = TableStructureError(d, at);
    EXPECT_STREQ(fault, c.Fault);
    EXPECT_EQ(at, c.Par);
  }
}

TEST_F(TablesTest, ColumnGrid) {
  TTableBuilder b;
  b.Row(0, {1440, 2882, 4320});
  b.Row(0, {1441, 2880, 4320});
  b.Build(doc);
  EXPECT_EQ(GetTableColumnGrid(doc, 0, nullptr, false),
            (std::vector<int32_t>{0, 1440, 1441, 2880, 2882, 4320}));
  // Within tolerance the earlier of two equally used positions stays.
  EXPECT_EQ(GetTableColumnGrid(doc, 0, nullptr, true), (std::vector<int32_t>{0, 1440, 2880, 4320}));

  // The more frequent one wins; 4 twips apart are two borders.
  TTableRow extra;
  extra.LeftEdge = 4;
  extra.CellCount = 1;
  extra.Cells[0].RightEdge = 2882;
  std::vector<TTableRow*> rows{doc.TableRows.GetAs<TTableRow>(0), doc.TableRows.GetAs<TTableRow>(1),
                               &extra};
  EXPECT_EQ(GetTableColumnGrid(doc, 0, &rows, true),
            (std::vector<int32_t>{0, 4, 1440, 2882, 4320}));
}

TEST_F(TablesTest, VerticallyMergedCells) {
  TTableBuilder b;
  TTableRow& top = b.Row(0, {1000, 2000});
  TTableRow& middle = b.Row(0, {1002, 2000}, {{""}});
  TTableRow& bottom = b.Row(0, {1000, 2000}, {{""}});
  b.Build(doc);
  top.Cells[0].MergeFirst = top.Cells[0].MergeMember = 1;
  middle.Cells[0].MergeMember = 1;
  bottom.Cells[0].MergeMember = 1;
  // Pars: 0 1 | 2 row end, 3 4 | 5, 6 7 | 8.
  EXPECT_FALSE(IsMergedContinuationCell(doc, 0));
  EXPECT_TRUE(IsMergedContinuationCell(doc, 3));
  EXPECT_TRUE(IsMergedContinuationCell(doc, 6));
  EXPECT_FALSE(IsMergedContinuationCell(doc, 7));
  EXPECT_EQ(GetMergeTopParagraph(doc, 6), 0);
  EXPECT_EQ(GetMergeTopParagraph(doc, 4), 4);  // not a continuation
  EXPECT_EQ(GetMergeContinuationCells(doc, 0), (std::vector<int32_t>{0, 0}));
  EXPECT_TRUE(GetMergeContinuationCells(doc, 1).empty());

  // A member with no first cell above: the table's first paragraph.
  top.Cells[0].MergeFirst = top.Cells[0].MergeMember = 0;
  EXPECT_EQ(GetMergeTopParagraph(doc, 6), 0);
  EXPECT_TRUE(GetMergeContinuationCells(doc, 0).empty());
}

TEST_F(TablesTest, CaretLeavesRowEndsAndContinuationCells) {
  TTableBuilder b;
  TTableRow& top = b.Row(0, {1000});
  TTableRow& next = b.Row(0, {1000}, {{""}});
  b.Text("after");
  b.Build(doc);
  top.Cells[0].MergeFirst = top.Cells[0].MergeMember = 1;
  next.Cells[0].MergeMember = 1;
  // From the first row end over the continuation cell and the last row end.
  MakeDocPos(1, 0, doc.Caret);
  EXPECT_FALSE(MoveCaretPastRowEnd(doc));
  EXPECT_EQ(doc.Caret.Par, 4);
  MoveCaretPastRowEnd(doc);  // not in a row end: stays
  EXPECT_EQ(doc.Caret.Par, 4);
}

class TPlacedCells : public TTableLayout {
 public:
  bool PlacedCellInfo(TDoc&, int32_t, bool& continuation, int32_t& mergeTop) override {
    continuation = true;
    mergeTop = 42;
    return true;
  }
};

TEST_F(TablesTest, LaidOutCellsAnswerUnlessTheFlagsSayOtherwise) {
  TTableBuilder b;
  b.Row(0, {1000});
  b.Build(doc);
  TPlacedCells placed;
  IDocLayout* previous = SetDocLayout(&placed);
  EXPECT_TRUE(IsMergedContinuationCell(doc, 0));
  EXPECT_EQ(GetMergeTopParagraph(doc, 0), 42);
  doc.SetFlag(dfNoCellContinuation, true);
  EXPECT_FALSE(IsMergedContinuationCell(doc, 0));
  doc.SetFlag(dfNoCellContinuation, false);
  doc.SetFlag(dfUndoRedoAll, true);
  EXPECT_FALSE(IsMergedContinuationCell(doc, 0));
  SetDocLayout(previous);
}

// ---- Fragments in table terms ----

class TableFragmentsTest : public TablesTest {
 protected:
  // "intro" 0; rows of three cells at 1..3 (end 4), 5..7 (end 8), 9..11 (end 12); "after" 13.
  void SetUp() override {
    TTableBuilder b;
    b.Text("intro");
    for (int i = 0; i < 3; ++i) b.Row(0, {1440, 2880, 4320});
    b.Text("after");
    b.Build(doc);
  }
  Q Split(const std::vector<TDocRange>& ranges) {
    TCompoundFragment f;
    f.SetCount(static_cast<int32_t>(ranges.size()));
    for (size_t i = 0; i < ranges.size(); ++i) f.Range(static_cast<int32_t>(i)) = ranges[i];
    TCompoundFragment* split = SplitFragmentByRows(doc, f);
    Q q = Ranges(*split);
    PutFragment(split);
    return q;
  }
};

TEST_F(TableFragmentsTest, SplitByRows) {
  struct Case {
    const char* name;
    std::vector<TDocRange> in;
    Q out;
  } cases[] = {
      {"last cell of a row to the first of the next",
       {R(3, 1, 5, 1)},
       {{3, 1, 3, 5}, {5, 0, 5, 1}}},
      {"only a row-end mark", {R(4, 0, 4, 1)}, {{4, 0, 4, 0}}},
      {"body text into a row", {R(0, 2, 6, 1)}, {{0, 2, 0, 6}, {1, 0, 3, 5}, {5, 0, 6, 1}}},
      {"inside one cell", {R(2, 1, 2, 3)}, {{2, 1, 2, 3}}},
      {"whole rows", {R(1, 0, 8, 1)}, {{1, 0, 3, 5}, {5, 0, 7, 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.in), c.out) << c.name;
}

TEST_F(TableFragmentsTest, SplitByCells) {
  TCompoundFragment f;
  f.SetCount(2);
  f.Range(0) = R(1, 1, 1, 2);
  f.Range(1) = R(1, 3, 2, 1);  // starts in the same cell: joined
  SplitFragmentByCells(doc, f);
  EXPECT_EQ(Ranges(f), (Q{{1, 0, 1, 5}, {2, 0, 2, 5}}));
}

TEST_F(TableFragmentsTest, ColumnCells) {
  AssignTableRowIndexes(doc, 1);
  const TDocRange table = R(1, 0, 12, 1);
  struct Case {
    const char* name;
    int32_t first, left, right, last;
    Q out;
  } cases[] = {
      {"second column", kMixed, 1440, 2880, 0, {{2, 0, 2, 5}, {6, 0, 6, 5}, {10, 0, 10, 5}}},
      {"within tolerance", kMixed, 1443, 2877, 0, {{2, 0, 2, 5}, {6, 0, 6, 5}, {10, 0, 10, 5}}},
      {"two columns of rows 1 and 2",
       1,
       0,
       2880,
       2,
       {{5, 0, 5, 5}, {6, 0, 6, 5}, {9, 0, 9, 5}, {10, 0, 10, 5}}},
      {"row ends", kMixed, 0x3FFFFFFF, 0x3FFFFFFF, 0, {{4, 0, 4, 1}, {8, 0, 8, 1}, {12, 0, 12, 1}}},
  };
  for (const Case& c : cases) {
    TCompoundFragment* f = GetColumnCellsFragment(doc, table, c.first, c.left, c.right, c.last);
    EXPECT_EQ(Ranges(*f), c.out) << c.name;
    PutFragment(f);
  }
  EXPECT_GT(standIns.Tables.Paginations, 0);
}

}  // namespace
}  // namespace qv
