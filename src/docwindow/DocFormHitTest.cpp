// The document window's hit test: what lies under a window point, in the record's order
// (page, boxes, table zones, position, address, object with its handles, fields). Every
// rectangle here is in document pixels relative to the page's top-left unless named
// otherwise; the object rectangle handed back is in window pixels.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "docwindow/DocForm.h"
#include "document/layout/Boxes.h"
#include "document/layout/Caret.h"
#include "document/layout/LayoutObjects.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"

namespace qv {

namespace {

int32_t gObjectHandleHalfSize = 6;

bool InRect(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// The box's rectangle relative to its page.
TRect PageRectOf(const TBox* box) {
  const TPoint o = BoxOriginOnPage(box);
  return {o.X, o.Y, o.X + box->PixelRect.Width(), o.Y + box->PixelRect.Height()};
}

int32_t DistanceTo(const TRect& r, int32_t x, int32_t y) {
  const int32_t dx = x < r.Left ? r.Left - x : (x >= r.Right ? x - r.Right + 1 : 0);
  const int32_t dy = y < r.Top ? r.Top - y : (y >= r.Bottom ? y - r.Bottom + 1 : 0);
  return dx + dy;
}

// The box with lines nearest the point (page pixels) within the box's subtree, the deeper on
// a tie; nullptr when the subtree has no lines.
void NearestLinesBox(TBox* box, int32_t x, int32_t y, TBox*& best, int32_t& bestDistance) {
  if (box->Is(bfMergeContinuation)) return;
  if (box->LineCount() > 0) {
    const int32_t d = DistanceTo(PageRectOf(box), x, y);
    if (!best || d <= bestDistance) {
      best = box;
      bestDistance = d;
    }
  }
  for (int32_t i = 0; i < box->ChildCount(); ++i) NearestLinesBox(box->Child(i), x, y, best, bestDistance);
}

TBox* NearestLinesBoxWithin(TBox* box, int32_t x, int32_t y) {
  TBox* best = nullptr;
  int32_t distance = 0;
  if (box) NearestLinesBox(box, x, y, best, distance);
  return best;
}

// The area box (directly below the page or a section column) of a header or footer that
// holds the box; nullptr outside headers and footers.
TBox* HeaderFooterArea(TBox* box) {
  TBox* area = nullptr;
  for (TBox* b = box; b && b->Kind != bkPage; b = b->Parent)
    if (b->AreaKind == akHeaderFooter) area = b;
  return area;
}

bool InEditedPart(const TDoc& doc, int32_t par) {
  return par >= 0 && par < doc.ParCount() && !doc.IsInInactivePart(par);
}

void CollectCells(TBox* box, std::vector<TCellBox*>& cells) {
  if (box->Kind == bkCell && box->IsPlainCell()) cells.push_back(static_cast<TCellBox*>(box));
  for (int32_t i = 0; i < box->ChildCount(); ++i) CollectCells(box->Child(i), cells);
}

// Cell borders: the page's cells from the last to the first; the right border is a strip of
// 4 pixels centred on the right edge, the left one 4 pixels from the left edge inwards, the
// bottom one (a cell that ends its column) 4 pixels centred on the bottom edge.
void HitTestCellBorders(TDoc& doc, TPage* page, int32_t x, int32_t y, THitTest& r) {
  std::vector<TCellBox*> cells;
  CollectCells(page, cells);
  const int32_t half = kBorderStrip / 2;
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
    TCellBox* cell = *it;
    const TRect c = PageRectOf(cell);
    uint8_t border = cbNone;
    TPoint offset{};
    if (y >= c.Top && y < c.Bottom && x >= c.Right - half && x < c.Right + half) {
      border = cbRight;
      offset = {x - c.Right, 0};
    } else if (y >= c.Top && y < c.Bottom && x >= c.Left && x < c.Left + kBorderStrip) {
      border = cbLeft;
      offset = {x - c.Left, 0};
    } else {
      const TTableBox* table = cell->EnclosingTable();
      const bool endsColumn = table && table->Is(bfTableEnd) &&
                              cell->PixelRect.Bottom >= cell->Parent->PixelRect.Height() - 1;
      if (endsColumn && x >= c.Left && x < c.Right && y >= c.Bottom - half && y < c.Bottom + half) {
        border = cbBottom;
        offset = {0, y - c.Bottom};
      }
    }
    if (border == cbNone) continue;
    if (!InEditedPart(doc, cell->CellRange.Start.Par)) return;
    r.CellBorder = border;
    r.BorderCell = cell;
    r.HandleOffset = offset;
    return;
  }
}

// The first cells of the table box's rows, in order.
std::vector<TCellBox*> RowStarts(TBox* table) {
  std::vector<TCellBox*> cells;
  CollectCells(table, cells);
  std::vector<TCellBox*> starts;
  for (TCellBox* c : cells)
    if (c->CellIndex == 0) starts.push_back(c);
  return starts;
}

// The row after the given one in its table; nullptr at the table's end.
TTableRow* FollowingRow(TDoc& doc, int32_t tablePar, const TTableRow* row) {
  std::vector<TTableRow*> rows;
  TDocRange range;
  GetTableRows(doc, tablePar, rows, range);
  for (size_t i = 0; i + 1 < rows.size(); ++i)
    if (rows[i] == row) return rows[i + 1];
  return nullptr;
}

// The row border a row mark stands for, as action 70 reads it: the border below the row, or
// for the upper half of the table's first row the border above it (the row named twice).
void SetRowTarget(TDoc& doc, int32_t tablePar, TTableRow* row, bool aboveFirst) {
  TTableBorderTarget& target = doc.TableBorderTarget;
  target = TTableBorderTarget{};
  target.Kind = imRow;
  target.TablePar = tablePar;
  target.RowAbove = row ? row->Handle() : 0;
  if (aboveFirst) {
    target.RowBelow = target.RowAbove;
  } else if (TTableRow* next = row ? FollowingRow(doc, tablePar, row) : nullptr) {
    target.RowBelow = next->Handle();
  }
}

void SetColumnTarget(TDoc& doc, int32_t tablePar, int32_t x) {
  doc.TableBorderTarget = TTableBorderTarget{};
  doc.TableBorderTarget.Kind = imColumn;
  doc.TableBorderTarget.TablePar = tablePar;
  doc.TableBorderTarget.X = x;
}

// Insertion marks of the table box; fills the record's mark and the document's border target.
// Page pixels throughout; the mark's extent is handed back in document pixels.
void HitTestInsertionMarks(TDoc& doc, TTableBox* table, const TTableHotState& hot, int32_t x, int32_t y,
                           const TPoint& pageOrigin, THitTest& r) {
  const int32_t tablePar = table->FirstPar;
  // The mark the window shows already.
  if (hot.HandleKind != 0 && hot.Table == table) {
    const TPoint at{x + pageOrigin.X, y + pageOrigin.Y};
    if (InRect(hot.HandleRect, at.X, at.Y)) {
      r.InsertionMark.Kind = hot.HandleKind == 1 ? imColumn : imRow;
      r.InsertionMark.Row = hot.Row;
      r.InsertionMark.Extent = hot.HandleRect;
      if (r.InsertionMark.Kind == imColumn)
        SetColumnTarget(doc, tablePar, hot.HotX);
      else
        SetRowTarget(doc, tablePar, hot.Row, false);
      return;
    }
  }
  const std::vector<TCellBox*> starts = RowStarts(table);
  if (starts.empty()) return;
  // A row: 0 to 3 pixels left of its first cell.
  for (size_t i = 0; i < starts.size(); ++i) {
    const TRect c = PageRectOf(starts[i]);
    if (y < c.Top || y >= c.Bottom || x < c.Left - kRowMarkReach || x > c.Left) continue;
    const bool firstRow = starts[i]->Is(bfFirstRow) && table->Is(bfTableStart);
    const bool aboveFirst = firstRow && y < (c.Top + c.Bottom) / 2;
    r.InsertionMark.Kind = imRow;
    r.InsertionMark.Row = starts[i]->Row;
    r.InsertionMark.Extent = {c.Left - kRowMarkLength + pageOrigin.X, c.Top + pageOrigin.Y, c.Left + pageOrigin.X,
                              c.Bottom + pageOrigin.Y};
    if (firstRow) {
      std::vector<TCellBox*> cells;
      CollectCells(table, cells);
      int32_t widest = 0;
      for (TCellBox* cell : cells)
        if (cell->Is(bfFirstRow)) widest = std::max(widest, cell->PixelRect.Width());
      r.InsertionMark.MaxCellWidth = widest + 2;
    }
    SetRowTarget(doc, tablePar, starts[i]->Row, aboveFirst);
    return;
  }
  // A column: within 4 pixels of the table's top, at a boundary of the table's column grid.
  TCellBox* origin = starts.front();
  if (!origin->Row || !origin->Is(bfFirstRow)) return;
  const TRect t = PageRectOf(table);
  if (std::abs(y - t.Top) > kColumnMarkReach) return;
  const TRect o = PageRectOf(origin);
  const std::vector<int32_t> grid = GetTableColumnGrid(doc, tablePar, nullptr, true);
  int32_t best = -1;
  int32_t bestDistance = 0;
  for (size_t i = 0; i < grid.size(); ++i) {
    const int32_t bx = o.Left + doc.TwipsToPixelsX(grid[i] - origin->Row->LeftEdge);
    const int32_t d = std::abs(x - bx);
    if (d > kColumnMarkWidth / 2 || (best >= 0 && d >= bestDistance)) continue;
    best = static_cast<int32_t>(i);
    bestDistance = d;
  }
  if (best < 0) return;
  const int32_t bx = o.Left + doc.TwipsToPixelsX(grid[static_cast<size_t>(best)] - origin->Row->LeftEdge);
  r.InsertionMark.Kind = imColumn;
  r.InsertionMark.Row = origin->Row;
  r.InsertionMark.ColumnIndex = best;
  r.InsertionMark.Extent = {bx - kColumnMarkWidth / 2 + pageOrigin.X, t.Top + pageOrigin.Y,
                            bx + kColumnMarkWidth / 2 + pageOrigin.X, o.Bottom + pageOrigin.Y};
  SetColumnTarget(doc, tablePar, grid[static_cast<size_t>(best)]);
}

}  // namespace

int32_t ObjectHandleHalfSize() {
  return gObjectHandleHalfSize;
}

void SetObjectHandleHalfSize(int32_t size) {
  gObjectHandleHalfSize = std::max(1, size);
}

void TDocForm::HitTest(int32_t x, int32_t y, THitTest& r, TStorySet stories) {
  r = THitTest{};
  if (!doc_ || doc_->ParCount() == 0) return;
  TDoc& doc = *doc_;
  const bool keyboardMenu = HasState(dfsKeyboardContextMenu);
  bool onChar = false;
  TLine* line = nullptr;
  TPoint lineOrigin{};  // document pixels of the line box's content origin
  int32_t lineTop = 0;
  int32_t boundaryX = 0;  // window x of the character's left boundary

  if (keyboardMenu) {
    // 2. The caret stands for the point.
    r.Pos = doc.Caret;
    r.Char = doc.Caret;
    r.PrevChar = doc.Caret;
    r.InsideSelection = doc.HasSelection();
    r.WithinLine = true;
    onChar = true;
    line = LineOfPosition(doc, doc.Caret);
    r.TextBox = line ? line->Box : nullptr;
  } else {
    // 3. The page.
    const TPoint p = ViewToDocPoint({x, y});
    const int32_t count = LaidOutPages(doc);
    if (count <= 0) return;
    const bool print = doc.ViewMode == vmPrintLayout;
    const int32_t firstVisible = FirstVisiblePage(doc);
    const int32_t lastVisible = LastVisiblePage(doc);
    const int32_t first = std::clamp(firstVisible < 0 ? 0 : firstVisible - 1, 0, count - 1);
    const int32_t last = std::clamp(lastVisible < 0 ? count - 1 : lastVisible + 1, first, count - 1);
    TPage* page = nullptr;
    for (int32_t i = first; i <= last; ++i) {
      TPage* candidate = PageAt(doc, i);
      if (!candidate) continue;
      const TRect& pr = candidate->PixelRect;
      if (print && !doc.PrintPreview) {
        const bool nearTop = pr.Top - doc.ScrollY <= kAbovePageBandAtTop;
        const int32_t band = !DocOptions().HideWhiteSpace() && nearTop ? kAbovePageBandAtTop : kAbovePageBand;
        if (p.X >= pr.Left && p.X < pr.Right && p.Y >= pr.Top - band && p.Y <= pr.Top + 1 && p.Y < pr.Top + 1) {
          r.AbovePage = true;
          r.PageIndex = i;
          return;
        }
      }
      const bool contains = print ? InRect(pr, p.X, p.Y) : p.Y >= pr.Top && p.Y < pr.Bottom;
      if (contains) {
        page = candidate;
        r.PageIndex = i;
        break;
      }
    }
    if (!page && !print) {
      TPage* firstPage = PageAt(doc, 0);
      const bool below = firstPage && p.Y >= firstPage->PixelRect.Top;
      r.PageIndex = below ? count - 1 : 0;
      page = PageAt(doc, r.PageIndex);
    }
    if (!page) {
      r.PageIndex = -1;
      return;
    }
    const TPoint pageOrigin{page->PixelRect.Left, page->PixelRect.Top};
    const int32_t px = p.X - pageOrigin.X;
    const int32_t py = p.Y - pageOrigin.Y;

    // 4. Box and text box.
    if (HasState(dfsBlockSelection)) stories = StoryBit(doc.StoryOfParagraph(doc.Anchor.Par));
    if (stories != 0) {
      const TAreaSet set = stories;
      r.Box = HitTestBox(page, px, py, &set, true);
      r.TextBox = HitTestBox(page, px, py, &set, false);
      if (r.Box && r.TextBox && r.TextBox != r.Box && !r.TextBox->HasAncestor(r.Box))
        if (TBox* inner = NearestLinesBoxWithin(r.Box, px, py)) r.TextBox = inner;
    } else if (doc.IsHeaderFooterEdited()) {
      r.Box = HitTestBox(page, px, py, nullptr, true);
      if (TBox* area = r.Box ? HeaderFooterArea(r.Box) : nullptr) {
        r.Box = area;
        const uint32_t edited = doc.EditedHeaderFooter;
        const bool header = area == page->HeaderBox && HandleOf(page->HeaderField) == edited;
        const bool footer = area == page->FooterBox && HandleOf(page->FooterField) == edited;
        if (header || footer) r.TextBox = NearestLinesBoxWithin(area, px, py);
      }
    } else {
      r.Box = HitTestBox(page, px, py, nullptr, true);
      if (r.Box && !HeaderFooterArea(r.Box)) {
        const TAreaSet text = AreaBit(akBody) | AreaBit(akFootnotes) | AreaBit(akEndnotes);
        r.TextBox = HitTestBox(page, px, py, &text, false);
        if (r.TextBox && r.TextBox != r.Box && !r.TextBox->HasAncestor(r.Box))
          if (TBox* inner = NearestLinesBoxWithin(r.Box, px, py)) r.TextBox = inner;
      }
    }

    // 5. Table zones.
    if (r.Box) {
      TCellBox* cell = r.Box->EnclosingCell();
      if (cell) {
        const TRect c = PageRectOf(cell);
        if (r.Box->CellFullySelected() && InRect(c, px, py)) r.InsideSelection = true;
        r.Cell = cell;
        if (InEditedPart(doc, cell->CellRange.Start.Par) && InRect(c, px, py)) {
          if (px >= c.Left + kCellZoneInset && px < c.Left + kCellZoneInset + kCellZoneWidth) r.InCellZone = true;
          if (cell->Is(bfFirstRow) && py < c.Top + kColumnZoneHeight) r.InColumnZone = true;
        }
      }
      if (r.Box->Kind == bkTable) {
        auto* table = static_cast<TTableBox*>(r.Box);
        const TRect t = PageRectOf(table);
        if (InEditedPart(doc, table->FirstPar) && InRect(t, px, py))
          for (TCellBox* start : RowStarts(table)) {
            const TRect c = PageRectOf(start);
            if (py >= c.Top && py < c.Bottom && px < c.Left - kRowZoneDistance) {
              r.InRowZone = true;
              r.Cell = start;
              break;
            }
          }
      }
      HitTestCellBorders(doc, page, px, py, r);
      // The table: the current one within 30 x 15 pixels of its frame, else the box's own.
      TTableBox* current = TableHot.Table;
      if (current && current->Page == page) {
        TRect near = PageRectOf(current);
        near = {near.Left - kTableHotDistanceX, near.Top - kTableHotDistanceY,
                near.Right + kTableHotDistanceX, near.Bottom + kTableHotDistanceY};
        if (InRect(near, px, py)) r.Table = current;
      }
      if (!r.Table)
        if (TTableBox* own = r.Box->EnclosingTable(); own && InRect(PageRectOf(own), px, py)) r.Table = own;
      if (r.Table) {
        const TRect t = PageRectOf(r.Table);
        const TRect& move = r.Table->SelectHandle;
        const TRect& resize = r.Table->ResizeHandle;
        if (r.Table->Is(bfTableStart) && move.Right > move.Left &&
            InRect(TRect{t.Left + move.Left, t.Top + move.Top, t.Left + move.Right, t.Top + move.Bottom}, px, py) &&
            doc.ViewMode == vmPrintLayout) {
          r.OnMoveHandle = true;
          r.HandleOffset = {px - (t.Left + move.Left), py - (t.Top + move.Top)};
        } else if (r.Table->Is(bfTableEnd) && resize.Right > resize.Left &&
                   InRect(TRect{t.Left + resize.Left, t.Top + resize.Top, t.Left + resize.Right,
                                t.Top + resize.Bottom},
                          px, py)) {
          r.OnResizeHandle = true;
          r.HandleOffset = {px - (t.Left + resize.Left), py - (t.Top + resize.Top)};
        }
        if (!r.OnMoveHandle) HitTestInsertionMarks(doc, r.Table, TableHot, px, py, pageOrigin, r);
      }
      // What action 70 reads besides the border target: the cell under the pointer.
      doc.HitCellPar = r.Cell ? r.Cell->CellRange.Start.Par : kMixed;
    }

    // 6. The position.
    if (r.TextBox && r.TextBox->LineCount() > 0) {
      TBox* box = r.TextBox;
      lineOrigin = BoxOrigin(box);
      lineOrigin.X += box->PixelMargins.Left;
      lineOrigin.Y += box->PixelMargins.Top;
      for (int32_t i = 0; i < box->LineCount(); ++i) {
        TLine* l = box->Line(i);
        if (!l) continue;
        if (!line || lineOrigin.Y + doc.TwipsToPixelsY(l->Top) <= p.Y) line = l;
        if (lineOrigin.Y + doc.TwipsToPixelsY(l->Top) > p.Y) break;
      }
    }
    if (line && line->Par) {
      lineTop = lineOrigin.Y + doc.TwipsToPixelsY(line->Top);
      r.Pos = TDocPos{line->Par->Index, line->FirstPos, r.PageIndex, line->LineIndex};
      const int32_t end = line->IsLastOfParagraph() && line->Count > 0 ? line->Count - 1 : line->Count;
      auto bx = [&](int32_t k) { return lineOrigin.X + doc.ApplyZoomPercent(line->CharX(k)); };
      const int32_t startX = bx(0);
      const int32_t endX = bx(end);
      int32_t cx = p.X;
      onChar = true;
      if (cx > endX) {
        cx = endX;
        onChar = false;
      } else if (cx < startX) {
        cx = startX;
        onChar = false;
        const bool label = line->CarriesListLabel();
        if (p.X < startX - kSelectionBarDistance / (1 + (label ? 1 : 0))) r.InSelectionBar = true;
        if (r.InSelectionBar && label && line->Par->LabelPar && line->Par->LabelPar->LineCount() > 0) {
          TLine& l = *LineOf(*line->Par->LabelPar, 0);
          TBox* saved = l.Box;
          l.Box = line->Box;
          const int32_t width = doc.ApplyZoomPercent(l.CharX(l.Count) - l.CharX(0));
          l.Box = saved;
          if (p.X >= startX - width) r.OnListLabel = true;
        }
      }
      r.WithinLine = p.Y >= lineTop && p.Y < lineTop + line->PixelHeight();
      r.LineX = p.X - lineOrigin.X;
      // The first boundary at or right of the counted x.
      int32_t i = 0;
      while (i < end && bx(i) < cx) ++i;
      const int32_t xi = bx(i);
      const int32_t xprev = i > 0 ? bx(i - 1) : xi;
      int32_t offset = line->FirstPos + i;
      if (i > 0 && cx - xprev < xi - cx) --offset;
      r.Pos.Offset = offset;
      const int32_t charIndex = i > 0 && cx < xi ? i - 1 : i;
      r.Char = TDocPos{line->Par->Index, line->FirstPos + charIndex, r.PageIndex, line->LineIndex};
      boundaryX = bx(charIndex);
      const int32_t prevIndex = i > 0 ? i - 1 : 0;
      r.PrevChar = TDocPos{line->Par->Index, line->FirstPos + prevIndex, r.PageIndex, line->LineIndex};
      if (line->CodeAt(prevIndex) == ' ') r.PrevChar.Offset = kSpaceBeforePoint;
      // On selected text, unless a paragraph pick or a selection only within this line.
      if (r.WithinLine && onChar && doc.HasSelection() && !doc.Flag(dfParagraphPick) &&
          DocPosInFragment(r.Char, *doc.Selection)) {
        const TCompoundFragment& sel = *doc.Selection;
        const int32_t lineEnd = line->FirstPos + line->Count;
        for (int32_t k = 0; k < sel.Count(); ++k) {
          const TDocRange& range = sel.Range(k);
          if (range.Start.Par != r.Char.Par || range.Start.Offset < lineEnd) {
            r.InsideSelection = true;
            break;
          }
        }
      }
    }
    (void)boundaryX;
  }

  if (!r.HasPosition()) return;
  // 7. A web address around the position.
  const TDocRun address = doc.UrlAt(r.Pos);
  if (address.Length > 0) {
    r.AddressStart = address.Pos;
    r.AddressLength = address.Length;
    if (onChar && r.WithinLine && address.Pos.Par == r.Pos.Par && r.Pos.Offset >= address.Pos.Offset &&
        r.Pos.Offset < address.Pos.Offset + address.Length)
      r.OnAddress = true;
  }
  // 8. An object and its handles.
  if (onChar && r.WithinLine && line && !keyboardMenu) {
    const uint8_t code = line->CodeAt(r.Char.Offset - line->FirstPos);
    if ((code == pcPicture || code == pcObject) && ViewToDocPoint({x, y}).X >= boundaryX) {
      r.OnObject = true;
      r.Object = ObjectAt(doc, r.Char);
      if (r.Object) {
        const int32_t k = r.Char.Offset - line->FirstPos;
        const int32_t left = lineOrigin.X + doc.ApplyZoomPercent(line->CharX(k));
        const int32_t right = lineOrigin.X + doc.ApplyZoomPercent(line->CharX(k + 1));
        const int32_t baseline = lineTop + doc.ApplyZoomPercent(line->SpaceBefore() + line->Ascent);
        int32_t height = baseline - lineTop;
        if (ILayoutObjects* objects = LayoutObjects()) {
          const TObjectLayoutInfo info = objects->Info(*r.Object);
          height = doc.TwipsToPixelsY(MulDiv(info.Height, info.ScaleY, 100));
        }
        const TPoint topLeft = DocToViewPoint({left, baseline - height});
        r.ObjectRect = {topLeft.X, topLeft.Y, topLeft.X + (right - left), topLeft.Y + height};
        if (r.InsideSelection && IsObjectSelected(doc)) {
          const TRect& o = r.ObjectRect;
          const int32_t h = ObjectHandleHalfSize();
          const int32_t midX = (o.Left + o.Right) / 2;
          const int32_t midY = (o.Top + o.Bottom) / 2;
          // Centres: the left column and the top and bottom middles on their edges, the
          // right column just inside the right edge, the side middles half a handle (one
          // half-size) above the side's middle.
          const TPoint centres[8] = {{o.Left, o.Top},      {midX, o.Top},     {o.Right - h, o.Top},
                                     {o.Left, midY - h},   {o.Right - h, midY - h},
                                     {o.Left, o.Bottom},   {midX, o.Bottom},  {o.Right - h, o.Bottom}};
          int32_t best = -1;
          for (int32_t n = 0; n < 8; ++n) {
            const TPoint c = centres[n];
            if (x < c.X - h || x >= c.X + h || y < c.Y - h || y >= c.Y + h) continue;
            const int32_t d = std::abs(x - c.X) + std::abs(y - c.Y);
            const int32_t bestD = best < 0 ? 0 : std::abs(x - centres[best].X) + std::abs(y - centres[best].Y);
            if (best < 0 || d <= bestD) best = n;
          }
          if (best >= 0) r.ObjectHandle = static_cast<uint8_t>(best + 1);
        }
      }
    }
  }
  // 9. Fields at the character.
  if (r.WithinLine && onChar) {
    const TFieldCodeSet none;
    if (r.PrevChar.Offset != kSpaceBeforePoint)
      r.NoteRefField = FindInnermostField(doc, r.PrevChar, nullptr, none, kAnyField, etNoteReference);
    if (!r.NoteRefField) r.NoteRefField = FindInnermostField(doc, r.Char, nullptr, none, kAnyField, etNoteReference);
    const int32_t story = doc.StoryOfParagraph(r.Char.Par);
    if (story == 1 || story == 2)
      r.NoteField = FindInnermostField(doc, r.Char, nullptr, none, kAnyField, etNoteNumber);
    r.NoteTextField = FindInnermostField(doc, r.Char, nullptr, none, kAnyField, etNoteText);
    TFieldCodeSet excluded;
    excluded.set(kFieldIndex);
    excluded.set(kFieldToc);
    excluded.set(kFieldHyperlink);
    TDocRange range;
    r.Field = FindInnermostField(doc, r.Char, &range, excluded, kAnyField, etField);
    // A field found from its first character counts only right of that character's edge.
    const bool leftOfFirst = !keyboardMenu && ViewToDocPoint({x, y}).X < boundaryX;
    if (r.Field && leftOfFirst && range.Start.Par == r.Char.Par && range.Start.Offset == r.Char.Offset)
      r.Field = nullptr;
    r.HyperlinkField = FindInnermostField(doc, r.Char, &range, none, kFieldHyperlink, etField);
    if (r.HyperlinkField && leftOfFirst && range.Start.Par == r.Char.Par && range.Start.Offset == r.Char.Offset)
      r.HyperlinkField = nullptr;
  }
}

}  // namespace qv
