// The "Find / Replace" window and its runs.
//
// TFindReplaceModel holds what the window decides without its controls: the option bits,
// the two format patterns, the done flags and the last command, the history rules and the
// hints of the pattern bars. The scope rules (SelectionCanBeScope, DetermineScopeKind) read
// only the document. TFindReplaceForm is the one floating window over the model; its runs
// (FindRuns.cpp) ask the search engine for one match at a time and turn the answers into
// selections, replacements, undo operations and messages. What the window needs of the
// main window (toolbar images, the Font and Paragraph dialogs, progress, focus, the other
// windows) comes through TFindWindowHooks, which the program fills.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/editing/Search.h"
#include "foundation/Bitmap.h"
#include "foundation/InternalOptions.h"
#include "framework/DialogForms.h"
#include "framework/StandardControls.h"

namespace qv {

class TComboBox;
class TTabControl;
class TPanel;
class TSpeedButton;
class TPopupMenu;

inline constexpr int32_t kFindFormHelpContext = 6000;
inline constexpr int32_t kSymbolButtonImage = 1000000019;
inline constexpr int32_t kTextFoundSound = 2500;
inline constexpr int32_t kFindReplaceCaption = 23;
inline constexpr int32_t kFindAllLimit = 32767;
inline constexpr int32_t kMaxContinueQuestions = 16;
inline constexpr int32_t kProgressParagraphs = 100;
// The commands of the pattern bars for the Find box; the Replace box's are one higher.
inline constexpr std::array<int32_t, 4> kPatternCommands = {12001, 9001, 9301, 12441};
// The command manager's flag of a browse step (its searches stay silent).
inline constexpr uint32_t kBrowseStepFlag = 0x0004;

// Scope kinds kept in the document between runs.
enum TFindScopeKind : uint8_t { skStory = 0, skSelection = 1, skRemainder = 2 };
// The last command of the window (lcNone before any run).
enum TFindLastCommand : uint8_t { lcFindNext = 0, lcReplace = 1, lcReplaceAll = 3, lcNone = 4 };

extern const char* const kFindNothingFound;
extern const char* const kFindSpecifyText;
extern const char* const kFindSpecifyTextOrFormat;
extern const char* const kFindSpecifyTextOrPattern;
extern const char* const kFindInvalid;
extern const char* const kReplaceInvalid;
extern const char* const kReplaceNoteEnd;
extern const char* const kReplaceStoryEnd;
extern const char* const kReplaceAllDone;
extern const char* const kFindAllTooMany;
extern const char* const kFindAllDone;
extern const char* const kFindTooComplex;
extern const char* const kSearchProgressText;

// ---- The model ----

class TFindReplaceModel {
 public:
  TFindReplaceModel();

  uint8_t Page = 0;      // 0 Find, 1 Replace
  uint8_t Expanded = 0;  // "More" pressed: options, Format boxes and pattern bars shown
  uint8_t Options = 0;   // TFindOption bits
  bool FindFormatOn = false;     // "For&mat" checked
  bool ReplaceFormatOn = false;  // "Forma&t" checked
  TFindFormat FindFormat;
  TFindFormat ReplaceFormat;
  uint8_t LastCommand = lcNone;
  int32_t ContinueCounter = 0;
  bool FindDone = false;
  bool ReplaceDone = false;
  bool Busy = false;

  bool IsForward() const { return (Options & foBackward) == 0; }
  void SetOption(uint8_t bit, bool on);
  // "Whole words" shows checked while its bit is set and wildcards are off, and is
  // disabled while wildcards are on (its bit stays as it was).
  bool WholeWordsShown() const;
  bool WholeWordsEnabled() const;
  // A Format box checked or unchecked; unchecking clears its pattern.
  void SetFormatOn(bool replace, bool on);
  // "More" / "Less": collapsing unchecks both Format boxes.
  void ToggleExpanded();
  // The replacement changes only formats.
  bool FormatOnly(std::u16string_view replaceText) const;
  // The hint of a pattern-bar button (0 font, 1 paragraph, 2 style, 3 language) of the Find
  // or the Replace bar.
  std::string PatternHint(int32_t button, bool replace) const;
  // The pattern's font part counts as empty (all but the language unset), likewise its
  // paragraph part (the style, tabs, list, level and nesting left out).
  static bool FontPatternEmpty(const TFindFormat& format);
  static bool ParPatternEmpty(const TFindFormat& format);

  enum TCommandAction : uint8_t { caNothing, caFindNext, caReplace, caReplaceAll, caShowFind, caShowReplace };
  // What RunFindCommand does with the kind (0 find next, 1 replace, 2 repeat, 3 replace all).
  TCommandAction CommandAction(int32_t kind) const;
};

// Puts the text on top of the history: an empty text is not added; one present (compared
// with case when exact, else without) moves to the top; a new one is inserted after the
// oldest items are dropped while the count is at least max(1, keep) (not while starting
// up). False when nothing changed.
bool AddToHistory(std::vector<std::u16string>& items, const std::u16string& text, bool exact, int32_t keep,
                  bool startingUp);
// The history cut to the length (emptied for 0 or less).
void TruncateHistory(std::vector<std::u16string>& items, int32_t length);

// The selection is more than a piece of one word: no range lies within one paragraph,
// shorter than 128 characters, with at most one character or inside one word without being
// the whole word.
bool SelectionCanBeScope(TDoc& doc);
// The scope kind a run takes from the selection (the document's kind when it has one).
uint8_t DetermineScopeKind(TDoc& doc, std::u16string_view findText);
// The document's search state between runs: the scope kind and whether the selection is a
// match a run selected. A selection change made outside a run clears both.
uint8_t SearchScopeKind(const TDoc& doc);
void SetSearchScopeKind(TDoc& doc, uint8_t kind);
bool MatchSelected(const TDoc& doc);
void SetMatchSelected(TDoc& doc, bool selected);
// The story a search covers: the edited header or footer, else the main text with the
// notes.
TDocRange SearchStoryRange(const TDoc& doc);

// ---- The window ----

// What the window reaches on the main window; every hook may be empty.
struct TFindWindowHooks {
  std::function<TDoc*()> ActiveDocument;
  std::function<std::vector<TDoc*>()> OpenDocuments;
  // The toolbar image of an id drawn into the bitmap at the size given.
  std::function<void(int32_t id, int32_t width, int32_t height, TBitmap& bitmap)> DrawButtonImage;
  // The Font dialog (options, help context) and the Paragraph dialog (help context) on a
  // pattern; false on Cancel.
  std::function<bool(TCharFormat& format, int32_t options, int32_t helpContext)> EditCharFormat;
  std::function<bool(TDoc& doc, TParFormat& format, int32_t helpContext)> EditParFormat;
  // The other top-level windows of the program disabled for a run, enabled after.
  std::function<void(bool enabled)> EnableOtherWindows;
  std::function<void(TDoc& doc)> FocusDocument;
  // The main window's progress bar in the status bar.
  std::function<void(int32_t maximum, const std::string& text)> BeginProgress;
  std::function<void()> EndProgress;
};

class TFindReplaceForm : public TFloatingNonModalForm {
 public:
  TFindReplaceForm(TComponent* owner, TFindWindowHooks hooks);
  ~TFindReplaceForm() override;

  TFindReplaceModel Model;
  const TFindWindowHooks& Hooks() const { return hooks_; }

  TTabControl* PageControl = nullptr;
  TPanel* Panel = nullptr;
  TLabel* FindLbl = nullptr;
  TLabel* ReplaceLbl = nullptr;
  TCheckBox* FindFmtChkBx = nullptr;
  TCheckBox* RplcFmtChkBx = nullptr;
  TButton* FindNextBtn = nullptr;
  TButton* FindAllBtn = nullptr;
  TButton* RplcBtn = nullptr;
  TButton* RplcAllBtn = nullptr;
  TSpeedButton* MoreLessSpdBtn = nullptr;
  TButton* CloseBtn = nullptr;
  TPanel* OptPanel = nullptr;
  TCheckBox* WholeWordsChkBx = nullptr;
  TCheckBox* MatchChkBx = nullptr;
  TCheckBox* WildcardChkBx = nullptr;
  TComboBox* DirectionCmbBx = nullptr;
  TLabel* SearchScopeLbl = nullptr;
  TLabel* SearchScopeLbl2 = nullptr;
  TRadioButton* SelRadBtn = nullptr;
  TRadioButton* WholeDocRadBtn = nullptr;
  TComboBox* FindCmbBx = nullptr;
  TComboBox* ReplaceCmbBx = nullptr;
  // Made by the first arrangement (and again after the bars were freed).
  std::array<TSpeedButton*, 2> SymbolBtns{};
  std::array<TPanel*, 2> PatternBars{};
  TPopupMenu* SymbolMenu = nullptr;

  // ---- Handlers ----
  void OptionControlChange(TControl* sender);
  void PageControlChange(TControl* sender);
  void MoreLessSpdBtnClick(TControl* sender);
  void FindNextBtnClick(TControl* sender);
  void FindAllBtnClick(TControl* sender);
  void RplcBtnClick(TControl* sender);
  void RplcAllBtnClick(TControl* sender);
  void CloseBtnClick(TControl* sender);
  void FormActivate();
  void FormDeactivate();
  void FormClose();
  // After a paste into a box: every TAB of its text becomes "^t".
  void ComboPaste(TComboBox* box);

  void ArrangeControls(bool resize);
  // The special-symbol menu of the box (0 Find, 1 Replace), filled; the chosen item's code
  // replaces the box's edit selection.
  void FillSymbolMenu(int32_t box);
  void ShowSymbolMenu(int32_t box);
  // The pattern bars are freed (toolbar customisation); the next arrangement makes them.
  void FreePatternBars();
  // The pattern command of a bar (12001/12002, 9001/9002, 9301/9302, 12441/12442): the
  // dialog on the pattern, then the window arranged again.
  void EditPattern(int32_t command);

  void AddToHistory(TComboBox* box, const std::u16string& text);
  std::u16string FindText() const;
  std::u16string ReplaceText() const;
  void SetFindText(const std::u16string& text);
  void SetReplaceText(const std::u16string& text);
  std::vector<std::u16string> History(const TComboBox* box) const;
  void SetHistory(TComboBox* box, const std::vector<std::u16string>& items);
  void TruncateHistories(int32_t length);
  // The settings: histories and flags in; histories, flags, size and place out.
  void LoadSettings(const TFindReplaceOptions& options);
  void SaveSettings(TFindReplaceOptions& options) const;

  // Shows the window on the page (0 Find, 1 Replace), with the text at the caret when the
  // option says so; arranged, placed, focused and brought forward.
  void ShowOnPage(int32_t page);
  void RunFindCommand(int32_t kind);
  // A browse step: one Find Next in the direction when a search is set; false otherwise.
  bool RunFindStep(bool backward);

  // ---- Runs ----
  bool CheckFindInput(bool quiet);
  bool CheckReplaceInput();
  uint8_t DetermineScopeKind(TDoc& doc);
  void UpdateScopeDisplay();
  void PrepareScope(TDoc& doc);
  void RunFindNext();
  void RunReplace();
  void RunAllOccurrences(bool replace);
  bool AskContinueSearch(TDoc& doc);
  // After a Replace All pass from the story's edge: a match is still there to replace.
  bool MatchLeftInStory(TDoc& doc);
  void ReturnToFindOrigin(TDoc& doc);
  // One engine search from the start with the window's options.
  bool FindNext(TDoc& doc, const TDocPos& start, const TDocPos& limit, TFoundRange& found, bool progress);
  // The last search ran out of its step budget.
  bool TooComplex() const { return tooComplex_; }

 protected:
  void Activate() override;
  void Deactivate() override;

 private:
  TDoc* ActiveDoc() const { return hooks_.ActiveDocument ? hooks_.ActiveDocument() : nullptr; }
  void FocusBox(TComboBox* box);
  void MakeSymbolButton(int32_t box);
  void MakePatternBar(int32_t box);
  void RefreshPatternHints(int32_t box);
  void DrawMoreLessGlyph();
  void ShowFormFront();
  // The run frame: long-operation flag, Esc, the other windows; ended by EndRunFrame.
  void BeginRunFrame(TDoc& doc);
  void EndRunFrame(TDoc& doc, bool wasActive);
  void SelectMatch(TDoc& doc, const TFoundRange& found);
  void ScrollToMatch(TDoc& doc);
  bool ReportTooComplex();
  TSearchOptions SearchOptions() const;

  TFindWindowHooks hooks_;
  bool arranging_ = true;  // false while the controls are arranged
  bool shownOnce_ = false;
  bool tooComplex_ = false;
  bool inRun_ = false;
  int32_t designedHeight_ = 0;
};

// The one window of the program, made hidden at start-up and freed at the end.
TFindReplaceForm* FindReplaceForm();
TFindReplaceForm* CreateFindReplaceForm(TFindWindowHooks hooks);
void FreeFindReplaceForm();

}  // namespace qv
