// The DOCX reader: word-processing packages (documents and templates) into the document.
//
// The package is the loader's zip (held in memory; made once per load by the format probe, or
// here for a memory load). Entries are found through the Override entries of
// "[Content_Types].xml" and through the relationships of the entry being read; every name from
// the package is resolved inside the package (no "..", absolute or drive names) and only
// entries the archive lists are read. Entries are parsed in memory and kept until the read ends.
//
// Order: content types, the main entry (document, else template, else "word/document.xml"),
// the notes entries, the settings (with note settings and theme fonts), the document
// properties, the numbering, the styles, then the body. A package without content types or
// without a main entry with content fails without a message; anything raised while reading
// shows "Error opening document "%s"." once (file loads) and fails.
#pragma once

#include <string>

#include "formats/rtf/LoadContext.h"

namespace qv {

class TDoc;

// The reader entry of the loader's table (format code 2).
bool ReadDocx(TLoadContext& context);

// The flat entry: reads DOCX bytes from memory into the (new, empty) document without a
// window; silent, false on failure.
bool LoadDocxFromMemory(TDoc& doc, const std::string& bytes);

// How the main entry's body is read: step by step as it is parsed, without a tree for a block
// (the default, TDocxBody::ReadPulledBody), or each of its blocks parsed into a tree first
// (ReadStreamedBody; the fuzz target and the tests read both ways and compare). Both make the
// same document.
enum class TDocxBodyWay { Steps, Trees };
void SetDocxBodyWay(TDocxBodyWay way);
TDocxBodyWay DocxBodyWay();

}  // namespace qv
