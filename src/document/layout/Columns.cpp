/*
 * Turns a section's column settings into positions in twips and rescales individual widths to a
 * new text width. ComputeSectionColumn derives one column at a time and changes no settings, while
 * FitColumnWidths rewrites the stored widths in place. FitSectionColumns runs the latter over the
 * document, choosing the page setup for each section.
 */
#include "document/layout/Columns.h"

#include <algorithm>

#include "document/model/Document.h"

namespace qv {

namespace {

int32_t TextWidthOf(const TPageSetup& setup) {
  return setup.PageWidth - setup.MarginLeft - setup.MarginRight;
}

}  // namespace

void ComputeSectionColumn(const TSectFormat& settings, const TPageSetup& setup, int32_t i,
                          TColumnRecord& out) {
  const int32_t tw = TextWidthOf(setup);
  const int32_t n = std::clamp(settings.ColumnCount, 1, kMaxColumns);
  out = {};
  if (n < 2 || i < 0 || i >= n) {
    out.Width = tw;
    out.RightBoundary = tw;
    return;
  }
  if (settings.EqualWidths) {
    // With a text width of 9000, 3 columns and a spacing of 4000, the gap is cut to 6300 / 2 =
    // 3150, leaving columns of 900 at 0, 4050 and 8100.
    const int32_t s = std::max(0, std::min(settings.ColumnSpacing, (tw * 7 / 10) / (n - 1)));
    const int32_t w = std::max(0, (tw - (n - 1) * s) / n);
    out.Left = i * (s + w);
    out.Width = w;
    out.SpaceAfter = s;
    out.LeftBoundary = i > 0 ? out.Left - s / 2 : out.Left;
  } else {
    int32_t left = 0;
    for (int32_t k = 0; k < i; ++k)
      left += settings.Columns[static_cast<size_t>(k)].Width +
              settings.Columns[static_cast<size_t>(k)].SpaceAfter;
    const TColumnRecord& stored = settings.Columns[static_cast<size_t>(i)];
    out.Left = left;
    out.Width = stored.Width;
    out.SpaceAfter = stored.SpaceAfter;
    out.LeftBoundary =
        i > 0 ? left - settings.Columns[static_cast<size_t>(i - 1)].SpaceAfter / 2 : left;
  }
  // Boundaries lie half a gap outside the column, except at the outer edges of the first and last
  // column.
  out.RightBoundary = out.Left + out.Width + (i < n - 1 ? out.SpaceAfter / 2 : 0);
}

void FitColumnWidths(TSectFormat& settings, const TPageSetup& setup) {
  const int32_t n = std::min(settings.ColumnCount, kMaxColumns);
  if (n < 2 || settings.EqualWidths) return;
  int64_t w = 0;
  int64_t s = 0;
  for (int32_t k = 0; k < n; ++k) {
    w += settings.Columns[static_cast<size_t>(k)].Width;
    if (k < n - 1) s += settings.Columns[static_cast<size_t>(k)].SpaceAfter;
  }
  const int32_t tw = TextWidthOf(setup);
  if (w <= 0 || w + s == tw) return;
  for (int32_t k = n - 1; k >= 0; --k) {
    // Only widths scale; gaps stay. For a text width of 9000, widths 2000 and 4000 with a gap of
    // 1000 become 2667 and 5333. Gaps wider than the text give widths of 0.
    int32_t& width = settings.Columns[static_cast<size_t>(k)].Width;
    // MulDiv's rounding: halves away from zero.
    const int64_t num = int64_t{width} * (tw - s);
    const int64_t q = num >= 0 ? (num + w / 2) / w : -((-num + w / 2) / w);
    width = static_cast<int32_t>(std::clamp<int64_t>(q, 0, INT32_MAX));
  }
}

void FitSectionColumns(TDoc& doc) {
  // A section's BreakKind tells how the next one joins it: if sections 0 and 1 are continuous,
  // section 2 uses the setup of section 0.
  for (int32_t i = 0; i < doc.SectionCount(); ++i) {
    TSection* section = doc.SectionAt(i);
    // The page setup in force: the section that starts the run of continuous sections.
    int32_t k = i;
    while (k > 0 && doc.SectionAt(k - 1)->Format.BreakKind == sbContinuous) --k;
    FitColumnWidths(section->Format, doc.SectionAt(k)->PageSetup);
  }
}

}  // namespace qv
