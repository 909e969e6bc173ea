// Internal to the formatter: floating-point writing with explicit separators.
#pragma once

#include <string>

#include "foundation/FormatText.h"

namespace qv {

// value in the given format; precision is limited to 2..18. A thousands separator of 0
// writes none.
std::string FloatText(long double value, TFloatFormat format, int precision, int digits,
                      char decimalSeparator, char thousandsSeparator);

}  // namespace qv
