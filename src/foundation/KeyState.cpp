/*
 * Defines the slot that holds the installed keyboard state implementation.
 */
#include "foundation/KeyState.h"

#include "foundation/ServiceSlot.h"

namespace qv {

QV_SERVICE_SLOT(IKeyState*, KeyState)

}  // namespace qv
