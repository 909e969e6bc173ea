// Which window a managed window stays above, as the window manager reads WM_TRANSIENT_FOR:
// its owner's X window; for a window owned by a window without one (the hidden application
// window owns every form and box) the window that a modal run disabled under it; none for a
// modeless window of that owner. Skipped without a display.
#include <gtest/gtest.h>

#include "platform/window/Window.h"
#include "platform/window/X11Backend.h"
#include "platform/x11/X11TestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qv::win {
namespace {

using namespace test;

// WM_TRANSIENT_FOR of an X window as another client reads it (None when unset).
unsigned long TransientForOf(unsigned long window) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return None;
  ::Window over = None;
  if (!XGetTransientForHint(dpy, window, &over)) over = None;
  XCloseDisplay(dpy);
  return over;
}

TEST(X11Transient, DialogsOfTheHiddenApplicationWindowStayAboveTheWindowTheyAreModalTo) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TX11Backend* backend = InstallX11Backend("X11TransientHost");
  ASSERT_NE(backend, nullptr);
  TX11Backend& x = *backend;
  // The hidden application window (no X window) and the main window it owns.
  const HWND app = CreateWindowExA(0, "X11TransientHost", "app", WS_POPUP, 0, 0, 0, 0, HWND(), 0, 0, nullptr);
  const HWND main = CreateWindowExA(0, "X11TransientHost", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500,
                                    400, app, 0, 0, nullptr);
  ASSERT_TRUE(WaitUntil(x, [&] { return x.XWindowOf(main.Value) != 0; }));
  SetActiveWindow(main);
  PumpFor(x, 50);
  const unsigned long mainX = x.XWindowOf(main.Value);
  EXPECT_EQ(TransientForOf(mainX), static_cast<unsigned long>(None)) << "the first window stays above none";
  const auto shown = [&](HWND owner, const char* caption) {
    const HWND h = CreateWindowExA(0, "X11TransientHost", caption, WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 200, 200,
                                   200, 100, owner, 0, 0, nullptr);
    EXPECT_TRUE(WaitUntil(x, [&] { return x.XWindowOf(h.Value) != 0; }));
    PumpFor(x, 50);
    return h;
  };
  // Modeless, owned by the hidden window: above none.
  const HWND modeless = shown(app, "modeless");
  EXPECT_EQ(TransientForOf(x.XWindowOf(modeless.Value)), static_cast<unsigned long>(None));
  // Owned by the main window: above it.
  const HWND owned = shown(main, "owned");
  EXPECT_EQ(TransientForOf(x.XWindowOf(owned.Value)), mainX);
  // A modal run disabled the main window: a box of the hidden window stays above it.
  EnableWindow(main, false);
  const HWND box = shown(app, "box");
  EXPECT_EQ(TransientForOf(x.XWindowOf(box.Value)), mainX);
  EnableWindow(main, true);

  for (HWND h : {box, owned, modeless, main, app}) DestroyWindow(h);
  UnregisterClassA("X11TransientHost", 0);
  InstallHeadlessBackend();
}

}  // namespace
}  // namespace qv::win
