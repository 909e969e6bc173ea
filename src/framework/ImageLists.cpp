// Image lists and their change links.
#include "framework/ImageLists.h"

namespace qv {


}  // namespace qv
