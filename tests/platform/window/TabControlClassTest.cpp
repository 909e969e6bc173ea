// The tab control class on the headless backend with the fake font (every character 6 pixels
// wide, lines 12 high: a tab is max(42, 6 x letters + 12) wide and 18 high).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "platform/window/StdControls.h"
#include "platform/window/TabControlClass.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// Drives the tab control through its window messages and injected clicks, and checks the items,
// the selection, the notifications, the row layout and the painted picture. A popup window is the
// parent of each control. Its procedure records the code of each WM_NOTIFY in notes_ and answers
// TCN_SELCHANGING with refuseChange_, so a test sets that field before a click and reads notes_
// after it. The procedure is static and finds the running fixture through self_. Injected input
// takes effect when Pump dispatches it.
class TabControlClassTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Set before the parent window exists, because ParentProc drops to the default handling while
    // this is null and would record nothing.
    self_ = this;
    WNDCLASSA wc;
    wc.lpfnWndProc = &ParentProc;
    wc.lpszClassName = "TabParent";
    ASSERT_NE(RegisterClassA(wc), 0);
    parent_ = Create("TabParent", WS_POPUP | WS_VISIBLE, HWND(), {0, 0, 300, 200});
  }
  void TearDown() override {
    // The base teardown comes first: a class with a living window cannot be unregistered, and a
    // notification sent meanwhile still needs self_.
    WindowTest::TearDown();
    UnregisterClassA("TabParent", 0);
    self_ = nullptr;
  }

  // The rectangle is given by its edges in the parent's client area; the default makes a control
  // 150 wide and 100 high.
  HWND Tabs(uint32_t style, TRect r = {10, 10, 160, 110}) {
    const HWND h = CreateWindowExA(0, kTabControlClassName, "", WS_CHILD | WS_VISIBLE | style,
                                   r.Left, r.Top, r.Width(), r.Height(), parent_, 5, 0, nullptr);
    EXPECT_TRUE(h);
    return h;
  }
  // Returns the new tab's index, or -1 when the control refuses the position.
  static LRESULT Insert(HWND h, int index, const char* text, LPARAM data = 0) {
    TCITEMA item;
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<char*>(text);
    item.lParam = data;
    return SendMessageA(h, TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  static std::string TextOf(HWND h, int index) {
    // The start value tells a call that succeeded without writing from one that gave an empty
    // text.
    char buffer[64] = "<unset>";
    TCITEMA item;
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    if (!SendMessageA(h, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
      return "<fail>";
    return buffer;
  }
  // The result of the message is not looked at, so the index must be that of an existing tab.
  static LPARAM DataOf(HWND h, int index) {
    TCITEMA item;
    item.mask = TCIF_PARAM;
    SendMessageA(h, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return item.lParam;
  }
  static TRect ItemRect(HWND h, int index) {
    TRect r;
    SendMessageA(h, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  static int CurSel(HWND h) { return static_cast<int>(SendMessageA(h, TCM_GETCURSEL, 0, 0)); }
  void Pump() {
    MSG m;
    // PeekMessageA returns at once on an empty queue, so the loop ends instead of waiting for
    // input.
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(m);
      DispatchMessageA(m);
    }
  }
  // A click at a client point of the tab control.
  void ClickAt(HWND h, TPoint p) {
    TPoint screen = p;
    ClientToScreen(h, screen);
    // Moves the clock on so that two calls in a row do not count as a double click.
    Backend().Advance(1000);
    Backend().Click(screen);
    Pump();
  }

  TFakeTextScope text_;
  HWND parent_;
  std::vector<UINT> notes_;
  LRESULT refuseChange_ = 0;

 private:
  static LRESULT ParentProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    TabControlClassTest* self = self_;
    if (self && msg == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(lp);
      self->notes_.push_back(header->code);
      // A non-zero answer to TCN_SELCHANGING keeps the old selection.
      return header->code == TCN_SELCHANGING ? self->refuseChange_ : 0;
    }
    return DefWindowProcA(wnd, msg, wp, lp);
  }
  static inline TabControlClassTest* self_ = nullptr;
};

TEST_F(TabControlClassTest, ItemsKeepTextAndDataInBothCharacterKinds) {
  const HWND h = Tabs(0);
  EXPECT_EQ(CurSel(h), -1);
  EXPECT_EQ(Insert(h, 0, "One", 11), 0);
  EXPECT_EQ(CurSel(h), 0);  // the first tab is selected at once
  // Goes in front of "One", which moves to index 1 and takes the selection along.
  EXPECT_EQ(Insert(h, 0, "Zero", 10), 0);
  EXPECT_EQ(CurSel(h), 1);  // the selected tab stays selected
  TCITEMW wide;
  wide.mask = TCIF_TEXT;
  wide.pszText = const_cast<char16_t*>(u"Tw\u00e9");
  EXPECT_EQ(SendMessageW(h, TCM_INSERTITEMW, 2, reinterpret_cast<LPARAM>(&wide)), 2);
  EXPECT_EQ(SendMessageA(h, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(TextOf(h, 2), "Tw\xe9");
  // Checks both values at once: 10 * 100 + 11 is 1011, while swapped data would give 1110.
  EXPECT_EQ(DataOf(h, 0) * 100 + DataOf(h, 1), 1011);

  char16_t buffer[3] = {};
  wide.pszText = buffer;
  wide.cchTextMax = 3;  // the text is cut to fit with its terminator
  ASSERT_TRUE(SendMessageW(h, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&wide)));
  EXPECT_EQ(std::u16string(buffer), u"On");

  TCITEMA set;
  // With TCIF_PARAM alone the text must stay as it was.
  set.mask = TCIF_PARAM;
  set.lParam = 99;
  EXPECT_TRUE(SendMessageA(h, TCM_SETITEMA, 1, reinterpret_cast<LPARAM>(&set)));
  EXPECT_EQ(TextOf(h, 1), "One");
  EXPECT_EQ(DataOf(h, 1), 99);

  // The selected "One" slides from index 1 to 0, so the selection index follows its tab.
  EXPECT_TRUE(SendMessageA(h, TCM_DELETEITEM, 0, 0));
  EXPECT_EQ(CurSel(h), 0);
  EXPECT_TRUE(SendMessageA(h, TCM_DELETEITEM, 0, 0));  // the selected one
  EXPECT_EQ(CurSel(h), -1);
  EXPECT_TRUE(SendMessageA(h, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageA(h, TCM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(TabControlClassTest, IndexesOutOfRangeFailAndChangeNothing) {
  const HWND h = Tabs(0);
  Insert(h, 0, "A");
  Insert(h, 1, "B");
  // With two tabs, index 2 would still append; 3 is the first that leaves a gap.
  EXPECT_EQ(Insert(h, 3, "far"), -1);
  EXPECT_EQ(Insert(h, -1, "neg"), -1);
  EXPECT_EQ(TextOf(h, 2), "<fail>");
  EXPECT_FALSE(SendMessageA(h, TCM_DELETEITEM, 2, 0));
  // A successful call returns the previous index, 0 here, so -1 marks the refusal.
  EXPECT_EQ(SendMessageA(h, TCM_SETCURSEL, 5, 0), -1);
  EXPECT_EQ(SendMessageA(h, TCM_SETCURSEL, static_cast<WPARAM>(-1), 0), -1);
  TCITEMA set;
  set.mask = TCIF_TEXT;
  set.pszText = const_cast<char*>("X");
  EXPECT_FALSE(SendMessageA(h, TCM_SETITEMA, 2, reinterpret_cast<LPARAM>(&set)));
  EXPECT_EQ(SendMessageA(h, TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(TextOf(h, 0) + TextOf(h, 1), "AB");
  EXPECT_EQ(CurSel(h), 0);
}

TEST_F(TabControlClassTest, AClickNotifiesChangingThenChangeAndCodeNothing) {
  const HWND h = Tabs(TCS_FOCUSNEVER);
  Insert(h, 0, "First");
  Insert(h, 1, "Second");
  // Returns the previously selected index. A selection made by message sends the parent nothing,
  // as the empty notes_ shows.
  EXPECT_EQ(SendMessageA(h, TCM_SETCURSEL, 1, 0), 0);
  EXPECT_TRUE(notes_.empty());
  const TRect first = ItemRect(h, 0);
  ClickAt(h, {first.Left + 5, first.Top + 5});
  EXPECT_EQ(notes_, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
  EXPECT_EQ(CurSel(h), 0);
  EXPECT_NE(GetFocus(), h);  // TCS_FOCUSNEVER

  notes_.clear();
  refuseChange_ = 1;
  const TRect second = ItemRect(h, 1);
  ClickAt(h, {second.Left + 5, second.Top + 5});
  EXPECT_EQ(notes_, (std::vector<UINT>{TCN_SELCHANGING}));
  EXPECT_EQ(CurSel(h), 0);

  // A click on the selected tab or beside the tabs tells nothing.
  notes_.clear();
  ClickAt(h, {first.Left + 5, first.Top + 5});
  // The tabs are 42 and 48 wide and start at 2, so they end at 92; x = 140 is beside them but
  // still inside the control.
  ClickAt(h, {140, 5});
  EXPECT_TRUE(notes_.empty());
}

TEST_F(TabControlClassTest, MultiLineTabsWrapAndTheSelectedRowTouchesTheDisplay) {
  // 150 wide: three 60-pixel tabs do not fit in one row (2 + 180 > 148).
  const HWND h = Tabs(TCS_MULTILINE);
  // Eight letters make 6 * 8 + 12 = 60 pixels, so two tabs end at 122 and a third would end at
  // 182.
  Insert(h, 0, "Alpha123");
  Insert(h, 1, "Bravo123");
  Insert(h, 2, "Charl123");
  EXPECT_EQ(SendMessageA(h, TCM_GETROWCOUNT, 0, 0), 2);
  // Tab 0 is selected: its row is the lower one, the third tab's row above it.
  EXPECT_EQ(ItemRect(h, 0).Top, 20);
  EXPECT_EQ(ItemRect(h, 2).Top, 2);
  // Several rows are stretched to the full width.
  EXPECT_EQ(ItemRect(h, 1).Right, 148);
  EXPECT_EQ(ItemRect(h, 2).Right, 148);
  SendMessageA(h, TCM_SETCURSEL, 2, 0);
  EXPECT_EQ(ItemRect(h, 2).Top, 20);
  EXPECT_EQ(ItemRect(h, 0).Top, 2);

  TRect display{0, 0, 150, 100};
  // With wParam 0 the window rectangle becomes the display area: two rows of 18 below the 2-pixel
  // margin end at 38, and 4 more give the top 42. With wParam 1 the step is undone.
  SendMessageA(h, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&display));
  EXPECT_EQ(display, (TRect{4, 42, 146, 96}));
  SendMessageA(h, TCM_ADJUSTRECT, 1, reinterpret_cast<LPARAM>(&display));
  EXPECT_EQ(display, (TRect{0, 0, 150, 100}));

  // Wider, the tabs fit in one row again.
  SetWindowPos(h, HWND(), 0, 0, 250, 100, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(SendMessageA(h, TCM_GETROWCOUNT, 0, 0), 1);
  // A single row is not stretched: the third tab starts at 2 + 2 * 60 = 122 and keeps its 60
  // pixels.
  EXPECT_EQ(ItemRect(h, 2), (TRect{122, 2, 182, 20}));

  // Without TCS_MULTILINE one row runs past the edge.
  const HWND single = Tabs(0);
  for (int i = 0; i < 3; ++i) Insert(single, i, "Alpha123");
  EXPECT_EQ(SendMessageA(single, TCM_GETROWCOUNT, 0, 0), 1);
  EXPECT_EQ(ItemRect(single, 2).Right, 182);
}

TEST_F(TabControlClassTest, TwoRowsPaintAsTheGolden) {
  const HWND h = Tabs(TCS_MULTILINE | TCS_HOTTRACK, {0, 0, 180, 90});
  int index = 0;
  // The widths 54, 42, 54, 42 and 42 add up to 234, too much for one row in a control 180 wide.
  for (const char* t : {"General", "View", "Editing", "Files", "Print"}) Insert(h, index++, t);
  SendMessageA(h, TCM_SETCURSEL, 1, 0);
  Pump();
  TWindowImage image;
  ASSERT_TRUE(CaptureWindow(h, true, image));
  qv::test::ExpectMatchesGolden(
      qv::test::ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
      "golden/tabs/two-rows");
}

}  // namespace
}  // namespace qv::win::test
