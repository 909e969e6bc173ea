// The Edit commands over the editing workers, and the File commands' names and arguments.
#include <gtest/gtest.h>

#include <array>

#include "CommandTestSupport.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Editing.h"
#include "document/editing/Paste.h"
#include "document/model/DocFlags.h"
#include "document/structure/Selection.h"
#include "generated/CommandIds.h"
#include "shell/EditFileCommands.h"

namespace qv::test {
namespace {

// Each position's code is cut to one char, which is enough for the plain letters and the page
// break (code 8, "\b") used here.
std::string TextOfPar(TDoc& doc, int32_t par) {
  std::string text;
  // The last position is the paragraph's mark.
  for (int32_t i = 0; i + 1 < doc.ParLength(par); ++i) text += static_cast<char>(doc.CharAt(par, i));
  return text;
}

// Runs edit commands by their ids through to the real editing and paste workers, and puts the
// earlier workers back after each test.
class EditCommandsTest : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    // All kinds are cleared before the two registrations, so no worker left from elsewhere takes
    // part.
    for (size_t kind = 0; kind < savedWorkers_.size(); ++kind)
      savedWorkers_[kind] = SetActionWorker(static_cast<uint8_t>(kind), {});
    RegisterEditingWorkers();
    RegisterPasteWorkers();
    // Sends the command block that starts at 3000 to the edit handler, so that ExecuteCommand
    // reaches it.
    RegisterCommandBlockHandler(3000, &EditCommandHandler());
  }
  void TearDown() override {
    for (size_t kind = 0; kind < savedWorkers_.size(); ++kind)
      SetActionWorker(static_cast<uint8_t>(kind), savedWorkers_[kind]);
    CommandFixture::TearDown();
  }
  // A document that records undo steps like one with a window.
  TDoc& OpenEditedDoc(std::vector<std::string> texts) {
    TDoc& doc = OpenDoc(std::move(texts));
    doc.SetFlag(dfNoWindow, false);
    return doc;
  }
  // Selection, caret and anchor are all set to one position. If one were left behind, a command
  // could still see the earlier selection.
  static void Caret(TDoc& doc, int32_t par, int32_t offset) {
    SetSelection(doc, par, offset, par, offset, 0);
    doc.Caret = TDocPos{par, offset, 0, 0};
    doc.Anchor = doc.Caret;
  }

 private:
  std::array<TActionWorker, 256> savedWorkers_;
};

TEST_F(EditCommandsTest, PageBreakStartsANewParagraphUnlessAtAParagraphStart) {
  struct TCase {
    int32_t Offset;
    std::vector<std::string> Pars;
  } cases[] = {
      // The page break's position code is 8.
      {3, {"abc", "\bdef"}},
      {0, {"\babcdef"}},
  };
  for (const TCase& c : cases) {
    // Each case starts from a fresh document, so the undo check sees only that case's step.
    TDoc& doc = OpenEditedDoc({"abcdef"});
    Caret(doc, 0, c.Offset);
    M().ExecuteCommand(cmd::InsertPageBreak);
    ASSERT_EQ(doc.ParCount(), static_cast<int32_t>(c.Pars.size())) << c.Offset;
    for (size_t i = 0; i < c.Pars.size(); ++i) EXPECT_EQ(TextOfPar(doc, static_cast<int32_t>(i)), c.Pars[i]);
    // One undo takes the whole break back.
    M().ExecuteCommand(cmd::Undo);
    EXPECT_EQ(doc.ParCount(), 1);
    EXPECT_EQ(TextOfPar(doc, 0), "abcdef");
  }
}

TEST_F(EditCommandsTest, EnterBackspaceDeleteUndoAndRedo) {
  TDoc& doc = OpenEditedDoc({"abcdef"});
  Caret(doc, 0, 3);
  M().ExecuteCommand(cmd::InsertParagraphEndMark);
  ASSERT_EQ(doc.ParCount(), 2);
  EXPECT_EQ(TextOfPar(doc, 1), "def");
  // Backspace at the start of the second paragraph joins the two again.
  Caret(doc, 1, 0);
  M().ExecuteCommand(cmd::DeleteBackward);
  ASSERT_EQ(doc.ParCount(), 1);
  EXPECT_EQ(TextOfPar(doc, 0), "abcdef");
  Caret(doc, 0, 0);
  M().ExecuteCommand(cmd::Delete);
  EXPECT_EQ(TextOfPar(doc, 0), "bcdef");
  M().ExecuteCommand(cmd::Undo);
  EXPECT_EQ(TextOfPar(doc, 0), "abcdef");
  // Redo must repeat the deletion exactly, as the next step counts on "bcdef": offset 5 is its
  // end, and Backspace there removes the "f".
  M().ExecuteCommand(cmd::Redo);
  EXPECT_EQ(TextOfPar(doc, 0), "bcdef");
  Caret(doc, 0, 5);
  M().ExecuteCommand(cmd::DeleteBackward);
  EXPECT_EQ(TextOfPar(doc, 0), "bcde");
}

TEST_F(EditCommandsTest, BackspaceAtTheStoryStartAndDeleteAtItsEndDoNothing) {
  TDoc& doc = OpenEditedDoc({"ab", "cd"});
  // The serial shows whether any operation was recorded, which comparing the text alone could
  // miss.
  const uint32_t serial = doc.LastOperationSerial();
  Caret(doc, 0, 0);
  M().ExecuteCommand(cmd::DeleteBackward);
  // Offset 2 is after "cd", just before the last paragraph's mark, which Delete must leave alone.
  Caret(doc, 1, 2);
  M().ExecuteCommand(cmd::Delete);
  EXPECT_EQ(doc.LastOperationSerial(), serial);
  EXPECT_EQ(doc.ParCount(), 2);
}

TEST_F(EditCommandsTest, TypingCommandCodes) {
  // The last two ids, 3028 and 2999, type nothing and give 0.
  struct TCase {
    int32_t Id;
    uint16_t Code;
  } cases[] = {{3000, 13}, {3001, 11},  {3002, 12},  {3003, 9},     {3007, 160},    {3008, 16},
               {3009, 31}, {3013, 39},  {3021, 147}, {3022, 15},    {3024, 182},    {3025, 0x2003},
               {3026, 0x2002}, {3027, 0x2005}, {3028, 0}, {2999, 0}};
  for (const TCase& c : cases) EXPECT_EQ(TypedCommandCode(c.Id), c.Code) << c.Id;
}

TEST(FileCommandNames, ZipArchivesAndRestartArguments) {
  EXPECT_EQ(ZipNameForSaving("/docs/Letter.rtf", 1, true), "Letter.zip");
  EXPECT_EQ(ZipNameForSaving("/docs/Letter.rtf", 3, false), "3_Documents.zip");
  EXPECT_EQ(ZipNameForMailing("/docs/Letter.rtf", 3, false), "3_docs.zip");
  // With the flag set, the document's own name is used even for a count of 3; without it, the
  // count starts the name.
  EXPECT_EQ(ZipNameForMailing("/docs/Letter.rtf", 3, true), "Letter.zip");
  // The settings file's name is passed on only when the first argument is true; otherwise it is
  // ignored.
  EXPECT_EQ(FactorySettingsRestartArguments(false, "Quorvane.ini"), std::vector<std::string>{"-dls"});
  EXPECT_EQ(FactorySettingsRestartArguments(true, "Quorvane.ini"),
            (std::vector<std::string>{"-dls", "-ssi", "-sfn", "Quorvane.ini"}));
}

}  // namespace
}  // namespace qv::test
