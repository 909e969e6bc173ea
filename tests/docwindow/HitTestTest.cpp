// What lies under a window point: pages and the band above them, positions in print layout
// and the draft views, header/footer editing, cell borders, table insertion marks and
// handles, object resize handles and list labels.
#include <gtest/gtest.h>

#include "DocWindowFixture.h"
#include "document/content/TableEditing.h"
#include "document/layout/Boxes.h"
#include "document/layout/LayoutFixture.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"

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
  // The page's plain cell boxes in reading order.
  static std::vector<TCellBox*> CellsOf(TBox* box) {
    std::vector<TCellBox*> cells;
    std::function<void(TBox*)> collect = [&](TBox* b) {
      if (b->Kind == bkCell && b->IsPlainCell()) cells.push_back(static_cast<TCellBox*>(b));
      for (int32_t i = 0; i < b->ChildCount(); ++i) collect(b->Child(i));
    };
    collect(box);
    return cells;
  }
  // A table of two rows of cells 1200 and 1200 twips wide between two paragraphs, shown.
  TDocForm& TwoByTwo(TDoc& doc) {
    BuildWith(doc, [](TDocBuilder& b) {
      b.Par("before");
      b.Row(0, {1200, 2400});
      b.Row(0, {1200, 2400});
      b.Par("after");
    });
    return Shown(doc);
  }
  // The box's rectangle in document pixels.
  static TRect DocRect(const TBox* box) {
    const TPoint o = BoxOrigin(box);
    return {o.X, o.Y, o.X + box->PixelRect.Width(), o.Y + box->PixelRect.Height()};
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
  // The first row's two cell boxes.
  const std::vector<TCellBox*> cells = CellsOf(PageAt(doc, 0));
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

TEST_F(HitTestTest, RowInsertionMarksLeftOfTheRowsFirstCells) {
  TDoc& doc = NewDoc();
  TDocForm& form = TwoByTwo(doc);
  const std::vector<TCellBox*> cells = CellsOf(PageAt(doc, 0));
  ASSERT_EQ(cells.size(), 4u);
  TTableBox* table = cells[0]->EnclosingTable();
  form.TableHot.Table = table;  // the current table, whose handles are shown
  std::vector<TTableRow*> rows;
  TDocRange range;
  GetTableRows(doc, table->FirstPar, rows, range);
  ASSERT_EQ(rows.size(), 2u);
  const TRect first = DocRect(cells[0]);
  const TRect second = DocRect(cells[2]);
  struct Case {
    const char* name;
    TPoint at;  // document pixels
    uint32_t above, below;
  };
  const Case cases[] = {
      // The upper half of the first row: above it (the row named twice).
      {"top of the first row", {first.Left - 1, first.Top + 2}, rows[0]->Handle(), rows[0]->Handle()},
      {"bottom of the first row", {first.Left - 3, first.Bottom - 2}, rows[0]->Handle(), rows[1]->Handle()},
      {"at the edge itself", {first.Left, first.Bottom - 2}, rows[0]->Handle(), rows[1]->Handle()},
      {"the table's last row", {second.Left - 2, second.Top + 2}, rows[1]->Handle(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.TableBorderTarget = TTableBorderTarget{};
    const THitTest r = Hit(form, At(form, c.at.X, c.at.Y));
    ASSERT_EQ(r.InsertionMark.Kind, imRow);
    EXPECT_EQ(r.InsertionMark.Extent.Right - r.InsertionMark.Extent.Left, kRowMarkLength);
    EXPECT_EQ(doc.TableBorderTarget.Kind, 1);
    EXPECT_EQ(doc.TableBorderTarget.TablePar, table->FirstPar);
    EXPECT_EQ(doc.TableBorderTarget.RowAbove, c.above);
    EXPECT_EQ(doc.TableBorderTarget.RowBelow, c.below);
  }
  // The first row's mark carries the widest first-row cell plus 2.
  const THitTest top = Hit(form, At(form, first.Left - 1, first.Top + 2));
  EXPECT_EQ(top.InsertionMark.MaxCellWidth, cells[1]->PixelRect.Width() + 2);
  // 4 pixels left of the edge is no mark.
  doc.TableBorderTarget = TTableBorderTarget{};
  EXPECT_EQ(Hit(form, At(form, first.Left - 4, first.Bottom - 2)).InsertionMark.Kind, imNone);
  EXPECT_EQ(doc.TableBorderTarget.Kind, 0);
  // The target the mark left is one action 70 carries out: a row between the two.
  Hit(form, At(form, first.Left - 2, first.Bottom - 2));
  const int32_t pars = doc.ParCount();
  ASSERT_TRUE(InsertAtTableBorder(doc));
  GetTableRows(doc, table->FirstPar, rows, range);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(doc.ParCount(), pars + 3);
}

TEST_F(HitTestTest, ColumnInsertionMarksAtTheGridNearTheTableTop) {
  TDoc& doc = NewDoc();
  TDocForm& form = TwoByTwo(doc);
  const std::vector<TCellBox*> cells = CellsOf(PageAt(doc, 0));
  ASSERT_EQ(cells.size(), 4u);
  TTableBox* table = cells[0]->EnclosingTable();
  form.TableHot.Table = table;
  const TRect t = DocRect(table);
  const TRect first = DocRect(cells[0]);
  const int32_t boundary = DocRect(cells[1]).Left;  // the grid's 1200 twips
  ASSERT_EQ(boundary - first.Left, doc.TwipsToPixelsX(1200));
  struct Case {
    const char* name;
    TPoint at;
    bool mark;
  };
  const Case cases[] = {
      {"on the boundary at the top", {boundary, t.Top}, true},
      {"4 above, 9 right", {boundary + 9, t.Top - 4}, true},
      {"4 below, 10 left", {boundary - 10, t.Top + 4}, true},
      {"5 above", {boundary, t.Top - 5}, false},
      {"11 right", {boundary + 11, t.Top}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.TableBorderTarget = TTableBorderTarget{};
    const THitTest r = Hit(form, At(form, c.at.X, c.at.Y));
    if (!c.mark) {
      EXPECT_NE(r.InsertionMark.Kind, imColumn);
      EXPECT_NE(doc.TableBorderTarget.Kind, 2);
      continue;
    }
    ASSERT_EQ(r.InsertionMark.Kind, imColumn);
    EXPECT_EQ(r.InsertionMark.ColumnIndex, 1);
    EXPECT_EQ(r.InsertionMark.Extent, (TRect{boundary - 10, t.Top, boundary + 10, first.Bottom}));
    EXPECT_EQ(doc.TableBorderTarget.Kind, 2);
    EXPECT_EQ(doc.TableBorderTarget.TablePar, table->FirstPar);
    EXPECT_EQ(doc.TableBorderTarget.X, 1200);
  }
  // Carried out: each row takes a cell at the boundary.
  Hit(form, At(form, boundary, t.Top));
  ASSERT_TRUE(InsertAtTableBorder(doc));
  std::vector<TTableRow*> rows;
  TDocRange range;
  GetTableRows(doc, table->FirstPar, rows, range);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->CellCount, 3);
}

// A paragraph "ab", a picture and "c"; the picture's width and height are given in twips.
class ObjectHitTest : public HitTestTest {
 protected:
  TDocForm& WithPicture(TDoc& doc, int32_t width, int32_t height) {
    object_ = new TFillingObject();
    objects_.Infos[object_] = {width, height, 100, 100, false};
    BuildWith(doc, [&](TDocBuilder& b) { b.Par().Text("ab").Pic(*object_).Text("c").End(); });
    doc.Objects.Add(object_);
    PaginateAll(doc);
    TDocForm& form = Shown(doc);
    SetSelection(doc, 0, 2, 0, 3, 0);
    return form;
  }
  // The object's window rectangle, from a hit in its middle.
  TRect ObjectRect(TDocForm& form) {
    TLine* line = LineOf(*form.Document()->Par(0), 0);
    const TPoint o = BoxOrigin(line->Box);
    const int32_t x = o.X + line->Box->PixelMargins.Left + form.Document()->ApplyZoomPercent(line->CharX(2)) + 2;
    const int32_t y = o.Y + line->Box->PixelMargins.Top + form.Document()->TwipsToPixelsY(line->Top) + 2;
    const THitTest r = Hit(form, At(form, x, y));
    EXPECT_EQ(r.Object, object_);
    return r.ObjectRect;
  }
  TFakeLayoutObjects objects_;
  TFillingObject* object_ = nullptr;
};

TEST_F(ObjectHitTest, ASelectedPictureShowsItsHandles) {
  TDoc& doc = NewDoc();
  TDocForm& form = WithPicture(doc, 900, 900);  // 60 x 60 pixels
  const TRect o = ObjectRect(form);
  ASSERT_EQ(o.Width(), 60);
  ASSERT_EQ(o.Height(), 60);
  const int32_t h = ObjectHandleHalfSize();
  struct Case {
    TPoint at;
    uint8_t handle;
  };
  const Case cases[] = {
      {{o.Right - h, o.Top + 1}, ohTopRight},
      {{o.Right - 1, o.Top + 2}, ohTopRight},  // just inside the right edge
      {{o.Left + 1, o.Top + 1}, ohTopLeft},
      {{o.Left + 30, o.Bottom - 1}, ohBottom},
      {{o.Right - h, o.Top + 30 - h}, ohRight},  // a half handle above the middle
      {{o.Left + 30, o.Top + 30}, ohNone},
  };
  for (const Case& c : cases) {
    THitTest r;
    form.HitTest(c.at.X, c.at.Y, r);
    EXPECT_EQ(r.ObjectHandle, c.handle) << c.at.X - o.Left << "," << c.at.Y - o.Top;
  }
  // Not selected alone: no handles.
  SetSelection(doc, 0, 1, 0, 3, 0);
  THitTest r;
  form.HitTest(o.Right - h, o.Top + 1, r);
  EXPECT_EQ(r.Object, object_);
  EXPECT_EQ(r.ObjectHandle, ohNone);
}

TEST_F(ObjectHitTest, EquallyNearOverlappingHandlesGiveTheHigherNumber) {
  TDoc& doc = NewDoc();
  TDocForm& form = WithPicture(doc, 240, 900);  // 16 x 60: the top handles overlap
  const TRect o = ObjectRect(form);
  ASSERT_EQ(o.Width(), 16);
  // 4 + 1 from the top-left centre and from the top middle's; inside the top-right one too,
  // but 6 + 1 from its centre.
  THitTest r;
  form.HitTest(o.Left + 4, o.Top + 1, r);
  EXPECT_EQ(r.ObjectHandle, ohTop);
  // Nearer the top-left centre.
  form.HitTest(o.Left + 3, o.Top + 1, r);
  EXPECT_EQ(r.ObjectHandle, ohTopLeft);
}

TEST_F(HitTestTest, AListNumberSetsTheSelectionBarAndTheListLabel) {
  TDoc& doc = NewDoc();
  BuildWith(doc, [](TDocBuilder& b) { b.Par().Text("item").Indents(720, 0).End(); }, false);
  TPar& label = *MakeLabelPar(*doc.Par(0), "12.", 0);
  BuildLines(label, 0, 4000);
  PaginateAll(doc);
  TDocForm& form = Shown(doc);
  TLine* line = LineOf(*doc.Par(0), 0);
  ASSERT_TRUE(line->CarriesListLabel());
  TLine* labelLine = LineOf(label, 0);
  ASSERT_NE(labelLine, nullptr);
  const int32_t labelWidth = labelLine->CharX(labelLine->Count) - labelLine->CharX(0);
  ASSERT_GT(labelWidth, 12);
  const TPoint o = BoxOrigin(line->Box);
  const int32_t start = o.X + line->Box->PixelMargins.Left + line->CharX(0);
  const int32_t y = o.Y + line->Box->PixelMargins.Top + doc.TwipsToPixelsY(line->Top) + 2;
  struct Case {
    int32_t dx;  // from the text's start
    bool bar, label;
  };
  // With a label the bar begins 5 pixels left of the text.
  const Case cases[] = {{-3, false, false},
                        {-6, true, true},
                        {-labelWidth, true, true},
                        {-labelWidth - 1, true, false}};
  for (const Case& c : cases) {
    const THitTest r = Hit(form, At(form, start + c.dx, y));
    EXPECT_EQ(r.InSelectionBar, c.bar) << c.dx;
    EXPECT_EQ(r.OnListLabel, c.label) << c.dx;
    EXPECT_EQ(r.Pos.Offset, 0) << c.dx;
  }
}

TEST_F(HitTestTest, TableMoveAndResizeHandles) {
  TDoc& doc = NewDoc();
  TDocForm& form = TwoByTwo(doc);
  const std::vector<TCellBox*> cells = CellsOf(PageAt(doc, 0));
  ASSERT_EQ(cells.size(), 4u);
  TTableBox* table = cells[0]->EnclosingTable();
  ASSERT_TRUE(table->Is(bfTableStart) && table->Is(bfTableEnd));
  // Handles of a known geometry relative to the table box: the move handle above its left
  // corner, the resize handle past its bottom right.
  const TRect t = DocRect(table);
  const int32_t edge = DocRect(cells[0]).Left - t.Left;  // the first column boundary
  table->SelectHandle = {edge - 12, -12, edge - 2, -2};
  const int32_t right = DocRect(cells[3]).Right - t.Left;  // the last column's right edge
  table->ResizeHandle = {right + 1, t.Height() + 1, right + 8, t.Height() + 8};
  form.TableHot.Table = table;
  // Also near the first column boundary and the table's top: the move handle wins over the
  // column mark.
  const THitTest move = Hit(form, At(form, t.Left + edge - 8, t.Top - 3));
  EXPECT_EQ(move.Table, table);
  EXPECT_TRUE(move.OnMoveHandle);
  EXPECT_FALSE(move.OnResizeHandle);
  EXPECT_EQ(move.HandleOffset, (TPoint{4, 9}));
  EXPECT_EQ(move.InsertionMark.Kind, imNone);
  const THitTest resize = Hit(form, At(form, t.Left + right + 3, t.Bottom + 2));
  EXPECT_EQ(resize.Table, table);
  EXPECT_TRUE(resize.OnResizeHandle);
  EXPECT_EQ(resize.HandleOffset, (TPoint{2, 1}));
  // Beyond the current table's 30 x 15 pixels: no table at all.
  const THitTest far = Hit(form, At(form, t.Left + right + 3, t.Bottom + 16));
  EXPECT_EQ(far.Table, nullptr);
  EXPECT_FALSE(far.OnResizeHandle);
  // The draft views have no move handle.
  doc.SetViewMode(vmDraft);
  PaginateAll(doc);
  ArrangePages(doc);
  const std::vector<TCellBox*> draftCells = CellsOf(PageAt(doc, 0));
  ASSERT_FALSE(draftCells.empty());
  TTableBox* draftTable = draftCells[0]->EnclosingTable();
  draftTable->SelectHandle = {0, 0, 10, 10};
  form.TableHot.Table = draftTable;
  const TRect d = DocRect(draftTable);
  EXPECT_FALSE(Hit(form, At(form, d.Left + 2, d.Top + 2)).OnMoveHandle);
}

}  // namespace
}  // namespace qv::test
