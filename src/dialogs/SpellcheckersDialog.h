// "Spellcheckers & Dictionaries": the installed spellchecker packages, uninstalling one with
// its files, and the user dictionaries of the chosen package (add an existing file, create a
// new one, remove one from the package, edit one). Every file change is part of the change
// set of proofing/SpellcheckerChanges.h, which the options editor ends or rolls back.
#pragma once

#include <cstdint>
#include <string>

#include "framework/DialogForms.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"

namespace qv {

class TSpellcheckManager;
class TSpellchecker;

inline constexpr const char* kUninstallSpellcheckerQuestion =
    "Are you sure that you want to remove the %s spellchecker from Quorvane completely?";
inline constexpr const char* kDictionaryOutsideFolderText =
    "Spellchecker files should be stored under this folder:\r\r%s";
inline constexpr const char* kDictionaryFilter =
    "Dictionaries (*.tlx;*.dic;*.txt)|*.tlx;*.dic;*.txt|All Files (*.*)|*.*";

// The name the package list shows: the language's name when it is known, else the package
// file's name without its extension.
std::string SpellcheckerListName(const TSpellchecker& package);

class TSpellcheckEditForm : public TStdDlgForm {
 public:
  TSpellcheckEditForm(TComponent* owner, TSpellcheckManager& manager);
  TListBox* SpellLstBx = nullptr;
  TButton* UninstallBtn = nullptr;
  TListBox* UserLstBx = nullptr;
  TButton* AddBtn = nullptr;
  TButton* RemoveBtn = nullptr;
  TButton* NewBtn = nullptr;
  TButton* EditBtn = nullptr;
  TListBox* MainLstBx = nullptr;
  int32_t SelectedPackage = 0;
  int32_t SelectedDictionary = 0;

  TSpellchecker* Package() const;
  void RefreshPackages();
  void RefreshDictionaries();
  void SpellLstBxClick(TControl* sender);
  void UserLstBxClick(TControl* sender);
  void UninstallBtnClick(TControl* sender);
  // A chosen file: refused with a message outside the Spellcheck folder (false), else added
  // to the package's user dictionaries (created first when create is set) and selected.
  bool AddDictionaryFile(const std::string& path, bool create);
  void AddBtnClick(TControl* sender);
  void NewBtnClick(TControl* sender);
  void RemoveBtnClick(TControl* sender);
  void EditBtnClick(TControl* sender);

 private:
  void AskForFile(bool create);
  TSpellcheckManager& manager_;
};

// Runs the dialog inside a change set of its own. Cancel rolls that set back. A set that was
// already open is set aside for the run: the dialog's set is then ended and the earlier one
// put back; otherwise the dialog's set stays open after OK for the options editor to end or
// roll back.
void ShowSpellcheckersDialog();

}  // namespace qv
