#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

struct TWaitPipe {
  int Fd[2] = {-1, -1};
  TWaitPipe() { EXPECT_EQ(::pipe(Fd), 0); }
  ~TWaitPipe() {
    SetWaitDescriptor(-1, nullptr);  // never left behind for the next test
    ::close(Fd[0]);
    ::close(Fd[1]);
  }
  void Put(char c) { EXPECT_EQ(::write(Fd[1], &c, 1), 1); }
  char Take() {
    char c = 0;
    EXPECT_EQ(::read(Fd[0], &c, 1), 1);
    return c;
  }
};

// A byte written from another thread ends the wait in GetMessage; the watcher runs on the
// thread that set it, and the message it posts is the one GetMessage gives.
TEST_F(WindowTest, WatchedDescriptorRunsItsWatcherBetweenMessages) {
  Register("Q");
  const HWND a = Create("Q");
  Backend().SetBlockingWaitLimit(10000);
  TWaitPipe pipe;
  const auto ui = std::this_thread::get_id();
  std::vector<char> taken;
  SetWaitDescriptor(pipe.Fd[0], [&] {
    EXPECT_EQ(std::this_thread::get_id(), ui);
    taken.push_back(pipe.Take());
    PostMessageA(a, WM_USER, static_cast<WPARAM>(taken.size()), 0);
  });
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pipe.Put('x');
  });
  MSG m;
  const int r = GetMessageA(m, HWND(), 0, 0);
  writer.join();
  ASSERT_EQ(r, 1);
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(taken, std::vector<char>{'x'});
}

// While the watcher runs, a loop inside it (a modal dialog) neither enters it again nor spins
// on the still-readable descriptor; removing the watcher stops the watching.
TEST_F(WindowTest, WatcherIsNotEnteredAgainFromItsOwnLoopAndCanBeRemoved) {
  Register("Q");
  const HWND a = Create("Q");
  TWaitPipe pipe;
  int calls = 0;
  SetWaitDescriptor(pipe.Fd[0], [&] {
    ++calls;
    SetTimer(a, 3, 50, nullptr);
    MSG inner;
    ASSERT_EQ(GetMessageA(inner, HWND(), 0, 0), 1);  // the byte is still unread
    EXPECT_EQ(inner.message, WM_TIMER);
    KillTimer(a, 3);
    pipe.Take();
    PostMessageA(a, WM_USER, 0, 0);
  });
  pipe.Put('y');
  MSG m;
  ASSERT_EQ(GetMessageA(m, HWND(), 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(calls, 1);
  SetWaitDescriptor(-1, nullptr);
  pipe.Put('z');
  EXPECT_THROW(WaitMessage(), EWaitWouldBlock);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qv::win::test
