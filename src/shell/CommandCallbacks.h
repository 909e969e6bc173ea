// Small routines other code hangs on its controls: the name checks of the one-line name
// dialogs (new bookmark, clip rename), the items of the spelling pop-up menu and of the
// language and bookmark lists, and the Vezur Oded panel of the list editor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TCheckBox;
class TComponent;
class TEdit;
class TForm;
class TLabel;
class TMenuItem;
class TStdDlgForm;
class TUpDownEdit;

// ---- Name checks (each shows its own message and answers false to keep the dialog open) ----

// An empty name, a reserved name, a separator or quotation character (blanks become "_"
// first), a leading digit and a name the active document already has are refused. name
// receives the name with its blanks turned into "_".
bool ValidateBookmarkName(std::string& name);
// An empty name, one of more than 128 characters, the characters " * / : < > ? [ \ ] { | }
// and the typographic quotes, and the name of another file of the clip's folder (compared
// without regard to case) are refused.
bool ValidateClipName(const std::string& name);

// What the checks and callbacks ask of the panels and the spellchecker (the Control Board's
// pages and the proofing tools come later; the defaults know of nothing).
class ICallbackServices {
 public:
  virtual ~ICallbackServices() = default;
  // The name is reserved by the bookmark panel (it shows its own message).
  virtual bool IsReservedBookmarkName(const std::string& name) {
    (void)name;
    return false;
  }
  // The clip whose name changes and the files of the clip library's current folder.
  virtual std::string SelectedClip() const { return {}; }
  virtual std::vector<std::string> CurrentFolderFiles() const { return {}; }
  // Spelling: adds the word to an editable lexicon, edits a lexicon.
  virtual void AddWordToLexicon(int32_t lexicon) { (void)lexicon; }
  virtual void EditLexicon(int32_t lexicon) { (void)lexicon; }
  // Spellchecking as you type, switched on with the checks invalidated.
  virtual bool SpellcheckAsYouType() const;
  virtual void EnableSpellcheckAsYouType();
};
ICallbackServices& CallbackServices();
ICallbackServices* SetCallbackServices(ICallbackServices* services);

// ---- Menu and list items ----
void AddWordToLexiconItem(TComponent* item);
void EditLexiconItem(TComponent* item);
// The spelling pop-up's suggestion number -tag - 1 replaces the pop-up's word (with the
// AutoCorrect item, after the pair word -> suggestion is stored).
void ReplaceWithSuggestionItem(TComponent* item);
void AutoCorrectWithSuggestionItem(TComponent* item);
// Applies language id -tag to the active document's selection.
void SetLanguageItem(TComponent* item);
// Applies the language to the active document's selection (one undo step captioned as a
// language change) and puts it first in the language history.
void ApplyLanguageToSelection(int32_t language);
// Goes to the bookmark at that index of the active document's bookmark list.
void GoToBookmarkItem(int32_t index);

// ---- The Vezur Oded panel ----
// The state of the panel's switches, as the list editor's controls show them.
struct TPowerTypePanelState {
  bool Enabled = false;         // "E&nable Vezur Oded"
  bool Collect = false;         // "&Collect words for Vezur Oded"
  bool ExcludeProtected = false;
  int32_t AddedLength = 1;
  // Which controls are enabled.
  bool CollectEnabled = false, ExcludeEnabled = false, LengthEnabled = false;
};
// The enable box was clicked to checked: asks to switch spellchecking as you type on when
// it is off; answered No the box goes back to unchecked. "PowerType" takes the box's state.
void PowerTypeEnableClick(TPowerTypePanelState& state);
void PowerTypeOptionClick(TPowerTypePanelState& state, bool& collectFlag);
void UpdatePowerTypePanel(TPowerTypePanelState& state);

// The panel's controls on the list editor form.
struct TPowerTypePanel {
  TCheckBox* Enable = nullptr;
  TCheckBox* Collect = nullptr;
  TCheckBox* Exclude = nullptr;
  TLabel* LengthLabel = nullptr;
  TUpDownEdit* Length = nullptr;
  TLabel* Characters = nullptr;
  TPowerTypePanelState State;
  bool* CollectFlag = nullptr;  // the spellchecker's collect-words flag
  // The controls show the state (enabled, checked, value).
  void Show();
};
// Adds the panel to the list editor: its text field limited to 63 characters, the enable box
// above the editor's own controls (which move down), the other controls below them; the
// form grows by the panel's height and its button row is laid out again. The panel belongs
// to the form's lifetime (owned by the caller).
std::unique_ptr<TPowerTypePanel> BuildPowerTypePanel(TStdDlgForm& form, TEdit* textField, bool& collectFlag);
// The editor's OK: the number edit must hold a valid value (else it reports and keeps the
// focus, and the dialog stays open).
bool CheckPowerTypePanel(TPowerTypePanel& panel);

}  // namespace qv
