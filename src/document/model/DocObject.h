// TDoc: one open document. Its paragraphs in four stories, sections, list definitions,
// fields, objects and table rows, the caret and the selection, the current formats, the
// view state with the twips/pixels conversions, the numbered flags with their stack and the
// link to its window.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/model/DocFlags.h"
#include "document/model/DocPos.h"
#include "document/model/DocServices.h"
#include "document/model/Formats.h"
#include "document/model/Fragment.h"
#include "document/model/Lists.h"
#include "document/model/Par.h"
#include "document/model/Sections.h"
#include "foundation/DateTime.h"
#include "foundation/List.h"
#include "foundation/Memory.h"
#include "foundation/SecretBytes.h"
#include "foundation/StringLists.h"
#include "platform/WinTypes.h"

namespace qv {

class TStyleList;  // the document's styles, made and freed by the style manager
class TOperation;  // an undo operation (document/editing)
class TTableRow;
class TSubOperation;  // one executed step of an operation (document/editing)
class TActionArgs;    // the arguments of an action (document/editing)

// Stories, in the order of the paragraph list.
enum TStory : int32_t {
  stMain = 0,
  stFootnotes = 1,
  stEndnotes = 2,
  stHeadersFooters = 3,
};
inline constexpr int32_t kStoryCount = 4;

// File formats of FormatCode.
enum TFormatCode : int32_t {
  fcRtf = 0,
  fcDoc = 1,
  fcDocx = 2,
  fcOdt = 3,
  fcEncrypted = 4,
  fcWrite = 5,
  fcPlainText = 6,
};

// View modes and zoom modes.
enum TViewMode : uint8_t {
  vmPrintLayout = 0,
  vmDraft = 1,
  vmDraftWrapped = 2,
};
enum TZoomMode : uint8_t {
  zmPercent = 0,
  zmPageWidth = 1,
  zmTextWidth = 2,
  zmWholePage = 3,
  zmTwoPages = 4,
};

inline constexpr int32_t kMinZoom = 10;
inline constexpr int32_t kMaxZoom = 500;
inline constexpr int32_t kNone = 0x7FFFFFFF;  // "none" where a maximum is searched for

struct TZoomState {
  int32_t Zoom = 100;
  uint8_t ZoomMode = zmPercent;
};

// Document properties that readers and writers keep.
struct TDocProps {
  std::string Author;
  std::string LastAuthor;  // last saved by
  TDateTime CreationTime = 0;
  TDateTime RevisionTime = 0;  // last saved
  TDateTime PrintTime = 0;
  // The texts of the properties dialog and the recorded file size.
  std::u16string Title;
  std::u16string Subject;
  std::u16string Keywords;
  std::u16string Comments;
  int32_t FileSize = 0;
};

// The document's hyphenation settings.
struct THyphenationOptions {
  uint8_t AutoHyphenate = 1;
  uint8_t HyphenateCaps = 1;
  int32_t Zone = 360;            // twips
  int32_t ConsecutiveLimit = 0;  // 0 none
  friend bool operator==(const THyphenationOptions&, const THyphenationOptions&) = default;
};

// A manual hyphenation run's state while it steps through the document: the line it looks
// at (paragraph and line index), the candidate word and the hyphen position that the line
// filler proposes for it (characters of the word on the line, optional hyphens not counted).
struct TManualHyphenation {
  uint8_t Active = 0;
  uint8_t HasCandidate = 0;
  int32_t Par = -1;
  int32_t Line = -1;
  int32_t WordStart = 0;
  int32_t WordLength = 0;
  std::u16string Word;
  int32_t Language = 0;
  int32_t ProposedPos = 0;
  // The run looks at this line; it has its candidate there.
  bool Targets(int32_t par, int32_t line) const { return Active && Par == par && Line == line; }
  bool HasCandidateOn(int32_t par, int32_t line) const { return Targets(par, line) && HasCandidate; }
};

// The document's largest page size over its sections.
// The table border a row or column is to be inserted at (action 70). Rows are named by
// their handles (0 none: no row below at the table's end).
struct TTableBorderTarget {
  uint8_t Kind = 0;        // 1 insert a row, 2 insert a column
  int32_t TablePar = 0;    // a paragraph of the table
  uint32_t RowAbove = 0;   // the row above the border
  uint32_t RowBelow = 0;   // the row below it
  int32_t X = 0;           // the border's x position, twips
};

struct TMaxPageSize {
  int32_t Width = 0;  // twips
  int32_t Height = 0;
  int32_t WidthPixels = 0;  // at 100 %
  int32_t HeightPixels = 0;
  int32_t WidthZoomed = 0;  // at the zoom
  int32_t HeightZoomed = 0;
  int32_t TextWidth = 0;  // largest text width, twips
  int32_t TextHeightPixels = 0;
};

// A field mark lifted out of the text while a range is replaced (BeginFieldEdit), with the
// position it was lifted from.
struct TPendingFieldMark {
  TField* Field = nullptr;
  uint8_t EndMark = 0;  // 1 for an end mark
  int32_t Par = 0;
  int32_t Offset = 0;
};

// One field mark of the text as the field index last read it: the entry's handle, start or
// end, the paragraph and the character position. Counted: it is the first start (or end) mark
// of its entry, the one whose position the entry takes.
struct TFieldMarkAt {
  uint32_t Handle = 0;
  int32_t Par = 0;
  int32_t Counter = 0;
  bool End = false;
  bool Counted = false;
};

// The paragraphs that edit steps changed since the field index was last brought up to date
// (structure/FieldIndex.h): First .. Last in today's numbering (Last kNone: to the end), the
// paragraphs in front unchanged, those behind moved by Shift. Marks: every field mark of the
// text in document order, as the last update read it (valid while MarksValid), so that an
// update reads again only the edited paragraphs and relinks the entries from this list.
// WellFormed: the last update met every entry's start mark once and its end mark once behind
// it. The update that takes the window up leaves ScanFirstParagraph at kMixed, as a full
// rebuild does. WindowUpdates counts the updates that read only a window of paragraphs (for
// tests and measurements). SortedNames*: how SortedBookmarkNames was last sorted whole (the
// comparison locale and code page, and whether no two names compared equal), so that a later
// change of a few bookmarks can be put in place by binary search with the same order.
// NotedParagraphs, NotedMarks, NotesKept: while a reader loads the document it notes every
// paragraph it writes field marks into or moves marks into (in any order, maybe repeated,
// maybe freed since: only compared, never followed) and the number of marks it wrote; the
// next whole read of the index visits only the noted paragraphs (structure/FieldIndex.h);
// NotedReads counts the whole reads the notes served (for tests and measurements).
struct TFieldIndexEdits {
  bool Active = false;
  bool WellFormed = false;
  bool MarksValid = false;
  int32_t First = 0;
  int32_t Last = 0;
  int32_t Shift = 0;
  int32_t SavedLast = 0;  // ScanLastParagraph as the first edit found it
  uint32_t WindowUpdates = 0;
  std::vector<TFieldMarkAt> Marks;
  bool SortedNamesDistinct = false;
  uint32_t SortedNamesLocale = 0;
  uint32_t SortedNamesCodePage = 0;
  bool NotesKept = false;
  int64_t NotedMarks = 0;
  std::vector<const TPar*> NotedParagraphs;
  uint32_t NotedReads = 0;
};

// What the web-page command prepares for a web page or e-book made from the document: the
// page's title, keywords and author (8-bit text in the system code page).
struct TSaveAsWeb_Info {
  std::string Title;
  std::string Keywords;
  std::string Author;
};
// The pictures folder relative to the page ("<page name>_files\\", or empty when pictures lie
// beside the page) and the pictures' file names relative to the page: item 0 the background
// picture, item n + 1 the picture of the document's object n (its index in Objects).
struct TWebPageInfo {
  std::string PicturesFolder;
  std::vector<std::string> PictureNames;
  TSaveAsWeb_Info Info;
};

class TDoc {
 public:
  // Makes a document with one empty paragraph and one default section. Without noWindow the
  // shell creates its window.
  explicit TDoc(bool noWindow);
  ~TDoc();
  TDoc(const TDoc&) = delete;
  TDoc& operator=(const TDoc&) = delete;

  // ---- Fields ----
  uint8_t Modified = 0;
  TZoomState SavedZoomState;
  std::vector<uint32_t> FlagStack;  // entries: flag number in the low byte, value from bit 16
  int32_t FlagStackDepth = 0;
  TMemory ScratchBuffer;  // working space of layout and painting
  TList ScratchList;
  int32_t DraftPageHeight = 126720;
  std::string CopyFileName;  // temporary copy of the file the document was opened from
  int CopyFileHandle = -1;
  int32_t Serial = 0;
  TList Paragraphs;  // TPar, from the paragraph pool: all four stories
  int32_t CaretColumn = kNone;
  // The vertical-movement state that Up, Down, PageUp and PageDown keep between keys and
  // every other caret move clears (unless flag 139 is on), with CaretColumn: the goal x in
  // pixels relative to the goal line's box (kMixed: no goal), that box's absolute x in
  // pixels, the identity of the table cell box enclosing the goal line (-1 none), and the
  // start of the word that word completion replaces (Par kMixed: none).
  int32_t GoalX = kMixed;
  int32_t GoalBoxX = 0;
  intptr_t GoalCell = -1;
  TDocPos CompletionStart{kMixed, 0, 0, 0};
  // The position a selection drag extends from while the window scrolls under it (Par
  // kMixed: none); a caret move clears it unless flag 127 is on.
  TDocPos AutoScrollAnchor{kMixed, 0, 0, 0};
  // Typing: the characters typed into the document, and whether the last typed character
  // was inside a word (not a word delimiter) while it was being inserted.
  int32_t TypedCharCount = 0;
  uint8_t InWord = 0;
  void ClearGoalColumn() {
    GoalX = kMixed;
    GoalBoxX = 0;
    GoalCell = -1;
  }
  TList TableRows;  // TTableRow, owned
  TMemory TableBuffer;
  TList CellLists;  // lists of cells, owned
  // Tab between cells: the top paragraph of the merged group the last move jumped to
  // (kMixed none) and the continuation cell's paragraph it stands for.
  int32_t CellNavigationPar = kMixed;
  int32_t CellNavigationFrom = kMixed;
  // Filled by the document window: the table border that a double click or the insertion
  // marker chose, and the paragraph of the cell under the mouse (kMixed none).
  TTableBorderTarget TableBorderTarget;
  int32_t HitCellPar = kMixed;
  TList Objects;  // TDocObject, owned
  TMemory CharFormatTable;  // interned character formats, kCharAttrCount words each
  // Kept by layout beside the table: the hash of each interned format to its index.
  std::unordered_multimap<uint64_t, int32_t> CharFormatLookup;
  std::array<int32_t, kStoryCount> StoryCounts{};
  TList Pages;  // laid-out pages (layout's)
  uint8_t ViewMode = vmPrintLayout;
  uint8_t PrintPreview = 0;
  int32_t Zoom = 100;
  std::string FileName;
  int FileHandle = -1;
  int32_t FormatCode = fcRtf;
  // The password of an encrypted document, scrambled (TEncryptionManager::EncryptText).
  TSecretBytes Password;
  IDocWindow* Window = nullptr;
  TDocProps Properties;
  TWebPageInfo WebPage;  // set by the web-page command before a web-page or e-book write
  TStyleList* Styles = nullptr;  // owned; made and freed through the style manager
  TCharFormat DefaultCharFormat;
  uint8_t AutoHyphenate = 1;
  int32_t HyphenationZone = 360;
  // Section, page and document steps: the default language (0 none) and the hyphenation
  // settings beside AutoHyphenate and HyphenationZone.
  int32_t DefaultLanguage = 0;
  // The writing target: its unit (0 characters without spaces, 1 with spaces, 2 words), the
  // target count and the count it is relative to.
  int32_t WritingTargetUnit = 0;
  int32_t WritingTarget = 0;
  int32_t WritingTargetRelativeTo = 0;
  // The kind of table selection a copied fragment of a table holds (0 none, 1 whole columns,
  // 2 whole rows, 3 the whole table).
  int32_t TableSelectionKind = 0;
  uint8_t HyphenateCaps = 1;
  int32_t HyphenationLimit = 0;
  TManualHyphenation ManualHyph;
  TMaxPageSize MaxPageSize;
  TDocPos Caret{};
  TCharFormat CaretCharFormat;
  TCompoundFragment* Selection;                          // from the fragment pool
  std::array<TCompoundFragment*, 3> SelectionFragments;  // kept by the selection model
  TList SelectionList;
  TParFormat CurrentParFormat;
  TCharFormat CurrentCharFormat;
  TDocPos Anchor{};
  // Selection state (the selection model): the selection as it was when an adding gesture
  // began (SelectionFragments[0]), the second selection with its highlight region
  // (SelectionFragments[1], SecondHighlight) exchanged by SwapSelectionBuffers, and the
  // toggle of that exchange.
  TCompoundFragment* SavedSelection() const { return SelectionFragments[0]; }
  TCompoundFragment* SecondSelection() const { return SelectionFragments[1]; }
  void* Highlight = nullptr;  // highlight regions, the painter's
  void* SecondHighlight = nullptr;
  uint8_t SelectionBuffersSwapped = 0;
  // Formats for typing: the typing format, the formats before and after the caret, the
  // highlight colour of the character after the caret (kAutoColor none) and the colour kept
  // beside it for the sticky formatting mode; the formats at the two edges of a range being
  // replaced.
  TCharFormat TypingFormat{};
  TCharFormat FormatBeforeCaret{};
  TCharFormat FormatAfterCaret{};
  int32_t HighlightAfterCaret = kAutoColor;
  int32_t StickyColorAfterCaret = kAutoColor;
  TCharFormat RangeStartFormat{};
  TCharFormat RangeEndFormat{};
  // The Find and Replace window's two progress marks; the overused-words window's mark that
  // the selection is its match; the items that the side panels mark as current.
  int32_t FindProgressMark1 = kMixed;
  int32_t FindProgressMark2 = kMixed;
  uint8_t OverusedMatchSelected = 0;
  void* PanelCurrentItem = nullptr;
  // The table cache: parallel lists, one entry per table asked about since the last
  // ClearTableCache: the table's range and its rows in order.
  std::vector<TDocRange> TableRangeCache;
  std::vector<std::vector<TTableRow*>> TableRowsCache;
  std::array<uint8_t, kDocFlagCount> Flags{};
  TList UndoHistory;  // TOperation, kept by the undo history
  int32_t UndoIndex = -1;
  int32_t SavedUndoIndex = -1;
  int32_t SafeCopyUndoIndex = kMixed;
  int32_t BackupUndoIndex = kMixed;
  TPostActions PostActions;
  TPostActions ScratchPostActions;
  TOperation* CurrentOperation = nullptr;
  TList OperationStack;
  int32_t DefaultTabWidth = 720;
  // TSection, owned, in document order: the sections ended by the main text's breaks in
  // paragraph order, then the last section (which ends with the main text). Whatever adds a
  // section puts the list back in that order (OrderSections); removing one keeps it.
  TList Sections;
  TList SectionIndex;  // TSection sorted by FirstPar
  TCharFormat FootnoteRefFormat;
  TCharFormat EndnoteRefFormat;
  TList Fields;         // TField, owned
  TList DeletedFields;  // also in Fields; kept for undo
  // The field index (kept by the field services): every entry in start-mark order, the
  // bookmarks by name (object = TField), the index entries, the locked regions, and the
  // entries that touch the selection, by kind. Flags 91, 96 and 97 tell what is current.
  TList FieldEntries;
  TStringList BookmarkNames;
  TStringList SortedBookmarkNames;
  TList IndexEntries;
  TList LockedEntries;
  TCompoundFragment* LockedRanges = nullptr;        // from the fragment pool
  TCompoundFragment* MergedLockedRanges = nullptr;  // from the fragment pool
  TList SelCodeFields;
  TList SelHyperlinks;
  TList SelFootnotes;
  TList SelEndnotes;
  TList SelNotes;
  TList SelTOCFields;
  TList SelIndexFields;
  // Paragraph range of a partial rescan: kMixed = a full rebuild; kNone = to the last.
  int32_t ScanFirstParagraph = kMixed;
  int32_t ScanLastParagraph = kNone;
  TFieldIndexEdits FieldIndexEdits;
  int32_t FieldEditDepth = 0;
  // Field mark steps: the marks lifted by the open replacement bracket (BeginFieldEdit ..
  // EndFieldEdit) and the tick count of the last change of field marks.
  std::vector<TPendingFieldMark> PendingFieldMarks;
  uint32_t LastFieldChangeTime = 0;
  TSection* HeaderFooterSection = nullptr;
  int32_t HeaderFooterPage = 0;
  int32_t PageCount = 1;
  int32_t PageFieldValue = 1;
  int32_t PageFieldCount = 1;
  // Link navigation: the followed links and references (field handles, so that an entry
  // an undo freed looks up as none), the index of the current one (-1 when empty), and the
  // bookmark last gone to (0 none).
  std::vector<uint32_t> LinkHistory;
  int32_t LinkHistoryIndex = -1;
  uint32_t CurrentBookmark = 0;
  TList Lists;  // TAutoList, owned
  TList PendingLists;
  uint8_t CaptionOverride = 255;
  // The locale typed text takes while flag 47 (dfCommandBarAction) is pushed (0: the system's
  // default), and the language the date and time commands last used (0: none yet).
  uint32_t InputLocale = 0;
  int32_t DateTimeLanguage = 0;
  TDateTime LastBackupTime = 0;
  uint32_t EditedHeaderFooter = 0;  // handle of the edited header/footer field, 0 none
  int32_t EditedHeaderFooterPage = 0;
  int32_t EditedFirstPar = -1;  // paragraphs of the edited header or footer
  int32_t EditedLastPar = -1;
  TDocPos SavedCaret{};
  TCompoundFragment* SearchScope;
  TCompoundFragment* SearchOrigin;
  uint8_t SearchInScope = 0;  // the search is limited to SearchScope
  TDocRange LastMatch{};      // the last whole match of a search
  std::array<TRevealedFormatting, 3> RevealedFormatting;
  std::array<TCompoundFragment*, 3> PreviewFragments;
  TList PreviewList;
  TStringList PreviewNames;

  // Document-wide passes: the editing-time clock, the word-frequency table, the runs
  // collected for similar formatting, and the fragment preview. PreviewFragments holds the
  // revealed fragment [0], the fragment being previewed [1] and the saved selection [2].
  double EditingTime = 0;  // milliseconds
  int32_t EditingCounter = 0;
  uint32_t LastTick = 0;  // 0 none
  std::unique_ptr<TWordTable> WordTable;
  int32_t TableLanguage = 0;
  uint32_t TableSerial = 0x80000000u;
  uint32_t TableRedoSerial = 0x80000000u;
  TCompoundFragment CollectedRows;
  std::vector<TField*> CollectedFields;
  TDocPos PreviewSavedCaret{};
  TPoint PreviewSavedScroll{};
  uint8_t PreviewState = 0;  // 0 none, 1 requested, 2 to 6 shown
  uint8_t PreviewToggle = 0;
  uint8_t PreviewSavedToggle = 0;
  uint32_t PreviewTick = 0;

  // Background spell checking and the word being typed.
  uint8_t SpellCheckState = 1;  // 1 idle (all checked), 5 restart requested
  int32_t SpellRestartPar = 0;
  int32_t SpellRestartPos = 0;
  std::array<uint8_t, 2> SpellProgress{};
  TDocPos PendingWord{};
  int32_t PendingWordLength = 0;
  int32_t PendingWordLanguage = 0;
  uint8_t HasPendingWord = 0;
  uint32_t PendingWordTime = 0;

  // View state.
  uint8_t ZoomMode = zmPercent;
  uint8_t ViewModeBeforePreview = vmPrintLayout;
  TPoint ScrollBeforePreview;
  int32_t LayoutZoom = 100;
  int32_t ZoomedDpiX = 96;
  int32_t ZoomedDpiY = 96;
  int32_t ScreenDpi = 96;
  int32_t DocumentWidth = 0;
  int32_t DocumentHeight = 0;
  // Page arrangement: the top of each row of pages (document pixels), the pages per row,
  // and the slots shown past the last laid-out page while pagination is incomplete.
  std::vector<int32_t> PageRowTops;
  int32_t PagesPerRow = 1;
  std::vector<TRect> PlaceholderSlots;
  int32_t ScrollX = 0;
  int32_t ScrollY = 0;
  uint8_t TempLayoutViewMode = vmPrintLayout;
  int32_t TempLayoutScrollX = 0;
  int32_t TempLayoutScrollY = 0;
  // Layout's measuring switches: the scale conversions use the zoom percentages instead of
  // the factor 8; the line filler re-measures a line whose content is fixed.
  uint8_t MeasureAtZoom = 0;
  uint8_t MeasuringForScreen = 0;
  // The draft views' text area (twips), cached while flag 151 is set.
  int32_t DraftLeftMargin = 0;
  int32_t DraftTextWidth = 0;
  // Window painting and the caret (layout's). The update region still to paint and the
  // repaint region of a selection-change paint (gdi regions, none when 0); Highlight and
  // SecondHighlight hold the two selection regions while a paint runs. The selection display
  // mode (3 and 5 frame the selection). The caret: its top-left in document pixels, its size,
  // the pixels it is moved left (1 upright), its font's ascent, descent and italic byte, and
  // the first paragraph of the table cell it was last in (kMixed none).
  gdi::HRGN UpdateRegion;
  gdi::HRGN RepaintRegion;
  uint8_t SelectionDisplayMode = 0;
  TPoint CaretPoint{};
  int32_t CaretWidth = 1;
  int32_t CaretHeight = 1;
  int32_t CaretShiftX = 1;
  int32_t CaretFontAscent = 0;
  int32_t CaretFontDescent = 0;
  uint8_t CaretFontItalic = 0;
  int32_t RememberedCell = kMixed;

  // ---- Paragraphs and stories ----
  int32_t ParCount() const { return Paragraphs.Count(); }
  TPar* Par(int32_t index) const {
    QV_MODEL_ASSERT(index >= 0 && index < Paragraphs.Count());
    return static_cast<TPar*>(Paragraphs.Get(index));
  }
  // Positions in the paragraph, its terminator included.
  int32_t ParLength(int32_t index) const { return Par(index)->Length(); }
  // The story whose interval holds the index; an index beyond all stories yields 3.
  int32_t StoryOfParagraph(int32_t index) const;
  int32_t StoryFirstParagraph(int32_t story) const;
  // First + count - 1 (one below the first when the story is empty).
  int32_t StoryLastParagraph(int32_t story) const;
  int32_t MainLastParagraph() const { return StoryLastParagraph(stMain); }
  bool IsHeaderFooterEdited() const { return EditedHeaderFooter != 0; }
  // False in print preview and with flag 3; else true for a paragraph of the story not being
  // edited.
  bool IsInInactivePart(int32_t index) const;

  // ---- Numbered flags ----
  bool Flag(int32_t n) const {
    QV_MODEL_ASSERT(n >= 0 && n < kDocFlagCount);
    return Flags[static_cast<size_t>(n)] != 0;
  }
  void SetFlag(int32_t n, bool on) {
    QV_MODEL_ASSERT(n >= 0 && n < kDocFlagCount);
    Flags[static_cast<size_t>(n)] = on ? 1 : 0;
  }
  // Pushes the entry (n, current value) and sets the flag to 1 or 0.
  void PushFlagOn(int32_t n);
  void PushFlagOff(int32_t n);
  // Restores the flag of the top entry and drops the entry; nothing on an empty stack.
  void PopFlag();
  // PopFlag k times (nothing for k <= 0).
  void PopFlags(int32_t k);

  // ---- Sensitive operations ----
  void BeginSensitiveOperation();
  void EndSensitiveOperation();

  // ---- File state and names ----
  void SetModified(bool modified);
  bool IsInTempFolder() const;
  bool NeedsSaving() const;
  std::string NewDocumentFileName();
  std::string TitleFromText(const std::string& defaultName, bool title);
  void InitNewDocument();

  // ---- Sections ----
  TSection* SectionAt(int32_t i) const { return static_cast<TSection*>(Sections.Get(i)); }
  int32_t SectionCount() const { return Sections.Count(); }
  void RebuildSectionIndex();
  // Puts Sections back in document order after sections were added: the sections of the
  // main text's breaks as the breaks come, then the others in their list order (the last
  // section; a section whose break is not in the main text stays before it). Marks the
  // section index stale when the order changed.
  void OrderSections();
  TSection* SectionOfParagraph(int32_t p);
  TSection* PageSetupSectionOf(int32_t p);
  TSection* SectionOfPage(int32_t page);
  std::vector<TSection*> SectionsInParagraphRange(const TDocRange& range);
  std::vector<TSection*> SectionsInFragment(const TCompoundFragment& fragment);
  TDocRange ExpandToPageSetupRun(const TDocRange& range);
  void GetSelectionSectionFormat(TSectFormat& out);
  void GetCaretPageSetup(TPageSetup& out);
  void GetMaxPageSize(TMaxPageSize& out);
  void ResetSectionPageRanges(TSection* section);
  // Fills the list with scopes (the item's object is its code) and returns the choice.
  int32_t GetApplyToChoices(int32_t preferred, TStrings& list);
  // The selection covers the whole main text; it touches the notes.
  bool SelectionIsWholeMainText() const;
  bool SelectionTouchesNotes() const;
  bool HasSelection() const { return !Selection->IsCaretOnly(); }

  // A copy of the object made in this document (added to Objects): a copy of its format and
  // of its picture, in a temporary file of its own (DocPictures.cpp).
  TDocObject* CopyObject(const TDocObject& source);
  // Appends the object and makes this document its owner; a loaded picture counts against
  // the picture budget and is unloaded again when the budget is exceeded.
  void AddObject(TDocObject* object);
  // Gives back the object's share of the budget, removes it from Objects and frees it.
  void RemoveObject(TDocObject* object);
  // Among the loaded objects other than skip, the one with the lowest use count (the last in
  // list order on ties); nullptr when there is none.
  TDocObject* LeastUsedLoadedObject(const TDocObject* skip) const;

  // ---- Text units and text access ----
  // With flag 40 the edited header/footer or the body and notes, else the edited
  // header/footer or the caret's story.
  TDocRange GetNavigableRange() const;
  TDocRange GetBodyAndNotesRange() const;
  TDocRange GetCurrentStoryRange() const;
  // The character at the position as UTF-16: a byte in the code page of its font (a symbol
  // font as 1252), a UTF-16 tag as its unit, a position code below 32 as itself.
  char16_t CharAt(int32_t par, int32_t offset) const;
  TDocPos PrevWordStart(const TDocPos& pos);
  TDocPos NextWordStart(const TDocPos& pos);
  TDocRun WordAt(const TDocPos& pos);
  // The word at the position with apostrophes joining words whatever the language.
  TDocRun WordWithApostrophesAt(const TDocPos& pos);
  // The number at the position (digits, with decimal and thousands separators between
  // digits), else the path there; length 0 when there is neither.
  TDocRun NumberOrPathAt(const TDocPos& pos);
  // Length 0 when there is none.
  TDocRun UrlAt(const TDocPos& pos);
  TDocRun PathAt(const TDocPos& pos);
  TDocRun UrlOrPathAt(const TDocPos& pos);
  TDocRun TokenAt(const TDocPos& pos);
  // A list label: a letter, number or Roman numeral at the start of the paragraph or after a
  // break, followed by ")" or ".".
  bool IsNumberBeforePunctuation(const TDocRun& run, const std::string& text);
  bool IsSentenceStart(const TDocPos& pos);
  TDocRange SentenceAt(const TDocPos& pos);
  // The run as 8-bit text: breaks, tabs and special spaces as blanks, dashes as 150/151,
  // marks and other codes removed.
  std::string RunText(const TDocRun& run) const;
  std::string RangeText(const TDocRange& range) const;
  // UTF-16 text of a run (a run to the paragraph's length includes its terminator).
  std::u16string RunTextW(const TDocRun& run, uint32_t flags) const;
  std::u16string RangeTextInParagraphW(const TDocRange& range, uint32_t flags) const;
  std::u16string RangeTextW(const TDocRange& range, uint32_t flags) const;
  // The paragraph's text with its list label, for titles and lists; trimmed of blanks.
  std::u16string ParagraphTextW(int32_t par) const;

  // ---- Conversions ----
  int32_t TwipsToPixelsX(int32_t v) const;
  int32_t TwipsToPixelsY(int32_t v) const;
  int32_t TwipsToPixels(int32_t v) const;
  int32_t ScaledTwipsToPixelsX(int32_t v, int32_t percent) const;
  int32_t ScaledTwipsToPixelsY(int32_t v, int32_t percent) const;
  int32_t ScaledTwipsToPixels(int32_t v, int32_t percent) const;
  int32_t PixelsToTwips(int32_t v) const;
  int32_t ZoomedPixelsToTwips(int32_t v) const;
  int32_t DialogPixelsToTwips(int32_t v) const;
  int32_t ApplyZoomPercent(int32_t v) const;
  int32_t ApplyLayoutZoomPercent(int32_t v) const;
  int32_t FontHeight(int32_t halfPoints) const;
  int32_t ZoomedFontHeight(int32_t halfPoints) const;

  // ---- View ----
  void SetZoom(int32_t percent);
  // anchor: a window point that stays under the same document point, or nullptr.
  void SetZoomAt(int32_t percent, const TPoint* anchor);
  int32_t ComputeFitZoom();
  void SetZoomState(const TZoomState& state);
  void SaveZoomStateForPreview();
  void RestoreZoomState();
  void SetViewMode(uint8_t mode);
  void SetPrintPreview(bool on);
  void BeginTemporaryPageLayout();
  void EndTemporaryPageLayout();
  TPoint ClampScrollPosition(TPoint point) const;
  void ScrollTo(TPoint point);
  void UpdateSectionPixelMetrics();
  // The largest page size, text width and pixel sizes over the sections.
  void UpdatePageMaxima();

  // ---- Operations, undo history and the action entry (defined in document/editing) ----
  void BeginOperation(TOperation* operation);
  void AddSubOperation(TSubOperation* step);
  void EndOperation();
  void CommitOperation(TOperation* operation);
  uint32_t LastOperationSerial() const;
  uint32_t RedoOperationSerial() const;
  bool CanUndo() const { return UndoIndex >= 0; }
  bool CanRedo() const { return UndoIndex < UndoHistory.Count() - 1; }
  void Undo(bool refresh);
  void Redo();
  void UndoAll();
  void RedoAll();
  void DropUndoHistory();
  void DropRedoHistory();
  // Frees the history and the open operations (the document is being freed).
  void FreeUndoHistory();
  TPostActions& CurrentPostActions();
  void NoteRepaginationFrom(int32_t p);
  void ApplyPostActions();
  void PerformAction(uint8_t kind, const TActionArgs& args);
  // Change notification and the word being typed.
  void NotifyContentChanged();
  void RepaintSpellMarks();
  void MarkWordAtCaret(bool repaint);
  void SpellcheckLeftWord(bool repaintNextLine);

 private:
  void FreeContents();
  void PushFlag(int32_t n, uint8_t value);
  bool IsDraftView() const { return ViewMode != vmPrintLayout; }
  // The size the fit zoom fits into (ComputeFitZoom; the window exists).
  TSize FitArea() const;
  // The main-text paragraph that stands for a note paragraph in section lookups.
  int32_t NoteMainParagraph(int32_t p, int32_t story);
  void FitColumnsIfStale();
};

// Flags of TDoc::RunTextW.
enum TTextFlag : uint32_t {
  tfBreaksAsBlanks = 1,
  tfPatternCodes = 2,  // special characters as the find pattern's caret codes
  tfNbSpace = 4,       // non-breaking space as U+00A0
  tfPlaceholders = 8,  // descriptive placeholders ("<tab character>")
};

// Drive (a drive letter and colon, or a network share) or an extension of the
// "FileExts" list.
bool IsPathText(const std::string& text);
// Index entries "main:sub:...": level by level in the comparison locale, first without case,
// then with case; a missing level compares as "".
int CompareIndexEntries(const std::u16string& a, const std::u16string& b);
// Font table entries of a reader by their first 32-bit value.
int CompareFontTableEntries(const void* a, const void* b);

// Control characters become blanks, and, unless keepInvalid, so do characters not allowed in
// file names; leading and trailing blanks are trimmed.
std::string CleanTitleText(const std::string& text, bool keepInvalid);

// The process-wide record of sensitive operations: the document whose structure an escaping
// exception may have damaged, and the nesting counter. The application's handler reads them
// and resets the counter.
TDoc* SensitiveDocument();
int32_t SensitiveNesting();
void ResetSensitiveOperation();

// Runs BeginSensitiveOperation. The destructor pops what was pushed on the flag stack since,
// and ends the operation unless an exception is escaping (then the counter stays raised and
// the document recorded).
class TSensitiveOperation {
 public:
  explicit TSensitiveOperation(TDoc& doc);
  ~TSensitiveOperation();
  TSensitiveOperation(const TSensitiveOperation&) = delete;
  TSensitiveOperation& operator=(const TSensitiveOperation&) = delete;

 private:
  TDoc& doc_;
  int exceptions_;
  int32_t depth_;
};

// Pops what was pushed on the document's flag stack since it was made, also while an
// exception unwinds.
class TFlagScope {
 public:
  explicit TFlagScope(TDoc& doc) : doc_(doc), depth_(doc.FlagStackDepth) {}
  ~TFlagScope() { doc_.PopFlags(doc_.FlagStackDepth - depth_); }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

  void On(int32_t n) { doc_.PushFlagOn(n); }
  void Off(int32_t n) { doc_.PushFlagOff(n); }

 private:
  TDoc& doc_;
  int32_t depth_;
};

// The document model's process-wide start-up: the format records and the pools. Idempotent.
void InitDocumentModel(int32_t userLanguage);
// The process-wide document serial counter (the last serial given).
int32_t LastDocumentSerial();

}  // namespace qv
