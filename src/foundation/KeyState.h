// The keyboard state as the window layer reports it (GetKeyState). The window framework
// installs its implementation at start-up; without one no key is down.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int32_t kVkMenu = 0x12;  // the Alt key

class IKeyState {
 public:
  virtual ~IKeyState() = default;
  virtual bool IsKeyDown(int32_t virtualKey) const = 0;
  // The key or button is down at this moment (GetAsyncKeyState); the message's key state
  // unless the framework knows better.
  virtual bool IsAsyncKeyDown(int32_t virtualKey) const { return IsKeyDown(virtualKey); }
};

IKeyState* KeyState();
IKeyState* SetKeyState(IKeyState* state);

// The key is down (false while nothing is installed).
inline bool IsKeyDown(int32_t virtualKey) {
  const IKeyState* state = KeyState();
  return state && state->IsKeyDown(virtualKey);
}

}  // namespace qv
