// The Sections page's report as golden text: the report's control bytes written as readable
// marks ("[id:text]" a link, "{id:text}" a double-click link, "*" bold, "~" grey, "[-]" "[+]"
// the group boxes, "[x]" "[ ]" check boxes, "----" a rule, "_" a non-breaking space, a line
// end a new line).
#include <gtest/gtest.h>

#include <string>

#include "foundation/Units.h"
#include "panels/SectionReport.h"

namespace qv::test {
namespace {

std::string ReadableReport(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    switch (c) {
      case 0x01:
      case 0x05: {
        const bool opening = i + 1 < text.size() && text[i + 1] == '\x02';
        if (!opening) {
          out += c == 0x01 ? "]" : "}";
          break;
        }
        const size_t close = text.find('\x03', i);
        out += (c == 0x01 ? "[" : "{") + text.substr(i + 2, close - i - 2) + ":";
        i = close;
        break;
      }
      case 0x06:
        out += "[-]";
        break;
      case 0x07:
        out += "[+]";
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
      case 0x10:
        out += "----";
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

TSectionReportSection Plain() {
  TSectionReportSection s;
  InitPageSetup(s.PageSetup);
  return s;
}

TSectionReportInput Input(int32_t count) {
  TSectionReportInput in;
  in.Unit = muInches;
  for (int32_t i = 0; i < count; ++i) in.Sections.push_back(Plain());
  return in;
}

TEST(SectionReportTest, OneSectionHasNoBreaksGroup) {
  TSectionReportInput in = Input(1);
  in.Sections[0].HeaderFooters[1] = {true, false, true};   // odd header with text, used
  in.Sections[0].HeaderFooters[3] = {true, false, false};  // odd footer used by no page
  in.Sections[0].HeaderFooters[2] = {true, true, true};    // an empty even footer
  in.Sections[0].PageSetup.MirrorMargins = 1;
  in.Sections[0].PageNumberFormat = pnLowerRoman;
  in.Sections[0].PageNumberStart = 4;
  EXPECT_EQ(ReadableReport(BuildSectionReport(in, 0, 0xFF)),
            "\n"
            "[1:[-]]{1:*Page Settings*}:\n"
            "Paper format: US Letter, 8 1/2 x 11 in, portrait orientation. [9:Change...]\n"
            "\n"
            "Margins: left 1.25\", top 1\", right 1.25\", bottom 1\", header 0.5\", footer 0.5\". [10:Change...]\n"
            "\n"
            "[11:[x]]Mirror margins in all the document sections.\n"
            "\n"
            "----\n"
            "[2:[-]]{2:*Column Settings*}:\n"
            "1 column. [8:Change...]\n"
            "\n"
            "----\n"
            "[3:[-]]{3:*Page Numbering*}:\n"
            "Default number format: i, ii, iii, iv, v...; numbering starts at iv. [13:Change...]\n"
            "\n"
            "----\n"
            "[4:[-]]{4:*Headers/Footers*}:\n"
            "Odd Page header. [19:View_/_Edit] or [21:Delete]\n"
            "Odd Page footer. [27:View_/_Edit] or [29:Delete] ~*Note:* currently, none of the document pages use "
            "this footer.~\n"
            "No own Even Page header. [14:Create]\n"
            "No own Even Page footer. [22:Create]\n"
            "No own First Page header. [30:Create]\n"
            "No own First Page footer. [34:Create]\n"
            "\n"
            "[38:[ ]]Different header and footer on the first page of Section 1.\n"
            "\n"
            "[39:[ ]]Different headers/footers on odd and even pages in all the document sections.\n"
            "\n"
            "----\n"
            "[5:[-]]{5:*Footnotes/Endnotes*}:\n"
            "Footnote location: bottom of page; number format: 1, 2, 3, 4...; footnote numbering starts at: 1; "
            "numbering continues from previous section. [40:Change...]\n"
            "\n"
            "Endnote location: end of document; number format: i, ii, iii, iv...; endnote numbering starts at: i; "
            "numbering continues from previous section. [41:Change...]\n"
            "\n"
            "[12:[ ]]Suppress endnotes\n"
            "\n");
}

TEST(SectionReportTest, CollapsedGroupsShowOnlyTheirHeads) {
  TSectionReportInput in = Input(2);
  EXPECT_EQ(ReadableReport(BuildSectionReport(in, 1, 1u << srgColumns)),
            "\n"
            "[0:[+]]{0:*Breaks*}\n\n----\n"
            "[1:[+]]{1:*Page Settings*}\n\n----\n"
            "[2:[-]]{2:*Column Settings*}:\n1 column. [8:Change...]\n\n----\n"
            "[3:[+]]{3:*Page Numbering*}\n\n----\n"
            "[4:[+]]{4:*Headers/Footers*}\n\n----\n"
            "[5:[+]]{5:*Footnotes/Endnotes*}\n\n");
}

std::string Group(const TSectionReportInput& in, int32_t s, int32_t group) {
  std::string r;
  AppendSectionReportGroup(r, in, s, group, true);
  return ReadableReport(r);
}

TEST(SectionReportTest, BreaksBeforeAndAfter) {
  TSectionReportInput in = Input(3);
  in.Sections[0].BreakKind = sbOddPage;
  in.Sections[1].BreakKind = sbContinuous;
  in.Sections[1].BottomAlignedFootnotes = true;
  EXPECT_EQ(Group(in, 0, srgBreaks), "\n[0:[-]]{0:*Breaks*}:\n[7:Odd page section break] after.");
  EXPECT_EQ(Group(in, 1, srgBreaks),
            "\n[0:[-]]{0:*Breaks*}:\n[6:Odd page section break] before.\n[7:Continuous section break] after.\n\n"
            "*Note:* Section 2 includes bottom-aligned footnotes on its last page. To avoid mixing footnotes from "
            "different sections on the same page, [44:Section 3] will start on a new page despite the fact that a "
            "continuous section break precedes it.");
  EXPECT_EQ(Group(in, 2, srgBreaks),
            "\n[0:[-]]{0:*Breaks*}:\n[6:Continuous section break] before.\n\n"
            "*Note:* [43:Section 2] includes bottom-aligned footnotes on its last page. To avoid mixing footnotes "
            "from different sections on the same page, Section 3 will start on a new page despite the fact that a "
            "continuous section break precedes it.");
}

TEST(SectionReportTest, HeadersOfALaterSectionAreInheritedOrCreated) {
  TSectionReportInput in = Input(3);
  in.Sections[0].HeaderFooters[1] = {true, false, true};  // the first section's odd header
  in.Sections[0].HeaderFooters[4] = {true, true, true};   // an empty first-page header
  in.Sections[1].HeaderFooters[3] = {true, true, true};   // a blank odd footer of its own
  in.Sections[1].PageSetup.TitlePage = 1;
  const std::string second = Group(in, 2, srgHeadersFooters);
  EXPECT_NE(second.find("Section 3 has no defined individual Odd Page header. The Odd pages of Section 3 are "
                        "currently using the Odd Page header of [42:Section 1]. [20:Create own Odd Page header for "
                        "Section 3]."),
            std::string::npos)
      << second;
  EXPECT_NE(second.find("Section 3 has no defined individual Odd Page footer. The Odd pages of Section 3 are "
                        "currently using the Odd Page footer of [43:Section 2]. [28:Create own Odd Page footer for "
                        "Section 3]."),
            std::string::npos)
      << second;
  // Only an empty one in the first section: nothing to inherit.
  EXPECT_NE(second.find("No own First Page header. [30:Create]"), std::string::npos) << second;
  const std::string middle = Group(in, 1, srgHeadersFooters);
  EXPECT_NE(middle.find("Blank Odd Page footer. [27:View_/_Edit] or [29:Delete]\n"), std::string::npos) << middle;
  EXPECT_NE(middle.find("[38:[x]]Different header and footer on the first page of Section 2."), std::string::npos);
}

TEST(SectionReportTest, AContinuousBreakBeforeExplainsWhatThePagesUse) {
  TSectionReportInput in = Input(3);
  in.Sections[0].BreakKind = sbContinuous;
  in.Sections[1].BreakKind = sbContinuous;
  in.Sections[2].HeaderFooters[0] = {true, false, false};
  EXPECT_EQ(Group(in, 2, srgHeadersFooters),
            "\n[4:[-]]{4:*Headers/Footers*}:\n\nThe document pages of Section 3 use headers and footers of previous "
            "section because Section 3 is separated from previous section by a *Continuous* Section Break. But "
            "Section 3 still has its own headers/footers that are not used by any of the document pages:\n"
            "Even Page header. [15:View] or [17:Delete]\n\n"
            "[39:[ ]]Different headers/footers on odd and even pages in all the document sections.");
  const std::string pages = Group(in, 2, srgPageSettings);
  EXPECT_NE(pages.find("*Note:* The above settings are those of Section 3. Even so, the pages of Section 3 currently "
                       "display with the margins and page format of [42:Section 1]. This is because Section 3 is "
                       "separated from [42:Section 1] by a series of *Continuous* Section Breaks. If you want the "
                       "Section 3 pages to display with their own individual settings, you need to change the *type* "
                       "of section break separating Section 3 from [43:Section 2].\n[6:Click here to change break "
                       "type.]"),
            std::string::npos)
      << pages;
}

TEST(SectionReportTest, ColumnsAndCustomPaper) {
  TSectionReportInput in = Input(1);
  in.Unit = muCentimetres;
  in.Sections[0].ColumnCount = 3;
  in.Sections[0].EqualWidths = false;
  in.Sections[0].LineBetween = true;
  in.Sections[0].PageSetup.PageWidth = 5670;  // 10 cm
  in.Sections[0].PageSetup.PageHeight = 8505;  // 15 cm
  in.Sections[0].PageSetup.Landscape = 1;
  EXPECT_EQ(Group(in, 0, srgColumns),
            "\n[2:[-]]{2:*Column Settings*}:\n3 columns; columns can have different widths; line between columns. "
            "[8:Change...]");
  EXPECT_EQ(Group(in, 0, srgPageSettings).rfind(
                "\n[1:[-]]{1:*Page Settings*}:\nPaper format: custom, 10 x 15 cm, landscape orientation. [9:Change...]",
                0),
            0u);
}

}  // namespace
}  // namespace qv::test
