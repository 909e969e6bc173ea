// What a page shows besides its text: the note separator, the lines between columns, the
// dotted text boundaries, the header and footer tabs, and the handles of the current table.
#include <algorithm>
#include <cstdio>
#include <string>

#include "document/layout/BoxPaint.h"
#include "document/layout/BoxPaintShared.h"
#include "document/layout/LayoutScale.h"
#include "document/layout/LinePaint.h"
#include "document/layout/Measuring.h"
#include "document/structure/Tables.h"
#include "foundation/DrawHelpers.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// HeaderFooterTabText computes indexes into this table, so the order is fixed: 0 to 3 are even and
// odd headers, then even and odd footers, 4 and 5 the first page, 6 and 7 the plain names. Entry 8
// is a format string taking the section number and a name, and entry 9 marks an inherited header
// or footer.
constexpr const char* kHeaderFooterLabels[kHeaderFooterLabelCount] = {
    "Even Page Header", "Odd Page Header", "Even Page Footer", "Odd Page Footer",
    "First Page Header", "First Page Footer", "Header", "Footer", "Section %d %s",
    "Same as Previous"};

constexpr uint8_t kOutCharacterPrecis = 2;
constexpr TColorRef kAuto = static_cast<TColorRef>(kAutoColor);

// Falls back from the page's own section to that of its content and then to the document's first.
// The result is null only when the document has no sections, so callers test it.
TSection* PageSection(TPage* page) {
  if (page->Section) return page->Section;
  if (TSection* s = page->FirstSection()) return s;
  TDoc& doc = *page->Document;
  return doc.SectionCount() ? doc.SectionAt(0) : nullptr;
}

// A label in the Auto Text colour, transparent; x is its left edge (or its right edge when
// rightAligned), y its top.
int32_t DrawLabelText(gdi::HDC dc, const std::string& text, int32_t x, int32_t y, bool rightAligned) {
  TSize size{};
  // The extent depends on the font selected in dc, so the caller must select the label font first.
  gdi::GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
  if (rightAligned) x -= size.cx;
  gdi::TextOutA(dc, x, y, text.data(), static_cast<int>(text.size()));
  return size.cy;
}

// Parts of one table on different pages are matched by their first paragraph. The search goes
// depth first from the last child, so tables nested inside cells are found too.
TTableBox* FindTablePartOnPage(TBox* box, int32_t firstPar) {
  for (int32_t i = box->ChildCount() - 1; i >= 0; --i) {
    TBox* child = box->Child(i);
    if (child->Kind == bkTable && static_cast<TTableBox*>(child)->FirstPar == firstPar)
      return static_cast<TTableBox*>(child);
    if (TTableBox* found = FindTablePartOnPage(child, firstPar)) return found;
  }
  return nullptr;
}

// The hot table box may lie on another page than the one being painted; then this page's part of
// the same table is looked up, or null is returned.
TTableBox* HotTablePartOnPage(TPage* page, TTableBox* table) {
  if (!table) return nullptr;
  if (table->Page == page) return table;
  return FindTablePartOnPage(page, table->FirstPar);
}

// The rectangle is relative to the table part. A left of 5 in a part whose origin is 100, on a
// page painted at x = 40, becomes 145.
TRect OnPage(const TTableBox* part, const TRect& r, int32_t x, int32_t y) {
  const TPoint o = BoxOriginOnPage(part);
  return {r.Left + o.X + x, r.Top + o.Y + y, r.Right + o.X + x, r.Bottom + o.Y + y};
}

// The bar is six pixels thick: for m = 50 it has colour at 47 to 49, page background at 49 to 51
// and colour at 51 to 53. An empty range draws nothing, which the caller relies on for rows
// without cells.
void DrawColumnHandleBar(TServiceBitmap& s, int32_t x1, int32_t x2, int32_t m, TColorRef f) {
  if (x1 >= x2) return;
  s.FillRectColor({x1, m - 3, x2, m - 1}, f);
  s.FillRectColor({x1, m - 1, x2, m + 1}, PaletteColor(cePageBackground));
  s.FillRectColor({x1, m + 1, x2, m + 3}, f);
}

void DrawRowHandleBar(TServiceBitmap& s, int32_t x, int32_t top, int32_t bottom, TColorRef f) {
  s.FillRectColor({x - 3, top, x - 1, bottom}, f);
  s.FillRectColor({x - 1, top, x + 1, bottom}, PaletteColor(cePageBackground));
  s.FillRectColor({x + 1, top, x + 3, bottom}, f);
}

// Draws the hot handle as a framed plus sign and then the bars that show what it acts on: along
// the hot row for HandleKind 1, down the matching cell edges for other kinds. Nothing is drawn for
// kind 0 or when the page holds no part of the hot table.
void PaintTableHandleFeedback(TPage* page, gdi::HDC dc, int32_t y, const TTableHotState& hot) {
  TDoc& doc = *page->Document;
  TServiceBitmap* surface = PaintSurface();
  if (!surface || !hot.Table || hot.HandleKind == 0 || !HotTablePartOnPage(page, hot.Table)) return;
  // Drawn over the whole window: no clipping meanwhile.
  gdi::HRGN saved = gdi::CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn returns 1 only when the context has a clip region, which it copies into saved. The
  // context's region and the surface's ClipRect are separate limits, so both are widened here and
  // both must be put back at the end.
  const bool hadClip = gdi::GetClipRgn(dc, saved) == 1;
  gdi::SelectClipRgn(dc, gdi::HRGN{});
  const TRect savedRect = surface->ClipRect;
  surface->ClipRect = {0, 0, surface->Width, surface->Height};

  const TColorRef f = ResolveDrawColor(0x0000FF, kAuto);
  const TRect view = doc.Window ? doc.Window->ViewRect() : TRect{};
  // The handle rectangle is in document space. With the view's top at 30 and ScrollY at 200, a
  // handle at 250 is drawn at 80.
  const int32_t dx = view.Left - doc.ScrollX;
  const int32_t dy = view.Top - doc.ScrollY;
  const TRect h{hot.HandleRect.Left + dx, hot.HandleRect.Top + dy, hot.HandleRect.Right + dx,
                hot.HandleRect.Bottom + dy};
  surface->FillRectColor(h, PaletteColor(cePageBackground));
  surface->FrameRectColor(h, f);
  // A second frame one pixel further in makes the border two pixels thick.
  surface->FrameRectColor({h.Left + 1, h.Top + 1, h.Right - 1, h.Bottom - 1}, f);
  const int32_t s = TableHandleSize();
  // The plus is half the handle's size and two pixels thick. For s = 16 the horizontal stroke runs
  // from 4 to 12 across and from 7 to 9 down, and the next line does the same with the axes
  // exchanged.
  surface->FillRectColor({h.Left + s / 4, h.Top + s / 2 - 1, h.Left + s / 4 + s / 2, h.Top + s / 2 + 1}, f);
  surface->FillRectColor({h.Left + s / 2 - 1, h.Top + s / 4, h.Left + s / 2 + 1, h.Top + s / 4 + s / 2}, f);

  if (hot.HandleKind == 1) {
    const int32_t m = (h.Top + h.Bottom) / 2;
    // The bar starts over the handle's two-pixel right border, so the two join without a gap.
    const int32_t start = h.Right - 2;
    if (const TTableRow* row = hot.Row) {
      // The stored cell count is limited to the cells present, which keeps the index below in
      // range.
      const int32_t n = std::clamp(row->CellCount, 0, static_cast<int32_t>(row->Cells.size()));
      // Cell edges are measured from the first cell's left, so the bar starts at the handle
      // wherever the row itself begins.
      const int32_t left0 = row->CellLeft(0);
      int32_t from = start;
      int32_t at = start;
      for (int32_t i = 0; i < n; ++i) {
        const TTableCell& cell = row->Cells[static_cast<size_t>(i)];
        const int32_t boundary = start + doc.TwipsToPixelsY(row->CellLeft(i) - left0);
        if (cell.MergeMember && !cell.MergeFirst) {
          DrawColumnHandleBar(*surface, from, boundary, m, f);
          from = boundary;
        }
        at = start + doc.TwipsToPixelsY(cell.RightEdge - left0);
      }
      // Draws what remains up to the last cell's right edge. In a row without cells both ends
      // equal start and nothing appears.
      DrawColumnHandleBar(*surface, from, at, m, f);
    } else {
      DrawColumnHandleBar(*surface, start, start + hot.Extent, m, f);
    }
  } else {
    TTableBox* table = hot.Table;
    const int32_t x = h.Left + s / 2;
    for (int32_t i = table->ChildCount() - 1; i >= 0; --i) {
      TBox* child = table->Child(i);
      if (!child->IsPlainCell() || child->Kind != bkCell) continue;
      auto* cell = static_cast<TCellBox*>(child);
      int32_t left = 0;
      int32_t right = 0;
      CellGridPoint(cell, left, right);
      if (cell->CellIndex == 0 && cell->Row) left = cell->Row->LeftEdge;
      // A cell gets a bar piece when either of its edges lies within tolerance of the hot
      // position, so cells on both sides of a boundary count and rows without an edge there leave
      // a gap.
      if (!CoordsWithinTolerance(left, hot.HotX) && !CoordsWithinTolerance(right, hot.HotX)) continue;
      // The table part lies on the page painted at y: the cell's top in the same pixels.
      int32_t top = y + BoxOriginOnPage(cell).Y;
      int32_t bottom = top + cell->PixelRect.Height();
      if (cell->Row && cell->Row->RowIndex == 0) top -= 2;
      DrawRowHandleBar(*surface, x, top, bottom, f);
    }
  }

  surface->ClipRect = savedRect;
  // Selecting a null region removes clipping, which restores a context that had none.
  // SelectClipRgn works on a copy, so the saved region can be deleted right after.
  gdi::SelectClipRgn(dc, hadClip ? saved : gdi::HRGN{});
  gdi::DeleteObject(saved);
}

}  // namespace

const char* HeaderFooterTabLabel(int32_t index) {
  return index >= 0 && index < kHeaderFooterLabelCount ? kHeaderFooterLabels[index] : nullptr;
}

// The result is in points: 8 above 50 % zoom, and 85 % of that at 50 % or below.
// PaintHeaderFooterLabels converts it to pixels.
int32_t HeaderFooterTabPoints(int32_t zoom) { return zoom <= 50 ? ScalePercent(8, 85) : 8; }

std::string HeaderFooterTabText(TPage* page, bool footer) {
  if (!page || !page->Document) return {};
  TDoc& doc = *page->Document;
  TSection* section = PageSection(page);
  const TPageSetup* setup = PageSetupOfPage(page);
  if (!section || !setup) return {};
  int32_t index = footer ? 7 : 6;
  bool first = false;
  if (setup->TitlePage) {
    // The header area is left out of the mask, so this is the first line of the page's own text.
    // The page counts as a first page when that line opens the section's first paragraph; a later
    // page starting further into that paragraph has a FirstPos other than 0.
    const TLine* line = page->FirstLine(AreaBit(akBody) | AreaBit(akFootnotes) | AreaBit(akEndnotes));
    first = line && line->Par && line->Par->Index == section->FirstPar && line->FirstPos == 0;
  }
  // The first-page label wins over odd and even. PageIndex counts from 0, so index 0 is page 1 and
  // gives entry 1, the odd header, or entry 3, the odd footer.
  if (first)
    index = footer ? 5 : 4;
  else if (setup->OddEvenHeaders)
    index = (page->PageIndex % 2 == 0 ? 1 : 0) + (footer ? 2 : 0);
  std::string text = kHeaderFooterLabels[index];
  // Only documents with several sections name the section, as in "Section 2 Odd Page Header". The
  // shown number is the list index plus one.
  if (doc.SectionCount() > 1) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, kHeaderFooterLabels[8], doc.Sections.IndexOf(section) + 1,
                  text.c_str());
    text = buffer;
  }
  return text;
}

void PaintNoteSeparator(TBox* box, gdi::HDC dc, int32_t x, int32_t y) {
  TDoc& doc = *box->Document;
  // The line is 16 twips thick but at least one pixel, so it stays visible at small zooms. Its
  // length is 2880 twips, two inches, or the width between the box's margins when that is less.
  const int32_t t = std::max(1, doc.TwipsToPixelsX(16));
  const int32_t length = std::min(doc.TwipsToPixelsX(2880),
                                  box->PixelRect.Width() - box->PixelMargins.Left - box->PixelMargins.Right);
  const int32_t left = x + box->PixelMargins.Left;
  // Centres the line in the box's top margin: a margin of 21 pixels and a line of 1 put it 10
  // pixels down.
  const int32_t top = y + (box->PixelMargins.Top - doc.TwipsToPixelsX(16)) / 2;
  const TRect r{left, top, left + length, top + t};
  // Margins wider than the box make the length negative; nothing is drawn then.
  if (r.Left >= r.Right) return;
  if (doc.Flag(dfPreviewRender)) {
    FillWithPaletteBrush(dc, r, ceAutoText);
  } else {
    FillBoxPixels(doc, dc, r, doc.PrintPreview ? PaletteColor(ceAutoText) : ResolveDrawColor(0xC0C0C0, kAuto));
  }
}

void PaintColumnLines(TBox* area, gdi::HDC dc, int32_t x, int32_t y) {
  TDoc& doc = *area->Document;
  const bool printing = doc.Flag(dfPreviewRender);
  // All lines take the area's content height, so a short column gets a line as long as its
  // neighbours.
  const int32_t length = doc.TwipsToPixelsY(area->ContentBottom);
  const int32_t n = area->ChildCount();
  // The last child is left out because a line stands only between two columns.
  for (int32_t i = 0; i + 1 < n; ++i) {
    const TBox* column = area->Child(i);
    if (!column->Is(bfColumn)) continue;
    const int32_t edge = x + column->PixelRect.Right;
    const int32_t top = y + column->PixelRect.Top;
    if (printing) {
      // The line is 16 twips wide and starts 8 twips before the column's edge, so it is centred on
      // it. The screen branch draws the one pixel just inside the edge.
      const int32_t left = edge - doc.TwipsToPixelsY(8);
      FillWithPaletteBrush(dc, {left, top, left + doc.TwipsToPixelsY(16), top + length}, ceAutoText);
    } else {
      const TColorRef c = doc.IsHeaderFooterEdited() && !doc.PrintPreview ? ResolveDrawColor(0xC0C0C0, kAuto)
                                                                          : PaletteColor(ceAutoText);
      FillBoxPixels(doc, dc, {edge - 1, top, edge, top + length}, c);
    }
  }
}

void PaintTextBoundaries(TPage* page, gdi::HDC, int32_t x, int32_t y) {
  TDoc& doc = *page->Document;
  TServiceBitmap* surface = PaintSurface();
  const TPageSetup* setup = PageSetupOfPage(page);
  if (!surface || !setup) return;
  const TColorRef c = PaletteColor(cePageMarginBorder);
  const int32_t w = page->PixelRect.Width();
  const int32_t h = page->PixelRect.Height();
  // While headers and footers are edited, PaintHeaderFooterLabels marks their boxes with its own
  // dotted lines, and hidden white space leaves no margins to mark. The vertical lines below are
  // drawn in either case.
  if (!DocOptions().HideWhiteSpace() && !doc.IsHeaderFooterEdited()) {
    const int32_t top = page->HeaderBox ? page->HeaderBox->PixelRect.Bottom : doc.TwipsToPixelsY(setup->MarginTop);
    const int32_t bottom =
        page->FooterBox ? page->FooterBox->PixelRect.Top : h - doc.TwipsToPixelsY(setup->MarginBottom);
    surface->DottedLineH(x, x + w - 1, y + top - 1, c, 3);
    surface->DottedLineH(x, x + w - 1, y + bottom + 1, c, 3);
  }
  TPageMargins m;
  // Mirrored margins depend on the page's parity, so the sides come from this call rather than
  // straight from the setup.
  PageMarginsForParity(doc, *setup, page->PageIndex, m);
  surface->DottedLineV(x + m.LeftPixels - 1, y, y + h - 1, c, 3);
  surface->DottedLineV(x + w - m.RightPixels + 1, y, y + h - 1, c, 3);
}

void PaintHeaderFooterLabels(TPage* page, gdi::HDC dc, int32_t x, int32_t y) {
  TDoc& doc = *page->Document;
  TServiceBitmap* surface = PaintSurface();
  const TPageSetup* setup = PageSetupOfPage(page);
  if (!surface || !setup) return;
  const int32_t w = page->PixelRect.Width();
  TPageMargins m;
  PageMarginsForParity(doc, *setup, page->PageIndex, m);
  const bool margins = Options().View.MarginBorders;
  // With margin borders shown, the labels start 10 pixels inside the text margins, clear of the
  // dotted vertical lines; otherwise they start 10 pixels from the page's edges.
  const int32_t roomLeft = margins ? x + m.LeftPixels + 10 : x + 10;
  const int32_t roomRight = margins ? x + w - m.RightPixels - 10 : x + w - 10;

  gdi::LOGFONTA lf{};
  // A negative lfHeight asks for the character height without internal leading. 8 points at 96 dpi
  // give 8 * 96 / 72 = 10.67, which MulDiv rounds to 11.
  lf.lfHeight = -MulDiv(HeaderFooterTabPoints(doc.Zoom), doc.ScreenDpi, 72);
  lf.lfWeight = gdi::FW_NORMAL;
  lf.lfCharSet = gdi::ANSI_CHARSET;
  lf.lfOutPrecision = kOutCharacterPrecis;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
  gdi::HFONT font = gdi::CreateFontIndirectA(&lf);
  gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, font);
  const int oldMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const TColorRef oldColor = gdi::SetTextColor(dc, PaletteColor(ceAutoText));
  TSize probe{};
  // The height of one letter is needed before any label is drawn, because the header's label sits
  // above its box and must start that far up.
  gdi::GetTextExtentPoint32A(dc, "H", 1, &probe);
  TSection* section = PageSection(page);

  for (bool footer : {false, true}) {
    TBox* box = footer ? page->FooterBox : page->HeaderBox;
    TField* field = footer ? page->FooterField : page->HeaderField;
    if (!box) continue;
    surface->DottedLineH(x, x + w - 1, y + box->PixelRect.Top - 1, PaletteColor(ceSpecialSymbol), 3);
    surface->DottedLineH(x, x + w - 1, y + box->PixelRect.Bottom, PaletteColor(ceSpecialSymbol), 3);
    // GDI may hold calls back in a batch; flushing keeps text drawn through dc in step with what
    // the surface draws.
    gdi::GdiFlush();
    const int32_t top = footer ? y + box->PixelRect.Bottom + 2 : y + box->PixelRect.Top - 2 - probe.cy;
    DrawLabelText(dc, HeaderFooterTabText(page, footer), roomLeft, top, false);
    // A field found in none of the section's own slots is inherited, and the label at the right
    // says so. A page without a field or section gets that label too.
    bool own = false;
    if (section && field)
      for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot)
        own = own || section->HeaderFooter(slot) == field;
    if (!own) DrawLabelText(dc, kHeaderFooterLabels[9], roomRight, top, true);
  }
  gdi::GdiFlush();
  gdi::SetTextColor(dc, oldColor);
  gdi::SetBkMode(dc, oldMode);
  // The old font goes back before the delete, since a font must not be deleted while it is
  // selected in a context.
  gdi::SelectObject(dc, oldFont);
  gdi::DeleteObject(font);
}

void PaintTableHandles(TPage* page, gdi::HDC dc, int32_t x, int32_t y) {
  TDoc& doc = *page->Document;
  TServiceBitmap* surface = PaintSurface();
  if (!surface || !doc.Window || doc.Flag(dfPreviewRender)) return;
  const TTableHotState hot = doc.Window->TableHotState();
  const TColorRef f = ResolveDrawColor(0x0000FF, kAuto);
  // The resting handles are drawn only while no handle is hot. PaintTableHandleFeedback returns at
  // once for kind 0, so one call paints either these or the feedback, never both.
  if (hot.HandleKind == 0) {
    if (TTableBox* part = HotTablePartOnPage(page, hot.Table)) {
      // In a table that runs over several pages the select handle appears only on the part with
      // the table's start, and the resize handle below only on the part with its end.
      if (part->Is(bfTableStart) && doc.ViewMode == vmPrintLayout) {
        const TRect r = OnPage(part, part->SelectHandle, x, y);
        surface->FillRectColor(r, PaletteColor(cePageBackground));
        const int32_t mid = (r.Top + r.Bottom) / 2;
        // Draws a small double arrow. In a handle 16 wide the shaft runs from 2 to 14, and
        // three-pixel ticks at 3 and 12 form the heads.
        surface->FillRectColor({r.Left + 2, mid, r.Left + 2 + r.Width() - 4, mid + 1}, f);
        surface->FillRectColor({r.Left + 3, mid - 1, r.Left + 4, mid + 2}, f);
        surface->FillRectColor({r.Right - 4, mid - 1, r.Right - 3, mid + 2}, f);
        surface->FrameRectColor(r, f);
      }
      if (part->Is(bfTableEnd)) {
        const TRect r = OnPage(part, part->ResizeHandle, x, y);
        surface->FillRectColor(r, PaletteColor(cePageBackground));
        surface->FrameRectColor(r, f);
      }
    }
  }
  PaintTableHandleFeedback(page, dc, y, hot);
}

}  // namespace qv
