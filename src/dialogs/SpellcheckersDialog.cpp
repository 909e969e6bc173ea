#include "dialogs/SpellcheckersDialog.h"

#include <algorithm>

#include "dialogs/DialogParts.h"
#include "document/model/Languages.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "framework/CaptionFit.h"
#include "framework/CommonDialogs.h"
#include "framework/DialogBuild.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"
#include "proofing/SpellcheckerChanges.h"

namespace qv {

namespace {

std::string SdFileNameOnly(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SdFillIfChanged(TListBox* box, const std::vector<std::string>& texts) {
  bool same = box->Items()->GetCount() == static_cast<int32_t>(texts.size());
  for (int32_t i = 0; same && i < static_cast<int32_t>(texts.size()); ++i)
    same = box->Items()->Get(i) == texts[static_cast<size_t>(i)];
  if (same) return;
  TStringList list;
  for (const std::string& text : texts) list.Add(text);
  box->SetItems(&list);
}

}  // namespace

std::string SpellcheckerListName(const TSpellchecker& package) {
  const std::string name = LangManager().LanguageName(static_cast<int32_t>(package.Language()));
  if (!name.empty() && name[0] != '<') return name;
  std::string file = SdFileNameOnly(package.PackagePath());
  const size_t dot = file.find_last_of('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

TSpellcheckEditForm::TSpellcheckEditForm(TComponent* owner, TSpellcheckManager& manager)
    : TStdDlgForm(owner), manager_(manager) {
  SetCaption("Spellcheckers & Dictionaries");
  SetHelpContext(30000);
  SetClientSize(420, 300);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  SpellLstBx = PlaceControl<TListBox>(this, this, 8, 24, 310, 80);
  PlaceLabel(this, this, 8, 8, "&Spellcheckers:", SpellLstBx);
  SpellLstBx->OnClick = [this](TControl* s) { SpellLstBxClick(s); };
  UninstallBtn = PlaceControl<TButton>(this, this, 326, 24, 86, 23, "Uninstall");
  UninstallBtn->OnClick = [this](TControl* s) { UninstallBtnClick(s); };
  UserLstBx = PlaceControl<TListBox>(this, this, 8, 128, 310, 80);
  PlaceLabel(this, this, 8, 112, "&User dictionaries:", UserLstBx);
  UserLstBx->OnClick = [this](TControl* s) { UserLstBxClick(s); };
  AddBtn = PlaceControl<TButton>(this, this, 326, 128, 86, 23, "Add...");
  AddBtn->OnClick = [this](TControl* s) { AddBtnClick(s); };
  RemoveBtn = PlaceControl<TButton>(this, this, 326, 154, 86, 23, "Remove");
  RemoveBtn->OnClick = [this](TControl* s) { RemoveBtnClick(s); };
  NewBtn = PlaceControl<TButton>(this, this, 326, 180, 86, 23, "New...");
  NewBtn->OnClick = [this](TControl* s) { NewBtnClick(s); };
  EditBtn = PlaceControl<TButton>(this, this, 326, 206, 86, 23, "Edit...");
  EditBtn->OnClick = [this](TControl* s) { EditBtnClick(s); };
  MainLstBx = PlaceControl<TListBox>(this, this, 8, 232, 310, 40);
  PlaceLabel(this, this, 8, 216, "&Main dictionaries:", MainLstBx);
  MainLstBx->SetEnabled(false);
  // The form holds its lists above the button row.
  FitCaptions(*this);
  RefreshPackages();
}

TSpellchecker* TSpellcheckEditForm::Package() const {
  if (SelectedPackage < 0 || SelectedPackage >= static_cast<int32_t>(manager_.Packages.size())) return nullptr;
  return manager_.Packages[static_cast<size_t>(SelectedPackage)].get();
}

void TSpellcheckEditForm::RefreshPackages() {
  std::vector<std::string> names;
  for (const auto& package : manager_.Packages) {
    if (!package->IsRead()) package->LoadPackage();
    names.push_back(SpellcheckerListName(*package));
  }
  SdFillIfChanged(SpellLstBx, names);
  if (SelectedPackage >= static_cast<int32_t>(names.size())) SelectedPackage = 0;
  if (TSpellchecker* package = Package()) {
    if (!package->IsInitialized()) package->Initialize();
    SpellLstBx->SetItemIndex(SelectedPackage);
  }
  UninstallBtn->SetEnabled(Package() != nullptr);
  SelectedDictionary = 0;
  RefreshDictionaries();
}

void TSpellcheckEditForm::RefreshDictionaries() {
  TSpellchecker* package = Package();
  std::vector<std::string> fixed, user;
  if (package) {
    for (int32_t i = 0; i < package->FixedLexicons.GetCount(); ++i)
      fixed.push_back(SdFileNameOnly(package->FixedLexicons.Strings(i)));
    for (int32_t i = 0; i < package->EditableLexicons.GetCount(); ++i)
      user.push_back(SdFileNameOnly(package->EditableLexicons.Strings(i)));
  }
  SdFillIfChanged(MainLstBx, fixed);
  SdFillIfChanged(UserLstBx, user);
  SelectedDictionary = std::clamp(SelectedDictionary, 0, std::max(0, static_cast<int32_t>(user.size()) - 1));
  UserLstBx->SetItemIndex(user.empty() ? -1 : SelectedDictionary);
  UserLstBx->SetEnabled(package != nullptr);
  const bool adding = package && package->IsInitialized();
  AddBtn->SetEnabled(adding);
  NewBtn->SetEnabled(adding);
  RemoveBtn->SetEnabled(adding && !user.empty());
  EditBtn->SetEnabled(adding && !user.empty());
}

void TSpellcheckEditForm::SpellLstBxClick(TControl*) {
  if (manager_.Packages.empty()) return;
  SelectedPackage = std::max(0, SpellLstBx->GetItemIndex());
  RefreshPackages();
}

void TSpellcheckEditForm::UserLstBxClick(TControl*) { SelectedDictionary = std::max(0, UserLstBx->GetItemIndex()); }

void TSpellcheckEditForm::UninstallBtnClick(TControl*) {
  TSpellchecker* package = Package();
  if (!package) return;
  const std::string question =
      FormatText(kUninstallSpellcheckerQuestion, {LangManager().LanguageName(static_cast<int32_t>(package->Language()))});
  if (ShowMessageBox(question, mkConfirmation, kButtonsYesNo) != mrYes) return;
  UninstallSpellchecker(manager_, SelectedPackage);
  SelectedPackage = 0;
  RefreshPackages();
}

bool TSpellcheckEditForm::AddDictionaryFile(const std::string& path, bool create) {
  TSpellchecker* package = Package();
  if (!package) return false;
  if (!IsInsideSpellcheckFolder(manager_.SpellcheckFolder(), path)) {
    ShowInformation(FormatText(kDictionaryOutsideFolderText, {manager_.SpellcheckFolder()}));
    return false;
  }
  package->AddLexicon(path, create ? kCreateEditableLexicon : kAddEditableLexicon);
  const int32_t index = package->EditableLexicons.IndexOf(path);
  RefreshDictionaries();
  SelectedDictionary = std::max(0, index);
  UserLstBx->SetItemIndex(index);
  return true;
}

void TSpellcheckEditForm::AskForFile(bool create) {
  TSpellchecker* package = Package();
  if (!package) return;
  for (;;) {
    PushCurrentFolder();
    std::string chosen;
    if (create) {
      TSaveDialog dialog(this);
      dialog.SetTitle("Create New User Dictionary");
      dialog.SetInitialDir(manager_.SpellcheckFolder());
      dialog.SetFilter(kDictionaryFilter);
      dialog.SetFileName(SdFileNameOnly(NewUserLexiconFileName(manager_)));
      dialog.SetOptions(dialog.Options() | ofOverwritePrompt | ofHideReadOnly);
      if (dialog.Execute()) chosen = dialog.GetFileName();
    } else {
      TOpenDialog dialog(this);
      dialog.SetTitle("Add Dictionary");
      dialog.SetInitialDir(manager_.SpellcheckFolder());
      dialog.SetFilter(kDictionaryFilter);
      dialog.SetOptions(dialog.Options() | ofFileMustExist | ofHideReadOnly);
      if (dialog.Execute()) chosen = dialog.GetFileName();
    }
    PopCurrentFolder();
    if (chosen.empty() || AddDictionaryFile(chosen, create)) return;
  }
}

void TSpellcheckEditForm::AddBtnClick(TControl*) {
  if (AddBtn->Enabled()) AskForFile(false);
}

void TSpellcheckEditForm::NewBtnClick(TControl*) {
  if (NewBtn->Enabled()) AskForFile(true);
}

void TSpellcheckEditForm::RemoveBtnClick(TControl*) {
  TSpellchecker* package = Package();
  if (!package || !RemoveBtn->Enabled()) return;
  package->RemoveLexicon(SelectedDictionary, true);
  SelectedDictionary = 0;
  RefreshDictionaries();
}

void TSpellcheckEditForm::EditBtnClick(TControl*) {
  TSpellchecker* package = Package();
  if (!package || !EditBtn->Enabled()) return;
  if (SelectedDictionary < package->EditableLexicons.GetCount())
    BackUpSpellcheckerFile(manager_, package->EditableLexicons.Strings(SelectedDictionary));
  package->EditLexicon(SelectedDictionary);
  RefreshDictionaries();
}

void ShowSpellcheckersDialog() {
  TSpellcheckManager& manager = SpellcheckManager();
  const bool nested = SpellcheckerChangesOpen();
  TSpellcheckerChangeSet outer;
  if (nested) outer = SetAsideSpellcheckerChanges();
  BeginSpellcheckerChanges(manager);
  bool ok = false;
  {
    TSpellcheckEditForm form(nullptr, manager);
    ok = form.ShowModal() == mrOk;
  }
  if (!ok) RollBackSpellcheckerChanges(manager);
  if (nested) {
    EndSpellcheckerChanges(manager);
    RestoreSpellcheckerChanges(std::move(outer));
  }
}

}  // namespace qv
