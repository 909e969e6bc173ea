// Command availability: IsCommandEnabled with its nesting depth and reason slots, the rules
// of each block of ids, the clipboard test of the paste commands and the reason texts.
#include <algorithm>

#include "document/content/ListOperations.h"
#include "document/content/TableEditing.h"
#include "document/editing/Clipboard.h"
#include "document/editing/EditServices.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/Paste.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/FormatText.h"
#include "framework/Forms.h"
#include "generated/CommandIds.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"

namespace qv {

namespace {

// The position of a text is its reason code: Fail stores the number and UnavailableReasonText
// indexes this table with it, so a text may only be appended at the end, or every literal code in
// the rules moves with it. For example Fail(23) selects "the Format Brush mode is on". The texts
// that contain %d or %s are completed by GetUnavailableReason, so a new one with a placeholder
// needs a branch there.
constexpr const char* kReasonTexts[kUnavailableReasonCount] = {
    "there is no active document",
    "the active document doesn't require saving",
    "none of the open documents require saving",
    "the current view mode is not \"Print Layout\"",
    "the active document has only one page",
    "there is no operation to undo",
    "there is no operation to redo",
    "nothing is selected in the active document",
    "the selected fragment in the active document contains only \"end of row\" characters",
    "the clipboard contains no data in any of the supported formats",
    "all items of the current selection are visible in the document window",
    "the active document contains multiple selection",
    "single paragraph selected",
    "the selection contains tables",
    "the selection contains footnotes/endnotes",
    "the selection contains multiple footnotes/endnotes",
    "the selection includes the last paragraph mark of a footnote/endnote",
    "the selection contains complex bookmarks and fields",
    "the selection contains page, column or section breaks",
    "the active document is Ravovi Rora",
    "the Ravovi Rora is empty",
    "no font format was previously copied",
    "no paragraph format was previously copied",
    "the Format Brush mode is on",
    "a header/footer is being edited",
    "footnotes/endnotes are selected",
    "the Print Preview mode is on",
    "this window element is disabled under the Full Screen mode",
    "the Draft (wrap to window) view is on",
    "you do not have at least two open documents",
    "the thesaurus tool is available for English text only",
    "WordWeb is not installed",
    "there are no more locations in the Hyperlink History to go to",
    "the active header/footer is the first header/footer in the document",
    "multiple hyperlinks selected",
    "selected hyperlinks already display their associated URLs in the document",
    "multiple notes selected",
    "list items of different levels selected",
    "current bullet size is too small",
    "current number size is too small",
    "current bullet size is too big",
    "current number size is too big",
    "no list items of level 2 or higher selected",
    "no list items of level 8 or lower selected",
    "the required level of the current style-controlled list is not associated with a paragraph "
    "style",
    "selected list items don't have a picture bullet",
    "current list is style-controlled",
    "selected list items are the beginning of the list",
    "there is no preceding numbered list to resume",
    "the current selection doesn't contain multiple cells",
    "selected cells cannot be merged",
    "nonadjacent rows selected",
    "only one row selected",
    "the table contains a single row",
    "selected table columns cannot be distributed evenly",
    "the table contains vertically merged cells, and the table rows have different number of "
    "cells",
    "the table contains vertically merged cells, and cell edges are not identical in all rows",
    "all the table rows have a single cell",
    "the Table of Contents doesn't include automatic page references",
    "the document contains no paragraphs associated with the \"Heading 1\" style",
    "the document contains no paragraphs associated with the \"Heading 1\" or \"Heading 2\" style",
    "the document contains no paragraphs associated with the \"Heading 1\"..\"Heading %d\" style",
    "some of the selected headings are of level 1, and can't be promoted even further",
    "some of the selected headings are of level %d, and can't be demoted even further",
    "there are no bookmarks in the document",
    "there is only one section in the document",
    "no section selected in the Control Board above",
    "the first document section selected in the Control Board above",
    "the last document section selected in the Control Board above",
    "no paragraphs are formatted with the \"%s\" style, or such paragraphs are part of currently "
    "unavailable portions of the document",
    "the \"%s\" style is the default style and cannot be deleted",
    "no list selected in the Control Board above",
    "all the items of the list selected in the Control Board above, are selected in the document",
    "the document selection already belongs to the list selected in the Control Board above",
    "the Format Palette is empty",
    "the default Format Palette is already loaded",
    "no clip selected in the Control Board above",
    "the active document is newly created, and doesn't have a corresponding file on a disk yet",
    "no font or paragraph format was previously copied",
    "no misspelt word selected",
    "selection contains fragments associated with different languages",
    "no footnote selected",
    "no endnote selected",
    "no note selected",
    "there are no document windows to minimize",
    "there are no document windows previously minimized by the \"Minimize all\" command",
    "no table selected",
    "no picture selected",
    "selected pictures contain too few different colors",
    "no section break selected",
    "no bulleted list selected",
    "no automatic list selected",
    "no header/footer selected",
    "only the table's first row or a contiguous sequence of the table's top rows can be repeated "
    "as header rows",
    "multiple bookmarks are selected in the Control Board above",
    "there are no index entries in the document",
    "multiple index entries are selected in the Control Board above",
    "no Table of Contents selected",
    "no index selected",
    "no selection locked",
    "no fragment selected in the Control Board above",
    "the current selection in the active document is already locked",
    "no bookmark selected in the Control Board above",
};

// Ids of the parameter test and of rules that name ids the command table has no constant for.
constexpr int32_t kParamFirst = 200000;
constexpr int32_t kPlainTextCollectToggle = 3486;
constexpr int32_t kOutlineLevelParam = cmd::OutlineLevelList;
constexpr int32_t kLinkRowsLast = 1099;  // 1000 to 1099: the new-document commands
constexpr int32_t kBoardPageFirst = 6470, kBoardPageLast = 6495;
constexpr int32_t kDocMapPromote = cmd::PromoteHeadings, kDocMapDemote = cmd::DemoteHeadings;
// Both ends belong to the range, as In tests it. View answers every id in it from whether a header
// or footer is being edited.
constexpr int32_t kHeaderFooterFirst = 7300, kHeaderFooterLast = 8000;

bool In(int32_t id, int32_t first, int32_t last) { return id >= first && id <= last; }

// True when a selected hyperlink shows a text other than its address (the target, then "#"
// and the bookmark when it has one): converting it to its address would change something.
bool AvailSomeLinkHidesAddress(TDoc& doc) {
  // A null entry is passed over, and so is a link whose range is reversed or falls outside the
  // document, so one such entry doesn't decide the answer. A link with target "a.htm" and bookmark
  // "top" is compared as "a.htm#top"; shown text "a.htm" differs and enables the command.
  for (int32_t i = 0; i < doc.SelHyperlinks.Count(); ++i) {
    auto* link = doc.SelHyperlinks.GetAs<TField>(i);
    if (!link) continue;
    std::u16string target, bookmark, tip;
    ParseHyperlinkInstruction(link->Instruction, target, bookmark, tip);
    if (!bookmark.empty()) target += u"#" + bookmark;
    TDocRange range{};
    GetFieldRange(doc, *link, range);
    if (range.Start.Par < 0 || range.End.Par >= doc.ParCount() || range.Start.Par > range.End.Par) continue;
    const std::u16string shown = range.Start.Par == range.End.Par ? doc.RangeTextInParagraphW(range, 0)
                                                                  : doc.RangeTextW(range, 0);
    if (shown != target) return true;
  }
  return false;
}
bool OneOf(int32_t id, std::initializer_list<int32_t> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Asks ClipBankExists before GetClipBank, so a mere availability test doesn't cause the bank to be
// loaded. The result is null when there is no bank, and a null never equals an active document in
// the comparisons of the callers.
TDoc* ClipBankDoc() {
  TClipboardManager* clipboard = ClipboardManager();
  return clipboard && clipboard->ClipBankExists() ? &clipboard->GetClipBank()->Doc() : nullptr;
}

// Breaks are stored as codes inside the paragraph, so the whole length is scanned. An empty
// paragraph has none.
bool ParagraphHasBreak(const TDoc& doc, int32_t p) {
  const TPar* par = doc.Par(p);
  const uint8_t* codes = par->Codes.Data();
  for (int32_t i = 0; i < par->Length(); ++i)
    if (codes[i] == pcSectionBreak || codes[i] == pcColumnBreak || codes[i] == pcPageBreak) return true;
  return false;
}

// The paragraph's list and level when it has a list.
TAutoList* ParagraphList(const TDoc& doc, int32_t p, int32_t& level) {
  // level is set even when the result is null. A mixed level counts as 0, and both handle 0 (no
  // list) and a mixed handle give null.
  const TParFormat& format = doc.Par(p)->Format;
  level = format[paListLevel] == kMixed ? 0 : format[paListLevel];
  if (format[paList] == 0 || format[paList] == kMixed) return nullptr;
  return HandleTo<TAutoList>(static_cast<uint32_t>(format[paList]));
}

// One test of one id at one depth.
class TRules {
 public:
  // The target document is fetched once and kept for the whole test, so every rule of one test
  // sees the same document. It may be null, while the shell and the panels are held as references.
  TRules(TCommandManager& manager, int32_t depth)
      : m_(manager), depth_(depth), doc_(manager.GetTargetDoc()), shell_(CommandShell()),
        panels_(CommandPanels()) {}

  bool Plain(int32_t id);
  bool Param(int32_t id);

 private:
  // Returns false whatever it is given, so a rule can read "condition || Fail(code)": the code is
  // stored only when the condition does not hold. A later Fail at the same depth overwrites an
  // earlier one. Beyond the available slots the command is still refused, just without a stored
  // reason.
  bool Fail(uint8_t code) {
    if (depth_ >= 0 && depth_ < TCommandManager::kReasonSlots) m_.SetReasonSlot(depth_, code);
    return false;
  }
  // Must come first in a rule that touches doc_: Preview, HeaderFooter and Selected dereference it
  // without a test of their own.
  bool NeedDoc() { return doc_ ? true : Fail(urNoActiveDocument); }
  bool BrushMode() const { return shell_.MouseMode() == 2; }
  bool Preview() const { return doc_->PrintPreview != 0; }
  bool HeaderFooter() const { return doc_->IsHeaderFooterEdited(); }
  bool Selected() const { return doc_->HasSelection(); }
  // True when the full screen mode is on and the given bit of FS_GUI is clear, which means the
  // element is hidden there. The bits used by View are 0x02 toolbars, 0x04 rulers, 0x08
  // scrollbars, 0x10 Control Board, 0x20 document bar and 0x40 status bar.
  bool FullScreenWithout(uint8_t bit) const {
    return shell_.FullScreen() && (Options().View.FS_GUI & bit) == 0;
  }
  bool DocumentsNeedSaving() const;

  bool Files(int32_t id);
  bool Edit(int32_t id);
  bool EditRest(int32_t id);
  bool ClipboardTest();
  bool View(int32_t id);
  bool Paragraph(int32_t id);
  bool Lists(int32_t id);
  bool Font(int32_t id);
  bool Objects(int32_t id);
  bool Tables(int32_t id);
  bool Windows(int32_t id);
  bool DistributeRows();
  bool DistributeColumns();
  bool HeaderRows();

  TCommandManager& m_;
  // Selects the reason slot this test writes, so a test nested inside another leaves the outer
  // one's reason alone.
  int32_t depth_;
  // Null when there is no target document. Lists, EditRest, Objects and Tables use it without a
  // test, because the methods that call them have already gone through NeedDoc.
  TDoc* doc_;
  ICommandShell& shell_;
  ICommandPanels& panels_;
};

// The clip bank is not taken from the shell's document list but asked separately, so unsaved
// changes in it alone are enough to enable saving everything.
bool TRules::DocumentsNeedSaving() const {
  for (TDoc* doc : shell_.Documents())
    if (doc && doc->NeedsSaving()) return true;
  TDoc* bank = ClipBankDoc();
  return bank && bank->NeedsSaving();
}

// ---- 100-2999 ------------------------------------------------------------------------------

bool TRules::Files(int32_t id) {
  // These ids work with no document open. Any id of the block that is neither here nor in the
  // switch reaches the default branch, which demands a document, so a new command without that
  // need must be added to this list.
  if (OneOf(id, {cmd::NewDocument, cmd::CreateNewDocumentFromTemplate, cmd::OpenDocument, cmd::ViewBackups, cmd::BackupOptions, cmd::DocumentTemplates, cmd::BatchConversion, cmd::RecentDocumentsRemoveObsolete, cmd::RecentDocumentsRemoveAll,
                 cmd::InsertedFilesRemoveObsolete, cmd::InsertedFilesRemoveAll, cmd::OpenFolderHistoryRemoveObsolete, cmd::OpenFolderHistoryRemoveAll, cmd::QuickPersonalization, cmd::FileAssociations, cmd::InstallToDrive, cmd::Envelopes,
                 cmd::FavoritesMenu, cmd::FavoritesMarker, cmd::OrganizeFavorites}) ||
      In(id, cmd::ChangeSettings, cmd::CustomizeToolbarsFromDocBar) || In(id, cmd::CreateNewRTFDocument, kLinkRowsLast) || In(id, 1310, cmd::OpenProject))
    return true;
  switch (id) {
    case cmd::SaveDocument:
      // The usual shape of a rule: && and || stop at the first test that fails, so the stored
      // reason belongs to that test. With no document NeedDoc stores its code and Fail(1) is not
      // reached; with an unchanged document NeedDoc passes and Fail(1) stores "doesn't require
      // saving".
      return NeedDoc() && (doc_->NeedsSaving() || Fail(1));
    case cmd::SaveAllDocuments:
      return DocumentsNeedSaving() || Fail(2);
    case cmd::Exit:
      return shell_.MainWindowEnabled();
    case cmd::PickNewFormatFromDocument:
      return !BrushMode() || Fail(23);
    case cmd::SpellNoSuggestions:
    case cmd::SpellNoSpellchecker:
      return false;
    case cmd::AddToSpellcheckDictionary: {
      if (!NeedDoc()) return false;
      bool misspelt = false;
      // With a selection the shell checks the spelling at the caret; otherwise the spell hooks
      // examine the word there. Without hooks misspelt stays false and the command is refused with
      // reason 79.
      if (Selected())
        misspelt = shell_.CheckSpellingAtCaret(*doc_);
      else if (ISpellHooks* hooks = SpellHooks())
        misspelt = hooks->ExamineCaretWord(*doc_);
      return misspelt || Fail(79);
    }
    case cmd::UnderlineMisspellings:
      return (Options().Spellcheck.Flags2 & 0x80) != 0;
    case cmd::ShowNextMisspelling:
      return NeedDoc() && (!Preview() || Fail(26));
    case cmd::AddToVezurOded:
      return NeedDoc() && (Selected() || Fail(7)) &&
             (doc_->CurrentCharFormat[caLanguage] != kMixed || Fail(80));
    case cmd::Thesaurus: {
      if (!NeedDoc()) return false;
      const int32_t language = doc_->CurrentCharFormat[caLanguage];
      // The low ten bits of a Windows language id are the primary language, and 9 is English, so
      // every regional variant passes: 1033 (0x409) and 2057 (0x809) both give 9, while 1031
      // (0x407) gives 7. A mixed value is no language id and is ruled out before the mask is
      // applied.
      if (language == kMixed || (language & 0x3FF) != 9) return Fail(30);
      return shell_.ThesaurusFound() || Fail(31);
    }
    case cmd::AddToFavorites:
      if (!NeedDoc()) return false;
      // An open project is sufficient on its own, so the two tests below, for the clip bank and
      // for a document without a file, apply only when no project is open.
      if (shell_.ProjectOpen()) return true;
      if (doc_ == ClipBankDoc()) return Fail(19);
      return !doc_->FileName.empty() || Fail(77);
    case cmd::ResetWritingDataActive:
      return NeedDoc() && doc_->EditingTime != 0;
    case cmd::ResetWritingDataAll: {
      // Checked before any document, because writing data kept for closed documents can be reset
      // even when every open one has an editing time of zero.
      if (shell_.KeepsClosedWritingData()) return true;
      for (TDoc* doc : shell_.Documents())
        if (doc && doc->EditingTime != 0) return true;
      TDoc* bank = ClipBankDoc();
      return bank && bank->EditingTime != 0;
    }
    default:
      if (In(id, cmd::SaveProject, cmd::CloseProjectLeaveDocuments)) return shell_.ProjectOpen();
      return NeedDoc();
  }
}

// ---- 3000-5999 -----------------------------------------------------------------------------

bool TRules::ClipboardTest() {
  // The clipboard is opened only after a change was flagged; otherwise the answer stored in the
  // manager by an earlier test is reused. This test also sets ClipboardTableKind, so the table
  // paste rules may read that only after calling it.
  TClipboardManager* clipboard = ClipboardManager();
  if (m_.HasFlag(cmfClipboardChanged)) {
    // These defaults are what gets stored when the clipboard can't be opened: nothing to paste and
    // no table kind.
    bool canPaste = false;
    uint8_t kind = ctsNone;
    if (clipboard && clipboard->Open(0)) {
      canPaste = clipboard->CanPaste();
      // Cleared only once the clipboard has really been opened. After a failed attempt the flag
      // stays set and the next test tries again.
      m_.RemoveFlags(cmfClipboardChanged);
      // The first byte of the table selection format holds the kind of table selection that was
      // copied. A missing format or empty data leaves ctsNone. The byte is read before Close,
      // while the clipboard is still open.
      const uint32_t format = clipboard->TableSelectionFormat();
      if (format != 0 && clipboard->HasFormat(format))
        if (const clip::TClipData* data = clipboard->GetData(format))
          if (!data->Bytes.empty()) kind = data->Bytes[0];
      clipboard->Close();
    } else {
      // Asks for another round of interface updates, since the stored answer is only provisional
      // until an attempt to open the clipboard succeeds.
      shell_.InvalidateUI();
    }
    m_.SetClipboardState(canPaste, kind);
  }
  // Pending drop data enables pasting even when the clipboard itself offers nothing usable.
  return m_.CanPaste() || (clipboard && clipboard->DropData()) || Fail(9);
}

bool TRules::Edit(int32_t id) {
  if (OneOf(id, {cmd::PasteOptionsMenu, cmd::RavoviRoraCollectsClipboardData, kPlainTextCollectToggle, cmd::CloseHyperlinkHistory, cmd::AddressBooks, cmd::ClipLibraryOptions})) return true;
  if (id == cmd::EmptyRavoviRora) {
    TClipboardManager* clipboard = ClipboardManager();
    // The bank is loaded from its file on first use, so a bank kept on disk counts before
    // anything opened it.
    return (clipboard && clipboard->GetClipBank()->HoldsContent()) || Fail(20);
  }
  if (id == cmd::InsertClip) return NeedDoc() && (!panels_.SelectedClipFile().empty() || Fail(76));
  // These act on the clip library and not on the document, so they are decided before NeedDoc: the
  // Control Board must be on, the clip page shown and its folder not empty. Every failure gives
  // the same reason.
  if (OneOf(id, {cmd::DeleteClip, cmd::EditClip, cmd::RenameClip, cmd::CopyToClipboard}))
    return (Options().View.ControlBoard && panels_.ClipLibraryPageShown() &&
            panels_.ClipFolderHasItems()) ||
           Fail(76);
  // EditRest dereferences doc_ at once, so no id may pass this line without a document.
  if (!NeedDoc()) return false;
  return EditRest(id);
}

bool TRules::EditRest(int32_t id) {
  TDoc& doc = *doc_;
  if (OneOf(id, {cmd::InsertPageBreak, cmd::InsertColumnBreak, cmd::SelectCurrentPage, cmd::SelectCurrentSection}) || In(id, cmd::InsertSectionBreakContinuous, cmd::InsertSectionBreakOddPage)) {
    // The header/footer test comes before the notes test, so its reason is the one reported when
    // both would apply.
    if (HeaderFooter()) return Fail(24);
    if (SelectionInNotes(doc)) return Fail(25);
    return id != cmd::SelectCurrentPage || doc.ViewMode == vmPrintLayout;
  }
  // A selection made up only of row-end marks counts as a selection but holds no content, hence
  // the second test with its own reason.
  if (OneOf(id, {cmd::Copy, cmd::Cut, cmd::SaveSelectionAs, cmd::AddDocumentSelectionToClipLibrary}))
    return (Selected() || Fail(7)) && (!SelectionCoversNoCell(doc) || Fail(8));
  if (OneOf(id, {cmd::Paste, cmd::PasteSpecial}) || In(id, cmd::PasteAsEnvironment, cmd::PasteAsCellContents)) {
    if (SelectionCoversNoCell(doc)) return Fail(8);
    // Has to run before the kind of the copied table selection is read below, because that value
    // is refreshed here.
    if (!ClipboardTest()) return false;
    // Only pasting as rows, columns or cell contents needs a table. The other paste ids are
    // settled by the clipboard test alone.
    if (!In(id, cmd::PasteAsNewRows, cmd::PasteAsCellContents)) return true;
    // Table pasting works from a bare caret: a selection, a caret outside a single table or a
    // clipboard without table cells refuses it.
    if (m_.ClipboardTableKind() == ctsNone || Selected() || !SelectionWithinOneTable(doc)) return false;
    if (id != cmd::PasteAsNewColumns) return true;
    // New columns must come from whole columns or a whole table, and the caret must be in the
    // table's first row. The row at the caret is compared by address with the first row of the
    // table, so a caret in the second row refuses the command.
    const uint8_t kind = m_.ClipboardTableKind();
    if (kind != ctsWholeColumns && kind != ctsWholeTable) return false;
    const TTableRow* row = GetRowFormat(doc, doc.Caret.Par);
    std::vector<TTableRow*> rows;
    TDocRange table{};
    GetTableRowsAtCaret(doc, rows, table);
    return row && !rows.empty() && rows.front() == row;
  }
  switch (id) {
    case cmd::AppendToRavoviRora:
    case cmd::CutToRavoviRora:
      return (&doc != ClipBankDoc() || Fail(19)) && (Selected() || Fail(7)) &&
             (!SelectionCoversNoCell(doc) || Fail(8));
    case cmd::PasteFromRavoviRora: {
      if (&doc == ClipBankDoc()) return Fail(19);
      TClipboardManager* clipboard = ClipboardManager();
      if (!clipboard || clipboard->GetClipBank()->IsEmpty()) return Fail(20);
      return !SelectionCoversNoCell(doc) || Fail(8);
    }
    case cmd::DuplicateSelection:
      return (Selected() || Fail(7)) && (!SelectionTouchesNoteEnd(doc) || Fail(16)) &&
             (!SelectionCoversNoCell(doc) || Fail(8));
    case cmd::CopyAllFormatting:
      return !BrushMode() || Fail(23);
    case cmd::PasteAllFormatting:
      return (!BrushMode() || Fail(23)) &&
             (shell_.FontFormatCopied() || shell_.ParFormatCopied() || Fail(78));
    case cmd::SavePictureAs:
      return ObjectsInSelection(doc, nullptr, nullptr, okObjects) > 0;
    case cmd::Undo:
    case cmd::UndoAll:
      return doc.CanUndo() || Fail(5);
    case cmd::Redo:
    case cmd::RedoAll:
      return doc.CanRedo() || Fail(6);
    // Joining needs one range that spans at least two paragraphs and stays inside one container:
    // all outside tables or all within one cell, and within a single note when the text is a note.
    case cmd::JoinParagraphs: {
      if (!Selected()) return Fail(7);
      if (!SelectionIsOneRange(doc)) return Fail(11);
      const TDocRange range = doc.Selection->Range(0);
      if (range.Start.Par == range.End.Par) return Fail(12);
      const int32_t nesting = doc.CurrentParFormat[paTableNesting];
      if (nesting == kMixed) return Fail(13);
      // In a table both ends must lie in the same cell. With a cell of paragraphs 4 to 6, a
      // selection of 5 to 6 passes and one of 5 to 7 is refused with reason 13.
      if (nesting == 1) {
        TDocRange cell{};
        GetCellRange(doc, range.Start.Par, cell);
        if (range.End.Par < cell.Start.Par || range.End.Par > cell.End.Par) return Fail(13);
      }
      const int32_t story = doc.StoryOfParagraph(range.Start.Par);
      // The note around each end is looked up and compared by address. Two different notes mean
      // the join would run across a note boundary.
      if (story == stFootnotes || story == stEndnotes) {
        const TFieldCodeSet none;
        TField* first = FindInnermostField(doc, range.Start, nullptr, none, kAnyField, etNoteText);
        TField* last = FindInnermostField(doc, range.End, nullptr, none, kAnyField, etNoteText);
        if (first != last) return Fail(15);
      }
      return true;
    }
    case cmd::SplitParagraphs:
      return SelectionIsOneRange(doc) || Fail(11);
    case cmd::SortInAscendingOrder:
    // Stricter than joining: a table paragraph, a note, an intersected field or a break in any of
    // the paragraphs rules the sort out. The tests run from the cheap ones to the scan of every
    // paragraph.
    case cmd::SortInDescendingOrder: {
      if (!Selected()) return Fail(7);
      if (!SelectionIsOneRange(doc)) return Fail(11);
      const TDocRange range = doc.Selection->Range(0);
      if (range.Start.Par == range.End.Par) return Fail(12);
      if (doc.CurrentParFormat[paTableNesting] != 0) return Fail(13);
      const int32_t story = doc.StoryOfParagraph(range.Start.Par);
      if (story == stFootnotes || story == stEndnotes) return Fail(14);
      // The range is widened to whole paragraphs before the field test, so a field in the
      // unselected part of the first or last paragraph counts too.
      TDocRange whole{};
      whole.Start.Par = range.Start.Par;
      whole.Start.Offset = 0;
      whole.End.Par = range.End.Par;
      whole.End.Offset = doc.ParLength(range.End.Par);
      if (RangeIntersectsField(doc, whole)) return Fail(17);
      for (int32_t p = range.Start.Par; p <= range.End.Par; ++p)
        if (ParagraphHasBreak(doc, p)) return Fail(18);
      return true;
    }
    case cmd::Uppercase:
    case cmd::Lowercase:
    case cmd::InvertCapitals:
    case cmd::ChangeCaseSentences:
    case cmd::ChangeCaseHeadings:
    case cmd::ChangeCase:
      return Selected() || Fail(7);
    case cmd::BrowsePrevious:
    case cmd::BrowseNext:
      // Refused only when both conditions hold: a view other than Print Layout and object type 4.
      // Every other object type can be browsed in any view.
      return !(doc.ViewMode != vmPrintLayout && Options().Internal.NavObjType == 4);
    case cmd::PreviousBookmark:
    case cmd::NextBookmark:
      if (HeaderFooter()) return false;
      // The names are counted after the index has been updated; without this call the count could
      // describe the text before the latest edits.
      UpdateFieldIndex(doc);
      return doc.BookmarkNames.GetCount() > 0 || Fail(64);
    case cmd::EditHyperlink:
      return doc.SelHyperlinks.Count() == 1 || Fail(34);
    case cmd::Back:
    case cmd::Forward: {
      // Back looks at the entries before the current position, Forward at those after it. With
      // position 2 of 5 entries Back scans 0 to 1 and Forward 3 to 4. An entry whose handle no
      // longer resolves to a field is passed over, so one live entry in the wanted direction is
      // enough. The clamp to 0 and the test against count keep the index within the history.
      const int32_t at = doc.LinkHistoryIndex;
      const auto count = static_cast<int32_t>(doc.LinkHistory.size());
      const int32_t first = id == cmd::Back ? 0 : at + 1;
      const int32_t last = id == cmd::Back ? at - 1 : count - 1;
      for (int32_t i = std::max(first, 0); i <= last && i < count; ++i)
        if (HandleTo<TField>(doc.LinkHistory[static_cast<size_t>(i)])) return true;
      return Fail(32);
    }
    case cmd::ConvertHyperlinkToURL:
      return AvailSomeLinkHidesAddress(doc) || Fail(35);
    case cmd::SwapFootnotesAndEndnotes:
    case cmd::DeleteFootnotesAndEndnotes:
      return doc.SelNotes.Count() > 0 || Fail(83);
    case cmd::SwitchFootnoteAndReference:
      // Two separate tests give two reasons: no footnote selected, or more than one.
      return (doc.SelFootnotes.Count() > 0 || Fail(81)) && (doc.SelFootnotes.Count() == 1 || Fail(36));
    case cmd::SwitchEndnoteAndReference:
      return (doc.SelEndnotes.Count() > 0 || Fail(82)) && (doc.SelEndnotes.Count() == 1 || Fail(36));
    case cmd::LockSelection:
      if (HeaderFooter()) return Fail(24);
      UpdateFieldIndex(doc);
      // Existing locked entries enable the command without a selection too, which is why the field
      // index is updated first.
      return Selected() || doc.LockedEntries.Count() > 0 || Fail(7);
    default:
      break;
  }
  if (OneOf(id, {cmd::GoToBookmark, cmd::RenameBookmark, cmd::DeleteBookmark, cmd::SortBookmarksByName, cmd::SortBookmarksByLocation, cmd::LinkSelectionToBookmark, cmd::ShowBookmarks})) {
    UpdateFieldIndex(doc);
    if (doc.BookmarkNames.GetCount() == 0) return Fail(64);
    if (id == cmd::LinkSelectionToBookmark && !Selected()) return Fail(7);
    // The count comes from the bookmark page of the Control Board. Going to, renaming and linking
    // need exactly one chosen bookmark and deleting needs at least one. Sorting and showing only
    // need the document to have bookmarks.
    const int32_t chosen = panels_.SelectedBookmarkCount();
    if (OneOf(id, {cmd::GoToBookmark, cmd::RenameBookmark, cmd::LinkSelectionToBookmark}) && chosen >= 2) return Fail(94);
    if (OneOf(id, {cmd::GoToBookmark, cmd::RenameBookmark, cmd::DeleteBookmark, cmd::LinkSelectionToBookmark}) && chosen < 1) return Fail(102);
    return true;
  }
  if (OneOf(id, {cmd::NewBookmark, cmd::NewBookmarkAlias, cmd::TableOfContents, cmd::InsertIndex, cmd::NewIndexEntry, cmd::NewIndexEntryAlias, cmd::IndexAutoMark}))
    return (!IsAtRowEndOrPartialCells(doc) || Fail(8)) && (!HeaderFooter() || Fail(24));
  if (OneOf(id, {cmd::OpenHyperlink, cmd::SelectHyperlink, cmd::CopyHyperlink, cmd::DeactivateHyperlink, cmd::DeleteHyperlink})) return doc.SelHyperlinks.Count() > 0;
  if (OneOf(id, {cmd::ModifyTableOfContents, cmd::UpdateEntireTableOfContents, cmd::UpdatePageNumbersOnly, cmd::SelectTableOfContents, cmd::CopyTableOfContents, cmd::DeactivateTableOfContents, cmd::DeleteTableOfContents})) {
    if (doc.SelTOCFields.Count() == 0) return Fail(97);
    if (id != cmd::UpdatePageNumbersOnly) return true;
    // Only the first selected table of contents is examined. Its page numbers can be updated alone
    // when a page reference field lies within its range; otherwise there is nothing to refresh and
    // reason 58 is given.
    auto* toc = static_cast<TField*>(doc.SelTOCFields.Get(0));
    TDocRange range{};
    GetFieldRange(doc, *toc, range);
    TList inside;
    GetFieldsInRange(doc, range, inside);
    for (int32_t i = 0; i < inside.Count(); ++i) {
      auto* field = static_cast<TField*>(inside.Get(i));
      if (field->EntryType == etField && field->FieldCode == kFieldPageRef) return true;
    }
    return Fail(58);
  }
  if (OneOf(id, {cmd::FootnoteAndEndnote, cmd::InsertFootnote, cmd::InsertEndnote, cmd::NoteOptions})) return !HeaderFooter() || Fail(24);
  // Requires notes of one kind only. When footnotes and endnotes are selected together, both this
  // group and the footnote group below are refused.
  if (OneOf(id, {cmd::ConvertToFootnote, cmd::DeleteEndnote, cmd::SelectEndnoteReference, cmd::SelectEndnote}))
    return (doc.SelEndnotes.Count() > 0 && doc.SelFootnotes.Count() == 0) || Fail(82);
  if (OneOf(id, {cmd::ConvertToEndnote, cmd::DeleteFootnote, cmd::SelectFootnoteReference, cmd::SelectFootnote}))
    return (doc.SelFootnotes.Count() > 0 && doc.SelEndnotes.Count() == 0) || Fail(81);
  if (OneOf(id, {cmd::EditIndexEntry, cmd::DeleteIndexEntry, cmd::SortIndexEntriesAlphabetically, cmd::SortIndexEntriesByLocation, cmd::GoToIndexEntry})) {
    UpdateFieldIndex(doc);
    if (doc.IndexEntries.Count() == 0) return Fail(95);
    if (OneOf(id, {cmd::EditIndexEntry, cmd::GoToIndexEntry}) && panels_.SelectedIndexEntryCount() >= 2) return Fail(96);
    return true;
  }
  if (In(id, cmd::ModifyIndex, cmd::DeleteIndex)) return doc.SelIndexFields.Count() > 0 || Fail(98);
  if (In(id, cmd::IncludeInLockedSelection, cmd::ReselectLockedFragment)) {
    // The comparisons with <= and >= rely on the numeric order of the ids in this range, so
    // renumbering them changes which tests apply to which command.
    if (id <= cmd::DeleteLockedFragment) {
      if (HeaderFooter()) return Fail(24);
      UpdateFieldIndex(doc);
      if (doc.LockedEntries.Count() == 0) return Fail(99);
    }
    if (id >= cmd::ExcludeFromLockedSelection && !panels_.SelectionPageItemSelected()) return Fail(100);
    if (id == cmd::IncludeInLockedSelection) {
      if (!Selected()) return Fail(7);
      // Enabled as soon as one selected range is not contained in a locked range. With no locked
      // ranges the first selected range decides. Only when every one is already covered does
      // reason 101 apply.
      const TCompoundFragment* locked = doc.LockedRanges;
      for (int32_t r = 0; r < doc.Selection->Count(); ++r) {
        const TDocRange& range = doc.Selection->Range(r);
        if (!locked || locked->IndexOfContaining(range) < 0) return true;
      }
      return Fail(101);
    }
    return true;
  }
  return true;
}

// ---- 6000-8999 -----------------------------------------------------------------------------

bool TRules::View(int32_t id) {
  const TViewOptions& view = Options().View;
  // Shared by the document bar and its options. The bar is off with fewer than two documents if
  // the option hides it then. In full screen without its bit it is off only when DocBarAlign is
  // not 0.
  const auto docBarShows = [&] {
    if (!NeedDoc()) return false;
    if (view.DocBarHideForOneDoc && shell_.Documents().size() < 2) return false;
    return !(FullScreenWithout(0x20) && view.DocBarAlign != 0);
  };
  switch (id) {
    case cmd::SpecialSymbols:
      return NeedDoc() && (!Preview() || Fail(26));
    case cmd::PageMarginBorders:
      return NeedDoc() && (!Preview() || Fail(26)) && (doc_->ViewMode == vmPrintLayout || Fail(3));
    case cmd::HorizontalRuler:
    case cmd::VerticalRuler:
      // The tests common to both rulers come first; the last one lets the horizontal ruler through
      // and holds the vertical one to Print Layout.
      return NeedDoc() && (doc_->ViewMode != vmDraftWrapped || Fail(28)) &&
             (!FullScreenWithout(0x04) || Fail(27)) &&
             (id == cmd::HorizontalRuler || doc_->ViewMode == vmPrintLayout || Fail(3));
    case cmd::HideToolbars:
    case cmd::ShowToolbars:
    case cmd::AutohideToolbars:
      return !FullScreenWithout(0x02);
    case cmd::ToolbarsTop:
    case cmd::ToolbarsLeft:
    case cmd::ToolbarsRight:
      // Goes through the manager and not through View, so the nested test runs one level deeper
      // and stores any reason in a slot of its own.
      return view.Toolbars != 0 && m_.IsCommandEnabled(cmd::ShowToolbars) && view.ToolbarStyle == 0;
    case cmd::ToolBandsStyle:
    case cmd::ClassicToolbarsStyle:
      return view.Toolbars != 0 && m_.IsCommandEnabled(cmd::ShowToolbars);
    case cmd::HorizontalScrollbar: {
      if (!NeedDoc() || FullScreenWithout(0x08)) return false;
      // In these modes the text is fitted to the window's width, so there is nothing to scroll
      // sideways.
      if (doc_->ZoomMode == zmPageWidth || doc_->ZoomMode == zmTextWidth || doc_->ViewMode == vmDraftWrapped)
        return false;
      if (doc_->ZoomMode != zmPercent) return true;
      TMaxPageSize size;
      doc_->GetMaxPageSize(size);
      // Without a window the view counts as 0 wide. At a percentage zoom the bar is offered while
      // the view is narrower than the widest page plus 20: for a page of 800 that means up to 819,
      // and at 820 it is refused.
      const TRect viewRect = doc_->Window ? doc_->Window->ViewRect() : TRect{};
      return viewRect.Right - viewRect.Left < size.WidthZoomed + 20;
    }
    case cmd::VerticalScrollbar:
      return NeedDoc() && !FullScreenWithout(0x08);
    case cmd::DocumentBar:
      return docBarShows();
    case cmd::DocumentBarFileExtensions:
      return docBarShows() && view.DocBar;
    case cmd::StatusBar:
      return !FullScreenWithout(0x40);
    case cmd::ZoomPageWidth:
    case cmd::ZoomWholePage:
    case cmd::ZoomTwoPages:
      return NeedDoc() && (doc_->ViewMode == vmPrintLayout || Fail(3));
    case cmd::ZoomTextWidth:
      return NeedDoc() && (doc_->ViewMode != vmDraftWrapped || Fail(28));
    case cmd::RavoviRora:
    case cmd::FullScreen:
      return true;
    case cmd::ControlBoard:
      return NeedDoc() && (!Preview() || Fail(26)) && (!FullScreenWithout(0x10) || Fail(27));
    case cmd::ControlBoardLeft:
    case cmd::ControlBoardRight:
      return view.ControlBoard && m_.IsCommandEnabled(cmd::ControlBoard);
    // Tests the two outer ends of the selection. The command has something to show when either end
    // is off the visible page, and ranges between the first and the last are not looked at.
    case cmd::ShowMoreSelections: {
      if (!NeedDoc()) return false;
      if (!Selected()) return Fail(7);
      IEditView* editView = EditView();
      if (!editView) return Fail(10);
      const TDocRange& first = doc_->Selection->Range(0);
      const TDocRange& last = doc_->Selection->Last();
      // Both ends are turned into one-character ranges for the visibility test: a start at offset
      // 5 becomes 5 to 6 and an end at offset 9 becomes 8 to 9. An end at offset 0 has no
      // character before it in its paragraph and stays an empty range.
      TDocRange firstChar{first.Start, first.Start};
      ++firstChar.End.Offset;
      TDocRange lastChar{last.End, last.End};
      if (lastChar.Start.Offset > 0) --lastChar.Start.Offset;
      return !editView->RangeOnVisiblePage(*doc_, firstChar) ||
             !editView->RangeOnVisiblePage(*doc_, lastChar) || Fail(10);
    }
    default:
      break;
  }
  if (In(id, cmd::DocumentBarEmbedded, cmd::DocumentBarRight) || id == 6125) return docBarShows() && view.DocBar;
  if (In(id, kBoardPageFirst, kBoardPageLast))
    return NeedDoc() && !Preview() && !FullScreenWithout(0x10);
  if (id == 6550 || id == 6551)
    return NeedDoc() && panels_.DocMapItemCount() > 0 && view.DocMap_Lvls > 0;
  if (OneOf(id, {cmd::DeleteHeadings, cmd::DeleteHeadingsAndBody, cmd::ConvertHeadingsToBody}) || In(id, cmd::SelectHeadings, kDocMapDemote)) {
    if (!panels_.DocMapShown()) return false;
    // DocMap_Lvls counts from 0, so 0 stands for "Heading 1" alone and 1 for "Heading 1" or
    // "Heading 2". Higher values take the text with %d, which GetUnavailableReason completes.
    if (panels_.DocMapItemCount() == 0)
      return Fail(view.DocMap_Lvls == 0 ? urNoHeadings1 : view.DocMap_Lvls == 1 ? urNoHeadings2 : urNoHeadingsN);
    // The shift is -1 for promoting and +1 for demoting; the panel answers for its chosen
    // headings.
    if (id == kDocMapPromote && !panels_.DocMapCanShiftLevels(-1)) return Fail(62);
    if (id == kDocMapDemote && !panels_.DocMapCanShiftLevels(1)) return Fail(urCannotDemote);
    return true;
  }
  if (In(id, kHeaderFooterFirst, kHeaderFooterLast)) {
    if (!NeedDoc()) return false;
    if (!HeaderFooter()) return Fail(92);
    if (id == cmd::SameAsPrevious) {
      // The section that starts the page whose header or footer is edited, as the command
      // itself finds it.
      TSection* section = EditedPageSection(*doc_);
      if (!section || section == doc_->SectionAt(0)) return Fail(33);
    }
    return true;
  }
  if (In(id, cmd::DraftView, cmd::DraftViewWrapToWindow) || id == cmd::HideShowWhiteSpace) return NeedDoc() && (!Preview() || Fail(26));
  return NeedDoc();
}

// ---- 9000-11999 ----------------------------------------------------------------------------

bool TRules::Paragraph(int32_t id) {
  if (!NeedDoc()) return false;
  TDoc& doc = *doc_;
  // Creating and importing styles does not depend on where the caret is, so those two are exempt
  // from the row-end test that guards the rest of the block.
  if (id != cmd::NewStyle && id != cmd::ImportStyles && IsAtRowEndOrPartialCells(doc)) return Fail(8);
  if (OneOf(id, {cmd::CopyParagraphFormat, cmd::IncreaseLeftIndent, cmd::DecreaseLeftIndent, cmd::IncreaseFirstLineOutdent, cmd::DecreaseFirstLineOutdent, cmd::AddRemoveFirstLineIndent, cmd::SpacingBeforeAndAfter, cmd::AddRemoveSpacingBeforeParagraph,
                 cmd::AddRemoveSpacingAfterParagraph, cmd::AddRemoveSpacingBeforeAndAfterParagraph, cmd::DecreaseSpacingBeforeParagraph, cmd::IncreaseSpacingBeforeParagraph, cmd::DecreaseSpacingAfterParagraph, cmd::IncreaseSpacingAfterParagraph, cmd::ResetParagraphFormat, cmd::Tabs,
                 cmd::Style, cmd::UpdateStyle, cmd::List, cmd::Bullets, cmd::Numbering, cmd::OutlineList}))
    return !BrushMode() || Fail(23);
  if (id == cmd::PasteParagraphFormat) return (!BrushMode() || Fail(23)) && (shell_.ParFormatCopied() || Fail(22));
  // These act on the style chosen in the panel, so they need a name there. The two reasons with %s
  // get that same name filled in later by GetUnavailableReason.
  if (OneOf(id, {cmd::ModifyStyle, cmd::UpdateStyleToMatchSelection, cmd::DeleteStyle, cmd::ApplyStyleToDocumentSelection, cmd::SelectParagraphsOfStyle})) {
    const std::string style = panels_.SelectedStyleName();
    if (style.empty()) return false;
    if (id == cmd::SelectParagraphsOfStyle && panels_.SelectedStyleParagraphCount(doc) == 0) return Fail(urNoStyleParagraphs);
    // Index 0 is the default style, which can't be deleted.
    if (id == cmd::DeleteStyle && doc.Styles && doc.Styles->FindByName(style) == 0) return Fail(urDefaultStyle);
    return true;
  }
  return Lists(id);
}

bool TRules::Lists(int32_t id) {
  TDoc& doc = *doc_;
  const TParFormat& current = doc.CurrentParFormat;
  // Both 0 (no list) and a mixed handle (several lists, or some paragraphs without one) leave list
  // null, so the rules below treat them alike.
  const int32_t listHandle = current[paList];
  TAutoList* list = listHandle == 0 || listHandle == kMixed
                        ? nullptr
                        : HandleTo<TAutoList>(static_cast<uint32_t>(listHandle));
  if (OneOf(id, {cmd::SelectListInDocument, cmd::AddSelectionToHighlightedList, cmd::ApplyHighlightedListTemplate, cmd::EditHighlightedListFormatInPanel, cmd::RemoveHighlightedListFormat})) {
    // This is the list chosen in the panel, not the one at the selection. The last test compares
    // the two handles, since adding the selection to a list it already belongs to would change
    // nothing.
    const uint32_t chosen = panels_.SelectedList();
    auto* chosenList = HandleTo<TAutoList>(chosen);
    if (!chosenList) return Fail(71);
    if (id == cmd::ApplyHighlightedListTemplate && IsWholeListSelected(doc, *chosenList, kMixed)) return Fail(72);
    if (id == cmd::AddSelectionToHighlightedList && static_cast<int32_t>(chosen) == listHandle) return Fail(73);
    return true;
  }
  if (id == cmd::NewListForSelection) return panels_.ListPageExists();
  // Looks for the first selected paragraph that can move one level and lets that paragraph decide.
  // Levels run from 0 to 8 here while the reason texts count from 1, so "level 2 or higher" means
  // index 1 and up.
  if (In(id, cmd::PromoteBulletedItem, cmd::DemoteNumberedItem)) {
    const bool promote = id == cmd::PromoteBulletedItem || id == cmd::PromoteNumberedItem;
    const uint8_t levelReason = promote ? 42 : 43;
    if (doc.Lists.Count() == 0) return Fail(levelReason);
    TPooledFragment pars(GetSelectedParagraphs(doc));
    for (int32_t r = 0; r < pars->Count(); ++r) {
      const TDocRange& range = pars->Range(r);
      for (int32_t p = range.Start.Par; p <= range.End.Par && p < doc.ParCount(); ++p) {
        int32_t level = 0;
        TAutoList* parList = ParagraphList(doc, p, level);
        // Paragraphs without a list, and those already at the end of the scale, are passed over
        // and don't refuse the command. When promoting, a paragraph at level 0 is skipped and a
        // following one at level 3 is then checked for level 2.
        if (!parList || (promote ? level <= 0 : level >= 8)) continue;
        const int32_t style = doc.Par(p)->Format[paStyle];
        if (doc.Styles && style >= 0 && style != kMixed && style < doc.Styles->Count()) {
          const TStyle* s = doc.Styles->Item(style);
          // When the style of the paragraph brings the list, moving to another level means
          // changing to the style tied to that level. If no style is tied to it, the command is
          // refused with reason 44, even if later paragraphs could move.
          if (s && s->HasList() &&
              doc.Styles->FindByList(static_cast<int32_t>(parList->Handle()), promote ? level - 1 : level + 1) < 0)
            return Fail(44);
        }
        return true;
      }
    }
    return Fail(levelReason);
  }
  // Both commands need one list at the selection that no style uses and that has a numbered level.
  // They then differ in what they look for above the selection.
  if (id == cmd::StartNewList || id == cmd::ResumePreviousList) {
    if (!list) return Fail(91);
    if (IsListUsedByStyle(doc, *list)) return Fail(46);
    const uint8_t reason = id == cmd::StartNewList ? 47 : 48;
    // A simple list has only level 0 to look at. Otherwise the levels are tried in turn until one
    // is numbered.
    bool numbered = list->IsSimple() ? ListLevelIsNumbered(*list, 0) : false;
    for (int32_t level = 0; !numbered && !list->IsSimple() && level < kListLevelCount; ++level)
      numbered = ListLevelIsNumbered(*list, level);
    if (!numbered) return Fail(reason);
    const int32_t first = SelectionFirstParagraph(doc);
    const int32_t storyStart = doc.StoryFirstParagraph(doc.StoryOfParagraph(first));
    // Walks upwards from the paragraph before the selection and stops at the start of the story,
    // so a list in the body doesn't count for a note. Starting anew needs the same list further
    // up, as otherwise the selection already begins it. Resuming needs a different list with equal
    // number formats.
    for (int32_t p = first - 1; p >= storyStart; --p) {
      int32_t level = 0;
      TAutoList* other = ParagraphList(doc, p, level);
      if (!other) continue;
      if (id == cmd::StartNewList && other == list) return true;
      if (id == cmd::ResumePreviousList && other != list && ListDefinitionsEqual(*other, *list, kListNumberFormatsOnly))
        return true;
    }
    return Fail(reason);
  }
  if (In(id, cmd::DecreaseBulletSize, cmd::IncreaseNumberSize)) {
    const bool grow = id == cmd::IncreaseBulletSize || id == cmd::IncreaseNumberSize;
    // Indexed by the distance from DecreaseBulletSize, so the order must follow the ids: "too
    // small" for a decrease and "too big" for an increase, with bullets first and then numbers.
    static constexpr uint8_t kReasons[] = {38, 40, 39, 41};
    return ResizeListLabels(doc, grow, false) || Fail(kReasons[id - cmd::DecreaseBulletSize]);
  }
  if (OneOf(id, {cmd::ConvertToManualBulletedList, cmd::ConvertToManualNumberedList}) || In(id, cmd::EditBulletedListFormat, cmd::SelectNumberedList)) return list || Fail(91);
  if (In(id, cmd::ChooseBulletSymbol, cmd::SendBulletPictureToClipboard)) {
    // Reason 45 is meant only for a bullet that has no picture; a selection that is no bulleted
    // list at all gets reason 90 for every id of the range.
    const uint8_t reason = id == cmd::SendBulletPictureToClipboard ? 45 : 90;
    const int32_t level = current[paListLevel];
    if (!list || level == kMixed) return Fail(90);
    // The level is mapped through UsedLevel before indexing, and a mixed level has been refused
    // above because it is no index.
    const TListLevel& entry = list->Levels[static_cast<size_t>(list->UsedLevel(level))];
    if (!IsBulletFormat(entry.NumberFormat)) return Fail(90);
    return id != cmd::SendBulletPictureToClipboard || entry.PictureBullet != 0 || Fail(reason);
  }
  if (id == cmd::SelectBulletedListLevel || id == cmd::SelectNumberedListLevel)
    return (list || Fail(91)) && (current[paListLevel] != kMixed || Fail(37));
  return true;
}

// ---- 12000-14999 ---------------------------------------------------------------------------

bool TRules::Font(int32_t id) {
  // Answered before NeedDoc, so it stays enabled without a document.
  if (id == 12600) return true;
  if (!NeedDoc()) return false;
  if (IsAtRowEndOrPartialCells(*doc_)) return Fail(8);
  if (OneOf(id, {cmd::CopyFontFormat, cmd::ShrinkFontSize, cmd::GrowFontSize, cmd::ShrinkFontSizeToTheNearestPredefined, cmd::GrowFontSizeToTheNearestPredefined, cmd::ProportionalFontScaling, cmd::ResetFontFormat,
                 cmd::CompressText, cmd::ExpandText, cmd::OffsetUp, cmd::OffsetDown}))
    return !BrushMode() || Fail(23);
  if (id == cmd::PasteFontFormat) return (!BrushMode() || Fail(23)) && (shell_.FontFormatCopied() || Fail(21));
  // A single page refuses the command only when pagination has finished. Until then a PageCount of
  // 1 may not be final, and the command stays enabled.
  if (id == cmd::ShrinkPageCount)
    return (doc_->ViewMode == vmPrintLayout || Fail(3)) &&
           (!(doc_->Flag(dfPaginated) && doc_->PageCount == 1) || Fail(4));
  return true;
}

// ---- 15000-17999 ---------------------------------------------------------------------------

bool TRules::Objects(int32_t id) {
  TDoc& doc = *doc_;
  if (id == cmd::PictureFormat || In(id, cmd::SelectPicture, cmd::ReducePictureQuality))
    return ObjectsInSelection(doc, nullptr, nullptr, okObjects) > 0 || Fail(87);
  if (In(id, 15050, 15057)) {
    std::vector<TDocObject*> pictures;
    if (ObjectsInSelection(doc, &pictures, nullptr, okObjects) == 0) return Fail(87);
    // Each id stands for a power of two: one lying 4 above ReducePictureQuality gives 1 << 4 = 16
    // colours. The command is enabled when at least one selected picture has more colours than
    // that, since a reduction would otherwise change nothing.
    const int32_t keep = 1 << (id - cmd::ReducePictureQuality);
    for (TDocObject* picture : pictures)
      if (picture && picture->Image().ColorCount() > keep) return true;
    return Fail(88);
  }
  if (OneOf(id, {cmd::ApplyDocumentTemplate, cmd::Columns, cmd::InsertSectionBreak})) return !HeaderFooter() || Fail(24);
  if (In(id, cmd::ChangeSectionBreakType, cmd::SectionProperties) || In(id, 15650, 15653)) {
    const TPar* par = doc.Par(doc.Caret.Par);
    // A section break is the last code of its paragraph. The length is tested first, so an empty
    // paragraph is not indexed at -1.
    return (par->Length() > 0 && par->Codes.Data()[par->Length() - 1] == pcSectionBreak) || Fail(89);
  }
  if (OneOf(id, {15660, cmd::SelectSectionInTheDocumentWindow, 15675})) return panels_.SelectedSection() >= 0 || Fail(66);
  if (In(id, cmd::MergeHighlightedAndPreviousSection, cmd::DeleteSection)) {
    // Sections count from 0 and a negative choice means none. The first one has no predecessor and
    // the last one, at SectionCount() - 1, no successor, so merging in that direction is refused
    // with its own reason.
    if (doc.SectionCount() <= 1) return Fail(65);
    const int32_t section = panels_.SelectedSection();
    if (section < 0) return Fail(66);
    if (id == cmd::MergeHighlightedAndPreviousSection && section == 0) return Fail(67);
    if (id == cmd::MergeHighlightedAndNextSection && section == doc.SectionCount() - 1) return Fail(68);
    return true;
  }
  return Tables(id);
}

bool TRules::Tables(int32_t id) {
  TDoc& doc = *doc_;
  // Tables are not inserted inside tables. With a selection the nesting must be 0 throughout, and
  // a mixed nesting fails as well; without one the caret's paragraph decides.
  if (id == cmd::InsertTable)
    return (Selected() ? doc.CurrentParFormat[paTableNesting] == 0 : !IsTableParagraph(doc, doc.Caret.Par)) ||
           Fail(13);
  if (OneOf(id, {cmd::InsertRowsAbove, cmd::InsertRowsBelow, cmd::InsertColumnsToTheLeft, cmd::InsertColumnsToTheRight, cmd::InsertCells, cmd::InsertItem, cmd::TableProperties,
                 cmd::ConvertTableToText, cmd::CellAlignment, cmd::SplitTable}) ||
      In(id, cmd::SelectItem, 15954))
    return SelectionWithinOneTable(doc) || Fail(86);
  if (id == cmd::Gridlines) return !Preview() || Fail(26);
  if (id == cmd::MergeCells) {
    TMergeCellsState state;
    // The reason that CanMergeCells leaves in the state is used directly as a code, so it has to
    // be an index into kReasonTexts.
    return CanMergeCells(doc, state) || Fail(static_cast<uint8_t>(state.Reason));
  }
  if (OneOf(id, {cmd::SplitCells, cmd::DeleteCells, cmd::CellShading})) {
    if (id == cmd::DeleteCells) {
      // Deleting whole rows or a whole table is allowed straight away. Other selections go on to
      // the test by rows.
      const uint8_t kind = GetTableSelectionKind(doc);
      if (kind == ctsWholeRows || kind == ctsWholeTable) return true;
    }
    if (!SelectionWithinOneTable(doc)) return Fail(86);
    // The selection functions read doc.Selection, so the row-split copy is put in its place for
    // the two tests and the original is put back afterwards. No return may be added between the
    // swap and the restore, and the copy may go back with PutFragment only once the document no
    // longer points at it.
    TCompoundFragment* split = SplitFragmentByRows(doc, *doc.Selection);
    TCompoundFragment* saved = doc.Selection;
    doc.Selection = split;
    const bool oneTable = SelectionWithinOneTable(doc);
    const bool ok = doc.HasSelection() || !IsRowEndParagraph(doc, doc.Caret.Par);
    doc.Selection = saved;
    PutFragment(split);
    return (oneTable && ok) || Fail(8);
  }
  if (id == cmd::DistributeRowsEvenly) return (SelectionWithinOneTable(doc) || Fail(86)) && DistributeRows();
  if (id == cmd::DistributeColumnsEvenly) return (SelectionWithinOneTable(doc) || Fail(86)) && DistributeColumns();
  if (In(id, cmd::CellAlignTopLeft, cmd::CellAlignBottomRight)) {
    if (!SelectionWithinOneTable(doc)) return Fail(86);
    if (!Selected()) return !IsRowEndParagraph(doc, doc.Caret.Par) || Fail(8);
    // One range with a real cell in it is enough: a range that runs past its first cell, or one
    // that starts in a paragraph other than a row end. Reason 8 is left for selections whose
    // ranges all sit on row-end marks.
    for (int32_t r = 0; r < doc.Selection->Count(); ++r) {
      const TDocRange& range = doc.Selection->Range(r);
      TDocRange cell{};
      GetCellRange(doc, range.Start.Par, cell);
      if (range.End.Par > cell.End.Par || !IsRowEndParagraph(doc, range.Start.Par)) return true;
    }
    return Fail(8);
  }
  if (id == cmd::RepeatAsHeaderRow) return (SelectionWithinOneTable(doc) || Fail(86)) && HeaderRows();
  if (In(id, cmd::FindSimilarFontFormatting, cmd::FindSimilarFontAndParagraphFormatting)) return !IsAtRowEndOrPartialCells(doc) || Fail(8);
  return true;
}

// The table rows that the selection (split at cells) or the caret touches, each once, in order.
std::vector<TTableRow*> SelectedTableRows(TDoc& doc) {
  std::vector<TTableRow*> rows;
  // A paragraph outside any table has no row and adds nothing. Rows are compared by address, so
  // several cells of one row add it once.
  auto add = [&](int32_t par) {
    TTableRow* row = GetRowFormat(doc, par);
    if (row && std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
  };
  if (!doc.HasSelection()) {
    add(doc.Caret.Par);
    return rows;
  }
  // Works on a copy, because splitting at cells changes the fragment it is given and the
  // document's selection must stay as it is.
  TPooledFragment cells(GetFragment());
  cells->Assign(*doc.Selection);
  SplitFragmentByCells(doc, *cells);
  for (int32_t r = 0; r < cells->Count(); ++r)
    for (int32_t p = cells->Range(r).Start.Par; p <= cells->Range(r).End.Par; ++p) add(p);
  return rows;
}

bool TRules::HeaderRows() {
  TDoc& doc = *doc_;
  const std::vector<TTableRow*> rows = SelectedTableRows(doc);
  // Without a selected row there is nothing to mark. Below, a row that is already a header enables
  // the command at once wherever it stands, so that the mark can be taken off again.
  if (rows.empty()) return Fail(93);
  for (TTableRow* row : rows)
    if (row->HeaderRow) return true;
  std::vector<TTableRow*> table;
  TDocRange range{};
  GetTableRowsAtCaret(doc, table, range);
  const auto first = std::find(table.begin(), table.end(), rows.front());
  if (first == table.end()) return Fail(93);
  // New header rows must start at the top of the table or directly below an existing header row.
  // With row 0 as the header, selecting rows 1 and 2 passes, while row 2 alone is refused because
  // row 1 is no header.
  const bool startsRight = first == table.begin() || (*(first - 1))->HeaderRow != 0;
  if (!startsRight) return Fail(93);
  // The selected rows must match the table's rows one for one from the starting row, so a gap such
  // as rows 1 and 3 is refused, and so is a run past the end of the table.
  for (size_t i = 0; i < rows.size(); ++i)
    if (first + static_cast<ptrdiff_t>(i) >= table.end() || *(first + static_cast<ptrdiff_t>(i)) != rows[i])
      return Fail(93);
  return true;
}

bool TRules::DistributeRows() {
  TDoc& doc = *doc_;
  std::vector<TTableRow*> table;
  TDocRange tableRange{};
  GetTableRowsAtCaret(doc, table, tableRange);
  // With only a caret the command applies to the whole table, which needs at least two rows.
  if (!Selected()) return table.size() > 1 || Fail(53);
  // Gives -1 for a paragraph whose row is not in the table.
  auto rowIndex = [&](int32_t par) {
    const auto it = std::find(table.begin(), table.end(), GetRowFormat(doc, par));
    return it == table.end() ? -1 : static_cast<int32_t>(it - table.begin());
  };
  // A copy split by rows, to be given back with PutFragment below. The loops therefore leave
  // through ok and not by returning.
  TCompoundFragment* split = SplitFragmentByRows(doc, *doc.Selection);
  for (int32_t r = 0; r < split->Count(); ++r) {
    TDocRange& range = split->Range(r);
    TDocRange row{};
    GetRowRange(doc, range.End.Par, row);
    // Merged continuation cells directly behind the end of a range are taken in, up to the end of
    // the row. Otherwise a selection that stops at a merged cell would look like an incomplete
    // row.
    while (range.End.Par < row.End.Par && IsMergedContinuationCell(doc, range.End.Par + 1)) {
      ++range.End.Par;
      range.End.Offset = doc.ParLength(range.End.Par);
    }
  }
  NormalizeSelectionFragment(doc, *split);
  int32_t counted = 0;
  bool ok = true;
  // When nothing but a caret is left of the split copy, the document's own ranges are used, and
  // each must start in the row after the one where the previous range ended.
  if (split->IsCaretOnly()) {
    const TCompoundFragment& selection = *doc.Selection;
    int32_t previous = rowIndex(selection.Range(0).End.Par);
    counted = 1;
    for (int32_t r = 1; r < selection.Count() && ok; ++r) {
      const int32_t start = rowIndex(selection.Range(r).Start.Par);
      if (start != previous + 1) ok = false;
      previous = rowIndex(selection.Range(r).End.Par);
      ++counted;
    }
  } else {
    // -2 means that there is no previous row yet. It can't be -1, because rowIndex returns that
    // for a paragraph outside the table.
    int32_t previous = -2;
    for (int32_t r = 0; r < split->Count() && ok; ++r) {
      const TDocRange& range = split->Range(r);
      TDocRange row{};
      GetRowRange(doc, range.Start.Par, row);
      // The split leaves the row-end mark out: a whole row ends with its last cell.
      const bool wholeRowEnd =
          (range.End.Par == row.End.Par && range.End.Offset >= doc.ParLength(row.End.Par) - 1) ||
          (range.End.Par == row.End.Par - 1 && range.End.Offset == doc.ParLength(range.End.Par));
      // Each range must cover its row completely, and its row must follow the previous one. Rows
      // 1, 2 and 3 pass, rows 1 and 3 give reason 51, and row 2 alone passes the loop but gives
      // reason 52 through the count.
      if (range.Start.Par != row.Start.Par || range.Start.Offset != 0 || !wholeRowEnd)
        ok = false;
      const int32_t index = rowIndex(range.Start.Par);
      if (previous != -2 && index != previous + 1) ok = false;
      previous = index;
      ++counted;
    }
  }
  PutFragment(split);
  if (!ok) return Fail(51);
  return counted >= 2 || Fail(52);
}

bool TRules::DistributeColumns() {
  TDoc& doc = *doc_;
  std::vector<TTableRow*> rows;
  TDocRange range{};
  GetTableRowsAtCaret(doc, rows, range);
  if (rows.empty()) return false;
  IEditView* editView = EditView();
  // The paragraph after the table must exist and be laid out before the command is offered; until
  // then it is refused without a reason of its own.
  const int32_t after = range.End.Par + 1;
  if (!editView || after >= doc.ParCount() || !editView->IsLaidOut(doc, after)) return false;
  // With a selection the answer rests on whether a block of columns can be formed from it. The
  // merge checks below are for the whole table, when there is only a caret.
  if (Selected()) {
    TPooledFragment cells(GetSelectedColumnBlock(doc, range));
    return (cells.get() && !cells->IsCaretOnly()) || Fail(54);
  }
  bool anyMultiCell = false;
  // Goes from the last row to the first. Rows with a single cell have no widths to even out and
  // are skipped, and a table made only of such rows ends with reason 57.
  for (size_t r = rows.size(); r-- > 0;) {
    const TTableRow& row = *rows[r];
    if (row.CellCount <= 1) continue;
    anyMultiCell = true;
    bool failed = false;
    for (int32_t c = row.CellCount - 1; c >= 0; --c) {
      const TTableCell& cell = row.Cells[static_cast<size_t>(c)];
      if (!cell.IsGroupFirst()) continue;
      // Follows a merged cell downwards for as long as the next row has a continuation cell with
      // the same right edge. Each row it reaches must have the same number of cells and the same
      // edges as the row where the merge begins.
      for (size_t next = r + 1; next < rows.size(); ++next) {
        const TTableRow& other = *rows[next];
        bool continues = false;
        for (int32_t k = 0; k < other.CellCount; ++k)
          if (CoordsWithinTolerance(other.Cells[static_cast<size_t>(k)].RightEdge, cell.RightEdge) &&
              other.Cells[static_cast<size_t>(k)].IsContinuation())
            continues = true;
        if (!continues) break;
        // Example: a merge starts in a row with right edges 100, 200 and 300. A continuing row
        // with two cells gives reason 55; one with edges 100, 250 and 300 gives reason 56 if 50 is
        // beyond the tolerance.
        if (other.CellCount != row.CellCount) {
          Fail(55);
          failed = true;
          continue;
        }
        bool same = CoordsWithinTolerance(other.LeftEdge, row.LeftEdge);
        for (int32_t k = 0; k < row.CellCount && same; ++k)
          same = CoordsWithinTolerance(other.Cells[static_cast<size_t>(k)].RightEdge,
                                       row.Cells[static_cast<size_t>(k)].RightEdge);
        if (!same) {
          Fail(56);
          failed = true;
        }
      }
    }
    // Checked after all cells of the row, so if several merges fail, the reason stored last is the
    // one that remains.
    if (failed) return false;
  }
  return anyMultiCell || Fail(57);
}

// ---- 90000-92999 ---------------------------------------------------------------------------

bool TRules::Windows(int32_t id) {
  if (id == cmd::MinimizeAll) return shell_.AnyDocWindowNotMinimized() || Fail(84);
  if (id == cmd::UndoMinimizeAll) return shell_.AnyDocWindowMinimizedByMinimizeAll() || Fail(85);
  if (In(id, cmd::ActivateDocument1, cmd::ActivateDocument9))
    return static_cast<int32_t>(shell_.Documents().size()) > id - cmd::ActivateDocument1;
  if (In(id, cmd::DocumentWindowNormal, cmd::DocumentWindowMaximized))
    return NeedDoc() && shell_.DocWindowShowState(*doc_) != id - cmd::DocumentWindowNormal;
  if (id == cmd::ViewSideBySide) return shell_.Documents().size() >= 2 || Fail(29);
  return NeedDoc();
}

bool TRules::Plain(int32_t id) {
  // Clears the slot of this depth before any rule runs, so a reason from an earlier command isn't
  // reported for this one.
  if (depth_ < TCommandManager::kReasonSlots) m_.SetReasonSlot(depth_, 0);
  if (In(id, 100, 2999)) return Files(id);
  if (In(id, 3000, 5999)) return Edit(id);
  if (In(id, 6000, 8999)) return View(id);
  if (In(id, 9000, 11999)) return Paragraph(id);
  if (In(id, 12000, 14999)) return Font(id);
  // The Format Palette ids are settled here because they work without a document. All other ids of
  // the block pass NeedDoc before Objects, which dereferences doc_.
  if (In(id, 15000, 17999)) {
    if (id == cmd::AddNewFormat) return !BrushMode() || Fail(23);
    if (id == cmd::CellAlignmentMenu) return true;
    if (OneOf(id, {cmd::EditPropertiesOfHighlightedFormat, cmd::DeleteFormatHighlightedAbove, cmd::ApplyHighlightedFormat}))
      return (!BrushMode() || Fail(23)) && (!panels_.FormatPaletteEmpty() || Fail(74));
    if (id == cmd::RestoreDefaultFormatPalette) return (!BrushMode() || Fail(23)) && (!panels_.FormatPaletteIsDefault() || Fail(75));
    if (id == cmd::LoadFormatIntoFormatBrush) return !panels_.FormatPaletteEmpty() || Fail(74);
    return NeedDoc() && Objects(id);
  }
  if (In(id, 90000, 92999)) return Windows(id);
  if (In(id, 100000, 102999)) return id != cmd::CheckForUpdates || shell_.HttpLibraryLoaded();
  if (id == cmd::ToolbarSeparator || id == cmd::ToolbarRowBreak) return false;
  // An id outside all the blocks above is enabled, so a command in a new block needs its own line
  // here to be tested at all.
  return true;
}

bool TRules::Param(int32_t id) {
  if (In(id, 200000, 202999)) return true;
  // These value lists only need a document. The range from 209000 to 214999 below also needs a
  // caret or selection that is not at a row end, as the paragraph and font commands do.
  if (In(id, 203000, 208999) || In(id, 215000, 217999)) return doc_ != nullptr;
  if (In(id, 209000, 214999)) {
    if (!doc_) return false;
    if (IsAtRowEndOrPartialCells(*doc_)) return Fail(8);
    if (id == kOutlineLevelParam && BrushMode()) return Fail(23);
    return true;
  }
  return true;
}

}  // namespace

const char* UnavailableReasonText(int32_t code) {
  // A code outside the table gives an empty text instead of reading past the array.
  return code >= 0 && code < kUnavailableReasonCount ? kReasonTexts[code] : "";
}

// While toolbars are being customized every id is refused before the depth or any reason slot
// changes. Otherwise the call collects the selection's fields, runs the rules for one id and
// leaves any reason in the slot of its depth.
bool TCommandManager::IsCommandEnabled(int32_t id) {
  if (ToolbarCustomizing()) return false;
  ++depth_;
  // Takes the depth back on every way out. A rule may call this method again, as the toolbar rules
  // do, and the inner call then works one level deeper with its own slot.
  struct TDepthGuard {
    int32_t& Depth;
    ~TDepthGuard() { --Depth; }
  } guard{depth_};
  // Done before the rules run, since they read the selection's lists of hyperlinks, notes, tables
  // of contents and index fields.
  if (TDoc* doc = GetTargetDoc()) CollectSelectionFields(*doc, kAnyField);
  TRules rules(*this, depth_);
  return id >= kParamFirst ? rules.Param(id) : rules.Plain(id);
}

std::string TCommandManager::GetUnavailableReason() {
  // Slot 0 holds the reason of the test at depth 0. The next test at that depth can replace it, so
  // the text has to be fetched directly after the IsCommandEnabled call it belongs to.
  const uint8_t code = reasons_[0];
  const std::string text = UnavailableReasonText(code);
  if (code == urNoHeadingsN || code == urCannotDemote)
    return FormatText(text, {Options().View.DocMap_Lvls + 1});
  if (code == urNoStyleParagraphs || code == urDefaultStyle)
    return FormatText(text, {CommandPanels().SelectedStyleName()});
  return text;
}

}  // namespace qv
