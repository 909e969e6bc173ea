// The COMBOBOX class on the headless backend with injected input and the fake font (every
// character 6 pixels wide, lines 12 high: items 12 high, the field 18 high inside its frame).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "platform/window/ComboBoxClass.h"
#include "platform/window/EditClass.h"
#include "platform/window/ListBoxClass.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/StdControls.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// The pointer travels as a plain number, so the string must outlive the send. The string literals
// passed in these tests do.
LPARAM CbText(const char* s) { return reinterpret_cast<LPARAM>(s); }

// A frameless top-level window at the screen's corner that logs what its combo boxes tell it,
// with whether the list counted as open at each notification.
class ComboBoxTest : public WindowTest {
 protected:
  // The defaulted comparison lets a test check a whole sequence at once: which codes came, in what
  // order, and the open state at each.
  struct TNote {
    UINT Code;
    bool Dropped;
    friend bool operator==(const TNote&, const TNote&) = default;
  };

  void SetUp() override {
    WindowTest::SetUp();
    // Set before the window exists, because ParentProc is called as soon as creation starts and
    // reaches the fixture only through this pointer.
    self_ = this;
    WNDCLASSA wc;
    wc.lpfnWndProc = &ParentProc;
    wc.lpszClassName = "CbParent";
    ASSERT_NE(RegisterClassA(wc), 0);
    parent_ = Create("CbParent", WS_POPUP | WS_VISIBLE, HWND(), {0, 0, 400, 300});
    SetForegroundWindow(parent_);
  }
  void TearDown() override {
    // The base class goes first while self_ is still set, so a message sent during its teardown
    // finds a living fixture. The class name is released afterwards, or the next test's
    // RegisterClassA would fail on a duplicate.
    WindowTest::TearDown();
    UnregisterClassA("CbParent", 0);
    self_ = nullptr;
  }

  // A combo box at (10, 10), 120 wide and as high as asked (for the drop-down kinds: the
  // field and the open list).
  HWND Combo(uint32_t style, std::initializer_list<const char*> items = {}, int32_t height = 100) {
    // The control ID 7 is what the owner-draw test later expects in CtlID.
    const HWND h = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | style, 10, 10, 120, height,
                                   parent_, 7, 0, nullptr);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(h);
    for (const char* s : items) SendMessageA(h, CB_ADDSTRING, 0, CbText(s));
    // Drops whatever creation and filling reported, so a test's first Notes() starts with its own
    // actions. measured_ is left alone on purpose of its use: the owner-draw test reads what was
    // asked during creation.
    notes_.clear();
    return h;
  }
  // The edit is the combo box's first child. This holds for the kinds that have one; the simple
  // kind has its list as the next sibling.
  HWND EditOf(HWND combo) { return GetWindow(combo, GW_CHILD); }
  std::string TextOf(HWND h) {
    // The length leaves out the terminating null, so one more byte is reserved and the string is
    // then cut to the count copied: "beta" gets 5 bytes and ends up with 4.
    std::string s(static_cast<size_t>(GetWindowTextLengthA(h)) + 1, '\0');
    s.resize(static_cast<size_t>(GetWindowTextA(h, s.data(), static_cast<int>(s.size()))));
    return s;
  }
  std::string Item(HWND h, int i) {
    const LRESULT n = SendMessageA(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // Without this exit, CB_ERR (-1) would give an empty buffer, and a second -1 turned into
    // size_t would ask resize for an impossible length.
    if (n < 0) return "<err>";
    std::string s(static_cast<size_t>(n) + 1, '\0');
    s.resize(static_cast<size_t>(SendMessageA(h, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()))));
    return s;
  }
  // Runs until the queue is empty, so messages posted by the handlers themselves are handled too.
  // TranslateMessage is what turns key presses into the WM_CHAR an edit needs.
  void Pump() {
    MSG m;
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(m);
      DispatchMessageA(m);
    }
  }
  void Key(uint8_t vk, std::initializer_list<uint8_t> held = {}) {
    // Modifiers go down before the key and up after it: Alt+Down is Alt down, Down pressed, Alt
    // up, with one pump at the end.
    for (uint8_t m : held) Backend().InjectKey(m, true);
    Backend().PressKey(vk);
    for (uint8_t m : held) Backend().InjectKey(m, false);
    Pump();
  }
  void ClickAt(TPoint screen) {
    // A second passes on the backend's clock first, so that two clicks in a row are not joined
    // into a double click.
    Backend().Advance(1000);
    Backend().Click(screen);
    Pump();
  }
  // The list window (the combo box's pop-up, found through the open state).
  HWND OpenList(HWND combo) {
    // Works only while the list is open. The rectangle is answered for a closed list as well, but
    // the window found at that point would then be another one. Three pixels in from the corner
    // clears the one-pixel border.
    TRect r;
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
    return WindowFromPoint({r.Left + 3, r.Top + 3});
  }
  // Hands over the log and leaves it empty, so each call returns only what arrived since the
  // previous one. Calling it without using the result discards earlier notes.
  std::vector<TNote> Notes() {
    std::vector<TNote> out;
    out.swap(notes_);
    return out;
  }

  // As a member it is in force before SetUp creates a window and until after TearDown has
  // finished.
  TFakeTextScope text_;
  HWND parent_;
  std::vector<TNote> notes_;
  std::vector<UINT> colorQuestions_;
  std::vector<DRAWITEMSTRUCT> drawn_;
  std::vector<MEASUREITEMSTRUCT> measured_;

 private:
  static LRESULT ParentProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    ComboBoxTest* self = self_;
    if (!self) return DefWindowProcA(wnd, msg, wp, lp);
    switch (msg) {
      case WM_COMMAND: {
        // WM_COMMAND carries the control's handle in lParam and the notification code in the high
        // word of wParam.
        const HWND from(static_cast<uint32_t>(lp));
        // The combo box is asked back from inside its own notification, so Dropped is the state at
        // that moment, not the one after the message has been handled.
        self->notes_.push_back({static_cast<UINT>(wp >> 16), SendMessageA(from, CB_GETDROPPEDSTATE, 0, 0) != 0});
        return 0;
      }
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
        self->colorQuestions_.push_back(msg);
        return 0;
      case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        // Copied before the height is filled in, because the structure belongs to the sender and
        // is good only during the message.
        self->measured_.push_back(*mi);
        // Differs from the font's 12, so a test can tell that the parent's answer was used.
        mi->itemHeight = 20;
        return 1;
      }
      case WM_DRAWITEM:
        self->drawn_.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
        return 1;
      default: return DefWindowProcA(wnd, msg, wp, lp);
    }
  }
  // A window procedure has no fixture argument, hence the static pointer. It allows one living
  // fixture at a time.
  static inline ComboBoxTest* self_ = nullptr;
};

// ---- Items and bad input ----------------------------------------------------------------------

TEST_F(ComboBoxTest, ItemsTheirDataAndTheSelectionLiveInTheList) {
  const HWND h = Combo(CBS_DROPDOWNLIST, {"one", "two"});
  // Pushes "two" from index 1 to 2, the index the item data and selection checks below use.
  EXPECT_EQ(SendMessageA(h, CB_INSERTSTRING, 1, CbText("between")), 1);
  EXPECT_EQ(SendMessageA(h, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(Item(h, 1), "between");
  EXPECT_EQ(SendMessageA(h, CB_SETITEMDATA, 2, 0x55), CB_OKAY);
  EXPECT_EQ(SendMessageA(h, CB_GETITEMDATA, 2, 0), 0x55);
  EXPECT_EQ(SendMessageA(h, CB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(TextOf(h), "two");  // a drop-down list's text is its selected item
  // Index -1 clears the selection and answers CB_ERR even though it worked, so the next line
  // checks the effect.
  EXPECT_EQ(SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), -1);
  // The answer is the number of items left: 3 - 1 = 2.
  EXPECT_EQ(SendMessageA(h, CB_DELETESTRING, 0, 0), 2);
  SendMessageA(h, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(h, CB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(Notes().empty());  // programmatic changes notify nothing
}

TEST_F(ComboBoxTest, AnIndexOutOfRangeAnswersCbErrAndChangesNothing) {
  const HWND h = Combo(CBS_DROPDOWN, {"a", "b", "c"});
  // This selection, the item data and the buffer's "x" are the state that the failing calls must
  // leave as it is.
  SendMessageA(h, CB_SETCURSEL, 1, 0);
  SendMessageA(h, CB_SETITEMDATA, 0, 5);
  char buffer[8] = "x";
  struct TCase {
    UINT Msg;
    WPARAM W;
    LPARAM L;
  };
  // With three items the valid indexes are 0 to 2. Inserting may also append, at 3 or -1, so its
  // bad values are 4 and -2. Likewise CB_SETCURSEL takes -1 to clear, so -2 stands for its
  // negative error.
  const TCase cases[] = {
      {CB_INSERTSTRING, 4, CbText("z")}, {CB_INSERTSTRING, static_cast<WPARAM>(-2), CbText("z")},
      {CB_DELETESTRING, 3, 0},           {CB_DELETESTRING, static_cast<WPARAM>(-1), 0},
      {CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(buffer)}, {CB_GETLBTEXTLEN, static_cast<WPARAM>(-1), 0},
      {CB_GETITEMDATA, 3, 0},            {CB_SETITEMDATA, 3, 9},
      {CB_SETCURSEL, 3, 0},              {CB_SETCURSEL, static_cast<WPARAM>(-2), 0},
      {CB_SETTOPINDEX, 7, 0},            {CB_SETDROPPEDWIDTH, static_cast<WPARAM>(-5), 0},
  };
  for (const TCase& c : cases) {
    // Names the message and the signed index, as a failure inside the loop would otherwise not
    // tell which case it was.
    SCOPED_TRACE(testing::Message() << std::hex << c.Msg << " " << std::dec << static_cast<intptr_t>(c.W));
    EXPECT_EQ(SendMessageA(h, c.Msg, c.W, c.L), CB_ERR);
  }
  EXPECT_EQ(SendMessageA(h, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageA(h, CB_GETITEMDATA, 0, 0), 5);
  EXPECT_EQ(TextOf(h), "b");
  EXPECT_STREQ(buffer, "x");
  // The edit messages have nothing to act on in a drop-down list.
  const HWND list = Combo(CBS_DROPDOWNLIST, {"a"});
  EXPECT_EQ(SendMessageA(list, CB_LIMITTEXT, 4, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(list, CB_SETEDITSEL, 0, 0x10000), CB_ERR);
  EXPECT_EQ(SendMessageA(list, CB_GETEDITSEL, 0, 0), CB_ERR);
}

TEST_F(ComboBoxTest, UnicodeItemsComeBackInTheKindTheyAreAskedIn) {
  const HWND h = Combo(CBS_DROPDOWN | CBS_SORT);
  SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"\u0416uk"));
  // Added second but found at index 0 below, because CBS_SORT decides the position.
  SendMessageA(h, CB_ADDSTRING, 0, CbText("apple"));
  EXPECT_EQ(Item(h, 0), "apple");
  EXPECT_EQ(Item(h, 1), "?uk");  // the code page has no such letter
  char16_t wide[8] = {};
  // Lengths count 16-bit units without the terminating null, here three.
  EXPECT_EQ(SendMessageW(h, CB_GETLBTEXTLEN, 1, 0), 3);
  EXPECT_EQ(SendMessageW(h, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(wide)), 3);
  EXPECT_EQ(std::u16string(wide), u"\u0416uk");
}

// ---- Sizes -------------------------------------------------------------------------------------

TEST_F(ComboBoxTest, ADropDownIsAsHighAsItsFieldAndTheRestIsItsOpenList) {
  // Twenty items are more than the eight rows given below, so the open list keeps its full height
  // instead of shrinking to its contents.
  std::vector<const char*> items(20, "item");
  const HWND h = Combo(CBS_DROPDOWNLIST);
  for (const char* s : items) SendMessageA(h, CB_ADDSTRING, 0, CbText(s));
  TRect window;
  GetWindowRect(h, window);
  EXPECT_EQ(SendMessageA(h, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 18);
  const int32_t field = window.Height();
  // A size from the program: the field stays, the rest becomes the open list's height.
  SetWindowPos(h, HWND(), 0, 0, 120, field + 8 * 12 + 2, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(h, window);
  EXPECT_EQ(window.Height(), field);
  SendMessageA(h, CB_SHOWDROPDOWN, 1, 0);
  TRect list;
  SendMessageA(h, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
  // Directly under the field: eight rows of 12 and a one-pixel border above and below, 98 in all.
  EXPECT_EQ(list, (TRect{window.Left, window.Bottom, window.Right, window.Bottom + 8 * 12 + 2}));
  SendMessageA(h, CB_SHOWDROPDOWN, 0, 0);
  // Fewer items than room: as high as the items; a dropped width wider than the box.
  SendMessageA(h, CB_RESETCONTENT, 0, 0);
  SendMessageA(h, CB_ADDSTRING, 0, CbText("x"));
  EXPECT_EQ(SendMessageA(h, CB_SETDROPPEDWIDTH, 200, 0), 200);
  EXPECT_EQ(SendMessageA(h, CB_SETDROPPEDWIDTH, 50, 0), 120);  // never narrower than the box
  // Needed again because the call with 50 replaced the earlier 200.
  SendMessageA(h, CB_SETDROPPEDWIDTH, 200, 0);
  SendMessageA(h, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
  // One row and the borders, 12 + 2 = 14 high, answered while the list is closed.
  EXPECT_EQ(list, (TRect{window.Left, window.Bottom, window.Left + 200, window.Bottom + 12 + 2}));
}

// ---- The user's ways ---------------------------------------------------------------------------

TEST_F(ComboBoxTest, ArrowsInTheOpenListThenEnterChooseWhileTheListStillCountsAsOpen) {
  const HWND h = Combo(CBS_DROPDOWN, {"alpha", "beta", "gamma"});
  SetFocus(h);
  EXPECT_EQ(GetFocus(), EditOf(h));  // the edit takes the combo box's focus
  EXPECT_EQ(Notes(), (std::vector<TNote>{{CBN_SETFOCUS, false}}));
  Key(VK_F4);
  // Reported before the list counts as open, hence false.
  EXPECT_EQ(Notes(), (std::vector<TNote>{{CBN_DROPDOWN, false}}));
  EXPECT_EQ(SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0), 1);
  EXPECT_EQ(GetCapture(), OpenList(h));  // the open list holds the mouse
  Key(VK_DOWN);
  Key(VK_DOWN);
  // Nothing was selected at first, so the first Down takes item 0 and the second item 1, "beta".
  EXPECT_EQ(Notes(), (std::vector<TNote>{{CBN_SELCHANGE, true}, {CBN_SELCHANGE, true}}));
  EXPECT_EQ(TextOf(h), "beta");
  Key(VK_RETURN);
  // The choice is announced while the list is still open, the closing once it no longer is.
  EXPECT_EQ(Notes(), (std::vector<TNote>{{CBN_SELENDOK, true}, {CBN_CLOSEUP, false}}));
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(GetCapture(), HWND());
  // Closed: Up changes the selection at once.
  Key(VK_UP);
  EXPECT_EQ(Notes(), (std::vector<TNote>{{CBN_SELENDOK, false}, {CBN_SELCHANGE, false}}));
  EXPECT_EQ(TextOf(h), "alpha");
  // Alt+Down opens it too; Esc cancels.
  Key(VK_DOWN, {VK_MENU});
  Key(VK_ESCAPE);
  EXPECT_EQ(Notes(), (std::vector<TNote>{{CBN_DROPDOWN, false}, {CBN_SELENDCANCEL, true}, {CBN_CLOSEUP, false}}));
}

TEST_F(ComboBoxTest, AClickOutsideCancelsAndPutsBackTheSelectionTheListOpenedWith) {
  const HWND h = Combo(CBS_DROPDOWNLIST, {"alpha", "beta", "gamma"});
  SendMessageA(h, CB_SETCURSEL, 0, 0);
  SetFocus(h);
  Key(VK_F4);
  // Fetched now, since OpenList cannot find the list once it is closed.
  const HWND list = OpenList(h);
  Key(VK_DOWN);
  // The arrow has already moved the real selection, so cancelling has something to undo.
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 1);
  Notes();
  // Inside the 400 x 300 parent, but clear of both the combo box and its list.
  ClickAt({350, 250});
  EXPECT_EQ(Notes(), (std::vector<TNote>{{CBN_SELENDCANCEL, true}, {CBN_CLOSEUP, false}}));
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 0);
  EXPECT_FALSE(IsWindowVisible(list));
}

TEST_F(ComboBoxTest, AClickOnTheFieldOpensAndAClickOnAnItemChoosesIt) {
  const HWND h = Combo(CBS_DROPDOWNLIST, {"alpha", "beta", "gamma"});
  TRect window;
  GetWindowRect(h, window);
  ClickAt({window.Left + 20, window.Top + 5});
  EXPECT_EQ(Notes(), (std::vector<TNote>{{CBN_SETFOCUS, false}, {CBN_DROPDOWN, false}}));
  const HWND list = OpenList(h);
  EXPECT_EQ(GetCapture(), list);  // handed over when the opening press was let go
  TRect r;
  GetWindowRect(list, r);
  // One pixel of border, two rows of 12 and 5 more: 30 below the list's top, in the third row.
  ClickAt({r.Left + 10, r.Top + 1 + 12 * 2 + 5});  // the third item
  // With the mouse the selection changes only through the click, so CBN_SELCHANGE comes after the
  // closing. The arrow keys report it while the list is open.
  EXPECT_EQ(Notes(), (std::vector<TNote>{{CBN_SELENDOK, true}, {CBN_CLOSEUP, false}, {CBN_SELCHANGE, false}}));
  EXPECT_EQ(TextOf(h), "gamma");
  // A press on the field dragged into the list and let go on an item chooses it as well.
  Backend().Advance(1000);
  Backend().InjectMouseMove({window.Left + 20, window.Top + 5});
  Backend().InjectMouseButton(VK_LBUTTON, true);
  // Pumped separately so that the press has opened the list before the pointer moves into it. The
  // position in r is from the previous opening and relies on the list coming back to the same
  // place.
  Pump();
  Backend().InjectMouseMove({r.Left + 10, r.Top + 1 + 5});
  Backend().InjectMouseButton(VK_LBUTTON, false);
  Pump();
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0), 0);
}

TEST_F(ComboBoxTest, TypingInTheEditTellsOfEditChangesOnly) {
  const HWND h = Combo(CBS_DROPDOWN, {"alpha", "beta"});
  SendMessageA(h, CB_SETCURSEL, 1, 0);
  SetWindowTextA(h, "set");  // the program's own text tells nothing
  EXPECT_EQ(TextOf(EditOf(h)), "set");
  SetFocus(h);
  Notes();
  // The low word is the start, 0, and the high word the end, 0xFFFF or -1, meaning up to the end
  // of the text. The typed letter therefore replaces "set".
  SendMessageA(h, CB_SETEDITSEL, 0, static_cast<LPARAM>(0xFFFF0000u));  // all of it
  PostMessageA(EditOf(h), WM_CHAR, 'a', 0);
  Pump();
  EXPECT_EQ(Notes(), (std::vector<TNote>{{CBN_EDITUPDATE, false}, {CBN_EDITCHANGE, false}}));
  EXPECT_EQ(TextOf(h), "a");
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), -1);  // a closed list loses its selection
  // Typed while open, the list follows the text.
  SendMessageA(h, CB_SHOWDROPDOWN, 1, 0);
  PostMessageA(EditOf(h), WM_CHAR, 'l', 0);
  Pump();
  EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 0);
  // Losing the focus closes the list.
  SetFocus(parent_);
  EXPECT_EQ(SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0), 0);
  const std::vector<TNote> notes = Notes();
  // The log also holds the opening and the typing since the last Notes(), so only its end is
  // pinned down: the focus loss comes last, with the list already closed.
  ASSERT_GE(notes.size(), 3u);
  EXPECT_EQ(notes.back(), (TNote{CBN_KILLFOCUS, false}));
}

TEST_F(ComboBoxTest, TheSimpleKindShowsItsListBelowTheEdit) {
  const HWND h = Combo(CBS_SIMPLE, {"alpha", "beta"}, 100);
  TRect window;
  GetWindowRect(h, window);
  EXPECT_EQ(window.Height(), 100);
  // Here the list is a child beside the edit, not a pop-up, so it is reached as the next sibling.
  const HWND list = GetWindow(EditOf(h), GW_HWNDNEXT);
  ASSERT_TRUE(list);
  EXPECT_TRUE(IsWindowVisible(list));
  TRect r;
  GetWindowRect(list, r);
  ClickAt({r.Left + 10, r.Top + 1 + 12 + 5});
  // No CBN_SELENDOK or CBN_CLOSEUP, as nothing was opened that could close.
  EXPECT_EQ(Notes(), (std::vector<TNote>{{CBN_SETFOCUS, false}, {CBN_SELCHANGE, false}}));
  EXPECT_EQ(TextOf(h), "beta");
}

// ---- Colours and owner drawing -------------------------------------------------------------------

TEST_F(ComboBoxTest, TheEditAndTheListAskTheirColoursThroughTheComboBox) {
  const HWND h = Combo(CBS_DROPDOWN, {"alpha"});
  // Painting is what makes the controls ask for colours. The open list is a window of its own and
  // is updated separately.
  UpdateWindow(parent_);
  SendMessageA(h, CB_SHOWDROPDOWN, 1, 0);
  UpdateWindow(OpenList(h));
  EXPECT_NE(std::find(colorQuestions_.begin(), colorQuestions_.end(), WM_CTLCOLOREDIT), colorQuestions_.end());
  EXPECT_NE(std::find(colorQuestions_.begin(), colorQuestions_.end(), WM_CTLCOLORLISTBOX), colorQuestions_.end());
}

TEST_F(ComboBoxTest, OwnerDrawnItemsAndTheFieldAreDrawnByTheParentAsTheComboBoxs) {
  const HWND h = Combo(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, {"alpha", "beta"});
  ASSERT_GE(measured_.size(), 2u);
  EXPECT_EQ(measured_[0].itemID, static_cast<UINT>(-1));  // the field first
  for (const MEASUREITEMSTRUCT& mi : measured_) {
    EXPECT_EQ(mi.CtlType, ODT_COMBOBOX);
    EXPECT_EQ(mi.CtlID, 7u);
  }
  // The parent's 20 plus the same 6 that turn a 12-pixel line into a field of 18.
  EXPECT_EQ(SendMessageA(h, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 26);
  EXPECT_EQ(SendMessageA(h, CB_GETITEMHEIGHT, 0, 0), 20);
  SendMessageA(h, CB_SETCURSEL, 1, 0);
  drawn_.clear();
  UpdateWindow(parent_);
  // The list is closed, so the field is the one thing drawn, showing the selected item 1.
  ASSERT_EQ(drawn_.size(), 1u);
  EXPECT_EQ(drawn_[0].itemID, 1u);
  EXPECT_TRUE(drawn_[0].itemState & ODS_COMBOBOXEDIT);
  EXPECT_EQ(HWND(static_cast<uint32_t>(drawn_[0].hwndItem)), h);
  drawn_.clear();
  SendMessageA(h, CB_SHOWDROPDOWN, 1, 0);
  UpdateWindow(OpenList(h));
  // One call for each of the two items, in index order, so drawn_[1] is the selected "beta".
  ASSERT_EQ(drawn_.size(), 2u);
  EXPECT_EQ(drawn_[1].CtlType, ODT_COMBOBOX);
  EXPECT_TRUE(drawn_[1].itemState & ODS_SELECTED);
  EXPECT_FALSE(drawn_[1].itemState & ODS_COMBOBOXEDIT);
}

TEST_F(ComboBoxTest, ADestroyedComboBoxTakesItsOpenListWithIt) {
  const HWND h = Combo(CBS_DROPDOWNLIST, {"alpha"});
  SendMessageA(h, CB_SHOWDROPDOWN, 1, 0);
  const HWND list = OpenList(h);
  ASSERT_TRUE(IsWindow(list));
  DestroyWindow(h);
  EXPECT_FALSE(IsWindow(list));
  // The open list held the mouse, so its end must also give the capture back.
  EXPECT_EQ(GetCapture(), HWND());
}

}  // namespace
}  // namespace qv::win::test
