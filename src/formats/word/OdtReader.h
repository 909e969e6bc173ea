// The OpenDocument text reader: text packages (read only) into the document.
//
// The package is the loader's zip (held in memory; made once per load by the format probe, or
// here for a memory load). "content.xml", "styles.xml", "settings.xml" and "meta.xml" are
// parsed in memory; pictures and image bullets are extracted from the package into the load's
// unpack folder, and only entries the archive lists are read (no "..", absolute or drive
// names). Tables are not rebuilt: their cell paragraphs follow one another.
//
// Once the package is open, anything raised while reading shows "Error opening document
// "%s"." (file loads), stops the read and keeps what was read: the reader still succeeds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/rtf/LoadContext.h"

namespace qv {

class TDoc;

// The reader entry of the loader's table (format code 3).
bool ReadOdt(TLoadContext& context);

// The flat entry: reads ODT bytes from memory into the (new, empty) document without a
// window; silent, false on failure.
bool LoadOdtFromMemory(TDoc& doc, const std::string& bytes);

// ---- Value parsers, locale-independent ----

// A length in twips: the leading run of digits, "-" and "." is the number, the rest the unit:
// "pt" x 20, "in" x 1440, "cm" x 1440 / 2.54, "mm" x 1440 / 25.4, "pc" x 240, "px" x 15 (96 per
// inch); any other unit or none ("%" included) leaves the number, rounded. The result is kept
// within +-(2^30).
int32_t OdfLengthToTwips(std::u16string_view text);
// "#RRGGBB" as a colour with red in the low byte; anything else the automatic colour.
int32_t ParseOdfColor(std::u16string_view text);
// "a" 1, "A" 2, "i" 3, "I" 4, anything else 0.
int32_t OdfNumFormat(std::u16string_view text);

}  // namespace qv
