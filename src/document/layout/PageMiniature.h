// Page miniatures: a small schematic picture of a page, of a pair of facing pages or of an
// envelope, for the preview boxes of the page setup, column, page-number and envelope dialogs
// and the column presets: the page outline, bars for lines of text (by the scope of a column
// change: plain bands and column bands), columns with the lines between them, a page-number
// mark, or address bars and a stamp.
//
// Scale: k twips per pixel, the largest that keeps 10 pixels free on every side and 5
// between facing pages; a target larger than the page in twips takes k = 1.
#pragma once

#include <cstdint>

#include "document/model/Formats.h"
#include "document/model/Sections.h"
#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TCanvas;

// Where the page number stands: Vertical 0 top of the page, else bottom; Alignment 0 left,
// 1 centre, 2 right, 3 inside, 4 outside.
struct TPageNumberPlace {
  uint8_t Vertical = 0;
  uint8_t Alignment = 0;
};

enum TMiniatureFlag : uint8_t {
  mfFrame = 1,     // a frame one pixel outside the page
  mfEnvelope = 2,  // the page is an envelope (address bars and a stamp)
};

// Draws the miniature over the whole target rectangle of the canvas (filled with the
// canvas's brush first). columns and pageNumber may be nullptr; scope is an "Apply to"
// choice (0 whole document, 1 this point forward, 2 .. 4 the selected parts).
void PaintPageMiniature(TCanvas& target, const TRect& rect, const TPageSetup& setup,
                        const TSectFormat* columns, const TPageNumberPlace* pageNumber,
                        uint8_t scope, uint8_t flags);

// ---- The steps ----
// What one page of the miniature is drawn with.
struct TMiniaturePage {
  gdi::HDC Dc;
  TPageSetup Setup;                // the copy, margins as this page shows them
  const TSectFormat* Columns = nullptr;
  const TPageNumberPlace* PageNumber = nullptr;
  uint8_t Alignment = 0;           // the page-number alignment for this page (inside/outside resolved)
  uint8_t Scope = 0;
  uint8_t Flags = 0;
  int32_t K = 1;                   // twips per pixel
};
// Paints one page into the rectangle.
void PaintPageMiniatureAt(const TMiniaturePage& page, const TRect& p);
// The band at offset o and height b of the page rectangle's text area.
TRect MiniatureBandRect(const TMiniaturePage& page, const TRect& p, int32_t o, int32_t b);
// One band: plain text, or text in the columns.
void PaintMiniatureBand(const TMiniaturePage& page, const TRect& band, bool columns);
// Bars at every second row of the band from x, length long; one bar.
void DrawMiniatureBars(const TMiniaturePage& page, const TRect& band, bool columns, int32_t x,
                       int32_t length);
void DrawMiniatureBar(const TMiniaturePage& page, const TRect& band, bool columns, int32_t x,
                      int32_t y, int32_t length);

}  // namespace qv
