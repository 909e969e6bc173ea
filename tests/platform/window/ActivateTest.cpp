#include <tuple>
#include <vector>

#include "platform/window/WindowInternal.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

using E = std::tuple<uint32_t, uint32_t, WPARAM, LPARAM>;

// (window, message, wParam, lParam) of the activation and focus messages in the trace.
std::vector<E> ActivationTrace(THeadlessBackend& b) {
  std::vector<E> out;
  for (const auto& e : b.Trace) {
    switch (e.Message) {
      case WM_ACTIVATE:
      case WM_NCACTIVATE:
      case WM_ACTIVATEAPP:
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
      case WM_MOUSEACTIVATE: out.emplace_back(e.Window, e.Message, e.WParam, e.LParam); break;
      default: break;
    }
  }
  return out;
}

TEST_F(WindowTest, ShowingActivatesAndActivationMovesBetweenTopLevels) {
  Register("Top");
  const HWND a = Create("Top");
  const HWND b = Create("Top");
  EXPECT_EQ(GetActiveWindow(), HWND());
  Backend().Tracing = true;
  ShowWindow(a, SW_SHOW);
  // The program becomes active: every top-level window of the thread hears it, in z-order
  // (the activated window first comes to the top).
  EXPECT_EQ(ActivationTrace(Backend()),
            (std::vector<E>{{a.Value, WM_ACTIVATEAPP, 1, 0},
                            {b.Value, WM_ACTIVATEAPP, 1, 0},
                            {a.Value, WM_NCACTIVATE, 1, 0},
                            {a.Value, WM_ACTIVATE, WA_ACTIVE, 0},
                            {a.Value, WM_SETFOCUS, 0, 0}}));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_EQ(GetFocus(), a);

  Backend().Trace.clear();
  ShowWindow(b, SW_SHOW);
  EXPECT_EQ(ActivationTrace(Backend()),
            (std::vector<E>{{a.Value, WM_NCACTIVATE, 0, 0},
                            {a.Value, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(b.Value)},
                            {b.Value, WM_NCACTIVATE, 1, 0},
                            {b.Value, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(a.Value)},
                            {a.Value, WM_KILLFOCUS, b.Value, 0},
                            {b.Value, WM_SETFOCUS, a.Value, 0}}));
  EXPECT_EQ(GetTopWindow(HWND()), b);
  // Showing without activation leaves it; a child names its top-level window.
  const HWND c = Create("Top");
  ShowWindow(c, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), b);
  const HWND kid = Create("Top", WS_CHILD | WS_VISIBLE, a);
  EXPECT_EQ(SetActiveWindow(kid), b);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_TRUE(SetForegroundWindow(c));
  EXPECT_EQ(GetForegroundWindow(), c);
  // A disabled window is refused; a stale handle too.
  EnableWindow(a, false);
  EXPECT_EQ(SetActiveWindow(a), HWND());
  EXPECT_FALSE(SetForegroundWindow(a));
  EXPECT_FALSE(SetForegroundWindow(HWND(0x12345)));
  EXPECT_EQ(GetActiveWindow(), c);
}

TEST_F(WindowTest, ActivationGivesTheFocusBackToTheLastFocusedChild) {
  Register("Top");
  const HWND a = Create("Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND edit = Create("Top", WS_CHILD | WS_VISIBLE, a);
  const HWND b = Create("Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(GetActiveWindow(), b);
  // Focusing a child of an inactive window activates it without focusing the frame first.
  Backend().Tracing = true;
  SetFocus(edit);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(ActivationTrace(Backend()),
            (std::vector<E>{{b.Value, WM_NCACTIVATE, 0, 0},
                            {b.Value, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(a.Value)},
                            {a.Value, WM_NCACTIVATE, 1, 0},
                            {a.Value, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(b.Value)},
                            {b.Value, WM_KILLFOCUS, edit.Value, 0},
                            {edit.Value, WM_SETFOCUS, b.Value, 0}}));
  SetActiveWindow(b);
  EXPECT_EQ(GetFocus(), b);
  SetActiveWindow(a);
  EXPECT_EQ(GetFocus(), edit);
  // A remembered child that can no longer take the focus leaves it to the frame.
  SetActiveWindow(b);
  EnableWindow(edit, false);
  SetActiveWindow(a);
  EXPECT_EQ(GetFocus(), a);
}

TEST_F(WindowTest, LosingTheActiveWindowActivatesItsOwnerOrTheNextWindow) {
  Register("Top");
  const HWND main = Create("Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND other = Create("Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND popup = Create("Top", WS_POPUP | WS_VISIBLE, main);
  const HWND owned = Create("Top", WS_POPUP | WS_VISIBLE, popup);
  ASSERT_EQ(GetActiveWindow(), owned);
  // Destroying goes to the owner, never to a window the destroyed one owns.
  SetActiveWindow(popup);
  DestroyWindow(popup);
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_EQ(GetActiveWindow(), main);
  // Hiding and disabling go to the next visible, enabled window in z-order.
  ShowWindow(main, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), other);
  ShowWindow(main, SW_SHOW);
  ASSERT_EQ(GetActiveWindow(), main);
  EnableWindow(main, false);
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(GetFocus(), other);
  // The last window going makes the program inactive.
  Backend().Tracing = true;
  ShowWindow(other, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), HWND());
  EXPECT_EQ(GetForegroundWindow(), HWND());
  EXPECT_EQ(GetFocus(), HWND());
  EXPECT_EQ(ActivationTrace(Backend()),
            (std::vector<E>{{other.Value, WM_NCACTIVATE, 0, 0},
                            {other.Value, WM_ACTIVATE, WA_INACTIVE, 0},
                            {other.Value, WM_ACTIVATEAPP, 0, 0},
                            {main.Value, WM_ACTIVATEAPP, 0, 0},
                            {other.Value, WM_KILLFOCUS, 0, 0}}));
}

LRESULT gMouseActivateAnswer = 0;

LRESULT FrameProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MOUSEACTIVATE) return gMouseActivateAnswer;
  return DefWindowProcA(h, msg, wp, lp);
}

TEST_F(WindowTest, ClickActivationFollowsTheMouseActivateAnswer) {
  Register("Frame", FrameProc);
  Register("Kid");
  struct Case {
    LRESULT Answer;  // given by the frame, asked by the child's default handling
    bool Activates, Eaten;
  };
  for (const Case c : {Case{MA_ACTIVATE, true, false}, Case{MA_ACTIVATEANDEAT, true, true},
                       Case{MA_NOACTIVATE, false, false}, Case{MA_NOACTIVATEANDEAT, false, true},
                       Case{0, true, false}}) {
    SCOPED_TRACE(c.Answer);
    const HWND frame = Create("Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const HWND kid = Create("Kid", WS_CHILD | WS_VISIBLE, frame);
    const HWND other = Create("Kid", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_EQ(GetActiveWindow(), other);
    gMouseActivateAnswer = c.Answer;
    Backend().Trace.clear();
    Backend().Tracing = true;
    EXPECT_EQ(detail::ClickActivate(frame, kid, HTCLIENT, WM_LBUTTONDOWN), c.Eaten);
    Backend().Tracing = false;
    EXPECT_EQ(GetActiveWindow(), c.Activates ? frame : other);
    const auto trace = ActivationTrace(Backend());
    ASSERT_GE(trace.size(), 2u);
    const LPARAM where = HTCLIENT | (WM_LBUTTONDOWN << 16);
    EXPECT_EQ(trace[0], E(kid.Value, WM_MOUSEACTIVATE, frame.Value, where));
    EXPECT_EQ(trace[1], E(frame.Value, WM_MOUSEACTIVATE, frame.Value, where));
    if (c.Activates) {
      EXPECT_EQ(trace.back(), E(frame.Value, WM_SETFOCUS, other.Value, 0));
      EXPECT_EQ(trace[trace.size() - 3],
                E(frame.Value, WM_ACTIVATE, WA_CLICKACTIVE, static_cast<LPARAM>(other.Value)));
      // A click into the active window asks nothing.
      EXPECT_FALSE(detail::ClickActivate(frame, kid, HTCLIENT, WM_LBUTTONDOWN));
    }
    DestroyWindow(other);
    DestroyWindow(frame);
  }
}

}  // namespace
}  // namespace qv::win::test
