// Positions on pages, the caret rectangle, scrolling to show a rectangle or the caret, and
// whether a range shows in the window.
#include <algorithm>
#include <cstdint>

#include "document/layout/Boxes.h"
#include "document/layout/Caret.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

// Themed windows here draw no padded border.
constexpr int32_t kThemedPaddedBorder = 0;

TSize ViewSize(const TDoc& doc) {
  if (!doc.Window) return {0, 0};
  const TRect v = doc.Window->ViewRect();
  return {v.Right - v.Left, v.Bottom - v.Top};
}

// The paragraph has lines and its last line lies in a box.
bool IsPlaced(const TDoc& doc, int32_t par) {
  const TPar& p = *doc.Par(par);
  if ((p.Flags & pfLinesBuilt) == 0 || p.LineCount() == 0) return false;
  const TLine* last = LineOf(p, p.LineCount() - 1);
  return last && last->Box && last->Box->Page;
}

void PaginateMore(TDoc& doc, int32_t first, int32_t last) {
  if (IDocLayout* layout = DocLayout())
    layout->PaginatePages(doc, first, last);
  else
    Paginate(doc, first, last);
}

// The floating toolbar band's overlap with the view's top: how far a rectangle's top is to
// be raised so that it does not end up under the band.
int32_t ToolbarOverlap(TDoc& doc) {
  if (doc.Flag(dfMovingCaret) || !doc.Window) return 0;
  IDocShell* shell = DocShell();
  TRect band;
  if (!shell || !shell->FloatingToolbarBand(band)) return 0;
  const TPoint origin = doc.Window->ViewOriginInMainWindow();
  return std::max(0, (band.Bottom - band.Top) - origin.Y);
}

}  // namespace

TLine* LineOfPosition(const TDoc& doc, const TDocPos& pos) {
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return nullptr;
  const TPar& p = *doc.Par(pos.Par);
  if ((p.Flags & pfLinesBuilt) == 0 || p.LineCount() == 0) return nullptr;
  if (pos.Line >= 0 && pos.Line < p.LineCount()) {
    TLine* line = LineOf(p, pos.Line);
    if (line && pos.Offset >= line->FirstPos && pos.Offset <= line->FirstPos + line->Count) return line;
  }
  const int32_t l = LineAtOffset(p, pos.Offset, 0, false);
  return l >= 0 ? LineOf(p, l) : nullptr;
}

TRect CaretRect(const TDoc& doc) {
  const TPoint c = doc.CaretPoint;
  return {c.X - kCaretRectSide, c.Y - kCaretRectEnds, c.X + doc.CaretWidth + kCaretRectSide,
          c.Y + doc.CaretHeight + kCaretRectEnds};
}

bool IsCaretVisible(const TDoc& doc) {
  const TRect r = CaretRect(doc);
  const TSize v = ViewSize(doc);
  return r.Left >= doc.ScrollX && r.Top >= doc.ScrollY && r.Right <= doc.ScrollX + v.cx &&
         r.Bottom <= doc.ScrollY + v.cy;
}

TPoint ScrollPositionToShow(TDoc& doc, TRect r, int32_t mode, bool avoidToolbar) {
  const TSize v = ViewSize(doc);
  const int32_t W = v.cx;
  const int32_t H = v.cy;
  const TRect V{doc.ScrollX, doc.ScrollY, doc.ScrollX + W, doc.ScrollY + H};
  TPoint p{doc.ScrollX, doc.ScrollY};
  const int32_t context = mode == 3 && doc.ZoomMode != zmTextWidth ? ScalePercent(W, 20) : 0;
  // 2. Horizontally.
  if (r.Left < V.Left) {
    p.X = r.Left - context;
  } else if (V.Right < r.Right) {
    if (r.Right - r.Left < W)
      p.X += r.Right - V.Right + context;
    else
      p.X = r.Left;
  }
  // 3.
  if (avoidToolbar) r.Top -= ToolbarOverlap(doc);
  // 4. Vertically.
  const int32_t y0 = p.Y;
  if (r.Top < V.Top) {
    p.Y = r.Top;
  } else if (mode == 1 || mode == 2) {
    int32_t d = mode == 1 ? ScalePercent(H, 50) : std::max(ScalePercent(H, 5), r.Bottom - r.Top);
    d += V.Top;
    if (d < r.Bottom) p.Y += r.Bottom - d;
    p.Y = std::max(p.Y, V.Top);
  } else if (V.Bottom < r.Bottom) {
    if (r.Bottom - r.Top < H)
      p.Y += r.Bottom - V.Bottom;
    else
      p.Y = r.Top;
  }
  // 5. Scrolling with context: a third of the free space.
  if (doc.Flag(dfKeyboardCaretMove)) {
    const int32_t h = r.Bottom - r.Top;
    if (p.Y < y0 && h < H)
      p.Y -= (H - h) / 3;
    else if (r.Bottom >= V.Bottom && h < H)
      p.Y += (H + r.Top - r.Bottom) / 3;
  }
  // 6.
  p.X = std::min(p.X, doc.DocumentWidth - W);
  p.Y = std::max(0, std::min(p.Y, doc.DocumentHeight - H));
  return p;
}

void ScrollToCaret(TDoc& doc, int32_t mode) {
  if (doc.Flag(dfKeepView)) return;
  const TSize v = ViewSize(doc);
  const int32_t W = v.cx;
  const int32_t H = v.cy;
  // 1.
  TRect r = CaretRect(doc);
  const int32_t top = r.Top;
  const int32_t bottom = r.Bottom;
  switch (mode) {
    case 4:
      r.Top = 3 * top - 2 * bottom;
      r.Bottom = 3 * bottom - 2 * top;
      break;
    case 5:
      r.Top -= std::min(H + top - bottom, 6 * (bottom - top));
      break;
    case 6:
      r.Bottom += std::min(H + top - bottom, 6 * (bottom - top));
      break;
    case 7:
      r.Top = r.Bottom - H;
      break;
    default:
      r.Bottom += kThemedPaddedBorder + 4;
      break;
  }
  // 2. At least the caret line's ascent (a little more) above the caret's bottom.
  const TLine* line = LineOfPosition(doc, doc.Caret);
  const int32_t ascent = line ? doc.ApplyZoomPercent(line->Ascent) : 0;
  r.Top = std::min(r.Top, r.Bottom - std::min(ScalePercent(H, 90), ScalePercent(ascent, 110)));
  // 3. A list label before the caret shows too.
  if (line && doc.Caret.Offset == 0 && line->LineIndex == 0 && line->CarriesListLabel()) {
    TPar* label = doc.Par(doc.Caret.Par)->LabelPar;
    if (label && label->LineCount() > 0) {
      TLine* l = LineOf(*label, 0);
      const int32_t width = doc.ApplyZoomPercent(l->CharX(l->Count) - l->CharX(0));
      const int32_t shift = std::min(ScalePercent(W, 90), width);
      r.Left -= shift;
      r.Right -= shift;
    }
  }
  // 4.
  r.Top -= ToolbarOverlap(doc);
  // 5.
  const TRect window{doc.ScrollX, doc.ScrollY, doc.ScrollX + W, doc.ScrollY + H};
  const bool inside = r.Left >= window.Left && r.Top >= window.Top && r.Right <= window.Right &&
                      r.Bottom <= window.Bottom;
  if (mode == 1 || mode == 2 || !inside) doc.ScrollTo(ScrollPositionToShow(doc, r, mode, false));
}

void LocatePosition(TDoc& doc, TDocPos& pos, bool endOfLine) {
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return;
  TFlagScope scope(doc);
  scope.Off(dfRulersFollow);
  int32_t step = 1;
  while (!IsPlaced(doc, pos.Par)) {
    const int32_t count = LaidOutPages(doc);
    PaginateMore(doc, count, static_cast<int32_t>(std::min<int64_t>(int64_t{count} + step, kUnlimitedHeight - 1)));
    // A paragraph that pagination never places (header or footer text that is not being
    // edited) would be paginated for ever: stop once a round adds no page.
    if (LaidOutPages(doc) <= count) break;
    if (step < (1 << 29)) step *= 2;
  }
  if (IsPlaced(doc, pos.Par)) {
    const TPar& p = *doc.Par(pos.Par);
    // The line hint counts only when that line starts at or before the offset.
    int32_t lowest = 0;
    if (pos.Line > 0 && pos.Line < p.LineCount() && LineOf(p, pos.Line)->FirstPos <= pos.Offset) lowest = pos.Line;
    const int32_t index = std::max(0, LineAtOffset(p, pos.Offset, lowest, endOfLine));
    const TLine* line = LineOf(p, index);
    pos.Line = index;
    pos.Page = line->Box->Page->PageIndex;
    return;
  }
  // The nearest earlier placed paragraph gives page and line.
  pos.Page = 0;
  pos.Line = 0;
  for (int32_t q = pos.Par - 1; q >= 0; --q) {
    if (!IsPlaced(doc, q)) continue;
    const TPar& before = *doc.Par(q);
    const TLine* line = LineOf(before, before.LineCount() - 1);
    pos.Page = line->Box->Page->PageIndex;
    pos.Line = before.LineCount() - 1;
    return;
  }
}

bool StepBackOnePosition(const TDoc& doc, TDocPos& pos) {
  if (pos.Offset > 0) {
    --pos.Offset;
    return true;
  }
  if (pos.Par <= 0) return false;
  --pos.Par;
  pos.Offset = doc.ParLength(pos.Par) - 1;
  return true;
}

namespace {

// FindVisibleRangePart: the first line of the box tree (children and lines last first) whose
// part of the range has its central part in the window.
bool FindVisibleRangePart(TDoc& doc, const TBox* box, const TDocRange& range, const TRect& window) {
  for (int32_t c = box->ChildCount(); c-- > 0;)
    if (FindVisibleRangePart(doc, box->Child(c), range, window)) return true;
  if (box->LineCount() == 0) return false;
  const TPoint origin = BoxOrigin(box);
  for (int32_t i = box->LineCount(); i-- > 0;) {
    TLine* line = box->Line(i);
    if (!line || !line->Par) continue;
    const int32_t par = line->Par->Index;
    if (par < range.Start.Par || par > range.End.Par) continue;
    const TDocRange lineRange{{par, line->FirstPos, 0, 0}, {par, line->FirstPos + line->Count, 0, 0}};
    TDocRange cut;
    if (!IntersectDocRanges(&cut, range, lineRange)) continue;
    const int32_t a = cut.Start.Par < par ? 0 : cut.Start.Offset - line->FirstPos;
    const int32_t b = cut.End.Par > par ? line->Count : cut.End.Offset - line->FirstPos;
    const int32_t x0 = origin.X + box->PixelMargins.Left;
    const int32_t y0 = origin.Y + box->PixelMargins.Top + doc.TwipsToPixelsX(line->Top);
    TRect r{x0 + doc.ApplyZoomPercent(line->CharX(a)), y0, x0 + doc.ApplyZoomPercent(line->CharX(b)),
            y0 + line->PixelHeight()};
    const int32_t dx = std::min(10, (r.Right - r.Left) / 5);
    const int32_t dy = (r.Bottom - r.Top) / 5;
    r = {r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy};
    if (r.Left < window.Right && window.Left < r.Right && r.Top < window.Bottom && window.Top < r.Bottom)
      return true;
  }
  return false;
}

}  // namespace

bool RangeOnVisiblePage(TDoc& doc, const TDocRange& range) {
  int32_t last = LastVisiblePage(doc);
  while (!doc.Flag(dfPaginated) && last + 1 >= LaidOutPages(doc)) {
    const int32_t count = LaidOutPages(doc);
    PaginateMore(doc, count, last + 1);
    if (LaidOutPages(doc) <= count) break;
    last = LastVisiblePage(doc);
  }
  const TSize v = ViewSize(doc);
  const TRect window{doc.ScrollX, doc.ScrollY, doc.ScrollX + v.cx, doc.ScrollY + v.cy};
  last = std::min(last, LaidOutPages(doc) - 1);
  for (int32_t i = FirstVisiblePage(doc); i <= last; ++i)
    if (FindVisibleRangePart(doc, PageAt(doc, i), range, window)) return true;
  return false;
}

}  // namespace qv
