/*
 * Tests how the command manager decides whether a command is available, which state it shows and
 * what it does with a parameter record. The tests set up documents, shell, panel and option values
 * through the fixture, ask the manager through M() and then read its answers. An availability test
 * leaves its reason in a slot chosen by nesting depth, and GetUnavailableReason turns it into
 * text, so the reason has to be read right after the test it belongs to. Putting kUnwrittenReason
 * into a slot beforehand shows whether a test wrote there at all.
 */
#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "document/editing/Clipboard.h"
#include "document/editing/Paste.h"
#include "document/model/Lists.h"
#include "document/model/Styles.h"
#include "document/structure/Selection.h"
#include "generated/CommandIds.h"

namespace qv::test {
namespace {

using CommandAvailabilityTest = CommandFixture;

TEST_F(CommandAvailabilityTest, NoDocument) {
  EXPECT_FALSE(M().IsCommandEnabled(cmd::SaveDocument));
  EXPECT_EQ(M().GetUnavailableReason(), "there is no active document");
  // Outside a running test the depth is -1, so the outermost test uses slot 0 and a test nested in
  // it slot 1.
  EXPECT_EQ(M().AvailabilityDepth(), -1);
  EXPECT_FALSE(M().IsCommandEnabled(cmd::SaveAllDocuments));
  EXPECT_EQ(M().GetUnavailableReason(), "none of the open documents require saving");
  EXPECT_TRUE(M().IsCommandEnabled(cmd::NewDocument));
  EXPECT_FALSE(M().IsCommandEnabled(cmd::ToolbarSeparator));
  EXPECT_FALSE(M().IsCommandEnabled(999));  // in the first block: needs a document
  EXPECT_TRUE(M().IsCommandEnabled(50000));  // in no block
}

TEST_F(CommandAvailabilityTest, NestedTestKeepsTheOuterSlot) {
  // 6075 asks for 6071, which full screen without toolbars makes unavailable with no reason:
  // only the slot of depth 1 is written by the nested test.
  Options().View.Toolbars = 1;
  Options().View.FS_GUI = 0;
  Shell.FullScreenOn = true;
  EXPECT_FALSE(M().IsCommandEnabled(cmd::ToolbarsTop));
  EXPECT_EQ(M().ReasonSlot(0), 0);  // what the test of 6075 wrote at its start
  EXPECT_EQ(M().ReasonSlot(1), 0);
  // The nesting goes only two deep here, so the third slot must still hold its marker.
  EXPECT_EQ(M().ReasonSlot(2), kUnwrittenReason);
  Shell.FullScreenOn = false;
  EXPECT_TRUE(M().IsCommandEnabled(cmd::ToolbarsTop));
}

TEST_F(CommandAvailabilityTest, DocumentWindowsAndHeadings) {
  OpenDoc();
  // The command for the second window needs two open documents, so it becomes available only after
  // another OpenDoc; the third stays unavailable.
  EXPECT_FALSE(M().IsCommandEnabled(cmd::ActivateDocument2));
  OpenDoc();
  EXPECT_TRUE(M().IsCommandEnabled(cmd::ActivateDocument2));
  EXPECT_FALSE(M().IsCommandEnabled(cmd::ActivateDocument3));

  // A document map showing headings 1 to 4 with no headings.
  Panels.MapShown = true;
  // The option counts levels from zero: 3 means headings 1 to 4, and 1 below means headings 1 and
  // 2, which has a reason of its own.
  Options().View.DocMap_Lvls = 3;
  EXPECT_FALSE(M().IsCommandEnabled(cmd::SelectHeadings));
  EXPECT_EQ(M().GetUnavailableReason(),
            "the document contains no paragraphs associated with the \"Heading 1\"..\"Heading 4\" style");
  Options().View.DocMap_Lvls = 1;
  EXPECT_FALSE(M().IsCommandEnabled(cmd::DemoteHeadings));
  EXPECT_EQ(M().ReasonSlot(0), urNoHeadings2);
  Panels.MapShown = false;
  // The marker is set again so that the 0 read afterwards is known to come from this test and is
  // not left over.
  M().SetReasonSlot(0, kUnwrittenReason);
  EXPECT_FALSE(M().IsCommandEnabled(cmd::SelectHeadings));  // no map: no reason
  EXPECT_EQ(M().ReasonSlot(0), 0);
}

TEST_F(CommandAvailabilityTest, ReasonsOfRules) {
  TDoc& doc = OpenDoc({"one", "two"});
  const struct {
    int32_t Id;
    const char* Reason;
  } cases[] = {
      {cmd::Undo, "there is no operation to undo"},
      {cmd::Redo, "there is no operation to redo"},
      {cmd::Copy, "nothing is selected in the active document"},
      {cmd::JoinParagraphs, "nothing is selected in the active document"},
      {cmd::SameAsPrevious, "no header/footer selected"},
      {cmd::ActivateDocument, "there is no active document"},  // 90100 needs a document: it has one
      {cmd::PasteParagraphFormat, "no paragraph format was previously copied"},
      {cmd::InsertRowsAbove, "no table selected"},
      {cmd::DistributeRowsEvenly, "no table selected"},
      {cmd::MergeHighlightedAndPreviousSection, "there is only one section in the document"},
      {cmd::ViewSideBySide, "you do not have at least two open documents"},
  };
  for (const auto& c : cases) {
    // Clears what the previous case wrote, so that each reason compared below comes from its own
    // command.
    M().SetReasonSlot(0, kUnwrittenReason);
    // This entry is expected to be available, because a document is open; its reason text is
    // therefore not compared.
    if (c.Id == cmd::ActivateDocument) {
      EXPECT_TRUE(M().IsCommandEnabled(c.Id));
      continue;
    }
    EXPECT_FALSE(M().IsCommandEnabled(c.Id)) << c.Id;
    EXPECT_EQ(M().GetUnavailableReason(), c.Reason) << c.Id;
  }
  // A selection of two paragraphs: join is available, sorting too.
  SetSelection(doc, 0, 0, 1, 2, 0);
  EXPECT_TRUE(M().IsCommandEnabled(cmd::JoinParagraphs));
  EXPECT_TRUE(M().IsCommandEnabled(cmd::SortInAscendingOrder));
  EXPECT_TRUE(M().IsCommandEnabled(cmd::Copy));
  // The Format Brush mode blocks the commands that would change the brush's paragraph format.
  Shell.Mode = 2;
  EXPECT_FALSE(M().IsCommandEnabled(cmd::IncreaseLeftIndent));
  EXPECT_EQ(M().GetUnavailableReason(), "the Format Brush mode is on");
  EXPECT_FALSE(M().IsCommandEnabled(cmd::OutlineLevelList));
  // Bold stays available in this mode because the brush can carry character formats as well.
  EXPECT_TRUE(M().IsCommandEnabled(cmd::Bold));
}

TEST_F(CommandAvailabilityTest, StyleNamesInReasons) {
  OpenDoc();
  // The panel's current style is what the command works on, and its name is placed into the reason
  // text.
  Panels.Style = "Quote";
  EXPECT_FALSE(M().IsCommandEnabled(cmd::SelectParagraphsOfStyle));
  EXPECT_EQ(M().GetUnavailableReason(),
            "no paragraphs are formatted with the \"Quote\" style, or such paragraphs are part of "
            "currently unavailable portions of the document");
  Panels.Style.clear();
  M().SetReasonSlot(0, kUnwrittenReason);
  EXPECT_FALSE(M().IsCommandEnabled(cmd::ModifyStyle));
  // With no style chosen there is no name to report, so the command is unavailable with reason 0.
  EXPECT_EQ(M().ReasonSlot(0), 0);
}

TEST_F(CommandAvailabilityTest, ParameterTestWritesOnlyItsTwoReasons) {
  EXPECT_FALSE(M().IsCommandEnabled(cmd::ZoomList));
  // Unlike the other availability tests, this one does not begin by writing 0, so the marker
  // survives when no document is open.
  EXPECT_EQ(M().ReasonSlot(0), kUnwrittenReason);  // no document: no reason written
  EXPECT_TRUE(M().IsCommandEnabled(202500));
  OpenDoc();
  Shell.Mode = 2;
  EXPECT_FALSE(M().IsCommandEnabled(cmd::OutlineLevelList));
  EXPECT_EQ(M().ReasonSlot(0), 23);
  EXPECT_TRUE(M().IsCommandEnabled(cmd::FontList));
}

// ---- State ----

TEST_F(CommandAvailabilityTest, StatesFromFormats) {
  EXPECT_EQ(M().GetCommandState(cmd::Bold), csOff);  // no document
  TDoc& doc = OpenDoc();
  doc.CurrentParFormat[paAlignment] = kMixed;
  // The loop relies on the alignment commands having consecutive numbers. With a mixed alignment
  // each of them shows the mixed state, not just one.
  for (int32_t id = cmd::LeftAlign; id <= cmd::JustifiedAlign; ++id) EXPECT_EQ(M().GetCommandState(id), csMixed);
  doc.CurrentParFormat[paAlignment] = 1;
  EXPECT_EQ(M().GetCommandState(cmd::CenteredAlign), csOn);
  EXPECT_EQ(M().GetCommandState(cmd::LeftAlign), csOff);

  // A line spacing command is on only if the spacing and its Multiple flag both match. 360 with
  // Multiple 1 is one and a half times 240 and turns the command on; 360 with Multiple 0 does not,
  // and a mixed flag makes the state mixed.
  const struct {
    int32_t Spacing, Multiple, Id;
    uint8_t State;
  } spacing[] = {
      {360, 1, cmd::OneAndHalfLineSpacing, csOn}, {360, 0, cmd::OneAndHalfLineSpacing, csOff},
      {240, 1, cmd::OneAndHalfLineSpacing, csOff}, {240, 1, cmd::SingleLineSpacing, csOn},
      {360, kMixed, cmd::OneAndHalfLineSpacing, csMixed},
  };
  for (const auto& c : spacing) {
    doc.CurrentParFormat[paLineSpacing] = c.Spacing;
    doc.CurrentParFormat[paMultiple] = c.Multiple;
    EXPECT_EQ(M().GetCommandState(c.Id), c.State) << c.Spacing << " " << c.Multiple;
  }
  // Underline commands compare the exact kind, so a heavy wave underline does not also turn on the
  // plain Underline command.
  doc.CurrentCharFormat[caUnderline] = 27;
  EXPECT_EQ(M().GetCommandState(cmd::HeavyWaveUnderline), csOn);
  EXPECT_EQ(M().GetCommandState(cmd::Underline), csOff);
  doc.CurrentCharFormat[caBold] = 0;
  EXPECT_EQ(M().GetCommandState(cmd::Bold), csOff);
  // The Format Brush carries bold: its format counts for brush commands only.
  Shell.Mode = 2;
  // The document's own bold was just set to 0, so the state that follows can only come from the
  // brush.
  FormatBrush().CharFormat[caBold] = 1;
  EXPECT_EQ(M().GetCommandState(cmd::Bold), csOn);
  EXPECT_EQ(M().GetCommandState(cmd::Language), csOff);
  EXPECT_EQ(M().GetCommandState(cmd::FormatBrush), csOn);
}

TEST_F(CommandAvailabilityTest, StatesFromOptionsAndZoomPresets) {
  TDoc& doc = OpenDoc();
  doc.ZoomMode = zmPercent;
  doc.Zoom = 100;
  EXPECT_EQ(M().GetCommandState(cmd::Zoom100Percent), csOn);
  EXPECT_EQ(M().GetCommandState(cmd::ZoomPageWidth), csOff);
  // This number has no zoom preset, and asking for its state must give off.
  EXPECT_EQ(ZoomPreset(6175), nullptr);
  EXPECT_EQ(M().GetCommandState(6175), csOff);
  Options().View.ToolbarStyle = 1;
  Options().View.ToolbarAlign = 2;
  EXPECT_EQ(M().GetCommandState(cmd::ToolbarsTop), csOn);  // classic toolbars: aligned at the top
  Options().Internal.NavObjType = 4;
  EXPECT_EQ(M().GetCommandState(cmd::BrowsePage), csOn);
  // A set bit means a hidden tab, so the state is the reverse of the bit: bit 3 turns 6473 off,
  // while 6474, whose bit is clear, stays on.
  Options().View.DisabledControlBoardTabs = 1u << 3;
  EXPECT_EQ(M().GetCommandState(6473), csOff);
  EXPECT_EQ(M().GetCommandState(6474), csOn);
}

// ---- Commands with a parameter ----

TCommandParam Zoom(uint16_t percent, uint8_t mode) {
  // Builds the three-byte record of the zoom command: the percentage with its low byte first, then
  // the mode. 600 becomes 0x58, 0x02.
  TCommandParam p;
  p.Bytes = {static_cast<uint8_t>(percent), static_cast<uint8_t>(percent >> 8), mode};
  return p;
}

TEST_F(CommandAvailabilityTest, ZoomCommands) {
  TDoc& doc = OpenDoc();
  const struct {
    uint16_t Percent;
    uint8_t Mode;
    // The zoom expected after the command has limited the percentage to 10 to 500: 5 is raised to
    // 10, 600 is lowered to 500 and 150 is kept.
    int32_t Zoom;
  } cases[] = {{5, zmPercent, 10}, {600, zmPercent, 500}, {150, zmPercent, 150}};
  for (const auto& c : cases) {
    M().ExecuteCommandWithParam(cmd::ZoomList, Zoom(c.Percent, c.Mode));
    EXPECT_EQ(doc.Zoom, c.Zoom) << c.Percent;
  }
  // In whole page mode the percentage in the record is not taken over, so the document must not
  // end up at 30.
  M().ExecuteCommandWithParam(cmd::ZoomList, Zoom(30, zmWholePage));
  EXPECT_EQ(doc.ZoomMode, zmWholePage);
  EXPECT_NE(doc.Zoom, 30);
  // Four zoom commands have run so far, and together they must have caused at least four updates.
  EXPECT_GE(Shell.Updates, 4);
  // A record too short runs nothing.
  TCommandParam shortRecord;
  shortRecord.Bytes = {50};
  M().ExecuteCommandWithParam(cmd::ZoomList, shortRecord);
  EXPECT_EQ(doc.ZoomMode, zmWholePage);

  // Zooming in at 500 does nothing.
  M().ExecuteCommandWithParam(cmd::ZoomList, Zoom(500, zmPercent));
  TCommandParam step;
  // The step record is 28 bytes long. Byte 0 gives the direction, 1 for in and 0 for out, and byte
  // 24 the step, so zooming out from 500 by 25 gives 475.
  step.Bytes.assign(28, 0);
  step.Bytes[0] = 1;
  step.Bytes[24] = 25;
  // The count is kept to show that a step in at the upper limit causes no update either.
  const int32_t updates = Shell.Updates;
  M().ExecuteCommandWithParam(206200, step);
  EXPECT_EQ(doc.Zoom, 500);
  EXPECT_EQ(Shell.Updates, updates);
  step.Bytes[0] = 0;
  M().ExecuteCommandWithParam(206200, step);
  EXPECT_EQ(doc.Zoom, 475);
}

TEST_F(CommandAvailabilityTest, SynchronisedSideBySideZoom) {
  TDoc& first = OpenDoc();
  TDoc& second = OpenDoc();
  Shell.SideBySideOn = true;
  Options().Internal.SideBySide_SyncScroll = true;
  M().ExecuteCommandWithParam(cmd::ZoomList, Zoom(150, zmPercent));  // the second is active
  // Zooming the active second document carries over to the first and is also stored in the
  // options.
  EXPECT_EQ(first.Zoom, 150);
  EXPECT_EQ(Options().Internal.SideBySide_Zoom, 150);
  EXPECT_EQ(Options().Internal.SideBySide_ZoomKind, zmPercent);
  EXPECT_TRUE(Shell.SideBySideOn);
  // Although the first document was zoomed too, the second must still be the target afterwards.
  EXPECT_EQ(M().GetTargetDoc(), &second);
  // Without synchronised scrolling zooming the second stores nothing; the first stores.
  Options().Internal.SideBySide_SyncScroll = false;
  M().ExecuteCommandWithParam(cmd::ZoomList, Zoom(200, zmPercent));
  EXPECT_EQ(first.Zoom, 150);
  EXPECT_EQ(Options().Internal.SideBySide_Zoom, 150);
  // With the first document active, its zoom is stored even without synchronised scrolling, so the
  // stored value moves from 150 to 120.
  Shell.Active = &first;
  M().ExecuteCommandWithParam(cmd::ZoomList, Zoom(120, zmPercent));
  EXPECT_EQ(Options().Internal.SideBySide_Zoom, 120);
}

TEST_F(CommandAvailabilityTest, FontParameterThatChangesNothing) {
  TDoc& doc = OpenDoc();
  SetSelection(doc, 0, 0, 0, 2, 0);
  const int32_t steps = doc.UndoHistory.Count();
  M().ExecuteCommandWithParam(cmd::UnderlineKindParam, TCommandParam::FromInt32(-1));
  // A parameter that changes nothing must not add an undo step, even though text is selected.
  EXPECT_EQ(doc.UndoHistory.Count(), steps);
  // In the Format Brush mode the brush takes the size.
  Shell.Mode = 2;
  M().ExecuteCommandWithParam(cmd::FontSizeList, TCommandParam::FromInt32(28));
  EXPECT_EQ(FormatBrush().CharFormat[caSize], 28);
  // The size went into the brush and not into the selected text, so the undo history has not
  // grown.
  EXPECT_EQ(doc.UndoHistory.Count(), steps);
}

}  // namespace
}  // namespace qv::test
