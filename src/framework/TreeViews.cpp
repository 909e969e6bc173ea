// Tree views over the tree view window class.
#include "framework/TreeViews.h"

namespace qv {

std::span<const TClassInfo* const> TreeViewClasses() { return {}; }

}  // namespace qv
