// The DOCX writer (format code 2): the document, or the range of the saving options, as a
// WordprocessingML package.
//
// Every part is built as a TXML tree (the document, its relationships, the settings, styles,
// numbering, notes, headers and footers, the core and extended properties and the content
// types), saved as UTF-8 into a new private temporary folder with the pictures under
// "word/media", and the folder is zipped straight into the writer entry's output. The body's
// finished paragraphs and tables leave the document tree for a scratch file beside the
// package as they are written, so a long document is never held as one tree. The entry
// replaces the document's file only when the writer succeeds, so the old file is never
// destroyed first; the temporary folder is removed however the write ends.
//
// The write changes nothing in the document that outlives it: the note-reference character
// styles it needs exist only while it runs.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct TWriteContext;

// The format writer: 0 success, 2 failure; nothing is raised.
int32_t WriteDocx(TWriteContext& context);

// "auto" for the automatic colour, else six upper-case hexadecimal digits RRGGBB of the
// 0x00BBGGRR colour.
std::string DocxColorText(int32_t color);
// A number of points as "%g" writes it, always with a decimal point whatever the locale.
std::string DocxPointsText(double points);

}  // namespace qv
