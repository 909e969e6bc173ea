// A character format and a paragraph format described in words ("bold, font size: 12 pt,
// left indent: 1.27 cm"), for the style and search dialogs and the revealed-formatting
// panel. Unset (mixed) attributes are left out, so a difference describes only what it
// changes. Phrases come in attribute order, joined by the separator; measurements are in the
// user's unit.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Formats.h"

namespace qv {

enum TDescribeFlag : uint32_t {
  dfmDefaultFontAndSize = 1,  // an unset font or size is described with the default's value
  dfmNegatives = 2,           // "not strike" always, "not double strike", "no tab stops"
  dfmColorNumbers = 4,        // colours carry their value between two characters 18
  dfmNoBreakSpaces = 8,       // spaces inside values become no-break spaces (160)
};

// The character that encloses a colour's value with dfmColorNumbers.
inline constexpr char kColorNumberMark = '\x12';

std::string DescribeFormat(const TCharFormat& charFormat, const TParFormat& parFormat,
                           const std::string& separator, uint32_t flags);

}  // namespace qv
