/*
 * These tests drive the menu functions through an emulated backend and check what the owner window
 * heard, what was returned and what was drawn. Input is queued first, script steps are added for
 * the time a menu loop will be waiting, and then either Pump dispatches the queue or
 * TrackPopupMenuEx runs the loop directly. The window procedure of the fixture records menu
 * messages and answers the owner's questions from fields the test sets. Because messages from
 * creating a window are recorded too, tests that compare the log clear it after a first Pump.
 */
#include <functional>
#include <string>
#include <vector>

#include "platform/window/DrawTestSupport.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/NonClient.h"
#include "platform/window/PaintTestSupport.h"
#include "platform/window/WindowMessageBox.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// Upper 16 bits of a packed message parameter. For WM_MENUSELECT that is the flag word, so
// 0xFFFF0000 gives 0xFFFF; for the lParam of WM_INITMENUPOPUP it is the system menu mark.
UINT High(uintptr_t v) { return static_cast<UINT>((v >> 16) & 0xFFFF); }

// Appends one item: the item count used as a position is the place just past the last item. Type,
// state, id, sub-menu, data and text go in with one call, and the result is false when the menu
// refuses the item, which the cycle checks rely on.
bool Insert(HMENU menu, const char16_t* text, UINT id, UINT type = MFT_STRING, UINT state = 0,
            HMENU sub = HMENU(), uintptr_t data = 0) {
  MENUITEMINFOW info;
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
  info.fType = type;
  info.fState = state;
  info.wID = id;
  info.hSubMenu = sub;
  info.dwItemData = data;
  info.dwTypeData = const_cast<char16_t*>(text);
  return InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), true, &info);
}

// Ids in menu order. A separator put in with id 0 shows up as 0, and a destroyed menu gives an
// empty list because its count is -1 and the loop never starts.
std::vector<UINT> IdsOf(HMENU menu) {
  std::vector<UINT> ids;
  MENUITEMINFOW info;
  info.fMask = MIIM_ID;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    GetMenuItemInfoW(menu, static_cast<UINT>(i), true, &info);
    ids.push_back(info.wID);
  }
  return ids;
}

// The shown pop-up menu windows, topmost first.
std::vector<HWND> MenuWindows() {
  std::vector<HWND> out;
  // The callback captures nothing so that it can convert to a plain function pointer; the vector
  // therefore travels through the LPARAM. Returning true keeps the enumeration going to the last
  // window.
  EnumThreadWindows(
      [](HWND wnd, LPARAM p) {
        char name[16] = {};
        GetClassNameA(wnd, name, sizeof name);
        if (std::string(name) == kMenuClassName && IsWindowVisible(wnd))
          reinterpret_cast<std::vector<HWND>*>(p)->push_back(wnd);
        return true;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

// Owns the owner window's class, the recordings and the menus that no window will destroy. The
// window procedure is a static function without a context argument, so it reaches the running
// fixture through self_, which is set in SetUp and cleared in TearDown.
class MenusTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    self_ = this;
    // The cue setting outlives a single test, and some tests turn it on. Starting from hidden
    // keeps the ODS_NOACCEL checks and the images independent of test order.
    SetKeyboardCuesShown(false);
    Register("MenuOwner", &Proc, 0, 0, true);
  }
  // The kept menus go first; a handle the test has already destroyed just makes DestroyMenu answer
  // false. self_ is cleared last, so messages sent while the base class tears down still find the
  // fixture.
  void TearDown() override {
    for (HMENU m : menus_) DestroyMenu(m);
    WindowTest::TearDown();
    SetKeyboardCuesShown(false);
    self_ = nullptr;
  }

  HWND Owner(uint32_t style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, TRect r = {100, 100, 500, 400}) {
    return Create("MenuOwner", style, HWND(), r);
  }
  // Registers a menu for destruction in TearDown and hands it back, so it can wrap a creating
  // call. Use it for menus that stay unattached: a bar set on a window goes with that window, and
  // a sub-menu goes with its holder.
  HMENU Keep(HMENU m) {
    menus_.push_back(m);
    return m;
  }
  // File (Open 101, Save 102), Edit (Undo 201, Redo 202) and Help (301) on a bar.
  HMENU MakeBar() {
    // The two pop-ups stay reachable through file_ and edit_, but after the inserts below they
    // belong to the bar and are destroyed along with it. Help has no sub-menu, so its 301 is a
    // real command, unlike the ids 1 and 2 of the others.
    file_ = CreatePopupMenu();
    Insert(file_, u"&Open", 101);
    Insert(file_, u"&Save", 102);
    edit_ = CreatePopupMenu();
    Insert(edit_, u"&Undo", 201);
    Insert(edit_, u"&Redo", 202);
    const HMENU bar = CreateMenu();
    Insert(bar, u"&File", 1, MFT_STRING, 0, file_);
    Insert(bar, u"&Edit", 2, MFT_STRING, 0, edit_);
    Insert(bar, u"&Help", 301);
    return bar;
  }

  // Runs until the queue is empty. A menu loop that a message starts runs nested inside this one,
  // so by the time Pump returns the loop has ended and its scripted steps have had their turn.
  void Pump() {
    MSG m;
    while (PeekMessageW(m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(m);
      DispatchMessageW(m);
    }
  }
  void Keys(std::initializer_list<uint8_t> vks) {
    for (uint8_t vk : vks) Backend().PressKey(vk);
  }
  // Alt stays down around the key press, so the key arrives as an Alt combination and not as a
  // lone Alt followed by a key. This just queues the input: script steps for the menu it opens can
  // still be added before Pump.
  void AltWith(uint8_t vk) {
    Backend().InjectKey(VK_LMENU, true);
    Backend().PressKey(vk);
    Backend().InjectKey(VK_LMENU, false);
  }
  // A step of the script: keys pressed while the menu loop waits.
  void ScriptKeys(std::initializer_list<uint8_t> vks) {
    // The keys are copied twice, into the vector and into the lambda, because the step runs later,
    // when the array behind the initializer list no longer exists.
    std::vector<uint8_t> keys(vks);
    Backend().Script([this, keys] {
      for (uint8_t vk : keys) Backend().PressKey(vk);
    });
  }
  // The menu messages logged, without their parameters.
  std::vector<UINT> Messages() const {
    std::vector<UINT> out;
    for (const TMsg& m : Log) out.push_back(m.Msg);
    return out;
  }
  std::vector<TMsg> Of(UINT msg) const {
    std::vector<TMsg> out;
    for (const TMsg& m : Log)
      if (m.Msg == msg) out.push_back(m);
    return out;
  }

  // The messages listed in Proc, in order of arrival; other messages are not recorded. Whole-log
  // comparisons depend on that order.
  std::vector<TMsg> Log;
  // Answers for WM_MENUCHAR, used up from the front, one for each message. When none is left the
  // procedure answers 0, which is MNC_IGNORE.
  std::vector<LRESULT> MenuCharAnswers;
  // Copies of the structures as the owner received them, taken before the answer is written in, so
  // they show the values the menu proposed.
  std::vector<MEASUREITEMSTRUCT> Measured;
  std::vector<DRAWITEMSTRUCT> Drawn;
  // The size given for every owner-drawn item. The menu adds its check-mark width, so 50 becomes a
  // 62-pixel column.
  TSize MeasureAnswer{50, 20};
  HMENU file_, edit_;

 private:
  // Logged menu messages still go on to DefWindowProcW, which is what turns WM_SYSCOMMAND into a
  // menu loop or a close. The three owner questions return here instead, since the default answer
  // would replace the one under test. With no fixture running, everything gets default handling.
  static LRESULT Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    MenusTest* self = self_;
    if (!self) return DefWindowProcW(wnd, msg, wp, lp);
    switch (msg) {
      case WM_ENTERMENULOOP:
      case WM_EXITMENULOOP:
      case WM_INITMENU:
      case WM_INITMENUPOPUP:
      case WM_UNINITMENUPOPUP:
      case WM_MENUSELECT:
      case WM_COMMAND:
      case WM_SYSCOMMAND: self->Log.push_back({msg, wp, lp}); break;
      case WM_MENUCHAR: {
        self->Log.push_back({msg, wp, lp});
        if (self->MenuCharAnswers.empty()) return 0;
        const LRESULT answer = self->MenuCharAnswers.front();
        self->MenuCharAnswers.erase(self->MenuCharAnswers.begin());
        return answer;
      }
      case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        // Record first, then overwrite: the size is answered in the same structure the proposal
        // came in.
        self->Measured.push_back(*mis);
        mis->itemWidth = static_cast<UINT>(self->MeasureAnswer.cx);
        mis->itemHeight = static_cast<UINT>(self->MeasureAnswer.cy);
        return 1;
      }
      case WM_DRAWITEM: self->Drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp)); return 1;
      default: break;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
  }

  static inline MenusTest* self_ = nullptr;
  std::vector<HMENU> menus_;
};

TEST_F(MenusTest, ItemsAreFoundByPositionAndByCommandAndStaleHandlesAnswerNothing) {
  const HMENU bar = Keep(MakeBar());
  EXPECT_EQ(GetMenuItemCount(bar), 3);
  // A sub-menu that would hold its own holder is refused.
  EXPECT_FALSE(Insert(file_, u"Cycle", 9, MFT_STRING, 0, bar));
  // The direct case of the same rule: a menu may not hold itself. The next check offers a handle
  // that names no menu.
  EXPECT_FALSE(Insert(bar, u"Self", 9, MFT_STRING, 0, bar));
  EXPECT_FALSE(Insert(bar, u"Stale", 9, MFT_STRING, 0, HMENU(0x12345)));
  EXPECT_EQ(GetSubMenu(bar, 1), edit_);
  EXPECT_EQ(GetMenuItemID(bar, 1), 0xFFFFFFFFu);  // holds a sub-menu
  EXPECT_EQ(GetMenuItemID(bar, 2), 301u);
  // Position 3 is just past the last item and gives the same answer as an item holding a sub-menu,
  // so this value alone does not tell the two apart.
  EXPECT_EQ(GetMenuItemID(bar, 3), 0xFFFFFFFFu);
  // By command the sub-menus are searched too.
  char text[32];
  // The result counts the characters copied without the terminator: "&Redo" gives 5. With a buffer
  // of 3 the text is cut to "&R" plus the zero, and the result is 2.
  EXPECT_EQ(GetMenuStringA(bar, 202, text, sizeof text, MF_BYCOMMAND), 5);
  EXPECT_STREQ(text, "&Redo");
  EXPECT_EQ(GetMenuStringA(bar, 202, text, 3, MF_BYCOMMAND), 2);
  EXPECT_STREQ(text, "&R");
  EXPECT_EQ(GetMenuStringA(bar, 999, text, sizeof text, MF_BYCOMMAND), 0);
  // CheckMenuItem and EnableMenuItem answer the state before the call, so the same check made
  // twice gives unchecked and then checked. An item that is not found gives -1, seen as 0xFFFFFFFF
  // when unsigned.
  EXPECT_EQ(CheckMenuItem(bar, 102, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(bar, 102, MF_BYCOMMAND | MF_CHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(bar, 999, MF_CHECKED), 0xFFFFFFFFu);
  EXPECT_EQ(EnableMenuItem(bar, 201, MF_GRAYED | MF_DISABLED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(bar, 201, MF_ENABLED), static_cast<int32_t>(MF_GRAYED | MF_DISABLED));
  EXPECT_EQ(EnableMenuItem(bar, 7, MF_BYPOSITION | MF_GRAYED), -1);
  EnableMenuItem(edit_, 0, MF_BYPOSITION | MF_GRAYED);
  EXPECT_EQ(GetMenuState(bar, 102, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(GetMenuState(edit_, 0, MF_BYPOSITION), MF_GRAYED);
  // For an item with a sub-menu the low byte holds flags and the next byte the number of items in
  // it. File still has two, as the refused insert above added nothing.
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), MF_POPUP | (2u << 8));
  EXPECT_EQ(GetMenuState(bar, 999, MF_BYCOMMAND), 0xFFFFFFFFu);
  // Inserting by command goes before that item in whichever menu holds it.
  MENUITEMINFOA info;
  info.fMask = MIIM_ID | MIIM_STRING;
  info.wID = 150;
  info.dwTypeData = const_cast<char*>("Save &As");
  ASSERT_TRUE(InsertMenuItemA(bar, 102, false, &info));
  EXPECT_EQ(IdsOf(file_), (std::vector<UINT>{101, 150, 102}));
  // All other fields are still valid from the insert above, so the refusal comes from the
  // structure size alone.
  info.cbSize = 4;
  EXPECT_FALSE(InsertMenuItemA(bar, 0, true, &info));
  // Remove keeps the sub-menu, Delete destroys it; destroying a menu destroys its sub-menus.
  ASSERT_TRUE(RemoveMenu(bar, 1, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(edit_));
  ASSERT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(file_));
  EXPECT_EQ(IdsOf(bar), (std::vector<UINT>{301}));
  EXPECT_FALSE(DeleteMenu(bar, 999, MF_BYCOMMAND));
  const HMENU holder = CreateMenu();
  // Removing edit_ from the bar left it without a holder. Giving it a new one shows that
  // destruction reaches a menu that was moved, and also disposes of it.
  Insert(holder, u"Edit", 0, MFT_STRING, 0, edit_);
  ASSERT_TRUE(DestroyMenu(holder));
  EXPECT_FALSE(IsMenu(edit_));
  EXPECT_EQ(GetMenuItemCount(holder), -1);
  EXPECT_FALSE(DestroyMenu(holder));
  // A later menu in the same slot has another handle.
  const HMENU later = Keep(CreateMenu());
  // A handle must not come back to life when its slot is reused; otherwise the old value of holder
  // would now name this menu.
  EXPECT_NE(later, holder);
  EXPECT_EQ(GetMenuItemCount(later), 0);
}

TEST_F(MenusTest, TheSystemMenuFollowsTheWindowAndADialogsRemovalsLeaveMoveAndClose) {
  const HWND main = Owner();
  const HMENU sys = GetSystemMenu(main, false);
  ASSERT_TRUE(sys);
  EXPECT_EQ(GetSystemMenu(main, false), sys);
  // The 0 is the id of the separator, at position 5. Positions run from 0 to 6, so the dialog's
  // deletion at position 7 below finds nothing.
  EXPECT_EQ(IdsOf(sys), (std::vector<UINT>{SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE}));
  EXPECT_EQ(GetMenuState(sys, 5, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND), MF_DEFAULT);
  // The window is neither maximised nor minimised, so there is nothing to restore, while Maximize
  // is available.
  EXPECT_EQ(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND), 0u);
  char text[32];
  GetMenuStringA(sys, SC_CLOSE, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Close\tAlt+F4");

  // A dialog's removals: by command, and by position 7 (none) and 5 (the separator).
  const HWND dialog = Owner(WS_POPUP | WS_CAPTION | WS_SYSMENU);
  const HMENU dsys = GetSystemMenu(dialog, false);
  EXPECT_FALSE(DeleteMenu(dsys, SC_TASKLIST, MF_BYCOMMAND));
  EXPECT_FALSE(DeleteMenu(dsys, 7, MF_BYPOSITION));
  // The deletion by position has to come before those by command: each removal shifts the items
  // after it, and 5 is the separator only while all seven items are there.
  EXPECT_TRUE(DeleteMenu(dsys, 5, MF_BYPOSITION));
  for (WPARAM cmd : {SC_MAXIMIZE, SC_MINIMIZE, SC_SIZE, SC_RESTORE})
    EXPECT_TRUE(DeleteMenu(dsys, static_cast<UINT>(cmd), MF_BYCOMMAND));
  EXPECT_EQ(IdsOf(dsys), (std::vector<UINT>{SC_MOVE, SC_CLOSE}));
  // Without the boxes and the thick frame those items are grayed.
  EXPECT_EQ(GetMenuState(dsys, SC_MOVE, MF_BYCOMMAND), 0u);
  const HWND fixed = Owner(WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX);
  const HMENU fsys = GetSystemMenu(fixed, false);
  EXPECT_EQ(GetMenuState(fsys, SC_MINIMIZE, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuState(fsys, SC_SIZE, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuState(fsys, SC_MAXIMIZE, MF_BYCOMMAND), 0u);
  // Without WS_SYSMENU there is no system menu to hand out.
  EXPECT_FALSE(GetSystemMenu(Owner(WS_CAPTION), false));

  // Reverting gives a fresh copy; the window takes its menus along when it goes.
  EXPECT_FALSE(GetSystemMenu(dialog, true));
  EXPECT_FALSE(IsMenu(dsys));
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(dialog, false)), 7);
  // Not passed to Keep, because destroying the window must destroy the bar and, through it, edit_.
  const HMENU bar = MakeBar();
  ASSERT_TRUE(SetMenu(main, bar));
  DestroyWindow(main);
  EXPECT_FALSE(IsMenu(sys));
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(edit_));
}

TEST_F(MenusTest, TheMenuBarTakesRowsOfTheNonClientAreaAndAnswersHtMenu) {
  TFakeTextScope text;  // each bar item 4 x 6 + 2 x 6 pixels wide
  const HWND w = Owner();
  TRect before;
  GetClientRect(w, before);
  const HMENU bar = MakeBar();
  ASSERT_TRUE(SetMenu(w, bar));
  EXPECT_EQ(GetMenu(w), bar);
  TRect client;
  GetClientRect(w, client);
  EXPECT_EQ(client.Height(), before.Height() - kMenuBarHeight);
  const TFrameLayout l = FrameLayout(w);
  TRect wr;
  GetWindowRect(w, wr);
  // The layout is relative to the window's corner, while a hit test takes screen coordinates with
  // x in the low word and y in the high word. The 5 pixels put the point inside the bar.
  EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0,
                         static_cast<LPARAM>((wr.Left + l.MenuBar.Left + 5) | ((wr.Top + l.MenuBar.Top + 5) << 16))),
            HTMENU);
  // Too narrow for the three items (3 x 36 against 112 less the frame's 8): two rows.
  SetWindowPos(w, HWND(), 0, 0, 112, 300, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(FrameLayout(w).MenuBar.Height(), 2 * kMenuBarHeight);
  SetWindowPos(w, HWND(), 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(DrawMenuBar(w));
  // An empty handle detaches the bar without destroying it. The client area must return to exactly
  // its former rectangle, and the menu then needs Keep, as no window owns it any more.
  EXPECT_TRUE(SetMenu(w, HMENU()));
  GetClientRect(w, client);
  EXPECT_EQ(client, before);
  EXPECT_FALSE(DrawMenuBar(w));
  Keep(bar);
  const HWND child = Create("MenuOwner", WS_CHILD | WS_VISIBLE, w);
  // A child window has no menu bar; its menu argument serves as its control id. The last check
  // offers a top-level window a handle that names no menu.
  EXPECT_FALSE(SetMenu(child, bar));
  EXPECT_FALSE(SetMenu(w, HMENU(12345)));
}

// Alt, Right, Down, Enter: the second bar item's pop-up opens and its first item is chosen.
TEST_F(MenusTest, AltRightDownEnterChoosesTheFirstItemOfTheSecondPopup) {
  const HWND w = Owner();
  const HMENU bar = MakeBar();
  SetMenu(w, bar);
  // Dispatches what creating the window and setting the bar left behind, so that the log starts
  // with the Alt key.
  Pump();
  Log.clear();
  Backend().PressKey(VK_LMENU);
  ScriptKeys({VK_RIGHT, VK_DOWN, VK_RETURN});
  Pump();
  const WPARAM popupHilite = MF_POPUP | MF_HILITE;
  // The low word of WM_MENUSELECT is the position for an item with a sub-menu and the command id
  // for others: 0 and 1 on the bar, then 201 in the pop-up. High word 0xFFFF with a zero lParam
  // reports that the menu has closed. WM_COMMAND comes last, after WM_EXITMENULOOP, so the owner
  // handles the command outside the menu loop.
  const std::vector<TMsg> expected = {
      {WM_SYSCOMMAND, SC_KEYMENU, 0},
      {WM_ENTERMENULOOP, 0, 0},
      {WM_INITMENU, bar.Value, 0},
      {WM_MENUSELECT, 0 | (popupHilite << 16), static_cast<LPARAM>(bar.Value)},
      {WM_MENUSELECT, 1 | (popupHilite << 16), static_cast<LPARAM>(bar.Value)},
      {WM_INITMENUPOPUP, edit_.Value, 1},
      {WM_MENUSELECT, 201 | (WPARAM(MF_HILITE) << 16), static_cast<LPARAM>(edit_.Value)},
      {WM_UNINITMENUPOPUP, edit_.Value, 0},
      {WM_MENUSELECT, 0xFFFF0000u, 0},
      {WM_EXITMENULOOP, 0, 0},
      {WM_COMMAND, 201, 0},
  };
  EXPECT_EQ(Log, expected);
  EXPECT_FALSE(InMenuLoop());
  EXPECT_TRUE(MenuWindows().empty());
  EXPECT_EQ(GetCapture(), HWND());
}

// Alt or F10 opens the bar; Down opens a pop-up, the first Escape closes it and the second
// leaves the loop without a command.
TEST_F(MenusTest, EscapeTwiceLeavesTheLoopWithNothing) {
  for (uint8_t opener : {uint8_t(VK_LMENU), uint8_t(VK_F10)}) {
    SCOPED_TRACE(opener);
    const HWND w = Owner();
    SetMenu(w, MakeBar());
    Pump();
    Log.clear();
    Backend().PressKey(opener);
    ScriptKeys({VK_DOWN, VK_ESCAPE});
    // A separate step, so it runs once the loop has dealt with Down and the first Escape and waits
    // again. At that point the loop must still be active with no pop-up on screen.
    Backend().Script([&] {
      EXPECT_TRUE(InMenuLoop());
      EXPECT_TRUE(MenuWindows().empty());
      Backend().PressKey(VK_ESCAPE);
    });
    Pump();
    EXPECT_FALSE(InMenuLoop());
    // Expectations inside a step count only if the step ran; an empty script shows that they did.
    EXPECT_EQ(Backend().ScriptLeft(), 0u);
    EXPECT_EQ(Of(WM_INITMENUPOPUP).size(), 1u);
    EXPECT_EQ(Of(WM_UNINITMENUPOPUP).size(), 1u);
    EXPECT_EQ(Of(WM_EXITMENULOOP).size(), 1u);
    EXPECT_TRUE(Of(WM_COMMAND).empty());
    // Takes its menu bar along, so the second opener starts with a new window and a new bar.
    DestroyWindow(w);
  }
}

// Alt+E opens the Edit pop-up; Alt with a letter no item has asks WM_MENUCHAR, which answers
// MNC_IGNORE by default: a beep and no menu.
TEST_F(MenusTest, AltLetterOpensThatItemsPopupOrBeeps) {
  TMessageBoxRecorder beeps;
  const HWND w = Owner();
  const HMENU bar = MakeBar();
  SetMenu(w, bar);
  Pump();
  Log.clear();
  AltWith('E');
  // Opening by letter already highlights Undo, so Down moves on to Redo and Enter sends 202. Down
  // pressed on the bar itself would have opened the pop-up and stopped at the first item.
  ScriptKeys({VK_DOWN, VK_RETURN});
  Pump();
  ASSERT_EQ(Of(WM_INITMENUPOPUP).size(), 1u);
  EXPECT_EQ(Of(WM_INITMENUPOPUP)[0].W, edit_.Value);
  EXPECT_EQ(Of(WM_COMMAND), (std::vector<TMsg>{{WM_COMMAND, 202, 0}}));
  Log.clear();
  AltWith('Z');
  Pump();
  // The character comes in lower case although the key code is 'Z'. The high word is 0 because the
  // bar was searched, not a pop-up.
  EXPECT_EQ(Of(WM_MENUCHAR), (std::vector<TMsg>{{WM_MENUCHAR, u'z', static_cast<LPARAM>(bar.Value)}}));
  EXPECT_EQ(beeps.Beeps.size(), 1u);
  EXPECT_EQ(Of(WM_EXITMENULOOP).size(), 1u);
  EXPECT_FALSE(InMenuLoop());
}

// Every typed character of an owner-drawn pop-up goes to WM_MENUCHAR, whose answer acts;
// plain items' accelerators act without it.
TEST_F(MenusTest, MenuCharAnswersAndPlainAcceleratorsAct) {
  TMessageBoxRecorder beeps;
  const HWND w = Owner();
  // Chosen is the id TrackPopupMenuEx must return, with 0 for none; MenuChars is how often the
  // owner must be asked.
  struct Case {
    const char* Name;
    std::vector<uint8_t> Keys;
    std::vector<LRESULT> Answers;
    int Chosen;
    size_t MenuChars;
    size_t Beeps;
  };
  // The low word of an answer is a position: MNC_EXECUTE with 2 picks id 13 at once, while
  // MNC_SELECT with 1 highlights id 12 and needs Enter. The two B items make the key ambiguous, so
  // the first press highlights 22, the second 23, and Enter chooses. Cases that leave the menu
  // open end with Escape, or the loop would keep waiting.
  const std::vector<Case> cases = {
      {"execute", {'X'}, {(MNC_EXECUTE << 16) | 2}, 13, 1, 0},
      {"select then enter", {'X', VK_RETURN}, {(MNC_SELECT << 16) | 1}, 12, 1, 0},
      {"close", {'X'}, {MNC_CLOSE << 16}, 0, 1, 0},
      {"ignore beeps and stays", {'X', VK_ESCAPE}, {MNC_IGNORE}, 0, 1, 1},
      {"plain accelerator", {'A'}, {}, 21, 0, 0},
      {"two plain matches select in turn", {'B', 'B', VK_RETURN}, {}, 23, 0, 0},
      {"a disabled plain match only selects", {'D', VK_ESCAPE}, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const HMENU menu = Keep(CreatePopupMenu());
    Insert(menu, u"one", 11, MFT_OWNERDRAW);
    Insert(menu, u"two", 12, MFT_OWNERDRAW);
    Insert(menu, u"three", 13, MFT_OWNERDRAW);
    Insert(menu, u"&Alpha", 21);
    Insert(menu, u"&Beta", 22);
    Insert(menu, u"&bravo", 23);
    Insert(menu, u"&Delta", 24, MFT_STRING, MFS_GRAYED);
    Log.clear();
    MenuCharAnswers = c.Answers;
    beeps.Beeps.clear();
    const std::vector<uint8_t> keys = c.Keys;
    Backend().Script([&, keys] {
      for (uint8_t k : keys) Backend().PressKey(k);
    });
    // With TPM_RETURNCMD the chosen id is the return value and no WM_COMMAND is sent; 0 means that
    // nothing was chosen.
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 200, 200, w, nullptr), c.Chosen);
    EXPECT_EQ(Backend().ScriptLeft(), 0u);
    const std::vector<TMsg> chars = Of(WM_MENUCHAR);
    ASSERT_EQ(chars.size(), c.MenuChars);
    if (!chars.empty()) {
      // MF_POPUP in the high word says that a pop-up was searched, and the character is again the
      // lower-case one.
      EXPECT_EQ(chars[0].W, u'x' | (WPARAM(MF_POPUP) << 16));
      EXPECT_EQ(chars[0].L, static_cast<LPARAM>(menu.Value));
    }
    EXPECT_EQ(beeps.Beeps.size(), c.Beeps);
    EXPECT_TRUE(Of(WM_COMMAND).empty());  // TPM_RETURNCMD
    Pump();
  }
}

// Clicking a bar item opens its pop-up and keeps it open on release; a click on an item
// chooses it; a press outside every menu ends the loop with nothing.
TEST_F(MenusTest, MouseOpensTheBarPopupAndChoosesOrDismisses) {
  TFakeTextScope text;  // "&Edit" is 4 x 6 + 2 x 6 pixels wide
  const HWND w = Owner();
  SetMenu(w, MakeBar());
  Pump();
  TRect wr;
  GetWindowRect(w, wr);
  const TRect bar = FrameLayout(w).MenuBar;
  // File fills the first 36 pixels of the bar, so 36 + 10 lies inside Edit. In the pop-up the
  // second row covers 21 to 39 pixels below the bar, and 3 + 18 + 9 = 30 is its middle.
  const TPoint edit{wr.Left + bar.Left + 36 + 10, wr.Top + bar.Top + 5};
  // The pop-up's items start below the bar item, inside a 3-pixel frame, 18 pixels high.
  const TPoint redo{wr.Left + bar.Left + 36 + 20, wr.Top + bar.Bottom + 3 + 18 + 9};
  Log.clear();
  Backend().Click(edit);
  Backend().Script([&] {
    EXPECT_EQ(MenuWindows().size(), 1u);
    Backend().Click(redo);
  });
  Pump();
  EXPECT_EQ(Of(WM_INITMENUPOPUP).size(), 1u);
  EXPECT_EQ(Of(WM_COMMAND), (std::vector<TMsg>{{WM_COMMAND, 202, 0}}));
  // The low four bits of the system command carry the hit-test code, which tells a click on the
  // bar from one on the window's icon.
  EXPECT_EQ(Of(WM_SYSCOMMAND)[0].W, SC_MOUSEMENU | HTMENU);
  // Selections made by the mouse say so.
  EXPECT_TRUE(High(Of(WM_MENUSELECT)[0].W) & MF_MOUSESELECT);
  Log.clear();
  Backend().Click(edit);
  // This point is to the right of and below the window, so it hits neither the bar nor the pop-up.
  Backend().Script([&] { Backend().Click({wr.Right + 50, wr.Bottom + 50}); });
  Pump();
  EXPECT_TRUE(Of(WM_COMMAND).empty());
  EXPECT_EQ(Of(WM_EXITMENULOOP).size(), 1u);
  EXPECT_FALSE(InMenuLoop());
}

// Up and Down walk every item; Right and Left move between the columns of breaks, to the
// nearest row.
TEST_F(MenusTest, ArrowKeysMoveThroughItemsAndBetweenColumns) {
  const HWND w = Owner();
  const HMENU menu = Keep(CreatePopupMenu());
  Insert(menu, u"A", 1);
  Insert(menu, u"B", 2);
  Insert(menu, u"", 0, MFT_SEPARATOR);
  Insert(menu, u"C", 3, MFT_STRING | MFT_MENUBARBREAK);
  Insert(menu, u"D", 4);
  // A and B form the first column, C and D the second. Down twice reaches B, and Right goes to D
  // in the same row, giving 4. Up with nothing highlighted starts at the last item, and Up from A
  // wraps round to it, so both of those cases also give 4.
  const std::vector<std::pair<std::vector<uint8_t>, int>> cases = {
      {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}, 4},
      {{VK_DOWN, VK_RIGHT, VK_LEFT, VK_RETURN}, 1},
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 3},  // the separator skipped
      {{VK_UP, VK_RETURN}, 4},
      {{VK_DOWN, VK_UP, VK_RETURN}, 4},
  };
  for (const auto& [keys, chosen] : cases) {
    // A structured binding cannot be captured by name in C++17, so the keys are copied into a
    // capture of their own.
    Backend().Script([&, keys = keys] {
      for (uint8_t k : keys) Backend().PressKey(k);
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 100, 100, w, nullptr), chosen);
    Pump();
  }
}

// The right button chooses only with TPM_RIGHTBUTTON; the left one always.
TEST_F(MenusTest, TheRightButtonChoosesOnlyWhenAsked) {
  TFakeTextScope text;
  const HWND w = Owner();
  const HMENU menu = Keep(CreatePopupMenu());
  Insert(menu, u"One", 1);
  Insert(menu, u"Two", 2);
  // The middle of the second row: y is 200 + 3 for the frame + 18 for the first item + 9, that is
  // 230.
  const TPoint two{200 + 10, 200 + 3 + 18 + 9};
  struct Case {
    uint8_t Button;
    UINT Flags;
    int Chosen;
  };
  for (const Case& c : {Case{VK_RBUTTON, TPM_RIGHTBUTTON, 2}, Case{VK_RBUTTON, 0, 0}, Case{VK_LBUTTON, 0, 2}}) {
    Backend().Script([&] {
      Backend().Click(two, c.Button);
      // Ends the loop when the click chose nothing. When the click did choose, the loop is already
      // over and the Pump below takes this key off the queue.
      Backend().PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, c.Flags | TPM_RETURNCMD, 200, 200, w, nullptr), c.Chosen);
    Pump();
  }
}

// Alt+Space opens the system menu (WM_INITMENUPOPUP says so) and C chooses Close; Alt+F4
// closes at once.
TEST_F(MenusTest, AltSpaceOpensTheSystemMenuAndAltF4Closes) {
  const HWND w = Owner();
  Pump();
  AltWith(VK_SPACE);
  ScriptKeys({'C'});
  Pump();
  ASSERT_EQ(Of(WM_INITMENUPOPUP).size(), 1u);
  // The high word of lParam is 1 when the pop-up is a window's system menu, and 0 for an ordinary
  // one.
  EXPECT_EQ(High(static_cast<uintptr_t>(Of(WM_INITMENUPOPUP)[0].L)), 1u);
  EXPECT_TRUE(High(Of(WM_MENUSELECT)[0].W) & MF_SYSMENU);
  // The choice comes back as a system command, not as WM_COMMAND, and its default handling
  // destroys the window.
  EXPECT_EQ(Log.back(), (TMsg{WM_SYSCOMMAND, SC_CLOSE, 0}));
  EXPECT_FALSE(IsWindow(w));
  const HWND other = Owner();
  const HWND child = Create("MenuOwner", WS_CHILD | WS_VISIBLE, other);
  // With the focus in a child that has no system menu, Alt+F4 must still close the top-level
  // window. Both windows log to the same place, so the comparison below also shows that just one
  // command was sent.
  SetFocus(child);
  Pump();
  Log.clear();
  AltWith(VK_F4);
  Pump();
  EXPECT_EQ(Of(WM_SYSCOMMAND), (std::vector<TMsg>{{WM_SYSCOMMAND, SC_CLOSE, 0}}));
  EXPECT_FALSE(IsWindow(other));
}

// Alt+- opens a child window's own system menu.
TEST_F(MenusTest, AltMinusOpensAChildsSystemMenu) {
  const HWND frame = Owner();
  const HWND child = Create("MenuOwner", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, frame, {10, 10, 200, 150});
  SetFocus(child);
  Pump();
  Log.clear();
  AltWith(VK_OEM_MINUS);
  ScriptKeys({VK_ESCAPE});
  Pump();
  ASSERT_EQ(Of(WM_INITMENUPOPUP).size(), 1u);
  // Both windows have a system menu, so comparing handles is what proves that the child's opened
  // and not the frame's.
  EXPECT_EQ(Of(WM_INITMENUPOPUP)[0].W, GetSystemMenu(child, false).Value);
  EXPECT_TRUE(Of(WM_SYSCOMMAND).size() >= 1u);
  EXPECT_FALSE(InMenuLoop());
}

// The bar while Alt has opened it: the first item highlighted and accelerators underlined.
TEST_F(MenusTest, TheBarOpenedByAltMatchesTheGolden) {
  TFakeTextScope text;
  const HWND w = Owner(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 300, 200});
  SetMenu(w, MakeBar());
  Pump();
  TWindowImage image;
  Backend().PressKey(VK_LMENU);
  // The image has to be taken while the loop waits; after Escape the highlight is gone.
  Backend().Script([&] {
    ASSERT_TRUE(CaptureWindow(w, false, image));
    Backend().PressKey(VK_ESCAPE);
  });
  Pump();
  // A failed ASSERT inside the step leaves the lambda and not the test, so the image is checked
  // again here before its rows are compared.
  ASSERT_GE(image.Height, kMenuBarHeight);
  qv::test::ExpectMatchesGolden(qv::test::ImageFromPixels(image.Pixels.data(), image.Width, image.Width, kMenuBarHeight),
                                "golden/menu/bar");
  // With the fake text an item is 36 pixels wide: x = 2 falls in the highlighted File, x = 40 in
  // Edit, which keeps the menu colour.
  EXPECT_EQ(image.At(2, 2), Px(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)));
  EXPECT_EQ(image.At(40, 2), Px(gdi::GetSysColor(gdi::COLOR_MENU)));
}

TEST_F(MenusTest, PopupsStayOnTheScreenAndOffTheExclusionRectangle) {
  const HWND w = Owner();
  const HMENU menu = Keep(CreatePopupMenu());
  Insert(menu, u"One", 1);
  Insert(menu, u"Two", 2);
  TSize size;
  struct Case {
    TPoint At;
    UINT Flags;
    bool Exclude;
    TRect Rect;
    // What must hold of the pop-up's rectangle r, given its size.
    std::function<void(const TRect&, TSize)> Check;
  };
  // A pop-up that does not fit flips to the other side of its point: at (1910, 1070) its right and
  // bottom edges land there. With an exclusion, TPM_VERTICAL keeps the x and moves it below the
  // rectangle, so its top is 210, or above when there is no room, so its bottom is 1060.
  // TPM_HORIZONTAL keeps the y and moves it to the right edge, 400.
  const std::vector<Case> cases = {
      {{100, 100}, 0, false, {}, [](const TRect& r, TSize) { EXPECT_EQ(r.Left, 100); EXPECT_EQ(r.Top, 100); }},
      {{1910, 1070}, 0, false, {},
       [](const TRect& r, TSize) { EXPECT_EQ(r.Right, 1910); EXPECT_EQ(r.Bottom, 1070); }},
      {{300, 200}, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, false, {},
       [](const TRect& r, TSize) { EXPECT_EQ(r.Right, 300); EXPECT_EQ(r.Bottom, 200); }},
      {{100, 200}, TPM_VERTICAL, true, {90, 190, 400, 210},
       [](const TRect& r, TSize) { EXPECT_EQ(r.Top, 210); EXPECT_EQ(r.Left, 100); }},
      {{100, 1070}, TPM_VERTICAL, true, {90, 1060, 400, 1075},
       [](const TRect& r, TSize) { EXPECT_EQ(r.Bottom, 1060); }},
      {{100, 200}, TPM_HORIZONTAL, true, {90, 190, 400, 210},
       [](const TRect& r, TSize) { EXPECT_EQ(r.Left, 400); EXPECT_EQ(r.Top, 200); }},
  };
  for (const Case& c : cases) {
    TPMPARAMS params;
    params.rcExclude = c.Rect;
    TRect shown;
    Backend().Script([&] {
      ASSERT_EQ(MenuWindows().size(), 1u);
      GetWindowRect(MenuWindows()[0], shown);
      Backend().PressKey(VK_ESCAPE);
    });
    // Without TPM_RETURNCMD the result says that the menu was shown, so it is 1 even though Escape
    // chose nothing.
    EXPECT_EQ(TrackPopupMenuEx(menu, c.Flags, c.At.X, c.At.Y, w, c.Exclude ? &params : nullptr), 1);
    size = {shown.Width(), shown.Height()};
    c.Check(shown, size);
  }
  // Nothing is shown for an empty menu, a stale owner or while another loop runs.
  const HMENU empty = Keep(CreatePopupMenu());
  EXPECT_EQ(TrackPopupMenuEx(empty, 0, 0, 0, w, nullptr), 0);
  EXPECT_EQ(TrackPopupMenuEx(menu, 0, 0, 0, HWND(4242), nullptr), 0);
  // The inner call must fail without disturbing the outer loop, which EndMenu then ends. The outer
  // call returns 0, and a second EndMenu finds no loop to end.
  Backend().Script([&] {
    EXPECT_EQ(TrackPopupMenuEx(menu, 0, 0, 0, w, nullptr), 0);
    EXPECT_TRUE(EndMenu());
  });
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, w, nullptr), 0);
  EXPECT_FALSE(EndMenu());
}

// Owner-drawn items are measured once and drawn with ODT_MENU, their states and the menu
// handle; the cues decide ODS_NOACCEL; a break starts a second column.
TEST_F(MenusTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
  const HWND w = Owner();
  const HMENU menu = Keep(CreatePopupMenu());
  Insert(menu, u"", 1, MFT_OWNERDRAW, MFS_CHECKED, HMENU(), 0xA1);
  Insert(menu, u"", 2, MFT_OWNERDRAW, MFS_GRAYED, HMENU(), 0xA2);
  Insert(menu, u"", 3, MFT_OWNERDRAW, MFS_DEFAULT, HMENU(), 0xA3);
  Insert(menu, u"", 4, MFT_OWNERDRAW | MFT_MENUBREAK, 0, HMENU(), 0xA4);
  // Both rounds use the same menu, hidden cues first: the second must reuse the sizes measured in
  // the first, yet draw without ODS_NOACCEL.
  for (bool cues : {false, true}) {
    SetKeyboardCuesShown(cues);
    Measured.clear();
    Drawn.clear();
    TRect shown;
    Backend().Script([&] {
      GetWindowRect(MenuWindows()[0], shown);
      Backend().PressKey(VK_DOWN);
      Backend().PressKey(VK_ESCAPE);
    });
    TrackPopupMenuEx(menu, 0, 100, 100, w, nullptr);
    // Measured on the first showing only: 50 + the check-mark width 12, two columns.
    EXPECT_EQ(Measured.size(), cues ? 0u : 4u);
    if (!cues) {
      EXPECT_EQ(Measured[0].CtlType, ODT_MENU);
      EXPECT_EQ(Measured[0].itemID, 1u);
      EXPECT_EQ(Measured[0].itemData, 0xA1u);
      EXPECT_EQ(Measured[0].itemHeight, 18u);  // starts at the menu height
    }
    // Frame, column, gap, column, frame: 136 pixels. Item 4 starts the second column, so the first
    // column's three rows of 20 decide the height, 66, and item 4 begins at x = 3 + 62 + 6 = 71.
    EXPECT_EQ(shown.Width(), 3 + 62 + 6 + 62 + 3);
    EXPECT_EQ(shown.Height(), 3 + 3 * 20 + 3);
    // Four items for the first painting and at least one more for the highlight; the indexes below
    // depend on it.
    ASSERT_GE(Drawn.size(), 5u);
    const UINT noAccel = cues ? 0 : ODS_NOACCEL;
    EXPECT_EQ(Drawn[0].CtlType, ODT_MENU);
    EXPECT_EQ(Drawn[0].hwndItem, menu.Value);
    EXPECT_EQ(Drawn[0].itemAction, ODA_DRAWENTIRE);
    EXPECT_EQ(Drawn[0].itemState, ODS_CHECKED | noAccel);
    EXPECT_EQ(Drawn[0].rcItem, (TRect{3, 3, 65, 23}));
    // A grayed item is reported as disabled as well, though MFS_GRAYED was the one state given.
    EXPECT_EQ(Drawn[1].itemState, ODS_GRAYED | ODS_DISABLED | noAccel);
    EXPECT_EQ(Drawn[2].itemState, ODS_DEFAULT | noAccel);
    EXPECT_EQ(Drawn[3].rcItem, (TRect{71, 3, 133, 23}));
    EXPECT_EQ(Drawn[3].itemData, 0xA4u);
    // Down highlights the first item: drawn again selected.
    EXPECT_EQ(Drawn[4].itemID, 1u);
    EXPECT_EQ(Drawn[4].itemState, ODS_SELECTED | ODS_CHECKED | noAccel);
  }
}

// An open plain pop-up: a default item with a tab part, a checked item (highlighted), a
// grayed item, a separator, a sub-menu and a radio-checked item.
TEST_F(MenusTest, AnOpenPlainPopupMatchesTheGolden) {
  TFakeTextScope text;
  // Cues must be on for the underlined accelerators to appear in the image.
  SetKeyboardCuesShown(true);
  const HWND w = Owner();
  const HMENU sub = CreatePopupMenu();
  Insert(sub, u"First", 31);
  const HMENU menu = Keep(CreatePopupMenu());
  Insert(menu, u"&Open\tCtrl+O", 1, MFT_STRING, MFS_DEFAULT);
  Insert(menu, u"&Save", 2, MFT_STRING, MFS_CHECKED);
  Insert(menu, u"&Print", 3, MFT_STRING, MFS_GRAYED);
  Insert(menu, u"", 0, MFT_SEPARATOR);
  // The insert hands sub over to menu, so keeping menu is enough to have both destroyed.
  Insert(menu, u"&Recent", 4, MFT_STRING, 0, sub);
  Insert(menu, u"&Wrap", 5, MFT_STRING | MFT_RADIOCHECK, MFS_CHECKED);
  TWindowImage image;
  Backend().Script([&] { Backend().PressKey(VK_DOWN); });
  Backend().Script([&] { Backend().PressKey(VK_DOWN); });
  // By this step the two Downs before it have been handled, and the highlight has moved from Open
  // to the checked Save.
  Backend().Script([&] {
    ASSERT_TRUE(CaptureWindow(MenuWindows()[0], false, image));
    Backend().PressKey(VK_ESCAPE);
  });
  TrackPopupMenuEx(menu, 0, 50, 50, w, nullptr);
  ASSERT_GT(image.Width, 0);
  qv::test::ExpectMatchesGolden(qv::test::ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                                "golden/menu/plain-popup");
  // The highlighted item's background, and the menu colour beside the frame.
  EXPECT_EQ(image.At(10, 3 + 18 + 2), Px(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)));
  EXPECT_EQ(image.At(4, 4), Px(gdi::GetSysColor(gdi::COLOR_MENU)));
}

}  // namespace
}  // namespace qv::win::test
