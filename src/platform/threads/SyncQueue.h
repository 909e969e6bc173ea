// The user-interface thread's call queue: worker threads hand it a call and wait until the
// user-interface thread has run it. It stands in for the hidden window to which a worker
// sends its message: one queue exists while any thread object exists (AcquireSyncQueue with
// the first, gone with the last ReleaseSyncQueue).
//
// The user-interface thread runs the calls when it drains the queue: the waiting of
// TThread::WaitFor does, and the window layer's loop does when WakeFd, an eventfd readable
// while calls wait, becomes readable.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace qv {

class TSyncQueue {
 public:
  TSyncQueue();
  ~TSyncQueue();
  TSyncQueue(const TSyncQueue&) = delete;
  TSyncQueue& operator=(const TSyncQueue&) = delete;

  // Queues the call and returns when it has run (an exception it raises is dropped).
  void Send(std::function<void()> call);
  // Runs every queued call on the calling thread. Result: how many ran.
  int32_t Drain();
  // Runs queued calls as they come until done() is true; done is tested again after each
  // call and after each Wake.
  void DrainUntil(const std::function<bool()>& done);
  // Lets DrainUntil test its condition again.
  void Wake();
  // Readable while calls wait; -1 when no eventfd could be had.
  int WakeFd() const { return wakeFd_; }

 private:
  struct TCall {
    std::function<void()> Call;
    bool Done = false;
  };
  // Runs the first queued call with the lock released; false when none waits.
  bool RunOne(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TCall*> calls_;
  int wakeFd_ = -1;
};

// The process-wide queue: the first acquisition makes it, the release that balances the
// last one drops it (callers holding the pointer keep it alive until they let go).
std::shared_ptr<TSyncQueue> AcquireSyncQueue();
void ReleaseSyncQueue();
// The queue while one exists, else nullptr.
std::shared_ptr<TSyncQueue> CurrentSyncQueue();

}  // namespace qv
