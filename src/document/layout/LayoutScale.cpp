/*
 * Converts lengths between twips and layout units and holds small helpers for snapping, row
 * geometry, border ranking and paint colours. The conversions all run through ScaleUp or its
 * factor-of-eight shortcut and then saturate to 32 bits. FillRowCellBorders changes the rows it is
 * given in place and leaves marks in them that stop a second rescale to the same target. The
 * snapping and colour helpers also depend on the current options, so their results can change
 * between calls with equal arguments.
 */
#include "document/layout/LayoutScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/structure/Tables.h"
#include "foundation/DrawHelpers.h"
#include "foundation/KeyState.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

// Values outside 32 bits stick to the nearest limit instead of wrapping.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// v x num / den for v >= 0, rounded up from a remainder of half; negatives mirrored.
int64_t ScaleUp(int64_t v, int64_t num, int64_t den, int64_t half) {
  // The mirror keeps rounding consistent across zero: with 1/8 and half 4, 12 gives 2 and 11 gives
  // 1, while -11 gives 1 - f(12) = -1 and -10 gives 1 - f(11) = 0.
  if (v < 0) return 1 - ScaleUp(1 - v, num, den, half);
  const int64_t p = v * num;
  return p / den + (p % den >= half ? 1 : 0);
}

// A zoom of zero or less counts as 100, which also keeps FromLayout from dividing by zero.
int32_t ZoomOf(int32_t zoom) {
  return zoom > 0 ? zoom : 100;
}

int32_t ToLayout(int32_t value, const TDoc* doc, int32_t zoom) {
  // The negative branch is the mirror 1 - 8 x (1 - v) written out: -1 becomes -15, and FromLayout
  // turns -15 back into -1.
  if (!doc || !doc->MeasureAtZoom) return Clamp32(value >= 0 ? int64_t{value} * 8 : int64_t{value} * 8 - 7);
  return Clamp32(ScaleUp(value, ZoomOf(zoom), 100, 50));
}

int32_t FromLayout(int32_t value, const TDoc* doc, int32_t zoom) {
  if (!doc || !doc->MeasureAtZoom) return Clamp32(ScaleUp(value, 1, 8, 4));
  return Clamp32(ScaleUp(value, 100, ZoomOf(zoom), 50));
}

struct TRulerGrid {
  int32_t MajorStep;  // hundredths of the unit
  int32_t Divisions;
};
constexpr TRulerGrid kRulerGrids[5] = {{100, 4}, {100, 8}, {3600, 6}, {600, 6}, {2000, 10}};

}  // namespace

// Without a document the zoom passed on is not used, since ToLayout and FromLayout then take the
// factor of eight.
int32_t TwipsToLayoutX(int32_t value, const TDoc* doc) {
  return ToLayout(value, doc, doc ? doc->Zoom : 100);
}
int32_t LayoutToTwipsX(int32_t value, const TDoc* doc) {
  return FromLayout(value, doc, doc ? doc->Zoom : 100);
}
int32_t TwipsToLayoutY(int32_t value, const TDoc* doc) {
  return ToLayout(value, doc, doc ? doc->LayoutZoom : 100);
}
int32_t LayoutToTwipsY(int32_t value, const TDoc* doc) {
  return FromLayout(value, doc, doc ? doc->LayoutZoom : 100);
}

int32_t EighthsToWhole(int32_t value) {
  return Clamp32(ScaleUp(value, 1, 8, 4));
}

int32_t TwipsToLayoutUnits(const TDoc& doc, int32_t twips) {
  return doc.TwipsToPixels(TwipsToLayoutY(twips, &doc));
}

int32_t LayoutUnitsToTwips(const TDoc& doc, int32_t units) {
  return LayoutToTwipsY(doc.PixelsToTwips(units), &doc);
}

int32_t SnapCoordinate(int32_t coordinate, int32_t reference, const std::vector<int32_t>* positions,
                       bool altAware) {
  if (altAware && IsKeyDown(kVkMenu)) return coordinate;
  int unit = Options().General.Measurements;
  // An option value outside the grid table falls back to millimetres, so the index below stays in
  // range.
  if (unit < 0 || unit > 4) unit = muMillimetres;
  const TRulerGrid& grid = kRulerGrids[unit];
  const double step = Unit100ToTwips(grid.MajorStep, unit) / static_cast<double>(grid.Divisions) * 0.5;
  int32_t g = coordinate;
  if (step > 0) {
    const double k = std::round(coordinate / step);
    // The grid point goes through whole hundredths of the unit and back, so the result is a value
    // that the unit can express with two decimals.
    g = Unit100ToTwips(TwipsToUnit100(Clamp32(std::llround(step * k)), unit), unit);
  }
  // The limit is at least 96, so a candidate can beat a closer grid point: for coordinate 1000 and
  // grid point 990, a candidate at 1050 still wins. The comparison is strict, so among equally
  // near candidates the first one considered stays.
  int64_t best = std::max<int64_t>(96, std::llabs(int64_t{coordinate} - g));
  int32_t result = g;
  auto consider = [&](int32_t c) {
    if (c == kMixed) return;
    const int64_t d = std::llabs(int64_t{coordinate} - c);
    if (d < best) {
      best = d;
      result = c;
    }
  };
  // Candidates from the last: the reference follows the list's positions.
  consider(reference);
  if (positions)
    for (size_t i = positions->size(); i-- > 0;) consider((*positions)[i]);
  return result;
}

void FillRowCellBorders(const std::vector<TTableRow*>& rows, int32_t width, bool keepWidth) {
  for (TTableRow* row : rows) {
    const int32_t count = std::clamp(row->CellCount, 0, kMaxCells);
    // One missing edge is enough for the whole row to be divided anew.
    bool unset = false;
    for (int32_t i = 0; i < count; ++i) unset = unset || row->Cells[static_cast<size_t>(i)].RightEdge == kMixed;
    if (!unset) continue;
    // Each edge is computed from the full width, not from its neighbour, so rounding does not add
    // up: width 1000 in three cells gives 333, 667 and 1000.
    for (int32_t i = 0; i < count; ++i)
      row->Cells[static_cast<size_t>(i)].RightEdge = row->LeftEdge + MulDiv(width, i + 1, count);
    row->LayoutWidth = width;
    row->ScaledWidth = width;
  }
  if (keepWidth || rows.empty()) return;
  const int32_t percent = rows.front()->PreferredWidth;
  if (percent > 0) {
    // 5000 stands for the full width, so 2500 of a width of 9000 gives 4500.
    const int32_t target = MulDiv(width, percent, 5000);
    int32_t min = INT32_MAX;
    // The left edge and the span are taken over all rows, so that one factor applies to each
    // rescaled row and edges that lined up before still do.
    for (const TTableRow* row : rows) min = std::min(min, row->LeftEdge);
    int64_t span = 0;
    for (const TTableRow* row : rows) {
      const int32_t count = std::clamp(row->CellCount, 0, kMaxCells);
      if (count > 0) span = std::max(span, int64_t{row->Cells[static_cast<size_t>(count - 1)].RightEdge} - min);
    }
    if (span > 0) {
      const double f = static_cast<double>(target) / static_cast<double>(span);
      auto scaled = [&](int32_t value) {
        const int32_t v = Clamp32(min + std::llround((int64_t{value} - min) * f));
        // An edge that would move only within the tolerance keeps its old value, so rounding does
        // not shift it.
        return CoordsWithinTolerance(v, value) ? value : v;
      };
      for (TTableRow* row : rows) {
        // ScaledWidth remembers the target already applied; without this test a row would be
        // scaled again on the next call.
        if (row->PreferredWidth <= 0 || row->ScaledWidth == target) continue;
        row->LeftEdge = scaled(row->LeftEdge);
        const int32_t count = std::clamp(row->CellCount, 0, kMaxCells);
        for (int32_t i = 0; i < count; ++i) {
          int32_t& edge = row->Cells[static_cast<size_t>(i)].RightEdge;
          edge = scaled(edge);
        }
        row->ScaledWidth = target;
      }
    }
  }
  for (TTableRow* row : rows) {
    row->LayoutWidth = width;
    row->Changed = 0;
  }
}

int CompareBorderPrecedence(const TTableBorder& a, const TTableBorder& b, const char* textA,
                            const char* textB) {
  if (a.Style == kMixed || b.Style == kMixed) {
    // A mixed style loses to any other style, even to none.
    if (a.Style == b.Style) return 0;
    return a.Style == kMixed ? -1 : 1;
  }
  if (a.Style == b.Style) {
    if (a.Style == kBorderNone) return 0;
    if (a.Width != b.Width) return a.Width > b.Width ? 1 : -1;
    if (textA && textB && textA[0] != textB[0]) return textA[0] == '\0' ? 1 : -1;
    if (a.Color == b.Color) return 0;
    // Colours are compared as unsigned numbers, with the automatic colour below all of them.
    const int64_t ca = a.Color == kAutoColor ? -1 : static_cast<int64_t>(static_cast<uint32_t>(a.Color));
    const int64_t cb = b.Color == kAutoColor ? -1 : static_cast<int64_t>(static_cast<uint32_t>(b.Color));
    return ca > cb ? 1 : -1;
  }
  return a.Style == 1 ? 1 : -1;
}

int CompareCellBorders(const std::vector<TBorderListItem>& list, int32_t i, int32_t j) {
  // Kind 0 yields an empty text, which wins a tie of style and width.
  const char textA[2] = {list[static_cast<size_t>(i)].Kind, '\0'};
  const char textB[2] = {list[static_cast<size_t>(j)].Kind, '\0'};
  return CompareBorderPrecedence(list[static_cast<size_t>(i)].Border, list[static_cast<size_t>(j)].Border,
                                 textA, textB);
}

TColorRef ResolveDrawColor(TColorRef defaultColor, TColorRef background) {
  constexpr TColorRef kAuto = static_cast<TColorRef>(kAutoColor);
  if (background == kAuto && Options().Colors.SmrtClrs)
    background = ColorManager().ActivePalette().Color(cePageBackground);
  // The palette's page background may itself be automatic, hence the second test.
  if (background == kAuto) return defaultColor;
  return ContrastColor(defaultColor, background);
}

}  // namespace qv
