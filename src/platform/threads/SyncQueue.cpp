/*
 * Passes calls from worker threads to the thread that drains the queue and holds each sender until
 * its call has run. One mutex guards the list and the Done flags, and one condition variable
 * serves both the senders and DrainUntil, so each wait tests its own condition again. The eventfd
 * only announces work to an outside loop.
 */
#include "platform/threads/SyncQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace qv {

TSyncQueue::TSyncQueue() {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TSyncQueue::~TSyncQueue() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

// The item lives on this stack and the queue holds only its address, so Send may not return before
// Done is set. The sender must therefore not be the thread that is expected to drain.
void TSyncQueue::Send(std::function<void()> call) {
  TCall item{std::move(call)};
  std::unique_lock<std::mutex> lock(mutex_);
  calls_.push_back(&item);
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
  changed_.notify_all();
  changed_.wait(lock, [&] { return item.Done; });
}

bool TSyncQueue::RunOne(std::unique_lock<std::mutex>& lock) {
  if (calls_.empty()) return false;
  TCall* item = calls_.front();
  calls_.pop_front();
  // Unlocked while the call runs, so that it can use the queue and other threads can add to it.
  lock.unlock();
  try {
    item->Call();
  } catch (...) {
    // A queued call's exception stays here, so that its sender always returns.
  }
  lock.lock();
  item->Done = true;
  changed_.notify_all();
  return true;
}

int32_t TSyncQueue::Drain() {
  if (wakeFd_ >= 0) {
    uint64_t count;
    // Read before the calls are taken: a call queued afterwards makes the descriptor readable
    // again, where the reverse order could swallow its signal.
    [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  int32_t ran = 0;
  while (RunOne(lock)) ++ran;
  return ran;
}

void TSyncQueue::DrainUntil(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (RunOne(lock)) {
    }
    // Tested with the lock held, so done must not call back into the queue.
    if (done()) return;
    changed_.wait(lock);
  }
}

void TSyncQueue::Wake() {
  // Taking the lock keeps the notification from falling between the test of done and the wait.
  std::lock_guard<std::mutex> lock(mutex_);
  changed_.notify_all();
}

namespace {

std::mutex gQueueMutex;
std::shared_ptr<TSyncQueue> gQueue;
int32_t gQueueUsers = 0;

}  // namespace

std::shared_ptr<TSyncQueue> AcquireSyncQueue() {
  std::lock_guard<std::mutex> lock(gQueueMutex);
  if (gQueueUsers++ == 0) gQueue = std::make_shared<TSyncQueue>();
  return gQueue;
}

void ReleaseSyncQueue() {
  // Declared outside the locked block, so a queue that ends here is destroyed after the mutex is
  // released.
  std::shared_ptr<TSyncQueue> last;
  {
    std::lock_guard<std::mutex> lock(gQueueMutex);
    if (gQueueUsers == 0) return;
    if (--gQueueUsers == 0) last = std::move(gQueue);
  }
}

std::shared_ptr<TSyncQueue> CurrentSyncQueue() {
  std::lock_guard<std::mutex> lock(gQueueMutex);
  return gQueue;
}

}  // namespace qv
