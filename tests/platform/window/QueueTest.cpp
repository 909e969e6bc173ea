/*
 * Exercises the message queue from posting to dispatch: order and filters, conversion of
 * characters between UTF-16 and the code page, timers, idle checks, and waits that another thread
 * ends. Most tests set or advance the backend's virtual clock, so due times come out exactly and
 * nothing sleeps; a wait that nothing could end throws EWaitWouldBlock instead of hanging. Window
 * and timer procedures are plain functions, so they report through global pointers to a vector of
 * the running test.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads/SyncQueue.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

TEST_F(WindowTest, PostedMessagesComeInOrderWithFiltersAndThenQuit) {
  Register("Q");
  const HWND a = Create("Q");
  const HWND b = Create("Q");
  // Two known times, 5000 and 7 ms later, let GetMessageTime show that a message keeps the time of
  // its posting.
  Backend().SetNow(5000);
  PostMessageA(a, WM_USER, 1, 0);
  Backend().Advance(7);
  PostMessageA(b, WM_USER + 1, 2, 0);
  PostMessageA(a, WM_USER + 2, 3, 0);
  PostQuitMessage(4);
  MSG m;
  // Looks past the older message of the other window because of the filter, and leaves the message
  // queued for the GetMessageA calls below.
  ASSERT_TRUE(PeekMessageA(m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  // Taken out of the middle of the queue by its number; the two messages posted before it still
  // come in their order.
  ASSERT_TRUE(PeekMessageA(m, HWND(), WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  ASSERT_EQ(GetMessageA(m, HWND(), 0, 0), 1);
  EXPECT_EQ(m.hwnd, a);
  EXPECT_EQ(GetMessageTime(), 5000u);
  ASSERT_EQ(GetMessageA(m, HWND(), 0, 0), 1);
  EXPECT_EQ(GetMessageTime(), 5007u);
  EXPECT_EQ(GetMessageA(m, HWND(), 0, 0), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 4u);
  // The quit is handed out once and does not stay behind.
  EXPECT_FALSE(PeekMessageA(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageA(m, HWND(0x7777), 0, 0), -1);
}

TEST_F(WindowTest, MessagesToADestroyedWindowAreDropped) {
  Register("Q");
  const HWND a = Create("Q");
  const HWND b = Create("Q");
  PostMessageA(a, WM_USER, 0, 0);
  PostMessageA(b, WM_USER, 0, 0);
  DestroyWindow(a);
  MSG m;
  ASSERT_TRUE(PeekMessageA(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, b);
  EXPECT_FALSE(PeekMessageA(m, HWND(), 0, 0, PM_REMOVE));
  // A message copied before its window went away can still be dispatched; it reaches no procedure
  // and yields 0.
  m.hwnd = a;
  EXPECT_EQ(DispatchMessageA(m), 0);
}

TEST_F(WindowTest, PostingStopsAtTheQueueLimit) {
  Register("Q");
  const HWND a = Create("Q");
  for (size_t i = 0; i < kPostedMessageLimit; ++i) ASSERT_TRUE(PostMessageA(a, WM_USER, i, 0));
  EXPECT_FALSE(PostMessageA(a, WM_USER, 0, 0));
  EXPECT_EQ(PostedMessageCount(), kPostedMessageLimit);
  MSG m;
  // Taking one message out makes room for exactly the post that follows.
  PeekMessageA(m, HWND(), 0, 0, PM_REMOVE);
  EXPECT_TRUE(PostMessageA(a, WM_USER, 0, 0));
}

// Must point at a live vector before a window of this procedure gets a WM_CHAR.
std::vector<std::pair<UINT, WPARAM>>* gChars;
LRESULT RecordChars(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR) gChars->emplace_back(msg, wp);
  return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(WindowTest, CharMessagesKeepTheirUtf16CodeForTheWidePeek) {
  std::vector<std::pair<UINT, WPARAM>> chars;
  gChars = &chars;
  Register("Wide", RecordChars, 0, 0, true);
  const HWND w = Create("Wide");
  PostMessageW(w, WM_CHAR, 0x0416, 0x1E0001);
  PostMessageA(w, WM_CHAR, 0xC4, 0);
  MSG m;
  // The same queued message is read twice, wide and then 8-bit. The character 0x0416 has no byte
  // in code page 1252, so the second reading gives a question mark.
  ASSERT_TRUE(PeekMessageW(m, HWND(), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 0x0416u);
  EXPECT_EQ(m.lParam, 0x1E0001);
  ASSERT_TRUE(PeekMessageA(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('?'));
  ASSERT_TRUE(PeekMessageW(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 0xC4u);  // posted as a 1252 byte, read as UTF-16
  EXPECT_FALSE(PeekMessageA(m, HWND(), 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, DoubleByteCharsArriveAsLeadThenTrailAndJoinForAWideWindow) {
  SetAnsiCodePageSource(&CodePage932);
  std::vector<std::pair<UINT, WPARAM>> chars;
  gChars = &chars;
  Register("Wide", RecordChars, 0, 0, true);
  const HWND w = Create("Wide");
  PostMessageW(w, WM_CHAR, 0x65E5, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 0x93u);
  DispatchMessageA(m);
  // The lead byte alone is held back; the wide procedure gets a character only when the trail byte
  // has been dispatched too.
  EXPECT_TRUE(chars.empty());
  ASSERT_TRUE(PeekMessageA(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 0xFAu);
  DispatchMessageA(m);
  EXPECT_EQ(chars, (std::vector<std::pair<UINT, WPARAM>>{{WM_CHAR, 0x65E5}}));
  EXPECT_FALSE(PeekMessageA(m, HWND(), 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, TypedTextReachesAnEightBitReaderInTheCodePageAsPostedCharsDo) {
  SetAnsiCodePageSource(&CodePage932);
  std::vector<std::pair<UINT, WPARAM>> chars;
  gChars = &chars;
  Register("Wide", RecordChars, 0, 0, true);
  const HWND w = Create("Wide");
  SetFocus(w);
  InputText(u"\u65E5A\u0416");
  MSG m;
  ASSERT_TRUE(PeekMessageW(m, HWND(), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 0x65E5u);  // a wide peek sees the character itself
  std::vector<WPARAM> bytes;
  // Dispatching inside the loop matters: it joins each lead byte with its trail byte again, so
  // five bytes read here become three characters in the window.
  while (PeekMessageA(m, HWND(), WM_CHAR, WM_CHAR, PM_REMOVE)) {
    bytes.push_back(m.wParam);
    DispatchMessageA(m);
  }
  // Lead and trail byte of the double-byte character, then "A"; Cyrillic Zhe is in code page
  // 932 as the two bytes 0x84 0x47.
  EXPECT_EQ(bytes, (std::vector<WPARAM>{0x93, 0xFA, 'A', 0x84, 0x47}));
  EXPECT_EQ(chars, (std::vector<std::pair<UINT, WPARAM>>{
                       {WM_CHAR, 0x65E5}, {WM_CHAR, 'A'}, {WM_CHAR, 0x0416}}));
}

std::vector<std::pair<uintptr_t, uint32_t>>* gTicks;
LRESULT RecordTimers(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Packs timer and window into one key: timer 1 of a window with handle 0x10 gives 0x1001. Timer
  // numbers must stay below 256, or they would run into the bits of the handle. The time is that
  // of the dispatch, not the due time.
  if (msg == WM_TIMER) gTicks->emplace_back(wp + (static_cast<uintptr_t>(h.Value) << 8), GetTickCount());
  return DefWindowProcA(h, msg, wp, lp);
}

// Runs the loop until n timer messages were dispatched.
void RunTimers(size_t n, const std::vector<std::pair<uintptr_t, uint32_t>>& ticks) {
  // The vector passed must be the one gTicks points at, and entries already in it count towards n.
  // A quit or an error also ends the loop, and the caller's comparison then finds ticks missing.
  MSG m;
  while (ticks.size() < n && GetMessageA(m, HWND(), 0, 0) > 0) DispatchMessageA(m);
}

TEST_F(WindowTest, TimersFireInDueOrderOnTheVirtualClockAndCoalesce) {
  std::vector<std::pair<uintptr_t, uint32_t>> ticks;
  gTicks = &ticks;
  Register("T", RecordTimers);
  const HWND a = Create("T");
  const HWND b = Create("T");
  const uintptr_t ta = 1 + (static_cast<uintptr_t>(a.Value) << 8);
  const uintptr_t tb = 2 + (static_cast<uintptr_t>(b.Value) << 8);
  Backend().SetNow(1000);
  SetTimer(a, 1, 30, nullptr);
  SetTimer(b, 2, 20, nullptr);
  RunTimers(4, ticks);
  // Both timers are due at 1060, a as 1030 + 30 and b as 1040 + 20. The run stops after a's tick,
  // so b's is still owed when the clock jumps.
  EXPECT_EQ(ticks, (std::vector<std::pair<uintptr_t, uint32_t>>{
                       {tb, 1020}, {ta, 1030}, {tb, 1040}, {ta, 1060}}));
  // Late by far: each fires once and keeps its phase (the ticks missed meanwhile are dropped):
  // b, due at 1060, is next due at 1580; a, due at 1090, at 1570.
  ticks.clear();
  Backend().Advance(500);  // now 1560
  RunTimers(3, ticks);
  EXPECT_EQ(ticks, (std::vector<std::pair<uintptr_t, uint32_t>>{
                       {tb, 1560}, {ta, 1560}, {ta, 1570}}));
  EXPECT_TRUE(KillTimer(a, 1));
  EXPECT_FALSE(KillTimer(a, 1));
  // A 1 ms timer ticks every 10 ms; setting it again restarts it.
  KillTimer(b, 2);
  ticks.clear();
  // The clock stands at 1570 after the last tick, so the first tick of the raised 10 ms period
  // comes at 1580.
  SetTimer(b, 2, 1, nullptr);
  RunTimers(3, ticks);
  EXPECT_EQ(ticks, (std::vector<std::pair<uintptr_t, uint32_t>>{
                       {tb, 1580}, {tb, 1590}, {tb, 1600}}));
  // Destroying a window ends its timers: nothing is left to wait for.
  DestroyWindow(b);
  EXPECT_THROW(WaitMessage(), EWaitWouldBlock);
}

std::vector<std::pair<uintptr_t, uint32_t>>* gCalls;
void ThreadTimerProc(HWND, UINT msg, uintptr_t id, uint32_t time) {
  EXPECT_EQ(msg, WM_TIMER);
  gCalls->emplace_back(id, time);
}

TEST_F(WindowTest, ThreadTimerCallsBackAndPostedMessagesComeBeforeTimers) {
  std::vector<std::pair<uintptr_t, uint32_t>> calls;
  gCalls = &calls;
  Register("Q");
  const HWND a = Create("Q");
  Backend().SetNow(100);
  const uintptr_t id = SetTimer(HWND(), 0, 500, ThreadTimerProc);
  ASSERT_NE(id, 0u);
  // Counts from now, so the timer is due at 150 instead of 600.
  EXPECT_EQ(SetTimer(HWND(), id, 50, ThreadTimerProc), id);  // replaces its period
  Backend().Advance(60);
  // Posted at 160, when the timer is already due, and still delivered before it. The callback then
  // sees 160, the time it is run, and not 150.
  PostMessageA(a, WM_USER, 0, 0);
  MSG m;
  ASSERT_EQ(GetMessageA(m, HWND(), 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_EQ(GetMessageA(m, HWND(), 0, 0), 1);
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.hwnd, HWND());
  DispatchMessageA(m);
  EXPECT_EQ(calls, (std::vector<std::pair<uintptr_t, uint32_t>>{{id, 160}}));
  EXPECT_TRUE(KillTimer(HWND(), id));
}

TEST_F(WindowTest, WaitMessageRunsScriptedStepsAndFailsWhenNothingIsLeft) {
  Register("Q");
  const HWND a = Create("Q");
  int steps = 0;
  Backend().Script([&] { ++steps; });  // a step that posts nothing: the wait goes on
  Backend().Script([&] {
    ++steps;
    PostMessageA(a, WM_USER, 9, 0);
  });
  MSG m;
  ASSERT_EQ(GetMessageA(m, HWND(), 0, 0), 1);
  EXPECT_EQ(m.wParam, 9u);
  EXPECT_EQ(steps, 2);
  EXPECT_THROW(GetMessageA(m, HWND(), 0, 0), EWaitWouldBlock);
}

// The idle check runs when the queue is empty, at most once per interval: a wait lasts only
// until the next one is due, and what the check posts ends the wait. Removed, waits are plain.
TEST_F(WindowTest, IdleCheckRunsWhileTheLoopWaitsAndBoundsTheWait) {
  Register("Q");
  const HWND a = Create("Q");
  Backend().SetNow(1000);
  std::vector<uint32_t> calls;
  // Declared after the vector the check writes to, so it is destroyed first, even when an ASSERT
  // leaves the test early.
  struct TRemove {
    ~TRemove() { SetIdleCheck(nullptr, 0); }  // never left behind for the next test
  } remove;
  SetIdleCheck(
      [&] {
        calls.push_back(GetTickCount());
        if (calls.size() == 3) PostMessageA(a, WM_USER, 0, 0);
      },
      250);
  PostMessageA(a, WM_USER + 1, 0, 0);
  MSG m;
  ASSERT_EQ(GetMessageA(m, HWND(), 0, 0), 1);  // a message waiting: no check
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(GetMessageA(m, HWND(), 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER);
  // The first check runs as soon as the queue is found empty, the next ones 250 ms apart; the
  // third posts the message that ends the wait.
  EXPECT_EQ(calls, (std::vector<uint32_t>{1000, 1250, 1500}));
  // A timer due earlier than the next check ends the wait first.
  SetTimer(a, 9, 100, nullptr);
  // Set at 1500, the timer is due at 1600, while the next check would come at 1750. The count
  // therefore stays at three.
  ASSERT_EQ(GetMessageA(m, HWND(), 0, 0), 1);
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(calls.size(), 3u);
  KillTimer(a, 9);
  SetIdleCheck(nullptr, 0);
  EXPECT_THROW(WaitMessage(), EWaitWouldBlock);
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(WindowTest, PostFromAWorkerThreadWakesTheWait) {
  Register("Q");
  const HWND a = Create("Q");
  // The queue starts empty and only the other thread can fill it, so this wait must be allowed to
  // block for real.
  Backend().SetBlockingWaitLimit(10000);
  std::thread worker([a] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(PostMessageA(a, WM_USER, 77, 0));
  });
  MSG m;
  const int r = GetMessageA(m, HWND(), 0, 0);
  // Joined before any ASSERT: returning from the test with a thread still joinable would end the
  // whole program.
  worker.join();
  ASSERT_EQ(r, 1);
  EXPECT_EQ(m.wParam, 77u);
}

TEST_F(WindowTest, WorkerSynchronizeRunsOnTheUiThreadWhileItWaitsInGetMessage) {
  Register("Q");
  const HWND a = Create("Q");
  Backend().SetBlockingWaitLimit(10000);
  auto sync = AcquireSyncQueue();
  const auto ui = std::this_thread::get_id();
  std::atomic<bool> ranOnUi{false};
  std::thread worker([&] {
    // The call is carried out by the thread waiting in GetMessageA. Waiting for it alone would not
    // end that wait, so it also posts a message.
    sync->Send([&] {
      ranOnUi = std::this_thread::get_id() == ui;
      PostMessageA(a, WM_USER, 5, 0);
    });
  });
  MSG m;
  const int r = GetMessageA(m, HWND(), 0, 0);
  worker.join();
  // The worker uses the queue through a reference to this variable, so it may be dropped only
  // after the join.
  sync.reset();
  ReleaseSyncQueue();
  ASSERT_EQ(r, 1);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_TRUE(ranOnUi);
}

}  // namespace
}  // namespace qv::win::test

namespace qv::win::test {
namespace {

TEST_F(WindowTest, TheProgramsBackendWaitsForTimersOnTheRealClock) {
  SetWindowBackend(std::make_unique<THeadlessBackend>(TSize{800, 600}, true));
  // The cast holds because the backend installed just above is of this type.
  auto& backend = static_cast<THeadlessBackend&>(WindowBackend());
  EXPECT_EQ(backend.ScreenSize(), (TSize{800, 600}));
  Register("Q");
  const HWND a = Create("Q");
  const auto start = std::chrono::steady_clock::now();
  SetTimer(a, 1, 30, nullptr);
  MSG m;
  ASSERT_EQ(GetMessageA(m, HWND(), 0, 0), 1);
  EXPECT_EQ(m.message, WM_TIMER);
  // One millisecond less than the period leaves room for rounding between the two clocks.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
  backend.SetNow(123456);
  EXPECT_GE(GetTickCount() - 123456u, 0u);
  // The difference is unsigned, so a clock behind the set time would wrap to a huge number and
  // fail here as well.
  EXPECT_LT(GetTickCount() - 123456u, 1000u);
}

}  // namespace
}  // namespace qv::win::test
