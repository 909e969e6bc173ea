// The rulers: the state copied from the document, the metrics and the scale, the geometry,
// the hit test, the tips and the hover preview tab. Painting is RulerPaint.cpp, editing by
// mouse RulerDrag.cpp.
#include "docwindow/Ruler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "docwindow/DocForm.h"
#include "document/layout/Boxes.h"
#include "document/layout/Columns.h"
#include "document/layout/LayoutScale.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/model/TabManager.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/EventSounds.h"
#include "foundation/GdiCache.h"
#include "foundation/Options.h"
#include "foundation/UiHelpers.h"
#include "foundation/Units.h"
#include "foundation/WinHelpers.h"
#include "framework/Forms.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv {

namespace {

// Holds the one metrics record that the rulers share. InitRulerMetrics fills it and
// ResetRulerMetrics overwrites it in place, so a reference kept across a reset sees the new
// contents.
TRulerMetrics& RulerMetricsSlot() {
  static TRulerMetrics metrics;
  return metrics;
}

// Pointers to live rulers, not owned: the constructor adds itself and the destructor takes itself
// out, which keeps RepaintAllRulers from following a dead pointer.
std::vector<TRuler*>& RulerRegistry() {
  static std::vector<TRuler*> rulers;
  return rulers;
}

int32_t& RulerTabKindSlot() {
  static int32_t kind = tkLeft;
  return kind;
}

// Per unit: major step (hundredths), minimum major distance, subdivisions, minimum minor.
struct TRulerUnitRow {
  // Hundredths of the measuring unit, converted by Unit100ToTwips; the two minimum distances are
  // in screen pixels.
  int32_t Step;
  int32_t MinMajor;
  int32_t Subdivisions;
  int32_t MinMinor;
};
constexpr TRulerUnitRow kRulerUnits[5] = {
    {100, 16, 4, 6}, {100, 16, 8, 6}, {3600, 20, 6, 6}, {600, 16, 6, 6}, {2000, 16, 10, 6}};

// Units 0 to 3 have their own row and anything else falls to row 4, so the result is a valid index
// into kRulerUnits. The same index goes to Unit100ToTwips, which keeps step and conversion in
// agreement.
int RulerUnitIndex(int32_t unit) {
  return unit >= 0 && unit <= 3 ? unit : 4;
}

// Gives the next coarser division that still splits the major step evenly: 8 goes to 4, 2, 1 and
// 10 goes to 5, 2, 1. Each chain ends at 1, which is what stops the loop in ComputeRulerScale.
int32_t FallingSubdivision(int32_t n) {
  switch (n) {
    case 8: return 4;
    case 6: return 2;
    case 4: return 2;
    case 10: return 5;
    case 5: return 2;
    default: return 1;
  }
}

// Divides to the nearest integer with halves going away from zero, the same on both sides: 3/2
// gives 2 and -3/2 gives -2. A divisor of zero or less gives 0. The clamp leaves room for adding
// two results without overflowing 32 bits.
int32_t RulerRound(int64_t v, int64_t d) {
  if (d <= 0) return 0;
  const int64_t q = v >= 0 ? (v + d / 2) / d : -((-v + d / 2) / d);
  return static_cast<int32_t>(std::clamp<int64_t>(q, -0x3FFFFFFF, 0x3FFFFFFF));
}

// Right and bottom are exclusive, so rectangles that share an edge do not both claim a point, and
// an empty rectangle contains none. HitTestPart relies on this for margin areas that Geometry
// leaves unset.
bool InRulerRect(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// The indents of a paragraph format.
TRulerIndents IndentsOf(const TParFormat& f) {
  return {f[paFirstIndent], f[paLeftIndent], f[paRightIndent]};
}

// Replaces the first %s as plain text; a percent sign inside the value is therefore not read as a
// format.
std::string RulerPrintf(const char* format, const std::string& value) {
  std::string out = format;
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

}  // namespace

// ---- Metrics and scale ----

const TRulerMetrics& InitRulerMetrics(int32_t ppi) {
  TRulerMetrics& m = RulerMetricsSlot();
  // The first call decides the sizes: a later call with another ppi returns the stored record
  // until ResetRulerMetrics clears it.
  if (m.Ready) return m;
  if (ppi <= 0) ppi = 96;
  auto scaled = [ppi](int32_t v) { return MulDiv(v, ppi, 96); };
  // An odd width is raised by one so that the centred anchor below divides evenly: at 144 ppi a
  // width of 6 scales to 9 and becomes 10.
  auto even = [](int32_t v) { return v % 2 ? v + 1 : v; };
  const int32_t widths[5] = {6, 8, 6, 8, 2};
  for (int k = 0; k < 5; ++k) {
    // The bar mark keeps its two pixels at any resolution; the other widths are scaled.
    const int32_t w = k == tkBar ? widths[k] : even(scaled(widths[k]));
    m.TabWidth[static_cast<size_t>(k)] = w;
    m.TabHeight[static_cast<size_t>(k)] = scaled(6);
    // The anchor is the distance from the mark's left edge to the tab position, allowing for a
    // stem two pixels wide. A centred mark of width 8 has its anchor at 3, a right-aligned one at
    // 6. HitTestPart subtracts it from the tab's x.
    m.TabAnchor[static_cast<size_t>(k)] =
        k == tkCenter || k == tkDecimal ? (w - 2) / 2 : (k == tkRight ? w - 2 : 0);
  }
  m.BandTop = scaled(5);
  m.BandHeight = scaled(13);
  m.BandWidth = scaled(14);
  m.GrabStrip = scaled(3);
  m.MinorTick = scaled(2);
  m.MiddleTick = scaled(5);
  m.DefaultTick = scaled(3);
  m.MarkerWidth = std::max(9, scaled(7));
  // An odd width gives a marker a true middle pixel: with 9, half is 4 and the marker runs from x
  // - 4 to x + 4.
  if (m.MarkerWidth % 2 == 0) ++m.MarkerWidth;
  // At 96 ppi the formula gives (5 + 13 - 3) / 2 = 7, so the minimum of 8 applies; larger scales
  // go by the formula.
  m.MarkerHeight = std::max(8, (m.BandTop + m.BandHeight - scaled(3)) / 2);
  m.BoxHeight = std::max(6, scaled(5));
  m.GapEdge = 2;
  m.Grip = 7;
  m.Selector = ScaleForDpi(24);
  m.SelectorFrame = ScaleForDpi(17);
  m.SelectorFrameAt = ScaleForDpi(3);
  m.Ready = true;
  return m;
}

const TRulerMetrics& RulerMetrics() {
  // The screen resolution matters just for the call that fills the record; later calls return it
  // unchanged.
  return InitRulerMetrics(ScreenPixelsPerInch());
}

void ResetRulerMetrics() {
  // A fresh record has Ready off, so the next RulerMetrics call computes the sizes again. Rulers
  // are not repainted here.
  RulerMetricsSlot() = TRulerMetrics();
}

TRulerScale ComputeRulerScale(int32_t unit, int32_t dpi) {
  // Works in two stages: the major step grows until labels have room, then the number of
  // subdivisions falls until minor ticks have room. The result depends on unit and zoomed
  // resolution alone.
  const TRulerUnitRow& row = kRulerUnits[RulerUnitIndex(unit)];
  const int u = RulerUnitIndex(unit);
  auto pixels = [&](int32_t hundredths) {
    return static_cast<double>(Unit100ToTwips(hundredths, u)) * std::max(1, dpi) / 1440.0;
  };
  TRulerScale s;
  // For example, if a step of 100 covers 10 pixels and the row asks for 16, one doubling gives a
  // step of 200 and 20 pixels.
  s.MajorStep = row.Step;
  // Doubled until the labels stand far enough apart (bounded: a step past any page).
  while (pixels(s.MajorStep) < row.MinMajor && s.MajorStep < (1 << 24)) s.MajorStep *= 2;
  s.MajorPixels = pixels(s.MajorStep);
  s.Subdivisions = row.Subdivisions;
  while (s.Subdivisions > 1 && pixels(row.Step) / s.Subdivisions < row.MinMinor)
    s.Subdivisions = FallingSubdivision(s.Subdivisions);
  // Derived from the final major distance, so the minor ticks fill it exactly; kept as a fraction
  // because rounding here would add up along the ruler.
  s.MinorPixels = s.MajorPixels / s.Subdivisions;
  return s;
}

int32_t RulerSpacingStep(int32_t unit) {
  const TRulerUnitRow& row = kRulerUnits[RulerUnitIndex(unit)];
  // Half of one subdivision of the undoubled step, in twips, so the result does not depend on
  // zoom. The floor of 1 keeps callers from getting a zero step.
  return std::max(1, Unit100ToTwips(row.Step, RulerUnitIndex(unit)) / (2 * row.Subdivisions));
}

int32_t RulerTabKind() {
  return RulerTabKindSlot();
}

void SetRulerTabKind(int32_t kind) {
  // The chosen kind is shared by the whole process, and a value outside the known range becomes a
  // left tab. Nothing is repainted here; RepaintAllRulers does that.
  RulerTabKindSlot() = kind >= tkLeft && kind <= tkBar ? kind : tkLeft;
}

// ---- The shown state ----

bool RulerStateEqual(const TRulerModeInfo& a, const TRulerModeInfo& b, bool vertical) {
  // RefreshFromDocument skips painting when this returns true, so a state field that affects the
  // picture has to be compared here or its change will not show. Each direction compares the
  // fields it uses, on top of a common set.
  if (a.Valid != b.Valid) return false;
  // Two invalid states count as equal whatever else they hold.
  if (!a.Valid) return true;
  const TPageSetup& s = a.Setup;
  const TPageSetup& t = b.Setup;
  const bool common = a.PageRect == b.PageRect && a.ViewMode == b.ViewMode &&
                      a.Preview == b.Preview && a.HideWhiteSpace == b.HideWhiteSpace &&
                      a.EditPart == b.EditPart && a.Unit == b.Unit &&
                      a.ZoomedDpiX == b.ZoomedDpiX && a.ZoomedDpiY == b.ZoomedDpiY &&
                      a.NoParagraphMarks == b.NoParagraphMarks;
  if (!common) return false;
  if (vertical)
    return s.PageHeight == t.PageHeight && s.MarginTop == t.MarginTop &&
           s.MarginBottom == t.MarginBottom && s.HeaderDistance == t.HeaderDistance &&
           s.FooterDistance == t.FooterDistance && a.HeaderBottom == b.HeaderBottom &&
           a.FooterTop == b.FooterTop && a.FooterHeight == b.FooterHeight;
  // FirstIndents is compared as well as Indents because ShownIndents places the markers by it when
  // the selection is mixed; Indents could stay at kMixed while the first paragraph changes.
  return a.Indents == b.Indents && a.FirstIndents == b.FirstIndents && a.TabTable == b.TabTable &&
         a.DefaultTab == b.DefaultTab && a.ColumnIndex == b.ColumnIndex &&
         s.PageWidth == t.PageWidth && s.MarginLeft == t.MarginLeft &&
         s.MarginRight == t.MarginRight && s.TextWidth == t.TextWidth &&
         a.MarginsSwapped == b.MarginsSwapped && a.MirrorMargins == b.MirrorMargins &&
         a.PageIndex == b.PageIndex && a.TextArea == b.TextArea && a.Scroll == b.Scroll &&
         a.Columns.ColumnCount == b.Columns.ColumnCount &&
         ColumnSettingsEqual(a.Columns, b.Columns) && a.CellOrigin == b.CellOrigin &&
         a.CellWidth == b.CellWidth && a.CellEdges == b.CellEdges;
}

namespace {

// The caret's line, or nullptr when its paragraph is not laid out.
TLine* RulerCaretLine(TDoc& doc) {
  const TDocPos& c = doc.Caret;
  if (c.Par < 0 || c.Par >= doc.ParCount()) return nullptr;
  TPar* par = doc.Par(c.Par);
  if (c.Line < 0 || c.Line >= par->LineCount()) return nullptr;
  return static_cast<TLine*>(par->Lines->Get(c.Line));
}

// The cell-edge pairs of the caret's row, and the caret cell's text origin and width.
void FillRulerCellEdges(TDoc& doc, TRulerModeInfo& out) {
  // kMixed marks a pair as unused. The early returns below leave the pairs so, and leave CellWidth
  // as BuildRulerState reset it, which the indent methods read as not being in a cell.
  for (auto& pair : out.CellEdges) pair = {kMixed, kMixed};
  const int32_t p = doc.Caret.Par;
  if (p < 0 || p >= doc.ParCount()) return;
  if (doc.Par(p)->Format[paTableNesting] <= 0) return;
  const TTableRow* row = GetRowFormat(doc, p);
  if (!row) return;
  // Bounded by the size of the fixed arrays, since the cell count indexes both bounds and
  // CellEdges.
  const int32_t n = std::clamp(row->CellCount, 0, kMaxCells);
  if (n == 0) return;
  // Boundaries: the row's left edge, then each cell's right edge (unset edges divide the
  // row's layout width evenly).
  std::array<int32_t, kMaxCells + 1> bounds{};
  bounds[0] = row->LeftEdge;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t edge = row->Cells[static_cast<size_t>(i)].RightEdge;
    // With a left edge of 100, a layout width of 3000 and three cells, an unset second edge
    // becomes 100 + 3000 * 2 / 3 = 2100.
    bounds[static_cast<size_t>(i + 1)] =
        edge != kMixed ? edge : row->LeftEdge + MulDiv(std::max(0, row->LayoutWidth), i + 1, n);
  }
  // A cell's own padding wins; kMixed means that it has none and takes the row's.
  auto padLeft = [&](int32_t i) {
    const int32_t v = row->Cells[static_cast<size_t>(i)].PaddingLeft;
    return v == kMixed ? row->PaddingLeft : v;
  };
  auto padRight = [&](int32_t i) {
    const int32_t v = row->Cells[static_cast<size_t>(i)].PaddingRight;
    return v == kMixed ? row->PaddingRight : v;
  };
  // Each pair holds the end of the text left of a boundary and the start of the text right of it.
  // Boundaries 0, 2000 and 4000 with padding 100 give {0, 100}, {1900, 2100} and {3900, 4000}; the
  // outer sides of the row have no neighbour and stay unpadded.
  for (int32_t i = 0; i <= n; ++i) {
    const int32_t b = bounds[static_cast<size_t>(i)];
    out.CellEdges[static_cast<size_t>(i)] = {i > 0 ? b - padRight(i - 1) : b,
                                             i < n ? b + padLeft(i) : b};
  }
  const int32_t cell = GetCellIndex(doc, p);
  if (cell >= 0 && cell < n) {
    // Text of cell i starts at the second value of pair i and ends at the first value of pair i +
    // 1. In the example above, cell 1 starts at 2100 and is 3900 - 2100 = 1800 wide; padding wider
    // than the cell gives 0.
    out.CellOrigin = out.CellEdges[static_cast<size_t>(cell)][1];
    out.CellWidth = std::max(0, out.CellEdges[static_cast<size_t>(cell + 1)][0] - out.CellOrigin);
  }
}

}  // namespace

void BuildRulerState(TDoc& doc, const TRect& textArea, int32_t rulerOffset, bool vertical,
                     TRulerModeInfo& out) {
  // Starts from a cleared record, so nothing of an earlier caret position survives in a field that
  // the steps below skip.
  out = TRulerModeInfo();
  out.Valid = true;
  out.TextArea = textArea;
  out.Scroll = {doc.ScrollX, doc.ScrollY};
  // At least 1, because ToTwips divides by these values.
  out.ZoomedDpiX = std::max(1, doc.ZoomedDpiX);
  out.ZoomedDpiY = std::max(1, doc.ZoomedDpiY);
  out.Unit = Options().General.Measurements;
  out.ViewMode = doc.ViewMode;
  out.Preview = doc.PrintPreview != 0;
  out.HideWhiteSpace = Options().View.HideWhiteSpace;
  out.DefaultTab = doc.DefaultTabWidth;
  // An empty document still yields a valid state with view and zoom settings; the steps below need
  // at least one paragraph.
  if (doc.ParCount() == 0) return;

  // The page setup of the caret's page; mirror margins swap the sides on odd pages.
  doc.GetCaretPageSetup(out.Setup);
  const int32_t pages = LaidOutPages(doc);
  // The caret may name a page beyond those laid out, so it is held to the last one; with no pages
  // the index is 0 and PageAt is not called below.
  out.PageIndex = pages > 0 ? std::clamp(doc.Caret.Page, 0, pages - 1) : 0;
  out.MirrorMargins = out.Setup.MirrorMargins != 0;
  // The index counts from zero, so index 1, the second page, is the first to be swapped. The swap
  // comes before the text width is derived, and MarginsSwapped records that the sides no longer
  // match the stored setup.
  if (out.MirrorMargins && out.PageIndex % 2 == 1) {
    std::swap(out.Setup.MarginLeft, out.Setup.MarginRight);
    out.MarginsSwapped = true;
  }
  if (out.ViewMode != vmPrintLayout) {
    // Outside print layout the draft margin and width replace the page's own, and the right margin
    // takes what is left of the page width, down to 0.
    out.Setup.MarginLeft = doc.DraftLeftMargin;
    out.Setup.TextWidth = doc.DraftTextWidth > 0 ? doc.DraftTextWidth : out.Setup.TextWidth;
    out.Setup.MarginRight = std::max(0, out.Setup.PageWidth - out.Setup.MarginLeft - out.Setup.TextWidth);
  } else {
    // Recomputed from the page and its margins: 12240 less 1440 on both sides gives 9360 twips.
    out.Setup.TextWidth = out.Setup.PageWidth - out.Setup.MarginLeft - out.Setup.MarginRight;
  }
  TRect page{};
  GetPageRect(doc, out.PageIndex, page);
  // Moves the page rectangle from document to ruler pixels. With a text area at 40, a scroll of
  // 100 and a ruler at 10, dx is 40 - 100 - 10 = -70, so a page edge at 120 lands at 50. The
  // ruler's own offset counts along its length alone.
  const int32_t dx = textArea.Left - doc.ScrollX - (vertical ? 0 : rulerOffset);
  const int32_t dy = textArea.Top - doc.ScrollY - (vertical ? rulerOffset : 0);
  out.PageRect = {page.Left + dx, page.Top + dy, page.Right + dx, page.Bottom + dy};

  // The indents: the caret's paragraph, or the selected paragraphs where they agree.
  const TCompoundFragment* selection = doc.Selection;
  bool first = true;
  if (selection && selection->Count() > 0) {
    for (int32_t r = 0; r < selection->Count(); ++r) {
      const TDocRange& range = selection->Range(r);
      // Both ends are held to existing paragraphs, and the end is not let before the start, so the
      // loop sees at least one paragraph per range.
      const int32_t from = std::clamp(range.Start.Par, 0, doc.ParCount() - 1);
      const int32_t to = std::clamp(range.End.Par, from, doc.ParCount() - 1);
      for (int32_t p = from; p <= to; ++p) {
        const TParFormat& f = doc.Par(p)->Format;
        const TRulerIndents indents = IndentsOf(f);
        if (first) {
          out.FirstIndents = indents;
          out.Indents = indents;
          // Tabs come from the first selected paragraph alone; unlike the indents they are not
          // compared with the rest.
          out.TabTable = f[paTabs];
          first = false;
          continue;
        }
        // Once set, kMixed stays: a later paragraph with an ordinary value differs from it and
        // sets it again.
        if (out.Indents.First != indents.First) out.Indents.First = kMixed;
        if (out.Indents.Left != indents.Left) out.Indents.Left = kMixed;
        if (out.Indents.Right != indents.Right) out.Indents.Right = kMixed;
      }
    }
  }
  // Still true when there is no selection or it has no ranges; the caret's paragraph then stands
  // for both the common and the first indents.
  if (first) {
    const TParFormat& f = doc.Par(std::clamp(doc.Caret.Par, 0, doc.ParCount() - 1))->Format;
    out.FirstIndents = out.Indents = IndentsOf(f);
    out.TabTable = f[paTabs];
  }
  // A table number unknown to the tab manager becomes -1, which later lookups treat as having no
  // tabs.
  if (!TabManager().Table(out.TabTable)) out.TabTable = -1;

  // What is edited, and the column of the caret.
  TLine* line = RulerCaretLine(doc);
  TPage* caretPage = out.PageIndex < pages ? PageAt(doc, out.PageIndex) : nullptr;
  if (doc.IsHeaderFooterEdited() && caretPage) {
    // The line's box may be the footer box or lie somewhere inside it. When the caret's line
    // cannot be found the header is assumed.
    const bool inFooter = line && caretPage->FooterBox && line->Box &&
                          (line->Box == caretPage->FooterBox || line->Box->HasAncestor(caretPage->FooterBox));
    out.EditPart = inFooter ? repFooter : repHeader;
    if (caretPage->HeaderBox) out.HeaderBottom = caretPage->HeaderBox->Rect.Bottom;
    if (caretPage->FooterBox) out.FooterTop = caretPage->FooterBox->Rect.Top;
    const TBox* box = inFooter ? caretPage->FooterBox : caretPage->HeaderBox;
    out.FooterHeight = box ? box->Height() : 0;
  }
  if (TSection* section = doc.SectionOfParagraph(std::clamp(doc.Caret.Par, 0, doc.ParCount() - 1)))
    out.Columns = section->Format;
  out.Columns.ColumnCount = std::clamp(out.Columns.ColumnCount, 1, kMaxColumns);
  if (out.EditPart != repMain) {
    // A negative index switches off column handling in Geometry and HitTestPart, because headers
    // and footers span the full text width.
    out.ColumnIndex = -1;
  } else if (out.ViewMode != vmPrintLayout || out.Columns.ColumnCount < 2) {
    out.ColumnIndex = 0;
  } else if (line && line->Box) {
    // The caret's line tells the column through its enclosing column box; a line outside any
    // column counts as the first.
    TBox* column = line->Box->FindColumnBox();
    out.ColumnIndex = column ? std::clamp(column->ColumnIndex, 0, out.Columns.ColumnCount - 1) : 0;
  }
  out.NoParagraphMarks = IsAtRowEndOrPartialCells(doc);
  FillRulerCellEdges(doc, out);
}

// ---- TRuler ----

const TClassInfo& TRuler::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TRuler, TCustomControl>("TRuler");
  return info;
}

const TMessageTable& TRuler::ClassMessages() {
  // Handlers are reached through this table, so a new one needs an entry here; messages not listed
  // go on to TCustomControl.
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_ERASEBKGND, TRuler, WMEraseBkgnd),
      QV_MESSAGE(win::WM_LBUTTONDOWN, TRuler, WMLButtonDown),
      QV_MESSAGE(win::WM_LBUTTONUP, TRuler, WMLButtonUp),
      QV_MESSAGE(win::WM_LBUTTONDBLCLK, TRuler, WMLButtonDblClk),
      QV_MESSAGE(win::WM_RBUTTONDOWN, TRuler, WMRButtonDown),
      QV_MESSAGE(win::WM_MOUSEMOVE, TRuler, WMMouseMove),
      QV_MESSAGE(win::WM_CANCELMODE, TRuler, WMCancelMode),
      QV_MESSAGE(win::WM_NCHITTEST, TRuler, WMNCHitTest),
      QV_MESSAGE(CM_MOUSEENTER, TRuler, CMMouseEnter),
      QV_MESSAGE(CM_MOUSELEAVE, TRuler, CMMouseLeave),
      QV_MESSAGE(CM_HINTSHOW, TRuler, CMHintShow),
  };
  static const TMessageTable table = MessageTableOf<TCustomControl>(entries);
  return table;
}

TRuler::TRuler(TComponent* owner) : TCustomControl(owner) {
  SetColor(clBtnFace);
  RulerRegistry().push_back(this);
}

TRuler::~TRuler() {
  // Leaves the registry before anything else is torn down; the tip belongs to the ruler and is
  // freed with it.
  auto& rulers = RulerRegistry();
  rulers.erase(std::remove(rulers.begin(), rulers.end(), this), rulers.end());
  delete tip_;
  tip_ = nullptr;
}

void TRuler::SetVertical(bool value) {
  if (vertical_ == value) return;
  vertical_ = value;
  // The stored state was built for the other direction, so it is dropped and Paint builds a new
  // one.
  state_.Valid = false;
  Invalidate();
}

TDocForm* TRuler::Form() const {
  // The search starts at the parent and may pass through nested controls; it gives nullptr while
  // the ruler is not inside a document form, and callers check for that.
  for (TWinControl* p = Parent(); p; p = p->Parent())
    if (auto* form = dynamic_cast<TDocForm*>(p)) return form;
  return nullptr;
}

TDoc* TRuler::Document() const {
  TDocForm* form = Form();
  return form ? form->Document() : nullptr;
}

void TRuler::RefreshFromDocument(TDoc& doc) {
  // A drag works on its own copy, and applying its result can call back into here, so refreshing
  // is refused during both, as it is while a frozen image covers the ruler.
  if (drag_.Applying || Dragging() || FrozenScreenShown()) return;
  TDocForm* form = Form();
  TRulerModeInfo next;
  const TRect area = form ? form->ViewRect() : TRect{};
  BuildRulerState(doc, area, vertical_ ? Top() : Left(), vertical_, next);
  if (RulerStateEqual(next, state_, vertical_)) return;
  // Stored even if the ruler is hidden or has no handle, so a later paint starts from the current
  // state.
  state_ = next;
  if (HandleAllocated() && Visible()) PaintRuler();
}

// Both a true result and a non-null device context are required; the origin is not used here.
bool TRuler::FrozenScreenShown() const {
  gdi::HDC snapshot;
  TPoint mainOrigin;
  return DocFormHost().PrintSnapshot(snapshot, mainOrigin) && snapshot;
}

void TRuler::Paint() {
  TDoc* doc = Document();
  // Painting suspended: the document owes a paint.
  if (doc && doc->Flag(dfNoPainting)) {
    doc->SetFlag(dfPaintPending, true);
    return;
  }
  // Unlike the suspended case above, this leaves no pending mark, so the paint is simply dropped.
  if (doc && doc->Flag(dfNoPaint)) return;
  // A print job's frozen image of the main window stands for the ruler meanwhile.
  gdi::HDC snapshot;
  TPoint mainOrigin;
  if (HandleAllocated() && DocFormHost().PrintSnapshot(snapshot, mainOrigin) && snapshot) {
    TPoint origin{0, 0};
    win::ClientToScreen(Handle(), origin);
    if (gdi::HDC dc = win::GetDC(Handle())) {
      // The source point is the ruler's screen position less the main window's: a ruler at 300,
      // 200 and a window at 100, 50 copy from 200, 150.
      gdi::BitBlt(dc, 0, 0, Width(), Height(), snapshot, origin.X - mainOrigin.X, origin.Y - mainOrigin.Y,
                  gdi::SRCCOPY);
      win::ReleaseDC(Handle(), dc);
    }
    return;
  }
  // A ruler that has painted before reuses its state; the first paint, or one after SetVertical,
  // builds it from the document.
  if (painted_ && state_.Valid) {
    PaintRuler();
    return;
  }
  if (doc) {
    state_.Valid = false;
    TDocForm* form = Form();
    const TRect area = form ? form->ViewRect() : TRect{};
    BuildRulerState(*doc, area, vertical_ ? Top() : Left(), vertical_, state_);
  }
  PaintRuler();
}

void TRuler::WMEraseBkgnd(TMessageRecord& message) {
  // A nonzero result tells Windows that the background is done, which avoids a flash before Paint;
  // PaintRuler therefore has to cover the whole client area.
  message.Result = 1;
}

int32_t TRuler::ToPixels(int32_t twips) const {
  // During a drag the working copy is measured, so the ruler follows the mouse before the document
  // changes. The product is formed in 64 bits: 720 twips at 96 dpi give 720 * 96 / 1440 = 48
  // pixels.
  const TRulerModeInfo& s = Dragging() ? work_ : state_;
  return RulerRound(int64_t{twips} * (vertical_ ? s.ZoomedDpiY : s.ZoomedDpiX), 1440);
}

int32_t TRuler::ToTwips(int32_t pixels) const {
  // Not an exact inverse of ToPixels: at 96 dpi 157 twips show as 10 pixels, which read back as
  // 150. Take stored values from the state, not from pixels, where exactness matters.
  const TRulerModeInfo& s = Dragging() ? work_ : state_;
  return RulerRound(int64_t{pixels} * 1440, vertical_ ? s.ZoomedDpiY : s.ZoomedDpiX);
}

TRulerGeometry TRuler::Geometry() const {
  // Computed afresh at each call from the state or, in a drag, the working copy, so there is no
  // cached geometry to invalidate. Rectangles are in ruler pixels, while ColumnWidth is in twips.
  const TRulerModeInfo& s = Dragging() ? work_ : state_;
  const TRulerMetrics& m = RulerMetrics();
  TRulerGeometry g;
  const int32_t grab = m.GrabStrip;
  if (!vertical_) {
    const bool print = s.ViewMode == vmPrintLayout;
    g.Page = {s.PageRect.Left, m.BandTop, s.PageRect.Right, m.BandTop + m.BandHeight};
    const int32_t bandLeft = g.Page.Left + ToPixels(s.Setup.MarginLeft);
    const int32_t bandRight = bandLeft + ToPixels(std::max(0, s.Setup.TextWidth));
    g.Band = {bandLeft, g.Page.Top, std::max(bandLeft, bandRight), g.Page.Bottom};
    if (print) {
      // The margin areas stop one grab strip short of the band, and that gap is where HitTestPart
      // finds the margin edges. Outside print layout both stay empty and cannot be hit.
      g.LeftMargin = {g.Page.Left, g.Page.Top, std::max(g.Page.Left, bandLeft - grab), g.Page.Bottom};
      g.RightMargin = {std::min(g.Page.Right, g.Band.Right + grab), g.Page.Top, g.Page.Right, g.Page.Bottom};
    }
    g.BandColumn = {g.Band.Left, 0, g.Band.Right, Height()};
    // In print layout tabs may reach into the right margin, so the zone extends to the page edge.
    g.TabZone = {g.Band.Left, 0, std::max(g.Band.Right, print ? g.RightMargin.Right : g.Band.Right), Height()};
    // The whole text width serves as the column until a real one is computed; its Left is 0, so
    // the origin is then the band's left edge.
    TColumnRecord column{};
    column.Width = std::max(0, s.Setup.TextWidth);
    if (print && s.ColumnIndex >= 0 && s.Columns.ColumnCount > 1)
      ComputeSectionColumn(s.Columns, s.Setup, s.ColumnIndex, column);
    g.ColumnLeft = g.Band.Left + ToPixels(column.Left);
    g.ColumnWidth = column.Width;
    g.ColumnRight = g.ColumnLeft + ToPixels(column.Width);
    g.Origin = g.ColumnLeft;
    return g;
  }
  const int32_t bandLeft = std::max(0, (Width() - m.BandWidth) / 2);
  g.Page = {bandLeft, s.PageRect.Top, bandLeft + m.BandWidth, s.PageRect.Bottom};
  const TPageSetup& p = s.Setup;
  int32_t top = p.MarginTop;
  int32_t bottom = p.PageHeight - p.MarginBottom;
  if (s.EditPart == repHeader) {
    top = p.HeaderDistance;
    // The header band reaches down to the top margin, or further when the header is taller than
    // that.
    bottom = std::max(s.HeaderBottom, p.MarginTop);
  } else if (s.EditPart == repFooter) {
    // A tall footer pushes the start of its band above the bottom margin.
    top = std::min(s.FooterTop, p.PageHeight - p.MarginBottom);
    bottom = p.PageHeight - p.FooterDistance;
  }
  // With white space hidden the page shows without margins, so the band fills the page rectangle;
  // print preview ignores the option.
  const bool hidden = s.HideWhiteSpace && !s.Preview;
  const int32_t topPx = g.Page.Top + (hidden ? 0 : ToPixels(top));
  const int32_t bottomPx = hidden ? g.Page.Bottom : g.Page.Top + ToPixels(bottom);
  g.Band = {g.Page.Left, topPx, g.Page.Right, std::max(topPx, bottomPx)};
  if (!hidden) {
    // On the vertical ruler LeftMargin is the area above the band and RightMargin the area below
    // it.
    g.LeftMargin = {g.Page.Left, g.Page.Top, g.Page.Right, std::max(g.Page.Top, topPx - grab)};
    g.RightMargin = {g.Page.Left, std::min(g.Page.Bottom, g.Band.Bottom + grab), g.Page.Right, g.Page.Bottom};
  }
  g.BandColumn = {0, g.Band.Top, Width(), g.Band.Bottom};
  g.TabZone = g.BandColumn;
  g.Origin = g.Band.Top;
  // Here the column fields hold y values, the top and bottom of the band.
  g.ColumnLeft = g.Band.Top;
  g.ColumnRight = g.Band.Bottom;
  g.ColumnWidth = std::max(0, bottom - top);
  return g;
}

void TRuler::GetColumnMargins(int32_t& left, int32_t& right, int32_t& widthTwips) const {
  const TRulerGeometry g = Geometry();
  // Left and right are pixel distances from the band's edges to the column; the width is in twips.
  left = g.ColumnLeft - g.Band.Left;
  right = g.Band.Right - g.ColumnRight;
  widthTwips = g.ColumnWidth;
}

const TRulerIndents& TRuler::ShownIndents() const {
  const TRulerModeInfo& s = Dragging() ? work_ : state_;
  // One differing indent is enough to show all three from the first paragraph, so the markers
  // describe a real paragraph. The reference points into the state, so it must not outlive a
  // change of it.
  const bool differ = s.Indents.First == kMixed || s.Indents.Left == kMixed || s.Indents.Right == kMixed;
  return differ ? s.FirstIndents : s.Indents;
}

int32_t TRuler::IndentOrigin() const {
  const TRulerModeInfo& s = Dragging() ? work_ : state_;
  // A positive cell width means that the caret is in a table cell, where indents and tabs count
  // from the cell's text, not from the column.
  return Geometry().ColumnLeft + (s.CellWidth > 0 ? ToPixels(s.CellOrigin) : 0);
}

int32_t TRuler::IndentWidth() const {
  const TRulerModeInfo& s = Dragging() ? work_ : state_;
  // In twips, and chosen by the same test as IndentOrigin so that the two describe the same span.
  return s.CellWidth > 0 ? s.CellWidth : Geometry().ColumnWidth;
}

std::vector<int32_t> TRuler::TabPositions() const {
  const TRulerModeInfo& s = Dragging() ? work_ : state_;
  // Twips from IndentOrigin, in the order of the tab table, so an index here also selects the stop
  // in the table; without a table the list is empty.
  std::vector<int32_t> out;
  if (const TTabTable* table = TabManager().Table(s.TabTable))
    for (int32_t i = 0; i < table->Count(); ++i) out.push_back(TabStopPosition((*table)[i]));
  return out;
}

TRulerHit TRuler::HitTestPart(TPoint point) const {
  // Horizontal tests run from the background to the front and later ones overwrite earlier ones:
  // areas, cell edges, column gaps, then markers and tabs. Moving a block changes what wins where
  // parts overlap.
  TRulerHit hit;
  const TRulerModeInfo& s = Dragging() ? work_ : state_;
  if (!s.Valid) return hit;
  const TRulerMetrics& m = RulerMetrics();
  const TRulerGeometry g = Geometry();
  if (vertical_) {
    if (s.HideWhiteSpace && !s.Preview) return hit;
    if (InRulerRect(g.LeftMargin, point)) hit.Part = rpTopMarginArea;
    else if (InRulerRect(g.RightMargin, point)) hit.Part = rpBottomMarginArea;
    else if (InRulerRect(g.Band, point)) hit.Part = rpBand;
    else if (point.X >= g.Page.Left && point.X < g.Page.Right) {
      if (point.Y >= g.Band.Top - m.GrabStrip && point.Y < g.Band.Top) {
        hit.Part = rpTopMarginEdge;
        // Offset is how far the pointer is from the edge itself; here it is negative, from
        // -GrabStrip to -1, and at the bottom edge it starts at 0.
        hit.Offset = point.Y - g.Band.Top;
      } else if (point.Y >= g.Band.Bottom && point.Y < g.Band.Bottom + m.GrabStrip) {
        hit.Part = rpBottomMarginEdge;
        hit.Offset = point.Y - g.Band.Bottom;
      }
    }
    return hit;
  }
  // The selector returns at once, so no marker scrolled beneath it can take the click.
  if (point.X >= 0 && point.X < m.Selector && point.Y >= 0 && point.Y < m.Selector) {
    hit.Part = rpTabSelector;
    return hit;
  }
  const bool print = s.ViewMode == vmPrintLayout;
  if (print && InRulerRect(g.LeftMargin, point)) hit.Part = rpLeftMarginArea;
  else if (print && InRulerRect(g.RightMargin, point)) hit.Part = rpRightMarginArea;
  else if (point.X >= g.Band.Left && point.X < g.Band.Right)
    hit.Part = InRulerRect(g.Band, point) ? rpBand : rpBandColumn;
  else if (print && point.Y >= g.Page.Top && point.Y < g.Page.Bottom) {
    if (point.X >= g.Band.Left - m.GrabStrip && point.X < g.Band.Left) {
      hit.Part = rpLeftMarginEdge;
      hit.Offset = point.X - g.Band.Left;
    } else if (point.X >= g.Band.Right && point.X < g.Band.Right + m.GrabStrip) {
      hit.Part = rpRightMarginEdge;
      hit.Offset = point.X - g.Band.Right;
    }
  }
  // Entries from cellEdgeCount_ on are not read; where edges overlap the last one wins.
  for (int32_t i = 0; i < cellEdgeCount_; ++i)
    if (InRulerRect(cellEdgeRects_[static_cast<size_t>(i)], point)) {
      hit.Part = rpCellEdge;
      hit.Column = i;
    }
  if (print && s.ColumnIndex >= 0 && s.Columns.ColumnCount > 1) {
    for (int32_t i = 0; i + 1 < s.Columns.ColumnCount; ++i) {
      TColumnRecord a{}, b{};
      ComputeSectionColumn(s.Columns, s.Setup, i, a);
      ComputeSectionColumn(s.Columns, s.Setup, i + 1, b);
      // The gap is widened by GapEdge on both sides. A column ending at 200 with the next at 240
      // gives 198 to 242: 198 and 199 are the left edge, 240 and 241 the right one, and the grip
      // spans 217 to 223 around the middle.
      const int32_t left = g.Band.Left + ToPixels(a.Left + a.Width) - m.GapEdge;
      const int32_t right = g.Band.Left + ToPixels(b.Left) + m.GapEdge;
      if (point.X < left || point.X >= right || point.Y < g.Page.Top || point.Y >= g.Page.Bottom) continue;
      hit.Column = i;
      hit.Tab = -1;
      const int32_t mid = (left + right) / 2;
      if (point.X < left + m.GapEdge) {
        hit.Part = rpGapLeftEdge;
        hit.Offset = point.X - (left + m.GapEdge);
      } else if (point.X >= right - m.GapEdge) {
        hit.Part = rpGapRightEdge;
        // Offsets are measured from the true column boundaries, not from the widened rectangle.
        hit.Offset = point.X - (right - m.GapEdge);
      } else if (!s.Columns.EqualWidths && std::abs(point.X - mid) <= m.Grip / 2 &&
                 std::abs(point.Y - (g.Page.Top + g.Page.Bottom) / 2) <= m.Grip / 2) {
        hit.Part = rpGapGrip;
        hit.Offset = point.X - mid;
      } else {
        hit.Part = rpColumnGap;
      }
    }
  }
  if (!s.NoParagraphMarks) {
    const TRulerIndents& in = ShownIndents();
    const int32_t origin = IndentOrigin();
    const int32_t half = m.MarkerWidth / 2;
    // The first-line indent counts from the left indent: with 720 and -360 at 96 dpi the
    // first-line marker stands at 24 pixels and the hanging one at 48.
    const int32_t firstX = origin + ToPixels(in.Left + in.First);
    const int32_t leftX = origin + ToPixels(in.Left);
    // The right indent is measured back from the far end of the column or cell.
    const int32_t rightX = origin + ToPixels(IndentWidth() - in.Right);
    const int32_t boxBottom = Height();
    const int32_t boxTop = boxBottom - m.BoxHeight;
    const TRect firstRect{firstX - half, 0, firstX + half + 1, m.BandTop + m.MarkerHeight - 3};
    const TRect hangRect{leftX - half, boxTop - m.MarkerHeight, leftX + half + 1, boxTop};
    const TRect boxRect{leftX - half, boxTop, leftX + half + 1, boxBottom};
    const TRect rightRect{rightX - half, boxTop - m.MarkerHeight, rightX + half + 1, boxBottom};
    // Among overlapping markers the first test that matches wins, and tabs are tried last, so a
    // tab beneath a marker cannot be grabbed.
    if (InRulerRect(firstRect, point)) {
      hit.Part = rpFirstLineMarker;
      hit.Offset = point.X - firstX;
    } else if (InRulerRect(hangRect, point)) {
      hit.Part = rpHangingMarker;
      hit.Offset = point.X - leftX;
    } else if (InRulerRect(boxRect, point)) {
      hit.Part = rpLeftBox;
      hit.Offset = point.X - leftX;
    } else if (InRulerRect(rightRect, point)) {
      hit.Part = rpRightMarker;
      hit.Offset = point.X - rightX;
    } else {
      const std::vector<int32_t> tabs = TabPositions();
      const TTabTable* table = TabManager().Table(s.TabTable);
      for (int32_t i = 0; table && i < static_cast<int32_t>(tabs.size()); ++i) {
        // Clamped because the kind indexes the metric arrays.
        const int32_t kind = std::clamp(TabStopKind((*table)[i]), 0, 4);
        const int32_t x = origin + ToPixels(tabs[static_cast<size_t>(i)]);
        const int32_t left = x - m.TabAnchor[static_cast<size_t>(kind)];
        // At least three pixels wide, so that the two-pixel bar mark is easier to hit; the
        // rectangle also reaches one pixel below the band.
        const TRect r{left, g.Band.Bottom - m.TabHeight[static_cast<size_t>(kind)] - 1,
                      left + std::max(3, m.TabWidth[static_cast<size_t>(kind)]), g.Band.Bottom + 1};
        if (InRulerRect(r, point)) {
          hit.Part = rpTabStop;
          hit.Tab = i;
          hit.Offset = point.X - x;
        }
      }
    }
  }
  return hit;
}

int32_t TRuler::GetCursorAt(int32_t x, int32_t y) {
  // During a drag the base class decides, so the cursor does not change as the pointer crosses
  // other parts.
  if (Dragging()) return TCustomControl::GetCursorAt(x, y);
  switch (HitTestPart({x, y}).Part) {
    case rpLeftMarginEdge:
    case rpRightMarginEdge:
    case rpGapLeftEdge:
    case rpGapGrip:
    case rpGapRightEdge:
      return 5;  // size west/east
    case rpTopMarginEdge:
    case rpBottomMarginEdge:
      return 3;  // size north/south
    default:
      return 1;
  }
}

// ---- Tips ----

std::string TRuler::TipText(int32_t part, int32_t tab) const {
  // An empty result means no tip, and CMHintShow relies on that. The tab argument is a tab index
  // for a tab stop but a column index for a column gap.
  const TRulerModeInfo& s = state_;
  if (!s.Valid) return {};
  auto text = [&](int32_t twips) { return TwipsToUnitText(twips, s.Unit); };
  const bool mirror = s.MirrorMargins;
  const bool odd = s.PageIndex % 2 == 1;
  const TRulerIndents& in = ShownIndents();
  const bool differ = !(s.Indents == s.FirstIndents) || s.Indents.First == kMixed ||
                      s.Indents.Left == kMixed || s.Indents.Right == kMixed;
  switch (part) {
    case rpTabSelector:
      return "Tab selector switch";
    case rpLeftMarginArea: {
      // With mirror margins an odd page index has its outside margin on the left; the state
      // already holds the swapped values, so the label changes and the number is taken as it is.
      const char* f = !mirror ? "Page left margin (%s)" : odd ? "Page outside margin (%s)" : "Page inside margin (%s)";
      return RulerPrintf(f, text(s.Setup.MarginLeft));
    }
    case rpLeftMarginEdge:
      return !mirror ? "Change page left margin" : odd ? "Change page outside margin" : "Change page inside margin";
    case rpBand:
      // The band has a tip just while the preview tab is shown, and it names that tab's snapped
      // position.
      if (vertical_ || !previewShown_ || s.NoParagraphMarks) return {};
      return RulerPrintf("Add new tab position: %s", text(previewPos_));
    case rpRightMarginEdge:
      return !mirror ? "Change page right margin" : odd ? "Change page inside margin" : "Change page outside margin";
    case rpRightMarginArea: {
      const char* f = !mirror ? "Page right margin (%s)" : odd ? "Page inside margin (%s)" : "Page outside margin (%s)";
      return RulerPrintf(f, text(s.Setup.MarginRight));
    }
    case rpFirstLineMarker: {
      // A negative indent is worded as an outdent with the sign removed: -360 twips are shown as
      // an outdent of 360.
      std::string t = in.First < 0 ? RulerPrintf("First line outdent (%s)", text(-in.First))
                                   : RulerPrintf("First line indent (%s)", text(in.First));
      // The number shown is the first paragraph's, so the added text says that the others differ.
      if (differ && s.Indents.First == kMixed)
        t += " (selected paragraphs have not the same value of first line indent/outdent each)";
      return t;
    }
    case rpHangingMarker:
    case rpLeftBox: {
      std::string t = RulerPrintf("Left indent (%s)", text(in.Left));
      if (s.Indents.Left == kMixed) t += " (selected paragraphs have not the same value of left indent each)";
      return t;
    }
    case rpRightMarker: {
      std::string t = RulerPrintf("Right indent (%s)", text(in.Right));
      if (s.Indents.Right == kMixed) t += " (selected paragraphs have not the same value of right indent each)";
      return t;
    }
    case rpTabStop: {
      const std::vector<int32_t> tabs = TabPositions();
      if (tab < 0 || tab >= static_cast<int32_t>(tabs.size())) return {};
      return RulerPrintf("Tab position (%s)", text(tabs[static_cast<size_t>(tab)]));
    }
    case rpTopMarginArea:
      // While the footer is edited the area above the band is not a margin, so there is no tip;
      // the bottom area does the same for the header.
      if (s.EditPart == repFooter) return {};
      return RulerPrintf("Top margin (%s)",
                         text(s.EditPart == repHeader ? s.Setup.HeaderDistance : s.Setup.MarginTop));
    case rpTopMarginEdge:
      return "Change top margin";
    case rpBottomMarginArea:
      if (s.EditPart == repHeader) return {};
      return RulerPrintf("Bottom margin (%s)",
                         text(s.EditPart == repFooter ? s.Setup.FooterDistance : s.Setup.MarginBottom));
    case rpBottomMarginEdge:
      return "Change bottom margin";
    case rpColumnGap: {
      TColumnRecord rec{};
      ComputeSectionColumn(s.Columns, s.Setup, tab, rec);
      return RulerPrintf("Column spacing: %s", text(rec.SpaceAfter));
    }
    case rpGapLeftEdge:
    case rpGapRightEdge:
      return "Change column spacing";
    case rpGapGrip:
      return "Resize columns";
    default:
      return {};
  }
}

void TRuler::CMHintShow(TMessageRecord& message) {
  auto* info = reinterpret_cast<THintInfo*>(message.LParam);
  if (!info) return;
  std::string text;
  int32_t part = rpNone;
  // A captured mouse means a drag or another gesture in progress, and the text then stays empty.
  if (!win::GetCapture()) {
    const TRulerHit hit = HitTestPart(info->CursorPos);
    part = hit.Part;
    text = TipText(part, part == rpColumnGap ? hit.Column : hit.Tab);
  }
  if (text.empty()) {
    info->ReshowTimeout = 0;
    info->HideTimeout = 0;
    // A result of 1 declines the tip, 0 lets it appear with the text set below.
    message.Result = 1;
    return;
  }
  // Each byte becomes one UTF-16 unit, which holds for ASCII text.
  info->HintStr = std::u16string(text.begin(), text.end());
  // The shorter time over the band lets the position tip keep up with the preview tab.
  info->ReshowTimeout = part == rpBand ? 250 : 500;
  info->HintMaxWidth += 5;
  message.Result = 0;
}

// ---- The hover preview tab ----

void TRuler::RemovePreviewTab() {
  // Returning early when nothing is shown keeps plain mouse movement from repainting the ruler.
  if (!previewShown_) return;
  previewShown_ = false;
  if (HandleAllocated()) PaintRuler();
}

void TRuler::UpdatePreviewTab(TPoint point) {
  const TRulerModeInfo& s = state_;
  TDocForm* form = Form();
  const bool docDragging = form && (form->State() & 0x141A84u) != 0;
  // The high bit of GetKeyState is set while the button is held.
  const bool buttonUp = !(win::GetKeyState(VK_LBUTTON) & 0x8000);
  if (vertical_ || !pointerInside_ || Dragging() || docDragging || !buttonUp || !s.Valid ||
      s.NoParagraphMarks) {
    RemovePreviewTab();
    return;
  }
  const TRulerGeometry g = Geometry();
  // Requires the bare band: markers, tab stops, gaps and cell edges overwrite rpBand in the hit
  // test and so hide the preview.
  if (HitTestPart(point).Part != rpBand || !InRulerRect(g.Band, point)) {
    RemovePreviewTab();
    return;
  }
  const std::vector<int32_t> tabs = TabPositions();
  // Pixels are turned into twips from the indent origin and then snapped, so the preview stands
  // where such a position would be stored and can be compared with existing tabs.
  const int32_t pos = SnapCoordinate(ToTwips(point.X - IndentOrigin()), 0, nullptr, false);
  if (std::find(tabs.begin(), tabs.end(), pos) != tabs.end()) {
    RemovePreviewTab();
    return;
  }
  // Zero is excluded and the far edge allowed: a tab must lie within the column or cell, past its
  // start.
  if (pos <= 0 || pos > IndentWidth()) {
    RemovePreviewTab();
    return;
  }
  // Snapping maps neighbouring pixels to one position, so small movements end here without a
  // repaint.
  if (previewShown_ && previewPos_ == pos) return;
  previewShown_ = true;
  previewPos_ = pos;
  if (HandleAllocated()) PaintRuler();
}

void TRuler::WMNCHitTest(TMessageRecord& message) {
  // The inherited handler sets the message result first; the preview update then uses the point,
  // which WM_NCHITTEST gives in screen coordinates.
  Inherited(ClassMessages(), message);
  const TPoint screen = LParamToPoint(message.LParam);
  UpdatePreviewTab(ScreenToClient(screen));
}

void TRuler::CMMouseEnter(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // UpdatePreviewTab shows nothing until this is set.
  pointerInside_ = true;
}

void TRuler::CMMouseLeave(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Cleared before the preview is removed, so a later hit test cannot bring it back while the
  // pointer is outside.
  pointerInside_ = false;
  RemovePreviewTab();
}

void RepaintAllRulers() {
  // Vertical rulers are skipped because they have no tab selector; the sound plays once, after the
  // loop, even if no ruler was painted.
  for (TRuler* ruler : RulerRegistry())
    if (!ruler->Vertical() && ruler->HandleAllocated() && ruler->Visible()) ruler->PaintRuler();
  PlayEventSound(kRulerSoundTabSwitch);
}

std::span<const TClassInfo* const> RulerClasses() {
  // Static storage keeps the returned span valid after the call.
  static const TClassInfo* const classes[] = {&TRuler::StaticClass()};
  return classes;
}

}  // namespace qv
