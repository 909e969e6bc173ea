// The paste modes that meet a table, a selection of several ranges or a copied column block.
//
// Each mode works on the scratch document T that the paste engine has read, inside the open
// paste operation. Table structure changes only through row images applied with FormatRows,
// and text only through the insertion and deletion primitives, so one undo takes a whole
// mode back. While cells are rebuilt, document flags 144 (no table normalising) and 148
// (table editing) are pushed together.
//
// A row holds at most kMaxCells (63) cells: a paste that would give a row more is refused
// with kTooManyColumnsText before anything changes.
#pragma once

#include <cstdint>

#include "document/editing/Paste.h"
#include "document/model/Document.h"

namespace qv {

// What a mode reads from, and asks of, the paste that runs it.
class IPasteRun {
 public:
  virtual ~IPasteRun() = default;
  virtual TDoc& Target() = 0;
  // T, the scratch document read from the source; replaced by Reread.
  virtual TDoc& Source() = 0;
  virtual const TPasteData& Request() const = 0;
  virtual const TPasteResult& Result() const = 0;
  // The target's selection as it was before the source was read.
  virtual const TCompoundFragment& CopiedSelection() const = 0;
  virtual bool TextOnly() const = 0;
  // Reads the source again into a new T (tables kept or read as text; finalMark: the last
  // paragraph ends with a paragraph mark). False when nothing was read.
  virtual bool Reread(bool keepTables, bool finalMark) = 0;
  // The plain paste of T at the selection (or the caret).
  virtual void PasteNormal() = 0;
  // The format pass over an inserted range, given the insertion point's formats before it.
  virtual void FormatPastedText(const TDocRange& range, const TParFormat& parFormat,
                                const TCharFormat& charFormat) = 0;
};

// Runs mode 3381, 3382, 3383, 3384, 3390, 3391, 3392 or 3399; false for any other mode.
bool RunPasteMode(IPasteRun& run, int32_t mode);

// Copies the range of T to the position of the target (a final row-end mark of the range is
// not copied; in a row-end paragraph the text goes in before the row-end mark). Returns the
// caret after the insertion.
TDocPos InsertPasteDocAt(IPasteRun& run, TDocRange range, const TDocPos& at);

// Appends n empty rows in the format of the last row of the caret's table below it.
void AppendEmptyTableRows(TDoc& doc, int32_t n);

// Index of the first cell of the row whose right edge lies beyond left; the cell count when
// there is none.
int32_t CellIndexAtX(const TRowFormat& row, int32_t left);

}  // namespace qv
