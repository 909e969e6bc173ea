// Box and page painting: a laid-out box and everything below it painted at a pixel origin.
// Flow boxes paint their lines (TLine::Paint); cells their shading and whole-cell selection;
// table boxes their borders, resolved across neighbouring cells into one set of segments per
// line coordinate; a table part continued on a later page borrows the header-row cells of
// the table's first part for the length of its paint. Headers and footers are laid out again
// for every page painted, so that page-dependent fields show that page's values, and emptied
// afterwards. On a whole page on the screen: text boundaries, the header and footer tabs
// while one is edited, and the handles of the current table.
//
// Two targets, as for lines: on the screen (document flag 3 clear) fills go into the paint
// surface (PaintSurface) clipped to its clip rectangle; on a device (flag 3 set) only gdi
// calls on the given context are made. Every call leaves the device's clip region and the
// surface's clip rectangle as it found them.
//
// Border segments come from one process-wide buffer: eight segments per child of the table
// box and never less than 262144 bytes; a table that needs more replaces it by one of twice
// the need. The buffer and its capacity persist between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/layout/Boxes.h"
#include "document/model/Document.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

// Paints the box and its subtree with its top-left corner at (x, y). With a fragment, flow
// boxes paint only the lines within three lines of a range of it, and add their area to the
// document's repaint region; header and footer boxes are then not laid out again.
void PaintBox(TBox* box, gdi::HDC dc, int32_t x, int32_t y,
              const TCompoundFragment* fragment = nullptr);

// ---- The steps, open for the window painter and the tests ----
// Whole-cell selection and shading of a cell box whose rectangle is r.
void PaintCellBackground(TBox* box, gdi::HDC dc, const TRect& r);
// The borders of a table box's plain cells, the box at (x, y).
void PaintTableBorders(TTableBox* table, gdi::HDC dc, int32_t x, int32_t y);
// The line above the notes of a footnote or endnote area box at (x, y).
void PaintNoteSeparator(TBox* box, gdi::HDC dc, int32_t x, int32_t y);
// The lines between the columns of a section area at (x, y) (ContentBottom twips long).
void PaintColumnLines(TBox* area, gdi::HDC dc, int32_t x, int32_t y);
// The dotted margin lines of a page at (x, y) (screen only).
void PaintTextBoundaries(TPage* page, gdi::HDC dc, int32_t x, int32_t y);
// The header and footer tabs of a page at (x, y) while a header or footer is edited.
void PaintHeaderFooterLabels(TPage* page, gdi::HDC dc, int32_t x, int32_t y);
// The select and resize handles of the current table and the handle feedback (screen only).
void PaintTableHandles(TPage* page, gdi::HDC dc, int32_t x, int32_t y);

// The header and footer tab texts: 0 "Even Page Header", 1 "Odd Page Header", 2 "Even Page
// Footer", 3 "Odd Page Footer", 4 "First Page Header", 5 "First Page Footer"; 6 "Header",
// 7 "Footer", 8 "Section %d %s", 9 "Same as Previous"; nullptr outside.
inline constexpr int32_t kHeaderFooterLabelCount = 10;
const char* HeaderFooterTabLabel(int32_t index);
// The tab text of the page's header (or footer), "Section %d %s" applied; empty when the
// page has none.
std::string HeaderFooterTabText(TPage* page, bool footer);
// The tab font's height in points at the zoom: 7 at 50 % and below, else 8.
int32_t HeaderFooterTabPoints(int32_t zoom);

// The border segment buffer's capacity in segments (0 before the first table paint) and the
// size of one segment in bytes.
size_t BorderSegmentCapacity();
size_t BorderSegmentSize();

// The unprintable margins (twips: left, top, right, bottom) of the page setup's paper on the
// current printer; installed by the print layer, zero margins until then. Print preview cuts
// a page's painting by them.
using TPrinterMinMargins = void (*)(TDoc& doc, const TPageSetup& setup, TRect& out);
TPrinterMinMargins SetPrinterMinMarginsHook(TPrinterMinMargins hook);
void GetPrinterMinMargins(TDoc& doc, const TPageSetup& setup, TRect& out);

}  // namespace qv
