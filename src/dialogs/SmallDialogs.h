// Small formatting dialogs: "Proportional Font Scaling", the language chooser, the style
// chooser and "Default Language". Each form keeps its rules in public handlers so that a
// test can drive it without the modal loop; one routine shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/DialogForms.h"
#include "framework/DlgFmMng.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"

namespace qv {

class TDoc;
class TComboBox;

inline constexpr int32_t kNoLanguage = static_cast<int32_t>(0x80000000);
inline constexpr int32_t kNoneLanguageEntry = 1024;  // "<none>"
// ChooseLanguage's flags: 1 offers "<none>", 2 (the spellcheck run) answers true for the
// same language too.
inline constexpr int32_t kChooseLangOfferNone = 1, kChooseLangAlwaysAnswer = 2;

inline constexpr const char* kStyleNotPresent =
    "The \"%s\" style is not present in the active document.\r\r"
    "Please choose a style from the list, or clear the \"Style\" box.";
inline constexpr const char* kDefaultLanguageQuestion =
    "Do you want the current default language to become that of your default document template?";

// ---- Proportional Font Scaling ----
class TScaleFontForm : public TStdDlgForm {
 public:
  explicit TScaleFontForm(TComponent* owner);
  TUpDownEdit* PercentageUpDnEdt = nullptr;
  // The OK checks: a valid percentage (else its range message); stores it as remembered.
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
};
// True on OK with a percentage other than 100 (every OK remembers the percentage).
bool ExecuteScaleFontDialog(int32_t& percent);

// ---- Language chooser ----
class TChooseLangForm : public TStdDlgForm {
 public:
  TChooseLangForm(TComponent* owner, int32_t language, int32_t flags);
  TListBox* LangLstBx = nullptr;
  int32_t HistoryCount = 0;  // the separator follows this many items
  // The selected id, kNoLanguage when none.
  int32_t SelectedLanguage() const;
  void LangLstBxDrawItem(TControl* sender, int32_t index, const TRect& rect, TOwnerDrawState state);
};
// The routine's answer for a form closed with the result: true when OK chose another id or
// flag 2 is given (then language is replaced); a chosen language moves to the front of the
// history.
bool FinishChooseLanguage(TChooseLangForm& form, TModalResult result, int32_t& language, int32_t flags);
bool ChooseLanguage(int32_t& language, int32_t flags, const std::string& caption, int32_t helpContext);

// ---- Style chooser ----
class TStyleNameForm : public TStdDlgForm {
 public:
  TStyleNameForm(TComponent* owner, TDoc& doc, const std::string& name);
  TEdit* Edt = nullptr;
  TListBox* LstBx = nullptr;
  TMemo* DescMemo = nullptr;
  TDoc& Doc;
  void EdtChange(TControl* sender);
  void LstBxClick(TControl* sender);
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
};
bool ExecuteStyleNameDialog(TDoc& doc, std::string& name);

// ---- Default Language ----
class TDefLangForm : public TStdDlgForm {
 public:
  TDefLangForm(TComponent* owner, TDoc& doc);
  TCheckBox* DefLangChkBx = nullptr;
  TComboBox* LangCmbBx = nullptr;
  TButton* DefBtn = nullptr;
  TDoc& Doc;
  int32_t HistoryCount = 0;
  // The language OK gives: the selected id while checked, else none (0).
  int32_t ChosenLanguage() const;
  void DefLangChkBxClick(TControl* sender);
  void DefBtnClick(TControl* sender);
  // OK: the document's default language through its undoable action; a chosen language
  // moves to the front of the history.
  void Apply();
};
bool ExecuteDefaultLanguageDialog(TDoc& doc);

}  // namespace qv
