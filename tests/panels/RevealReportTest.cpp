// The root of the Reveal formatting report as golden text (control bytes written as in the
// Sections report's test: "[id:text]" a link, "[id:id2:text]" one with a second id, "*" bold,
// "~" grey, "<" and ">" centring on and off, "|" the second indent's toggle, "_" a non-breaking
// space, a line end a new line), and the fragment a bare caret describes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/model/DocStandIns.h"
#include "document/structure/TableFixture.h"
#include "panels/RevealReport.h"

namespace qv::test {
namespace {

std::string Readable(const std::string& text) {
  std::string out;
  bool centred = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == 0x01 && i + 1 < text.size() && text[i + 1] == '\x02') {
      const size_t close = text.find('\x03', i);
      out += "[" + text.substr(i + 2, close - i - 2) + ":";
      i = close;
      continue;
    }
    switch (c) {
      case 0x01:
        out += "]";
        break;
      case 0x08:
        out += "[ ]";
        break;
      case 0x09:
        out += "[x]";
        break;
      case 0x0B:
        out += "*";
        break;
      case 0x0D:
        out += "\n";
        break;
      case 0x0E:
        out += "~";
        break;
      case 0x14:
        out += "|";
        break;
      case 0x15:
        out += centred ? ">" : "<";
        centred = !centred;
        break;
      case 0xA0:
        out += "_";
        break;
      default:
        out += static_cast<char>(c);
    }
  }
  return out;
}

TEST(RevealReportTest, TheOkButtonIsGreyUntilAUsableSelectionExists) {
  TCompareReportInput in;
  in.State = 1;
  EXPECT_EQ(Readable(BuildCompareFormattingReport(in)),
            "\nPlease select the *first fragment* in the document whose formatting you would like to compare, then "
            "click the *OK* button below.\n\nOr click the *Cancel* button below to cancel comparing formatting.\n\n\n"
            "<\n*~[    OK    ]~       [20001:[  Cancel  ]]>*\n\n");
  in.State = 2;
  in.UsableSelection = true;
  EXPECT_EQ(Readable(BuildCompareFormattingReport(in)),
            "\nThe [200:1:first selection fragment] has been recorded.\n\nPlease select the *second fragment* in the "
            "document whose formatting you would like to compare to the previously selected fragment, then click the "
            "*OK* button below.\n\nOr click the *Cancel* button below to cancel comparing formatting.\n\n\n"
            "<\n*[20000:[    OK    ]]       [20001:[  Cancel  ]]>*\n\n");
}

TCompareReportInput Recorded() {
  TCompareReportInput in;
  in.State = 3;
  in.Font = {DefaultCharFormat(), DefaultCharFormat()};
  in.Paragraph = {DefaultParFormat(), DefaultParFormat()};
  in.StyleName = {"Normal", "Normal"};
  return in;
}

TEST(RevealReportTest, IdenticalFragmentsGiveOneSentenceAndNoApplyLink) {
  TCompareReportInput in = Recorded();
  in.Font[1][caLanguage] = 1031;  // not compared
  in.Paragraph[1][paOutlineLevel] = 2;
  EXPECT_EQ(Readable(BuildCompareFormattingReport(in)),
            "\nThe selected [200:1:fragment_*#1*] and [200:2:fragment_*#2*] are identically formatted.<\n\n\n\n"
            "*[20001:[  Close  ]]*>\n\n");
}

TEST(RevealReportTest, DifferencesNameWhatEachFragmentHasAndOfferToApplyIt) {
  TCompareReportInput in = Recorded();
  in.Font[0][caBold] = 1;
  in.StyleName[1] = "Heading 1";
  in.Paragraph[1][paAlignment] = kMixed;  // fragment 2 mixes a compared paragraph value
  const std::string report = Readable(BuildCompareFormattingReport(in));
  EXPECT_EQ(report.find("\n*Formatting differences:*\n\nThe [200:1:fragment *#1*] is formatted with [5000:"), 0u)
      << report;
  EXPECT_NE(report.find("], [70:the \"Normal\" style].|\n\n[20005:1:*Apply the above formatting to the fragment #2.*]|"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("The [200:2:fragment *#2*] is formatted with [5000:not bold], [70:the \"Heading 1\" style].|\n\n"
                        "[20005:2:*Apply the above formatting to the fragment #1.*]|"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\n\nNote that the selected [200:2:fragment_*#2*] includes differently formatted "
                        "subfragments."),
            std::string::npos)
      << report;
}

TEST(RevealReportTest, OutsideAComparisonTheScopeIsReportedOrExplained) {
  TCompareReportInput in;
  in.DirectReport = "\rREPORT";
  in.ForDocument = false;
  in.UsableSelection = false;  // a selection of row-end marks only
  EXPECT_EQ(Readable(BuildCompareFormattingReport(in)),
            "~The formatting information is unavailable because the selected fragment in the active document "
            "contains only \"end of row\" characters.");
  in.UsableSelection = true;
  EXPECT_EQ(Readable(BuildCompareFormattingReport(in)),
            "[50:[x]]Report only direct formatting (i.e. the formatting that doesn't match the formatting of the "
            "corresponding paragraph styles)\nREPORT");
  in.UsableSelection = false;
  in.ForDocument = true;
  in.DirectOnly = false;
  EXPECT_EQ(Readable(BuildCompareFormattingReport(in)).substr(0, 8), "[50:[ ]]");
}

TEST(RevealReportTest, ABareCaretTakesOneCharacterOnEachSide) {
  TDoc doc(false);
  SetParagraphs(doc, {TextPar("abc"), TextPar("")}, {2, 0, 0, 0});
  struct TCase {
    TDocPos Caret;
    TDocRange Expected;
  };
  const TCase cases[] = {
      {{0, 1}, {{0, 0}, {0, 2}}},
      {{0, 0}, {{0, 0}, {0, 1}}},  // none before it at a paragraph's start
      {{0, 3}, {{0, 2}, {0, 3}}},  // the paragraph mark is not taken
      {{1, 0}, {{1, 0}, {1, 0}}},  // an empty paragraph
  };
  for (const TCase& c : cases) {
    doc.Caret = c.Caret;
    const TDocRange r = RevealCaretRange(doc);
    EXPECT_EQ(r.Start.Par, c.Expected.Start.Par);
    EXPECT_EQ(r.Start.Offset, c.Expected.Start.Offset) << c.Caret.Offset;
    EXPECT_EQ(r.End.Offset, c.Expected.End.Offset) << c.Caret.Offset;
  }
}

TEST(RevealReportTest, ASelectionOfRowEndMarksOnlyIsToldApart) {
  TDoc doc(true);
  TTableBuilder b;
  b.Text("before");
  b.Row(0, {1000, 2000});
  b.Text("after");
  b.Build(doc);
  TDocPos rowEnd{-1, -1};
  for (int32_t p = 0; p < doc.ParCount() && rowEnd.Par < 0; ++p)
    for (int32_t o = 0; o < doc.ParLength(p); ++o)
      if (doc.Par(p)->Codes.Data()[o] == pcRowEnd) rowEnd = {p, o};
  ASSERT_GE(rowEnd.Par, 0);
  doc.Selection->SetSingle(rowEnd.Par, rowEnd.Offset, rowEnd.Par, rowEnd.Offset + 1);
  EXPECT_TRUE(SelectionIsRowEndsOnly(doc));
  doc.Selection->SetSingle(0, 0, 0, 3);
  EXPECT_FALSE(SelectionIsRowEndsOnly(doc));
  doc.Selection->SetSingle(0, 1, 0, 1);
  EXPECT_FALSE(SelectionIsRowEndsOnly(doc));  // a bare caret
}

}  // namespace
}  // namespace qv::test
