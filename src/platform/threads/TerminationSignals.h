// Termination requests from outside the program: the terminal's interrupt (Ctrl+C), a hang-up
// and the polite SIGTERM. Once the message loop runs they close the main window like its
// close box does, so its close query asks about unsaved documents and the program ends the
// normal way (options saved, safe copies removed). Before the loop runs and after it ends
// there is no window to ask through and a signal ends the process as it would have anyway.
//
// WatchTerminationSignals blocks the three signals in the calling thread, so it must be
// called before any other thread starts (threads inherit the mask); a watcher thread then
// takes them with sigwait and posts WM_CLOSE to the termination window (PostMessage is safe
// from any thread). Each signal posts one close: answering Cancel in the close query keeps
// the program, and a later signal asks again. SIGQUIT and SIGKILL still end it at once.
#pragma once

#include <cstdint>

namespace qv::platform {

// Starts the watcher once; later calls do nothing. False when the watcher thread could not
// be started (the signals then keep their usual effect).
bool WatchTerminationSignals();
// The window (a top-level window's handle value) that a termination signal closes; 0: none,
// a signal ends the process.
void SetTerminationWindow(uint32_t window);
uint32_t TerminationWindow();
// The termination window is being destroyed to be made again: a signal arriving meanwhile
// waits for the next SetTerminationWindow and closes the new window (it would find the old
// one gone and end the process). TerminationWindow() keeps the old value until then.
void BeginTerminationWindowChange();

// The signals the watcher takes, for tests that deliver one to it: sends `signal` to the
// watcher thread. False when no watcher runs or the signal is not one of the three.
bool DeliverTerminationSignal(int signal);

}  // namespace qv::platform
