// The window system's colours the pages draw their lists with (0x80000000 + the system
// colour index, resolved when drawn).
#pragma once

#include "foundation/GdiCache.h"

namespace qv::panel_colors {

inline constexpr TColorRef kHighlight = 0x8000000D, kHighlightText = 0x8000000E, kWindowText = 0x80000008,
                           kGrayText = 0x80000011;

}  // namespace qv::panel_colors
