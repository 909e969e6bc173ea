#include "framework/StandardControls.h"

namespace qv {

std::span<const TClassInfo* const> StandardControlClasses() { return {}; }

}  // namespace qv
