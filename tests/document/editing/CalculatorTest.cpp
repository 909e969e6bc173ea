#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DocImage.h"
#include "EditStandIns.h"
#include "document/DocBuilder.h"
#include "document/editing/Calculator.h"
#include "document/structure/Selection.h"
#include "foundation/EventSounds.h"
#include "foundation/MessageBoxes.h"
#include "foundation/SysLocale.h"
#include "platform/clipboard/SystemClipboard.h"

namespace qv::test {
namespace {

class SoundRecorder : public IEventSounds {
 public:
  void Play(int32_t event) override { Played.push_back(event); }
  std::vector<int32_t> Played;
};

// Records each box (kind, optional number, text) and answers from a script (OK when empty).
class ScriptedBoxes : public IMessageBoxView {
 public:
  // An answer is used up by the box that receives it, front first. With Answers = {mrNo} the first
  // box gets No and a second box in the same call gets OK.
  TMessageAnswer Show(const TMessageRequest& request) override {
    Shown.push_back(std::to_string(request.Kind) + "/" + std::to_string(request.OptionalIndex) + " " +
                    request.Text);
    TMessageAnswer answer{mrOk, false, false};
    if (!Answers.empty()) {
      answer.Result = Answers.front();
      Answers.erase(Answers.begin());
    }
    return answer;
  }
  std::vector<std::string> Shown;
  std::vector<int32_t> Answers;
};

class CalculatorTest : public ::testing::Test {
 protected:
  // Each Set call hands back the service it replaces, which the destructor needs for restoring.
  // The separator is fixed to a point because the expressions and expected results are written as
  // "12.50" and "20.00".
  CalculatorTest() {
    board_ = clip::SetClipboard(&memory_);
    sounds_ = SetEventSounds(&sounds);
    boxes_ = SetMessageBoxView(&boxes);
    separator_ = SysLocale().DecimalSeparator;
    SysLocale().DecimalSeparator = '.';
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
  }
  ~CalculatorTest() override {
    doc_.reset();
    SysLocale().DecimalSeparator = separator_;
    SetMessageBoxView(boxes_);
    SetEventSounds(sounds_);
    clip::SetClipboard(board_);
  }
  void Set(const std::vector<std::string>& texts) {
    std::vector<TStreamBuilder> pars;
    for (const std::string& t : texts) pars.push_back(TextPar(t));
    SetParagraphs(*doc_, pars, {static_cast<int32_t>(pars.size()), 0, 0, 0});
  }
  void Select(int32_t sp, int32_t so, int32_t ep, int32_t eo) {
    // The caret is placed at the end of the range before the range is selected.
    doc_->Caret = DocPosAt(ep, eo);
    SetSelection(*doc_, sp, so, ep, eo, 0);
  }
  // The clipboard's CF_TEXT without its terminator; "-" when there is none.
  std::string ClipText() {
    // Both formats are copied out between Open and Close. Of the text one trailing zero byte is
    // dropped, so the bytes of "14" plus terminator come back as "14".
    memory_.Open(77);
    const clip::TClipData* data = memory_.GetData(clip::CF_TEXT);
    std::string s = data ? std::string(data->Bytes.begin(), data->Bytes.end()) : "-";
    const clip::TClipData* marker = memory_.GetData(clip::RegisterClipboardFormat("Non-whole Words"));
    // The marker's size is kept as a side effect: 1 after a successful calculation, -1 when the
    // format is absent.
    nonWhole_ = marker ? static_cast<int32_t>(marker->Bytes.size()) : -1;
    memory_.Close();
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
  }
  // Calculates the whole first paragraph's text.
  std::string CalcParagraph(const std::string& text) {
    // The outcome of CalculateExpression is not looked at here. If it fails, ClipText returns
    // whatever was on the clipboard before, so a test that expects failure has to empty the
    // clipboard first.
    Set({text});
    Select(0, 0, 0, doc_->ParLength(0));
    CalculateExpression(*doc_);
    return ClipText();
  }

  TEditStandIns stand_;
  clip::TMemoryClipboard memory_;
  SoundRecorder sounds;
  ScriptedBoxes boxes;
  std::unique_ptr<TDoc> doc_;
  int32_t nonWhole_ = -1;

 private:
  clip::IClipboard* board_;
  IEventSounds* sounds_;
  IMessageBoxView* boxes_;
  char separator_ = '.';
};

TEST_F(CalculatorTest, TheSumGoesToTheClipboardWithTheMarkerAndTheSound) {
  // The results show the rules for the output form: multiplication binds tighter (2 + 12 = 14),
  // two decimals in the operands stay as two, a currency moves to the front, a percentage is taken
  // of the left operand (200 - 20 = 180), and a large value is written with an exponent.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2+3*4", "14"},         {"12.50 + 7.50", "20.00"}, {"$10 + $2.5", "$12.5"},
      {"3 usd + 4 usd", "USD7"}, {"200 - 10%", "180"},     {"1e10 + 1", "1.00000E+010"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(CalcParagraph(text), expected) << text;
    EXPECT_EQ(nonWhole_, 1) << text;
  }
  // One sound per calculation, in a single recorder for the whole loop, so the count must equal
  // the number of cases.
  EXPECT_EQ(sounds.Played, std::vector<int32_t>(cases.size(), kCalculatorSound));
  EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(CalculatorTest, ParagraphsAndRangesAreAddedUpAndTheDocumentStays) {
  Set({"3", "4", "x 5 y"});
  const TDocImage before = Image(*doc_);
  Select(0, 0, 1, 2);  // both paragraphs, the second's mark included
  EXPECT_TRUE(CalculateExpression(*doc_));
  // Numbers in separate paragraphs are added although no operator stands between them: 3 + 4 = 7.
  EXPECT_EQ(ClipText(), "7");
  // A second range adds the 5 inside the third paragraph.
  TDocRange third;
  MakeDocRange(2, 2, 2, 3, third);
  // Inserting at Count() appends the range, so the selection now holds two ranges and the sum
  // becomes 7 + 5 = 12.
  doc_->Selection->Insert(doc_->Selection->Count(), third);
  EXPECT_TRUE(CalculateExpression(*doc_));
  EXPECT_EQ(ClipText(), "12");
  // A calculation reads the document and writes to the clipboard: neither the content nor the undo
  // history may change.
  EXPECT_EQ(Image(*doc_), before);
  EXPECT_EQ(doc_->UndoHistory.Count(), 0);
}

TEST_F(CalculatorTest, AnErrorIsShownWithItsPartSelectedAndTheClipboardUntouched) {
  struct Case {
    std::string Text;
    std::string Message;
    int32_t Start, End;  // the selection afterwards
  };
  // Start and End are offsets in the text. In "7 + 1/0" the zero divisor is at 6 to 7 and in the
  // third text "abc" is at 4 to 7. The missing bracket has no text to select, so its place is the
  // end, 4, with an empty range.
  const Case cases[] = {
      {"7 + 1/0", "division by zero", 6, 7},
      {"(2+3", "closing bracket \")\" expected", 4, 4},
      {"2 + abc + 1", "invalid number \"abc\"", 4, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    boxes.Shown.clear();
    // Emptying the clipboard makes the "-" below prove that this failed calculation put nothing
    // there.
    memory_.Open(77);
    memory_.Empty();
    memory_.Close();
    EXPECT_EQ(CalcParagraph(c.Text), "-");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0], "1/255 Calculation error: " + c.Message + ".");
    EXPECT_EQ(doc_->Caret.Offset, c.Start);
    EXPECT_EQ(doc_->HasSelection(), c.End > c.Start);
    if (c.End > c.Start) {
      TDocRange selected;
      doc_->Selection->GetBounds(selected);
      EXPECT_EQ(selected.Start.Offset, c.Start);
      EXPECT_EQ(selected.End.Offset, c.End);
    }
  }
  EXPECT_TRUE(sounds.Played.empty());
}

TEST_F(CalculatorTest, WithoutASelectionTheUserMayHaveAnExpressionFound) {
  Set({"The total is 12*3 + 4 dollars, paid."});
  // Offset 15 lies between "12" and "*", inside the expression that starts at 13.
  doc_->Caret = DocPosAt(0, 15);
  // "No": the selection message names the operation.
  boxes.Answers = {mrNo};
  EXPECT_FALSE(CalculateExpression(*doc_));
  ASSERT_EQ(boxes.Shown.size(), 2u);
  EXPECT_EQ(boxes.Shown[0].substr(0, 5), "3/34 ");
  EXPECT_EQ(boxes.Shown[1],
            "2/255 The \"calculate expression\" operation can only be applied to a selection of "
            "text.\rMake a selection and try again.");
  // "Yes": the longest calculable text around the caret is selected.
  boxes.Shown.clear();
  boxes.Answers = {mrYes};
  // Finding an expression returns false even when it succeeds, because it just makes the
  // selection. The second call below calculates it: 12*3 + 4 = 40, with "dollars" written as "$".
  EXPECT_FALSE(CalculateExpression(*doc_));
  EXPECT_EQ(boxes.Shown.size(), 1u);
  TDocRange selected;
  doc_->Selection->GetBounds(selected);
  // Offsets can index the text directly here because this paragraph has one byte per position.
  EXPECT_EQ(ParText(*doc_, 0).substr(static_cast<size_t>(selected.Start.Offset),
                                     static_cast<size_t>(selected.End.Offset - selected.Start.Offset)),
            "12*3 + 4 dollars");
  EXPECT_TRUE(CalculateExpression(*doc_));
  EXPECT_EQ(ClipText(), "$40");
  // Nothing calculable: the information.
  Set({"no numbers here"});
  doc_->Caret = DocPosAt(0, 3);
  // A selection left from the step above would be calculated instead of leading to the question.
  CollapseSelection(*doc_, 0);
  boxes.Shown.clear();
  boxes.Answers = {mrYes};
  EXPECT_FALSE(CalculateExpression(*doc_));
  ASSERT_EQ(boxes.Shown.size(), 2u);
  EXPECT_EQ(boxes.Shown[1].find("2/255 Quorvane could not detect any calculable expression"), 0u);
}

TEST_F(CalculatorTest, SelectionsHoldWhenFieldsAndUtf16CharactersWriteNoByte) {
  // A note reference (a field around its number mark) and a UTF-16 character take a
  // position each but give no byte of the plain text.
  const auto build = [this](const std::string& before, bool utf16, const std::string& after) {
    // The document is replaced on each call, so the new one has to be entered in Held again.
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    TDocBuilder b;
    TParBuilder& p = b.Par().Text(before);
    if (utf16) p.Utf16(0x2192);
    b.Note(p, "note");
    p.Text(after).End();
    b.Build(*doc_);
  };
  const auto selected = [this] {
    TDocRange r;
    doc_->Selection->GetBounds(r);
    return std::to_string(r.Start.Offset) + "-" + std::to_string(r.End.Offset);
  };
  // The error's place: the "0" after the note reference.
  build("1", false, " + 1/0");
  // The "1" is at 0, the reference takes position 1 and " + 1/0" starts at 2, which puts the zero
  // at 7. Counted in plain text bytes it would be 6, so the error's place has to be mapped back to
  // positions.
  Select(0, 0, 0, doc_->ParLength(0));
  EXPECT_FALSE(CalculateExpression(*doc_));
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0], "1/255 Calculation error: division by zero.");
  EXPECT_EQ(selected(), "7-8");
  // The expression found around the caret: offsets 8 to 24 hold "12*3 + 4 dollars".
  build("Total", true, " 12*3 + 4 dollars, paid.");
  // "Total" takes 0 to 4, the UTF-16 character 5, the reference 6 and a space 7, so the expression
  // starts at 8 and offset 10 is inside it.
  doc_->Caret = DocPosAt(0, 10);
  boxes.Answers = {mrYes};
  EXPECT_FALSE(CalculateExpression(*doc_));
  EXPECT_EQ(selected(), "8-24");
  EXPECT_TRUE(CalculateExpression(*doc_));
  EXPECT_EQ(ClipText(), "$40");
}

}  // namespace
}  // namespace qv::test
