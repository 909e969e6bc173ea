// The paragraph, font, object and table command handlers over the editing workers, with
// scripted dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>

#include "CommandTestSupport.h"
#include "document/content/ListOperations.h"
#include "document/content/TableCells.h"
#include "document/content/TableEditing.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Editing.h"
#include "document/editing/Formatting.h"
#include "document/editing/SectionSteps.h"
#include "document/layout/DocLayout.h"
#include "document/model/DocFlags.h"
#include "document/model/DocPictures.h"
#include "document/model/Languages.h"
#include "document/model/Sections.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"
#include "foundation/MessageBoxes.h"
#include "foundation/OptionsHolder.h"
#include "shell/FormatCommands.h"
#include "shell/HotKeyManager.h"
#include "generated/CommandIds.h"
#include "platform/keyboard/VirtualKeys.h"
#include "shell/ObjectCommandsInternal.h"

namespace qv::test {
namespace {

// Runs formatting commands by number and compares the document, its undo history and the calls
// made to scripted collaborators with what is expected. A fixture installs the editing workers, a
// services object that answers dialogs from its public fields and a message view that records
// texts. A test sets those answers, places the caret or selection, executes the command and reads
// the results. Where the arguments matter more than the edit, a test replaces one worker with a
// recording one. The fixture puts workers, services and message view back; list dialogs,
// galleries, layouts and panels are put back by the test that sets them.
class TScriptedFormatServices : public IFormatCommandServices {
 public:
  bool ExecuteScaleFontDialog(int32_t& percent) override {
    percent = ScalePercent;
    return true;
  }
  // With the default 1 by 1 answer the dialog is accepted but asks for no split; the maximum is
  // kept so a test can check the limit the command offered.
  bool ExecuteSplitCellsDialog(TDoc& doc, int32_t& columns, int32_t& rows, int32_t maximum) override {
    (void)doc;
    SplitMaximum = maximum;
    columns = SplitColumns;
    rows = SplitRows;
    return true;
  }
  // The request is filled in even when the answer is Cancel, so a cancelled command that still
  // used or inserted the returned size would be noticed.
  bool ExecuteInsertTableDialog(TInsertTableRequest& request) override {
    ++InsertTableDialogs;
    InsertTableDoc = request.Doc;
    request.Columns = TableColumns;
    request.Rows = TableRows;
    request.Separator = TableSeparator;
    return InsertTableAnswer;
  }
  // Answers Cancel on each call and leaves the choice untouched. The counter is what matters: it
  // tells a test whether the command had to ask at all.
  bool ExecuteDeleteCellsDialog(bool& left) override {
    (void)left;
    ++DeleteCellsDialogs;
    return false;
  }
  bool ExecuteHorizontalLineDialog(TDocObjFormatParams& params, int32_t width) override {
    (void)width;
    params.Width = LineWidth;
    return true;
  }
  bool EditStyleList(TDoc& doc, TFormatStyleListInfo& info) override {
    // An empty std::function throws when called, so it is tested first; with no editor set the
    // dialog acts as cancelled.
    return StyleListEditor && StyleListEditor(doc, info);
  }
  void ExecuteApplyTemplateDialog(TDoc& doc) override { TemplateDialogs.push_back(&doc); }
  bool SectionsPanelCurrent() const override { return SectionsCurrent; }
  void ShowControlBoardPage(int32_t page) override { ShownPages.push_back(page); }
  void RememberPanelSection(TDoc& doc, TSection* section) override {
    (void)doc;
    RememberedSection = section;
  }
  void RememberPanelStyle(TDoc& doc, int32_t style) override {
    (void)doc;
    RememberedStyle = style;
  }
  void RememberSelectedTable(TDoc& doc, const TDocRange& range) override {
    (void)doc;
    RememberedTable = range;
  }
  // Edits the caller's rows in place, and just on OK. The header flag serves as a visible mark
  // that the edited rows reached the table.
  bool ExecuteTablePropertiesDialog(TDoc& doc, std::vector<TRowFormat>& rows) override {
    (void)doc;
    TablePropertiesRows = static_cast<int32_t>(rows.size());
    if (TablePropertiesAnswer)
      for (TRowFormat& row : rows) row.HeaderRow = 1;
    return TablePropertiesAnswer;
  }
  std::function<bool(TDoc&, TFormatStyleListInfo&)> StyleListEditor;
  std::vector<TDoc*> TemplateDialogs;
  bool SectionsCurrent = false;
  std::vector<int32_t> ShownPages;
  TSection* RememberedSection = nullptr;
  // Starts at -1 because 0 is a valid style index, so a style that was not remembered can be told
  // from the first one.
  int32_t RememberedStyle = -1;
  TDocRange RememberedTable{};
  int32_t TablePropertiesRows = 0;
  int32_t LineWidth = 0;
  int32_t ScalePercent = 100;
  int32_t SplitColumns = 1, SplitRows = 1, SplitMaximum = 0;
  int32_t TableColumns = 2, TableRows = 3, TableSeparator = 2;
  bool InsertTableAnswer = true, TablePropertiesAnswer = false;
  TDoc* InsertTableDoc = nullptr;
  int32_t InsertTableDialogs = 0, DeleteCellsDialogs = 0;
};

// Stands in for message boxes: the texts pile up in order, so a test can check both the wording
// and how many times the user was asked. Each message gets the same answer, No unless a test sets
// another.
class TRecordingMessageView : public IMessageBoxView {
 public:
  TMessageAnswer Show(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    TMessageAnswer answer;
    answer.Result = Answer;
    return answer;
  }
  std::vector<std::string> Texts;
  int32_t Answer = mrNo;
};

// Holds the setup shared by the command tests: known workers, scripted services and helpers that
// keep selection, caret and current formats in step.
class FormatCommandsTest : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    // SetActionWorker hands back the worker it replaces, so this pass both empties all 256 slots
    // and saves what was there. The counter is a size_t because a uint8_t could not reach 256 and
    // the loop would not end.
    for (size_t kind = 0; kind < savedWorkers_.size(); ++kind)
      savedWorkers_[kind] = SetActionWorker(static_cast<uint8_t>(kind), {});
    // Registration has to follow the emptying pass; the other way round, the new workers would be
    // saved as the old ones and then wiped.
    RegisterEditingWorkers();
    RegisterListWorkers();
    RegisterTableWorkers();
    RegisterTableCellWorkers();
    InstallFormatCommands();
    previousServices_ = SetFormatCommandServices(&Services);
    previousView_ = SetMessageBoxView(&Messages);
  }
  // Undoes the setup in roughly reverse order. The services and message view are members of the
  // fixture, so the global pointers to them must be replaced before the fixture is destroyed. The
  // section hook is cleared here so that a test that sets it cannot affect the next one.
  void TearDown() override {
    SetMessageBoxView(previousView_);
    SetFormatCommandServices(previousServices_);
    TestHookBeforeSectionDelete() = nullptr;
    UninstallFormatCommands();
    for (size_t kind = 0; kind < savedWorkers_.size(); ++kind)
      SetActionWorker(static_cast<uint8_t>(kind), savedWorkers_[kind]);
    CommandFixture::TearDown();
  }
  // Opens a document the way the commands expect an edited one: the no-window flag is cleared and
  // the current formats are computed from its text.
  TDoc& OpenEditedDoc(std::vector<std::string> texts) {
    TDoc& doc = OpenDoc(std::move(texts));
    doc.SetFlag(dfNoWindow, false);
    UpdateCurrentFormats(doc);
    return doc;
  }
  // Places the caret at the end of the range and then refreshes the current formats, which
  // describe the selection and would otherwise still describe the previous one.
  static void Select(TDoc& doc, int32_t par, int32_t start, int32_t endPar, int32_t end) {
    SetSelection(doc, par, start, endPar, end, 0);
    doc.Caret = TDocPos{endPar, end, 0, 0};
    UpdateCurrentFormats(doc);
  }
  // The range as the selection, as the table selection leaves it (whole cells).
  static void SelectCells(TDoc& doc, const TDocPos& start, const TDocPos& end) {
    // Writes the range straight into the selection instead of going through SetSelection, so the
    // cell boundaries stay exactly as given. Caret and anchor are therefore set by hand, the caret
    // at the end and the anchor at the start.
    doc.Selection->SetSingle(start.Par, start.Offset, end.Par, end.Offset);
    doc.Caret = end;
    doc.Anchor = start;
    UpdateCurrentFormats(doc);
  }
  // Makes an empty selection, with start and end at one point, and moves the anchor along with the
  // caret so that no earlier range remains.
  static void Caret(TDoc& doc, int32_t par, int32_t offset) {
    SetSelection(doc, par, offset, par, offset, 0);
    doc.Caret = TDocPos{par, offset, 0, 0};
    doc.Anchor = doc.Caret;
    UpdateCurrentFormats(doc);
  }
  // Reads the format stored in the text at an offset, as opposed to doc.CurrentCharFormat, which
  // describes the selection or what will be typed next.
  static int32_t CharAttr(TDoc& doc, int32_t par, int32_t offset, int32_t attribute) {
    return CharFormatAt(doc, TDocPos{par, offset, 0, 0})[static_cast<size_t>(attribute)];
  }

  TScriptedFormatServices Services;
  TRecordingMessageView Messages;

 private:
  // One slot for each value of the uint8_t action kind, so saving and restoring cover all kinds,
  // including those a test replaces itself.
  std::array<TActionWorker, 256> savedWorkers_;
  IFormatCommandServices* previousServices_ = nullptr;
  IMessageBoxView* previousView_ = nullptr;
};

// ---- Fonts ----

TEST_F(FormatCommandsTest, BoldOnAPartlyBoldSelectionMakesAllBoldThenRemovesIt) {
  // The first run makes characters 0 to 2 bold, so selecting all six gives a mixed state. The
  // second run resolves mixed to bold for all, and the third, starting from uniform bold, clears
  // it.
  TDoc& doc = OpenEditedDoc({"abcdef"});
  Select(doc, 0, 0, 0, 3);
  M().ExecuteCommand(12120);
  Select(doc, 0, 0, 0, 6);
  ASSERT_EQ(doc.CurrentCharFormat[caBold], kMixed);
  M().ExecuteCommand(12120);
  // Refreshes the cached formats from the changed text before they are compared; the selection is
  // still all six characters.
  UpdateCurrentFormats(doc);
  EXPECT_EQ(CharAttr(doc, 0, 5, caBold), 1);
  EXPECT_EQ(doc.CurrentCharFormat[caBold], 1);
  M().ExecuteCommand(12120);
  EXPECT_EQ(CharAttr(doc, 0, 0, caBold), 0);
  EXPECT_EQ(CharAttr(doc, 0, 5, caBold), 0);
  // Three formatting commands, three undo steps.
  EXPECT_EQ(doc.UndoHistory.Count(), 3);
}

TEST_F(FormatCommandsTest, FlagAndUnderlineTogglesClearTheirOpposites) {
  // Each case runs two commands on a new document and checks the result of the second. Running
  // 12166 twice gives underline 0, while 12163 followed by 12166 gives 11: the same kind toggles
  // off, another kind is replaced.
  struct TCase {
    int32_t Before;  // command run first
    int32_t Command;
    int32_t Attribute;
    int32_t Expected;
    int32_t Opposite;  // -1 none
  } cases[] = {
      {12171, 12170, caStrike, 1, caDoubleStrike},  // strikeout on double strikeout: single only
      {12166, 12166, caUnderline, 0, -1},           // Wave on Wave removes the underline
      {12163, 12166, caUnderline, 11, -1},          // Wave (kind 11) on Dotted gives Wave
      {12215, 12210, caSmallCaps, 1, caAllCaps},
  };
  for (const TCase& c : cases) {
    TDoc& doc = OpenEditedDoc({"abcdef"});
    Select(doc, 0, 0, 0, 6);
    M().ExecuteCommand(c.Before);
    UpdateCurrentFormats(doc);
    M().ExecuteCommand(c.Command);
    EXPECT_EQ(CharAttr(doc, 0, 2, c.Attribute), c.Expected) << c.Command;
    // A case with -1 has no opposite attribute, and -1 must not be used as an index into the
    // format.
    if (c.Opposite >= 0) {
      EXPECT_EQ(CharAttr(doc, 0, 2, c.Opposite), 0) << c.Command;
    }
  }
}

TEST_F(FormatCommandsTest, HighlightButtonRemovesItsOwnColourFromASelection) {
  // Fixes the button's colour so that the test does not depend on the stored option.
  Options().Internal.HiliteCol = 0x00FFFF;
  TDoc& doc = OpenEditedDoc({"abcdef"});
  Select(doc, 0, 0, 0, 6);
  M().ExecuteCommand(12500);
  EXPECT_EQ(CharAttr(doc, 0, 2, caHighlight), 0x00FFFF);
  Select(doc, 0, 0, 0, 6);
  M().ExecuteCommand(12500);
  // Checks just that the button's colour has gone, without fixing the value that stands for no
  // highlight.
  EXPECT_NE(CharAttr(doc, 0, 2, caHighlight), 0x00FFFF);
  // Without a selection the colour goes to the typing format.
  Caret(doc, 0, 6);
  M().ExecuteCommand(12500);
  EXPECT_EQ(doc.CurrentCharFormat[caHighlight], 0x00FFFF);
  // The last character is still without the colour: with an empty selection the command changed
  // the typing format and not the text beside the caret.
  EXPECT_NE(CharAttr(doc, 0, 5, caHighlight), 0x00FFFF);
}

TEST_F(FormatCommandsTest, ClearLanguageHistoryEmptiesTheHistoryAndLeavesTheText) {
  TDoc& doc = OpenEditedDoc({"abcdef"});
  LangManager().AddToHistory(1031);
  LangManager().AddToHistory(1036);
  // Taken after the document is opened; an equal serial after the command shows that no document
  // operation was started, which is stricter than comparing the text.
  const uint32_t serial = doc.LastOperationSerial();
  M().ExecuteCommand(12600);
  EXPECT_TRUE(LangManager().History().empty());
  EXPECT_EQ(doc.LastOperationSerial(), serial);
}

TEST_F(FormatCommandsTest, ScalingByOneHundredPercentChangesNothing) {
  TDoc& doc = OpenEditedDoc({"abcdef"});
  Select(doc, 0, 0, 0, 6);
  // The starting size is read from the document, so the doubling check holds whatever the default
  // size is.
  const int32_t size = CharAttr(doc, 0, 1, caSize);
  M().ExecuteCommand(12300);
  EXPECT_EQ(CharAttr(doc, 0, 1, caSize), size);
  // At 100 percent the dialog was accepted, yet no undo step may appear; an empty step would make
  // the user's next Undo seem to do nothing.
  EXPECT_EQ(doc.UndoHistory.Count(), 0);
  Services.ScalePercent = 200;
  M().ExecuteCommand(12300);
  EXPECT_EQ(CharAttr(doc, 0, 1, caSize), size * 2);
}

// In Format Brush mode flag commands run the brush through set, cleared and not set.
TEST_F(FormatCommandsTest, BrushModeFlagsRunThroughThreeStatesAndLeaveTheDocument) {
  TDoc& doc = OpenEditedDoc({"abcdef"});
  Select(doc, 0, 0, 0, 6);
  // Mode 2 makes the commands work on the format brush, although six characters are selected and
  // would otherwise be formatted.
  Shell.Mode = 2;
  FormatBrush() = TFormatBrush();
  // From a new brush, three runs give 1, 0 and kMixed, the last meaning that the brush leaves the
  // attribute alone. One font flag and one paragraph flag are stepped together to show that both
  // kinds follow the same cycle.
  for (int32_t expected : {1, 0, kMixed}) {
    M().ExecuteCommand(12140);
    EXPECT_EQ(FormatBrush().CharFormat[caItalic], expected);
    M().ExecuteCommand(9270);
    EXPECT_EQ(FormatBrush().ParFormat[paKeepNext], expected);
  }
  EXPECT_EQ(doc.UndoHistory.Count(), 0);
  EXPECT_EQ(CharAttr(doc, 0, 1, caItalic), 0);
}

// ---- Paragraphs ----

TEST_F(FormatCommandsTest, SpacingAndFirstLineIndentToggles) {
  // Spacing of 120 becomes 240 and 240 becomes 0, so a different nonzero value is first brought to
  // the standard one. For the first line, -360 becomes 720 but 360 becomes 0: a positive indent is
  // removed, and a hanging one is replaced.
  struct TCase {
    int32_t Command;
    int32_t Attribute;
    int32_t Before;
    int32_t After;
  } cases[] = {
      {9240, paSpaceBefore, 120, 240},
      {9240, paSpaceBefore, 240, 0},
      {9170, paFirstIndent, -360, 720},
      {9170, paFirstIndent, 360, 0},
  };
  for (const TCase& c : cases) {
    TDoc& doc = OpenEditedDoc({"abc"});
    doc.Par(0)->Format[static_cast<size_t>(c.Attribute)] = c.Before;
    // With a left indent of 720, a first line at -360 still begins at 360, to the right of the
    // margin, so the hanging case is a valid paragraph.
    if (c.Attribute == paFirstIndent) doc.Par(0)->Format[paLeftIndent] = 720;
    Caret(doc, 0, 1);
    M().ExecuteCommand(c.Command);
    // The message includes the starting value because each command appears twice in the table.
    EXPECT_EQ(doc.Par(0)->Format[static_cast<size_t>(c.Attribute)], c.After) << c.Command << " " << c.Before;
    EXPECT_EQ(doc.UndoHistory.Count(), 1);
  }
}

TEST_F(FormatCommandsTest, StartNewListOverTwoParagraphsChangesNothing) {
  TDoc& doc = OpenEditedDoc({"one", "two"});
  // The list goes into the document's collection, and paragraphs refer to it by a handle stored in
  // their format, so sharing a list means holding equal handles.
  auto* list = new TAutoList();
  doc.Lists.Add(list);
  const auto handle = static_cast<int32_t>(HandleOf(list));
  doc.Par(0)->Format[paList] = handle;
  doc.Par(1)->Format[paList] = handle;
  Select(doc, 0, 0, 1, 2);
  M().ExecuteCommand(9350);
  EXPECT_EQ(doc.Par(1)->Format[paList], handle);
  EXPECT_EQ(doc.UndoHistory.Count(), 0);
  // On one paragraph the list starts again from it.
  Caret(doc, 1, 0);
  M().ExecuteCommand(9350);
  // The paragraph before the caret keeps the old list while the second one gets a different,
  // nonzero handle: the numbering is split and not just removed.
  EXPECT_EQ(doc.Par(0)->Format[paList], handle);
  EXPECT_NE(doc.Par(1)->Format[paList], handle);
  EXPECT_NE(doc.Par(1)->Format[paList], 0);
}

// A gallery of one bulleted and one numbered simple list.
class TTwoEntryGallery : public IListGallery {
 public:
  // Builds a new document on each call and gives it to the caller. The order matters: entry 0 is
  // the bulleted list (format 23) and entry 1 the numbered one (format 0), and the test selects
  // entry 0 through DefBulList.
  std::unique_ptr<TDoc> LoadGalleryDocument() override {
    auto doc = std::make_unique<TDoc>(true);
    for (int32_t format : {23, 0}) {
      auto* list = new TAutoList;
      list->Levels[0].NumberFormat = format;
      doc->Lists.Add(list);
    }
    return doc;
  }
};

TEST_F(FormatCommandsTest, BulletsToggleOffUnlessPickedFromTheGallery) {
  TTwoEntryGallery gallery;
  IListGallery* previous = SetListGallery(&gallery);
  Options().Internal.DefBulList = 0;
  TDoc& doc = OpenEditedDoc({"one"});
  auto* bullets = new TAutoList;
  bullets->Levels[0].NumberFormat = 23;
  doc.Lists.Add(bullets);
  doc.Par(0)->Format[paList] = static_cast<int32_t>(HandleOf(bullets));
  Caret(doc, 0, 1);
  // The paragraph already has bullets, so the plain command takes them off. The next run finds no
  // list and applies the gallery entry, and the third, with the gallery flag set, applies it again
  // where a plain run would have removed it.
  M().ExecuteCommand(9320);
  EXPECT_EQ(doc.Par(0)->Format[paList], 0);
  // Picked from the drop-down, the entry is applied even over bullets.
  Caret(doc, 0, 1);
  M().ExecuteCommand(9320);
  ASSERT_NE(doc.Par(0)->Format[paList], 0);
  Caret(doc, 0, 1);
  M().SetFlags(M().Flags() | cmfFromListGallery);
  M().ExecuteCommand(9320);
  // The flag belongs to the shared command manager, so it is cleared by hand; left set, it would
  // make later bullet commands count as gallery picks.
  M().SetFlags(M().Flags() & ~cmfFromListGallery);
  const TAutoList* applied = HandleTo<TAutoList>(static_cast<uint32_t>(doc.Par(0)->Format[paList]));
  ASSERT_NE(applied, nullptr);
  EXPECT_TRUE(applied->LevelIsBullet(0));
  // The gallery is a local object, so the global pointer must be put back before it goes out of
  // scope.
  SetListGallery(previous);
}

TEST_F(FormatCommandsTest, RemovingBulletsOfAStyleListAsksAboutTheStyleAndChangesNothing) {
  TDoc& doc = OpenEditedDoc({"one"});
  doc.Styles = new TStyleList(&doc);
  auto style = std::make_unique<TStyle>(doc.Styles);
  style->Name = style->DisplayName = "Bulleted";
  auto* list = new TAutoList;
  list->Levels[0].NumberFormat = 23;
  doc.Lists.Add(list);
  const auto handle = static_cast<int32_t>(HandleOf(list));
  // The style and the paragraph hold the same list handle, which makes the bullets come from the
  // style and not from direct formatting.
  style->ParDiff[paList] = handle;
  doc.Styles->Add(std::move(style));
  doc.Par(0)->Format[paList] = handle;
  doc.Par(0)->Format[paStyle] = 0;
  Caret(doc, 0, 1);
  M().ExecuteCommand(9535);
  // The message view answers No, so the question is asked once and the list handle and the undo
  // history stay as they were.
  ASSERT_EQ(Messages.Texts.size(), 1u);
  EXPECT_NE(Messages.Texts[0].find("\"Bulleted\" style"), std::string::npos);
  EXPECT_EQ(doc.Par(0)->Format[paList], handle);
  EXPECT_EQ(doc.UndoHistory.Count(), 0);
  // This test created the style list, so it frees it and clears the pointer before the fixture
  // closes the document.
  delete doc.Styles;
  doc.Styles = nullptr;
}

// Answers the list dialog with a choice made in the document.
class TScriptedListDialog : public IListDialog {
 public:
  // Changes the list it was shown before answering, as a user may do and then press Cancel. The
  // command must therefore be able to restore the list after a false return.
  bool ExecuteListDialog(TDoc& doc, TListDialogRequest& request) override {
    Flags = request.Flags;
    Caption = request.Caption;
    if (request.List) request.List->Levels[0].NumberFormat = 99;  // edits the list shown
    if (!Ok) return false;
    // Allocated here and handed over through the request; the dialog keeps no pointer to it.
    auto* chosen = new TAutoList;
    chosen->Levels[0].NumberFormat = 0;
    request.Chosen = chosen;
    request.WholeList = WholeList;
    (void)doc;
    return true;
  }
  bool Ok = false;
  bool WholeList = false;
  int32_t Flags = 0;
  std::string Caption;
};

TEST_F(FormatCommandsTest, ListDialogCancelRestoresTheListAndOkAppliesTheChoice) {
  TScriptedListDialog dialog;
  IListDialog* previous = SetListDialog(&dialog);
  TDoc& doc = OpenEditedDoc({"one", "two"});
  auto* list = new TAutoList;
  list->Levels[0].NumberFormat = 23;
  doc.Lists.Add(list);
  const auto handle = static_cast<int32_t>(HandleOf(list));
  doc.Par(0)->Format[paList] = handle;
  doc.Par(1)->Format[paList] = handle;
  Caret(doc, 0, 1);
  M().ExecuteCommand(9315);
  EXPECT_EQ(dialog.Caption, "List");
  EXPECT_EQ(dialog.Flags, 11);
  // The dialog set the format to 99 and then cancelled, so 23 shows that the old definition was
  // restored, and without leaving an undo step.
  EXPECT_EQ(list->Levels[0].NumberFormat, 23);
  EXPECT_EQ(doc.UndoHistory.Count(), 0);
  // OK for the whole list: the list takes the new definition in one step.
  dialog.Ok = true;
  dialog.WholeList = true;
  Caret(doc, 0, 1);
  M().ExecuteCommand(9315);
  // Applying to the whole list rewrites the existing list object: its format changes from 23 to 0
  // while the second paragraph keeps the same handle.
  EXPECT_EQ(list->Levels[0].NumberFormat, 0);
  EXPECT_EQ(doc.Par(1)->Format[paList], handle);
  EXPECT_EQ(doc.UndoHistory.Count(), 1);
  SetListDialog(previous);
}

// A selection of two lists reaches the dialog as mixed; OK with nothing chosen leaves both
// lists alone, and choosing "no list" takes the paragraphs out of them (which it did not).
class TMixedListDialog : public IListDialog {
 public:
  bool ExecuteListDialog(TDoc&, TListDialogRequest& request) override {
    SawMixed = request.Mixed && !request.List;
    request.Chosen = nullptr;
    // Nothing chosen has two meanings, told apart by Mixed: left true, the user made no choice and
    // the lists stay; set to false with no list chosen, the user picked "no list".
    request.Mixed = !ChoseNoList;
    return true;
  }
  bool SawMixed = false;
  bool ChoseNoList = false;
};

TEST_F(FormatCommandsTest, AMixedSelectionLosesItsListsOnlyForNoList) {
  int32_t removals = 0;
  // Replaces the worker that takes paragraphs out of lists with a counter. It returns false and
  // edits nothing, so the test measures whether the command asked for the removal and not its
  // effect.
  SetActionWorker(52, TActionWorker([&](TActionCall&) {
                    ++removals;
                    return false;
                  }));
  TMixedListDialog dialog;
  IListDialog* previous = SetListDialog(&dialog);
  TDoc& doc = OpenEditedDoc({"one", "two"});
  int32_t handles[2] = {};
  for (int32_t p = 0; p < 2; ++p) {
    auto* list = new TAutoList;
    // One list is bulleted and the other numbered, so the two paragraphs have no common list to
    // show and the request arrives as mixed with a null list.
    list->Levels[0].NumberFormat = p == 0 ? 23 : 0;
    doc.Lists.Add(list);
    handles[p] = static_cast<int32_t>(HandleOf(list));
    doc.Par(p)->Format[paList] = handles[p];
    doc.Par(p)->Format[paListLevel] = 0;
  }
  Select(doc, 0, 0, 1, 2);
  M().ExecuteCommand(9315);
  EXPECT_TRUE(dialog.SawMixed);
  EXPECT_EQ(removals, 0);
  EXPECT_EQ(doc.Par(0)->Format[paList], handles[0]);
  EXPECT_EQ(doc.Par(1)->Format[paList], handles[1]);
  EXPECT_EQ(doc.UndoHistory.Count(), 0);
  dialog.ChoseNoList = true;
  Select(doc, 0, 0, 1, 2);
  M().ExecuteCommand(9315);
  EXPECT_EQ(removals, 1);
  SetListDialog(previous);
}

// ---- Pictures ----

TEST_F(FormatCommandsTest, ColourReductionAndLineFormatArguments) {
  // Both workers are replaced by recorders that return false, so the test sees the arguments the
  // commands pass on while the objects stay unchanged.
  std::vector<int32_t> reductions;
  std::vector<TDocObjFormatParams> lineParams;
  SetActionWorker(56, TActionWorker([&](TActionCall& call) {
                    reductions.push_back(call.Args.Get<const int32_t>(0));
                    return false;
                  }));
  SetActionWorker(23, TActionWorker([&](TActionCall& call) {
                    lineParams = call.Args.Get<const std::vector<TDocObjFormatParams>>(0);
                    return false;
                  }));
  TDocObject first, second, picture;
  first.Format.SetProperty(spidHorizRule, 1);
  second.Format.SetProperty(spidHorizRule, 1);
  // Makes the two lines differ beforehand. Without this, equal parameters at the end could simply
  // mean that each line kept its own format.
  second.Format.Width = 99;
  TStreamBuilder p0, p1, p2;
  p0.Object(first).Mark();
  p1.Object(second).Mark();
  p2.Picture(picture).Mark();
  TDoc& doc = OpenEditedDoc({"x"});
  SetParagraphs(doc, {p0, p1, p2}, {3, 0, 0, 0});
  Select(doc, 2, 0, 2, 1);
  // 2 colours and 256 colours: 2 to the power n + 1. (The handler is called directly: the
  // availability test asks the picture's own colours, which this stand-in has none of.)
  ObjectCommandHandler().ExecuteCommand(15050, M());
  ObjectCommandHandler().ExecuteCommand(15057, M());
  // The argument is the command's offset from 15050: 15050 gives 0, meaning 2 to the power 1 or 2
  // colours, and 15057 gives 7, meaning 2 to the power 8 or 256.
  EXPECT_EQ(reductions, (std::vector<int32_t>{0, 7}));
  Services.LineWidth = 1234;
  Select(doc, 0, 0, 1, 1);
  M().ExecuteCommand(15110);
  // One set of parameters per selected line, both holding the dialog's width of 1234.
  ASSERT_EQ(lineParams.size(), 2u);
  EXPECT_EQ(lineParams[0].Width, 1234);
  EXPECT_TRUE(lineParams[1].Equals(lineParams[0]));
}

TEST_F(FormatCommandsTest, CopyingAFormatMakesItsPasteCommandsAvailable) {
  TDoc& doc = OpenEditedDoc({"abc"});
  Caret(doc, 0, 1);
  // ExpectReason compares the text explaining why a command is unavailable; nullptr means it is
  // available. Command 3511 needs either kind of format, so copying the paragraph format enables
  // it while 12040 still waits for a font format.
  ExpectReason(9040, "no paragraph format was previously copied");
  ExpectReason(12040, "no font format was previously copied");
  ExpectReason(3511, "no font or paragraph format was previously copied");
  M().ExecuteCommand(9020);
  ExpectReason(9040, nullptr);
  ExpectReason(3511, nullptr);
  ExpectReason(12040, "no font format was previously copied");
  M().ExecuteCommand(12020);
  ExpectReason(12040, nullptr);
}

// Records the target of the Copy command: a copy of its first paragraph's codes and its
// selection.
class TCopyTargetRecorder : public ICommandBlockHandler {
 public:
  // Copies what it needs during the call, because the target may be a temporary document that no
  // longer exists once the command returns. Other commands of the same block are ignored.
  void ExecuteCommand(int32_t id, TCommandManager& manager) override {
    if (id != 3340) return;
    TDoc* target = manager.GetTargetDoc();
    Targets.push_back(target);
    if (!target) return;
    const TPar& par = *target->Par(0);
    Codes.assign(par.Codes.Data(), par.Codes.Data() + par.Length());
    Paragraphs = target->ParCount();
    // A selection with several ranges or none is recorded as an empty range, so the offsets
    // checked later can only come from a single range.
    Selection = target->Selection->Count() == 1 ? target->Selection->Range(0) : TDocRange{};
  }
  std::vector<TDoc*> Targets;
  std::vector<uint8_t> Codes;
  int32_t Paragraphs = 0;
  TDocRange Selection{};
};

TEST_F(FormatCommandsTest, SendingABulletPictureCopiesAScratchDocumentHoldingOnlyThePicture) {
  TDoc& doc = OpenEditedDoc({"one", "two"});
  TDocPicture bullet(&doc);
  auto* list = new TAutoList;
  list->Simple = 1;
  list->Levels[0].NumberFormat = 23;
  list->Levels[0].PictureBullet = bullet.Handle();
  doc.Lists.Add(list);
  doc.Par(1)->Format[paList] = static_cast<int32_t>(HandleOf(list));
  doc.Par(1)->Format[paListLevel] = 0;
  TCopyTargetRecorder copies;
  // Takes over the whole block of commands starting at 3000, so the Copy command issued internally
  // reaches the recorder; the fixture's handler is put back right after the run.
  RegisterCommandBlockHandler(3000, &copies);
  Caret(doc, 1, 1);
  M().ExecuteCommand(9532);
  RegisterCommandBlockHandler(3000, &Handler);
  ASSERT_EQ(copies.Targets.size(), 1u);
  // Compares addresses only. The scratch document is already gone, so this pointer must not be
  // followed.
  EXPECT_NE(copies.Targets[0], &doc);
  EXPECT_EQ(copies.Paragraphs, 1);
  EXPECT_EQ(copies.Codes, (std::vector<uint8_t>{pcPicture, pcParMark}));
  EXPECT_EQ(copies.Selection.Start.Offset, 0);
  // The range from 0 to 1 covers the picture code and leaves out the paragraph mark after it.
  EXPECT_EQ(copies.Selection.End.Offset, 1);
  // The scratch document is gone and this document is the target again, unchanged.
  EXPECT_EQ(M().GetTargetDoc(), &doc);
  EXPECT_EQ(doc.UndoHistory.Count(), 0);
}

// ---- Tables ----

TEST_F(FormatCommandsTest, InsertTableRefusesMultipleSelectionsAndRemembersTheSize) {
  TDoc& doc = OpenEditedDoc({"abc", "def", "ghi"});
  SetSelection(doc, 0, 0, 0, 1, 0);
  // A second range in another paragraph makes the selection non-contiguous, with paragraph 1
  // between the two.
  doc.Selection->Insert(1, TDocRange{TDocPos{2, 0, 0, 0}, TDocPos{2, 1, 0, 0}});
  M().ExecuteCommand(15900);
  ASSERT_EQ(Messages.Texts.size(), 1u);
  EXPECT_NE(Messages.Texts[0].find("non-contiguous"), std::string::npos);
  EXPECT_EQ(Services.InsertTableDialogs, 0);

  Caret(doc, 1, 0);
  M().ExecuteCommand(15900);
  EXPECT_EQ(Services.InsertTableDialogs, 1);
  // The size comes from the scripted answer, 2 columns and 3 rows, and is kept as an option for
  // the next use.
  EXPECT_EQ(Options().Internal.InsTableCols, 2);
  EXPECT_EQ(Options().Internal.InsTableRows, 3);
  // Looks for the table instead of assuming its position, since the command may leave paragraphs
  // before it.
  int32_t tablePar = -1;
  for (int32_t p = 0; p < doc.ParCount() && tablePar < 0; ++p)
    if (IsTableParagraph(doc, p)) tablePar = p;
  ASSERT_GE(tablePar, 0);
  EXPECT_EQ(TableRowInfos(doc, tablePar).size(), 3u);
}

TEST_F(FormatCommandsTest, InsertTableRefusesASelectionMeetingAFieldThatCrossesIt) {
  TField mark(etBookmark);
  TStreamBuilder p0, p1, p2, p3;
  // The bookmark opens in paragraph 0 and closes in paragraph 2, so paragraph 1 lies wholly inside
  // it and paragraph 3 outside.
  p0.Run("a").FieldStart(mark).Run("b").Mark();
  p1.Run("cd").Mark();
  p2.Run("e").FieldEnd(mark).Run("f").Mark();
  p3.Run("gh").Mark();
  TDoc& doc = OpenEditedDoc({"x"});
  SetParagraphs(doc, {p0, p1, p2, p3}, {4, 0, 0, 0});
  doc.SetFlag(dfFieldIndexStale, true);  // the paragraphs were replaced behind the index's back
  // From inside the bookmark to past its end: refused before the dialog.
  Select(doc, 1, 0, 3, 1);
  M().ExecuteCommand(15900);
  ASSERT_EQ(Messages.Texts.size(), 1u);
  EXPECT_EQ(Messages.Texts[0], "This operation cannot be applied to a selection containing complex bookmarks and fields.");
  EXPECT_EQ(Services.InsertTableDialogs, 0);
  // Wholly inside it: the dialog opens.
  Select(doc, 1, 0, 1, 2);
  M().ExecuteCommand(15900);
  EXPECT_EQ(Services.InsertTableDialogs, 1);
}

// Records how far pagination was asked to go.
class TRecordingTableLayout : public TDocumentLayout {
 public:
  // Notes the request and paginates nothing, so the test checks how far the command asked and not
  // what the layout produced.
  void EnsureParagraphPaginated(TDoc& doc, int32_t par) override {
    (void)doc;
    Paragraphs.push_back(par);
  }
  std::vector<int32_t> Paragraphs;
};

TEST_F(FormatCommandsTest, TheTableCommandRemembersTheTableAndTablePropertiesPaginatesPastIt) {
  TDoc& doc = OpenEditedDoc({"abc"});
  Caret(doc, 0, 0);
  M().ExecuteCommand(15900);  // 3 rows of 2 cells before "abc"
  int32_t first = 0;
  while (!IsTableParagraph(doc, first)) ++first;
  TDocRange table;
  GetTableRange(doc, first, table);
  // The command is expected to ask for the paragraph after the table, so there must be one.
  ASSERT_LT(table.End.Par + 1, doc.ParCount());
  Caret(doc, first, 0);
  M().ExecuteCommand(15954);
  EXPECT_EQ(Services.RememberedTable.Start.Par, table.Start.Par);
  EXPECT_EQ(Services.RememberedTable.End.Par, table.End.Par);
  Caret(doc, first, 0);
  TRecordingTableLayout layout;
  // The recording layout is in place for this single command and removed at once, so other
  // commands do not add to its list.
  IDocLayout* previous = SetDocLayout(&layout);
  M().ExecuteCommand(16000);
  SetDocLayout(previous);
  EXPECT_EQ(Services.TablePropertiesRows, 3);
  EXPECT_NE(std::find(layout.Paragraphs.begin(), layout.Paragraphs.end(), table.End.Par + 1), layout.Paragraphs.end());
}

TEST_F(FormatCommandsTest, ConvertingSelectedTextAndTablePropertiesUndoInOneStepAndCancelChangesNothing) {
  TDoc& doc = OpenEditedDoc({"a,b", "c,d", "after"});
  Select(doc, 0, 0, 1, 3);
  // 44 is the character code of the comma, so "a,b" and "c,d" become two rows of two cells, and
  // "after" is outside the selection and stays text.
  Services.TableSeparator = 44;
  Services.TableRows = 2;
  Services.InsertTableAnswer = false;
  M().ExecuteCommand(15900);  // Cancel
  // Shows that the dialog really opened for this document; otherwise the unchanged text would
  // prove nothing about Cancel.
  EXPECT_EQ(Services.InsertTableDoc, &doc);
  EXPECT_FALSE(IsTableParagraph(doc, 0));
  EXPECT_EQ(doc.UndoHistory.Count(), 0);
  Services.InsertTableAnswer = true;
  M().ExecuteCommand(15900);
  ASSERT_TRUE(IsTableParagraph(doc, 0));
  const std::vector<TRowInfo> rows = TableRowInfos(doc, 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].CellCount(), 2);
  EXPECT_EQ(doc.UndoHistory.Count(), 1);

  Caret(doc, 0, 0);
  M().ExecuteCommand(16000);  // Cancel
  EXPECT_EQ(doc.UndoHistory.Count(), 1);
  EXPECT_EQ(TableRowInfos(doc, 0)[0].Row->HeaderRow, 0);
  Services.TablePropertiesAnswer = true;
  M().ExecuteCommand(16000);
  EXPECT_EQ(doc.UndoHistory.Count(), 2);
  EXPECT_EQ(TableRowInfos(doc, 0)[1].Row->HeaderRow, 1);
  // The steps come back in reverse order: the first Undo clears the header flag but keeps the
  // table, and the second turns the table back into the original three paragraphs.
  doc.Undo(false);
  EXPECT_EQ(TableRowInfos(doc, 0)[1].Row->HeaderRow, 0);
  doc.Undo(false);
  EXPECT_FALSE(IsTableParagraph(doc, 0));
  EXPECT_EQ(doc.ParCount(), 3);
}

TEST_F(FormatCommandsTest, SplitIntoOneByOneChangesNothingAndRemembersTwoColumns) {
  TDoc& doc = OpenEditedDoc({"abc"});
  Caret(doc, 0, 0);
  M().ExecuteCommand(15900);
  int32_t first = 0;
  while (!IsTableParagraph(doc, first)) ++first;
  Caret(doc, first, 0);
  // Checked first because a disabled command would also change nothing, and the test would then
  // pass for the wrong reason.
  ASSERT_TRUE(M().IsCommandEnabled(16111)) << M().GetUnavailableReason();
  const int32_t undo = doc.UndoHistory.Count();
  M().ExecuteCommand(16111);
  EXPECT_EQ(Services.SplitMaximum, 63);
  EXPECT_EQ(doc.UndoHistory.Count(), undo);
  // The answer was 1 column, yet 2 is remembered, while the 1 row is kept as given; the next
  // dialog thus starts from a size that does split.
  EXPECT_EQ(Options().Internal.SplitCellsCols, 2);
  EXPECT_EQ(Options().Internal.SplitCellsRows, 1);
}

TEST_F(FormatCommandsTest, CellAlignmentGridAndHeaderRows) {
  TDoc& doc = OpenEditedDoc({"abc"});
  Caret(doc, 0, 0);
  M().ExecuteCommand(15900);  // 3 rows of 2 cells
  int32_t first = 0;
  while (!IsTableParagraph(doc, first)) ++first;
  // Reads the rows afresh on each call, so each check sees the table as the last command left it.
  auto rows = [&] { return TableRowInfos(doc, first); };
  Caret(doc, rows()[0].FirstPar, 0);
  // Each entry is a command with its expected horizontal and vertical alignment. The second
  // expects 0 and 2 after the first left 2 and 0, so a cell command sets both directions and not
  // just one.
  for (auto [id, horizontal, vertical] : {std::array<int32_t, 3>{16122, 2, 0}, {16126, 0, 2}}) {
    M().ExecuteCommand(id);
    EXPECT_EQ(doc.Par(rows()[0].FirstPar)->Format[paAlignment], horizontal) << id;
    EXPECT_EQ(rows()[0].Row->Cells[0].VerticalAlignment, vertical) << id;
  }
  // A middle row after a normal row gets no header flag.
  Caret(doc, rows()[1].FirstPar, 0);
  M().ExecuteCommand(16190);
  EXPECT_EQ(rows()[1].Row->HeaderRow, 0);
  // The first two rows become header rows; again, they stop being ones.
  for (uint8_t expected : {1, 0}) {
    // The range is set anew on each pass and runs from the first cell of row 0 to the last cell of
    // row 1, so whole rows are selected.
    SelectCells(doc, rows()[0].Cells.front().Start, rows()[1].Cells.back().End);
    ASSERT_TRUE(M().IsCommandEnabled(16190)) << M().GetUnavailableReason();
    M().ExecuteCommand(16190);
    EXPECT_EQ(rows()[0].Row->HeaderRow, expected);
    EXPECT_EQ(rows()[1].Row->HeaderRow, expected);
    EXPECT_EQ(rows()[2].Row->HeaderRow, 0);
  }
}

TEST_F(FormatCommandsTest, DeletingWholeRowsNeedsNoDialog) {
  TDoc& doc = OpenEditedDoc({"abc"});
  Caret(doc, 0, 0);
  M().ExecuteCommand(15900);
  int32_t first = 0;
  while (!IsTableParagraph(doc, first)) ++first;
  const std::vector<TRowInfo> rows = TableRowInfos(doc, first);
  SelectCells(doc, rows[0].Cells.front().Start, rows[0].Cells.back().End);
  // Makes sure the selection counts as whole rows. The scripted dialog would answer Cancel, so the
  // row can only disappear if the command does not ask.
  ASSERT_EQ(GetTableSelectionKind(doc), tskRows);
  M().ExecuteCommand(16150);
  EXPECT_EQ(Services.DeleteCellsDialogs, 0);
  EXPECT_EQ(TableRowInfos(doc, first).size(), 2u);
}

TEST_F(FormatCommandsTest, CompareFormattingStates) {
  TDoc& doc = OpenEditedDoc({"abc", "def"});
  SetSelection(doc, 0, 0, 0, 1, 0);
  // Two separate ranges allow both sides to be taken in one run, giving state 3. With a single
  // range, the first run gives 2 and the next gives 1.
  doc.Selection->Insert(1, TDocRange{TDocPos{1, 0, 0, 0}, TDocPos{1, 2, 0, 0}});
  M().ExecuteCommand(17005);
  EXPECT_EQ(CompareFormattingState(doc), 3);
  Select(doc, 0, 0, 0, 2);
  M().ExecuteCommand(17005);
  EXPECT_EQ(CompareFormattingState(doc), 2);
  M().ExecuteCommand(17005);
  EXPECT_EQ(CompareFormattingState(doc), 1);
  // Drops what the comparison remembers about this document, so that nothing refers to it after
  // the test.
  ForgetCompareFormatting(doc);
}

TEST_F(FormatCommandsTest, EditingTheDefaultTableGivesItATenByTenTableAndNoHistory) {
  TDoc& other = OpenEditedDoc({"keep"});
  TDoc& doc = OpenEditedDoc({""});
  // Giving the document the default table's path is what makes EditDefaultTable work on it; the
  // other open document must stay without a table.
  doc.FileName = DefaultTablePath();
  EditDefaultTable();
  int32_t first = -1;
  for (int32_t p = 0; p < doc.ParCount() && first < 0; ++p)
    if (IsTableParagraph(doc, p)) first = p;
  ASSERT_GE(first, 0);
  const std::vector<TRowInfo> rows = TableRowInfos(doc, first);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].CellCount(), 10);
  EXPECT_TRUE(doc.HasSelection());
  // The table is there and selected, but inserting it cannot be undone, so Undo does not lead back
  // to an empty default table.
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_EQ(Messages.Texts.size(), 1u);
  EXPECT_FALSE(IsTableParagraph(other, 0));
}

// ---- Sections ----

class SectionCommandsTest : public FormatCommandsTest {
 protected:
  // Three sections of two paragraphs each, with page widths 10000, 11000 and 12000.
  TDoc& ThreeSections() {
    TDoc& doc = OpenEditedDoc({"x"});
    while (doc.SectionCount() < 3) doc.Sections.Add(new TSection(&doc));
    // The widths differ so that a test can tell which section survived a deletion or merge, which
    // the count alone would not show.
    for (int32_t i = 0; i < 3; ++i) doc.SectionAt(i)->PageSetup.PageWidth = 10000 + 1000 * i;
    // The breaks in paragraphs 1 and 3 carry sections 0 and 1. The last section has no break of
    // its own, which is what makes deleting it a special case.
    SetParagraphs(doc, {TextPar("a"), BreakPar("b", *doc.SectionAt(0)), TextPar("c"),
                        BreakPar("d", *doc.SectionAt(1)), TextPar("e"), TextPar("f")},
                  {6, 0, 0, 0});
    doc.RebuildSectionIndex();
    return doc;
  }
  class TPanels : public TFakeCommandPanels {
   public:
    int32_t SelectedSection() const override { return Section; }
    bool FormatPaletteEmpty() const override { return false; }
    // The section highlighted in the panel, by index; -1 means none.
    int32_t Section = -1;
  };
};

TEST_F(SectionCommandsTest, DeletingTheLastSectionKeepsItsPageSetupAndUndoesInOneStep) {
  TPanels panels;
  SetCommandPanels(&panels);
  TDoc& doc = ThreeSections();
  panels.Section = 2;
  M().ExecuteCommand(15664);
  doc.RebuildSectionIndex();
  EXPECT_EQ(doc.SectionCount(), 2);
  // The widths were 10000, 11000 and 12000. After the deletion the last remaining section has
  // 12000, so the deleted section's page setup lives on and 11000 is the one that goes.
  EXPECT_EQ(doc.SectionAt(1)->PageSetup.PageWidth, 12000);
  EXPECT_EQ(SectionOrderError(doc), "");
  EXPECT_EQ(doc.UndoHistory.Count(), 1);
  doc.Undo(false);
  doc.RebuildSectionIndex();
  EXPECT_EQ(doc.SectionCount(), 3);
  EXPECT_EQ(doc.ParCount(), 6);
  // The panels object is local, so the fixture's own is put back before it is destroyed.
  SetCommandPanels(&Panels);
}

TEST_F(SectionCommandsTest, AFailureInsideDeleteSectionLeavesTheDocumentAsBefore) {
  TPanels panels;
  SetCommandPanels(&panels);
  TDoc& doc = ThreeSections();
  panels.Section = 2;
  // Throws from inside the operation, after it has begun, to check that an unfinished deletion is
  // rolled back.
  TestHookBeforeSectionDelete() = [] { throw std::runtime_error("injected"); };
  // Calls the function itself and not the command, so the exception is checked where it leaves the
  // deletion.
  EXPECT_THROW(DeleteHighlightedSection(doc, M()), std::runtime_error);
  doc.RebuildSectionIndex();
  EXPECT_EQ(doc.SectionCount(), 3);
  EXPECT_EQ(doc.ParCount(), 6);
  EXPECT_EQ(doc.UndoHistory.Count(), 0);
  // An operation left open would swallow later edits into the same step, and a nesting count above
  // 0 would keep the sensitive state switched on, so both must be back at zero.
  EXPECT_EQ(doc.OperationStack.Count(), 0);
  EXPECT_EQ(SensitiveNesting(), 0);
  SetCommandPanels(&Panels);
}

TEST_F(SectionCommandsTest, MergingKeepsTheSectionBeforeOrAfterTheBreak) {
  // Command 15641 keeps the section before the break, width 10000, and 15642 the one after it,
  // width 11000. Each gets a new document because a merge uses up the break.
  for (auto [id, width] : {std::array<int32_t, 2>{15641, 10000}, {15642, 11000}}) {
    TDoc& doc = ThreeSections();
    Caret(doc, 1, 0);  // the paragraph with the first break
    M().ExecuteCommand(id);
    doc.RebuildSectionIndex();
    ASSERT_EQ(doc.SectionCount(), 2) << id;
    EXPECT_EQ(doc.SectionAt(0)->PageSetup.PageWidth, width) << id;
  }
}

TEST_F(SectionCommandsTest, PaletteLoadInBrushModeOnlySwitchesTheModeOff) {
  TPanels panels;
  SetCommandPanels(&panels);
  // The result is not needed; the command works on the active document, so opening one is enough.
  OpenEditedDoc({"abc"});
  Shell.Mode = 2;
  M().ExecuteCommand(15830);
  ASSERT_FALSE(Handler.Ran.empty());
  EXPECT_EQ(Handler.Ran.back(), 700);
  SetCommandPanels(&Panels);
}

TEST_F(SectionCommandsTest, SectionsStylesAreRememberedForThePanels) {
  TPanels panels;
  SetCommandPanels(&panels);
  TDoc& doc = ThreeSections();
  // Section properties: the caret's section; a hidden Control Board is shown first, a shown
  // one is left as it is.
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    Options().View.ControlBoard = shown;
    Handler.Ran.clear();
    Services.ShownPages.clear();
    Services.RememberedSection = nullptr;
    Caret(doc, 3, 0);  // the paragraph ending the second section
    M().ExecuteCommand(15643);
    EXPECT_EQ(Services.RememberedSection, doc.SectionAt(1));
    // Command 6500 must run once when the board is hidden and not at all when it is shown, since
    // running it then would disturb what the user has open. Page 3 is requested in both cases.
    EXPECT_EQ(std::count(Handler.Ran.begin(), Handler.Ran.end(), 6500), shown ? 0 : 1);
    EXPECT_EQ(Services.ShownPages, std::vector<int32_t>{3});
  }
  // A break kind keeps the section highlighted in the Sections page while that page is current.
  SetActionWorker(43, TActionWorker([](TActionCall&) { return false; }));
  panels.Section = 0;
  for (bool current : {false, true}) {
    Services.SectionsCurrent = current;
    Services.RememberedSection = nullptr;
    M().ExecuteCommand(15651);
    // The field was reset just before, so nullptr shows that the command did not touch it while
    // another page was current.
    EXPECT_EQ(Services.RememberedSection, current ? doc.SectionAt(0) : nullptr) << current;
  }
  // Update highlighted style: the style updated.
  doc.Styles = new TStyleList(&doc);
  for (const char* name : {"Normal", "Quote"}) {
    auto style = std::make_unique<TStyle>(doc.Styles);
    style->Name = style->DisplayName = name;
    doc.Styles->Add(std::move(style));
  }
  // Starts at -2 so that neither a valid index nor -1 can be mistaken for a call that was not
  // made.
  int32_t updated = -2;
  SetActionWorker(11, TActionWorker([&](TActionCall& call) {
                    updated = call.Args.Get<const int32_t>(0);
                    return false;
                  }));
  // The panel gives the style by name; "Quote" was added second, so the worker must receive index
  // 1.
  panels.Style = "Quote";
  M().ExecuteCommand(9609);
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(Services.RememberedStyle, 1);
  delete doc.Styles;
  doc.Styles = nullptr;
  SetCommandPanels(&Panels);
}

// Format > Style...: the editor's answer replaces the style list as one undoable step, and the
// step owns the request from then on (freeing it on the command's side too crashed).
TEST_F(FormatCommandsTest, StyleListEditorOkReplacesTheStylesInOneUndoStep) {
  TDoc& doc = OpenEditedDoc({"one", "two"});
  doc.Styles = new TStyleList(&doc);
  for (const char* name : {"Normal", "Quote"}) {
    auto style = std::make_unique<TStyle>(doc.Styles);
    style->Name = style->DisplayName = name;
    doc.Styles->Add(std::move(style));
  }
  Caret(doc, 0, 1);
  int32_t asked = -2;
  // Plays the user's part in the editor: it works on a full copy of the styles, renames entry 1
  // there and lists it as changed. The document's own list stays untouched until the command
  // applies the request.
  Services.StyleListEditor = [&asked](TDoc& edited, TFormatStyleListInfo& info) {
    asked = info.Style;
    info.NewStyles = std::make_unique<TStyleList>(&edited);
    info.NewStyles->Assign(*edited.Styles);
    (*info.NewStyles)[1].Name = (*info.NewStyles)[1].DisplayName = "Citation";
    info.Changed.push_back(1);
    return true;
  };
  // The count before the command is the base, so the check is for exactly one added step.
  const int32_t steps = doc.UndoHistory.Count();
  M().ExecuteCommand(9300);
  EXPECT_EQ(asked, 0) << "the caret paragraph's style is the one to apply afterwards";
  ASSERT_NE(doc.Styles, nullptr);
  EXPECT_EQ((*doc.Styles)[1].Name, "Citation");
  EXPECT_EQ(doc.UndoHistory.Count(), steps + 1);
  doc.Undo(false);
  // The list is reached through doc.Styles again and not through a saved pointer, because the
  // command and its undo may put a different list object there.
  EXPECT_EQ((*doc.Styles)[1].Name, "Quote");
  // Cancel: nothing happens.
  Services.StyleListEditor = [](TDoc&, TFormatStyleListInfo&) { return false; };
  M().ExecuteCommand(9300);
  EXPECT_EQ((*doc.Styles)[1].Name, "Quote");
  delete doc.Styles;
  doc.Styles = nullptr;
}

// "Apply document template" stands in no default menu: a hot key given to it (as the Hot Keys
// dialog gives one) runs the dialog on the active document.
TEST_F(FormatCommandsTest, ApplyDocumentTemplateRunsFromAHotKeyGivenToIt) {
  TDoc& doc = OpenEditedDoc({"text"});
  THotKeyManager& keys = HotKeys();
  const uint32_t key = MakeKeyCode(VK_F11, 1 | 4);  // Ctrl+Shift+F11
  // The key must be free beforehand; otherwise the lookup and the run below could succeed through
  // an existing assignment.
  ASSERT_EQ(keys.FindCommand(key), -1);
  keys.AddCommandKey(cmd::ApplyDocumentTemplate, key);
  EXPECT_EQ(keys.FindCommand(key), cmd::ApplyDocumentTemplate);
  EXPECT_TRUE(keys.ExecuteHotKey(key));
  EXPECT_EQ(Services.TemplateDialogs, std::vector<TDoc*>{&doc});
  // The hot key manager is shared, so the assignment is removed again, and the final lookup
  // confirms that the key is free as before.
  keys.RemoveOverride(cmd::ApplyDocumentTemplate);
  EXPECT_EQ(keys.FindCommand(key), -1);
}

}  // namespace
}  // namespace qv::test
