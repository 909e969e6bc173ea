// A window without a sizing frame tells the window manager that it keeps its size (its
// minimum and maximum sizes are its size); when the program itself resizes it, the hints
// follow, or a window manager holds the window at its old size. Skipped without a display.
#include <gtest/gtest.h>

#include "platform/window/Window.h"
#include "platform/window/X11Backend.h"
#include "platform/x11/X11TestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qv::win {
namespace {

using namespace test;

// The minimum and maximum sizes of WM_NORMAL_HINTS as another client reads them.
struct TSizeLimits {
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};
TSizeLimits SizeLimitsOf(unsigned long window) {
  TSizeLimits limits;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return limits;
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(dpy, window, &hints, &supplied)) {
    if (hints.flags & PMinSize) limits.MinWidth = hints.min_width, limits.MinHeight = hints.min_height;
    if (hints.flags & PMaxSize) limits.MaxWidth = hints.max_width, limits.MaxHeight = hints.max_height;
  }
  XCloseDisplay(dpy);
  return limits;
}

TEST(X11SizeHints, AFixedSizeWindowResizedByTheProgramGivesItsNewSize) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TX11Backend* backend = InstallX11Backend("X11SizeHintsHost");
  ASSERT_NE(backend, nullptr);
  TX11Backend& x = *backend;
  const HWND dialog = CreateWindowExA(0, "X11SizeHintsHost", "fixed", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100,
                                      100, 300, 150, HWND(), 0, 0, nullptr);
  ASSERT_TRUE(WaitUntil(x, [&] { return x.XWindowOf(dialog.Value) != 0; }));
  PumpFor(x, 50);
  const unsigned long xw = x.XWindowOf(dialog.Value);
  TRect client;
  GetClientRect(dialog, client);
  const TSizeLimits before = SizeLimitsOf(xw);
  EXPECT_EQ(before.MaxHeight, client.Height());
  EXPECT_EQ(before.MinHeight, client.Height());

  const int32_t wanted = client.Height() + 80;
  TRect window;
  GetWindowRect(dialog, window);
  SetWindowPos(dialog, HWND(), window.Left, window.Top, window.Width(), window.Height() + 80,
               SWP_NOZORDER | SWP_NOACTIVATE);
  PumpFor(x, 50);
  GetClientRect(dialog, client);
  EXPECT_EQ(client.Height(), wanted) << "a window manager kept the old size";
  const TSizeLimits after = SizeLimitsOf(xw);
  EXPECT_EQ(after.MinHeight, client.Height());
  EXPECT_EQ(after.MaxHeight, client.Height());
  EXPECT_EQ(after.MaxWidth, client.Width());

  DestroyWindow(dialog);
  UnregisterClassA("X11SizeHintsHost", 0);
  InstallHeadlessBackend();
}

}  // namespace
}  // namespace qv::win
