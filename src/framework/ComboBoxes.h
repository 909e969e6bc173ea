// Combo boxes over the COMBOBOX window class.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

std::span<const TClassInfo* const> ComboBoxClasses();

}  // namespace qv
