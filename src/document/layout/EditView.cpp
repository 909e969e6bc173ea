#include "document/layout/EditView.h"

#include <algorithm>

#include "document/layout/Boxes.h"
#include "document/layout/Caret.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/structure/CharFormats.h"

namespace qv {

TLayoutEditView& LayoutEditView() {
  static TLayoutEditView view;
  return view;
}

void InvalidateRange(TDoc& doc, const TDocRange& range) {
  IDocWindow* window = doc.Window;
  if (!window || range.Start.Par < 0 || range.End.Par >= doc.ParCount() || range.Start.Par > range.End.Par) return;
  const TRect view = window->ViewRect();
  const int32_t first = FirstVisiblePage(doc);
  const int32_t last = std::min(LastVisiblePage(doc), LaidOutPages(doc) - 1);
  for (int32_t p = range.Start.Par; p <= range.End.Par; ++p) {
    const TPar& par = *doc.Par(p);
    if ((par.Flags & pfLinesBuilt) == 0) continue;
    for (int32_t i = 0; i < par.LineCount(); ++i) {
      TLine* line = LineOf(par, i);
      if (!line || !line->Box || !line->Box->Page) continue;
      const int32_t page = line->Box->Page->PageIndex;
      if (page < first || page > last) continue;
      if (p == range.Start.Par && line->FirstPos + line->Count < range.Start.Offset) continue;
      if (p == range.End.Par && line->FirstPos > range.End.Offset) break;
      const TPoint origin = BoxOrigin(line->Box);
      const int32_t top = origin.Y + line->Box->PixelMargins.Top + doc.TwipsToPixelsX(line->Top);
      const int32_t dx = view.Left - doc.ScrollX;
      const int32_t dy = view.Top - doc.ScrollY;
      const TRect r{origin.X + dx - 5, top + dy - 5, origin.X + line->Box->PixelRect.Width() + dx + 5,
                    top + line->PixelHeight() + dy + 5};
      window->InvalidateRect(&r);
    }
  }
}

void TLayoutEditView::RecomputeFormats(TDoc& doc) {
  UpdateCurrentFormats(doc);
}

void TLayoutEditView::ResetSelectionState(TDoc& doc) {
  if (!doc.Flag(dfFindSelecting)) {
    doc.FindProgressMark1 = kMixed;
    doc.FindProgressMark2 = kMixed;
  }
  doc.CaretColumn = kNone;
  doc.OverusedMatchSelected = 0;
  if (!doc.Flag(dfKeepPanelItems)) doc.PanelCurrentItem = nullptr;
  if (IDocShell* shell = DocShell()) shell->SelectionChanged(doc);
}

void TLayoutEditView::LocateCaretPosition(TDoc& doc) {
  LocatePosition(doc, doc.Caret, false);
}

void TLayoutEditView::RebuildCaret(TDoc& doc) {
  if (doc.Window && doc.Window->HasFocus()) {
    doc.Window->HideCaret();
    doc.Window->DestroyCaret();
  }
  UpdateCaretShape(doc);
  ComputeCaretPoint(doc);
}

bool TLayoutEditView::RangeOnVisiblePage(TDoc& doc, const TDocRange& range) {
  return qv::RangeOnVisiblePage(doc, range);
}

void TLayoutEditView::ScrollToCaret(TDoc& doc, int32_t mode) {
  qv::ScrollToCaret(doc, mode);
}

void TLayoutEditView::ScrollToTarget(TDoc& doc, int32_t par, int32_t offset, int32_t x, int32_t y) {
  const TLine* line = LineOfPosition(doc, TDocPos{par, offset, 0, 0});
  if (!line || !line->Box) return;
  const TPoint origin = BoxOrigin(line->Box);
  const TPoint p{origin.X + doc.TwipsToPixelsX(x), origin.Y + doc.TwipsToPixelsX(y)};
  doc.ScrollTo(ScrollPositionToShow(doc, TRect{p.X - 50, p.Y - 50, p.X, p.Y}, 0, false));
}

void TLayoutEditView::RepaintRange(TDoc& doc, const TDocRange& range) {
  InvalidateRange(doc, range);
}

bool TLayoutEditView::CanShowCaret(TDoc& doc) {
  return doc.Window && doc.Window->HasFocus() && !doc.HasSelection() && !InMouseDragState(doc);
}

void TLayoutEditView::ShowCaret(TDoc& doc) {
  RebuildCaret(doc);
  if (!doc.Window || !doc.Window->HasFocus()) return;
  CreateCaret(doc);
  PlaceCaret(doc);
  doc.Window->UpdateCaretFlag();
}

void TLayoutEditView::LineBounds(TDoc& doc, const TDocPos& pos, TDocPos& lineStart, TDocPos& nextLine) {
  lineStart = pos;
  nextLine = TDocPos{-1, 0, 0, 0};
  const TLine* line = LineOfPosition(doc, pos);
  if (!line) return;
  lineStart = TDocPos{pos.Par, line->FirstPos, pos.Page, line->LineIndex};
  const TPar& par = *doc.Par(pos.Par);
  if (line->LineIndex + 1 < par.LineCount())
    nextLine = TDocPos{pos.Par, LineOf(par, line->LineIndex + 1)->FirstPos, pos.Page, line->LineIndex + 1};
}

bool TLayoutEditView::IsLaidOut(TDoc& doc, int32_t par) {
  if (par < 0 || par >= doc.ParCount()) return false;
  const TPar& p = *doc.Par(par);
  return (p.Flags & pfLinesBuilt) != 0 && p.LineCount() > 0;
}

int32_t TLayoutEditView::PositionX(TDoc& doc, const TDocPos& pos) {
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return kNoLineX;
  TLine* line = LineOfPosition(doc, pos);
  if (!line) return kNoLineX;
  return line->CharX(std::clamp(pos.Offset - line->FirstPos, 0, line->Count));
}

int32_t TLayoutEditView::CharIndexAtX(TDoc& doc, const TDocPos& lineStart, int32_t x) {
  if (lineStart.Par < 0 || lineStart.Par >= doc.ParCount()) return -1;
  TLine* line = LineOfPosition(doc, lineStart);
  if (!line) return -1;
  return line->FirstPos + line->CharIndexAtX(x);
}

}  // namespace qv
