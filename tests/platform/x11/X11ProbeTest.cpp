// The X11 backend against a real X server (Xvfb in CI, no window manager): a probe of a
// captioned form with painted content, a child window, a pop-up window and a pop-up menu is
// driven by xdotool, and its input and command messages must equal those of the same script
// injected into the headless backend; its client pixels read back from the server must equal
// the headless surface. Without a display (or without xdotool for the scripted cases) the
// tests skip.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/keyboard/Keyboard.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/PaintInternal.h"
#include "platform/window/Window.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/X11Backend.h"
#include "platform/x11/X11TestSupport.h"

extern char** environ;

namespace qv::win {
namespace {

using namespace test;

constexpr TRect kMainRect{100, 100, 420, 340};
constexpr TRect kPopupRect{600, 120, 760, 220};
constexpr UINT kMenuIds[3] = {101, 102, 103};

HWND gMain;  // the probe's form: a right click in it opens the pop-up menu

LRESULT PaintingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_RBUTTONUP && h == gMain) {
    const HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kMenuIds[0], u"&Cut");
    AppendMenuW(menu, MF_STRING, kMenuIds[1], u"C&opy");
    AppendMenuW(menu, MF_STRING, kMenuIds[2], u"&Paste");
    TPoint at{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
    ClientToScreen(h, at);
    TrackPopupMenuEx(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, at.X, at.Y, h, nullptr);
    DestroyMenu(menu);
    return 0;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, ps);
    TRect c;
    GetClientRect(h, c);
    // Four coloured bands and a diagonal of dots: any offset or channel swap shows.
    const uint32_t colors[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x40C0E0};
    // Fixed sizes: the client areas of the two backends differ by the frame.
    for (int i = 0; i < 4; ++i) {
      const TRect band{0, 40 * i, c.Right, 40 * (i + 1)};
      auto brush = gdi::CreateSolidBrush(colors[i] + static_cast<uint32_t>(GetDlgCtrlID(h)));
      gdi::FillRect(dc, &band, brush);
      gdi::DeleteObject(brush);
    }
    for (int32_t d = 0; d < 160; d += 7) gdi::SetPixel(dc, d, d, 0xFFFFFF);
    EndPaint(h, ps);
    return 0;
  }
  if (msg == WM_MOUSEACTIVATE && GetDlgCtrlID(h) == 0 && (GetWindowLongPtrW(h, GWL_STYLE) & WS_POPUP) &&
      !(GetWindowLongPtrW(h, GWL_STYLE) & WS_CAPTION)) {
    return MA_NOACTIVATE;  // the pop-up behaves as a menu
  }
  return DefWindowProcW(h, msg, wp, lp);
}

struct TProbe {
  HWND Main, Child, Popup;
};

TProbe MakeProbe() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc;
    wc.lpfnWndProc = PaintingProc;
    wc.style = CS_DBLCLKS;
    wc.lpszClassName = u"Probe";
    RegisterClassW(wc);
    wc.lpszClassName = u"ProbeChild";
    RegisterClassW(wc);
    wc.lpszClassName = u"ProbePopup";
    RegisterClassW(wc);
    registered = true;
  }
  TProbe p;
  p.Main = CreateWindowExW(0, u"Probe", u"Probe \u00C4", WS_OVERLAPPEDWINDOW, kMainRect.Left, kMainRect.Top,
                           kMainRect.Width(), kMainRect.Height(), HWND(), 0, 0, nullptr);
  p.Child = CreateWindowExW(0, u"ProbeChild", u"", WS_CHILD | WS_VISIBLE, 200, 20, 100, 60, p.Main, 7, 0, nullptr);
  p.Popup = CreateWindowExW(0, u"ProbePopup", u"", WS_POPUP | WS_BORDER, kPopupRect.Left, kPopupRect.Top,
                            kPopupRect.Width(), kPopupRect.Height(), p.Main, 0, 0, nullptr);
  ShowWindow(p.Main, SW_SHOWNORMAL);
  ShowWindow(p.Popup, SW_SHOWNA);
  gMain = p.Main;
  return p;
}

// The centre of the open pop-up menu's window: its middle item.
TPoint OpenMenuCentre() {
  HWND found;
  EnumThreadWindows(
      [](HWND wnd, LPARAM param) {
        char name[16] = {};
        GetClassNameA(wnd, name, sizeof name);
        if (std::string(name) == kMenuClassName && IsWindowVisible(wnd)) *reinterpret_cast<HWND*>(param) = wnd;
        return true;
      },
      reinterpret_cast<LPARAM>(&found));
  TRect r;
  if (found) GetWindowRect(found, r);
  return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// One step of the script in client coordinates of a window of the probe.
struct TStep {
  // Menu: a right click opens the pop-up menu, a click chooses its middle item.
  enum TKind { Move, Click, DoubleClick, Menu, WheelUp, WheelDown, Type, Escape } Kind;
  int Target = 0;  // 0 main, 1 child, 2 pop-up
  TPoint At{0, 0};
};

const std::vector<TStep>& Script() {
  static const std::vector<TStep> steps = {
      {TStep::Move, 0, {40, 50}},     {TStep::Click, 0, {40, 50}},    {TStep::DoubleClick, 0, {60, 70}},
      {TStep::WheelUp, 0, {60, 70}},  {TStep::WheelDown, 0, {60, 70}}, {TStep::Click, 1, {10, 10}},
      {TStep::Menu, 0, {30, 150}}, {TStep::Click, 2, {20, 30}},  {TStep::Type, 0, {0, 0}},
      {TStep::Escape, 0, {0, 0}},
  };
  return steps;
}

HWND TargetOf(const TProbe& p, int target) { return target == 0 ? p.Main : target == 1 ? p.Child : p.Popup; }

TPoint ScreenPoint(const TProbe& p, const TStep& s) {
  TPoint pt = s.At;
  ClientToScreen(TargetOf(p, s.Target), pt);
  return pt;
}

// The input and command messages of the probe's windows: consecutive moves to the same point
// once, the wheel's screen point left out (geometry differs between the backends).
std::vector<std::string> InputMessages(const std::vector<TTraceEntry>& trace) {
  std::vector<std::string> out;
  for (const TTraceEntry& e : trace) {
    if (e.ClassName.rfind("Probe", 0) != 0) continue;
    const bool mouse = e.Message >= WM_MOUSEFIRST && e.Message <= WM_MOUSELAST;
    const bool key = e.Message >= WM_KEYFIRST && e.Message <= WM_KEYLAST;
    if (!mouse && !key && e.Message != WM_COMMAND && e.Message != WM_SYSCOMMAND) continue;
    const LPARAM lp = e.Message == WM_MOUSEWHEEL ? 0 : e.LParam;
    const std::string line = e.ClassName + " " + std::to_string(e.Message) + " " + std::to_string(e.WParam) + " " +
                             std::to_string(lp);
    if (e.Message == WM_MOUSEMOVE && !out.empty() && out.back() == line) continue;
    out.push_back(line);
  }
  return out;
}

// The client pixels of a top-level window's surface (0x00RRGGBB, rows top-down).
std::vector<uint32_t> SurfaceClientPixels(HWND h) {
  auto w = detail::Find(h);
  if (!w || !w->Paint || !w->Paint->Bits) return {};
  TPoint origin{0, 0};
  ClientToScreen(h, origin);
  TRect rect;
  GetWindowRect(h, rect);
  TRect client;
  GetClientRect(h, client);
  const int32_t dx = origin.X - rect.Left, dy = origin.Y - rect.Top;
  std::vector<uint32_t> out;
  const auto* bits = reinterpret_cast<const uint32_t*>(w->Paint->Bits);
  for (int32_t y = 0; y < client.Height(); ++y)
    for (int32_t x = 0; x < client.Width(); ++x)
      out.push_back(bits[(y + dy) * w->Paint->SurfaceSize.cx + x + dx] & 0xFFFFFF);
  return out;
}

void Pump() {
  MSG m;
  while (PeekMessageW(m, HWND(), 0, 0, PM_REMOVE)) {
    TranslateMessage(m);
    DispatchMessageW(m);
  }
}

TEST(X11Probe, ScriptedInputAndPixelsMatchTheHeadlessRun) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";

  // The headless run.
  THeadlessBackend& headless = InstallHeadlessBackend({1280, 1024});
  std::vector<std::string> expected;
  // Where the menu's middle item lies from the point of the right click that opened it.
  TPoint menuOffset{0, 0};
  bool menuSeen = false;
  std::vector<uint32_t> expectedPixels;
  int32_t expectedWidth = 1;
  {
    const TProbe p = MakeProbe();
    UpdateWindow(p.Main);
    Pump();
    expectedPixels = SurfaceClientPixels(p.Main);
    TRect c;
    GetClientRect(p.Main, c);
    expectedWidth = c.Width();
    headless.Tracing = true;
    for (const TStep& s : Script()) {
      const TPoint pt = ScreenPoint(p, s);
      switch (s.Kind) {
        case TStep::Move: headless.InjectMouseMove(pt); break;
        case TStep::Click: headless.Click(pt); break;
        case TStep::Menu:
          // The menu loop waits for the choice: it comes as a scripted step.
          headless.Script([&, pt] {
            const TPoint centre = OpenMenuCentre();
            menuSeen = centre.X != 0;
            menuOffset = {centre.X - pt.X, centre.Y - pt.Y};
            headless.Click(centre);
          });
          headless.Click(pt, VK_RBUTTON);
          break;
        case TStep::DoubleClick:
          headless.Click(pt);
          headless.Advance(80);
          headless.InjectMouseButton(VK_LBUTTON, true);
          headless.InjectMouseButton(VK_LBUTTON, false);
          break;
        case TStep::WheelUp: headless.InjectWheel(WHEEL_DELTA); break;
        case TStep::WheelDown: headless.InjectWheel(-WHEEL_DELTA); break;
        case TStep::Type:
          // "a", then Shift with the key xdotool binds to Adiaeresis for the moment (the
          // key table has no virtual key for it: its text comes alone).
          headless.PressKey('A');
          headless.InjectKey(VK_LSHIFT, true);
          InputText(u"\u00C4");
          headless.InjectKey(VK_LSHIFT, false);
          break;
        case TStep::Escape: headless.PressKey(VK_ESCAPE); break;
      }
      Pump();
    }
    expected = InputMessages(headless.Trace);
    DestroyWindow(p.Main);
  }
  ASSERT_TRUE(menuSeen) << "the right click opened no menu";
  ASSERT_NE(std::find(expected.begin(), expected.end(),
                      "Probe " + std::to_string(WM_COMMAND) + " " + std::to_string(kMenuIds[1]) + " 0"),
            expected.end())
      << "the trace holds the menu's choice";

  // The same under X.
  auto made = MakeX11Backend(nullptr);
  ASSERT_NE(made, nullptr);
  TX11Backend& x = *made;
  SetWindowBackend(std::move(made));
  const TProbe p = MakeProbe();
  UpdateWindow(p.Main);
  Pump();
  ASSERT_TRUE(WaitUntil(x, [&] { return x.XWindowOf(p.Main.Value) != 0; }));
  // Let the server map the windows and ask for the first paint again.
  PumpFor(x, 300);
  x.Tracing = true;
  std::vector<std::string> args = {"xdotool"};
  for (const TStep& s : Script()) {
    const TPoint pt = ScreenPoint(p, s);
    const std::string X = std::to_string(pt.X), Y = std::to_string(pt.Y);
    switch (s.Kind) {
      case TStep::Move: args.insert(args.end(), {"mousemove", X, Y}); break;
      case TStep::Click: args.insert(args.end(), {"mousemove", X, Y, "click", "1"}); break;
      case TStep::Menu:
        args.insert(args.end(), {"mousemove", X, Y, "click", "3", "sleep", "0.3", "mousemove",
                                 std::to_string(pt.X + menuOffset.X), std::to_string(pt.Y + menuOffset.Y), "sleep",
                                 "0.1", "click", "1"});
        break;
      case TStep::DoubleClick:
        args.insert(args.end(), {"mousemove", X, Y, "click", "--repeat", "2", "--delay", "80", "1"});
        break;
      case TStep::WheelUp: args.insert(args.end(), {"click", "4"}); break;
      case TStep::WheelDown: args.insert(args.end(), {"click", "5"}); break;
      // A bound key types its first level as lower case: the capital needs Shift.
      case TStep::Type:
        args.insert(args.end(), {"key", "a", "keydown", "shift", "key", "Adiaeresis", "keyup", "shift"});
        break;
      case TStep::Escape: args.insert(args.end(), {"key", "Escape"}); break;
    }
    args.insert(args.end(), {"sleep", "0.1"});
  }
  ASSERT_EQ(RunWhilePumping(x, args), 0);
  PumpFor(x, 400);
  x.Tracing = false;
  const std::vector<std::string> got = InputMessages(x.Trace);
  EXPECT_EQ(got, expected);
  for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
    if (i >= got.size() || i >= expected.size() || got[i] != expected[i]) {
      ADD_FAILURE() << "first difference at " << i << ": " << (i < got.size() ? got[i] : "(none)") << " against "
                    << (i < expected.size() ? expected[i] : "(none)");
      break;
    }
  }

  // The client pixels as the server holds them, over the area both client areas share.
  TRect client;
  GetClientRect(p.Main, client);
  const std::vector<uint32_t> shown = XWindowPixels(x.XWindowOf(p.Main.Value), client.Width(), client.Height());
  ASSERT_EQ(shown.size(), static_cast<size_t>(client.Width() * client.Height()));
  ASSERT_EQ(expectedPixels.size() % static_cast<size_t>(expectedWidth), 0u);
  const int32_t expectedHeight = static_cast<int32_t>(expectedPixels.size()) / expectedWidth;
  size_t differing = 0, compared = 0;
  for (int32_t y = 0; y < std::min(client.Height(), expectedHeight); ++y) {
    for (int32_t xx = 0; xx < std::min(client.Width(), expectedWidth); ++xx) {
      ++compared;
      differing += shown[static_cast<size_t>(y * client.Width() + xx)] !=
                   expectedPixels[static_cast<size_t>(y * expectedWidth + xx)];
    }
  }
  EXPECT_GT(compared, 40000u);
  EXPECT_EQ(differing, 0u);
  DestroyWindow(p.Main);
  InstallHeadlessBackend();
}

// A drag broken off mid-way: the window holding the capture (and the Escape hot key of the
// drag) is destroyed; no pointer or key grab may remain for the rest of the desktop.
TEST(X11Probe, DestroyedCaptureLeavesNoGrab) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  auto made = MakeX11Backend(nullptr);
  ASSERT_NE(made, nullptr);
  TX11Backend& x = *made;
  SetWindowBackend(std::move(made));
  const TProbe p = MakeProbe();
  Pump();
  ASSERT_TRUE(WaitUntil(x, [&] { return x.XWindowOf(p.Main.Value) != 0; }));
  PumpFor(x, 200);
  SetCapture(p.Child);
  ASSERT_TRUE(RegisterHotKey(p.Child, 1, 0, VK_ESCAPE));
  x.Sync();
  EXPECT_FALSE(PointerGrabFree()) << "the capture grabs the pointer";
  EXPECT_FALSE(KeyGrabFree("Escape")) << "the hot key grabs Escape";
  DestroyWindow(p.Main);
  x.Sync();
  EXPECT_TRUE(PointerGrabFree());
  EXPECT_TRUE(KeyGrabFree("Escape"));
  InstallHeadlessBackend();
}

TEST(X11Probe, CapsLockSwitchedByTheProgramReachesTheDisplay) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  auto made = MakeX11Backend(nullptr);
  ASSERT_NE(made, nullptr);
  TX11Backend& x = *made;
  SetWindowBackend(std::move(made));
  SetCapsLockState(true);
  x.Sync();
  EXPECT_TRUE(DisplayCapsLocked());
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  SetCapsLockState(false);
  x.Sync();
  EXPECT_FALSE(DisplayCapsLocked());
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  InstallHeadlessBackend();
}

// The user's layout switch (another client locks the display's keyboard group, as the switch
// key does) makes that layout current and the focus window hears of it; a layout the program
// makes current itself moves the display's group and is not reported back.
TEST(X11Probe, TheDisplaysLayoutSwitchIsFollowedAndReported) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  if (!HaveTool("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed";
  auto made = MakeX11Backend(nullptr);
  ASSERT_NE(made, nullptr);
  TX11Backend& x = *made;
  SetWindowBackend(std::move(made));
  // The display keeps its keymap for the later tests: the one layout again, and the headless
  // backend, however this test ends.
  struct TRestore {
    TX11Backend& X;
    ~TRestore() {
      RunWhilePumping(X, {"setxkbmap", "-layout", "us"});
      InstallHeadlessBackend();
    }
  } restore{x};
  ASSERT_EQ(RunWhilePumping(x, {"setxkbmap", "-layout", "us,de"}), 0);
  const std::vector<HKL> layouts = GetKeyboardLayoutList();
  ASSERT_EQ(layouts.size(), 2u);
  ASSERT_EQ(DisplayKeyboardGroup(), 0);

  static std::vector<LPARAM> notices;
  notices.clear();
  WNDCLASSW wc;
  wc.lpszClassName = u"LayoutProbe";
  wc.lpfnWndProc = static_cast<TWndProcFn>([](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_INPUTLANGCHANGEREQUEST) notices.push_back(lp);
    return DefWindowProcW(h, msg, wp, lp);
  });
  RegisterClassW(wc);
  const HWND w = CreateWindowExW(0, u"LayoutProbe", u"Layouts", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                 HWND(), 0, 0, nullptr);
  ASSERT_TRUE(w);
  ASSERT_TRUE(WaitUntil(x, [&] { return x.XWindowOf(w.Value) != 0; }));
  SetFocus(w);

  ASSERT_TRUE(LockDisplayKeyboardGroup(1));
  ASSERT_TRUE(WaitUntil(x, [&] { return !notices.empty(); }));
  EXPECT_EQ(notices, std::vector<LPARAM>{static_cast<LPARAM>(layouts[1])});
  EXPECT_EQ(GetKeyboardLayout(), layouts[1]);
  EXPECT_EQ(GetKeyboardLayout() & 0xFFFF, 0x0407u);

  ActivateKeyboardLayout(layouts[0]);
  ASSERT_TRUE(WaitUntil(x, [&] { return DisplayKeyboardGroup() == 0; }));
  PumpFor(x, 200);
  EXPECT_EQ(notices.size(), 1u) << "the program's own switch is not reported back";
  EXPECT_EQ(GetKeyboardLayout(), layouts[0]);
  DestroyWindow(w);
  UnregisterClassW(u"LayoutProbe", 0);
}

// Alt goes down in the program, and its release goes to another client that holds the keyboard
// meanwhile (a window manager closing the window on Alt+F4 does). Once the keyboard is back, Alt
// is up: Escape comes as a plain key, not as Alt+Escape, which no dialog would take for Cancel.
TEST(X11Probe, AModifierReleasedWhileAnotherClientHeldTheKeyboardIsUp) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  auto made = MakeX11Backend(nullptr);
  ASSERT_NE(made, nullptr);
  TX11Backend& x = *made;
  SetWindowBackend(std::move(made));
  const TProbe p = MakeProbe();
  ASSERT_TRUE(WaitUntil(x, [&] { return x.XWindowOf(p.Main.Value) != 0; }));
  PumpFor(x, 300);
  SetFocus(p.Main);
  ASSERT_EQ(RunWhilePumping(x, {"xdotool", "keydown", "alt"}), 0);
  ASSERT_TRUE(WaitUntil(x, [] { return GetAsyncKeyState(VK_MENU) != 0; }));
  {
    TKeyboardHeldElsewhere elsewhere;
    ASSERT_TRUE(elsewhere.Held());
    ASSERT_EQ(RunWhilePumping(x, {"xdotool", "keyup", "alt"}), 0);
    PumpFor(x, 100);
  }
  x.Trace.clear();
  x.Tracing = true;
  ASSERT_EQ(RunWhilePumping(x, {"xdotool", "key", "Escape"}), 0);
  PumpFor(x, 300);
  x.Tracing = false;
  EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
  EXPECT_EQ(GetKeyState(VK_MENU) & 0x8000, 0);
  const std::vector<std::string> got = InputMessages(x.Trace);
  const std::string down = "Probe " + std::to_string(WM_KEYDOWN) + " " + std::to_string(VK_ESCAPE) + " ";
  EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const std::string& m) { return m.rfind(down, 0) == 0; }))
      << "no plain Escape among " << got.size() << " key messages";
  for (const std::string& m : got) EXPECT_NE(m.rfind("Probe " + std::to_string(WM_SYSKEYDOWN) + " ", 0), 0u) << m;
  DestroyWindow(p.Main);
  InstallHeadlessBackend();
}

// Without a window manager nothing iconifies a window or brings it back: a minimised window
// stays on the screen, so it is restored again, painting and taking input, rather than left
// there for good as a window its program takes for minimised.
TEST(X11Probe, AnIconifyNoWindowManagerCarriesOutIsUndone) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  if (WindowManagerRunning()) GTEST_SKIP() << "a window manager iconifies the window";
  auto made = MakeX11Backend(nullptr);
  ASSERT_NE(made, nullptr);
  TX11Backend& x = *made;
  SetWindowBackend(std::move(made));
  const TProbe p = MakeProbe();
  ASSERT_TRUE(WaitUntil(x, [&] { return x.XWindowOf(p.Main.Value) != 0; }));
  PumpFor(x, 300);
  ShowWindow(p.Main, SW_MINIMIZE);
  Pump();
  EXPECT_TRUE(IsIconic(p.Main));
  bool restored = false;
  for (int i = 0; i < 50 && !restored; ++i) {
    PumpFor(x, 100);
    restored = !IsIconic(p.Main);
  }
  EXPECT_TRUE(restored) << "still taken for minimised 5 s later";
  EXPECT_TRUE(XWindowViewable(x.XWindowOf(p.Main.Value)));
  DestroyWindow(p.Main);
  InstallHeadlessBackend();
}

TEST(X11Probe, HotKeyGrabFollowsRegistration) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  auto made = MakeX11Backend(nullptr);
  ASSERT_NE(made, nullptr);
  TX11Backend& x = *made;
  SetWindowBackend(std::move(made));
  ASSERT_TRUE(RegisterHotKey(HWND(), 5, MOD_CONTROL | MOD_ALT, 'K'));
  x.Sync();
  EXPECT_FALSE(KeyGrabFree("k", ControlModifier() | AltModifier()));
  EXPECT_TRUE(UnregisterHotKey(HWND(), 5));
  x.Sync();
  EXPECT_TRUE(KeyGrabFree("k", ControlModifier() | AltModifier()));
  InstallHeadlessBackend();
}

}  // namespace
}  // namespace qv::win
