// The Windows Write reader (format code 5, read only): text, paragraph and character
// properties, the font table and metafile pictures of a Write file. Section properties, the
// page table, running heads and bitmap or OLE pictures are not read.
//
// The file is never trusted: every page number, property offset, run end and picture size is
// checked against the file; a property record gives at most its default record's length; runs
// whose end does not advance end the runs; the font table's continuation pages stay within the
// file's page count.
#pragma once

#include <string>

#include "formats/rtf/LoadContext.h"

namespace qv {

class TDoc;

// The reader entry of the loader's table (format code 5).
bool ReadWri(TLoadContext& context);

// The flat entry: reads Write bytes from memory into the (new, empty) document without a
// window; silent, false on failure.
bool LoadWriteFromMemory(TDoc& doc, const std::string& bytes);

}  // namespace qv
