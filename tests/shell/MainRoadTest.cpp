// The program's main road on the headless window system: the main window with the real
// document dispatcher, document windows, the command manager and the hot-key manager; keys
// are injected, the save and open dialogs scripted.
#include "MainRoadSuites.h"
#include "formats/rtf/SaveCommands.h"

namespace qv::test {
namespace {

// Factory Settings' Yes closes the main window and keeps the restart for the shut-down; a
// close the query turns down (an unsaved document kept) withdraws it.
TEST_F(MainRoadTest, FactorySettingsKeepTheRestartOnlyWhenTheWindowCloses) {
  struct TWithdraw {
    ~TWithdraw() { FileCommandServices().RequestRestart({}); }
  } withdraw;
  TMessageRecorder boxes;  // an unchanged new document closes without a question
  Chord(VK_CONTROL, 'N');
  ASSERT_NE(Active(), nullptr);
  manager_.ExecuteCommand(cmd::FactorySettings);
  EXPECT_EQ(open_.FactoryAsked, 1);
  win::MSG quit;
  EXPECT_TRUE(win::PeekMessageA(quit, win::HWND(), win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE));
  EXPECT_TRUE(PendingRestart().has_value());
  // Turned down: a pop-up still asks (the query refuses silently).
  FileCommandServices().RequestRestart({});
  main_->ModalPopupShowing = true;
  manager_.ExecuteCommand(cmd::FactorySettings);
  main_->ModalPopupShowing = false;
  EXPECT_EQ(open_.FactoryAsked, 2);
  EXPECT_FALSE(win::PeekMessageA(quit, win::HWND(), win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE));
  EXPECT_FALSE(PendingRestart().has_value());
}

TEST_F(MainRoadTest, NewTypeEditUndoSaveCloseAndOpenAgain) {
  TMessageRecorder boxes;
  boxes.AnswerAlways(mrNo);
  Chord(VK_CONTROL, 'N');
  TDoc* doc = Active();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(sounds_.Played, std::vector<int32_t>{2000});
  Type("abc");
  Key(VK_RETURN);
  Type("def");
  Key(VK_BACK);
  EXPECT_EQ(Text(*doc), "abc|de");
  // Delete at the end of the last paragraph has nothing to delete.
  Key(VK_DELETE);
  EXPECT_EQ(Text(*doc), "abc|de");
  Chord(VK_CONTROL, 'Z');
  EXPECT_EQ(Text(*doc), "abc|def");
  Chord(VK_CONTROL, 'Y');
  EXPECT_EQ(Text(*doc), "abc|de");
  // Saving the untitled document asks for a name and writes RTF there.
  const std::string file = dir_.Path("road.rtf");
  save_.Answer = file;
  Chord(VK_CONTROL, 'S');
  EXPECT_EQ(save_.Shown, 1);
  EXPECT_TRUE(FileExistsPlain(file));
  Chord(VK_CONTROL, 'W');
  EXPECT_EQ(Active(), nullptr);
  open_.Files = {file};
  Chord(VK_CONTROL, 'O');
  ASSERT_NE(Active(), nullptr);
  EXPECT_EQ(Text(*Active()), "abc|de");
}

// The status bar follows the caret. In print layout: the caret line's distance from the top of
// its page in the user's unit, its line on the page and the caret's column; in the draft views
// the line counted from the start of the document. Pages of 3000 x 3600 twips with a top
// margin of 720 hold three lines of exactly 720 twips, the fourth paragraph begins page 2.
TEST_F(MainRoadTest, StatusBarShowsWhereTheCaretLineLiesOnItsPage) {
  Options().View.SBarPanels3 = 1 << spLinePosition;
  OptionsHolder().Data().NormalViewFlags.StatusBar = true;
  Chord(VK_CONTROL, 'N');
  TDoc* doc = Active();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->ViewMode, vmPrintLayout);
  std::vector<std::string> texts;
  for (int i = 0; i < 30; ++i) texts.push_back("line " + std::to_string(i + 1));
  BuildWith(*doc, [&](TDocBuilder& b) {
    for (const std::string& t : texts) {
      TParBuilder& par = b.Par(t);
      par.Format[paLineSpacing] = -720;
      par.Format[paMultiple] = 0;
    }
  }, false);
  TPageSetup& setup = doc->SectionAt(0)->PageSetup;
  setup.PageHeight = 3600;
  setup.MarginTop = 720;
  doc->UpdateSectionPixelMetrics();
  doc->UpdatePageMaxima();
  PaginateAll(*doc);
  ArrangePages(*doc);
  MoveCaretTo(*doc, 0, 0, scCollapse, -1);
  Settle();
  TStatusBar& bar = *main_->StatusPanels();
  struct TCase {
    int32_t Unit;
    std::vector<std::string> Texts;  // first line, third line, fourth line (page 2), its end
  };
  const TCase cases[] = {
      {muInches, {"At 0.5\"  Line 1  Col 1", "At 1.5\"  Line 3  Col 1", "At 0.5\"  Line 1  Col 1", "At 0.5\"  Line 1  Col 7"}},
      {muCentimetres,
       {"At 1.27 cm  Line 1  Col 1", "At 3.81 cm  Line 3  Col 1", "At 1.27 cm  Line 1  Col 1", "At 1.27 cm  Line 1  Col 7"}},
      {muPoints, {"At 36 pt  Line 1  Col 1", "At 108 pt  Line 3  Col 1", "At 36 pt  Line 1  Col 1", "At 36 pt  Line 1  Col 7"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Unit);
    Options().General.Measurements = c.Unit;
    Chord(VK_CONTROL, VK_HOME);
    EXPECT_EQ(bar.PanelText(spLinePosition), c.Texts[0]);
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(bar.PanelText(spLinePosition), c.Texts[1]);
    Key(VK_DOWN);
    EXPECT_GT(doc->Caret.Page, 0);
    EXPECT_EQ(bar.PanelText(spLinePosition), c.Texts[2]);
    Key(VK_END);
    EXPECT_EQ(bar.PanelText(spLinePosition), c.Texts[3]);
  }
  // Draft view: lines from the start of the document, those of earlier pages included.
  doc->DraftPageHeight = 4 * 720;  // a few lines a draft page
  doc->SetViewMode(vmDraft);
  Settle();
  ASSERT_NE(doc->ViewMode, vmPrintLayout);
  Chord(VK_CONTROL, VK_END);
  EXPECT_GT(doc->Caret.Page, 0);
  EXPECT_EQ(bar.PanelText(spLinePosition), "Line 30   Col 8");
  Key(VK_UP);
  EXPECT_EQ(bar.PanelText(spLinePosition), "Line 29   Col 8");
}

// The word count of the status bar follows typing into a new document: an edit starts the
// statistics again, and the bar shows the new totals within the update period on the loop
// alone. No other timer of the main window runs here, so the count cannot ride on their
// wake-ups; once it is shown, nothing wakes the main window any more.
TEST_F(MainRoadTest, WordCountFollowsTypingIntoANewDocument) {
  Options().View.SBarPanels3 = (1 << spCharsWithSpaces) | (1 << spWords);
  OptionsHolder().Data().NormalViewFlags.StatusBar = true;
  SetTickSource([] { return win::WindowBackend().Now(); });
  ResetStatisticsClock();
  struct TRestore {
    ~TRestore() {
      SetTickSource(nullptr);
      ResetStatisticsClock();
    }
  } restore;
  // The loop for ms of the virtual clock (bounded in steps), or until nothing is left that
  // could end its wait; the main window's timer ticks in it.
  auto run = [&](uint32_t ms) {
    backend_->Tracing = true;
    backend_->Trace.clear();
    const uint32_t end = backend_->Now() + ms;
    try {
      for (int32_t steps = 0; steps < 20000 && static_cast<int32_t>(backend_->Now() - end) < 0; ++steps)
        app_->HandleMessage();
    } catch (const win::EWaitWouldBlock&) {
    }
    backend_->Tracing = false;
    return std::count_if(backend_->Trace.begin(), backend_->Trace.end(), [&](const win::TTraceEntry& e) {
      return e.Message == win::WM_TIMER && e.Window == main_->Handle().Value;
    });
  };
  // Keys go in without an idle pass of their own.
  auto type = [&](const std::string& text) {
    for (char c : text) backend_->PressKey(static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    app_->ProcessMessages();
  };
  Chord(VK_CONTROL, 'N');
  ASSERT_NE(Active(), nullptr);
  for (const TMainTimer& timer : kMainTimers) main_->KillTimer(timer.Id);
  TStatusBar& bar = *main_->StatusPanels();
  run(500);
  EXPECT_EQ(bar.PanelText(spWords), "Words: 0");
  type("one two three");
  run(100);
  EXPECT_EQ(bar.PanelText(spWords), "Words: 3");
  EXPECT_EQ(bar.PanelText(spCharsWithSpaces), "Chars: 13");
  // Right after the last count, within the 50 ms between two slices.
  type(" four");
  run(100);
  EXPECT_EQ(bar.PanelText(spWords), "Words: 4");
  for (int i = 0; i < 5; ++i) backend_->PressKey(VK_BACK);
  app_->ProcessMessages();
  run(100);
  EXPECT_EQ(bar.PanelText(spWords), "Words: 3");
  EXPECT_EQ(run(1000), 0) << "timer ticks of the main window once the count is shown";
}

// "Open as read-only" opens the chosen file for reading only; the next open is a normal one.
TEST_F(MainRoadTest, OpenAsReadOnlyOpensForReadingOnly) {
  const std::string file = dir_.Path("letter.rtf");
  {
    std::ofstream out(file, std::ios::binary);
    out << "{\\rtf1\\ansi abc\\par}";
  }
  open_.Files = {file};
  open_.ReadOnly = true;
  Chord(VK_CONTROL, 'O');
  ASSERT_NE(Active(), nullptr);
  EXPECT_TRUE(Active()->Flag(dfReadOnlyOpen));
  EXPECT_EQ(GetDocDispatcher()->Flags() & dsOpenReadOnly, 0);
}

// A document made outside the dispatcher (the clip bank's) gets a window of its own, which
// can become the active one; freeing the document drops it as the active document, so the
// next paint or menu update never reaches a freed document.
TEST_F(MainRoadTest, FreedDocumentIsNoLongerTheActiveOne) {
  auto doc = std::make_unique<TDoc>(false);
  ASSERT_NE(doc->Window, nullptr);
  Settle();
  SetActiveDoc(doc.get());
  doc.reset();
  EXPECT_EQ(Active(), nullptr);
  Settle();
  Chord(VK_CONTROL, 'N');
  ASSERT_NE(Active(), nullptr);
}

// The idle program costs nothing: once a new document is shown and the loop has settled,
// two seconds of the loop's timers paint no window and put nothing on the screen but the
// blinking caret. Each wait of the loop lasts until the next timer is due (the virtual clock
// moves on in the wait), and the main window's timers (pagination and page fields, spelling,
// the counter, panning, the character map, backups and the zoom repeat) are stopped once they
// have no work: only the caret's blink wakes it.
TEST_F(MainRoadTest, IdleLoopPaintsNothingAndWaitsForTheNextTimer) {
  Chord(VK_CONTROL, 'N');
  ASSERT_NE(Active(), nullptr);
  // Settled: the start's work done, the fonts the first paint used sorted (timer 2, 15 s on).
  try {
    ASSERT_LT(RunLoop(20000), 100000) << "the loop did not settle";
  } catch (const win::EWaitWouldBlock&) {
  }
  backend_->Tracing = true;
  backend_->Trace.clear();
  const size_t presents = backend_->Presents.size();
  // At most twice a second the caret's blink: its timer message and one idle pass; with no
  // caret shown, nothing is due at all and the wait would last for ever. Other windows'
  // timers (the command-bar band's) are not made here.
  const uint32_t start = backend_->Now();
  int32_t steps = 0;
  try {
    steps = RunLoop(2000);
  } catch (const win::EWaitWouldBlock&) {
    steps = 0;  // nothing due: the idle program sleeps
  }
  backend_->Tracing = false;
  EXPECT_LE(steps, 2 * 2 * 2 + 2) << "loop steps for " << (backend_->Now() - start) << " idle ms";
  std::vector<uintptr_t> woke;
  for (const win::TTraceEntry& e : backend_->Trace)
    if (e.Message == win::WM_TIMER && e.Window == main_->Handle().Value) woke.push_back(e.WParam);
  EXPECT_EQ(woke, std::vector<uintptr_t>{}) << "main window timers that woke the idle loop";
  for (const TMainTimer& timer : kMainTimers) {
    if (timer.WhileWork) {
      EXPECT_FALSE(main_->WorkTimerRuns(timer.Id)) << "timer " << timer.Id;
    }
  }
  std::vector<std::string> painted;
  for (const win::TTraceEntry& e : backend_->Trace)
    if (e.Message == win::WM_PAINT || e.Message == win::WM_NCPAINT) painted.push_back(e.ClassName);
  EXPECT_EQ(painted, std::vector<std::string>{});
  for (size_t i = presents; i < backend_->Presents.size(); ++i)
    for (const TRect& area : backend_->Presents[i].Areas)
      EXPECT_TRUE(area.Width() <= 2 && area.Height() <= 40)
          << "present of " << area.Width() << " x " << area.Height() << " at " << area.Left << "," << area.Top;
}

// Timers 1 and 100 wake for their work and stop once it is done: a full repagination asked
// for runs timer 1 until the pages are laid out again; a change waiting for its safe copy sets
// timer 100 for the next pass while safe copies are on.
TEST_F(MainRoadTest, PaginationAndSafeCopiesRunTheirTimersWhileTheyHaveWork) {
  const int32_t savedAutoSave = Options().LoadSave.AutoSave;
  struct TRestore {
    int32_t AutoSave;
    ~TRestore() {
      Options().LoadSave.AutoSave = AutoSave;
      ResetSafeCopyTimer();
    }
  } restore{savedAutoSave};
  Options().LoadSave.AutoSave = 0;
  Chord(VK_CONTROL, 'N');
  TDoc* doc = Active();
  ASSERT_NE(doc, nullptr);
  RunLoop(1000);
  EXPECT_FALSE(main_->WorkTimerRuns(1));
  EXPECT_FALSE(main_->WorkTimerRuns(100));
  main_->RequestFullRepagination(*doc);
  RunLoop(1);
  EXPECT_TRUE(main_->WorkTimerRuns(1));
  RunLoop(1000);
  EXPECT_TRUE(doc->Flag(dfPaginated));
  EXPECT_FALSE(main_->WorkTimerRuns(1));
  Type("a");
  RunLoop(1);
  EXPECT_FALSE(main_->WorkTimerRuns(100)) << "safe copies off";
  Options().LoadSave.AutoSave = 10;
  RunLoop(1);
  EXPECT_TRUE(main_->WorkTimerRuns(100));
  Options().LoadSave.AutoSave = 0;
  RunLoop(300);
  EXPECT_FALSE(main_->WorkTimerRuns(100));
}

// Middle-button panning scrolls the view on the 1 ms timer while the button is held; the timer
// runs for the pan only.
TEST_F(MainRoadTest, MiddleButtonPanningScrollsWhileTheButtonIsHeld) {
  Chord(VK_CONTROL, 'N');
  TDoc* doc = Active();
  ASSERT_NE(doc, nullptr);
  auto* form = dynamic_cast<TDocForm*>(doc->Window);
  ASSERT_NE(form, nullptr);
  for (int i = 0; i < 80; ++i) Key(VK_RETURN);
  Chord(VK_CONTROL, VK_HOME);
  RunLoop(500);
  EXPECT_FALSE(main_->WorkTimerRuns(11));
  const auto screen = [&](TPoint client) {
    win::ClientToScreen(form->Handle(), client);
    return client;
  };
  backend_->InjectMouseMove(screen({100, 100}));
  backend_->InjectMouseButton(VK_MBUTTON, true);
  Settle();
  EXPECT_TRUE(main_->WorkTimerRuns(11));
  const int32_t top = doc->ScrollY;
  backend_->InjectMouseMove(screen({100, 300}));
  RunLoop(100);
  EXPECT_GE(doc->ScrollY, top + 50);
  backend_->InjectMouseButton(VK_MBUTTON, false);
  Settle();
  RunLoop(50);
  EXPECT_FALSE(main_->WorkTimerRuns(11));
  const int32_t stopped = doc->ScrollY;
  RunLoop(100);
  EXPECT_EQ(doc->ScrollY, stopped);
}

// Select browse object: the tool window sits left of the document window's browse button with
// the button held down; moving it is refused, and losing the focus hides it and releases the
// button.
TEST_F(MainRoadTest, BrowseObjectToolbarSitsBesideTheBrowseButton) {
  Chord(VK_CONTROL, 'N');
  TDoc* doc = Active();
  ASSERT_NE(doc, nullptr);
  auto* form = dynamic_cast<TDocForm*>(doc->Window);
  ASSERT_TRUE(form && form->NavObjBtn);
  ShowBrowseObjectToolbar(true);
  app_->ProcessMessages();
  TFloatingToolbar* bar = BrowseObjectToolbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->Visible());
  EXPECT_TRUE(form->NavObjBtn->Down());
  const TPoint button = form->NavObjBtn->ClientToScreen({0, 0});
  const int32_t border = (bar->Width() - bar->GetClientWidth()) / 2;
  EXPECT_EQ(bar->Left() + bar->Width(), button.X - border);
  EXPECT_EQ(bar->Top(), std::min(button.Y, GetMainMonitorWorkArea().Bottom - bar->Height() - border - 5));
  bar->SetBounds(bar->Left() + 40, bar->Top() + 40, bar->Width(), bar->Height());
  EXPECT_EQ(bar->Left(), bar->FixedX);
  EXPECT_EQ(bar->Top(), bar->FixedY);
  win::SetFocus(bar->Handle());
  win::SetFocus(form->Handle());
  app_->ProcessMessages();
  EXPECT_FALSE(bar->Visible());
  EXPECT_FALSE(form->NavObjBtn->Down());
  FreeBrowseObjectToolbar();
  // Low on the screen the toolbar stays above the work area's bottom.
  const TRect work{0, 0, 1000, 600};
  EXPECT_EQ(PlaceBrowseObjectToolbar({500, 590, 520, 610}, 200, 80, 3, work), (TPoint{297, 600 - 80 - 3 - 5}));
  EXPECT_EQ(PlaceBrowseObjectToolbar({500, 100, 520, 120}, 200, 80, 3, work), (TPoint{297, 100}));
}

// Esc pressed during a long search reaches the main window as the hot key of long operations
// when the search next lets the messages run, and asks it to stop; the key is given up then,
// and the long-operation flag lasts only while the messages run.
TEST_F(MainRoadTest, EscWhileASearchLetsMessagesRunAsksItToStop) {
  Chord(VK_CONTROL, 'N');
  TDoc* doc = Active();
  ASSERT_NE(doc, nullptr);
  ISearchHost& host = MainSearchHost();
  host.PumpMessages(*doc);
  EXPECT_FALSE(host.Cancelled());
  backend_->PressKey(VK_ESCAPE);
  host.PumpMessages(*doc);
  EXPECT_TRUE(host.Cancelled());
  EXPECT_FALSE(CommandManager().HasFlag(cmfCancellable));
  EXPECT_FALSE(HotKeyManager().EscapeKeyRegistered());
  CommandManager().RemoveFlags(cmfCancelRequested);
}

// The ways a document is closed, and what the user has done to it and answers to the save
// question. The program's clipboard manager is connected: its clip bank is made by the first
// availability test of "Paste from Ravovi Rora", with a document window of its own.
enum class TCloseWay { Menu, CtrlW, CtrlF4, CloseAll, TabCloseBox, WindowCloseBox, MainWindow, MainCloseBox };
enum class TCloseCase { Unmodified, Yes, YesSaveCancelled, No, Cancel };

class MainRoadClosing : public MainRoadTest {
 protected:
  MainRoadClosing() : clipboard_(app_->Handle().Value) {
    ConnectClipboardManager(&clipboard_);
    InstallMainBars(*main_);
  }
  ~MainRoadClosing() override {
    if (TDocDispatcher* dispatcher = GetDocDispatcher())
      for (size_t i = dispatcher->Documents.size(); i-- > 0;) dispatcher->CloseDocument(dispatcher->Documents[i], true);
    app_->ProcessMessages();
    UninstallMainBars();
    ConnectClipboardManager(nullptr);
  }
  // A new document, the clip bank made the way the program makes it, the document typed into.
  TDoc* NewTypedDocument(bool type) {
    Chord(VK_CONTROL, 'N');
    TDoc* doc = Active();
    if (!doc) return nullptr;
    manager_.IsCommandEnabled(cmd::PasteFromRavoviRora);
    EXPECT_TRUE(clipboard_.ClipBankExists());
    Settle();
    // The clip bank's window stays out of sight: typing reaches the new document.
    EXPECT_EQ(Active(), doc);
    EXPECT_EQ(main_->GetActiveMDIChild(), dynamic_cast<TForm*>(doc->Window));
    if (type) Type("hello");
    return doc;
  }
  bool Holds(const TDoc* doc) {
    const std::vector<TDoc*>& docs = GetDocDispatcher()->Documents;
    return std::find(docs.begin(), docs.end(), doc) != docs.end();
  }
  void Close(TCloseWay way, TDoc& doc) {
    const win::HWND window = dynamic_cast<TForm*>(doc.Window)->Handle();
    switch (way) {
      case TCloseWay::Menu: manager_.ExecuteCommand(cmd::CloseActiveDocument); break;
      case TCloseWay::CtrlW: Chord(VK_CONTROL, 'W'); break;
      case TCloseWay::CtrlF4: Chord(VK_CONTROL, VK_F4); break;
      case TCloseWay::CloseAll: manager_.ExecuteCommand(cmd::CloseAllDocuments); break;
      case TCloseWay::TabCloseBox: {
        TDocBar* bar = MainBars()->DocBar();
        ASSERT_EQ(bar->Tabs.size(), 1u);
        bar->HoveredTab = bar->Tabs[0];
        bar->CloseHoveredDocument();
        break;
      }
      case TCloseWay::WindowCloseBox: win::SendMessageA(window, win::WM_SYSCOMMAND, win::SC_CLOSE, 0); break;
      // The termination signals post WM_CLOSE; the window manager's delete request is SC_CLOSE.
      case TCloseWay::MainWindow: win::PostMessageA(main_->Handle(), win::WM_CLOSE, 0, 0); break;
      case TCloseWay::MainCloseBox: win::PostMessageA(main_->Handle(), win::WM_SYSCOMMAND, win::SC_CLOSE, 0); break;
    }
    Settle();
  }

  TClipboardManager clipboard_;
};

class MainRoadCloseWays : public MainRoadClosing,
                          public ::testing::WithParamInterface<std::tuple<TCloseWay, TCloseCase>> {};

// A modified document never closes without the question: Yes saves (an untitled one through
// Save As, whose Cancel keeps it open), No discards, Cancel keeps it open and modified; an
// unmodified one closes without a question. Closing the main window ends the program.
TEST_P(MainRoadCloseWays, AModifiedDocumentClosesOnlyAfterTheSaveQuestion) {
  const auto [way, c] = GetParam();
  const bool modified = c != TCloseCase::Unmodified;
  TDoc* doc = NewTypedDocument(modified);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->Modified, modified);
  const std::string title = ExtractFileNamePart(doc->FileName);
  const std::string file = dir_.Path("saved.rtf");
  if (c == TCloseCase::Yes) save_.Answer = file;
  TMessageRecorder boxes;
  if (c == TCloseCase::Yes || c == TCloseCase::YesSaveCancelled) boxes.Answer(mrYes);
  if (c == TCloseCase::No) boxes.Answer(mrNo);
  if (c == TCloseCase::Cancel) boxes.Answer(mrCancel);
  Close(way, *doc);
  ASSERT_EQ(boxes.Calls.size(), modified ? 1u : 0u);
  if (modified) {
    EXPECT_EQ(boxes.Calls[0].Text, "Document \"" + title + "\" has been modified. Save changes?");
    EXPECT_EQ(boxes.Calls[0].Buttons, MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel));
  }
  EXPECT_EQ(save_.Shown, c == TCloseCase::Yes || c == TCloseCase::YesSaveCancelled ? 1 : 0);
  EXPECT_EQ(FileExistsPlain(file), c == TCloseCase::Yes);
  if (c == TCloseCase::Yes) {
    EXPECT_NE(ReadFile(file).find("hello"), std::string::npos);
  }
  const bool closes = c == TCloseCase::Unmodified || c == TCloseCase::Yes || c == TCloseCase::No;
  const bool mainWindow = way == TCloseWay::MainWindow || way == TCloseWay::MainCloseBox;
  EXPECT_EQ(app_->Terminated(), closes && mainWindow);
  // The program ends with its documents, which the dispatcher frees at shut-down.
  if (closes && !mainWindow) {
    EXPECT_FALSE(Holds(doc));
    return;
  }
  ASSERT_TRUE(Holds(doc));
  if (closes) return;
  EXPECT_EQ(Active(), doc);
  EXPECT_EQ(Text(*doc), "hello");
  EXPECT_TRUE(doc->Modified);
}

INSTANTIATE_TEST_SUITE_P(
    WaysAndAnswers, MainRoadCloseWays,
    ::testing::Combine(::testing::Values(TCloseWay::Menu, TCloseWay::CtrlW, TCloseWay::CtrlF4, TCloseWay::CloseAll,
                                         TCloseWay::WindowCloseBox, TCloseWay::MainWindow, TCloseWay::MainCloseBox),
                       ::testing::Values(TCloseCase::Unmodified, TCloseCase::Yes, TCloseCase::YesSaveCancelled,
                                         TCloseCase::No, TCloseCase::Cancel)));

// With two modified documents, Close All and the main window ask about each in turn; a
// Cancel closes none of them and keeps the program running.
TEST_F(MainRoadClosing, EveryModifiedDocumentIsAskedAboutAndCancelKeepsThemAll) {
  TDoc* first = NewTypedDocument(true);
  ASSERT_NE(first, nullptr);
  TDoc* second = NewTypedDocument(true);
  ASSERT_NE(second, nullptr);
  const std::string file = dir_.Path("first.rtf");
  TMessageRecorder boxes;
  boxes.Answer(mrNo).Answer(mrCancel);
  Close(TCloseWay::CloseAll, *second);
  EXPECT_EQ(boxes.Calls.size(), 2u);
  EXPECT_TRUE(Holds(first) && Holds(second));
  // The main window asks about each: the one asked first is saved, the other cancels the close.
  save_.Answer = file;
  boxes.Answer(mrYes).Answer(mrCancel);
  Close(TCloseWay::MainWindow, *second);
  ASSERT_EQ(boxes.Calls.size(), 4u);
  EXPECT_FALSE(app_->Terminated());
  EXPECT_TRUE(FileExistsPlain(file));
  const bool firstAskedFirst = boxes.Calls[2].Text.find(ExtractFileNamePart(first->FileName)) != std::string::npos;
  TDoc* saved = firstAskedFirst ? first : second;
  TDoc* kept = firstAskedFirst ? second : first;
  EXPECT_NE(boxes.Calls[3].Text.find(ExtractFileNamePart(kept->FileName)), std::string::npos);
  EXPECT_FALSE(saved->Modified);
  EXPECT_TRUE(kept->Modified);
  EXPECT_EQ(Text(*kept), "hello");
  // The saved one asks nothing more.
  boxes.Answer(mrNo);
  Close(TCloseWay::MainWindow, *second);
  EXPECT_EQ(boxes.Calls.size(), 5u);
  EXPECT_TRUE(app_->Terminated());
}

}  // namespace
}  // namespace qv::test
