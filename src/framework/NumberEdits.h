// Number edits with validation and the up-down edit.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

std::span<const TClassInfo* const> NumberEditClasses();

}  // namespace qv
