// The desktop's icon theme as the X11 backend reads it: the XSETTINGS "Net/IconThemeName" of
// the settings manager that owns the screen's _XSETTINGS_S selection, nothing without one.
// Skipped without a display or when a real settings manager runs there.
#include <gtest/gtest.h>

#include <string>

#include "platform/desktop/IconTheme.h"
#include "platform/window/Window.h"
#include "platform/window/X11Backend.h"
#include "platform/x11/X11TestSupport.h"

#include <X11/Xlib.h>

namespace qv::win {
namespace {

using namespace test;

// An XSETTINGS block (least significant byte first) with one string setting.
std::string SettingsBlock(const std::string& name, const std::string& value) {
  const auto le16 = [](size_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; };
  const auto le32 = [&](size_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
  const auto padded = [](std::string s) { return s + std::string((4 - s.size() % 4) % 4, '\0'); };
  return std::string(4, '\0') + le32(1) + le32(1) + std::string{1, 0} + le16(name.size()) + padded(name) + le32(0) +
         le32(value.size()) + padded(value);
}

TEST(X11Settings, TheIconThemeComesFromTheSettingsManager) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  const std::string selectionName = "_XSETTINGS_S" + std::to_string(DefaultScreen(dpy));
  const ::Atom selection = XInternAtom(dpy, selectionName.c_str(), False);
  if (XGetSelectionOwner(dpy, selection) != None) {
    XCloseDisplay(dpy);
    GTEST_SKIP() << "a settings manager runs on this display";
  }
  auto made = MakeX11Backend(nullptr);
  ASSERT_TRUE(made);
  SetWindowBackend(std::move(made));
  EXPECT_EQ(desktop::DesktopIconThemeName(), "");

  const ::Atom settings = XInternAtom(dpy, "_XSETTINGS_SETTINGS", False);
  const Window owner = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  const std::string block = SettingsBlock("Net/IconThemeName", "Tango");
  XChangeProperty(dpy, owner, settings, settings, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(block.data()), static_cast<int>(block.size()));
  XSetSelectionOwner(dpy, selection, owner, CurrentTime);
  XSync(dpy, False);
  EXPECT_EQ(desktop::DesktopIconThemeName(), "Tango");

  XDestroyWindow(dpy, owner);
  XCloseDisplay(dpy);
  InstallHeadlessBackend();
  EXPECT_EQ(desktop::DesktopIconThemeName(), "");  // the source went with the backend
}

}  // namespace
}  // namespace qv::win
