// Combo boxes over the COMBOBOX window class.
#include "framework/ComboBoxes.h"

namespace qv {

std::span<const TClassInfo* const> ComboBoxClasses() { return {}; }

}  // namespace qv
