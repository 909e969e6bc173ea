// Commands that reach into the document's contents: tab stops and cell shading with a parameter,
// Same as Previous on an edited header or footer, and emptying the clip bank.
#include <gtest/gtest.h>

#include <array>

#include "CommandTestSupport.h"
#include "document/content/TableEditing.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Clipboard.h"
#include "document/editing/Editing.h"
#include "document/editing/Formatting.h"
#include "document/editing/Paste.h"
#include "document/model/Lists.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "document/structure/Selection.h"
#include "document/structure/TableFixture.h"
#include "generated/CommandIds.h"

namespace qv::test {
namespace {

// A shell whose Tabs dialog records what it was shown and answers with a chosen table.
class TTabsDialogShell : public TFakeCommandShell {
 public:
  bool ExecuteTabsDialog(TTabRequest& request, int32_t selectedStop) override {
    ShownWidth = request.DefaultTabWidth;
    ShownTable = request.TabTable;
    ShownStop = selectedStop;
    if (!Confirm) return false;
    request.TabTable = Chosen;
    request.DefaultTabWidth = ChosenWidth;
    return true;
  }
  int32_t ShownWidth = 0, ShownTable = 0, ShownStop = 0;
  int32_t Chosen = -1, ChosenWidth = 567;
  bool Confirm = true;
};

class DocumentCommandsTest : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    for (size_t kind = 0; kind < savedWorkers_.size(); ++kind)
      savedWorkers_[kind] = SetActionWorker(static_cast<uint8_t>(kind), {});
    RegisterEditingWorkers();
    RegisterTableWorkers();
  }
  void TearDown() override {
    for (size_t kind = 0; kind < savedWorkers_.size(); ++kind)
      SetActionWorker(static_cast<uint8_t>(kind), savedWorkers_[kind]);
    CommandFixture::TearDown();
  }
 private:
  std::array<TActionWorker, 256> savedWorkers_;
};

TEST_F(DocumentCommandsTest, TabsWithAStopToSelect) {
  TTabsDialogShell shell;
  ICommandShell* previous = SetCommandShell(&shell);
  TDoc& doc = OpenDoc({"one"});
  shell.Docs = Shell.Docs;
  shell.Active = &doc;
  doc.SetFlag(dfNoWindow, false);  // a document shown in a window keeps its undo steps
  doc.DefaultTabWidth = 567;
  TTabTable table;
  table.Add(PackTabStop(1440, 0, 0));
  shell.Chosen = TabManager().Intern(table);
  // Cancel changes nothing; the dialog saw the stop to select and the document's interval.
  shell.Confirm = false;
  const int32_t steps = doc.UndoHistory.Count();
  M().ExecuteCommandWithParam(209100, TCommandParam::FromInt32(1440));
  EXPECT_EQ(shell.ShownWidth, 567);
  EXPECT_EQ(shell.ShownStop, 1440);
  EXPECT_EQ(doc.UndoHistory.Count(), steps);
  EXPECT_NE(doc.Par(0)->Format[paTabs], shell.Chosen);
  // OK applies the chosen table as one step; no stop to select is passed on as such.
  shell.Confirm = true;
  M().ExecuteCommandWithParam(209100, TCommandParam::FromInt32(kMixed));
  EXPECT_EQ(shell.ShownStop, kMixed);
  EXPECT_EQ(doc.Par(0)->Format[paTabs], shell.Chosen);
  EXPECT_EQ(doc.UndoHistory.Count(), steps + 1);
  // An interval changed in the dialog reaches the document with the table (Format > Tabs...
  // runs this command without a stop).
  shell.ChosenWidth = 850;
  M().ExecuteCommandWithParam(209100, TCommandParam::FromInt32(kMixed));
  EXPECT_EQ(doc.DefaultTabWidth, 850);
  SetCommandShell(previous);
}

TEST_F(DocumentCommandsTest, CellShadingColoursTheCellsOfTheSelectionOrTheCaret) {
  TTableStandIns tables;
  auto owned = std::make_unique<TDoc>(true);
  TDoc& doc = *owned;
  TTableBuilder b;
  b.Text("before");
  for (int r = 0; r < 3; ++r) b.Row(0, {1000, 2000});
  b.Text("after");
  b.Build(doc);
  Shell.Docs.push_back(&doc);
  Shell.Active = &doc;
  auto color = [&](int32_t row, int32_t cell) {
    return GetRowFormat(doc, 1 + 3 * row)->Cells[static_cast<size_t>(cell)].BackColor;
  };
  const int32_t untouched = color(0, 0);
  // The caret's cell only (row 1, second cell).
  doc.Caret = TDocPos{5, 0};
  M().ExecuteCommandWithParam(215100, TCommandParam::FromInt32(0x00FF00));
  EXPECT_EQ(color(1, 1), 0x00FF00);
  EXPECT_EQ(color(1, 0), untouched);
  EXPECT_EQ(color(0, 1), untouched);
  // A selection from the first cell of row 0 into the first cell of row 2 is the first
  // column's block: those three cells, each row once.
  SetSelection(doc, 1, 0, 7, 2, 0);
  M().ExecuteCommandWithParam(215100, TCommandParam::FromInt32(0x0000FF));
  EXPECT_EQ(color(0, 0), 0x0000FF);
  EXPECT_EQ(color(1, 0), 0x0000FF);
  EXPECT_EQ(color(1, 1), 0x00FF00);
  EXPECT_EQ(color(2, 0), 0x0000FF);
  EXPECT_EQ(color(2, 1), untouched);
  // A short record changes nothing.
  M().ExecuteCommandWithParam(215100, TCommandParam{});
  EXPECT_EQ(color(2, 1), untouched);
  Shell.Docs.pop_back();
  Shell.Active = nullptr;
}

TEST_F(DocumentCommandsTest, SameAsPreviousNeedsALaterSectionAndIsOnWhenInherited) {
  TDoc& doc = OpenDoc({"one", "two"});
  doc.Sections.Add(new TSection(&doc));
  SetParagraphs(doc, {BreakPar("one", *doc.SectionAt(0)), TextPar("two")}, {2, 0, 0, 0});
  ASSERT_EQ(doc.SectionCount(), 2);
  ExpectReason(cmd::SameAsPrevious, "no header/footer selected");
  TField first(etHeaderFooterText, 0), own(etHeaderFooterText, 0);
  doc.SectionAt(0)->HeaderFooters[1] = first.Handle();
  // Editing the first section's header: there is no previous section.
  doc.EditedHeaderFooter = first.Handle();
  doc.Caret = TDocPos{0, 0};
  ExpectReason(cmd::SameAsPrevious, "the active header/footer is the first header/footer in the document");
  // The second section shows the first's header: it is inherited, so the command is on.
  doc.Caret = TDocPos{1, 0};
  ExpectReason(cmd::SameAsPrevious, nullptr);
  EXPECT_EQ(M().GetCommandState(cmd::SameAsPrevious), csOn);
  // Its own header: off.
  doc.SectionAt(1)->HeaderFooters[1] = own.Handle();
  doc.EditedHeaderFooter = own.Handle();
  EXPECT_EQ(M().GetCommandState(cmd::SameAsPrevious), csOff);
  doc.EditedHeaderFooter = 0;
}

TEST_F(DocumentCommandsTest, EmptyingTheClipBankNeedsContent) {
  TClipboardManager clipboard(clip::TClipOwner{});
  TClipboardManager* previous = SetClipboardManager(&clipboard);
  // No document is needed; an empty bank has nothing to empty.
  TDoc& bank = clipboard.GetClipBank()->Doc();
  ExpectReason(cmd::EmptyRavoviRora, "the Ravovi Rora is empty");
  SetParagraphs(bank, {TextPar("kept")}, {1, 0, 0, 0});
  ExpectReason(cmd::EmptyRavoviRora, nullptr);
  SetClipboardManager(previous);
}

// A numbered item whose paragraph style links the list demotes only when a style links the
// next lower level, as for a bulleted item.
TEST_F(DocumentCommandsTest, DemotingAStyleLinkedItemNeedsTheNextLevelsStyle) {
  TDoc& doc = OpenDoc({"item"});
  doc.Styles = new TStyleList(&doc);
  auto* list = new TAutoList;
  doc.Lists.Add(list);
  const int32_t handle = static_cast<int32_t>(list->Handle());
  auto linked = [&](const char* name, int32_t level) {
    auto style = std::make_unique<TStyle>(doc.Styles);
    style->Name = style->DisplayName = name;
    style->ParDiff[paList] = handle;
    style->ParDiff[paListLevel] = level;
    return doc.Styles->Add(std::move(style));
  };
  auto normal = std::make_unique<TStyle>(doc.Styles);
  normal->Name = normal->DisplayName = "Normal";
  doc.Styles->Add(std::move(normal));
  const int32_t first = linked("Item 1", 0);
  doc.Par(0)->Format[paStyle] = first;
  doc.Par(0)->Format[paList] = handle;
  doc.Par(0)->Format[paListLevel] = 0;
  const char* const unlinked =
      "the required level of the current style-controlled list is not associated with a paragraph style";
  ExpectReason(cmd::DemoteNumberedItem, unlinked);
  ExpectReason(cmd::DemoteBulletedItem, unlinked);
  linked("Item 2", 1);
  ExpectReason(cmd::DemoteNumberedItem, nullptr);
  ExpectReason(cmd::DemoteBulletedItem, nullptr);
  // Promoting from level 0 is refused for the level, not the style.
  ExpectReason(cmd::PromoteNumberedItem, "no list items of level 2 or higher selected");
  delete doc.Styles;
  doc.Styles = nullptr;
}

}  // namespace
}  // namespace qv::test
