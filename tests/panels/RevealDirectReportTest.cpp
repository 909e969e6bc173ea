// The direct-formatting report of the Reveal formatting page as golden text (control bytes
// written readably: "[id:text]" a link, "[id:id2:text]" one with a second id, "{id:text}" a
// double-click link, "(hint)" a link's hint key, "#n#" toolbar icon n, "+"/"-" the expand and
// collapse boxes, "*" bold, "~" grey, "^" the first indent, "|" the second, "=" a rule, "%n%" a
// line background, "!n!" a text colour, "_" a non-breaking space), and its input read from a
// document.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/model/DocObject.h"
#include "document/model/DocStandIns.h"
#include "document/model/FontManager.h"
#include "document/model/Document.h"
#include "document/model/Formats.h"
#include "document/model/Par.h"
#include "document/model/Styles.h"
#include "panels/RevealDirectReport.h"

namespace qv::test {
namespace {

// Walks the report byte by byte and turns its control bytes into visible marks, so an expected
// report can be written as an ordinary string literal. A control byte without a case is copied
// unchanged and then shows up as a mismatch in the comparison.
std::string RevealReadable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because 0xA0 held in a signed char would be negative and never reach its case
    // below.
    const auto c = static_cast<uint8_t>(text[i]);
    // 0x01 both opens and closes a link; only an opening one is followed by 0x02. The id part up
    // to 0x03 is copied as it stands, so 01 02 "5000:3" 03 "italic" 01 reads "[5000:3:italic]".
    if ((c == 0x01 || c == 0x05) && i + 1 < text.size() && text[i + 1] == '\x02') {
      const size_t close = text.find('\x03', i);
      out += (c == 0x05 ? "{" : "[") + text.substr(i + 2, close - i - 2) + ":";
      i = close;
      continue;
    }
    // Handles codes that enclose their argument between two equal bytes. It moves i to the closing
    // byte, and the loop's increment then steps past it. Two adjacent bytes give an empty
    // argument, which is how the "!!" and "%%" that end a colour or background come about.
    auto section = [&](char mark) {
      const size_t end = text.find(static_cast<char>(c), i + 1);
      out += mark + text.substr(i + 1, end - i - 1) + mark;
      i = end;
    };
    switch (c) {
      // The closing byte is the same for both kinds of link, so the bracket opened last in the
      // output decides: after "[0:-]{0:*Font formatting*" it is "}".
      case 0x01: out += out.rfind('{') != std::string::npos && out.rfind('{') > out.rfind('[') ? "}" : "]"; break;
      // The helper writes the same mark at both ends, so the last one is replaced by the closing
      // parenthesis.
      case 0x04: section('('); out.back() = ')'; break;
      case 0x06: out += "-"; break;
      case 0x07: out += "+"; break;
      case 0x0B: out += "*"; break;
      case 0x0C: section('!'); break;
      case 0x0D: out += "\n"; break;
      case 0x0E: out += "~"; break;
      case 0x0F: section('%'); break;
      case 0x10: out += "="; break;
      case 0x11: section('#'); break;
      case 0x13: out += "^"; break;
      case 0x14: out += "|"; break;
      case 0xA0: out += "_"; break;
      default: out += static_cast<char>(c);
    }
  }
  return out;
}

// The hint key is derived from the fragment number, so "(k3)" in an expected text shows that the
// link took the key of the run with fragment 3.
TRevealRun RevealTestRun(int32_t attribute, const std::string& description, int32_t fragment, int32_t count) {
  TRevealRun run;
  run.Attribute = attribute;
  run.Description = description;
  run.HintKey = "k" + std::to_string(fragment);
  run.Fragment = fragment;
  run.Count = count;
  return run;
}

// Only direct formatting over the document: a style whose paragraphs are all bold and partly
// italic, a run listed, paragraphs without direct formatting.
TEST(RevealDirectReportTest, DirectFormattingByStyleForTheDocument) {
  TDirectReportInput in;
  in.Tint = 7;
  in.Background = 8;
  // One bit per group: the two open ones show "-" and a body, the others only a heading with "+".
  // The paragraph group is open but has no runs, which brings out its grey sentence.
  in.Expanded = (1u << rgFont) | (1u << rgParagraph);
  TRevealStyleRuns normal;
  normal.Style = 0;
  normal.Name = "Normal";
  // Comes out as the second id of "[200:1:paragraphs]", so it names a fragment and is not a count.
  normal.Paragraphs = 1;
  normal.Entire.push_back(RevealTestRun(caBold, "bold", 2, 1));
  TRevealRun italic = RevealTestRun(caItalic, "italic", 3, 2);
  // A listed run gets a numbered line for each entry of Ranges: fragments 4 and 5 become the lines
  // "*1*" and "*2*", each with its own links.
  italic.Listed = true;
  italic.Ranges = {4, 5};
  normal.Partial.push_back(italic);
  in.Font.ByStyle.push_back(normal);
  EXPECT_EQ(RevealReadable(BuildDirectFormattingReport(in)),
            "\n=\n[0:-]{0:*Font formatting*}:"
            "%7%\n\nThe *[62:0:Normal]* [200:1:paragraphs] are !224!entirely formatted!! with the following direct "
            "formatting:\n%7%^\n\n[5100:2:bold]_[6000:2:(Normal)#19#]_[6200:2:(Normal)#22#]^"
            "\n\nThe *Normal* paragraphs are also partially formatted with the following direct formatting:\n^"
            "\n[200:3:(k3)*2* fragments] formatted with [5000:3:italic]_[6000:3:(Normal)#19#]_[6200:3:(Normal)#22#]"
            "_[7001:3:#24#]:\n\n      [8000:4:#*1*]_[9000:4:#20#]_[10000:4:#19#]\n      [8000:5:#*2*]_[9000:5:#20#]"
            "_[10000:5:#19#]^%%"
            "\n\n=\n[1:-]{1:*Paragraph formatting*}:~\nNo direct paragraph formatting. The paragraph formatting of the "
            "document completely corresponds to the paragraph formatting of the associated paragraph style(s).~%%"
            "\n\n=\n[2:+]{2:*Styles*}\n\n=\n[3:+]{3:*Language*}\n\n=\n[4:+]{4:*Objects and special characters*}\n\n");
}

// All formatting at the cursor position: the common format, the runs on alternating
// backgrounds, the caret's style; the language with a spellchecker; nothing special.
TEST(RevealDirectReportTest, AllFormattingAtTheCursorPosition) {
  TDirectReportInput in;
  in.Scope = rsCaret;
  // Switches the font group from ByStyle to Common and Runs, which are filled below.
  in.DirectOnly = false;
  in.Tint = 7;
  in.Background = 8;
  in.Font.HasCommon = true;
  in.Font.Common = "bold";
  // The background changes with the attribute, not with the run: bold stands on 7, while both
  // sizes share 8.
  in.Font.Runs = {RevealTestRun(caBold, "bold", 0, 1), RevealTestRun(caSize, "12 pt", 1, 1),
                  RevealTestRun(caSize, "14 pt", 2, 1)};
  in.CaretStyle.Style = 3;
  in.CaretStyle.Name = "Heading 1";
  TRevealLanguageUse english;
  english.Name = "English (United States)";
  english.Spellchecker = true;
  in.Languages = {english};
  // Every group is open except the paragraph one, so that one shows no body.
  in.Expanded = 0xFF & ~(1u << rgParagraph);
  EXPECT_EQ(RevealReadable(BuildDirectFormattingReport(in)),
            "\n=\n[0:-]{0:*Font formatting*}:\nThe text at current cursor position is formatted with [4900:bold]."
            "\n%7%\n\n[5000:0:bold].\n%8%\n\n[5000:1:12 pt].\n[5000:2:14 pt].%%"
            "\n\n=\n[1:+]{1:*Paragraph formatting*}"
            "\n\n=\n[2:-]{2:*Styles*}:\nThe text at the current cursor position is formatted with the *[60:3:Heading 1]* "
            "style."
            "\n\n=\n[3:-]{3:*Language*}:\nThe text at current cursor position is marked as belonging to the "
            "[11000:#18#_English_(United_States)] language."
            "\n\n=\n[4:-]{4:*Objects and special characters*}:~\nThe text at current cursor position contains no objects "
            "or special characters.~\n\n");
}

// The selection's styles with the unused ones, several languages, objects and fields.
TEST(RevealDirectReportTest, StylesLanguagesObjectsAndFieldsOfTheSelection) {
  TDirectReportInput in;
  in.Scope = rsSelection;
  // The unused styles are nested in the styles group but have a bit of their own; both must be set
  // for the names to appear.
  in.Expanded = (1u << rgStyles) | (1u << rgLanguage) | (1u << rgObjects) | (1u << rgUnusedStyles);
  TRevealStyleUse normal;
  normal.Style = 0;
  normal.Name = "Normal";
  normal.Run = RevealTestRun(0, "Normal", 0, 3);
  in.Styles = {normal};
  // Style 0 is listed without the "[65:...]" link that style 4 gets. Normal is also among the used
  // styles above; the two lists are written independently.
  in.Unused = {{0, "Normal"}, {4, "Quote"}};
  TRevealLanguageUse english, french;
  english.Name = "English";
  english.Run = RevealTestRun(caLanguage, "English", 1, 1);
  french.Name = "French";
  // Puts icon 18 before the name; English, without it, shows the bare name.
  french.Spellchecker = true;
  french.Run = RevealTestRun(caLanguage, "French", 2, 2);
  in.Languages = {english, french};
  in.Objects = {{1004, "tab characters", 2}, {3088, "hyperlinks", 1}};
  // The fields group is left closed, so only its heading is expected and "Hyperlink" does not
  // appear.
  in.Fields = {{3088, "Hyperlink", 1}};
  EXPECT_EQ(RevealReadable(BuildDirectFormattingReport(in)),
            "\n=\n[0:+]{0:*Font formatting*}\n\n=\n[1:+]{1:*Paragraph formatting*}"
            "\n\n=\n[2:-]{2:*Styles*}:\nThe selection includes:\n\n[200:0:(k0)*3* fragments] formatted with the "
            "[70:0:*Normal*] style_[7000:0:#23#]"
            "\n\n   [6:-]{6:*Unused styles*}:\n|\n*[61:0:Normal]*\n*[61:4:Quote]*_[65:4:#21#]\n\n"
            "[66:Delete all unused styles]|"
            "\n\n=\n[3:-]{3:*Language*}:\nThe selection includes:\n\n[200:1:(k1)*1* fragment] associated with the "
            "[12000:1:English] language\n[200:2:(k2)*2* fragments] associated with the [12000:2:#18#_French] "
            "language_[7000:2:#23#]"
            "\n\n=\n[4:-]{4:*Objects and special characters*}:\nThe selection includes:\n\n   [1004:tab characters: *2*]"
            "\n   [3088:hyperlinks: *1*]\n   [5:+]{5:*Fields*}\n||\n\n");
}

TEST(RevealDirectReportTest, TheTintIsNinetySevenPercentOfEachChannel) {
  EXPECT_EQ(RevealTint(0xF0F0F0), 0xE8E8E8u);  // 240 * 97 / 100 = 232
  // 255 * 97 / 100 is 247.35, cut to 247 = 0xF7; the zero channels stay zero.
  EXPECT_EQ(RevealTint(0x0000FF), 0x0000F7u);
  EXPECT_EQ(RevealTint(0), 0u);
}

// Read from a document: the bold word of a Normal paragraph is direct formatting of that style,
// the paragraphs' own alignment too; a tab is an object.
TEST(RevealDirectReportTest, TheDocumentsRunsByStyle) {
  TStandIns stand;
  // Restores the previous styles in its destructor, so that a failing ASSERT, which returns at
  // once, restores them too. The document is declared later and is therefore destroyed while these
  // styles are still set.
  struct TRealStyles {
    IDocStyles* Previous = SetDocStyles(&StyleManagerDocStyles());
    ~TRealStyles() { SetDocStyles(Previous); }
  } styles;
  TDoc doc(true);
  TStreamBuilder first, second;
  first.Run("plain ").Attr(caBold, 1).Run("bold").Attr(caBold, 0).Special(pcTab).Run("x").Mark();
  second.Run("centred").Mark();
  SetParagraphs(doc, {first, second}, {2, 0, 0, 0});
  // Only the second paragraph gets an alignment of its own, so it is expected under Partial with a
  // count of 1.
  doc.Par(1)->Format[paAlignment] = 1;
  TRevealFragments fragments;
  const TDirectReportInput in = CollectDirectReport(doc, rsDocument, true, 0xFF, {}, 0xF0F0F0, fragments);
  ASSERT_EQ(in.Font.ByStyle.size(), 1u);
  const TRevealStyleRuns& fonts = in.Font.ByStyle.front();
  ASSERT_EQ(fonts.Partial.size(), 1u);
  EXPECT_TRUE(fonts.Entire.empty());
  EXPECT_EQ(fonts.Partial.front().Description, "bold");
  // The report input holds only fragment numbers; the ranges behind them are looked up in the
  // separate fragments object.
  const TRevealRanges* bold = fragments.At(fonts.Partial.front().Fragment);
  ASSERT_NE(bold, nullptr);
  ASSERT_EQ(bold->size(), 1u);
  // "plain " takes offsets 0 to 5, so "bold" starts at 6 and its exclusive end is 10, where the
  // tab stands.
  EXPECT_EQ((*bold)[0].Start.Offset, 6);
  EXPECT_EQ((*bold)[0].End.Offset, 10);
  ASSERT_EQ(in.Paragraph.ByStyle.size(), 1u);
  ASSERT_EQ(in.Paragraph.ByStyle.front().Partial.size(), 1u);
  EXPECT_EQ(in.Paragraph.ByStyle.front().Partial.front().Count, 1);
  ASSERT_EQ(in.Objects.size(), 1u);
  EXPECT_EQ(in.Objects.front().Id, 1004);
  EXPECT_EQ(in.Objects.front().Count, 1);
  EXPECT_EQ(fragments.Objects[4].size(), 1u);
  ASSERT_EQ(in.Styles.size(), 1u);
  EXPECT_EQ(in.Styles.front().Run.Count, 1);  // both paragraphs in one range
  EXPECT_EQ(in.Languages.size(), 1u);
  // The whole report is made of it.
  const std::string report = BuildDirectFormattingReport(in);
  // The literal is split because a hex escape takes in every hex digit after it: "\x025000" would
  // be read as one character.
  EXPECT_NE(report.find("formatted with \x01\x02" "5000:"), std::string::npos);
}

// Reporting all formatting, a common face the system lacks is named so.
TEST(RevealDirectReportTest, AMissingFaceIsNamedInTheCommonFormat) {
  TStandIns stand;
  TFontManager fonts;
  TFontManager* previous = FontManager();
  SetFontManager(&fonts);
  const int32_t missing = fonts.RegisterFont("Qv Missing Face", 0, false);
  TDoc doc(true);
  TStreamBuilder p;
  p.Attr(caFont, missing).Run("text").Mark();
  SetParagraphs(doc, {p}, {1, 0, 0, 0});
  TRevealFragments fragments;
  const TDirectReportInput in = CollectDirectReport(doc, rsDocument, false, 0xFF, {}, 0xF0F0F0, fragments);
  // Put back before the assertions: a failing ASSERT returns early and would leave the global
  // pointer on the destroyed local manager.
  SetFontManager(previous);
  ASSERT_GE(missing, 0);
  // The test depends on the machine really lacking this face; otherwise there would be nothing to
  // note.
  ASSERT_FALSE(fonts.Registration(missing).Installed);
  EXPECT_TRUE(in.Font.HasCommon);
  // The note starts with a blank, ready to follow the common format, and encloses its text in
  // colour 224 and the empty colour that ends it.
  EXPECT_EQ(in.Font.CommonNote, " \x0c" "224\x0c(the \"Qv Missing Face\" font is unavailable on this system)\x0c\x0c");
}

}  // namespace
}  // namespace qv::test
