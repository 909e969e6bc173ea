// Resizing tables, cell borders and pictures with the mouse through the headless window system:
// the press on a border or handle, the tracked moves, and the one undoable edit at the release.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DocKeysFixture.h"
#include "document/editing/PictureFiles.h"
#include "document/structure/Tables.h"

namespace qv::test {
namespace {

// Tests find a grab point by hit-testing the view, drag from it with injected mouse input, then
// read row edges, heights or picture scales from the document. A search made after the table has
// moved needs the pages laid out again first. Row pointers are held across drags and undo, which
// works because the edits change those rows in place. Pixels become twips at 15 to one, so a 20
// pixel drag is 300 twips.
class DocFormResizeTest : public DocKeysTest {
 protected:
  DocFormResizeTest() { RegisterPictureWorkers(); }

  void MoveTo(TDocForm& form, TPoint client) {
    // The backend takes screen coordinates. The conversion overwrites the point, which is a
    // by-value copy, so a caller can reuse its own point for a later drag.
    win::ClientToScreen(form.Handle(), client);
    backend_->InjectMouseMove(client);
    app_->ProcessMessages();
  }
  // A press long after the last one (never a double click).
  void LeftButton(bool down) {
    if (down) backend_->Advance(1000);
    backend_->InjectMouseButton(VK_LBUTTON, down);
    app_->ProcessMessages();
  }
  // Press at from, move by steps to to, release there.
  void DragFromTo(TDocForm& form, TPoint from, TPoint to) {
    MoveTo(form, from);
    LeftButton(true);
    // The halfway stop makes the drag two tracked moves; from 100 to 120 the pointer passes 110.
    // With equal ends both moves stay on the press point, which makes a plain click.
    MoveTo(form, {(from.X + to.X) / 2, (from.Y + to.Y) / 2});
    MoveTo(form, to);
    LeftButton(false);
  }
  // Scans row by row from the top left, so the result is the topmost, then leftmost match. A miss
  // adds a failure but does not stop the test, which goes on with (-1, -1).
  template <class F>
  TPoint PointWhere(TDocForm& form, F check) {
    const TRect v = form.ViewRect();
    for (int32_t y = v.Top; y < v.Bottom; ++y)
      for (int32_t x = v.Left; x < v.Right; ++x) {
        THitTest hit;
        form.HitTest(x, y, hit);
        if (check(hit)) return {x, y};
      }
    ADD_FAILURE() << "no such point";
    return {-1, -1};
  }
  std::vector<TTableRow*> RowsOf(TDoc& doc, int32_t par) {
    std::vector<TTableRow*> rows;
    TDocRange range;
    GetTableRows(doc, par, rows, range);
    return rows;
  }
  // Two rows of cells ending at 1000 and 2000 twips, between two paragraphs.
  TDocForm& WithTable(TDoc& doc) {
    BuildWith(doc, [](TDocBuilder& b) {
      b.Par("before");
      b.Row(0, {1000, 2000}, {{"a1"}, {"b1"}});
      b.Row(0, {1000, 2000}, {{"a2"}, {"b2"}});
      b.Par("after");
    });
    return Shown(doc, 400, 300);
  }
};

TEST_F(DocFormResizeTest, ABorderDragMovesTheBorderAndShiftWidensTheRow) {
  TDoc& doc = NewDoc();
  TDocForm& form = WithTable(doc);
  const std::vector<TTableRow*> rows = RowsOf(doc, 1);
  ASSERT_EQ(rows.size(), 2u);
  const TPoint border = PointWhere(form, [](const THitTest& h) {
    return h.CellBorder == cbRight && h.BorderCell && h.BorderCell->CellIndex == 0 && h.InsertionMark.Kind == imNone;
  });
  DragFromTo(form, border, {border.X + 20, border.Y});
  EXPECT_FALSE(form.HasState(dfsResizing));
  for (const TTableRow* row : rows) {
    // Some 300 twips to the right, snapped; the second cell gives up what the first gained.
    EXPECT_GT(row->Cells[0].RightEdge, 1150);
    EXPECT_LT(row->Cells[0].RightEdge, 1450);
    EXPECT_EQ(row->Cells[1].RightEdge, 2000);
  }
  // Kept for the Shift drag below, which covers the same pixels and must put the border at the
  // same edge.
  const int32_t moved = rows[0]->Cells[0].RightEdge;
  // One undo must restore both rows, so the whole drag counts as a single operation.
  doc.Undo(true);
  EXPECT_EQ(rows[0]->Cells[0].RightEdge, 1000);
  EXPECT_EQ(rows[1]->Cells[0].RightEdge, 1000);

  // Shift: the cells right of the border keep their widths.
  backend_->InjectKey(VK_SHIFT, true);
  DragFromTo(form, border, {border.X + 20, border.Y});
  backend_->InjectKey(VK_SHIFT, false);
  app_->ProcessMessages();
  for (const TTableRow* row : rows) {
    EXPECT_EQ(row->Cells[0].RightEdge, moved);
    // The width stays 1000, so the row grows: an edge moved to 1300 puts the row's end at 2300.
    EXPECT_EQ(row->Cells[1].RightEdge - row->Cells[0].RightEdge, 1000);
  }
}

TEST_F(DocFormResizeTest, AReleaseWithoutMovementOrAfterEscChangesNothing) {
  TDoc& doc = NewDoc();
  TDocForm& form = WithTable(doc);
  const std::vector<TTableRow*> rows = RowsOf(doc, 1);
  const TPoint border = PointWhere(form, [](const THitTest& h) {
    return h.CellBorder == cbRight && h.BorderCell && h.BorderCell->CellIndex == 0 && h.InsertionMark.Kind == imNone;
  });
  const bool canUndo = doc.CanUndo();
  DragFromTo(form, border, border);
  MoveTo(form, border);
  LeftButton(true);
  MoveTo(form, {border.X + 30, border.Y});
  // Proves that a resize was under way; without it the unchanged edge below would show nothing
  // about Esc.
  EXPECT_TRUE(form.HasState(dfsResizing));
  Key(VK_ESCAPE);
  // The release arrives after Esc and must not commit the abandoned drag.
  LeftButton(false);
  EXPECT_EQ(rows[0]->Cells[0].RightEdge, 1000);
  EXPECT_EQ(doc.CanUndo(), canUndo);
}

TEST_F(DocFormResizeTest, ABottomBorderDraggedDownGivesAnAtLeastHeight) {
  TDoc& doc = NewDoc();
  BuildWith(doc, [](TDocBuilder& b) {
    b.Par("before");
    b.Row(0, {1000, 2000}, {{"a1"}, {"b1"}});
    b.Par("after");
  });
  TDocForm& form = Shown(doc, 400, 300);
  TTableRow* row = RowsOf(doc, 1).front();
  ASSERT_EQ(row->Height, 0);
  const TPoint bottom = PointWhere(form, [](const THitTest& h) { return h.CellBorder == cbBottom; });
  // Upwards: automatic stays automatic.
  DragFromTo(form, bottom, {bottom.X, bottom.Y - 5});
  // The row is as before, so the same border point serves for the next drag.
  EXPECT_EQ(row->Height, 0);
  DragFromTo(form, bottom, {bottom.X, bottom.Y + 30});
  EXPECT_GT(row->Height, 0);
}

TEST_F(DocFormResizeTest, AMovedCentredTableEndsLeftAlignedAndAScaledOneKeepsItsAlignment) {
  TDoc& doc = NewDoc();
  BuildWith(doc, [](TDocBuilder& b) {
    b.Par("before");
    b.Row(0, {600, 1200}, {{"a1"}, {"b1"}}).RowAlignment = 1;
    b.Row(0, {600, 1200}, {{"a2"}, {"b2"}}).RowAlignment = 1;
    b.Par("after");
  });
  TDocForm& form = Shown(doc, 400, 300);
  const std::vector<TTableRow*> rows = RowsOf(doc, 1);
  // The layout's handles of the table under the pointer.
  auto handle = [&](bool THitTest::*which) {
    // Finds the table through a point in a cell, marks it as the hot one, then searches the view
    // for the wanted handle. Run again after the undo, since the handles move with the table.
    const TPoint inside = PointWhere(form, [](const THitTest& h) { return h.Cell != nullptr; });
    THitTest hit;
    form.HitTest(inside.X, inside.Y, hit);
    form.TableHot.Table = hit.Cell->EnclosingTable();
    return PointWhere(form, [&](const THitTest& h) { return h.*which; });
  };
  const TPoint move = handle(&THitTest::OnMoveHandle);
  DragFromTo(form, move, {move.X - 20, move.Y});
  for (const TTableRow* row : rows) {
    // Centring cannot keep a dragged place, so the rows become left aligned with their own
    // LeftEdge: 600 less 20 pixels of 15 twips is about 300.
    EXPECT_EQ(row->RowAlignment, 0);
    EXPECT_EQ(row->LeftEdge, rows[0]->LeftEdge);
    EXPECT_EQ(row->Cells[1].RightEdge - row->LeftEdge, 1200);
  }
  // Some 20 pixels left of the centred place (600 twips from the column's left edge).
  EXPECT_GT(rows[0]->LeftEdge, 150);
  EXPECT_LT(rows[0]->LeftEdge, 450);
  doc.Undo(true);
  ASSERT_EQ(rows[0]->RowAlignment, 1);
  // The undo centres the table again; the pages are laid out anew so that hit-testing finds the
  // handles there.
  PaginateAll(doc);
  ArrangePages(doc);
  const TPoint resize = handle(&THitTest::OnResizeHandle);
  // 40 pixels are 600 twips, so the 1200 wide table ends near 1800; the check at 1500 leaves room
  // for snapping.
  DragFromTo(form, resize, {resize.X + 40, resize.Y});
  for (const TTableRow* row : rows) {
    EXPECT_EQ(row->RowAlignment, 1);
    EXPECT_GT(row->Cells[1].RightEdge, 1500);
  }
}

// "ab", a picture of 900 x 600 twips (60 x 40 pixels) at 100 %, "c"; the picture selected.
class PictureResizeTest : public DocFormResizeTest {
 protected:
  TDocForm& WithPicture(TDoc& doc, bool lockAspect) {
    object_ = new TFillingObject();
    object_->Format.Width = 900;
    object_->Format.Height = 600;
    if (lockAspect) object_->Format.SetProperty(spidLockAspectRatio, 1);
    objects_.Infos[object_] = {900, 600, 100, 100, false};
    BuildWith(doc, [&](TDocBuilder& b) { b.Par().Text("ab").Pic(*object_).Text("c").End(); });
    doc.Objects.Add(object_);
    PaginateAll(doc);
    TDocForm& form = Shown(doc, 400, 300);
    // "ab" takes positions 0 and 1 and the picture counts as one character, so 2 to 3 selects just
    // the picture.
    SetSelection(doc, 0, 2, 0, 3, 0);
    return form;
  }
  TPoint HandleAt(TDocForm& form, uint8_t handle) {
    return PointWhere(form, [&](const THitTest& h) { return h.Object == object_ && h.ObjectHandle == handle; });
  }
  TFakeLayoutObjects objects_;
  TFillingObject* object_ = nullptr;
};

TEST_F(PictureResizeTest, TheRightHandleStopsAtTenTimesTheWidth) {
  TDoc& doc = NewDoc();
  TDocForm& form = WithPicture(doc, false);
  const TPoint right = HandleAt(form, ohRight);
  // 900 twips plus 800 pixels of 15 would be 12900, over 1400 %, so the result shows the limit.
  // The pointer ends beyond the 400 pixel window and is still tracked.
  DragFromTo(form, right, {right.X + 800, right.Y});
  // 900 twips wide: 1000 % is 600 pixels, past the window's edge.
  EXPECT_EQ(object_->Format.ScaleX, 1000);
  EXPECT_EQ(object_->Format.ScaleY, 100);
}

TEST_F(PictureResizeTest, ACornerDragWithLockedAspectGivesEqualPercentages) {
  TDoc& doc = NewDoc();
  TDocForm& form = WithPicture(doc, true);
  const TPoint corner = HandleAt(form, ohBottomRight);
  // Without the lock this drag would give about 150 % by 112 %. The tolerance of 3 below allows
  // for rounding.
  DragFromTo(form, corner, {corner.X + 30, corner.Y + 5});
  EXPECT_NE(object_->Format.ScaleX, 100);
  EXPECT_NEAR(object_->Format.ScaleX, object_->Format.ScaleY, 3);
  bool shown = false;
  for (const std::string& s : keysHost_.Status) shown = shown || s.rfind("Picture size: ", 0) == 0;
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace qv::test
