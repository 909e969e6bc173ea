// Three small modal dialogs: "Hot Key" edits one key for something that is not a plain
// command (a Format Palette item, a symbol), "Choose Hot Key" offers the keys still free, and
// the one-line text dialog asks for a name with an optional check that keeps it open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/DialogForms.h"

namespace qv {

class TButton;
class TEdit;
class THotKey;
class TListBox;

// The one-line text dialog's check: false keeps the dialog open (it shows its own message).
// It may change the text (a bookmark name's blanks become "_").
using TStringValidator = std::function<bool(std::string& text)>;

class THotKeyForm : public TStdDlgForm {
 public:
  explicit THotKeyForm(TComponent* owner);
  THotKey* HotKey = nullptr;
  TButton* ChooseBtn = nullptr;
  TButton* ClearBtn = nullptr;
  uint32_t StartKey = 0;
  std::string Description;
  void DlgButtonClick(TControl* sender) override;
};

class TChooseHotKeyFrm : public TStdDlgForm {
 public:
  explicit TChooseHotKeyFrm(TComponent* owner);
  TListBox* LstBx = nullptr;
};

// Built from its form description (TForm::Create<TStrEditForm>).
class TStrEditForm : public TStdDlgForm {
  QV_PUBLISHED(TStrEditForm)

 public:
  explicit TStrEditForm(TComponent* owner);
  TEdit* StrEdt = nullptr;
  TStringValidator Validator;
  void DlgButtonClick(TControl* sender) override;
};

// True on OK with the key (0 when cleared).
bool EditHotKey(uint32_t& key, const std::string& description, bool allowChords);
// True on OK with the chosen free key.
bool ChooseFreeHotKey(uint32_t& key, bool withChords);
// True on OK with the (checked) text.
bool EditString(std::string& text, const std::string& caption, TStringValidator validator);

// The Hot Key dialog's OK: true when it may close. Nothing is checked for key 0 or the
// starting key; a reserved key is refused; a key owned by a command, a complex command, a
// Format Palette item or a symbol is taken from its owner after the user agrees. taker names
// the key's new owner in the question, with the description for its "%s".
inline constexpr const char* kHotKeyTakerCommand = "the \"%s\" command";
inline constexpr const char* kHotKeyTakerStyle = "style \"%s\"";
bool AcceptHotKey(uint32_t key, uint32_t startKey, const std::string& description,
                  const char* taker = kHotKeyTakerCommand);

// The Format Palette's part in the Hot Key dialog: the item (its style name) that has the
// key, and taking the key from it. Unset: the palette owns no key.
struct THotKeyOwnerHooks {
  std::function<bool(uint32_t key, std::string& styleName)> FindPaletteItem;
  std::function<void(uint32_t key)> ClearPaletteItemKey;
};
THotKeyOwnerHooks& HotKeyOwnerHooks();

// Runs a dialog modally (default: ShowModal); tests replace it to work the dialog.
using TDialogRunner = std::function<int32_t(TStdDlgForm& form)>;
TDialogRunner SetDialogRunner(TDialogRunner runner);
// Runs a dialog of the hot keys through the runner.
int32_t RunHotKeyDialog(TStdDlgForm& form);
// Presses OK as the button would: the result is OK unless the dialog's check refuses.
int32_t PressDialogOk(TStdDlgForm& form);

}  // namespace qv
