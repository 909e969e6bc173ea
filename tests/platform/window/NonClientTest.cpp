/*
 * Tests window frames: the space they take, the hit-test codes they give, how they draw, and what
 * a press on the caption, a border or a button leads to. The fixture creates one 640 by 480 frame
 * window, and most windows under test are its children or are owned by it. A drag runs inside a
 * single SendMessageW call, so mouse steps are queued with ScriptMouse first and the press is sent
 * last. SizerProc records the messages of a drag through g_log, which points into the running
 * fixture. Drawing goes to a memory surface that is compared with golden images or probed pixel by
 * pixel.
 */
#include <functional>
#include <string>
#include <vector>

#include "platform/window/Draw.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/NonClient.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

using qv::test::ExpectMatchesGolden;

// Packs X into the low word and Y into the high word, as mouse messages expect. The masks stop a
// negative X from spilling into Y: {-4, 10} gives 0x000AFFFC.
LPARAM PointParam(TPoint p) {
  return static_cast<LPARAM>((static_cast<uint32_t>(p.X) & 0xFFFF) | ((static_cast<uint32_t>(p.Y) & 0xFFFF) << 16));
}

// What the sizing window was told, with its limits and corrections: at least 80 x 60, at most
// 220 x 160, widths snapped down to tens by WM_SIZING.
struct TSizerLog {
  // Holds just the messages SizerProc filters for, in order of arrival. Tests clear it right
  // before a press, so that creation and earlier drags do not count.
  std::vector<UINT> Messages;
  // When false, WM_SIZING is still logged but goes on to DefWindowProcW, leaving the track limits
  // as this procedure's only influence on the size.
  bool Snap = true;
};
// A window procedure cannot see the fixture, so it reaches the log through this pointer. It is
// null outside a test, and SizerProc checks for that.
TSizerLog* g_log = nullptr;

LRESULT SizerProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Logging comes before the handling below, because two of the branches return early and their
  // messages would otherwise be missed.
  if (g_log && (msg == WM_ENTERSIZEMOVE || msg == WM_EXITSIZEMOVE || msg == WM_SIZING || msg == WM_MOVING ||
                msg == WM_GETMINMAXINFO || msg == WM_WINDOWPOSCHANGING || msg == WM_SYSCOMMAND))
    g_log->Messages.push_back(msg);
  if (msg == WM_GETMINMAXINFO) {
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
    mmi->ptMinTrackSize = {80, 60};
    mmi->ptMaxTrackSize = {220, 160};
    return 0;
  }
  if (msg == WM_SIZING && g_log && g_log->Snap) {
    auto* r = reinterpret_cast<TRect*>(lp);
    // Integer division drops the remainder, so 177 becomes 170 and 220 stays 220.
    const int32_t width = r->Width() / 10 * 10;
    // In a drag from the left side the right edge must stay put, so the correction moves Left. In
    // other drags Left is the fixed edge. Heights are never snapped.
    if (wp == WMSZ_LEFT || wp == WMSZ_TOPLEFT || wp == WMSZ_BOTTOMLEFT) {
      r->Left = r->Right - width;
    } else {
      r->Right = r->Left + width;
    }
    // A nonzero result says that the rectangle was handled here.
    return 1;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

class NonClientTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Register("Frame", DefWindowProcW, 0, 0, true);
    Register("Child", DefWindowProcW, 0, 0, true);
    Register("Sizer", SizerProc, 0, 0, true);
    // Created without WS_VISIBLE. It is the parent that Child uses, so the expected child
    // positions are relative to its client area.
    frame_ = CreateWindowExW(0, u"Frame", u"Main", WS_OVERLAPPEDWINDOW, 10, 20, 640, 480, HWND(), 0, 0, nullptr);
    g_log = &log_;
  }
  // The log pointer is cleared before the windows go, so messages sent during destruction are not
  // recorded. Resetting the hooks keeps the menu bar functions of one test out of the next.
  void TearDown() override {
    g_log = nullptr;
    DestroyWindow(frame_);
    SetNonClientHooks({});
    WindowTest::TearDown();
  }

  // Takes r as edges in the client coordinates of frame_ and turns it into the position and size
  // that creation wants: the default is 120 wide and 80 high.
  HWND Child(uint32_t style, uint32_t exStyle = 0, TRect r = {10, 20, 130, 100}, const char16_t* cls = u"Child",
             const char16_t* title = u"Document") {
    return CreateWindowExW(exStyle, cls, title, WS_CHILD | style, r.Left, r.Top, r.Width(), r.Height(), frame_,
                           0, 0, nullptr);
  }
  // A window point in screen coordinates.
  static TPoint Screen(HWND wnd, TPoint p) {
    TRect r;
    GetWindowRect(wnd, r);
    return {r.Left + p.X, r.Top + p.Y};
  }
  // GetWindowRect answers in screen coordinates, so the screen position of the parent's client
  // origin is subtracted from each edge.
  static TRect RectInParent(HWND wnd) {
    TRect r;
    GetWindowRect(wnd, r);
    TPoint origin;
    ClientToScreen(GetParent(wnd), origin);
    return {r.Left - origin.X, r.Top - origin.Y, r.Right - origin.X, r.Bottom - origin.Y};
  }
  // Posts a mouse message for the screen point when the loop next waits, in the client
  // coordinates of the window at that moment; check runs first.
  void ScriptMouse(HWND wnd, UINT msg, TPoint screen, std::function<void()> check = {}) {
    // The step runs later, inside the drag loop, so it captures by value. Converting there matters
    // because the window moves meanwhile: a client point worked out now would be stale after the
    // first step.
    Backend().Script([wnd, msg, screen, check] {
      if (check) check();
      TPoint p = screen;
      ScreenToClient(wnd, p);
      // The 1 is the flag for a held left button; on release the button is no longer down, hence
      // 0.
      PostMessageW(wnd, msg, msg == WM_LBUTTONUP ? 0 : 1, PointParam(p));
    });
  }
  // Draws the window's frame at (x, y) of the surface and fills its client area with the
  // window colour.
  static void Render(TDrawSurface& s, HWND wnd, int32_t x, int32_t y) {
    // The frame and the layout are in window coordinates with the corner at 0, 0. Shifting the
    // origin places them at (x, y), and the last line undoes the shift for the next caller.
    gdi::SetViewportOrgEx(s.Dc, x, y, nullptr);
    DrawNonClient(wnd, s.Dc, gdi::HRGN());
    const TFrameLayout l = FrameLayout(wnd);
    gdi::FillRect(s.Dc, &l.Client, gdi::GetSysColorBrush(gdi::COLOR_WINDOW));
    gdi::SetViewportOrgEx(s.Dc, 0, 0, nullptr);
  }

  TFakeTextScope text_;
  HWND frame_;
  TSizerLog log_;
};

TEST_F(NonClientTest, AdjustWindowRectInvertsTheDefaultClientRectForEveryFrame) {
  struct Case {
    uint32_t Style, ExStyle;
    // Used as four widths, not as a rectangle.
    TRect Frame;  // the extents on each side
  };
  // The extents add up: a sizing frame of 4 plus a caption of 18 gives 22 on top, and a border of
  // 1 plus a client edge of 2 gives 3. A tool window's caption takes 16, so 3 + 16 = 19. Some
  // styles do not add: WS_DLGFRAME with WS_EX_DLGMODALFRAME stays at 3.
  const Case cases[] = {
      {WS_CHILD, 0, {0, 0, 0, 0}},
      {WS_CHILD | WS_BORDER, 0, {1, 1, 1, 1}},
      {WS_CHILD | WS_DLGFRAME, 0, {3, 3, 3, 3}},
      {WS_CHILD | WS_THICKFRAME, 0, {4, 4, 4, 4}},
      {WS_CHILD, WS_EX_CLIENTEDGE, {2, 2, 2, 2}},
      {WS_CHILD, WS_EX_WINDOWEDGE, {2, 2, 2, 2}},
      {WS_CHILD, WS_EX_DLGMODALFRAME, {3, 3, 3, 3}},
      {WS_CHILD | WS_BORDER, WS_EX_CLIENTEDGE, {3, 3, 3, 3}},
      {WS_CHILD | WS_OVERLAPPEDWINDOW, WS_EX_MDICHILD, {4, 22, 4, 4}},
      {WS_CHILD | WS_CAPTION | WS_SYSMENU, WS_EX_CLIENTEDGE, {5, 23, 5, 5}},
      {WS_CHILD | WS_CAPTION, WS_EX_TOOLWINDOW, {3, 19, 3, 3}},
      {WS_CHILD | WS_CAPTION | WS_THICKFRAME, WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME, {4, 20, 4, 4}},
      {WS_POPUP | WS_BORDER, 0, {1, 1, 1, 1}},
      {WS_POPUP | WS_DLGFRAME, WS_EX_DLGMODALFRAME, {3, 3, 3, 3}},
      {WS_POPUP | WS_THICKFRAME, WS_EX_CLIENTEDGE, {6, 6, 6, 6}},
      // Captioned top-level windows: the backend's extents (headless: the classic metrics).
      {WS_OVERLAPPEDWINDOW, 0, {4, 22, 4, 4}},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, {3, 21, 3, 3}},
      {WS_CAPTION, WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE, {5, 21, 5, 5}},
  };
  for (const Case& k : cases) {
    TRect r{0, 0, 120, 60};
    ASSERT_TRUE(AdjustWindowRectEx(&r, k.Style, false, k.ExStyle));
    // With extents {4, 22, 4, 4} the 120 by 60 client becomes {-4, -22, 124, 64}, a window of 128
    // by 86. The window created below with that size must give the client area back.
    EXPECT_EQ(r, (TRect{-k.Frame.Left, -k.Frame.Top, 120 + k.Frame.Right, 60 + k.Frame.Bottom}))
        << std::hex << k.Style << " " << k.ExStyle;
    // A child needs a parent to be created, while the other styles are made without an owner.
    const HWND parent = (k.Style & WS_CHILD) ? frame_ : HWND();
    const HWND w = CreateWindowExW(k.ExStyle, u"Child", u"", k.Style, 5, 5, r.Width(), r.Height(), parent, 0, 0,
                                   nullptr);
    ASSERT_TRUE(w);
    TRect client;
    GetClientRect(w, client);
    EXPECT_EQ(client, (TRect{0, 0, 120, 60})) << std::hex << k.Style << " " << k.ExStyle;
    TPoint origin;
    ClientToScreen(w, origin);
    // The size alone would also fit if left and right, or top and bottom, were swapped. The client
    // origin shows that the extents lie on the proper sides.
    EXPECT_EQ(origin, Screen(w, {k.Frame.Left, k.Frame.Top})) << std::hex << k.Style << " " << k.ExStyle;
    DestroyWindow(w);
  }
  // With a menu, a top-level window's frame grows by the menu bar's height.
  TRect r{0, 0, 100, 60};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, true);
  EXPECT_EQ(r, (TRect{-4, -22 - kMenuBarHeight, 104, 64}));
  EXPECT_FALSE(AdjustWindowRectEx(nullptr, 0, false, 0));
}

TEST_F(NonClientTest, EveryDrawnPartGivesItsHitTestCode) {
  // This window is 200 by 150 with a 4-pixel sizing frame and a 2-pixel client edge, so x = 5 lies
  // on the client edge and x = 200 is already outside.
  const HWND mdi = Child(WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, WS_EX_MDICHILD | WS_EX_CLIENTEDGE,
                         {10, 20, 210, 170});
  const HWND help = Child(WS_CAPTION | WS_SYSMENU, WS_EX_CONTEXTHELP, {300, 20, 400, 90});
  const HWND bordered = Child(WS_BORDER, 0, {300, 100, 400, 150});
  struct Case {
    HWND Window;
    TPoint At;  // window coordinates
    LRESULT Code;
  };
  // Several points sit at limits. {177, 12} is the gap between the close and maximise buttons and
  // counts as caption. The corner zones run along the edges: {21, 2} is still top left, but {1,
  // 22} is already left. Without a sizing frame, as in help and bordered, the edge gives HTBORDER.
  const Case cases[] = {
      {mdi, {100, 80}, HTCLIENT},      {mdi, {185, 50}, HTVSCROLL},      {mdi, {50, 135}, HTHSCROLL},
      {mdi, {185, 135}, HTGROWBOX},    {mdi, {186, 12}, HTCLOSE},        {mdi, {168, 12}, HTMAXBUTTON},
      {mdi, {150, 12}, HTMINBUTTON},   {mdi, {10, 10}, HTSYSMENU},       {mdi, {80, 10}, HTCAPTION},
      {mdi, {177, 12}, HTCAPTION},     {mdi, {5, 50}, HTBORDER},         {mdi, {1, 80}, HTLEFT},
      {mdi, {198, 80}, HTRIGHT},       {mdi, {100, 1}, HTTOP},           {mdi, {100, 148}, HTBOTTOM},
      {mdi, {1, 1}, HTTOPLEFT},        {mdi, {198, 1}, HTTOPRIGHT},      {mdi, {1, 148}, HTBOTTOMLEFT},
      {mdi, {198, 148}, HTBOTTOMRIGHT}, {mdi, {21, 2}, HTTOPLEFT},       {mdi, {1, 22}, HTLEFT},
      {mdi, {-1, 5}, HTNOWHERE},       {mdi, {200, 5}, HTNOWHERE},       {help, {86, 12}, HTCLOSE},
      {help, {68, 12}, HTHELP},        {help, {1, 40}, HTBORDER},        {bordered, {0, 10}, HTBORDER},
      {bordered, {1, 10}, HTCLIENT},
  };
  for (const Case& k : cases) {
    const TPoint p = Screen(k.Window, k.At);
    EXPECT_EQ(SendMessageW(k.Window, WM_NCHITTEST, 0, PointParam(p)), k.Code) << k.At.X << "," << k.At.Y;
  }
  // A maximised window is not sized by its border; a minimised one is all caption.
  SendMessageW(mdi, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  // Screen reads the window's present position, so the point is worked out again after each change
  // of state.
  EXPECT_EQ(SendMessageW(mdi, WM_NCHITTEST, 0, PointParam(Screen(mdi, {1, 80}))), HTBORDER);
  SendMessageW(mdi, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(SendMessageW(mdi, WM_NCHITTEST, 0, PointParam(Screen(mdi, {100, 20}))), HTCAPTION);
}

TEST_F(NonClientTest, ChildFramesActiveAndInactiveMatchTheGolden) {
  struct Frame {
    uint32_t Style, ExStyle;
    const char16_t* Title;
  };
  const Frame frames[] = {
      {WS_OVERLAPPEDWINDOW, WS_EX_MDICHILD, u"Document 1"},
      {WS_CAPTION | WS_SYSMENU, WS_EX_CONTEXTHELP, u"Dialog"},
      {WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_EX_TOOLWINDOW, u"Tool window"},
      {WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX, WS_EX_DLGMODALFRAME, u"A title longer than its caption"},
      {WS_BORDER, 0, u""},
      {WS_DLGFRAME, 0, u""},
      {WS_THICKFRAME, 0, u""},
      {0, WS_EX_CLIENTEDGE, u""},
      {WS_BORDER | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE, u""},
  };
  // Two columns of 150 and nine rows of 80, with 10 pixels over for margins. The 9 must match the
  // number of entries in frames, or the last rows fall off the surface.
  TDrawSurface s(2 * 150 + 10, 9 * 80 + 10, gdi::GetSysColor(gdi::COLOR_APPWORKSPACE));
  int32_t y = 5;
  for (const Frame& f : frames) {
    const HWND w = Child(f.Style, f.ExStyle, {0, 0, 140, 70}, u"Child", f.Title);
    ASSERT_TRUE(w);
    // The left column must be drawn before WM_NCACTIVATE, since the same window is then drawn
    // again as active on the right.
    Render(s, w, 5, y);
    EXPECT_EQ(SendMessageW(w, WM_NCACTIVATE, 1, 0), 1);
    EXPECT_TRUE(IsFrameActive(w));
    Render(s, w, 155, y);
    y += 80;
  }
  ExpectMatchesGolden(s.Image(), "golden/frame/children");
  // The active caption is drawn in its own colour.
  EXPECT_EQ(s.At(155 + 60, 5 + 4), gdi::GetSysColor(gdi::COLOR_ACTIVECAPTION));
  // Both probes look at window point {60, 4} of the first frame, the first caption row below the
  // 4-pixel sizing frame.
  EXPECT_EQ(s.At(5 + 60, 5 + 4), gdi::GetSysColor(gdi::COLOR_INACTIVECAPTION));
}

TEST_F(NonClientTest, PopupsAndMinimisedOrMaximisedChildrenMatchTheGolden) {
  TDrawSurface s(330, 130, gdi::GetSysColor(gdi::COLOR_APPWORKSPACE));
  const HWND popup = CreateWindowExW(0, u"Child", u"", WS_POPUP | WS_BORDER, 0, 0, 100, 60, frame_, 0, 0, nullptr);
  const HWND dialog =
      CreateWindowExW(WS_EX_DLGMODALFRAME, u"Child", u"", WS_POPUP | WS_DLGFRAME, 0, 0, 100, 60, frame_, 0, 0, nullptr);
  Render(s, popup, 5, 5);
  Render(s, dialog, 110, 5);
  const HWND mdi = Child(WS_OVERLAPPEDWINDOW, WS_EX_MDICHILD);
  SendMessageW(mdi, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Render(s, mdi, 5, 80);
  // Maximised from creation by its style, not by a command. It is then far larger than the 330 by
  // 130 surface, so the image holds only its top left part.
  const HWND maxed = Child(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, WS_EX_MDICHILD, {0, 0, 100, 60});
  Render(s, maxed, 215, 5);
  ExpectMatchesGolden(s.Image(), "golden/frame/popups");
  DestroyWindow(popup);
  DestroyWindow(dialog);
}

// The same height for any window and width, so the expected rectangles can be written with the
// constant.
int32_t MenuHeight(HWND, int32_t) { return kMenuBarHeight; }
// DrawBar is a free function without access to the fixture, so it leaves the rectangles here. The
// test empties the list before use.
std::vector<TRect> g_menuBars;
void DrawBar(HWND, gdi::HDC dc, const TRect& bar) {
  g_menuBars.push_back(bar);
  // The fill also matters to the extent check: an unpainted bar would keep the marker colour and
  // the drawn area would seem to start lower.
  gdi::FillRect(dc, &bar, gdi::GetSysColorBrush(gdi::COLOR_MENU));
}

// A captioned top-level window keeps the backend's frame: only the menu bar, the client edge
// and what lies inside are ours.
TEST_F(NonClientTest, CaptionedTopLevelsDrawOnlyInsideTheBackendFrame) {
  TNonClientHooks hooks;
  hooks.MenuBarHeight = MenuHeight;
  hooks.DrawMenuBar = DrawBar;
  // Set before the window is created, so that its client area already leaves room for the bar.
  SetNonClientHooks(hooks);
  g_menuBars.clear();
  const HWND top = CreateWindowExW(WS_EX_CLIENTEDGE, u"Frame", u"Top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150,
                                   HWND(), 0, 0, nullptr);
  TRect client;
  GetClientRect(top, client);
  // Across, 8 goes to the two sizing frames and 4 to the two client edges. Down, 22 and 4 go to
  // the frame, then the bar, then 4 to the client edges.
  EXPECT_EQ(client, (TRect{0, 0, 200 - 8 - 4, 150 - 22 - 4 - kMenuBarHeight - 4}));
  const TFrameLayout l = FrameLayout(top);
  EXPECT_FALSE(l.OurFrame);
  EXPECT_EQ(l.MenuBar, (TRect{4, 22, 196, 22 + kMenuBarHeight}));
  // A colour the drawing is not expected to use, so that any pixel differing from it was drawn by
  // DrawNonClient.
  const gdi::COLORREF marker = gdi::RGB(255, 0, 255);
  TDrawSurface s(200, 150, marker);
  DrawNonClient(top, s.Dc, gdi::HRGN());
  ASSERT_EQ(g_menuBars.size(), 1u);
  EXPECT_EQ(g_menuBars[0], l.MenuBar);
  // Exactly the inside of the frame: 200 - 4 = 196 and 150 - 4 = 146. One pixel drawn on the frame
  // itself would widen this.
  EXPECT_EQ(s.ExtentNot(marker), (TRect{4, 22, 196, 146}));
  EXPECT_EQ(SendMessageW(top, WM_NCHITTEST, 0, PointParam(Screen(top, {50, 30}))), HTMENU);
  EXPECT_EQ(SendMessageW(top, WM_NCHITTEST, 0, PointParam(Screen(top, {50, 10}))), HTCAPTION);
  // The last pixel of the window. Hit testing covers the frame even though it is not drawn here.
  EXPECT_EQ(SendMessageW(top, WM_NCHITTEST, 0, PointParam(Screen(top, {199, 149}))), HTBOTTOMRIGHT);
  DestroyWindow(top);
}

TEST_F(NonClientTest, DraggingTheCaptionMovesAndEscapeTakesItBack) {
  const HWND w = Child(WS_OVERLAPPEDWINDOW, WS_EX_MDICHILD, {10, 20, 130, 100}, u"Sizer");
  const TPoint start = Screen(w, {60, 10});
  ScriptMouse(w, WM_MOUSEMOVE, {start.X + 15, start.Y + 7});
  // A check sees the result of the step before it: here the first move of 15, 7 has taken {10, 20}
  // to {25, 27}.
  ScriptMouse(w, WM_MOUSEMOVE, {start.X + 30, start.Y + 9},
              [&] { EXPECT_EQ(RectInParent(w), (TRect{25, 27, 145, 107})); });
  ScriptMouse(w, WM_LBUTTONUP, {start.X + 30, start.Y + 9});
  log_.Messages.clear();
  // Does not return until the scripted release ends the drag, so everything after it sees the
  // final state.
  SendMessageW(w, WM_NCLBUTTONDOWN, HTCAPTION, PointParam(start));
  // Offsets count from the press, not from the previous step: 10 + 30 = 40 and 20 + 9 = 29.
  EXPECT_EQ(RectInParent(w), (TRect{40, 29, 160, 109}));
  // No steps left means that the loop consumed the whole script and did not end early.
  EXPECT_EQ(Backend().ScriptLeft(), 0u);
  // A step for each move and one for the release.
  const std::vector<UINT> expected = {WM_SYSCOMMAND,        WM_ENTERSIZEMOVE, WM_MOVING,
                                      WM_WINDOWPOSCHANGING, WM_MOVING,        WM_WINDOWPOSCHANGING,
                                      WM_MOVING,            WM_WINDOWPOSCHANGING, WM_EXITSIZEMOVE};
  EXPECT_EQ(log_.Messages, expected);
  EXPECT_EQ(GetCapture(), HWND());
  // Escape ends the move where it began.
  const TPoint again = Screen(w, {60, 10});
  ScriptMouse(w, WM_MOUSEMOVE, {again.X + 50, again.Y + 50});
  Backend().Script([w] { PostMessageW(w, WM_KEYDOWN, 0x1B, 0); });
  log_.Messages.clear();
  SendMessageW(w, WM_NCLBUTTONDOWN, HTCAPTION, PointParam(again));
  EXPECT_EQ(RectInParent(w), (TRect{40, 29, 160, 109}));
  EXPECT_EQ(log_.Messages.back(), WM_EXITSIZEMOVE);
  // So does losing the capture (as WM_CANCELMODE does).
  ScriptMouse(w, WM_MOUSEMOVE, {again.X - 20, again.Y + 5});
  // The posted WM_NULL does nothing itself; it gives the waiting loop a message to wake up on
  // after the capture is gone.
  Backend().Script([w] {
    ReleaseCapture();
    PostMessageW(w, WM_NULL, 0, 0);
  });
  log_.Messages.clear();
  // The point is still on the same spot of the caption, because Escape put the window back where
  // it was measured.
  SendMessageW(w, WM_NCLBUTTONDOWN, HTCAPTION, PointParam(again));
  EXPECT_EQ(RectInParent(w), (TRect{40, 29, 160, 109}));
  EXPECT_EQ(log_.Messages.back(), WM_EXITSIZEMOVE);
  EXPECT_EQ(Backend().ScriptLeft(), 0u);
}

TEST_F(NonClientTest, DraggingABorderSizesWithinTheLimitsAndTheCorrections) {
  const HWND w = Child(WS_OVERLAPPEDWINDOW, WS_EX_MDICHILD, {10, 20, 130, 100}, u"Sizer");
  const TPoint corner = Screen(w, {118, 78});
  // The press below passes its code directly, so this confirms that the point really belongs to
  // that corner.
  ASSERT_EQ(SendMessageW(w, WM_NCHITTEST, 0, PointParam(corner)), HTBOTTOMRIGHT);
  // The window is 120 by 80, so this asks for 177 by 83. The height is within the limits and is
  // not snapped, which gives a bottom edge of 103.
  ScriptMouse(w, WM_MOUSEMOVE, {corner.X + 57, corner.Y + 3});
  // 177 wide snapped to 170 by WM_SIZING; then far beyond the largest size.
  ScriptMouse(w, WM_MOUSEMOVE, {corner.X + 300, corner.Y + 300},
              [&] { EXPECT_EQ(RectInParent(w), (TRect{10, 20, 180, 103})); });
  // 420 by 380 is asked for and cut to 220 by 160, so the edges stop at 10 + 220 = 230 and 20 +
  // 160 = 180.
  ScriptMouse(w, WM_LBUTTONUP, {corner.X + 300, corner.Y + 300},
              [&] { EXPECT_EQ(RectInParent(w), (TRect{10, 20, 230, 180})); });
  log_.Messages.clear();
  SendMessageW(w, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, PointParam(corner));
  // Each of the three steps, the release included, asks for the limits first, then offers the
  // rectangle for correction, then changes the position.
  std::vector<UINT> expected = {WM_SYSCOMMAND, WM_ENTERSIZEMOVE};
  for (int step = 0; step < 3; ++step)
    expected.insert(expected.end(), {WM_GETMINMAXINFO, WM_SIZING, WM_WINDOWPOSCHANGING});
  expected.push_back(WM_EXITSIZEMOVE);
  EXPECT_EQ(log_.Messages, expected);
  TRect client;
  GetClientRect(w, client);
  EXPECT_EQ(client, (TRect{0, 0, 220 - 8, 160 - 26}));
  // The left edge stops at the smallest width with the right edge kept.
  log_.Snap = false;
  const TPoint left = Screen(w, {1, 80});
  ScriptMouse(w, WM_MOUSEMOVE, {left.X + 500, left.Y});
  ScriptMouse(w, WM_LBUTTONUP, {left.X + 500, left.Y});
  SendMessageW(w, WM_NCLBUTTONDOWN, HTLEFT, PointParam(left));
  // The right edge stays at 230 and the smallest width is 80, so the left edge stops at 150
  // however far the mouse goes.
  EXPECT_EQ(RectInParent(w), (TRect{150, 20, 230, 180}));
}

TEST_F(NonClientTest, CaptionButtonsMinimiseMaximiseRestoreAndClose) {
  const HWND a = Child(WS_OVERLAPPEDWINDOW, WS_EX_MDICHILD, {10, 20, 130, 100});
  const HWND b = Child(WS_OVERLAPPEDWINDOW, WS_EX_MDICHILD, {40, 50, 160, 130});
  TRect parent;
  GetClientRect(frame_, parent);
  // Presses at one window point and releases at another. Both are turned into screen points up
  // front, and the move and release are queued before the press that consumes them.
  auto click = [&](HWND w, LRESULT code, TPoint at, TPoint release) {
    const TPoint p = Screen(w, at);
    const TPoint r = Screen(w, release);
    ScriptMouse(w, WM_MOUSEMOVE, r);
    ScriptMouse(w, WM_LBUTTONUP, r);
    SendMessageW(w, WM_NCLBUTTONDOWN, static_cast<WPARAM>(code), PointParam(p));
  };
  // Released off the button: nothing happens.
  click(a, HTMAXBUTTON, {88, 12}, {60, 40});
  EXPECT_FALSE(IsZoomed(a));
  // Maximised, a child covers its parent's client area with its sizing frame just outside;
  // restored, it goes back.
  click(a, HTMAXBUTTON, {88, 12}, {88, 12});
  EXPECT_TRUE(IsZoomed(a));
  EXPECT_EQ(RectInParent(a), (TRect{-kSizeFrame, -kSizeFrame, parent.Right + kSizeFrame,
                                    parent.Bottom + kSizeFrame}));
  // The buttons keep their distance from the right edge: 32 pixels, as in 120 - 32 = 88 for the
  // window's normal width.
  const int32_t restoreX = parent.Width() + 2 * kSizeFrame - 32;
  click(a, HTMAXBUTTON, {restoreX, 12}, {restoreX, 12});
  EXPECT_FALSE(IsZoomed(a));
  EXPECT_EQ(RectInParent(a), (TRect{10, 20, 130, 100}));
  // Minimised children line up along the bottom of the parent, frame and caption high.
  click(a, HTMINBUTTON, {72, 12}, {72, 12});
  // The order decides the places: a was minimised first and takes the leftmost slot, b the next
  // one.
  SendMessageW(b, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(a));
  const int32_t h = 2 * kSizeFrame + kCaptionHeight;
  EXPECT_EQ(RectInParent(a), (TRect{0, parent.Bottom - h, kMinimizedWidth, parent.Bottom}));
  EXPECT_EQ(RectInParent(b), (TRect{kMinimizedWidth, parent.Bottom - h, 2 * kMinimizedWidth, parent.Bottom}));
  TRect client;
  GetClientRect(a, client);
  // The minimised height is used up by the frame and the caption, so nothing is left for the
  // client area.
  EXPECT_EQ(client.Height(), 0);
  // A double click on the caption restores; a maximised window minimised restores maximised.
  SendMessageW(a, WM_NCLBUTTONDBLCLK, HTCAPTION, PointParam(Screen(a, {40, 10})));
  EXPECT_FALSE(IsIconic(a));
  EXPECT_EQ(RectInParent(a), (TRect{10, 20, 130, 100}));
  SendMessageW(a, WM_NCLBUTTONDBLCLK, HTCAPTION, PointParam(Screen(a, {40, 10})));
  EXPECT_TRUE(IsZoomed(a));
  SendMessageW(a, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  SendMessageW(a, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(IsZoomed(a));
  // The first restore only undid the minimising. This second one leaves the maximised state and
  // must still find the original rectangle.
  SendMessageW(a, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(RectInParent(a), (TRect{10, 20, 130, 100}));
  // A top-level window maximises to the work area (the screen), its sizing frame outside.
  SendMessageW(frame_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  TRect screen;
  GetWindowRect(frame_, screen);
  // The expected screen is 1920 by 1080, overlapped by the sizing frame on all four sides.
  EXPECT_EQ(screen, (TRect{-kSizeFrame, -kSizeFrame, 1920 + kSizeFrame, 1080 + kSizeFrame}));
  // The close button closes.
  SendMessageW(b, WM_SYSCOMMAND, SC_RESTORE, 0);
  // b has its normal width of 120 again after the restore, so the close button is at 120 - 14 =
  // 106.
  click(b, HTCLOSE, {106, 12}, {106, 12});
  EXPECT_FALSE(IsWindow(b));
}

}  // namespace
}  // namespace qv::win::test
