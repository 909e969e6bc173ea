// The main window's timers and system messages, the status bar's geometry, texts and
// progress, and background spellchecking with language detection, on a fake clock.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/editing/EditServices.h"
#include "document/content/FieldUpdate.h"
#include "document/model/ColorManager.h"
#include "document/model/DocServices.h"
#include "document/model/Proofing.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/SaveCommands.h"
#include "foundation/DateTime.h"
#include "foundation/FileUtils.h"
#include "foundation/OptionsHolder.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumUtils.h"
#include "platform/files/FileShare.h"
#include "shell/BackgroundSpell.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/StatusBar.h"
#include "shell/StringListPopup.h"

namespace qv::test {
namespace {

// The fake clock, in milliseconds. It is not set back between tests, so the tests work with
// differences and not absolute ticks. Idle() moves it, and so does each layout step.
uint32_t gTimersTick = 100000;
uint32_t TimersTick() { return gTimersTick; }

// Pages made one at a time up to a total; each PaginatePages call is recorded.
class TTimerPagingLayout : public IDocLayout {
 public:
  void ResetLayout(TDoc&) override {}
  void MoveCaretTo(TDoc&, const TDocPos&) override { ++CaretMoves; }
  // The next PaginatePages call sets the count again from its own range, so clearing Pages here is
  // enough to model a fresh start.
  void DropLinesAndPages(TDoc&) override {
    Pages = 0;
    ++Drops;
  }
  void ArrangePages(TDoc&) override {}
  void PaginateToEnd(TDoc&) override {}
  void LocateCaret(TDoc&) override {}
  int32_t NearestPage(TDoc&) override { return -1; }
  int32_t FirstVisiblePage(TDoc&) override { return -1; }
  TPoint PagePosition(TDoc&, int32_t) override { return {}; }
  bool CaretPageLeft(TDoc&, int32_t&, int32_t&) override { return false; }
  void FitSectionColumns(TDoc&) override {}
  int32_t LaidOutPageCount(TDoc&) override { return Pages; }
  int32_t SectionIndexOfPage(TDoc&, int32_t) override { return 0; }
  void WidenSectionPageRanges(TDoc&, TSection*) override {}
  // Makes pages through last, capped at Total, and reports completion through dfPaginated. With
  // Total 3 and the range 0 to 4, Pages becomes 3 and the flag is set. The clock moves by
  // MsPerCall, so a time budget measured around this call gives the same result on every run.
  void PaginatePages(TDoc& doc, int32_t first, int32_t last) override {
    Calls.push_back({first, last});
    Pages = std::min(Total, last + 1);
    doc.SetFlag(dfPaginated, Pages >= Total);
    gTimersTick += MsPerCall;
  }
  int32_t Pages = 0;
  int32_t Total = 0;
  // The cost of one step on the fake clock; tests raise it to see how many steps fit into a slice.
  uint32_t MsPerCall = 1;
  int32_t Drops = 0;
  int32_t CaretMoves = 0;
  std::vector<std::pair<int32_t, int32_t>> Calls;
};

// Fixed spelling marks per paragraph and rejected words per paragraph and checker.
class TFixedSpelling : public ISpellHooks {
 public:
  TDocRange FindMisspelling(TDoc&, int32_t&) override { return {}; }
  void CheckRange(TDoc&, const TDocRange&) override {}
  bool LexiconCase(const std::u16string&, int32_t, std::u16string&) override { return false; }
  bool IsParagraphChecked(TDoc&, int32_t par) override { return Checked.count(par) != 0; }
  // The count() test comes before operator[], which would otherwise insert an empty entry for each
  // paragraph asked about.
  void ParagraphMarks(TDoc&, int32_t par, bool& misspelt, bool& noLanguage) override {
    misspelt = Misspellings.count(par) && Misspellings[par] > 0;
    noLanguage = NoLanguage.count(par) != 0;
  }
  int32_t MisspellingCount(TDoc&, int32_t par) override { return Misspellings.count(par) ? Misspellings[par] : 0; }
  // Finishes the whole paragraph in one call: the offset jumps to its end and the paragraph joins
  // Checked, so IsParagraphChecked skips it from then on. The caller must have set dfSpellSlice
  // before calling.
  bool CheckParagraphSlice(TDoc& doc, int32_t par, int32_t& offset) override {
    EXPECT_TRUE(doc.Flag(dfSpellSlice));
    ++Slices;
    Checked.insert(par);
    offset = doc.ParLength(par);
    return true;
  }
  // Moves on by at most count characters and gives the rejects only on the call that reaches the
  // end, so adding up the results counts a paragraph once. With 45 characters, steps of 20 and 3
  // rejects, the calls return 0, 0 and 3. A language without an entry in Rejects gives 0.
  int32_t DetectSlice(TDoc& doc, int32_t par, int32_t language, int32_t& offset, int32_t count) override {
    offset = std::min(offset + count, doc.ParLength(par));
    return offset >= doc.ParLength(par) ? Rejects[language] : 0;
  }
  void LoadSpellchecker(int32_t language) override { Loaded.push_back(language); }
  // Keyed by paragraph number alone, not by document, so a test that opens a second document has
  // to clear it.
  std::set<int32_t> Checked;
  std::map<int32_t, int32_t> Misspellings;
  std::set<int32_t> NoLanguage;
  std::map<int32_t, int32_t> Rejects;  // per paragraph, by checker language
  std::vector<int32_t> Loaded;
  int32_t Slices = 0;
};

// Installed checkers are whatever the test lists: the detection tests use two languages to let
// detection run and one to keep it from starting.
class TCheckerList : public TNoProofing {
 public:
  std::vector<int32_t> InstalledSpellcheckerLanguages() override { return Languages; }
  std::vector<int32_t> Languages;
};

class TSpellingOn : public IEditOptions {
 public:
  bool GroupUndo() const override { return true; }
  bool UndoAfterSave() const override { return true; }
  bool SpellAsYouType() const override { return true; }
};

// Puts the fake clock and the recording layout in place of the real ones. Tests then send timer
// messages by hand and move time themselves, so nothing depends on real waiting.
class MainFormTimersTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // The clock is replaced before StartTickTimer, so that a tick taken there comes from the same
    // clock the tests advance.
    SetTickSource(&TimersTick);
    previousLayout_ = SetDocLayout(&Layout);
    StartTickTimer();
  }
  void TearDown() override {
    SetDocLayout(previousLayout_);
    // Restored for every test, also after a test that put counting functions here or left early
    // through a failed ASSERT.
    TimedPasses() = TTimedPasses{&RunBackupPass, &RunSafeCopyPass};
    SetTickSource(nullptr);
    MainWindowFixture::TearDown();
  }
  // Dispatches straight to the window, so the timer's work is done when this returns. The tests
  // use id 1 for pagination, 9 for spellchecking and 100 for the timed passes.
  void Timer(uintptr_t id) {
    TMessageRecord message{win::WM_TIMER, id, 0, 0};
    Main().Dispatch(message);
  }
  // Moves time without any user input, which the window sees as the user pausing.
  void Idle(uint32_t ms) { gTimersTick += ms; }
  TTimerPagingLayout Layout;

 private:
  IDocLayout* previousLayout_ = nullptr;
};

TEST_F(MainFormTimersTest, BackgroundPaginationWaitsForIdlenessAndStopsAtAThousandPages) {
  TDoc& doc = OpenDoc();
  Main();
  Layout.Total = 1200;
  Timer(1);
  EXPECT_TRUE(Layout.Calls.empty());  // not idle for 300 ms yet
  Idle(300);
  Timer(1);
  ASSERT_FALSE(Layout.Calls.empty());
  EXPECT_EQ(Layout.Calls.front(), (std::pair<int32_t, int32_t>{0, 4}));  // five pages a step
  // 1 ms per step: a tick stops while the next step still ends inside its 50 ms.
  EXPECT_EQ(Layout.Calls.size(), 48u);
  // A mouse drag or a spell slice holds pagination.
  doc.SetFlag(dfSpellSlice, true);
  Timer(1);
  EXPECT_EQ(Layout.Calls.size(), 48u);
  doc.SetFlag(dfSpellSlice, false);
  // The 760 pages left up to the limit need four more ticks of 240 pages at most, so ten ticks
  // leave room to spare and would show an overrun.
  for (int i = 0; i < 10; ++i) Timer(1);
  EXPECT_EQ(Layout.Pages, 1000);
  EXPECT_TRUE(Main().PaginationCut(doc));
  // Total is 1200, so dfPaginated is still false at 1000 pages. Only the cut keeps the next tick
  // from laying out more, which the unchanged call count proves.
  const size_t calls = Layout.Calls.size();
  Timer(1);
  EXPECT_EQ(Layout.Calls.size(), calls);
  Options().View.SBarPanels3 = 1;
  Main().SetBounds(0, 0, 800, 400);
  Main().UpdateStatusBarContent();
  EXPECT_NE(Main().StatusPanels()->PanelText(spPagePosition).find("/1000+ "), std::string::npos);
  // A full repagination drops the pages and the mark.
  Main().RequestFullRepagination(doc);
  Timer(1);
  EXPECT_EQ(Layout.Drops, 1);
  EXPECT_FALSE(Main().PaginationCut(doc));
}

// A slice never runs a step that would end past its 50 ms, whatever a step costs, and still
// fills its budget; a first step longer than the budget runs alone.
TEST_F(MainFormTimersTest, PaginationSliceStaysInsideFiftyMilliseconds) {
  struct TCase {
    uint32_t MsPerStep;
    size_t Steps;
  };
  // The totals stay at 48 ms or below wherever more than one step runs: 1 ms gives 48 steps, 3 ms
  // gives 16, and 7 ms gives 6, because a seventh step would end at 49 ms. At 30 ms a second step
  // would end at 60, so one runs.
  const TCase cases[] = {{1, 48}, {3, 16}, {7, 6}, {20, 2}, {24, 2}, {30, 1}, {60, 1}};
  TDoc& doc = OpenDoc();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.MsPerStep);
    Layout.Pages = 0;
    Layout.Total = 1200;
    Layout.MsPerCall = c.MsPerStep;
    Layout.Calls.clear();
    doc.SetFlag(dfPaginated, false);
    const uint32_t start = gTimersTick;
    // Called directly and not through the timer, so the 300 ms idle wait plays no part and only
    // the budget decides.
    BackgroundPaginationSlice(doc, Layout);
    EXPECT_EQ(Layout.Calls.size(), c.Steps);
    // The 60 ms case may pass the budget, since its first step has to run for pagination to move
    // on at all.
    EXPECT_LE(gTimersTick - start, std::max<uint32_t>(50, c.MsPerStep));
  }
}

TEST_F(MainFormTimersTest, PageFieldsRefreshOnceTheUserPausesFiveSeconds) {
  TDoc& doc = OpenDoc();
  Main();
  // Three pages fit into the first step of five, so a single tick finishes pagination and sets
  // dfPaginated.
  Layout.Total = 3;
  doc.ViewMode = vmPrintLayout;
  Idle(300);
  Timer(1);
  ASSERT_TRUE(doc.Flag(dfPaginated));
  doc.SetFlag(kFlagPageFieldsRefreshNeeded, true);
  // The pauses add up: 300 ms, 1 ms for the layout step and 4000 ms make 4301, still under five
  // seconds. The next 1000 ms bring it to 5301.
  Idle(4000);
  Timer(1);
  EXPECT_TRUE(doc.Flag(kFlagPageFieldsRefreshNeeded));
  Idle(1000);
  Timer(1);
  EXPECT_FALSE(doc.Flag(kFlagPageFieldsRefreshNeeded));
}

// The open documents and the user's last activity as the save commands see them.
class TPassDispatcher : public IDocDispatcher {
 public:
  TPassDispatcher() : scope_(this) {}
  std::vector<TDoc*> OpenDocuments() const override { return Open; }
  uint32_t LastUserActivityTick() const override { return Activity; }
  std::vector<TDoc*> Open;
  uint32_t Activity = 0;

 private:
  // Declared after Open and Activity, so it is built last and destroyed first, while the data that
  // the dispatcher's methods read still exists.
  TScopedDocDispatcher scope_;
};

size_t FilesIn(const std::string& folder) {
  TStringList list;
  FindFilesInto(folder, "*", list, false);
  return static_cast<size_t>(list.GetCount());
}

// Timer 100 through the real passes: a backup only with "CreateBackup" on, a safe copy once
// "AutoSave" minutes passed (never with 0).
TEST_F(MainFormTimersTest, TimerHundredRunsTheBackupAndSafeCopyPassesByTheOptions) {
  TTestDir dir;
  const char* tmp = std::getenv("TMPDIR");
  // Copied into a string because setenv may invalidate the pointer from getenv. The optional keeps
  // an unset variable apart from an empty one, so the end of the test can unset it again.
  const std::optional<std::string> savedTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
  setenv("TMPDIR", dir.Path("").c_str(), 1);
  const std::string savedBackups = OptionsHolder().Data().BackupFolder;
  const std::string backups = dir.Path("backup") + "/";
  OptionsHolder().Data().BackupFolder = backups;
  TLoadSaveOptions& o = Options().LoadSave;
  o.CreateBackup = false;
  o.Backup_MinDiff = 0;
  o.Backup_SepFolders = false;
  o.Backup_MaxFiles = 5;
  o.Backup_MaxAmount = 100;
  o.AutoSave = 0;
  TDoc& doc = OpenDoc({"new text"});
  doc.FileName = dir.Path("Letter.rtf");
  // The unnamed stream is destroyed at the end of this statement, so the file is written and
  // closed before a pass reads it.
  std::ofstream(doc.FileName) << "old text";
  doc.SetModified(true);
  doc.SetFlag(dfChangedSinceSafeCopy, true);
  // A value other than the default makes the later check of BackupUndoIndex meaningful: the backup
  // pass must copy this index into it.
  doc.UndoIndex = 2;
  doc.LastBackupTime = CurrentDateTime() - 1.0;
  TPassDispatcher docs;
  docs.Open = {&doc};
  // The safe copy clock outlives a test, so it is reset here and again at the end.
  ResetSafeCopyTimer();
  Main();
  Timer(100);
  EXPECT_EQ(FilesIn(backups), 0u);
  o.CreateBackup = true;
  Timer(100);
  EXPECT_EQ(FilesIn(backups), 1u);
  EXPECT_EQ(doc.BackupUndoIndex, 2);
  // No safe copy with "AutoSave" 0, however long.
  Idle(600000);
  Timer(100);
  EXPECT_TRUE(doc.CopyFileName.empty());
  o.AutoSave = 1;
  Timer(100);  // the first pass starts the clock
  // One minute is 60000 ms: at 59000 there must be no copy yet, and the 1000 ms added below reach
  // the limit exactly.
  Idle(59000);
  // Moves the last activity to the 59 second mark, so the user was active between the two safe
  // copies' clock readings and has paused for 1000 ms when the copy is due.
  docs.Activity = CurrentTickCount();
  Timer(100);
  EXPECT_TRUE(doc.CopyFileName.empty());
  Idle(1000);
  Timer(100);
  EXPECT_FALSE(doc.CopyFileName.empty());
  // The safe copy leaves its file open in the document. The handle is closed before the file is
  // removed, and both fields are cleared so that later code doesn't act on a closed handle or a
  // missing file.
  if (doc.CopyFileHandle >= 0) CloseFileShared(doc.CopyFileHandle);
  doc.CopyFileHandle = -1;
  ::unlink(doc.CopyFileName.c_str());
  doc.CopyFileName.clear();
  ResetSafeCopyTimer();
  OptionsHolder().Data().BackupFolder = savedBackups;
  if (savedTmp)
    setenv("TMPDIR", savedTmp->c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// At namespace scope because the passes are plain functions without arguments and can't carry a
// counter of their own.
int gBackups = 0, gSafeCopies = 0;
void CountBackup() { ++gBackups; }
void CountSafeCopy() { ++gSafeCopies; }

TEST_F(MainFormTimersTest, TimedPassesWaitForStartupAndLongOperations) {
  gBackups = gSafeCopies = 0;
  TimedPasses() = TTimedPasses{&CountBackup, &CountSafeCopy};
  Main();
  // Each condition is set alone and then lifted, so the final tick shows that nothing else was
  // holding the passes.
  SetStartupFlag(true);
  Timer(100);
  EXPECT_EQ(gBackups + gSafeCopies, 0);
  SetStartupFlag(false);
  M().AddFlags(cmfCancellable);
  Timer(100);
  EXPECT_EQ(gBackups + gSafeCopies, 0);
  M().RemoveFlags(cmfCancellable);
  Timer(100);
  EXPECT_EQ(gBackups, 1);
  EXPECT_EQ(gSafeCopies, 1);
}

// The spelling hooks' download offer, counted.
class TOfferCountingSpellHooks : public ISpellHooks {
 public:
  TDocRange FindMisspelling(TDoc&, int32_t&) override { return {}; }
  void CheckRange(TDoc&, const TDocRange&) override {}
  bool LexiconCase(const std::u16string&, int32_t, std::u16string&) override { return false; }
  // Declines the offer, and the count shows how often it was made.
  bool OfferSpellcheckerDownload() override {
    ++Offers;
    return false;
  }
  int32_t Offers = 0;
};

TEST_F(MainFormTimersTest, DownloadOfferWaitsFiveSecondsAndForAnOpenStringListToGo) {
  TOfferCountingSpellHooks hooks;
  ISpellHooks* previous = SetSpellHooks(&hooks);
  Main();
  Timer(100);
  EXPECT_EQ(hooks.Offers, 0);
  // The wait is over before the list opens, so the open list alone must explain why the next tick
  // makes no offer.
  Idle(5000);
  auto* list = new TBrowseStrListForm({"Intro", "End"}, [](int32_t) {}, std::nullopt);
  EXPECT_TRUE(StringListPopupOpen());
  Timer(100);
  EXPECT_EQ(hooks.Offers, 0);
  // The popup counts as open for as long as the form object exists, so deleting it is what closes
  // it.
  delete list;
  EXPECT_FALSE(StringListPopupOpen());
  Timer(100);
  EXPECT_EQ(hooks.Offers, 1);
  // The hooks are a local object, so the earlier ones must be back before the test returns.
  SetSpellHooks(previous);
}

TEST_F(MainFormTimersTest, EscapeDuringALongOperationAsksToCancel) {
  Main();
  M().AddFlags(cmfCancellable);
  TMessageRecord message{win::WM_HOTKEY, kEscapeHotKeyId, 0, 0};
  Main().Dispatch(message);
  EXPECT_TRUE(M().HasFlag(cmfCancelRequested));
  // Both flags are cleared so that neither the operation nor the request to cancel it reaches a
  // later test.
  M().RemoveFlags(cmfCancellable | cmfCancelRequested);
}

TEST(DroppedFilesTest, NamesComeFromWellFormedDataOnly) {
  // Builds the data of a file drop as the Windows DROPFILES layout has it: a 20 byte header whose
  // first field is the offset of the names and whose field at byte 16 tells wide from narrow
  // characters. Wide names get a zero high byte, which is right for ASCII only.
  auto drop = [](bool wide, const std::string& names) {
    std::vector<uint8_t> bytes(20, 0);
    bytes[0] = 20;
    bytes[16] = wide ? 1 : 0;
    for (char c : names) {
      bytes.push_back(static_cast<uint8_t>(c));
      if (wide) bytes.push_back(0);
    }
    return bytes;
  };
  // The explicit length keeps the embedded NULs, at the first of which a plain C string would end.
  // One NUL closes each name and a further one closes the list.
  EXPECT_EQ(DroppedFileNames(drop(false, std::string("/a.rtf\0/b.txt\0\0", 16))),
            (std::vector<std::string>{"/a.rtf", "/b.txt"}));
  EXPECT_EQ(DroppedFileNames(drop(true, std::string("/c\0\0", 4))), (std::vector<std::string>{"/c"}));
  // No closing NUL, an offset past the end, a short header: nothing.
  EXPECT_TRUE(DroppedFileNames(drop(false, "/a.rtf")).empty());
  std::vector<uint8_t> bad = drop(false, std::string("/a\0\0", 4));
  // The buffer has 24 bytes, the header and four characters, so an offset of 200 points past its
  // end.
  bad[0] = 200;
  EXPECT_TRUE(DroppedFileNames(bad).empty());
  EXPECT_TRUE(DroppedFileNames(std::vector<uint8_t>(5, 0)).empty());
}

// ---- Status bar ----

TEST_F(MainFormTimersTest, NarrowBarHidesFromPanelThirteenDownAndKeepsTheRightGroup) {
  OpenDoc();
  // Each panel has one bit, numbered by its index; this mask shows panels 0 to 18.
  Options().View.SBarPanels3 = 0x7FFFF;
  TStatusBar& bar = *Main().StatusPanels();
  bar.SetBounds(0, 0, 2000, 22);
  bar.ComputeHiddenPanels();
  EXPECT_EQ(bar.HiddenPanels(), 0u);
  int32_t all = 0;
  // The width needed is the sum of the panel widths plus one pixel for each of panels 0 to 14.
  for (int32_t i = 0; i < kStatusPanelCount; ++i) all += bar.PanelWidth(i) + (i <= 14 ? 1 : 0);
  // One pixel too few hides panel 13 first, not the panel at either end.
  bar.SetWidth(all - 1);
  bar.ComputeHiddenPanels();
  EXPECT_EQ(bar.HiddenPanels(), 1u << 13);
  // Without panel 13 and its extra pixel, the rest needs all - width - 1. One pixel less than that
  // makes panel 12 go too.
  bar.SetWidth(all - bar.PanelWidth(13) - 2);
  bar.ComputeHiddenPanels();
  EXPECT_EQ(bar.HiddenPanels(), (1u << 13) | (1u << 12));
  bar.SetWidth(10);
  bar.ComputeHiddenPanels();
  // Bits 0 to 13: everything left of the right group is hidden.
  EXPECT_EQ(bar.HiddenPanels(), 0x3FFFu);
  // The right group is never hidden: too narrow a bar leaves it at its own width.
  int32_t rightGroup = 0;
  for (int32_t i = 14; i < kStatusPanelCount; ++i) rightGroup += bar.PanelWidth(i);
  EXPECT_EQ(bar.GetPanelRect(kStatusPanelCount - 1).Right, rightGroup);
  bar.SetWidth(1500);
  bar.ComputeHiddenPanels();
  // Once there is room, the right group sits against the bar's right edge.
  EXPECT_EQ(bar.GetPanelRect(kStatusPanelCount - 1).Right, 1500);
  EXPECT_EQ(bar.PanelRectAt({bar.GetPanelRect(spZoom).Left + 1, 5}), spZoom);
}

TEST_F(MainFormTimersTest, ZoomAtXSnapsToTheMiddleAndSteps) {
  OpenDoc();
  Options().View.SBarPanels3 = 1 << spZoomSlider;
  TStatusBar& bar = *Main().StatusPanels();
  bar.SetBounds(0, 0, 400, 22);
  const TRect track = bar.GetZoomSliderRects(100).Track;
  // Makes sure that both halves of the track keep positions outside the five pixels that snap to
  // 100.
  ASSERT_GT(track.Width(), 20);
  const int32_t middle = track.Left + track.Width() / 2;
  // The middle of the track stands for 100 percent. The left half covers 10 to 100 in steps of 5
  // and the right half 100 to 500 in steps of 10, so a pixel is worth more on the right.
  for (int32_t d = -2; d <= 2; ++d) EXPECT_EQ(bar.ZoomAtX(middle + d), 100);
  // Starts before the track and, in the loop below, ends after it, so that positions off its ends
  // are held to the limits as well.
  for (int32_t x = track.Left - 5; x < middle - 2; ++x) {
    const int32_t zoom = bar.ZoomAtX(x);
    EXPECT_EQ(zoom % 5, 0);
    EXPECT_GE(zoom, 10);
    EXPECT_LE(zoom, 100);
  }
  for (int32_t x = middle + 3; x < track.Right + 5; ++x) {
    const int32_t zoom = bar.ZoomAtX(x);
    EXPECT_EQ(zoom % 10, 0);
    EXPECT_GE(zoom, 100);
    EXPECT_LE(zoom, 500);
  }
  EXPECT_EQ(bar.ZoomAtX(track.Left - 50), 10);
  EXPECT_EQ(bar.ZoomAtX(track.Right + 50), 500);
}

TEST(StatusBarTextsTest, ProgressCellsAndWritingData) {
  // The bar has 20 cells, so with a maximum of 140 a cell stands for 7. Positions over the maximum
  // fill the bar, and a maximum of 0 gives no cells instead of a division by zero.
  EXPECT_EQ(ProgressCellCount(7, 0, 140), 1);
  EXPECT_EQ(ProgressCellCount(140, 0, 140), 20);
  EXPECT_EQ(ProgressCellCount(500, 0, 140), 20);
  EXPECT_EQ(ProgressCellCount(3, 0, 0), 0);
  // Part seconds are cut off and not rounded: 7999 ms shows as 07.
  EXPECT_EQ(WritingTimeText(3600000.0 * 2 + 60000 * 5 + 7999), "02:05:07");
  EXPECT_EQ(WritingSpeedText(100, 14999), "");
  // A speed appears from 15 seconds on: 100 characters in 15000 ms are 100 * 60000 / 15000 = 400 a
  // minute. One millisecond less, or no characters at all, gives an empty text.
  EXPECT_EQ(WritingSpeedText(100, 15000), "400 chars/min");
  EXPECT_EQ(WritingSpeedText(0, 60000), "");
}

TEST_F(MainFormTimersTest, ProgressClampsAndNestedMessagesComeBack) {
  TStatusBar& bar = *Main().StatusPanels();
  // Hidden, the bar takes no progress.
  Main().BeginProgress(10, "hidden");
  EXPECT_FALSE(Main().ShowingProgress());
  bar.SetVisible(true);
  Main().BeginProgress(140, "Working");
  EXPECT_TRUE(Main().ShowingProgress());
  EXPECT_EQ(bar.MessageMode(), 1);
  Main().SetProgress(7);
  EXPECT_EQ(bar.ProgressCells(), 1);
  Main().SetProgress(1000);
  EXPECT_EQ(bar.ProgressPosition(), 140);
  EXPECT_EQ(bar.ProgressCells(), 20);
  // Saves "Working". The second push saves "inner", so the two pops bring the texts back in
  // reverse order.
  Main().PushStatusMessage();
  Main().ShowStatusMessage("inner");
  Main().PushStatusMessage();
  Main().PopStatusMessage();
  EXPECT_EQ(bar.MessageText(), "inner");
  Main().PopStatusMessage();
  EXPECT_EQ(bar.MessageText(), "Working");
  Main().EndProgress(true);
  EXPECT_EQ(bar.MessageMode(), 0);
  EXPECT_FALSE(Main().ShowingProgress());
}

// ---- Background spellchecking ----

class BackgroundSpellTest : public MainFormTimersTest {
 protected:
  void SetUp() override {
    MainFormTimersTest::SetUp();
    // The replacements are members of the fixture, so TearDown has to put the earlier objects back
    // before the fixture is destroyed.
    previousHooks_ = SetSpellHooks(&Spelling);
    previousProofing_ = SetProofing(&Checkers);
    previousOptions_ = SetEditOptions(&spellingOn_);
  }
  void TearDown() override {
    SetSpellHooks(previousHooks_);
    SetProofing(previousProofing_);
    SetEditOptions(previousOptions_);
    MainFormTimersTest::TearDown();
  }
  // Ticks come without time passing between them, so whatever waits for a pause needs an Idle()
  // call first.
  void RunTicks(int n) {
    for (int i = 0; i < n; ++i) Timer(9);
  }
  TFixedSpelling Spelling;
  TCheckerList Checkers;

 private:
  TSpellingOn spellingOn_;
  ISpellHooks* previousHooks_ = nullptr;
  IProofing* previousProofing_ = nullptr;
  IEditOptions* previousOptions_ = nullptr;
};

TEST_F(BackgroundSpellTest, PassEndsInTheStateOfItsMarks) {
  struct TCase {
    std::map<int32_t, int32_t> Misspellings;
    std::set<int32_t> NoLanguage;
    uint8_t State;
  };
  // The pass ends in 2 without marks, in 3 when a paragraph only lacks a language, and in 4 with a
  // misspelling, which wins over a missing language.
  for (const TCase& c : {TCase{{}, {}, 2}, TCase{{}, {1}, 3}, TCase{{{0, 1}}, {1}, 4}}) {
    TDoc& doc = OpenDoc({"one two", "three"});
    Spelling.Misspellings = c.Misspellings;
    Spelling.NoLanguage = c.NoLanguage;
    // Both paragraphs were marked as checked by the case before, and the numbers are the same in
    // the new document.
    Spelling.Checked.clear();
    // State 5 is a pass under way; the restart fields make it begin at the first paragraph.
    doc.SpellCheckState = 5;
    doc.SpellRestartPar = 0;
    doc.SpellRestartPos = 0;
    doc.SpellProgress = {0, 0};
    RunTicks(10);
    EXPECT_EQ(doc.SpellCheckState, c.State);
  }
}

TEST_F(BackgroundSpellTest, CheckedParagraphsAreSkippedAtOnce) {
  std::vector<std::string> texts(3000, "word");
  TDoc& doc = OpenDoc(texts);
  for (int32_t p = 0; p < 3000; ++p) Spelling.Checked.insert(p);
  Spelling.Checked.erase(1500);
  doc.SpellCheckState = 5;
  Timer(9);
  // One tick passes over at most 1025 checked paragraphs, 0 to 1024. The second could reach 2050
  // but stops at 1500, the only unchecked one, and leaves its check to the third tick.
  EXPECT_EQ(doc.SpellRestartPar, 1025);
  Timer(9);
  EXPECT_EQ(doc.SpellRestartPar, 1500);
  EXPECT_EQ(Spelling.Slices, 0);
  Timer(9);
  EXPECT_EQ(Spelling.Slices, 1);
}

TEST_F(BackgroundSpellTest, WrongLanguageIsOfferedOnceAndRelabelKeepsUnproofedText) {
  TMessageRecorder boxes;
  boxes.AnswerAlways(mrYes);
  std::vector<std::string> texts(40, "some words here that are long enough to count");
  TDoc& doc = OpenDoc(texts);
  Checkers.Languages = {0x0409, 0x0407};
  for (int32_t p = 0; p < 40; ++p) Spelling.Misspellings[p] = 3;  // 120 marked
  // The first checker rejects three words in each paragraph and the second none, so the second is
  // the better match and becomes the default language once the box is answered with yes.
  Spelling.Rejects = {{0x0409, 3}, {0x0407, 0}};
  doc.SpellCheckState = 5;
  // One slice checks a whole paragraph, so 45 ticks cover the 40 paragraphs with a few to spare.
  RunTicks(45);
  EXPECT_EQ(doc.SpellCheckState, 4);
  EXPECT_TRUE(LanguageDetectionOf(doc).Running);
  Idle(5000);
  RunTicks(3);  // one checker loaded per tick, then the pass starts
  EXPECT_EQ(Spelling.Loaded, (std::vector<int32_t>{0x0409, 0x0407}));
  RunTicks(200);
  Idle(5000);
  RunTicks(1);
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_TRUE(LanguageDetectionOf(doc).Asked);
  EXPECT_EQ(doc.DefaultLanguage, 0x0407);
  // Asked once per document.
  doc.SpellCheckState = 5;
  doc.SpellRestartPar = 0;
  RunTicks(45);
  Idle(5000);
  RunTicks(300);
  EXPECT_EQ(boxes.Calls.size(), 1u);
}

TEST_F(BackgroundSpellTest, NoDetectionWithOneCheckerAndMisspellings) {
  std::vector<std::string> texts(20, "text");
  TDoc& doc = OpenDoc(texts);
  Checkers.Languages = {0x0409};
  // Forty marks, more than the twenty that let detection run in the test of paragraph counts, so
  // the lack of a second checker is what prevents it here.
  for (int32_t p = 0; p < 20; ++p) Spelling.Misspellings[p] = 2;
  doc.SpellCheckState = 5;
  RunTicks(25);
  EXPECT_EQ(doc.SpellCheckState, 4);
  EXPECT_FALSE(LanguageDetectionOf(doc).Running);
}

TEST_F(BackgroundSpellTest, NoDetectionForDocumentsOfManyParagraphs) {
  Checkers.Languages = {0x0409, 0x0407};
  // The number of paragraphs a new document has beyond the texts passed in; taking it off below
  // makes ParCount() hit the limit values exactly.
  const int32_t extra = OpenDoc({"x"}).ParCount() - 1;
  for (int32_t count : {32767, 32768}) {
    TDoc& doc = OpenDoc(std::vector<std::string>(static_cast<size_t>(count - extra), "x"));
    ASSERT_EQ(doc.ParCount(), count);
    Spelling.Checked.clear();
    Spelling.Misspellings.clear();
    // All paragraphs count as checked, so ticks skip 1025 at a time: 32768 paragraphs need 32
    // ticks, within the 40 run here.
    for (int32_t p = 0; p < count; ++p) Spelling.Checked.insert(p);
    for (int32_t p = 0; p < 20; ++p) Spelling.Misspellings[p] = 1;
    doc.SpellCheckState = 5;
    RunTicks(40);
    EXPECT_EQ(doc.SpellCheckState, 4);
    EXPECT_EQ(LanguageDetectionOf(doc).Running, count < kDetectionMaxParagraphs) << count;
  }
}

// ---- The idle pass ----

class TIdleParts : public IMainWindowParts {
 public:
  bool CustomizingToolbars() const override { return Customizing; }
  bool ClipLibraryHasNodes() override { return Nodes; }
  void RefreshClipLibraryPreview() override { ++Previews; }
  void CustomizeToolbarsIdle() override { ++CustomizeIdles; }
  // Reports a change once and clears it, so a second idle pass doesn't see the same change again.
  bool ControlBoardListSelectionChanged() override { return std::exchange(SelectionChanged, false); }
  bool Customizing = false;
  bool Nodes = false;
  bool SelectionChanged = false;
  int32_t Previews = 0, CustomizeIdles = 0;
};

class TOverusedRecorder : public TNoProofing {
 public:
  bool OverusedWordsReady(int32_t language) override { return Ready.count(language) != 0; }
  // Marks the language as ready at once, so a second entry in Prepared would mean that the caller
  // didn't ask OverusedWordsReady first.
  void PrepareOverusedWords(int32_t language) override {
    Prepared.push_back(language);
    Ready.insert(language);
  }
  std::set<int32_t> Ready;
  std::vector<int32_t> Prepared;
};

TEST_F(MainFormTimersTest, IdleStepsReachTheirParts) {
  TIdleParts parts;
  IMainWindowParts* previousParts = SetMainWindowParts(&parts);
  TOverusedRecorder overused;
  IProofing* previousProofing = SetProofing(&overused);
  TDoc& doc = OpenDoc();
  Main();
  Options().Edit.PowerType = true;
  // The clip library's preview waits for the folder tree; the dialog's idle step runs while
  // the toolbars are customised; a changed list selection asks for a refresh.
  Main().ClipLibraryRefreshPending = true;
  parts.Customizing = true;
  parts.SelectionChanged = true;
  Main().IdleHandler();
  EXPECT_EQ(parts.Previews, 0);
  EXPECT_TRUE(Main().ClipLibraryRefreshPending);
  EXPECT_EQ(parts.CustomizeIdles, 1);
  EXPECT_TRUE(Main().UIRequested());
  parts.Nodes = true;
  parts.Customizing = false;
  Main().IdleHandler();
  EXPECT_EQ(parts.Previews, 1);
  EXPECT_FALSE(Main().ClipLibraryRefreshPending);
  EXPECT_EQ(parts.CustomizeIdles, 1);
  // The English overused-words data is made once the user paused five seconds, once.
  EXPECT_TRUE(overused.Prepared.empty());
  Idle(5000);
  Main().IdleHandler();
  Main().IdleHandler();
  EXPECT_EQ(overused.Prepared, (std::vector<int32_t>{9}));
  // A running fragment preview moves on one step every 500 ms.
  doc.PreviewState = 3;
  // The step is timed from this tick: 400 ms later nothing moves, and at 600 ms the 500 ms have
  // passed.
  doc.PreviewTick = CurrentTickCount();
  Idle(400);
  Main().IdleHandler();
  EXPECT_EQ(doc.PreviewState, 3);
  Idle(200);
  Main().IdleHandler();
  EXPECT_EQ(doc.PreviewState, 4);
  doc.PreviewState = 0;
  // Both replacements are local objects, so the earlier ones go back before they are destroyed.
  SetProofing(previousProofing);
  SetMainWindowParts(previousParts);
}

TEST_F(MainFormTimersTest, StatisticsRunForTheShownCountPanelsWithoutATarget) {
  TViewFlags saved = OptionsHolder().Data().NormalViewFlags;
  OptionsHolder().Data().NormalViewFlags.StatusBar = true;
  TDoc& doc = OpenDoc({"one two", "three"});
  Main();
  ResetStatisticsClock();
  int32_t without = 0, with = 0, words = 0;
  Options().View.SBarPanels3 = 1 << spFileSize;
  Main().IdleHandler();
  // Passes when there are no totals or when they hold no words: the file size panel alone must not
  // start a count.
  EXPECT_FALSE(StatisticsTotals(doc, without, with, words) && words > 0);
  Options().View.SBarPanels3 = 1 << spWords;
  Idle(100);
  Main().IdleHandler();
  ASSERT_TRUE(StatisticsTotals(doc, without, with, words));
  EXPECT_EQ(words, 3);
  OptionsHolder().Data().NormalViewFlags = saved;
}

// A change of the system colours reaches the colour manager, whose scheme applies again.
TEST_F(MainFormTimersTest, SystemColourChangeReloadsThePalettes) {
  int32_t applied = 0;
  // The handler refers to a local counter, so it has to be replaced before the test returns.
  auto previous = SetColorSchemeAppliedHandler([&applied] { ++applied; });
  TMessageRecord message{win::WM_SYSCOLORCHANGE, 0, 0, 0};
  Main().Dispatch(message);
  EXPECT_EQ(applied, 1);
  SetColorSchemeAppliedHandler(previous);
}

// A print-to run minimises the window; the settings keep the state it had before.
TEST_F(MainFormTimersTest, PrintToRunKeepsTheEarlierWindowState) {
  Main().SetWindowState(wsMaximized);
  // Maximised is stored as 2, and minimising for the print run must leave that value alone
  // although the window state itself changes.
  EXPECT_EQ(Main().PlacementState(), 2);
  Main().MinimiseForPrintTo();
  EXPECT_EQ(Main().WindowState(), wsMinimized);
  EXPECT_EQ(Main().PlacementState(), 2);
}

}  // namespace
}  // namespace qv::test
