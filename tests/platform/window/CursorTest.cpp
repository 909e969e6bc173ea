/*
 * Drives the cursor, clipping and mouse-capture calls of the window system and checks both their
 * answers and what the test backend was told. Cursor shape and display count come first, then the
 * pointer position under a clip rectangle, then capture. The last test sends WM_SETCURSOR to child
 * windows whose parent may answer first, through the shared gParentAnswer, and reads the resulting
 * cursor back.
 */
#include <vector>

#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

TEST_F(WindowTest, SystemCursorsHaveOneHandleEachAndTheShapeReachesTheBackend) {
  const HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  const HCURSOR beam = LoadCursor(0, IDC_IBEAM);
  ASSERT_NE(arrow, 0u);
  EXPECT_EQ(LoadCursor(0, IDC_ARROW), arrow);
  EXPECT_NE(beam, arrow);
  EXPECT_EQ(SystemCursorId(beam), IDC_IBEAM);
  EXPECT_EQ(LoadCursor(0, 32647), 0u);        // no such system cursor
  EXPECT_EQ(LoadCursor(0x400000, IDC_ARROW), 0u);  // not a program resource
  EXPECT_EQ(SystemCursorId(0x12345), 0u);

  // SetCursor answers with the cursor it replaces, so the first call gives 0 because none was set
  // yet.
  EXPECT_EQ(SetCursor(beam), 0u);
  EXPECT_EQ(SetCursor(beam), beam);  // unchanged: the backend hears nothing
  EXPECT_EQ(GetCursor(), beam);
  EXPECT_EQ(Backend().PointerShape, beam);
  EXPECT_EQ(Backend().PointerShapeChanges, 1);

  // The pointer shows while the display count is 0 or more.
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_FALSE(Backend().PointerShown);
  EXPECT_EQ(ShowCursor(false), -2);
  EXPECT_EQ(ShowCursor(true), -1);
  EXPECT_FALSE(Backend().PointerShown);
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_TRUE(Backend().PointerShown);
}

TEST_F(WindowTest, ThePointerStaysInsideTheClipRectangleAndTheScreen) {
  TRect r;
  ASSERT_TRUE(GetClipCursor(r));
  EXPECT_EQ(r, (TRect{0, 0, 1920, 1080}));
  // Right and bottom edges are exclusive: x 5000 becomes 1919, and y -7 becomes 0.
  ASSERT_TRUE(SetCursorPos(5000, -7));
  TPoint p;
  GetCursorPos(p);
  EXPECT_EQ(p, (TPoint{1919, 0}));

  // Clipping moves the pointer inside; the rectangle is cut to the screen.
  const TRect clip{100, 200, 2500, 300};
  ASSERT_TRUE(ClipCursor(&clip));
  GetCursorPos(p);
  EXPECT_EQ(p, (TPoint{1919, 200}));
  GetClipCursor(r);
  EXPECT_EQ(r, (TRect{100, 200, 1920, 300}));
  EXPECT_TRUE(Backend().Confined);
  EXPECT_EQ(Backend().ConfineRect, r);
  SetCursorPos(10, 500);
  GetCursorPos(p);
  EXPECT_EQ(p, (TPoint{100, 299}));
  // One warp for each of the three position changes so far: two SetCursorPos calls and the move
  // that ClipCursor made.
  EXPECT_EQ(Backend().Warps, (std::vector<TPoint>{{1919, 0}, {1919, 200}, {100, 299}}));
  // Queued messages carry the position.
  ASSERT_TRUE(PostMessageA(HWND(), WM_USER, 0, 0));
  MSG m;
  ASSERT_TRUE(PeekMessageA(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.pt, (TPoint{100, 299}));

  // An empty or off-screen rectangle is refused and the clip stays.
  const TRect off{3000, 0, 3100, 10};
  EXPECT_FALSE(ClipCursor(&off));
  GetClipCursor(r);
  EXPECT_EQ(r, (TRect{100, 200, 1920, 300}));
  ASSERT_TRUE(ClipCursor(nullptr));
  EXPECT_FALSE(Backend().Confined);
  SetCursorPos(10, 500);
  GetCursorPos(p);
  EXPECT_EQ(p, (TPoint{10, 500}));
}

TEST_F(WindowTest, CaptureGrabsThePointer) {
  Register("C");
  const HWND a = Create("C");
  const HWND b = Create("C");
  SetCapture(a);
  EXPECT_TRUE(Backend().Grabbed);
  // Passing the capture from one window to another keeps the backend's grab.
  SetCapture(b);
  EXPECT_TRUE(Backend().Grabbed);
  ReleaseCapture();
  EXPECT_FALSE(Backend().Grabbed);
  // Destroying the window that holds the capture must end the grab too, with no ReleaseCapture
  // call.
  SetCapture(a);
  DestroyWindow(a);
  EXPECT_FALSE(Backend().Grabbed);
}

// Non-zero makes ParentProc answer WM_SETCURSOR itself, which stops the child's default handling;
// 0 lets the message go on to DefWindowProcA.
LRESULT gParentAnswer = 0;
LRESULT ParentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SETCURSOR && gParentAnswer) return gParentAnswer;
  return DefWindowProcA(h, msg, wp, lp);
}

TEST_F(WindowTest, SetCursorDefaultsAskTheParentThenUseTheClassCursor) {
  Register("P", ParentProc);
  WNDCLASSA wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hCursor = LoadCursor(0, IDC_IBEAM);
  wc.lpszClassName = "WithCursor";
  ASSERT_NE(RegisterClassA(wc), 0);
  Register("NoCursor");
  const HWND parent = Create("P");
  const HWND kid = Create("WithCursor", WS_CHILD | WS_VISIBLE, parent);
  const HWND plain = Create("NoCursor", WS_CHILD | WS_VISIBLE, parent);
  struct Case {
    HWND Wnd;
    LRESULT Hit;
    LRESULT ParentAnswer;
    uintptr_t Shape;  // 0: the cursor stays as it was
    LRESULT Result;
  };
  for (const Case c : {Case{kid, HTCLIENT, 0, IDC_IBEAM, 1}, Case{kid, HTCLIENT, 1, 0, 1},
                       Case{plain, HTCLIENT, 0, 0, 0}, Case{kid, HTCAPTION, 0, IDC_ARROW, 1},
                       Case{kid, HTLEFT, 0, IDC_SIZEWE, 1},
                       Case{kid, HTBOTTOMRIGHT, 0, IDC_SIZENWSE, 1},
                       Case{kid, HTTOP, 0, IDC_SIZENS, 1}, Case{kid, HTERROR, 0, 0, 0}}) {
    SCOPED_TRACE(c.Hit);
    gParentAnswer = c.ParentAnswer;
    // Start from a cursor that no case expects, so that "stays as it was" can be told from a newly
    // set shape.
    SetCursor(LoadCursor(0, IDC_WAIT));
    // The low word is the hit code and the high word the mouse message. The cast to 16 bits keeps
    // the negative HTERROR from spilling its sign into the high word.
    const LPARAM lp = static_cast<uint16_t>(c.Hit) | (WM_MOUSEMOVE << 16);
    EXPECT_EQ(SendMessageA(c.Wnd, WM_SETCURSOR, c.Wnd.Value, lp), c.Result);
    EXPECT_EQ(SystemCursorId(GetCursor()), c.Shape ? c.Shape : IDC_WAIT);
  }
  // The windows go first, since a class with live windows cannot be unregistered.
  DestroyWindow(parent);
  UnregisterClassA("WithCursor", 0);
}

}  // namespace
}  // namespace qv::win::test
