// The keyboard state as the window layer reports it (GetKeyState). The window framework
// installs its implementation at start-up; without one no key is down.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int32_t kVkMenu = 0x12;  // the Alt key
inline constexpr int32_t kVkCapital = 0x14;  // the Caps Lock key

class IKeyState {
 public:
  virtual ~IKeyState() = default;
  virtual bool IsKeyDown(int32_t virtualKey) const = 0;
  // The key or button is down at this moment (GetAsyncKeyState); the message's key state
  // unless the framework knows better.
  virtual bool IsAsyncKeyDown(int32_t virtualKey) const { return IsKeyDown(virtualKey); }
  // The lock key (Caps Lock, Num Lock, Scroll Lock) is toggled on; off unless known.
  virtual bool IsKeyToggled(int32_t virtualKey) const {
    (void)virtualKey;
    return false;
  }
  // Switches Caps Lock off as a press and release of the key would; nothing unless known.
  virtual void SwitchCapsLockOff() {}
};

IKeyState* KeyState();
IKeyState* SetKeyState(IKeyState* state);

// The key is down (false while nothing is installed).
inline bool IsKeyDown(int32_t virtualKey) {
  const IKeyState* state = KeyState();
  return state && state->IsKeyDown(virtualKey);
}

// The lock key is toggled on (false while nothing is installed).
inline bool IsKeyToggled(int32_t virtualKey) {
  const IKeyState* state = KeyState();
  return state && state->IsKeyToggled(virtualKey);
}

}  // namespace qv
