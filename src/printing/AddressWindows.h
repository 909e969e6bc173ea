// The windows of the address-book dialogs: the "Address Books" manager, the editor of one book
// (which also chooses addresses), the dialog of one entry with its example address and the
// CSV import dialog with its template area. Each form shows its model (AddressEditor.h) and
// hands every control change to it; TAddressBookWindows runs the forms modally and is what
// the program installs as the address books' views.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/CheckListBoxes.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/Menus.h"
#include "framework/SimpleControls.h"
#include "framework/SpeedButtons.h"
#include "printing/AddressEditor.h"

namespace qv {

class TComboBox;

inline constexpr int32_t kAddressBooksHelpContext = 36500;

// ---- The manager ----

class TManageAddrBookFrm : public TFormEx {
 public:
  TManageAddrBookFrm(TComponent* owner, TAddressBookManager& manager);

  TEdit* FldrEdt = nullptr;
  TButton* ViewBtn = nullptr;
  TListBox* AvailLstBx = nullptr;
  TButton* NewBtn = nullptr;
  TButton* EditBtn = nullptr;
  TButton* DelBtn = nullptr;
  TButton* CloseBtn = nullptr;
  TAddressBookManager& Manager;

  // The controls from the manager.
  void FillControls();
  // The list box's selection into the manager.
  void AvailLstBxClick();
  void ViewFldrBtnClick();
  void NewBtnClick();
  void EditBtnClick();
  void DelBtnClick();
  // The program became active again: the folder is read anew.
  void FormActivate();
};

// ---- The editor ----

class TEditAddrBookFrm : public TStdDlgForm {
 public:
  TEditAddrBookFrm(TComponent* owner, TAddressBookEditor& editor);

  TPanel* BookPanel = nullptr;
  TComboBox* BookCmbBx = nullptr;
  TListBox* AddrLstBx = nullptr;
  TLabel* HintLbl = nullptr;
  TLabel* AddrLbl = nullptr;
  TMemo* AddrMemo = nullptr;
  TButton* NewBtn = nullptr;
  TButton* EditBtn = nullptr;
  TButton* DelBtn = nullptr;
  TSpeedButton* AddBtn = nullptr;
  TPopupMenu* AddPopupMenu = nullptr;
  TMenuItem* FromBookItem = nullptr;
  TMenuItem* FromCsvItem = nullptr;
  TButton* EditMailListBtn = nullptr;
  TAddressBookEditor& Editor;

  void FillControls();
  void BookCmbBxChange();
  void AddrLstBxClick();
  void AddrLstBxDblClick();
  void NewBtnClick();
  void EditBtnClick();
  void DelBtnClick();
  void AddBtnClick();
  void AddPopupMenuItemClick(TMenuItem* item);
  void EditMailListBtnClick();
  // Ctrl+A selects every address.
  void FormKeyDown(uint16_t& key, TShiftState shift);
};

// ---- The entry dialog ----

class TEditAddrForm : public TStdDlgForm {
 public:
  TEditAddrForm(TComponent* owner, TAddressEntryDialog& dialog);

  TPanel* BookPanel = nullptr;
  TComboBox* BookCmbBx = nullptr;
  TEdit* AddrNameEdt = nullptr;
  TMemo* AddrMemo = nullptr;
  TLabel* ExampleLbl = nullptr;
  TLabel* ExampleAddrLbl = nullptr;
  TAddressEntryDialog& Dialog;

  void FillBooks();
  // The texts and the chosen book into the model; OK only when the model accepts them.
  void DlgButtonClick(TControl* sender) override;
  void FormActivate();
};

// ---- The CSV import dialog ----

class TImportCSVForm : public TStdDlgForm {
 public:
  TImportCSVForm(TComponent* owner, TCsvImportDialog& dialog);

  TCheckListBox* ValNameLstBx = nullptr;
  TPaintBox* TemplatePaintBx = nullptr;
  TScrollBar* TemplateScrollBar = nullptr;
  TMemo* SampleMemo = nullptr;
  TCsvImportDialog& Dialog;

  // The boxes of the template area (layout coordinates, not scrolled).
  const std::vector<TCsvBox>& Boxes() const { return boxes_; }
  int32_t BoxHeight() const { return boxHeight_; }
  int32_t ScrollPosition() const;
  // The column being dragged (-1: none) and the target shown.
  int32_t DraggedColumn() const { return dragged_; }
  const TCsvDropTarget& DropTarget() const { return target_; }

  void ValNameLstBxClickCheck();
  // Lays the area out again (scroll bar included) and renews the sample.
  void LayoutTemplate();
  void TemplatePaintBxPaint();
  void TemplatePaintBxMouseDown(int32_t x, int32_t y);
  void TemplatePaintBxDragOver(int32_t x, int32_t y, bool& accept);
  void TemplatePaintBxDragDrop(int32_t x, int32_t y);
  void TemplatePaintBxEndDrag();

 private:
  int32_t TextWidth(const std::string& text);
  std::vector<TCsvBox> boxes_;
  int32_t boxHeight_ = 0;
  int32_t layoutWidth_ = 0;
  int32_t pressed_ = -1;
  int32_t dragged_ = -1;
  TCsvDropTarget target_;
  bool targetShown_ = false;
};

// ---- The views ----

// Runs the forms modally; the file dialogs are the framework's.
class TAddressBookWindows : public IAddressBookViews {
 public:
  void RunManager(TAddressBookManager& manager) override;
  bool RunEditor(TAddressBookEditor& editor) override;
  bool RunEntryDialog(TAddressEntryDialog& dialog) override;
  bool RunCsvDialog(TCsvImportDialog& dialog) override;
  bool ChooseNewBookFile(const std::string& folder, const std::string& proposed, std::string& chosen) override;
  bool ChooseCsvFile(std::string& chosen) override;
  void OpenFolder(const std::string& folder) override;
};

// Installs the windows as the address books' views (once, at start-up).
void InstallAddressBookWindows();
void UninstallAddressBookWindows();

// Command 5100 ("Insert addresses"): with a book present, the addresses chosen from the books
// (several at once); none when there is no book or the choice was cancelled.
std::vector<std::string> ChooseAddressesToInsert();

}  // namespace qv
