// One process-wide handler of the X protocol's errors, shared by every part that talks to the
// display (the window backend, the clipboard). An error never ends the program: a BadWindow
// for a window another client destroyed, a refused grab or a vanished requestor is counted
// and otherwise ignored. Xlib's own handler would exit.
#pragma once

#include <cstdint>

namespace qv::x11 {

// Installs the handler (idempotent; any thread).
void InstallErrorHandler();
// How many errors arrived since the program started, and the last one's error code.
uint64_t ErrorCount();
int LastErrorCode();

}  // namespace qv::x11
