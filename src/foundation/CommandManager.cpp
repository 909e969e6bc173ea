#include "foundation/CommandManager.h"

#include "foundation/ServiceSlot.h"

namespace qv {

QV_SERVICE_SLOT_WITH_DEFAULT(ICommandManager, CommandManager, ICommandManager)

}  // namespace qv
