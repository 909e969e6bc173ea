// Printing a document from preparation to the envelope offer.
#include "printing/PrintDocument.h"

#include <memory>

#include "document/content/FieldUpdate.h"
#include "document/editing/DocActions.h"
#include "document/editing/Paste.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/model/ColorManager.h"
#include "document/model/DocObject.h"
#include "document/structure/Selection.h"
#include "foundation/DateTime.h"
#include "foundation/FileNames.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "platform/print/Printer.h"
#include "printing/DocPrint.h"

namespace qv {

namespace {

bool& PrintingFlag() {
  static bool flag = false;
  return flag;
}

// The selection copy: a container that borrows the source's styles and list definitions
// while it prints, and gives them back before it is freed.
class TPrintSelectionCopy {
 public:
  // The source must outlive this object, because the styles and lists assigned here still belong
  // to it. The copy's own ones are set aside before they are overwritten.
  explicit TPrintSelectionCopy(TDoc& source) : bank_(&source), source_(source) {
    TDoc& copy = bank_.Doc();
    ownStyles_ = copy.Styles;
    copy.Styles = source.Styles;
    ownLists_.Assign(copy.Lists);
    copy.Lists.Assign(source.Lists);
    borrowed_ = true;
  }
  // Runs before any member is destroyed, so bank_ has its own styles and lists back by the time it
  // is torn down.
  ~TPrintSelectionCopy() { GiveBack(); }
  TPrintSelectionCopy(const TPrintSelectionCopy&) = delete;
  TPrintSelectionCopy& operator=(const TPrintSelectionCopy&) = delete;

  TDoc& Doc() { return bank_.Doc(); }
  // Copies the source's selection in and lays the copy's pages out without a window.
  void TakeSelection() {
    bank_.TakeSelection(source_);
  }
  void GiveBack() {
    if (!borrowed_) return;
    TDoc& copy = bank_.Doc();
    copy.Styles = ownStyles_;
    // List definitions the copy made for itself while the selection came in stay its own.
    for (int32_t i = 0; i < copy.Lists.Count(); ++i)
      if (source_.Lists.IndexOf(copy.Lists.Get(i)) < 0) ownLists_.Add(copy.Lists.Get(i));
    copy.Lists.Assign(ownLists_);
    borrowed_ = false;
  }
  TDoc& Source() { return source_; }

 private:
  TRaviziBank bank_;
  TDoc& source_;
  TStyleList* ownStyles_ = nullptr;
  TList ownLists_;
  bool borrowed_ = false;
};

void UpdateMainTextFields(TDoc& doc) {
  const TDocRange range = GetMainTextRange(doc);
  UpdateAllFields(doc, nullptr, &range);
}

// The steps after the dialog: the selection copy, the passes and the guarded clean-up.
// True when the envelope offer is due.
bool RunConfirmedPrint(TDoc& doc, IPrintRunHost& host, const TPrintDialogResult& result) {
  TPrintRunState& run = PrintRun();
  const bool updateFields = Options().General.UpdFlds;
  std::unique_ptr<TPrintSelectionCopy> selection;
  TDoc* printed = &doc;
  // A selection prints from a temporary copy and leaves the document's own fields and print time
  // alone; the other choices print the document itself.
  if (result.RangeChoice == TPageRangeChoice::Selection) {
    selection = std::make_unique<TPrintSelectionCopy>(doc);
    selection->TakeSelection();
    printed = &selection->Doc();
    printed->SetFlag(dfNoWindowUpdate, true);
    ArrangePages(*printed);
    if (updateFields) UpdateAllFields(*printed, nullptr, nullptr);
  } else {
    // Set before the fields are updated, so a field that reads the print time gets this run's.
    doc.Properties.PrintTime = CurrentDateTime();
    if (updateFields) UpdateMainTextFields(doc);
    RefreshPageFields(doc);
  }
  run.Doc = printed;

  SetPrintingInProgress(true);
  bool envelopeOffer = false;
  {
    TFlagScope flags(*printed);
    flags.On(20);
    flags.On(3);
    const int32_t zoom = printed->Zoom;
    ColorManager().UseDefaultPalette();
    host.EnableMainWindow(false);

    // Shared by the normal and the exception path. The job is ended first, since EndPrintJob still
    // needs run.Dc, and the output name is cleared so that the next run's jobs do not inherit it.
    auto cleanUp = [&] {
      EndPrintJob();
      SetPrintJobOutput("");
      host.EndProgress();
      if (run.Dc) print::DeletePrinterDC(run.Dc);
      // Emptied so that PrintDocument's final steps do not delete the same context again.
      run.Dc = {};
      run.Progress = nullptr;
      // The dialog forced two-sided printing for booklets (or PrintTo turned it off).
      if (result.TwoSidedToRestore) Options().Print.TwoSided = *result.TwoSidedToRestore;
      if (run.P > 1 && result.CollateToRestore) Options().Print.Collate = *result.CollateToRestore;
      SetPrintingInProgress(false);
      ColorManager().UseSchemePalette();
      printed->SetZoom(zoom);
    };
    try {
      const int32_t envelopes = CountTrailingEnvelopePages(*printed);
      // Ten pages with 2 trailing envelopes and no pairs from the dialog give (0, 7). If there are
      // only envelope pages, no pair is added and the page list comes out empty.
      TPagePairs pairs = result.Pairs;
      if (pairs.empty() && printed->Pages.Count() - envelopes > 0)
        pairs.emplace_back(0, printed->Pages.Count() - envelopes - 1);
      run.PageList = ExpandPageList(pairs, result.RangeKind, result.Reverse);
      run.CellCounter = 0;
      // Comes before the request and the progress maximum because it takes part in setting the
      // pages per sheet side and the grid. When it returns false nothing is printed and no offer
      // follows, but the clean-up still runs.
      if (CheckPrintMargins()) {
        TPrintPassRequest request;
        request.Copies = result.Copies;
        request.Collate = result.Collate;
        request.Duplex = run.DuplexByte != 0;
        request.TwoSided = Options().Print.TwoSided;
        request.Booklets = result.Booklets;
        request.Tray = result.Tray;
        request.BookletSize = run.BookletSize;
        request.DocName = ExtractFileNamePart(doc.FileName);
        SetPrintJobOutput(result.OutputFile);
        host.BeginProgress(PrintProgressMaximum(request), "Printing...");
        run.Progress = [&host](int32_t position) { host.SetProgress(position); };
        const TPassOutcome outcome = RunPrintPasses(
            request, [&host](int32_t step, int32_t sheets) { return host.ShowTwoSidedPrompt(step, sheets); });
        if (outcome == TPassOutcome::JobFailed)
          ShowError(std::string(kPrintJobNotStarted) + print::LastPrintError());
        // Counted in the document rather than in the printed copy, so a selection run can lead to
        // the offer as well. A cancelled prompt still allows it; a failed job or a refused booklet
        // does not.
        envelopeOffer = (outcome == TPassOutcome::Printed || outcome == TPassOutcome::Cancelled) &&
                        CountTrailingEnvelopePages(doc) > 0;
      }
    } catch (...) {
      cleanUp();
      selection.reset();
      host.EnableMainWindow(true);
      throw;
    }
    cleanUp();
  }
  // Freed only after the block above has closed, because the flag scope and cleanUp refer to the
  // copy until then.
  if (selection) selection.reset();
  run.Doc = &doc;
  host.EnableMainWindow(true);
  host.InvalidateUI();
  {
    TFlagScope viewFlags(doc);
    viewFlags.On(22);
    host.ApplyViewSettings(doc);
  }
  host.FocusDocument(doc);
  return envelopeOffer;
}

}  // namespace

bool PrintingInProgress() { return PrintingFlag(); }
void SetPrintingInProgress(bool on) { PrintingFlag() = on; }

void SetUpPrintToPrinter(const std::string& name, TPrintDialogResult& result) {
  TPrintRunState& run = PrintRun();
  result.Copies = 1;
  // Recorded and switched off before the name is checked, so the result carries the old value even
  // when no such printer is found.
  result.TwoSidedToRestore = Options().Print.TwoSided;
  Options().Print.TwoSided = false;
  bool exists = false;
  for (const print::TPrinterInfo& info : print::EnumPrinters())
    if (info.Name == name) exists = true;
  if (!exists) return;
  run.Printer = print::OpenPrinter(name);
  if (!run.Printer) return;
  run.PrinterName = name;
  run.DeviceNames = name;
  run.DevMode = print::DefaultDevMode(run.Printer);
  run.Dc = print::CreatePrinterDC(name, &run.DevMode);
}

void PrintDocument(TDoc& doc, IPrintRunHost& host) {
  TPrintRunState& run = PrintRun();
  const bool updateFields = Options().General.UpdFlds;
  // 1-4. Fields, print layout with its white space shown, pagination.
  if (updateFields) UpdateMainTextFields(doc);
  const uint8_t viewMode = doc.ViewMode;
  const bool whiteSpaceHidden = Options().View.HideWhiteSpace;
  doc.SetViewMode(vmPrintLayout);
  // The command flips the setting, so it is sent only when white space is hidden, and once more in
  // finalSteps to hide it again.
  if (whiteSpaceHidden) host.ExecuteCommand(kCmdToggleWhiteSpace);
  PaginateAll(doc);
  RefreshPageFields(doc);
  // 5.
  host.TakeMainWindowSnapshot();
  run.Doc = &doc;
  run.PageList.clear();
  bool envelopeOffer = false;

  // Also covers a cancelled dialog, which skips RunConfirmedPrint's clean-up, so a context may
  // still be open here.
  auto finalSteps = [&] {
    DeleteAddedPaperForms();
    if (run.Dc) print::DeletePrinterDC(run.Dc);
    run.Dc = {};
    if (run.Printer) print::ClosePrinter(run.Printer);
    run.Printer = nullptr;
    run.PageList.clear();
    host.FreeMainWindowSnapshot();
    doc.SetViewMode(viewMode);
    if (whiteSpaceHidden) host.ExecuteCommand(kCmdToggleWhiteSpace);
  };

  try {
    // 6.
    TPrintDialogResult result;
    if (host.ShowPrintDialog(doc, CountTrailingEnvelopePages(doc), result)) {
      if (!run.Dc) {
        ShowError(kCannotInitializePrinter);
        // RunConfirmedPrint, whose clean-up otherwise restores this option, is not reached on this
        // path.
        if (result.TwoSidedToRestore) Options().Print.TwoSided = *result.TwoSidedToRestore;
      } else {
        envelopeOffer = RunConfirmedPrint(doc, host, result);
      }
    }
  } catch (...) {
    finalSteps();
    throw;
  }
  finalSteps();

  // The offer waits for the final steps, so the Envelopes command starts with the view restored
  // and this run's printer closed.
  if (!envelopeOffer) return;
  if (ShowOptionalMessage(kEnvelopeOfferText, mkConfirmation, kEnvelopeOfferMessage) != mrYes) return;
  const int32_t envelopes = CountTrailingEnvelopePages(doc);
  // Page indexes are zero-based: with 10 pages of which 2 are envelopes, the selection starts at
  // index 8, the first envelope.
  host.SelectFromPage(doc, doc.Pages.Count() - envelopes);
  host.ExecuteCommand(kCmdEnvelopes);
  host.MoveCaretToEnd(doc);
  host.FocusDocument(doc);
}

}  // namespace qv
