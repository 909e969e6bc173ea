// Table edits that add rows, columns and cells, that even out row heights and column widths,
// the cell alignment commands, the merge test, and Tab / Shift+Tab between cells. The edits
// are workers of the action entry (kinds 62, 63 and 68 to 75, caption "format table"); every
// worker applies its row images through one FormatRows, so one undo restores every row.
//
// A row holds at most kMaxCells (63) cells: an insertion that would pass it shows
// kTooManyColumnsText and changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/editing/TableSteps.h"
#include "document/model/Document.h"

namespace qv {

// The answer of CanMergeCells. Reason: the number of the text the command availability check
// shows when CanMerge is clear (8, 49 or 50).
struct TMergeCellsState {
  uint8_t CanMerge = 0;
  int32_t Left = 0;  // bounds of the block, twips
  int32_t Right = 0;
  int32_t FirstRow = 0;  // row indexes in the table
  int32_t LastRow = 0;
  int32_t Reason = 0;
};

enum TMergeReason : int32_t {
  mrOnlyRowEnds = 8,
  mrSingleCell = 49,
  mrNotMergeable = 50,
};
// The reason's text; empty for another number.
std::string MergeReasonText(int32_t reason);

bool CanMergeCells(TDoc& doc, TMergeCellsState& state);

// ---- Workers (the action entry runs them) ----
// Tab: the next cell (a row appended in the table's last cell). par: the caret's paragraph.
bool MoveToNextCell(TDoc& doc, int32_t par);
// Shift+Tab: the previous cell; nothing in the table's first cell. Called by the window
// directly, not as an action.
bool MoveToPreviousCell(TDoc& doc);
bool DistributeRowsEvenly(TDoc& doc);
// True when the table's normalisation deleted rows.
bool DistributeColumnsEvenly(TDoc& doc);
// Over the document's TableBorderTarget.
bool InsertAtTableBorder(TDoc& doc);
// True when the table's normalisation deleted rows.
bool InsertRows(TDoc& doc, bool above);
// False when a row would pass the cell limit (the message shown unless testing); with the
// test flag nothing changes. fragment: the cells of one row, or nullptr for the selection.
bool InsertColumns(TDoc& doc, bool left, const TCompoundFragment* fragment, bool test);
bool InsertCells(TDoc& doc, bool shiftDown);
// False, after showing the message, when some row of the table at the hit cell already has
// more than 62 cells.
bool CanAddColumn(TDoc& doc);

// The cell alignment commands: the selected cells (the caret's) get the vertical alignment
// (0 top, 1 centre, 2 bottom) and their paragraphs the horizontal one (0 left, 1 centre,
// 2 right), as action 63.
void AlignCells(TDoc& doc, int32_t vertical, int32_t horizontal);

// What the laid-out table says of a row, summed over the page parts the row lies on: the
// tallest cell box and the tallest content of each part (twips), and the number of parts.
struct TRowMeasure {
  double HeightSum = 0;
  double ContentSum = 0;
  int32_t Parts = 0;
};
// The measures of the rows from the document's laid-out pages (rows without boxes have no
// parts).
std::vector<TRowMeasure> MeasureLaidOutRows(TDoc& doc, const std::vector<TTableRow*>& rows,
                                            int32_t tableFirstPar);
// The even height of DistributeRowsEvenly: max(round(average), largest rounded content); 0
// when no row has parts. Halves round to even.
int32_t EvenRowHeight(const std::vector<TRowMeasure>& measures);

// The transient state that table commands leave in the document (the table cache, the
// border target and the hit cell); the post-actions clear it after every action.
void ClearTableEditState(TDoc& doc);

// Installs the workers of kinds 62, 63 and 68 to 75.
void RegisterTableWorkers();

}  // namespace qv
