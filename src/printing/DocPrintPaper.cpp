// Printer paper, paper forms and printable margins.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "document/layout/BoxPaint.h"
#include "foundation/Units.h"
#include "platform/gdi/Gdi.h"
#include "printing/DocPrint.h"

namespace qv {

namespace {

// One measurement of the default printer's margins.
struct TCachedMinMargins {
  // Width, height and orientation together are the lookup key, compared exactly, so 12240 x 15840
  // and 15840 x 12240 are separate entries.
  int32_t Width;
  int32_t Height;
  uint8_t Orientation;
  TRect Margins;
};

std::vector<TCachedMinMargins>& MarginCache() {
  static std::vector<TCachedMinMargins> cache;
  return cache;
}

std::string& CachedPrinterName() {
  // The start value goes with an empty cache; GetPrinterMinMargins replaces it at the first
  // measurement.
  static std::string name = "?";
  return name;
}

TDeleteFormFunction& DeleteFormFunction() {
  static TDeleteFormFunction function = [](print::HPRINTER printer, const std::string& name) {
    return print::DeleteForm(printer, name);
  };
  return function;
}

// Hundredths of a millimetre to twips.
int32_t HundredthsMmToTwips(int32_t v) {
  return static_cast<int32_t>(std::lround(v * 1440.0 / 2540.0));
}

TRect MarginsInTwips(const TRect& hundredthsMm) {
  return TRect{HundredthsMmToTwips(hundredthsMm.Left), HundredthsMmToTwips(hundredthsMm.Top),
               HundredthsMmToTwips(hundredthsMm.Right), HundredthsMmToTwips(hundredthsMm.Bottom)};
}

}  // namespace

TPrintRunState& PrintRun() {
  static TPrintRunState state;
  return state;
}

void ResetPrintRun() {
  TPrintRunState& run = PrintRun();
  // The handle must be closed before the record is overwritten, which would lose it. Added forms
  // are only forgotten here, so DeleteAddedPaperForms has to run earlier if they are to be removed
  // from the printer.
  if (run.Printer) print::ClosePrinter(run.Printer);
  run = TPrintRunState{};
}

int32_t TwipsToTenthsMm(int32_t twips) {
  // An inch is 1440 twips or 254 tenths, so a width of 11906 twips gives 2100, and TenthsMmToTwips
  // turns 2100 back into 11906.
  return static_cast<int32_t>(std::lround(twips * 254.0 / 1440.0));
}

int32_t TenthsMmToTwips(int32_t tenths) {
  return static_cast<int32_t>(std::lround(tenths * 1440.0 / 254.0));
}

void GetPrinterPaperSizes(std::vector<int32_t>& list) {
  list.clear();
  for (const TSize& s : print::PaperSizes(PrintRun().Printer)) {
    list.push_back(s.cx);
    list.push_back(s.cy);
  }
}

TSize FindSmallestPrinterPaper(int32_t shorter, int32_t longer, bool& noneFits) {
  std::vector<int32_t> papers;
  GetPrinterPaperSizes(papers);
  bool taken = false;
  TSize best{};
  // The list is flat, two numbers per paper, hence the step of 2.
  for (size_t i = 0; i + 1 < papers.size(); i += 2) {
    const int32_t w = papers[i], h = papers[i + 1];
    // The tenth allowed on each side absorbs rounding: a sheet 2159 wide still accepts a paper
    // reported as 2158. A later paper replaces the best one only when it is smaller in both sides,
    // so among papers that do not beat each other this way the printer's order decides.
    if (w >= shorter - 1 && h >= longer - 1 && (!taken || (w < best.cx && h < best.cy))) {
      best = TSize{w, h};
      taken = true;
    }
  }
  noneFits = !taken;
  return taken ? best : TSize{shorter, longer};
}

std::string FindOrAddPaperForm(int32_t width, int32_t height) {
  TPrintRunState& run = PrintRun();
  // Sizes are in thousandths of a millimetre and the limit is exclusive: a width of 210000 matches
  // forms from 209001 to 210999. Reusing a near form avoids adding one, and a reused form is not
  // recorded for deletion.
  for (const print::TForm& f : print::EnumForms(run.Printer))
    if (std::abs(f.Width - width) < 1000 && std::abs(f.Height - height) < 1000) return f.Name;
  const std::string name = "_qvn_" + std::to_string(width) + " x " + std::to_string(height);
  // Not checked: a form that could not be added is still named in the device mode.
  print::AddForm(run.Printer, print::TForm{name, width, height, TRect{0, 0, width, height}, true});
  if (!run.AddedForms) run.AddedForms.emplace();
  run.AddedForms->push_back(name);
  return name;
}

void DeleteAddedPaperForms() {
  TPrintRunState& run = PrintRun();
  if (!run.AddedForms) return;
  // Uses the run's printer handle, so it must be called while that printer is still open. The
  // reset afterwards makes a second call do nothing until another form is added.
  for (auto it = run.AddedForms->rbegin(); it != run.AddedForms->rend(); ++it)
    DeleteFormFunction()(run.Printer, *it);
  run.AddedForms.reset();
}

TDeleteFormFunction SetDeleteFormFunction(TDeleteFormFunction function) {
  TDeleteFormFunction previous = DeleteFormFunction();
  DeleteFormFunction() = function;
  return previous;
}

void PreparePrinterForSheet(int32_t width, int32_t height, uint8_t landscape) {
  TPrintRunState& run = PrintRun();
  int32_t w = width, h = height;
  // 1. In the sheet's orientation when the sheet is not the page's own.
  if (run.PaperSizeIndex > 0 || run.P > 1) {
    // With a chosen paper or several pages per sheet, the landscape byte decides which side is the
    // width: 15840 x 12240 with byte 0 becomes 12240 x 15840. Otherwise the caller's order is
    // kept.
    const int32_t shorter = std::min(w, h), longer = std::max(w, h);
    w = landscape == 1 ? longer : shorter;
    h = landscape == 1 ? shorter : longer;
  }
  // 2. The same sheet as last time.
  if (w == run.LastSheetWidth && h == run.LastSheetHeight && landscape == run.LastSheetLandscape)
    return;
  // 3. Up to two attempts.
  print::TDevMode& dm = run.DevMode;
  // The first attempt asks for the exact sheet size. If the context then reports another physical
  // size, the second asks for the printer paper found to hold the sheet.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool noneFits = false;
    const TSize paper = FindSmallestPrinterPaper(TwipsToTenthsMm(std::min(w, h)),
                                                 TwipsToTenthsMm(std::max(w, h)), noneFits);
    dm.Orientation = static_cast<int16_t>(landscape + 1);
    TSize asked{TwipsToTenthsMm(w), TwipsToTenthsMm(h)};
    if (attempt == 1 && !noneFits) {
      // The paper found, in the sheet's orientation.
      asked = landscape == 1 ? TSize{std::max(paper.cx, paper.cy), std::min(paper.cx, paper.cy)}
                             : TSize{std::min(paper.cx, paper.cy), std::max(paper.cx, paper.cy)};
    }
    // The device mode lives on from sheet to sheet, so the paper fields of the previous one are
    // cleared first. A form name flag left over would also mislead the test before ResetDC.
    dm.Fields &= ~(print::DM_PAPERSIZE | print::DM_PAPERLENGTH | print::DM_PAPERWIDTH |
                   print::DM_FORMNAME);
    dm.Fields |= print::DM_ORIENTATION | print::DM_DUPLEX;
    // Index 0 means the document's page size, so the predefined row is the index less 1.
    if (run.PaperSizeIndex > 0 && run.PaperSizeIndex <= kCustomPageRow)
      dm.PaperSize = static_cast<int16_t>(PredefinedPages[run.PaperSizeIndex - 1].PaperCode);
    else
      dm.PaperSize = static_cast<int16_t>(
          PageSizePaperCode(TenthsMmToTwips(asked.cx), TenthsMmToTwips(asked.cy)));
    // These two papers are requested by code alone; other sizes go by width, length and a named
    // form.
    if (dm.PaperSize == print::DMPAPER_A4 || dm.PaperSize == print::DMPAPER_LETTER) {
      dm.Fields |= print::DM_PAPERSIZE;
    } else {
      dm.PaperWidth = asked.cx;
      dm.PaperLength = asked.cy;
      // Tenths of a millimetre times 100 give the form's thousandths: 2100 becomes 210000.
      dm.FormName = FindOrAddPaperForm(asked.cx * 100, asked.cy * 100);
      dm.Fields |= print::DM_FORMNAME;
    }
    if (run.DuplexByte) {
      if (run.TwoSided) {
        const bool book = run.BindingByte == 0;
        // Vertical duplex turns the sheet on its long edge. That suits a book in portrait and a
        // tablet in landscape; the other two combinations turn on the short edge.
        dm.Duplex = (book == (landscape == 0)) ? print::DMDUP_VERTICAL : print::DMDUP_HORIZONTAL;
      } else {
        dm.Duplex = print::DMDUP_SIMPLEX;
      }
    } else if (run.TwoSided) {
      dm.Duplex = print::DMDUP_SIMPLEX;
    }
    if (dm.Fields & print::DM_FORMNAME) {
      dm.Fields |= print::DM_PAPERSIZE | print::DM_PAPERLENGTH | print::DM_PAPERWIDTH;
      // The merged mode is used for this reset only; run.DevMode keeps the fields set above.
      const print::TDevMode merged = print::DocumentProperties(run.Printer, &dm);
      print::ResetDC(run.Dc, merged);
    } else {
      print::ResetDC(run.Dc, dm);
    }
    run.PhysicalWidth = gdi::GetDeviceCaps(run.Dc, gdi::PHYSICALWIDTH);
    run.PhysicalHeight = gdi::GetDeviceCaps(run.Dc, gdi::PHYSICALHEIGHT);
    // When no paper fits, a second attempt would ask for the same size again, so one is enough.
    if (attempt == 1 || noneFits) break;
    const int dpiX = std::max(1, gdi::GetDeviceCaps(run.Dc, gdi::LOGPIXELSX));
    const int dpiY = std::max(1, gdi::GetDeviceCaps(run.Dc, gdi::LOGPIXELSY));
    // Device pixels to twips, widened to 64 bits before multiplying. At 600 dpi, 4961 pixels give
    // 11906, which matches an A4 width; differences under 5 twips count as rounding.
    const int64_t gotW = int64_t{run.PhysicalWidth} * 1440 / dpiX;
    const int64_t gotH = int64_t{run.PhysicalHeight} * 1440 / dpiY;
    if (std::llabs(gotW - w) < 5 && std::llabs(gotH - h) < 5) break;
  }
  // 4. The sheet's unprintable margins.
  GetPrinterMinMargins(&dm, &run.DeviceNames, nullptr, run.SheetMargins);
  // The sizes stored are those after the orientation step, as the comparison in step 2 expects.
  run.LastSheetWidth = w;
  run.LastSheetHeight = h;
  run.LastSheetLandscape = landscape;
}

void GetPrinterMinMargins(const print::TDevMode* mode, const std::string* deviceNames,
                          const TPageSetup* sheet, TRect& out) {
  // Every early return below leaves zero margins.
  out = TRect{};
  TPrintRunState& run = PrintRun();
  if (mode) {
    // The run's printer, or the one the device names give.
    print::HPRINTER printer = run.Printer;
    print::HPRINTER opened = nullptr;
    if (!printer) {
      opened = print::OpenPrinter(deviceNames && !deviceNames->empty() ? *deviceNames
                                                                       : mode->DeviceName);
      printer = opened;
    }
    if (printer) out = MarginsInTwips(print::MinMargins(printer, print::DocumentProperties(printer, mode)));
    // Only a handle opened here is closed; the run's own printer stays open.
    if (opened) print::ClosePrinter(opened);
    return;
  }
  if (!sheet) return;
  // The default printer.
  const std::string name = print::GetDefaultPrinter();
  if (name.empty()) return;
  // The cached entries belong to one printer, so they are searched only while the default printer
  // has the same name.
  if (name == CachedPrinterName()) {
    for (const TCachedMinMargins& c : MarginCache())
      if (c.Width == sheet->PageWidth && c.Height == sheet->PageHeight &&
          c.Orientation == sheet->Landscape) {
        out = c.Margins;
        return;
      }
  }
  // The run's printer handle is borrowed for the default printer and given back afterwards
  // (a run in progress keeps its own printer and forms).
  print::HPRINTER savedPrinter = run.Printer;
  // FindSmallestPrinterPaper and FindOrAddPaperForm take the printer and the form list from the
  // run record, so both are set aside here. Whether a list existed is kept too, because an empty
  // list and none are different states.
  const bool hadForms = run.AddedForms.has_value();
  std::vector<std::string> savedForms;
  if (hadForms) savedForms.swap(*run.AddedForms);
  run.AddedForms.reset();
  run.Printer = print::OpenPrinter(name);
  if (run.Printer) {
    print::TDevMode dm = print::DefaultDevMode(run.Printer);
    bool noneFits = false;
    const TSize paper =
        FindSmallestPrinterPaper(TwipsToTenthsMm(std::min(sheet->PageWidth, sheet->PageHeight)),
                                 TwipsToTenthsMm(std::max(sheet->PageWidth, sheet->PageHeight)),
                                 noneFits);
    dm.Fields &= ~(print::DM_PAPERSIZE | print::DM_PAPERLENGTH | print::DM_PAPERWIDTH |
                   print::DM_FORMNAME);
    dm.Fields |= print::DM_ORIENTATION;
    // The landscape byte 0 or 1 becomes the device mode's 1 for portrait or 2 for landscape.
    dm.Orientation = static_cast<int16_t>(sheet->Landscape + 1);
    dm.PaperSize =
        static_cast<int16_t>(PageSizePaperCode(TenthsMmToTwips(paper.cx), TenthsMmToTwips(paper.cy)));
    if (dm.PaperSize == print::DMPAPER_A4 || dm.PaperSize == print::DMPAPER_LETTER) {
      dm.Fields |= print::DM_PAPERSIZE;
    } else {
      dm.PaperWidth = paper.cx;
      dm.PaperLength = paper.cy;
      dm.FormName = FindOrAddPaperForm(paper.cx * 100, paper.cy * 100);
      dm.Fields |= print::DM_FORMNAME | print::DM_PAPERSIZE | print::DM_PAPERLENGTH |
                   print::DM_PAPERWIDTH;
      dm = print::DocumentProperties(run.Printer, &dm);
    }
    out = MarginsInTwips(print::MinMargins(run.Printer, dm));
  }
  // A changed default printer drops all earlier measurements before the new one is added, so
  // entries of two printers never mix.
  if (name != CachedPrinterName()) {
    MarginCache().clear();
    CachedPrinterName() = name;
  }
  MarginCache().push_back(TCachedMinMargins{sheet->PageWidth, sheet->PageHeight,
                                            sheet->Landscape, out});
  if (run.Printer) {
    // Must come before the close, since deleting needs the handle. The list holds only forms added
    // for this measurement, the run's own being in savedForms.
    DeleteAddedPaperForms();
    print::ClosePrinter(run.Printer);
  }
  run.Printer = savedPrinter;
  // Without an earlier list, AddedForms simply stays unset.
  if (hadForms) run.AddedForms.emplace().swap(savedForms);
}

int32_t CachedMinMarginsCount() {
  return static_cast<int32_t>(MarginCache().size());
}

std::string CachedMinMarginsPrinter() {
  return CachedPrinterName();
}

void ClearMinMarginsCache() {
  MarginCache().clear();
  CachedPrinterName() = "?";
}

}  // namespace qv
