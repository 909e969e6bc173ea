// The AutoCorrect dialogs: the options of one language ("AutoCorrect Options: %s"), the smart
// spacing rules ("Smart Space Management"), the language's additional flags and the
// confirmation pop-up of a whole-document run ("AutoCorrect: %s"). Each form keeps its rules in
// public handlers so that a test can drive it without the modal loop; one routine shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/editing/SmartSpacing.h"
#include "foundation/LoadSaveOptions.h"
#include "framework/CheckListBoxes.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "framework/WideControls.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectDocument.h"

namespace qv {

class TDoc;

inline constexpr int32_t kMaxReplaceTextLength = 32;
inline constexpr uint8_t kPairNotAddedMessage = 42;
inline constexpr const char* kRestorePairsQuestion = "Do you want to restore the default \"Replace With\" pairs?";
// A pair file is read bounded: at most this many bytes, lines of at most this many bytes.
inline constexpr size_t kMaxPairFileBytes = 8 * 1024 * 1024;
inline constexpr size_t kMaxPairFileLine = 4096;

// ---- The pieces without windows ----

// A replacement as the pair list draws it: "^s^" as a degree sign, and the text after a "^^"
// mark raised (Raised is empty without one).
struct TPairDrawParts {
  std::u16string Base;
  std::u16string Raised;
};
TPairDrawParts PairDrawParts(const std::u16string& replacement);
// A capitalisation exception: at least 2 characters, ending with ".", "!" or "?", with no
// separator but "-" and "." before its last character.
bool IsCapSentExceptionItem(const std::string& item);
// A file extension: not empty and not starting with ".".
bool IsFileExtensionItem(const std::string& item);
// The pair list of a pair file (UTF-8, a byte-order mark at the start dropped): every line with
// a TAB becomes "text TAB ^_#U hex", the text in the code page; lines without a TAB, with an
// empty text or longer than kMaxPairFileLine are left out. Nothing beyond kMaxPairFileBytes is
// read.
std::vector<std::string> ReadReplacePairFile(std::string_view bytes, uint32_t codePage);
// The file's bytes: each pair as text TAB replacement in UTF-8, lines joined by CR LF.
std::string WriteReplacePairFile(const TAutocorrectLangOptions& data);

// The signs of the spacing rules: every separator sign (codes 33 to 255, the em and en dashes
// for codes 14 and 15) that the table does not hold, as UTF-8 in the code page, one space apart.
std::string SpacingSignsText(const TCharTable& table, uint32_t codePage);
// The table back from the two edits' texts: a separator sign absent from the text is set, every
// other sign from 33 to 255 cleared; codes below 33 keep their entries.
TCharTable SpacingTableFromText(const std::string& text, const TCharTable& table, uint32_t codePage);

// ---- AutoCorrect Options ----
class TAutocorrectOptionsForm : public TStdDlgForm {
 public:
  TAutocorrectOptionsForm(TComponent* owner, int32_t language, const std::string& initialText);
  TCheckBox* AsYouTypeChkBx = nullptr;
  TCheckBox* InitCapsChkBx = nullptr;
  TCheckBox* CapSentChkBx = nullptr;
  TButton* CapSentExceptBtn = nullptr;
  TCheckBox* CapsLockChkBx = nullptr;
  TCheckBox* RmvSpacesChkBx = nullptr;
  TButton* RulesBtn = nullptr;
  TCheckBox* RplcQuotesChkBx = nullptr;
  TRadioButton* QuoteRadBtns[4] = {};
  TCheckBox* FmtUrlChkBx = nullptr;
  TCheckBox* OrdinalChkBx = nullptr;
  TButton* OrdinalBtn = nullptr;
  TButton* FileExtsBtn = nullptr;
  TCheckBox* FractChkBx = nullptr;
  TButton* OtherExceptBtn = nullptr;
  TCheckBox* NumberingChkBx = nullptr;
  TCheckBox* HRChkBx = nullptr;
  TCheckBox* RplcChkBx = nullptr;
  TEdit* RplcEdt = nullptr;
  TEditW* WithEdt = nullptr;
  TButton* CharMapBtn = nullptr;
  TListBox* RplcLstBx = nullptr;
  TButton* AddBtn = nullptr;
  TButton* RplcBtn = nullptr;
  TButton* DelBtn = nullptr;
  TButton* LoadBtn = nullptr;
  TButton* SaveBtn = nullptr;
  TButton* DefaultBtn = nullptr;
  TCheckBox* SplchkChkBx = nullptr;
  TButton* MoreOptBtn = nullptr;
  // The live data of the language.
  TAutocorrectLangOptions& Data;

  void Refresh();
  // Every check box and radio button: the switches, the quotes flag and style written.
  void SwitchClick(TControl* sender);
  void RplcEdtKeyDown(TControl* sender, uint16_t& key, TShiftState shift);
  void RplcLstBxClick(TControl* sender);
  void RplcLstBxDrawItem(TControl* sender, int32_t index, const TRect& rect, uint32_t state);
  void AddBtnClick(TControl* sender);
  void RplcBtnClick(TControl* sender);
  void DelBtnClick(TControl* sender);
  // The file's pairs replace the list; an unreadable file gives a message and changes nothing.
  bool LoadPairsFromFile(const std::string& path);
  bool SavePairsToFile(const std::string& path) const;
  void LoadBtnClick(TControl* sender);
  void SaveBtnClick(TControl* sender);
  void DefaultBtnClick(TControl* sender);
  void CapSentExceptBtnClick(TControl* sender);
  void OtherExceptBtnClick(TControl* sender);
  void OrdinalBtnClick(TControl* sender);
  void FileExtsBtnClick(TControl* sender);
  void RulesBtnClick(TControl* sender);
  void MoreOptBtnClick(TControl* sender);
  void CharMapBtnClick(TControl* sender);
  // OK with a pair still to add asks first (optional message 42); No keeps the dialog open.
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
  // Cancel: the language's data, the switches and the file extensions as they were.
  void RestoreCopies();

 private:
  std::string ToAnsi(const std::string& utf8) const;
  std::string ToUtf8(const std::string& ansi) const;
  void FillPairList(int32_t selected);
  void SelectPair(int32_t index);
  TAutocorrectLangOptions kept_;
  TAutocorrectOptions keptSwitches_;
  std::vector<std::string> keptExts_;
  uint32_t codePage_ = 1252;
  bool refreshing_ = false;
  bool listClick_ = false;
  bool withTyped_ = false;
};
// Runs the options dialog of the language; an initial text goes into "Replace:" with the
// focus in "With:".
void ShowAutocorrectOptions(int32_t language, const std::string& initialText);

// ---- Smart Space Management ----
class TAutocorrectRulesForm : public TStdDlgForm {
 public:
  TAutocorrectRulesForm(TComponent* owner, TAutocorrectLangOptions& data);
  // UTF-16 edits: the signs are the language's code page's, which need not be the system's.
  TEditW* RightAdjEdt = nullptr;
  TEditW* LeftAdjEdt = nullptr;
  TButton* RightMapBtn = nullptr;
  TButton* LeftMapBtn = nullptr;
  TCheckBox* TwoSpacesChkBx = nullptr;
  TCheckBox* NonbrSpcsChkBx = nullptr;
  TAutocorrectLangOptions& Data;
  // The edits and the switches into the data.
  void Apply();
  // A chosen sign appended to the edit (after a space) unless it is there, and selected.
  void AppendSign(TEditW* edit, uint8_t sign);
  void MapBtnClick(TControl* sender);

 private:
  uint32_t codePage_ = 1252;
};
bool ShowSmartSpaceRules(TAutocorrectLangOptions& data);

// ---- Additional options ----
class TLangSpecificFlagsForm : public TStdDlgForm {
 public:
  TLangSpecificFlagsForm(TComponent* owner, const std::string& caption, int32_t record, uint32_t flags);
  TCheckListBox* ChkLstBx = nullptr;
  // The flag word with each listed bit from its item; the other bits as given.
  uint32_t Flags(uint32_t flags) const;
};
bool ShowLangSpecificFlags(const std::string& caption, int32_t record, uint32_t& flags);

// ---- The confirmation pop-up ----
inline constexpr uint32_t kAutocorrectBlinkMs = 200;
inline constexpr int32_t kAutocorrectBlinkTicks = 6;

// What the pop-up needs from the program: the document whose last change blinks, its placing
// and the AutoCorrect options of a language.
struct TAutocorrectPopupHooks {
  std::function<TDoc*()> ActiveDoc;
  // The blink's steps (by default the active document's last step undone and redone).
  std::function<bool()> UndoChange;
  std::function<void()> RedoChange;
  std::function<void(TForm&)> Place;
  std::function<void(int32_t language)> ShowOptions;
  // The main window's modal pop-up flag: on while the pop-up asks and waits, off after.
  std::function<void(bool asking)> ModalPopup;
};

class TAutocorrectForm : public TFormEx {
 public:
  explicit TAutocorrectForm(TComponent* owner);
  ~TAutocorrectForm() override;
  TLabelW* Correct2Lbl = nullptr;
  TButton* Buttons[6] = {};  // the answers 1 to 6 as their tags
  TButton* AddExceptBtn = nullptr;
  TButton* OptionsBtn = nullptr;
  TAutocorrectPopupHooks Hooks;
  int32_t Language = 0;
  std::string LastWord;
  // The answer so far (0: none yet).
  int32_t Result = 0;
  bool Undone = false;  // the change shows undone at the moment

  // mode 0 asks and waits for an answer; mode 1 lets pending input through once and returns
  // the answer given there (0 for none).
  int32_t Ask(const std::u16string& caption, const std::string& word, int32_t language, int32_t mode);
  void ButtonClick(int32_t answer);
  // The blink: after six ticks the change is undone, at the next one redone.
  void BlinkTick();
  void AddExceptBtnClick(TControl* sender);
  void OptionsBtnClick(TControl* sender);
  void WndProc(TMessageRecord& message) override;

 private:
  void StopBlink();
  bool UndoChange();
  void RedoChange();
  int32_t ticks_ = 0;
  bool blinking_ = false;
};

// The pop-up as the document run's confirmation: made on first use, kept until freed.
class TAutocorrectConfirmWindow : public IAutocorrectConfirm {
 public:
  ~TAutocorrectConfirmWindow() override;
  int32_t AskAutocorrectChange(const std::u16string& caption, const std::string& lastWord, int32_t language) override;
  bool PollAutocorrectCancel() override;
  void HideAutocorrectPopup() override;
  TAutocorrectForm& Form();
  TAutocorrectForm* Shown() const { return form_; }
  void Free();
  TAutocorrectPopupHooks Hooks;

 private:
  TAutocorrectForm* form_ = nullptr;
};
// The program's pop-up: installed as the document run's confirmation with its hooks;
// uninstalling frees the window.
void InstallAutocorrectPopup(const TAutocorrectPopupHooks& hooks);
void UninstallAutocorrectPopup();
TAutocorrectConfirmWindow* AutocorrectPopup();

}  // namespace qv
