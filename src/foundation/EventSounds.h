// Sound events: a command or an event plays the sound the user assigned to its number. The
// sound manager installs its service at start-up; until then nothing is heard. Tests install
// a recorder.
#pragma once

#include <cstdint>

namespace qv {

class IEventSounds {
 public:
  virtual ~IEventSounds() = default;
  // Plays the sound assigned to the event (a command id or an event number), if any.
  virtual void Play(int32_t event) = 0;
};

IEventSounds* EventSounds();
IEventSounds* SetEventSounds(IEventSounds* sounds);

// Plays through the installed service; silent when none is installed.
void PlayEventSound(int32_t event);

}  // namespace qv
