// The Customize Toolbars dialog (commands 645 and 646): a stay-on-top window that is not modal,
// over TCustomizeToolbarsModel. While it is open the main window's real toolbars are edited in
// place: the selected toolbar takes drags and shows its red border for resizing, and every
// change is applied at once; OK keeps the changes, Cancel and closing restore the settings.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/DialogForms.h"
#include "shell/ToolbarCustomizing.h"

namespace qv {

class TButton;
class TCheckBox;
class TCheckListBox;
class TComboBox;
class TCommandBar;
class TGroupBox;
class TLabel;
class TRadioButton;
class TTrackBar;
class TUpDownEdit;

class TCustomizeToolbarsForm : public TStdDlgForm, private ICustomizeToolbarsHost {
 public:
  explicit TCustomizeToolbarsForm(TComponent* owner);
  ~TCustomizeToolbarsForm() override;

  TRadioButton* BandBtn = nullptr;
  TRadioButton* ClassicBtn = nullptr;
  TCheckListBox* EnabledListBox = nullptr;
  TCheckBox* CustomizeContextChkBx = nullptr;
  TComboBox* BtnSizeCmbBx = nullptr;
  TCheckBox* CompactChkBx = nullptr;
  TCheckBox* CatNamesChkBx = nullptr;
  TCheckBox* ExtHintsChkBx = nullptr;
  TLabel* RowLbl = nullptr;
  TUpDownEdit* RowEdt = nullptr;
  TTrackBar* BrightnessTrackBar = nullptr;
  TComboBox* ColorCmbBx = nullptr;
  TLabel* InfoLbl2 = nullptr;
  TLabel* InfoLbl3 = nullptr;
  TLabel* InfoLbl4 = nullptr;
  TLabel* InfoLbl5 = nullptr;
  TLabel* CatLbl = nullptr;
  TComboBox* CatCmbBx = nullptr;
  TLabel* CmdLbl = nullptr;
  TCommandBar* Palette = nullptr;
  TButton* DefBtn = nullptr;

  TCustomizeToolbarsModel& Model() { return *model_; }
  // Every control's change goes here (ignored while the dialog refreshes itself).
  void ControlChange(TControl* sender);
  void Refresh();
  // The main window's idle pass while the dialog exists.
  void IdleUpdate();
  // The bars' resize set-up for the selected toolbar (and none for the others).
  void PrepareResizing();
  void DlgButtonClick(TControl* sender) override;
  bool OkPressed() const { return ok_; }
  // F1 over a shown advanced tooltip opens the command's help (the hot-key manager's).
  void KeyDown(uint16_t& key, TShiftState shift) override;
  friend void OpenCustomizeToolbars();

 private:
  void FormClose();
  void ApplyToolbarSettings() override;
  int32_t WidestShownMinWidth() override;
  void BringToolbarIntoView(int32_t toolbar) override;
  void MarkSelectedToolbar();
  void RefreshList();
  void RefreshPalette();
  void ListChange();
  int32_t SelectedToolbar();

  std::unique_ptr<TCustomizeToolbarsModel> model_;
  std::vector<int32_t> lines_;  // the list's toolbars
  bool refreshing_ = false;
  bool ok_ = false;
  uint8_t mainState_ = 0;
};

// The open dialog, nullptr when none.
TCustomizeToolbarsForm* CustomizeToolbarsForm();
// Opens the dialog (or brings the open one to the front).
void OpenCustomizeToolbars();
// Rebuilds the toolbars after a settings change.
void ApplyToolbarSettings();
// The palette bar of the open dialog (nullptr when none): drags from it add commands.
TCommandBar* CustomizePaletteBar();

}  // namespace qv
