// The visible message box: its keys, buttons and modality, driven by scripted input while
// its loop waits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "platform/window/StdControls.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// Runs each test with the windowed host in place of the previous one and a visible owner window at
// hand. MessageBoxA returns only once the box is answered, so a test queues its input with
// Backend().Script beforehand, and the queued steps act on the open box through Box() and
// ButtonOf().
class MessageBoxWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    previous_ = SetMessageBoxHost(&WindowMessageBoxHost());
    Register("BoxOwner");
    owner_ = Create("BoxOwner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND(), {100, 100, 500, 400});
  }
  void TearDown() override {
    // The earlier host goes back before the base fixture is torn down, in the reverse order of
    // SetUp.
    SetMessageBoxHost(previous_);
    WindowTest::TearDown();
  }
  // The open box (the active window) and its button with the id.
  static HWND Box() { return GetActiveWindow(); }
  static HWND ButtonOf(int id) {
    // Walks the box's direct children in sibling order; the result is a null handle when no child
    // has the id.
    for (HWND b = GetWindow(Box(), GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT))
      if (GetDlgCtrlID(b) == id) return b;
    return HWND();
  }

  TFakeTextScope text_;
  HWND owner_;

 private:
  IMessageBoxHost* previous_ = nullptr;
};

TEST_F(MessageBoxWindowTest, EnterChoosesTheDefaultButtonAndEscCancelsOnlyWithACancelButton) {
  struct TCase {
    UINT Type;
    std::vector<uint8_t> Keys;
    int Answer;
  };
  // Keys act on the focused button, which starts as the default one. With MB_DEFBUTTON3 on Abort,
  // Retry, Ignore, the focus starts on Ignore, Esc is ignored, Tab wraps round to Abort and Enter
  // answers IDABORT.
  const TCase cases[] = {
      {MB_YESNOCANCEL | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
      {MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
      {MB_OK, {VK_ESCAPE}, IDOK},
      {MB_YESNO, {VK_ESCAPE, VK_RETURN}, IDYES},  // no Cancel: Esc does nothing
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {VK_ESCAPE, VK_TAB, VK_RETURN}, IDABORT},
      {MB_YESNO, {VK_RIGHT, VK_SPACE}, IDNO},  // the space bar presses the focused button
      {MB_RETRYCANCEL | MB_ICONQUESTION, {VK_TAB, VK_RETURN}, IDCANCEL},
  };
  for (const TCase& c : cases) {
    // Each key is a step of its own, queued before the call because the call blocks until the box
    // is answered.
    for (uint8_t key : c.Keys) Backend().Script([this, key] { Backend().PressKey(key); });
    EXPECT_EQ(MessageBoxA(owner_, "Question?", "Caption", c.Type), c.Answer) << c.Type;
    // Empties the queue so that messages left from this box can't reach the next case.
    MSG m;
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(m);
  }
}

TEST_F(MessageBoxWindowTest, TheThreadsWindowsAreDisabledWhileTheBoxIsOpen) {
  const HWND other = Create("BoxOwner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND(), {0, 0, 50, 50});
  const HWND off = Create("BoxOwner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND(), {0, 0, 50, 50});
  // Disabled before the box opens, to check that closing it re-enables only the windows it
  // disabled itself.
  EnableWindow(off, false);
  bool ownerEnabled = true, otherEnabled = true;
  std::string cls, caption;
  // Starts non-null, as the flags above start true, so the expected values can only come from the
  // script having run.
  HWND boxOwner{1};
  TRect boxRect;
  // The state is copied out while the box is open and checked after the call, since the box is
  // gone by then.
  Backend().Script([&] {
    GetWindowRect(Box(), boxRect);
    ownerEnabled = IsWindowEnabled(owner_);
    otherEnabled = IsWindowEnabled(other);
    char buffer[32] = {};
    GetClassNameA(Box(), buffer, 32);
    cls = buffer;
    GetWindowTextA(Box(), buffer, 32);
    caption = buffer;
    boxOwner = GetParent(Box());
    // A click on the Cancel button answers it.
    TRect r;
    GetWindowRect(ButtonOf(IDCANCEL), r);
    Backend().Click({r.Left + 5, r.Top + 5});
  });
  EXPECT_EQ(MessageBoxA(HWND(), "Exception EFoo", nullptr, MB_YESNOCANCEL | MB_ICONERROR | MB_TASKMODAL),
            IDCANCEL);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_FALSE(otherEnabled);
  EXPECT_EQ(cls, kMessageBoxClassName);
  EXPECT_EQ(caption, "Error");
  EXPECT_EQ(boxOwner, HWND());
  // Without an owner the box is centred on the screen.
  EXPECT_LE(std::abs((boxRect.Left + boxRect.Right) - 1920), 1);
  // The sum of two opposite edges is twice the centre: 2 * 960 = 1920 across and 2 * 540 = 1080
  // down. An odd box size can't be centred exactly, hence the tolerance of 1: a height of 101 at
  // top 489 ends at 590, which sums to 1079.
  EXPECT_LE(std::abs((boxRect.Top + boxRect.Bottom) - 1080), 1);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_TRUE(IsWindowEnabled(other));
  EXPECT_FALSE(IsWindowEnabled(off));  // disabled before, disabled after
}

TEST_F(MessageBoxWindowTest, TheBoxMatchesTheGolden) {
  TWindowImage image;
  Backend().Script([&] {
    // Dispatches what is pending first, so that the box has handled its queued messages before it
    // is captured.
    MSG m;
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(m);
    EXPECT_TRUE(CaptureWindow(Box(), true, image));
    // Ends the box; MB_DEFBUTTON2 makes No the button that Enter chooses.
    Backend().PressKey(VK_RETURN);
  });
  EXPECT_EQ(MessageBoxA(owner_, "The document was changed.\nSave it before closing?", "Quorvane",
                        MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2),
            IDNO);
  qv::test::ExpectMatchesGolden(qv::test::ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                                "golden/controls/message-box");
}

TEST_F(MessageBoxWindowTest, QuitEndsTheBoxWithTheDefaultAnswerAndStaysPosted) {
  // No button is pressed here: the quit message alone ends the box's loop. The answer is then
  // IDNO, not the IDYES that Enter would give.
  Backend().Script([] { PostQuitMessage(3); });
  EXPECT_EQ(MessageBoxA(owner_, "x", "y", MB_YESNO), IDNO);
  MSG m;
  // The quit must still be in the queue with its exit code, or the loop outside the box would
  // never learn of it.
  ASSERT_TRUE(PeekMessageA(m, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  // Leaving by way of a quit has to re-enable the owner too.
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

}  // namespace
}  // namespace qv::win::test
