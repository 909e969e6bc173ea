// The headless backend: a virtual clock, scripted input and a message trace.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/window/Draw.h"
#include "platform/window/Mdi.h"
#include "platform/window/StdControls.h"
#include "platform/window/WindowInternal.h"

namespace qv::win {

THeadlessBackend::THeadlessBackend(TSize screen, bool realClock)
    : realClock_(realClock), now_(realClock ? 0 : 10000), screen_(screen) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

THeadlessBackend::~THeadlessBackend() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

uint32_t THeadlessBackend::MonotonicMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void THeadlessBackend::Wake() {
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void THeadlessBackend::Wait(bool hasDue, uint32_t dueTime, int extraFd) {
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {extraFd, POLLIN, 0}};
  const nfds_t count = extraFd >= 0 ? 2 : 1;
  auto woken = [&](int timeoutMs) {
    if (::poll(fds, count, timeoutMs) <= 0) return false;
    if (fds[0].revents & POLLIN) {
      uint64_t value;
      [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &value, sizeof value);
    }
    return true;
  };
  if (woken(0)) return;
  if (!script_.empty()) {
    auto step = std::move(script_.front());
    script_.pop_front();
    step();
    return;
  }
  if (hasDue && realClock_) {
    const int32_t left = static_cast<int32_t>(dueTime - Now());
    woken(std::max(left, 0));
    return;
  }
  if (hasDue) {
    if (static_cast<int32_t>(dueTime - now_) > 0) now_ = dueTime;
    return;
  }
  if (blockLimitMs_ > 0 && woken(blockLimitMs_)) return;
  throw EWaitWouldBlock("WaitMessage: no input, timer or wake-up could end the wait");
}

TRect THeadlessBackend::FrameExtents(uint32_t style, uint32_t exStyle) {
  int32_t edge = (style & WS_THICKFRAME) ? 4 : ((style & WS_DLGFRAME) ? 3 : ((style & WS_BORDER) ? 1 : 0));
  const int32_t caption =
      (style & WS_CAPTION) == WS_CAPTION ? ((exStyle & WS_EX_TOOLWINDOW) ? 16 : 18) : 0;
  return {edge, edge + caption, edge, edge};
}

void THeadlessBackend::TraceMessage(const TTraceEntry& entry) {
  if (Tracing) Trace.push_back(entry);
}

void THeadlessBackend::Present(uint32_t window, const TSurfaceView&, const std::vector<TRect>& areas) {
  if (Presents.size() >= 4096) Presents.erase(Presents.begin(), Presents.begin() + 2048);
  Presents.push_back({window, areas});
}

void THeadlessBackend::WindowIconsChanged(uint32_t window) {
  TWindowIcons icons;
  GetWindowIconImage(HWND(window), false, icons.Small);
  GetWindowIconImage(HWND(window), true, icons.Big);
  if (icons.Small.Empty() && icons.Big.Empty()) {
    Icons.erase(window);
  } else {
    Icons[window] = std::move(icons);
  }
}

void THeadlessBackend::SetPointerShape(uint32_t cursor) {
  PointerShape = cursor;
  ++PointerShapeChanges;
  GetCursorImage(cursor, PointerImage);
}

void THeadlessBackend::ForgetPointerShape(uint32_t cursor) {
  if (ForgottenShapes.size() >= 4096)
    ForgottenShapes.erase(ForgottenShapes.begin(), ForgottenShapes.begin() + 2048);
  ForgottenShapes.push_back(cursor);
}

std::vector<uint32_t> THeadlessBackend::MessagesOf(const std::string& className) const {
  std::vector<uint32_t> out;
  for (const auto& e : Trace) {
    if (e.ClassName == className) out.push_back(e.Message);
  }
  return out;
}

namespace {
std::mutex& BackendLock() {
  static std::mutex lock;
  return lock;
}
std::unique_ptr<IWindowBackend>& BackendSlot() {
  static std::unique_ptr<IWindowBackend> slot;
  return slot;
}
}  // namespace

IWindowBackend& WindowBackend() {
  auto& slot = BackendSlot();
  if (!slot) {
    std::lock_guard lock(BackendLock());
    if (!slot) slot = std::make_unique<THeadlessBackend>();
  }
  return *slot;
}

void SetWindowBackend(std::unique_ptr<IWindowBackend> backend) {
  detail::ResetQueues();
  detail::ResetPointer();
  detail::ResetActivation();
  {
    std::lock_guard lock(BackendLock());
    BackendSlot() = std::move(backend);
  }
  // The window system's own classes.
  RegisterMdiClientClass();
  RegisterStandardControlClasses();
}

void AbandonWindowBackend() {
  std::lock_guard lock(BackendLock());
  (void)BackendSlot().release();
  BackendSlot() = std::make_unique<THeadlessBackend>();
}

THeadlessBackend& InstallHeadlessBackend(TSize screen) {
  auto backend = std::make_unique<THeadlessBackend>(screen);
  THeadlessBackend& ref = *backend;
  SetWindowBackend(std::move(backend));
  return ref;
}

}  // namespace qv::win
