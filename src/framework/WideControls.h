// The UTF-16 variants of the edit, memo, combo box, list box and label.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

std::span<const TClassInfo* const> WideControlClasses();

}  // namespace qv
