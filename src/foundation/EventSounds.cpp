/*
 * Passes an event number to the installed sound service, when there is one.
 */
#include "foundation/EventSounds.h"

#include "foundation/ServiceSlot.h"

namespace qv {

QV_SERVICE_SLOT(IEventSounds*, EventSounds)

void PlayEventSound(int32_t event) {
  if (IEventSounds* sounds = EventSounds()) sounds->Play(event);
}

}  // namespace qv
