// Printing envelopes: the run, the paper of each envelope page and its place on the sheet.
#include "printing/EnvelopePrint.h"

#include <algorithm>
#include <memory>

#include "document/layout/Boxes.h"
#include "document/layout/Pagination.h"
#include "document/model/ColorManager.h"
#include "document/model/DocObject.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/gdi/Gdi.h"
#include "platform/print/Printer.h"
#include "printing/AddressEditor.h"
#include "printing/DocPrint.h"
#include "printing/PrintDocument.h"
#include "printing/PrintRun.h"

namespace qv {

namespace {

// The size of the last envelope page prepared (-1: none yet).
struct TEnvelopePrintState {
  // The sentinel -1 cannot equal a real page width or height, so the first page of a run takes the
  // set-up branch in PrintEnvelopePage.
  int32_t LastWidth = -1;
  int32_t LastHeight = -1;
};
TEnvelopePrintState& EnvelopeState() {
  static TEnvelopePrintState state;
  return state;
}

// The device mode and names of the last envelope print dialog's OK.
struct TKeptEnvelopeSetup {
  // False until a dialog has been accepted on a printer that could be opened; until then Mode and
  // DeviceNames hold nothing to reuse.
  bool Kept = false;
  print::TDevMode Mode;
  std::string DeviceNames;
};
TKeptEnvelopeSetup& KeptEnvelopeSetup() {
  static TKeptEnvelopeSetup kept;
  return kept;
}

// Null until a view is installed, which RunEnvelopePrintDialog treats as Cancel.
TEnvelopePrintDialogView installedEnvelopePrintView = nullptr;

// A twip is 1/1440 inch, so 13680 twips at 600 dpi give 13680 * 600 / 1440 = 5700 pixels. The
// product is formed in 64 bits because it can exceed 32 bits before the division, which drops any
// fraction.
int32_t EnvelopeTwipsToPixels(int32_t twips, int dpi) {
  return static_cast<int32_t>(int64_t{twips} * dpi / 1440);
}

// The pages to print: the selection's pages of the active document, or its current page.
void SelectedEnvelopePages(TDoc& doc, int32_t& first, int32_t& last) {
  // A page index below 0, or no layout at all, becomes page 0, so the range always starts at a
  // valid lower bound.
  IDocLayout* layout = DocLayout();
  auto pageOf = [&](int32_t par) {
    const int32_t page = layout ? layout->ParagraphPage(doc, par) : -1;
    return std::max(0, page);
  };
  const TCompoundFragment* selection = doc.Selection;
  // A range counts only when it is the single one and its two ends differ. An empty selection, or
  // one of several ranges, falls back to the caret's page.
  if (selection && selection->Count() == 1 && !(selection->Range(0).Start.Par == selection->Range(0).End.Par && selection->Range(0).Start.Offset == selection->Range(0).End.Offset)) {
    first = pageOf(selection->Range(0).Start.Par);
    last = pageOf(selection->Range(0).End.Par);
  } else {
    first = last = pageOf(doc.Caret.Par);
  }
  if (last < first) std::swap(first, last);
}

}  // namespace

// The free space beside the envelope is split by method. With a sheet of 5100 x 6600 pixels and an
// envelope of 2475 x 5700, dx is 2625 and dy is 900: method 1 centres it at X 1312, method 2
// pushes it to X 2625, and method 0 leaves it in the corner. Methods 3 to 5 move it along Y
// instead, and turning the face over swaps the ends that 3 and 5 use.
TFeedOffset EnvelopeFeedOffset(int32_t feedMethod, bool faceUp, int32_t physicalWidth,
                               int32_t physicalHeight, int32_t pageWidth, int32_t pageHeight) {
  const int32_t dx = physicalWidth - pageWidth;
  const int32_t dy = physicalHeight - pageHeight;
  switch (feedMethod) {
    case 1: return {dx / 2, 0};
    case 2: return {dx, 0};
    case 3: return {0, faceUp ? dy : 0};
    case 4: return {0, dy / 2};
    case 5: return {0, faceUp ? 0 : dy};
    default: return {0, 0};
  }
}

TEnvelopePrintDialog::TEnvelopePrintDialog() {
  std::vector<print::TPrinterInfo> printers = print::EnumPrinters();
  std::sort(printers.begin(), printers.end(),
            [](const print::TPrinterInfo& a, const print::TPrinterInfo& b) { return a.Name < b.Name; });
  const TKeptEnvelopeSetup& kept = KeptEnvelopeSetup();
  int32_t preferred = -1, byDefault = -1;
  for (const print::TPrinterInfo& info : printers) {
    // The name is appended further down, so the current size is the index this printer is about to
    // get.
    if (kept.Kept && info.Name == kept.DeviceNames) preferred = int32_t(PrinterNames.size());
    if (info.IsDefault) byDefault = int32_t(PrinterNames.size());
    PrinterNames.push_back(info.Name);
  }
  // The printer of the last OK wins, then the system default, then the first name; with no
  // printers the index is -1 and Ok refuses.
  SelectPrinter(preferred >= 0 ? preferred : byDefault >= 0 ? byDefault : (PrinterNames.empty() ? -1 : 0));
}

// An index outside the list becomes -1 and leaves the four status texts empty. The printers are
// enumerated again at each call, so the texts show the state at the time of choosing rather than
// at opening.
void TEnvelopePrintDialog::SelectPrinter(int32_t index) {
  Selected = index >= 0 && size_t(index) < PrinterNames.size() ? index : -1;
  Status = Type = Where = Comment = std::string();
  if (Selected < 0) return;
  for (const print::TPrinterInfo& info : print::EnumPrinters())
    if (info.Name == PrinterNames[size_t(Selected)]) {
      Status = info.State;
      Type = info.MakeModel;
      Where = info.Location;
      Comment = info.Info;
    }
}

bool TEnvelopePrintDialog::Ok() {
  // Only Copies and Collate are written here; OutputFile stays as the view left it.
  TEnvelopePrintChoice& choice = Choice;
  int32_t copies = 1;
  if (!ReadCopiesText(CopiesText, copies)) {
    ShowMessageBox(FormatText("The number must be between %s and %s.", {std::string("1"), std::to_string(kMaxCopies)}),
                   mkWarning, kButtonsOK);
    return false;
  }
  if (Selected < 0) return false;
  TPrintRunState& run = PrintRun();
  const std::string& name = PrinterNames[size_t(Selected)];
  run.PrinterName = name;
  run.DeviceNames = name;
  run.Printer = print::OpenPrinter(name);
  Accepted = true;
  choice.Copies = copies;
  choice.Collate = Collate;
  if (!run.Printer) return true;  // the run then cannot initialise the printer
  TKeptEnvelopeSetup& kept = KeptEnvelopeSetup();
  // A device mode belongs to one printer, so the kept one is reused only when the names match; any
  // other printer starts from its own default.
  run.DevMode = kept.Kept && kept.DeviceNames == name ? kept.Mode : print::DefaultDevMode(run.Printer);
  run.Dc = print::CreatePrinterDC(name, &run.DevMode);
  // Stored at OK, before anything is printed, so the next dialog preselects this printer even if
  // the job fails later.
  kept.Kept = true;
  kept.Mode = run.DevMode;
  kept.DeviceNames = name;
  return true;
}

// Returns the view that was installed before, so that the caller can put it back later.
TEnvelopePrintDialogView SetEnvelopePrintDialogView(TEnvelopePrintDialogView view) {
  TEnvelopePrintDialogView previous = installedEnvelopePrintView;
  installedEnvelopePrintView = view;
  return previous;
}

// The caller's choice is written only on acceptance; a missing view, a cancelled view or a dialog
// that was not accepted leaves it untouched.
bool RunEnvelopePrintDialog(TEnvelopePrintChoice& choice) {
  if (!installedEnvelopePrintView) return false;
  TEnvelopePrintDialog dialog;
  if (!installedEnvelopePrintView(dialog) || !dialog.Accepted) return false;
  choice = dialog.Choice;
  return true;
}

void ForgetEnvelopePrintSetup() { KeptEnvelopeSetup() = TKeptEnvelopeSetup{}; }

void ResetEnvelopePrintState() { EnvelopeState() = TEnvelopePrintState{}; }

void PrepareEnvelopePrinter(const TPageSetup& setup) {
  TPrintRunState& run = PrintRun();
  print::TDevMode& dm = run.DevMode;
  // The paper is looked up upright whatever way the envelope lies, so 13680 x 5940 twips is
  // searched as 5940 x 13680. The turn comes from the orientation field, which follows the feed
  // method.
  const int32_t shorter = std::min(setup.PageWidth, setup.PageHeight);
  const int32_t longer = std::max(setup.PageWidth, setup.PageHeight);
  bool noneFits = false;
  const TSize paper = FindSmallestPrinterPaper(TwipsToTenthsMm(shorter), TwipsToTenthsMm(longer), noneFits);
  // The mode may still carry the paper of the previous envelope size, so those fields are cleared
  // before the new ones are flagged.
  dm.Fields &= ~(print::DM_PAPERSIZE | print::DM_PAPERLENGTH | print::DM_PAPERWIDTH | print::DM_FORMNAME);
  dm.Fields |= print::DM_ORIENTATION;
  dm.Orientation = FeedMethodLandscape(Options().Internal.Envelopes.FeedMethod) ? print::DMORIENT_LANDSCAPE
                                                                               : print::DMORIENT_PORTRAIT;
  dm.PaperSize = static_cast<int16_t>(PageSizePaperCode(TenthsMmToTwips(paper.cx), TenthsMmToTwips(paper.cy)));
  // A4 and Letter are named by their code alone. Other sizes also need their measures and a named
  // paper form, and the mode goes through DocumentProperties before the context is reset.
  if (dm.PaperSize == print::DMPAPER_A4 || dm.PaperSize == print::DMPAPER_LETTER) {
    dm.Fields |= print::DM_PAPERSIZE;
    print::ResetDC(run.Dc, dm);
  } else {
    dm.PaperWidth = paper.cx;
    dm.PaperLength = paper.cy;
    // The paper size is in tenths of a millimetre and the form in thousandths, hence the factor
    // 100: 1100 (110 mm) becomes 110000.
    dm.FormName = FindOrAddPaperForm(paper.cx * 100, paper.cy * 100);
    dm.Fields |= print::DM_FORMNAME | print::DM_PAPERSIZE | print::DM_PAPERLENGTH | print::DM_PAPERWIDTH;
    print::ResetDC(run.Dc, print::DocumentProperties(run.Printer, &dm));
  }
  // Read after the reset, since the new paper and orientation change the sheet's size;
  // PrintEnvelopePage places the envelope by these values.
  run.PhysicalWidth = gdi::GetDeviceCaps(run.Dc, gdi::PHYSICALWIDTH);
  run.PhysicalHeight = gdi::GetDeviceCaps(run.Dc, gdi::PHYSICALHEIGHT);
  // The document at the printer's resolution, 100 %.
  run.Scale = 1.0;
  ApplyPrintScale(1.0);
}

void PrintEnvelopePage(int32_t page) {
  TPrintRunState& run = PrintRun();
  // Without a document in the run, or for a page past the laid-out ones, nothing is sent, not even
  // a blank sheet.
  if (!run.Doc || page < 0 || page >= LaidOutPages(*run.Doc)) return;
  TDoc& doc = *run.Doc;
  const TPageSetup& setup = PageSetupOfPage(doc, page);
  TEnvelopePrintState& state = EnvelopeState();
  // Consecutive pages of one size share a single set-up; a change in either measure resets the
  // context. This stands before StartPage so that the page begins on its own paper.
  if (setup.PageWidth != state.LastWidth || setup.PageHeight != state.LastHeight) {
    PrepareEnvelopePrinter(setup);
    state.LastWidth = setup.PageWidth;
    state.LastHeight = setup.PageHeight;
  }
  const TEnvelopeOptions& options = Options().Internal.Envelopes;
  const TFeedOffset offset = EnvelopeFeedOffset(
      options.FeedMethod, options.FeedFace, run.PhysicalWidth, run.PhysicalHeight,
      EnvelopeTwipsToPixels(setup.PageWidth, gdi::GetDeviceCaps(run.Dc, gdi::LOGPIXELSX)),
      EnvelopeTwipsToPixels(setup.PageHeight, gdi::GetDeviceCaps(run.Dc, gdi::LOGPIXELSY)));
  print::StartPage(run.Dc);
  gdi::SetBkMode(run.Dc, gdi::TRANSPARENT);
  TPage* p = PageAt(doc, page);
  p->UpdatePixelRect();
  // The context's origin is the corner of the printable area, while the feed offset counts from
  // the edge of the sheet. With an offset of 1312 and an unprintable margin of 100, the page is
  // painted at 1212.
  PrintPagePainter()(p, run.Dc, offset.X - gdi::GetDeviceCaps(run.Dc, gdi::PHYSICALOFFSETX),
                     offset.Y - gdi::GetDeviceCaps(run.Dc, gdi::PHYSICALOFFSETY));
  print::EndPage(run.Dc);
}

void PrintEnvelopes(const TEnvelopePrintRequest& request, IEnvelopePrintHost& host) {
  TPrintRunState& run = PrintRun();
  host.TakeMainWindowSnapshot();
  run.Printer = nullptr;
  // Runs on every way out. It tests the context and printer first, so it also works after cleanUp
  // has already deleted the context.
  auto finalSteps = [&] {
    DeleteAddedPaperForms();
    if (run.Dc) print::DeletePrinterDC(run.Dc);
    run.Dc = {};
    if (run.Printer) print::ClosePrinter(run.Printer);
    run.Printer = nullptr;
    run.Doc = nullptr;
    host.FreeMainWindowSnapshot();
  };
  try {
    TEnvelopePrintChoice choice;
    if (!host.ShowEnvelopePrintDialog(choice)) {
      finalSteps();
      return;
    }
    // The dialog can be accepted although the printer would not open, so the context has to be
    // checked here.
    if (!run.Dc) {
      ShowError(kCannotInitializePrinter);
      finalSteps();
      return;
    }
    // 3. The document and its pages.
    std::unique_ptr<TDoc> made;
    TDoc* doc = request.InDocument ? request.Active : nullptr;
    // An empty range until one of the branches below sets it. A request for the active document
    // without one leaves doc null, and the job is skipped.
    int32_t first = 0, last = -1;
    if (doc) {
      SelectedEnvelopePages(*doc, first, last);
    } else if (!request.InDocument) {
      made = std::make_unique<TDoc>(true);
      made->InitNewDocument();
      if (request.AddEnvelopes) request.AddEnvelopes(*made);
      // The page count read below depends on the layout, so the new document is paginated first.
      PaginateAll(*made);
      doc = made.get();
      last = LaidOutPages(*doc) - 1;
    }
    if (doc) {
      // 4.-7. The job, with a guarded clean-up.
      ResetEnvelopePrintState();
      run.Doc = doc;
      const int32_t zoom = doc->Zoom;
      SetPrintingInProgress(true);
      bool started = false;
      {
        // The enclosing block ends before made.reset(), so this scope is gone while the document
        // it was built on still exists.
        TFlagScope flags(*doc);
        flags.On(20);
        flags.On(3);
        ColorManager().UseDefaultPalette();
        host.EnableMainWindow(false);
        // Called once on either path, normal or by exception. EndDoc is called only for a job that
        // started, and the zoom is put back only for the user's document, as the temporary one is
        // thrown away.
        auto cleanUp = [&] {
          SetPrintingInProgress(false);
          if (started && !print::EndDoc(run.Dc))
            ShowError(std::string(kPrintJobNotSent) + print::LastPrintError());
          if (run.Dc) print::DeletePrinterDC(run.Dc);
          run.Dc = {};
          ColorManager().UseSchemePalette();
          if (request.InDocument) doc->SetZoom(zoom);
        };
        try {
          started = print::StartDoc(run.Dc, kEnvelopeJobName, choice.OutputFile) > 0;
          if (!started) {
            ShowError(std::string(kPrintJobNotStarted) + print::LastPrintError());
          } else {
            const int32_t copies = std::max(1, choice.Copies);
            // For pages 0 and 1 in two copies, collating prints 0, 1, 0, 1; otherwise the order is
            // 0, 0, 1, 1.
            if (choice.Collate) {
              for (int32_t c = 0; c < copies; ++c)
                for (int32_t page = first; page <= last; ++page) PrintEnvelopePage(page);
            } else {
              for (int32_t page = first; page <= last; ++page)
                for (int32_t c = 0; c < copies; ++c) PrintEnvelopePage(page);
            }
          }
        } catch (...) {
          cleanUp();
          throw;
        }
        cleanUp();
      }
      // Cleared before the temporary document is destroyed, so the run's record does not point at
      // a deleted one.
      run.Doc = nullptr;
      made.reset();
      host.EnableMainWindow(true);
      host.InvalidateUI();
      if (request.Active) {
        TFlagScope viewFlags(*request.Active);
        viewFlags.On(22);
        host.ApplyViewSettings(*request.Active);
        host.FocusDocument(*request.Active);
      }
      if (!request.OfferAddress.empty()) OfferToSaveEnvelopeAddress(request.OfferAddress);
    }
  } catch (...) {
    // An exception may come before or after the job's own clean-up, so the printing flag and the
    // main window are restored here again before the exception goes on to the caller.
    SetPrintingInProgress(false);
    host.EnableMainWindow(true);
    finalSteps();
    throw;
  }
  finalSteps();
}

}  // namespace qv
