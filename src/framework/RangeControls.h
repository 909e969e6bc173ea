// Track bars, progress bars and up-down controls.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

std::span<const TClassInfo* const> RangeControlClasses();

}  // namespace qv
