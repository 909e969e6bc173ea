#include "framework/RichViewer.h"

namespace qv {

std::span<const TClassInfo* const> RichViewerClasses() { return {}; }

}  // namespace qv
