// What the table edits share: a table's rows with their cell paragraphs, inserting rows and
// cell paragraphs, and applying row images.
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/Document.h"
#include "document/structure/Tables.h"

namespace qv::tedit {

using qv::TRowInfo;
using qv::TableRowInfos;

// The index of the row holding the paragraph; -1 when none.
int32_t RowIndexOf(const std::vector<TRowInfo>& rows, int32_t par);
int32_t RowIndexOf(const std::vector<TRowInfo>& rows, const TTableRow* row);
// The cell holding the paragraph; -1 for the row-end paragraph or none.
int32_t CellIndexOf(const TRowInfo& row, int32_t par);

// A cell count read from a row (a damaged count reads as what the record holds).
int32_t CellsIn(const TRowFormat& row);

// The selection split by rows and cells, or the caret's cell without a selection, as a
// fragment from the pool (the caller gives it back with PutFragment).
TCompoundFragment* SelectionByCells(TDoc& doc);

// The whole paragraphs first..last.
TDocRange DocRangeOf(int32_t first, int32_t last, const TDoc& doc);

// The look of every cell of a new row, in place of the template cells' own.
struct TCellLook {
  TCharFormat Chars{};
  TParFormat Format{};
  TParFormat RowEndFormat{};
};

// Inserts a copy of the template row before the paragraph (the row's cells empty, each
// taking the character format at the start of the template cell and its first paragraph
// format; the row end those of the template's row end); merge flags cleared on request.
// The story must go on after the table when the paragraph is past it. False when nothing
// can be inserted there.
bool InsertRowCopy(TDoc& doc, const TRowInfo& templ, int32_t beforePar, bool clearMerges,
                   const TCellLook* look = nullptr);
// Inserts n empty cell paragraphs before the paragraph with the formats given.
void InsertCellParagraphs(TDoc& doc, int32_t beforePar, int32_t n, const TCharFormat& chars,
                          const TParFormat& format);

// Applies the images through one FormatRows (nothing when no row changes).
void ApplyRowImages(TDoc& doc, const std::vector<TTableRow*>& rows,
                    const std::vector<TRowFormat>& images, int32_t firstPar);

// The caret at the position, nothing selected.
void PlaceCaret(TDoc& doc, int32_t par, int32_t offset);

// The message of the cell limit, unless message boxes are off for the caller.
void ShowCellLimit();

}  // namespace qv::tedit
