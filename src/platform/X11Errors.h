// One process-wide handler of the X protocol's errors, shared by every part that talks to the
// display (the window backend, the clipboard). An error never ends the program: a BadWindow
// for a window another client destroyed, a refused grab or a vanished requestor is counted
// and otherwise ignored. Xlib's own handler would exit.
#pragma once

#include <cstdint>

namespace qv::x11 {

// Installs the handler (idempotent; any thread), and the one for a lost connection below.
void InstallErrorHandler();

// The X server went away (killed, or the connection broke). Xlib would end the process from
// the failing call with exit(), on whichever thread noticed first, destroying static objects
// while the other threads still use them. Instead the thread that runs the user interface
// (the one that made the window backend) puts a headless window backend in place of the X11
// one, calls the display-lost handler, which keeps the unsaved work and shows nothing, and
// ends the process at once with kDisplayLostExitCode; any other thread that notices (the
// clipboard's server) stops where it is until then.
inline constexpr int kDisplayLostExitCode = 1;
void MarkUserInterfaceThread();
void SetDisplayLostHandler(void (*handler)());
// How many errors arrived since the program started, and the last one's error code.
uint64_t ErrorCount();
int LastErrorCode();

}  // namespace qv::x11
