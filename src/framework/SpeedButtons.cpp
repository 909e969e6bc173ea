// Speed buttons and their glyphs.
#include "framework/SpeedButtons.h"

namespace qv {

std::span<const TClassInfo* const> SpeedButtonClasses() { return {}; }

}  // namespace qv
