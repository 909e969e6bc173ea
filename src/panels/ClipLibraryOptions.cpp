#include "panels/ClipLibraryOptions.h"

#include <memory>

#include "foundation/Links.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "framework/DialogBuild.h"
#include "framework/EditControls.h"
#include "panels/ClipLibrary.h"

namespace qv {

namespace {

int32_t OptionsTextWidth(TControl& control, const std::string& text) {
  TBitmap scratch;
  scratch.ApplySize(1, 1);
  scratch.Canvas().Font().Assign(&control.Font());
  return scratch.Canvas().MeasureTextWidth(text);
}

}  // namespace

TOrganizeClipLibForm::TOrganizeClipLibForm(TComponent* owner, const std::string& folder)
    : TFormEx(owner), Folder(folder.empty() ? ClipLibraryFolderPath() : folder) {
  SetCaption("Clip Library Options");
  SetHelpContext(kClipLibraryOptionsHelpContext);
  SetClientSize(378, 96);

  LocatEdt = PlaceControl<TEdit>(this, this, 8, 24, 282, 21);
  LocatLbl = PlaceLabel(this, this, 8, 8, "Clip Library &Folder:", LocatEdt);
  LocatEdt->SetReadOnly(true);
  LocatEdt->SetColor(clBtnFace);
  LocatEdt->SetCaption(Folder);
  if (OptionsTextWidth(*LocatEdt, Folder) > 282 - 6) {
    LocatEdt->SetHint(Folder);
  }
  ViewBtn = PlaceControl<TButton>(this, this, 296, 23, 74, 23, "&View...");
  ViewBtn->OnClick = [this](TControl*) { ViewBtnClick(); };
  RplcChkBx = PlaceControl<TCheckBox>(this, this, 8, 58, 270, 17, "&Replace clip names As-You-Type");
  RplcChkBx->SetChecked(Options().ClipLib.ReplaceAsYouType);
  RplcChkBx->OnClick = [this](TControl*) { RplcChkBxClick(); };
  CloseBtn = PlaceControl<TButton>(this, this, 296, 65, 74, 23, "Close");
  CloseBtn->SetCancel(true);
  CloseBtn->SetModalResult(mrCancel);
  ready_ = true;
}

void TOrganizeClipLibForm::ViewBtnClick() {
  ForceFolders(Folder);
  ShowFolderInFileManager(Folder);
}

void TOrganizeClipLibForm::RplcChkBxClick() {
  if (ready_) Options().ClipLib.ReplaceAsYouType = RplcChkBx->Checked();
}

void ExecuteClipLibraryOptionsDialog() {
  std::unique_ptr<TOrganizeClipLibForm> form(new TOrganizeClipLibForm(nullptr));
  form->ShowModal();
  form.reset();
  MarkClipLibraryDirty();
}

}  // namespace qv
