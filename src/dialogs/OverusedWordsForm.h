// The "Overused Words" window: a floating window that stays on top and works on the active
// document with three pages over the overused-words analysis (proofing/OverusedWords.h):
// repetitions, the frequencies of words and phrases, and overlong sentences. One window for
// the program's run once shown; its rules live in public handlers so that a test can drive it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/model/DocPos.h"
#include "framework/DialogForms.h"
#include "framework/ListBoxes.h"
#include "framework/Menus.h"
#include "framework/NumberEdits.h"
#include "framework/PageControls.h"
#include "framework/SimpleControls.h"
#include "framework/SpeedButtons.h"
#include "framework/StandardControls.h"
#include "proofing/OverusedWords.h"

namespace qv {

class TDoc;

// The list editor's tags.
inline constexpr int32_t kOwIgnoreTag = 0, kOwInflectedTag = 1, kOwHomophonesTag = 2, kOwUnwantedTag = 3;
// The six toggle buttons, left to right.
enum TOverusedToggle : int32_t { otAlpha, otFrequency, otUnwantedTop, otGroupInflected, otNumerals, otPhrases };

// ---- The pieces without windows ----

// A word-group line as stored: blanks trimmed at both ends, blanks after a comma and one
// before it removed, empty items dropped; empty when fewer than two words are left.
std::string TidyWordGroupLine(const std::string& line);
// The editor's check of a line for the list of the tag: not empty, no "," at its end, no empty
// item, at least two words (exactly two for the words to ignore).
bool WordGroupLineAccepted(const std::string& line, int32_t tag);
// The list as the clipboard gets it: per item its text, a TAB and its count with spaces
// between the thousands, items joined by CR LF.
std::string FrequencyListText(const TFrequencyList& list);
// The occurrence to go to from the caret: Next the first one after it (else the first), Previous
// the last one before it (else the last); -1 without occurrences.
int32_t OccurrenceFrom(const std::vector<TWordRecord>& records, const TDocPos& caret, bool next);
// Some word of the item (each member of a group) is on the unwanted list.
bool ItemHasUnwantedWord(const TFrequencyItem& item, const TOverusedWords_LangData& data);
// Edits a language's list of the tag (caption, label and explanation by tag); on OK every
// line is tidied and the custom look-ups rebuilt. True on OK.
bool EditOverusedWordList(TOverusedWords_LangData& data, int32_t tag, uint32_t language);

// The frequency list: an item that does not fit shows itself whole in a hint over its row.
class TOverusedWordsListBox : public TListBox {
 public:
  explicit TOverusedWordsListBox(TComponent* owner) : TListBox(owner) {}
  // Fills the hint of the item under the pointer; false when there is none to show.
  std::function<bool(THintInfo& info)> OnItemHint;
  void WndProc(TMessageRecord& message) override;
};

// The hint window of a list item: exactly over the row, the text at the left (red for an
// unwanted item) and the count in bold at the right.
class TOverusedWordsLstBxHintWindow : public THintWindow {
  QV_PUBLISHED(TOverusedWordsLstBxHintWindow)

 public:
  explicit TOverusedWordsLstBxHintWindow(TComponent* owner) : THintWindow(owner) {}
  TRect CalcHintRect(int32_t maxWidth, std::u16string& text) override;

 protected:
  void Paint() override;
};
// The item the hint shows (set by the list's hint handler).
struct TOverusedHintItem {
  std::string Text;
  std::string Count;
  bool Unwanted = false;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t PointSize = 8;
};
TOverusedHintItem& OverusedHintItem();

struct TOverusedWordsHooks {
  std::function<TDoc*()> ActiveDoc;
  std::function<void()> ClearStatus;
  // Esc registered anew as the cancel key of long operations (before the list is built).
  std::function<void()> RegisterEscapeKey;
  // Header and footer editing left (command 7200) before an occurrence is selected.
  std::function<void(TDoc&)> LeaveHeaderFooter;
  // Every open document's frequency table (and the clipboard's document's) taken as stale.
  std::function<void()> MarkTablesStale;
};

class TOverusedWordsForm : public TFormEx {
 public:
  explicit TOverusedWordsForm(TComponent* owner);
  TPageControl* Pages = nullptr;
  TTabSheet* RepetitionsSheet = nullptr;
  TTabSheet* FrequenciesSheet = nullptr;
  TTabSheet* SentencesSheet = nullptr;
  TCheckBox* InflectChkBx = nullptr;
  TButton* InflectBtn = nullptr;
  TCheckBox* HomophoneChkBx = nullptr;
  TButton* HomophoneBtn = nullptr;
  TUpDownEdit* DistanceEdt = nullptr;
  TButton* PrevBtn = nullptr;
  TButton* NextBtn = nullptr;
  TButton* IgnoreBtn = nullptr;
  TButton* IgnoredBtn = nullptr;
  TOverusedWordsListBox* WordLstBx = nullptr;
  TPanel* AbortedPanel = nullptr;
  TButton* ResumeBtn = nullptr;
  TButton* PrevOccurBtn = nullptr;
  TButton* NextOccurBtn = nullptr;
  TButton* SelAllBtn = nullptr;
  TButton* UnwantedBtn = nullptr;
  TButton* AddToUnwantedBtn = nullptr;
  TButton* RmvFromUnwantedBtn = nullptr;
  TSpeedButton* Toggles[6] = {};
  TPopupMenu* ListMenu = nullptr;
  TUpDownEdit* SentSizeEdt = nullptr;
  TButton* SentPrevBtn = nullptr;
  TButton* SentNextBtn = nullptr;
  TButton* CloseBtn = nullptr;
  TOverusedWordsHooks Hooks;
  TFrequencyList List;

  TDoc* Doc() const;
  void RefreshControls();
  // The list built for the active document (or only re-ordered with keep); Esc during the
  // build leaves the aborted state.
  void BuildList(bool keep);
  void InflectChkBxClick(TControl* sender);
  void WordlistBtnClick(int32_t tag);
  void FindWordBtnClick(bool next);
  void IgnoreBtnClick(TControl* sender);
  void WordLstBxDrawItem(TControl* sender, int32_t index, const TRect& rect, uint32_t state);
  void SendToClipboard();
  void ResumeBtnClick(TControl* sender);
  void OccurrenceBtnClick(bool next);
  void SelAllBtnClick(TControl* sender);
  void UnwantedBtnClick(TControl* sender);
  void UnwantedChange(bool add);
  void ToggleClick(int32_t toggle);
  void SentenceBtnClick(bool next);
  void PageChange(TControl* sender);
  // The hint of the item under the client point: only an item whose text and count do not
  // fit in the list's width; the hint covers its row.
  bool ItemHint(THintInfo& info);
  void WndProc(TMessageRecord& message) override;

 private:
  void FillList();
  bool refreshing_ = false;
};

void ShowOverusedWordsForm(const TOverusedWordsHooks& hooks);
TOverusedWordsForm* OverusedWordsForm();
void HideOverusedWordsForm();
void FreeOverusedWordsForm();
// The browse step of kinds 10 (repetitions) and 11 (overlong sentences): the window on its
// page with the button pressed.
void OverusedWordsStep(const TOverusedWordsHooks& hooks, int32_t kind, bool next);
// The window's place for the options writer: false when it was never shown.
bool OverusedWordsWindowPos(int32_t& x, int32_t& y);

}  // namespace qv
