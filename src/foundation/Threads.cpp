#include "foundation/Threads.h"

#include <condition_variable>
#include <mutex>

#include "foundation/Startup.h"
#include "platform/threads/SyncQueue.h"

namespace qv {

// What the worker and the object share; the worker keeps it after the object is gone.
struct TThread::TState {
  std::mutex Mutex;
  std::condition_variable Changed;
  int32_t SuspendCount = 1;
  bool Started = false;    // left the gate
  bool Abandoned = false;  // destroyed while at the gate or suspended: never runs again
  bool Exited = false;
  int32_t ExitCode = 0;
  std::shared_ptr<TSyncQueue> Queue;
};

TThread::TThread(bool createSuspended) : state_(std::make_shared<TState>()) {
  state_->Queue = AcquireSyncQueue();
  suspended_ = createSuspended;
  createdRunning_ = !createSuspended;
  thread_ = std::thread(&TThread::ThreadStartProc, this, state_);
}

TThread::~TThread() {
  Stop();
  ReleaseSyncQueue();
}

void TThread::Free() {
  Stop();
  delete this;
}

void TThread::Stop() {
  if (stopped_) return;
  stopped_ = true;
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // destroyed by its own thread at its end
    return;
  }
  bool abandon = false;
  {
    std::lock_guard<std::mutex> lock(state_->Mutex);
    if (state_->SuspendCount > 0) {  // at its gate, or suspending itself
      state_->Abandoned = true;
      abandon = true;
    }
  }
  if (abandon) {
    state_->Changed.notify_all();
    thread_.detach();
    return;
  }
  if (!finished_) Terminate();
  WaitFor();
  thread_.join();
}

void TThread::AfterConstruction() {
  if (!createdRunning_ || released_) return;
  released_ = true;
  Resume();
}

void TThread::Suspend() {
  const std::shared_ptr<TState> state = state_;  // the object may go while this thread waits
  std::unique_lock<std::mutex> lock(state->Mutex);
  if (thread_.get_id() == std::this_thread::get_id()) {
    ++state->SuspendCount;
    suspended_ = true;
    state->Changed.wait(lock, [&] { return state->SuspendCount == 0 || state->Abandoned; });
    if (state->Abandoned) {
      for (;;) state->Changed.wait(lock);  // a destroyed suspended thread never runs again
    }
    return;
  }
  if (state->Started) throw EThread("Only a thread itself can suspend it once it runs");
  ++state->SuspendCount;
  suspended_ = true;
}

void TThread::Resume() {
  std::lock_guard<std::mutex> lock(state_->Mutex);
  if (state_->SuspendCount == 0) return;
  if (--state_->SuspendCount == 0) {
    suspended_ = false;
    state_->Changed.notify_all();
  }
}

int32_t TThread::WaitFor() {
  const std::shared_ptr<TState> state = state_;  // a self-freeing thread may go meanwhile
  if (thread_.get_id() == std::this_thread::get_id())
    throw EThread("A thread cannot wait for itself");
  if (std::this_thread::get_id() == MainThreadId() && state->Queue) {
    const std::shared_ptr<TSyncQueue> queue = state->Queue;
    queue->DrainUntil([&] {
      std::lock_guard<std::mutex> lock(state->Mutex);
      return state->Exited;
    });
  } else {
    std::unique_lock<std::mutex> lock(state->Mutex);
    state->Changed.wait(lock, [&] { return state->Exited; });
  }
  std::lock_guard<std::mutex> lock(state->Mutex);
  return state->ExitCode;
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { CallOnTerminate(); });
}

void TThread::CallOnTerminate() {
  if (OnTerminate) OnTerminate(this);
}

void TThread::Synchronize(std::function<void()> method) {
  syncMethod_ = std::move(method);
  if (std::this_thread::get_id() == MainThreadId()) {
    try {
      syncMethod_();
    } catch (...) {
      // Dropped, as the call queue drops it.
    }
    return;
  }
  state_->Queue->Send([this] { syncMethod_(); });
}

void TThread::ThreadStartProc(TThread* thread, std::shared_ptr<TState> state) {
  {
    std::unique_lock<std::mutex> lock(state->Mutex);
    state->Changed.wait(lock, [&] { return state->SuspendCount == 0 || state->Abandoned; });
    if (state->Abandoned) return;  // destroyed before it ran: Execute never runs
    state->Started = true;
  }
  try {
    thread->Execute();
  } catch (...) {
    // An exception that escapes Execute ends Execute, not the process.
  }
  const bool freeOnTerminate = thread->FreeOnTerminate;
  const int32_t result = thread->ReturnValue;
  thread->finished_ = true;
  try {
    thread->DoTerminate();
  } catch (...) {
  }
  if (freeOnTerminate) delete thread;
  const std::shared_ptr<TSyncQueue> queue = state->Queue;
  {
    std::lock_guard<std::mutex> lock(state->Mutex);
    state->ExitCode = result;
    state->Exited = true;
  }
  state->Changed.notify_all();
  if (queue) queue->Wake();
}

}  // namespace qv
