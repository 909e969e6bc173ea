// The capitalisation choices of inserted dates and times.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// A rendered date or time in the capitalisation chosen (0 as rendered, 1 upper case, 2 lower
// case, 3 first character capital, 4 title case: all lower case, then the first character of
// every run of characters that are not word separators capital), by the case rules of the
// language; text in the system code page.
std::string ApplyDateTimeCase(const std::string& text, int32_t caseOption, uint32_t language);

}  // namespace qv
