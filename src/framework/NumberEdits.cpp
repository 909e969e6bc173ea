// Number edits with validation and the up-down edit.
#include "framework/NumberEdits.h"

namespace qv {

std::span<const TClassInfo* const> NumberEditClasses() { return {}; }

}  // namespace qv
