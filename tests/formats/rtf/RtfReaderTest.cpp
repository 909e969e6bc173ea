#include "formats/rtf/RtfReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LoaderTestSupport.h"
#include "document/content/ListNumbering.h"
#include "document/layout/Lines.h"
#include "document/model/FontManager.h"
#include "document/structure/Tables.h"
#include "formats/rtf/RtfPictures.h"
#include "foundation/CodePages.h"
#include "platform/fonts/FakeFonts.h"

namespace qv::test {
namespace {

// The character format in force at a position of a paragraph, read from its tags.
TCharFormat FormatAt(const TPar& par, int32_t pos) {
  TCharFormat f = DefaultCharFormat();
  const uint8_t* t = par.Text.Data();
  int32_t position = 0;
  for (int32_t at = 0; at < par.Text.Count();) {
    if (t[at] == 0 && at + kTagSize <= par.Text.Count() && t[at + 7] == 1) {
      const uint8_t code = t[at + 1];
      if (code <= tcLastAttr) {
        f[code] = static_cast<int32_t>(TagValue(t + at));
      } else if (code < tcFieldStart) {
        if (position == pos) return f;
        ++position;
      }
      at += kTagSize;
      continue;
    }
    if (position == pos) return f;
    ++position;
    ++at;
  }
  return f;
}

// The handles of the field marks of a paragraph, in stream order: +handle start, -handle end.
std::vector<int64_t> FieldMarks(const TPar& par) {
  std::vector<int64_t> marks;
  const uint8_t* t = par.Text.Data();
  for (int32_t at = 0; at + kTagSize <= par.Text.Count();) {
    if (t[at] == 0 && t[at + 7] == 1) {
      if (t[at + 1] == tcFieldStart) marks.push_back(TagValue(t + at));
      if (t[at + 1] == tcFieldEnd) marks.push_back(-int64_t{TagValue(t + at)});
      at += kTagSize;
    } else {
      ++at;
    }
  }
  return marks;
}

class RtfReaderTest : public RtfReadFixture {
 protected:
  std::vector<std::string> Pars(const std::string& rtf) { return Dump(*Read(rtf)); }

  TMessageRecorder recorder;
};

TEST_F(RtfReaderTest, TextGroupsAndEscapes) {
  const struct {
    std::string rtf;
    std::vector<std::string> pars;
  } cases[] = {
      {"{\\rtf1 a}b", {"a|"}},  // nothing behind the outermost group is read
      {"{\\rtf1 a\\par b\\par}", {"a|", "b|"}},
      {"{\\rtf1 a\\\nb\\\rc}", {"a|", "b|", "c|"}},
      {"{\\rtf1 x\\'e9\\'41\\'09y\\'96}", {"x\xE9" "A<tab>y<en>|"}},
      {"{\\rtf1 \\{\\}\\\\\\~\\_\\-}", {"{}\\<nbsp><c13><c16>|"}},
      {"{\\rtf1 a\tb\x97\xA0}", {"a<tab>b<em><nbsp>|"}},
      {"{\\rtf1 \\tab\\line\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
       {"<tab><line><em><en>\x95\x91\x92\x93\x94|"}},
      {"{\\rtf1 a{\\*\\unknown skipped {nested}}b{\\unknownword c}d}", {"abcd|"}},
      {"{\\rtf1 \\B bold}", {"bold|"}},  // upper-case words read as lower-case ones
      {"{\\rtf1 a\\'}", {"a|"}},         // a broken escape at the end
      {"{\\rtf1 a\\'4}", {"a4|"}},
      {"{\\rtf1 \\deleted gone\\deleted0 kept}", {"kept|"}},
      {"{\\rtf1 \\u-4064?}", {"<U+F020>|"}},
      // A Cyrillic letter in a Western font: the byte in code page 1251.
      {"{\\rtf1 \\uc2\\u1040 ab c}", {"\xC0 c|"}},
      {"{\\rtf1 {\\u1040}z}", {"\xC0z|"}},  // the group's end ends the fallback
      {"{\\rtf1 \\u1040\\'3fx}", {"\xC0x|"}},
      {"{\\rtf1 \\page\\column}", {"<page><col>|"}},
      {"{\\rtf1 \\mac \\'8e\x8e}", {"\xE9\xE9|"}},  // Macintosh bytes translated
  };
  for (const auto& c : cases) EXPECT_EQ(Pars(c.rtf), c.pars) << c.rtf;
}

TEST_F(RtfReaderTest, UnicodeCharactersTakeTheFontsCodePage) {
  auto doc = Read("{\\rtf1{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1\\fcharset0 Arial;}}"
                  "\\f0\\uc1\\u8364?\\u1046?\\f1\\u1046?}");
  const TPar& par = *doc->Par(0);
  ASSERT_EQ(par.Length(), 4);
  EXPECT_EQ(par.Codes.Data()[0], 0x88);  // the euro sign in code page 1251
  EXPECT_EQ(par.Codes.Data()[1], 0xC6);
  // In a Western font the Cyrillic letter switches to the Cyrillic registration for itself.
  EXPECT_EQ(par.Codes.Data()[2], 0xC6);
  EXPECT_EQ(RunCodePage(FormatAt(par, 2)[caFont]), 1251);
  EXPECT_EQ(RunCodePage(FormatAt(par, 3)[caFont]), 1252);
  // Without a font manager no Cyrillic registration can be had: the letter stays a UTF-16
  // character instead of becoming byte 0xBD of the Western code page ("1/2").
  SetFontManager(nullptr);
  auto unnamed = Read("{\\rtf1{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 a\\u1029?b\\par}");
  SetFontManager(manager_.get());
  ASSERT_EQ(unnamed->ParLength(0), 4);
  EXPECT_EQ(unnamed->Par(0)->Codes.Data()[1], pcUtf16);
  EXPECT_EQ(unnamed->CharAt(0, 1), u'\u0405');
}

TEST_F(RtfReaderTest, FontTable) {
  auto doc = Read("{\\rtf1{\\fonttbl{\\f3\\fcharset77 Monaco;}{\\f1 Arial{\\*\\falt Helv};}"
                  "\\f7 Flat;{\\f9 ;}}\\f3 a\\f1 b\\f42 c\\f7 d}");
  const TPar& par = *doc->Par(0);
  TFontManager& fonts = *manager_;
  const int32_t monaco = FormatAt(par, 0)[caFont];
  EXPECT_EQ(fonts.Registration(monaco).Name, "Monaco");
  EXPECT_EQ(fonts.Registration(monaco).RegisteredCharSet, 0);
  EXPECT_EQ(fonts.Registration(FormatAt(par, 1)[caFont]).Name, "Arial");
  // An unknown number gives the first font of the sorted table.
  EXPECT_EQ(fonts.Registration(FormatAt(par, 2)[caFont]).Name, "Arial");
  EXPECT_EQ(fonts.Registration(FormatAt(par, 3)[caFont]).Name, "Flat");
}

TEST_F(RtfReaderTest, TheFilesDefaultFont) {
  // \deff names the font of text without \f and of \plain; a number the table lacks is
  // no default.
  const struct {
    const char* rtf;
    std::vector<std::string> fonts;
  } cases[] = {
      {"{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}a\\par\\pard\\plain b\\f0 c\\plain d}",
       {"Arial", "Arial", "Times New Roman", "Arial"}},
      {"{\\rtf1\\ansi\\deff5{\\fonttbl{\\f0 Arial;}}a\\par\\pard\\plain b\\f0 c\\plain d}",
       {"Arial", "Times New Roman", "Arial", "Times New Roman"}},
  };
  for (const auto& c : cases) {
    auto doc = Read(c.rtf);
    std::vector<std::string> fonts;
    for (int32_t p = 0; p < doc->ParCount(); ++p)
      for (int32_t i = 0; i + 1 < doc->ParLength(p); ++i)
        fonts.push_back(manager_->Registration(FormatAt(*doc->Par(p), i)[caFont]).Name);
    EXPECT_EQ(fonts, c.fonts) << c.rtf;
  }
}

TEST_F(RtfReaderTest, ColourTable) {
  auto doc = Read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\ctint100;\\red256\\blue1;}"
                  "\\cf1 a\\cf2 b\\cf0 c\\cf3 d\\cf9 e\\cf-1 f}");
  const TPar& par = *doc->Par(0);
  const int32_t expected[] = {0x0000FF, 0, kAutoColor, 0x010000, kAutoColor, kAutoColor};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(FormatAt(par, i)[caColor], expected[i]) << i;
}

TEST_F(RtfReaderTest, CharacterWordsAndTheirLimits) {
  const TCharFormat& d = DefaultCharFormat();
  const struct {
    const char* words;
    int32_t attr;
    int32_t value;
  } cases[] = {
      {"\\fs1", caSize, d[caSize]},       {"\\fs2001", caSize, d[caSize]},
      {"\\fs2", caSize, 2},               {"\\fs2000", caSize, 2000},
      {"\\up3", caVertOffset, 1},         {"\\dn3", caVertOffset, -1},
      {"\\up-3", caVertOffset, -1},       {"\\dn2147483647", caVertOffset, -1073741823},
      {"\\expnd2", caSpacing, 10},        {"\\expnd2147483647", caSpacing, INT32_MAX},
      {"\\expnd-2147483648", caSpacing, INT32_MIN},
      {"\\expndtw-7", caSpacing, -7},     {"\\charscalex0", caHorzScale, d[caHorzScale]},
      {"\\charscalex601", caHorzScale, d[caHorzScale]},
      {"\\charscalex600", caHorzScale, 600},
      {"\\b", caBold, 1},                 {"\\b\\b0", caBold, 0},
      {"\\ul", caUnderline, 1},           {"\\ulwave", caUnderline, 11},
      {"\\ulthldash", caUnderline, 55},   {"\\ul\\ulnone", caUnderline, 0},
      {"\\striked5", caDoubleStrike, 1},  {"\\super", caScript, 1},
      {"\\sub\\nosupersub", caScript, 0}, {"\\b\\plain", caBold, 0},
      {"\\fs99999999999999", caSize, d[caSize]},  // digits past ten are passed over
  };
  for (const auto& c : cases) {
    auto doc = Read(std::string("{\\rtf1 ") + c.words + " x}");
    EXPECT_EQ(FormatAt(*doc->Par(0), 0)[static_cast<size_t>(c.attr)], c.value) << c.words;
  }
}

TEST_F(RtfReaderTest, GroupsRestoreTheCharacterFormat) {
  auto doc = Read("{\\rtf1 a{\\b b{\\i c}d}e}");
  const TPar& par = *doc->Par(0);
  const int32_t bold[] = {0, 1, 1, 1, 0};
  const int32_t italic[] = {0, 0, 1, 0, 0};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(FormatAt(par, i)[caBold], bold[i]) << i;
    EXPECT_EQ(FormatAt(par, i)[caItalic], italic[i]) << i;
  }
  // The next paragraph starts with tags for what differs from the defaults.
  auto second = Read("{\\rtf1\\b a\\par b}");
  EXPECT_EQ(FormatAt(*second->Par(1), 0)[caBold], 1);
}

TEST_F(RtfReaderTest, ParagraphWordsAndTheirLimits) {
  const TParFormat& d = DefaultParFormat();
  const struct {
    const char* words;
    int32_t attr;
    int32_t value;
  } cases[] = {
      {"\\sl0", paLineSpacing, 240},         {"\\sl1000", paLineSpacing, 240},
      {"\\sl-300\\slmult1", paMultiple, 0},  {"\\sl360\\slmult1", paMultiple, 1},
      {"\\sl-300\\slmult1", paLineSpacing, -300},
      {"\\sbauto1\\sb100", paSpaceBefore, 100}, {"\\sb100\\sbauto0", paSpaceBefore, 100},
      {"\\sbauto1", paSpaceBefore, -20},     {"\\saauto1\\saauto0", paSpaceAfter, 0},
      {"\\outlinelevel12", paOutlineLevel, 9}, {"\\outlinelevel-1", paOutlineLevel, 9},
      {"\\outlinelevel3", paOutlineLevel, 3}, {"\\ilvl20", paListLevel, 8},
      {"\\ilvl-2", paListLevel, 0},          {"\\qc", paAlignment, 1},
      {"\\qj\\pard", paAlignment, d[paAlignment]}, {"\\keepn", paKeepNext, 1},
      {"\\keepn\\keepnoff", paKeepNext, 0},  {"\\hyphpar0", paNoHyphenate, 1},
      {"\\ls5", paList, d[paList]},          {"\\li-720", paLeftIndent, -720},
  };
  for (const auto& c : cases) {
    auto doc = Read(std::string("{\\rtf1 ") + c.words + " x}");
    EXPECT_EQ(doc->Par(0)->Format[static_cast<size_t>(c.attr)], c.value) << c.words;
  }
}

TEST_F(RtfReaderTest, TabStops) {
  const struct {
    const char* words;
    std::vector<uint32_t> stops;
  } cases[] = {
      {"\\tx360", {PackTabStop(360, tkLeft, 0)}},
      {"\\jclisttab\\tx360", {}},  // the tab after a list label is no tab stop
      {"\\tqr\\tldot\\tx720\\tx1440", {PackTabStop(720, tkRight, 1), PackTabStop(1440, tkLeft, 0)}},
      {"\\tb500", {PackTabStop(500, tkBar, 0)}},
  };
  for (const auto& c : cases) {
    auto doc = Read(std::string("{\\rtf1 ") + c.words + " x\\par}");
    const TTabTable* table = TabManager().Table(doc->Par(0)->Format[paTabs]);
    const std::vector<uint32_t> stops = table ? table->Stops() : std::vector<uint32_t>{};
    EXPECT_EQ(stops, c.stops) << c.words;
  }
}

TEST_F(RtfReaderTest, SectionsAndPages) {
  auto doc = Read("{\\rtf1\\paperw11906\\margl1000\\cols99\\sbkodd a\\sect\\sbkeven\\pgnucrm"
                  "\\ftnstart0\\aftnstart99999 b}");
  ASSERT_EQ(doc->SectionCount(), 2);
  const TSection& first = *doc->SectionAt(0);
  EXPECT_EQ(first.PageSetup.PageWidth, 11906);
  EXPECT_EQ(first.PageSetup.MarginLeft, 1000);
  EXPECT_EQ(first.Format.ColumnCount, 64);
  // \sbkodd in the first section changes nothing; \sbkeven sets the break before section 2.
  EXPECT_EQ(first.Format.BreakKind, sbEvenPage);
  const TSection& second = *doc->SectionAt(1);
  EXPECT_EQ(second.PageNumberFormat, pnUpperRoman);
  EXPECT_EQ(second.FootnoteSettings.StartNumber, 1);
  EXPECT_EQ(second.EndnoteSettings.StartNumber, 16383);
  EXPECT_EQ(Dump(*doc), (std::vector<std::string>{"a<sect>", "b|"}));
}

// A section takes its endnotes at its end only where endnhere says so: the first section and
// every section reset by sectd keep them out until then; a section started without sectd
// takes the flag of the one before.
TEST_F(RtfReaderTest, EndnotesHereOrSuppressedBySection) {
  const struct {
    const char* rtf;
    std::vector<int> suppressed;
  } cases[] = {
      {"{\\rtf1 a\\par}", {1}},
      {"{\\rtf1\\endnhere a\\par}", {0}},
      {"{\\rtf1\\endnhere a\\sect\\sectd b\\par}", {0, 1}},
      {"{\\rtf1 a\\sect\\sectd\\endnhere b\\par}", {1, 0}},
      {"{\\rtf1\\endnhere a\\sect b\\par}", {0, 0}},
      {"{\\rtf1\\sectd\\endnhere a\\sect\\sectd\\titlepg b\\sect\\sectd\\endnhere c\\par}", {0, 1, 0}},
  };
  for (const auto& c : cases) {
    auto doc = Read(c.rtf);
    std::vector<int> got;
    for (int32_t s = 0; s < doc->SectionCount(); ++s) got.push_back(doc->SectionAt(s)->PageSetup.SuppressEndnotes);
    EXPECT_EQ(got, c.suppressed) << c.rtf;
  }
}

TEST_F(RtfReaderTest, DocumentSettings) {
  auto doc = Read("{\\rtf1\\deftab0\\viewzk2\\viewscale9999\\hyphauto0\\hyphhotz200"
                  "\\deflangcoding1031\\widowctrl\\margl500\\paperw10000\\ftnnrlc a\\sect"
                  "\\sectd\\ftnnauc b{\\*\\revtim\\yr2021\\mo2\\dy30}}");
  EXPECT_EQ(doc->DefaultTabWidth, 720);
  EXPECT_EQ(doc->ZoomMode, zmPageWidth);
  EXPECT_EQ(doc->Zoom, kMaxZoom);
  EXPECT_EQ(doc->AutoHyphenate, 0);
  EXPECT_EQ(doc->HyphenationZone, 200);
  EXPECT_EQ(doc->DefaultLanguage, 1031);
  EXPECT_EQ(doc->Par(0)->Format[paWidowControl], 1);
  ASSERT_EQ(doc->SectionCount(), 2);
  // \sectd keeps the note settings and takes the first section's page size and margins.
  const TSection& second = *doc->SectionAt(1);
  EXPECT_EQ(second.PageSetup.PageWidth, 10000);
  EXPECT_EQ(second.PageSetup.MarginLeft, 500);
  EXPECT_EQ(second.FootnoteSettings.NumberFormat, 3);
  // An impossible date gives the time of reading.
  EXPECT_GT(doc->Properties.RevisionTime, MakeDate(2022, 1, 1));
}

TEST_F(RtfReaderTest, Tables) {
  auto doc = Read("{\\rtf1\\trowd\\trleft-99999\\trgaph-5\\clbrdrb\\brdrs\\brdrdb\\brdrw15\\cellx1000"
                  "\\cellx99999\\intbl a\\cell b\\cell\\row\\intbl c\\cell\\row\\pard d}");
  EXPECT_EQ(Dump(*doc), (std::vector<std::string>{"a<c4>", "b<c4>", "<c5>", "c<c4>", "<c4>",
                                                  "<c5>", "d|"}));
  ASSERT_EQ(doc->TableRows.Count(), 2);
  const auto* row = doc->TableRows.GetAs<TTableRow>(0);
  EXPECT_EQ(row->LeftEdge, -31680);
  EXPECT_EQ(row->PaddingLeft, 0);
  ASSERT_EQ(row->CellCount, 2);
  EXPECT_EQ(row->Cells[0].RightEdge, 1000);
  EXPECT_EQ(row->Cells[0].Borders[bsBottom].Style, 1);  // a border's style is taken once
  EXPECT_EQ(row->Cells[0].Borders[bsBottom].Width, 15);
  EXPECT_EQ(row->Cells[1].RightEdge, 31680);
  EXPECT_TRUE(doc->Flag(dfHasTables));
  // The second row inherits the definition and gets its missing cell mark.
  EXPECT_EQ(doc->TableRows.GetAs<TTableRow>(1)->CellCount, 2);
}

TEST_F(RtfReaderTest, ACellEdgeThatReadsAsUnsetIsClampedLikeAnyOther) {
  // The parameter wraps to the value that marks an unset edge; the table pass after reading
  // once subtracted the left edge from it.
  auto doc = Read("{\\rtf\\trleft4\\cellx2147483648\\intbl\\cell");
  ASSERT_EQ(doc->TableRows.Count(), 1);
  const auto* row = doc->TableRows.GetAs<TTableRow>(0);
  ASSERT_EQ(row->CellCount, 1);
  EXPECT_EQ(row->Cells[0].RightEdge, -31680);
  EXPECT_EQ(row->LeftEdge, 4);
}

TEST_F(RtfReaderTest, TheSixtyFourthCellIsIgnored) {
  std::string rtf = "{\\rtf1\\trowd";
  for (int i = 1; i <= 64; ++i) rtf += "\\cellx" + std::to_string(i * 100);
  for (int i = 1; i <= 64; ++i) rtf += "\\intbl x\\cell";
  rtf += "\\row}";
  auto doc = Read(rtf);
  const auto* row = doc->TableRows.GetAs<TTableRow>(0);
  EXPECT_EQ(row->CellCount, kMaxCells);
  // The 64th cell mark is a paragraph mark, and the row end closes that paragraph into the
  // last cell.
  EXPECT_EQ(Dump(*doc)[62], "x|");
  EXPECT_EQ(Dump(*doc)[63], "x<c4>");
  EXPECT_TRUE(IsRowEndParagraph(*doc, 64));
}

TEST_F(RtfReaderTest, EmptyFieldResults) {
  const struct {
    std::string field;
    std::string text;  // the paragraph's positions
    int32_t fields;    // fields kept in the document
  } cases[] = {
      {"{\\field{\\*\\fldinst PAGE}{\\fldrslt }}", "?|", 1},
      {"{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}", "7|", 1},
      {"{\\field{\\*\\fldinst XE \"a\"}{\\fldrslt }}", "|", 1},
      {"{\\field{\\*\\fldinst SYMBOL 65 \\\\f \"Symbol\"}{\\fldrslt }}", "A|", 1},
      {"{\\field{\\*\\fldinst SYMBOL 3}}", " |", 1},
      {"{\\field{\\*\\fldinst INCLUDEPICTURE \"x.png\"}{\\fldrslt }}", "<c10>|", 1},
      {"{\\field{\\*\\fldinst PRIVATE data}{\\fldrslt }}", "|", 0},
      {"{\\field{\\*\\fldinst HYPERLINK \"http://a\"}{\\fldrslt }}", "|", 0},
      {"{\\field{\\*\\fldinst NOSUCHFIELD}{\\fldrslt r}}", "r|", 0},
  };
  for (const auto& c : cases) {
    auto doc = Read("{\\rtf1 " + c.field + "}");
    EXPECT_EQ(Dump(*doc)[0], c.text) << c.field;
    EXPECT_EQ(doc->Fields.Count(), c.fields) << c.field;
    if (c.fields == 1) {
      auto* field = doc->Fields.GetAs<TField>(0);
      EXPECT_EQ(FieldMarks(*doc->Par(0)),
                (std::vector<int64_t>{field->Handle(), -int64_t{field->Handle()}}))
          << c.field;
    } else {
      EXPECT_TRUE(FieldMarks(*doc->Par(0)).empty()) << c.field;
    }
  }
}

// \fldlock keeps a field's result; control symbols of an instruction stay the instruction's
// own escapes, so a date picture keeps its switch and its escaped separators.
TEST_F(RtfReaderTest, FieldLocksAndEscapesInInstructions) {
  const struct {
    std::string field;
    std::u16string instruction;
    uint8_t locked;
  } cases[] = {
      {"{\\field\\fldlock{\\*\\fldinst DATE \\@\"yyyy\\-MM\\-dd\"}{\\fldrslt 2024-03-15}}",
       u"DATE \\@\"yyyy\\-MM\\-dd\"", 1},
      {"{\\field{\\*\\fldinst DATE \\\\@ \"d\\~MMM\"}{\\fldrslt x}}", u"DATE \\@ \"d\\~MMM\"", 0},
      {"{\\field\\fldlock0{\\*\\fldinst PAGE}{\\fldrslt 1}}", u"PAGE", 0},
      {"{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}\\fldlock}", u"PAGE", 1},
  };
  for (const auto& c : cases) {
    auto doc = Read("{\\rtf1 " + c.field + "}");
    ASSERT_EQ(doc->Fields.Count(), 1) << c.field;
    const auto* field = doc->Fields.GetAs<TField>(0);
    EXPECT_EQ(field->Instruction, c.instruction) << c.field;
    EXPECT_EQ(field->Locked, c.locked) << c.field;
  }
  // The lock belongs to its own field group: a field inside a locked one's result is not
  // locked, and the locked one is again after it.
  auto doc = Read("{\\rtf1 {\\field\\fldlock{\\*\\fldinst TITLE}{\\fldrslt a{\\field{\\*\\fldinst PAGE}"
                  "{\\fldrslt 2}}}}}");
  ASSERT_EQ(doc->Fields.Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const auto* field = doc->Fields.GetAs<TField>(i);
    EXPECT_EQ(field->Locked, field->FieldCode == kFieldPage ? 0 : 1) << i;
  }
}

TEST_F(RtfReaderTest, IncludedPictureGetsAPlaceholderFileInTheTemporaryFolder) {
  auto doc = Read("{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE \"x.png\"}{\\fldrslt }}}");
  ASSERT_EQ(doc->Objects.Count(), 1);
  auto* picture = dynamic_cast<TRtfPicture*>(doc->Objects.GetAs<TDocObject>(0));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GoalWidth, 1440);
  EXPECT_EQ(picture->GoalHeight, 1440);
  ASSERT_FALSE(picture->PictureFile().empty());
  EXPECT_EQ(picture->PictureFile().rfind(TempFolder(), 0), 0u) << picture->PictureFile();
  EXPECT_EQ(ReadFile(picture->PictureFile()), WhitePixelPng());
  int32_t w = 0, h = 0;
  EXPECT_TRUE(PngPixelSize(ReadFile(picture->PictureFile()), w, h));
  EXPECT_EQ(w, 1);
}

TEST_F(RtfReaderTest, HyperlinkTakesThePictureBeforeIt) {
  const std::string png = WhitePixelPng();
  std::string hex;
  for (unsigned char ch : png) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", ch);
    hex += b;
  }
  auto doc = Read("{\\rtf1 {\\pict\\pngblip " + hex +
                  "}{\\field{\\*\\fldinst HYPERLINK \"http://a\"}{\\fldrslt }}}");
  ASSERT_EQ(doc->Fields.Count(), 1);
  const TPar& par = *doc->Par(0);
  EXPECT_EQ(Dump(*doc)[0], "<c10>|");
  const uint32_t link = doc->Fields.GetAs<TField>(0)->Handle();
  EXPECT_EQ(FieldMarks(par), (std::vector<int64_t>{link, -int64_t{link}}));
  // The start mark now comes first in the stream.
  EXPECT_EQ(par.Text.Data()[1], tcFieldStart);
}

TEST_F(RtfReaderTest, TocEntryKeepsTheHyperlinkStyleOwnFormat) {
  const std::string head =
      "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\*\\cs15\\b Hyperlink;}}";
  auto doc = Read(head + "{\\field{\\*\\fldinst TOC \\\\o}{\\fldrslt{\\cs15\\b a}}}"
                         "{\\field{\\*\\fldinst PAGE}{\\fldrslt{\\cs15\\b b}}}}");
  const TPar& par = *doc->Par(0);
  EXPECT_EQ(FormatAt(par, 0)[caBold], 0);  // inside the TOC result: no bold
  EXPECT_EQ(FormatAt(par, 1)[caBold], 1);
}

TEST_F(RtfReaderTest, Bookmarks) {
  auto doc = Read("{\\rtf1 {\\*\\bkmkstart m}a{\\*\\bkmkstart m}b{\\*\\bkmkend m}c"
                  "{\\*\\bkmkend m}d}");
  ASSERT_EQ(doc->Fields.Count(), 1);
  auto* mark = doc->Fields.GetAs<TField>(0);
  EXPECT_EQ(mark->EntryType, etBookmark);
  EXPECT_EQ(mark->Instruction, u"m");
  // The duplicate is dropped; the first end closes the one bookmark, the second nothing.
  EXPECT_EQ(FieldMarks(*doc->Par(0)),
            (std::vector<int64_t>{mark->Handle(), -int64_t{mark->Handle()}}));
  EXPECT_EQ(Dump(*doc)[0], "abcd|");
  // An end before its start closes nothing; the start then opens the bookmark as usual.
  auto early = Read("{\\rtf1 {\\*\\bkmkend z}a{\\*\\bkmkstart z}b{\\*\\bkmkend z}c}");
  ASSERT_EQ(early->Fields.Count(), 1);
  auto* z = early->Fields.GetAs<TField>(0);
  EXPECT_EQ(FieldMarks(*early->Par(0)), (std::vector<int64_t>{z->Handle(), -int64_t{z->Handle()}}));
  EXPECT_EQ(Dump(*early)[0], "abc|");
  // A bookmark still open at the end of the text ends in the last paragraph kept.
  auto open = Read("{\\rtf1\\ansi{\\*\\bkmkstart a}x\\par}");
  ASSERT_EQ(open->ParCount(), 1);
  auto* a = open->Fields.GetAs<TField>(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(FieldMarks(*open->Par(0)), (std::vector<int64_t>{a->Handle(), -int64_t{a->Handle()}}));
}

TEST_F(RtfReaderTest, StyleSheet) {
  auto doc = Read("{\\rtf1{\\stylesheet{\\s0\\fs20 Normal;}{\\s1\\sbasedon0\\snext2\\b Heading;}"
                  "{\\s2\\sbasedon222\\i ;}{\\b Lost;}{\\s3 Heading;}{\\*\\ds4 Section;}"
                  "{\\*\\cs10\\i Emphasis;}}\\s1 x}");
  const TStyleList& styles = *doc->Styles;
  ASSERT_EQ(styles.Count(), 3);
  EXPECT_EQ(styles[0].Name, "Normal");
  EXPECT_EQ(styles[0].CharDiff[caSize], 20);
  EXPECT_EQ(styles[1].Name, "Heading");
  EXPECT_EQ(styles[1].BasedOn, 0);
  EXPECT_EQ(styles[1].NextStyle, 2);
  EXPECT_EQ(styles[2].Name, "Style 1");
  EXPECT_EQ(styles[2].BasedOn, -1);
  EXPECT_EQ(doc->Par(0)->Format[paStyle], 1);
  // Style words leave no tags in the text.
  EXPECT_EQ(FormatAt(*doc->Par(0), 0)[caBold], 0);
}

TEST_F(RtfReaderTest, DocumentProperties) {
  auto doc = Read("{\\rtf1{\\info{\\title T\\'e9}{\\author Ann}{\\operator Bob}"
                  "{\\creatim\\yr2020\\mo2\\dy29\\hr13\\min5}}"
                  "{\\*\\userprops{\\upr{\\title Ab}{\\*\\ud{\\title \\u1040?b}}}}"
                  "{\\upr{\\subject Ab}{\\*\\ud{\\subject \\u1041?c}}}x}");
  EXPECT_EQ(doc->Properties.Title, u"T\u00E9");
  EXPECT_EQ(doc->Properties.Subject, u"\u0411c");
  EXPECT_EQ(doc->Properties.Author, "Ann");
  EXPECT_EQ(doc->Properties.LastAuthor, "Bob");
  int y = 0, m = 0, d = 0;
  SplitDate(doc->Properties.CreationTime, y, m, d);
  EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{2020, 2, 29}));
  auto upr = Read("{\\rtf1{\\upr{\\title Ab}{\\*\\ud{\\title \\u1040?b}}}}");
  EXPECT_EQ(upr->Properties.Title, u"\u0410b");
}

TEST_F(RtfReaderTest, OldStyleNumbering) {
  auto doc = Read("{\\rtf1{\\pn\\pnlvlbody\\pnucrm\\pnstart3{\\pntxta .}}a\\par\\pard"
                  "{\\pn\\pnlvlblt\\pnf0{\\pntxtb \\'b7}}b\\par\\pard{\\pn\\pnucrm}c}");
  ASSERT_EQ(doc->Lists.Count(), 2);
  auto* decimal = HandleTo<TAutoList>(static_cast<uint32_t>(doc->Par(0)->Format[paList]));
  ASSERT_NE(decimal, nullptr);
  EXPECT_EQ(decimal->Levels[0].NumberFormat, 0);  // upper Roman reads as decimal
  EXPECT_EQ(decimal->Levels[0].StartValue, 3);
  // The load puts the number's placeholder (level 0) in front of the text after it.
  EXPECT_EQ(decimal->Levels[0].Text, std::u16string(u"\0.", 2));
  auto* bullet = HandleTo<TAutoList>(static_cast<uint32_t>(doc->Par(1)->Format[paList]));
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(bullet->Levels[0].NumberFormat, 23);
  EXPECT_EQ(doc->Par(2)->Format[paList], 0);  // no text before or after: no list
}

TEST_F(RtfReaderTest, ListTableAndOverrides) {
  auto doc = Read(
      "{\\rtf1{\\*\\listtable{\\list\\listsimple1{\\listlevel\\levelnfc23\\levelstartat1"
      "{\\leveltext\\'01\\'b7;}\\fi-360\\li720}\\listid7}"
      "{\\list\\listhybrid{\\listlevel\\levelnfc4{\\leveltext\\'02\\'00.;}}\\listid8}}"
      "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}{\\listoverride\\listid7\\ls2}"
      "{\\listoverride\\listid8\\listoverridecount1{\\lfolevel\\listoverridestartat\\levelstartat5}\\ls3}"
      "{\\listoverride\\listid99\\ls4}}"
      "\\ls1 a\\par\\ls2 b\\par\\ls3\\ilvl0 c\\par\\pard\\ls4 d}");
  ASSERT_EQ(doc->Lists.Count(), 2);
  auto* bullets = doc->Lists.GetAs<TAutoList>(0);
  EXPECT_EQ(bullets->OverrideNumbers, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(bullets->Levels[0].NumberFormat, 23);
  EXPECT_EQ(bullets->Levels[0].Text, u"\u00B7");
  EXPECT_EQ(bullets->Levels[0].ParFormat[paLeftIndent], 720);
  auto* numbers = doc->Lists.GetAs<TAutoList>(1);
  EXPECT_FALSE(numbers->IsSimple());
  EXPECT_EQ(numbers->Levels[0].StartValue, 5);
  EXPECT_EQ(numbers->Levels[0].Text, std::u16string(u"\x0000.", 2));
  EXPECT_EQ(doc->Par(0)->Format[paList], static_cast<int32_t>(bullets->Handle()));
  EXPECT_EQ(doc->Par(1)->Format[paList], static_cast<int32_t>(bullets->Handle()));
  EXPECT_EQ(doc->Par(2)->Format[paList], static_cast<int32_t>(numbers->Handle()));
  EXPECT_EQ(doc->Par(3)->Format[paList], 0);
  EXPECT_TRUE(Dump(*doc)[0] == "a|");  // nothing of the tables reaches the text
}

// The labels of the paragraphs, their separators left out.
std::vector<std::u16string> Labels(TDoc& doc) {
  RenumberLists(doc);
  std::vector<std::u16string> out;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    std::u16string label = doc.Par(p)->ListLabelText();
    while (!label.empty() && (label.back() == u' ' || label.back() == u'\t')) label.pop_back();
    out.push_back(label);
  }
  return out;
}

TEST_F(RtfReaderTest, ListsOfOtherWriters) {
  // Numbering lays out label lines, which the documents give back to the line layout when they
  // go (after this scope's end, so the layout is installed until then).
  struct TLineLayoutScope {
    IParLayout* Previous = SetParLayout(&LineLayout());
    ~TLineLayoutScope() { SetParLayout(Previous); }
  } lineLayout;
  // A definition without \listsimple has nine levels.
  auto outline = Read(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\*\\listtable{\\list{\\listlevel\\levelnfc0"
      "{\\leveltext \\'02\\'00.;}{\\levelnumbers\\'01;}}{\\listlevel\\levelnfc4{\\leveltext \\'02\\'01);}"
      "{\\levelnumbers\\'01;}}\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7"
      "\\listoverridecount0\\ls1}}\\pard\\ls1 One\\par\\pard\\ls1\\ilvl1 Sub\\par\\pard\\ls1 Two\\par}");
  EXPECT_EQ(Labels(*outline), (std::vector<std::u16string>{u"1.", u"a)", u"2."}));
  // A restart inside \lfolevel makes a new list even after a first override of the list.
  auto restart = Read(
      "{\\rtf1{\\*\\listtable{\\list\\listsimple{\\listlevel\\levelnfc0{\\leveltext \\'02\\'00.;}}"
      "\\listid100}}{\\*\\listoverridetable{\\listoverride\\listid100\\listoverridecount0\\ls1}"
      "{\\listoverride\\listid100\\listoverridecount1{\\lfolevel\\listoverridestartat\\levelstartat7}"
      "\\ls2}}\\pard\\ls1 a\\par\\pard\\ls1 b\\par\\pard\\ls2 c\\par}");
  EXPECT_EQ(restart->Lists.Count(), 2);
  EXPECT_EQ(Labels(*restart), (std::vector<std::u16string>{u"1.", u"2.", u"7."}));
}

TEST_F(RtfReaderTest, NotesGoToTheirStories) {
  auto doc = Read("{\\rtf1 a{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} note}b"
                  "{\\footnote\\ftnalt end}c\\par}");
  // The second note follows text: its reference mark is the character before it.
  EXPECT_EQ(Dump(*doc), (std::vector<std::string>{"a<c17>bc|", "<c17> note|", "end|"}));
  EXPECT_EQ(doc->StoryCounts, (std::array<int32_t, 4>{1, 1, 1, 0}));
  int32_t references = 0, automatic = 0, endnotes = 0;
  for (int32_t i = 0; i < doc->Fields.Count(); ++i) {
    auto* f = doc->Fields.GetAs<TField>(i);
    if (f->EntryType == etNoteReference) {
      ++references;
      automatic += f->Automatic;
      ASSERT_NE(f->NoteTextField(), nullptr);
      EXPECT_EQ(f->NoteTextField()->RefMarkField(), f);
    }
    if (f->EntryType == etNoteText) endnotes += f->IsEndnote;
  }
  EXPECT_EQ(references, 2);
  EXPECT_EQ(automatic, 1);  // the second note has no mark of its own
  EXPECT_EQ(endnotes, 1);
}

TEST_F(RtfReaderTest, NotesStackedOnOneCharacterGetMarksOfTheirOwnBeyondALimit) {
  // Each note without a mark encloses the character before it; past 1,024 marks behind that
  // character, the next note gets a mark of its own (which the notes after it enclose).
  std::string rtf = "{\\rtf1 x";
  for (int i = 0; i < 1030; ++i) rtf += "{\\footnote n}";
  auto doc = Read(rtf + "\\par}");
  const TPar& main = *doc->Par(0);
  ASSERT_EQ(main.Length(), 3);
  EXPECT_EQ(main.Codes.Data()[0], 'x');
  EXPECT_EQ(main.Codes.Data()[1], pcNoteMark);
  int32_t references = 0, automatic = 0;
  for (int32_t i = 0; i < doc->Fields.Count(); ++i) {
    auto* f = doc->Fields.GetAs<TField>(i);
    if (f->EntryType != etNoteReference) continue;
    ++references;
    automatic += f->Automatic;
  }
  EXPECT_EQ(references, 1030);
  EXPECT_EQ(automatic, 1030 - 1025);
}

TEST_F(RtfReaderTest, HeadersAndFooters) {
  const struct {
    std::string group;
    std::vector<std::string> story;
  } cases[] = {
      {"{\\header a\\par}", {"a|"}},
      // Text after the last paragraph mark is kept (other writers end without \par).
      {"{\\header a\\par b}", {"a|", "b|"}},
      {"{\\footerf a}", {"a|"}},
      {"{\\header \\trowd\\cellx500\\intbl a\\cell\\row}", {"a<c4>", "<c5>", "|"}},
  };
  for (const auto& c : cases) {
    auto doc = Read("{\\rtf1 " + c.group + "x\\par}");
    std::vector<std::string> pars = Dump(*doc);
    ASSERT_EQ(pars.front(), "x|") << c.group;
    pars.erase(pars.begin());
    EXPECT_EQ(pars, c.story) << c.group;
    EXPECT_EQ(doc->StoryCounts[stHeadersFooters], static_cast<int32_t>(c.story.size()));
  }
  auto doc = Read("{\\rtf1{\\footerf f\\par}{\\headerl l\\par} x}");
  const TSection& s = *doc->SectionAt(0);
  ASSERT_NE(s.HeaderFooter(5), nullptr);
  ASSERT_NE(s.HeaderFooter(0), nullptr);
  EXPECT_EQ(s.HeaderFooter(5)->EntryType, etHeaderFooterText);
}

TEST_F(RtfReaderTest, StructureWordsStayWhereTheyBelong) {
  const struct {
    std::string rtf;
    std::vector<std::string> pars;
    int32_t sections;
  } cases[] = {
      // Nothing of a list table reaches the text, paragraph marks included.
      {"{\\rtf1{\\*\\listtable a\\par{\\list\\listid1 b\\par}\\sect}x}", {"x|"}, 1},
      // Sections divide the main text only.
      {"{\\rtf1 x{\\footnote n\\sect m}\\par}", {"x|", "n|", "m|"}, 1},
      // A row left open at the end is closed, and the text goes on after the table.
      {"{\\rtf1\\trowd\\cellx100\\cellx200\\intbl a\\cell}", {"a<c4>", "<c4>", "<c5>", "|"}, 1},
      {"{\\rtf1{\\header\\trowd\\cellx100 h\\cell\\row}x\\par}", {"x|", "h<c4>", "<c5>", "|"}, 1},
  };
  for (const auto& c : cases) {
    auto doc = Read(c.rtf);
    EXPECT_EQ(Dump(*doc), c.pars) << c.rtf;
    EXPECT_EQ(doc->SectionCount(), c.sections) << c.rtf;
  }
}

TEST_F(RtfReaderTest, PicturesTakeTheirSizeFromTheData) {
  // A JPEG start, an application segment and a frame header of 40 x 30 pixels.
  const std::string jpeg =
      "ffd8ffe000104a46494600010100000100010000ffc0000b080"
      "01e002801011100ffd9";
  auto doc = Read("{\\rtf1{\\pict\\jpegblip\\picw10\\pich10 " + jpeg +
                  "}{\\pict\\pngblip\\picwgoal300\\pichgoal200 89504e47}"
                  "{\\pict\\pngblip}{\\pict 0102}}");
  EXPECT_EQ(Dump(*doc)[0], "<c10><c10>|");
  ASSERT_EQ(doc->Objects.Count(), 2);
  auto* first = dynamic_cast<TRtfPicture*>(doc->Objects.GetAs<TDocObject>(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Kind, rpJpeg);
  EXPECT_EQ(first->GoalWidth, 40 * 15);
  EXPECT_EQ(first->GoalHeight, 30 * 15);
  auto* second = dynamic_cast<TRtfPicture*>(doc->Objects.GetAs<TDocObject>(1));
  EXPECT_EQ(second->GoalWidth, 300);
  EXPECT_EQ(second->Data, std::string("\x89PNG", 4));
}

TEST_F(RtfReaderTest, HorizontalRulesAndObjects) {
  auto doc = Read("{\\rtf1{\\pict{\\*\\picprop{\\sp{\\sn fHorizRule}{\\sv 1}}{\\sp{\\sn pctHR}{\\sv 50}}"
                  "{\\sp{\\sn other}{\\sv 9}}}}"
                  "{\\object\\objemb\\objw100{\\*\\objclass Paint}{\\*\\objdata 0102}"
                  "{\\result{\\pict\\pngblip 89}}}{\\object\\objemb}}");
  EXPECT_EQ(Dump(*doc)[0], "<c10><c11>|");
  auto* rule = dynamic_cast<TRtfPicture*>(doc->Objects.GetAs<TDocObject>(0));
  ASSERT_NE(rule, nullptr);
  EXPECT_TRUE(rule->IsHorizontalRule());
  EXPECT_EQ(rule->Shape, (TShapeProperties{{spShapeType, 1}, {spFilled, 1}, {spLine, 0},
                                           {spPercentHR, 50}, {spHeightHR, 30}, {spStandardHR, 1},
                                           {spNoShadeHR, 1}, {spHorizRule, 1}}));
  auto* object = dynamic_cast<TRtfObject*>(doc->Objects.GetAs<TDocObject>(1));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Kind, 1);
  EXPECT_EQ(object->Width, 100);
  EXPECT_EQ(object->ClassName, "Paint");
  EXPECT_EQ(object->Data, "\x01\x02");
  ASSERT_NE(object->Picture, nullptr);
  EXPECT_EQ(object->Picture->Kind, rpPng);
}

TEST_F(RtfReaderTest, IndexEntries) {
  auto doc = Read("{\\rtf1 a{\\xe\\bxe {\\v Main\\:Sub}{\\txe See \"x\"}}{\\xe }b}");
  ASSERT_EQ(doc->Fields.Count(), 1);
  auto* entry = doc->Fields.GetAs<TField>(0);
  EXPECT_EQ(entry->FieldCode, kFieldIndexEntry);
  EXPECT_EQ(entry->Instruction, u"XE \"Main:Sub\" \\t \"See \\\"x\\\"\" \\b");
  EXPECT_EQ(Dump(*doc)[0], "ab|");
}

TEST_F(RtfReaderTest, ClipBankMarkOnlyInTheClipBank) {
  auto plain = Read("{\\rtf1\\ravizibank x}");
  EXPECT_FALSE(plain->Flag(dfInternal));
  TTestDispatcher dispatcher;
  dispatcher.SetStateFlags(dsLoadingClipBank);
  auto bank = Read("{\\rtf1\\ravizibank x}");
  EXPECT_TRUE(bank->Flag(dfInternal));
  dispatcher.SetStateFlags(0);
  auto kinds = Read("{\\rtf1\\tblseltype7\\wrttargtype9\\wrttarg500 x}");
  EXPECT_EQ(kinds->TableSelectionKind, 0);
  EXPECT_EQ(kinds->WritingTargetUnit, 0);
  EXPECT_EQ(kinds->WritingTarget, 500);
}

TEST_F(RtfReaderTest, LoaderCases) {
  // A restored safe copy of a DOC file gets its format code and recorded name back.
  const std::string copy = Path("copy.rtf");
  WriteFile(copy, "{\\rtf1{\\*\\autosavedorigfmt doc}{\\*\\autosavedorigname /d/Report.doc}x\\par}");
  {
    TDoc doc(true);
    doc.SetFlag(dfRestoredCopy, true);
    doc.SetFlag(dfFinalParMark, true);
    ASSERT_TRUE(LoadPath(doc, copy, fcRtf));
    EXPECT_EQ(doc.FormatCode, fcDoc);
    EXPECT_EQ(doc.FileName, "/d/Report.doc");
  }
  // A caret stored past the end of its paragraph is clamped.
  {
    Options().LoadSave.SaveCaretPos = true;
    TDoc doc(true);
    doc.SetFlag(dfFinalParMark, true);
    ASSERT_TRUE(LoadMemory(doc, "{\\rtf1\\dskparnr1\\dskcharnr99 ab\\par cd\\par}", fcRtf));
    EXPECT_EQ(doc.Caret.Par, 1);
    EXPECT_EQ(doc.Caret.Offset, 2);
  }
  // An inserted RTF file adds no empty paragraph.
  {
    TTestDispatcher dispatcher;
    dispatcher.SetStateFlags(dsInsertingFile);
    TDoc doc(true);
    TDocOpeningOptions out;
    ASSERT_TRUE(LoadMemory(doc, "{\\rtf1 a\\par}", fcRtf, &out));
    EXPECT_EQ(Dump(doc), (std::vector<std::string>{"a"}));
  }
}

TEST_F(RtfReaderTest, EveryParagraphPassesTheTextGate) {
  const std::string rtf =
      "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1;}\\f0\\cf1 a\\'00\\'01\\u1\\u-1"
      "\\trowd\\cellx100\\intbl b\\cell\\row\\sect{\\footnote n}{\\header h}"
      "{\\field{\\*\\fldinst PAGE}}\\par}";
  auto doc = Read(rtf);
  for (int32_t p = 0; p < doc->ParCount(); ++p) {
    TPar& par = *doc->Par(p);
    EXPECT_EQ(ParTextError(par.Text.Data(), par.Text.Count(), par.Codes.Data(), par.Codes.Count()),
              nullptr)
        << p;
  }
}

TEST_F(RtfReaderTest, HostileShapesReadInBoundedStackAndTime) {
  const std::string deep = "{\\rtf1 a" + std::string(100000, '{') + "b";
  auto nested = Read(deep);
  EXPECT_EQ(Dump(*nested)[0], "a|");  // groups beyond the depth limit are skipped whole
  auto balanced = Read("{\\rtf1 a" + std::string(5000, '{') + "b" + std::string(5000, '}') + "c}");
  EXPECT_EQ(Dump(*balanced)[0], "ac|");
  auto word = Read("{\\rtf1 \\" + std::string(1000000, 'b') + "12345678901234567890 x}");
  EXPECT_EQ(Dump(*word)[0], "x|");
  EXPECT_EQ(Dump(*Read("{\\rtf1 {\\b abc")), (std::vector<std::string>{"abc|"}));
  EXPECT_EQ(Dump(*Read("{\\rtf1 a\\'")), (std::vector<std::string>{"a|"}));
  auto fields = Read("{\\rtf1 " + std::string(3000, '{') + "\\field{\\*\\fldinst PAGE}x}");
  EXPECT_GE(fields->ParCount(), 1);
}

TEST_F(RtfReaderTest, ManyEntriesOfOneKind) {
  // Bookmarks closed in the order they were opened, styles sharing a name, lists named by
  // many override numbers: each look-up goes through a map.
  const int n = 20000;
  std::string marks = "{\\rtf1 ";
  for (int i = 0; i < n; ++i) marks += "{\\*\\bkmkstart b" + std::to_string(i) + "}";
  for (int i = 0; i < n; ++i) marks += "{\\*\\bkmkend b" + std::to_string(i) + "}";
  auto bookmarks = Read(marks + "x}");
  EXPECT_EQ(bookmarks->Fields.Count(), n);
  const std::vector<int64_t> ends = FieldMarks(*bookmarks->Par(0));
  ASSERT_EQ(ends.size(), static_cast<size_t>(2 * n));
  // Each end closes its own bookmark, across the open list's compactions.
  for (int i = 0; i < n; ++i) {
    if (ends[static_cast<size_t>(n + i)] != -ends[static_cast<size_t>(i)]) {
      ADD_FAILURE() << "bookmark " << i << " closed by another end";
      break;
    }
  }
  std::string sheet = "{\\rtf1{\\stylesheet";
  for (int i = 1; i <= n; ++i) sheet += "{\\s" + std::to_string(i) + " S;}{\\s" + std::to_string(n + i) + " ;}";
  auto styles = Read(sheet + "}\\s7 x}");
  EXPECT_EQ(styles->Styles->Count(), 2 + n);  // Normal, the first "S" and the unnamed ones
  std::string lists = "{\\rtf1{\\*\\listtable{\\list{\\listlevel}\\listid1}}{\\*\\listoverridetable";
  for (int i = 1; i <= n; ++i) lists += "{\\listoverride\\listid1\\ls" + std::to_string(i) + "}";
  auto listDoc = Read(lists + "}\\ls" + std::to_string(n) + " x}");
  ASSERT_EQ(listDoc->Lists.Count(), 1);
  EXPECT_EQ(listDoc->Lists.GetAs<TAutoList>(0)->OverrideNumbers.size(), static_cast<size_t>(n));
  EXPECT_EQ(listDoc->Par(0)->Format[paList], static_cast<int32_t>(listDoc->Lists.GetAs<TAutoList>(0)->Handle()));
}

TEST_F(RtfReaderTest, FileSourceRefillsAcrossBlocks) {
  // A long document read through the shared input buffer (blocks of 64 KiB) reads as the
  // same document from memory.
  std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}";
  for (int i = 0; i < 4000; ++i)
    rtf += "\\pard\\f0\\fs" + std::to_string(20 + i % 5) + " Paragraph " + std::to_string(i) +
           " with \\'e9 and {\\b bold \\u1040?} text\\par\n";
  rtf += "}";
  const std::string path = Path("long.rtf");
  WriteFile(path, rtf);
  TDoc fromFile(true);
  fromFile.SetFlag(dfFinalParMark, true);
  ASSERT_TRUE(LoadPath(fromFile, path, kFormatDetect));
  auto fromMemory = Read(rtf);
  EXPECT_EQ(fromFile.ParCount(), 4000);
  EXPECT_EQ(Dump(fromFile), Dump(*fromMemory));
}

}  // namespace
}  // namespace qv::test
