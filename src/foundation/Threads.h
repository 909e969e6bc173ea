// Worker threads. A TThread subclass does its work in Execute on its own thread; it reaches
// the user-interface thread (MainThreadId) through Synchronize, which runs a method there
// while the worker waits, and by default destroys itself when Execute has returned.
//
// Start: C++ runs no virtual function of a derived object before its constructors have
// finished, so no thread leaves its start gate inside TThread's constructor. Every thread
// holds a suspend count: one created suspended waits until Resume brings the count to 0; one
// created running is made with NewThread<T>(args...), which lets it go once constructed.
// Suspend acts on a thread still at its gate or on the calling thread itself; POSIX cannot
// stop another running thread, so from any other thread it raises EThread.
//
// Ending: an exception that escapes Execute ends Execute (it would end the process
// otherwise). A destroyed thread still at its gate, or suspending itself, never runs again.
// C++ destroys a subclass's members before TThread's destructor runs: delete a running
// thread with Free(), which stops and waits for it first.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "foundation/Exceptions.h"

namespace qv {

QV_EXCEPTION_CLASS(EThread, Exception);

class TThread {
 public:
  explicit TThread(bool createSuspended);
  // Not finished and not suspended: Terminate and WaitFor. Then releases the call queue.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Creates a running thread: the object is made, then its thread starts.
  template <class T, class... Args>
  static T* NewThread(Args&&... args) {
    T* thread = new T(std::forward<Args>(args)...);
    thread->AfterConstruction();
    return thread;
  }
  // Lets a thread created running start (NewThread calls it); nothing otherwise.
  void AfterConstruction();
  // Stops the thread as the destructor would, while the whole object still exists, then
  // deletes it.
  void Free();

  void Terminate() { terminated_ = true; }
  void Suspend();
  // Lowers the suspend count; at 0 the thread runs (again) and Suspended becomes false.
  void Resume();
  // Waits until the thread has ended; on the user-interface thread, synchronised calls run
  // meanwhile. Result: the exit code (ReturnValue).
  int32_t WaitFor();

  bool Terminated() const { return terminated_; }
  bool Suspended() const { return suspended_; }
  bool Finished() const { return finished_; }
  std::thread::id ThreadID() const { return thread_.get_id(); }

  std::atomic<int32_t> ReturnValue{0};
  std::atomic<bool> FreeOnTerminate{true};
  // Run on the user-interface thread when the thread ends.
  std::function<void(TThread*)> OnTerminate;

 protected:
  virtual void Execute() = 0;
  // Synchronize with CallOnTerminate when OnTerminate is set.
  virtual void DoTerminate();
  void CallOnTerminate();
  // Runs the method on the user-interface thread and returns when it has run there (at
  // once when called there); an exception it raises is dropped.
  void Synchronize(std::function<void()> method);

 private:
  struct TState;
  static void ThreadStartProc(TThread* thread, std::shared_ptr<TState> state);
  void Stop();

  std::shared_ptr<TState> state_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> suspended_{false};
  std::atomic<bool> finished_{false};
  bool createdRunning_ = false;
  bool released_ = false;
  bool stopped_ = false;
  std::function<void()> syncMethod_;
};

}  // namespace qv
