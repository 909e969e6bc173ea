/*
 * Runs small functions on TThread objects and checks how they synchronise, suspend, fail and get
 * freed. The fixture makes the test's own thread the UI thread, so synchronised calls travel
 * through a shared queue and run here, either inside WaitFor or when the queue is drained. Most
 * threads are created suspended and given their settings before Resume.
 */
#include "foundation/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "foundation/Startup.h"
#include "platform/threads/SyncQueue.h"

namespace qv {
namespace {

// Runs a function as its Execute.
class TFnThread : public TThread {
 public:
  // The base is constructed before body_, so Execute must not start until this constructor is
  // done. Tests therefore pass true and call Resume later, or go through NewThread.
  TFnThread(bool suspended, std::function<void(TFnThread&)> body)
      : TThread(suspended), body_(std::move(body)) {}
  using TThread::Synchronize;

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(TFnThread&)> body_;
};

class Threads : public ::testing::Test {
 protected:
  void SetUp() override { ClassesInitialization(); }  // this test thread is the UI thread
  void TearDown() override { ClassesFinalization(); }
};

TEST_F(Threads, WaitForRunsSynchronisedCallsAndGivesTheExitCode) {
  std::thread::id ranOn;
  auto* t = new TFnThread(true, [&](TFnThread& self) {
    self.Synchronize([&] { ranOn = std::this_thread::get_id(); });
    self.ReturnValue = 42;
  });
  // Turned off so that the object still exists after WaitFor, when the test reads Finished and
  // then frees it.
  t->FreeOnTerminate = false;
  int terminated = 0;
  t->OnTerminate = [&](TThread*) { ++terminated; };
  t->Resume();
  // The worker is held in Synchronize until this thread runs its call, so WaitFor has to serve the
  // queue while it waits or the two would block each other.
  EXPECT_EQ(t->WaitFor(), 42);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(terminated, 1);
  EXPECT_TRUE(t->Finished());
  t->Free();
}

TEST_F(Threads, ARaisingSynchronisedMethodLeavesBothThreadsRunning) {
  std::atomic<int> after{0};
  auto* t = new TFnThread(true, [&](TFnThread& self) {
    self.Synchronize([] { throw std::runtime_error("raised on the UI thread"); });
    // Reached only because the exception raised on the UI thread is not passed back to the worker.
    after = 1;
    self.Synchronize([&] { after = 2; });
    self.ReturnValue = 7;
  });
  t->FreeOnTerminate = false;
  t->Resume();
  EXPECT_EQ(t->WaitFor(), 7);
  EXPECT_EQ(after, 2);
  t->Free();
}

TEST_F(Threads, AThrowingExecuteEndsOnlyExecute) {
  std::atomic<bool> terminated{false};
  auto* t = new TFnThread(true, [](TFnThread& self) {
    // Set before the throw, so it still becomes the exit code.
    self.ReturnValue = 3;
    throw std::runtime_error("escapes Execute");
  });
  t->FreeOnTerminate = false;
  t->OnTerminate = [&](TThread*) { terminated = true; };
  t->Resume();
  EXPECT_EQ(t->WaitFor(), 3);
  EXPECT_TRUE(t->Finished());
  EXPECT_TRUE(terminated);
  t->Free();
}

TEST_F(Threads, TwoThreadObjectsShareOneQueueGoneWithTheLast) {
  EXPECT_EQ(CurrentSyncQueue(), nullptr);
  auto* a = new TFnThread(true, [](TFnThread&) {});
  const auto queue = CurrentSyncQueue();
  ASSERT_NE(queue, nullptr);
  auto* b = new TFnThread(true, [](TFnThread&) {});
  EXPECT_EQ(CurrentSyncQueue(), queue);
  a->Free();  // never resumed: its Execute never runs
  EXPECT_EQ(CurrentSyncQueue(), queue);
  b->Free();
  EXPECT_EQ(CurrentSyncQueue(), nullptr);
}

TEST_F(Threads, SuspendCountsAndADestroyedSuspendedThreadNeverRuns) {
  std::atomic<bool> ran{false};
  auto* t = new TFnThread(true, [&](TFnThread&) { ran = true; });
  t->FreeOnTerminate = false;
  // Creation counts as the first suspension and this call as the second, so a single Resume leaves
  // the thread stopped.
  t->Suspend();
  EXPECT_TRUE(t->Suspended());
  t->Resume();
  EXPECT_TRUE(t->Suspended());  // suspended twice, resumed once
  // Gives a thread that was wrongly started time to set the flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(ran);
  t->Free();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(ran);
}

TEST_F(Threads, ARunningThreadSuspendsOnlyItself) {
  std::atomic<int> stage{0};
  auto* t = TThread::NewThread<TFnThread>(false, [&](TFnThread& self) {
    stage = 1;
    self.Suspend();
    stage = 2;
  });
  // The thread cannot end before this assignment, because it suspends itself until the Resume
  // below. The loop waits for both conditions since stage becomes 1 slightly before the
  // suspension.
  t->FreeOnTerminate = false;
  while (stage != 1 || !t->Suspended()) std::this_thread::yield();
  EXPECT_THROW(t->Suspend(), EThread);  // from another thread
  t->Resume();
  t->WaitFor();
  EXPECT_EQ(stage, 2);
  EXPECT_FALSE(t->Suspended());
  t->Free();
}

TEST_F(Threads, AThreadFreesItselfAtItsEnd) {
  // A member function of a local struct cannot use the test's automatic variables, hence static.
  // It is reset below because it outlives a repeated run.
  static std::atomic<int> destroyed{0};
  struct TCounted : TFnThread {
    using TFnThread::TFnThread;
    ~TCounted() override { ++destroyed; }
  };
  destroyed = 0;
  std::atomic<bool> done{false};
  TThread::NewThread<TCounted>(false, [&](TFnThread& self) {
    self.Synchronize([&] { done = true; });
  });
  // The UI thread's loop drains the queue; here a wait stands in for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The deadline turns a thread that never frees itself into a failed check instead of an endless
  // loop.
  while (destroyed == 0 && std::chrono::steady_clock::now() < deadline) {
    if (auto queue = CurrentSyncQueue()) queue->Drain();
    std::this_thread::yield();
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(Threads, SynchronizeOnTheUiThreadRunsAtOnce) {
  auto* t = new TFnThread(true, [](TFnThread&) {});
  int calls = 0;
  // The thread was never resumed and nothing drains the queue, so the call must run directly
  // inside Synchronize.
  t->Synchronize([&] { ++calls; });
  t->Synchronize([] { throw std::runtime_error("dropped"); });
  EXPECT_EQ(calls, 1);
  t->Free();
}

}  // namespace
}  // namespace qv
