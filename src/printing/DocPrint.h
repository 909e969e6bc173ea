// The print engine's state and geometry: printer paper, paper forms and printable margins,
// the sheet layout (the grid of pages on a sheet side, the margin check with its additional
// scale, the placement and scale of each page, cut lines) and the booklet order.
//
// Units: the document's lengths in twips; device-mode paper sizes in tenths of a
// millimetre; forms in thousandths of a millimetre; lengths on the printer in device pixels
// of the printer context.
//
// One print run exists at a time: its state is the process-wide record PrintRun(). User-
// interface thread only.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/layout/Boxes.h"
#include "document/model/Document.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/print/Printer.h"

namespace qv {

// A position of the booklet side list that prints as an empty cell.
inline constexpr int32_t kEmptyCell = -1;
inline constexpr int32_t kBookletMax = INT32_MAX;

struct TPrintRunState {
  // The printer: handle (nullptr when none), name, context, device mode and device names.
  print::HPRINTER Printer = nullptr;
  std::string PrinterName;
  gdi::HDC Dc;
  print::TDevMode DevMode;
  std::string DeviceNames;
  // Forms added since the last DeleteAddedPaperForms (none until the first addition).
  std::optional<std::vector<std::string>> AddedForms;

  // The last prepared sheet.
  int32_t LastSheetWidth = -1;
  int32_t LastSheetHeight = -1;
  uint8_t LastSheetLandscape = 0xFF;
  int32_t PhysicalWidth = 0;
  int32_t PhysicalHeight = 0;
  TRect SheetMargins{};  // twips: left, top, right, bottom

  // Choices of the print dialog.
  int32_t PaperSizeIndex = 0;  // 0: same as the document page size; 1..35 a predefined row + 1
  int32_t PagesPerSheetIndex = 0;
  bool TwoSided = false;
  uint8_t DuplexByte = 0;   // the printer duplexes by itself
  uint8_t BindingByte = 0;  // 0 book, 1 tablet
  bool CutGrid = true;
  int32_t BookletSize = kBookletMax;

  // The layout of the run (CheckPrintMargins).
  int32_t P = 1;
  int32_t Columns = 1;
  int32_t Rows = 1;
  uint8_t SheetLandscape = 0;
  int32_t SheetWidth = 0;
  int32_t SheetHeight = 0;
  bool AllLandscape = false;
  double Scale = 1.0;  // the additional scale a

  // The current sheet side.
  TRect Grid{};
  bool CutLines = false;
  int32_t CellCounter = 0;
  bool PageOpen = false;
  // The page whose scale was set last.
  int32_t ScaledPageWidth = -1;
  int32_t ScaledPageHeight = -1;
  uint8_t ScaledPageLandscape = 0xFF;

  // The printed document and its page positions in print order.
  TDoc* Doc = nullptr;
  std::vector<int32_t> PageList;
  // The status bar's progress position (the main window's; none in tests).
  std::function<void(int32_t)> Progress;
};

TPrintRunState& PrintRun();
// Back to a fresh state (the printer handle is closed, the added forms are forgotten).
void ResetPrintRun();

// ---- Printer paper, paper forms and printable margins ----

// Sets the run's context up for a sheet (twips, landscape byte) and records its physical size
// and unprintable margins.
void PreparePrinterForSheet(int32_t width, int32_t height, uint8_t landscape);
// The run printer's papers: width, height (0.1 mm) per paper, in the printer's order.
void GetPrinterPaperSizes(std::vector<int32_t>& list);
// The printer paper for a size (0.1 mm): the smallest that holds it (1 short of each side
// allowed); without one, the size itself and noneFits set.
TSize FindSmallestPrinterPaper(int32_t shorter, int32_t longer, bool& noneFits);
// A form of the run's printer within 1 mm of the size (0.001 mm) in both sides, or a new one
// "_qvn_W x H" added for this process.
std::string FindOrAddPaperForm(int32_t width, int32_t height);
// Deletes the forms added since the last call, newest first.
void DeleteAddedPaperForms();
// The unprintable margins (twips) of the sheet that mode asks for on the run's printer; with
// no mode, of the sheet record's size and orientation on the default printer, measured once
// per size and orientation while the default printer stays the same.
void GetPrinterMinMargins(const print::TDevMode* mode, const std::string* deviceNames,
                          const TPageSetup* sheet, TRect& out);
// The cache of the default printer's margins: entries and the printer they are for; cleared
// at the end of the program.
int32_t CachedMinMarginsCount();
std::string CachedMinMarginsPrinter();
void ClearMinMarginsCache();
// The form deletion that DeleteAddedPaperForms uses (tests watch it); returns the previous.
using TDeleteFormFunction = bool (*)(print::HPRINTER, const std::string&);
TDeleteFormFunction SetDeleteFormFunction(TDeleteFormFunction function);

// Twips and tenths of a millimetre, rounded.
int32_t TwipsToTenthsMm(int32_t twips);
int32_t TenthsMmToTwips(int32_t tenths);

// ---- Sheet layout and page placement ----

// The pages-per-sheet table: P per index and the candidate grids (columns, rows) in order.
int32_t PagesPerSheet(int32_t index);
std::vector<std::pair<int32_t, int32_t>> CandidateGrids(int32_t index);
// Booklets are offered for these indexes.
bool BookletAllowed(int32_t index);

// A page's own page setup (its section's).
const TPageSetup& PageSetupOfPage(TDoc& doc, int32_t page);
// A page is printed turned a quarter: several pages per side, a landscape page, not all pages
// landscape.
bool PageRotated(TDoc& doc, int32_t page);

// The grid choice (the first step of CheckPrintMargins), with P above 1.
void ChooseSheetGrid();
// Chooses the grid, computes the additional scale and asks the user about it; false when the
// user cancels printing.
bool CheckPrintMargins();
// The document's zoom for the printer: the vertical and horizontal resolutions of the
// printer times the scale (the document's zoom follows the vertical one).
void ApplyPrintScale(double scale);
void SetPageScale(const TPageSetup& setup, bool rotated);
// One cell: the page at the position of the page list, or an empty one.
void PrintPosition(int32_t position);
void PrintPageOnSheet(int32_t page);
void EndSheet();
// Inverts the one-pixel squares along a line whose running coordinate is a multiple of 3.
void DrawDottedLine(gdi::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The side list of a booklet print of n positions: booklets of bookletSize pages (a multiple
// of 4, or kBookletMax), P pages per sheet side in columns columns; positions or kEmptyCell.
std::vector<int32_t> BuildBookletOrder(int32_t n, int32_t bookletSize, int32_t p, int32_t columns);
// The size of booklet k.
int32_t BookletSizeAt(int32_t n, int32_t bookletSize, int32_t k);

// How a page is painted on the printer: PaintBox by default (tests install stand-ins).
using TPrintPagePainter = void (*)(TPage* page, gdi::HDC dc, int32_t x, int32_t y);
TPrintPagePainter SetPrintPagePainter(TPrintPagePainter painter);
TPrintPagePainter PrintPagePainter();

}  // namespace qv
