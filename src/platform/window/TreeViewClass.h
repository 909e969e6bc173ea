// The tree view window class.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kTreeViewClassName[] = "SysTreeView32";

}  // namespace qv::win
