// Row-format changes of tables and the normalisation that follows structural table edits.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

struct TFormatRowsRequest;  // SectionSteps.h

// Shown when an edit would give a row more than kMaxCells cells.
inline constexpr const char* kTooManyColumnsText =
    "This operation would exceed the maximum number of columns in a table row.";

// par: any paragraph of the table. True when rows were deleted.
bool NormalizeTable(TDoc& doc, int32_t par);
// FormatRows for one row with no paragraph alignment change.
void ReplaceRowFormat(TDoc& doc, TTableRow* row, int32_t firstPar, const TRowFormat& image);
// Gives the rows their new images (edges snapped to the table's grid) as one step; with an
// alignment the selected cells' paragraphs get it first. Nothing is recorded when no row
// changes.
void FormatRows(TDoc& doc, const TFormatRowsRequest& request);

}  // namespace qv
