// The hot-key edit.
#include "framework/HotKeyEdit.h"

namespace qv {

std::span<const TClassInfo* const> HotKeyEditClasses() { return {}; }

}  // namespace qv
