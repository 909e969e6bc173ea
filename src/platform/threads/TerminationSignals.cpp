#include "platform/threads/TerminationSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/window/Window.h"

namespace qv::platform {
namespace {

std::atomic<uint32_t> gTerminationWindow{0};
// Guards the slot against a change while the watcher posts to it; `gChanging`: the window is
// being made again and a signal waits (at most kChangeWaitMs) for the new one.
std::mutex gSlotLock;
std::condition_variable gSlotChanged;
bool gChanging = false;
constexpr int kChangeWaitMs = 5000;
std::once_flag gWatcherStarted;
bool gWatching = false;
pthread_t gWatcher{};

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// Ends the process by the signal's usual action: back to the default disposition, the signal
// unblocked in this thread and raised here.
[[noreturn]] void EndBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  // A default action that does not end the process is not one of ours; leave anyway.
  _exit(128 + signal);
}

void* WatchSignals(void*) {
  const sigset_t set = TerminationSet();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    std::unique_lock lock(gSlotLock);
    gSlotChanged.wait_for(lock, std::chrono::milliseconds(kChangeWaitMs), [] { return !gChanging; });
    const uint32_t window = gChanging ? 0 : gTerminationWindow.load();
    if (window == 0 || !win::PostMessageA(win::HWND{window}, win::WM_CLOSE, 0, 0)) EndBySignal(signal);
  }
  return nullptr;
}

}  // namespace

bool WatchTerminationSignals() {
  std::call_once(gWatcherStarted, [] {
    const sigset_t set = TerminationSet();
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &set, &previous) != 0) return;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&gWatcher, &attributes, &WatchSignals, nullptr) == 0) {
      gWatching = true;
    } else {
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    pthread_attr_destroy(&attributes);
  });
  return gWatching;
}

void SetTerminationWindow(uint32_t window) {
  {
    std::lock_guard lock(gSlotLock);
    gTerminationWindow.store(window);
    gChanging = false;
  }
  gSlotChanged.notify_all();
}

void BeginTerminationWindowChange() {
  std::lock_guard lock(gSlotLock);
  gChanging = true;
}

uint32_t TerminationWindow() { return gTerminationWindow.load(); }

bool DeliverTerminationSignal(int signal) {
  if (!gWatching || (signal != SIGINT && signal != SIGTERM && signal != SIGHUP)) return false;
  return pthread_kill(gWatcher, signal) == 0;
}

}  // namespace qv::platform
