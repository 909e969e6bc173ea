// The print dialog's behaviour apart from its window: the state of its choices, the rules
// that tie booklets, two-sided printing, pages per sheet and collation together, the timer's
// control update, and the checks and storing at OK. The dialog form mirrors this state in
// its controls and forwards their commands here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "printing/PrintDocument.h"
#include "printing/TwoSided.h"

namespace qv {

inline constexpr const char* kPageRangeInvalid = "Page range is invalid.";
inline constexpr const char* kNumberMustBeBetween = "The number must be between %s and %s.";
inline constexpr int32_t kBookletSizeMaxEntry = 16;  // "4".."64", then "Max"

// What the dialog is opened for.
struct TPrintDialogSetup {
  int32_t PageCount = 0;      // envelope pages included
  int32_t EnvelopePages = 0;  // trailing envelope pages
  int32_t CurrentPage = 0;    // zero-based
  bool HasSelection = false;
};

// How OK ended.
enum class TPrintDialogCheck : uint8_t {
  Accepted,
  TwoSidedRefused,   // the two-sided set-up was cancelled
  InvalidRange,      // "Page range is invalid." was shown; focus to the range box
  InvalidCopies,     // the copies warning was shown; focus to the copies box
  PaperSizeRefused,  // the paper-size warning was answered No; drop the paper list down
};

class TPrintDialogModel {
 public:
  explicit TPrintDialogModel(const TPrintDialogSetup& setup);

  // ---- Controls (what the form shows) ----
  std::string AllPagesText;      // radio 1056
  std::string CurrentPageText;   // radio 1065
  bool CurrentPageEnabled = true;
  bool SelectionEnabled = false;
  TPageRangeChoice RangeChoice = TPageRangeChoice::All;
  std::string RangeText;
  int32_t RangeKind = kRangeAllPages;
  bool Reverse = false;
  bool TwoSided = false;
  bool TwoSidedEnabled = true;
  bool Booklets = false;
  int32_t BookletSizeEntry = kBookletSizeMaxEntry;
  bool BookletSizeEnabled = false;
  bool CutGrid = true;
  bool CutGridEnabled = false;
  std::string CopiesText = "1";
  bool Collate = true;
  bool CollateEnabled = true;
  std::string PagesPerSheetLabel;
  std::vector<int32_t> PagesPerSheetItems;  // pages-per-sheet indexes in the list
  int32_t PagesPerSheetSelected = 0;        // list position
  bool PagesPerSheetDroppedDown = false;
  int32_t PaperEntry = 0;                   // 0: same as the document page size

  // ---- Commands ----
  void ClickBooklets(bool ticked);        // 1050
  void ClickTwoSided(bool ticked);        // 1051
  void SelectPagesPerSheet(int32_t pos);  // 1151, selection confirmed
  // The main window's timer while the dialog is open.
  void UpdatePrintDialogControls();

  int32_t SelectedPagesPerSheetIndex() const;
  static std::string BookletSizeEntryText(int32_t entry);

  // OK: checks the choices and, when they hold, stores them in the options, the run record
  // (layout and two-sided bytes) and the result. ensureTwoSided and checkPaperSize stand for
  // the two-sided set-up and the paper-size question.
  struct TChecks {
    std::function<bool(TTwoSidedSettings&)> EnsureTwoSided;
    std::function<bool()> CheckPaperSize;  // true: the user answered No
    // The per-printer two-sided list, written to the options when set.
    const TTwoSidedPrinterList* PrinterList = nullptr;
  };
  TPrintDialogCheck Confirm(const TChecks& checks, TPrintDialogResult& result);

 private:
  void UpdatePagesPerSheetLabel();
  void FillPagesPerSheetCombo(bool bookletsOnly);
  void UpdateCollateForPagesPerSheet();

  TPrintDialogSetup setup_;
  bool rememberedTwoSided_ = false;
  bool rememberedCollate_ = true;
  int32_t rememberedPerSheetIndex_ = 0;
};

// The two-sided set-up at OK: nothing to do without two-sided printing; a printer without
// settings is announced and configured (configure: the wizard; false when cancelled, which
// keeps the dialog open); then the printer's settings are read out.
bool EnsureTwoSidedSettings(TTwoSidedPrinterList& list, const std::string& printer, bool twoSided,
                            const std::function<bool(TTwoSidedSettings&)>& configure,
                            TTwoSidedSettings& out);
// The paper-size warning for two-sided printing (optional message 8) unless the document's
// first page size is Letter or A4; true when the user answers No.
bool CheckTwoSidedPaperSize(int32_t pageWidth, int32_t pageHeight);

}  // namespace qv
