// The main window: the refresh once per idle pass, the guards of timers and idle work, the
// deferred start-up message, the close query, captions, sizes, and the exception handler.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TempDir.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"
#include "document/model/ColorManager.h"
#include "document/model/DocFlags.h"
#include "foundation/OptionsHolder.h"
#include "docwindow/DocForm.h"
#include "document/editing/Clipboard.h"
#include "document/editing/EditServices.h"
#include "document/model/DocServices.h"
#include "platform/clipboard/SystemClipboard.h"
#include "foundation/Constant.h"
#include "foundation/NumUtils.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/WindowMetrics.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/StatusBar.h"

namespace qv::test {
namespace {

// The services that land later, recorded.
class TRecordingParts : public IMainWindowParts {
 public:
  TRecordingParts() : previous_(SetMainWindowParts(this)) {}
  ~TRecordingParts() override { SetMainWindowParts(previous_); }
  bool CustomizingToolbars() const override { return Customizing; }
  std::string ProjectFileName() const override { return Project; }
  void StartQuickPersonalization() override { ++Personalizations; }
  void SetDocumentCaption(TDoc& doc, const std::string& caption) override { Captions[&doc] = caption; }
  void EmergencySave(TDoc& doc, const std::string& fileName) override {
    (void)doc;
    Saved.push_back(fileName);
    if (SaveFails) throw Exception("disk full");
  }
  bool Customizing = false;
  std::string Project;
  int Personalizations = 0;
  std::map<const TDoc*, std::string> Captions;
  std::vector<std::string> Saved;
  bool SaveFails = false;

 private:
  IMainWindowParts* previous_;
};

// The document dispatcher's close, recorded.
class TClosingHost : public IDocFormHost {
 public:
  TClosingHost() : previous_(SetDocFormHost(this)) {}
  ~TClosingHost() override { SetDocFormHost(previous_); }
  void CloseDocument(TDoc& doc) override {
    Closed.push_back(&doc);
    if (CloseFails) throw Exception("close failed");
  }
  std::vector<TDoc*> Closed;
  bool CloseFails = false;

 private:
  IDocFormHost* previous_;
};

// A message-box view that also notes the Yes and No captions and the button width.
class TCaptionNotingRecorder : public TMessageRecorder {
 public:
  TMessageAnswer Show(const TMessageRequest& request) override {
    Buttons.push_back(std::string(MsgButtonCaption(mbYes)) + "|" + MsgButtonCaption(mbNo) +
                      (WideMessageButtons() ? "|wide" : ""));
    return TMessageRecorder::Show(request);
  }
  std::vector<std::string> Buttons;
};

uint32_t gFakeTick = 1000;
uint32_t FakeTick() { return gFakeTick++; }

class MainFormTest : public MainWindowFixture {
 public:
  TRecordingHandler Handler;

 protected:
  void TearDown() override {
    SetTickSource(nullptr);
    ResetStatisticsClock();
    MainWindowFixture::TearDown();
  }
  void Timer(uintptr_t id) {
    TMessageRecord message{win::WM_TIMER, id, 0, 0};
    Main().Dispatch(message);
  }
  void StartupWork() {
    TMessageRecord message{WM_STARTUPWORK, 0, 0, 0};
    Main().Dispatch(message);
  }
};

TEST_F(MainFormTest, OneRefreshPerIdlePassAndNoneWhileBlocked) {
  TMainForm& form = Main();
  for (int i = 0; i < 10; ++i) form.InvalidateUI();
  form.IdleHandler();
  form.IdleHandler();
  EXPECT_EQ(form.UpdateCount(), 1);
  form.SetRefreshBlocked(true);
  for (int i = 0; i < 3; ++i) form.InvalidateUI();
  form.IdleHandler();
  form.UpdateUI();
  EXPECT_EQ(form.UpdateCount(), 1);
  form.SetRefreshBlocked(false);
  form.IdleHandler();
  form.IdleHandler();
  EXPECT_EQ(form.UpdateCount(), 2);
}

TEST_F(MainFormTest, TimersAndIdleWaitForTheStartupMessage) {
  TMessageRecorder boxes;
  Options().Internal.RunCount = 3;
  TMainForm& form = Main();
  SetStartupFlag(true);
  form.InvalidateUI();
  form.IdleHandler();
  Timer(2);
  EXPECT_EQ(form.UpdateCount(), 0);
  EXPECT_EQ(form.TimerTicksHandled(), 0);
  // A long operation holds the timers too.
  StartupWork();
  EXPECT_FALSE(StartupFlag());
  M().AddFlags(cmfCancellable);
  Timer(2);
  EXPECT_EQ(form.TimerTicksHandled(), 0);
  M().RemoveFlags(cmfCancellable);
  Timer(2);
  form.IdleHandler();
  EXPECT_EQ(form.TimerTicksHandled(), 1);
  EXPECT_EQ(form.UpdateCount(), 1);
  EXPECT_TRUE(boxes.Calls.empty());  // not a first run
}

TEST_F(MainFormTest, FirstRunAsksOnceWithItsOwnButtons) {
  TRecordingParts parts;
  const struct {
    int32_t RunCount;
    bool Force;
    int32_t Answer;
    int Boxes;
  } kCases[] = {
      {0, false, mrNo, 2},   // the question, then the information
      {0, false, mrYes, 1},  // Quick Personalization starts
      {5, false, 0, 0},      // later runs stay quiet
      {5, true, mrNo, 2},    // unless asked to
  };
  for (const auto& c : kCases) {
    TCaptionNotingRecorder boxes;
    if (c.Boxes > 0) boxes.Answer(c.Answer);
    if (c.Boxes > 1) boxes.Answer(mrOk);
    Options().Internal.RunCount = c.RunCount;
    Options().Internal.ForcePersonalization = c.Force;
    SetStartupFlag(true);
    StartupWork();
    ASSERT_EQ(static_cast<int>(boxes.Calls.size()), c.Boxes) << c.RunCount;
    EXPECT_FALSE(Options().Internal.ForcePersonalization);
    if (c.Boxes == 0) continue;
    EXPECT_EQ(boxes.Calls[0].Text.substr(0, 46), "Thanks for installing Quorvane Word Processor.");
    EXPECT_EQ(boxes.Calls[0].Kind, mkConfirmation);
    EXPECT_EQ(boxes.Buttons[0], "Yes, let's do it right now|No, I will do it later|wide");
    if (c.Boxes == 2) {
      EXPECT_EQ(boxes.Buttons[1], "&Yes|&No");  // restored after the question
    }
  }
  EXPECT_EQ(parts.Personalizations, 1);
}

// The main window closed while the first-run question is up (the terminal's interrupt arrives
// then): the question ends as cancelled and no further box keeps the closing program alive.
TEST_F(MainFormTest, ClosingDuringTheFirstRunQuestionShowsNothingMore) {
  TRecordingParts parts;
  class TClosingRecorder : public TMessageRecorder {
   public:
    TMessageAnswer Show(const TMessageRequest& request) override {
      Application()->SetTerminated(true);
      return TMessageRecorder::Show(request);
    }
  } boxes;
  struct TRestore {
    ~TRestore() { Application()->SetTerminated(false); }
  } restore;
  ASSERT_NE(Application(), nullptr);
  boxes.Answer(mrCancel);
  Options().Internal.RunCount = 0;
  SetStartupFlag(true);
  StartupWork();
  EXPECT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(parts.Personalizations, 0);
}

TEST_F(MainFormTest, ShutDownSwitchClosesWithoutTheCloseQueryChecks) {
  TRecordingParts parts;
  parts.Customizing = true;  // would refuse an ordinary close
  TStartupEnvironment env;
  env.Arguments = {"-ShutDown"};
  InitStartupGlobals(env);
  Main();
  SetStartupFlag(true);
  StartupWork();
  Drain();
  EXPECT_TRUE(app_->Terminated());
  InitStartupGlobals(TStartupEnvironment{});
}

TEST_F(MainFormTest, CloseIsRefusedSilentlyWhileCustomisingToolbars) {
  TMessageRecorder boxes;  // any box fails the test
  TRecordingParts parts;
  parts.Customizing = true;
  EXPECT_FALSE(Main().CloseQuery());
  EXPECT_FALSE(Main().CloseAccepted());
  parts.Customizing = false;
  EXPECT_TRUE(Main().CloseQuery());
  EXPECT_TRUE(Main().CloseAccepted());
  EXPECT_FALSE(Main().CloseQueryRunning());
}

// While a pop-up asks and waits (AutoCorrect's confirmation), the window counts as disabled
// and refuses to close: the run goes on over the open documents.
TEST_F(MainFormTest, AModalPopupDisablesTheWindowAndRefusesTheClose) {
  TMessageRecorder boxes;  // any box fails the test
  TRecordingParts parts;
  TMainForm& form = Main();
  InstallMainWindowSeams(form);
  EXPECT_TRUE(CommandShell().MainWindowEnabled());
  form.ModalPopupShowing = true;
  EXPECT_FALSE(CommandShell().MainWindowEnabled());
  EXPECT_FALSE(form.CloseQuery());
  form.ModalPopupShowing = false;
  EXPECT_TRUE(CommandShell().MainWindowEnabled());
  EXPECT_TRUE(form.CloseQuery());
  UninstallMainWindowSeams();
}

TEST_F(MainFormTest, Captions) {
  TRecordingParts parts;
  TMainForm& form = Main();
  form.SetBaseCaption("Quorvane Word Processor");
  parts.Project = "/home/u/My Book.qvpj";
  form.UpdateProjectCaption();
  EXPECT_EQ(form.GetCaption(), "Quorvane Word Processor - [Project \"My Book\"]");
  parts.Project.clear();
  form.UpdateProjectCaption();
  EXPECT_EQ(form.GetCaption(), "Quorvane Word Processor");

  const struct {
    int32_t Flag;
    const char* Expected;
  } kCases[] = {{dfOpenedFromCopy, "a.rtf (copy)"},
                {dfReadOnlyOpen, "a.rtf (read-only)"},
                {dfRestored, "a.rtf (restored)"},
                {-1, "a.rtf"}};
  for (const auto& c : kCases) {
    TDoc& doc = OpenDoc();
    doc.FileName = "/home/u/a.rtf";
    if (c.Flag >= 0) doc.SetFlag(c.Flag, true);
  }
  // The clip bank without a file of its own goes by its title.
  TDoc& bank = OpenDoc();
  bank.SetFlag(dfInternal, true);
  form.UpdateDocCaptions();
  for (size_t i = 0; i < std::size(kCases); ++i) EXPECT_EQ(parts.Captions[Shell.Docs[i]], kCases[i].Expected);
  EXPECT_EQ(parts.Captions[&bank], "Ravovi Rora");
  EXPECT_TRUE(M().HasFlag(cmfOpenDocumentsChanged));
  EXPECT_TRUE(form.UIRequested());
}

TEST_F(MainFormTest, MinimumSizeFollowsTheScreenResolution) {
  for (const auto& [dpi, minimum] : {std::pair{96, 370}, std::pair{120, 462}}) {
    gdi::SetScreenMetrics(1024, 768, dpi);
    win::WINDOWPOS pos;
    pos.cx = 100;
    pos.cy = 500;
    TMessageRecord message{win::WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos), 0};
    Main().Dispatch(message);
    EXPECT_EQ(pos.cx, minimum) << dpi;
    EXPECT_EQ(pos.cy, 500);
    // An unchanged size is left alone.
    pos.cx = 10;
    pos.flags = win::SWP_NOSIZE;
    Main().Dispatch(message);
    EXPECT_EQ(pos.cx, 10);
  }
  gdi::SetScreenMetrics(1920, 1080, 96);  // the default screen, as other tests expect
}

TEST_F(MainFormTest, FullScreenPushesTheMenuBarOffUnlessKept) {
  TMainForm& form = Main();
  form.HandleNeeded();
  form.SetWindowState(wsMaximized);
  auto maxInfo = [&](uint8_t gui) {
    Options().View.FS_GUI = gui;
    form.SetFullScreen(true);  // forgets the cached geometry
    win::MINMAXINFO info{};
    TMessageRecord message{win::WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info), 0};
    form.Dispatch(message);
    return info;
  };
  const win::MINMAXINFO kept = maxInfo(0x01);
  const win::MINMAXINFO hidden = maxInfo(0x00);
  const int32_t menu = win::GetSystemMetrics(win::SM_CYMENU) - 2;
  const int32_t frameX = win::GetSystemMetrics(win::SM_CXFRAME);
  const int32_t frameY = win::GetSystemMetrics(win::SM_CYFRAME);
  EXPECT_EQ(hidden.ptMaxPosition.Y, kept.ptMaxPosition.Y - menu);
  EXPECT_EQ(hidden.ptMaxSize.Y, kept.ptMaxSize.Y + menu + frameY);
  EXPECT_EQ(hidden.ptMaxPosition.X, kept.ptMaxPosition.X - frameX);
  EXPECT_EQ(hidden.ptMaxSize.X, kept.ptMaxSize.X + 2 * frameX);
  // Bit 7 confines the window to the work area.
  const win::MINMAXINFO confined = maxInfo(0x81);
  win::MONITORINFO monitor;
  ASSERT_TRUE(win::GetMonitorInfoA(win::MonitorFromWindow(form.Handle(), win::MONITOR_DEFAULTTOPRIMARY), &monitor));
  EXPECT_EQ(confined.ptMaxSize.X, monitor.rcWork.Width());
  EXPECT_EQ(confined.ptMaxSize.Y, monitor.rcWork.Height());
}

TEST_F(MainFormTest, ExceptionOutsideSensitiveWorkIsShown) {
  TMessageRecorder boxes;
  boxes.Answer(mrOk);
  Main().ExceptionHandler(nullptr, Exception("boom"));
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Text, "Exception:\rboom");
  EXPECT_EQ(boxes.Calls[0].Kind, mkError);
  Main().ExceptionHandler(nullptr, EAbort(""));  // silent
  EXPECT_EQ(boxes.Calls.size(), 1u);
}

TEST_F(MainFormTest, ExceptionInSensitiveWorkOffersTheEmergencySaveAndClosesTheDocument) {
  TRecordingParts parts;
  TClosingHost host;
  TTestDir dir;
  TDoc& other = OpenDoc();
  TDoc& doc = OpenDoc();
  doc.FileName = dir.Path("report.rtf");
  test::WriteFile(dir.Path("report_Emergency saving.rtf"), "earlier copy");
  doc.Modified = 1;
  // Both the save and the close fail: the machinery is reset all the same.
  parts.SaveFails = true;
  host.CloseFails = true;
  TMessageRecorder boxes;
  boxes.Answer(mrOk).Answer(mrYes);
  try {
    TSensitiveOperation operation(doc);
    throw Exception("broken table");
  } catch (const Exception& error) {
    ASSERT_EQ(SensitiveNesting(), 1);
    Main().ExceptionHandler(nullptr, error);
  }
  ASSERT_EQ(boxes.Calls.size(), 2u);
  EXPECT_EQ(boxes.Calls[0].Text, "Exception with message\r\"broken table\"\rraised while executing sensitive "
                                 "operation. Document \"" + doc.FileName + "\" will be closed.");
  EXPECT_EQ(boxes.Calls[1].Kind, mkError);
  EXPECT_EQ(boxes.Calls[1].Buttons, kButtonsYesNo);
  // The earlier emergency copy is not overwritten.
  EXPECT_EQ(parts.Saved, std::vector<std::string>{dir.Path("report_Emergency saving (2).rtf")});
  EXPECT_EQ(host.Closed, std::vector<TDoc*>{&doc});
  EXPECT_NE(host.Closed[0], &other);
  EXPECT_EQ(SensitiveNesting(), 0);
  EXPECT_FALSE(ExceptionGuard());
  EXPECT_EQ(Main().WindowState(), wsNormal);
}

TEST_F(MainFormTest, EmergencyNamesTakeTheFirstFreeOne) {
  const std::set<std::string> taken = {"/d/a_Emergency saving.rtf", "/d/a_Emergency saving (2).rtf"};
  auto exists = [&](const std::string& name) { return taken.count(name) > 0; };
  EXPECT_EQ(EmergencySaveName("/d/b.rtf", exists), "/d/b_Emergency saving.rtf");
  EXPECT_EQ(EmergencySaveName("/d/a.rtf", exists), "/d/a_Emergency saving (3).rtf");
  EXPECT_EQ(EmergencySaveName("/d/noext", exists), "/d/noext_Emergency saving");
}

TEST_F(MainFormTest, WritingTargetIsReachedOnceAndStaysReached) {
  TSoundRecorder sounds;
  SetTickSource(&FakeTick);
  TDoc& doc = OpenDoc({"one two", "three four five"});
  doc.WritingTarget = 4;
  doc.WritingTargetUnit = 2;  // words
  doc.WritingTargetRelativeTo = 1;
  TMainForm& form = Main();
  for (int pass = 0; pass < 5; ++pass) {
    gFakeTick += 100;
    form.IdleHandler();
  }
  EXPECT_EQ(WritingTargetProgress(doc), INT32_MAX);
  EXPECT_EQ(sounds.Played, std::vector<int32_t>{kWritingTargetSound});
  // Text removed afterwards: the target stays reached and sounds no more.
  RestartStatistics(doc);
  for (int pass = 0; pass < 5; ++pass) {
    gFakeTick += 100;
    form.IdleHandler();
  }
  EXPECT_EQ(WritingTargetProgress(doc), INT32_MAX);
  EXPECT_EQ(sounds.Played.size(), 1u);
}

TEST_F(MainFormTest, StatisticsRunInShortSlicesFarApart) {
  TSoundRecorder sounds;
  SetTickSource(&FakeTick);  // every reading of the clock moves it by 1 ms
  std::vector<std::string> texts(200, "a b");
  TDoc& doc = OpenDoc(texts);
  doc.WritingTarget = 1000;
  doc.WritingTargetUnit = 2;
  TMainForm& form = Main();
  gFakeTick += 100;
  form.IdleHandler();
  const int32_t first = StatisticsCountdown(doc);
  EXPECT_LT(first, 199);
  EXPECT_GE(first, 199 - 12);  // at most some 10 ms of paragraphs
  form.IdleHandler();          // too soon for the next slice
  EXPECT_EQ(StatisticsCountdown(doc), first);
  gFakeTick += 60;
  form.IdleHandler();
  EXPECT_LT(StatisticsCountdown(doc), first);
  for (int pass = 0; pass < 100 && StatisticsCountdown(doc) >= 0; ++pass) {
    gFakeTick += 60;
    form.IdleHandler();
  }
  EXPECT_LT(StatisticsCountdown(doc), 0);
  EXPECT_EQ(WritingTargetProgress(doc), 400);  // two words in each of 200 paragraphs
  EXPECT_TRUE(sounds.Played.empty());
}

TEST_F(MainFormTest, CopiedDataGoesIntoTheClipBankWhenCollecting) {
  TSoundRecorder sounds;
  SetTickSource(&FakeTick);
  TClipboardManager clipboard(app_->Handle().Value);
  ConnectClipboardManager(&clipboard);
  RegisterCommandBlockHandler(3000, &Handler);
  TMainForm& form = Main();
  form.HandleNeeded();  // joins the clipboard watch
  auto copyElsewhere = [](const char* text) {
    clip::IClipboard& board = clip::Clipboard();
    ASSERT_TRUE(board.Open(77));
    board.Empty();
    board.SetData(clip::CF_TEXT, clip::TClipData::FromString(std::string(text) + '\0'));
    board.Close();
  };
  for (const bool collecting : {false, true}) {
    Shell.Collecting = collecting;
    copyElsewhere(collecting ? "second" : "first");
    EXPECT_TRUE(form.ClipboardChanged());
    gFakeTick += 100;
    form.IdleHandler();
    EXPECT_FALSE(form.ClipboardChanged());
  }
  EXPECT_EQ(sounds.Played, std::vector<int32_t>{2380});
  EXPECT_EQ(Handler.Ran, std::vector<int32_t>{3360});
  RegisterCommandBlockHandler(3000, nullptr);
  ConnectClipboardManager(nullptr);
}

// The status bar's clicks reach the spelling service and the document's writing target.
TEST_F(MainFormTest, StatusBarClicksReachTheirServices) {
  struct TNextMisspelling : ISpellHooks {
    TDocRange FindMisspelling(TDoc&, int32_t&) override { return {}; }
    void CheckRange(TDoc&, const TDocRange&) override {}
    bool LexiconCase(const std::u16string&, int32_t, std::u16string&) override { return false; }
    bool ShowNextMisspelling(TDoc&) override {
      ++Shown;
      return true;
    }
    int32_t Shown = 0;
  } spelling;
  ISpellHooks* previous = SetSpellHooks(&spelling);
  Main();
  TDoc& doc = OpenDoc();
  StatusBarHooks().ShowNextMisspelling(doc);
  EXPECT_EQ(spelling.Shown, 1);
  // A target not reached stays.
  doc.WritingTarget = 1000;
  StatusBarHooks().ClearReachedTarget(doc);
  EXPECT_EQ(doc.WritingTarget, 1000);
  SetSpellHooks(previous);
}

TEST_F(MainFormTest, LowerLayersReachTheMainWindow) {
  TMainForm& form = Main();
  InstallMainWindowSeams(form);
  DocShell()->RefreshMainWindow();
  EXPECT_TRUE(form.UIRequested());
  form.UpdateUI();
  EditShell()->MarkInterfaceForRefresh();
  EXPECT_TRUE(form.UIRequested());
  form.UpdateUI();
  MessageBoxHooks().AfterShow();
  EXPECT_TRUE(form.UIRequested());
  // The sticky formatting follows the mouse mode.
  TCharFormat format{};
  int32_t highlight = 0, color = 0;
  form.StickyColor = 0x0000FF;
  form.SetMouseMode(5);
  EXPECT_EQ(DocShell()->StickyFormat(format, highlight, color), 5);
  EXPECT_EQ(color, 0x0000FF);
  form.SetMouseMode(1);
  EXPECT_EQ(DocShell()->StickyFormat(format, highlight, color), 0);
  // The command manager sees the main window's mouse mode and keeps the clip bank's collect
  // switch on it; the documents still come from the shell installed before.
  EXPECT_EQ(CommandShell().MouseMode(), 1);
  EXPECT_FALSE(CommandShell().RaviziBankCollecting());
  CommandShell().SetRaviziBankCollecting(true);
  EXPECT_TRUE(form.RaviziBankCollects);
  EXPECT_TRUE(CommandShell().RaviziBankCollecting());
  CommandShell().SetRaviziBankCollecting(false);
  TDoc& doc = OpenDoc();
  EXPECT_EQ(CommandShell().ActiveDoc(), &doc);
  // Input stamps the tick of the last user input.
  SetTickSource(&FakeTick);
  gFakeTick = 5000;
  win::MSG key;
  key.message = win::WM_KEYDOWN;
  bool handled = false;
  app_->OnMessage(key, handled);
  EXPECT_EQ(LastUserInputTick(), 5000u);
  EXPECT_FALSE(handled);
  // The user switched the keyboard layout: every open document types in the layout's language
  // next, whatever the language at its caret.
  TDoc& other = OpenDoc();
  doc.SetFlag(dfUntouched, false);
  other.SetFlag(dfUntouched, false);
  win::MSG layout;
  layout.message = win::WM_INPUTLANGCHANGEREQUEST;
  app_->OnMessage(layout, handled);
  EXPECT_TRUE(doc.Flag(dfUntouched));
  EXPECT_TRUE(other.Flag(dfUntouched));
  EXPECT_FALSE(handled);
  // Document windows get the main window's pop-up menus (none for a missing resource).
  TPopupMenu* bar = DocFormHost().ResourcePopupMenu("TBAR");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(DocFormHost().ResourcePopupMenu("TBAR"), bar);
  EXPECT_GT(bar->Items()->GetCount(), 0);
  EXPECT_EQ(DocFormHost().ResourcePopupMenu("NO_SUCH_MENU"), nullptr);
  EXPECT_EQ(DocFormHost().DocumentAreaSize().cx, form.GetClientRect().Width());
  // The document windows' mouse: the main window's mouse mode and its suggestion flag.
  EXPECT_EQ(DocFormHost().MouseTool(), 1);
  form.SetMouseMode(0);
  EXPECT_EQ(DocFormHost().MouseTool(), 0);
  form.SpellSuggestionKeyPending = false;
  DocFormHost().SetSuggestionFlag();
  EXPECT_TRUE(form.SpellSuggestionKeyPending);
  form.SpellSuggestionKeyPending = false;
  // A colour scheme read from the settings reaches the palette painting uses.
  const std::string savedScheme = OptionsHolder().Data().ColorScheme;
  TColorScheme scheme;
  scheme.Colors[cePageBackground] = 0x123456;
  OptionsHolder().Data().ColorScheme = TColorScheme::ToText(scheme);
  ColorManager();
  OptionsHolder().Program().LoadColorPalette(OptionsHolder().Data().ColorScheme);
  EXPECT_EQ(ColorManager().SchemePalette().Color(cePageBackground), 0x123456u);
  OptionsHolder().Data().ColorScheme = savedScheme;
  ColorManager().ApplyScheme();
  UninstallMainWindowSeams();
  EXPECT_EQ(&CommandShell(), &Shell);
}

// "Insert Page Numbers" is answered by the edit shell installed below the main window's.
TEST_F(MainFormTest, ThePageNumbersDialogIsAnsweredBelowTheMainWindow) {
  struct TAnswering : IEditShell {
    bool HoldsDocument(const TDoc&) const override { return false; }
    void MarkInterfaceForRefresh() override {}
    bool ShowingProgress() const override { return false; }
    void BeginProgress(const std::string&, int32_t) override {}
    void StepProgress() override {}
    void EndProgress(bool) override {}
    void ActivateAtIdle(TDoc*) override {}
    void InvalidateRulers(TDoc&) override {}
    void ClearStatusMessage() override {}
    bool ExecutePageNumbersDialog(TPageNumberSettings& settings) override {
      settings.Alignment = 4;
      return true;
    }
  } below;
  IEditShell* previous = SetEditShell(&below);
  InstallMainWindowSeams(Main());
  TPageNumberSettings settings;
  const bool answered = EditShell()->ExecutePageNumbersDialog(settings);
  UninstallMainWindowSeams();
  SetEditShell(previous);
  EXPECT_TRUE(answered);
  EXPECT_EQ(settings.Alignment, 4);
}

// The main window as it opens: the main menu's bar over an empty document area.
TEST_F(MainFormTest, OpensWithTheMainMenuOverAnEmptyDocumentArea) {
  win::test::TFakeTextScope text;
  TMainForm& form = Main();
  form.CreateMenus();
  form.SetBounds(0, 0, 520, 200);
  form.Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form.Handle(), false, image));
  ASSERT_GT(image.Width, 0);
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/shell/main-window");
}

}  // namespace
}  // namespace qv::test
