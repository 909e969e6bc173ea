// Single-line edits and memos over the EDIT window class.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

// The classes of this file that form descriptions name (part of ControlClasses()).
std::span<const TClassInfo* const> EditControlClasses();

}  // namespace qv
