#include "framework/SimpleControls.h"

namespace qv {

std::span<const TClassInfo* const> SimpleControlClasses() { return {}; }

}  // namespace qv
