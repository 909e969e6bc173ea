// "Tabs" edits one tab-stop table (a private copy, interned on OK) and, unless hidden, the
// document's default tab interval; "Tab position" asks for one stop's position. Both show
// lengths in hundredths of the user's measurement unit.
#pragma once

#include <cstdint>
#include <functional>

#include "document/model/TabManager.h"
#include "framework/DialogForms.h"
#include "framework/ListBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"

namespace qv {

// In and out: the default interval (twips), the interned table (-1 none) and a value the
// callers give meaning to, passed through.
struct TTabSettings {
  int32_t DefaultInterval = kDefaultTabInterval;
  int32_t TabTable = -1;
  int32_t Extra = 0;
};

inline constexpr int32_t kNoTabStop = static_cast<int32_t>(0x80000000);
inline constexpr int32_t kMaxTabInterval = 31680;

// ---- Tab position ----
class TEditTabStopForm : public TStdDlgForm {
 public:
  // stop: a packed stop whose position the edit shows, kNoTabStop for an empty edit.
  TEditTabStopForm(TComponent* owner, int32_t stop);
  TUpDownEdit* TabStopUpDnEdt = nullptr;
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
};
// On OK the stop becomes a left stop without leader at the entered position.
bool ExecuteTabPositionDialog(int32_t& stop);

// ---- Tabs ----
class TEditTabsForm : public TStdDlgForm {
 public:
  TEditTabsForm(TComponent* owner, const TTabSettings& settings, bool hideDefault, TTabManager& manager);

  TListBox* TabStopLstBx = nullptr;
  TLabel* DefTabStopLbl = nullptr;
  TUpDownEdit* DefTabStopUpDnEdt = nullptr;
  TRadioButton* AlignBtns[5] = {};   // left, centre, right, decimal, bar
  TRadioButton* LeaderBtns[4] = {};  // none, dots, hyphens, underline
  TButton* AddTabStopBtn = nullptr;
  TButton* EditTabStopBtn = nullptr;
  TButton* DelTabStopBtn = nullptr;

  TTabSettings Settings;
  TTabTable Table;
  bool HideDefault = false;
  // Asks "Tab position" (tests answer it themselves).
  std::function<bool(int32_t& stop)> AskPosition = ExecuteTabPositionDialog;

  // Selects the stop of that index in the list (none when out of range) and shows it.
  void SelectStop(int32_t index);
  void ShowTabStop();
  void TabStopLstBxClick(TControl* sender);
  void ControlChange(TControl* sender);
  void AddTabStopBtnClick(TControl* sender);
  void EditTabStopBtnClick(TControl* sender);
  void DelTabStopBtnClick(TControl* sender);
  // The OK checks: a valid interval (unless hidden); then the interval and the interned table
  // go into Settings.
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;

 private:
  void FillList();
  void SelectPosition(int32_t position);
  TTabManager& manager_;
  bool ready_ = false;
};

// selectedStop: the index of the stop to select, kNoTabStop for the first. On OK the three
// values are written back.
bool ExecuteTabsDialog(TTabSettings& settings, TTabManager& manager, int32_t selectedStop, bool hideDefault);

}  // namespace qv
