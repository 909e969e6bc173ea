// Spellcheck runs: one walk over a range of a document, word by word, that by its mode marks
// misspellings on the paragraphs (background slices and line painting), moves the caret to
// the next reported word, or runs the interactive check with the Spellcheck dialog; the
// paragraph spelling state the marks live in; and the next-misspelling command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/DocPos.h"
#include "foundation/StringLists.h"

namespace qv {

class TDoc;
class TPar;
class TSpellchecker;
class TSpellcheckManager;

// ---- Paragraph spelling state ----
// Kinds of a mark: a misspelt word (painted), a word of a language without a package (not).
inline constexpr uint32_t kSpellMarkMisspelt = 255;
inline constexpr uint32_t kSpellMarkNoPackage = 0x800000;
inline constexpr int32_t kSpellMarkSize = 12;

struct TSpellMark {
  int32_t Start = 0;
  int32_t End = 0;
  uint32_t Kind = 0;
};

// A stamp other than the generation empties the marks and the checked interval.
void CheckSpellStamp(TPar& par, uint32_t generation);
// Joins a..b to the checked interval when they overlap or touch; a disjoint range counts only
// while the interval is 0..0.
void MarkSpellRange(TPar& par, uint32_t generation, int32_t a, int32_t b);
// Adds a mark unless one with the same start and end exists.
void AddSpellMark(TPar& par, uint32_t generation, int32_t start, int32_t end, uint32_t kind);
// The stamp is current and a..b lies inside the checked interval.
bool IsSpellChecked(const TPar& par, uint32_t generation, int32_t a, int32_t b);
int32_t SpellMarkCount(const TPar& par);
TSpellMark SpellMarkAt(const TPar& par, int32_t i);

// ---- Document spell states ----
inline constexpr uint8_t kDocSpellNotStarted = 1;
inline constexpr uint8_t kDocSpellClean = 2;
inline constexpr uint8_t kDocSpellNoPackage = 3;
inline constexpr uint8_t kDocSpellMisspelt = 4;
inline constexpr uint8_t kDocSpellRunning = 5;

// ---- Runs ----
enum TSpellRunMode : int32_t {
  srInteractive = 0,
  srBackground = 1,
  srRange = 2,
  srNextMisspelling = 3,
  srNextNoPackage = 4,
  srReplace = 5,
};

// The characters of one background slice and the time a timer tick may spend.
inline constexpr int32_t kSpellSliceChars = 32;
inline constexpr uint32_t kSpellTickBudgetMs = 9;  // tick difference at most 9

// Results of the dialog and of HandleReportedWord.
inline constexpr int32_t kReportCorrect = 0;
inline constexpr int32_t kReportChanged = 1;
inline constexpr int32_t kReportMisspelt = 2;
inline constexpr int32_t kReportCancelled = 3;

// The Spellcheck dialog's answer for one word.
struct TSpellDialogAnswer {
  enum TKind : int32_t { Ignore, IgnoreAll, Change, ChangeAll, Add, Cancel };
  TKind Kind = Cancel;
  std::string Text;       // Change, Change All: the replacement
  int32_t Dictionary = 0; // Add: the user dictionary
};

// What the runs and word completion ask of the user and of the main window. Without an
// installed one the dialog cancels, the language chooser cancels and the download offer
// declines. The progress bar and the refresh mark go through the editing layer's shell.
// Tests install scripted answers.
class ISpellRunUi {
 public:
  virtual ~ISpellRunUi() = default;
  // The Spellcheck dialog for a word of the package (label "&Doubled words:" for a doubled
  // word; the package gives the language, the user dictionaries and the one chosen last).
  virtual TSpellDialogAnswer SpellcheckDialog(TDoc& doc, const std::string& word, const TStringList& suggestions,
                                              bool doubled, TSpellchecker& checker) {
    (void)doc, (void)word, (void)suggestions, (void)doubled, (void)checker;
    return {};
  }
  // The language chooser with its caption; false on Cancel.
  virtual bool ChooseLanguage(const std::string& caption, uint32_t& lcid) {
    (void)caption, (void)lcid;
    return false;
  }
  // The spellchecker download offer for a language; true when it asks to close the program.
  // The default makes the proofing area's offer (which never asks that), and without a
  // download host says that the language has no spellchecker.
  virtual bool OfferDownload(uint32_t lcid);
  // The command manager's single-word mode (only the word at the caret is checked).
  virtual bool SingleWordMode() { return false; }
  // The busy marks of the main window (kept while a run shows its boxes and dialog).
  virtual void SetBusy(bool busy) { (void)busy; }
  // The application is active (the next-misspelling command works only then).
  virtual bool ApplicationActive() { return true; }
  // The document window's spelling pop-up at the caret.
  virtual void OpenSpellingPopup(TDoc& doc) { (void)doc; }
  // The download offer asked to close the program for an update: the main window closes
  // once the run has ended.
  virtual void CloseMainWindow() {}
  // The caret is scrolled into view.
  virtual void ScrollCaretIntoView(TDoc& doc) { (void)doc; }
  // The main window is in a mode that excludes word completion (its owner decides which);
  // no candidates are offered then.
  virtual bool CompletionExcluded() { return false; }
  // The spellchecks changed (a dictionary, the packages): every open document whose check has
  // started reads itself again, and the current one is repainted.
  virtual void RestartDocumentChecks() {}
  virtual void RepaintCurrentDocument() {}
};
ISpellRunUi& SpellRunUi();
ISpellRunUi* SetSpellRunUi(ISpellRunUi* ui);

// One run. Modes 0 to 4 take the range only in mode 2; mode 5 replaces the token of the
// selected word (without a selection, of the word at the caret) by the text. The number of
// changes (mode 0, 5) or marks (modes 1, 2).
int32_t CheckDocument(TSpellcheckManager& manager, TDoc& doc, int32_t mode, const TDocRange* range = nullptr,
                      const std::string& replacement = std::string());
// Moves every range's start back and end forward to word boundaries, merges overlapping
// ranges and, with more than one range, drops the empty ones.
void WidenToWordBounds(TSpellcheckManager& manager, TDoc& doc, std::vector<TDocRange>& ranges);
// One background tick: mode 1 while the document's check is running; at the end of the body
// the spell state becomes 2, 3 or 4 from the document's two flags. True when it ended.
bool BackgroundSpellcheckTick(TSpellcheckManager& manager, TDoc& doc);
// The next-misspelling command: true when a reported word was found and its pop-up opened.
bool ShowNextMisspelling(TSpellcheckManager& manager, TDoc& doc);

// The caption index of a spelling correction's undo step.
uint8_t SpellcheckCaptionIndex();

}  // namespace qv
