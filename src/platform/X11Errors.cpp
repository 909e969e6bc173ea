// The process-wide X error handler (X11Errors.h).
#include "platform/X11Errors.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/window/WindowBackend.h"

namespace qv::x11 {

namespace {

std::atomic<uint64_t> gErrors{0};
std::atomic<int> gLastCode{0};

int CountXError(Display*, XErrorEvent* event) {
  gLastCode.store(event ? event->error_code : 0);
  gErrors.fetch_add(1);
  return 0;
}

std::atomic<pid_t> gUserInterfaceThread{0};
std::atomic<void (*)()> gDisplayLostHandler{nullptr};
std::atomic<bool> gEnding{false};

// Never returns: Xlib ends the process when an I/O error handler does.
int DisplayGone(Display*) {
  const pid_t ui = gUserInterfaceThread.load();
  if (ui != 0 && ::gettid() != ui) {
    for (;;) ::pause();
  }
  // A second loss met by the handler's own work goes straight to the end.
  if (!gEnding.exchange(true)) {
    std::fputs("The X display went away: the program ends; unsaved documents are kept as safe copies.\n",
               stderr);
    win::AbandonWindowBackend();
    if (auto* handler = gDisplayLostHandler.load()) {
      try {
        handler();
      } catch (...) {
      }
    }
  }
  std::fflush(nullptr);
  ::_exit(kDisplayLostExitCode);
}

}  // namespace

void InstallErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    XSetErrorHandler(&CountXError);
    XSetIOErrorHandler(&DisplayGone);
    // A server that went away makes the next write to its socket raise SIGPIPE, whose default
    // action would end the process before the library reports the lost connection (and before
    // the unsaved documents are kept): the write fails with EPIPE instead and the I/O error
    // handler runs. Programs started from here get the default action back (TSpawnShell).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
  });
}

void MarkUserInterfaceThread() { gUserInterfaceThread.store(::gettid()); }
void SetDisplayLostHandler(void (*handler)()) { gDisplayLostHandler.store(handler); }

uint64_t ErrorCount() { return gErrors.load(); }
int LastErrorCode() { return gLastCode.load(); }

}  // namespace qv::x11
