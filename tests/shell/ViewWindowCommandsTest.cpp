// The View, Window and Help commands and side-by-side viewing, over a window arranger that
// records what happens to the document windows.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "CommandTestSupport.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/model/ColorManager.h"
#include "document/model/DocFlags.h"
#include "foundation/EventSounds.h"
#include "foundation/OptionsHolder.h"
#include "shell/DocDispatcher.h"
#include "shell/ViewWindowCommands.h"
#include "shell/WindowArranging.h"

namespace qv::test {
namespace {

// Windows as records: state and normal rectangle per document.
class TFakeArranger : public IDocWindowArranger {
 public:
  TFakeArranger() : previous_(SetDocWindowArranger(this)) {}
  ~TFakeArranger() override { SetDocWindowArranger(previous_); }
  bool HasWindow(TDoc&) override { return true; }
  int32_t WindowState(TDoc& doc) override { return States[&doc]; }
  void SetWindowState(TDoc& doc, int32_t state) override { States[&doc] = state; }
  TRect NormalRect(TDoc& doc) override { return Rects[&doc]; }
  void SetNormalRect(TDoc& doc, const TRect& rect) override {
    Rects[&doc] = rect;
    States[&doc] = 0;
    ++Placed[&doc];
  }
  void BringToFront(TDoc&) override {}
  void Activate(TDoc& doc) override {
    Activated.push_back(&doc);
    if (OnActivate) OnActivate();
  }
  TSize DocumentArea() override { return TSize{804, 604}; }
  bool MinimizedByMinimizeAll(TDoc& doc) override { return ByAll.count(&doc) != 0; }
  void SetMinimizedByMinimizeAll(TDoc& doc, bool on, int32_t previous) override {
    if (on)
      ByAll[&doc] = previous;
    else
      ByAll.erase(&doc);
  }
  int32_t StateBeforeMinimizeAll(TDoc& doc) override { return ByAll[&doc]; }
  bool FullScreen() override { return Full; }
  void EnterFullScreen() override { Full = true; }
  void LeaveFullScreen() override { Full = false; }

  std::map<TDoc*, int32_t> States;
  std::map<TDoc*, TRect> Rects;
  std::map<TDoc*, int32_t> Placed;
  std::map<TDoc*, int32_t> ByAll;
  std::vector<TDoc*> Activated;
  std::function<void()> OnActivate;
  bool Full = false;

 private:
  IDocWindowArranger* previous_;
};

class TRecordingViewServices : public IViewCommandServices {
 public:
  TRecordingViewServices() : previous_(SetViewCommandServices(this)) {}
  ~TRecordingViewServices() override { SetViewCommandServices(previous_); }
  bool ControlBoardExists() override { return true; }
  void ShowControlBoardPage(int32_t page) override { Shown.push_back(page); }
  TDoc* ChooseDocumentWindow(const std::string& caption, TDoc* leftOut, int32_t) override {
    Asked.push_back(caption);
    (void)leftOut;
    return Choice;
  }
  void ArrangeSideBySideAtIdle() override { ++ArrangeAtIdle; }
  std::vector<int32_t> Shown;
  std::vector<std::string> Asked;
  TDoc* Choice = nullptr;
  int ArrangeAtIdle = 0;

 private:
  IViewCommandServices* previous_;
};

// Forwards to the View handler and records the ids, so that nested commands show.
class TViewRecorder : public ICommandBlockHandler {
 public:
  void ExecuteCommand(int32_t id, TCommandManager& manager) override {
    Ran.push_back(id);
    if (id != 7200) ViewCommandHandler().ExecuteCommand(id, manager);
  }
  std::vector<int32_t> Ran;
};

class ViewWindowCommandsTest : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    savedHolder_ = OptionsHolder().Data().NormalViewFlags;
    savedPreview_ = OptionsHolder().Data().Preview.Flags;
    RegisterCommandBlockHandler(6000, &ViewCommandHandler());
    RegisterCommandBlockHandler(90000, &WindowCommandHandler());
    RegisterCommandBlockHandler(100000, &HelpCommandHandler());
    SetDocDispatcherInstance(&dispatcher_);
    // The dispatcher's state flags (side by side among them) are the process's, not the
    // instance's: a case that ends side by side must not start the next one there.
    savedFlags_ = dispatcher_.Flags();
  }
  void TearDown() override {
    dispatcher_.SetFlags(savedFlags_);
    // The fixture owns the documents.
    dispatcher_.Documents.clear();
    SetDocDispatcherInstance(nullptr);
    OptionsHolder().Data().NormalViewFlags = savedHolder_;
    OptionsHolder().Data().Preview.Flags = savedPreview_;
    CommandFixture::TearDown();
  }
  TDoc& Open() {
    TDoc& doc = OpenDoc();
    dispatcher_.Documents.push_back(&doc);
    return doc;
  }
  void Run(int32_t id) { M().ExecuteCommand(id); }

  TFakeArranger windows_;
  TRecordingViewServices services_;
  TDocDispatcher dispatcher_;
  uint16_t savedFlags_ = 0;

 private:
  TViewFlags savedHolder_, savedPreview_;
};

TEST_F(ViewWindowCommandsTest, ScrollBarTogglesWriteTheRecordOfTheDocumentsView) {
  TDoc& doc = Open();
  struct Case {
    uint8_t before;
    int32_t id;
    uint8_t after;
  } cases[] = {{3, 6080, 2}, {0, 6080, 1}, {2, 6080, 3}, {3, 6081, 1}, {0, 6081, 2}};
  for (const Case& c : cases) {
    OptionsHolder().Data().NormalViewFlags.ScrollBars = c.before;
    Run(c.id);
    EXPECT_EQ(OptionsHolder().Data().NormalViewFlags.ScrollBars, c.after) << c.id << " from " << int(c.before);
  }
  // In print preview only the "Preview" record changes.
  doc.PrintPreview = 1;
  OptionsHolder().Data().NormalViewFlags.ScrollBars = 3;
  OptionsHolder().Data().Preview.Flags.ScrollBars = 3;
  Run(6080);
  EXPECT_EQ(OptionsHolder().Data().Preview.Flags.ScrollBars, 2);
  EXPECT_EQ(OptionsHolder().Data().NormalViewFlags.ScrollBars, 3);
}

TEST_F(ViewWindowCommandsTest, HidingControlBoardPanelsKeepsOneShownAndACurrentOneVisible) {
  Open();
  TViewOptions& v = Options().View;
  // The current Styles panel hidden: Headings becomes current.
  v.DisabledControlBoardTabs = 0;
  v.ControlBoardTab = 4;
  Run(6474);
  EXPECT_EQ(v.DisabledControlBoardTabs, 1u << 4);
  EXPECT_EQ(v.ControlBoardTab, 0);
  // With Headings hidden too, the next shown panel becomes current.
  v.DisabledControlBoardTabs = 1;
  v.ControlBoardTab = 4;
  Run(6474);
  EXPECT_EQ(v.ControlBoardTab, 1);
  // Hiding the last shown panel leaves Headings shown.
  v.DisabledControlBoardTabs = 0x3FF & ~(1u << 6);
  v.ControlBoardTab = 6;
  Run(6476);
  EXPECT_EQ(v.DisabledControlBoardTabs, 0x3FF & ~1u);
  EXPECT_EQ(v.ControlBoardTab, 0);
  // A hidden panel is shown and becomes current.
  services_.Shown.clear();
  Run(6473);
  EXPECT_EQ(v.DisabledControlBoardTabs & (1u << 3), 0u);
  EXPECT_EQ(services_.Shown, std::vector<int32_t>{3});
}

TEST_F(ViewWindowCommandsTest, LeavingFullScreenRestoresTheWindowsStillOpen) {
  TDoc& a = Open();
  TDoc& b = Open();
  windows_.States[&a] = 0;
  windows_.Rects[&a] = TRect{10, 10, 200, 200};
  windows_.States[&b] = 2;
  windows_.Rects[&b] = TRect{20, 20, 300, 300};
  Run(7000);
  EXPECT_TRUE(windows_.Full);
  // b closes meanwhile; a is moved.
  Shell.Docs = {&a};
  windows_.Rects[&a] = TRect{0, 0, 5, 5};
  windows_.Placed.clear();
  Run(7000);
  EXPECT_FALSE(windows_.Full);
  EXPECT_EQ(windows_.Rects[&a], (TRect{10, 10, 200, 200}));
  EXPECT_EQ(windows_.States[&a], 0);
  EXPECT_EQ(windows_.Placed.count(&b), 0u);
}

// Entering full screen ends side-by-side viewing and keeps the pair; the main window arranges it
// again for the new document area once the user pauses, never inside the command.
TEST_F(ViewWindowCommandsTest, FullScreenLeavesTheSideBySidePairToTheIdlePass) {
  TDoc& a = Open();
  TDoc& b = Open();
  dispatcher_.SetSideBySide(&a, &b);
  ASSERT_TRUE(dispatcher_.SideBySideOn());
  Run(7000);
  EXPECT_TRUE(windows_.Full);
  EXPECT_FALSE(dispatcher_.SideBySideOn());
  EXPECT_EQ(dispatcher_.LastSideBySideFirst, &a);
  EXPECT_EQ(dispatcher_.LastSideBySideSecond, &b);
  EXPECT_EQ(services_.ArrangeAtIdle, 1);
  // Without a pair, entering maximises the active window and asks for nothing.
  Run(7000);
  Run(7000);
  EXPECT_EQ(services_.ArrangeAtIdle, 1);
}

// Show/Hide Document Text switches the document's own flag, which the painter reads while a
// header or footer is edited, and the command is checked while it is on.
TEST_F(ViewWindowCommandsTest, ShowHideDocumentTextSwitchesTheDocumentsFlag) {
  TDoc& doc = Open();
  EXPECT_EQ(M().GetCommandState(7300), csOff);
  ViewCommandHandler().ExecuteCommand(7300, M());
  EXPECT_TRUE(doc.Flag(dfTopBoxesOnly));
  EXPECT_EQ(M().GetCommandState(7300), csOn);
  ViewCommandHandler().ExecuteCommand(7300, M());
  EXPECT_FALSE(doc.Flag(dfTopBoxesOnly));
  EXPECT_EQ(M().GetCommandState(7300), csOff);
}

TEST_F(ViewWindowCommandsTest, HeaderAndFooterShowsTheWhiteSpaceFirst) {
  Open();
  TViewRecorder recorder;
  RegisterCommandBlockHandler(6000, &recorder);
  Options().View.HideWhiteSpace = true;
  // Showing the white space lays the documents out again: the real line layout does it.
  IParLayout* previousLayout = SetParLayout(&LineLayout());
  // The recorder stands in for 7200's own step; 7200 itself asks for 8110 when run by the
  // handler.
  ViewCommandHandler().ExecuteCommand(7200, M());
  EXPECT_EQ(recorder.Ran, std::vector<int32_t>{8110});
  EXPECT_FALSE(Options().View.HideWhiteSpace);
  recorder.Ran.clear();
  ViewCommandHandler().ExecuteCommand(7200, M());
  EXPECT_TRUE(recorder.Ran.empty());
  RegisterCommandBlockHandler(6000, &ViewCommandHandler());
  // The pages and lines go back to the layout that made them.
  for (TDoc* doc : dispatcher_.Documents) DocumentLayout().DropLinesAndPages(*doc);
  SetParLayout(previousLayout);
}

TEST_F(ViewWindowCommandsTest, MinimizeAllAndItsUndoRestoreStatesButNotOnesTheUserChanged) {
  TDoc& a = Open();
  TDoc& b = Open();
  TDoc& c = Open();
  windows_.States = {{&a, 0}, {&b, 2}, {&c, 0}};
  // Straight to the handler: the availability of both asks the main window's windows.
  WindowCommandHandler().ExecuteCommand(90060, M());
  EXPECT_EQ(windows_.States[&a], 1);
  EXPECT_EQ(windows_.States[&b], 1);
  EXPECT_EQ(windows_.States[&c], 1);
  windows_.States[&c] = 2;  // the user maximises c meanwhile
  WindowCommandHandler().ExecuteCommand(90080, M());
  EXPECT_EQ(windows_.States[&a], 0);
  EXPECT_EQ(windows_.States[&b], 2);
  EXPECT_EQ(windows_.States[&c], 2);
  EXPECT_TRUE(windows_.ByAll.empty());
}

TEST_F(ViewWindowCommandsTest, ActivatingADocumentByNumberNeedsThatManyDocuments) {
  TDoc& a = Open();
  Open();
  TDoc& c = Open();
  Run(90109);
  EXPECT_TRUE(windows_.Activated.empty());
  Run(90107);
  EXPECT_EQ(windows_.Activated, std::vector<TDoc*>{&c});
  windows_.Activated.clear();
  Run(90105);
  EXPECT_EQ(windows_.Activated, std::vector<TDoc*>{&a});
}

TEST_F(ViewWindowCommandsTest, SideBySidePairsTwoDocumentsTilesAndRestoresThem) {
  TDoc& a = Open();
  TDoc& b = Open();
  Shell.Active = &a;
  Options().Internal.SideBySide_Orientation = false;
  windows_.States = {{&a, 2}, {&b, 0}};
  windows_.Rects = {{&a, TRect{1, 1, 50, 50}}, {&b, TRect{2, 2, 60, 60}}};
  Run(90400);
  ASSERT_TRUE(dispatcher_.SideBySideOn());
  EXPECT_TRUE(services_.Asked.empty());
  EXPECT_EQ(dispatcher_.SideBySideFirst, &a);
  EXPECT_EQ(dispatcher_.SideBySideSecond, &b);
  // Area 804 x 604 less 4 each way: one above the other.
  EXPECT_EQ(windows_.Rects[&a], (TRect{0, 0, 800, 300}));
  EXPECT_EQ(windows_.Rects[&b], (TRect{0, 300, 800, 600}));
  // Vertical tiling at once.
  Run(90403);
  EXPECT_EQ(windows_.Rects[&a], (TRect{0, 0, 400, 600}));
  EXPECT_EQ(windows_.Rects[&b], (TRect{400, 0, 800, 600}));
  // Starting again keeps what the first start saved.
  dispatcher_.SetSideBySide(&a, &b);
  // The first window was maximised: both end maximised.
  Run(90407);
  EXPECT_FALSE(dispatcher_.SideBySideOn());
  EXPECT_EQ(windows_.States[&a], 2);
  EXPECT_EQ(windows_.States[&b], 2);
  EXPECT_EQ(windows_.Rects[&a], (TRect{1, 1, 50, 50}));
  EXPECT_EQ(windows_.Rects[&b], (TRect{2, 2, 60, 60}));
  EXPECT_EQ(dispatcher_.SideBySideFirst, nullptr);
}

TEST_F(ViewWindowCommandsTest, SideBySideActivatesItsWindowsWithSoundsSuspended) {
  class TSounds : public IEventSounds {
   public:
    void Play(int32_t) override {}
    void SuspendSounds() override { ++Depth; }
    void ResumeSounds() override { --Depth; }
    int32_t Depth = 0;
  } sounds;
  IEventSounds* previous = SetEventSounds(&sounds);
  std::vector<int32_t> depths;
  windows_.OnActivate = [&] { depths.push_back(sounds.Depth); };
  TDoc& a = Open();
  Open();
  Shell.Active = &a;
  Run(90400);
  Run(90407);
  windows_.OnActivate = nullptr;
  SetEventSounds(previous);
  ASSERT_FALSE(depths.empty());
  for (int32_t depth : depths) EXPECT_EQ(depth, 1);
  EXPECT_EQ(sounds.Depth, 0);
}

TEST_F(ViewWindowCommandsTest, SideBySideWithMoreDocumentsAsksForThePartner) {
  TDoc& a = Open();
  Open();
  TDoc& c = Open();
  Shell.Active = &a;
  Run(90400);
  EXPECT_EQ(services_.Asked, std::vector<std::string>{"View Side by Side With ..."});
  EXPECT_FALSE(dispatcher_.SideBySideOn());
  services_.Choice = &c;
  Run(90400);
  EXPECT_EQ(dispatcher_.SideBySideSecond, &c);
}

TEST_F(ViewWindowCommandsTest, ClosingOneOfThePairRestoresTheOther) {
  TDoc& a = Open();
  auto* b = new TDoc(true);
  dispatcher_.Documents.push_back(b);
  Shell.Docs.push_back(b);
  Shell.Active = &a;
  windows_.States = {{&a, 0}, {b, 0}};
  windows_.Rects = {{&a, TRect{5, 5, 100, 100}}, {b, TRect{7, 7, 90, 90}}};
  dispatcher_.SetSideBySide(&a, b);
  dispatcher_.CanCloseDocument = [](TDoc&) { return true; };
  Shell.Docs.pop_back();
  dispatcher_.CloseDocument(b, true);
  EXPECT_FALSE(dispatcher_.SideBySideOn());
  EXPECT_EQ(windows_.Rects[&a], (TRect{5, 5, 100, 100}));
}

TEST_F(ViewWindowCommandsTest, ThePaintedDocumentsViewDecidesPaletteAndViewFlags) {
  TDoc& doc = Open();
  std::vector<TViewFlags> applied;
  TOptionsProgram& program = OptionsHolder().Program();
  auto savedApply = program.ApplyViewState;
  program.ApplyViewState = [&applied](const TViewFlags& flags) { applied.push_back(flags); };
  OptionsHolder().Data().NormalViewFlags.Ruler = true;
  OptionsHolder().Data().Preview.Flags.Ruler = false;
  for (uint8_t preview : {0, 1}) {
    doc.PrintPreview = preview;
    dispatcher_.ApplyDocColorScheme(&doc);
    EXPECT_EQ(&ColorManager().ActivePalette(),
              preview ? &ColorManager().DefaultPalette() : &ColorManager().SchemePalette());
    dispatcher_.ApplyDocViewFlags(&doc);
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back().Ruler, !preview);
  }
  dispatcher_.ApplyDocColorScheme(nullptr);
  dispatcher_.ApplyDocViewFlags(nullptr);
  EXPECT_EQ(applied.size(), 2u);
  ColorManager().UseSchemePalette();
  program.ApplyViewState = savedApply;
}

}  // namespace
}  // namespace qv::test
