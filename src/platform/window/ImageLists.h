// Image lists: equally sized images with their masks, drawn by index.
#pragma once

#include <cstdint>

#include "platform/theme/ThemeLibrary.h"
#include "platform/window/Window.h"

namespace qv::win {

}  // namespace qv::win
