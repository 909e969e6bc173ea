#include "foundation/MessageBoxes.h"

#include <gtest/gtest.h>

#include "TestSupport/MessageRecorder.h"
#include "foundation/Options.h"

namespace qv {
namespace {

using test::TMessageRecorder;

class MessageBoxesTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = OptionsHolder().Data().OptionalMessages; }
  void TearDown() override { OptionsHolder().Data().OptionalMessages = saved_; }
  std::vector<uint8_t> saved_;
};

TEST_F(MessageBoxesTest, SwitchedOffMessageAnswersItsStoredButtonUnseen) {
  TMessageRecorder boxes;  // no script: any box shown fails the test
  SetOptionalMessageAnswer(6, 0x81);
  EXPECT_EQ(mrNo, ShowOptionalMessage("Save?", mkConfirmation, 6));
  SetOptionalMessageAnswer(6, 0x80);
  EXPECT_EQ(mrYes, ShowOptionalMessage("Save?", mkConfirmation, 6));
  EXPECT_TRUE(boxes.Calls.empty());
}

TEST_F(MessageBoxesTest, DamagedAnswerByteShowsTheBox) {
  TMessageRecorder boxes;
  boxes.Answer(mrYes);
  SetOptionalMessageAnswer(6, 0xFF);
  EXPECT_EQ(mrYes, ShowOptionalMessage("Save?", mkConfirmation, 6));
  ASSERT_EQ(1u, boxes.Calls.size());
  EXPECT_EQ(kButtonsYesNoCancel, boxes.Calls[0].Buttons);
  EXPECT_EQ(6, boxes.Calls[0].Number);
}

TEST_F(MessageBoxesTest, TickedAnswersAreStoredExceptCancelAndEsc) {
  struct Case {
    uint8_t Number;
    TMessageAnswer Answer;
    int32_t Result;
    uint8_t Stored;
  };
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
    SCOPED_TRACE(::testing::Message() << int(c.Number) << " result " << c.Answer.Result);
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
    boxes.Answer(mrOk, true).Answer(mrOk);
    EXPECT_EQ(mrOk, ShowOptionalMessage(OptionalMessageText(26), mkInformation, 26));
    ASSERT_EQ(2u, boxes.Calls.size());
    EXPECT_EQ(kOptionalMessageDisabledText, boxes.Calls[1].Text);
    EXPECT_EQ(kNotOptional, boxes.Calls[1].Number);
  }
  EXPECT_EQ(0x82, OptionalMessageAnswer(26));
  TMessageRecorder boxes;
  EXPECT_EQ(mrOk, ShowOptionalMessage(OptionalMessageText(26), mkInformation, 26));
  EXPECT_TRUE(boxes.Calls.empty());
}

TEST_F(MessageBoxesTest, EscapeWithoutCancelButton) {
  TMessageRecorder boxes;
  boxes.Answer(mrCancel, false, true).Answer(mrCancel, false, true).Answer(mrCancel);
  EXPECT_EQ(mrNo, ShowMessageBox("q", mkConfirmation, kButtonsYesNo));
  EXPECT_EQ(mrOk, ShowMessageBox("i", mkInformation, kButtonsOK));
  EXPECT_EQ(mrCancel, ShowMessageBox("r", mkError, kButtonsRetryCancel));
}

TEST_F(MessageBoxesTest, NoViewAndSuppressedBoxesAnswerCancel) {
  IMessageBoxView* previous = SetMessageBoxView(nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(mrCancel, ShowMessageBox("Cannot open file \"x\".", mkError, kButtonsRetryCancel));
  EXPECT_NE(std::string::npos,
            ::testing::internal::GetCapturedStderr().find("Error: Cannot open file \"x\"."));
  SetMessageBoxView(previous);

  TMessageRecorder boxes;
  {
    TSuppressMessageBoxes quiet;
    EXPECT_EQ(mrCancel, ShowMessageBox("q", mkConfirmation, kButtonsYesNo));
    QueueMessageBox("later", mkInformation, kButtonsOK);
  }
  EXPECT_TRUE(boxes.Calls.empty());
  EXPECT_TRUE(TakeQueuedMessages().empty());
}

TEST_F(MessageBoxesTest, CallerFieldsAreConsumedByTheNextBox) {
  TMessageRecorder boxes;
  boxes.Answer(mrOk).Answer(mrOk);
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
  Options().Spellcheck.Flags2 = kSpellAsYouType | kSpellAlwaysSet;
  struct TSpy : IMessageBoxView {
    uint16_t Seen = 0xFFFF;
    TMessageAnswer Show(const TMessageRequest&) override {
      Seen = Options().Spellcheck.Flags2;
      return {mrOk, false, false};
    }
  } spy;
  IMessageBoxView* previous = SetMessageBoxView(&spy);
  ShowInformation("x");
  SetMessageBoxView(previous);
  EXPECT_EQ(kSpellAlwaysSet, spy.Seen);
  EXPECT_EQ(kSpellAsYouType | kSpellAlwaysSet, Options().Spellcheck.Flags2);
  Options().Spellcheck.Flags2 = 0;
}

TEST_F(MessageBoxesTest, QueuedMessagesShowLaterInOrder) {
  QueueMessageBox("first", mkInformation, kButtonsOK);
  QueueMessageBox(OptionalMessageText(26), mkInformation, kButtonsOK, 26);
  const std::vector<TQueuedMessage> queued = TakeQueuedMessages();
  ASSERT_EQ(2u, queued.size());
  TMessageRecorder boxes;
  boxes.Answer(mrOk).Answer(mrOk);
  SetOptionalMessageAnswer(26, 0);
  for (const TQueuedMessage& m : queued) ShowQueuedMessage(m);
  ASSERT_EQ(2u, boxes.Calls.size());
  EXPECT_EQ(kNotOptional, boxes.Calls[0].Number);
  EXPECT_EQ(26, boxes.Calls[1].Number);
}

TEST(MessageTextsTest, TableAndDisplayText) {
  EXPECT_STREQ("File \"%s\" is used by another program. Make a copy?", OptionalMessageText(0));
  for (uint8_t empty : {11, 17, 47}) {
    EXPECT_STREQ("", OptionalMessageText(empty));
    EXPECT_EQ(0, OptionalMessageButtons(empty));
  }
  EXPECT_EQ(MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbYesToAll),
            OptionalMessageButtons(46));
  EXPECT_EQ(MsgButtonBit(mbNo) | MsgButtonBit(mbIgnore), OptionalMessageButtons(8));
  EXPECT_EQ(kButtonsOK, OptionalMessageButtons(52));
  EXPECT_EQ(OptionalMessageButtons(6), OptionalMessageButtons(6 | 0x80));  // masked
  EXPECT_STREQ("", OptionalMessageText(53));
  EXPECT_EQ("Tom && Jerry", MessageDisplayText("Tom & Jerry"));
  EXPECT_EQ("- ", MessageDisplayText("-"));
  EXPECT_EQ("a-b", MessageDisplayText("a-b"));
  EXPECT_STREQ("N&o to All", MsgButtonCaption(mbNoToAll));
  EXPECT_EQ(mrNone, MsgButtonResult(mbHelp));
  EXPECT_STREQ("Confirm", MsgKindCaption(mkConfirmation));
}

}  // namespace
}  // namespace qv
