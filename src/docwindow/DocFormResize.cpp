// Resizing tables, cell borders and pictures by mouse: the press fills the resize record and
// captures the mouse, the moves track the feedback (TrackResize, DocFormTracking.cpp, and the
// picture frame), and the release turns the result into one undoable action: kind 63 for
// tables and borders, kind 23 for pictures. The row edits themselves are TableResize.h's.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "docwindow/DocForm.h"
#include "docwindow/TableResize.h"
#include "document/content/TableEditing.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/SectionSteps.h"
#include "document/layout/Boxes.h"
#include "document/model/Handles.h"
#include "document/structure/Selection.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"
#include "foundation/WinHelpers.h"
#include "platform/window/Window.h"

namespace qv {

namespace {

constexpr int32_t kFormatTableAction = 63;
constexpr int32_t kFormatPictureAction = 23;
// These limits are percentages of the picture's Format.Width and Format.Height. StartPictureResize
// turns them into pixel limits for the drag, and FinishResize clamps again because converting
// pixels back to percent can round past them.
constexpr int32_t kMinPictureScale = 5;
constexpr int32_t kMaxPictureScale = 1000;

// The box's rectangle in document pixels.
TRect DocRectOfResizeBox(const TBox* box) {
  // BoxOriginOnPage counts from the page's corner, so the page's own position is added to reach
  // document pixels. A box without a page is treated as lying on a page at (0, 0).
  const TPoint o = BoxOriginOnPage(box);
  const TPoint page = box->Page ? TPoint{box->Page->PixelRect.Left, box->Page->PixelRect.Top} : TPoint{0, 0};
  return {page.X + o.X, page.Y + o.Y, page.X + o.X + box->PixelRect.Width(), page.Y + o.Y + box->PixelRect.Height()};
}

// Pixels of a twips distance of either sign.
int32_t ResizePixelsX(const TDoc& doc, int32_t twips) {
  // The magnitude is converted and the sign put back, so equal distances to the left and right
  // come out with equal size, whatever way the conversion rounds. ResizeTwips does the same in the
  // other direction.
  return twips < 0 ? -doc.TwipsToPixelsX(-twips) : doc.TwipsToPixelsX(twips);
}
int32_t ResizeTwips(const TDoc& doc, int32_t pixels) {
  return pixels < 0 ? -doc.ZoomedPixelsToTwips(-pixels) : doc.ZoomedPixelsToTwips(pixels);
}

// The page text width and height of the section holding the paragraph.
void PageTextSize(TDoc& doc, int32_t par, int32_t& width, int32_t& height) {
  const TSection* section = doc.PageSetupSectionOf(par);
  // A paragraph with no section of its own to answer for it is measured by the document's first
  // section.
  if (!section) section = doc.SectionAt(0);
  const TPageSetup& s = section->PageSetup;
  // Margins wider than the page give 0 and not a negative size: a 5000-twip page with two
  // 3000-twip margins has a text width of 0.
  width = std::max(0, s.PageWidth - s.MarginLeft - s.MarginRight);
  height = std::max(0, s.PageHeight - s.MarginTop - s.MarginBottom);
}

int32_t TableRowIndexOf(const std::vector<TTableRow*>& rows, const TTableRow* row) {
  const auto it = std::find(rows.begin(), rows.end(), row);
  return it == rows.end() ? -1 : static_cast<int32_t>(it - rows.begin());
}

// The border's rows of a vertical border drag: the candidate rows that have a cell on either
// side of it, with the rows joined to them by vertically merged cells at the border.
std::vector<TTableRow*> BorderRowsOf(const std::vector<TTableRow*>& table, const std::vector<TTableRow*>& candidates,
                                     int32_t border) {
  // One mark per table row makes the result come out in table order and without repeats, however
  // the candidates are ordered or their merged neighbours overlap.
  std::vector<bool> in(table.size(), false);
  auto mergedAtBorder = [&](const TTableRow* row) {
    int32_t left = -1;
    int32_t right = -1;
    if (!FindRowIndexes(*row, border, left, right)) return false;
    return (left >= 0 && row->Cells[static_cast<size_t>(left)].IsContinuation()) ||
           (right >= 0 && row->Cells[static_cast<size_t>(right)].IsContinuation());
  };
  // The upward walk tests the row it leaves, the downward walk the row it enters. If rows 2 and 3
  // continue a cell of row 1 at the border and row 2 is the candidate, going up marks row 1 and
  // stops there, going down marks row 3 and stops at row 4, which gives rows 1, 2 and 3.
  for (TTableRow* row : candidates) {
    int32_t left = -1;
    int32_t right = -1;
    if (!FindRowIndexes(*row, border, left, right) || (left < 0 && right < 0)) continue;
    int32_t k = TableRowIndexOf(table, row);
    if (k < 0) continue;
    in[static_cast<size_t>(k)] = true;
    // Up through the merge this row continues, down through the rows that continue it.
    for (int32_t up = k; up > 0 && mergedAtBorder(table[static_cast<size_t>(up)]); --up)
      in[static_cast<size_t>(up - 1)] = true;
    for (int32_t down = k + 1; down < static_cast<int32_t>(table.size()) && mergedAtBorder(table[static_cast<size_t>(down)]); ++down)
      in[static_cast<size_t>(down)] = true;
  }
  std::vector<TTableRow*> out;
  for (size_t i = 0; i < table.size(); ++i)
    if (in[i]) out.push_back(table[i]);
  return out;
}

}  // namespace

bool TDocForm::StartTableResize(const THitTest& hit, TPoint client, uint32_t keys) {
  if (!IsReady()) return false;
  TDoc& doc = *doc_;
  TTableResizeRecord& r = TableResize;
  r = TTableResizeRecord{};
  // FinishResize looks at ResizeObject first, so a pointer left from a picture resize would send
  // the release of this drag down the picture path.
  ResizeObject = nullptr;
  HideCaret();
  const TPoint pointer = ViewToDocPoint(client);
  // The offset holds the gap between the pointer and the exact edge. TrackResize adds it to later
  // pointer positions, so the edge does not jump to the pointer on the first move. Positions in
  // the record are document pixels and stay valid when the window scrolls.
  r.Offset = {-hit.HandleOffset.X, -hit.HandleOffset.Y};
  r.Start = {pointer.X + r.Offset.X, pointer.Y + r.Offset.Y};
  // With equal limits an axis cannot move. The branches below widen just the axes their kind of
  // drag may use; moving a table, for instance, leaves MinY and MaxY at the start.
  r.MinX = r.MaxX = r.Start.X;
  r.MinY = r.MaxY = r.Start.Y;
  int32_t textWidth = 0;
  int32_t textHeight = 0;
  std::vector<TTableRow*> table;
  TDocRange tableRange;
  if (hit.OnMoveHandle || hit.OnResizeHandle) {
    if (!hit.Table) return false;
    TableResizeKind = hit.OnMoveHandle ? 0 : 1;
    r.TablePar = hit.Table->FirstPar;
    GetTableRows(doc, r.TablePar, table, tableRange);
    if (table.empty()) return false;
    // The lookup began at the first paragraph of the table box that was hit. From here on the
    // table is named by the start of the range found for it, which is what the later lookups and
    // the action receive.
    r.TablePar = tableRange.Start.Par;
    r.Rows = table;
    // The cells' bounds: a table box spans its column, the cells may lie anywhere inside.
    const TRect box = DocRectOfResizeBox(hit.Table);
    const TRect& cells = hit.Table->PixelBounds;
    r.Box = cells.Right > cells.Left ? TRect{box.Left + cells.Left, box.Top + cells.Top, box.Left + cells.Right,
                                             box.Top + cells.Bottom}
                                     : box;
    TBox* flow = hit.Table->FindColumnOrFlowBox();
    // The flow box's text area, where the rows' edges count from.
    TRect f = flow ? DocRectOfResizeBox(flow) : r.Box;
    // With no flow box the table's own bounds stand in for the text area: the old left offset is
    // then 0 and there is no room to either side.
    if (flow) {
      f.Left += flow->PixelMargins.Left;
      f.Right -= flow->PixelMargins.Right;
    }
    r.FlowLeft = f.Left;
    r.OldValue = ResizeTwips(doc, r.Box.Left - f.Left);
    // The room to the right is the free space beside the table. With the text area ending at 700
    // and the table at 640, the edge may move 60 pixels; a table already reaching beyond the area
    // gets 0, not a negative room.
    r.MaxX = r.Start.X + std::max(0, f.Right - r.Box.Right);
    PageTextSize(doc, r.TablePar, textWidth, textHeight);
    if (TableResizeKind == 0) {
      r.MinX = r.Start.X - std::max(0, r.Box.Left - f.Left);
      r.EndPos = tableRange.Start;
    } else {
      int32_t widest = 1;
      // The row with the most cells decides how narrow the table may get, as each of its cells
      // needs kMinCellWidth. If that came to 100 pixels for a table 400 wide, the right edge could
      // move 300 pixels to the left.
      for (const TTableRow* row : table) widest = std::max(widest, row->CellCount);
      r.MinX = r.Start.X - std::max(0, r.Box.Width() - doc.TwipsToPixelsX(kMinCellWidth * widest));
      r.MinY = r.Start.Y - std::max(0, r.Box.Height() - doc.TwipsToPixelsY(kMinCellWidth));
      r.MaxY = r.MinY + doc.TwipsToPixelsY(textHeight);
      r.EndPos = tableRange.End;
    }
  } else if (hit.CellBorder != cbNone && hit.BorderCell && hit.BorderCell->Row) {
    TCellBox* cell = hit.BorderCell;
    TableResizeKind = 2;
    r.Border = hit.CellBorder;
    r.Box = DocRectOfResizeBox(cell);
    GetTableRows(doc, cell->CellRange.Start.Par, table, tableRange);
    if (table.empty()) return false;
    r.TablePar = tableRange.Start.Par;
    r.EndPos = cell->CellRange.End;
    PageTextSize(doc, r.TablePar, textWidth, textHeight);
    const TTableRow& row = *cell->Row;
    if (r.Border == cbBottom) {
      // A bottom border changes just the row of the cell that was hit, and FinishResize counts on
      // this when it edits the first format of the request.
      r.Rows.push_back(cell->Row);
      r.RowTop = r.Box.Top;
      const int32_t laidOut = ResizeTwips(doc, r.Start.Y - r.RowTop);
      // A row height of 0 gives no number to start from, so the height as laid out is used. A
      // negative height counts by its magnitude.
      r.OldValue = row.Height != 0 ? std::abs(row.Height) : laidOut;
      r.MinY = r.RowTop;
      r.MaxY = r.RowTop + doc.TwipsToPixelsY(textHeight);
    } else {
      const int32_t index = std::clamp(cell->CellIndex, 0, std::max(0, row.CellCount - 1));
      // The border is identified by its coordinate in the row and not by a cell index, since the
      // same edge can have different indexes in rows with different numbers of cells.
      r.BorderTwips = r.Border == cbLeft ? row.CellLeft(index) : row.Cells[static_cast<size_t>(index)].RightEdge;
      std::vector<TTableRow*> candidates = table;
      // While a block of cells is selected, the drag starts from the rows the selection touches.
      // BorderRowsOf may still add rows joined to them by vertical merges.
      if (doc.HasSelection() && FragmentIsCellBlock(doc, *doc.Selection)) {
        candidates.clear();
        const std::vector<TRowInfo> infos = TableRowInfos(doc, r.TablePar);
        for (const TRowInfo& info : infos)
          for (int32_t i = 0; i < doc.Selection->Count(); ++i) {
            const TDocRange s = doc.Selection->Range(i);
            // This is an overlap test of two paragraph ranges, and the break adds a row once even
            // if several selected ranges touch it.
            if (s.End.Par >= info.FirstPar && s.Start.Par <= info.EndPar) {
              candidates.push_back(info.Row);
              break;
            }
          }
      }
      r.Rows = BorderRowsOf(table, candidates, r.BorderTwips);
      std::vector<TBorderRow> rows;
      for (TTableRow* tr : r.Rows) {
        TBorderRow b;
        b.Format = tr->Format();
        FindRowIndexes(b.Format, r.BorderTwips, b.Left, b.Right);
        rows.push_back(std::move(b));
      }
      int32_t lowest = 0;
      int32_t highest = 0;
      bool hasLeft = false;
      bool hasRight = false;
      BorderDragRoom(rows, lowest, highest, hasLeft, hasRight);
      // Row coordinate 0 in document pixels, from the border's own row.
      const int32_t rowOrigin = r.Start.X - ResizePixelsX(doc, r.BorderTwips);
      // The left limit is the lowest coordinate the cells allow, or the row's coordinate 0 if no
      // row has a cell to the left. With the border at 3000 twips, the lowest at 1200 and 15 twips
      // to a pixel, the border may go 120 pixels left of its start. The outer min keeps the start
      // inside the limits.
      r.PlainMinX = hasLeft ? std::min(r.Start.X, r.Start.X - ResizePixelsX(doc, r.BorderTwips - lowest))
                            : std::min(r.Start.X, rowOrigin);
      r.PlainMaxX = hasRight ? std::max(r.Start.X, r.Start.X + ResizePixelsX(doc, highest - r.BorderTwips))
                             : std::max(r.Start.X, rowOrigin + doc.TwipsToPixelsX(textWidth));
      const int32_t pageRight = std::max(r.Start.X, rowOrigin + doc.TwipsToPixelsX(textWidth));
      r.MinX = r.PlainMinX;
      r.MaxX = r.PlainMaxX;
      // These wider limits follow the keys held at the press, whereas FinishResize chooses the
      // mode by the keys at the release. The plain limits are kept in the record so it can fall
      // back on them.
      if (keys & win::MK_SHIFT) {
        r.MaxX = pageRight;
      } else if (keys & win::MK_CONTROL) {
        r.MinX = std::min(r.Start.X, rowOrigin);
        r.MaxX = pageRight;
      }
      r.Grid = GetTableColumnGrid(doc, r.TablePar, nullptr, true);
    }
    TableResizeBorder = r.Border;
    if (r.Rows.empty()) return false;
  } else {
    return false;
  }
  // The state has to be set before TrackResize, which returns at once without it. Calling it with
  // the press point shows the feedback before the mouse has moved.
  SetState(dfsResizing, true);
  if (HandleAllocated()) win::SetCapture(Handle());
  TrackResize(client.X, client.Y);
  return true;
}

bool TDocForm::StartPictureResize(const THitTest& hit, TPoint client) {
  // The range test needs the eight handle values to lie together between ohTopLeft and
  // ohBottomRight; a press on the picture outside its handles is refused before anything is
  // changed.
  if (!IsReady() || !hit.Object || hit.ObjectHandle < ohTopLeft || hit.ObjectHandle > ohBottomRight) return false;
  TDoc& doc = *doc_;
  HideCaret();
  // TrackResize does nothing when there are no rows, so emptying them keeps this drag from being
  // tracked as a table's.
  TableResize.Rows.clear();
  ResizeObject = hit.Object;
  ResizePos = hit.Char;
  ResizeHandle = hit.ObjectHandle;
  ResizeStart = hit.ObjectRect;
  PictureFrame = hit.ObjectRect;
  const TDocObjFormatParams& f = ResizeObject->Format;
  // At 15 twips to a pixel a picture 1440 twips wide may grow to 14400 twips, or 960 pixels. The
  // lower bound of 1 keeps tiny or strongly reduced pictures from getting an empty limit.
  const int32_t maxW = std::max(1, doc.TwipsToPixelsX(MulDiv(f.Width, kMaxPictureScale, 100)));
  const int32_t maxH = std::max(1, doc.TwipsToPixelsY(MulDiv(f.Height, kMaxPictureScale, 100)));
  ResizeMinSize = {std::max(1, doc.TwipsToPixelsX(MulDiv(f.Width, kMinPictureScale, 100))),
                   std::max(1, doc.TwipsToPixelsY(MulDiv(f.Height, kMinPictureScale, 100)))};
  const TRect& s = ResizeStart;
  // Each side's limit is measured from the opposite side, which stays in place while that side is
  // dragged. With the right side at 300 and a largest width of 960, the left side may go as far as
  // -660.
  ResizeLimits = {s.Right - maxW, s.Bottom - maxH, s.Left + maxW, s.Top + maxH};
  const uint8_t h = ResizeHandle;
  const bool left = h == ohTopLeft || h == ohLeft || h == ohBottomLeft;
  const bool right = h == ohTopRight || h == ohRight || h == ohBottomRight;
  const bool top = h == ohTopLeft || h == ohTop || h == ohTopRight;
  const bool bottom = h == ohBottomLeft || h == ohBottom || h == ohBottomRight;
  // The distance from the pointer to the grabbed side is kept for the whole drag. An axis the
  // handle does not move gets 0.
  ResizeOffset = {left ? s.Left - client.X : (right ? s.Right - client.X : 0),
                  top ? s.Top - client.Y : (bottom ? s.Bottom - client.Y : 0)};
  PictureFrameShown = false;
  SetState(dfsResizing, true);
  if (HandleAllocated()) win::SetCapture(Handle());
  return true;
}

void TDocForm::TrackPictureResize(int32_t x, int32_t y) {
  if (!ResizeObject) return;
  const uint8_t h = ResizeHandle;
  // This step applies the smallest size alone; ShowPictureResizeTip then applies the largest size
  // and the aspect ratio and draws the frame.
  int32_t gx = x + ResizeOffset.X;
  int32_t gy = y + ResizeOffset.Y;
  // The grabbed edges keep the frame at its smallest size at least.
  if (h == ohTopLeft || h == ohLeft || h == ohBottomLeft) gx = std::min(gx, ResizeStart.Right - ResizeMinSize.cx);
  if (h == ohTopRight || h == ohRight || h == ohBottomRight) gx = std::max(gx, ResizeStart.Left + ResizeMinSize.cx);
  if (h == ohTopLeft || h == ohTop || h == ohTopRight) gy = std::min(gy, ResizeStart.Bottom - ResizeMinSize.cy);
  if (h == ohBottomLeft || h == ohBottom || h == ohBottomRight) gy = std::max(gy, ResizeStart.Top + ResizeMinSize.cy);
  ShowPictureResizeTip(gx, gy);
}

void TDocForm::FinishResize(uint32_t keys) {
  if (!IsReady()) return;
  TDoc& doc = *doc_;
  if (ResizeObject) {
    TDocObject* object = ResizeObject;
    // The member is cleared before the tests and the action, so none of the exits below leaves a
    // picture resize pending.
    ResizeObject = nullptr;
    const TDocObjFormatParams& f = object->Format;
    // A press and release without movement leaves the frame as it was and must not add an undo
    // step. The size tests also protect the divisions below from zero.
    if (PictureFrame == ResizeStart || f.Width <= 0 || f.Height <= 0) return;
    TDocObjFormatParams format;
    format.Assign(f);
    // The frame is turned into a percentage of the unscaled size: 120 pixels at 15 twips each are
    // 1800 twips, which is 125 percent of a width of 1440.
    format.ScaleX = std::clamp(MulDiv(doc.ZoomedPixelsToTwips(PictureFrame.Width()), 100, f.Width), kMinPictureScale,
                               kMaxPictureScale);
    format.ScaleY = std::clamp(MulDiv(doc.ZoomedPixelsToTwips(PictureFrame.Height()), 100, f.Height),
                               kMinPictureScale, kMaxPictureScale);
    // A small movement can round to the scale the picture already has, and that adds no undo step
    // either.
    if (format.Equals(f)) return;
    std::vector<TDocObjFormatParams> formats{format};
    // The vector is passed by address and is local to this block, so it stays valid until
    // PerformAction returns and no longer.
    doc.PerformAction(kFormatPictureAction, TActionArgs().Add(&formats).Add(static_cast<std::vector<TDocObject*>*>(nullptr)));
    return;
  }
  TTableResizeRecord& r = TableResize;
  // Without tracked feedback, or with the feedback back at its start, nothing has changed and no
  // action is made.
  if (r.Rows.empty() || r.Feedback.X == kUnsetResizePoint || r.Feedback == r.Start) {
    r.Rows.clear();
    return;
  }
  TFormatRowsRequest request;
  // Rows and Formats run in parallel, index for index. The branches below edit these copies, and
  // the document's rows are left to the action.
  request.Rows = r.Rows;
  for (const TTableRow* row : r.Rows) request.Formats.push_back(row->Format());
  if (TableResizeKind == 2 && r.Border == cbBottom) {
    TRowFormat& f = request.Formats.front();
    f.Height = RowHeightAfterDrag(f, r.NewY, r.Feedback.Y > r.Start.Y);
  } else if (TableResizeKind == 2) {
    // With both keys held, Shift wins over Ctrl.
    uint8_t mode = (keys & win::MK_SHIFT) ? brmWidenRow : ((keys & win::MK_CONTROL) ? brmScaleSides : brmBorder);
    std::vector<TTableRow*> table;
    TDocRange range;
    GetTableRows(doc, r.TablePar, table, range);
    std::vector<TBorderRow> rows;
    std::vector<int32_t> indexes;
    const std::vector<TRowInfo> infos = TableRowInfos(doc, r.TablePar);
    const std::vector<int32_t> selected = doc.HasSelection() ? GetSelectedCellStarts(doc) : std::vector<int32_t>{};
    for (size_t k = 0; k < r.Rows.size(); ++k) {
      TBorderRow b;
      b.Format = request.Formats[k];
      FindRowIndexes(b.Format, r.BorderTwips, b.Left, b.Right);
      for (const TRowInfo& info : infos) {
        if (info.Row != r.Rows[k]) continue;
        // Selected gets one entry per cell of the row, in cell order, telling whether that cell's
        // first paragraph is among the starts of the selected cells.
        for (const TDocRange& c : info.Cells)
          b.Selected.push_back(std::find(selected.begin(), selected.end(), c.Start.Par) != selected.end());
      }
      rows.push_back(std::move(b));
      indexes.push_back(TableRowIndexOf(table, r.Rows[k]));
    }
    // NewX is the snapped coordinate in the row, so the difference is the shift in twips: a border
    // at 3000 dropped at 3300 moves by 300.
    int32_t delta = r.NewX - r.BorderTwips;
    if (mode == brmScaleSides && doc.HasSelection() && SelectionWithinOneTable(doc) && !SelectionCoversNoCell(doc))
      mode = ScaleModeOfSelection(rows);
    if (!CheckBorderResize(rows, indexes, static_cast<int32_t>(table.size()), mode, delta)) {
      // A refused Shift or Ctrl drag moves the border alone, within the plain limits.
      mode = brmBorder;
      const int32_t x = std::clamp(r.Feedback.X, r.PlainMinX, r.PlainMaxX);
      delta = r.NewX - r.BorderTwips;
      // The snapped twips value is kept unless the plain limits cut the drag short, which avoids a
      // rounding by way of pixels. With the start at 500, the feedback at 650 and a plain limit of
      // 600, delta becomes the twips of 100 pixels.
      if (x != r.Feedback.X) delta = ResizeTwips(doc, x - r.Start.X);
    }
    ApplyBorderResize(rows, mode, delta);
    for (size_t k = 0; k < rows.size(); ++k) request.Formats[k] = rows[k].Format;
  } else if (TableResizeKind == 0) {
    MoveTableRows(request.Formats, r.NewX);
  } else {
    const std::vector<TRowMeasure> measures = MeasureLaidOutRows(doc, r.Rows, r.TablePar);
    std::vector<double> heights;
    std::vector<int32_t> parts;
    double sum = 0;
    for (const TRowMeasure& m : measures) {
      heights.push_back(m.HeightSum);
      parts.push_back(m.Parts);
      sum += m.HeightSum;
    }
    // The scale factors compare the dragged size with the size at the press: a right edge going
    // from 400 to 500 pixels beyond the left one gives 1.25. A zero width or height sum gives 1.0
    // instead of a division by zero.
    const int32_t widthBefore = r.Start.X - r.Box.Left;
    const double fx = widthBefore > 0 ? static_cast<double>(r.Feedback.X - r.Box.Left) / widthBefore : 1.0;
    const double fy = sum > 0 ? (sum + ResizeTwips(doc, r.Feedback.Y - r.Start.Y)) / sum : 1.0;
    int32_t textWidth = 0;
    int32_t textHeight = 0;
    PageTextSize(doc, r.TablePar, textWidth, textHeight);
    ScaleTableRows(request.Formats, fx, std::max(0.0, fy), heights, parts, textHeight);
  }
  request.Paragraph = r.TablePar;
  // Both points are measured in twips from the table's or cell's top left corner, which makes them
  // independent of the scroll position and the zoom.
  request.PointBefore = {ResizeTwips(doc, r.Start.X - r.Box.Left), ResizeTwips(doc, r.Start.Y - r.Box.Top)};
  request.PointAfter = {ResizeTwips(doc, r.Feedback.X - r.Box.Left), ResizeTwips(doc, r.Feedback.Y - r.Box.Top)};
  request.TargetPos = r.EndPos;
  // The request holds its own list of rows, so the record can be emptied before the action runs.
  // From then on TrackResize ignores further moves.
  r.Rows.clear();
  doc.PerformAction(kFormatTableAction, TActionArgs(request));
}

}  // namespace qv
