#include "dialogs/KeyLayoutDialog.h"

#include "document/model/Languages.h"
#include "framework/DialogBuild.h"

namespace qv {

TChooseKeyLayoutForm::TChooseKeyLayoutForm(TComponent* owner, const TLayoutManager& layouts, int32_t source,
                                           int32_t target)
    : TStdDlgForm(owner), layouts_(layouts) {
  SetCaption("Convert Between Keyboard Layouts");
  SetClientSize(300, 300);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  SourceLstBx = PlaceControl<TListBox>(this, this, 8, 24, 284, 100);
  PlaceLabel(this, this, 8, 6, "Keyboard layout &wrongly used to type text:", SourceLstBx);
  TargetLstBx = PlaceControl<TListBox>(this, this, 8, 150, 284, 100);
  PlaceLabel(this, this, 8, 132, "Keyboard layout to be u&sed to type text:", TargetLstBx);
  for (int32_t i = 0; i < layouts.Count(); ++i) {
    SourceLstBx->Items()->Add(layouts.Layout(i).LanguageName);
    TargetLstBx->Items()->Add(layouts.Layout(i).LanguageName);
  }
  auto valid = [&](int32_t index) { return index >= 0 && index < layouts.Count() ? index : -1; };
  Source = valid(source);
  Target = valid(target);
  ShowChoices();
  SourceLstBx->OnClick = [this](TControl* s) { SourceLstBxClick(s); };
  TargetLstBx->OnClick = [this](TControl* s) { TargetLstBxClick(s); };
  // A double click answers as OK would.
  for (TListBox* box : {SourceLstBx, TargetLstBx})
    box->OnDblClick = [this, box](TControl*) {
      if (box->GetItemIndex() >= 0) DlgButtonClick(box);
    };
  SetActiveControl(SourceLstBx);
}

int32_t TChooseKeyLayoutForm::OtherThan(int32_t index) const {
  for (int32_t i = 0; i < layouts_.Count(); ++i)
    if (i != index) return i;
  return -1;
}

void TChooseKeyLayoutForm::ShowChoices() {
  showing_ = true;
  SourceLstBx->SetItemIndex(Source);
  TargetLstBx->SetItemIndex(Target);
  showing_ = false;
}

void TChooseKeyLayoutForm::SourceLstBxClick(TControl*) {
  if (showing_) return;
  Source = SourceLstBx->GetItemIndex();
  if (Source >= 0 && Source == Target) Target = OtherThan(Source);
  ShowChoices();
}

void TChooseKeyLayoutForm::TargetLstBxClick(TControl*) {
  if (showing_) return;
  Target = TargetLstBx->GetItemIndex();
  if (Target >= 0 && Target == Source) Source = OtherThan(Target);
  ShowChoices();
}

bool ChooseKeyboardLayouts(int32_t& source, int32_t& target) {
  TLayoutManager* layouts = LayoutManager();
  if (!layouts) return false;
  TChooseKeyLayoutForm form(nullptr, *layouts, source, target);
  if (form.ShowModal() != mrOk || form.Source < 0 || form.Target < 0 || form.Source == form.Target) return false;
  source = form.Source;
  target = form.Target;
  return true;
}

}  // namespace qv
