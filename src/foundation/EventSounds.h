// Sound events: a command or an event plays the sound the user assigned to its number. The
// sound manager installs its service at start-up; until then nothing is heard. Tests install
// a recorder.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

class IEventSounds {
 public:
  virtual ~IEventSounds() = default;
  // Plays the sound assigned to the event (a command id or an event number), if any.
  virtual void Play(int32_t event) = 0;
  // The event has a sound assigned.
  virtual bool HasSound(int32_t event) {
    (void)event;
    return false;
  }
  // Keystroke sounds are switched on.
  virtual bool TypingSoundsOn() { return false; }
  // The sound that repeats while a key is held (0 none).
  virtual int32_t RepeatingSound() { return 0; }
  virtual void SetRepeatingSound(int32_t event) { (void)event; }
  // The last sound could not be played asynchronously.
  virtual bool LastPlayFailedAsync() { return false; }
  // Sounds mix (a new one does not cut off one that plays).
  virtual bool DirectSoundAvailable() { return true; }
  // No sound plays between these two calls.
  virtual void SuspendSounds() {}
  virtual void ResumeSounds() {}
  // Adds the events to the disabled ones (those already there stay once).
  virtual void DisableEvents(const std::vector<int32_t>& events) { (void)events; }
  // Empties the disabled list, then disables every named event.
  virtual void DisableAllEvents() {}
};

IEventSounds* EventSounds();
IEventSounds* SetEventSounds(IEventSounds* sounds);

// Plays through the installed service; silent when none is installed.
void PlayEventSound(int32_t event);

// Sounds stay quiet for a scope (resumed also when the scope is left by an exception).
class TQuietSounds {
 public:
  TQuietSounds() : sounds_(EventSounds()) {
    if (sounds_) sounds_->SuspendSounds();
  }
  ~TQuietSounds() {
    if (sounds_) sounds_->ResumeSounds();
  }
  TQuietSounds(const TQuietSounds&) = delete;
  TQuietSounds& operator=(const TQuietSounds&) = delete;

 private:
  IEventSounds* sounds_;
};

}  // namespace qv
