// Table edits that change the cell structure of rows (merging a block of cells, splitting
// cells into a grid, splitting a table in two, deleting cells, rows or the table) and the
// edits that make tables (a new table, text into a table, a table back into text, and the
// AutoCorrect alignment of new rows with the row above).
//
// They are workers of the action entry: kinds 64 to 67 and 77, 78 and 61 with the caption
// "format table", 76 with "AutoCorrect". Structural workers push dfTableEditing (and
// dfNoTableNormalize while they rebuild rows) and normalise the table once at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/Document.h"

namespace qv {

// The values of the Split Cells dialog (at least 1 each) and of the Convert Table to Text
// dialog (2 paragraph marks, 9 tab, or any other character code): process-wide, kept
// between commands.
struct TTableDialogValues {
  int32_t SplitColumns = 2;
  int32_t SplitRows = 1;
  int32_t TableToTextSeparator = 9;
};
TTableDialogValues& TableDialogValues();

// Kind 64: merges the selected block (as CanMergeCells finds it); nothing changes when the
// selection is not mergeable. True when the table changed.
bool MergeCells(TDoc& doc);
// Kind 65: splits every selected cell into the dialog's columns and rows.
bool SplitCells(TDoc& doc);
// Kind 66: the rows from the caret's row on become a table of their own, with an empty
// paragraph between the two.
bool SplitTable(TDoc& doc);

enum TDeleteCellsMode : int32_t {
  dcShiftUp = 0,
  dcShiftLeft = 1,
  dcRows = 2,
  dcTable = 3,
};
// Kind 67.
bool DeleteCells(TDoc& doc, int32_t mode);

// Kind 61: a table of rows x columns at the selection's end or the caret. join: the table
// may follow a table directly (AutoCorrect extends the table above). images: the rows'
// formats (one per row, the last repeated), or nullptr for the default table format.
bool InsertTable(TDoc& doc, int32_t rows, int32_t columns, bool join,
                 const std::vector<TRowFormat>* images);
// Kind 78: the selected paragraphs into a table of columns x rows; separator 2 paragraph
// marks, 9 tabs, 44 commas, or any other character code.
bool ConvertTextToTable(TDoc& doc, int32_t columns, int32_t rows, int32_t separator);
// Kind 77: the table (or the selected rows) back into text, cells separated by the dialog's
// separator.
bool ConvertTableToText(TDoc& doc);
// Kind 76: the rows from the paragraph's row to the table's end take the edges of the row
// above when they are alike enough.
bool AlignRowsWithRowAbove(TDoc& doc, int32_t par);

// The row format of a new table row without a template: full preferred width, paddings left
// and right 108, single borders 10 wide, right edges unset.
TRowFormat BuiltInDefaultRow(int32_t cells);

// Installs the workers of kinds 61, 64 to 67 and 76 to 78.
void RegisterTableCellWorkers();

}  // namespace qv
