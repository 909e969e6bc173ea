/*
 * Injected mouse and keyboard events go through the headless backend's message loop, and the tests
 * compare what the windows get. The fixture puts a frame and a child at fixed screen positions, so
 * expected client points can be worked out by subtraction. Trace-based tests first pump away older
 * messages, turn on tracing, inject, then call Traffic(), which dispatches what waits, returns the
 * mouse part of the trace and empties it. Other tests take messages from the queue themselves,
 * because they need the target window, time or position of a single message.
 */
#include <string>
#include <tuple>
#include <vector>

#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

using TMouseMsg = std::tuple<uint32_t, uint32_t, WPARAM, LPARAM>;  // window, message, wParam, lParam

bool IsMouseTraffic(uint32_t msg) {
  // WM_NCHITTEST lies outside these ranges, so expected lists need no entries for hit tests. The
  // wheel message falls inside the last range.
  return msg == WM_SETCURSOR || msg == WM_MOUSEACTIVATE || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCXBUTTONDBLCLK) ||
         (msg >= WM_MOUSEFIRST && msg <= WM_XBUTTONDBLCLK);
}

// Both halves are cut to 16 bits before joining. Without the mask a negative x would fill the y
// half with ones. Pt(36, -22) gives 0xFFEA0024.
LPARAM Pt(int32_t x, int32_t y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

// WM_SETCURSOR's lParam.
LPARAM HitMsg(LRESULT hit, UINT msg) { return static_cast<LPARAM>(static_cast<uint16_t>(hit) | (msg << 16)); }

// The client area answers HTCLIENT, the rest of the window HTBORDER (a part whose clicks the
// default handling leaves alone).
LRESULT HitProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCHITTEST) {
    // The hit-test point is in screen coordinates. Going through int16_t keeps the sign of points
    // left of or above the screen's origin.
    TPoint p{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
    ScreenToClient(wnd, p);
    TRect c;
    GetClientRect(wnd, c);
    // Right and bottom are exclusive: in the 50 by 50 child, (49, 49) is client area and (50, 50)
    // is not.
    return (p.X >= 0 && p.Y >= 0 && p.X < c.Right && p.Y < c.Bottom) ? HTCLIENT : HTBORDER;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

LRESULT LetsThePointThroughProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCHITTEST) return HTTRANSPARENT;
  return DefWindowProcW(wnd, msg, wp, lp);
}

LRESULT EatsClicksProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // This answer refuses the activation and also drops the button message that caused it. Hit tests
  // still go to HitProc, so the click counts as one on the client area.
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATEANDEAT;
  return HitProc(wnd, msg, wp, lp);
}

class InputMouseTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Register("M", HitProc, 0, 0, true);
    Register("MD", HitProc, CS_DBLCLKS, 0, true);
    Register("Clear", LetsThePointThroughProc, 0, 0, true);
    // A framed window at (100, 100) whose client area starts at (104, 122) on the screen.
    frame_ = Create("M", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND(), {100, 100, 300, 300});
    // On the screen the child covers (114, 132) up to but not including (164, 182): its offset of
    // 10 plus the frame's client origin.
    child_ = Create("MD", WS_CHILD | WS_VISIBLE, frame_, {10, 10, 60, 60});
    TPoint origin{0, 0};
    ClientToScreen(frame_, origin);
    // The literal points in the tests rest on this origin, so a different frame size must stop the
    // test here instead of producing many wrong coordinates.
    ASSERT_EQ(origin.X, 104);
    ASSERT_EQ(origin.Y, 122);
  }
  // The mouse traffic of the trace since the last call; the loop runs first.
  std::vector<TMouseMsg> Traffic() {
    // Injected input reaches the window procedures, and so the trace, when the loop fetches and
    // dispatches it.
    Pump();
    std::vector<TMouseMsg> out;
    for (const auto& e : Backend().Trace)
      if (IsMouseTraffic(e.Message)) out.emplace_back(e.Window, e.Message, e.WParam, e.LParam);
    // Entries that are not mouse traffic go too, so the next call starts from nothing.
    Backend().Trace.clear();
    return out;
  }
  void Pump() {
    MSG m;
    while (PeekMessageW(m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageW(m);
  }
  // The button event has no point of its own, so the pointer is moved first. The button stays
  // down, and the caller has to release it.
  void Press(TPoint p, uint8_t button = VK_LBUTTON) {
    Backend().InjectMouseMove(p);
    Backend().InjectMouseButton(button, true);
  }
  HWND frame_, child_;
};

TEST_F(InputMouseTest, TheWindowUnderThePointGetsClientOrFrameMessages) {
  Pump();
  Backend().Tracing = true;
  // Over the child: WM_SETCURSOR, then the move in the child's client coordinates.
  Backend().InjectMouseMove({120, 135});
  // The trace holds plain handle values, not HWND objects. The child's point is (120 - 114, 135 -
  // 132) = (6, 3).
  const uint32_t c = child_.Value, f = frame_.Value;
  // (The child's default handling asks its parent first.)
  EXPECT_EQ(Traffic(), (std::vector<TMouseMsg>{{c, WM_SETCURSOR, c, HitMsg(HTCLIENT, WM_MOUSEMOVE)},
                                               {f, WM_SETCURSOR, c, HitMsg(HTCLIENT, WM_MOUSEMOVE)},
                                               {c, WM_MOUSEMOVE, 0, Pt(6, 3)}}));
  // On the frame: frame messages with the hit code and the screen point.
  Backend().Click({150, 110});
  // A click is a move, a press and a release, each preceded by its WM_SETCURSOR. For frame
  // messages wParam is the hit code, not the held buttons.
  EXPECT_EQ(Traffic(), (std::vector<TMouseMsg>{{f, WM_SETCURSOR, f, HitMsg(HTBORDER, WM_MOUSEMOVE)},
                                               {f, WM_NCMOUSEMOVE, HTBORDER, Pt(150, 110)},
                                               {f, WM_SETCURSOR, f, HitMsg(HTBORDER, WM_LBUTTONDOWN)},
                                               {f, WM_NCLBUTTONDOWN, HTBORDER, Pt(150, 110)},
                                               {f, WM_SETCURSOR, f, HitMsg(HTBORDER, WM_LBUTTONUP)},
                                               {f, WM_NCLBUTTONUP, HTBORDER, Pt(150, 110)}}));
  // A transparent child lets the point through to the window below it; a disabled child leaves
  // it to its parent; a hidden one is not there.
  const HWND clear = Create("Clear", WS_CHILD | WS_VISIBLE, frame_, {0, 0, 200, 200});
  // This one covers (204, 222) to (254, 272) on the screen, so the later move to (214, 232) falls
  // inside it.
  const HWND off = Create("M", WS_CHILD | WS_VISIBLE | WS_DISABLED, frame_, {100, 100, 150, 150});
  const HWND hidden = Create("M", WS_CHILD, frame_, {0, 0, 200, 200});
  ASSERT_TRUE(clear && off && hidden);
  Backend().Trace.clear();
  Backend().InjectMouseButton(VK_RBUTTON, true);  // still on the caption
  EXPECT_EQ(Traffic().back(), TMouseMsg(f, WM_NCRBUTTONDOWN, HTBORDER, Pt(150, 110)));
  Backend().InjectMouseMove({120, 135});
  // The point lies under both the transparent and the hidden window, yet the child gets it.
  // MK_RBUTTON is set because the right button is still held.
  EXPECT_EQ(Traffic().back(), TMouseMsg(c, WM_MOUSEMOVE, MK_RBUTTON, Pt(6, 3)));
  Backend().InjectMouseMove({214, 232});
  // The parent sees its own client point, (214 - 104, 232 - 122) = (110, 110), with HTCLIENT as
  // the hit code.
  EXPECT_EQ(Traffic(), (std::vector<TMouseMsg>{{f, WM_SETCURSOR, f, HitMsg(HTCLIENT, WM_MOUSEMOVE)},
                                               {f, WM_MOUSEMOVE, MK_RBUTTON, Pt(110, 110)}}));
  ShowWindow(child_, SW_HIDE);
  Backend().InjectMouseMove({120, 135});
  EXPECT_EQ(Traffic().back(), TMouseMsg(f, WM_MOUSEMOVE, MK_RBUTTON, Pt(16, 13)));
  Backend().InjectMouseButton(VK_RBUTTON, false);
  Pump();
}

TEST_F(InputMouseTest, ADisabledTopLevelWindowGetsNoInput) {
  Pump();
  EnableWindow(frame_, false);
  Backend().Tracing = true;
  Press({120, 135});
  const uint32_t f = frame_.Value;
  // The point is over the child, but the disabled frame is the one told, with HTERROR and the
  // causing message. No move or button message follows.
  EXPECT_EQ(Traffic(), (std::vector<TMouseMsg>{{f, WM_SETCURSOR, f, HitMsg(HTERROR, WM_MOUSEMOVE)},
                                               {f, WM_SETCURSOR, f, HitMsg(HTERROR, WM_LBUTTONDOWN)}}));
  Backend().InjectMouseButton(VK_LBUTTON, false);
  // Nothing but the desktop under the point: nothing at all.
  Backend().InjectMouseMove({1000, 900});
  Traffic();
  EXPECT_EQ(Traffic(), std::vector<TMouseMsg>());
}

TEST_F(InputMouseTest, TheCaptureWindowGetsEverythingInItsClientCoordinates) {
  Pump();
  SetCapture(child_);
  Backend().Tracing = true;
  Backend().InjectMouseMove({150, 110});  // over the frame's caption
  const uint32_t c = child_.Value;
  // Under capture there is neither WM_SETCURSOR nor a frame message, even over the caption. The
  // point is (150 - 114, 110 - 132), so y is negative.
  EXPECT_EQ(Traffic(), (std::vector<TMouseMsg>{{c, WM_MOUSEMOVE, 0, Pt(36, -22)}}));
  // Moves that wait join into the last; outside every window.
  Backend().InjectMouseMove({1000, 900});
  Backend().InjectMouseMove({1001, 901});
  Backend().InjectMouseButton(VK_LBUTTON, true);
  // Two moves were injected and one arrives, with the later point: (1001 - 114, 901 - 132) = (887,
  // 769).
  EXPECT_EQ(Traffic(), (std::vector<TMouseMsg>{{c, WM_MOUSEMOVE, 0, Pt(887, 769)},
                                               {c, WM_LBUTTONDOWN, MK_LBUTTON, Pt(887, 769)}}));
  ReleaseCapture();
  Backend().InjectMouseButton(VK_LBUTTON, false);
  Pump();
}

TEST_F(InputMouseTest, DoubleClicksOnlyForDblClksClassesInTimeAndPlace) {
  struct Case {
    const char* Name;
    bool DblClks;
    uint32_t Delay;
    int32_t Dx, Dy;
    uint8_t SecondButton;
    UINT Expected;
  };
  // The cases sit on both sides of the limits: 499 ms counts and 500 does not, an offset of 1
  // pixel counts and 2 does not. The second click must also use the same button.
  const Case cases[] = {
      {"quick and still", true, 100, 0, 0, VK_LBUTTON, WM_LBUTTONDBLCLK},
      {"just in time", true, 499, 1, -1, VK_LBUTTON, WM_LBUTTONDBLCLK},
      {"too late", true, 500, 0, 0, VK_LBUTTON, WM_LBUTTONDOWN},
      {"too far right", true, 100, 2, 0, VK_LBUTTON, WM_LBUTTONDOWN},
      {"too far down", true, 100, 0, -2, VK_LBUTTON, WM_LBUTTONDOWN},
      {"right button", true, 100, 0, 0, VK_RBUTTON, WM_RBUTTONDOWN},
      {"no CS_DBLCLKS", false, 100, 0, 0, VK_LBUTTON, WM_LBUTTONDOWN},
  };
  const HWND plain = Create("M", WS_CHILD | WS_VISIBLE, frame_, {100, 10, 150, 60});
  for (const Case& k : cases) {
    Pump();
    // The first point is in child_, whose class has CS_DBLCLKS, the second in plain, whose class
    // lacks it.
    const TPoint at = k.DblClks ? TPoint{130, 150} : TPoint{220, 150};
    Backend().Advance(1000);  // no earlier click counts
    Backend().Click(at);
    Backend().Advance(k.Delay);
    Backend().Click({at.X + k.Dx, at.Y + k.Dy}, k.SecondButton);
    MSG m;
    std::vector<UINT> downs;
    while (PeekMessageW(m, HWND(), 0, 0, PM_REMOVE)) {
      // Double-click messages stand in for the second press, so they are collected with the
      // presses.
      if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP && m.message != WM_RBUTTONUP) downs.push_back(m.message);
      EXPECT_EQ(m.hwnd, k.DblClks ? child_ : plain) << k.Name;
    }
    ASSERT_EQ(downs.size(), 2u) << k.Name;
    EXPECT_EQ(downs[0], WM_LBUTTONDOWN) << k.Name;
    EXPECT_EQ(downs[1], k.Expected) << k.Name;
  }
  // A third quick click starts afresh.
  Backend().Advance(1000);
  for (int i = 0; i < 3; ++i) Backend().Click({130, 150});
  std::vector<UINT> downs;
  MSG m;
  // The range leaves the moves in the queue for the final Pump(), but WM_LBUTTONUP lies between
  // the two wanted messages and is skipped by hand.
  while (PeekMessageW(m, HWND(), WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_REMOVE))
    if (m.message != WM_LBUTTONUP) downs.push_back(m.message);
  EXPECT_EQ(downs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
  Pump();
}

TEST_F(InputMouseTest, WheelGoesToTheFocusWindowWithTheScreenPoint) {
  Pump();
  SetFocus(child_);
  Backend().InjectMouseMove({250, 250});  // over the frame, not the child
  Backend().InjectKey(VK_LCONTROL, true);
  Backend().InjectWheel(WHEEL_DELTA);
  Backend().InjectWheel(-2 * WHEEL_DELTA);
  Backend().InjectKey(VK_LCONTROL, false);
  std::vector<std::tuple<HWND, WPARAM, LPARAM>> got;
  MSG m;
  while (PeekMessageW(m, HWND(), WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE)) got.emplace_back(m.hwnd, m.wParam, m.lParam);
  using E = std::tuple<HWND, WPARAM, LPARAM>;
  // The high word is the signed turn: -240 is 0xFF10 in 16 bits. MK_CONTROL is expected although
  // the key was released before the first fetch, so the key state belongs to the moment of the
  // wheel event.
  EXPECT_EQ(got, (std::vector<E>{{child_, MK_CONTROL | (120u << 16), Pt(250, 250)},
                                 {child_, MK_CONTROL | (0xFF10u << 16), Pt(250, 250)}}));
  Pump();
}

TEST_F(InputMouseTest, InputMessagesCarryTheTimeAndPointOfTheirEvent) {
  Pump();
  Backend().SetNow(20000);
  Backend().InjectMouseMove({130, 150});
  Backend().Advance(30);
  Backend().InjectMouseButton(VK_XBUTTON2, true);
  Backend().InjectMouseMove({140, 150});
  Backend().Advance(30);
  Backend().PressKey('A');
  MSG m;
  ASSERT_TRUE(PeekMessageW(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageTime(), 20000u);
  ASSERT_TRUE(PeekMessageW(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_XBUTTONDOWN);
  // The low word holds the buttons that are down, the high word the button this message is about.
  EXPECT_EQ(m.wParam, MK_XBUTTON2 | (XBUTTON2 << 16));
  EXPECT_EQ(GetMessageTime(), 20030u);
  // The pointer has already been moved on to x 140, but the position is that of the fetched
  // message's event.
  EXPECT_EQ(GetMessagePos().X, 130);
  ASSERT_TRUE(PeekMessageW(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  EXPECT_EQ(m.wParam, MK_XBUTTON2);
  SetFocus(child_);
  ASSERT_TRUE(PeekMessageW(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(GetMessageTime(), 20060u);
  EXPECT_EQ(GetMessagePos().X, 140);
  EXPECT_EQ(GetMessagePos().Y, 150);
  Backend().InjectMouseButton(VK_XBUTTON2, false);
  Pump();
}

TEST_F(InputMouseTest, AClickOnAnInactiveWindowActivatesItUnlessItIsEaten) {
  const HWND other = Create("M", WS_POPUP | WS_VISIBLE, HWND(), {400, 100, 500, 200});
  Register("Eat", EatsClicksProc, 0, 0, true);
  const HWND eater = Create("Eat", WS_POPUP | WS_VISIBLE, HWND(), {600, 100, 700, 200});
  // Makes the frame the active window again, so that the click on other has an activation to
  // cause.
  SetActiveWindow(frame_);
  Pump();
  Backend().Tracing = true;
  Press({450, 150});
  const auto got = Traffic();
  EXPECT_EQ(GetActiveWindow(), other);
  // Calling back() on an empty vector is undefined, so the test must stop here if nothing came.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), TMouseMsg(other.Value, WM_LBUTTONDOWN, MK_LBUTTON, Pt(50, 50)));
  Backend().InjectMouseButton(VK_LBUTTON, false);
  Traffic();
  Press({650, 150});
  const auto eaten = Traffic();
  EXPECT_EQ(GetActiveWindow(), other);
  ASSERT_FALSE(eaten.empty());
  // WM_MOUSEACTIVATE is the last mouse message, so no WM_LBUTTONDOWN followed it. Its wParam is
  // the top-level window, here eater itself.
  EXPECT_EQ(eaten.back(), TMouseMsg(eater.Value, WM_MOUSEACTIVATE, eater.Value, HitMsg(HTCLIENT, WM_LBUTTONDOWN)));
  Backend().InjectMouseButton(VK_LBUTTON, false);
  Pump();
}

LRESULT QuitsOnQ(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR && wp == 'q') PostQuitMessage(3);
  return HitProc(wnd, msg, wp, lp);
}

TEST_F(InputMouseTest, AScriptFeedsInputWhileTheLoopWaits) {
  Register("Loop", QuitsOnQ, CS_DBLCLKS, 0, true);
  const HWND w = Create("Loop", WS_CHILD | WS_VISIBLE, frame_, {100, 10, 150, 60});
  SetFocus(w);
  // Empties the queue, so that GetMessageW below has nothing to return until a script step injects
  // input.
  Pump();
  Backend().Script([this] { Backend().Click({230, 150}); });
  Backend().Script([this] { Backend().Click({230, 150}); });
  Backend().Script([this] { Backend().PressKey('Q'); });
  std::vector<UINT> seen;
  MSG m;
  int r;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error. Both end the loop, and the check after it
  // tells them apart.
  while ((r = GetMessageW(m, HWND(), 0, 0)) > 0) {
    TranslateMessage(m);
    DispatchMessageW(m);
    if (m.hwnd == w && m.message != WM_MOUSEMOVE) seen.push_back(m.message);
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(m.wParam, 3u);
  // No time is advanced between the two clicks, so the second is a double click. WM_KEYUP still
  // arrives after WM_CHAR posted the quit, since WM_QUIT waits until the other messages are gone.
  EXPECT_EQ(seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                     WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  EXPECT_EQ(Backend().ScriptLeft(), 0u);
  // With the script used up and the queue empty, a wait could never end, so it throws instead of
  // hanging.
  EXPECT_THROW(WaitMessage(), EWaitWouldBlock);
}

}  // namespace
}  // namespace qv::win::test
