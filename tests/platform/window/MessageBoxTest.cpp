/*
 * Tests the message box calls away from any visible window. In the first test a recorder acts as
 * the host: it answers boxes from a script and keeps every request and beep, which the test then
 * reads back. The second test has no host, so the box prints to stderr and still returns an
 * answer.
 */
#include "platform/window/WindowMessageBox.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

TEST_F(WindowTest, MessageBoxesAreRecordedAndAnsweredFromTheScript) {
  Register("Top");
  const HWND owner = Create("Top");
  TMessageBoxRecorder recorder;
  EXPECT_EQ(MessageBoxHost(), &recorder);
  // Enough for the first two boxes only; the five in the loop below find the script empty.
  recorder.Answers = {IDYES, IDRETRY};
  // The literal is split because a hex escape takes every hex digit that follows: an e directly
  // after \xDF would join the number.
  EXPECT_EQ(MessageBoxA(owner, "Gr\xFC\xDF" "e", "Frage", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(MessageBoxW(HWND(), u"\u0416", nullptr, MB_RETRYCANCEL), IDRETRY);
  // The script used up: each box answers as its Cancel button would.
  struct Case {
    UINT Type;
    int Answer;
  };
  for (const Case c : {Case{MB_OK | MB_ICONERROR, IDOK}, Case{MB_OKCANCEL, IDCANCEL},
                       Case{MB_YESNOCANCEL, IDCANCEL}, Case{MB_YESNO, IDNO},
                       Case{MB_ABORTRETRYIGNORE, IDABORT}}) {
    EXPECT_EQ(MessageBoxA(owner, "x", "y", c.Type), c.Answer) << c.Type;
  }
  // Two scripted boxes plus five from the loop. The assert stops the test before the indexing
  // below could run past the end.
  ASSERT_EQ(recorder.Boxes.size(), 7u);
  const TMessageBoxRequest& first = recorder.Boxes[0];
  EXPECT_EQ(first.Owner, owner);
  EXPECT_EQ(first.Text, u"Gr\u00FC\u00DFe");  // from code page 1252
  EXPECT_EQ(first.Caption, u"Frage");
  EXPECT_EQ(first.Type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_FALSE(first.Unicode);
  EXPECT_EQ(recorder.Boxes[1].Text, u"\u0416");
  // A null caption is recorded as "Error".
  EXPECT_EQ(recorder.Boxes[1].Caption, u"Error");
  EXPECT_TRUE(recorder.Boxes[1].Unicode);
  // A stale owner is no owner.
  DestroyWindow(owner);
  MessageBoxA(owner, nullptr, "", MB_OK);
  EXPECT_EQ(recorder.Boxes.back().Owner, HWND());
  EXPECT_EQ(recorder.Boxes.back().Text, u"");

  EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
  EXPECT_TRUE(MessageBeep(MB_SIMPLEBEEP));
  EXPECT_EQ(recorder.Beeps, (std::vector<UINT>{MB_ICONEXCLAMATION, MB_SIMPLEBEEP}));
}

TEST_F(WindowTest, WithoutAHostABoxAnswersAsItsCancelButton) {
  ASSERT_EQ(MessageBoxHost(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(HWND(), "Disk full", "Save", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Save: Disk full\n");
  EXPECT_TRUE(MessageBeep(0));
}

}  // namespace
}  // namespace qv::win::test
