// The hyphenation dialogs: a document's hyphenation options ("Hyphenation: %s"), the editor
// of a language's own patterns ("Customize Hyphenation: %s") and the prompt of a manual
// hyphenation run for one word ("Manual Hyphenation: %s") with its word box. Each form keeps
// its rules in public handlers so that a test can drive it without the modal loop; one
// routine shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/DocObject.h"
#include "foundation/StringLists.h"
#include "framework/Controls.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"

namespace qv {

// ShowHyphenationOptions' answers.
inline constexpr int32_t kHyphOptionsOk = 0, kHyphOptionsCancel = 1, kHyphOptionsManual = 2;
inline constexpr int32_t kMinHyphenationZone = 144, kMaxHyphenationZone = 31680;  // twips
inline constexpr int32_t kMaxConsecutiveHyphens = 32767;
inline constexpr const char* kNoLimitText = "No limit";
inline constexpr uint8_t kManualAndAutomaticMessage = 28;
inline constexpr const char* kManualAndAutomaticText =
    "Manual and Automatic hyphenation cannot be run concurrently. Automatic hyphenation will be "
    "switched off for this document if you choose to proceed with manual hyphenation.\r\r"
    "Click \"Yes\" if you still want to launch manual hyphenation.\r\r"
    "Click \"No\" to return to the hyphenation dialog.";
inline constexpr const char* kPatternNotAddedQuestion =
    "Are you sure that you want to close this dialog without adding the \"%s\" pattern?";
// The word box's choice before the first one is made.
inline constexpr int32_t kNoChoiceYet = static_cast<int32_t>(0x80000000);

// A typed pattern tidied: blanks removed, doubled hyphens made single, no hyphen at either end.
std::string CleanPattern(std::string pattern);
// A pattern without its hyphens.
std::string PlainPattern(const std::string& pattern);

// ---- Hyphenation options ----
class THyphOptForm : public TStdDlgForm {
 public:
  THyphOptForm(TComponent* owner, const THyphenationOptions& options, int32_t language);
  ~THyphOptForm() override;
  TCheckBox* AutoChkBx = nullptr;
  TCheckBox* CapsChkBx = nullptr;
  TUpDownEdit* ZoneUpDnEdt = nullptr;
  TUpDownEdit* LimitUpDnEdt = nullptr;
  TButton* CustomizeBtn = nullptr;
  TButton* ManualBtn = nullptr;
  THyphenationOptions Values;
  int32_t Language = 0;
  bool ManualChosen = false;

  void CustomizeBtnClick(TControl* sender);
  // The dialog-button handler, also for "&Manual...": false keeps the dialog open.
  bool CanClose(bool manual);
  void ManualBtnClick(TControl* sender);
  void DlgButtonClick(TControl* sender) override;
  // Cancel: the language's user patterns as they were when the dialog opened.
  void RestorePatterns();

 private:
  void ShowLimit();
  std::vector<std::string> keptWords_, keptPatterns_;
  std::vector<int32_t> keptOrder_;
  bool keptChanged_ = false;
  bool showingLimit_ = false;
};
// 0 OK (options changed), 2 Manual (options changed, automatic hyphenation off), 1 Cancel.
int32_t ShowHyphenationOptions(THyphenationOptions& options, int32_t language);

// ---- Customize Hyphenation ----
class TCustomizeHyphForm : public TStdDlgForm {
 public:
  // plain and patterns: the language's user words (sorted, without hyphens) and their
  // hyphenated forms in the same order, in the language's code page.
  TCustomizeHyphForm(TComponent* owner, const std::vector<std::string>& plain,
                     const std::vector<std::string>& patterns, int32_t language, const std::string& initial);
  TEdit* PatternEdt = nullptr;
  TButton* AddBtn = nullptr;
  TListBox* PatternLstBx = nullptr;
  TButton* DelBtn = nullptr;
  TButton* LoadBtn = nullptr;
  TButton* SaveBtn = nullptr;
  // Sorted plain forms; item k is the list box's item k without hyphens.
  TStringList PlainList;

  // The edit's text in the language's code page, cleaned.
  std::string CleanedText() const;
  // The list box's items in the language's code page.
  std::vector<std::string> Patterns() const;
  void Refresh();
  void PatternEdtChange(TControl* sender);
  void PatternLstBxClick(TControl* sender);
  void AddBtnClick(TControl* sender);
  void DelBtnClick(TControl* sender);
  // The file's lines (UTF-8) replace everything, taken as they are; an unreadable file gives
  // a message and changes nothing.
  bool LoadFromFile(const std::string& path);
  bool SaveToFile(const std::string& path) const;
  // "Hyphenation Patterns N.txt" with the smallest N from 1 not in the program folder.
  static std::string ProposedFileName();
  void LoadBtnClick(TControl* sender);
  void SaveBtnClick(TControl* sender);
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;

 private:
  std::string ToAnsi(const std::string& utf8) const;
  std::string ToUtf8(const std::string& ansi) const;
  void SetEditText(const std::string& utf8);
  uint32_t codePage_ = 0;
  bool changingList_ = false;
  bool changingEdit_ = false;
  bool listClick_ = false;
};
// On OK both lists receive the edited patterns (plain sorted, hyphenated in the same order).
bool CustomizeHyphenation(std::vector<std::string>& plain, std::vector<std::string>& patterns, int32_t language,
                          const std::string& initial);
// The same over a language's user patterns, marked changed on OK.
bool CustomizeLanguagePatterns(int32_t language, const std::string& initial);

// ---- Manual Hyphenation ----
class THyphenationBox : public TCustomControl {
 public:
  explicit THyphenationBox(TComponent* owner);
  std::u16string Word;
  std::vector<int32_t> GapX;  // GapX[k]: x of the gap after k characters
  std::vector<int32_t> Suggested;
  int32_t LeadingFixed = 0;
  int32_t TrailingFixed = 0;
  int32_t Chosen = kNoChoiceYet;
  TNotifyEvent OnChosenChanged;

  int32_t Length() const { return static_cast<int32_t>(Word.size()); }
  // The gaps from the box font's character widths.
  void Measure();
  // A value other than -1 is clamped into the allowed stretch; a change repaints and tells.
  void SetChosen(int32_t position);
  // The gap a click at x chooses.
  int32_t GapAt(int32_t x) const;
  bool Suggests(int32_t position) const;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void Paint() override;
};

class TManualHyphForm : public TFormEx {
 public:
  TManualHyphForm(TComponent* owner, const std::u16string& word, int32_t language,
                  const std::vector<int32_t>& suggested, int32_t trailingFixed, int32_t leadingFixed);
  TLabel* ClickLbl = nullptr;
  THyphenationBox* Box = nullptr;
  TLabel* SuggestionLbl = nullptr;
  TButton* HyphenateBtn = nullptr;
  TButton* DontBtn = nullptr;
  TButton* CustomizeBtn = nullptr;
  TButton* CancelBtn = nullptr;
  int32_t Language = 0;

  // Each suggestion inside the allowed stretch chosen in turn (the last stays), else -1.
  void ChooseSuggestions();
  void BoxChosenChanged(TControl* sender);
  void CustomizeBtnClick(TControl* sender);
  // The word in lower case with "-" after each suggestion: the customisation's first text.
  std::string InitialPattern() const;

 private:
  void Arrange();
};
// True with the chosen position (-1: not to be hyphenated), false on Cancel.
bool AskManualHyphenation(const std::u16string& word, int32_t language, const std::vector<int32_t>& suggested,
                          int32_t& chosen, int32_t trailingFixed, int32_t leadingFixed);
// The place the manual dialog had when it was last closed in this run (left edge and bottom
// edge; unset before the first), for tests.
void ForgetManualHyphenationPlace();

}  // namespace qv
