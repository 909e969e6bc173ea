#include <gtest/gtest.h>

#include "document/layout/Boxes.h"
#include "LayoutFixture.h"

namespace qv::test {
namespace {

class BoxesTest : public LayoutTest {
 protected:
  BoxesTest() {
    TDocBuilder b;
    for (int i = 0; i < 6; ++i) b.Par("para " + std::to_string(i));
    b.Build(*doc_);
    for (int i = 0; i < 6; ++i) BuildLines(P(i), 0, 100000);
    page_ = GetPage(*doc_);
    page_->Rect = {0, 0, 12240, 15840};
  }
  ~BoxesTest() override {
    PutBox(page_);
    FreeBoxPools();
  }

  TBox* Add(TBox* parent, uint8_t kind, uint16_t flags, uint8_t area, TRect rect) {
    TBox* box = GetBox(parent, kind);
    box->Flags = flags;
    box->AreaKind = area;
    box->Rect = rect;
    parent->AddChild(box);
    return box;
  }
  static void Place(TBox* box, TLine* line) {
    line->Box = box;
    line->BoxIndex = box->Lines.Count();
    line->Top = box->UsedHeight;
    box->Lines.Add(line);
    box->UsedHeight += 240;
  }
  TLine* L(int32_t par) { return LineOf(P(par), 0); }

  TPage* page_ = nullptr;
};

TEST_F(BoxesTest, FirstAndLastLineByAreaSet) {
  TBox* header = Add(page_, bkBox, 0, akHeaderFooter, {0, 0, 9000, 720});
  TBox* column = Add(page_, bkBox, bfColumn, akNone, {0, 720, 9000, 14000});
  TBox* body = Add(column, bkBox, bfArea, akBody, {0, 0, 9000, 10000});
  TBox* flow = Add(body, bkBox, bfFlow, akBody, {0, 0, 9000, 0});
  TBox* notes = Add(column, bkBox, bfArea, akFootnotes, {0, 10000, 9000, 11000});
  TBox* noteFlow = Add(notes, bkBox, bfFlow, akFootnotes, {0, 0, 9000, 0});
  Place(header, L(0));
  Place(flow, L(1));
  Place(flow, L(2));
  Place(noteFlow, L(3));

  EXPECT_EQ(page_->FirstLine(0), L(0));
  EXPECT_EQ(page_->LastLine(0), L(3));
  EXPECT_EQ(page_->FirstLine(AreaBit(akBody)), L(1));
  EXPECT_EQ(page_->LastLine(AreaBit(akBody)), L(2));
  EXPECT_EQ(page_->FirstLine(AreaBit(akFootnotes)), L(3));
  // An empty set passes only boxes without an area kind.
  EXPECT_EQ(page_->CountLines(0), 0);
  EXPECT_EQ(page_->CountLines(AreaBit(akBody) | AreaBit(akHeaderFooter)), 3);
  // Line numbers count within the body or within the header/footer.
  EXPECT_EQ(page_->LineNumber(L(3)), 2);
  EXPECT_EQ(page_->LineNumber(L(0)), 0);
  EXPECT_TRUE(header->HasAncestor(page_));
  EXPECT_FALSE(flow->HasAncestor(flow));
  EXPECT_EQ(flow->FindColumnBox(), column);
  EXPECT_EQ(GetAreaBox(flow, akFootnotes), notes);
  TBox* endnotes = GetAreaBox(flow, akEndnotes);
  EXPECT_EQ(endnotes->Parent, column);
  EXPECT_EQ(endnotes->Flags, bfArea);
  EXPECT_EQ(endnotes->Width(), 9000);
}

TEST_F(BoxesTest, IsAtTop) {
  TBox* area1 = Add(page_, bkBox, bfSectionArea, akNone, {0, 0, 9000, 5000});
  TBox* col1 = Add(area1, bkBox, bfColumn, akNone, {0, 0, 9000, 5000});
  TBox* body1 = Add(col1, bkBox, bfArea, akBody, {0, 0, 9000, 5000});
  TBox* flow = Add(body1, bkBox, bfFlow, akBody, {0, 0, 9000, 0});
  EXPECT_TRUE(flow->IsAtTop());
  TBox* second = Add(body1, bkBox, bfFlow, akBody, {0, 0, 9000, 0});
  EXPECT_FALSE(second->IsAtTop());  // not the first child
  Place(flow, L(0));
  EXPECT_FALSE(flow->IsAtTop());
  TBox* area2 = Add(page_, bkBox, bfSectionArea, akNone, {0, 5000, 9000, 9000});
  TBox* col2 = Add(area2, bkBox, bfColumn, akNone, {0, 0, 9000, 4000});
  TBox* flow2 = Add(col2, bkBox, bfFlow, akBody, {0, 0, 9000, 0});
  EXPECT_FALSE(flow2->IsAtTop());  // a section area comes before
  // Outside any column: at the top when empty.
  TBox* loose = GetBox(nullptr, bkBox, doc_.get());
  EXPECT_TRUE(loose->IsAtTop());
  PutBox(loose);
}

TEST_F(BoxesTest, PoolsReuseAndReset) {
  const int32_t before = BoxPoolCount(bkCell);
  TBox* cell = GetBox(page_, bkCell);
  cell->Flags = bfCell;
  cell->MaxHeight = 10;
  cell->UsedHeight = 99;
  static_cast<TCellBox*>(cell)->CellIndex = 4;
  Place(cell, L(0));
  PutBox(cell);
  EXPECT_EQ(L(0)->Box, nullptr);  // the line forgets its box
  EXPECT_EQ(BoxPoolCount(bkCell), before + 1);
  EXPECT_EQ(BoxPoolCapacity(bkCell) >= 4096, true);
  TBox* again = GetBox(page_, bkCell);
  EXPECT_EQ(again, cell);
  EXPECT_EQ(again->Flags, 0);
  EXPECT_EQ(again->MaxHeight, kUnlimitedHeight);
  EXPECT_EQ(again->UsedHeight, 0);
  EXPECT_EQ(again->AreaKind, akNone);
  EXPECT_EQ(again->LineCount(), 0);
  EXPECT_EQ(static_cast<TCellBox*>(again)->CellIndex, -1);
  EXPECT_EQ(again->Page, page_);
  PutBox(again);
}

TEST_F(BoxesTest, RestoreAfterRowRemovesCellsAndLines) {
  TBox* column = Add(page_, bkBox, bfColumn, akNone, {0, 0, 9000, 14000});
  TBox* flow = Add(column, bkBox, bfFlow, akBody, {0, 0, 9000, 480});
  Place(flow, L(0));
  Place(flow, L(1));
  page_->NextFootnote = 3;
  TLayoutState* state = page_->PushLayoutState();
  // A table with one row of two cells is added, and a line more in the flow box.
  Place(flow, L(2));
  flow->Rect.Bottom = 720;
  TBox* table = Add(column, bkTable, bfTable, akBody, {0, 720, 9000, 1200});
  TBox* c1 = Add(table, bkCell, bfCell, akBody, {0, 0, 4500, 480});
  Add(table, bkCell, bfCell, akBody, {4500, 0, 9000, 480});
  Place(c1, L(3));
  page_->NextFootnote = 7;
  page_->PendingFootnotes->SetSingle(4, 0, 4, 3);
  const int32_t cells = BoxPoolCount(bkCell);

  page_->RestoreLayoutState();
  EXPECT_EQ(column->ChildCount(), 1);
  EXPECT_EQ(flow->LineCount(), 2);
  EXPECT_EQ(flow->Rect.Bottom, 480);
  EXPECT_EQ(flow->UsedHeight, 480);
  EXPECT_EQ(L(2)->Box, nullptr);
  EXPECT_EQ(L(3)->Box, nullptr);
  EXPECT_EQ(BoxPoolCount(bkCell), cells + 2);
  EXPECT_EQ(page_->NextFootnote, 3);
  EXPECT_TRUE(page_->PendingFootnotes->IsCaretOnly());
  // The record stays until dropped.
  EXPECT_EQ(page_->SavedStateCount(), 1);
  page_->DropLayoutState(state);
  EXPECT_EQ(page_->SavedStateCount(), 0);
  page_->DropTopLayoutState();  // nothing left: no effect
}

TEST_F(BoxesTest, ADroppedStateRecordServesTheNextPushAfresh) {
  TBox* column = Add(page_, bkBox, bfColumn, akNone, {0, 0, 9000, 14000});
  TBox* flow = Add(column, bkBox, bfFlow, akBody, {0, 0, 9000, 480});
  Place(flow, L(0));
  TLayoutState* kept = page_->PushLayoutState();
  TLayoutState* dropped = page_->PushLayoutState();
  page_->DropLayoutState(kept);  // not the top one
  page_->DropLayoutState(dropped);
  TBox* table = Add(column, bkTable, bfTable, akBody, {0, 480, 9000, 960});
  Place(flow, L(1));
  page_->PushLayoutState();
  Place(flow, L(2));
  TBox* later = Add(column, bkBox, bfFlow, akBody, {0, 960, 9000, 1200});
  page_->RestoreLayoutState();
  // The state of the latest push, not of the records it reused.
  EXPECT_EQ(flow->LineCount(), 2);
  EXPECT_EQ(flow->UsedHeight, 480);
  ASSERT_EQ(column->ChildCount(), 2);
  EXPECT_EQ(column->Child(1), table);
  EXPECT_NE(column->LastChild(), later);
  page_->DropTopLayoutState();
  EXPECT_EQ(page_->SavedStateCount(), 0);
}

TEST_F(BoxesTest, GrowthStopsAtMaximumHeight) {
  TBox* column = Add(page_, bkBox, bfColumn, akNone, {0, 0, 9000, 14000});
  column->MaxHeight = 14000;
  TBox* box = Add(column, bkBox, bfFlow, akBody, {0, 0, 9000, 900});
  box->MaxHeight = 1000;
  int32_t granted = 0;
  EXPECT_TRUE(TryGrowBox(column, box, 100, false, granted));
  EXPECT_EQ(granted, 100);
  EXPECT_EQ(box->Height(), 1000);
  EXPECT_FALSE(TryGrowBox(column, box, 50, false, granted));
  EXPECT_FALSE(TryGrowBox(column, box, 50, true, granted));  // already at the maximum
  EXPECT_EQ(box->Height(), 1000);
  box->Rect.Bottom = 950;
  EXPECT_TRUE(TryGrowBox(column, box, 200, true, granted));
  EXPECT_EQ(granted, 50);
  EXPECT_EQ(box->Height(), 1000);
  // A column of fixed size on a page cannot grow: the box gets only the room left.
  TBox* other = Add(column, bkBox, bfFlow, akBody, {0, 1000, 9000, 13900});
  EXPECT_FALSE(TryGrowBox(column, other, 200, false, granted));
  EXPECT_TRUE(TryGrowBox(column, other, 200, true, granted));
  EXPECT_EQ(granted, 100);
  // Flag 5 forces every growth.
  doc_->PushFlagOn(dfRowGrows);
  EXPECT_TRUE(TryGrowBox(column, other, 200, false, granted));
  EXPECT_EQ(granted, 0);
  doc_->PopFlag();
}

TEST_F(BoxesTest, ExactRowHeightGrowsOnce) {
  TTableRow row;
  row.Height = -720;
  row.CellCount = 1;
  row.Cells[0].RightEdge = 3000;
  TBox* column = Add(page_, bkBox, bfColumn, akNone, {0, 0, 9000, 14000});
  TBox* table = Add(column, bkTable, bfTable, akBody, {0, 0, 9000, 0});
  auto* cell = static_cast<TCellBox*>(Add(table, bkCell, bfCell, akBody, {0, 0, 3000, 0}));
  cell->Row = &row;
  cell->CellIndex = 0;
  cell->Cell = &row.Cells[0];
  TBox* flow = Add(cell, bkBox, bfFlow, akBody, {0, 0, 3000, 0});
  int32_t granted = 0;
  EXPECT_TRUE(TryGrowBox(cell, flow, 240, false, granted));
  EXPECT_EQ(cell->Height(), 720);
  EXPECT_TRUE(TryGrowBox(cell, flow, 240, false, granted));
  EXPECT_TRUE(TryGrowBox(cell, flow, 480, false, granted));
  EXPECT_EQ(cell->Height(), 720);  // exact: no further
  EXPECT_EQ(table->Height(), 720);
  int32_t left = 0, right = 0;
  CellGridPoint(cell, left, right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 3000);
  cell->CellIndex = -1;
  CellGridPoint(cell, left, right);
  EXPECT_EQ(left, kNoCellBound);
  EXPECT_EQ(right, kNoCellBound);
}

TEST_F(BoxesTest, AlignChildren) {
  TBox* box = Add(page_, bkBox, 0, akNone, {0, 0, 1000, 1000});
  box->Margins = {0, 100, 0, 100};
  TBox* a = Add(box, bkBox, 0, akNone, {0, 0, 1000, 200});
  TBox* b = Add(box, bkBox, 0, akNone, {0, 0, 1000, 200});
  AlignChildrenTop(box);
  EXPECT_EQ(a->Rect.Top, 100);
  EXPECT_EQ(b->Rect.Top, 300);
  AlignChildrenMiddle(box);
  EXPECT_EQ(a->Rect.Top, 300);
  EXPECT_EQ(b->Rect.Bottom, 700);
  AlignChildrenBottom(box);
  EXPECT_EQ(b->Rect.Bottom, 900);
  EXPECT_EQ(a->Rect.Top, 500);
}

TEST_F(BoxesTest, HitTestPicksContainingThenNearest) {
  // Pixel rectangles are set by hand (page-relative: the boxes sit directly on the page).
  auto pix = [&](TBox* parent, TRect r, bool lines) {
    TBox* box = Add(parent, bkBox, 0, akNone, {});
    box->PixelRect = r;
    if (lines) box->Lines.Add(L(0));
    return box;
  };
  TBox* outer = pix(page_, {0, 0, 200, 200}, false);
  TBox* inner = pix(outer, {10, 10, 60, 60}, true);      // at 10..60 on the page
  TBox* right = pix(outer, {100, 10, 150, 60}, true);    // at 100..150
  TBox* other = pix(page_, {300, 0, 400, 100}, true);    // outside outer
  struct Case {
    int32_t x, y;
    TBox* want;
  } cases[] = {
      {20, 20, inner},   // contained
      {120, 20, right},  // contained
      {70, 20, inner},   // between: dx 11 to inner vs 30 to right, same nearest ancestor
      {80, 20, right},   // dx 21 vs 20
      {75, 20, right},   // dx 16 vs 25 ... nearer to inner? see below
      {350, 50, other},
      {250, 50, other},  // outside every box: dx 191, 101 and 50
  };
  // At x = 75: inner's dx = 75 - 60 + 1 = 16, right's dx = 100 - 75 = 25: inner wins.
  cases[4].want = inner;
  for (const Case& c : cases) {
    EXPECT_EQ(HitTestBox(page_, c.x, c.y, nullptr, false), c.want) << c.x << "," << c.y;
  }
  // Ties go to the later box: x = 80 is 21 from inner and 20 from right; x = 80.5 cannot be
  // asked, so make the distances equal by moving right one pixel.
  right->PixelRect = {101, 10, 151, 60};
  EXPECT_EQ(HitTestBox(page_, 80, 20, nullptr, false), right);  // 21 and 21: the later
  // A deeper nearest-containing ancestor wins over a nearer box elsewhere.
  TBox* sub = pix(outer, {160, 150, 190, 190}, false);
  TBox* deep = pix(sub, {0, 0, 5, 5}, true);  // page 160..165, 150..155
  EXPECT_EQ(HitTestBox(page_, 185, 185, nullptr, false), deep);
  // Any box when asked: a box without lines is found.
  TBox* empty = pix(page_, {500, 0, 600, 100}, false);
  EXPECT_EQ(HitTestBox(page_, 550, 50, nullptr, true), empty);
  EXPECT_NE(HitTestBox(page_, 550, 50, nullptr, false), empty);
  // A set skips boxes of other area kinds.
  inner->AreaKind = akFootnotes;
  const TAreaSet body = AreaBit(akBody);
  EXPECT_NE(HitTestBox(page_, 20, 20, &body, false), inner);
}

TEST_F(BoxesTest, CellShadingLightenedInInactivePart) {
  TTableRow row;
  row.CellCount = 1;
  row.Cells[0].BackColor = 0x000000;
  auto* cell = static_cast<TCellBox*>(Add(page_, bkCell, bfCell, akBody, {0, 0, 100, 100}));
  TBox* flow = Add(cell, bkBox, bfFlow, akBody, {0, 0, 100, 100});
  EXPECT_EQ(flow->CellShadingColor(), static_cast<TColorRef>(kAutoColor));  // no cell index
  cell->CellIndex = 0;
  cell->Cell = &row.Cells[0];
  cell->Row = &row;
  EXPECT_EQ(flow->CellShadingColor(), 0u);
  row.Cells[0].BackColor = kAutoColor;
  EXPECT_EQ(flow->CellShadingColor(), static_cast<TColorRef>(kAutoColor));
}

TEST_F(BoxesTest, DumpIsDeterministic) {
  TBox* column = Add(page_, bkBox, bfColumn, akNone, {0, 0, 9000, 14000});
  TBox* flow = Add(column, bkBox, bfFlow, akBody, {0, 0, 9000, 240});
  Place(flow, L(0));
  EXPECT_EQ(DumpBoxTree(*page_), DumpBoxTree(*page_));
  EXPECT_NE(DumpBoxTree(*page_).find("box flags=0008 area=0 rect=0,0,9000,240"), std::string::npos)
      << DumpBoxTree(*page_);
}

}  // namespace
}  // namespace qv::test
