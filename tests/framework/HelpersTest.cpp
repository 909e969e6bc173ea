/*
 * Checks the framework's free helper functions against real window handles: disabling and
 * re-enabling a thread's windows, choosing a window to activate, focus notifications, utility
 * windows, shift states, accelerators and pointer positions. The fixture registers one plain
 * window class and hands out windows of it, which it destroys itself when a test ends. Several
 * helpers keep state outside the test, such as key states, counters and flags, so the tests either
 * compare with a count taken beforehand or put the state back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppTestSupport.h"

namespace qv::test {
namespace {

class HelpersTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    win::WNDCLASSA wc;
    wc.lpfnWndProc = &win::DefWindowProcA;
    wc.lpszClassName = "QvHelpersWindow";
    win::RegisterClassA(wc);
  }
  // The windows go before their class, because a class cannot be unregistered while windows of it
  // exist. Destroying a handle that a test has already destroyed is harmless here: the call just
  // fails.
  void TearDown() override {
    for (win::HWND w : windows_) win::DestroyWindow(w);
    win::UnregisterClassA("QvHelpersWindow", 0);
    AppFixture::TearDown();
  }
  // The defaults give a visible, enabled popup, the kind DisableThreadWindows and
  // FirstNonTopmostWindow look for. The rectangle holds edges while CreateWindowExA takes a size,
  // so {600, 600, 700, 700} becomes a window of 100 by 100.
  win::HWND Window(uint32_t style = win::WS_POPUP | win::WS_VISIBLE, uint32_t exStyle = 0,
                   TRect r = {600, 600, 700, 700}) {
    const win::HWND w = win::CreateWindowExA(exStyle, "QvHelpersWindow", "", style, r.Left, r.Top,
                                             r.Width(), r.Height(), win::HWND(), 0, 0, nullptr);
    windows_.push_back(w);
    return w;
  }
  std::vector<win::HWND> windows_;
};

// Copies the handles out of the linked list in its order. A null list gives an empty vector, and
// the nodes still have to be released through EnableThreadWindows.
std::vector<win::HWND> Listed(const TDisabledWindows* list) {
  std::vector<win::HWND> out;
  for (; list; list = list->Next) out.push_back(list->Window);
  return out;
}

TEST_F(HelpersTest, DisableThreadWindowsKeepsOneNestsAndEnablesWhatStillExists) {
  const win::HWND kept = Window();
  const win::HWND a = Window();
  const win::HWND b = Window();
  const win::HWND hidden = Window(win::WS_POPUP);
  const win::HWND disabled = Window(win::WS_POPUP | win::WS_VISIBLE | win::WS_DISABLED);
  TDisabledWindows* outer = DisableThreadWindows(kept);
  const std::vector<win::HWND> got = Listed(outer);
  // Of the five windows just a and b are recorded: kept is the exception passed in, hidden is not
  // visible, and disabled was disabled already.
  EXPECT_EQ(got.size(), 2u);
  for (win::HWND w : {a, b}) EXPECT_NE(std::find(got.begin(), got.end(), w), got.end());
  EXPECT_TRUE(win::IsWindowEnabled(kept));
  EXPECT_FALSE(win::IsWindowEnabled(a));
  EXPECT_TRUE(win::IsWindowEnabled(hidden));

  // A nested call finds only the kept window still enabled.
  TDisabledWindows* inner = DisableThreadWindows(win::HWND());
  EXPECT_EQ(Listed(inner), std::vector<win::HWND>{kept});
  // Releasing the inner list enables just what that call had disabled. Window a belongs to the
  // outer list and must stay disabled until that one is released, so nested calls unwind in
  // reverse order.
  EnableThreadWindows(inner);
  EXPECT_TRUE(win::IsWindowEnabled(kept));
  EXPECT_FALSE(win::IsWindowEnabled(a));

  // Window b is still in the outer list when it disappears, so the release has to cope with a
  // handle that no longer exists.
  win::DestroyWindow(b);
  EnableThreadWindows(outer);
  EXPECT_TRUE(win::IsWindowEnabled(a));
  // This window was disabled before the call and so was never listed; enabling it now would change
  // a state that the helper did not set.
  EXPECT_FALSE(win::IsWindowEnabled(disabled));
}

TEST_F(HelpersTest, FirstNonTopmostWindowPrefersTheNormalOnes) {
  EXPECT_FALSE(FirstNonTopmostWindow(win::HWND()));  // the hidden window never counts
  const win::HWND top = Window(win::WS_POPUP | win::WS_VISIBLE, win::WS_EX_TOPMOST);
  // A topmost window is the fallback, returned while no normal one qualifies.
  EXPECT_EQ(FirstNonTopmostWindow(win::HWND()), top);
  const win::HWND normal = Window();
  Window(win::WS_POPUP | win::WS_VISIBLE | win::WS_DISABLED);
  EXPECT_EQ(FirstNonTopmostWindow(win::HWND()), normal);
  // The argument names a window to pass over. With normal left out the search falls back to top,
  // since the remaining non-topmost window is disabled.
  EXPECT_EQ(FirstNonTopmostWindow(normal), top);
}

int& NotifiedFocusChanges() {
  static int n = 0;
  return n;
}
// Stands in for a window whose handler moves the focus: on WM_USER + 3 it notes a focus change
// while the sender is still waiting for the answer. Other messages get default handling.
LRESULT FocusChangingProc(win::HWND w, win::UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == win::WM_USER + 3) {
    NoteFocusChange();
    ++NotifiedFocusChanges();
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

TEST_F(HelpersTest, SendFocusNotificationTellsOfAFocusChangeMeanwhile) {
  win::WNDCLASSA wc;
  wc.lpfnWndProc = &FocusChangingProc;
  wc.lpszClassName = "QvFocusChanging";
  win::RegisterClassA(wc);
  const win::HWND w = win::CreateWindowExA(0, "QvFocusChanging", "", win::WS_POPUP, 0, 0, 10, 10,
                                           win::HWND(), 0, 0, nullptr);
  EXPECT_TRUE(SendFocusNotification(w, win::WM_USER + 4));
  const uint32_t before = FocusChangeCount();
  // The result is false because the focus change count moved during the send, which tells the
  // caller that its view of the focus is out of date.
  EXPECT_FALSE(SendFocusNotification(w, win::WM_USER + 3));
  EXPECT_EQ(FocusChangeCount(), before + 1);
  win::DestroyWindow(w);
  win::UnregisterClassA("QvFocusChanging", 0);
}

TEST_F(HelpersTest, IsActiveWindowOfThread) {
  EXPECT_FALSE(IsActiveWindowOfThread());
  const win::HWND w = Window();
  win::SetForegroundWindow(w);
  EXPECT_TRUE(IsActiveWindowOfThread());
}

TEST_F(HelpersTest, UtilityWindowsCallTheirMethodAndGiveItBack) {
  // The method is passed as a plain function plus an object pointer. The result 42 shows that what
  // the method stores in the record comes back as the return value of SendMessageA.
  struct TSink {
    std::vector<uint32_t> Messages;
    static void Take(void* object, TMessageRecord& m) {
      static_cast<TSink*>(object)->Messages.push_back(m.Msg);
      m.Result = 42;
    }
  } sink;
  const int32_t before = MethodThunksInUse();
  const win::HWND w = CreateUtilityWindow({&TSink::Take, &sink});
  ASSERT_TRUE(w);
  char name[32] = {};
  win::GetClassNameA(w, name, sizeof name);
  EXPECT_STREQ(name, "TPUtilWindow");
  EXPECT_EQ(static_cast<uint32_t>(win::GetWindowLongA(w, win::GWL_STYLE)), win::WS_POPUP);
  EXPECT_EQ(static_cast<uint32_t>(win::GetWindowLongA(w, win::GWL_EXSTYLE)), win::WS_EX_TOOLWINDOW);
  EXPECT_FALSE(win::IsWindowVisible(w));
  EXPECT_EQ(win::SendMessageA(w, win::WM_USER + 1, 0, 0), 42);
  // Exactly one message arrived, so those sent while the window was being created did not reach
  // the sink.
  EXPECT_EQ(sink.Messages, std::vector<uint32_t>{win::WM_USER + 1});
  EXPECT_EQ(MethodThunksInUse(), before + 1);
  DestroyUtilityWindow(w);
  EXPECT_FALSE(win::IsWindow(w));
  EXPECT_EQ(MethodThunksInUse(), before);
  EXPECT_EQ(sink.Messages.size(), 1u);  // the destruction went to the default procedure
}

TEST_F(HelpersTest, ShiftStates) {
  struct Case {
    WPARAM keys;
    TShiftState want;
  } mouse[] = {{0, 0},
               {win::MK_SHIFT, ssShift},
               {win::MK_CONTROL | win::MK_LBUTTON, ssCtrl | ssLeft},
               {win::MK_RBUTTON | win::MK_MBUTTON, ssRight | ssMiddle},
               {win::MK_XBUTTON1, 0}};
  for (const Case& c : mouse) EXPECT_EQ(MouseKeysToShiftState(c.keys), c.want) << c.keys;
  EXPECT_EQ(KeyFlagsToShiftState(0x20000000), ssAlt);
  EXPECT_EQ(KeyFlagsToShiftState(0), 0);

  // Held keys come from the key state of the messages taken so far.
  const win::HWND w = Window();
  win::SetForegroundWindow(w);
  win::SetFocus(w);
  backend_->InjectKey(VK_SHIFT, true);
  backend_->InjectKey(VK_MENU, true);
  app_->ProcessMessages();
  // The two functions take Alt from different places. With Shift and Alt both held, zero key flags
  // give Shift alone, since Alt is read from the flags; the mouse keys carry no Alt, so there it
  // comes from the key state.
  EXPECT_EQ(KeyFlagsToShiftState(0), ssShift);
  EXPECT_EQ(MouseKeysToShiftState(win::MK_SHIFT), ssShift | ssAlt);
  backend_->InjectKey(VK_MENU, false);
  backend_->InjectKey(VK_SHIFT, false);
  app_->ProcessMessages();
}

TEST_F(HelpersTest, HasAccelerator) {
  struct Case {
    char key;
    const char* caption;
    // Letters match in either case. A doubled ampersand does not mark the letter after it, so
    // "&&Edit" has no accelerator E, yet the character '&' itself matches; a trailing ampersand
    // marks nothing.
    bool want;
  } cases[] = {{'S', "&Save", true},   {'s', "&Save", true},   {'A', "S&ave", true},
               {'S', "Save&", false},  {'S', "Save", false},   {'X', "&Save", false},
               {'E', "&&Edit", false}, {'&', "&&Edit", true},  {'e', "", false}};
  for (const Case& c : cases)
    EXPECT_EQ(HasAccelerator(c.key, c.caption), c.want) << c.key << " " << c.caption;
}

TEST_F(HelpersTest, FindParentFormAndToolbarCustomizing) {
  TTestForm* form = Form();
  TTrackedControl* a = Tracked(form, {10, 10, 110, 60}, "");
  TTrackedControl* inner = Tracked(a, {1, 1, 11, 11}, "");
  EXPECT_EQ(FindParentForm(inner), form);
  EXPECT_EQ(FindParentForm(form), form);
  EXPECT_EQ(FindParentForm(nullptr), nullptr);
  TTrackedControl loose(nullptr);
  EXPECT_EQ(FindParentForm(&loose), nullptr);
  EXPECT_FALSE(ToolbarCustomizing());
  SetToolbarCustomizing(true);
  EXPECT_TRUE(ToolbarCustomizing());
  // The flag is not part of the fixture, so it is switched off again for the tests that follow.
  SetToolbarCustomizing(false);
}

TEST_F(HelpersTest, PointerHelpers) {
  TTestForm* form = Form({100, 100, 500, 400});
  TTrackedControl* a = Tracked(form, {10, 10, 110, 60}, "");
  win::SetCursorPos(130, 135);
  EXPECT_EQ(GetCursorPoint().X, 130);
  EXPECT_EQ(GetCursorPoint().Y, 135);
  // The control's origin on the screen is (110, 110), the form's 100 plus its own 10, so (130,
  // 135) becomes (20, 25). Its right edge is at 210, which no longer belongs to it.
  EXPECT_EQ(GetCursorPointInControl(a).X, 20);
  EXPECT_EQ(GetCursorPointInControl(a).Y, 25);
  EXPECT_TRUE(IsCursorOverControl(a));
  win::SetCursorPos(210, 135);  // just past its right edge
  EXPECT_FALSE(IsCursorOverControl(a));
  EXPECT_EQ(MainScreenRect(), (TRect{0, 0, 1920, 1080}));
}

TEST_F(HelpersTest, NormalPositionToWindowRectFollowsTheWindow) {
  const win::HWND w = Window(win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, {100, 80, 400, 300});
  const TRect r{120, 90, 150, 110};
  EXPECT_EQ(NormalPositionToWindowRect(w, r), r);
  win::ShowWindow(w, win::SW_MAXIMIZE);
  TRect now;
  win::GetWindowRect(w, now);
  // The rectangle moves by as much as the window has moved from its normal place at (100, 80), and
  // keeps its size. For a window now at (0, 0), {120, 90, 150, 110} would become {20, 10, 50, 30}.
  EXPECT_EQ(NormalPositionToWindowRect(w, r),
            (TRect{120 + now.Left - 100, 90 + now.Top - 80, 150 + now.Left - 100, 110 + now.Top - 80}));
}

}  // namespace
}  // namespace qv::test
