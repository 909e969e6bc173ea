// The system menu from a right click on the caption, and a disabled Close refusing the close
// commands.
#include <string>
#include <vector>

#include "platform/window/DrawTestSupport.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

LPARAM ScreenParam(TPoint p) {
  return static_cast<LPARAM>((static_cast<uint32_t>(p.X) & 0xFFFF) |
                             ((static_cast<uint32_t>(p.Y) & 0xFFFF) << 16));
}

class SystemMenuTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    self_ = this;
    Register("SysMenuOwner", &Proc, 0, 0, true);
  }
  void TearDown() override {
    WindowTest::TearDown();
    self_ = nullptr;
  }

  void Pump() {
    MSG m;
    while (PeekMessageW(m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(m);
      DispatchMessageW(m);
    }
  }
  std::vector<TMsg> Of(UINT msg) const {
    std::vector<TMsg> out;
    for (const TMsg& m : Log)
      if (m.Msg == msg) out.push_back(m);
    return out;
  }

  std::vector<TMsg> Log;

 private:
  static LRESULT Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (SystemMenuTest* self = self_) {
      switch (msg) {
        case WM_CONTEXTMENU:
        case WM_INITMENUPOPUP:
        case WM_SYSCOMMAND:
        case WM_CLOSE: self->Log.push_back({msg, wp, lp}); break;
        default: break;
      }
    }
    return DefWindowProcW(wnd, msg, wp, lp);
  }

  static inline SystemMenuTest* self_ = nullptr;
};

// Window {100, 100, 500, 400}: its caption's rows lie below the 4-pixel sizing frame.
constexpr TPoint kCaption{300, 110};

// A right click on the caption or the system-menu icon opens the system menu at the click, with
// the states refreshed as for Alt+Space; a key chooses, and the choice comes back as
// WM_SYSCOMMAND. Elsewhere, or without a system menu, nothing opens. (The caption of a
// top-level window is the backend's, icon and all; a captioned child shows ours, icon included.)
TEST_F(SystemMenuTest, RightClickOnTheCaptionOpensTheSystemMenuThere) {
  TFakeTextScope text;
  constexpr uint32_t kChildStyle = WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
  struct TCase {
    bool Child;
    uint32_t Style;
    TPoint At;  // window coordinates of the window clicked
    LRESULT Hit;
    bool Opens;
  } cases[] = {
      {false, WS_OVERLAPPEDWINDOW, {200, 10}, HTCAPTION, true},
      {false, WS_OVERLAPPEDWINDOW, {200, 150}, HTCLIENT, false},
      {false, WS_CAPTION | WS_THICKFRAME, {200, 10}, HTCAPTION, false},
      {true, kChildStyle, {10, 10}, HTSYSMENU, true},
      {true, kChildStyle, {80, 10}, HTCAPTION, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Child << " " << c.At.X);
    const HWND top = Create("SysMenuOwner", (c.Child ? WS_OVERLAPPEDWINDOW : c.Style) | WS_VISIBLE, HWND(),
                            {100, 100, 500, 400});
    const HWND w = c.Child ? Create("SysMenuOwner", c.Style | WS_VISIBLE, top, {10, 10, 200, 150}) : top;
    TRect r;
    GetWindowRect(w, r);
    const TPoint at{r.Left + c.At.X, r.Top + c.At.Y};
    ASSERT_EQ(SendMessageW(w, WM_NCHITTEST, 0, ScreenParam(at)), c.Hit);
    Pump();
    Log.clear();
    // Where a menu opens, a key chooses Minimize ("Mi&nimize"); a menu opened where none
    // should would wait for input that never comes, which fails the test.
    if (c.Opens) Backend().Script([this] { Backend().PressKey('N'); });
    Backend().Click(at, VK_RBUTTON);
    Pump();
    if (c.Opens) {
      ASSERT_EQ(Of(WM_CONTEXTMENU).size(), 1u);
      EXPECT_EQ(Of(WM_CONTEXTMENU)[0].W, static_cast<WPARAM>(w.Value));
      EXPECT_EQ(Of(WM_CONTEXTMENU)[0].L, ScreenParam(at));
      ASSERT_EQ(Of(WM_INITMENUPOPUP).size(), 1u);
      EXPECT_EQ(Of(WM_INITMENUPOPUP)[0].W, GetSystemMenu(w, false).Value);
      EXPECT_EQ((static_cast<uintptr_t>(Of(WM_INITMENUPOPUP)[0].L) >> 16) & 0xFFFF, 1u);
      EXPECT_EQ(Of(WM_SYSCOMMAND), (std::vector<TMsg>{{WM_SYSCOMMAND, SC_MINIMIZE, 0}}));
      EXPECT_TRUE(IsIconic(w));
    } else {
      EXPECT_TRUE(Of(WM_INITMENUPOPUP).empty());
      EXPECT_TRUE(Of(WM_SYSCOMMAND).empty());
    }
    EXPECT_FALSE(InMenuLoop());
    DestroyWindow(top);
  }
}

// The mouse chooses too (the right button's release included), and the command carries the
// point; states are those of the window when the menu opens.
TEST_F(SystemMenuTest, TheRightButtonChoosesFromTheCaptionsMenu) {
  TFakeTextScope text;
  // No minimise box: Minimize is grayed, whatever the menu said before.
  const HWND w = Create("SysMenuOwner", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_VISIBLE,
                        HWND(), {100, 100, 500, 400});
  const HMENU sys = GetSystemMenu(w, false);
  EnableMenuItem(sys, static_cast<UINT>(SC_MINIMIZE), MF_BYCOMMAND | MF_ENABLED);
  Pump();
  Log.clear();
  // Items from the top (plain items 18 high below a 3-pixel border): Restore, Move, Size,
  // Minimize, Maximize.
  const TPoint maximize{kCaption.X + 10, kCaption.Y + 3 + 4 * 18 + 9};
  const TPoint minimize{kCaption.X + 10, kCaption.Y + 3 + 3 * 18 + 9};
  Backend().Script([&] {
    // A grayed item takes no choice; the menu stays open for the next.
    Backend().Click(minimize, VK_RBUTTON);
    Backend().Click(maximize, VK_RBUTTON);
  });
  Backend().Click(kCaption, VK_RBUTTON);
  Pump();
  EXPECT_TRUE(GetMenuState(sys, static_cast<UINT>(SC_MINIMIZE), MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(Of(WM_SYSCOMMAND), (std::vector<TMsg>{{WM_SYSCOMMAND, SC_MAXIMIZE, ScreenParam(maximize)}}));
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_FALSE(InMenuLoop());
}

// A system menu whose Close is disabled or grayed refuses Alt+F4 and SC_CLOSE: no WM_CLOSE,
// the window stays. An enabled Close closes.
TEST_F(SystemMenuTest, ADisabledCloseRefusesAltF4AndScClose) {
  struct TCase {
    UINT State;
    bool Closes;
  } cases[] = {{MF_GRAYED, false}, {MF_DISABLED, false}, {MF_ENABLED, true}};
  for (const TCase& c : cases) {
    for (const bool altF4 : {true, false}) {
      SCOPED_TRACE(std::to_string(c.State) + (altF4 ? " Alt+F4" : " SC_CLOSE"));
      const HWND w = Create("SysMenuOwner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND(), {100, 100, 500, 400});
      EnableMenuItem(GetSystemMenu(w, false), static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | c.State);
      SetFocus(w);
      Pump();
      Log.clear();
      if (altF4) {
        Backend().InjectKey(VK_LMENU, true);
        Backend().PressKey(VK_F4);
        Backend().InjectKey(VK_LMENU, false);
      } else {
        SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      Pump();
      EXPECT_EQ(Of(WM_SYSCOMMAND).size(), 1u);
      EXPECT_EQ(Of(WM_CLOSE).size(), c.Closes ? 1u : 0u);
      EXPECT_EQ(IsWindow(w), !c.Closes);
      if (IsWindow(w)) DestroyWindow(w);
    }
  }
}

}  // namespace
}  // namespace qv::win::test
