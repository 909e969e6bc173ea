#include "formats/rtf/FormatServices.h"

#include "foundation/ServiceSlot.h"

namespace qv {

QV_SERVICE_SLOT_WITH_DEFAULT(IDocDispatcher, DocDispatcher, IDocDispatcher)
QV_SERVICE_SLOT_WITH_DEFAULT(IFormatDialogs, FormatDialogs, IFormatDialogs)

}  // namespace qv
