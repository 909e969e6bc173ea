// Inserting a whole (windowless) source document: what its text refers to moves into the
// target, its notes and header/footer texts are inserted directly, and its main text comes
// back as encoded text for the caller to insert.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/model/Document.h"
#include "foundation/Memory.h"

namespace qv {

// Maps position codes, in place, to the plain-text bytes that InsertPlainText maps back:
// column break 6 -> 15, page break 8 -> 12, no-break space 12 -> 160, non-breaking hyphen
// 13 -> 16, em dash 14 -> 151, en dash 15 -> 150, optional hyphen 16 -> 31, special spaces
// 19-21 -> 32; every other byte is kept.
void CodesToPlainTextBytes(uint8_t* bytes, size_t count);

// Moves the source's styles, list definitions, sections, objects, fields and table rows into
// the document (recording the style, page and note steps in the open operation), inserts its
// note and header/footer texts, and fills text with the source's first n paragraphs and the
// start of paragraph n as encoded text (plain 8-bit text with CR LF for a plain-text source).
// The source is consumed: afterwards it may only be freed.
void InsertDocument(TDoc& doc, TDoc& source, int32_t n, TMemory& text);

}  // namespace qv
