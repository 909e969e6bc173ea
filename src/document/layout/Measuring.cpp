/*
 * Selects fonts for measuring text and works out the text area of the normal view. A font
 * selection takes its device context and font manager from process-wide fallbacks when none is
 * installed, and leaves the ascent and descent of the font before script reduction in shared
 * state, to be read before the next selection overwrites them. The normal view metrics are cached
 * in the document behind a flag and draw on sections, tables and the object service.
 */
#include "document/layout/Measuring.h"

#include <algorithm>
#include <memory>

#include "document/layout/LayoutObjects.h"
#include "document/model/SharedResources.h"
#include "document/structure/Tables.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/ServiceSlot.h"
#include "foundation/WinHelpers.h"

namespace qv {

QV_SERVICE_SLOT(ILayoutObjects*, LayoutObjects)

TObjectLayoutInfo ObjectLayoutInfo(const TDocObject& object) {
  ILayoutObjects* objects = LayoutObjects();
  return objects ? objects->Info(object) : TObjectLayoutInfo{};
}

// Without an installed object service the answer is kMixed, the same value IsSet treats as not
// set.
int32_t ObjectShapeProperty(const TDocObject& object, std::string_view name) {
  ILayoutObjects* objects = LayoutObjects();
  return objects ? objects->ShapeProperty(object, name) : kMixed;
}

namespace {

struct TMeasuring {
  std::unique_ptr<TServiceBitmap> Surface;
  std::unique_ptr<TFontManager> OwnFonts;
  int32_t FullAscent = 0;
  int32_t FullDescent = 0;
};

TMeasuring& Measuring() {
  static TMeasuring m;
  return m;
}

bool IsSet(int32_t value) {
  return value != 0 && value != kMixed;
}

}  // namespace

// A shared context wins on each call; the private bitmap is made on the first call without one and
// then kept.
gdi::HDC MeasuringContext() {
  if (const gdi::HDC shared = SharedMeasuringContext()) return shared;
  TMeasuring& m = Measuring();
  if (!m.Surface) m.Surface = std::make_unique<TServiceBitmap>();
  return m.Surface->Context;
}

// The fallback manager is installed globally, so later FontManager() calls find the same one; this
// object keeps ownership.
TFontManager& MeasuringFontManager() {
  if (TFontManager* installed = FontManager()) return *installed;
  TMeasuring& m = Measuring();
  if (!m.OwnFonts) m.OwnFonts = std::make_unique<TFontManager>();
  SetFontManager(m.OwnFonts.get());
  return *m.OwnFonts;
}

TSharedFont* SelectFormatFont(TDoc& doc, const TCharFormat& format, uint32_t flags) {
  TFontManager& fonts = MeasuringFontManager();
  const gdi::HDC dc = MeasuringContext();
  const bool smallCaps = (flags & sffSmallCaps) && IsSet(format[caSmallCaps]);
  const int32_t size = format[caSize];
  auto heightOf = [&](int32_t s) {
    return (flags & sffZoomed) ? doc.ZoomedFontHeight(s) : doc.FontHeight(s);
  };
  const bool strict = doc.Flag(dfPreviewRender);
  const bool select = (flags & sffIntoContext) != 0;
  int32_t height = heightOf(smallCaps ? MulDiv(size, 80, 100) : size);
  TSharedFont* font = fonts.SelectFont(format, height, strict, select, dc);
  // Taken before the script reduction below, so superscript and subscript text still reports the
  // ascent and descent of its unreduced font. Small capitals are already scaled here.
  TMeasuring& m = Measuring();
  m.FullAscent = font->Metrics.tmAscent;
  m.FullDescent = font->Metrics.tmDescent;
  const int32_t script = format[caScript];
  if ((flags & sffScript) && (script == 1 || script == 2)) {
    // Small capitals in a script combine both reductions, 80% of 65%: size 200 gives 160 for small
    // capitals, 130 for a script and 104 for both.
    const int32_t reduced = smallCaps ? MulDiv(size, 5200, 10000) : ScalePercent(size, 65);
    height = heightOf(reduced);
    font = fonts.SelectFont(format, height, strict, select, dc);
  }
  const int32_t threshold = format[caKerning];
  // The threshold is compared with the format's nominal size, not with the reduced one.
  if ((flags & sffKerning) && threshold > 0 && threshold != kMixed && size >= threshold) {
    if (select) {
      KerningManager().SelectPairs(format, height, dc);
    } else {
      // The pairs are selected through the context, so the font goes in for the call and the
      // previous object is put back, as the caller did not ask for a selection.
      const gdi::HGDIOBJ previous = gdi::SelectObject(dc, font->Handle);
      KerningManager().SelectPairs(format, height, dc);
      gdi::SelectObject(dc, previous);
    }
  }
  return font;
}

int32_t MeasuringFullAscent() {
  return Measuring().FullAscent;
}
int32_t MeasuringFullDescent() {
  return Measuring().FullDescent;
}

void PageMarginsForParity(const TDoc& doc, const TPageSetup& setup, int32_t pageIndex,
                          TPageMargins& out) {
  (void)doc;
  out.LeftTwips = setup.MarginLeft;
  out.RightTwips = setup.MarginRight;
  out.LeftPixels = setup.MarginLeftLayout;
  out.RightPixels = setup.MarginRightLayout;
  // Odd page indexes swap sides, in twips and pixels together so that both units agree.
  if (setup.MirrorMargins && (pageIndex & 1)) {
    std::swap(out.LeftTwips, out.RightTwips);
    std::swap(out.LeftPixels, out.RightPixels);
  }
}

void NormalViewTextMetrics(TDoc& doc, int32_t& left, int32_t& textWidth) {
  // The cached pair holds until the flag is cleared, which must happen after a change to anything
  // measured below.
  if (doc.Flag(dfDraftMetricsValid)) {
    left = doc.DraftLeftMargin;
    textWidth = doc.DraftTextWidth;
    return;
  }
  int32_t marker = doc.Window ? doc.Window->RulerMarkerWidth() : 9;
  // At least 9 and forced odd: a marker of 12 becomes 13, giving 6 + 24 = 30 before DPI scaling.
  marker = std::max(marker, 9) | 1;
  const int32_t newLeft = doc.PixelsToTwips(ScaleForDpiHook()(marker / 2 + 24));
  int32_t width = 0;
  if (doc.ViewMode == vmDraftWrapped) {
    const int32_t view = doc.Window ? doc.Window->ClientSize().cx : 0;
    width = doc.ZoomedPixelsToTwips(view) - 2 * newLeft;
  } else {
    doc.RebuildSectionIndex();
    for (int32_t i = 0; i < doc.SectionCount(); ++i) {
      const TSection* section = doc.PageSetupSectionOf(doc.SectionAt(i)->FirstPar);
      if (!section) continue;
      const TPageSetup& ps = section->PageSetup;
      width = std::max(width, ps.PageWidth - ps.MarginLeft - ps.MarginRight);
    }
  }
  // Tables wider than that widen the text area.
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    if (!IsTableParagraph(doc, p)) continue;
    std::vector<TTableRow*> rows;
    TDocRange range;
    GetTableRows(doc, p, rows, range);
    int32_t minLeft = INT32_MAX;
    int32_t maxRight = INT32_MIN;
    for (const TTableRow* row : rows) {
      minLeft = std::min(minLeft, row->LeftEdge);
      const int32_t count = std::clamp(row->CellCount, 0, kMaxCells);
      if (count > 0) maxRight = std::max(maxRight, row->Cells[static_cast<size_t>(count - 1)].RightEdge);
    }
    // The span runs from the leftmost to the rightmost edge over all rows, even different ones:
    // rows from -100 to 5000 and 0 to 6000 need 6100. The 64-bit subtraction keeps extreme edges
    // from overflowing.
    if (!rows.empty() && maxRight != INT32_MIN && maxRight != kMixed)
      width = static_cast<int32_t>(
          std::min<int64_t>(INT32_MAX, std::max<int64_t>(width, int64_t{maxRight} - minLeft)));
    // Jumps to the table's last paragraph so its rows are not gathered again for each one; the
    // maximum keeps the loop from moving backwards.
    p = std::max(p, range.End.Par);
  }
  // So do objects in the text that are not fitted to their area.
  for (int32_t i = 0; i < doc.Objects.Count(); ++i) {
    const auto* object = static_cast<const TDocObject*>(doc.Objects.Get(i));
    if (!object || object->Deleted) continue;
    const TObjectLayoutInfo info = ObjectLayoutInfo(*object);
    if (info.FitToArea) continue;
    width = std::max(width, ScalePercent(info.Width, info.ScaleX));
  }
  // The width-changed flag is raised only for a real difference, so recomputing equal values does
  // not signal a change.
  if (newLeft != doc.DraftLeftMargin || width != doc.DraftTextWidth) {
    doc.DraftLeftMargin = newLeft;
    doc.DraftTextWidth = width;
    doc.SetFlag(dfLayoutWidthChanged, true);
  }
  doc.SetFlag(dfDraftMetricsValid, true);
  left = newLeft;
  textWidth = width;
}

}  // namespace qv
