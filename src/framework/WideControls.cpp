// The UTF-16 variants of the edit, memo, combo box, list box and label.
#include "framework/WideControls.h"

namespace qv {

std::span<const TClassInfo* const> WideControlClasses() { return {}; }

}  // namespace qv
