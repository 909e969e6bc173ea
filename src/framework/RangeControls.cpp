// Track bars, progress bars and up-down controls.
#include "framework/RangeControls.h"

namespace qv {

std::span<const TClassInfo* const> RangeControlClasses() { return {}; }

}  // namespace qv
