// The LISTBOX class on the headless backend with injected input and the fake font (every
// character 6 pixels wide, lines 12 high, so items are 12 pixels high).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "platform/window/ListBoxClass.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/StdControls.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

LPARAM Text(const char* s) { return reinterpret_cast<LPARAM>(s); }
LPARAM WText(const char16_t* s) { return reinterpret_cast<LPARAM>(s); }

// A frameless top-level window at the screen's corner (client = screen coordinates) that logs
// what its list boxes tell it and answers the owner-draw questions.
class ListBoxTest : public WindowTest {
 protected:
  struct TNote {
    UINT Msg;
    UINT Code;   // WM_COMMAND: the notification; item messages: the item id
    uintptr_t Data = 0;
    UINT State = 0;  // WM_DRAWITEM: itemState
    friend bool operator==(const TNote&, const TNote&) = default;
  };

  void SetUp() override {
    WindowTest::SetUp();
    self_ = this;
    WNDCLASSA wc;
    wc.lpfnWndProc = &ParentProc;
    wc.lpszClassName = "LbParent";
    ASSERT_NE(RegisterClassA(wc), 0);
    parent_ = Create("LbParent", WS_POPUP | WS_VISIBLE, HWND(), {0, 0, 300, 240});
  }
  void TearDown() override {
    WindowTest::TearDown();
    UnregisterClassA("LbParent", 0);
    self_ = nullptr;
  }

  // A list box whose client area is exactly r (no frame), with LBS_NOTIFY unless told not to.
  HWND List(uint32_t style, TRect r = {10, 10, 110, 70}, bool unicode = false) {
    const uint32_t all = WS_CHILD | WS_VISIBLE | style;
    const HWND h = unicode ? CreateWindowExW(0, u"LISTBOX", u"", all, r.Left, r.Top, r.Width(), r.Height(), parent_, 7, 0, nullptr)
                           : CreateWindowExA(0, "LISTBOX", "", all, r.Left, r.Top, r.Width(), r.Height(), parent_, 7, 0, nullptr);
    EXPECT_TRUE(h);
    return h;
  }
  HWND Filled(uint32_t style, std::initializer_list<const char*> items, TRect r = {10, 10, 110, 70}) {
    const HWND h = List(style, r);
    for (const char* s : items) SendMessageA(h, LB_ADDSTRING, 0, Text(s));
    log_.clear();
    return h;
  }
  std::string Item(HWND h, int i) {
    const LRESULT n = SendMessageA(h, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n < 0) return "<err>";
    std::string s(static_cast<size_t>(n) + 1, '\0');
    s.resize(static_cast<size_t>(SendMessageA(h, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()))));
    return s;
  }
  std::vector<std::string> Items(HWND h) {
    std::vector<std::string> out;
    for (int i = 0; i < SendMessageA(h, LB_GETCOUNT, 0, 0); ++i) out.push_back(Item(h, i));
    return out;
  }
  std::vector<int> SelectedItems(HWND h) {
    std::vector<int> out;
    for (int i = 0; i < SendMessageA(h, LB_GETCOUNT, 0, 0); ++i)
      if (SendMessageA(h, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) out.push_back(i);
    return out;
  }
  void Pump() {
    MSG m;
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(m);
      DispatchMessageA(m);
    }
  }
  // A click at a screen point, far enough in time from the last to be no double click.
  void ClickAt(TPoint p, std::initializer_list<uint8_t> held = {}) {
    Backend().Advance(1000);
    for (uint8_t vk : held) Backend().InjectKey(vk, true);
    Backend().Click(p);
    for (uint8_t vk : held) Backend().InjectKey(vk, false);
    Pump();
  }
  void Key(uint8_t vk, std::initializer_list<uint8_t> held = {}) {
    for (uint8_t m : held) Backend().InjectKey(m, true);
    Backend().PressKey(vk);
    for (uint8_t m : held) Backend().InjectKey(m, false);
    Pump();
  }
  // The notifications (WM_COMMAND codes) the parent heard since the last call.
  std::vector<UINT> Commands() {
    std::vector<UINT> out;
    for (const TNote& n : log_)
      if (n.Msg == WM_COMMAND) out.push_back(n.Code);
    log_.clear();
    return out;
  }
  std::vector<TNote> Take(UINT msg) {
    std::vector<TNote> out;
    for (const TNote& n : log_)
      if (n.Msg == msg) out.push_back(n);
    log_.clear();
    return out;
  }

  TFakeTextScope text_;
  HWND parent_;
  std::vector<TNote> log_;
  UINT measureHeight_ = 0;     // the answer to WM_MEASUREITEM (0: leave it)
  HWND destroyOnCommand_;      // destroyed by the parent when it hears a notification

 private:
  static LRESULT ParentProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    ListBoxTest* self = self_;
    if (!self) return DefWindowProcA(wnd, msg, wp, lp);
    switch (msg) {
      case WM_COMMAND:
        self->log_.push_back({msg, static_cast<UINT>(wp >> 16)});
        if (self->destroyOnCommand_) {
          const HWND gone = self->destroyOnCommand_;
          self->destroyOnCommand_ = HWND();
          DestroyWindow(gone);
        }
        return 0;
      case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        self->log_.push_back({msg, mi->itemID, mi->itemData});
        if (self->measureHeight_) mi->itemHeight = self->measureHeight_ + mi->itemID;
        return 1;
      }
      case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        self->log_.push_back({msg, di->itemID, di->itemData, di->itemState});
        return 1;
      }
      case WM_DELETEITEM: {
        auto* di = reinterpret_cast<DELETEITEMSTRUCT*>(lp);
        self->log_.push_back({msg, di->itemID, di->itemData});
        return 1;
      }
      case WM_COMPAREITEM: {
        auto* ci = reinterpret_cast<COMPAREITEMSTRUCT*>(lp);
        return ci->itemData1 < ci->itemData2 ? -1 : ci->itemData1 > ci->itemData2 ? 1 : 0;
      }
      default: return DefWindowProcA(wnd, msg, wp, lp);
    }
  }
  static inline ListBoxTest* self_ = nullptr;
};

// ---- Items ---------------------------------------------------------------------------------------

TEST_F(ListBoxTest, ItemsAreAddedInsertedDeletedAndKeepTheirData) {
  const HWND h = Filled(LBS_NOTIFY, {"one", "two"});
  EXPECT_EQ(SendMessageA(h, LB_INSERTSTRING, 1, Text("between")), 1);
  EXPECT_EQ(SendMessageA(h, LB_INSERTSTRING, static_cast<WPARAM>(-1), Text("last")), 3);
  EXPECT_EQ(Items(h), (std::vector<std::string>{"one", "between", "two", "last"}));
  EXPECT_EQ(SendMessageA(h, LB_SETITEMDATA, 2, 0x1234), LB_OKAY);
  EXPECT_EQ(SendMessageA(h, LB_DELETESTRING, 0, 0), 3);  // the count left
  EXPECT_EQ(SendMessageA(h, LB_GETITEMDATA, 1, 0), 0x1234);
  EXPECT_EQ(Take(WM_DELETEITEM).size(), 0u);  // no data, not owner-drawn: nothing to tell
  SendMessageA(h, LB_DELETESTRING, 1, 0);     // the item with data
  EXPECT_EQ(Take(WM_DELETEITEM), (std::vector<TNote>{{WM_DELETEITEM, 1, 0x1234}}));
  SendMessageA(h, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(h, LB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(Commands().empty());  // programmatic changes notify nothing
}

TEST_F(ListBoxTest, AnIndexOutOfRangeAnswersLbErrAndChangesNothing) {
  const HWND single = Filled(0, {"a", "b", "c"});
  SendMessageA(single, LB_SETCURSEL, 1, 0);
  SendMessageA(single, LB_SETITEMDATA, 0, 5);
  char buffer[8] = "x";
  TRect r;
  struct TCase {
    UINT Msg;
    WPARAM W;
    LPARAM L;
  };
  const TCase cases[] = {
      {LB_INSERTSTRING, 4, Text("z")},        {LB_INSERTSTRING, static_cast<WPARAM>(-2), Text("z")},
      {LB_DELETESTRING, 3, 0},                {LB_DELETESTRING, static_cast<WPARAM>(-1), 0},
      {LB_GETTEXT, 3, reinterpret_cast<LPARAM>(buffer)}, {LB_GETTEXTLEN, static_cast<WPARAM>(-1), 0},
      {LB_GETITEMDATA, 3, 0},                 {LB_SETITEMDATA, 3, 9},
      {LB_SETCURSEL, 3, 0},                   {LB_SETCURSEL, static_cast<WPARAM>(-2), 0},
      {LB_GETSEL, 3, 0},                      {LB_SETTOPINDEX, 3, 0},
      {LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)}, {LB_GETITEMRECT, 0, 0},
      {LB_SETITEMHEIGHT, 0, 0},               {LB_SETITEMHEIGHT, 0, 256},
      {LB_SETSEL, 1, 0},                      {LB_GETSELCOUNT, 0, 0},  // single-select only
      {LB_SETCOLUMNWIDTH, 0, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SendMessageA(single, c.Msg, c.W, c.L), LB_ERR) << std::hex << c.Msg << " " << c.W;
    EXPECT_EQ(Items(single), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SendMessageA(single, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(single, LB_GETITEMDATA, 0, 0), 5);
    EXPECT_EQ(SendMessageA(single, LB_GETITEMHEIGHT, 0, 0), 12);
  }
  EXPECT_STREQ(buffer, "x");
  // A multi-select list refuses the single-select messages.
  const HWND multi = Filled(LBS_EXTENDEDSEL, {"a"});
  EXPECT_EQ(SendMessageA(multi, LB_SETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(multi, LB_SETSEL, 1, 1), LB_ERR);
  EXPECT_TRUE(SelectedItems(multi).empty());
}

TEST_F(ListBoxTest, TextIsKeptInUtf16AndReadInTheWindowsKindWhateverItsLength) {
  const HWND wide = List(0, {10, 10, 110, 70}, true);
  SendMessageW(wide, LB_ADDSTRING, 0, WText(u"\u0416uk"));  // a letter code page 1252 lacks
  char16_t wbuf[8] = {};
  EXPECT_EQ(SendMessageW(wide, LB_GETTEXTLEN, 0, 0), 3);
  EXPECT_EQ(SendMessageW(wide, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(wbuf)), 3);
  EXPECT_EQ(std::u16string(wbuf), u"\u0416uk");

  // An ANSI window reads and writes the code page; a long item comes back whole.
  const HWND ansi = List(0);
  const std::string longItem = std::string(4991, 'x') + "\xE9nd-of-it";  // 5000 bytes, é in 1252
  SendMessageA(ansi, LB_ADDSTRING, 0, Text(longItem.c_str()));
  EXPECT_EQ(SendMessageA(ansi, LB_GETTEXTLEN, 0, 0), 5000);
  EXPECT_EQ(Item(ansi, 0), longItem);
  // Whichever kind the text was sent in, it reads in the kind it is asked for.
  EXPECT_EQ(SendMessageW(ansi, LB_GETTEXTLEN, 0, 0), 5000);
  std::u16string back(5001, u'\0');
  back.resize(static_cast<size_t>(SendMessageW(ansi, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(back.data()))));
  EXPECT_EQ(back.substr(4990), u"x\u00E9nd-of-it");
}

TEST_F(ListBoxTest, SortedListsPlaceItemsWithoutCaseAndKeepEqualOnesInArrivalOrder) {
  const HWND h = List(LBS_SORT);
  std::vector<LRESULT> places;
  for (const char* s : {"pear", "Apple", "banana", "apple", "Cherry"}) places.push_back(SendMessageA(h, LB_ADDSTRING, 0, Text(s)));
  EXPECT_EQ(places, (std::vector<LRESULT>{0, 0, 1, 1, 3}));
  EXPECT_EQ(Items(h), (std::vector<std::string>{"Apple", "apple", "banana", "Cherry", "pear"}));
  SendMessageA(h, LB_INSERTSTRING, 0, Text("zebra"));  // inserting never sorts
  EXPECT_EQ(Item(h, 0), "zebra");

  // Items without text are sorted by the parent's WM_COMPAREITEM on their data.
  const HWND data = List(LBS_SORT | LBS_OWNERDRAWFIXED);
  for (LPARAM v : {30, 10, 20}) SendMessageA(data, LB_ADDSTRING, 0, v);
  EXPECT_EQ(SendMessageA(data, LB_GETITEMDATA, 0, 0), 10);
  EXPECT_EQ(SendMessageA(data, LB_GETITEMDATA, 2, 0), 30);
  EXPECT_EQ(SendMessageA(data, LB_GETTEXTLEN, 0, 0), static_cast<LRESULT>(sizeof(uintptr_t)));
}

// ---- Selection -----------------------------------------------------------------------------------

TEST_F(ListBoxTest, SingleAndMultiSelectionMessages) {
  const HWND single = Filled(0, {"a", "b", "c"});
  EXPECT_EQ(SendMessageA(single, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(single, LB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SelectedItems(single), std::vector<int>{2});
  EXPECT_EQ(SendMessageA(single, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);  // as the system does
  EXPECT_TRUE(SelectedItems(single).empty());
  SendMessageA(single, LB_SETCURSEL, 1, 0);
  SendMessageA(single, LB_DELETESTRING, 0, 0);  // the selection moves with its item
  EXPECT_EQ(SendMessageA(single, LB_GETCURSEL, 0, 0), 0);

  // A multi-select list's current index is its caret: 0 at first, moved by selecting only.
  const HWND multi = Filled(LBS_MULTIPLESEL, {"a", "b", "c", "d"});
  EXPECT_EQ(SendMessageA(multi, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 0);
  SendMessageA(multi, LB_SETSEL, 1, 2);
  SendMessageA(multi, LB_SETSEL, 0, 3);
  EXPECT_EQ(SendMessageA(multi, LB_GETCURSEL, 0, 0), 2);
  SendMessageA(multi, LB_SETSEL, 1, static_cast<LPARAM>(-1));  // every item
  EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageA(multi, LB_GETCURSEL, 0, 0), 2);
  SendMessageA(multi, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(multi, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ListBoxTest, ClicksSelectByTheSelectionKindAndNotifyOnRelease) {
  // Items are 12 high from y 10: item i is at screen y 16 + 12 i.
  const HWND single = Filled(LBS_NOTIFY, {"a", "b", "c", "d"});
  ClickAt({20, 28});
  EXPECT_EQ(GetFocus(), single);
  EXPECT_EQ(SelectedItems(single), std::vector<int>{1});
  EXPECT_EQ(Commands(), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE}));
  ClickAt({20, 28});  // the same item again: no change, no notice
  EXPECT_TRUE(Commands().empty());
  // Pressed on one item and dragged to another: the selection follows, noticed once.
  Backend().Advance(1000);
  Backend().InjectMouseMove({20, 16});
  Backend().InjectMouseButton(VK_LBUTTON, true);
  Backend().InjectMouseMove({20, 52});
  Pump();
  EXPECT_EQ(GetCapture(), single);
  EXPECT_TRUE(Commands().empty());
  Backend().InjectMouseButton(VK_LBUTTON, false);
  Pump();
  EXPECT_EQ(SelectedItems(single), std::vector<int>{3});
  EXPECT_EQ(Commands(), std::vector<UINT>{LBN_SELCHANGE});
  EXPECT_EQ(GetCapture(), HWND());
  // A double click says so.
  Backend().Advance(1000);
  Backend().Click({20, 40});
  Backend().Click({20, 40});
  Pump();
  EXPECT_EQ(Commands(), (std::vector<UINT>{LBN_SELCHANGE, LBN_DBLCLK}));

  const HWND extended = Filled(LBS_NOTIFY | LBS_EXTENDEDSEL, {"a", "b", "c", "d"}, {150, 10, 250, 70});
  ClickAt({160, 16});
  ClickAt({160, 40}, {VK_SHIFT});
  EXPECT_EQ(SelectedItems(extended), (std::vector<int>{0, 1, 2}));
  ClickAt({160, 28}, {VK_CONTROL});
  EXPECT_EQ(SelectedItems(extended), (std::vector<int>{0, 2}));
  ClickAt({160, 52});
  EXPECT_EQ(SelectedItems(extended), std::vector<int>{3});

  const HWND multiple = Filled(LBS_MULTIPLESEL, {"a", "b", "c"}, {150, 100, 250, 160});
  Commands();
  ClickAt({160, 106});
  ClickAt({160, 130});
  EXPECT_EQ(SelectedItems(multiple), (std::vector<int>{0, 2}));
  ClickAt({160, 106});
  EXPECT_EQ(SelectedItems(multiple), std::vector<int>{2});
  EXPECT_EQ(Commands(), std::vector<UINT>{LBN_KILLFOCUS});  // the other list's; this one has no LBS_NOTIFY
}

TEST_F(ListBoxTest, KeysMoveTheSelectionAndTypedLettersFindItems) {
  const HWND h = Filled(LBS_NOTIFY, {"alpha", "beta", "bravo", "charlie", "Bob"}, {10, 10, 110, 46});
  EXPECT_FALSE(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL);  // a bar only when the window has one
  SetFocus(h);
  Commands();
  EXPECT_EQ(SendMessageA(h, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
  Key(VK_DOWN);  // nothing selected yet: the first item
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 0);
  Key(VK_END);
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 4);
  EXPECT_EQ(SendMessageA(h, LB_GETTOPINDEX, 0, 0), 2);  // three rows show: scrolled to the last
  Key(VK_HOME);
  EXPECT_EQ(Commands(), (std::vector<UINT>{LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}));
  // A letter goes to the next item beginning with it, without case, wrapping round.
  for (int expected : {1, 2, 4, 1}) {
    Key('B');
    EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), expected);
  }
  Key('Z');
  EXPECT_EQ(SendMessageA(h, LB_GETCURSEL, 0, 0), 1);

  const HWND extended = Filled(LBS_EXTENDEDSEL, {"a", "b", "c", "d"}, {150, 10, 250, 70});
  SetFocus(extended);
  Key(VK_DOWN);
  Key(VK_DOWN, {VK_SHIFT});
  Key(VK_DOWN, {VK_SHIFT});
  EXPECT_EQ(SelectedItems(extended), (std::vector<int>{1, 2, 3}));
  Key(VK_UP, {VK_CONTROL});  // the caret alone
  EXPECT_EQ(SendMessageA(extended, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SelectedItems(extended), (std::vector<int>{1, 2, 3}));
  Key(VK_SPACE, {VK_CONTROL});
  EXPECT_EQ(SelectedItems(extended), (std::vector<int>{1, 3}));
}

TEST_F(ListBoxTest, AParentThatDestroysTheListWhileNotifiedLeavesNothingDangling) {
  const HWND h = Filled(LBS_NOTIFY, {"a", "b"});
  destroyOnCommand_ = h;
  ClickAt({20, 16});  // LBN_SETFOCUS destroys it in the middle of the press
  EXPECT_FALSE(IsWindow(h));
  const HWND k = Filled(LBS_NOTIFY, {"a", "b"});
  SetFocus(k);
  destroyOnCommand_ = k;
  Key(VK_DOWN);  // LBN_SELCHANGE destroys it in the middle of the key
  EXPECT_FALSE(IsWindow(k));
}

// ---- Geometry, scrolling, owner drawing ----------------------------------------------------------

TEST_F(ListBoxTest, ItemRectanglesTopIndexAndTheVerticalBar) {
  const HWND h = List(LBS_NOINTEGRALHEIGHT | WS_VSCROLL, {10, 10, 110, 50});  // 40 high: 3 whole rows
  TRect r;
  EXPECT_EQ(SendMessageA(h, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)), 1);  // an empty list's slot
  EXPECT_EQ(r, (TRect{0, 0, 100, 12}));
  EXPECT_FALSE(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL);
  for (int i = 0; i < 5; ++i) SendMessageA(h, LB_ADDSTRING, 0, Text("x"));
  EXPECT_TRUE(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(SendMessageA(h, LB_SETTOPINDEX, 4, 0), LB_OKAY);
  EXPECT_EQ(SendMessageA(h, LB_GETTOPINDEX, 0, 0), 2);  // no further than the last full page
  SendMessageA(h, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r, (TRect{0, 12, 100 - kScrollBarSize, 24}));
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 2);
  SendMessageA(h, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(SendMessageA(h, LB_GETTOPINDEX, 0, 0), 1);
  // The nearest item, with 1 in the high word outside the items.
  EXPECT_EQ(SendMessageA(h, LB_ITEMFROMPOINT, 0, 5 | (13 << 16)), 2);
  EXPECT_EQ(SendMessageA(h, LB_ITEMFROMPOINT, 0, 5 | (45 << 16)), 0x10000 | 4);
  // Fixed items follow the font unless told otherwise.
  EXPECT_EQ(SendMessageA(h, LB_SETITEMHEIGHT, 0, 20), LB_OKAY);
  EXPECT_EQ(SendMessageA(h, LB_GETITEMHEIGHT, 3, 0), 20);

  // Without LBS_NOINTEGRALHEIGHT the window keeps whole items: 40 becomes 36.
  const HWND whole = List(0, {150, 10, 250, 50});
  GetClientRect(whole, r);
  EXPECT_EQ(r.Height(), 36);
}

TEST_F(ListBoxTest, MultiColumnListsFlowDownColumnsAndScrollSideways) {
  const HWND h = List(LBS_MULTICOLUMN | LBS_NOINTEGRALHEIGHT | WS_HSCROLL, {10, 10, 110, 60});  // 50 high
  EXPECT_EQ(SendMessageA(h, LB_SETCOLUMNWIDTH, 30, 0), LB_OKAY);
  for (int i = 0; i < 20; ++i) SendMessageA(h, LB_ADDSTRING, 0, Text("x"));
  EXPECT_TRUE(GetWindowLongA(h, GWL_STYLE) & WS_HSCROLL);
  // With the bar the client area is 33 high: two rows a column.
  TRect r;
  SendMessageA(h, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r, (TRect{60, 12, 90, 24}));
  SendMessageA(h, WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageA(h, LB_GETTOPINDEX, 0, 0), 2);
  SendMessageA(h, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.Left, 30);
}

TEST_F(ListBoxTest, OwnerDrawnListsAskTheParentToMeasureDrawAndForgetItems) {
  measureHeight_ = 14;  // item i is 14 + i high
  const HWND h = List(LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT, {10, 10, 110, 70});
  SendMessageA(h, LB_ADDSTRING, 0, Text("a"));
  SendMessageA(h, LB_ADDSTRING, 0, Text("b"));
  EXPECT_EQ(Take(WM_MEASUREITEM), (std::vector<TNote>{{WM_MEASUREITEM, 0}, {WM_MEASUREITEM, 1}}));
  EXPECT_EQ(SendMessageA(h, LB_GETITEMHEIGHT, 1, 0), 15);
  TRect r;
  SendMessageA(h, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.Top, 14);
  SendMessageA(h, LB_SETITEMDATA, 1, 77);
  SendMessageA(h, LB_SETCURSEL, 1, 0);
  SetFocus(h);
  log_.clear();
  UpdateWindow(h);
  EXPECT_EQ(Take(WM_DRAWITEM), (std::vector<TNote>{{WM_DRAWITEM, 0, 0, 0},
                                                   {WM_DRAWITEM, 1, 77, ODS_SELECTED | ODS_FOCUS}}));
  // Every removed item is told, also when the window goes.
  SendMessageA(h, LB_DELETESTRING, 0, 0);
  DestroyWindow(h);
  EXPECT_EQ(Take(WM_DELETEITEM), (std::vector<TNote>{{WM_DELETEITEM, 0, 0}, {WM_DELETEITEM, 0, 77}}));

  // A fixed owner-drawn list asks once, at creation; an empty one with the focus draws its focus.
  measureHeight_ = 18;
  const HWND fixed = List(LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT);
  EXPECT_EQ(Take(WM_MEASUREITEM), (std::vector<TNote>{{WM_MEASUREITEM, 0}}));
  EXPECT_EQ(SendMessageA(fixed, LB_GETITEMHEIGHT, 0, 0), 18);
  SetFocus(fixed);
  log_.clear();
  UpdateWindow(fixed);
  EXPECT_EQ(Take(WM_DRAWITEM), (std::vector<TNote>{{WM_DRAWITEM, static_cast<UINT>(-1), 0, ODS_FOCUS}}));
}

TEST_F(ListBoxTest, RedrawOffHoldsPaintingAndScrollBarsUntilItIsBack) {
  const HWND h = List(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, {10, 10, 110, 40});
  SendMessageA(h, WM_SETREDRAW, 0, 0);
  for (int i = 0; i < 10; ++i) SendMessageA(h, LB_ADDSTRING, 0, Text("x"));
  log_.clear();
  UpdateWindow(h);
  EXPECT_TRUE(Take(WM_DRAWITEM).empty());
  EXPECT_FALSE(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL);
  SendMessageA(h, WM_SETREDRAW, 1, 0);
  EXPECT_TRUE(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL);
  InvalidateRect(h, nullptr, false);
  UpdateWindow(h);
  EXPECT_FALSE(Take(WM_DRAWITEM).empty());
}

}  // namespace
}  // namespace qv::win::test
