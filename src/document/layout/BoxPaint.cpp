// PaintBox and its steps for every box but tables (borders are in TableBorderPaint.cpp) and
// the page decorations (PageDecorations.cpp).
#include "document/layout/BoxPaint.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "document/layout/BoxLayout.h"
#include "document/layout/BoxPaintShared.h"
#include "document/layout/LinePaint.h"
#include "document/layout/Pagination.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/DrawHelpers.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// Null until SetPrinterMinMarginsHook installs one; GetPrinterMinMargins then reports zero
// margins.
TPrinterMinMargins gPrinterMinMargins = nullptr;

// The device's clip region and the surface's clip rectangle, narrowed for one box and put
// back when the scope ends.
class TClipScope {
 public:
  // The new device clip is the intersection of the clip already set and the given rectangle, so
  // scopes nested by PaintBox's recursion can only narrow it further.
  TClipScope(gdi::HDC dc, const TRect& clip) : dc_(dc) {
    // GetClipRgn copies into a region that must already exist, hence the empty one made first.
    saved_ = gdi::CreateRectRgn(0, 0, 0, 0);
    hadClip_ = gdi::GetClipRgn(dc, saved_) == 1;
    gdi::HRGN region = gdi::CreateRectRgnIndirect(&clip);
    // Without an earlier clip, saved_ is still the empty region, and combining with it would cut
    // off all drawing.
    if (hadClip_) gdi::CombineRgn(region, region, saved_, gdi::RGN_AND);
    gdi::SelectClipRgn(dc, region);
    // SelectClipRgn works on a copy, so the region can be deleted at once.
    gdi::DeleteObject(region);
    surface_ = PaintSurface();
    if (surface_) {
      savedRect_ = surface_->ClipRect;
      surface_->ClipRect = IntersectOrEmpty(savedRect_, clip);
    }
  }
  ~TClipScope() {
    if (surface_) surface_->ClipRect = savedRect_;
    // Selecting a null region removes clipping, which is the state found when hadClip_ is false.
    gdi::SelectClipRgn(dc_, hadClip_ ? saved_ : gdi::HRGN{});
    gdi::DeleteObject(saved_);
  }
  // A copy would restore the clip twice and delete saved_ twice.
  TClipScope(const TClipScope&) = delete;
  TClipScope& operator=(const TClipScope&) = delete;

 private:
  gdi::HDC dc_;
  gdi::HRGN saved_;
  bool hadClip_ = false;
  TServiceBitmap* surface_ = nullptr;
  TRect savedRect_{};
};

// The page setup that governs the page: its section's page-setup section.
const TPageSetup* PageSetupOf(TPage* page) {
  if (!page || !page->Document) return nullptr;
  TDoc& doc = *page->Document;
  // Falls back from the page's own section to the first one found on it, then to the document's
  // first section.
  TSection* section = page->Section ? page->Section : page->FirstSection();
  if (!section && doc.SectionCount() > 0) section = doc.SectionAt(0);
  if (!section) return nullptr;
  // Steps back while the section before ends in a continuous break. If sections 0 and 1 both have
  // sbContinuous, section 2 takes the setup of section 0. A section not in the list gives a
  // negative index, skips the loop and uses its own setup.
  int32_t i = doc.Sections.IndexOf(section);
  while (i > 0 && doc.SectionAt(i - 1)->Format.BreakKind == sbContinuous) --i;
  return i >= 0 ? &doc.SectionAt(i)->PageSetup : &section->PageSetup;
}

// The header or footer field whose box this is on its page; nullptr for other boxes.
TField* HeaderFooterFieldOfBox(TBox* box, bool& footer) {
  footer = false;
  TPage* page = box->Page;
  // Only the area box itself qualifies, so boxes nested in a header do not start a second layout
  // while they are painted.
  if (!page || box->AreaKind != akHeaderFooter || !box->Is(bfArea)) return nullptr;
  if (box == page->HeaderBox) return page->HeaderField;
  if (box == page->FooterBox) {
    footer = true;
    return page->FooterField;
  }
  return nullptr;
}

// The header or footer laid out for one page's paint, given back when it ends.
class THeaderFooterLayout {
 public:
  // Widens the field's range to whole paragraphs, saves their layout if needed, updates the page
  // fields for this page and lays the text into the box. An invalid range returns early with
  // laidOut_ false and saved_ empty, which tells the destructor that there is nothing to undo.
  THeaderFooterLayout(TBox* box, TField* field, bool footer) : box_(box), field_(field) {
    TDoc& doc = *box->Document;
    GetFieldRange(doc, *field, range_);
    if (range_.Start.Par < 0 || range_.End.Par >= doc.ParCount() || range_.Start.Par > range_.End.Par)
      return;
    range_.Start.Offset = 0;
    range_.End.Offset = doc.ParLength(range_.End.Par);
    // The field being edited is also shown on the page where it is edited, and PaintBox uses its
    // existing layout there. Laying the same paragraphs out for another page replaces that layout,
    // so it is saved first.
    if (field == HandleTo<TField>(doc.EditedHeaderFooter)) {
      for (int32_t p = range_.Start.Par; p <= range_.End.Par; ++p) {
        saved_.push_back(std::make_unique<TParLayoutRecord>());
        doc.Par(p)->SaveLayout(*saved_.back());
      }
    }
    {
      TUpdatePageFields update = UpdatePageFieldsHook();
      // The flag covers just the hook call. A destructor does not run for an object whose
      // constructor throws, so the catch block has to pop the flag itself.
      doc.PushFlagOn(dfPageFieldUpdate);
      try {
        if (update) update(doc, field, box->Page->PageIndex);
      } catch (...) {
        doc.PopFlag();
        throw;
      }
      doc.PopFlag();
    }
    // LayoutHeaderFooterBox advances the range it is given, so it gets a copy; the destructor
    // still needs range_ with its original start.
    TDocRange range = range_;
    LayoutHeaderFooterBox(box, range, footer);
    laidOut_ = true;
  }
  // The order matters: this page's lines leave the box first, then the paragraphs get their saved
  // layout back, and the field index is updated last, against the restored paragraphs.
  ~THeaderFooterLayout() {
    if (!laidOut_ && saved_.empty()) return;
    box_->ReleaseChildren();
    if (saved_.empty()) return;
    TDoc& doc = *box_->Document;
    // saved_ is indexed from the start of the range: with paragraphs 12 to 14, paragraph 13 takes
    // saved_[1].
    for (int32_t p = range_.Start.Par; p <= range_.End.Par; ++p)
      doc.Par(p)->RestoreLayout(*saved_[static_cast<size_t>(p - range_.Start.Par)]);
    // The field index was moved by the page's values: rescan the field's paragraphs, unless a
    // full rebuild is pending anyway.
    const bool full = doc.Flag(dfFieldIndexStale) && doc.ScanFirstParagraph == kMixed;
    // Setting bounds while a full rebuild is pending would shrink it to these paragraphs, so in
    // that case they are left alone.
    if (!full) {
      doc.ScanFirstParagraph = range_.Start.Par;
      doc.ScanLastParagraph = range_.End.Par;
      doc.SetFlag(dfFieldIndexStale, true);
    }
    UpdateFieldIndex(doc);
    if (!full) {
      doc.ScanFirstParagraph = kMixed;
      doc.ScanLastParagraph = kNone;
    }
    (void)field_;
  }
  THeaderFooterLayout(const THeaderFooterLayout&) = delete;
  THeaderFooterLayout& operator=(const THeaderFooterLayout&) = delete;

 private:
  TBox* box_;
  TField* field_;
  TDocRange range_{};
  // One record per paragraph of range_, in order; stays empty unless the field is the one being
  // edited.
  std::vector<std::unique_ptr<TParLayoutRecord>> saved_;
  bool laidOut_ = false;
};

// Without a fragment every line is painted. With one, a first pass marks the lines that touch it
// and their neighbours, and a second pass paints the marked lines, so a line near several hits is
// still painted once.
void PaintFlowLines(TBox* box, gdi::HDC dc, int32_t x, int32_t y, const TRect& r,
                    const TCompoundFragment* fragment) {
  TDoc& doc = *box->Document;
  const int32_t top = y + box->PixelMargins.Top;
  auto paintLine = [&](int32_t i) {
    TLine* line = box->Line(i);
    if (line) line->Paint(dc, x, top + doc.TwipsToPixelsX(line->Top));
  };
  if (!fragment) {
    for (int32_t i = 0; i < box->LineCount(); ++i) paintLine(i);
    return;
  }
  const int32_t n = box->LineCount();
  std::vector<uint8_t> listed(static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    TLine* line = box->Line(i);
    if (!line || !line->Par) continue;
    TDocRange lineRange;
    MakeDocRange(line->Par->Index, line->FirstPos, line->Par->Index, line->FirstPos + line->Count,
                 lineRange);
    bool hit = false;
    for (int32_t k = fragment->Count() - 1; k >= 0 && !hit; --k)
      hit = IntersectDocRanges(nullptr, lineRange, fragment->Range(k));
    if (!hit) continue;
    for (int32_t j = std::max(0, i - 3); j <= std::min(n - 1, i + 3); ++j) listed[static_cast<size_t>(j)] = 1;
    // The repaint area starts at the top of the line above, or at the line itself when it is the
    // first.
    const TLine* above = i > 0 && box->Line(i - 1) ? box->Line(i - 1) : line;
    const int32_t t = doc.TwipsToPixelsX(above->Top);
    // Measured from top, which already includes the upper margin, so that margin comes off the
    // limit: with a height of 200 and a margin of 10, b stops at 190, the box's bottom edge.
    int32_t b = std::min(doc.TwipsToPixelsX(line->Top) + line->PixelHeight() + 3,
                         box->PixelRect.Height() - box->PixelMargins.Top);
    if (i + 1 < n && box->Line(i + 1)) {
      const TLine* below = box->Line(i + 1);
      b = std::max(b, doc.TwipsToPixelsX(below->Top) + below->PixelHeight());
    }
    // The line below may have pushed b past the box, so the bottom is limited again here.
    TRect repaint{x, top + t, x + box->PixelRect.Width(), std::min(top + b, r.Bottom)};
    if (IDocLayout* layout = DocLayout()) layout->AddToRepaintRegion(doc, repaint);
  }
  for (int32_t i = 0; i < n; ++i)
    if (listed[static_cast<size_t>(i)]) paintLine(i);
}

// Cells of the table's first part that repeat as header rows in this part, inserted at the
// front of its children with their rectangles shifted; given back by the destructor.
class TBorrowedHeaderRows {
 public:
  // Borrows nothing for the part that starts the table, for a table without header rows, or when
  // the first part cannot be reached through the first line of the table's first paragraph.
  explicit TBorrowedHeaderRows(TTableBox* table) : table_(table) {
    if (table->Is(bfTableStart) || table->HeaderRows <= 0) return;
    TDoc& doc = *table->Document;
    if (table->FirstPar < 0 || table->FirstPar >= doc.ParCount()) return;
    TPar& first = *doc.Par(table->FirstPar);
    if (first.LineCount() == 0 || !LineOf(first, 0) || !LineOf(first, 0)->Box) return;
    TTableBox* firstPart = LineOf(first, 0)->Box->EnclosingTable();
    if (!firstPart || firstPart == table) return;
    // Parts may have different left margins: 150 here against 100 in the first part moves the
    // cells right by 50.
    dx_ = table->Margins.Left - firstPart->Margins.Left;
    dpx_ = table->PixelMargins.Left - firstPart->PixelMargins.Left;
    for (int32_t i = 0; i < firstPart->ChildCount(); ++i) {
      TBox* child = firstPart->Child(i);
      // The mask accepts cells that are not continuations of a vertical merge.
      if ((child->Flags & (bfCell | bfMergeContinuation)) != bfCell || child->Kind != bkCell) continue;
      if (static_cast<TCellBox*>(child)->RowRange.End.Par > table->LastHeaderPar) continue;
      borrowed_.push_back(child);
    }
    for (size_t k = 0; k < borrowed_.size(); ++k) {
      TBox* cell = borrowed_[k];
      // Inserting at 0, 1, 2 and so on keeps the header cells in their order, ahead of the part's
      // own cells.
      table->Children.Insert(static_cast<int32_t>(k), cell);
      Shift(cell, dx_, dpx_);
    }
  }
  // The cells are the first part's own boxes, not copies, so the shift must be undone exactly or
  // that part would later paint them in the wrong place.
  ~TBorrowedHeaderRows() {
    for (TBox* cell : borrowed_) {
      Shift(cell, -dx_, -dpx_);
      table_->Children.Remove(cell);
    }
  }
  TBorrowedHeaderRows(const TBorrowedHeaderRows&) = delete;
  TBorrowedHeaderRows& operator=(const TBorrowedHeaderRows&) = delete;

 private:
  static void Shift(TBox* cell, int32_t dx, int32_t dpx) {
    cell->Rect.Left += dx;
    cell->Rect.Right += dx;
    cell->PixelRect.Left += dpx;
    cell->PixelRect.Right += dpx;
  }
  TTableBox* table_;
  // Cells that also remain children of the first part.
  std::vector<TBox*> borrowed_;
  int32_t dx_ = 0;
  int32_t dpx_ = 0;
};

}  // namespace

// Returns the hook it replaces so that the caller can put it back; nullptr turns the query off.
TPrinterMinMargins SetPrinterMinMarginsHook(TPrinterMinMargins hook) {
  const TPrinterMinMargins previous = gPrinterMinMargins;
  gPrinterMinMargins = hook;
  return previous;
}

void GetPrinterMinMargins(TDoc& doc, const TPageSetup& setup, TRect& out) {
  out = {};
  if (gPrinterMinMargins) gPrinterMinMargins(doc, setup, out);
}

// Rectangles that miss or merely touch give a zero-size result, never an inverted one: spans 0 to
// 10 and 20 to 30 give left and right both 20.
TRect IntersectOrEmpty(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.Left >= r.Right || r.Top >= r.Bottom) return {r.Left, r.Top, r.Left, r.Top};
  return r;
}

TColorRef PaletteColor(int element) {
  return ColorManager().ActivePalette().Color(element);
}

// A preview render draws on the device context; otherwise the fill goes to the paint surface, and
// nothing is drawn when there is none.
void FillBoxPixels(TDoc& doc, gdi::HDC dc, const TRect& rect, TColorRef color) {
  if (rect.Left >= rect.Right || rect.Top >= rect.Bottom) return;
  if (doc.Flag(dfPreviewRender)) {
    FillRectWithColor(dc, rect, color);
  } else if (TServiceBitmap* surface = PaintSurface()) {
    surface->FillRectColor(rect, color);
  }
}

void FillWithPaletteBrush(gdi::HDC dc, const TRect& rect, int element) {
  if (rect.Left >= rect.Right || rect.Top >= rect.Bottom) return;
  gdi::FillRect(dc, &rect, PaletteColorBrush(ColorManager().ActivePalette()[element]));
}

const TPageSetup* PageSetupOfPage(TPage* page) { return PageSetupOf(page); }

// x and y are the box's top-left corner in device pixels. Children are placed relative to it: a
// box at 100, 50 paints a child whose PixelRect starts at 10, 20 at 110, 70.
void PaintBox(TBox* box, gdi::HDC dc, int32_t x, int32_t y, const TCompoundFragment* fragment) {
  if (!box || !box->Document) return;
  TDoc& doc = *box->Document;
  // 1. A continuation part of a vertically merged cell stands for nothing of its own.
  if (box->Is(bfMergeContinuation)) return;
  const TRect r{x, y, x + box->PixelRect.Width(), y + box->PixelRect.Height()};
  const bool printing = doc.Flag(dfPreviewRender);
  // 2. Outside the update region, or document text hidden while a header is edited.
  if (!printing) {
    // Returning here skips the whole subtree, before any clip or layout state has been changed.
    if (IDocLayout* layout = DocLayout(); layout && !layout->RectInUpdateRegion(doc, r)) return;
    if (doc.IsHeaderFooterEdited() && doc.Flag(dfTopBoxesOnly) && box->Parent &&
        box->AreaKind != akHeaderFooter)
      return;
  }
  // 3. Clipping.
  TRect clip = r;
  // Applied to the page alone, yet it binds everything inside, because each child's clip is
  // intersected with the one already set.
  if (!box->Parent && doc.PrintPreview && !printing) {
    if (const TPageSetup* setup = PageSetupOf(static_cast<TPage*>(box))) {
      TRect m;
      GetPrinterMinMargins(doc, *setup, m);
      clip.Left += doc.TwipsToPixelsX(m.Left);
      clip.Top += doc.TwipsToPixelsY(m.Top);
      clip.Right -= doc.TwipsToPixelsX(m.Right);
      clip.Bottom -= doc.TwipsToPixelsY(m.Bottom);
    }
  }
  TClipScope clipScope(dc, clip);

  // 4. Headers and footers take this page's layout.
  std::unique_ptr<THeaderFooterLayout> headerFooter;
  // A fragment repaint uses the lines already in the box and does no header layout.
  if (!fragment && box->AreaKind == akHeaderFooter) {
    bool footer = false;
    if (TField* field = HeaderFooterFieldOfBox(box, footer)) {
      const bool editedHere = field == HandleTo<TField>(doc.EditedHeaderFooter) &&
                              box->Page->PageIndex == doc.EditedHeaderFooterPage;
      if (!editedHere) headerFooter = std::make_unique<THeaderFooterLayout>(box, field, footer);
    }
  }

  if (box->Is(bfFlow)) {
    // 5. Lines.
    PaintFlowLines(box, dc, x, y, r, fragment);
  } else {
    // 6. Cells, borrowed header rows, children, borders.
    if (box->Is(bfCell)) PaintCellBackground(box, dc, r);
    // Must outlive both the child loop, which counts the inserted cells, and the border painting
    // after it.
    std::unique_ptr<TBorrowedHeaderRows> borrowed;
    if (box->Is(bfTable) && box->Kind == bkTable)
      borrowed = std::make_unique<TBorrowedHeaderRows>(static_cast<TTableBox*>(box));
    // Children come before the table's borders, so cell backgrounds cannot cover them.
    for (int32_t i = 0; i < box->ChildCount(); ++i) {
      TBox* child = box->Child(i);
      PaintBox(child, dc, x + child->PixelRect.Left, y + child->PixelRect.Top, fragment);
    }
    if (box->Is(bfTable) && box->Kind == bkTable)
      PaintTableBorders(static_cast<TTableBox*>(box), dc, x, y);
  }
  // 7. The header or footer gives its children back.
  headerFooter.reset();

  // 8. Note separator.
  if ((box->AreaKind == akFootnotes || box->AreaKind == akEndnotes) && box->Is(bfArea) &&
      box->Parent && box->Parent->Is(bfColumn) && box->Margins.Top > 0)
    PaintNoteSeparator(box, dc, x, y);
  // 9. Lines between columns.
  if (box->Is(bfSectionArea) && box->ContentBottom > 0) PaintColumnLines(box, dc, x, y);
  // 10. Page decorations on the screen.
  if (!box->Parent && box->Kind == bkPage && !printing) {
    auto* page = static_cast<TPage*>(box);
    if (doc.ViewMode == vmPrintLayout && !doc.PrintPreview && !page->IsEmpty()) {
      if (Options().View.MarginBorders) PaintTextBoundaries(page, dc, x, y);
      if (doc.IsHeaderFooterEdited()) PaintHeaderFooterLabels(page, dc, x, y);
    }
    PaintTableHandles(page, dc, x, y);
  }
  // 11. The clip state goes back with clipScope.
}

void PaintCellBackground(TBox* box, gdi::HDC dc, const TRect& r) {
  TDoc& doc = *box->Document;
  const bool printing = doc.Flag(dfPreviewRender);
  if (!printing) {
    TCellBox* cell = box->EnclosingCell();
    // With locked regions shown, a second pass tests the other selection. The buffers are swapped
    // before that pass and swapped back after it, so the document leaves with its own selection
    // active.
    const int passes = ShowsLockedRegions(doc) ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      if (pass == 1) SwapSelectionBuffers(doc);
      bool selected = box->AreaKind != akHeaderFooter && box->CellFullySelected();
      // Header and footer cells fail the first test. They count as selected only on the page being
      // edited, when the cell starts within the edited header or footer range.
      if (!selected && cell && doc.IsHeaderFooterEdited() && box->Page &&
          box->Page->PageIndex == doc.EditedHeaderFooterPage) {
        const TDocRange hf = GetHeaderFooterRange(doc);
        const TDocPos& s = cell->CellRange.Start;
        selected = CompareDocPos(s, hf.Start) >= 0 && CompareDocPos(s, hf.End) <= 0 &&
                   box->CellFullySelected();
      }
      if (selected)
        if (IDocLayout* layout = DocLayout()) layout->ClipToServiceArea(doc, r);
      if (pass == 1) SwapSelectionBuffers(doc);
    }
  }
  const TColorRef c = box->CellShadingColor();
  // The automatic colour means no shading, so whatever is already behind the cell stays visible.
  if (c == static_cast<TColorRef>(kAutoColor)) return;
  FillBoxPixels(doc, dc, r, c);
}

}  // namespace qv
