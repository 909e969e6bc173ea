// The X11 backend under a window manager (scripts/x11-tests starts openbox and sets
// QV_X11_OPENBOX=1): captioned forms are framed, the application's minimising reaches every
// form and a form the window manager brings back restores the application, a window
// answering MA_NOACTIVATE never takes the focus, and an area another window uncovers shows our
// pixels again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/window/PaintInternal.h"
#include "platform/window/Window.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/X11Backend.h"
#include "platform/x11/X11TestSupport.h"

#include <X11/Xlib.h>

namespace qv::win {
namespace {

using namespace test;

bool HaveWindowManager() {
  const char* wm = std::getenv("QV_X11_OPENBOX");
  return HaveDisplay() && wm && std::string(wm) == "1";
}

LRESULT FormProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, ps);
    for (int i = 0; i < 5; ++i) {
      const TRect band{0, 30 * i, 400, 30 * (i + 1)};
      auto brush = gdi::CreateSolidBrush(0x203040u * static_cast<uint32_t>(i + 1));
      gdi::FillRect(dc, &band, brush);
      gdi::DeleteObject(brush);
    }
    EndPaint(h, ps);
    return 0;
  }
  if (msg == WM_MOUSEACTIVATE && GetDlgCtrlID(h) == 0 && GetPropW(h, u"NoActivate")) return MA_NOACTIVATE;
  if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_RESTORE && GetPropW(h, u"App")) {
    // The application's hidden window restores as the framework's does: it goes back off the
    // screen and its forms show again.
    SetActiveWindow(h);
    ShowWindow(h, SW_RESTORE);
    SetWindowPos(h, HWND(), 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

class X11Openbox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveWindowManager()) GTEST_SKIP() << "no window manager (QV_X11_OPENBOX=1 under openbox)";
    auto made = MakeX11Backend(nullptr);
    ASSERT_NE(made, nullptr);
    x_ = made.get();
    SetWindowBackend(std::move(made));
    WNDCLASSW wc;
    wc.lpfnWndProc = FormProc;
    wc.lpszClassName = u"ObForm";
    RegisterClassW(wc);
  }
  void TearDown() override {
    for (HWND h : windows_) DestroyWindow(h);
    UnregisterClassW(u"ObForm", 0);
    InstallHeadlessBackend();
  }
  HWND Form(uint32_t style, TRect r, HWND owner = HWND(), uint32_t exStyle = 0) {
    const HWND h = CreateWindowExW(exStyle, u"ObForm", u"Form", style, r.Left, r.Top, r.Width(), r.Height(), owner,
                                   0, 0, nullptr);
    windows_.push_back(h);
    return h;
  }
  static TRect Extents(HWND h) {
    TRect r, c;
    GetWindowRect(h, r);
    GetClientRect(h, c);
    TPoint o{0, 0};
    ClientToScreen(h, o);
    return {o.X - r.Left, o.Y - r.Top, r.Right - o.X - c.Width(), r.Bottom - o.Y - c.Height()};
  }
  TX11Backend* x_ = nullptr;
  std::vector<HWND> windows_;
};

// Another client's window lies over part of ours and goes (a pop-up of another program, a
// menu closed): the uncovered area is shown again from our window's surface.
void CoverAndUncover(TX11Backend& backend, TRect screenArea) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
  const ::Window cover = XCreateWindow(dpy, DefaultRootWindow(dpy), screenArea.Left, screenArea.Top,
                                       static_cast<unsigned>(screenArea.Width()),
                                       static_cast<unsigned>(screenArea.Height()), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(dpy, cover);
  XSync(dpy, False);
  PumpFor(backend, 200);
  XDestroyWindow(dpy, cover);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  PumpFor(backend, 300);
}

TEST_F(X11Openbox, CaptionedFormIsFramedAndKeepsItsPixels) {
  const HWND h = Form(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {200, 150, 600, 450});
  ASSERT_TRUE(WaitUntil(*x_, [&] { return Extents(h).Top > 0; })) << "no frame extents arrived";
  PumpFor(*x_, 300);
  TPoint corner{10, 10};
  ClientToScreen(h, corner);
  CoverAndUncover(*x_, {corner.X, corner.Y, corner.X + 150, corner.Y + 100});
  const TRect ext = Extents(h);
  EXPECT_GT(ext.Left + ext.Right + ext.Bottom, -1);
  EXPECT_GT(ext.Top, 0);
  TRect client;
  GetClientRect(h, client);
  auto w = detail::Find(h);
  ASSERT_TRUE(w && w->Paint && w->Paint->Bits);
  const std::vector<uint32_t> shown = XWindowPixels(x_->XWindowOf(h.Value), client.Width(), client.Height());
  ASSERT_EQ(shown.size(), static_cast<size_t>(client.Width() * client.Height()));
  const auto* bits = reinterpret_cast<const uint32_t*>(w->Paint->Bits);
  size_t differing = 0;
  for (int32_t y = 0; y < client.Height(); ++y)
    for (int32_t xx = 0; xx < client.Width(); ++xx)
      differing += (bits[(y + ext.Top) * w->Paint->SurfaceSize.cx + xx + ext.Left] & 0xFFFFFF) !=
                   shown[static_cast<size_t>(y * client.Width() + xx)];
  EXPECT_EQ(differing, 0u);
}

TEST_F(X11Openbox, NoActivateWindowLeavesTheFocus) {
  const HWND main = Form(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
  const HWND tool = Form(WS_CAPTION | WS_SYSMENU | WS_VISIBLE, {600, 100, 800, 250}, main, WS_EX_TOOLWINDOW);
  SetPropW(tool, u"NoActivate", 1);
  SetActiveWindow(main);
  ASSERT_TRUE(WaitUntil(*x_, [&] { return Extents(tool).Top > 0 && GetActiveWindow() == main; }));
  PumpFor(*x_, 300);
  TPoint p{20, 20};
  ClientToScreen(tool, p);
  ASSERT_EQ(RunWhilePumping(*x_, {"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"}), 0);
  PumpFor(*x_, 400);
  EXPECT_EQ(GetActiveWindow(), main);
}

TEST_F(X11Openbox, MinimisingTheApplicationHidesEveryFormAndTheWindowManagerRestoresIt) {
  const HWND app = Form(WS_POPUP | WS_VISIBLE, {0, 0, 0, 0});
  const HWND main = Form(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300}, app);
  const HWND second = Form(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {500, 100, 800, 300}, app);
  ASSERT_TRUE(WaitUntil(*x_, [&] { return Extents(main).Top > 0 && Extents(second).Top > 0; }));
  SetPropW(app, u"App", 1);
  SetActiveWindow(app);
  ShowWindow(app, SW_MINIMIZE);
  PumpFor(*x_, 400);
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_FALSE(IsWindowVisible(second));
  EXPECT_EQ(x_->XWindowOf(app.Value), 0u) << "the hidden window has no X window, minimised or not";

  // The window manager brings the main form back (as a task bar would: _NET_ACTIVE_WINDOW):
  // the application is restored, every form with it.
  x_->Tracing = true;
  ASSERT_EQ(RunWhilePumping(*x_, {"xdotool", "windowactivate", std::to_string(x_->XWindowOf(main.Value))}), 0);
  EXPECT_TRUE(WaitUntil(*x_, [&] { return IsWindowVisible(main) && IsWindowVisible(second); }));
  PumpFor(*x_, 300);
  x_->Tracing = false;
  size_t restores = 0;
  for (const TTraceEntry& e : x_->Trace)
    restores += e.Window == app.Value && e.Message == WM_SYSCOMMAND && (e.WParam & 0xFFF0) == SC_RESTORE;
  EXPECT_EQ(restores, 1u);
  EXPECT_FALSE(IsIconic(app));
  EXPECT_FALSE(IsIconic(main));
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_TRUE(IsWindowVisible(second));
  // The window manager maps both again.
  EXPECT_TRUE(WaitUntil(*x_, [&] {
    return XWindowViewable(x_->XWindowOf(main.Value)) && XWindowViewable(x_->XWindowOf(second.Value));
  }));
}

// A framed window hidden and shown again, three times over (the find window around each search
// of all occurrences, with a message box of the same frame shown meanwhile): the window manager
// lets it go while it is hidden, and it comes back with its size, its client area and its
// place, framed as before.
TEST_F(X11Openbox, AWindowHiddenAndShownAgainKeepsItsSizeAndPlace) {
  const HWND h = Form(WS_CAPTION | WS_SYSMENU | WS_VISIBLE, {300, 200, 795, 370}, HWND(), WS_EX_DLGMODALFRAME);
  ASSERT_TRUE(WaitUntil(*x_, [&] { return Extents(h).Top > 0; })) << "no frame extents arrived";
  PumpFor(*x_, 300);
  TRect before, clientBefore;
  GetWindowRect(h, before);
  GetClientRect(h, clientBefore);
  const TRect framed = Extents(h);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ShowWindow(h, SW_HIDE);
    PumpFor(*x_, 400);
    const HWND box = CreateWindowExW(WS_EX_DLGMODALFRAME, u"ObForm", u"Box", WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                     500, 400, 300, 120, HWND(), 0, 0, nullptr);
    ASSERT_TRUE(WaitUntil(*x_, [&] { return XWindowViewable(x_->XWindowOf(box.Value)); }));
    PumpFor(*x_, 300);
    DestroyWindow(box);
    ShowWindow(h, SW_SHOW);
    ASSERT_TRUE(WaitUntil(*x_, [&] { return XWindowViewable(x_->XWindowOf(h.Value)); }));
    PumpFor(*x_, 400);
    TRect after, clientAfter;
    GetWindowRect(h, after);
    GetClientRect(h, clientAfter);
    EXPECT_EQ(after, before);
    EXPECT_EQ(clientAfter, clientBefore);
    EXPECT_EQ(Extents(h), framed);
  }
}

// The frame of a managed window: its ancestor that is a child of the root.
::Window TopLevelFrameOf(Display* dpy, ::Window window) {
  for (;;) {
    ::Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, window, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    if (parent == root || parent == None) return window;
    window = parent;
  }
}

// Position of a window's frame in the root's stacking order (bottom first), -1 when absent.
int StackingIndexOf(::Window window) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return -1;
  const ::Window frame = TopLevelFrameOf(dpy, window);
  ::Window root = None, parent = None, *children = nullptr;
  unsigned int count = 0;
  int index = -1;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
    for (unsigned int i = 0; i < count; ++i)
      if (children[i] == frame) index = static_cast<int>(i);
  if (children) XFree(children);
  XCloseDisplay(dpy);
  return index;
}

// A stay-on-top form that is not modal (the Customize Toolbars window over the maximised main
// window) stays above the main window when the user activates the main window.
TEST_F(X11Openbox, StayOnTopFormStaysAboveTheActivatedMainWindow) {
  const HWND app = Form(WS_POPUP, {0, 0, 0, 0});
  const HWND main = Form(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | WS_VISIBLE, {0, 0, 900, 700}, app);
  // As the form does it: made, put on top, then shown.
  const HWND tool = Form(WS_CAPTION | WS_SYSMENU, {150, 300, 770, 800}, app);
  SetWindowPos(tool, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(tool, SW_SHOW);
  ASSERT_TRUE(WaitUntil(*x_, [&] { return Extents(main).Top > 0 && Extents(tool).Top > 0; }));
  const unsigned long mainX = x_->XWindowOf(main.Value), toolX = x_->XWindowOf(tool.Value);
  ASSERT_NE(mainX, 0u);
  ASSERT_NE(toolX, 0u);
  // The user clicks the main window and the window manager raises it.
  ASSERT_EQ(RunWhilePumping(*x_, {"xdotool", "windowactivate", std::to_string(mainX)}), 0);
  PumpFor(*x_, 300);
  TPoint p{400, 100};
  ClientToScreen(main, p);
  ASSERT_EQ(RunWhilePumping(*x_, {"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"}), 0);
  ASSERT_EQ(RunWhilePumping(*x_, {"xdotool", "windowraise", std::to_string(mainX)}), 0);
  PumpFor(*x_, 400);
  const int mainIndex = StackingIndexOf(mainX), toolIndex = StackingIndexOf(toolX);
  ASSERT_GE(mainIndex, 0);
  EXPECT_GT(toolIndex, mainIndex) << "the stay-on-top form went below the main window";
}

}  // namespace
}  // namespace qv::win
