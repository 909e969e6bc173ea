// The process-wide X error handler (X11Errors.h).
#include "platform/X11Errors.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace qv::x11 {

namespace {

std::atomic<uint64_t> gErrors{0};
std::atomic<int> gLastCode{0};

int CountXError(Display*, XErrorEvent* event) {
  gLastCode.store(event ? event->error_code : 0);
  gErrors.fetch_add(1);
  return 0;
}

}  // namespace

void InstallErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(&CountXError); });
}

uint64_t ErrorCount() { return gErrors.load(); }
int LastErrorCode() { return gLastCode.load(); }

}  // namespace qv::x11
