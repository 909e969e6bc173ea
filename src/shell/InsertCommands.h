// The insert, navigation and reference rows of the Edit block (ids 3000 to 5999): dates and
// fields, symbols, pictures and files, find and browse, bookmarks, hyperlinks, tables of
// contents, notes, indexes, clips, addresses and locked fragments. The dialogs, panels and
// tools these rows open come from later parts of the program; IInsertCommandServices holds
// them, with stand-ins that answer Cancel and have nothing selected.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/content/Notes.h"
#include "document/model/DocPos.h"
#include "document/model/Sections.h"
#include "shell/CommandManager.h"

namespace qv {

class TDoc;
class TOpenDialog;
class TDocObjFormatParams;
class TField;

// Browse object kinds (option "NavObjType").
enum TBrowseKind : int32_t {
  brkFind = 0,
  brkGraphic = 1,
  brkHeading = 2,
  brkSection = 3,
  brkPage = 4,
  brkField = 5,
  brkHyperlink = 6,
  brkBookmark = 7,
  brkFootnote = 8,
  brkEndnote = 9,
  brkRepetition = 10,
  brkOverlongSentence = 11,
  brkTable = 12,
};
inline constexpr int32_t kBrowseKindCount = 13;

// What the notes dialog shows and hands back: the note settings of the section holding the
// selection's start, the document's two reference formats, the note to insert (its kind from
// "NoteKind") and the apply-to scope chosen.
struct TNotesDialogData {
  TNoteSettings Footnotes = kDefaultFootnoteSettings;
  TNoteSettings Endnotes = kDefaultEndnoteSettings;
  TCharFormat FootnoteFormat{};
  TCharFormat EndnoteFormat{};
  TInsertNoteRequest Note;
  int32_t Scope = atWholeDocument;
};

class IInsertCommandServices {
 public:
  virtual ~IInsertCommandServices() = default;

  // ---- Dialogs (true on OK) ----
  // The Date and Time dialog on the language: the chosen language and picture index.
  virtual bool ExecuteDateTimeDialog(uint32_t& language, int32_t& pictureIndex) {
    (void)language;
    (void)pictureIndex;
    return false;
  }
  // The Field dialog: the field kind (-1 none given) and its codes.
  virtual bool ExecuteFieldDialog(int32_t& kind, std::vector<std::u16string>& codes) {
    (void)kind;
    (void)codes;
    return false;
  }
  // The Table of Contents dialog (edits the document's global TOC options).
  virtual bool ExecuteTableOfContentsDialog() { return false; }
  // The Index dialog on an INDEX field code; columnsEnabled tells whether its column count
  // may change.
  virtual bool ExecuteIndexDialog(std::u16string& code, bool columnsEnabled) {
    (void)code;
    (void)columnsEnabled;
    return false;
  }
  // The Horizontal Line dialog on the line's format, with the text width available (twips).
  virtual bool ExecuteHorizontalLineDialog(TDocObjFormatParams& params, int32_t availableWidth) {
    (void)params;
    (void)availableWidth;
    return false;
  }
  // The index entry dialog on an XE code: 1 insert, 8 mark all, anything else cancelled.
  virtual int32_t ExecuteIndexEntryDialog(std::u16string& code) {
    (void)code;
    return 0;
  }
  // The notes dialog (mode 0 insert, 1 options) on the data, which it changes on Insert or
  // Apply: 0 cancelled, 1 insert, 2 apply.
  virtual int32_t ShowNotesDialog(TDoc& doc, int32_t mode, TNotesDialogData& data) {
    (void)doc;
    (void)mode;
    (void)data;
    return 0;
  }
  // The Hyperlink form in the mode (4540 insert, 4541 edit), modal.
  virtual void ExecuteHyperlinkForm(TDoc& doc, int32_t mode) {
    (void)doc;
    (void)mode;
  }
  // The Open Document dialog for one file (Index AutoMark); false when cancelled. The default
  // runs the main window's Open Document dialog through ChooseOneDocumentFile.
  virtual bool ChooseDocumentFile(std::string& file);
  // The addresses chosen from the address books (empty when cancelled or none exists).
  virtual std::vector<std::string> ChooseAddresses() { return {}; }
  virtual void ShowAddressBooksDialog() {}

  // ---- AutoCorrect data of a language (the proofing tools) ----
  // Dates typed in the language take nonbreaking spaces.
  virtual bool DateSpacesNonBreaking(uint32_t language) {
    (void)language;
    return false;
  }
  // Runs the French date rules of AutoCorrect over the range; true when something changed.
  virtual bool FrenchDateAutocorrect(TDoc& doc, const TDocRange& range) {
    (void)doc;
    (void)range;
    return false;
  }

  // ---- Windows and tools ----
  virtual void ShowInsertSymbolWindow() {}
  // The find form on its page (0 Find, 1 Replace); runs one of its commands (0-4).
  virtual void ShowFindReplaceForm(int32_t page) { (void)page; }
  virtual void RunFindCommand(int32_t kind) { (void)kind; }
  // The find form holds a valid search: it runs once in that direction.
  virtual bool RunFindStep(bool backward) {
    (void)backward;
    return false;
  }
  // The overused words form on its page (10 repetitions, 11 overlong sentences), its
  // previous or next button pressed.
  virtual void OverusedWordsStep(int32_t kind, bool next) {
    (void)kind;
    (void)next;
  }
  // The floating toolbar of browse objects is shown, or hidden.
  virtual void ShowBrowseToolbar(bool show) { (void)show; }
  // The pop-up list of strings; the chosen index goes to the callback. The default shows it
  // centred over the main window (ShowStringListPopup).
  virtual void ShowBrowseStringList(const std::vector<std::string>& items, std::function<void(int32_t)> chosen);

  // ---- Control Board pages ----
  virtual void BookmarkPanelCommand(int32_t id) { (void)id; }
  // The bookmark panel highlights the bookmark and rebuilds its list.
  virtual void HighlightBookmark(const std::string& name) { (void)name; }
  virtual void IndexPanelCommand(int32_t id) { (void)id; }
  virtual void HighlightIndexEntry(const std::u16string& code) { (void)code; }
  // The selections page: the locked fragments whose rows are selected.
  virtual std::vector<TField*> SelectedLockedFragments(TDoc& doc) {
    (void)doc;
    return {};
  }
  // The clip library: its folder, the selected clip ("" none), the files of the current
  // folder in the panel's order, selecting a clip ("" none), the library's changed flag.
  virtual std::string ClipLibraryFolder() const { return {}; }
  virtual std::string SelectedClip() const { return {}; }
  virtual std::vector<std::string> CurrentFolderClips() const { return {}; }
  virtual void SelectClip(const std::string& path) { (void)path; }
  virtual void MarkClipLibraryChanged() {}
  virtual void ShowClipLibraryFolder(const std::string& folder) { (void)folder; }
  virtual void ExecuteClipLibraryOptionsDialog() {}
  // The document window takes the focus (the default: FocusDocumentWindow of the formatting
  // commands' services).
  virtual void FocusDocument(TDoc& doc);
};
IInsertCommandServices& InsertCommandServices();
IInsertCommandServices* SetInsertCommandServices(IInsertCommandServices* services);

// Runs an insert, navigation or reference row of the Edit block; false for an id that is
// not one of them.
bool ExecuteInsertCommand(int32_t id, TDoc& doc, TCommandManager& manager);

// ---- Rules the rows follow (exposed for the tests) ----

// The field kind of a date/time picture of the language: 31 (date) below the number of date
// pictures of the language's class, else 32 (time).
int32_t DateTimeFieldKind(uint32_t language, int32_t pictureIndex);
// The field instruction of a date/time picture: "\@ \"picture\"" (quotes and backslashes
// escaped) with " \* Upper", "Lower", "FirstCap" or "Caps" for the case options 1 to 4.
std::u16string DateTimeFieldInstruction(const std::string& picture, int32_t caseOption);
// Text case options 1 to 4 applied to typed date text (8-bit, the system code page) by the
// case rules of the date's language.
std::string ApplyDateCase(const std::string& text, int32_t caseOption, uint32_t language);

// The page a page-browse step lands on: one on (clamped to the document), one further when
// that page holds no line (still within the pages).
int32_t BrowseTargetPage(int32_t current, int32_t pageCount, bool next, const std::function<bool(int32_t)>& hasLines);

// One note of a story: where its reference mark and its text lie.
struct TNoteSpan {
  TDocPos RefStart, RefEnd, TextStart, TextEnd;
};
// The note a navigation command goes to (index into notes, -1 none) and whether the caret
// goes to its reference (else to its text).
struct TNoteTarget {
  int32_t Note = -1;
  bool ToReference = false;
};
// Commands 5065-5070 over the notes of one story in order; insideStory: the caret is in that
// note story.
TNoteTarget FindNoteTarget(int32_t id, const std::vector<TNoteSpan>& notes, const TDocPos& caret, bool insideStory);

// Runs the open dialog for one file: multi-selection is off while it runs and its setting is
// put back afterwards (also when the dialog throws). False when cancelled.
bool ChooseOneDocumentFile(TOpenDialog& dialog, std::string& file);

// Index AutoMark over a document's tables (rows of cell texts, each cell one paragraph or
// marked multi-paragraph by a leading '\r'): the first table whose first row has two cells
// gives its entries; false when none has.
bool AutoMarkEntries(const std::vector<std::vector<std::vector<std::u16string>>>& tables,
                     std::vector<std::u16string>& texts, std::vector<std::u16string>& codes);

// The clip selected after deleting clip from the folder's clips: the one after it, else the
// one before, else none.
std::string ClipAfterDeletion(const std::vector<std::string>& clips, const std::string& clip);

}  // namespace qv
