// Image lists and their change links.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {


}  // namespace qv
