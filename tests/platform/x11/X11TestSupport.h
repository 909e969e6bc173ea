// Helpers of the tests that run against an X server: the display, outside tools run while the
// loop turns, and what another client sees (pixels, grabs).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/X11Backend.h"

namespace qv::win::test {

// QV_X11_TESTS=1 asks for them (they move the pointer and type: never on a desktop in use),
// DISPLAY is set and the display opens.
bool HaveDisplay();
// The program is on PATH.
bool HaveTool(const std::string& name);
// Makes an X11 backend the window system's backend and registers a window class named
// className whose procedure is DefWindowProcA; the backend (owned by the window system), or
// null when the display does not open.
TX11Backend* InstallX11Backend(const char* className);
// Turns the loop (messages dispatched) until the condition holds or 3 s passed.
bool WaitUntil(TX11Backend& backend, const std::function<bool()>& condition);
// Turns the loop for about ms milliseconds.
void PumpFor(TX11Backend& backend, int ms);
// Runs the program (no shell; LC_ALL=C.UTF-8) while the loop turns; its exit code (-1: it
// could not start or ran over 30 s).
int RunWhilePumping(TX11Backend& backend, const std::vector<std::string>& args);
// The pixels of an X window's top-left width x height as 0x00RRGGBB (another connection).
std::vector<uint32_t> XWindowPixels(unsigned long window, int32_t width, int32_t height);
// The X window is mapped and viewable (another connection).
bool XWindowViewable(unsigned long window);
// Another client can grab the pointer (and lets it go at once).
bool PointerGrabFree();
// The display's Caps Lock (the XKB lock of the Lock modifier); false when it cannot be read.
bool DisplayCapsLocked();
// The display's keyboard group (its current layout); -1 when it cannot be read. Lock: another
// client switches the display to the group, as the user's layout switch does.
int DisplayKeyboardGroup();
bool LockDisplayKeyboardGroup(unsigned int group);
// Another client can grab the key (a keysym name) with the modifier mask on the root window.
bool KeyGrabFree(const char* keysymName, unsigned int modifiers = 0);
// A window manager runs on the display (the root names its check window).
bool WindowManagerRunning();
// Another client holds the keyboard while this lives (a window manager's key binding does):
// the keys pressed and released meanwhile go to it.
class TKeyboardHeldElsewhere {
 public:
  TKeyboardHeldElsewhere();
  ~TKeyboardHeldElsewhere();
  TKeyboardHeldElsewhere(const TKeyboardHeldElsewhere&) = delete;
  TKeyboardHeldElsewhere& operator=(const TKeyboardHeldElsewhere&) = delete;
  bool Held() const { return held_; }

 private:
  void* display_ = nullptr;
  bool held_ = false;
};
unsigned int ControlModifier();
unsigned int AltModifier();

}  // namespace qv::win::test
