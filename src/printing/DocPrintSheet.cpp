// Sheet layout and page placement: the grid of pages on a sheet side, the margin check with
// its additional scale, the scale and place of each page, cut lines and the booklet order.
#include <algorithm>
#include <cmath>
#include <string>

#include "document/layout/BoxPaint.h"
#include "document/layout/Pagination.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Units.h"
#include "platform/gdi/Gdi.h"
#include "printing/DocPrint.h"

namespace qv {

namespace {

// Works out where the pages of a print run land on their sheets and sends them to the printer. The
// functions share the state in PrintRun(): CheckPrintMargins settles the pages per sheet, the grid
// and the extra scale, so it has to run before printing. PrintPosition then takes one cell at a
// time, PrintPageOnSheet sets the zoom, computes the place and paints, and EndSheet closes the
// sheet when the cell counter reaches a multiple of P. BuildBookletOrder stands apart and computes
// an order of page indices.
struct TSheetGridRow {
  int32_t P;
  std::vector<std::pair<int32_t, int32_t>> Grids;
};

// The pairs are columns and rows. ChooseSheetGrid tries them in this order, so the earlier pair
// wins a tie.
const std::vector<TSheetGridRow>& SheetGridTable() {
  static const std::vector<TSheetGridRow> table = {
      {1, {{1, 1}}},
      {2, {{1, 2}, {2, 1}}},
      {4, {{2, 2}}},
      {6, {{2, 3}, {3, 2}}},
      {8, {{2, 4}, {4, 2}}},
      {16, {{2, 8}, {4, 4}, {8, 2}}},
  };
  return table;
}

TPrintPagePainter& PagePainter() {
  static TPrintPagePainter painter = [](TPage* page, gdi::HDC dc, int32_t x, int32_t y) {
    // On a device: gdi calls only, and no margins asked for.
    TDoc* doc = page->Document ? page->Document : PrintRun().Doc;
    if (!doc) return;
    TFlagScope scope(*doc);
    if (!doc->Flag(dfPreviewRender)) scope.On(dfPreviewRender);
    PaintBox(page, dc, x, y);
  };
  return painter;
}

int32_t RoundSheetValue(double v) {
  return static_cast<int32_t>(std::lround(v));
}

// Twips converted to device pixels at the document's current zoom.
int32_t SheetPixelsX(const TDoc& doc, double twips) {
  // An inch has 1440 twips, so 720 twips at a ZoomedDpiX of 600 give 300 pixels. The same length
  // converts differently once SetPrinterZoom has changed the zoom.
  return RoundSheetValue(twips * doc.ZoomedDpiX / 1440.0);
}
int32_t SheetPixelsY(const TDoc& doc, double twips) {
  return RoundSheetValue(twips * doc.ZoomedDpiY / 1440.0);
}

// The page's own size, exchanged when it is turned (W' and H').
void TurnedPageSize(TDoc& doc, int32_t page, int32_t& w, int32_t& h) {
  const TPageSetup& ps = PageSetupOfPage(doc, page);
  w = ps.PageWidth;
  h = ps.PageHeight;
  if (PageRotated(doc, page)) std::swap(w, h);
}

// The sheet of a page, in the orientation PreparePrinterForSheet gives it.
void SheetOfPage(TDoc& doc, int32_t page, int32_t& w, int32_t& h, uint8_t& landscape) {
  const TPrintRunState& run = PrintRun();
  const TPageSetup& ps = PageSetupOfPage(doc, page);
  // A chosen paper comes first, then the grid's sheet, then the page's own size. A shared sheet
  // takes its orientation from ChooseSheetGrid, as it may hold pages of both orientations.
  if (run.PaperSizeIndex > 0 && run.PaperSizeIndex <= kCustomPageRow) {
    const TPredefinedPageInfo& row = PredefinedPages[run.PaperSizeIndex - 1];
    w = row.Width;
    h = row.Height;
    landscape = run.P > 1 ? run.SheetLandscape : ps.Landscape;
  } else if (run.P > 1) {
    w = run.SheetWidth;
    h = run.SheetHeight;
    landscape = run.SheetLandscape;
  } else {
    w = ps.PageWidth;
    h = ps.PageHeight;
    landscape = ps.Landscape;
  }
  if (run.PaperSizeIndex > 0 || run.P > 1) {
    const int32_t shorter = std::min(w, h), longer = std::max(w, h);
    w = landscape == 1 ? longer : shorter;
    h = landscape == 1 ? shorter : longer;
  }
}

void PrepareSheetOfPage(TDoc& doc, int32_t page) {
  int32_t w, h;
  uint8_t o;
  SheetOfPage(doc, page, w, h, o);
  PreparePrinterForSheet(w, h, o);
}

// Fits the turned page into one cell and takes the tighter direction. A 16838 by 11906 sheet with
// two columns and one row gives an 11906 by 16838 page min(8419 / 11906, 11906 / 16838), about
// 0.707. A page without a positive size gets 1.0, which avoids dividing by zero.
double PageScaleOf(TDoc& doc, int32_t page) {
  const TPrintRunState& run = PrintRun();
  int32_t sw, sh, w, h;
  uint8_t o;
  SheetOfPage(doc, page, sw, sh, o);
  TurnedPageSize(doc, page, w, h);
  if (w <= 0 || h <= 0) return 1.0;
  return std::min(double{1} * sw / run.Columns / w, double{1} * sh / run.Rows / h);
}

// The printer's zoom (percent of the document's screen resolution) for a scale.
void SetPrinterZoom(TDoc& doc, double scale) {
  const TPrintRunState& run = PrintRun();
  const int32_t resolution = doc.ScreenDpi > 0 ? doc.ScreenDpi : 96;
  // At scale 1, a 600 dpi printer and a 96 dpi screen give 625 percent, and 96 * 625 / 100 leads
  // back to 600. Whole percentages make other scales slightly inexact: 0.707 gives 442 percent and
  // 424 dpi.
  const int32_t zoomY = std::max(
      1, RoundSheetValue(scale * gdi::GetDeviceCaps(run.Dc, gdi::LOGPIXELSY) * 100.0 / resolution));
  const int32_t zoomX = std::max(
      1, RoundSheetValue(scale * gdi::GetDeviceCaps(run.Dc, gdi::LOGPIXELSX) * 100.0 / resolution));
  // The document's zoom stops at its largest screen zoom; the printer's resolutions are
  // set beyond it as they are.
  doc.SetZoom(zoomY);
  // Must follow SetZoom, whose limited value these lines replace. A differing horizontal
  // resolution shows in ZoomedDpiX alone.
  doc.Zoom = zoomY;
  doc.LayoutZoom = zoomY;
  const int32_t dpi = doc.ScreenDpi > 0 ? doc.ScreenDpi : 96;
  doc.ZoomedDpiY = std::max(1, RoundSheetValue(double{1} * dpi * zoomY / 100.0));
  doc.ZoomedDpiX = std::max(1, RoundSheetValue(double{1} * dpi * zoomX / 100.0));
  doc.UpdateSectionPixelMetrics();
}

}  // namespace

int32_t PagesPerSheet(int32_t index) {
  const auto& t = SheetGridTable();
  return index >= 0 && index < static_cast<int32_t>(t.size()) ? t[index].P : 1;
}

std::vector<std::pair<int32_t, int32_t>> CandidateGrids(int32_t index) {
  const auto& t = SheetGridTable();
  return index >= 0 && index < static_cast<int32_t>(t.size()) ? t[index].Grids
                                                              : t[0].Grids;
}

bool BookletAllowed(int32_t index) {
  return index == 1 || index == 2 || index == 4 || index == 5;
}

const TPageSetup& PageSetupOfPage(TDoc& doc, int32_t page) {
  static TPageSetup fallback = [] {
    TPageSetup ps;
    InitPageSetup(ps);
    return ps;
  }();
  // A page that is not laid out or has no section uses the first section's setup; a document
  // without sections gets a default setup created once.
  if (page >= 0 && page < LaidOutPages(doc)) {
    if (TPage* p = PageAt(doc, page); p && p->Section) return p->Section->PageSetup;
  }
  if (doc.SectionCount() > 0) return doc.SectionAt(0)->PageSetup;
  return fallback;
}

bool PageRotated(TDoc& doc, int32_t page) {
  const TPrintRunState& run = PrintRun();
  // Landscape pages are turned to share a sheet with portrait ones. If the whole list is
  // landscape, none is turned.
  return run.P > 1 && PageSetupOfPage(doc, page).Landscape == 1 && !run.AllLandscape;
}

void ChooseSheetGrid() {
  TPrintRunState& run = PrintRun();
  TDoc& doc = *run.Doc;
  // Settled before the sizes are measured, because TurnedPageSize asks PageRotated, which reads
  // this flag.
  run.AllLandscape = !run.PageList.empty();
  for (int32_t page : run.PageList)
    if (PageSetupOfPage(doc, page).Landscape != 1) run.AllLandscape = false;
  int32_t largestW = 0, largestH = 0;
  for (int32_t page : run.PageList) {
    int32_t w, h;
    TurnedPageSize(doc, page, w, h);
    largestW = std::max(largestW, w);
    largestH = std::max(largestH, h);
  }
  int32_t sheetW, sheetH;
  if (run.PaperSizeIndex > 0 && run.PaperSizeIndex <= kCustomPageRow) {
    sheetW = PredefinedPages[run.PaperSizeIndex - 1].Width;
    sheetH = PredefinedPages[run.PaperSizeIndex - 1].Height;
  } else {
    const TPageSetup& ps = PageSetupOfPage(doc, run.PageList.empty() ? 0 : run.PageList.front());
    sheetW = ps.PageWidth;
    sheetH = ps.PageHeight;
  }
  const int32_t shorter = std::min(sheetW, sheetH), longer = std::max(sheetW, sheetH);
  if (largestW <= 0 || largestH <= 0) return;
  double best = -1;
  for (uint8_t o = 0; o < 2; ++o) {
    const int32_t w = o ? longer : shorter, h = o ? shorter : longer;
    // Example with two 11906 by 16838 pages on paper of that size: upright, both grids give 0.5;
    // sideways, one column by two rows gives about 0.354 and two by one about 0.707, so the sheet
    // becomes landscape with two columns. On a tie the upright sheet stays, as it is tried first.
    for (const auto& [c, r] : CandidateGrids(run.PagesPerSheetIndex)) {
      const double scale =
          std::min(double{1} * w / largestW / c, double{1} * h / largestH / r);
      if (scale > best) {
        best = scale;
        run.Columns = c;
        run.Rows = r;
        run.SheetLandscape = o;
        run.SheetWidth = w;
        run.SheetHeight = h;
      }
    }
  }
}

bool CheckPrintMargins() {
  TPrintRunState& run = PrintRun();
  if (!run.Doc) return false;
  TDoc& doc = *run.Doc;
  run.P = PagesPerSheet(run.PagesPerSheetIndex);
  if (run.P > 1) {
    ChooseSheetGrid();
  } else {
    run.Columns = run.Rows = 1;
  }
  run.Scale = 1.0;
  int32_t section = -1;
  // Going backwards leaves section at the first page in the list that needs shrinking, while
  // run.Scale collects the smallest factor.
  for (size_t i = run.PageList.size(); i-- > 0;) {
    const int32_t page = run.PageList[i];
    if (page < 0 || page >= LaidOutPages(doc)) continue;
    // 1-2. The sheet, and its unprintable margins in device pixels.
    PrepareSheetOfPage(doc, page);
    // The unprintable margins belong to the paper, so they are converted at scale 1, before the
    // zoom changes to the page's scale.
    SetPrinterZoom(doc, 1.0);
    TRect m{SheetPixelsX(doc, run.SheetMargins.Left), SheetPixelsY(doc, run.SheetMargins.Top),
            SheetPixelsX(doc, run.SheetMargins.Right), SheetPixelsY(doc, run.SheetMargins.Bottom)};
    // 3. The page's scale.
    const double s = PageScaleOf(doc, page);
    SetPrinterZoom(doc, s);
    int32_t sw, sh, w, h;
    uint8_t o;
    SheetOfPage(doc, page, sw, sh, o);
    TurnedPageSize(doc, page, w, h);
    // 4. The gap between the page and its cell.
    const int32_t gx = SheetPixelsX(doc, RoundSheetValue((sw / s / run.Columns - w) * 0.5));
    const int32_t gy = SheetPixelsY(doc, RoundSheetValue((sh / s / run.Rows - h) * 0.5));
    m.Left -= gx;
    m.Right -= gx;
    m.Top -= gy;
    m.Bottom -= gy;
    // 5. Each edge's margin against the sheet's.
    TPage* p = PageAt(doc, page);
    const TPageSetup& ps = PageSetupOfPage(doc, page);
    const int32_t topValue = p && p->HeaderBox ? ps.HeaderDistance : ps.MarginTop;
    const int32_t bottomValue = p && p->FooterBox ? ps.FooterDistance : ps.MarginBottom;
    const bool rotated = PageRotated(doc, page);
    const double ex = SheetPixelsX(doc, sw / s), ey = SheetPixelsY(doc, sh / s);
    double x = 1.0;
    auto edge = [&](int32_t marginTwips, int32_t deviceEdge, bool horizontal) {
      const double e = horizontal ? ex : ey;
      const int32_t margin = horizontal ? SheetPixelsX(doc, marginTwips) : SheetPixelsY(doc, marginTwips);
      // Shrinking is centred, so either side gains half of the lost length. With e = 5000, a
      // margin of 50 and a device edge of 100, the factor is (5000 + 100 - 200) / 5000 = 0.98.
      if (margin < deviceEdge && e > 0) x = std::min(x, (e + 2.0 * margin - 2.0 * deviceEdge) / e);
    };
    // A quarter turn counter-clockwise puts the page's top at the left of the sheet, its bottom at
    // the right, its left side at the bottom and its right side at the top.
    if (rotated) {
      edge(topValue, m.Left, true);
      edge(bottomValue, m.Right, true);
      edge(ps.MarginLeft, m.Bottom, false);
      edge(ps.MarginRight, m.Top, false);
    } else {
      edge(ps.MarginLeft, m.Left, true);
      edge(ps.MarginRight, m.Right, true);
      edge(topValue, m.Top, false);
      edge(bottomValue, m.Bottom, false);
    }
    if (x < 1.0) {
      section = p && p->Section ? p->Section->Number : 0;
      run.Scale = std::min(run.Scale, x);
    }
  }
  if (run.Scale < 1.0) {
    int32_t answer;
    if (run.P > 1 || run.PaperSizeIndex > 0) {
      answer = ShowOptionalMessage(OptionalMessageText(25), mkConfirmation, 25);
    } else {
      std::string text = OptionalMessageText(24);
      const size_t at = text.find("%d");
      if (at != std::string::npos) text.replace(at, 2, std::to_string(section + 1));
      answer = ShowOptionalMessage(text, mkConfirmation, 24);
    }
    if (answer == mrCancel) return false;
    if (answer == mrNo) run.Scale = 1.0;
  }
  // Forgets the remembered page size so that the first SetPageScale sets the zoom again; the loop
  // above left the document at the zoom of the last page it checked.
  run.ScaledPageWidth = run.ScaledPageHeight = -1;
  run.ScaledPageLandscape = 0xFF;
  return true;
}

void ApplyPrintScale(double scale) {
  TPrintRunState& run = PrintRun();
  if (run.Doc) SetPrinterZoom(*run.Doc, scale * run.Scale);
}

void SetPageScale(const TPageSetup& setup, bool rotated) {
  TPrintRunState& run = PrintRun();
  // Skips the zoom change while size and orientation repeat. The turn needs no comparison, since
  // within a run it follows from the orientation.
  if (setup.PageWidth == run.ScaledPageWidth && setup.PageHeight == run.ScaledPageHeight &&
      setup.Landscape == run.ScaledPageLandscape)
    return;
  run.ScaledPageWidth = setup.PageWidth;
  run.ScaledPageHeight = setup.PageHeight;
  run.ScaledPageLandscape = setup.Landscape;
  int32_t sw = 0, sh = 0;
  if (run.LastSheetWidth > 0) {
    sw = run.LastSheetWidth;
    sh = run.LastSheetHeight;
  }
  const int32_t w = rotated ? setup.PageHeight : setup.PageWidth;
  const int32_t h = rotated ? setup.PageWidth : setup.PageHeight;
  const double s = w > 0 && h > 0 && sw > 0
                       ? std::min(double{1} * sw / run.Columns / w, double{1} * sh / run.Rows / h)
                       : 1.0;
  ApplyPrintScale(s);
}

void PrintPageOnSheet(int32_t page) {
  TPrintRunState& run = PrintRun();
  if (!run.Doc) return;
  TDoc& doc = *run.Doc;
  // 1.
  if (page < 0 || page >= LaidOutPages(doc)) return;
  TPage* p = PageAt(doc, page);
  // 2.
  PrepareSheetOfPage(doc, page);
  const bool rotated = PageRotated(doc, page);
  // The pixel conversions below rely on the zoom set here, which already includes run.Scale.
  SetPageScale(PageSetupOfPage(doc, page), rotated);
  p->UpdatePixelRect();
  int32_t sw, sh, w, h;
  uint8_t o;
  SheetOfPage(doc, page, sw, sh, o);
  TurnedPageSize(doc, page, w, h);
  const double s = PageScaleOf(doc, page);
  const double a = run.Scale;
  // 3.
  int32_t x0 = -gdi::GetDeviceCaps(run.Dc, gdi::PHYSICALOFFSETX);
  int32_t y0 = -gdi::GetDeviceCaps(run.Dc, gdi::PHYSICALOFFSETY);
  // 4.
  if (run.P == 1 && run.PaperSizeIndex == 0 && o == 1 &&
      SheetPixelsY(doc, sh) < run.PhysicalHeight)
    y0 += run.PhysicalHeight - SheetPixelsY(doc, RoundSheetValue(sh * a));
  // 5.
  run.Grid.Left = x0;
  run.Grid.Top = y0;
  // 6.
  const int32_t k = run.CellCounter % run.P;
  const int32_t column = k % run.Columns, row = k / run.Columns;
  const int32_t gw = SheetPixelsX(doc, RoundSheetValue(sw / s)), gh = SheetPixelsY(doc, RoundSheetValue(sh / s));
  x0 += RoundSheetValue(double{1} * gw * column / run.Columns) +
        RoundSheetValue((double{1} * gw / run.Columns - SheetPixelsX(doc, w)) * 0.5);
  y0 += RoundSheetValue(double{1} * gh * row / run.Rows) +
        RoundSheetValue((double{1} * gh / run.Rows - SheetPixelsY(doc, h)) * 0.5);
  // 7.
  const int32_t dx = SheetPixelsX(doc, RoundSheetValue(sw / s / a * (1 - a) * 0.5));
  const int32_t dy = SheetPixelsY(doc, RoundSheetValue(sh / s / a * (1 - a) * 0.5));
  x0 += dx;
  y0 += dy;
  run.Grid.Left += dx;
  run.Grid.Top += dy;
  run.Grid.Right = run.Grid.Left + gw;
  run.Grid.Bottom = run.Grid.Top + gh;
  // 8.
  if (!run.PageOpen) {
    print::StartPage(run.Dc);
    run.PageOpen = true;
    gdi::SetBkMode(run.Dc, gdi::TRANSPARENT);
  }
  // 9. A turned page is painted through a quarter turn counter-clockwise of the world
  // transform: the sheet gets what the turned picture of the page would give, and its text
  // stays text.
  if (rotated) {
    // The page's unturned width is its height on the sheet. The transform takes (x, y) to (x0 + y,
    // y0 + ownWidth - x), so the page's top left corner lands at the lower left of its place and
    // its top right corner at (x0, y0).
    const int32_t ownWidth = SheetPixelsX(doc, PageSetupOfPage(doc, page).PageWidth);
    const int oldMode = gdi::SetGraphicsMode(run.Dc, gdi::GM_ADVANCED);
    gdi::XFORM turn;
    turn.eM11 = 0;
    turn.eM12 = -1;
    turn.eM21 = 1;
    turn.eM22 = 0;
    turn.eDx = static_cast<float>(x0);
    turn.eDy = static_cast<float>(y0 + ownWidth);
    gdi::SetWorldTransform(run.Dc, &turn);
    PagePainter()(p, run.Dc, 0, 0);
    // Comes before the mode change, because GDI refuses to return to the compatible mode while a
    // transform other than the identity is set.
    gdi::ModifyWorldTransform(run.Dc, nullptr, gdi::MWT_IDENTITY);
    gdi::SetGraphicsMode(run.Dc, oldMode ? oldMode : gdi::GM_COMPATIBLE);
  } else {
    PagePainter()(p, run.Dc, x0, y0);
  }
  // 10.
  ++run.CellCounter;
  if (run.CellCounter % run.P == 0) EndSheet();
}

void PrintPosition(int32_t position) {
  TPrintRunState& run = PrintRun();
  // A position outside the list is an empty cell. On a shared sheet it still uses up its place, so
  // later pages keep theirs.
  const bool inside = position >= 0 && position < static_cast<int32_t>(run.PageList.size());
  if (run.P < 2) {
    if (inside) PrintPageOnSheet(run.PageList[position]);
  } else if (inside) {
    PrintPageOnSheet(run.PageList[position]);
  } else {
    ++run.CellCounter;
    if (run.CellCounter % run.P == 0) EndSheet();
  }
  if (run.Progress) run.Progress(run.CellCounter);
}

void DrawDottedLine(gdi::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (y1 == y2) {
    // Dots fall on coordinates divisible by 3, wherever the line starts: from 10 to 20 they are
    // 12, 15 and 18.
    for (int32_t x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
      if (x % 3 == 0) {
        const TRect r{x, y1, x + 1, y1 + 1};
        gdi::InvertRect(dc, &r);
      }
  } else {
    for (int32_t y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
      if (y % 3 == 0) {
        const TRect r{x1, y, x1 + 1, y + 1};
        gdi::InvertRect(dc, &r);
      }
  }
}

void EndSheet() {
  TPrintRunState& run = PrintRun();
  if (run.CutGrid && run.CutLines && run.P > 2) {
    const TRect g = run.Grid;
    // Cuts run between pairs of columns, as two neighbouring columns form one folded pair: eight
    // columns are cut after the second, fourth and sixth.
    if (run.Columns > 3)
      for (int32_t k = 1; k <= run.Columns / 2 - 1; ++k) {
        const int32_t x = g.Left + k * 2 * RoundSheetValue(double{1} * (g.Right - g.Left) / run.Columns);
        DrawDottedLine(run.Dc, x, g.Top, x, g.Bottom);
      }
    for (int32_t k = 1; k <= run.Rows - 1; ++k) {
      const int32_t y = g.Top + k * RoundSheetValue(double{1} * (g.Bottom - g.Top) / run.Rows);
      DrawDottedLine(run.Dc, g.Left, y, g.Right, y);
    }
    if (run.PaperSizeIndex > 0 || run.Scale < 1.0) {
      DrawDottedLine(run.Dc, g.Left, g.Top, g.Right, g.Top);
      DrawDottedLine(run.Dc, g.Left, g.Bottom, g.Right, g.Bottom);
      DrawDottedLine(run.Dc, g.Left, g.Top, g.Left, g.Bottom);
      DrawDottedLine(run.Dc, g.Right, g.Top, g.Right, g.Bottom);
    }
    run.CutLines = false;
  }
  print::EndPage(run.Dc);
  run.PageOpen = false;
}

int32_t BookletSizeAt(int32_t n, int32_t bookletSize, int32_t k) {
  const int64_t z = std::max(bookletSize, 4);
  const int64_t booklets = (int64_t{n} + z - 1) / z;
  // The last booklet takes the rest, rounded up to a multiple of 4 because a folded sheet holds
  // four pages. Ten pages in booklets of 8 give 8 and 4.
  if (k < booklets - 1) return static_cast<int32_t>(z);
  const int64_t rest = int64_t{n} - int64_t{k} * z;
  return static_cast<int32_t>((rest + 3) / 4 * 4);
}

std::vector<int32_t> BuildBookletOrder(int32_t n, int32_t bookletSize, int32_t p,
                                       int32_t columns) {
  std::vector<int32_t> out;
  if (n <= 0 || p < 2) return out;
  const int64_t z = std::max(bookletSize, 4);
  const int64_t booklets = (int64_t{n} + z - 1) / z;
  // Pairs: the left and the right page of one half-sheet side of a folded sheet.
  std::vector<int32_t> pairs;
  for (int64_t k = 0; k < booklets; ++k) {
    const int64_t size = BookletSizeAt(n, bookletSize, static_cast<int32_t>(k));
    const int64_t first = k * z;
    for (int64_t i = 0; i < size / 2; ++i) {
      // Pairs go from the outside in, and the higher index changes sides each time, giving front
      // and back in turn. Eight pages give 7 0, 1 6, 5 2, 3 4, counted from 0; indices from n
      // upwards become empty cells.
      const int64_t low = first + i, high = first + size - i - 1;
      const int64_t left = (i % 2) ? low : high, right = (i % 2) ? high : low;
      pairs.push_back(left < n ? static_cast<int32_t>(left) : kEmptyCell);
      pairs.push_back(right < n ? static_cast<int32_t>(right) : kEmptyCell);
    }
  }
  while (pairs.size() % (2 * static_cast<size_t>(p)) != 0) pairs.push_back(kEmptyCell);
  // The stride between the pairs of one side: every row position of the sheets takes one
  // run of the pairs, so that each stack of cut sheets holds whole booklets in order.
  const size_t sides = pairs.size() / static_cast<size_t>(p);
  // The padding filled both sides of the last sheet, so the division by p is exact. Eight pages at
  // p = 4 give two sides and a stride of 4: the first side holds 7 0 above 5 2, the second 1 6
  // above 3 4.
  const size_t stride = 2 * sides;
  const int32_t half = columns / 2;
  for (size_t q = 0; q < sides; ++q)
    for (int32_t i = 0; i < p / 2; ++i) {
      int32_t j = i;
      // Back sides are mirrored within a row, so that a pair lies behind its front after the sheet
      // is turned over. With four columns, i = 0, 1, 2, 3 becomes j = 1, 0, 3, 2.
      if (q % 2 == 1 && half > 0) j = i - (i % half) + (half - 1 - (i % half));
      const size_t at = 2 * q + static_cast<size_t>(j) * stride;
      out.push_back(at < pairs.size() ? pairs[at] : kEmptyCell);
      out.push_back(at + 1 < pairs.size() ? pairs[at + 1] : kEmptyCell);
    }
  return out;
}

TPrintPagePainter PrintPagePainter() { return PagePainter(); }

TPrintPagePainter SetPrintPagePainter(TPrintPagePainter painter) {
  // Handed back so that a caller can restore it after a temporary replacement.
  TPrintPagePainter previous = PagePainter();
  PagePainter() = painter;
  return previous;
}

}  // namespace qv
