// The program's run: objects made and freed in their fixed order around the message loop,
// special runs that end silently, an exception's single box, and what runs after the loop
// in every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "document/editing/Clipboard.h"
#include "foundation/Constant.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Resources.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/shell/Shell.h"
#include "platform/threads/TerminationSignals.h"
#include "platform/window/Window.h"
#include "platform/window/WindowBackend.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/ProgramBlock.h"

namespace qv::test {
namespace {

std::vector<std::string> gSteps;
void RecordStep(const char* step) { gSteps.emplace_back(step); }

// Every step recorded, nothing real beyond the block's own objects.
class TRecordingProgram : public IProgramParts {
 public:
  explicit TRecordingProgram(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
  void InitStartupGlobals() override {
    TStartupEnvironment env;
    env.Arguments = arguments_;
    qv::InitStartupGlobals(env);
  }
  void ReadLastRunVersion() override {}
  void CreateAutocorrectManager() override {
    if (Throw) throw Exception("no AutoCorrect data");
  }
  void ReadHotKeySettings() override {}
  void InitSharedResources() override {}
  void LoadOptions() override {}
  void SaveOptions() override {}
  void FreeSharedResources() override {}
  void RunPendingProgram() override {}
  void RemoveLeftoverTempFiles() override {}
  void DispatcherStartUp() override {
    MainWindowSeen = GetMainForm() != nullptr;
    MainWindowShown = MainWindowSeen && win::IsWindowVisible(GetMainForm()->Handle());
    if (StartupBox) ShowMessageBox("Cannot open file \"/d/Mine.rtf\".", mkError, kButtonsOK);
  }
  bool RestartRequested() const override { return Restart; }
  bool WindowsSeen() const override { return Seen; }
  std::vector<std::string> RestartArguments() const override { return {"-LoadSettingsFromIni"}; }
  void ReleaseHandOverLock() override { RecordStep("release hand-over lock"); }
  void RegisterSystemKeys() override {
    if (BeforeLoop) BeforeLoop();
  }

  bool Throw = false;
  bool StartupBox = false;
  bool Restart = false;
  bool MainWindowSeen = false;
  bool MainWindowShown = false;
  bool Seen = true;
  std::function<void()> BeforeLoop;

 private:
  std::vector<std::string> arguments_;
};

class TRunRecorder : public shell::IShell {
 public:
  TRunRecorder() : previous_(shell::SetShell(this)) {}
  ~TRunRecorder() override { shell::SetShell(previous_); }
  void Open(const std::string&, shell::TOpenDone) override {}
  int32_t PollResults() override { return 0; }
  void Run(const std::string& program, const std::vector<std::string>& options,
           const std::vector<std::string>& values, shell::TOpenDone) override {
    Runs.push_back(program);
    Options = options;
    Values = values;
  }
  std::vector<std::string> Runs, Options, Values;

 private:
  shell::IShell* previous_;
};

class ProgramBlockTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    gSteps.clear();
    SetStartupObserver(&RecordStep);
    Options().Internal.RunCount = 1;
  }
  void TearDown() override {
    SetStartupObserver(nullptr);
    InitStartupGlobals(TStartupEnvironment{});
    MainWindowFixture::TearDown();
  }
};

TEST_F(ProgramBlockTest, ObjectsAreMadeAndFreedInTheirOrder) {
  TRunRecorder runs;
  TRecordingProgram program({"-ShutDown"});
  RunMainBlock(program);
  const std::vector<std::string> expected = {
      "read LastRunVer", "create sound manager", "create clipboard manager",
      "create inline preview cache", "create AutoCorrect manager", "read hot keys",
      "init shared resources", "create toolbar manager", "create main window", "create menus",
      "create toolbar pop-up menus", "create find form", "create dispatcher", "load options",
      "dispatcher start-up", "message loop", "save options", "free dispatcher",
      "free floating forms", "free inline preview cache", "free clipboard manager",
      "free main window", "free toolbar manager", "free shared resources",
      "free AutoCorrect manager", "free sound manager", "run pending program",
      "remove left-over temporary files"};
  EXPECT_EQ(gSteps, expected);
  EXPECT_TRUE(program.MainWindowSeen);
  EXPECT_EQ(GetMainForm(), nullptr);
  EXPECT_EQ(ClipboardManager(), nullptr);
  EXPECT_TRUE(runs.Runs.empty());
}

TEST_F(ProgramBlockTest, AnExceptionShowsOneBoxAndTheEndStillRuns) {
  TMessageRecorder boxes;
  boxes.Answer(mrOk);
  TRecordingProgram program({"-ShutDown"});
  program.Throw = true;
  RunMainBlock(program);
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Text, "Exception:\rno AutoCorrect data");
  EXPECT_EQ(boxes.Calls[0].Kind, mkError);
  EXPECT_EQ(boxes.Calls[0].Caption, "");
  const std::vector<std::string> tail(gSteps.end() - 3, gSteps.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"exception box", "run pending program",
                                            "remove left-over temporary files"}));
  EXPECT_EQ(ClipboardManager(), nullptr);
  EXPECT_EQ(GetMainForm(), nullptr);
}

TEST_F(ProgramBlockTest, SpecialRunsEndSilentlyBeforeTheMainWindow) {
  TMessageRecorder boxes;  // any box fails the test
  TRecordingProgram program({"-Associate", "rtf"});
  RunMainBlock(program);
  EXPECT_FALSE(program.MainWindowSeen);
  EXPECT_EQ(std::find(gSteps.begin(), gSteps.end(), "create main window"), gSteps.end());
  EXPECT_NE(std::find(gSteps.begin(), gSteps.end(), "associate"), gSteps.end());
  EXPECT_EQ(gSteps.back(), "remove left-over temporary files");
}

TEST_F(ProgramBlockTest, ARequestedRestartStartsTheProgramAgainAfterTheEnd) {
  TRunRecorder runs;
  TRecordingProgram program({"-ShutDown"});
  program.Restart = true;
  RunMainBlock(program);
  ASSERT_EQ(runs.Runs.size(), 1u);
  EXPECT_EQ(runs.Runs[0], OwnExecutablePath());
  EXPECT_EQ(runs.Options, std::vector<std::string>{"-LoadSettingsFromIni"});
  EXPECT_TRUE(runs.Values.empty());
  const std::vector<std::string> tail(gSteps.end() - 3, gSteps.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"remove left-over temporary files", "release hand-over lock",
                                            "restart"}));
}

// A box while the start-up documents open has the main window shown under it, also in a start
// that would show the window only afterwards (no documents named).
TEST_F(ProgramBlockTest, AStartupBoxHasTheMainWindowUnderIt) {
  struct TWindowUnderBox : IMessageBoxView {
    IMessageBoxView* Previous = SetMessageBoxView(this);
    ~TWindowUnderBox() override { SetMessageBoxView(Previous); }
    TMessageAnswer Show(const TMessageRequest&) override {
      const TMainForm* form = GetMainForm();
      Seen.push_back(form && form->Visible() && win::IsWindowVisible(form->Handle()));
      return {mrOk, false, false};
    }
    std::vector<bool> Seen;
  } boxes;
  TRecordingProgram program({"-ShutDown"});
  program.StartupBox = true;
  RunMainBlock(program);
  EXPECT_EQ(boxes.Seen, std::vector<bool>{true});
  EXPECT_EQ(GetMainForm(), nullptr);
}

// The main window shows before the command line's documents open, unless the run prints them
// where nobody could see it (no screen): then it stays hidden, and so its document windows
// paint nothing.
TEST_F(ProgramBlockTest, AnUnseenPrintRunKeepsTheMainWindowHidden) {
  const struct {
    bool Seen;
    std::vector<std::string> Arguments;
    bool Shown;
  } cases[] = {
      {true, {"-ShutDown", "-p", "/d/Mine.rtf"}, true},
      {false, {"-ShutDown", "-p", "/d/Mine.rtf"}, false},
  };
  for (const auto& c : cases) {
    TRecordingProgram program(c.Arguments);
    program.Seen = c.Seen;
    RunMainBlock(program);
    EXPECT_TRUE(program.MainWindowSeen);
    EXPECT_EQ(program.MainWindowShown, c.Shown) << c.Seen << " " << c.Arguments.size();
    EXPECT_EQ(gSteps.back(), "remove left-over temporary files");
    EXPECT_EQ(GetMainForm(), nullptr);
  }
}

// Ctrl+C or SIGTERM from outside while the loop runs closes the main window the normal way:
// the loop ends and every step after it runs.
TEST_F(ProgramBlockTest, ATerminationSignalClosesTheMainWindow) {
  ASSERT_TRUE(platform::WatchTerminationSignals());
  // The idle loop waits for the watcher's close as the program's does (the headless backend
  // would otherwise find nothing to wait for once the start's work is done, and end the loop
  // before the signal comes).
  auto* backend = dynamic_cast<win::THeadlessBackend*>(&win::WindowBackend());
  ASSERT_NE(backend, nullptr);
  struct TWaitLimit {
    win::THeadlessBackend* Backend;
    ~TWaitLimit() { Backend->SetBlockingWaitLimit(0); }
  } waitLimit{backend};
  backend->SetBlockingWaitLimit(10000);
  TRecordingProgram program({});
  std::thread sender;
  program.BeforeLoop = [&] {
    sender = std::thread([] {
      while (platform::TerminationWindow() == 0) std::this_thread::yield();
      platform::DeliverTerminationSignal(SIGTERM);
    });
  };
  RunMainBlock(program);
  sender.join();
  EXPECT_EQ(platform::TerminationWindow(), 0u);
  EXPECT_NE(std::find(gSteps.begin(), gSteps.end(), "save options"), gSteps.end());
  EXPECT_EQ(gSteps.back(), "remove left-over temporary files");
  EXPECT_EQ(GetMainForm(), nullptr);
}

// A memory clipboard that records the hand-overs to a clipboard manager among the run's steps.
class THandOverRecorder : public clip::TMemoryClipboard {
 public:
  THandOverRecorder() : previous_(clip::SetClipboard(this)) {}
  ~THandOverRecorder() override { clip::SetClipboard(previous_); }
  bool HandOverToManager(int deadlineMs) override {
    RecordStep("hand clipboard over");
    DeadlineMs = deadlineMs;
    return true;
  }
  int DeadlineMs = -1;

 private:
  clip::IClipboard* previous_;
};

// At the end of the run the clipboard goes to the desktop's clipboard manager once, after the
// documents are closed and before the main window goes, when the content is the program's own.
TEST_F(ProgramBlockTest, TheProgramsCopyIsHandedToTheClipboardManagerOnceAtTheEnd) {
  enum TContent { ctProgramCopy, ctNothing, ctOtherProgramsCopy };
  for (TContent content : {ctProgramCopy, ctNothing, ctOtherProgramsCopy}) {
    SCOPED_TRACE(content);
    gSteps.clear();
    THandOverRecorder board;
    TRecordingProgram program({"-ShutDown"});
    program.BeforeLoop = [&] {
      if (content == ctProgramCopy) ClipboardManager()->PutText("word");
      if (content == ctOtherProgramsCopy)
        board.PutAsOtherProgram({{clip::CF_TEXT, clip::TClipData::FromString(std::string("theirs\0", 7))}});
    };
    RunMainBlock(program);
    const auto at = [&](const char* step) { return std::find(gSteps.begin(), gSteps.end(), step) - gSteps.begin(); };
    const auto handOvers = std::count(gSteps.begin(), gSteps.end(), "hand clipboard over");
    if (content != ctProgramCopy) {
      EXPECT_EQ(handOvers, 0);
      continue;
    }
    ASSERT_EQ(handOvers, 1);
    EXPECT_LT(at("free dispatcher"), at("hand clipboard over"));
    EXPECT_LT(at("hand clipboard over"), at("free main window"));
    EXPECT_GT(board.DeadlineMs, 0);
    EXPECT_LE(board.DeadlineMs, 5000);
  }
}

// The program's icon: a small PNG picture among the resources.
TEST(ProgramIcon, IsASmallPngPicture) {
  const TResourceBytes icon = ResourceData("APPICON", "PNG");
  ASSERT_GT(icon.Size, 24);
  const std::string head(reinterpret_cast<const char*>(icon.Data), 24);
  EXPECT_EQ(head.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(head.substr(12, 4), "IHDR");
  EXPECT_EQ(head.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x20", 8));  // 32 x 32
}

}  // namespace
}  // namespace qv::test
