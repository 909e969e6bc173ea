#include "framework/EditControls.h"

namespace qv {

std::span<const TClassInfo* const> EditControlClasses() { return {}; }

}  // namespace qv
