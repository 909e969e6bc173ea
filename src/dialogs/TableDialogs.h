// The table commands' small dialogs: Insert Table (which also converts selected text into a
// table), Split Cells, Insert Cells, Delete Cells and Convert Table to Text. Each form is
// given the values its command presets and hands back what the user chose; the command
// remembers the choice and runs the table edit. The rules that read the document (the cell
// separator of selected text, the proposed size, the row limit of a split) are plain
// functions, tested without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/Menus.h"
#include "framework/NumberEdits.h"
#include "framework/SimpleControls.h"
#include "framework/SpeedButtons.h"
#include "framework/StandardControls.h"

namespace qv {

class TDoc;

inline constexpr int32_t kTableSepParagraphs = 2, kTableSepTab = 9, kTableSepComma = 44;
inline constexpr int32_t kMaxRowCells = 63;
inline constexpr int32_t kMaxInsertRows = 16384;

inline constexpr const char* kSpecifySeparatorText = "Please specify character to separate cells.";
inline constexpr const char* kSplitTooManyColumnsText =
    "This operation would exceed the maximum number of columns in a table row.";
inline constexpr const char* kRestoreDefaultTableQuestion =
    "Do you want to revert to the built-in default properties for new tables?";

// The default-table document ("Default Table.rtf") is closed when it is open; the shell
// installs it (nothing is closed without one). Restore and "Default..." call it before they
// delete the file.
void SetCloseDefaultTableHook(std::function<void()> hook);
void CloseDefaultTableDocument();

// ---- Text into a table ----

// The selected part of each selected paragraph (its position codes without the paragraph's
// mark), from the first range's start to the last range's end; a selection that ends at the
// start of a paragraph leaves that paragraph out. Empty without a selection.
std::vector<std::string> SelectedParagraphCodes(const TDoc& doc);
// How often the separator occurs in the codes: a hyphen also counts non-breaking hyphens and
// em and en dashes.
int32_t CountTableSeparators(const std::string& codes, int32_t separator);
// Tab, comma, then hyphen: the first that occurs the same number of times (at least once) in
// every paragraph; paragraph marks (2) when none does.
int32_t DetectTextTableSeparator(const std::vector<std::string>& pars);
// The proposed size for a separator. Unless the columns were typed (columnsTyped), columns
// are 1 for paragraph marks, else the fewest separators of a paragraph plus 1 (at most 63),
// and rows the paragraphs; typed columns keep their value and, with paragraph marks, the
// rows become the paragraphs divided by the columns, rounded up.
void ProposeTextTableSize(const std::vector<std::string>& pars, int32_t separator, bool columnsTyped,
                          int32_t& columns, int32_t& rows);

// The separator code of an "Other" text: its first character, paragraph marks (2) for an
// empty text or a control character, or controlAs for a control character when given.
int32_t OtherSeparatorCode(const std::string& text, int32_t controlAs = kTableSepParagraphs);
// The text an "Other" edit shows for a separator code.
std::string SeparatorCodeText(int32_t code);

// What Insert Table is given and answers.
struct TInsTableValues {
  bool ConvertMode = false;
  int32_t Columns = 5;
  int32_t Rows = 5;
  int32_t Separator = kTableSepParagraphs;
  bool DefaultPropertiesEnabled = true;
  bool RestoreEnabled = false;
  bool EditDefaultChosen = false;
};

class TInsTableForm : public TStdDlgForm {
 public:
  // doc: the document whose selection is converted (convert mode); may be nullptr for insert.
  TInsTableForm(TComponent* owner, TDoc* doc, const TInsTableValues& values);

  TPanel* SeparatePanel = nullptr;
  TRadioButton* ParRadBtn = nullptr;
  TRadioButton* TabRadBtn = nullptr;
  TRadioButton* CommaRadBtn = nullptr;
  TRadioButton* OtherRadBtn = nullptr;
  TEdit* OtherEdt = nullptr;
  TPanel* SizePanel = nullptr;
  TUpDownEdit* ColEdt = nullptr;
  TUpDownEdit* RowEdt = nullptr;
  TSpeedButton* DefBtn = nullptr;
  TPopupMenu* DefPopupMenu = nullptr;
  TMenuItem* DefMenuItem1 = nullptr;  // "Edit"
  TMenuItem* DefMenuItem2 = nullptr;  // "Restore"
  TInsTableValues Values;

  // Radio buttons, the other character and the columns box (convert mode).
  void ControlChange(TControl* sender);
  // The separator the controls name (for OK: 9, 44, the other character or 2).
  int32_t ChosenSeparator() const;
  void DefBtnClick(TControl* sender);
  // The menu's enabling (Restore only while the file exists).
  void DefPopupMenuPopup();
  void DefMenuItem1Click();
  void DefMenuItem2Click();
  // The OK checks; on success Values holds the answer.
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;

 private:
  std::vector<std::string> pars_;
  bool detected_ = false;
  bool filling_ = false;
};
// True on OK; values are updated. EditDefaultChosen is set when "Edit" closed the dialog.
bool ExecuteInsertTableDialog(TDoc* doc, TInsTableValues& values);

// ---- Split Cells ----

// For each table row that holds selected cells: its cell count and how many of them are
// selected (the caret's cell without a selection).
struct TSplitRowCells {
  int32_t Cells = 0;
  int32_t Selected = 0;
};
std::vector<TSplitRowCells> RowsWithSelectedCells(TDoc& doc);
// Splitting every selected cell into columns keeps each row below 64 cells.
bool SplitKeepsRowLimit(const std::vector<TSplitRowCells>& rows, int32_t columns);

class TSplitCellsForm : public TStdDlgForm {
 public:
  TSplitCellsForm(TComponent* owner, TDoc* doc, int32_t columns, int32_t rows, int32_t maximum);
  TUpDownEdit* ColEdt = nullptr;
  TUpDownEdit* RowEdt = nullptr;
  std::vector<TSplitRowCells> Rows;
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
};
bool ExecuteSplitCellsDialog(TDoc* doc, int32_t& columns, int32_t& rows, int32_t maximum);

// ---- Insert Cells and Delete Cells ----

class TInsCellsForm : public TStdDlgForm {
 public:
  TInsCellsForm(TComponent* owner, bool down);
  TRadioButton* RightRadBtn = nullptr;
  TRadioButton* DnRadBtn = nullptr;
};
bool ExecuteInsertCellsDialog(bool& down);

class TDelCellsForm : public TStdDlgForm {
 public:
  TDelCellsForm(TComponent* owner, bool left);
  TRadioButton* LeftRadBtn = nullptr;
  TRadioButton* UpRadBtn = nullptr;
};
bool ExecuteDeleteCellsDialog(bool& left);

// ---- Convert Table to Text ----

class TTableToTextForm : public TStdDlgForm {
 public:
  TTableToTextForm(TComponent* owner, int32_t separator);
  TRadioButton* ParRadBtn = nullptr;
  TRadioButton* TabRadBtn = nullptr;
  TRadioButton* CommaRadBtn = nullptr;
  TRadioButton* OtherRadBtn = nullptr;
  TEdit* Edt = nullptr;
  void RadBtnClick(TControl* sender);
  // 2, 9, 44 or the other character (a control character counts as tab).
  int32_t ChosenSeparator() const;
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
};
bool ExecuteTableToTextDialog(int32_t& separator);

}  // namespace qv
