// The up-down control window class.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kUpDownClassName[] = "msctls_updown32";

}  // namespace qv::win
