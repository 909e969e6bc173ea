// The COMBOBOX window class.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kComboBoxClassName[] = "COMBOBOX";
// The open list of a combo box: a pop-up window of its own class.
inline constexpr char kComboListClassName[] = "ComboLBox";

}  // namespace qv::win
