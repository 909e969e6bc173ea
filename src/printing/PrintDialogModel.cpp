// The print dialog's rules apart from its window.
#include "printing/PrintDialogModel.h"

#include <algorithm>
#include <climits>

#include "foundation/LoadSaveOptions.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "printing/DocPrint.h"

namespace qv {

namespace {

// The text with each "%s" replaced by the next argument.
std::string PrintDialogFormat(const std::string& text, const std::vector<std::string>& args) {
  // One pass over the text: an inserted argument is never scanned again, so a printer name
  // containing "%s" comes out as it is. A "%s" left over when the arguments run out is copied
  // unchanged.
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next < args.size()) {
      out += args[next++];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

TPrintDialogModel::TPrintDialogModel(const TPrintDialogSetup& setup) : setup_(setup) {
  const TPrintOptions& options = Options().Print;
  // Envelope pages trail the document and are not offered here. With 12 pages of which 2 are
  // envelopes, the caption shows 10; zero-based page 9 can still be chosen as the current page,
  // page 10 cannot.
  const int32_t printable = setup.PageCount - setup.EnvelopePages;
  AllPagesText = "&All pages (" + std::to_string(printable) + ")";
  CurrentPageText = "Curr&ent page (" + std::to_string(setup.CurrentPage + 1) + ")";
  CurrentPageEnabled = setup.CurrentPage < printable;
  SelectionEnabled = setup.HasSelection;
  TwoSided = options.TwoSided;
  const int32_t bookletSize = NormalizeBookletSize(options.BookletSize);
  // Entry n stands for 4 + 4n pages, so 16 gives (16 - 4) / 4 = 3 and 64 gives 15. Larger finite
  // sizes are held at 15, because entry 16 is reserved for INT32_MAX.
  BookletSizeEntry = bookletSize == INT32_MAX ? kBookletSizeMaxEntry
                                              : std::clamp((bookletSize - 4) / 4, 0, kBookletSizeMaxEntry - 1);
  CutGrid = options.CutGrid;
  CutGridEnabled = false;
  CopiesText = "1";
  CollateEnabled = printable > 1;
  Collate = options.Collate;
  rememberedCollate_ = Collate;
  // Reads TwoSided, so it must come after the option has been taken over.
  UpdatePagesPerSheetLabel();
  FillPagesPerSheetCombo(false);
  PagesPerSheetSelected = 0;
  PaperEntry = 0;
}

std::string TPrintDialogModel::BookletSizeEntryText(int32_t entry) {
  return entry >= kBookletSizeMaxEntry ? "Max" : std::to_string(4 + 4 * entry);
}

// Translates a list position into a pages-per-sheet index. The two differ once the list is
// filtered for booklets, so the rules compare this value and not the position. A position outside
// the list counts as index 0.
int32_t TPrintDialogModel::SelectedPagesPerSheetIndex() const {
  if (PagesPerSheetSelected < 0 || PagesPerSheetSelected >= static_cast<int32_t>(PagesPerSheetItems.size()))
    return 0;
  return PagesPerSheetItems[PagesPerSheetSelected];
}

void TPrintDialogModel::UpdatePagesPerSheetLabel() {
  PagesPerSheetLabel = TwoSided ? "Pages per s&heet side:" : "Pages per s&heet:";
}

// Leaves PagesPerSheetSelected pointing into the old list; the caller has to set it again after
// each refill.
void TPrintDialogModel::FillPagesPerSheetCombo(bool bookletsOnly) {
  PagesPerSheetItems.clear();
  for (int32_t index = 0; index < 6; ++index)
    if (!bookletsOnly || BookletAllowed(index)) PagesPerSheetItems.push_back(index);
}

void TPrintDialogModel::UpdateCollateForPagesPerSheet() {
  if (SelectedPagesPerSheetIndex() > 0) {
    // Only the user's own choice is remembered: a box already forced on keeps the earlier
    // choice, so going through several sheet layouts does not lose it.
    if (CollateEnabled) rememberedCollate_ = Collate;
    Collate = true;
    CollateEnabled = false;
  } else {
    // A disabled box means Collate was forced on, so the user's choice comes back. With the box
    // enabled, Collate already is that choice and must not be overwritten.
    if (!CollateEnabled) Collate = rememberedCollate_;
    CollateEnabled = true;
  }
}

// Ticking saves the sheet layout and two-sided choice, and unticking brings them back, so calls
// are expected to alternate: a second tick in a row would save the forced two-sided value as the
// user's own.
void TPrintDialogModel::ClickBooklets(bool ticked) {
  Booklets = ticked;
  BookletSizeEnabled = ticked;
  CutGridEnabled = ticked;
  // Has to be read before the refill, while the position still belongs to the old list.
  const int32_t current = SelectedPagesPerSheetIndex();
  FillPagesPerSheetCombo(ticked);
  auto select = [this](int32_t index) {
    // Position 0 is the fallback when the index is not in the refilled list.
    PagesPerSheetSelected = 0;
    for (int32_t pos = static_cast<int32_t>(PagesPerSheetItems.size()) - 1; pos >= 0; --pos)
      if (PagesPerSheetItems[pos] == index) {
        PagesPerSheetSelected = pos;
        break;
      }
  };
  if (ticked) {
    rememberedPerSheetIndex_ = current;
    select(current);
    rememberedTwoSided_ = TwoSided;
    TwoSided = true;
  } else {
    select(rememberedPerSheetIndex_);
    TwoSided = rememberedTwoSided_;
  }
  UpdatePagesPerSheetLabel();
  TwoSidedEnabled = !Booklets;
  // Comes last because collation depends on the layout just selected.
  UpdateCollateForPagesPerSheet();
}

void TPrintDialogModel::ClickTwoSided(bool ticked) {
  TwoSided = ticked;
  UpdatePagesPerSheetLabel();
}

void TPrintDialogModel::SelectPagesPerSheet(int32_t pos) {
  if (pos < 0 || pos >= static_cast<int32_t>(PagesPerSheetItems.size())) return;
  PagesPerSheetSelected = pos;
  UpdateCollateForPagesPerSheet();
}

void TPrintDialogModel::UpdatePrintDialogControls() {
  // While the list is dropped down its selection is not settled, so the collate box is left alone.
  // Below, only the enabled state changes, never the tick itself.
  if (PagesPerSheetDroppedDown) return;
  const bool onePerSheet = SelectedPagesPerSheetIndex() == 0;
  if (onePerSheet && !CollateEnabled) {
    if (setup_.PageCount - setup_.EnvelopePages > 1) CollateEnabled = true;
  } else if (!onePerSheet && CollateEnabled) {
    CollateEnabled = false;
  }
}

// All checks run before the first write to the options, run record or result, so a refusal leaves
// those three untouched and the dialog can go on.
TPrintDialogCheck TPrintDialogModel::Confirm(const TChecks& checks, TPrintDialogResult& result) {
  TTwoSidedSettings settings;
  // Without this callback the check passes and the default settings are used.
  if (checks.EnsureTwoSided && !checks.EnsureTwoSided(settings)) return TPrintDialogCheck::TwoSidedRefused;
  TPageRangeRequest request;
  request.Choice = RangeChoice;
  request.Text = RangeText;
  request.PageCount = setup_.PageCount;
  request.EnvelopePages = setup_.EnvelopePages;
  request.CurrentPage = setup_.CurrentPage;
  TPagePairs pairs;
  if (!ParsePageRanges(request, pairs)) {
    ShowMessageBox(kPageRangeInvalid, mkWarning, kButtonsOK);
    return TPrintDialogCheck::InvalidRange;
  }
  int32_t copies = 1;
  if (!ReadCopiesText(CopiesText, copies)) {
    ShowMessageBox(PrintDialogFormat(kNumberMustBeBetween, {"1", std::to_string(kMaxCopies)}), mkWarning, kButtonsOK);
    return TPrintDialogCheck::InvalidCopies;
  }
  // Asked only when the paper follows the document's page size; picking another paper entry skips
  // the question.
  if (TwoSided && PaperEntry == 0 && checks.CheckPaperSize && checks.CheckPaperSize())
    return TPrintDialogCheck::PaperSizeRefused;

  TPrintOptions& options = Options().Print;
  TPrintRunState& run = PrintRun();
  result.RangeChoice = RangeChoice;
  result.Pairs = pairs;
  result.RangeKind = RangeKind;
  result.Reverse = Reverse;
  // Booklets forced two-sided printing on, so the value from before the tick travels with the
  // result.
  if (Booklets) result.TwoSidedToRestore = rememberedTwoSided_;
  options.TwoSided = TwoSided;
  run.TwoSided = TwoSided;
  if (checks.PrinterList) options.PrnDuplexInfoEx = checks.PrinterList->Stored();
  run.DuplexByte = settings.Duplex;
  run.BindingByte = settings.Binding;
  result.Tray = settings.Tray;
  result.Booklets = Booklets;
  // Reverses the constructor's mapping: entry 3 becomes 16, entry 16 becomes INT32_MAX.
  options.BookletSize = BookletSizeEntry >= kBookletSizeMaxEntry ? INT32_MAX : 4 + 4 * BookletSizeEntry;
  run.BookletSize = options.BookletSize;
  options.CutGrid = CutGrid;
  run.CutGrid = CutGrid;
  result.Copies = copies;
  options.Collate = Collate;
  result.Collate = Collate;
  // More than one page per sheet forced Collate on, and that forced value was just stored in the
  // options; the user's own choice is passed along for restoring.
  if (SelectedPagesPerSheetIndex() > 0) result.CollateToRestore = rememberedCollate_;
  CollateEnabled = true;
  run.PagesPerSheetIndex = SelectedPagesPerSheetIndex();
  run.PaperSizeIndex = PaperEntry;
  return TPrintDialogCheck::Accepted;
}

bool EnsureTwoSidedSettings(TTwoSidedPrinterList& list, const std::string& printer, bool twoSided,
                            const std::function<bool(TTwoSidedSettings&)>& configure,
                            TTwoSidedSettings& out) {
  // Cleared first, so the caller gets default settings when two-sided printing is off or the
  // set-up is cancelled.
  out = {};
  if (!twoSided) return true;
  bool found = false;
  TTwoSidedSettings settings = list.Find(printer, &found);
  if (!found) {
    ShowInformation(PrintDialogFormat(kTwoSidedUnconfiguredMessage, {printer}));
    // A missing configure function counts as a cancel, and nothing is stored in the list.
    if (!configure || !configure(settings)) return false;
    list.Store(printer, settings);
  }
  out = list.Find(printer);
  return true;
}

bool CheckTwoSidedPaperSize(int32_t pageWidth, int32_t pageHeight) {
  const int32_t code = PageSizePaperCode(pageWidth, pageHeight);
  if (code == 1 || code == 9) return false;
  // Only an explicit No holds the dialog back; any other answer lets printing continue.
  return ShowOptionalMessage(kTwoSidedPaperSizeMessage, mkInformation, 8) == mrNo;
}

}  // namespace qv
