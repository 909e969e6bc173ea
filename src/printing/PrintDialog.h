// The print dialog window: a form laid out in dialog units after the "PRINTDLG" template
// (the same control ids, caption, font and texts), whose commands are handled as the
// template's hook handles them and whose choices live in TPrintDialogModel. Besides the
// program's own choices it has the standard ones: the printer box with the printer's status,
// type, place and comment, "Properties..." (paper and orientation of the device mode), and
// "Print to file" (a PDF file chosen with the save dialog, written whole at the end of each
// job or not at all).
//
// ShowPrintDialog runs it (or sets up the PrintTo printer) and fills the run's printer,
// context and choices; PrintDocumentWithDialog is command 280's print run on a window host.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/DialogForms.h"
#include "platform/print/Printer.h"
#include "printing/PrintDialogModel.h"
#include "printing/PrintDocument.h"
#include "printing/TwoSided.h"

namespace qv {

class TComboBox;
class TEdit;
class TPaintBox;
class TDoc;

// Control ids of the dialog.
namespace prdlg {
inline constexpr int32_t kHiddenOk = 1, kCancel = 2, kProperties = 1025, kTwoSidedOptions = 1036,
                         kOk = 1039, kPrintToFile = 1040, kCollate = 1041, kReverse = 1049,
                         kBooklets = 1050, kTwoSided = 1051, kCutLines = 1053, kAllPages = 1056,
                         kSelection = 1057, kCurrentPage = 1065, kPages = 1066, kCollateIcon = 1086,
                         kStatus = 1099, kType = 1098, kWhere = 1101, kComment = 1100,
                         kPerSheetLabel = 1103, kPrinter = 1139, kPaper = 1148, kBookletSize = 1149,
                         kRangeKind = 1150, kPerSheet = 1151, kCopies = 1154, kRange = 1161;
}  // namespace prdlg

inline constexpr int32_t kPrintDialogHelpContext = 4100;
inline constexpr const char* kPrintToFileFilter = "PDF files (*.pdf)";

// What the dialog is opened on.
struct TPrintDialogRequest {
  TPrintDialogSetup Setup;
  int32_t FirstPageWidth = 0;   // twips: the first section's page, for the paper question
  int32_t FirstPageHeight = 0;
  // The documents of the command line are printing with the NoPrintDialog switch: the
  // dialog confirms itself as soon as it is ready.
  bool ConfirmAtOnce = false;
};

// Stands in for a printer driver's property sheet: the paper (one of the printer's forms)
// and the orientation of a device mode.
class TPrinterPropertiesForm : public TStdDlgForm {
 public:
  TPrinterPropertiesForm(TComponent* owner, print::HPRINTER printer, const print::TDevMode& mode);
  // The mode with the choices.
  print::TDevMode Chosen();

  print::TDevMode Mode;
  TComboBox* PaperBox = nullptr;
  TRadioButton* Portrait = nullptr;
  TRadioButton* Landscape = nullptr;

 private:
  std::vector<print::TForm> forms_;
};

class TPrintDlgForm : public TFormEx {
 public:
  TPrintDlgForm(TComponent* owner, const TPrintDialogRequest& request);
  ~TPrintDlgForm() override;

  TPrintDialogModel Model;
  TPrintDialogResult Result;
  TTwoSidedPrinterList PrinterList;
  print::TDevMode DevMode;  // the chosen printer's mode, as Properties left it
  std::string OutputFile;   // "Print to file": the chosen PDF file

  // ---- Controls (by id: DialogItem) ----
  TComboBox* PrinterBox = nullptr;
  TButton* PropertiesBtn = nullptr;
  TLabel* StatusLbl = nullptr;
  TLabel* TypeLbl = nullptr;
  TLabel* WhereLbl = nullptr;
  TLabel* CommentLbl = nullptr;
  TCheckBox* PrintToFileChk = nullptr;
  TRadioButton* AllPagesRadio = nullptr;
  TRadioButton* CurrentPageRadio = nullptr;
  TRadioButton* SelectionRadio = nullptr;
  TRadioButton* PagesRadio = nullptr;
  TEdit* RangeEdit = nullptr;
  TCheckBox* ReverseChk = nullptr;
  TComboBox* RangeKindBox = nullptr;
  TCheckBox* TwoSidedChk = nullptr;
  TButton* OptionsBtn = nullptr;
  TCheckBox* BookletsChk = nullptr;
  TComboBox* BookletSizeBox = nullptr;
  TCheckBox* CutLinesChk = nullptr;
  TEdit* CopiesEdit = nullptr;
  TPaintBox* CollateIcon = nullptr;
  TCheckBox* CollateChk = nullptr;
  TLabel* PerSheetLbl = nullptr;
  TComboBox* PerSheetBox = nullptr;
  TComboBox* PaperBox = nullptr;
  TButton* HiddenOkBtn = nullptr;
  TButton* OkBtn = nullptr;
  TButton* CancelBtn = nullptr;

  // The control of an id (nullptr for an id the dialog does not have).
  TControl* DialogItem(int32_t id) const;
  bool IsDialogItemChecked(int32_t id) const;
  // At most 256 characters of the printer box.
  std::string ReadSelectedPrinterName();
  // A click (or, for the combo boxes, a confirmed selection) of the control with that id, as
  // the hook handles it; nothing until the dialog is ready.
  void Command(int32_t id);
  // The main window's timer: collation follows the pages per sheet.
  void UpdateControls();
  // The width a caption control needs for its caption in its font: a check box's or radio
  // button's box and gap, and for a label of several lines of the dialog font the narrowest
  // width that wraps the text into them.
  static int32_t CaptionNeed(TControl* control, const std::string& caption);

 private:
  void PrinterChanged();
  void EditProperties();
  void ConfigureTwoSided();
  void Confirm();
  void ShowModel();
  void ReadControls();
  void PaintCollateIcon();
  void Place(TControl* control, int32_t id, int32_t x, int32_t y, int32_t cx, int32_t cy);
  void FitCaptions();

  TPrintDialogRequest request_;
  std::array<std::pair<int32_t, TControl*>, 48> items_{};
  int32_t itemCount_ = 0;
  bool hookReady_ = false;
  bool showing_ = false;
};

// The dialog open now (nullptr when none).
TPrintDlgForm* OpenPrintDialog();
// Called by the main window's timer 100 while the dialog may be open.
void UpdatePrintDialogControls();

// Asks for the file that "Print to file" writes; false when cancelled. The default is the
// save dialog; tests install a stand-in (nullptr restores the default).
using TPrintToFileAsker = std::function<bool(std::string& file)>;
void SetPrintToFileAsker(TPrintToFileAsker asker);

// The print dialog of a run: with the PrintTo switch (printer) the PrintTo printer without a
// dialog; otherwise the dialog, retried once without the kept printer when that printer is
// gone. On OK the run record gets the printer, its context (a PDF-file context for "Print to
// file", whose jobs end up in result.OutputFile), device mode and names and the layout
// choices, and the kept device mode and names are replaced. False when cancelled.
bool ShowPrintDialog(TDoc& doc, int32_t envelopePages, TPrintDialogResult& result,
                     const std::optional<std::string>& printToPrinter = std::nullopt, bool confirmAtOnce = false);
// The PrintTo switch's printer: the third command-line argument (empty when there is none,
// which no destination has); nullopt without the switch.
std::optional<std::string> CommandLinePrintToPrinter();
// Forgets the device mode and names kept from the last confirmed dialog.
void ForgetPrintDialogPrinter();

// The jobs of a "Print to file" run: the print layer writes each job's PDF to a private
// temporary file, which the end of the job copies whole over the chosen file through a
// replacement (TAtomicFile): the first job to the chosen name, later jobs of the same run
// (the second pass of two-sided printing, collated copies on a duplex printer) to
// "name (2).pdf" and on, so that no job's pages are lost. A job that fails or is cut short
// leaves no file behind.
class TPrintToFileJobs {
 public:
  explicit TPrintToFileJobs(std::string target);
  ~TPrintToFileJobs();
  // The file the print layer writes (empty when no temporary file could be made).
  const std::string& Spool() const { return spool_; }
  // Copies the finished job over its file; false (with the message shown) on failure.
  bool JobEnded();
  int32_t JobsWritten() const { return written_; }
  // The file job n (from 1) goes to.
  std::string FileOfJob(int32_t n) const;

 private:
  std::string target_;
  std::string spool_;
  int32_t written_ = 0;
};

inline constexpr const char* kPrintToFileFailed = "Cannot write the file \"%s\".";

// The print run's parts on the main window: the dialog and prompts of this area, commands
// through the command manager, the main window disabled while printing. What only the
// shell knows (progress, the snapshot, view settings, focus, selection) comes through the
// optional functions; unset, they do nothing.
class TPrintRunWindowHost : public IPrintRunHost {
 public:
  std::function<void(int32_t maximum, const std::string& text)> OnBeginProgress;
  std::function<void(int32_t position)> OnSetProgress;
  std::function<void()> OnEndProgress;
  std::function<void()> OnTakeSnapshot;
  std::function<void()> OnFreeSnapshot;
  std::function<void()> OnInvalidateUI;
  std::function<void(TDoc&)> OnApplyViewSettings;
  std::function<void(TDoc&)> OnFocusDocument;
  std::function<void(TDoc&, int32_t page)> OnSelectFromPage;
  std::function<void(TDoc&)> OnMoveCaretToEnd;
  // The PrintTo switch's printer (nullopt: the dialog; CommandLinePrintToPrinter) and the
  // NoPrintDialog confirmation while the command line's documents print.
  std::optional<std::string> PrintToPrinter;
  bool ConfirmAtOnce = false;

  bool ShowPrintDialog(TDoc& doc, int32_t envelopePages, TPrintDialogResult& result) override;
  bool ShowTwoSidedPrompt(int32_t step, int32_t sheets) override;
  void ExecuteCommand(int32_t command) override;
  void TakeMainWindowSnapshot() override;
  void FreeMainWindowSnapshot() override;
  void EnableMainWindow(bool enabled) override;
  void BeginProgress(int32_t maximum, const std::string& text) override;
  void SetProgress(int32_t position) override;
  void EndProgress() override;
  void InvalidateUI() override;
  void ApplyViewSettings(TDoc& doc) override;
  void FocusDocument(TDoc& doc) override;
  void SelectFromPage(TDoc& doc, int32_t page) override;
  void MoveCaretToEnd(TDoc& doc) override;

  // The "Print to file" jobs of the run in progress (nullptr otherwise).
  TPrintToFileJobs* FileJobs() const { return fileJobs_.get(); }
  // Ends the run's "Print to file" jobs (after PrintDocument).
  void EndRun();

 private:
  std::unique_ptr<TPrintToFileJobs> fileJobs_;
};

// Command 280: prints the document through the dialog on the host.
void PrintDocumentWithDialog(TDoc& doc, TPrintRunWindowHost& host);

}  // namespace qv
