/*
 * Drives the application object through its message loop, idle step, hidden window, message hooks,
 * topmost windows and cursor table. Messages are posted or sent to real window handles, and plain
 * windows of a test class record what reaches them in a list shared by all tests. The fixture
 * empties that list and registers the class before each test. Tests that replace a shared handler
 * or host put the earlier one back, since it would outlive them. Exceptions and message boxes are
 * caught by recorders, so nothing waits for a user.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "foundation/Exceptions.h"

namespace qv::test {
namespace {

// Messages that plain test windows received, in order.
std::vector<win::MSG>& Received() {
  // Outlives each test, because a window procedure is a plain function without access to the
  // fixture; SetUp therefore clears it.
  static std::vector<win::MSG> received;
  return received;
}
// The answer that recording windows give to reflected messages. For a key message, zero lets it go
// on to normal dispatch and non-zero consumes it.
LRESULT& ReflectAnswer() {
  static LRESULT answer = 0;
  return answer;
}
// Records each message before answering, so the list keeps the order of arrival for all windows of
// the class. Reflected messages, from CN_BASE up, get the preset answer; the rest get the default
// handling.
LRESULT RecordingProc(win::HWND w, win::UINT msg, WPARAM wp, LPARAM lp) {
  Received().push_back(win::MSG{w, msg, wp, lp, 0, {}});
  if (msg >= CN_BASE) return ReflectAnswer();
  return win::DefWindowProcA(w, msg, wp, lp);
}

class AppTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Received().clear();
    ReflectAnswer() = 0;
    win::WNDCLASSA wc;
    wc.lpfnWndProc = &RecordingProc;
    wc.lpszClassName = "QvAppTestWindow";
    win::RegisterClassA(wc);
  }
  // The windows go first, because a class cannot be unregistered while windows of it exist, and
  // the application goes last.
  void TearDown() override {
    for (win::HWND w : windows_) win::DestroyWindow(w);
    win::UnregisterClassA("QvAppTestWindow", 0);
    AppFixture::TearDown();
  }
  // Makes a recording window that TearDown destroys. The default place, 600 to 700 both ways,
  // keeps it clear of the controls that the pointer tests hover over.
  win::HWND Window(uint32_t style = win::WS_POPUP | win::WS_VISIBLE, uint32_t exStyle = 0,
                   win::HWND owner = win::HWND(), TRect r = {600, 600, 700, 700}) {
    const win::HWND w = win::CreateWindowExA(exStyle, "QvAppTestWindow", "", style, r.Left, r.Top,
                                             r.Width(), r.Height(), owner, 0, 0, nullptr);
    windows_.push_back(w);
    return w;
  }
  // The list is shared by all recording windows, so this picks out one window's message numbers,
  // in order of arrival.
  std::vector<uint32_t> ReceivedOf(win::HWND w) const {
    std::vector<uint32_t> out;
    for (const win::MSG& m : Received())
      if (m.hwnd == w) out.push_back(m.message);
    return out;
  }
  std::vector<win::HWND> windows_;
};

// ---- Creation ----

TEST_F(AppTest, MakesAHiddenOwnerWindowThatStaysOffTheScreen) {
  ASSERT_TRUE(app_->Handle());
  char name[16] = {};
  win::GetClassNameA(app_->Handle(), name, sizeof name);
  EXPECT_STREQ(name, "TApp");
  // The visible flag is masked out here; whether the window shows is checked further down.
  EXPECT_EQ(static_cast<uint32_t>(win::GetWindowLongA(app_->Handle(), win::GWL_STYLE)) &
                ~win::WS_VISIBLE,
            win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::WS_MINIMIZEBOX |
                win::WS_CLIPSIBLINGS);
  EXPECT_TRUE(app_->Active());
  EXPECT_EQ(app_->HintPause, 500);
  EXPECT_EQ(app_->HintShortPause, 50);
  EXPECT_EQ(app_->HintHidePause, 15000);
  ASSERT_NE(app_->HintWindow(), nullptr);
  EXPECT_EQ(app_->HintWindow()->Color(), clInfoBk);

  // A visible form turns the task-bar flag on; the window itself is never shown.
  TTestForm* form = Form();
  ASSERT_EQ(app_->Forms().IndexOf(form), 0);
  // The flag is worked out from the forms when this is called, so the test calls it again after
  // hiding the form.
  app_->UpdateVisible();
  EXPECT_TRUE(app_->Visible());
  EXPECT_FALSE(win::IsWindowVisible(app_->Handle()));
  form->Hide();
  app_->UpdateVisible();
  EXPECT_FALSE(app_->Visible());

  // A second application object reuses the registered class.
  TApp second;
  EXPECT_TRUE(second.Handle());
}

// ---- Taking messages ----

TEST_F(AppTest, KeepsTheUtf16FormOfACharacterTheCodePageCannotHold) {
  const win::HWND w = Window();
  Drain();
  win::PostMessageW(w, win::WM_CHAR, 0x4E2D, 1);
  std::vector<WPARAM> seen;
  app_->OnMessage = [&](win::MSG& msg, bool&) { seen.push_back(msg.wParam); };
  ASSERT_TRUE(app_->ProcessMessage());
  // The loop keeps the wide message beside the converted one: the handler sees only '?', while the
  // character and its window can still be looked up here.
  EXPECT_EQ(LastWideCharMessage().wParam, 0x4E2Du);
  EXPECT_EQ(LastWideCharMessage().hwnd, w);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], static_cast<WPARAM>('?'));
  EXPECT_FALSE(app_->ProcessMessage());  // the queue is empty
}

TEST_F(AppTest, QuitEndsTheLoopAndAHandledMessageIsNotDispatched) {
  const win::HWND w = Window();
  Drain();
  // Cleared after draining, so messages from creating the window do not count.
  Received().clear();
  win::PostMessageA(w, win::WM_USER + 1, 0, 0);
  // Sets the flag to false for other messages, so the quit message below still takes effect.
  app_->OnMessage = [](win::MSG& msg, bool& handled) { handled = msg.message == win::WM_USER + 1; };
  ASSERT_TRUE(app_->ProcessMessage());
  EXPECT_TRUE(ReceivedOf(w).empty());
  win::PostQuitMessage(0);
  // Taking the quit message counts as processing one, hence true; the end shows only in
  // Terminated.
  ASSERT_TRUE(app_->ProcessMessage());
  EXPECT_TRUE(app_->Terminated());
}

TEST_F(AppTest, KeyMessagesAreReflectedToTheirWindowUnlessTheCaptureIsHeld) {
  struct Case {
    bool capture;
    LRESULT answer;
    std::vector<uint32_t> want;
  } cases[] = {
      {false, 0, {CN_KEYDOWN, win::WM_KEYDOWN}},
      {false, 1, {CN_KEYDOWN}},  // a non-zero answer consumes it
      {true, 1, {win::WM_KEYDOWN}},
  };
  for (const Case& c : cases) {
    const win::HWND w = Window();
    Received().clear();
    ReflectAnswer() = c.answer;
    // Empties the queue first, so the single ProcessMessage call below takes the key message.
    Drain();
    // With the capture held the key is not reflected at all, so the answer 1 has no chance to
    // consume it.
    if (c.capture) win::SetCapture(w);
    win::PostMessageA(w, win::WM_KEYDOWN, 'A', 1);
    app_->ProcessMessage();
    win::ReleaseCapture();
    std::vector<uint32_t> got;
    // Creation and focus messages are also in the list and are left out of the comparison.
    for (uint32_t m : ReceivedOf(w))
      if (m == CN_KEYDOWN || m == win::WM_KEYDOWN) got.push_back(m);
    EXPECT_EQ(got, c.want) << "capture " << c.capture << " answer " << c.answer;
  }
}

// The MDI accelerator translation as the loop offers it.
std::vector<WPARAM>& OfferedKeys() {
  static std::vector<WPARAM> keys;
  return keys;
}
// Answers false, meaning the key was not used, so the loop goes on handling it as usual.
bool RecordMDIKeys(win::HWND, const win::MSG& msg) {
  if (msg.message == win::WM_KEYDOWN) OfferedKeys().push_back(msg.wParam);
  return false;
}

TEST_F(AppTest, ShiftCtrlTabIsNeverAnMDIAcceleratorAndNoneWhileCustomising) {
  const TMDIAccelTranslator previous = SetMDIAccelTranslator(&RecordMDIKeys);
  TTestForm* frame = Form();
  const win::HWND client = Window(win::WS_CHILD | win::WS_VISIBLE, 0, frame->Handle(), {0, 0, 50, 50});
  frame->SetStyle(fsMDIForm, client);
  TTestForm* child = Form({150, 150, 250, 250}, false);
  child->SetStyle(fsMDIChild);
  app_->FocusedForm = child;
  win::SetFocus(child->Handle());
  struct Case {
    bool customising;
    std::vector<uint8_t> held;
    std::vector<WPARAM> want;
  } cases[] = {
      {false, {}, {VK_TAB}},
      {false, {VK_CONTROL}, {VK_CONTROL, VK_TAB}},
      {false, {VK_SHIFT, VK_CONTROL}, {VK_SHIFT, VK_CONTROL}},  // Shift+Ctrl+Tab stays out
      {true, {}, {}},
  };
  for (const Case& c : cases) {
    OfferedKeys().clear();
    SetToolbarCustomizing(c.customising);
    for (uint8_t vk : c.held) backend_->InjectKey(vk, true);
    backend_->InjectKey(VK_TAB, true);
    backend_->InjectKey(VK_TAB, false);
    // Released in reverse order of pressing. The releases do not show in the result, because the
    // recorder notes key-down messages only.
    for (auto it = c.held.rbegin(); it != c.held.rend(); ++it) backend_->InjectKey(*it, false);
    app_->ProcessMessages();
    EXPECT_EQ(OfferedKeys(), c.want) << "customising " << c.customising << " held " << c.held.size();
  }
  // Both settings are shared, so they are put back for later tests.
  SetToolbarCustomizing(false);
  SetMDIAccelTranslator(previous);
}

// ---- The idle step ----

TEST_F(AppTest, IdleStepTracksTheControlUnderThePointerAndRunsOnIdleOnce) {
  TTestForm* form = Form();
  TTrackedControl* a = Tracked(form, {10, 10, 110, 60}, "Alpha");
  TTrackedControl* b = Tracked(form, {10, 100, 110, 150}, "Beta");
  int idles = 0;
  app_->OnIdle = [&] { ++idles; };
  const win::HWND w = Window();
  // The pointer at a screen point, then one idle step (the wait ends with a posted message,
  // which the next step takes without an idle call).
  auto idleAt = [&](TPoint p) {
    win::SetCursorPos(p.X, p.Y);
    // A message left by the pointer move would be taken instead of running the idle step, so the
    // queue is emptied first.
    Drain();
    // Scripted before the step starts, because the step ends in a wait that needs a message to
    // finish.
    backend_->Script([w] { win::PostMessageA(w, win::WM_NULL, 0, 0); });
    app_->HandleMessage();
    app_->HandleMessage();
  };

  idleAt({130, 130});  // over a
  EXPECT_EQ(idles, 1);
  EXPECT_EQ(app_->MouseControl(), a);
  EXPECT_EQ(a->Tracking, (std::vector<uint32_t>{CM_MOUSEENTER}));

  // Under the capture of another control neither hears of the change.
  win::SetCapture(form->Handle());
  idleAt({130, 230});  // over b
  // The record of the control under the pointer still changes during a capture; only the enter and
  // leave messages are withheld.
  EXPECT_EQ(app_->MouseControl(), b);
  EXPECT_EQ(a->Tracking, (std::vector<uint32_t>{CM_MOUSEENTER}));
  EXPECT_TRUE(b->Tracking.empty());
  win::ReleaseCapture();

  idleAt({130, 130});  // over a again
  // Withheld messages are not made up for later: b hears a leave without an enter, and a hears a
  // second enter without a leave between.
  EXPECT_EQ(b->Tracking, (std::vector<uint32_t>{CM_MOUSELEAVE}));
  EXPECT_EQ(a->Tracking, (std::vector<uint32_t>{CM_MOUSEENTER, CM_MOUSEENTER}));
  EXPECT_EQ(idles, 3);

  // Over no control of the program: nothing under the pointer, and the hint is cancelled.
  HoverOver(a, {130, 130});
  // This point lies inside w, a window that belongs to no control.
  idleAt({650, 650});
  EXPECT_EQ(app_->MouseControl(), nullptr);
  EXPECT_EQ(app_->HintControl(), nullptr);
  EXPECT_EQ(a->Tracking.back(), CM_MOUSELEAVE);
}

TEST_F(AppTest, AnExceptionInOnIdleIsReportedAndTheLoopGoesOn) {
  win::TMessageBoxRecorder boxes;
  app_->Title = "Quorvane";
  app_->OnIdle = [] { throw Exception("idle failed"); };
  const win::HWND w = Window();
  Drain();
  backend_->Script([w] { win::PostMessageA(w, win::WM_NULL, 0, 0); });
  app_->HandleMessage();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  // The exception's text becomes the message, the application title the caption, and the hidden
  // window the owner.
  EXPECT_EQ(boxes.Boxes[0].Text, u"idle failed");
  EXPECT_EQ(boxes.Boxes[0].Caption, u"Quorvane");
  EXPECT_EQ(boxes.Boxes[0].Type, win::MB_ICONERROR);
  EXPECT_EQ(boxes.Boxes[0].Owner, app_->Handle());
}

// ---- Exceptions ----

TEST_F(AppTest, HandleExceptionSortsWhatWasRaised) {
  win::TMessageBoxRecorder boxes;
  std::vector<std::string> exceptionBoxes;
  SetExceptionBoxHook([&](const std::string& text) { exceptionBoxes.push_back(text); });
  // HandleException is given the sender but not the exception, so it has to be called inside the
  // catch block, while the exception is still current.
  auto report = [&](auto raise) {
    try {
      raise();
    } catch (...) {
      app_->HandleException(app_);
    }
  };
  // EAbort ends an operation quietly, so no box appears.
  report([] { throw EAbort("silent"); });
  EXPECT_TRUE(boxes.Boxes.empty());
  report([] { throw EConvertError("bad number"); });
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, u"bad number");
  report([] { throw std::runtime_error("foreign"); });
  ASSERT_EQ(exceptionBoxes.size(), 1u);
  // An exception from outside the program's own hierarchy is reported by type name; its text,
  // "foreign", is not shown.
  EXPECT_EQ(exceptionBoxes[0], "Exception std::runtime_error");

  // OnException replaces the box; the capture window is told to cancel its mode.
  const win::HWND w = Window();
  win::SetCapture(w);
  std::string handled;
  app_->OnException = [&](void*, const std::exception& e) { handled = e.what(); };
  report([] { throw Exception("to the main window"); });
  EXPECT_EQ(handled, "to the main window");
  // Still the one box from before, since the handler took this exception over.
  EXPECT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(ReceivedOf(w).back(), win::WM_CANCELMODE);
  // The hook refers to a local list, so it has to go before the test returns.
  SetExceptionBoxHook(nullptr);
}

TEST_F(AppTest, MessageBoxDisablesTheThreadsOtherWindowsWhileOpen) {
  const win::HWND w = Window();
  struct TProbeHost : win::IMessageBoxHost {
    win::HWND Watched;
    bool EnabledDuring = true;
    int Show(const win::TMessageBoxRequest&) override {
      // Sampled while the box counts as open, because the windows are enabled again by the time
      // MessageBox returns.
      EnabledDuring = win::IsWindowEnabled(Watched);
      return win::IDOK;
    }
    void Beep(win::UINT) override {}
  } host;
  host.Watched = w;
  win::IMessageBoxHost* previous = win::SetMessageBoxHost(&host);
  EXPECT_EQ(app_->MessageBox("text", "caption", win::MB_OK), win::IDOK);
  // The host is a local object, so the earlier one has to be back before it goes out of scope.
  win::SetMessageBoxHost(previous);
  EXPECT_FALSE(host.EnabledDuring);
  EXPECT_TRUE(win::IsWindowEnabled(w));
}

// ---- The hidden window ----

int& HookCalls() {
  static int calls = 0;
  return calls;
}
// Counts each call and consumes WM_USER + 7, but only when it was registered with a non-null
// object.
bool CountingHook(void* object, TMessageRecord& message) {
  ++HookCalls();
  return object != nullptr && message.Msg == win::WM_USER + 7;  // consumes that one
}

TEST_F(AppTest, AHookAddedTwiceIsRemovedOnceAndSeesMessagesFirst) {
  HookCalls() = 0;
  int consumer = 0;
  TWindowHook hook{&CountingHook, &consumer};
  // With wParam 0 the message adds the hook that lParam points to; with 1, as below, it removes
  // it. It works on the same list as AddWindowHook and RemoveWindowHook.
  win::SendMessageA(app_->Handle(), CM_WINDOWHOOK, 0, reinterpret_cast<LPARAM>(&hook));
  app_->AddWindowHook(hook);
  EXPECT_EQ(app_->WindowHookCount(), 2);
  win::SendMessageA(app_->Handle(), win::WM_USER + 8, 0, 0);
  EXPECT_EQ(HookCalls(), 2);  // neither consumed it
  win::SendMessageA(app_->Handle(), win::WM_USER + 7, 0, 0);
  // The count goes from 2 to 3, not 4: a consumed message is not passed to the second entry.
  EXPECT_EQ(HookCalls(), 3);  // the first consumed it
  win::SendMessageA(app_->Handle(), CM_WINDOWHOOK, 1, reinterpret_cast<LPARAM>(&hook));
  // One removal takes out one entry, even though both entries are equal.
  EXPECT_EQ(app_->WindowHookCount(), 1);
  app_->RemoveWindowHook(hook);
  app_->RemoveWindowHook(hook);  // nothing left to remove
  EXPECT_EQ(app_->WindowHookCount(), 0);
}

bool ThrowingHook(void*, TMessageRecord& message) {
  if (message.Msg == win::WM_USER + 9) throw Exception("hook failed");
  return false;
}

TEST_F(AppTest, HiddenWindowMessages) {
  win::TMessageBoxRecorder boxes;
  TTestForm* form = Form();
  // WM_CLOSE closes the main form.
  win::SendMessageA(app_->Handle(), win::WM_CLOSE, 0, 0);
  // Closing goes to the main form, while the hidden window itself stays alive.
  EXPECT_EQ(form->Closes, 1);
  EXPECT_TRUE(win::IsWindow(app_->Handle()));
  // CTLCOLOR messages are reflected to the window in lParam.
  const win::HWND w = Window();
  // An arbitrary value that must come back from the reflected message as the result of the send.
  ReflectAnswer() = 77;
  EXPECT_EQ(win::SendMessageA(app_->Handle(), win::WM_CTLCOLORSTATIC, 5,
                              static_cast<LPARAM>(w.Value)),
            77);
  EXPECT_EQ(ReceivedOf(w).back(), CN_CTLCOLORSTATIC);
  // Deactivation is remembered and announced.
  win::SendMessageA(app_->Handle(), win::WM_ACTIVATEAPP, 0, 0);
  EXPECT_FALSE(app_->Active());
  win::SendMessageA(app_->Handle(), win::WM_ACTIVATEAPP, 1, 0);
  EXPECT_TRUE(app_->Active());
  // The lowering of topmost windows on deactivation has been undone by the activation.
  EXPECT_EQ(app_->TopmostLevel(), 0);
  // An exception in the procedure is reported.
  app_->AddWindowHook({&ThrowingHook, nullptr});
  // The exception is reported inside the window procedure and does not reach the sender.
  win::SendMessageA(app_->Handle(), win::WM_USER + 9, 0, 0);
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, u"hook failed");
}

TEST_F(AppTest, AppSysCommandRunsOnTheMainFormWithFocusMessagesBlocked) {
  TTestForm* form = Form();
  const win::HWND other = Window();
  win::SetFocus(other);
  constexpr WPARAM kCommand = 0xF200;
  // The answer 1 says that the main form ran the command. The form notes its own state at that
  // moment, which shows that it had the focus and that focus messages were blocked.
  EXPECT_EQ(win::SendMessageA(app_->Handle(), CM_APPSYSCOMMAND, kCommand, 0), 1);
  ASSERT_EQ(form->SysCommands.size(), 1u);
  EXPECT_EQ(form->SysCommands[0].Command, kCommand);
  EXPECT_FALSE(form->SysCommands[0].FocusMessages);
  EXPECT_TRUE(form->SysCommands[0].Focused);
  // Both are temporary: afterwards focus messages are allowed again and the focus is back on the
  // window that had it.
  EXPECT_TRUE(FocusMessagesAllowed());
  EXPECT_EQ(win::GetFocus(), other);
  // Not while the main form is hidden.
  form->Hide();
  EXPECT_EQ(win::SendMessageA(app_->Handle(), CM_APPSYSCOMMAND, kCommand, 0), 0);
  EXPECT_EQ(form->SysCommands.size(), 1u);
}

// Static storage, because the halt handler below captures nothing.
std::vector<int>& Halts() {
  static std::vector<int> halts;
  return halts;
}

TEST_F(AppTest, EndOfSessionHaltsTheProgram) {
  Halts().clear();
  const THaltHandler previous = SetHaltHandler([](int code) { Halts().push_back(code); });
  // A wParam of zero says that the session is not ending after all, so nothing may halt.
  win::SendMessageA(app_->Handle(), win::WM_ENDSESSION, 0, 0);
  EXPECT_TRUE(Halts().empty());
  win::SendMessageA(app_->Handle(), win::WM_ENDSESSION, 1, 0);
  // The program halts once, with exit code 0.
  EXPECT_EQ(Halts(), std::vector<int>{0});
  SetHaltHandler(previous);
}

TEST_F(AppTest, DisablingTheHiddenWindowDisablesTheThreadsWindowsUntilEnabled) {
  const win::HWND w = Window();
  Drain();
  const int32_t level = app_->TopmostLevel();
  win::EnableWindow(app_->Handle(), false);
  EXPECT_FALSE(win::IsWindowEnabled(w));
  const int32_t lowered = app_->TopmostLevel();
  // Only a rise is required here, because disabling may lower more than one level; enabling then
  // takes off exactly one.
  EXPECT_GT(lowered, level);
  win::EnableWindow(app_->Handle(), true);
  EXPECT_TRUE(win::IsWindowEnabled(w));
  EXPECT_EQ(app_->TopmostLevel(), lowered - 1);
}

// ---- Topmost windows ----

TEST_F(AppTest, TwoLoweringsNeedTwoRaisings) {
  const win::HWND top = Window(win::WS_POPUP | win::WS_VISIBLE, win::WS_EX_TOPMOST, app_->Handle());
  // Reads the style from the window each time, so the checks see the real state and not the
  // application's count.
  auto topmost = [&] {
    return (static_cast<uint32_t>(win::GetWindowLongA(top, win::GWL_EXSTYLE)) & win::WS_EX_TOPMOST) != 0;
  };
  ASSERT_TRUE(topmost());
  app_->LowerTopmostWindows(false);
  EXPECT_FALSE(topmost());
  app_->LowerTopmostWindows(false);
  app_->RaiseTopmostWindows();
  // Lowerings are counted: two bring the level to 2, and one raise leaves it at 1. The windows
  // become topmost again only when it reaches 0.
  EXPECT_FALSE(topmost());
  EXPECT_EQ(app_->TopmostLevel(), 1);
  app_->RaiseTopmostWindows();
  EXPECT_TRUE(topmost());
  app_->RaiseTopmostWindows();  // no lowering left
  // An unmatched raise leaves the level at 0 instead of making it negative, so the next lowering
  // still works.
  EXPECT_EQ(app_->TopmostLevel(), 0);

  // A hidden topmost window is lowered only when hidden ones are included. (Another window
  // keeps the activation, so hiding it does not deactivate the program.)
  win::SetActiveWindow(Window());
  Drain();
  win::ShowWindow(top, win::SW_HIDE);
  Drain();
  ASSERT_EQ(app_->TopmostLevel(), 0);
  app_->LowerTopmostWindows(false);
  EXPECT_TRUE(topmost());
  // The lowering counted although it skipped the hidden window, so it is undone here to let the
  // next one start from level 0.
  app_->RaiseTopmostWindows();
  app_->LowerTopmostWindows(true);
  EXPECT_FALSE(topmost());
  app_->RaiseTopmostWindows();
  EXPECT_TRUE(topmost());
}

TEST_F(AppTest, MinimiseAndRestoreTakeTheFormsAlong) {
  TTestForm* form = Form();
  app_->Minimize();
  EXPECT_TRUE(win::IsIconic(app_->Handle()));
  EXPECT_FALSE(win::IsWindowVisible(form->Handle()));
  const int32_t lowered = app_->TopmostLevel();  // the minimising and the deactivation
  // Minimising and deactivation can each lower a level, so the test fixes a minimum and compares
  // later levels with this one.
  EXPECT_GE(lowered, 1);
  app_->Minimize();  // already minimised: nothing more is lowered
  EXPECT_EQ(app_->TopmostLevel(), lowered);
  app_->Restore();
  EXPECT_FALSE(win::IsIconic(app_->Handle()));
  EXPECT_TRUE(win::IsWindowVisible(form->Handle()));
  const int32_t raised = app_->TopmostLevel();
  EXPECT_LT(raised, lowered);
  app_->Restore();  // not minimised: nothing
  EXPECT_EQ(app_->TopmostLevel(), raised);
  // Restoring brings the forms back, but the hidden window still does not show.
  EXPECT_FALSE(win::IsWindowVisible(app_->Handle()));
}

// ---- Cursors ----

TEST_F(AppTest, CursorTableLoadsEachCursorOnce) {
  // Zero, negative numbers and kCursorCount itself give no cursor and load nothing, so the usable
  // numbers run from 1 to kCursorCount - 1.
  EXPECT_EQ(app_->GetCursor(0), 0u);
  EXPECT_EQ(app_->GetCursor(-1), 0u);
  EXPECT_EQ(app_->GetCursor(kCursorCount), 0u);
  EXPECT_EQ(app_->CursorLoadCount(), 0);
  struct Case {
    int32_t index;
    uintptr_t system;
  } cases[] = {{1, win::IDC_ARROW},   {2, win::IDC_SIZENESW}, {3, win::IDC_SIZENS},
               {4, win::IDC_SIZENWSE}, {5, win::IDC_SIZEWE},  {6, win::IDC_WAIT},
               {7, win::IDC_NO}};
  for (const Case& c : cases) {
    EXPECT_EQ(app_->GetCursor(c.index), win::LoadCursor(0, c.system)) << c.index;
    EXPECT_EQ(win::SystemCursorId(app_->GetCursor(c.index)), c.system);
  }
  // Each of the seven cursors was asked for twice in the loop but loaded once.
  EXPECT_EQ(app_->CursorLoadCount(), 7);
  const win::HCURSOR drag = app_->GetCursor(8);  // "DragText", the program's own
  EXPECT_NE(drag, 0u);
  // A cursor that is not one of the system's has no system number.
  EXPECT_EQ(win::SystemCursorId(drag), 0u);
  EXPECT_EQ(app_->GetCursor(8), drag);
  EXPECT_EQ(app_->GetCursor(1), win::LoadCursor(0, win::IDC_ARROW));
  // Seven system cursors and the drag cursor make 8; the repeated requests added nothing.
  EXPECT_EQ(app_->CursorLoadCount(), 8);
  // An application's own cursors go with it.
  win::TCursorImage image;
  win::HCURSOR own = 0;
  {
    TApp other;
    // Another of the program's own cursors. The handle is kept past the inner scope to show that
    // destroying the application frees the cursor.
    own = other.GetCursor(9);
    EXPECT_TRUE(win::GetCursorImage(own, image));
  }
  EXPECT_FALSE(win::GetCursorImage(own, image));
}

// ---- Forgetting destroyed controls ----

TEST_F(AppTest, ADestroyedControlLeavesTheApplication) {
  TTestForm* form = Form();
  TTrackedControl* a = Tracked(form, {10, 10, 110, 60}, "Alpha");
  app_->FocusedControl = a;
  app_->FocusedForm = form;
  app_->ActiveForm = form;
  HoverOver(a, {130, 130});
  ASSERT_EQ(app_->HintControl(), a);
  // Deleted while it is both the focused control and the one whose hint is up. The application
  // must drop both pointers but keep the form, which still exists.
  delete a;
  EXPECT_EQ(app_->FocusedControl, nullptr);
  EXPECT_EQ(app_->HintControl(), nullptr);
  EXPECT_EQ(app_->FocusedForm, form);
  controls_.clear();
  delete form;
  // The main form pointer has to be cleared as well, since this was the only form.
  EXPECT_EQ(app_->MainForm(), nullptr);
  EXPECT_EQ(app_->FocusedForm, nullptr);
  EXPECT_EQ(app_->ActiveForm, nullptr);
}

}  // namespace
}  // namespace qv::test
