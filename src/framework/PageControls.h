// Tab controls, page controls and tab sheets.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

std::span<const TClassInfo* const> PageControlClasses();

}  // namespace qv
