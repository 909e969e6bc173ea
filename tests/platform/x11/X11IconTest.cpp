// A window's icons as other X clients see them: _NET_WM_ICON holds the small then the big
// picture (width, height, ARGB cardinals), set when WM_SETICON changes them and when the X
// window is made for a window that got its icons before it was shown. Skipped without a display.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/Draw.h"
#include "platform/window/Window.h"
#include "platform/window/X11Backend.h"
#include "platform/x11/X11TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qv::win {
namespace {

using namespace test;

// _NET_WM_ICON of an X window as another client reads it (empty when there is none).
std::vector<unsigned long> NetWmIconOf(unsigned long window) {
  std::vector<unsigned long> out;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return out;
  ::Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1 << 16, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32) {
    // Xlib hands 32-bit items over as longs, sign-extended: the wire value is the low half.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) out.push_back(items[i] & 0xFFFFFFFFul);
  }
  if (data) XFree(data);
  XCloseDisplay(dpy);
  return out;
}

TEST(X11Icons, WindowIconsArePublishedAsNetWmIcon) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TX11Backend* backend = InstallX11Backend("X11IconHost");
  ASSERT_NE(backend, nullptr);
  TX11Backend& x = *backend;
  const uint32_t pixels[] = {0xFFFF0000, 0x8000FF00, 0x00000000, 0xFF0000FF};
  const HICON icon = CreateIconFromPixels(2, 2, pixels);
  ASSERT_NE(icon, 0u);

  // Shown first, then given a big icon.
  const HWND shown = CreateWindowExA(0, "X11IconHost", "icons", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 200, 150,
                                     HWND(), 0, 0, nullptr);
  ASSERT_TRUE(WaitUntil(x, [&] { return x.XWindowOf(shown.Value) != 0; }));
  const unsigned long shownX = x.XWindowOf(shown.Value);
  EXPECT_TRUE(NetWmIconOf(shownX).empty());
  SendMessageA(shown, WM_SETICON, ICON_BIG, icon);
  PumpFor(x, 50);
  EXPECT_EQ(NetWmIconOf(shownX), (std::vector<unsigned long>{2, 2, 0xFFFF0000, 0x8000FF00, 0, 0xFF0000FF}));
  // A system icon as the small one comes first, at 16 x 16; clearing both removes the property.
  SendMessageA(shown, WM_SETICON, ICON_SMALL, LoadIconA(0, MakeIntResourceA(IDI_APPLICATION)));
  PumpFor(x, 50);
  const std::vector<unsigned long> both = NetWmIconOf(shownX);
  ASSERT_EQ(both.size(), 2u + 256u + 6u);
  EXPECT_EQ(both[0], 16u);
  EXPECT_EQ(both[1], 16u);
  EXPECT_EQ(both[2], 0u) << "a transparent corner";
  EXPECT_EQ(both[2 + 256], 2u);
  SendMessageA(shown, WM_SETICON, ICON_SMALL, 0);
  SendMessageA(shown, WM_SETICON, ICON_BIG, 0);
  PumpFor(x, 50);
  EXPECT_TRUE(NetWmIconOf(shownX).empty());

  // Given its icon while hidden: published when its X window is made.
  const HWND later = CreateWindowExA(0, "X11IconHost", "later", WS_OVERLAPPEDWINDOW, 400, 100, 200, 150, HWND(), 0, 0,
                                     nullptr);
  SendMessageA(later, WM_SETICON, ICON_SMALL, icon);
  ShowWindow(later, SW_SHOWNORMAL);
  ASSERT_TRUE(WaitUntil(x, [&] { return x.XWindowOf(later.Value) != 0; }));
  PumpFor(x, 50);
  EXPECT_EQ(NetWmIconOf(x.XWindowOf(later.Value)),
            (std::vector<unsigned long>{2, 2, 0xFFFF0000, 0x8000FF00, 0, 0xFF0000FF}));

  DestroyWindow(shown);
  DestroyWindow(later);
  DestroyIcon(icon);
  UnregisterClassA("X11IconHost", 0);
  InstallHeadlessBackend();
}

}  // namespace
}  // namespace qv::win
