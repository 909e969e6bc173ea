// The scale between document values and layout, and the small geometry helpers that the line
// filler, box layout, the painters and the table commands share.
//
// Units: twips in the model and in box rectangles; layout units, eight per pixel at 100 % on
// the screen's resolution, for line positions and widths. A document measuring at zoom
// (TDoc::MeasureAtZoom, set while a line is re-measured for the screen) scales by its zoom
// percentages instead of by 8: the X conversions by the zoom (the printer's vertical ratio
// while printing), the Y conversions by the layout zoom (the horizontal one). Negative values
// mirror the positive conversion: f(v) = 1 - f(1 - v).
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/Document.h"

namespace qv {

int32_t TwipsToLayoutX(int32_t value, const TDoc* doc);
int32_t LayoutToTwipsX(int32_t value, const TDoc* doc);
int32_t TwipsToLayoutY(int32_t value, const TDoc* doc);
int32_t LayoutToTwipsY(int32_t value, const TDoc* doc);
// value / 8, rounded up from a remainder of 4; negatives mirrored.
int32_t EighthsToWhole(int32_t value);

// Layout units of a twips distance: the document's twips to pixels of TwipsToLayoutY, and
// back (LayoutToTwipsY of the pixels to twips).
int32_t TwipsToLayoutUnits(const TDoc& doc, int32_t twips);
int32_t LayoutUnitsToTwips(const TDoc& doc, int32_t units);

// A dragged coordinate snapped to the ruler grid of the current measurement unit (half a
// division), unless a candidate (the positions of the list and the reference, kMixed ones
// left out) lies nearer than 96 twips or than the grid point; the nearest candidate wins.
// With altAware the coordinate stays as it is while the Alt key is down.
int32_t SnapCoordinate(int32_t coordinate, int32_t reference, const std::vector<int32_t>* positions,
                       bool altAware);

// Gives rows without cell boundaries evenly divided ones over the width; unless keepWidth,
// rescales the rows with a percentage width to it when the first row has one, and records
// the width as every row's layout width (clearing the changed mark).
void FillRowCellBorders(const std::vector<TTableRow*>& rows, int32_t width, bool keepWidth);

// Which of two borders at a shared edge is drawn: 1 A, -1 B, 0 neither wins. The texts (may
// be nullptr) break ties of width: the border whose text is empty wins.
int CompareBorderPrecedence(const TTableBorder& a, const TTableBorder& b, const char* textA,
                            const char* textB);
// An item of a border list: its kind (0 for none) and the border.
struct TBorderListItem {
  char Kind = 0;
  TTableBorder Border;
};
// Sort comparison of items i and j: CompareBorderPrecedence with the kinds as texts.
int CompareCellBorders(const std::vector<TBorderListItem>& list, int32_t i, int32_t j);

// The colour to paint defaultColor in on the background: with the option "SmrtClrs" an
// automatic background is the active palette's Page Background colour; on a background still
// automatic the colour is painted as it is, on any other it is kept readable against it
// (ContrastColor). On white paper every colour stays itself.
TColorRef ResolveDrawColor(TColorRef defaultColor, TColorRef background);

}  // namespace qv
