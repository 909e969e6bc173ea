// The table and formatting-search commands (ids 15900 to 17999) of the object-command
// handler: inserting tables and converting text to tables, rows, columns and cells, table
// selections, the Table Properties dialog, gridlines, merging and splitting, cell alignment,
// header rows, converting a table to text, the default table, similar formatting and the
// comparison of two fragments' formatting.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "document/content/TableCells.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocPasses.h"
#include "document/editing/SectionSteps.h"
#include "document/layout/Caret.h"
#include "document/model/DocFlags.h"
#include "document/model/DocServices.h"
#include "document/model/Document.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "shell/CommandManager.h"
#include "shell/DocDispatcher.h"
#include "shell/FormatCommands.h"
#include "shell/MainForm.h"
#include "shell/ObjectCommandsInternal.h"

namespace qv {

namespace {

// Carries out the table commands and the steps of a formatting comparison. ExecuteTableCommand
// routes an id to a helper, which reads the selection or caret, may ask through a dialog, and
// hands the change to the document as a numbered action through PerformAction. Alignment, header
// rows and Table Properties share one path: they build a request pairing row objects with edited
// copies of their formats, and RunRowFormatChange sends it. Dialog answers are kept in
// Options().Internal as the next defaults. Comparison state is held per document in a map until
// ForgetCompareFormatting erases it.
constexpr uint8_t kTblActInsertTable = 61;
constexpr uint8_t kTblActFormatRows = 63;
constexpr uint8_t kTblActMerge = 64;
constexpr uint8_t kTblActSplit = 65;
constexpr uint8_t kTblActSplitTable = 66;
constexpr uint8_t kTblActDeleteCells = 67;
constexpr uint8_t kTblActInsertCells = 75;
constexpr uint8_t kTblActToText = 77;
constexpr uint8_t kTblActTextToTable = 78;
// Upper bound for columns when inserting or converting; SplitCellsCommand uses it for rows as well
// as columns.
constexpr int32_t kMaxTableColumns = 63;
constexpr int32_t kMaxTableRows = 16384;

constexpr const char* kNonContiguousText =
    "Currently, a number of non-contiguous fragments are selected in this document. This "
    "operation cannot be applied to such a multiple selection.\r\rPlease, select a single "
    "fragment and try again.";
constexpr const char* kCrossingFieldText =
    "This operation cannot be applied to a selection containing complex bookmarks and fields.";
constexpr const char* kDefaultTableInfoText =
    "Use the \"Table | Table Properties...\" menu command to specify the desired default "
    "properties (borders, margins, align, shading, etc) for new tables.\r\rChoose the \"File | "
    "Save\" menu command to save changes to the default table properties.";

// The compare-formatting state of each document that used it.
struct TCompareState {
  // 0 before any step, 2 when only the first fragment has been taken, 3 when both were taken from
  // a two-part selection, 1 after any other step.
  uint8_t State = 0;
  // Both are created on a document's first step, so they are non-null from then on even when only
  // one has been filled.
  std::unique_ptr<TCompoundFragment> Fragments[2];
};
// The map is keyed by the document's address and does not own the document. An entry stays until
// ForgetCompareFormatting is called, so that has to happen before the address can belong to
// another document, which would otherwise inherit the old state.
std::map<const TDoc*, TCompareState>& CompareFormattingStates() {
  static std::map<const TDoc*, TCompareState> states;
  return states;
}

// One touched row: its row object and, for the alignment grid, its cells that the selection
// meets.
struct TTouchedRow {
  // Points at the document's own row object, which is not owned here; the formatting commands copy
  // its Format() and edit the copy.
  TTableRow* Row = nullptr;
  int32_t FirstPar = 0;
  std::vector<int32_t> Cells;
};

// Ends are inclusive, so ranges that merely touch count as meeting. With a from (2,0) to (2,4) and
// b from (2,4) to (3,1), neither lies before the other and the result is true; were b to start at
// (2,5), it would be false. This is what lets a bare caret, an empty range, meet the cell it
// stands in, even at the cell's edge.
bool TableRangesMeet(const TDocRange& a, const TDocRange& b) {
  auto before = [](const TDocPos& x, const TDocPos& y) {
    return x.Par < y.Par || (x.Par == y.Par && x.Offset < y.Offset);
  };
  return !before(a.End, b.Start) && !before(b.End, a.Start);
}

// The rows the selection touches (or the caret's row), in order, with the cells it meets.
std::vector<TTouchedRow> RowsTouchedBySelection(TDoc& doc) {
  std::vector<TTouchedRow> result;
  // The first selected paragraph decides the table. When it lies outside a table the result is
  // empty, even if the selection reaches into one further down.
  const int32_t anchorPar = doc.HasSelection() ? SelectionFirstParagraph(doc) : doc.Caret.Par;
  if (!IsTableParagraph(doc, anchorPar)) return result;
  std::vector<TDocRange> ranges;
  if (doc.HasSelection())
    for (int32_t r = 0; r < doc.Selection->Count(); ++r) ranges.push_back(doc.Selection->Range(r));
  else
    ranges.push_back(TDocRange{doc.Caret, doc.Caret});
  // Walking the table's rows rather than the ranges keeps the result in table order and lists a
  // row once, however many ranges meet it.
  for (const TRowInfo& info : TableRowInfos(doc, anchorPar)) {
    TTouchedRow row{info.Row, info.FirstPar, {}};
    for (int32_t c = 0; c < info.CellCount(); ++c)
      for (const TDocRange& range : ranges)
        if (TableRangesMeet(info.Cells[static_cast<size_t>(c)], range)) {
          // One meeting range is enough; without the break a cell met by two ranges would be
          // listed twice.
          row.Cells.push_back(c);
          break;
        }
    if (!row.Cells.empty()) result.push_back(std::move(row));
  }
  return result;
}

// Rows and Formats in the request are parallel: entry i of one belongs to entry i of the other. An
// empty request, as when the caret is outside a table, runs no action.
void RunRowFormatChange(TDoc& doc, TFormatRowsRequest& request, bool tableProperties) {
  if (request.Rows.empty()) return;
  // Declared before the action and living to the end of the function, so that dfTableProperties is
  // on while the action runs and only then.
  TFlagScope flags(doc);
  if (tableProperties) flags.On(dfTableProperties);
  doc.PerformAction(kTblActFormatRows, TActionArgs().Add(&request));
}

// Cell alignment grid (16120 to 16128): vertical id / 3, horizontal id mod 3.
void AlignSelectedCells(TDoc& doc, int32_t id) {
  // For example 16125 gives n = 5: vertical 5 / 3 = 1, horizontal 5 % 3 = 2. The vertical part
  // goes into each touched cell's format, while the horizontal part travels once in the request
  // for the whole change.
  const int32_t n = id - 16120;
  TFormatRowsRequest request;
  for (const TTouchedRow& row : RowsTouchedBySelection(doc)) {
    TRowFormat format = row.Row->Format();
    for (int32_t c : row.Cells)
      if (c < format.CellCount) format.Cells[static_cast<size_t>(c)].VerticalAlignment = static_cast<uint8_t>(n / 3);
    // Taken from the first touched row only, so it must run before the push_back below makes Rows
    // non-empty.
    if (request.Rows.empty()) request.Paragraph = row.FirstPar;
    request.Rows.push_back(row.Row);
    request.Formats.push_back(format);
  }
  request.Alignment = n % 3;
  RunRowFormatChange(doc, request, false);
}

// Repeat as header row (16190).
void ToggleHeaderRows(TDoc& doc) {
  // All touched rows get the same value. It is 1 only if the rows are consecutive, begin at the
  // table's top or right below a header row, and include a row that is not yet a header; otherwise
  // it is 0. With rows 0 and 1 as headers, choosing rows 2 and 3 gives 1, choosing rows 0 and 1
  // again gives 0, and choosing row 3 alone gives 0 because row 2 is no header.
  const std::vector<TTouchedRow> rows = RowsTouchedBySelection(doc);
  if (rows.empty()) return;
  const std::vector<TRowInfo> table = TableRowInfos(doc, rows.front().FirstPar);
  // Finds a row by object identity. The -1 for a row not found makes contiguous false, and so the
  // value 0.
  auto indexOf = [&](const TTableRow* row) {
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i].Row == row) return static_cast<int32_t>(i);
    return -1;
  };
  const int32_t first = indexOf(rows.front().Row);
  bool contiguous = first >= 0;
  for (size_t i = 1; i < rows.size() && contiguous; ++i) contiguous = indexOf(rows[i].Row) == first + static_cast<int32_t>(i);
  // The first > 0 test guards the look at the row above, as first can be 0 or -1 here.
  const bool startsRight = first == 0 || (first > 0 && table[static_cast<size_t>(first - 1)].Row->HeaderRow != 0);
  const bool someNotHeader = std::any_of(rows.begin(), rows.end(), [](const TTouchedRow& r) { return r.Row->HeaderRow == 0; });
  const uint8_t value = contiguous && startsRight && someNotHeader ? 1 : 0;
  TFormatRowsRequest request;
  request.Paragraph = rows.front().FirstPar;
  for (const TTouchedRow& row : rows) {
    TRowFormat format = row.Row->Format();
    format.HeaderRow = value;
    request.Rows.push_back(row.Row);
    request.Formats.push_back(format);
  }
  // Outside the 0 to 2 that AlignSelectedCells sends, since this command chooses no horizontal
  // alignment.
  request.Alignment = -1;
  RunRowFormatChange(doc, request, false);
}

void RunTablePropertiesDialog(TDoc& doc) {
  std::vector<TTableRow*> rows;
  TDocRange range;
  GetTableRowsAtCaret(doc, rows, range);
  if (rows.empty()) return;
  // The dialog's pages read the rows' laid-out values: pagination goes past the table.
  if (IDocLayout* layout = DocLayout())
    layout->EnsureParagraphPaginated(doc, std::min(range.End.Par + 1, doc.ParCount() - 1));
  // The dialog works on copies, so cancelling leaves the rows as they were.
  std::vector<TRowFormat> formats;
  for (const TTableRow* row : rows) formats.push_back(row->Format());
  // A changed number of formats is treated like Cancel, because the request needs exactly one
  // format per row.
  if (!FormatCommandServices().ExecuteTablePropertiesDialog(doc, formats) || formats.size() != rows.size()) return;
  TFormatRowsRequest request;
  request.Rows = rows;
  request.Formats = std::move(formats);
  request.Paragraph = range.Start.Par;
  request.Alignment = -1;
  RunRowFormatChange(doc, request, true);
}

void InsertTableOrConvert(TDoc& doc) {
  if (doc.HasSelection() && doc.Selection->Count() > 1) {
    ShowMessageBox(kNonContiguousText, mkInformation, MsgButtonBit(mbOK));
    return;
  }
  // Reached with at most one range, so Range(0) is the whole selection.
  if (doc.HasSelection() && RangeIntersectsField(doc, doc.Selection->Range(0))) {
    ShowMessageBox(kCrossingFieldText, mkInformation, MsgButtonBit(mbOK));
    return;
  }
  TInternalOptions& internal = Options().Internal;
  TInsertTableRequest request;
  request.Doc = &doc;
  // A selection turns the command into text-to-table conversion; a bare caret inserts a new table.
  request.ConvertMode = doc.HasSelection();
  request.Columns = std::clamp(internal.InsTableCols, 1, kMaxTableColumns);
  request.Rows = std::clamp(internal.InsTableRows, 1, kMaxTableRows);
  // Off while the default table document itself is being edited.
  request.DefaultPropertiesEnabled = doc.FileName != DefaultTablePath();
  std::error_code error;
  // The error_code overload reports a failed lookup as false instead of throwing.
  request.RestoreEnabled = std::filesystem::exists(DefaultTablePath(), error);
  const bool ok = FormatCommandServices().ExecuteInsertTableDialog(request);
  if (ok) {
    const int32_t columns = std::clamp(request.Columns, 1, kMaxTableColumns);
    if (request.ConvertMode) {
      int32_t separator = request.Separator;
      // Keeps 9, 44, 2 and any code from 32 up; other control codes become 2. So 59 stays 59 and
      // 10 becomes 2.
      if (separator != 9 && separator != 44 && separator != 2 && separator < 32) separator = 2;
      const int32_t rows = request.Rows;
      doc.PerformAction(kTblActTextToTable, TActionArgs().Add(&columns).Add(&rows).Add(&separator));
    } else {
      const int32_t rows = std::clamp(request.Rows, 1, kMaxTableRows);
      // Only a real insertion updates the remembered size; a conversion leaves it alone.
      internal.InsTableCols = columns;
      internal.InsTableRows = rows;
      doc.PerformAction(kTblActInsertTable, TActionArgs().Add(&rows).Add(&columns));
    }
  }
  // Outside the ok branch: the choice to edit the default table is followed even when the dialog
  // did not return true.
  if (request.EditDefaultChosen) EditDefaultTable();
}

void SplitCellsCommand(TDoc& doc) {
  TInternalOptions& internal = Options().Internal;
  int32_t columns = std::clamp(internal.SplitCellsCols, 1, kMaxTableColumns);
  int32_t rows = std::clamp(internal.SplitCellsRows, 1, kMaxTableColumns);
  if (!FormatCommandServices().ExecuteSplitCellsDialog(doc, columns, rows, kMaxTableColumns)) return;
  // The dialog may have changed both values, so they are limited again before being stored and
  // used.
  columns = std::clamp(columns, 1, kMaxTableColumns);
  rows = std::clamp(rows, 1, kMaxTableColumns);
  internal.SplitCellsCols = columns;
  internal.SplitCellsRows = rows;
  // One by one would split nothing, so no action runs. The remembered column count becomes 2, and
  // the next dialog opens with 2 columns and 1 row.
  if (columns == 1 && rows == 1) {
    internal.SplitCellsCols = 2;
    return;
  }
  // The split action gets no arguments; the counts are left in TableDialogValues, so they must be
  // set before PerformAction.
  TableDialogValues().SplitColumns = columns;
  TableDialogValues().SplitRows = rows;
  doc.PerformAction(kTblActSplit, TActionArgs());
}

void DeleteCellsCommand(TDoc& doc) {
  // A selection that already has a table kind decides what is deleted. Only for tskNone does the
  // user choose a shift direction, and then a dc value takes the place of the kind in the same
  // argument.
  int32_t kind = GetTableSelectionKind(doc);
  if (kind == tskNone) {
    bool left = Options().Internal.DelCellsLeft;
    if (!FormatCommandServices().ExecuteDeleteCellsDialog(left)) return;
    Options().Internal.DelCellsLeft = left;
    kind = left ? dcShiftLeft : dcShiftUp;
  }
  doc.PerformAction(kTblActDeleteCells, TActionArgs().Add(&kind));
}

void TableToTextCommand(TDoc& doc) {
  int32_t separator = Options().Internal.TableToText_CellSep;
  // Checked before the dialog for the stored option and again after it for the answer. Here the
  // fallback is 9, not the 2 used when converting text to a table.
  if (separator != 2 && separator != 44 && separator < 32) separator = 9;
  if (!FormatCommandServices().ExecuteTableToTextDialog(separator)) return;
  if (separator != 2 && separator != 44 && separator < 32) separator = 9;
  Options().Internal.TableToText_CellSep = separator;
  TableDialogValues().TableToTextSeparator = separator;
  doc.PerformAction(kTblActToText, TActionArgs());
}

void StepCompareFormatting(TDoc& doc) {
  // The subscript creates the entry on a document's first step, with State 0.
  TCompareState& state = CompareFormattingStates()[&doc];
  for (auto& fragment : state.Fragments)
    if (!fragment) fragment = std::make_unique<TCompoundFragment>();
  const int32_t ranges = doc.HasSelection() ? doc.Selection->Count() : 0;
  // A comparison begins only from state 0 or 3 and with one or two selected ranges.
  if ((state.State == 0 || state.State == 3) && (ranges == 1 || ranges == 2)) {
    if (ranges == 2) {
      state.Fragments[0]->SetSingle(doc.Selection->Range(0).Start.Par, doc.Selection->Range(0).Start.Offset,
                                    doc.Selection->Range(0).End.Par, doc.Selection->Range(0).End.Offset);
      state.Fragments[1]->SetSingle(doc.Selection->Range(1).Start.Par, doc.Selection->Range(1).Start.Offset,
                                    doc.Selection->Range(1).End.Par, doc.Selection->Range(1).End.Offset);
      state.State = 3;
    } else {
      // Copied first, because CollapseSelection changes the selection and the range's start is
      // still needed to place the caret.
      const TDocRange range = doc.Selection->Range(0);
      state.Fragments[0]->SetSingle(range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
      state.State = 2;
      CollapseSelection(doc, 0);
      MoveCaretTo(doc, range.Start.Par, range.Start.Offset, 0, -1);
    }
    return;
  }
  state.State = 1;
}

}  // namespace

// Uses find rather than the subscript, so asking about a document that never compared anything
// adds no entry.
uint8_t CompareFormattingState(const TDoc& doc) {
  const auto it = CompareFormattingStates().find(&doc);
  return it == CompareFormattingStates().end() ? 0 : it->second.State;
}

// Null without an entry or for an index other than 0 and 1. The map keeps ownership, so the
// pointer is good only until ForgetCompareFormatting. In state 2 only fragment 0 comes from the
// latest step.
const TCompoundFragment* CompareFormattingFragment(const TDoc& doc, int32_t index) {
  const auto it = CompareFormattingStates().find(&doc);
  if (it == CompareFormattingStates().end() || index < 0 || index > 1) return nullptr;
  return it->second.Fragments[index].get();
}

void ForgetCompareFormatting(const TDoc& doc) { CompareFormattingStates().erase(&doc); }

void EditDefaultTable() {
  const std::string path = DefaultTablePath();
  TDoc* doc = nullptr;
  // An already open copy is reused, so the file is not opened a second time.
  for (TDoc* open : CommandShell().Documents())
    if (open && open->FileName == path) doc = open;
  if (!doc) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
      if (TDocDispatcher* dispatcher = GetDocDispatcher())
        if (dispatcher->OpenDocument(path, 7, odKeepRecentLists)) doc = dispatcher->FindDocument(path, true);
    } else if (TDocDispatcher* dispatcher = GetDocDispatcher()) {
      doc = dispatcher->NewDefaultDocument();
      if (doc) {
        // Nothing is on disk yet, so the new document is given the default table's path here; the
        // path check further down then accepts it.
        doc->FileName = path;
        doc->SetFlag(dfUntouched, false);
        if (TMainForm* form = GetMainForm()) form->UpdateDocCaptions();
      }
    }
  }
  // Never another document: the history of the one edited here is dropped.
  if (!doc || doc->FileName != path) return;
  // Looks for the first table in the main text; -1 means none was found.
  int32_t tablePar = -1;
  for (int32_t p = 0; p <= doc->MainLastParagraph() && tablePar < 0; ++p)
    if (IsTableParagraph(*doc, p)) tablePar = p;
  if (tablePar < 0) {
    // The table goes in at the very start of the document, so any selection is dropped and the
    // caret moved there first.
    if (doc->HasSelection()) CollapseSelection(*doc, 0);
    MoveCaretTo(*doc, 0, 0, 0, -1);
    const int32_t rows = 10, columns = 10;
    doc->PerformAction(kTblActInsertTable, TActionArgs().Add(&rows).Add(&columns));
    // The insertion has changed the paragraphs, so the search is repeated to find the new table.
    for (int32_t p = 0; p <= doc->MainLastParagraph() && tablePar < 0; ++p)
      if (IsTableParagraph(*doc, p)) tablePar = p;
  }
  if (tablePar >= 0) {
    TDocRange table;
    GetTableRange(*doc, tablePar, table);
    SetSelection(*doc, table.Start.Par, table.Start.Offset, table.End.Par, table.End.Offset, 0);
  }
  // Must follow the insertion: the document then counts as unmodified, and Undo cannot take away
  // the table put in above.
  doc->SetModified(false);
  doc->DropUndoHistory();
  ShowMessageBox(kDefaultTableInfoText, mkInformation, MsgButtonBit(mbOK));
}

void ExecuteTableCommand(int32_t id, TDoc* doc, TCommandManager& manager) {
  (void)manager;
  IFormatCommandServices& services = FormatCommandServices();
  // These ids work without a document, so they are handled before the null check that guards all
  // the others.
  switch (id) {
    case 15940:
    case 15950:
    case 16170:
      services.OpenCommandControl(id);
      return;
    case 16100:
      Options().View.TableGridLines = !Options().View.TableGridLines;
      // Every window shows the new setting.
      for (TDoc* open : CommandShell().Documents())
        if (open && open->Window) open->Window->Repaint();
      return;
    default:
      break;
  }
  if (!doc) return;
  // Nine consecutive ids form the alignment grid, so a range test replaces nine cases.
  if (id >= 16120 && id <= 16128) {
    AlignSelectedCells(*doc, id);
    return;
  }
  switch (id) {
    case 15900: InsertTableOrConvert(*doc); return;
    case 15910: doc->PerformAction(71, TActionArgs()); return;
    case 15911: doc->PerformAction(72, TActionArgs()); return;
    case 15920: doc->PerformAction(73, TActionArgs()); return;
    case 15921: doc->PerformAction(74, TActionArgs()); return;
    case 15930: {
      bool down = Options().Internal.InsCellsDown;
      if (!services.ExecuteInsertCellsDialog(down)) return;
      Options().Internal.InsCellsDown = down;
      const uint8_t value = down ? 1 : 0;
      doc->PerformAction(kTblActInsertCells, TActionArgs().Add(&value));
      return;
    }
    case 15951: {
      if (!IsTableParagraph(*doc, doc->Caret.Par)) return;
      TDocRange cell;
      GetCellRange(*doc, doc->Caret.Par, cell);
      SetSelection(*doc, cell.Start.Par, cell.Start.Offset, cell.End.Par, cell.End.Offset, 0);
      return;
    }
    case 15952: {
      if (!IsTableParagraph(*doc, doc->Caret.Par)) return;
      int32_t left = 0, right = 0;
      // The left and right edges of the caret's cell define the column; cells are then gathered
      // between them over the whole table, so the column follows position rather than cell index.
      GetCellBounds(*doc, doc->Caret.Par, left, right);
      TDocRange table;
      GetTableRange(*doc, doc->Caret.Par, table);
      TPooledFragment cells(GetColumnCellsFragment(*doc, table, kMixed, left, right, kMixed));
      // Normalized before being assigned as the selection. As this path bypasses SetSelection, the
      // current formats and the window are refreshed explicitly afterwards.
      NormalizeSelectionFragment(*doc, *cells);
      doc->Selection->Assign(*cells);
      UpdateCurrentFormats(*doc);
      if (doc->Window) doc->Window->Repaint();
      return;
    }
    case 15953: {
      if (!IsTableParagraph(*doc, doc->Caret.Par)) return;
      TDocRange row;
      GetRowRange(*doc, doc->Caret.Par, row);
      // Runs from offset 0 of the row's first paragraph to the end of its last, rather than using
      // the offsets GetRowRange returned.
      SetSelection(*doc, row.Start.Par, 0, row.End.Par, doc->ParLength(row.End.Par), 0);
      return;
    }
    case 15954: {
      if (!IsTableParagraph(*doc, doc->Caret.Par)) return;
      TDocRange table;
      GetTableRange(*doc, doc->Caret.Par, table);
      {
        // The inner block ends the scope right after SetSelection, so dfSelectWholeRows is no
        // longer held when the table is remembered.
        TFlagScope flags(*doc);
        flags.On(dfSelectWholeRows);
        SetSelection(*doc, table.Start.Par, table.Start.Offset, table.End.Par, table.End.Offset, 0);
      }
      FormatCommandServices().RememberSelectedTable(*doc, table);
      return;
    }
    case 16000: RunTablePropertiesDialog(*doc); return;
    case 16110: doc->PerformAction(kTblActMerge, TActionArgs()); return;
    case 16111: SplitCellsCommand(*doc); return;
    case 16112: doc->PerformAction(kTblActSplitTable, TActionArgs()); return;
    case 16150: DeleteCellsCommand(*doc); return;
    case 16155: doc->PerformAction(68, TActionArgs()); return;
    case 16156: doc->PerformAction(69, TActionArgs()); return;
    case 16160: TableToTextCommand(*doc); return;
    case 16190: ToggleHeaderRows(*doc); return;
    case 17000: SelectSimilarFormatting(*doc, true, false); return;
    case 17001: SelectSimilarFormatting(*doc, false, true); return;
    case 17002: SelectSimilarFormatting(*doc, true, true); return;
    case 17005: StepCompareFormatting(*doc); return;
    default: return;
  }
}

}  // namespace qv
