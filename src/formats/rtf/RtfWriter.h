// The RTF writer: a document, or a range of it, as RTF (format codes 0, 3 and 5), and the
// RTF body of an encrypted document (format 4: 42 header bytes, the RTF enciphered as it is
// flushed, a 16-byte check block; file output only).
//
// Output order: "{\rtf1\ansi", \deflang, the font table (fonts numbered by their
// registration index), the colour table (an empty entry 0 for the automatic colour), the
// stylesheet with the three character styles N (Default Paragraph Font), N+1 and N+2 (the
// note references), both list tables (always), the generator, the information group, the
// document settings, the body: the first section's properties, note separators, then the
// paragraphs with their row definitions, list labels, formats, runs, fields and notes.
//
// Escaping: every text taken from the document (font and style names, titles, bookmark
// names, field instructions, level texts) goes out escaped, so that no document text can
// open or close a group. UTF-16 characters go out as "\u" with a signed 16-bit value in the
// body and with an unsigned value in destination texts; the reader takes both.
//
// Paragraph marks are "\par" and a line break (CR LF) follows every paragraph and every group
// of the header, in every form of output, so that readers that take lines or know only the
// common paragraph word read our files. Compact output (the "SuperCmpctSave" option for files
// without a far-east font, encrypted documents, safe copies) writes high bytes raw; pictures
// are written natively (PNG or JPEG data) under the same option even when a far-east font
// turns compact output off.
#pragma once

#include <cstdint>

namespace qv {

struct TWriteContext;

// The writer of the entry's table (slot 0): 0 success, 2 failure; never raises.
int32_t WriteRtf(TWriteContext& context);

}  // namespace qv
