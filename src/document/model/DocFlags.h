// The numbered one-byte flags of a document (TDoc::Flags, 0 off, 1 on). Code sets them
// directly or saves and changes them through the document's flag stack (PushFlagOn,
// PushFlagOff, PopFlag, PopFlags). One number is one flag: the areas of the program talk to
// each other through these numbers, and different areas often describe one flag by the
// effect it has on them. Each line lists what the areas that use the flag say of it; flags
// without a name here are free for the area that first needs them.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int32_t kDocFlagCount = 164;

enum TDocFlag : int32_t {
  // the document is being constructed
  dfConstructing = 0,
  // opened from a temporary copy of its file (the file was locked by another program): set
  // when the file is opened; the copy is deleted when the load ends and no handle is kept;
  // read by Save, cleared by Save As
  dfOpenedFromCopy = 1,
  // the file was opened for reading only: set when the file is opened (also for a copy of a
  // locked file); the loader keeps no handle; cleared by the clip bank and Save As
  dfReadOnlyOpen = 2,
  // shown by a preview renderer or printed: no part counts as inactive, the fit zoom is not
  // computed, painting goes straight onto a given device context, fonts never change the
  // substitution cache
  dfPreviewRender = 3,
  // pages get no headers or footers (previews)
  dfNoHeaderFooters = 4,
  // a table row is laid out so that it grows as needed
  dfRowGrows = 5,
  // set when a new empty document is initialised
  dfNewDocument6 = 6,
  // on during a temporary page layout; page arrangement does not scroll
  dfTempPageArrange = 7,
  // set when a new empty document is initialised
  dfNewDocument8 = 8,
  // a caret move is in progress; the document window's caret updates wait for it; scrolling
  // to a rectangle does not keep it clear of the floating toolbar band
  dfMovingCaret = 9,
  // the scroll comes from the mouse wheel over this document's window (a side-by-side partner
  // follows it); cleared by ScrollTo
  dfWheelScroll = 10,
  // the rulers follow scrolling, zoom and the caret (window updates of rulers on); the caret
  // is shown (pushed off while a window paints and while positions are located)
  dfRulersFollow = 11,
  // the caret move comes from the keyboard while the option "DiscrVerScroll" is on; scrolling
  // to the caret keeps context (a third of the free space of the view)
  dfKeyboardCaretMove = 12,
  // painting and scrolling are suspended (scroll without repainting); a redraw does not
  // refresh the rulers
  dfNoPaint = 13,
  // the window's scroll bars and client area are not re-measured; page arrangement takes the
  // given view rectangle instead of the window's client area
  dfNoMeasure = 14,
  // page arrangement found the content width changed while the window laid out its
  // controls (flag 14)
  dfContentWidthChanged = 15,
  // no repaint after a zoom change
  dfNoZoomRepaint = 16,
  // selection changes are not repainted
  dfNoSelectionRepaint = 17,
  // the scroll position is not clamped
  dfNoScrollClamp = 18,
  // paint only the first visible page
  dfPaintFirstPageOnly = 19,
  // window updates suspended (painting and caret updates held off, layout suspended); on
  // while the constructor applies the zoom, for a windowless document until it is
  // initialised, while a document is printed or loads
  dfNoWindowUpdate = 20,
  // after the next zoom, scroll to the top of the first visible page
  dfScrollToPageTop = 21,
  // keep the scroll position on a zoom change
  dfKeepScroll = 22,
  // pagination is complete
  dfPaginated = 23,
  // cleared when pagination starts
  dfPaginationStarted = 24,
  // the layout width of the draft views changed
  dfLayoutWidthChanged = 25,
  // the section index is out of date
  dfSectionIndexStale = 28,
  // the sections' column settings and page metrics are out of date
  dfPageMetricsStale = 29,
  // pagination uses stored counts (full repagination by the field update); also set while the
  // post-actions repaginate (editing's efPostActionPaginating): in both, an edited header or
  // footer keeps its layout through pagination
  dfRepaginateAll = 30,
  // pagination balances columns: no line is forced into a full box and a lone page or column
  // break gets no special treatment
  dfBalancingColumns = 31,
  // page-dependent fields are being updated for one page; lists are renumbered during a load
  dfPageFieldUpdate = 32,
  // set when lines are dropped; cleared when pagination completes
  dfPaginationIncomplete = 33,
  // the caret's look changed
  dfCaretLookChanged = 34,
  // keep the current character format (a font command without selection made it the typing
  // format)
  dfKeepCharFormat = 35,
  // untouched since it was created; cleared by every committed operation
  dfUntouched = 36,
  // post-actions are being applied
  dfApplyingPostActions = 37,
  // keep the view: do not scroll to the caret (also read when an operation commits)
  dfKeepView = 38,
  // typed text is being inserted by the document window
  dfTypingInsert = 39,
  // caret navigation covers the body and the notes, not only the current story
  dfBodyAndNotes = 40,
  // undo all in progress
  dfUndoAll = 41,
  // undo or redo of all operations in progress; fields of tables are not looked up
  dfUndoRedoAll = 42,
  // linked operations are being undone or redone
  dfLinkedUndo = 43,
  // the text comes from the clipboard
  dfClipboardText = 45,
  // typed text takes the system's default input language
  dfDefaultInputLanguage = 46,
  // a command bar action runs on the document; typed text takes the stored input locale
  dfCommandBarAction = 47,
  // the input language's font is not chosen for inserted text (keep the typing font)
  dfKeepTypingFont = 48,
  // the overused-words window applies a character format
  dfOverusedFormat = 49,
  // untitled, never saved under a name
  dfUntitled = 50,
  // made new rather than read from a file
  dfMadeNew = 51,
  // a document is being loaded (bookmark lookups do not rebuild the field index)
  dfLoading = 52,
  // the document is being rendered for the clipboard; a header or footer is edited; the
  // document is written under another name (a selection file or a copy for the clipboard:
  // its file name holds the target's name meanwhile)
  dfRendering = 53,
  // the text being loaded or pasted goes into a note or a header/footer (readers skip notes,
  // sections and master pages)
  dfPasteOutsideMain = 55,
  // the paste's target is the header and footer story (set by the paste engine on its
  // scratch document; readers drop XE and TOC fields)
  dfPasteHeaderFooter = 56,
  // the paste goes into a table (the caret's paragraph or a selected range lies in a table)
  dfPasteIntoTable = 57,
  // forces flag 55 on the paste's scratch document
  dfForceOutsideMain = 58,
  // the document accepts no tables: tables become ordinary paragraphs (text boxes, pastes)
  dfNoTables = 59,
  // the document has no window ("hidden"): page arrangement does nothing, operations are not
  // recorded
  dfNoWindow = 64,
  // the reader met a table (triggers the table pass)
  dfHasTables = 65,
  // loading ends the last paragraph with a paragraph mark; set for documents with a window,
  // templates, batch conversion and the paste engine's scratch document
  dfFinalParMark = 66,
  // the text may end with a cell mark (paste of table cells)
  dfCellEndAllowed = 67,
  // restored copy: the load restores a safe copy (set before the load by whoever restores
  // it); read by the loader, the RTF reader, Save and Save As; cleared by the saved-state
  // update
  dfRestoredCopy = 71,
  // restored: the load of a safe copy took over the copy's name and handle (CopyFileName,
  // CopyFileHandle), which FreeContents closes and deletes; cleared by the saved-state update
  dfRestored = 72,
  // the format-loss question was answered for a whole-document save (asked once)
  dfFormatLossAccepted = 68,
  // fields that show document properties need updating (set by a save)
  dfPropertyFieldsStale = 69,
  // every list definition is written, used or not (the settings store's list gallery)
  dfWriteAllLists = 70,
  // set after painting
  dfPainted = 74,
  // changed since the last safe copy
  dfChangedSinceSafeCopy = 75,
  // a safe copy of the document is being written
  dfWritingSafeCopy = 76,
  // being saved: the safe-copy timer keeps away
  dfSaving = 77,
  // a backup copy of the document is being written
  dfWritingBackup = 78,
  // text is inserted with field bookkeeping at the insertion point
  dfInsertingText = 80,
  // the insertion removes note texts of deleted references; a replacement is in progress and
  // its caller does the field bookkeeping (deletion skips it)
  dfDeleteNoteTexts = 81,
  // the whole story is replaced (the caret's paragraph loses its direct paragraph format; the
  // deletion of the story's whole text)
  dfReplaceWholeStory = 82,
  // no field bookkeeping (the converted text keeps its positions)
  dfNoFieldBookkeeping = 83,
  // a hyperlink's display text is replaced: the hyperlink stays
  dfKeepHyperlink = 84,
  // a field that spans exactly the replaced text survives it
  dfKeepSpanningField = 85,
  // note or header/footer texts are being inserted
  dfInsertingNoteText = 86,
  // breaks or duplicates inserted by commands
  dfInsertingBreak = 87,
  // only marks of note-text and header/footer entries are collected
  dfNoteMarksOnly = 88,
  // character formats are read without field overrides (plain format)
  dfPlainCharFormat = 89,
  // the field index is out of date
  dfFieldIndexStale = 91,
  // page fields of a header or footer are being evaluated (page update)
  dfPageFieldsEval = 92,
  // the saved selection is adjusted for replaced field results
  dfAdjustSavedSelection = 93,
  // page-dependent fields are updated by an operation
  dfUpdatingPageFields = 94,
  // the selection lists of the field index are up to date
  dfSelectionListsValid = 96,
  // the index entries are up to date
  dfIndexEntriesValid = 97,
  // field lookups include a position just behind a field
  dfFieldLookupInclusive = 98,
  // the link history moves forward
  dfLinkHistoryForward = 99,
  // the content-changed notification is suppressed
  dfNoContentNotify = 100,
  // a backup asked for by the user: "CreateBackup" and the backup interval do not apply
  dfForcedBackup = 101,
  // the save dialog's format was chosen by the format-loss question
  dfFormatChosenByCheck = 102,
  // the document properties have not been offered before a save yet
  dfPropertiesNotOffered = 103,
  // the document holds a safe copy written by the timed safe copies (CopyFileName,
  // CopyFileHandle), which FreeContents closes and deletes
  dfSafeCopyExists = 104,
  // an internal document: the clip bank; closing its window never asks to save
  dfInternal = 105,
  // the clip bank is being saved
  dfSavingClipBank = 106,
  // quiet: a locked file is copied without asking
  dfQuiet = 107,
  // preview of a chosen file: the option "DefZoom" is not applied
  dfFilePreview = 108,
  // quiet preview: a wrong requested format fails without a question
  dfQuietPreview = 109,
  // the last action committed an operation
  dfCommitted = 110,
  // a web writer applies its post-actions
  dfWebPostActions = 111,
  // table continuation flags are not taken from laid-out cells
  dfNoCellContinuation = 112,
  // post-actions are being applied (lists renumbered)
  dfPostActionsRunning = 113,
  // keep the caret that the worker placed
  dfKeepWorkerCaret = 114,
  // scroll with margins
  dfScrollWithMargins = 115,
  // the last complete pagination made at least one new page
  dfNewPagesMade = 116,
  // a paint is pending (editing's efPaintRequested)
  dfPaintPending = 119,
  // painting suspended (editing's efPaintDeferred)
  dfNoPainting = 120,
  // a spellcheck slice runs on the document
  dfSpellSlice = 121,
  // clip bank paste in progress
  dfClipBankPaste = 122,
  // only top-level boxes are painted
  dfTopBoxesOnly = 123,
  // document information fields are being refreshed (statistics skip collecting)
  dfInfoFieldsRefresh = 124,
  // statistics skip collecting paragraphs, lines, tables and sentences
  dfStatsNoCollect = 125,
  // the headings list of the document map is stale
  dfMapStale = 126,
  // the Find and Replace window selects a match
  dfFindSelecting = 127,
  // the window is freed together with the document
  dfFreeWindow = 128,
  // a new list item is started
  dfNewListItem = 129,
  // a selection of whole paragraphs made by the paragraph-picking gesture
  dfParagraphPick = 130,
  // the paragraph-picking gesture is on
  dfParagraphPicking = 131,
  // a replacement is in progress
  dfReplacing = 132,
  // no note reordering
  dfNoNoteReorder = 133,
  // the open dialog's preview panel shows the properties
  dfPropertyPreview = 134,
  // plain text is UTF-16 little-endian (set by the paste engine for Unicode clipboard text)
  dfUtf16Text = 135,
  // the typing format is applied to an inserted character
  dfApplyTypingFormat = 136,
  // a character is inserted by its code (overtype applies)
  dfInsertByCode = 137,
  // no question about binary data
  dfNoTextQuestion = 138,
  // side panels keep their current items
  dfKeepPanelItems = 139,
  // the caret's paragraph keeps its direct paragraph format; smart spacing is in progress
  dfKeepParFormat = 140,
  // list formatting deletes lists
  dfListDelete = 141,
  // inner paste
  dfInnerPaste = 142,
  // text is being deleted by a worker; whole cells may be emptied cell by cell
  dfDeleting = 143,
  // no table normalisation (structural table workers rebuild rows; a deletion runs and the
  // tables wait for its end)
  dfNoTableNormalize = 144,
  // the Table Properties dialog runs its action
  dfTableProperties = 145,
  // the selection becomes whole table rows
  dfSelectWholeRows = 146,
  // table editing in progress (cell protections off)
  dfTableEditing = 148,
  // temporary clip container (read by the table layout)
  dfClipContainer = 149,
  // the table code formats row-end paragraphs itself
  dfRowEndFormatting = 150,
  // the draft views' left text margin and text width are computed and cached
  dfDraftMetricsValid = 151,
  // lists need renumbering
  dfListsStale = 152,
  // text access gives cell ends as tabs (plain-text rendering of table marks)
  dfCellEndsAsTabs = 153,
  // scroll modes for bringing an edited header or footer into view
  dfHeaderFooterScroll154 = 154,
  dfHeaderFooterScroll155 = 155,
  // a temporary page layout is active
  dfTempPageLayout = 156,
  // the view toggle command runs for a fragment preview
  dfPreviewToggle = 157,
  // a fragment preview is shown
  dfFragmentPreview = 158,
  // a dialog's fragment preview is cancelled
  dfPreviewCancel = 160,
  // rendered onto a device (flag 3) as the screen shows it: field shading is drawn too
  dfRenderAsScreen = 161,
  // the document's own switch for table grid lines, whatever the options say (preview
  // documents set it)
  dfShowGridLines = 163,
};

}  // namespace qv
