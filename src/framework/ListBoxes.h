// The list box control over the LISTBOX window class.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

// The classes of this file that form descriptions name (part of ControlClasses()).
std::span<const TClassInfo* const> ListBoxClasses();

}  // namespace qv
