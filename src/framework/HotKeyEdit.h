// The hot-key edit.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

std::span<const TClassInfo* const> HotKeyEditClasses();

}  // namespace qv
