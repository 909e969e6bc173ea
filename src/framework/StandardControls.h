// Push buttons, check boxes, radio buttons, group boxes, scroll bars and labels.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

// The classes of this file that form descriptions name (part of ControlClasses()).
std::span<const TClassInfo* const> StandardControlClasses();

}  // namespace qv
