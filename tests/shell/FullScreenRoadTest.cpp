// Full screen on the headless window system with the main window, its bars, the real document
// dispatcher, document windows, the command manager and the hot-key manager: F9 shows the
// document window over the whole main window without frame, menu or bars, keys reach the
// document, and Escape (or F9) brings everything back as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "MainRoadFixture.h"
#include "TestSupport/TempDir.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocWindowFixture.h"
#include "document/editing/Editing.h"
#include "document/layout/Caret.h"
#include "document/model/Styles.h"
#include "document/structure/Selection.h"
#include "formats/rtf/DocumentIO.h"
#include "formats/rtf/FormatServices.h"
#include "foundation/EventSounds.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Startup.h"
#include "shell/CommandBarBand.h"
#include "generated/CommandIds.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/threads/TerminationSignals.h"
#include "shell/CommandManager.h"
#include "shell/DocDispatcher.h"
#include "shell/DocTabBar.h"
#include "shell/EditFileCommands.h"
#include "shell/HotKeyManager.h"
#include "shell/MainBars.h"
#include "shell/MainForm.h"
#include "shell/ViewWindowCommands.h"

namespace qv::test {
namespace {

// What the round trip must leave as it found it.
struct TRoundTripState {
  std::string Text;
  // Caret, anchor and the selection's ranges as (paragraph, offset) pairs.
  std::pair<int32_t, int32_t> Caret{}, Anchor{};
  std::vector<std::pair<int32_t, int32_t>> Selection;
  TWindowState MainState = wsNormal;
  TRect MainBounds{};
  bool BandShown = false, DocBarShown = false, StatusBarShown = false;
  bool DocWindow = false, DocWindowVisible = false;
  TWindowState DocState = wsNormal;
  TRect DocBounds{};
  bool operator==(const TRoundTripState&) const = default;
};
void PrintTo(const TRoundTripState& s, std::ostream* out) {
  auto rect = [](const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom);
  };
  *out << "text '" << s.Text << "' caret " << s.Caret.first << ":" << s.Caret.second << " anchor " << s.Anchor.first
       << ":" << s.Anchor.second << " ranges " << s.Selection.size() / 2 << " main " << s.MainState << " "
       << rect(s.MainBounds) << " bars " << s.BandShown << s.DocBarShown << s.StatusBarShown << " window "
       << s.DocWindow << s.DocWindowVisible << " " << s.DocState << " " << rect(s.DocBounds);
}

class FullScreenRoadTest : public MainRoadFixture {
 protected:
  static TMainRoadSetup RoadSetup() {
    TMainRoadSetup setup;
    setup.ViewCommands = true;
    setup.Bars = true;
    setup.Bounds = {40, 30, 940, 730};
    setup.IdlePassAtStart = true;
    setup.BeforeMainWindow = [] {
      TViewOptions& view = Options().View;
      view.FS_GUI = 128;
      view.Toolbars = 1;
      view.ToolbarAlign = 0;
      view.DocBar = true;
      view.DocBarAlign = 1;
      view.DocBarRows = 1;
      view.ControlBoard = false;
      OptionsHolder().Data().NormalViewFlags.StatusBar = true;
      OptionsHolder().ApplyViewFlags(OptionsHolder().Data().NormalViewFlags);
    };
    return setup;
  }
  FullScreenRoadTest() : MainRoadFixture(RoadSetup()) {}

  static TDocForm* FormOf(TDoc& doc) { return dynamic_cast<TDocForm*>(doc.Window); }
  static bool Shown(TWinControl* control) {
    return control && control->Visible() && control->HandleAllocated() && win::IsWindowVisible(control->Handle());
  }
  // A window's rectangle on the screen.
  static TRect ScreenRect(win::HWND window) {
    TRect r{};
    win::GetWindowRect(window, r);
    return r;
  }
  static TRect ClientOnScreen(win::HWND window) {
    TRect r{};
    win::GetClientRect(window, r);
    TPoint origin{0, 0};
    win::ClientToScreen(window, origin);
    return {origin.X, origin.Y, origin.X + r.Width(), origin.Y + r.Height()};
  }
  TRoundTripState State(TDoc& doc) {
    TRoundTripState s;
    s.Text = Text(doc);
    s.Caret = {doc.Caret.Par, doc.Caret.Offset};
    s.Anchor = {doc.Anchor.Par, doc.Anchor.Offset};
    for (int32_t i = 0; doc.Selection && i < doc.Selection->Count(); ++i) {
      const TDocRange& r = doc.Selection->Range(i);
      s.Selection.push_back({r.Start.Par, r.Start.Offset});
      s.Selection.push_back({r.End.Par, r.End.Offset});
    }
    s.MainState = main_->WindowState();
    s.MainBounds = main_->GetBoundsRect();
    s.BandShown = Shown(MainBars()->Band());
    s.DocBarShown = Shown(MainBars()->DocBar());
    s.StatusBarShown = Shown(main_->StatusBar());
    if (TDocForm* form = FormOf(doc)) {
      s.DocWindow = form->HandleAllocated() && win::IsWindow(form->Handle());
      s.DocWindowVisible = s.DocWindow && win::IsWindowVisible(form->Handle());
      s.DocState = form->WindowState();
      s.DocBounds = form->GetBoundsRect();
    }
    return s;
  }
  // A new document with two words, the second one selected backwards.
  TDoc& NewDocWithSelection() {
    Chord(VK_CONTROL, 'N');
    TDoc* doc = GetActiveDoc();
    EXPECT_NE(doc, nullptr);
    Type("abc def");
    SelectSecondWord(*doc);
    return *doc;
  }
  // "def" selected from its end.
  void SelectSecondWord(TDoc& doc) {
    MoveCaretTo(doc, 0, 7, scCollapse, -1);
    SetSelection(doc, 0, 7, 0, 4, 0);
    Settle();
  }

};

// F9 and then Escape or F9, from a normal and from a maximised main window and document window.
TEST_F(FullScreenRoadTest, TheRoundTripLeavesDocumentWindowsAndBarsAsTheyWere) {
  struct TCase {
    const char* Name;
    bool MainMaximized, DocMaximized;
    uint8_t LeaveKey;
  } cases[] = {
      {"normal windows, Escape", false, false, VK_ESCAPE},
      {"maximised document window, F9", false, true, VK_F9},
      {"maximised main window, Escape", true, true, VK_ESCAPE},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDoc& doc = NewDocWithSelection();
    TDocForm* form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    if (c.MainMaximized) main_->SetWindowState(wsMaximized);
    form->SetWindowState(c.DocMaximized ? wsMaximized : wsNormal);
    Settle();
    const TRoundTripState before = State(doc);
    ASSERT_TRUE(before.DocWindowVisible);
    ASSERT_TRUE(before.BandShown);
    ASSERT_TRUE(before.DocBarShown);

    Key(VK_F9);
    ASSERT_TRUE(main_->FullScreen());
    // The main window covers the screen without frame, caption or menu bar in sight, and the
    // document window fills its client area with no bar beside it.
    const TRect screen{0, 0, win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN)};
    const TRect client = ClientOnScreen(main_->Handle());
    EXPECT_LE(client.Left, screen.Left);
    EXPECT_LE(client.Top, screen.Top);
    EXPECT_GE(client.Right, screen.Right);
    EXPECT_GE(client.Bottom, screen.Bottom);
    EXPECT_FALSE(Shown(MainBars()->Band()));
    EXPECT_FALSE(Shown(MainBars()->DocBar()));
    EXPECT_FALSE(Shown(main_->StatusBar()));
    ASSERT_TRUE(form->HandleAllocated());
    ASSERT_TRUE(win::IsWindowVisible(form->Handle()));
    EXPECT_EQ(form->WindowState(), wsMaximized);
    EXPECT_EQ(ClientOnScreen(form->Handle()), ClientOnScreen(main_->ClientHandle()));
    EXPECT_EQ(GetActiveDoc(), &doc);
    // No rulers or scroll bars: the text area is the whole window.
    TRect view{};
    form->GetViewRect(view);
    EXPECT_EQ(view.Width(), form->GetClientWidth());
    EXPECT_EQ(view.Height(), form->GetClientHeight());

    // Typing reaches the document (it replaces the selection), and undo takes it back.
    Type("x");
    EXPECT_EQ(Text(doc), "abc x");
    Chord(VK_CONTROL, 'Z');
    EXPECT_EQ(Text(doc), "abc def");
    SelectSecondWord(doc);

    Key(c.LeaveKey);
    EXPECT_FALSE(main_->FullScreen());
    EXPECT_EQ(win::GetFocus(), form->Handle());
    EXPECT_EQ(State(doc), before);
    // The window takes keys again.
    Key(VK_END);
    Type("z");
    EXPECT_EQ(Text(doc), "abc defz");
    GetDocDispatcher()->CloseDocument(&doc, true);
    if (c.MainMaximized) main_->SetWindowState(wsNormal);
    Settle();
  }
}

// Two document windows: both come back with their places, and the active one stays active.
TEST_F(FullScreenRoadTest, EveryDocumentWindowComesBackInItsPlace) {
  TDoc& first = NewDocWithSelection();
  TDoc& second = NewDocWithSelection();
  FormOf(first)->SetBounds(10, 10, 300, 200);
  FormOf(second)->SetBounds(200, 100, 400, 300);
  FormOf(second)->SetFocus();
  Settle();
  const TRoundTripState a = State(first), b = State(second);
  Key(VK_F9);
  ASSERT_TRUE(main_->FullScreen());
  EXPECT_EQ(GetActiveDoc(), &second);
  EXPECT_TRUE(FormOf(first)->HandleAllocated());
  manager_.ExecuteCommand(cmd::FullScreen);
  Settle();
  EXPECT_EQ(State(first), a);
  EXPECT_EQ(State(second), b);
  EXPECT_EQ(GetActiveDoc(), &second);
}

// Full screen makes the main window's window again: a termination signal (Ctrl+C in the
// terminal, the session's end) still closes the main window through its close query, and
// does not find the old window gone and end the process.
TEST_F(FullScreenRoadTest, TerminationSignalsCloseTheWindowMadeAgain) {
  struct TForgetWindow {
    ~TForgetWindow() { platform::SetTerminationWindow(0); }
  } forget;
  NewDocWithSelection();
  platform::SetTerminationWindow(main_->Handle().Value);
  Key(VK_F9);
  ASSERT_TRUE(main_->FullScreen());
  EXPECT_EQ(platform::TerminationWindow(), main_->Handle().Value);
  Key(VK_ESCAPE);
  ASSERT_FALSE(main_->FullScreen());
  EXPECT_EQ(platform::TerminationWindow(), main_->Handle().Value);
  EXPECT_TRUE(win::IsWindow(win::HWND{platform::TerminationWindow()}));
}

// A signal's close posted just before the window is made again, and a signal that arrives
// while it is being made again, both reach the new window (the old one is gone).
TEST_F(FullScreenRoadTest, ASignalAroundTheWindowsRemakingClosesTheNewWindow) {
  ASSERT_TRUE(platform::WatchTerminationSignals());
  struct TForgetWindow {
    ~TForgetWindow() { platform::SetTerminationWindow(0); }
  } forget;
  NewDocWithSelection();
  // Waits up to 5 s for the watcher's close in the main window's queue.
  auto closeQueued = [&](win::UINT remove) {
    for (int i = 0; i < 500; ++i) {
      win::MSG posted{};
      if (win::PeekMessageA(posted, main_->Handle(), win::WM_CLOSE, win::WM_CLOSE, remove)) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  platform::SetTerminationWindow(main_->Handle().Value);
  ASSERT_TRUE(platform::DeliverTerminationSignal(SIGTERM));
  ASSERT_TRUE(closeQueued(win::PM_NOREMOVE));
  const uint32_t before = main_->Handle().Value;
  manager_.ExecuteCommand(cmd::FullScreen);
  ASSERT_TRUE(main_->FullScreen());
  ASSERT_NE(main_->Handle().Value, before);
  EXPECT_EQ(platform::TerminationWindow(), main_->Handle().Value);
  EXPECT_TRUE(closeQueued(win::PM_REMOVE));

  // The window between its two handles, as full screen's way back makes it.
  platform::BeginTerminationWindowChange();
  ASSERT_TRUE(platform::DeliverTerminationSignal(SIGTERM));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  platform::SetTerminationWindow(main_->Handle().Value);
  EXPECT_TRUE(closeQueued(win::PM_REMOVE));
  manager_.ExecuteCommand(cmd::FullScreen);
  EXPECT_FALSE(main_->FullScreen());
}

}  // namespace
}  // namespace qv::test
