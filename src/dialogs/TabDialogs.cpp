/*
 * Edits tab stops in two modal forms: one asks for a single position, the other manages a whole
 * table, calling the first through AskPosition. Stops are kept packed in twips and shown in
 * hundredths of the user's unit. The larger form works on its own table, whose order matches the
 * list box row by row, so a row index is also a table index. Changes to the table are followed by
 * ShowTabStop, which sets the buttons from the selected stop; OK interns the table and stores its
 * number in the settings.
 */
#include "dialogs/TabDialogs.h"

#include <algorithm>
#include <cstdio>

#include "dialogs/DialogParts.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

using namespace dialog_parts;

// The %d is filled with kMaxTabStops when AddTabStopBtnClick refuses another stop.
constexpr const char* kTooManyTabStops = "The Number of Tab Positions in a Tab Table cannot exceed %d.";


// A length edit in the user's unit for 15 .. 31680 twips.
TUpDownEdit* PlaceTabLengthEdit(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t width) {
  TUpDownEdit* edit = PlaceLengthEdit(owner, parent, left, top, width);
  // The limits must be in the same unit as the edit's value. With inches, 31680 twips / 1440 = 22
  // inches, which is held as 2200.
  edit->Min = TwipsToUnit100(kMinTabPosition, UserUnit());
  edit->Max = TwipsToUnit100(kMaxTabInterval, UserUnit());
  return edit;
}

// The way back to twips is coarse: a hundredth of an inch is 14.4 twips. A position can therefore
// change slightly on its way through the edit, and the callers bound the result.
int32_t EditTwips(TValidationEdit* edit) { return Unit100ToTwips(edit->Value(), UserUnit()); }

}  // namespace

// ---- Tab position ----

TEditTabStopForm::TEditTabStopForm(TComponent* owner, int32_t stop) : TStdDlgForm(owner) {
  SetCaption("Tab position");
  SetClientSize(199, 80);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  TabStopUpDnEdt = PlaceTabLengthEdit(this, this, 100, 10, 80);
  PlaceLabel(this, this, 8, 13, "&Tab position:", TabStopUpDnEdt);
  if (stop == kNoTabStop) {
    TabStopUpDnEdt->SetEmpty(true);
  } else {
    // With the range check off, a stored position outside the limits still shows; it is back on
    // before the user types.
    TabStopUpDnEdt->CheckRange = false;
    TabStopUpDnEdt->SetValue(TwipsToUnit100(TabStopPosition(static_cast<uint32_t>(stop)), UserUnit()));
    TabStopUpDnEdt->CheckRange = true;
  }
  SetActiveControl(TabStopUpDnEdt);
}

bool TEditTabStopForm::CanClose() {
  if (TabStopUpDnEdt->Empty() || !TabStopUpDnEdt->IsValid()) {
    TabStopUpDnEdt->ReportInvalid();
    return false;
  }
  return true;
}

// Just OK is validated, so Cancel works with an empty or invalid edit.
void TEditTabStopForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteTabPositionDialog(int32_t& stop) {
  TEditTabStopForm form(nullptr, stop);
  if (form.ShowModal() != mrOk) return false;
  form.TabStopUpDnEdt->ReadValue();
  // Rounding can fall below the minimum: 15 twips are about 1 hundredth of an inch, and 1
  // hundredth is only 14.4 twips.
  const int32_t position = std::max(kMinTabPosition, EditTwips(form.TabStopUpDnEdt));
  // Alignment and leader are reset here. A caller that wants to keep them must take just the
  // position, as EditTabStopBtnClick does.
  stop = static_cast<int32_t>(PackTabStop(position, tkLeft, 0));
  return true;
}

// ---- Tabs ----

TEditTabsForm::TEditTabsForm(TComponent* owner, const TTabSettings& settings, bool hideDefault, TTabManager& manager)
    : TStdDlgForm(owner), Settings(settings), HideDefault(hideDefault), manager_(manager) {
  SetCaption("Tabs");
  SetHelpContext(11000);
  SetClientSize(370, 247);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();

  TabStopLstBx = PlaceControl<TListBox>(this, this, 8, 24, 120, 120);
  PlaceLabel(this, this, 8, 8, "&Tab positions:", TabStopLstBx);
  TabStopLstBx->OnClick = [this](TControl* s) { TabStopLstBxClick(s); };
  TabStopLstBx->OnDblClick = [this](TControl* s) { EditTabStopBtnClick(s); };

  DefTabStopUpDnEdt = PlaceTabLengthEdit(this, this, 8, 172, 100);
  DefTabStopLbl = PlaceLabel(this, this, 8, 154, "Default tab &positions:", DefTabStopUpDnEdt);
  DefTabStopUpDnEdt->CheckRange = false;  // a stored interval out of range still shows
  DefTabStopUpDnEdt->SetValue(TwipsToUnit100(Settings.DefaultInterval, UserUnit()));
  DefTabStopUpDnEdt->CheckRange = true;
  // The edit is hidden, not left out, because FillList needs its ValueToText to format the
  // positions.
  if (HideDefault) {
    DefTabStopLbl->SetVisible(false);
    DefTabStopUpDnEdt->SetVisible(false);
  }

  auto* alignBox = PlaceControl<TGroupBox>(this, this, 140, 8, 100, 118, "Alignment");
  static const char* const kAlignTexts[5] = {"&left", "&center", "&right", "d&ecimal", "&bar"};
  for (int32_t i = 0; i < 5; ++i) {
    // The array index doubles as the stop's Kind, so the captions must keep this order; the leader
    // buttons below do the same for Leader.
    AlignBtns[i] = PlaceControl<TRadioButton>(this, alignBox, 8, 18 + i * 19, 84, 17, kAlignTexts[i]);
    AlignBtns[i]->OnClick = [this](TControl* s) { ControlChange(s); };
  }
  auto* leaderBox = PlaceControl<TGroupBox>(this, this, 248, 8, 114, 99, "Leader");
  static const char* const kLeaderTexts[4] = {"&1 none", "&2 ..........", "&3 ----------", "&4 _____"};
  for (int32_t i = 0; i < 4; ++i) {
    LeaderBtns[i] = PlaceControl<TRadioButton>(this, leaderBox, 8, 18 + i * 19, 98, 17, kLeaderTexts[i]);
    LeaderBtns[i]->OnClick = [this](TControl* s) { ControlChange(s); };
  }
  AddTabStopBtn = PlaceControl<TButton>(this, this, 140, 140, 70, 25, "&Add...");
  EditTabStopBtn = PlaceControl<TButton>(this, this, 216, 140, 70, 25, "&Modify...");
  DelTabStopBtn = PlaceControl<TButton>(this, this, 292, 140, 70, 25, "&Delete");
  AddTabStopBtn->OnClick = [this](TControl* s) { AddTabStopBtnClick(s); };
  EditTabStopBtn->OnClick = [this](TControl* s) { EditTabStopBtnClick(s); };
  DelTabStopBtn->OnClick = [this](TControl* s) { DelTabStopBtnClick(s); };

  // The stored table is copied, so edits do not touch it. Without a table, or when the manager
  // knows none of that number, the form starts with an empty one.
  if (Settings.TabTable != -1)
    if (const TTabTable* stored = manager_.Table(Settings.TabTable)) Table.AssignFrom(*stored);
  FillList();
  // For an empty table index 0 is out of range, so nothing gets selected and ShowTabStop disables
  // the buttons that need a stop.
  SelectStop(0);
  SetActiveControl(TabStopLstBx);
}

void TEditTabsForm::FillList() {
  TStrings& items = *TabStopLstBx->Items();
  items.Clear();
  for (int32_t i = 0; i < Table.Count(); ++i)
    items.Add(DefTabStopUpDnEdt->ValueToText(TwipsToUnit100(TabStopPosition(Table[i]), UserUnit())));
}

void TEditTabsForm::SelectStop(int32_t index) {
  TabStopLstBx->SetItemIndex(index >= 0 && index < Table.Count() ? index : -1);
  ShowTabStop();
}

// Looked up by position because sorting can move a stop to another index.
void TEditTabsForm::SelectPosition(int32_t position) { SelectStop(Table.IndexOfPosition(position)); }

void TEditTabsForm::ShowTabStop() {
  // Checking a button from code can raise its click event; while the flag is off, ControlChange
  // does not write half-updated buttons back into the stop.
  ready_ = false;
  const bool any = Table.Count() > 0;
  const int32_t index = TabStopLstBx->GetItemIndex();
  const bool selected = any && index >= 0 && index < Table.Count();
  const TTabStop stop = selected ? UnpackTabStop(Table[index]) : TTabStop{0, tkLeft, 0};
  const bool bar = selected && stop.Kind == tkBar;
  for (int32_t i = 0; i < 5; ++i) {
    AlignBtns[i]->SetEnabled(any);
    // The others are cleared first and the right one is checked afterwards. A Kind above 4 is
    // shown as bar, a Leader above 3 as underline.
    if (!selected || std::min<int32_t>(stop.Kind, 4) != i) AlignBtns[i]->SetChecked(false);
  }
  for (int32_t i = 0; i < 4; ++i) {
    // A bar stop shows no leader: the group is disabled and cleared.
    LeaderBtns[i]->SetEnabled(any && !bar);
    if (!selected || bar || std::min<int32_t>(stop.Leader, 3) != i) LeaderBtns[i]->SetChecked(false);
  }
  if (selected) {
    AlignBtns[std::min<int32_t>(stop.Kind, 4)]->SetChecked(true);
    if (!bar) LeaderBtns[std::min<int32_t>(stop.Leader, 3)]->SetChecked(true);
  }
  // These depend on the table having stops, not on a selection, so their handlers test the index
  // again.
  EditTabStopBtn->SetEnabled(any);
  DelTabStopBtn->SetEnabled(any);
  ready_ = true;
}

void TEditTabsForm::TabStopLstBxClick(TControl*) { ShowTabStop(); }

// Rebuilds the selected stop from the radio buttons and writes it into the table.
void TEditTabsForm::ControlChange(TControl*) {
  if (!ready_) return;
  const int32_t index = TabStopLstBx->GetItemIndex();
  if (index < 0 || index >= Table.Count()) return;
  TTabStop stop = UnpackTabStop(Table[index]);
  // Tests the old kind. While a stop is a bar, its leader buttons are cleared and reading them
  // would give 3, so the leader it was unpacked with is kept.
  if (stop.Kind != tkBar) {
    stop.Leader = 3;
    for (int32_t i = 0; i < 3; ++i)
      if (LeaderBtns[i]->Checked()) stop.Leader = i;
  }
  // Bar is the fallback when none of the first four buttons is checked.
  stop.Kind = tkBar;
  for (int32_t i = 0; i < 4; ++i)
    if (AlignBtns[i]->Checked()) stop.Kind = i;
  // Same position, so the stop keeps its place in the sorted table.
  std::vector<uint32_t> stops = Table.Stops();
  stops[static_cast<size_t>(index)] = PackTabStop(stop.Position, stop.Kind, stop.Leader);
  Table.Clear();
  for (uint32_t s : stops) Table.Add(s);
  // Shown again because a change to or from bar also changes the state of the leader group.
  ShowTabStop();
}

void TEditTabsForm::AddTabStopBtnClick(TControl*) {
  // Tested before asking, so the user does not enter a position that would then be refused.
  if (Table.Count() >= kMaxTabStops) {
    char text[128];
    std::snprintf(text, sizeof text, kTooManyTabStops, static_cast<int>(kMaxTabStops));
    ShowInformation(text);
    return;
  }
  int32_t stop = kNoTabStop;
  if (!AskPosition(stop)) return;
  const int32_t position = TabStopPosition(static_cast<uint32_t>(stop));
  // An existing stop at that position keeps its alignment and leader and is merely selected.
  if (!Table.HasPosition(position)) {
    Table.Add(PackTabStop(position, tkLeft, 0));
    Table.Sort();
    FillList();
  }
  SelectPosition(position);
}

void TEditTabsForm::EditTabStopBtnClick(TControl*) {
  const int32_t index = TabStopLstBx->GetItemIndex();
  if (index < 0 || index >= Table.Count()) return;
  // Unpacked before Remove, after which the index may name a different stop.
  const TTabStop old = UnpackTabStop(Table[index]);
  int32_t stop = static_cast<int32_t>(Table[index]);
  if (!AskPosition(stop)) return;
  const int32_t position = TabStopPosition(static_cast<uint32_t>(stop));
  Table.Remove(old.Position);
  // A stop already at the new position takes the modified one in.
  if (!Table.HasPosition(position)) {
    // AskPosition may return a plain left stop, so kind and leader come from the old one: a right
    // stop moved from 720 to 1440 stays a right stop.
    Table.Add(PackTabStop(position, old.Kind, old.Leader));
    Table.Sort();
  }
  FillList();
  SelectPosition(position);
}

void TEditTabsForm::DelTabStopBtnClick(TControl*) {
  const int32_t index = TabStopLstBx->GetItemIndex();
  if (index < 0 || index >= Table.Count()) return;
  Table.Remove(TabStopPosition(Table[index]));
  FillList();
  // Selects the first remaining stop, or none once the table is empty.
  SelectStop(0);
}

bool TEditTabsForm::CanClose() {
  // A hidden interval is neither checked nor changed, so the value passed in goes back to the
  // caller.
  if (!HideDefault) {
    if (DefTabStopUpDnEdt->Empty() || !DefTabStopUpDnEdt->IsValid()) {
      DefTabStopUpDnEdt->ReportInvalid();
      return false;
    }
    DefTabStopUpDnEdt->ReadValue();
    // Bounded again after the conversion to twips, for the same rounding as in
    // ExecuteTabPositionDialog.
    Settings.DefaultInterval = std::clamp(EditTwips(DefTabStopUpDnEdt), kMinTabPosition, kMaxTabInterval);
  }
  // Interned after the checks, so a refused OK adds nothing to the manager.
  Settings.TabTable = manager_.Intern(Table);
  return true;
}

void TEditTabsForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteTabsDialog(TTabSettings& settings, TTabManager& manager, int32_t selectedStop, bool hideDefault) {
  TEditTabsForm form(nullptr, settings, hideDefault, manager);
  // Replaces the constructor's choice of the first stop; an index out of range leaves none
  // selected.
  if (selectedStop != kNoTabStop) form.SelectStop(selectedStop);
  if (form.ShowModal() != mrOk) return false;
  // The form never changes Extra, so the caller's own value stands.
  settings.DefaultInterval = form.Settings.DefaultInterval;
  settings.TabTable = form.Settings.TabTable;
  return true;
}

}  // namespace qv
