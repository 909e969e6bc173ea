// The read-only viewer of short texts with inline format codes.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

// The classes of this file that form descriptions name (part of ControlClasses()).
std::span<const TClassInfo* const> RichViewerClasses();

}  // namespace qv
