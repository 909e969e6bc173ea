// The Spellcheck dialog of an interactive spellcheck run (one reported word: its suggestions,
// the package's user dictionaries, and what the run is to do with the word) and "Add Word To
// Dictionary", the capitalisation a word with capitals is added in.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/StringLists.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "proofing/SpellRuns.h"

namespace qv {

class TSpellchecker;

inline constexpr int32_t kMaxSpellEditLength = 63;
inline constexpr const char* kNoSuggestionsText = "(no suggestions)";
inline constexpr const char* kWholeDocumentQuestion =
    "This function requires spellchecking of the entire document.\r\r"
    "Do you want Quorvane to start spellchecking the whole document?";
inline constexpr const char* kSpecifyWordText = "Please specify the word you want added to the dictionary.";

// The buttons' tags (the list's double click is Change).
enum TSpellButtonTag : int32_t {
  sbChange = 0,
  sbChangeAll = 1,
  sbIgnore = 2,
  sbIgnoreAll = 3,
  sbAddWord = 4,
  sbAddReplacement = 5,
  sbEditLexicon = 6,
  sbCancel = 7
};

class TSpellcheckForm : public TFormEx {
 public:
  // singleWord: the run checks the word at the caret only (Ignore is not offered, and
  // Change All asks to check the whole document).
  TSpellcheckForm(TComponent* owner, const std::string& word, const TStringList& suggestions, bool doubled,
                  TSpellchecker& checker, uint32_t lcid, bool singleWord);
  TLabel* MisspeltWordLbl = nullptr;
  TEdit* MisspeltWordEdt = nullptr;
  TEdit* RplcWithEdt = nullptr;
  TListBox* SuggestLstBx = nullptr;
  TButton* ChangeBtn = nullptr;
  TButton* ChangeAllBtn = nullptr;
  TButton* IgnoreBtn = nullptr;
  TButton* IgnoreAllBtn = nullptr;
  TButton* AddToLexBtn = nullptr;
  TButton* AddReplacementToLexBtn = nullptr;
  TComboBox* LexCmbBx = nullptr;
  TButton* EditLexBtn = nullptr;
  TButton* CancelBtn = nullptr;
  // The run's answer once a button closed the dialog.
  TSpellDialogAnswer Answer;

  // The replacement and the word in the package's code page.
  std::string Replacement() const;
  std::string Word() const;
  int32_t ChosenDictionary() const { return LexCmbBx->GetItemIndex(); }
  void UpdateSpellcheckHints();
  // Without a user dictionary, asks to create one and lists it; true when there is one.
  bool RequireUserLexicon();
  void SuggestLstBxClick(TControl* sender);
  // One handler for every button (by tag) and the list's double click.
  void ButtonClick(int32_t tag);

 private:
  void FillDictionaries();
  void Close(TSpellDialogAnswer::TKind kind, TModalResult result);
  TSpellchecker& checker_;
  uint32_t lcid_ = 0;
  uint32_t codePage_ = 0;
  bool singleWord_ = false;
  bool hasSuggestions_ = false;
};

// Shows the dialog for one reported word; the chosen dictionary is remembered in the package.
TSpellDialogAnswer ShowSpellcheckDialog(const std::string& word, const TStringList& suggestions, bool doubled,
                                        TSpellchecker& checker, uint32_t lcid, bool singleWord);
// Forgets where the dialog stood (tests).
void ForgetSpellcheckDialogPlace();

// ---- Add Word To Dictionary ----
class TAdjustWordCaseFrm : public TStdDlgForm {
 public:
  // word: 8-bit in the language's code page.
  TAdjustWordCaseFrm(TComponent* owner, const std::string& word, uint32_t lcid);
  TRadioButton* RadBtn1 = nullptr;
  TRadioButton* RadBtn2 = nullptr;
  TRadioButton* RadBtn3 = nullptr;
  TLabel* L1 = nullptr;
  TLabel* L2 = nullptr;
  TLabel* L3 = nullptr;
  std::string Lower, Capitalized, Upper;  // the three forms, in the code page
  // The form the checked button stands for.
  std::string ChosenForm() const;
  void LblClick(TControl* sender);
  void RadBtnDblClick(TControl* sender);
};
// The capitalised form: lower case with the first letter and every letter after "-" in upper
// case (and after "'" for English, French and Italian).
std::string CapitalizedForm(const std::string& word, uint32_t lcid);
// One character, all lower case or mixed case: accepted as it is without asking. Otherwise
// the dialog; false when cancelled (the word unchanged).
bool ChooseWordCapitalization(std::string& word, uint32_t lcid);

}  // namespace qv
