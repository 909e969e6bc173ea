// Image lists.
#include "platform/window/ImageLists.h"

namespace qv::win {

}  // namespace qv::win
