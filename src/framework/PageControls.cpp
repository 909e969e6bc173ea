// Tab controls, page controls and tab sheets.
#include "framework/PageControls.h"

namespace qv {

std::span<const TClassInfo* const> PageControlClasses() { return {}; }

}  // namespace qv
