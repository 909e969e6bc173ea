// The Page Settings dialog: margins, paper size and orientation, header and footer layout
// and the scope one page setup applies to, with a copy-and-paste buffer of page settings
// that lives for the whole run of the program.
//
// The dialog edits a working copy of a TPageSetup (twips) through eight bound edits that
// show hundredths of the user's measurement unit. OK closes only after the edits validate,
// the margins fit the page and the default printer's printable area (optional message 23),
// and, for the scopes "This section" and "Selected sections", the user agreed how a run of
// sections joined by continuous breaks is treated (optional message 7).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "document/model/Document.h"
#include "framework/DialogForms.h"
#include "framework/DefaultTemplate.h"
#include "framework/DlgFmMng.h"

namespace qv {

class TComboBox;
class TImage;
class TPageControl;
class TPaintBox;
class TPanel;
class TTabSheet;
class TUpDownEdit;

inline constexpr int32_t kPageSettingsHelpContext = 4000;
inline constexpr int32_t kPageSizeMin = 1440;
inline constexpr int32_t kPageSizeMax = 31680;
inline constexpr int32_t kMinTextExtent = 180;  // twips left for text between two margins

// Command-manager context bits that the sections panel sets around its page-settings and
// columns entries.
inline constexpr uint32_t kOneSectionFlag = 0x0400;
inline constexpr uint32_t kSkipContinuousCheckFlag = 0x0800;

inline constexpr const char* kLeftRightTooLarge =
    "The left/right margins are too large for the page width.";
inline constexpr const char* kTopBottomTooLarge =
    "The top/bottom margins are too large for the page height.";
inline constexpr const char* kDefaultPageSettingsQuestion =
    "Do you want the current page settings to become the default page settings?";
extern const char* const kPrintableAreaQuestion;
extern const char* const kContinuousRunQuestion;  // "%d" takes the number of sections

// What the dialog edits beyond the page setup itself.
struct TPageSettings {
  TPageSetup Setup{};
  // Shown by the Layout tab and carried by the clipboard; the document keeps no such flag
  // yet, so it is handed back to the caller only.
  uint8_t SuppressEndnotes = 0;
};


// The process-wide state: the tab shown last and the page-settings clipboard.
int32_t PageSettingsLastTab();
void SetPageSettingsLastTab(int32_t index);
bool PageSettingsClipboardFull();
void ClearPageSettingsClipboard();

class TPageFormatForm : public TStdDlgForm {
 public:
  TPageFormatForm(TComponent* owner, TDoc& doc, const TPageSettings& settings);

  // ---- Controls ----
  TPageControl* PageControl = nullptr;
  TTabSheet* MarginTabSheet = nullptr;
  TTabSheet* PageFormatTabSheet = nullptr;
  TTabSheet* LayoutTabSheet = nullptr;
  TUpDownEdit* TopMarginUpDnEdt = nullptr;
  TUpDownEdit* BottomMarginUpDnEdt = nullptr;
  TUpDownEdit* LeftMarginUpDnEdt = nullptr;
  TUpDownEdit* RightMarginUpDnEdt = nullptr;
  TUpDownEdit* HeadMargUpDnEdt = nullptr;
  TUpDownEdit* FootMargUpDnEdt = nullptr;
  TLabel* LeftMarginLbl = nullptr;
  TLabel* InsideMarginLbl = nullptr;
  TLabel* RightMarginLbl = nullptr;
  TLabel* OutsideMarginLbl = nullptr;
  TCheckBox* MirrorMarginChkBx = nullptr;
  TComboBox* PredefPageInfoCmbBx = nullptr;
  TUpDownEdit* PageWidthUpDnEdt = nullptr;
  TUpDownEdit* PageHeightUpDnEdt = nullptr;
  TPaintBox* PortraitImg = nullptr;
  TPaintBox* LandscapeImg = nullptr;
  TRadioButton* PortraitRadBtn = nullptr;
  TRadioButton* LandscapeRadBtn = nullptr;
  TCheckBox* DifferHeadFootChkBx = nullptr;
  TCheckBox* DifferFirstPageChkBx = nullptr;
  TCheckBox* SuppressEndnotesChkBx = nullptr;
  TGroupBox* PreviewGrpBx = nullptr;
  TPaintBox* PreviewImg = nullptr;
  TPanel* ApplyToPanel = nullptr;
  TLabel* ApplyToLbl = nullptr;
  TComboBox* ApplyToCmbBx = nullptr;
  TButton* DefBtn = nullptr;
  TButton* CopyBtn = nullptr;
  TButton* PasteBtn = nullptr;
  TDlgFormManager DlgFormManager;

  // ---- State ----
  TDoc& Doc;
  TPageSettings Working;
  TDocRange ResultRange{};  // Start.Par kMixed: no range

  // The scope of the chosen Apply-to item (3 when the list is empty).
  int32_t ChosenScope();

  // ---- Handlers ----
  void DlgFormManagerSetDataToControls();
  void DlgFormManagerGetDataFromControls();
  void PageControlChange(TControl* sender);
  void ControlChange(TControl* sender);
  void PredefPageInfoCmbBxChange(TControl* sender);
  void OrientRadBtnsClick(TControl* sender);
  void CopyBtnClick(TControl* sender);
  void PasteBtnClick(TControl* sender);
  void DefBtnClick(TControl* sender);
  // OK runs the checks; the dialog stays open when one fails.
  void DlgButtonClick(TControl* sender) override;

  // ---- Checks (true: the dialog may close) ----
  bool CheckPageMargins();
  bool CheckContinuousSectionRun();
  // The OK path without the click: ValidateAll, CheckPageMargins, the continuous-run check.
  bool CanClose();

 private:
  void PaintPreview(TControl* sender);
};

// Runs the dialog (command 260, the sections panel) on a tab (0 Margins, 1 Page Format, 2
// Layout; -1 or out of range: the tab shown last): true on OK, when the working settings, the
// scope (0, 1, 3 or 4) and the result range (Start.Par kMixed: none) are copied back. The tab
// shown last is remembered in every case.
bool ShowPageSettingsDialog(TDoc& doc, TPageSettings& settings, int32_t& scope, TDocRange& range, int32_t tab = -1);

}  // namespace qv
