#include <gtest/gtest.h>

#include <cstdlib>

#include "PagedLayout.h"
#include "document/layout/TableLayout.h"
#include "document/structure/Tables.h"

namespace qv::test {
namespace {

// Lines of the fake font are 240 twips high.
class TableLayoutTest : public PagedLayoutTest {
 protected:
  // The cell boxes of the page's first table box (row-end boxes and continuation parts
  // included), in order.
  std::vector<TCellBox*> Cells(int32_t page) {
    std::vector<TCellBox*> out;
    const TTableBox* table = Table(page);
    for (int32_t i = 0; table && i < table->ChildCount(); ++i)
      out.push_back(static_cast<TCellBox*>(table->Child(i)));
    return out;
  }
  TTableBox* Table(int32_t page) {
    TBox* column = PageAt(page)->Child(0)->Child(0);  // the body area
    for (int32_t i = 0; i < column->ChildCount(); ++i)
      if (column->Child(i)->Kind == bkTable) return static_cast<TTableBox*>(column->Child(i));
    return nullptr;
  }
  // Lines of the paragraph placed on the page.
  int32_t LinesOn(int32_t page, int32_t par) {
    int32_t n = 0;
    for (const TLine* line : PageAt(page)->CollectLines(0xFFFFFFFFu)) n += line->Par->Index == par;
    return n;
  }
  // Every line of the main text is placed exactly once over the pages.
  void ExpectEveryLineOnce() {
    for (int32_t p = 0; p <= doc_->MainLastParagraph(); ++p) {
      int32_t n = 0;
      for (int32_t page = 0; page < doc_->Pages.Count(); ++page) n += LinesOn(page, p);
      EXPECT_EQ(n, P(p).LineCount()) << "paragraph " << p;
    }
  }
};

TEST_F(TableLayoutTest, SharedEdgesTakeTheLargerWidth) {
  TDocBuilder b;
  TTableRow& top = b.Row(0, {3000, 6000});
  TTableRow& bottom = b.Row(0, {3000, 6000});
  b.Build(*doc_);
  RowBorders(top, 10);
  RowBorders(bottom, 10);
  top.Cells[0].Borders[bsRight].Width = 15;
  top.Cells[1].Borders[bsLeft].Width = 30;
  top.Cells[1].Borders[bsBottom].Width = 40;
  bottom.Cells[0].Borders[bsLeft].Style = kBorderNone;  // counts as 0 at its edge
  std::vector<TTableRow*> rows{&top, &bottom};
  ResolveTableBorders(*doc_, rows, 9000);
  EXPECT_EQ(top.Cells[0].Borders[bsRight].ResolvedWidth, 30);
  EXPECT_EQ(top.Cells[1].Borders[bsLeft].ResolvedWidth, 30);
  EXPECT_EQ(bottom.Cells[0].Borders[bsRight].ResolvedWidth, 30);  // the same position
  EXPECT_EQ(bottom.Cells[0].Borders[bsLeft].ResolvedWidth, 10);   // the row above's width
  EXPECT_EQ(bottom.Cells[0].Borders[bsLeft].OwnWidth, 0);
  EXPECT_EQ(top.Cells[0].Borders[bsBottom].ResolvedWidth, 40);  // the largest across the edge
  EXPECT_EQ(bottom.Cells[1].Borders[bsTop].ResolvedWidth, 40);
  EXPECT_EQ(top.Cells[0].Borders[bsTop].ResolvedWidth, 10);

  // Unchanged rows, links and width keep what was resolved; a changed mark resolves again.
  top.Cells[1].Borders[bsLeft].Width = 60;
  ResolveTableBorders(*doc_, rows, 9000);
  EXPECT_EQ(top.Cells[0].Borders[bsRight].ResolvedWidth, 30);
  top.Changed = 1;
  ResolveTableBorders(*doc_, rows, 9000);
  EXPECT_EQ(top.Cells[0].Borders[bsRight].ResolvedWidth, 60);
  EXPECT_EQ(top.Changed, 0);
  // So does a new neighbour.
  top.Cells[1].Borders[bsLeft].Width = 20;
  std::vector<TTableRow*> alone{&top};
  ResolveTableBorders(*doc_, alone, 9000);
  EXPECT_EQ(top.Cells[0].Borders[bsRight].ResolvedWidth, 20);
  EXPECT_EQ(top.NextRow, 0u);
}

TEST_F(TableLayoutTest, MergedCellsShowNoInnerEdges) {
  TDocBuilder b;
  RowBorders(MergeCell(b.Row(0, {3000, 6000}), 0, true), 10);
  RowBorders(MergeCell(b.Row(0, {3000, 6000}, {{""}, {}}), 0, false), 10);
  RowBorders(MergeCell(b.Row(0, {3000, 6000}, {{""}, {}}), 0, false), 10);
  b.Build(*doc_);
  std::vector<TTableRow*> rows;
  TDocRange table;
  GetTableRows(*doc_, 0, rows, table);
  rows[0]->Cells[0].Borders[bsBottom].Width = 50;
  ResolveTableBorders(*doc_, rows, 9000);
  EXPECT_EQ(rows[1]->Cells[0].Borders[bsTop].OwnWidth, 0);
  EXPECT_EQ(rows[1]->Cells[0].Borders[bsBottom].OwnWidth, 0);
  EXPECT_EQ(rows[2]->Cells[0].Borders[bsBottom].OwnWidth, 50);  // the group's bottom
  EXPECT_EQ(rows[2]->Cells[1].Borders[bsBottom].ResolvedWidth, 50);
}

TEST_F(TableLayoutTest, PlacesTableByRowAlignment) {
  struct Case {
    int32_t alignment, left, right;
    uint8_t view;
    int32_t firstCellLeft;
  } cases[] = {
      {1, 0, 4000, vmPrintLayout, 2500},   // centred in 9000
      {2, 0, 4000, vmPrintLayout, 5000},   // right
      {0, -500, 4000, vmPrintLayout, -500},  // left: stays in Print Layout
      {0, -500, 4000, vmDraft, 0},         // the draft views move it into view
  };
  for (const Case& c : cases) {
    ReleasePages();
    doc_ = std::make_unique<TDoc>(true);
    doc_->ViewMode = c.view;
    TDocBuilder b;
    b.Row(c.left, {c.left + 2000, c.right}).RowAlignment = c.alignment;
    b.Par("after");
    b.Build(*doc_);
    LayPages(5000, Main());
    const std::vector<TCellBox*> cells = Cells(0);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0]->Rect.Left, c.firstCellLeft) << c.alignment << " " << int(c.view);
    EXPECT_EQ(cells[1]->Rect.Right - cells[0]->Rect.Left, c.right - c.left);
    EXPECT_EQ(Table(0)->Bounds.Left, c.firstCellLeft);
    EXPECT_EQ(Table(0)->Bounds.Right, c.firstCellLeft + c.right - c.left);
  }
}

TEST_F(TableLayoutTest, RowsSplitOrMoveWhole) {
  struct Case {
    const char* name;
    bool keepTogether, merged;
    uint8_t view;
    int32_t linesOnFirstPage;  // of the tall cell's four
  } cases[] = {
      {"plain row splits", false, false, vmPrintLayout, 2},
      {"no-split row moves whole", true, false, vmPrintLayout, 0},
      {"a merged cell lets it split", true, true, vmPrintLayout, 2},
      {"draft never splits", false, false, vmDraft, 0},
  };
  for (const Case& c : cases) {
    ReleasePages();
    doc_ = std::make_unique<TDoc>(true);
    doc_->ViewMode = c.view;
    TDocBuilder b;
    b.Par("before");
    b.Row(0, {3000, 6000});
    TTableRow& tall = b.Row(0, {3000, 6000}, {{"a", "b", "c", "d"}, {"x"}});
    tall.KeepTogether = c.keepTogether ? 1 : 0;
    if (c.merged) {
      MergeCell(tall, 1, true);
      MergeCell(b.Row(0, {3000, 6000}, {{"y"}, {""}}), 1, false);
    }
    b.Par("after");
    b.Build(*doc_);
    const int32_t tallFirst = 4;  // paragraphs: before, r0c0, r0c1, row end, a ...
    LayPages(240 * 4, Main());
    int32_t first = 0;
    for (int32_t p = tallFirst; p < tallFirst + 4; ++p) first += LinesOn(0, p);
    EXPECT_EQ(first, c.linesOnFirstPage) << c.name;
    ExpectEveryLineOnce();
    for (int32_t page = 0; page < doc_->Pages.Count(); ++page)
      EXPECT_EQ(PageAt(page)->SavedStateCount(), 0) << c.name;
  }
}

TEST_F(TableLayoutTest, TallRowAtTopIsForcedIn) {
  TDocBuilder b;
  b.Row(0, {3000}, {{"a", "b", "c", "d", "e", "f"}}).KeepTogether = 1;
  b.Build(*doc_);
  const std::string dump = LayPages(240 * 4, Main());
  EXPECT_EQ(LinesOn(0, 0) + LinesOn(0, 1) + LinesOn(0, 2) + LinesOn(0, 3), 4) << dump;
  ExpectEveryLineOnce();
  EXPECT_EQ(doc_->Pages.Count(), 2);
}

TEST_F(TableLayoutTest, ThreeRowMergeContinuesOnNextPage) {
  TDocBuilder b;
  b.Par("before");
  MergeCell(b.Row(0, {3000, 6000}, {{"a", "b", "c", "d", "e"}, {"x"}}), 0, true);
  MergeCell(b.Row(0, {3000, 6000}, {{""}, {"y"}}), 0, false);
  MergeCell(b.Row(0, {3000, 6000}, {{""}, {"z"}}), 0, false);
  b.Row(0, {3000, 6000});
  b.Par("after");
  b.Build(*doc_);
  const std::string dump = LayPages(1000, Main());
  ASSERT_EQ(doc_->Pages.Count(), 2) << dump;

  // Page 0: the merged cell's box spans the three rows; the later rows' own cell paragraphs
  // (8 and 11) are continuation parts.
  std::vector<TCellBox*> first = Cells(0);
  TCellBox* merged = first[0];
  EXPECT_EQ(merged->MergeEnd, 2);
  EXPECT_EQ(merged->CellRange.Start.Par, 1);
  int32_t parts = 0;
  for (const TCellBox* c : first)
    if (c->Is(bfMergeContinuation)) {
      ++parts;
      EXPECT_TRUE(c->CellRange.Start.Par == 8 || c->CellRange.Start.Par == 11);
    }
  EXPECT_EQ(parts, 2);
  EXPECT_EQ(LinesOn(0, 3), 1);  // "c" fits, "d" does not
  EXPECT_EQ(LinesOn(0, 4), 0);

  // Page 1: the merged text goes on in a cell box of its own, not a first part.
  std::vector<TCellBox*> second = Cells(1);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second[0]->CellRange.Start.Par, 1);
  EXPECT_FALSE(second[0]->Is(bfCellFirstPart));
  EXPECT_EQ(LinesOn(1, 4) + LinesOn(1, 5), 2);
  EXPECT_TRUE(Table(1)->Is(bfTableEnd));
  EXPECT_FALSE(Table(1)->Is(bfTableStart));
  ExpectEveryLineOnce();

  // The merge queries answer from the boxes: a changed record does not change the answer
  // until flag 42 turns the boxes off.
  struct TBoxAnswers : TFakeLayout {
    bool PlacedCellInfo(TDoc& doc, int32_t par, bool& continuation, int32_t& top) override {
      return qv::PlacedCellInfo(doc, par, continuation, top);
    }
  } answers;
  IDocLayout* previous = SetDocLayout(&answers);
  std::vector<TTableRow*> rows;
  TDocRange table;
  GetTableRows(*doc_, 1, rows, table);
  rows[1]->Cells[0].MergeMember = 0;
  EXPECT_TRUE(IsMergedContinuationCell(*doc_, 8));
  EXPECT_EQ(GetMergeTopParagraph(*doc_, 8), 1);
  EXPECT_FALSE(IsMergedContinuationCell(*doc_, 9));
  doc_->PushFlagOn(dfUndoRedoAll);
  EXPECT_FALSE(IsMergedContinuationCell(*doc_, 8));
  doc_->PopFlag();
  SetDocLayout(previous);
}

TEST_F(TableLayoutTest, ContinuedTableStartsBelowHeaderRows) {
  TDocBuilder b;
  RowBorders(b.Row(0, {3000, 6000}, {{"h"}, {"h"}}), 20).HeaderRow = 1;
  for (int i = 0; i < 5; ++i) RowBorders(b.Row(0, {3000, 6000}), 20);
  b.Par("after");
  b.Build(*doc_);
  LayPages(1000, Main());
  ASSERT_GE(doc_->Pages.Count(), 2);
  const TTableBox* first = Table(0);
  const TTableBox* next = Table(1);
  EXPECT_EQ(first->HeaderRows, 1);
  EXPECT_EQ(first->LastHeaderPar, 2);
  // The header row: half the top border, 240 of text, half the bottom border, 10 + 10 of
  // cell margins from the borders.
  EXPECT_EQ(first->HeaderHeight, Cells(0)[0]->Rect.Bottom);
  EXPECT_GT(first->HeaderHeight, 240);
  EXPECT_EQ(next->HeaderRows, 1);
  EXPECT_EQ(next->HeaderHeight, first->HeaderHeight);
  EXPECT_EQ(Cells(1)[0]->Rect.Top, first->HeaderHeight);
  ExpectEveryLineOnce();
}

TEST_F(TableLayoutTest, ExactRowHeightHoldsAcrossCells) {
  TDocBuilder b;
  b.Row(0, {3000, 6000}, {{"a", "b", "c"}, {"x"}}).Height = -720;
  b.Row(0, {3000, 6000}).Height = 600;
  b.Build(*doc_);
  LayPages(5000, Main());
  const std::vector<TCellBox*> cells = Cells(0);
  EXPECT_EQ(cells[0]->Height(), 720);
  EXPECT_EQ(cells[1]->Height(), 720);
  EXPECT_EQ(cells[3]->Rect.Top, 720);
  EXPECT_EQ(cells[3]->Height(), 600);  // at least 600
}

TEST_F(TableLayoutTest, PageBreakBeforeInARowEndsThePage) {
  TDocBuilder b;
  b.Par("before");
  b.Row(0, {3000, 6000});
  b.Build(*doc_);
  P(1).Format[paPageBreakBefore] = 1;
  TDocRange range = Main();
  TBox* first = NewColumn(5000);
  const uint8_t r = LayoutRangeIntoBox(first, range);
  EXPECT_EQ(r, lrNotFinished | lrPageEnd);
  EXPECT_EQ(range.Start.Par, 1);
  EXPECT_EQ(Table(0), nullptr);
  // On the next page the row is the page's first body text: the attribute is satisfied.
  TBox* next = NewColumn(5000);
  EXPECT_EQ(LayoutRangeIntoBox(next, range), lrFinished);
  ExpectEveryLineOnce();
}

// Random tables (cells of one to five lines, vertical merges, no-split, header and exact
// rows) after a paragraph that may keep with them and may have a footnote, laid into columns of random height in both view kinds: layout
// ends, every line is placed exactly once and no saved state is left behind.
// QV_RANDOM_SEED and QV_RANDOM_TABLES change the run.
TEST_F(TableLayoutTest, RandomTablesPlaceEveryLineOnce) {
  const char* seedText = std::getenv("QV_RANDOM_SEED");
  const char* countText = std::getenv("QV_RANDOM_TABLES");
  uint32_t seed = seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 2718u;
  const int32_t count = countText ? std::atoi(countText) : 60;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int32_t round = 0; round < count; ++round) {
    const uint32_t start = seed;
    ReleasePages();
    doc_ = std::make_unique<TDoc>(true);
    doc_->ViewMode = next(4) == 0 ? vmDraft : vmPrintLayout;
    TDocBuilder b;
    TParBuilder& lead = b.Par().Text("start");
    if (next(2) == 0) b.Note(lead, "a note of the first paragraph");
    lead.Para(paKeepNext, next(3) == 0 ? 1 : 0).End();
    const int32_t rowsWanted = 1 + static_cast<int32_t>(next(6));
    const int32_t cells = 1 + static_cast<int32_t>(next(3));
    std::vector<int32_t> rights;
    for (int32_t c = 0; c < cells; ++c) rights.push_back(2000 * (c + 1));
    std::vector<int32_t> mergeLeft(static_cast<size_t>(cells), 0);  // rows a merge still covers
    for (int32_t r = 0; r < rowsWanted; ++r) {
      std::vector<std::vector<std::string>> texts;
      std::vector<int32_t> merge(static_cast<size_t>(cells), 0);  // 0 none, 1 first, 2 continuation
      for (int32_t c = 0; c < cells; ++c) {
        auto& left = mergeLeft[static_cast<size_t>(c)];
        if (left > 0) {
          --left;
          merge[static_cast<size_t>(c)] = 2;
          texts.push_back({""});
          continue;
        }
        if (r + 1 < rowsWanted && next(4) == 0) {
          merge[static_cast<size_t>(c)] = 1;
          left = 1 + static_cast<int32_t>(next(static_cast<uint32_t>(rowsWanted - r - 1)));
        }
        std::vector<std::string> lines;
        for (uint32_t k = 0, n = 1 + next(5); k < n; ++k) lines.push_back("l" + std::to_string(k));
        texts.push_back(lines);
      }
      TTableRow& row = RowBorders(b.Row(0, rights, texts), static_cast<int32_t>(next(3)) * 10);
      for (int32_t c = 0; c < cells; ++c)
        if (merge[static_cast<size_t>(c)]) MergeCell(row, c, merge[static_cast<size_t>(c)] == 1);
      row.KeepTogether = next(3) == 0;
      row.HeaderRow = r == 0 && next(3) == 0;
      if (next(6) == 0) row.Height = -240 * static_cast<int32_t>(1 + next(3));
    }
    b.Par("end");
    b.Build(*doc_);
    // A tall header row repeated on every page leaves room for a line a page: slow, but on.
    const std::string dump = LayPages(240 * static_cast<int32_t>(2 + next(6)), Main(), 100);
    const std::string where = "seed " + std::to_string(start) + "\n" + dump;
    ASSERT_LT(doc_->Pages.Count(), 100) << where;
    for (int32_t p = 0; p <= doc_->MainLastParagraph(); ++p) {
      int32_t n = 0;
      for (int32_t page = 0; page < doc_->Pages.Count(); ++page) n += LinesOn(page, p);
      ASSERT_EQ(n, P(p).LineCount()) << "paragraph " << p << ", " << where;
    }
    // Note texts wait on the last page's pending list when the text ends before them.
    for (int32_t p = doc_->MainLastParagraph() + 1; p < doc_->ParCount(); ++p) {
      int32_t n = 0;
      for (int32_t page = 0; page < doc_->Pages.Count(); ++page) n += LinesOn(page, p);
      ASSERT_LE(n, P(p).LineCount()) << "note paragraph " << p << ", " << where;
    }
    for (int32_t page = 0; page < doc_->Pages.Count(); ++page)
      ASSERT_EQ(PageAt(page)->SavedStateCount(), 0) << where;
  }
}

TEST_F(TableLayoutTest, DamagedTablesStillLayOutEveryParagraph) {
  struct Case {
    const char* name;
    void (*Make)(TDocBuilder&);
  } cases[] = {
      {"row without cells",
       [](TDocBuilder& b) {
         b.Row(0, {3000});
         b.Row(0, {});
         b.Row(0, {3000});
       }},
      {"cells after the last row end",
       [](TDocBuilder& b) {
         b.Row(0, {3000});
         b.Par("stray").Format[paTableNesting] = 1;
       }},
      {"row end without a row",
       [](TDocBuilder& b) {
         b.Row(0, {3000});
         TParBuilder& cell = b.Par().Text("cell");
         cell.Tag(tcCellEnd, 0, pcCellEnd);
         cell.Format[paTableNesting] = 1;
         TParBuilder& end = b.Par();
         end.Tag(tcRowEnd, 0x7FFFFFF0u, pcRowEnd);
         end.Format[paTableNesting] = 1;
       }},
      {"more cells than the row names",
       [](TDocBuilder& b) { b.Row(0, {3000, 6000}).CellCount = 1; }},
  };
  for (const Case& c : cases) {
    ReleasePages();
    doc_ = std::make_unique<TDoc>(true);
    TDocBuilder b;
    b.Par("before");
    c.Make(b);
    b.Par("after");
    b.Build(*doc_);
    const std::string dump = LayPages(2400, Main());
    EXPECT_EQ(doc_->Pages.Count(), 1) << c.name << "\n" << dump;
    EXPECT_EQ(LinesOn(0, doc_->MainLastParagraph()), 1) << c.name << "\n" << dump;
  }
}

}  // namespace
}  // namespace qv::test
