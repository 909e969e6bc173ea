// The string-list editor: one dialog editing a sorted list of 8-bit strings (in the code page
// of a language) for many callers, by free text or by choice from predefined items, with
// type-ahead in the list, loading from and saving to a text file, and the caller's checks of
// an item and of the whole list.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/StringLists.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "proofing/Spellchecker.h"

namespace qv {

class TComboBox;

inline constexpr const char* kDeleteAllItemsQuestion = "Are you sure that you want to delete all items in this list?";
inline constexpr const char* kCannotReadListFile = "The file \"%s\" cannot be read.";
inline constexpr const char* kCannotWriteListFile = "The file \"%s\" cannot be written.";
// A list file is read bounded: at most this many bytes, lines of at most this many bytes.
inline constexpr int64_t kMaxStringListFileBytes = 8 * 1024 * 1024;
inline constexpr size_t kMaxStringListLine = 1024;

// The list file dialogs of the editor's "Load..." and "Save..." buttons (and the AutoCorrect
// pairs'), opening in the documents folder: the chosen file, or empty when cancelled. Load
// offers "All files" besides the text files when asked; Save proposes the caption without
// colons as the name.
class TComponent;
std::string ChooseListFileToLoad(TComponent* owner, bool allFiles);
std::string ChooseListFileToSave(TComponent* owner, const std::string& caption);

// A text the program sets before opening the editor (the word in question): the edit starts
// with it in free-text mode. It stays set after use.
std::string& StringListInitialText();

class TStrLstEditForm : public TStdDlgForm {
 public:
  TStrLstEditForm(TComponent* owner, const TStringList& list, const std::string& caption, const std::string& label,
                  uint32_t language, const TStringListEditOptions& options);
  TLabel* Lbl = nullptr;
  TEdit* StrEdt = nullptr;           // free-text mode
  TComboBox* PredefCmbBx = nullptr;  // predefined mode
  TListBox* StrLstBx = nullptr;
  TButton* AddBtn = nullptr;
  TButton* DelBtn = nullptr;
  TButton* DelAllBtn = nullptr;
  TButton* LoadBtn = nullptr;  // shown when asked for
  TButton* SaveBtn = nullptr;
  // The working list (8-bit, sorted); the list box shows it item by item.
  TStringList Items;

  bool Predefined() const { return options_.Predefined != nullptr; }
  // The edit's text in the language's code page.
  std::string EditText() const;
  void Refresh();
  void ControlChange(TControl* sender);
  void StrLstBxClick(TControl* sender);
  void AddBtnClick(TControl* sender);
  void DelBtnClick(TControl* sender);
  void DelAllBtnClick(TControl* sender);
  void LoadBtnClick(TControl* sender);
  void SaveBtnClick(TControl* sender);
  // The file's lines, sorted, without empty, refused or repeated lines, replace the list; an
  // unreadable file gives a message and leaves the list as it was.
  bool LoadFromFile(const std::string& path);
  bool SaveToFile(const std::string& path);
  // The OK checks: a pending item asks first (No stays), then the caller's list check.
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;

 private:
  void FillListBox(int32_t selected);
  void ListClicked();
  std::string ToAnsi(const std::string& utf8) const;
  std::string ToUtf8(const std::string& ansi) const;
  TStringListEditOptions options_;
  uint32_t codePage_ = 0;
  bool changing_ = false;    // the dialog changes its own controls
  bool listClick_ = false;   // the change comes from a list click: no type-ahead
};

// Shows the editor; on OK the edited items replace the list's content.
bool EditStringList(TStringList& list, const std::string& caption, const std::string& label, uint32_t language,
                    const TStringListEditOptions& options = {});

// The program's proofing dialogs: the string-list editor, the capitalisation of a word added
// to a dictionary, the manual hyphenation question and the keyboard-layout choice.
class TProgramProofingDialogs : public IProofingDialogs {
 public:
  bool ChooseWordCapitalization(std::string& word, uint32_t language) override;
  bool EditStringList(const std::string& caption, const std::string& label, TStringList& list,
                      uint32_t language) override;
  bool EditStringListWith(const std::string& caption, const std::string& label, TStringList& list, uint32_t language,
                          const TStringListEditOptions& options) override;
  bool AskManualHyphenation(const std::u16string& word, int32_t language, const std::vector<int32_t>& suggested,
                            int32_t& chosen, int32_t trailingFixed, int32_t leadingFixed) override;
  bool ChooseKeyboardLayouts(int32_t& source, int32_t& target) override;
};

}  // namespace qv
