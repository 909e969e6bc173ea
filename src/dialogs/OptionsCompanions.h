// The options editor's companion dialogs: Optional Messages (which optional questions are asked
// and the answer taken for a silenced one), Font Sizes (the sizes of the font-size lists),
// Document Formats & Templates (a template per savable format and the format of new
// documents) and Backup Files (dialogs/BackupDialogs.h). Each has its rules in a model without
// a window and a form that mirrors it; the parameterless runs work on the global options and
// are what the options editor and the Tools commands call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/GeneralOptions.h"
#include "framework/DialogForms.h"

namespace qv {

class TButton;
class TCheckListBox;
class TComboBox;
class TEdit;
class TLabel;
class TListBox;
class TUpDownEdit;

// What the companion dialogs need from the shell; src/app installs them. Unset members do
// nothing (the template chooser cancels, the templates folder is the documents data folder's
// "Templates/").
struct TOptionsCompanionHooks {
  // The template chooser: name in and out, relative to the templates folder.
  std::function<bool(std::string& name, const std::string& title)> ChooseTemplate;
  // The document dispatcher forgets its remembered template choice.
  std::function<void()> ForgetTemplateChoice;
  // The templates folder with a trailing "/".
  std::function<std::string()> TemplatesFolder;
  // Runs a command of the command manager (122: view the backups).
  std::function<void(int32_t command)> RunCommand;
  // The main window's status-bar progress.
  std::function<void(int32_t maximum, const std::string& caption)> BeginProgress;
  std::function<void(int32_t position)> SetProgress;
  std::function<void()> EndProgress;
};
void SetOptionsCompanionHooks(TOptionsCompanionHooks hooks);
const TOptionsCompanionHooks& OptionsCompanionHooks();

// ---- Optional Messages ----

// The messages in the order the dialog lists them.
inline constexpr std::array<uint8_t, 50> kOptionalMessageOrder = {
    0,  3,  36, 4,  1,  2,  5,  6,  25, 24, 23, 7,  18, 8,  15, 51, 32, 38, 45, 16, 35, 9,  10, 12, 33,
    22, 19, 37, 14, 29, 30, 31, 39, 40, 41, 48, 49, 50, 26, 27, 28, 13, 21, 20, 44, 42, 34, 43, 46, 52};
inline constexpr uint8_t kSilencedBit = 0x80;
// Answer buttons 0-10 as the combo names them (Cancel, 3, is never offered).
extern const std::array<const char*, 11> kAnswerButtonNames;

// The list's text of a message: CR as a blank, "%s" as "###", "%d" as "#".
std::string OptionalMessageItemText(uint8_t number);
// The answers a silenced message may take: its buttons but Cancel, in button order.
std::vector<uint8_t> OptionalMessageAnswerChoices(uint8_t number);
// The byte of a message that is unchecked: the stored answer when it is allowed, else the first
// allowed answer, else the stored value; with the silenced bit.
uint8_t SilencedAnswerByte(uint8_t number, uint8_t stored);
// The text shortened from its end until it with "..." is no wider than width (measure gives a
// text's width); unchanged when it fits. shortened tells which happened.
std::string ShortenedItemText(const std::string& text, int32_t width,
                              const std::function<int32_t(const std::string&)>& measure, bool& shortened);

class TOptionalMessagesForm : public TStdDlgForm {
 public:
  // Edits answers (one byte per message number; missing bytes read 0).
  TOptionalMessagesForm(TComponent* owner, const std::vector<uint8_t>& answers);
  ~TOptionalMessagesForm() override;

  TCheckListBox* MsgLstBx = nullptr;
  TLabel* AnswerLbl = nullptr;
  TComboBox* AnswerCmbBx = nullptr;

  const std::vector<uint8_t>& Answers() const { return answers_; }
  uint8_t Answer(uint8_t number) const { return number < answers_.size() ? answers_[number] : 0; }
  // The message of list row i.
  uint8_t RowMessage(int32_t row) const { return kOptionalMessageOrder[static_cast<size_t>(row)]; }
  bool RowShortened(int32_t row) const { return shortened_[static_cast<size_t>(row)]; }
  // The hint the list shows over a row ("" for one shown whole).
  std::string RowHint(int32_t row) const;
  // Step 5 for a row's new check state, then the answer controls again.
  void CheckChanged(int32_t row);
  // The answer combo's choice stored for the selected message.
  void AnswerChosen();
  // The label and combo for the selected row.
  void ShowAnswer();

 private:
  std::vector<uint8_t> answers_;
  std::array<bool, kOptionalMessageOrder.size()> shortened_{};
  int32_t savedHintPause_ = 0;
};
bool ExecuteOptionalMessagesDialog(std::vector<uint8_t>& answers);
// On the options holder's answers.
bool ExecuteOptionalMessagesDialog();

// ---- Font Sizes ----

class TFontSizesModel {
 public:
  explicit TFontSizesModel(std::vector<int32_t> sizes) : Sizes(std::move(sizes)) {}
  std::vector<int32_t> Sizes;  // half-points, ascending
  int32_t Selected = -1;

  // "10" or "10.5" for half-points.
  static std::string SizeText(int32_t halfPoints);
  // Tenths of a point (the edit's value, 20..20000) added: an existing size is selected, a
  // new one inserted before the first larger one; its index.
  int32_t AddTenths(int32_t tenths);
  // False (nothing removed) when only one size is left.
  bool RemoveSelected();
  void RestoreDefault();
  bool RestoreEnabled() const { return Sizes != DefaultFontSizes(); }
};

inline constexpr const char* kFontSizesAtLeastOne = "Font sizes must include at least one item.";

class TFontSizesForm : public TStdDlgForm {
 public:
  TFontSizesForm(TComponent* owner, const std::vector<int32_t>& sizes);
  TListBox* SizeLstBx = nullptr;
  TUpDownEdit* SizeEdt = nullptr;
  TButton* AddBtn = nullptr;
  TButton* RemoveBtn = nullptr;
  TButton* DefaultBtn = nullptr;
  TFontSizesModel Model;

  void AddBtnClick();
  void RemoveBtnClick();
  void DefaultBtnClick();
  void FillList();
};
bool ExecuteFontSizesDialog();

// ---- Document Formats & Templates ----

// The formats that can be saved, in the dialog's order, and their names.
inline constexpr std::array<uint8_t, 5> kSavableFormats = {dfRTF, dfDOC, dfDOCX, dfCOD, dfTXT};
extern const std::array<const char*, 5> kSavableFormatNames;
inline constexpr int32_t kDocFormatsHelpContext = 2500;
// The record's template name of a format code ("" for an unsavable code), and its setter.
std::string& TemplateOfFormat(TDefDocTemplates& record, uint8_t format);

class TDocFormatsForm : public TStdDlgForm {
 public:
  TDocFormatsForm(TComponent* owner, const TDefDocTemplates& record);
  TListBox* FmtLstBx = nullptr;
  TEdit* TemplateEdt = nullptr;
  TButton* ChangeBtn = nullptr;
  TComboBox* DefFmtCmbBx = nullptr;
  TDefDocTemplates Record;

  uint8_t SelectedFormat() const;
  // The template of the selected format in the edit; a missing file is reported.
  void FormatSelected();
  void ChangeTemplate();
  void DefaultChosen();
};
bool ExecuteDocFormatsDialog(TDefDocTemplates& record);
// On the global general options.
bool ExecuteDocumentFormatsDialog();

// ---- Backup Files (dialogs/BackupDialogs.h) ----

// On the global load-and-save options and backup folder.
bool ExecuteBackupOptionsDialog();

}  // namespace qv
