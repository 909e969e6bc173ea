// The plain-text reader: one paragraph per line, 8-bit (the system code page) or UTF-16
// little-endian (document flag 135), a few control characters taken as special characters
// (tab, line, page and column breaks, hyphens, dashes, no-break space), other control
// characters dropped, and a zero unit ending the text.
//
// Line breaks: CR, LF and the pairs CR LF and LF CR end a line; two LFs (or two CRs) in a
// row are two line ends, so an empty line stays an empty paragraph. The last line has no
// paragraph mark: the loader adds or counts it.
//
// A file's text takes the character format at the start of the plain-text template (its
// typeface in the default character set) and the template's first paragraph format; text
// from memory takes the program's defaults.
#pragma once

#include "formats/rtf/LoadContext.h"

namespace qv {

// Reads the rest of the input into the document (reader contract of the loader). False,
// after reporting "Error opening document" for a file, when reading failed.
bool ReadPlainText(TLoadContext& context);

}  // namespace qv
