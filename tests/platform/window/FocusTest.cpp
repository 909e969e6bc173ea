/*
 * Checks how focus and mouse capture pass between windows, by the handles the calls return and by
 * the messages the backend records. Both tests create their windows before switching on
 * Backend().Tracing, so the trace holds just what the later steps send. FocusTrace filters it in
 * order, and the tests compare the whole list, so an extra or misplaced message fails as well.
 */
#include <tuple>
#include <string>
#include <vector>

#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// (window, message, wParam) of the focus and capture messages in the trace.
std::vector<std::tuple<uint32_t, uint32_t, WPARAM, LPARAM>> FocusTrace(THeadlessBackend& b) {
  std::vector<std::tuple<uint32_t, uint32_t, WPARAM, LPARAM>> out;
  for (const auto& e : b.Trace) {
    // WM_ENABLE is kept too, so that its order against WM_KILLFOCUS can be checked.
    if (e.Message == WM_SETFOCUS || e.Message == WM_KILLFOCUS || e.Message == WM_CAPTURECHANGED ||
        e.Message == WM_ENABLE) {
      out.emplace_back(e.Window, e.Message, e.WParam, e.LParam);
    }
  }
  return out;
}

TEST_F(WindowTest, FocusMovesWithKillThenSetAndLeavesADisabledWindow) {
  Register("F");
  const HWND frame = Create("F");
  const HWND a = Create("F", WS_CHILD, frame);
  const HWND b = Create("F", WS_CHILD, frame);
  Backend().Tracing = true;
  EXPECT_EQ(SetFocus(a), HWND());
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  using E = std::tuple<uint32_t, uint32_t, WPARAM, LPARAM>;
  EXPECT_EQ(FocusTrace(Backend()), (std::vector<E>{{a.Value, WM_SETFOCUS, 0, 0},
                                                   {a.Value, WM_KILLFOCUS, b.Value, 0},
                                                   {b.Value, WM_SETFOCUS, a.Value, 0}}));
  // Disabling the focus window takes the focus away before WM_ENABLE.
  Backend().Trace.clear();
  EnableWindow(b, false);
  EXPECT_EQ(FocusTrace(Backend()),
            (std::vector<E>{{b.Value, WM_KILLFOCUS, 0, 0}, {b.Value, WM_ENABLE, 0, 0}}));
  EXPECT_EQ(GetFocus(), HWND());
  EXPECT_EQ(SetFocus(b), HWND());  // refused
  EXPECT_EQ(GetFocus(), HWND());
  // Window a is itself still enabled, so only its disabled parent can cause the refusal below.
  EnableWindow(frame, false);
  EXPECT_EQ(SetFocus(a), HWND());  // below a disabled parent
  EXPECT_EQ(GetFocus(), HWND());
  EnableWindow(frame, true);
  SetFocus(a);
  // The focus is on the child a, so it has to go when the parent is destroyed.
  DestroyWindow(frame);
  EXPECT_EQ(GetFocus(), HWND());
}

TEST_F(WindowTest, CaptureChangesTellTheOldWindow) {
  Register("C");
  const HWND a = Create("C");
  const HWND b = Create("C");
  Backend().Tracing = true;
  EXPECT_EQ(SetCapture(a), HWND());
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(GetCapture(), b);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), HWND());
  using E = std::tuple<uint32_t, uint32_t, WPARAM, LPARAM>;
  // The loser gets the message, with the new holder in lParam or 0 on release. The first
  // SetCapture adds no entry, as no window lost the capture.
  EXPECT_EQ(FocusTrace(Backend()), (std::vector<E>{{a.Value, WM_CAPTURECHANGED, 0, b.Value},
                                                   {b.Value, WM_CAPTURECHANGED, 0, 0}}));
  SetCapture(a);
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), HWND());
  EXPECT_EQ(SetCapture(a), HWND());  // a stale handle takes nothing
  EXPECT_EQ(GetCapture(), HWND());
}

}  // namespace
}  // namespace qv::win::test
