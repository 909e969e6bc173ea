/*
 * Exercises the command manager: the names, hints and captions it composes, the commands it runs,
 * and the document and clipboard state it keeps. The fixture supplies the shell, a recording
 * command handler and documents, and the tests steer the manager by changing the shell's active
 * document and mode, the options or the Format Brush. A command passes from ExecuteCommand through
 * the availability check to the handler registered for its block, which notes it in Handler.Ran.
 * The tests look there and at the shell's counters to see what really happened.
 */
#include "shell/CommandManager.h"

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "document/editing/Clipboard.h"
#include "document/editing/Paste.h"
#include "document/structure/Selection.h"
#include "foundation/OptionsHolder.h"
#include "framework/Forms.h"
#include "generated/CommandIds.h"
#include "platform/window/Window.h"
#include "shell/CommandTable.h"

namespace qv::test {
namespace {

using CommandManagerTest = CommandFixture;

// The three flags add the key, add the category, and ask for silence about unknown ids. With the
// last one set, 999 gives an empty text without any suffix instead of "Unknown command".
TEST_F(CommandManagerTest, NamesWithKeyAndCategory) {
  EXPECT_EQ(M().GetCommandName(cmd::Copy, true, true, false), "Copy (Ctrl+C) (Category: Edit)");
  // The sister command's key; the aliases share their command's name.
  EXPECT_EQ(M().GetCommandName(cmd::StyleList, true, false, false),
            M().GetCommandName(cmd::StyleList, false, false, false) + " (Ctrl+Shift+S)");
  EXPECT_EQ(M().GetCommandHotKeyText(cmd::StyleList), M().GetCommandHotKeyText(9060));
  EXPECT_EQ(M().GetCommandName(cmd::NewBookmarkAlias, false, false, true),
            M().GetCommandName(cmd::NewBookmark, false, false, true));
  EXPECT_EQ(M().GetCommandName(999, false, false, false), "Unknown command");
  // The browse commands are named by the browse object (pages by default).
  EXPECT_EQ(M().GetCommandName(cmd::BrowsePrevious, false, false, true), "Previous page");
  EXPECT_EQ(M().GetCommandName(cmd::BrowseNext, false, false, true), "Next page");
  EXPECT_EQ(M().GetCommandName(999, true, true, true), "");
  // What the lower layers ask through the slot (the document window's button hints).
  const ICommandManager& slot = M();
  // The slot takes only an id: it adds the key, leaves the category out and stays silent on an
  // unknown id.
  EXPECT_EQ(slot.CommandName(cmd::Copy), "Copy (Ctrl+C)");
  EXPECT_EQ(slot.CommandName(999), "");
  // Category 12 of the table ("Table of\rContents") reads with a blank.
  const std::vector<int32_t> toc = CategoryCommands(12);
  // The list must not be empty, because front() is called on it next.
  ASSERT_FALSE(toc.empty());
  const std::string name = M().GetCommandName(toc.front(), false, true, false);
  EXPECT_NE(name.find("(Category: Table of Contents)"), std::string::npos) << name;
  EXPECT_EQ(M().GetCommandHotKeyText(cmd::CloseHeaderFooter), "");  // 7200 has no key either
  EXPECT_EQ(TCommandManager::UnderlineKindOfCommand(cmd::HeavyWaveUnderline), 27);
  EXPECT_EQ(TCommandManager::UnderlineKindOfCommand(cmd::LongDashUnderline), 39);
}

// The mask has one bit per category, so 1u << 1 selects category 1. Each entry carries its command
// id in the object pointer, and that id, not the text, decides whether a command is already
// listed. "kept" stands for Copy, so the total is the category's size and not one more.
TEST_F(CommandManagerTest, CategoryCommandsEachOnceWithTheirIds) {
  TStringList list;
  list.AddObject("kept", reinterpret_cast<void*>(static_cast<intptr_t>(cmd::Copy)));
  M().FillCategoryCommands(list, 1u << 1);  // Edit
  const std::vector<int32_t> edit = CategoryCommands(1);
  EXPECT_EQ(list.GetCount(), static_cast<int32_t>(edit.size()));  // Copy was there already
  EXPECT_EQ(list.Strings(0), "kept");
  EXPECT_EQ(list.Strings(1), M().GetCommandName(edit[0], false, false, true));
}

TEST_F(CommandManagerTest, HintsWithHelpContextAndAutoSaveRemark) {
  // Starts at -1 so that the check shows the call has filled it in.
  int32_t context = -1;
  const std::string hint = M().GetCommandHint(cmd::PrintPreview, context);
  EXPECT_EQ(context, 218300);
  EXPECT_EQ(hint.find("218300"), std::string::npos);
  const std::string tail = "^p^pPress ^bF1^d for more details.";
  // Without this check a shorter hint would make the subtraction below wrap around, and substr
  // would throw.
  ASSERT_GE(hint.size(), tail.size());
  EXPECT_EQ(hint.substr(hint.size() - tail.size()), tail);
  // Searching backwards from position 0 can match only at the start, so this checks that the hint
  // begins with the name and the key in their markup.
  EXPECT_EQ(hint.rfind("^bPrint Preview^d     ^b^CCtrl+F2^d", 0), 0u) << hint;

  // The clip bank's document active: the interval of "AutoSave" is stated, in its own name.
  TClipboardManager clipboard(clip::TClipOwner{});
  // The manager is a local object, so the previous one is put back at the end of the test, before
  // this one is destroyed.
  TClipboardManager* previous = SetClipboardManager(&clipboard);
  Shell.Active = &clipboard.GetClipBank()->Doc();
  Options().LoadSave.AutoSave = 10;
  std::string save = M().GetCommandHint(cmd::SaveDocument, context);
  EXPECT_NE(save.find("automatically saved to file every 10 minute(s)"), std::string::npos) << save;
  // An interval of 0 means no automatic saving, and the hint then mentions the possibility instead
  // of an interval.
  Options().LoadSave.AutoSave = 0;
  save = M().GetCommandHint(cmd::SaveDocument, context);
  EXPECT_NE(save.find("also automatically save the Ravovi Rora to file"), std::string::npos) << save;
  SetClipboardManager(previous);
}

TEST_F(CommandManagerTest, HintRemarksAndUnavailableReason) {
  int32_t context = 0;
  // No document: the reason; nothing while the toolbars are customised.
  EXPECT_NE(M().GetCommandHint(cmd::SaveDocument, context)
                .find("^p^pThis command is currently unavailable because there is no active document."),
            std::string::npos);
  // Customising disables even New Document, which needs no open document. The reason is left out
  // then, as a missing document is not what blocks the command.
  SetToolbarCustomizing(true);
  EXPECT_FALSE(M().IsCommandEnabled(cmd::NewDocument));
  EXPECT_EQ(M().GetCommandHint(cmd::SaveDocument, context).find("unavailable"), std::string::npos);
  SetToolbarCustomizing(false);

  TDoc& doc = OpenDoc();
  // A mixed alignment means the selected paragraphs differ, and the hint says so after the
  // sentence on where the command applies.
  doc.CurrentParFormat[paAlignment] = kMixed;
  EXPECT_NE(M().GetCommandHint(cmd::CenteredAlign, context)
                .find("Would be applied to the current paragraph.^p^pThe selected text contains "
                      "paragraphs with different align."),
            std::string::npos);
  // In the Format Brush mode the brush's attribute counts, and a brush command says so.
  Shell.Mode = 2;
  // Bold is now set in the brush, so its hint must not call it excluded. Italic is still mixed
  // there, which is how the brush marks an attribute it leaves alone.
  FormatBrush().CharFormat[caBold] = 1;
  const std::string bold = M().GetCommandHint(cmd::Bold, context);
  EXPECT_NE(bold.find("changes the formatting borne by the Format Brush."), std::string::npos) << bold;
  EXPECT_EQ(bold.find("excluded"), std::string::npos);
  EXPECT_NE(M().GetCommandHint(cmd::Italic, context).find("currently excluded from the Format Brush"),
            std::string::npos);
}

TEST_F(CommandManagerTest, ExecutionDispatchesByBlockAndStampsActivity) {
  M().ExecuteCommand(cmd::NewDocument);
  M().ExecuteCommand(cmd::HelpHotKeys);
  M().ExecuteCommand(150100);  // a place holder: no block
  M().ExecuteCommand(cmd::SaveDocument);  // unavailable without a document: silent
  EXPECT_EQ(Handler.Ran, (std::vector<int32_t>{cmd::NewDocument, cmd::HelpHotKeys}));
  // All four calls closed the pop-ups although only two commands ran, so the closing does not
  // depend on the command being available or having a handler.
  EXPECT_EQ(Shell.PopupCloses, 4);
  EXPECT_NE(M().LastActivityStamp(), 0u);
  // Without a handler for the block nothing runs; a handler's exception passes through.
  RegisterCommandBlockHandler(100, nullptr);
  M().ExecuteCommand(cmd::NewDocument);
  EXPECT_EQ(Handler.Ran.size(), 2u);
  Handler.ThrowFor = cmd::HelpHotKeys;
  EXPECT_THROW(M().ExecuteCommand(cmd::HelpHotKeys), std::runtime_error);
  // The running command is reset to 0 even when the handler throws; otherwise the manager would go
  // on reporting a command that has ended.
  EXPECT_EQ(M().RunningCommand(), 0);
  // The options holder runs commands and asks their state through the manager.
  OptionsHolder().Program().ExecuteCommand(cmd::Help);
  EXPECT_EQ(Handler.Ran.back(), cmd::Help);
  Options().View.SpecSymbols = true;
  EXPECT_TRUE(OptionsHolder().Program().IsCommandChecked(cmd::SpecialSymbols));
  EXPECT_EQ(CommandManager().CommandState(cmd::SpecialSymbols), 2u);  // checked, not available
}

TEST_F(CommandManagerTest, ClipboardMessagesAndPasteItem) {
  OpenDoc();
  M().SetClipboardState(true, ctsNone);
  M().RemoveFlags(cmfClipboardChanged);
  // The result tells whether the message was used: WM_PASTE runs Paste, while WM_PAINT is refused
  // and runs nothing.
  EXPECT_TRUE(CommandManager().HandleClipboardMessage(win::WM_PASTE));
  EXPECT_EQ(Handler.Ran, std::vector<int32_t>{cmd::Paste});
  EXPECT_FALSE(CommandManager().HandleClipboardMessage(win::WM_PAINT));
  EXPECT_EQ(Handler.Ran.size(), 1u);
  // Paste cells unavailable (no table): the item is Paste whatever the clipboard holds.
  M().SetClipboardState(true, ctsWholeRows);
  EXPECT_EQ(M().GetPasteCommand(), cmd::Paste);
  EXPECT_EQ(TCommandManager::ClipboardCommandCaption(M().GetPasteCommand()), "&Paste");
  EXPECT_EQ(TCommandManager::ClipboardCommandCaption(cmd::PasteAsNewRows), "Paste As New Rows");
}

// Targets are stacked, and the last one pushed wins. With the stack empty the active document is
// the target, and with no active document there is none. Each push needs its pop, or later
// commands would keep going to the pushed document.
TEST_F(CommandManagerTest, TargetDocumentStack) {
  TDoc& active = OpenDoc();
  TDoc& a = OpenDoc();
  TDoc& b = OpenDoc();
  // Opening a document makes it active, so the first one has to be chosen again after the other
  // two.
  Shell.Active = &active;
  M().PushTargetDoc(&a);
  M().PushTargetDoc(&b);
  EXPECT_EQ(M().GetTargetDoc(), &b);
  M().PopTargetDoc();
  EXPECT_EQ(M().GetTargetDoc(), &a);
  M().PopTargetDoc();
  EXPECT_EQ(M().GetTargetDoc(), &active);
  Shell.Active = nullptr;
  EXPECT_EQ(M().GetTargetDoc(), nullptr);
}

// A description belongs to the formatting it was made for. An empty brush, with all attributes
// mixed, keeps it and causes no repaint; once an attribute is set, the notice clears it and
// repaints once.
TEST_F(CommandManagerTest, FormatBrushDescriptionClearedWhenTheBrushChanges) {
  FormatBrush().Description = "Quote";
  M().NotifyFormatBrushChanged();
  EXPECT_EQ(FormatBrush().Description, "Quote");  // still all mixed
  EXPECT_EQ(Shell.Repaints, 0);
  FormatBrush().CharFormat[caItalic] = 1;
  M().NotifyFormatBrushChanged();
  EXPECT_EQ(FormatBrush().Description, "");
  EXPECT_EQ(Shell.Repaints, 1);
}

// The first argument picks the kind: 0 font, 1 size, 2 font colour, 3 highlight. Sizes are in half
// points, so 21 reads 10.5 pt. The same colour value reads "(None)" for a highlight and "Auto" for
// a font; the cast is needed because 0xFF000000 does not fit a signed 32-bit value inside braces.
TEST_F(CommandManagerTest, ParamCommandCaptions) {
  EXPECT_EQ(TCommandManager::ParamCommandCaption(1, {"", 21}), "Font size (10.5 pt)");
  EXPECT_EQ(TCommandManager::ParamCommandCaption(3, {"", static_cast<int32_t>(0xFF000000)}),
            "Highlight color ((None))");
  EXPECT_EQ(TCommandManager::ParamCommandCaption(2, {"", static_cast<int32_t>(0xFF000000)}), "Font color (Auto)");
  EXPECT_EQ(TCommandManager::ParamCommandCaption(0, {"Arial", 0}), "Font (Arial)");
}

}  // namespace
}  // namespace qv::test
