/*
 * Runs message boxes against a recorder that answers from a script, and checks which result the
 * caller gets and what is remembered. A stored answer can silence an optional message; a box that
 * is shown may store a new one, depending on the button, the tick and the way it was closed.
 * Further tests take boxes through a missing view, suppression and the queue, and the last ones
 * pin texts, buttons and captions. Stored answers, hooks, the view and the spelling flags are
 * shared state, so a test that changes them must not leave its changes to the next.
 */
#include "foundation/MessageBoxes.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "foundation/Options.h"

namespace qv {
namespace {

using test::TMessageRecorder;

// Keeps a copy of OptionalMessages around each test, since many of them set stored answers. The
// view, the hooks and the spelling flags are not covered, so a test that changes those has to deal
// with them itself.
class MessageBoxesTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = OptionsHolder().Data().OptionalMessages; }
  void TearDown() override { OptionsHolder().Data().OptionalMessages = saved_; }
  std::vector<uint8_t> saved_;
};

TEST_F(MessageBoxesTest, SwitchedOffMessageAnswersItsStoredButtonUnseen) {
  TMessageRecorder boxes;  // no script: any box shown fails the test
  // The high bit switches the message off and the rest picks the button: 0x81 comes back as No,
  // 0x80 as Yes. The recorder must see no box in either case.
  SetOptionalMessageAnswer(6, 0x81);
  EXPECT_EQ(mrNo, ShowOptionalMessage("Save?", mkConfirmation, 6));
  SetOptionalMessageAnswer(6, 0x80);
  EXPECT_EQ(mrYes, ShowOptionalMessage("Save?", mkConfirmation, 6));
  EXPECT_TRUE(boxes.Calls.empty());
}

TEST_F(MessageBoxesTest, DamagedAnswerByteShowsTheBox) {
  TMessageRecorder boxes;
  boxes.Answer(mrYes);
  // 0xFF has the high bit set but names no known button, so it does not count as an answer. The
  // box comes up as usual, and the result is the one given there.
  SetOptionalMessageAnswer(6, 0xFF);
  EXPECT_EQ(mrYes, ShowOptionalMessage("Save?", mkConfirmation, 6));
  ASSERT_EQ(1u, boxes.Calls.size());
  EXPECT_EQ(kButtonsYesNoCancel, boxes.Calls[0].Buttons);
  EXPECT_EQ(6, boxes.Calls[0].Number);
}

TEST_F(MessageBoxesTest, TickedAnswersAreStoredExceptCancelAndEsc) {
  // Answer is what the box reports, Result what the caller gets, and Stored what stays behind for
  // the message. The first two can differ: message 0 has no Cancel button, so a box closed with
  // Esc reports mrCancel while the caller gets mrNo.
  struct Case {
    uint8_t Number;
    TMessageAnswer Answer;
    int32_t Result;
    uint8_t Stored;
  };
  // Three things must come together before an answer is stored: the tick, a button other than
  // Cancel, and a box that was not closed by the dialog key. The last two rows both report a
  // ticked No, and only the dialog key flag decides between 0 and 0x81.
  const Case cases[] = {
      {6, {mrYes, true, false}, mrYes, 0x80},       // ticked Yes
      {6, {mrNo, true, false}, mrNo, 0x81},         // ticked No
      {6, {mrCancel, true, false}, mrCancel, 0},    // ticked Cancel: nothing
      {6, {mrCancel, true, true}, mrCancel, 0},     // Esc with a Cancel button
      {6, {mrYes, false, false}, mrYes, 0},         // not ticked
      {0, {mrCancel, true, true}, mrNo, 0},         // Esc in Yes/No: No, not stored
      {0, {mrNo, true, true}, mrNo, 0},             // the cancel role by the dialog key
      {0, {mrNo, true, false}, mrNo, 0x81},         // No clicked
  };
  for (const Case& c : cases) {
    // Converted to int because a uint8_t would be streamed as a character, not as a number.
    SCOPED_TRACE(::testing::Message() << int(c.Number) << " result " << c.Answer.Result);
    // Cleared first, since an answer stored by an earlier row would silence the box: after the
    // first row message 6 holds 0x80, and the second row would get Yes without asking.
    SetOptionalMessageAnswer(c.Number, 0);
    TMessageRecorder boxes;
    boxes.Answer(c.Answer.Result, c.Answer.DoNotAskAgain, c.Answer.ByDialogKey);
    EXPECT_EQ(c.Result, ShowOptionalMessage("text", mkConfirmation, c.Number));
    EXPECT_EQ(c.Stored, OptionalMessageAnswer(c.Number));
  }
}

TEST_F(MessageBoxesTest, SilencedOkOnlyMessageTellsHowToReEnableOnce) {
  SetOptionalMessageAnswer(26, 0);
  {
    TMessageRecorder boxes;
    // The first answer ticks the message away, the second closes the note that follows it. Both
    // must be scripted, or the note would count as an unexpected box.
    boxes.Answer(mrOk, true).Answer(mrOk);
    EXPECT_EQ(mrOk, ShowOptionalMessage(OptionalMessageText(26), mkInformation, 26));
    ASSERT_EQ(2u, boxes.Calls.size());
    EXPECT_EQ(kOptionalMessageDisabledText, boxes.Calls[1].Text);
    // The note is not optional itself, so it has no number under which it could be silenced.
    EXPECT_EQ(kNotOptional, boxes.Calls[1].Number);
  }
  // A ticked OK is stored as 0x82, next to 0x80 for Yes and 0x81 for No.
  EXPECT_EQ(0x82, OptionalMessageAnswer(26));
  // The recorder of the first round is gone by now. This one has no script, so showing either the
  // message or the note again would fail the test.
  TMessageRecorder boxes;
  EXPECT_EQ(mrOk, ShowOptionalMessage(OptionalMessageText(26), mkInformation, 26));
  EXPECT_TRUE(boxes.Calls.empty());
}

TEST_F(MessageBoxesTest, EscapeWithoutCancelButton) {
  TMessageRecorder boxes;
  // One answer for each of the three boxes below, in that order. The first two report mrCancel
  // from the dialog key, the third reports it without that flag.
  boxes.Answer(mrCancel, false, true).Answer(mrCancel, false, true).Answer(mrCancel);
  // mrCancel turns into a button the box does have: No for Yes/No, OK for a lone OK. With Retry
  // and Cancel it is a real button and comes back unchanged.
  EXPECT_EQ(mrNo, ShowMessageBox("q", mkConfirmation, kButtonsYesNo));
  EXPECT_EQ(mrOk, ShowMessageBox("i", mkInformation, kButtonsOK));
  EXPECT_EQ(mrCancel, ShowMessageBox("r", mkError, kButtonsRetryCancel));
}

TEST_F(MessageBoxesTest, NoViewAndSuppressedBoxesAnswerCancel) {
  // With no view there is nobody to ask, so the box must answer Cancel and write its text to the
  // error stream, led by "Error: ".
  IMessageBoxView* previous = SetMessageBoxView(nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(mrCancel, ShowMessageBox("Cannot open file \"x\".", mkError, kButtonsRetryCancel));
  EXPECT_NE(std::string::npos,
            ::testing::internal::GetCapturedStderr().find("Error: Cannot open file \"x\"."));
  SetMessageBoxView(previous);

  TMessageRecorder boxes;
  {
    // Suppression lasts as long as this object, hence the inner scope. Yes/No has no Cancel
    // button, yet the answer stays mrCancel and is not turned into No as it is after Esc.
    TSuppressMessageBoxes quiet;
    EXPECT_EQ(mrCancel, ShowMessageBox("q", mkConfirmation, kButtonsYesNo));
    QueueMessageBox("later", mkInformation, kButtonsOK);
  }
  EXPECT_TRUE(boxes.Calls.empty());
  // Checked after the suppression has ended: the message queued meanwhile was dropped, not held
  // back for later.
  EXPECT_TRUE(TakeQueuedMessages().empty());
}

TEST_F(MessageBoxesTest, CallerFieldsAreConsumedByTheNextBox) {
  TMessageRecorder boxes;
  boxes.Answer(mrOk).Answer(mrOk);
  // Set once and used up by the first box, so the second comes with an empty caption. A caption
  // that stayed in force would turn up on some unrelated box.
  SetNextMessageCaption("Quorvane");
  ShowInformation("one");
  ShowWarning("two");
  ASSERT_EQ(2u, boxes.Calls.size());
  EXPECT_EQ("Quorvane", boxes.Calls[0].Caption);
  EXPECT_EQ(mkInformation, boxes.Calls[0].Kind);
  EXPECT_EQ("", boxes.Calls[1].Caption);
  EXPECT_EQ(mkWarning, boxes.Calls[1].Kind);
}

TEST_F(MessageBoxesTest, SpellcheckRestsWhileTheBoxIsUp) {
  // As-you-type checking is on for the first box and off for the second, while kSpellAlwaysSet is
  // set for both. What the hook is told must follow the first flag only.
  Options().Spellcheck.Flags2 = kSpellAsYouType | kSpellAlwaysSet;
  struct TSpy : IMessageBoxView {
    // All bits are set until Show has run, so a view that was never called does not look like one
    // that saw real flags.
    uint16_t Seen = 0xFFFF;
    TMessageAnswer Show(const TMessageRequest&) override {
      Seen = Options().Spellcheck.Flags2;
      return {mrOk, false, false};
    }
  } spy;
  IMessageBoxView* previous = SetMessageBoxView(&spy);
  const TMessageBoxHooks savedHooks = MessageBoxHooks();
  std::vector<bool> told;
  // Captures told by reference, so the saved hooks must be back in place before told goes away.
  // The same holds for the view, because spy is a local too.
  MessageBoxHooks().BeforeShow = [&](bool wasOn) { told.push_back(wasOn); };
  ShowInformation("x");
  Options().Spellcheck.Flags2 = kSpellAlwaysSet;
  ShowInformation("y");
  Options().Spellcheck.Flags2 = kSpellAsYouType | kSpellAlwaysSet;
  MessageBoxHooks() = savedHooks;
  SetMessageBoxView(previous);
  // BeforeShow ran once for each box and was told whether checking had been on: true for x, false
  // for y.
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  EXPECT_EQ(kSpellAlwaysSet, spy.Seen);
  EXPECT_EQ(kSpellAsYouType | kSpellAlwaysSet, Options().Spellcheck.Flags2);
  Options().Spellcheck.Flags2 = 0;
}

TEST_F(MessageBoxesTest, QueuedMessagesShowLaterInOrder) {
  // Queued without a number, so it comes back as kNotOptional, while the next one carries 26.
  QueueMessageBox("first", mkInformation, kButtonsOK);
  QueueMessageBox(OptionalMessageText(26), mkInformation, kButtonsOK, 26);
  // Taking the messages gives the caller a list in the order they were queued. Showing them is a
  // separate step.
  const std::vector<TQueuedMessage> queued = TakeQueuedMessages();
  ASSERT_EQ(2u, queued.size());
  TMessageRecorder boxes;
  boxes.Answer(mrOk).Answer(mrOk);
  // Cleared so that no stored answer can keep the second box from being shown.
  SetOptionalMessageAnswer(26, 0);
  for (const TQueuedMessage& m : queued) ShowQueuedMessage(m);
  ASSERT_EQ(2u, boxes.Calls.size());
  EXPECT_EQ(kNotOptional, boxes.Calls[0].Number);
  EXPECT_EQ(26, boxes.Calls[1].Number);
}

TEST(MessageTextsTest, TableAndDisplayText) {
  EXPECT_STREQ("File \"%s\" is used by another program. Make a copy?", OptionalMessageText(0));
  // These numbers have no message, which shows as an empty text and no buttons. They still take up
  // their places, and since answers are stored by number, the messages after them must not move
  // up.
  for (uint8_t empty : {11, 17, 47}) {
    EXPECT_STREQ("", OptionalMessageText(empty));
    EXPECT_EQ(0, OptionalMessageButtons(empty));
  }
  EXPECT_EQ(MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbYesToAll),
            OptionalMessageButtons(46));
  EXPECT_EQ(MsgButtonBit(mbNo) | MsgButtonBit(mbIgnore), OptionalMessageButtons(8));
  EXPECT_EQ(kButtonsOK, OptionalMessageButtons(52));
  EXPECT_EQ(OptionalMessageButtons(6), OptionalMessageButtons(6 | 0x80));  // masked
  // 53 follows the last message, 52, and must give an empty text instead of a read beyond the
  // table.
  EXPECT_STREQ("", OptionalMessageText(53));
  // An ampersand in a Windows caption marks the access key, so a literal one has to be doubled to
  // be seen.
  EXPECT_EQ("Tom && Jerry", MessageDisplayText("Tom & Jerry"));
  // A lone hyphen gets a space after it, while a hyphen between other characters stays as it is.
  EXPECT_EQ("- ", MessageDisplayText("-"));
  EXPECT_EQ("a-b", MessageDisplayText("a-b"));
  EXPECT_STREQ("N&o to All", MsgButtonCaption(mbNoToAll));
  // mbHelp is not an answer to the question, hence mrNone in place of a result of its own.
  EXPECT_EQ(mrNone, MsgButtonResult(mbHelp));
  EXPECT_STREQ("Confirm", MsgKindCaption(mkConfirmation));
}

TEST(MessageTextsTest, EveryOptionalMessageWithItsButtons) {
  constexpr auto B = MsgButtonBit;
  // The expected table is written out in full, so a change to a text or a button set has to be
  // made here too. Placeholders count as part of the text: message 44 has %s, %s and then %d, and
  // whoever fills them in depends on that number and order.
  struct Entry {
    uint8_t Number;
    uint16_t Buttons;
    const char* Text;
  };
  // The casts are there because | gives at least an int, which braces do not narrow to uint16_t
  // unless the value is known when compiling. Numbers 11, 17 and 47 have no row and are dealt with
  // after the loop.
  const Entry entries[] = {
      {0, uint16_t(B(mbYes) | B(mbNo)),
       "File \"%s\" is used by another program. Make a copy?"},
      {1, uint16_t(B(mbYes) | B(mbNo)),
       "You are trying to open \"%s\". This document is already being edited in Quorvane.\rDo you want to ignore all possible changes made to the currently open document and revert to the version of \"%s\" that was last saved on your hard drive?"},
      {2, uint16_t(B(mbYes) | B(mbNo)),
       "\"%s\" contains formatting which will be lost as a result of converting to format \"%s\".%s\r\rPress \"Yes\" to save in format \"%s\".\rPress \"No\" to select another format."},
      {3, uint16_t(B(mbYes) | B(mbNo) | B(mbCancel)),
       "Document \"%s\" has been edited by another application. Saving will discard all changes made to that document by the other application. Save document?"},
      {4, uint16_t(B(mbYes) | B(mbNo)),
       "Quorvane has found Safe Copies (%d). Restore documents?"},
      {5, uint16_t(B(mbYes) | B(mbNo) | B(mbCancel)),
       "Your backup folder has reached its size limit. You can either delete some of the older backups, or increase the size of the current backup folder.\r\rClick \"Yes\" if you want Quorvane to automatically remove part of the older backups.\r\rClick \"No\" if you want to extend the backup folder size limit.\r\rClick \"Cancel\" if you want to review the Backup options, or remove backup files manually."},
      {6, uint16_t(B(mbYes) | B(mbNo) | B(mbCancel)),
       "Document \"%s\" has been modified. Save changes?"},
      {7, uint16_t(B(mbYes) | B(mbNo) | B(mbCancel)),
       "You are about to apply new page settings to one or several sections ending with \"continuous\" section breaks. Such continuous sequences are always displayed using the same page settings. A change in the page settings of any such section will affect the whole sequence.\r\rPress \"Yes\" to apply the new page settings to the current continuous sequence of sections (%d sections will be affected).\r\rPress \"No\" to separate the selected section(s) with \"next page\" section breaks (other sections will not be affected by the new page settings).\r\rPress \"Cancel\" to return to the \"Page Settings\" dialog."},
      {8, uint16_t(B(mbNo) | B(mbIgnore)),
       "Quorvane has detected potential problems regarding the page size specified for this document. In order to print documents properly in two-sided mode, Quorvane needs to know the size of the paper sheets actually loaded in your printer tray.\r\rIf the format of the paper sheets in your printer tray and the document page size match, please click \"Ignore\".\r\rIf the format of the paper sheets in your printer tray and the document page size do not match, please click \"No\" to specify the size of the paper sheets actually loaded in your printer tray."},
      {9, uint16_t(B(mbYes) | B(mbNo)),
       "Style with name \"%s\" is absent from the document style list.\rAdd as new style to the document style list using the formatting of the selected text?"},
      {10, uint16_t(B(mbYes) | B(mbNo)),
       "The \"%s\" font is unavailable on this system. Use this font anyway?"},
      {12, uint16_t(B(mbYes) | B(mbNo) | B(mbCancel)),
       "The Windows clipboard contains uncoded data copied from an encrypted document. Do you want to leave that data available to other applications?"},
      {13, uint16_t(B(mbYes) | B(mbNo)),
       "You have just created an envelope with the following delivery address:\r\r%s\r\rThis address is absent from your Quorvane Address Book(s).\rWould you like to add it to one of your Address Books?"},
      {14, uint16_t(B(mbYes) | B(mbNo)),
       "Quorvane has finished checking the current selection. Would you like to spellcheck the remainder of this document?"},
      {15, uint16_t(B(mbYes) | B(mbNo)),
       "Opening %s\r\rSome files can contain viruses or otherwise be harmful to your computer.\rIt is important to be certain that this file is from a trustworthy source.\r\rWould you like to open this file?"},
      {16, uint16_t(B(mbYes) | B(mbNo)),
       "Quorvane is removing a Table of Contents.\r\rWould you like the corresponding bookmarks to be removed too?"},
      {18, uint16_t(B(mbYes) | B(mbNo)),
       "The active document has envelope(s) attached. Would you like to print the attached envelope(s) too?"},
      {19, uint16_t(B(mbYes) | B(mbNo)),
       "Quorvane has reached one end of the document.\rWould you like to relaunch searching from the other end of this document?"},
      {20, uint16_t(B(mbYes) | B(mbNo)),
       "Do you want to remove this header/footer and use that of the previous section instead?"},
      {21, uint16_t(B(mbYes) | B(mbNo)),
       "Are you sure that you want to delete the selected address(es)?"},
      {22, uint16_t(B(mbYes) | B(mbNo)),
       "Are you sure that you want to delete the \"%s\" clip?"},
      {23, uint16_t(B(mbYes) | B(mbNo) | B(mbCancel)),
       "One or more margins are set outside the printable area of the default printer.\r\rIf you click \"Yes\", Quorvane will set minimal values for these margins, and return you to the \"Page Settings\" dialog.\r\rIf you click \"No\", the current margin values will be kept, and the \"Page Settings\" dialog will be closed.\r\rIf you click \"Cancel\", no change will be made to the current margin values and you will be returned to the \"Page Settings\" dialog."},
      {24, uint16_t(B(mbYes) | B(mbNo) | B(mbCancel)),
       "The margins of section %d are set outside the printable area of your printer. Fragments of your document might not print correctly if you print it as is.\r\rClick \"Yes\" if you want Quorvane to print your document with additional scaling so that none of it gets cut off. Note that the page text and graphics will print with a slightly smaller size.\r\rClick \"No\" if you still want to print your document as is. Please bear in mind that some portions of your document might not print correctly.\r\rClick \"Cancel\" if you want to abort printing, and adjust your document margins manually."},
      {25, uint16_t(B(mbYes) | B(mbNo) | B(mbCancel)),
       "One or more of your document page margins are too small for the current printing options. Fragments of your document might not print if you print it as is with the current printing options.\r\rClick \"Yes\" if you want Quorvane to print your document with additional scaling so that none of it gets cut off. Note that the page text and graphics will print with a slightly smaller size.\r\rClick \"No\" if you still want to print your document as is. Please bear in mind that some portions of your document might not print correctly.\r\rClick \"Cancel\" if you want to abort printing, and adjust your document margins manually."},
      {26, uint16_t(B(mbOK)),
       "The Quorvane hyphenation module is not installed. Please use the setup of Quorvane to install the hyphenation module."},
      {27, uint16_t(B(mbOK)),
       "Sorry but the Quorvane hyphenation module currently does not support the \"%s\" language."},
      {28, uint16_t(B(mbYes) | B(mbNo)),
       "Manual and Automatic hyphenation cannot be run concurrently. Automatic hyphenation will be switched off for this document if you choose to proceed with manual hyphenation.\r\rClick \"Yes\" if you still want to launch manual hyphenation.\r\rClick \"No\" to return to the hyphenation dialog."},
      {29, uint16_t(B(mbYes) | B(mbNo)),
       "Quorvane has finished checking the current selection. Would you like to spellcheck the remainder of this header/footer?"},
      {30, uint16_t(B(mbYes) | B(mbNo)),
       "Quorvane has finished checking the body of this document. Would you like to spellcheck its headers and footers now?"},
      {31, uint16_t(B(mbYes) | B(mbNo)),
       "Quorvane has finished checking the active header/footer. Would you like to spellcheck the other headers/footers of this document now?"},
      {32, uint16_t(B(mbYes) | B(mbNo) | B(mbCancel)),
       "The \"%s\" bookmark could not be found in this document.\r\rClick \"Yes\" if you still want to create a hyperlink to this non-existent bookmark.\r\rClick \"No\" to choose a target from the existing bookmarks."},
      {33, uint16_t(B(mbYes) | B(mbNo) | B(mbCancel)),
       "Quorvane is about to paste clipboard data into the Ravovi Rora.\r\rPress \"Yes\" if you want the clipboard data to be appended to the current Ravovi Rora contents.\r\rPress \"No\" if you want the clipboard data to be inserted into the Ravovi Rora at its current insertion point."},
      {34, uint16_t(B(mbYes) | B(mbNo)),
       "No calculable expression is currently selected in this document.\rWould you like Quorvane to try to detect, then select such an expression in the document?"},
      {35, uint16_t(B(mbOK)),
       "A word of caution. You have associated the \"%s\" style with the highlighted list format. From now on, the list-formatting properties of the target style will automatically be used in combination with those of any other style(s) already associated with the chosen list format.\r\rOf course, you can use the top panel in this dialog to make changes to any level belonging to this list format. But be aware that such changes might affect other styles already associated with this list format.\r\rIf you want to adjust the list formatting options of the target style without affecting other related styles, you must first dissociate the target style from the highlighted list format. Use the dedicated buttons on the right (bottom half of this dialog)."},
      {36, uint16_t(B(mbYes) | B(mbNo)),
       "File \"%s\" does not seem to be a valid text document in any of the formats supported by Quorvane. Would you still like to open it in Quorvane as a plain text document?"},
      {37, uint16_t(B(mbYes) | B(mbNo)),
       "Quorvane has finished searching the selection.\rWould you like to search the remainder of this document?"},
      {38, uint16_t(B(mbYes) | B(mbNo)),
       "One or several hyperlinks in this document are referring to bookmarks that no longer exist. Would you like Quorvane to select these hyperlinks?\r\rWhen they are selected, you can deactivate, or delete them all at one go.\r\rIf you want to deal with these hyperlinks one by one, do no forget to format the multiple selection in any suitable way first so that you do not lose track of the hyperlinks."},
      {39, uint16_t(B(mbYes) | B(mbNo)),
       "The Quorvane Vezur Oded feature needs Spellcheck-As-You-Type (Tools | Options > Spellcheck) to be active.\r\rDo you want to enable Spellcheck-As-You-Type?"},
      {40, uint16_t(B(mbYes) | B(mbNo)),
       "Spellcheck-As-You-Type is required by the Quorvane Vezur Oded feature (Tools | Vezur Oded). Disabling Spellcheck-As-You-Type will also disable Vezur Oded.\r\rDo you still want to disable Spellcheck-As-You-Type?"},
      {41, uint16_t(B(mbYes) | B(mbNo)),
       "Spellcheck-As-You-Type is now enabled. Would you like to also enable the Quorvane Vezur Oded feature (Tools | Vezur Oded)?"},
      {42, uint16_t(B(mbYes) | B(mbNo)),
       "Are you sure that you want close this dialog without adding \"%s\" to the list?"},
      {43, uint16_t(B(mbYes) | B(mbNo)),
       "The current selection includes several paragraphs with identical text. Would you like Quorvane to select all the duplicate items?"},
      {44, uint16_t(B(mbYes) | B(mbNo)),
       "Currently, none of the document pages use this %s. Accordingly, it cannot be viewed or edited in the document window.\r\rTo view or edit this %s in the document window, please create the appropriate pages for Section %d, and try again. You might also need to adjust the settings at the bottom of the \"Section properties\" box."},
      {45, uint16_t(B(mbYes) | B(mbNo)),
       "The bookmark that you just renamed was the target of one or several hypertext links present in this document. As a consequence, these hyperlinks are now inoperative.\r\rWould you like Quorvane to update these hypertext links so that in the future they use the renamed bookmark as a target?"},
      {46, uint16_t(B(mbYes) | B(mbNo) | B(mbYesToAll)),
       "It seems that your sound card driver does not allow playing sounds in the so called asynchronous mode. Since you have sounds enabled for keystrokes in Quorvane, typed characters might appear on the screen with a delay.\r\rYou will have to disable part or all of the Quorvane background sounds.\r\rClick \"Yes\" to disable some of the keystroke sounds of Quorvane.\r\rClick \"Yes to All\" to disable all of the Quorvane background sounds.\r\rClick \"No\" if you do not want to disable any sounds in Quorvane.\r\rNote that you can always re-enable any sound in Quorvane through the \"Tools | Sounds...\" menu command of Quorvane."},
      {48, uint16_t(B(mbOK)),
       "Spellchecking complete.\r%d change(s) made.%s"},
      {49, uint16_t(B(mbYes) | B(mbNo)),
       "No spellchecker is installed for language %s.\r\rWould you like to download and install it now?"},
      {50, uint16_t(B(mbYes) | B(mbNo)),
       "This document contains text that is potentially marked as belonging to a wrong language or dialect. As a result, the Quorvane AutoCorrect, spellchecker, and various tools might work incorrectly regarding this document.\r\rDoes this document contain text belonging exclusively to the following language/dialect:\r\r%s"},
      {51, uint16_t(B(mbYes) | B(mbNo)),
       "Opening multiple hyperlinks at once may take a long time and cause your computer to respond slowly.\r\rDo you want to proceed?"},
      {52, uint16_t(B(mbOK)),
       "The \"%s\" command is currently unavailable because %s."},
  };
  // Marks the numbers seen, so that the check also runs the other way, from the program's count
  // back to this table. Each row's number is used as an index and must stay below that count.
  std::vector<bool> listed(kOptionalMessageCount, false);
  for (const Entry& e : entries) {
    SCOPED_TRACE(int(e.Number));
    EXPECT_STREQ(OptionalMessageText(e.Number), e.Text);
    EXPECT_EQ(OptionalMessageButtons(e.Number), e.Buttons);
    listed[e.Number] = true;
  }
  // A message added to the program raises the count and fails here until it gets a row above. The
  // counter is a uint8_t, so the loop can only end while kOptionalMessageCount is at most 255.
  for (uint8_t n = 0; n < kOptionalMessageCount; ++n) {
    if (!listed[n]) {
      EXPECT_TRUE(n == 11 || n == 17 || n == 47) << int(n);
    }
  }
}

TEST(MessageTextsTest, CaptionsCanBeReplacedForOneBoxAndPutBack) {
  // Both replacements are read back below and stay until ResetMessageCaptions brings back "&Yes"
  // and "Confirm". No box is shown in between.
  SetMsgButtonCaption(mbYes, "&Continue");
  SetMsgKindCaption(mkConfirmation, "Welcome");
  // Neither index belongs to a caption: buttons run up to kMsgButtonCount - 1, and 4 is no message
  // kind. Setting one must do nothing, and reading it must give an empty text, not memory past the
  // table.
  SetMsgButtonCaption(kMsgButtonCount, "ignored");
  SetMsgKindCaption(4, "ignored");
  EXPECT_STREQ(MsgButtonCaption(mbYes), "&Continue");
  EXPECT_STREQ(MsgKindCaption(mkConfirmation), "Welcome");
  EXPECT_STREQ(MsgButtonCaption(kMsgButtonCount), "");
  EXPECT_STREQ(MsgKindCaption(4), "");
  ResetMessageCaptions();
  EXPECT_STREQ(MsgButtonCaption(mbYes), "&Yes");
  EXPECT_STREQ(MsgKindCaption(mkConfirmation), "Confirm");
  // The wide button setting must not be on either once the captions are reset.
  EXPECT_FALSE(WideMessageButtons());
}

}  // namespace
}  // namespace qv
