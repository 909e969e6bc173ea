#include "framework/ListBoxes.h"

namespace qv {

std::span<const TClassInfo* const> ListBoxClasses() { return {}; }

}  // namespace qv
