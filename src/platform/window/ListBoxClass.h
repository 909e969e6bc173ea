// The LISTBOX window class: items in UTF-16 with their data, selection, owner drawing.
#pragma once

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kListBoxClassName[] = "LISTBOX";

}  // namespace qv::win
