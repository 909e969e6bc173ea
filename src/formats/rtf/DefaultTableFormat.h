// The default table format: the rows of the first table of "Default Table.rtf" (see
// LoadDefaultTableFormat in document/structure/Tables.h, whose slot start-up fills with
// ReadDefaultTableFormat).
#pragma once

#include <vector>

#include "document/model/TableRow.h"
#include "foundation/Memory.h"

namespace qv {

// The file is taken from the open documents when one has it open, else loaded (with format
// detection) into a document without a window that is freed afterwards.
std::vector<TRowFormat> ReadDefaultTableFormat(TMemory* cellFormats);

}  // namespace qv
