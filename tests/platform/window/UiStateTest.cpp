/*
 * Checks how windows keep the state of their focus and accelerator cues and how a change spreads.
 * The fixture's procedure logs each change and update message before default processing, reaching
 * the running test through a static pointer. Tests send WM_CHANGEUISTATE to one window, then read
 * the log for the route and query other windows for the result.
 */
#include <vector>

#include "platform/window/MenuHandles.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// The action goes in the low word and the cue flags in the high word: UIS_CLEAR (2) with
// UISF_HIDEFOCUS (1) gives 0x00010002.
WPARAM Change(UINT action, UINT cues) { return static_cast<WPARAM>(action) | (static_cast<WPARAM>(cues) << 16); }

// A top-level window with a child and a grandchild; every window logs the UI-state messages
// it hears.
class UiStateTest : public WindowTest {
 protected:
  struct TMsg {
    HWND Window;
    UINT Msg;
    WPARAM W;
    friend bool operator==(const TMsg&, const TMsg&) = default;
  };

  // The base installs the backend first. The cue setting must be off before top_ is created, since
  // a top-level window takes its starting state then.
  void SetUp() override {
    WindowTest::SetUp();
    self_ = this;
    SetKeyboardCuesShown(false);
    Register("UiLogged", &Proc);
    top_ = Create("UiLogged", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    child_ = Create("UiLogged", WS_CHILD | WS_VISIBLE, top_, {0, 0, 50, 50});
    grandchild_ = Create("UiLogged", WS_CHILD | WS_VISIBLE, child_, {0, 0, 20, 20});
  }
  // The base destroys the windows while self_ is still set, so the procedure can log to a live
  // fixture until the last one is gone.
  void TearDown() override {
    WindowTest::TearDown();
    SetKeyboardCuesShown(false);
    self_ = nullptr;
  }

  static LRESULT Query(HWND wnd) { return SendMessageA(wnd, WM_QUERYUISTATE, 0, 0); }

  HWND top_, child_, grandchild_;
  std::vector<TMsg> log_;

 private:
  static LRESULT Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (self_ && (msg == WM_CHANGEUISTATE || msg == WM_UPDATEUISTATE)) self_->log_.push_back({wnd, msg, wp});
    return DefWindowProcA(wnd, msg, wp, lp);
  }
  static inline UiStateTest* self_ = nullptr;
};

TEST_F(UiStateTest, CuesStartHiddenUnlessTheKeyboardCuesSettingShowsThem) {
  const LRESULT hidden = UISF_HIDEFOCUS | UISF_HIDEACCEL;
  EXPECT_EQ(Query(top_), hidden);
  EXPECT_EQ(Query(grandchild_), hidden);
  SetKeyboardCuesShown(true);
  const HWND shown = Create("UiLogged", WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(Query(shown), 0);
  EXPECT_EQ(Query(top_), hidden);  // each top-level window keeps its own
}

TEST_F(UiStateTest, AChangeClimbsToTheTopLevelWindowWhichUpdatesEveryDescendant) {
  const HWND other = Create("UiLogged", WS_OVERLAPPEDWINDOW);
  // Sent to the deepest window, so the log shows the whole climb before the first update comes
  // down.
  SendMessageA(grandchild_, WM_CHANGEUISTATE, Change(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  const WPARAM clear = Change(UIS_CLEAR, UISF_HIDEFOCUS);
  EXPECT_EQ(log_, (std::vector<TMsg>{{grandchild_, WM_CHANGEUISTATE, clear},
                                     {child_, WM_CHANGEUISTATE, clear},
                                     {top_, WM_CHANGEUISTATE, clear},
                                     {top_, WM_UPDATEUISTATE, clear},
                                     {child_, WM_UPDATEUISTATE, clear},
                                     {grandchild_, WM_UPDATEUISTATE, clear}}));
  EXPECT_EQ(Query(top_), static_cast<LRESULT>(UISF_HIDEACCEL));
  EXPECT_EQ(Query(grandchild_), static_cast<LRESULT>(UISF_HIDEACCEL));
  EXPECT_EQ(Query(other), static_cast<LRESULT>(UISF_HIDEFOCUS | UISF_HIDEACCEL));

  // Nothing changes: no update.
  log_.clear();
  SendMessageA(child_, WM_CHANGEUISTATE, clear, 0);
  for (const TMsg& m : log_) EXPECT_NE(m.Msg, WM_UPDATEUISTATE);
  // Neither for an unknown action or no cues.
  log_.clear();
  SendMessageA(top_, WM_CHANGEUISTATE, Change(7, UISF_HIDEACCEL), 0);
  SendMessageA(top_, WM_CHANGEUISTATE, Change(UIS_SET, 0), 0);
  for (const TMsg& m : log_) EXPECT_NE(m.Msg, WM_UPDATEUISTATE);
  EXPECT_EQ(Query(top_), static_cast<LRESULT>(UISF_HIDEACCEL));
}

TEST_F(UiStateTest, InitializeFollowsTheLastInput) {
  struct Case {
    bool Key;
    bool CuesSetting;
    LRESULT Want;
  } cases[] = {
      {true, false, 0},
      {false, false, UISF_HIDEFOCUS | UISF_HIDEACCEL},
      {false, true, 0},
  };
  // The first two cases start from the opposite of the wanted state, so only the initialize
  // message can produce it. The third starts with cues shown and must stay so.
  for (const Case& c : cases) {
    SetKeyboardCuesShown(c.CuesSetting);
    SendMessageA(top_, WM_CHANGEUISTATE, Change(c.Key ? UIS_SET : UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    SetFocus(top_);
    if (c.Key) {
      Backend().PressKey(VK_TAB);
    } else {
      TRect r;
      GetWindowRect(top_, r);
      Backend().InjectMouseMove({r.Left + 60, r.Top + 60});
    }
    // The input is taken off the queue before the initialize message asks what came last.
    MSG m;
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(m);
    SendMessageA(grandchild_, WM_CHANGEUISTATE, Change(UIS_INITIALIZE, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    EXPECT_EQ(Query(child_), c.Want) << "key " << c.Key << " setting " << c.CuesSetting;
  }
}

}  // namespace
}  // namespace qv::win::test
