// The progress bar window class.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kProgressBarClassName[] = "msctls_progress32";

}  // namespace qv::win
