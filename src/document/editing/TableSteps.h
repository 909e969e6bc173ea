// Row-format changes of tables and the normalisation that follows structural table edits.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

// par: any paragraph of the table. True when rows were deleted.
bool NormalizeTable(TDoc& doc, int32_t par);
// FormatRows for one row with no paragraph alignment change.
void ReplaceRowFormat(TDoc& doc, TTableRow* row, int32_t firstPar, const TRowFormat& image);

}  // namespace qv
