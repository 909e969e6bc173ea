// The EDIT window class: single- and multi-line UTF-16 text editing.
#pragma once

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kEditClassName[] = "EDIT";

}  // namespace qv::win
