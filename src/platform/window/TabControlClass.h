// The tab control window class.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kTabControlClassName[] = "SysTabControl32";

}  // namespace qv::win
