// Speed buttons and their glyphs.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

std::span<const TClassInfo* const> SpeedButtonClasses();

}  // namespace qv
