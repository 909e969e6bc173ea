// Changing single entries of the word-separator tables (CharClasses) for one piece of work.
#pragma once

#include <cstdint>

namespace qv {

// Sets the character's entry in both word-separator tables and returns the previous entry
// of WordSeparators; the caller puts it back when its work is done.
uint8_t SetWordSeparator(uint8_t c, uint8_t value);

}  // namespace qv
