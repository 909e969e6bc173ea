// What the editing operations ask of the higher layers: the main window and the document
// dispatcher, the document window with the selection model, list numbering, the
// spellchecker and the editing options. Each layer installs its implementation at start-up;
// tests install stand-ins. Without an installed implementation nothing is shown, no list is
// renumbered, nothing is spellchecked and the options have their defaults.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/model/DocPos.h"

namespace qv {

class TDoc;

// The settings of the "Insert Page Numbers" dialog.
struct TPageNumberSettings {
  uint8_t Position = 1;   // 0 top of page (header), 1 bottom of page (footer)
  uint8_t Alignment = 1;  // 0 left, 1 centre, 2 right, 3 inside, 4 outside
  uint8_t FirstPage = 1;  // the number shows on the first page
};

// The main window and the document dispatcher, as the editing operations see them.
class IEditShell {
 public:
  virtual ~IEditShell() = default;
  // The dispatcher's document list holds the document (documents with a window).
  virtual bool HoldsDocument(const TDoc& doc) const = 0;
  // Marks the main window's interface for refresh at the next idle moment.
  virtual void MarkInterfaceForRefresh() = 0;
  // Progress on the main window's status bar.
  virtual bool ShowingProgress() const = 0;
  virtual void BeginProgress(const std::string& text, int32_t maximum) = 0;
  virtual void StepProgress() = 0;
  // Ends the progress; complete: the work ran to its end (the bar is filled first).
  virtual void EndProgress(bool complete) = 0;
  // Moves the progress to a position of its range.
  virtual void SetProgress(int32_t /*position*/) {}
  // The path shortened to fit the status bar's progress text.
  virtual std::string FitPathToWidth(const std::string& path) { return path; }
  // Makes the document the active one at the next idle moment.
  virtual void ActivateAtIdle(TDoc* doc) = 0;
  // Clears the cached state of both rulers of the document's window and sets the main
  // window's ruler-refresh flag.
  virtual void InvalidateRulers(TDoc& doc) = 0;
  virtual void ClearStatusMessage() = 0;
  // Sets the main window's lists-changed mark (a list label changed), which the side panel's
  // lists page polls to redraw its previews.
  virtual void MarkListsChanged() {}
  // The dispatcher's insert-clip switch: on while a clip or a horizontal line is inserted.
  virtual bool InsertingClip() const { return false; }
  // Sets or clears that switch (a paste mode clears it for its own inner pastes).
  virtual void SetInsertingClip(bool on) { (void)on; }
  // The dispatcher's switches for an inserted clip: keep the clip's own fonts, keep all of
  // its formatting (the clip then takes nothing from the insertion point).
  virtual bool KeepClipFonts() const { return false; }
  virtual bool KeepClipFormatting() const { return false; }
  // Shows a text in the main window's status bar until it is cleared.
  virtual void ShowStatusMessage(const std::string& text) { (void)text; }
  // Hides the Go To and Overused Words windows (header/footer editing starts).
  virtual void HideGoToAndOverusedWords() {}
  // The "Insert Page Numbers" dialog; false when cancelled (the default: no dialog).
  virtual bool ExecutePageNumbersDialog(TPageNumberSettings& settings) {
    (void)settings;
    return false;
  }
};

// Scroll modes of IEditView::ScrollToCaret.
enum TCaretScroll : int32_t {
  csNormal = 0,
  csTyped = 3,        // after undoing or redoing one typed character
  csWithMargins = 4,  // keep margins around the caret
};

// IEditView::PositionX of a position that is not laid out.
inline constexpr int32_t kNoLineX = INT32_MIN;

// The document window and the selection model, as the post-actions see them.
class IEditView {
 public:
  virtual ~IEditView() = default;
  // Recomputes the current paragraph and character formats at the selection.
  virtual void RecomputeFormats(TDoc& doc) = 0;
  // The resets of transient selection state that a selection change performs.
  virtual void ResetSelectionState(TDoc& doc) = 0;
  // Builds the lines of the caret's paragraph and finds its page and line.
  virtual void LocateCaretPosition(TDoc& doc) = 0;
  // Hides and destroys the window's caret when the window has the focus; recomputes the
  // caret shape and the caret point.
  virtual void RebuildCaret(TDoc& doc) = 0;
  // Some visible page shows some of the range.
  virtual bool RangeOnVisiblePage(TDoc& doc, const TDocRange& range) = 0;
  virtual void ScrollToCaret(TDoc& doc, int32_t mode) = 0;
  // Brings the point (twips from the origin of the line box that holds the offset of the
  // paragraph) into view as a 50 by 50 pixel box ending at the point.
  virtual void ScrollToTarget(TDoc& doc, int32_t par, int32_t offset, int32_t x, int32_t y) = 0;
  virtual void RepaintRange(TDoc& doc, const TDocRange& range) = 0;
  // The window has the focus, shows a bare caret and no mouse operation runs.
  virtual bool CanShowCaret(TDoc& doc) = 0;
  // Rebuilds and shows the window's caret.
  virtual void ShowCaret(TDoc& doc) = 0;
  // The line that holds the position: its start, and the start of the next line of the
  // paragraph (Par -1 when the position is on the paragraph's last line or not laid out).
  virtual void LineBounds(TDoc& doc, const TDocPos& pos, TDocPos& lineStart, TDocPos& nextLine) = 0;
  // The paragraph has laid-out lines.
  virtual bool IsLaidOut(TDoc& doc, int32_t par) = 0;
  // The x (document pixels across the line's box) of the boundary before the position on its
  // line; kNoLineX when the position is not laid out.
  virtual int32_t PositionX(TDoc& doc, const TDocPos& pos) {
    (void)doc;
    (void)pos;
    return kNoLineX;
  }
  // On the laid-out line that holds lineStart: the paragraph offset of the boundary nearest x
  // (the later one on a tie, never behind the paragraph mark); -1 when it is not laid out.
  virtual int32_t CharIndexAtX(TDoc& doc, const TDocPos& lineStart, int32_t x) {
    (void)doc;
    (void)lineStart;
    (void)x;
    return -1;
  }
};

// Lists, tables and fields (subsystem 5), as the post-actions see them.
class IEditContent {
 public:
  virtual ~IEditContent() = default;
  virtual void RenumberLists(TDoc& doc) = 0;
  // Clears the transient table-edit state that table commands leave in the document.
  virtual void ClearTableEditState(TDoc& doc) = 0;
  // The field update: updates the fields of the range whose Word field code is in codes
  // (all fields when codes is empty), recording steps in the open operation.
  virtual void UpdateFields(TDoc& doc, const TDocRange& range, const std::vector<int32_t>& codes) {
    (void)doc;
    (void)range;
    (void)codes;
  }
};

// The word at the caret as the spelling pop-up sees it.
struct TSpellingContext {
  TDocRange Range{};       // the word (empty: none)
  int32_t Language = 0;    // 1024: no proofing
  bool Flagged = false;    // misspelt
  bool NoSpellchecker = false;
  bool Doubled = false;    // a doubled word
  std::vector<std::string> Suggestions;  // in the spellchecker's code page
  uint32_t CodePage = 1252;
  std::vector<std::string> Dictionaries;
};

// The spellchecker manager.
class TStdDlgForm;
class TEdit;

// What the Vezur Oded command adds to the editor of the completion lists.
struct TCompletionListEditHooks {
  std::function<void(TStdDlgForm& form, TEdit* textField, bool& collectFlag)> Setup;
  std::function<bool()> CheckList;
};

class ISpellHooks {
 public:
  virtual ~ISpellHooks() = default;
  // The misspelt word at the caret: its range (empty when none) and language.
  virtual TDocRange FindMisspelling(TDoc& doc, int32_t& language) = 0;
  // Checks the range now (range mode).
  virtual void CheckRange(TDoc& doc, const TDocRange& range) = 0;
  // The word as the lexicon of the language's spellchecker spells it when it differs only in
  // letter case; false when no spellchecker for the language is found.
  virtual bool LexiconCase(const std::u16string& word, int32_t language, std::u16string& out) = 0;
  // A spellcheck run is in progress (its checking state).
  virtual bool IsChecking() const { return false; }
  // The generation of the spelling marks: a paragraph's marks are current when its spelling
  // stamp equals it.
  virtual uint32_t Generation() const { return 0; }
  // Whether a marking run added marks since the last call; the flag is cleared.
  virtual bool TakeSpellingChanged() { return false; }
  // Flag 4 of the manager's state byte: set while a message box is up that interrupted
  // background spellchecking, cleared when it closes.
  virtual void SetMessageBoxFlag(bool on) { (void)on; }
  // Examines the word at the caret (no selection): true when it is misspelt.
  virtual bool ExamineCaretWord(TDoc& doc) {
    (void)doc;
    return false;
  }
  // ---- The spelling commands (Tools menu and the spelling pop-up) ----
  // A spellcheck run over the document in the mode (0 interactive).
  virtual void CheckDocument(TDoc& doc, int32_t mode) {
    (void)doc;
    (void)mode;
  }
  // The selected misspelt word replaced by the text (in the spellchecker's code page, as the
  // suggestions come): one undo step of a spelling correction.
  virtual void ReplaceSelectedWord(TDoc& doc, const std::string& text) {
    (void)doc;
    (void)text;
  }
  // Stores the AutoCorrect pair word -> replacement (in the spellchecker's code page) for the
  // language.
  virtual void AddAutocorrectPair(const std::u16string& word, int32_t language, const std::string& replacement) {
    (void)word;
    (void)language;
    (void)replacement;
  }
  // Ignore All for a word of the pop-up, in its language's spellchecker (the word text is the
  // document's text of its range).
  virtual void IgnoreAllWord(const std::u16string& word, int32_t language) {
    (void)word;
    (void)language;
  }
  // Empties the language's list of words ignored until exit; the checks start again.
  virtual void ClearIgnoredWords(int32_t language) { (void)language; }
  // Adds the word to the language's custom dictionary (offering to create one), or with edit
  // opens that dictionary for editing with the word shown: the dictionary at that index of
  // the spellchecker's editable ones (as the pop-up's dictionary sub-menu lists them), or with
  // -1 the one used last.
  virtual void AddToDictionary(const std::u16string& word, int32_t language, bool edit, int32_t dictionary = -1) {
    (void)word;
    (void)language;
    (void)dictionary;
    (void)edit;
  }
  // Every spelling mark is to be computed again.
  virtual void InvalidateChecks() {}
  // ---- The Vezur Oded (word completion) lists of a language's spellchecker ----
  // The language has a spellchecker, and so the lists (found and initialised).
  virtual bool HasCompletionLists(int32_t language) {
    (void)language;
    return false;
  }
  // Edits the language's lists with the string-list editor: false when cancelled. The
  // caller's set-up gets the editor's form, its text field and the lists' collect-words
  // flag; its check runs on OK (false keeps the editor open).
  virtual bool EditCompletionLists(int32_t language, const TCompletionListEditHooks& hooks = {}) {
    (void)language;
    (void)hooks;
    return false;
  }
  // Adds a text of at most 63 characters to the language's lists, or counts it once more.
  virtual void AddCompletionText(int32_t language, const std::u16string& text) {
    (void)language;
    (void)text;
  }
  // A check of one word from the pop-up asked to go on over the document: true once.
  virtual bool TakeContinueRequest() { return false; }
  // Shows the next misspelling after the caret (command 845, from the idle pass); false when
  // none was found.
  virtual bool ShowNextMisspelling(TDoc& doc) {
    (void)doc;
    return true;
  }
  // Examines the word at the caret for the spelling pop-up: false when there is no word
  // there (out is then empty).
  virtual bool SpellingAtCaret(TDoc& doc, TSpellingContext& out) {
    (void)doc;
    (void)out;
    return false;
  }

  // ---- Background checking and language detection (the main window's 10 ms timer) ----
  // Background checking is paused by the manager.
  virtual bool BackgroundPaused() const { return false; }
  // The paragraph's marks are current (it was checked by the spellcheckers of today).
  virtual bool IsParagraphChecked(TDoc& doc, int32_t par) {
    (void)doc;
    (void)par;
    return true;
  }
  // The paragraph's marks belong to an older generation of the spellcheckers.
  virtual bool MarksOutdated(TDoc& doc, int32_t par) {
    (void)doc;
    (void)par;
    return false;
  }
  // The paragraph holds misspelling marks; it holds text without language or spellchecker.
  virtual void ParagraphMarks(TDoc& doc, int32_t par, bool& misspelt, bool& noLanguage) {
    (void)doc;
    (void)par;
    misspelt = noLanguage = false;
  }
  // A current misspelling mark of the paragraph (not a no-spellchecker mark) ends at the offset.
  virtual bool MisspellingEndsAt(TDoc& doc, int32_t par, int32_t offset) {
    (void)doc;
    (void)par;
    (void)offset;
    return false;
  }
  // The number of misspellings marked in the paragraph now.
  virtual int32_t MisspellingCount(TDoc& doc, int32_t par) {
    (void)doc;
    (void)par;
    return 0;
  }
  // One slice of the background check (mode 1) of the paragraph from the offset; the offset
  // moves on. True when the paragraph is finished.
  virtual bool CheckParagraphSlice(TDoc& doc, int32_t par, int32_t& offset) {
    (void)doc;
    (void)par;
    (void)offset;
    return true;
  }
  // Detection mode (2): the spellchecker of the language reads up to count characters of the
  // paragraph from the offset (moved on, to the paragraph's end at most) and answers the
  // number of words it rejects.
  virtual int32_t DetectSlice(TDoc& doc, int32_t par, int32_t language, int32_t& offset, int32_t count) {
    (void)doc;
    (void)par;
    (void)language;
    offset += count;
    return 0;
  }
  // Loads the language's spellchecker (a package that cannot be loaded goes to the download
  // queue).
  virtual void LoadSpellchecker(int32_t language) { (void)language; }
  // The spellcheck unit's two work lists have the same length (no check is queued).
  virtual bool WorkListsSettled() const { return true; }
  // Offers a downloaded spellchecker update; true when the user agreed to restart.
  virtual bool OfferSpellcheckerDownload() { return false; }
  // A spellchecker download waits to be offered (the main window's timer runs for it).
  virtual bool SpellcheckerDownloadPending() { return false; }
};

// The editing options ("Edit" section) and the spelling flag.
class IEditOptions {
 public:
  virtual ~IEditOptions() = default;
  virtual bool GroupUndo() const = 0;       // "GroupUndo", default on
  virtual bool UndoAfterSave() const = 0;   // "UndoAfterSave", default on
  virtual bool SpellAsYouType() const = 0;  // bit 0x80 of "Flags2" in "Spellcheck"
  // "FmtWithoutSel": a character format given with a bare caret goes to the word at the caret
  // (default on).
  virtual bool FmtWithoutSel() const;
  // "FontSizes": the sizes of the size steps in half-points, smallest first.
  virtual std::vector<int32_t> FontSizes() const;
};

IEditShell* EditShell();
IEditShell* SetEditShell(IEditShell* shell);
IEditView* EditView();
IEditView* SetEditView(IEditView* view);
IEditContent* EditContent();
IEditContent* SetEditContent(IEditContent* content);
ISpellHooks* SpellHooks();
ISpellHooks* SetSpellHooks(ISpellHooks* hooks);
// Never null: the defaults (grouping on, history kept after saving, no spelling as one
// types) when none is installed.
IEditOptions& EditOptions();
IEditOptions* SetEditOptions(IEditOptions* options);

}  // namespace qv
