// Importing built-in styles that generated content needs (headers and footers, tables of
// contents, indexes, notes) from the document format's default template or, failing that,
// from the style manager's built-in styles.
#pragma once

#include <cstdint>

namespace qv {

class TDoc;
class TStyleList;

// Imports the style with that built-in id from the list when the document lacks it and the
// list has it (one undoable style-list replacement). True when the document has it afterwards.
bool ImportStyleIdFrom(TDoc& doc, const TStyleList& source, int32_t id);
// When the document has no style with that built-in id: imported from the default template of
// the document's format, and when still missing, from the built-in styles.
void ImportBuiltInStyle(TDoc& doc, int32_t id);

}  // namespace qv
