// The plain-text reader: one paragraph per line, 8-bit (the system code page) or UTF-16
// little-endian (document flag 135), a few control characters taken as special characters
// (tab, line, page and column breaks, hyphens, dashes, no-break space), other control
// characters dropped, and a zero unit ending the text.
//
// Line breaks: CR, LF and the pairs CR LF and LF CR end a line; two LFs (or two CRs) in a
// row are two line ends, so an empty line stays an empty paragraph. The last line has no
// paragraph mark: the loader adds or counts it.
//
// A file that begins with a byte-order mark is read as the mark says: EF BB BF UTF-8, FF FE
// UTF-16 little-endian, FE FF UTF-16 big-endian (the mark itself is no text). Such a file is
// never asked about as binary (its zero bytes are text). UTF-8 takes characters below 128 as
// they are and every other one as a UTF-16 character, as UTF-16 input does (four-byte
// sequences and surrogate pairs written as two three-byte sequences give a pair; a malformed
// or overlong sequence, or a lone surrogate half, gives nothing).
//
// A file's text takes the character format at the start of the plain-text template (its
// typeface in the default character set) and the template's first paragraph format; text
// from memory takes the program's defaults.
#pragma once

#include <cstdint>

#include "formats/rtf/LoadContext.h"

namespace qv {

enum TTextMark : int32_t { tmNone = 0, tmUtf8 = 1, tmUtf16Le = 2, tmUtf16Be = 3 };

// The byte-order mark at the start of the bytes; markLength receives its length (0 for none).
TTextMark TextByteOrderMark(const uint8_t* data, int32_t length, int32_t* markLength = nullptr);

// Reads the rest of the input into the document (reader contract of the loader). False,
// after reporting "Error opening document" for a file, when reading failed.
bool ReadPlainText(TLoadContext& context);

}  // namespace qv
