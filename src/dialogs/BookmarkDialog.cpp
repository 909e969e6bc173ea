#include "dialogs/BookmarkDialog.h"

#include "dialogs/DialogParts.h"
#include "document/model/DocObject.h"
#include "document/structure/FieldIndex.h"
#include "foundation/ICommandManager.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "framework/DialogBuild.h"
#include "generated/CommandIds.h"
#include "platform/keyboard/VirtualKeys.h"

#include <algorithm>

namespace qv {

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && SameTextNoCase(text.substr(0, prefix.size()), prefix);
}

// The document's field index marks its lists for rebuilding (flag 91).
constexpr int32_t kFieldIndexDirtyFlag = 91;

}  // namespace

TBookmarkForm::TBookmarkForm(TComponent* owner, TDoc& doc, const std::string& name) : TStdDlgForm(owner), Doc(doc) {
  SetCaption("Bookmarks");
  SetClientSize(307, 196);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  NameEdt = PlaceControl<TEdit>(this, this, 8, 24, 180, 21);
  NameEdt->SetMaxLength(40);
  PlaceLabel(this, this, 8, 6, "Bookmark &name:", NameEdt);
  NameLstBx = PlaceControl<TListBox>(this, this, 8, 48, 180, 108);
  NameLstBx->SetIntegralHeight(true);
  PlaceControl<TLabel>(this, this, 200, 24, 100, 15, "Sort by:");
  SortByNameRadBtn = PlaceControl<TRadioButton>(this, this, 200, 44, 100, 17, "Na&me");
  SortByLocatRadBtn = PlaceControl<TRadioButton>(this, this, 200, 66, 100, 17, "&Location");
  (Options().Internal.BkmkSort == 0 ? SortByNameRadBtn : SortByLocatRadBtn)->SetChecked(true);
  FillList(name);
  NameEdt->SetCaption(NameLstBx->GetItemIndex() >= 0 ? NameLstBx->Items()->Get(NameLstBx->GetItemIndex()) : name);
  NameEdt->OnChange = [this](TControl*) { NameEdtChange(); };
  NameEdt->OnKeyDown = [this](TControl*, uint16_t& key, TShiftState) {
    if (key == VK_UP || key == VK_DOWN) {
      MoveHighlight(key == VK_UP ? -1 : 1);
      key = 0;
    }
  };
  NameLstBx->OnClick = [this](TControl*) { NameLstBxClick(); };
  NameLstBx->OnDblClick = [this](TControl*) {
    NameLstBxClick();
    if (CanClose()) SetModalResult(mrOk);
  };
  SortByNameRadBtn->OnClick = [this](TControl*) { SortClick(true); };
  SortByLocatRadBtn->OnClick = [this](TControl*) { SortClick(false); };
  SetActiveControl(NameEdt);
}

void TBookmarkForm::FillList(const std::string& name) {
  UpdateFieldIndex(Doc);
  const TStringList& names = Options().Internal.BkmkSort == 0 ? Doc.SortedBookmarkNames : Doc.BookmarkNames;
  TStrings& items = *NameLstBx->Items();
  items.Clear();
  int32_t found = -1;
  for (int32_t i = 0; i < names.GetCount(); ++i) {
    items.Add(names.Get(i));
    if (found < 0 && names.Get(i) == name) found = i;
  }
  NameLstBx->SetItemIndex(items.GetCount() == 0 ? -1 : std::max(found, 0));
  if (TDlgButton* ok = DlgButtons()->Button(dbOK)) ok->SetEnabled(items.GetCount() > 0);
}

void TBookmarkForm::NameEdtChange() {
  const std::string text = NameEdt->GetCaption();
  if (text.empty()) return;
  TStrings& items = *NameLstBx->Items();
  for (int32_t i = 0; i < items.GetCount(); ++i)
    if (StartsWithNoCase(items.Get(i), text)) {
      NameLstBx->SetTopIndex(i);
      return;
    }
}

void TBookmarkForm::MoveHighlight(int32_t delta) {
  const int32_t count = NameLstBx->Items()->GetCount();
  if (count == 0) return;
  const int32_t index = std::clamp(NameLstBx->GetItemIndex() + delta, 0, count - 1);
  NameLstBx->SetItemIndex(index);
  NameEdt->SetCaption(NameLstBx->Items()->Get(index));
}

void TBookmarkForm::NameLstBxClick() {
  const int32_t index = NameLstBx->GetItemIndex();
  if (index >= 0) NameEdt->SetCaption(NameLstBx->Items()->Get(index));
}

void TBookmarkForm::SortClick(bool byName) {
  const int32_t index = NameLstBx->GetItemIndex();
  const std::string highlighted = index >= 0 ? NameLstBx->Items()->Get(index) : std::string();
  CommandManager().ExecuteCommand(byName ? cmd::SortBookmarksByName : cmd::SortBookmarksByLocation);
  // The command's own answer when it runs; the option itself without a command manager.
  Options().Internal.BkmkSort = byName ? 0 : 1;
  Doc.SetFlag(kFieldIndexDirtyFlag, true);
  FillList(highlighted);
  NameEdtChange();
}

bool TBookmarkForm::CanClose() {
  const std::string text = NameEdt->GetCaption();
  const auto refuse = [this](const std::string& message) {
    ShowInformation(message);
    SetActiveControl(NameEdt);
    return false;
  };
  if (text.empty()) return refuse(kBookmarkNameMissing);
  if (NameLstBx->Items()->IndexOf(text) < 0) return refuse(FormatText(kBookmarkNotFound, {text}));
  ChosenName = text;
  return true;
}

void TBookmarkForm::DlgButtonClick(TControl* sender) {
  if (dialog_parts::OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ShowBookmarkDialog(TDoc& doc, std::string& name) {
  TBookmarkForm form(nullptr, doc, name);
  if (form.ShowModal() != mrOk) return false;
  name = form.ChosenName;
  return true;
}

}  // namespace qv
