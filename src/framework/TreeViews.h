// Tree views over the tree view window class.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

std::span<const TClassInfo* const> TreeViewClasses();

}  // namespace qv
