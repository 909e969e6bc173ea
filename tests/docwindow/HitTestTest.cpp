// What lies under a window point: pages and the band above them, positions in print layout
// and the draft views, header/footer editing, and cell borders.
#include <gtest/gtest.h>

#include "DocWindowFixture.h"
#include "document/layout/Boxes.h"

namespace qv::test {
namespace {

class HitTestTest : public DocWindowTest {
 protected:
  // A document shown in a window of 400 x 600 pixels.
  TDocForm& Shown(TDoc& doc) {
    TDocForm& form = FormOf(doc);
    SizeClient(form, 400, 600);
    ArrangePages(doc);
    return form;
  }
  // The window point of a document point.
  TPoint At(TDocForm& form, int32_t x, int32_t y) { return form.DocToViewPoint({x, y}); }
  THitTest Hit(TDocForm& form, TPoint window) {
    THitTest r;
    form.HitTest(window.X, window.Y, r);
    return r;
  }
};

TEST_F(HitTestTest, PagesGapsAndTheBandAbovePages) {
  TDoc& doc = NewDoc();
  std::vector<std::string> texts(30, "line of text");
  Build(doc, texts);
  TDocForm& form = Shown(doc);
  ASSERT_GE(LaidOutPages(doc), 2);
  const TRect one = PageAt(doc, 0)->PixelRect;
  const TRect two = PageAt(doc, 1)->PixelRect;
  ASSERT_GT(two.Top, one.Bottom + 6);
  // On the first line of the first page: its first paragraph.
  const TLine* first = LineOf(*doc.Par(0), 0);
  const TPoint origin = BoxOrigin(first->Box);
  const THitTest text = Hit(form, At(form, origin.X + first->Box->PixelMargins.Left + 12,
                                     origin.Y + first->Box->PixelMargins.Top + 4));
  EXPECT_TRUE(text.HasPosition());
  EXPECT_EQ(text.Pos.Par, 0);
  EXPECT_EQ(text.PageIndex, 0);
  EXPECT_TRUE(text.WithinLine);
  // The gap between the pages: nothing, except the 5-pixel band above the lower page.
  const THitTest gap = Hit(form, At(form, two.Left + 20, one.Bottom + 1));
  EXPECT_FALSE(gap.HasPosition());
  EXPECT_FALSE(gap.AbovePage);
  EXPECT_EQ(gap.Box, nullptr);
  const THitTest band = Hit(form, At(form, two.Left + 20, two.Top - 3));
  EXPECT_TRUE(band.AbovePage);
  EXPECT_EQ(band.PageIndex, 1);
  EXPECT_FALSE(band.HasPosition());
  // Far outside every page: the cleared record.
  const THitTest outside = Hit(form, At(form, one.Right + 300, one.Top + 20));
  EXPECT_FALSE(outside.HasPosition());
  EXPECT_EQ(outside.PageIndex, -1);
}

TEST_F(HitTestTest, DraftViewsFindTheLineEndRightOfTheText) {
  TDoc& doc = NewDoc();
  Build(doc, {"short", "second"});
  doc.SetViewMode(vmDraft);
  TDocForm& form = Shown(doc);
  PaginateAll(doc);
  ArrangePages(doc);
  const TLine* line = LineOf(*doc.Par(0), 0);
  ASSERT_NE(line, nullptr);
  const TPoint origin = BoxOrigin(line->Box);
  const int32_t y = origin.Y + line->Box->PixelMargins.Top + doc.TwipsToPixelsY(line->Top) + 3;
  const THitTest r = Hit(form, {form.ViewRect().Right - 2, At(form, 0, y).Y});
  ASSERT_TRUE(r.HasPosition());
  EXPECT_EQ(r.Pos.Par, 0);
  EXPECT_EQ(r.Pos.Offset, 5);  // after "short", before the mark
  EXPECT_FALSE(r.InSelectionBar);
}

TEST_F(HitTestTest, WhileAHeaderIsEditedTheMainTextGivesNoTextBox) {
  TDoc& doc = NewDoc();
  Build(doc, {"body text"});
  TDocForm& form = Shown(doc);
  const TLine* line = LineOf(*doc.Par(0), 0);
  const TPoint origin = BoxOrigin(line->Box);
  const TPoint on = At(form, origin.X + line->Box->PixelMargins.Left + 10, origin.Y + line->Box->PixelMargins.Top + 4);
  EXPECT_NE(Hit(form, on).TextBox, nullptr);
  doc.EditedHeaderFooter = 1;  // some header is being edited
  const THitTest r = Hit(form, on);
  EXPECT_NE(r.Box, nullptr);
  EXPECT_EQ(r.TextBox, nullptr);
  EXPECT_FALSE(r.HasPosition());
  doc.EditedHeaderFooter = 0;
}

TEST_F(HitTestTest, CellBordersNearTheEdgeBetweenTwoCells) {
  TDoc& doc = NewDoc();
  BuildWith(doc, [](TDocBuilder& b) {
    b.Par("before");
    b.Row(0, {1200, 2400});
    b.Par("after");
  });
  TDocForm& form = Shown(doc);
  const TPage* page = PageAt(doc, 0);
  // The first row's two cell boxes.
  std::vector<TCellBox*> cells;
  std::function<void(TBox*)> collect = [&](TBox* box) {
    if (box->Kind == bkCell && box->IsPlainCell()) cells.push_back(static_cast<TCellBox*>(box));
    for (int32_t i = 0; i < box->ChildCount(); ++i) collect(box->Child(i));
  };
  collect(const_cast<TPage*>(page));
  ASSERT_EQ(cells.size(), 2u);
  const TPoint a = BoxOrigin(cells[0]);
  const int32_t right = a.X + cells[0]->PixelRect.Width();
  const int32_t y = a.Y + cells[0]->PixelRect.Height() / 2;
  const THitTest near = Hit(form, At(form, right - 1, y));
  EXPECT_EQ(near.CellBorder, cbRight);
  EXPECT_EQ(near.BorderCell, cells[0]);
  const THitTest next = Hit(form, At(form, right + 2, y));
  EXPECT_EQ(next.CellBorder, cbLeft);
  EXPECT_EQ(next.BorderCell, cells[1]);
  // Inside the cell, away from its edges: no border; the hovered cell is kept for action 70.
  const THitTest inside = Hit(form, At(form, a.X + cells[0]->PixelRect.Width() / 2, y));
  EXPECT_EQ(inside.CellBorder, cbNone);
  EXPECT_EQ(doc.HitCellPar, cells[0]->CellRange.Start.Par);
}

}  // namespace
}  // namespace qv::test
