// The track bar window class.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kTrackBarClassName[] = "msctls_trackbar32";

}  // namespace qv::win
