#include <string>
#include <vector>

#include "platform/window/DrawTestSupport.h"
#include "platform/window/Mdi.h"
#include "platform/window/MenuInternal.h"
#include "platform/window/NonClient.h"
#include "platform/window/PaintTestSupport.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

constexpr UINT kFirstChildId = 0xFF00;

std::string TextOf(HWND wnd) {
  char text[128] = {};
  GetWindowTextA(wnd, text, sizeof text);
  return text;
}

// A frame window (procedure DefFrameProcA) whose menu bar holds File and Window, and an MDI
// client in it; children of the class "MdiDoc" (DefMDIChildProcA) log what they hear.
class MdiTest : public WindowTest {
 protected:
  struct TMsg {
    HWND Window;
    UINT Msg;
    WPARAM W;
    LPARAM L;
  };

  void SetUp() override {
    WindowTest::SetUp();
    self_ = this;
    Register("MdiFrame", &FrameProc);
    // Children paint a white background.
    WNDCLASSA wc;
    wc.lpfnWndProc = &ChildProc;
    wc.hbrBackground = static_cast<HBRUSH>(gdi::COLOR_WINDOW + 1);
    wc.lpszClassName = "MdiDoc";
    ASSERT_NE(RegisterClassA(wc), 0);
  }
  void TearDown() override {
    WindowTest::TearDown();
    UnregisterClassA("MdiDoc", 0);
    self_ = nullptr;
  }

  void MakeFrame(TRect r = {100, 100, 500, 400}, bool withMenu = true) {
    frame_ = Create("MdiFrame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND(), r);
    SetWindowTextA(frame_, "Frame");
    windowMenu_ = CreatePopupMenu();
    AppendMenuA(windowMenu_, MF_STRING, 501, "&Cascade");
    if (withMenu) {
      const HMENU file = CreatePopupMenu();
      AppendMenuA(file, MF_STRING, 101, "&Open");
      const HMENU bar = CreateMenu();
      AppendMenuA(bar, MF_POPUP, file.Value, "&File");
      AppendMenuA(bar, MF_POPUP, windowMenu_.Value, "&Window");
      SetMenu(frame_, bar);
    }
    TRect inside;
    GetClientRect(frame_, inside);
    CLIENTCREATESTRUCT ccs{windowMenu_, kFirstChildId};
    client_ = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", "",
                              WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL, 0, 0,
                              inside.Width(), inside.Height(), frame_, 0, 0, &ccs);
    ASSERT_TRUE(client_);
  }

  HWND Child(const char* title, uint32_t style = WS_VISIBLE, TRect r = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0}) {
    MDICREATESTRUCTA mcs;
    mcs.szClass = "MdiDoc";
    mcs.szTitle = title;
    mcs.x = r.Left;
    mcs.y = r.Top;
    mcs.cx = r.Left == CW_USEDEFAULT ? CW_USEDEFAULT : r.Width();
    mcs.cy = r.Left == CW_USEDEFAULT ? CW_USEDEFAULT : r.Height();
    mcs.style = style;
    return HWND(static_cast<uint32_t>(SendMessageA(client_, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs))));
  }

  HWND Active(bool* maximized = nullptr) {
    return HWND(static_cast<uint32_t>(SendMessageA(client_, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized))));
  }

  // Dispatches what waits, offering each key to the MDI accelerators first.
  void Pump() {
    MSG m;
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) {
      if (TranslateMDISysAccel(client_, m)) continue;
      TranslateMessage(m);
      DispatchMessageA(m);
    }
  }
  void Chord(std::initializer_list<uint8_t> held, uint8_t vk) {
    for (uint8_t h : held) Backend().InjectKey(h, true);
    Backend().PressKey(vk);
    for (auto it = std::rbegin(held); it != std::rend(held); ++it) Backend().InjectKey(*it, false);
    Pump();
  }

  // A window rectangle in the client window's coordinates.
  TRect InClient(HWND wnd) {
    TRect r;
    GetWindowRect(wnd, r);
    TPoint origin;
    ClientToScreen(client_, origin);
    return {r.Left - origin.X, r.Top - origin.Y, r.Right - origin.X, r.Bottom - origin.Y};
  }

  // The maximised child's icon and buttons on the frame's bar, in screen coordinates.
  detail::TBarChildButtons BarButtons() {
    detail::TBarChildButtons b = detail::BarChildButtons(frame_, FrameLayout(frame_).MenuBar);
    TRect wr;
    GetWindowRect(frame_, wr);
    for (TRect* r : {&b.Icon, &b.Min, &b.Restore, &b.Close, &b.Items}) {
      *r = {r->Left + wr.Left, r->Top + wr.Top, r->Right + wr.Left, r->Bottom + wr.Top};
    }
    return b;
  }
  static TPoint Centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

  std::vector<TMsg> Of(UINT msg) const {
    std::vector<TMsg> out;
    for (const TMsg& m : log_)
      if (m.Msg == msg) out.push_back(m);
    return out;
  }
  std::vector<std::string> WindowMenuTexts() {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(windowMenu_); ++i) {
      char text[64] = {};
      GetMenuStringA(windowMenu_, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      std::string item = text;
      if (GetMenuState(windowMenu_, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) item += " *";
      out.push_back(item);
    }
    return out;
  }

  HWND frame_, client_;
  HMENU windowMenu_;
  std::vector<TMsg> log_;

 private:
  static LRESULT FrameProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefFrameProcA(wnd, self_ ? self_->client_ : HWND(), msg, wp, lp);
  }
  static LRESULT ChildProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (self_ && (msg == WM_MDIACTIVATE || msg == WM_SYSCOMMAND || msg == WM_CLOSE || msg == WM_LBUTTONDOWN))
      self_->log_.push_back({wnd, msg, wp, lp});
    return DefMDIChildProcA(wnd, msg, wp, lp);
  }
  static inline MdiTest* self_ = nullptr;
};

TEST_F(MdiTest, ChildrenAreCascadedActivatedAndListedInTheWindowMenu) {
  MakeFrame();
  TRect area;
  GetClientRect(client_, area);
  // The client keeps no scroll bars: its client area is inside its edge only.
  EXPECT_EQ(GetWindowLongA(client_, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
  const HWND one = Child("One");
  const HWND two = Child("Two");
  const HWND three = Child("Three");
  ASSERT_TRUE(one && two && three);
  const int32_t step = kCaptionHeight + kSizeFrame;
  const TSize size{area.Width() * 3 / 4, area.Height() * 3 / 4};
  EXPECT_EQ(InClient(one), (TRect{0, 0, size.cx, size.cy}));
  EXPECT_EQ(InClient(two), (TRect{step, step, step + size.cx, step + size.cy}));
  EXPECT_EQ(InClient(three), (TRect{2 * step, 2 * step, 2 * step + size.cx, 2 * step + size.cy}));
  EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(two, GWL_STYLE)) & (WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION),
            WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION);
  EXPECT_TRUE(GetWindowLongA(two, GWL_EXSTYLE) & WS_EX_MDICHILD);
  EXPECT_EQ(GetDlgCtrlID(three), static_cast<int>(kFirstChildId + 2));

  bool maximized = true;
  EXPECT_EQ(Active(&maximized), three);
  EXPECT_FALSE(maximized);
  EXPECT_EQ(Active(), three);  // no flag asked for
  EXPECT_EQ(GetFocus(), three);
  EXPECT_TRUE(IsFrameActive(three));
  EXPECT_FALSE(IsFrameActive(two));
  // Each activation told the one losing it and the one gaining it: (old, new).
  const auto activations = Of(WM_MDIACTIVATE);
  ASSERT_EQ(activations.size(), 5u);  // one; two and one; three and two
  EXPECT_EQ(activations[3].Window, two);
  EXPECT_EQ(activations[3].W, two.Value);
  EXPECT_EQ(static_cast<uint32_t>(activations[3].L), three.Value);
  EXPECT_EQ(activations[4].Window, three);
  EXPECT_EQ(WindowMenuTexts(), (std::vector<std::string>{"&Cascade", "", "&1 One", "&2 Two", "&3 Three *"}));

  // The cascade starts again at the top left once the next step would leave the client area.
  const int32_t fit = (area.Height() - size.cy) / step + 1;
  HWND last;
  for (int i = 3; i <= fit; ++i) last = Child("More");
  EXPECT_EQ(InClient(last).Left, 0);
  EXPECT_EQ(InClient(last).Top, 0);
  // A position of its own is kept.
  EXPECT_EQ(InClient(Child("Placed", WS_VISIBLE, {5, 7, 105, 87})), (TRect{5, 7, 105, 87}));
}

TEST_F(MdiTest, CascadeAndTileRestoreAMaximisedChildAndArrangeTheOthers) {
  MakeFrame({100, 100, 700, 560});
  TRect area;
  GetClientRect(client_, area);
  const HWND one = Child("One", WS_VISIBLE, {0, 0, 50, 40});
  const HWND two = Child("Two", WS_VISIBLE, {0, 0, 50, 40});
  const HWND three = Child("Three", WS_VISIBLE, {0, 0, 50, 40});
  const HWND hidden = Child("Hidden", 0, {1, 2, 51, 42});
  SendMessageA(client_, WM_MDIACTIVATE, three.Value, 0);
  SendMessageA(client_, WM_MDIMAXIMIZE, three.Value, 0);
  ASSERT_TRUE(IsZoomed(three));

  // Cascade: the active child ends in front at the last step; the hidden one stays put.
  const int32_t step = kCaptionHeight + kSizeFrame;
  const TSize size{area.Width() * 3 / 4, area.Height() * 3 / 4};
  EXPECT_EQ(SendMessageA(client_, WM_MDICASCADE, 0, 0), 3);
  EXPECT_FALSE(IsZoomed(three));
  EXPECT_EQ(Active(), three);
  EXPECT_EQ(InClient(three), (TRect{2 * step, 2 * step, 2 * step + size.cx, 2 * step + size.cy}));
  EXPECT_EQ(InClient(one).Top + step, InClient(two).Top);
  EXPECT_EQ(InClient(hidden), (TRect{1, 2, 51, 42}));

  // Tiles share the area without overlap, the active child first; a minimised one is left out.
  struct TCase {
    WPARAM How;
    std::vector<TRect> Expected;  // three, then the others in z-order
  };
  const int32_t w = area.Width(), h = area.Height();
  const TCase cases[] = {
      {MDITILE_HORIZONTAL, {{0, 0, w, h / 3}, {0, h / 3, w, h * 2 / 3}, {0, h * 2 / 3, w, h}}},
      {MDITILE_VERTICAL, {{0, 0, w / 3, h}, {w / 3, 0, w * 2 / 3, h}, {w * 2 / 3, 0, w, h}}},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.How);
    SendMessageA(client_, WM_MDIMAXIMIZE, three.Value, 0);
    EXPECT_EQ(SendMessageA(client_, WM_MDITILE, tc.How, 0), 3);
    EXPECT_FALSE(IsZoomed(three));
    std::vector<TRect> got{InClient(three)};
    for (HWND other : {two, one}) got.push_back(InClient(other));
    EXPECT_EQ(got, tc.Expected);
  }
  ShowWindow(one, SW_MINIMIZE);
  EXPECT_EQ(SendMessageA(client_, WM_MDITILE, MDITILE_VERTICAL, 0), 2);
  EXPECT_EQ(InClient(two).Width() + InClient(three).Width(), w);
  // Many children make a grid: five in two columns, the second taking three.
  ShowWindow(one, SW_RESTORE);
  Child("Four", WS_VISIBLE, {0, 0, 50, 40});
  Child("Five", WS_VISIBLE, {0, 0, 50, 40});
  EXPECT_EQ(SendMessageA(client_, WM_MDITILE, MDITILE_HORIZONTAL, 0), 5);
  EXPECT_EQ(InClient(Active()), (TRect{0, 0, w / 2, h / 2}));
}

TEST_F(MdiTest, CtrlF6AndCtrlTabCycleTheChildrenAndShiftGoesBack) {
  MakeFrame();
  const HWND a = Child("A"), b = Child("B"), c = Child("C");
  struct Case {
    std::vector<uint8_t> Held;
    uint8_t Key;
    HWND Want;
  } cases[] = {
      {{VK_CONTROL}, VK_F6, b},
      {{VK_CONTROL}, VK_F6, a},
      {{VK_CONTROL}, VK_TAB, c},  // round to the first again
      {{VK_CONTROL, VK_SHIFT}, VK_F6, a},
      {{VK_CONTROL, VK_SHIFT}, VK_TAB, b},
      {{VK_CONTROL, VK_SHIFT}, VK_F6, c},
      {{}, VK_F6, c},              // without Ctrl nothing
      {{VK_MENU, VK_CONTROL}, VK_F6, c},
  };
  for (const Case& k : cases) {
    for (uint8_t h : k.Held) Backend().InjectKey(h, true);
    Backend().PressKey(k.Key);
    for (auto it = k.Held.rbegin(); it != k.Held.rend(); ++it) Backend().InjectKey(*it, false);
    Pump();
    EXPECT_EQ(Active(), k.Want) << "key " << int(k.Key) << " held " << k.Held.size();
    EXPECT_EQ(GetFocus(), k.Want);
  }
  // The cycle went through the children's system commands.
  EXPECT_EQ(Of(WM_SYSCOMMAND).front().W, SC_NEXTWINDOW);
  EXPECT_EQ(Of(WM_SYSCOMMAND).back().W, SC_PREVWINDOW);
  // A hidden or disabled child is passed over.
  EnableWindow(a, false);
  Chord({VK_CONTROL}, VK_F6);
  EXPECT_EQ(Active(), b);
  Chord({VK_CONTROL}, VK_F6);
  EXPECT_EQ(Active(), c);
}

TEST_F(MdiTest, CtrlF4ClosesTheActiveChildAndTheNextOneTakesOver) {
  MakeFrame();
  const HWND a = Child("A"), b = Child("B"), c = Child("C");
  Chord({VK_CONTROL}, VK_F4);
  EXPECT_FALSE(IsWindow(c));
  ASSERT_FALSE(Of(WM_CLOSE).empty());
  EXPECT_EQ(Of(WM_CLOSE).back().Window, c);
  EXPECT_EQ(Active(), b);  // the one above the rest
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(WindowMenuTexts(), (std::vector<std::string>{"&Cascade", "", "&1 A", "&2 B *"}));

  // Destroying a child that is not active leaves the active one; ids follow the order.
  SendMessageA(client_, WM_MDIDESTROY, a.Value, 0);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(Active(), b);
  EXPECT_EQ(GetDlgCtrlID(b), static_cast<int>(kFirstChildId));
  // A child destroyed directly leaves no active child behind.
  DestroyWindow(b);
  EXPECT_EQ(Active(), HWND());
  EXPECT_EQ(WindowMenuTexts(), (std::vector<std::string>{"&Cascade"}));
  // The last one heard that it lost the activation to none.
  EXPECT_EQ(Of(WM_MDIACTIVATE).back().Window, b);
  EXPECT_EQ(Of(WM_MDIACTIVATE).back().L, 0);
}

TEST_F(MdiTest, MaximisingPutsTheChildsButtonsOnTheFramesBarAndJoinsTheTitles) {
  MakeFrame();
  const HWND one = Child("One");
  const HWND two = Child("Two");
  EXPECT_FALSE(BarButtons().Child);
  const int32_t barHeight = FrameLayout(frame_).MenuBar.Height();

  SendMessageA(client_, WM_MDIMAXIMIZE, two.Value, 0);
  bool maximized = false;
  EXPECT_EQ(Active(&maximized), two);
  EXPECT_TRUE(maximized);
  EXPECT_EQ(TextOf(frame_), "Frame - [Two]");
  // The child's client area covers the client window; its caption and frame lie outside it.
  TRect area, inside;
  GetClientRect(client_, area);
  GetClientRect(two, inside);
  EXPECT_EQ(inside.Width(), area.Width());
  EXPECT_EQ(inside.Height(), area.Height());
  TPoint origin, childOrigin;
  ClientToScreen(client_, origin);
  ClientToScreen(two, childOrigin);
  EXPECT_EQ(childOrigin, origin);
  const detail::TBarChildButtons b = BarButtons();
  ASSERT_EQ(b.Child, two);
  EXPECT_EQ(FrameLayout(frame_).MenuBar.Height(), barHeight);
  EXPECT_LT(b.Icon.Right, b.Items.Left);
  EXPECT_LT(b.Items.Right, b.Min.Left);
  EXPECT_LT(b.Restore.Right, b.Close.Left);

  // Activating another child while maximised maximises it and restores the first.
  Chord({VK_CONTROL}, VK_F6);
  EXPECT_EQ(Active(), one);
  EXPECT_TRUE(IsZoomed(one));
  EXPECT_FALSE(IsZoomed(two));
  EXPECT_EQ(TextOf(frame_), "Frame - [One]");
  EXPECT_EQ(BarButtons().Child, one);
  // A child made now is maximised too; the frame's own title may change meanwhile.
  const HWND three = Child("Three");
  EXPECT_TRUE(IsZoomed(three));
  EXPECT_FALSE(IsZoomed(one));
  SetWindowTextA(frame_, "Editor");
  EXPECT_EQ(TextOf(frame_), "Editor - [Three]");
  SetWindowTextA(three, "Third");
  EXPECT_EQ(TextOf(frame_), "Editor - [Third]");

  // The restore button on the bar restores the child: the bar and the title come back.
  Backend().Click(Centre(BarButtons().Restore));
  Pump();
  EXPECT_FALSE(IsZoomed(three));
  EXPECT_EQ(Of(WM_SYSCOMMAND).back().W, SC_RESTORE);
  EXPECT_FALSE(BarButtons().Child);
  EXPECT_EQ(TextOf(frame_), "Editor");

  // The close button closes it; a press dragged off the button does nothing.
  SendMessageA(client_, WM_MDIMAXIMIZE, three.Value, 0);
  const TRect close = BarButtons().Close;
  Backend().InjectMouseMove(Centre(close));
  Backend().InjectMouseButton(VK_LBUTTON, true);
  Backend().InjectMouseMove({close.Left - 40, close.Top});
  Backend().InjectMouseButton(VK_LBUTTON, false);
  Pump();
  EXPECT_TRUE(IsWindow(three));
  Backend().Click(Centre(BarButtons().Close));
  Pump();
  EXPECT_FALSE(IsWindow(three));
  // The one that takes over was maximised in its place.
  EXPECT_TRUE(IsZoomed(Active()));
  EXPECT_EQ(TextOf(frame_), "Editor - [One]");

  // The icon opens the child's system menu; Restore from it restores the child.
  const HWND now = Active();
  bool menuShown = false;
  Backend().Script([&] {
    menuShown = InMenuLoop();
    Backend().PressKey(VK_DOWN);
    Backend().PressKey(VK_RETURN);
  });
  Backend().Click(Centre(BarButtons().Icon));
  Pump();
  EXPECT_TRUE(menuShown);
  EXPECT_FALSE(IsZoomed(now));
  EXPECT_EQ(TextOf(frame_), "Editor");

  // A maximised child destroyed directly: the next one takes its place, maximised.
  SendMessageA(client_, WM_MDIMAXIMIZE, now.Value, 0);
  DestroyWindow(now);
  const HWND last = Active();
  ASSERT_TRUE(last);
  EXPECT_TRUE(IsZoomed(last));
  EXPECT_TRUE(IsWindowVisible(last));
  EXPECT_EQ(TextOf(frame_), "Editor - [" + TextOf(last) + "]");
  EXPECT_EQ(BarButtons().Child, last);
}

TEST_F(MdiTest, AClickActivatesAChildAndWindowMenuCommandsToo) {
  MakeFrame();
  const HWND one = Child("One");
  const HWND two = Child("Two");
  TRect r;
  GetWindowRect(one, r);
  // One's visible corner, left of Two.
  Backend().Click({r.Left + 10, r.Bottom - 10});
  Pump();
  EXPECT_EQ(Active(), one);
  EXPECT_EQ(GetFocus(), one);
  // The click went on to the child as well.
  ASSERT_FALSE(Of(WM_LBUTTONDOWN).empty());
  EXPECT_EQ(Of(WM_LBUTTONDOWN).back().Window, one);

  // With another window active, the click activates the frame and the child under it.
  const HWND other = Create("MdiFrame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND(), {700, 100, 800, 200});
  ASSERT_EQ(GetActiveWindow(), other);
  GetWindowRect(two, r);
  Backend().Click({r.Right - 10, r.Bottom - 10});
  Pump();
  EXPECT_EQ(GetActiveWindow(), frame_);
  EXPECT_EQ(Active(), two);
  EXPECT_EQ(GetFocus(), two);

  SendMessageA(frame_, WM_COMMAND, kFirstChildId, 0);
  EXPECT_EQ(Active(), one);
  SendMessageA(frame_, WM_COMMAND, kFirstChildId + 1, 0);
  EXPECT_EQ(Active(), two);
  SendMessageA(one, WM_CHILDACTIVATE, 0, 0);
  EXPECT_EQ(Active(), one);

  // WM_MDISETMENU answers the frame's menu before and moves the list to the new window menu.
  const HMENU before = GetMenu(frame_);
  const HMENU bar = CreateMenu();
  const HMENU windows = CreatePopupMenu();
  AppendMenuA(bar, MF_POPUP, windows.Value, "&Windows");
  EXPECT_EQ(static_cast<uint32_t>(SendMessageA(client_, WM_MDISETMENU, bar.Value, windows.Value)), before.Value);
  EXPECT_EQ(GetMenu(frame_), bar);
  EXPECT_EQ(WindowMenuTexts(), (std::vector<std::string>{"&Cascade"}));
  EXPECT_EQ(GetMenuItemCount(windows), 3);
  EXPECT_EQ(GetMenuState(windows, kFirstChildId, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  DestroyMenu(before);
}

TEST_F(MdiTest, AFrameWithAMaximisedChildMatchesTheGolden) {
  TFakeTextScope text;
  MakeFrame({100, 100, 340, 260});
  Child("One");
  const HWND two = Child("Two");
  SendMessageA(client_, WM_MDIMAXIMIZE, two.Value, 0);
  Pump();
  TWindowImage image;
  ASSERT_TRUE(CaptureWindow(frame_, false, image));
  qv::test::ExpectMatchesGolden(qv::test::ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                                "golden/mdi/maximised-child");
  // The bar shows the child's icon at its left.
  const TFrameLayout l = FrameLayout(frame_);
  EXPECT_NE(image.At(5, 5), Px(gdi::GetSysColor(gdi::COLOR_MENU)));
  EXPECT_EQ(image.At(l.MenuBar.Width() - 1, 1), Px(gdi::GetSysColor(gdi::COLOR_MENU)));
}

}  // namespace
}  // namespace qv::win::test
