/*
 * Builds small documents in memory, writes them as RTF and compares the text that comes out, often
 * literally down to blanks and line ends. The helpers of RtfWriterTest carry the common path: Rtf
 * writes a whole document to memory, Body cuts off its header, and BodyOf does both for a list of
 * paragraphs. Two derived fixtures add a ready table and documents with fields spread over several
 * stories. Save options, command flags, the font manager and the font information live outside the
 * document, so a test sets them before it writes. SetUp puts two save options back to false before
 * each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "document/model/DocPictures.h"
#include "TestSupport/TestPng.h"
#include "WriterTestSupport.h"
#include "document/DocBuilder.h"
#include "document/model/FontManager.h"
#include "document/structure/Selection.h"
#include "document/structure/TableFixture.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/RtfWriter.h"
#include "platform/fonts/FakeFonts.h"
#include "foundation/Bitmap.h"
#include "platform/gdi/GdiMetafile.h"
#include "foundation/Metafile.h"

namespace qv::test {
namespace {

// Font 9 is a far-east font (character set 128); every other font is ANSI.
class TFarEastFont : public IFontIndexInfo {
 public:
  // SetFontIndexInfo returns what was installed before, and the destructor puts that back.
  // Instances must therefore end in the reverse order of their creation, which scoped locals do by
  // themselves.
  TFarEastFont() : previous_(SetFontIndexInfo(this)) {}
  ~TFarEastFont() override { SetFontIndexInfo(previous_); }
  int32_t CharSet(int32_t fontIndex) const override { return fontIndex == 9 ? 128 : 0; }
  int32_t FaceId(int32_t fontIndex) const override { return fontIndex; }

 private:
  const IFontIndexInfo* previous_;
};

class RtfWriterTest : public WriterFixture {
 protected:
  // The base SetUp runs first, then both options are cleared, so a test that needs compact output
  // or native pictures has to set SuperCmpctSave in its own body.
  void SetUp() override {
    WriterFixture::SetUp();
    Options().LoadSave.SuperCmpctSave = false;
    Options().LoadSave.SaveCaretPos = false;
  }
  // Writes from the start to the end of the document. Tests that need a partial range call
  // ToMemory with R(first paragraph, index, last paragraph, index) instead.
  static std::string Rtf(TDoc& doc, uint8_t options = 0) { return ToMemory(doc, Whole(doc), fcRtf, options); }
  // The body: what follows the first reset of the formats, without the final brace.
  static std::string Body(const std::string& rtf) {
    // The search for the reset starts at \fet, so a \pard\plain inside the header proper is passed
    // over. The note separator group after \fet does not match either, as its \plain is followed
    // by \chftnsep and not by \f. If \fet is missing, the second search starts at npos and fails
    // too, so one test covers both cases.
    const size_t fet = rtf.find("\\fet");
    const size_t reset = rtf.find("\\pard\\plain\\f", fet);
    if (fet == std::string::npos || reset == std::string::npos) return "<no body>";
    // Steps over "\fs", the digits of the size and at most one blank, the one that delimits the
    // control word. For "\fs24  x" the result starts with " x": a second blank is text and has to
    // stay visible to the comparison.
    size_t at = rtf.find("\\fs", reset) + 3;
    while (at < rtf.size() && rtf[at] >= '0' && rtf[at] <= '9') ++at;
    if (at < rtf.size() && rtf[at] == ' ') ++at;
    // The length leaves out the last character, the brace that closes the whole RTF group.
    return rtf.substr(at, rtf.size() - at - 1);
  }
  static std::string BodyOf(const std::vector<TStreamBuilder>& pars, uint8_t options = 0) {
    auto doc = MakeDoc(pars);
    return Body(Rtf(*doc, options));
  }
  // Binary mode keeps each \r\n as two bytes, which the expected strings rely on. A file that
  // cannot be opened gives an empty string, so the comparison that follows fails and not the read.
  std::string ReadBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// ---- Runs and characters ----

TEST_F(RtfWriterTest, RunsAndCharactersInTheBody) {
  const struct {
    const char* name;
    TStreamBuilder par;
    // Holds what Body returns, so it includes the paragraph's own \par and line end but neither
    // the header nor the closing brace.
    std::string body;
  } cases[] = {
      {"bold inside plain text is a run group",
       TStreamBuilder().Run("a").Attr(caBold, 1).Run("b").Attr(caBold, 0).Run("c").Mark(), "a{\\b b}c\\par\r\n"},
      {"two attributes in one group",
       TStreamBuilder().Run("a").Attr(caBold, 1).Attr(caItalic, 1).Run("b").Attr(caBold, 0).Attr(caItalic, 0).Run("c").Mark(),
       "a{\\b\\i b}c\\par\r\n"},
      {"a change that is not undone is written as it is",
       TStreamBuilder().Run("a").Attr(caBold, 1).Run("bc").Mark(), "a\\b bc\\par\r\n"},
      {"a change followed by another change is no run",
       TStreamBuilder().Run("a").Attr(caBold, 1).Run("b").Attr(caItalic, 1).Run("c").Mark(), "a\\b b\\i c\\par\r\n"},
      {"braces and backslashes are escaped",
       TStreamBuilder().Run("{x}\\").Mark(), "\\{x\\}\\\\\\par\r\n"},
      {"high bytes as hex escapes", TStreamBuilder().Run("caf\xe9").Mark(), "caf\\'e9\\par\r\n"},
      {"UTF-16 characters as signed values",
       TStreamBuilder().Utf16(0xFFFD).Utf16(0x4E2D).Utf16(0x00E9).Mark(), "\\u-3?\\u20013?\\u233?\\par\r\n"},
      {"special characters",
       TStreamBuilder().Run("a").Special(pcTab).Run("b").Special(pcLineBreak).Special(pcNbSpace).Special(pcNbHyphen)
           .Special(pcOptHyphen).Special(pcEmDash).Special(pcEnSpace).Run("c").Special(pcPageBreak).Mark(),
       "a\\tab b\\line\\~\\_\\-\\emdash\\u8194  c\\page\\par\r\n"},
      {"text after a control word gets its delimiter",
       TStreamBuilder().Attr(caItalic, 1).Run("x").Special(pcTab).Run("y").Mark(), "\\i x\\tab y\\par\r\n"},
      {"sizes, scripts and offsets",
       TStreamBuilder().Run("a").Attr(caSize, 30).Attr(caScript, 1).Attr(caVertOffset, -3).Attr(caSpacing, 30).Run("b").Mark(),
       "a\\fs30\\super\\expnd6\\expndtw30\\dn6 b\\par\r\n"},
      {"an unset language is not written; a language is",
       TStreamBuilder().Run("a").Attr(caLanguage, kMixed).Run("b").Attr(caLanguage, 1031).Run("c").Mark(),
       "ab\\lang1031 c\\par\r\n"},
  };
  // The case name is printed on failure, since one loop runs all the cases and the line number
  // alone would not tell them apart.
  for (const auto& c : cases) EXPECT_EQ(BodyOf({c.par}), c.body) << c.name;
}

// Colours are held with red in the lowest byte: 0xFFEEDD is written as red 221 (DD), green 238
// (EE), blue 255 (FF). The table opens with an empty entry 0, so the first colour used gets number
// 1, and the red text, used last, becomes \cf3.
TEST_F(RtfWriterTest, ColoursAndHighlights) {
  // Yellow is one of the highlight colours; a pale blue is not.
  auto doc = MakeDoc({TStreamBuilder()
                          .Run("a").Attr(caHighlight, 0x00FFFF).Run("y").Attr(caHighlight, kAutoColor).Run(" ")
                          .Attr(caHighlight, 0xFFEEDD).Run("p").Attr(caHighlight, kAutoColor).Run(" ")
                          .Attr(caColor, 0x0000FF).Run("r").Mark()});
  const std::string rtf = Rtf(*doc);
  EXPECT_NE(rtf.find("{\\colortbl;\\red255\\green255\\blue0;\\red221\\green238\\blue255;\\red255\\green0\\blue0;}"),
            std::string::npos)
      << rtf;
  // Both highlights clear the shading first. Yellow then uses \highlight1 with a background of 0,
  // while the pale blue is carried by \chcbpat2 alone, without a \highlight word.
  EXPECT_EQ(Body(rtf),
            "a{\\chshdng0\\chcfpat0\\chcbpat0\\highlight1 y} {\\chshdng0\\chcfpat0\\chcbpat2 p} \\cf3 r\\par\r\n");
}

// ---- Document header ----

TEST_F(RtfWriterTest, HeaderOfAPlainDocument) {
  // rfind with position 0 can only match at the very start, so the first check is a prefix test.
  // The remaining checks look for fragments further on, which leaves the text between them free to
  // change.
  auto doc = MakeDoc({TextPar("x")});
  const std::string rtf = Rtf(*doc);
  // The default format's language; every group of the header on a line of its own.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\deflang1033\r\n{\\fonttbl\r\n{\\f0\\fcharset0 ;}}\r\n{\\colortbl;}\r\n"
                      "{\\stylesheet\r\n{\\*\\cs0\\additive Default Paragraph Font;}\r\n",
                      0),
            0u)
      << rtf;
  EXPECT_NE(rtf.find(" Endnote Reference;}}\r\n{\\*\\listtable}\r\n{\\*\\listoverridetable}\r\n"
                     "{\\*\\generator Quorvane Word Processor 3.2.9.0;}\r\n{\\info"),
            std::string::npos)
      << rtf;
  EXPECT_NE(rtf.find("}\r\n\\htmautsp\\useltbaln\\alntblind"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\r\n\\paperw"),
            std::string::npos)
      << rtf;
  // Neither time was set in this document, and a time that is not set has to leave no group
  // behind.
  EXPECT_EQ(rtf.find("\\revtim"), std::string::npos);
  EXPECT_EQ(rtf.find("\\printim"), std::string::npos);
  EXPECT_EQ(rtf.back(), '}');
}

// Checks that the number in \f is the font's index in the manager and not its position in the
// written table. The closing braces right after Face7 also prove that only the font in use is
// listed, although forty families exist.
TEST_F(RtfWriterTest, FontsAreNumberedByTheirRegistration) {
  fonts::TFakeFontScope fake;
  std::vector<fonts::TFontFamilyInfo> families;
  for (int i = 0; i < 40; ++i) families.push_back({"Face" + std::to_string(i), 0, fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE});
  fake.System().SetFamilies(families);
  TFontManager manager;
  SetFontManager(&manager);
  // The manager registers its own fonts first, so the document's only font comes late.
  const int32_t font = manager.RegisterFont("Face7", 0, false);
  // Guards the point of the test: with a small index, a writer that renumbered its fonts from zero
  // could pass by chance.
  ASSERT_GT(font, 36);
  auto doc = MakeDoc({TextPar("x")});
  // The paragraph sets no font of its own, so the default format decides both the font table entry
  // and the \f after the reset.
  doc->DefaultCharFormat[caFont] = font;
  const std::string rtf = Rtf(*doc);
  // manager is a local, so the global pointer is cleared before it goes out of scope. This comes
  // after the writing, which still needs the manager.
  SetFontManager(nullptr);
  const std::string f = "\\f" + std::to_string(font);
  EXPECT_NE(rtf.find("{\\fonttbl\r\n{" + f + "\\fcharset0 Face7;}}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\pard\\plain" + f + "\\fs"), std::string::npos);
}

// Times are day counts with the time of day as the fraction. 45001.25 is one day and a quarter
// past 45000, so 16 March 2023 at 06:00, and 45002 is midnight on 17 March.
TEST_F(RtfWriterTest, InformationGroup) {
  auto doc = MakeDoc({TextPar("x")});
  TDocProps& props = doc->Properties;
  props.Author = "Writer Test";
  props.CreationTime = 45000.5;  // 2023-03-15 12:00
  props.RevisionTime = 45000.5;
  props.Title = u"Plain {title}";
  props.Subject = u"caf\u00e9 \uFFFD";
  std::string rtf = Rtf(*doc);
  EXPECT_NE(rtf.find("{\\info{\\creatim\\yr2023\\mo3\\dy15\\hr12\\min0\\sec0}{\\title Plain \\{title\\}}"
                     "{\\upr{\\subject caf\\'e9 ?}{\\*\\ud{\\subject caf\\u233? \\u65533?}}}{\\author Writer Test}}"),
            std::string::npos)
      << rtf;
  // The author equals the user name that later turns up as operator, and the revision time equals
  // the creation time. In that state the group holds neither \operator nor \revtim.
  EXPECT_EQ(rtf.find("\\operator"), std::string::npos);
  // props refers to the document's own properties, so these changes reach the second write without
  // building a new document.
  props.RevisionTime = 45001.25;
  props.PrintTime = 45002;
  props.Author = "Someone";
  rtf = Rtf(*doc);
  EXPECT_NE(rtf.find("{\\operator Writer Test}{\\creatim"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\revtim\\yr2023\\mo3\\dy16\\hr6\\min0\\sec0}{\\printim\\yr2023\\mo3\\dy17\\hr0"), std::string::npos);
}

// Three paragraph styles form a chain: the user style builds on the heading and the heading on
// Normal. Each entry is expected to spell out the full resolved format, then to repeat in
// \stloverrides only what the style itself sets.
TEST_F(RtfWriterTest, StylesheetWithHotKeysBasedOnAndOverrides) {
  auto doc = MakeDoc({TextPar("x")});
  TStyleList styles(doc.get());
  doc->Styles = &styles;
  styles.Add(std::make_unique<TStyle>(&styles));
  TStyle& normal = styles[0];
  normal.Name = "Normal";
  // The mixed format means "nothing set here", and only the attributes assigned afterwards count.
  // Font 0 and size 24 are the values that the heading entry later shows as inherited \f0\fs24.
  normal.CharDiff = MixedCharFormat();
  normal.CharDiff[caFont] = 0;
  normal.CharDiff[caSize] = 24;
  normal.ParDiff = MixedParFormat();
  normal.ParDiff[paStyle] = 0;
  auto heading = std::make_unique<TStyle>(doc->Styles);
  heading->Name = "Heading 1";
  heading->StyleId = 1;
  heading->BasedOn = 0;
  heading->NextStyle = 0;
  heading->HotKey = 0x7405;  // Ctrl+Shift+F5: shift state 5 in byte 0, F5 in byte 1
  heading->CharDiff[caBold] = 1;
  // Setting an attribute to 0 differs from leaving it unset: the explicit 0 appears among the
  // overrides as \keepnoff, and the outline level 0 as \outlinelevel0.
  heading->ParDiff[paKeepNext] = 0;
  heading->ParDiff[paOutlineLevel] = 0;
  doc->Styles->Add(std::move(heading));
  auto user = std::make_unique<TStyle>(doc->Styles);
  user->Name = "My {odd} Style";
  user->BasedOn = 1;
  user->NextStyle = 2;
  user->ParDiff[paAlignment] = 1;
  doc->Styles->Add(std::move(user));
  const std::string rtf = Rtf(*doc);
  // styles was declared after doc and is therefore destroyed first. The pointer is cleared while
  // both still exist, so the document does not keep the address of a dead list.
  doc->Styles = nullptr;
  const size_t at = rtf.find("{\\stylesheet");
  ASSERT_NE(at, std::string::npos);
  // Cuts the text down to the stylesheet, which ends where the list table begins, so that a match
  // elsewhere in the output cannot satisfy the checks.
  const std::string sheet = rtf.substr(at, rtf.find("{\\*\\listtable") - at);
  EXPECT_NE(sheet.find("{\\s1{\\*\\keycode\\shift\\ctrl\\fn5}\\sbasedon0\\snext0\\f0\\fs24\\b\\fi0\\li0\\ri0\\ql"
                       "{\\*\\stloverrides\\b\\keepnoff\\outlinelevel0} heading 1;}"),
            std::string::npos)
      << sheet;
  EXPECT_NE(sheet.find("\\qc{\\*\\stloverrides\\qc} My \\{odd\\} Style;}"), std::string::npos) << sheet;
  // The built-in character styles are numbered on from the paragraph styles. Styles 0 to 2 exist
  // here, so the default character style is \cs3 and the next one \cs4, based on 3. Without any
  // style list the same entry is \cs0.
  EXPECT_NE(sheet.find("{\\*\\cs3\\additive Default Paragraph Font;}\r\n{\\*\\cs4\\additive\\sbasedon3"), std::string::npos);
  EXPECT_NE(sheet.find(" Endnote Reference;}}"), std::string::npos);
}

// ---- Paragraph formats and lists ----

TEST_F(RtfWriterTest, ParagraphFormatsAndListsResetWhenCheaper) {
  auto doc = MakeDoc({TextPar("one"), TextPar("two"), TextPar("three")});
  auto* list = new TAutoList;
  list->Levels[0].NumberFormat = 0;
  // The first character is a zero that stands for the number of level 0, so the length has to be
  // given or the text would end there. It is written as \'02 for two characters, \'00 for the
  // placeholder and the dot. \levelnumbers then names the placeholder's place, counted from 1.
  list->Levels[0].Text = std::u16string(u"\0.", 2);
  doc->Lists.Add(list);
  TParFormat& first = doc->Par(0)->Format;
  // The paragraph refers to its list by handle. In the output the same link goes through the
  // override table: \ls1 on the paragraph leads to the entry with \listid65536.
  first[paList] = static_cast<int32_t>(list->Handle());
  first[paLeftIndent] = 360;
  first[paFirstIndent] = -360;
  MakeLabelPar(*doc->Par(0), "1.", 0);
  // Paragraphs two and three share the right alignment, so \qr is written once, and the third
  // paragraph shows only its spacing difference.
  doc->Par(1)->Format[paAlignment] = 2;
  doc->Par(2)->Format[paAlignment] = 2;
  // A negative distance selects automatic spacing here. It is written as a plain 280 for readers
  // that know only \sb, followed by \sbauto1.
  doc->Par(2)->Format[paSpaceBefore] = -20;
  const std::string rtf = Rtf(*doc);
  EXPECT_NE(rtf.find("{\\*\\listtable\r\n{\\list\\listsimple{\\listlevel\\levelstartat1\\levelnfc0\\leveljc0"
                     "{\\leveltext \\'02\\'00.;}{\\levelnumbers \\'01;}\\levelfollow0}\\listid65536}}\r\n"
                     "{\\*\\listoverridetable\r\n{\\listoverride\\listid65536\\listoverridecount0\\ls1}}"),
            std::string::npos)
      << rtf;
  // The label group, the list paragraph with its list tab at the hanging indent, then a
  // paragraph that drops the list: cheaper as a reset than as single differences.
  EXPECT_EQ(Body(rtf),
            "{\\listtext\\pard\\plain\\f0\\fs24 1.}\\fi-360\\li360\\jclisttab\\tx360\\ls1 one\\par\r\n"
            "\\pard\\qr two\\par\r\n"
            "\\sb280\\sbauto1 three\\par\r\n");
}

TEST_F(RtfWriterTest, ParagraphsSayWhereTheyDifferFromTheirStyle) {
  auto doc = MakeDoc({TextPar("one"), TextPar("two"), TextPar("three")});
  TStyleList styles(doc.get());
  doc->Styles = &styles;
  styles.Add(std::make_unique<TStyle>(&styles));
  styles[0].Name = "Normal";
  styles[0].ParDiff = MixedParFormat();
  styles[0].ParDiff[paStyle] = 0;
  auto spaced = std::make_unique<TStyle>(&styles);
  spaced->Name = "Spaced";
  spaced->BasedOn = 0;
  spaced->ParDiff[paSpaceAfter] = 120;
  styles.Add(std::move(spaced));
  // The style asks for 120 twips after the paragraph and this one has 0, so \sa0 must follow \s1.
  // The next paragraph has the same style and 120, so the single difference \sa120 is enough. The
  // third goes back to style 0 by a plain \pard.
  doc->Par(0)->Format[paStyle] = 1;
  doc->Par(1)->Format[paStyle] = 1;
  doc->Par(1)->Format[paSpaceAfter] = 120;
  // The style comes first; a value equal to the default but not to the style's is written
  // where the style is named, and only there.
  EXPECT_EQ(Body(Rtf(*doc)), "\\s1\\sa0 one\\par\r\n\\sa120 two\\par\r\n\\pard three\\par\r\n");
}

TEST_F(RtfWriterTest, PictureBulletsGoToTheListPictureGroup) {
  const std::string file = Path("bullet.png");
  // The stream is a temporary, so it is closed and flushed at the end of this statement, before
  // StoreData gets the file name. The length of 4 belongs to the bytes that appear as 89504e47 in
  // the expected group.
  std::ofstream(file, std::ios::binary) << std::string("\x89PNG", 4);
  auto doc = MakeDoc({TextPar("item")});
  auto* bullet = new TDocObject;
  ASSERT_TRUE(bullet->Image().StoreData(file, nullptr, 0));
  bullet->Image().Kind = ikPng;
  doc->Objects.Add(bullet);
  auto* list = new TAutoList;
  list->Levels[0].NumberFormat = 23;
  // The level refers to the bullet by handle, but the file refers to it by position:
  // \levelpicture0 is the first picture of the \listpicture group. The bullet stays a PNG although
  // SuperCmpctSave is off in this test.
  list->Levels[0].PictureBullet = bullet->Handle();
  doc->Lists.Add(list);
  doc->Par(0)->Format[paList] = static_cast<int32_t>(list->Handle());
  const std::string rtf = Rtf(*doc);
  EXPECT_NE(rtf.find("{\\*\\listtable{\\*\\listpicture{\\*\\shppict{\\pict\\pngblip\\picw0\\pich0\\picwgoal0\\pichgoal0 89504e47}}}"
                     "\r\n{\\list\\listsimple{\\listlevel\\levelstartat1\\levelnfc23\\levelpicture0\\leveljc0"),
            std::string::npos)
      << rtf;
}

// ---- Tables ----

class RtfTableTest : public RtfWriterTest {
 protected:
  // Paragraph 0 is "before" and paragraphs 1 to 3 are the cells r0c0 to r0c2, which the ranges in
  // the tests below count on. Both rows start at 100 and have cells 1000 wide. Cell 0 is merged
  // down over the two rows, and cell 1 of the first row is red.
  std::unique_ptr<TDoc> Table() {
    auto doc = std::make_unique<TDoc>(true);
    TTableBuilder b;
    b.Text("before");
    TTableRow& row = b.Row(100, {1100, 2100, 3100});
    row.Cells[1].BackColor = 0x0000FF;
    // The first cell of a vertical merge carries both marks and is written as \clvmgf. The cell
    // below carries only MergeMember and becomes \clvmrg.
    row.Cells[0].MergeFirst = row.Cells[0].MergeMember = 1;
    b.Row(100, {1100, 2100, 3100}).Cells[0].MergeMember = 1;
    b.Text("after");
    b.Build(*doc);
    return doc;
  }
};

TEST_F(RtfTableTest, RowsWithMergedCellsAndShading) {
  auto doc = Table();
  const std::string body = Body(Rtf(*doc));
  // The border words are the same for each cell, so they are named once and joined with what
  // differs: the merge word, the shading and the right boundary.
  const std::string cell = "\\clbrdrt\\brdrnone\\clbrdrl\\brdrnone\\clbrdrb\\brdrnone\\clbrdrr\\brdrnone";
  const std::string rowDef = "\\trowd\\trgaph0\\trleft100\\trpaddfb3\\trpaddb0\\trpaddfl3\\trpaddl0\\trpaddfr3\\trpaddr0"
                             "\\trpaddft3\\trpaddt0";
  EXPECT_NE(body.find(rowDef + "\\clvmgf" + cell + "\\cellx1100" + cell + "\\clcbpat1\\cellx2100" + cell +
                      "\\cellx3100\\intbl r0c0\\cell\r\n"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find(rowDef + "\\clvmrg" + cell + "\\cellx1100"), std::string::npos) << body;
  EXPECT_NE(body.find("r1c2\\cell\r\n\\row\r\n\\pard after\\par"), std::string::npos) << body;
}

// The range covers r0c1 and r0c2, so the row must be written without its first cell. The left edge
// stays at 100 and the boundaries move left by the 1000 of the dropped cell: 2100 becomes 1100 and
// 3100 becomes 2100. That is why \cellx3100 must not occur and why the red shading now stands at
// \cellx1100.
TEST_F(RtfTableTest, RangeFromTheSecondCellShiftsTheBoundaries) {
  auto doc = Table();
  const struct {
    uint8_t options;
    std::string tail;
  } cases[] = {
      {0, "r0c2\\cell\\row\\pard\\par\r\n"},
      {soNoParAfterTable, "r0c2\\cell\\row\\pard\r\n"},
      {soOpenLastRow, "r0c2\\cell\r\n"},
  };
  for (const auto& c : cases) {
    const std::string body = Body(ToMemory(*doc, R(2, 0, 3, 5), fcRtf, c.options));
    EXPECT_NE(body.find("\\trleft100"), std::string::npos) << body;
    EXPECT_NE(body.find("\\cellx1100"), std::string::npos) << body;  // cell 1 starts at the row's left
    EXPECT_NE(body.find("\\clcbpat1\\cellx1100"), std::string::npos) << body;
    EXPECT_NE(body.find("\\cellx2100\\intbl r0c1"), std::string::npos) << body;
    EXPECT_EQ(body.find("\\cellx3100"), std::string::npos) << body;
    // The options act only on how the output ends, so the tail is compared from the back. The cast
    // prints the option as a number, since a uint8_t would be printed as a character.
    EXPECT_EQ(body.substr(body.size() - c.tail.size()), c.tail) << int(c.options);
  }
}

TEST_F(RtfTableTest, RangeInsideOneCellIsPlainText) {
  auto doc = Table();
  // Characters 1 and 2 of "r0c0". A range that stays within one cell takes neither the row
  // definition nor a paragraph mark with it.
  const std::string rtf = ToMemory(*doc, R(1, 1, 1, 3), fcRtf);
  EXPECT_EQ(Body(rtf), "0c\r\n");
  EXPECT_EQ(rtf.find("\\trowd"), std::string::npos);
}

TEST_F(RtfTableTest, ClipboardCopiesRecordTheTableSelectionAndEndRowsWithoutAMark) {
  auto doc = Table();
  commands.SetFlags(cmfClipboardCopy);
  commands.SetTableSelectionKind(2);
  const std::string rtf = ToMemory(*doc, R(2, 0, 3, 5), fcRtf);
  // The flags belong to the shared commands object, so they are cleared as soon as the text is
  // written and before any check can fail.
  commands.SetFlags(0);
  EXPECT_NE(rtf.find("\\tblseltype2}"), std::string::npos) << rtf;
  // The expected tail is 21 characters long: 4 for the text, 5 for \cell, 4 for \row, 5 for \pard,
  // 2 for the line end and 1 for the brace. No \par follows the row, though no option asks for
  // that.
  EXPECT_EQ(rtf.substr(rtf.size() - 21), "r0c2\\cell\\row\\pard\r\n}");
}

// ---- Fields, bookmarks and notes ----

class RtfFieldTest : public RtfWriterTest {
 protected:
  // pars is one flat list and counts says how many of its paragraphs go to each story, in the
  // order main text, footnotes, endnotes, headers and footers. {1, 1, 1, 0} thus takes one
  // paragraph for each of the first three.
  std::unique_ptr<TDoc> Doc(const std::vector<TStreamBuilder>& pars, std::array<int32_t, kStoryCount> counts,
                            std::initializer_list<TField*> fields) {
    auto doc = std::make_unique<TDoc>(true);
    SetParagraphs(*doc, pars, counts);
    for (TField* f : fields) doc->Fields.Add(f);
    // The fields were added directly to the list, so the index over them is marked as stale and
    // has to be built afresh before it is used.
    doc->SetFlag(dfFieldIndexStale, true);
    return doc;
  }
};

TEST_F(RtfFieldTest, FieldsAndBookmarks) {
  auto* symbol = new TField(etField, kFieldSymbol);
  symbol->Instruction = u"SYMBOL 183 \\f \"Symbol\"";
  auto* mark = new TField(etBookmark);
  mark->Instruction = u"odd}name";
  TStreamBuilder p;
  // The symbol field lies inside the bookmark, so the test also covers nesting. The field's result
  // "x" is missing from the normal output, where the SYMBOL instruction stands for the character,
  // and comes back when fields are written as text.
  p.Run("a").FieldStart(*mark).FieldStart(*symbol).Run("x").FieldEnd(*symbol).Run("b").FieldEnd(*mark).Mark();
  auto doc = Doc({p}, {1, 0, 0, 0}, {symbol, mark});
  EXPECT_EQ(Body(Rtf(*doc)),
            "a{\\*\\bkmkstart odd\\}name}{{\\field{\\*\\fldinst{\\f0  SYMBOL 183 \\\\f \"Symbol\" }}{\\fldrslt{\\f0}}}}"
            "b{\\*\\bkmkend odd\\}name}\\par\r\n");
  // Fields as text: the result is ordinary text.
  EXPECT_EQ(Body(Rtf(*doc, soFieldsAsText)), "axb\\par\r\n");
}

TEST_F(RtfFieldTest, DateFieldCarriesTheResultLanguageInItsInstruction) {
  auto* date = new TField(etField, 31);
  date->Instruction = u"DATE \\@ \"d.M.yyyy\"";
  TStreamBuilder p;
  // The language changes to 1031 for the result only and is back at the default before the field
  // ends. The writer is expected to move it into the instruction group and not to repeat it in the
  // result.
  p.Run("on ").FieldStart(*date).Attr(caLanguage, 1031).Run("1.2.2026").Attr(caLanguage, 1033).FieldEnd(*date).Mark();
  auto doc = Doc({p}, {1, 0, 0, 0}, {date});
  doc->DefaultCharFormat[caLanguage] = 1033;
  const std::string body = Body(Rtf(*doc));
  EXPECT_NE(body.find("{\\field{\\*\\fldinst{\\f0\\lang1031  DATE \\\\@ \"d.M.yyyy\" }}{\\fldrslt{\\f0 1.2.2026}}}}"),
            std::string::npos)
      << body;
}

TEST_F(RtfFieldTest, FootnoteAndEndnoteSequences) {
  auto* foot = new TField(etNoteReference);
  auto* footText = new TField(etNoteText);
  auto* end = new TField(etNoteReference);
  auto* endText = new TField(etNoteText);
  endText->IsEndnote = 1;
  // A reference and its text point to each other by handle, and both directions are set for each
  // pair. IsEndnote on the text is what turns \footnote into \footnote\ftnalt.
  foot->NoteText = footText->Handle();
  footText->RefMark = foot->Handle();
  end->NoteText = endText->Handle();
  endText->RefMark = end->Handle();
  foot->Automatic = end->Automatic = 1;
  TStreamBuilder main;
  main.Run("a").FieldStart(*foot).Special(pcNoteMark).FieldEnd(*foot).Run("b").FieldStart(*end).Special(pcNoteMark)
      .FieldEnd(*end).Mark();
  TStreamBuilder ft;
  ft.FieldStart(*footText).Special(pcNoteMark).Run(" foot").FieldEnd(*footText).Mark();
  TStreamBuilder et;
  et.FieldStart(*endText).Special(pcNoteMark).Run(" end").FieldEnd(*endText).Mark();
  auto doc = Doc({main, ft, et}, {1, 1, 1, 0}, {foot, footText, end, endText});
  // The range covers the main paragraph alone: "a", a mark, "b", a mark and the paragraph mark
  // make five characters. The note texts lie in other stories and reach the output only through
  // their references.
  const std::string rtf = ToMemory(*doc, R(0, 0, 0, 5), fcRtf);
  EXPECT_NE(rtf.find("\\fet1{\\*\\ftnsep\\pard\\plain\\chftnsep\\par}"), std::string::npos) << rtf;
  // N = 0 styles here: the references use \cs1 and \cs2, plain text \cs0.
  const std::string body = Body(rtf);
  EXPECT_NE(body.find("a\\cs1\\chftn{\\footnote\\pard\\plain\\f0\\fs24\\chftn  foot\r\n}\\cs0 b"
                      "\\cs2\\chftn{\\footnote\\ftnalt\\pard\\plain\\f0\\fs24\\chftn  end\r\n}\\cs0\\par"),
            std::string::npos)
      << body;
}

// ---- Sections ----

TEST_F(RtfWriterTest, SectionsColumnsHeadersAndAFieldAcrossABreak) {
  auto doc = std::make_unique<TDoc>(true);
  TSection* first = doc->SectionAt(0);
  auto* second = new TSection(doc.get());
  second->Format.ColumnCount = 2;
  second->Format.ColumnSpacing = 360;
  second->Format.BreakKind = sbContinuous;
  first->Format.BreakKind = sbContinuous;
  auto* header = new TField(etHeaderFooterText);
  auto* field = new TField(etField, 88);
  field->Instruction = u"HYPERLINK \"x\"";
  TStreamBuilder p0;
  // The break character ends the first paragraph and carries the section it closes, which is why
  // first is passed here and not second.
  p0.Run("a").FieldStart(*field).Run("b").SectionBreak(*first);
  TStreamBuilder p1;
  p1.Run("c").FieldEnd(*field).Run("d").Mark();
  TStreamBuilder h;
  h.FieldStart(*header).Run("head").FieldEnd(*header).Mark();
  SetParagraphs(*doc, {p0, p1, h}, {2, 0, 0, 1});
  doc->Sections.Add(second);
  doc->Fields.Add(header);
  doc->Fields.Add(field);
  first->HeaderFooters[1] = header->Handle();
  doc->SetFlag(dfFieldIndexStale, true);
  // Sections and fields were both added by hand, so both indexes are marked as stale before
  // writing.
  doc->SetFlag(dfSectionIndexStale, true);
  const std::string rtf = ToMemory(*doc, GetMainTextRange(*doc), fcRtf);
  EXPECT_NE(rtf.find("{\\header\\pard\\plain\\f0\\fs24 head\\par\r\n}"), std::string::npos) << rtf;
  const std::string body = Body(rtf);
  // The break inside the field's result, then the second section's settings again after it.
  EXPECT_NE(body.find("b\\sect\\sectd\\endnhere\\pgndec\\pgncont\\cols2\\colsx360"), std::string::npos) << body;
  EXPECT_NE(body.find("\\sbknone"), std::string::npos) << body;
  EXPECT_NE(body.find("c}}}}\\sectd\\endnhere\\pgndec\\pgncont\\cols2\\colsx360"), std::string::npos) << body;
}

// ---- Output forms ----

TEST_F(RtfWriterTest, CompactFilesAndFarEastFonts) {
  Options().LoadSave.SuperCmpctSave = true;
  auto doc = MakeDoc({TextPar("caf\xe9"), TextPar("x")});
  doc->FileName = Path("compact.rtf");
  ASSERT_EQ(ToFile(*doc, Whole(*doc), fcRtf, soCopy), 0);
  std::string rtf = ReadBytes(doc->FileName);
  // Raw high bytes; the marks are the word every reader takes, each ending a line.
  EXPECT_NE(rtf.find("caf\xe9\\par\r\nx\\par\r\n}"), std::string::npos) << rtf;
  // Memory output is never compact.
  EXPECT_NE(Rtf(*doc).find("caf\\'e9\\par\r\n"), std::string::npos);
  // A far-east font turns compact output off.
  TFarEastFont farEast;
  // Font 9 is the one for which farEast reports character set 128. The object was created just
  // above and stays installed until the test ends, so it covers the write that follows.
  doc->DefaultCharFormat[caFont] = 9;
  ASSERT_EQ(ToFile(*doc, Whole(*doc), fcRtf, soCopy), 0);
  rtf = ReadBytes(doc->FileName);
  EXPECT_NE(rtf.find("caf\\'e9\\par\r\nx\\par\r\n}"), std::string::npos) << rtf;
}

// The first "{\pict" group of the output, braces included.
std::string PictGroup(const std::string& rtf) {
  const size_t at = rtf.find("{\\pict");
  if (at == std::string::npos) return "<no picture>";
  int depth = 0;
  for (size_t i = at; i < rtf.size(); ++i) {
    // Skips the character after a backslash, so that an escaped brace such as \} does not change
    // the depth. For a control word this skips only its first letter, which is harmless to the
    // count.
    if (rtf[i] == '\\') {
      ++i;
    } else if (rtf[i] == '{') {
      // Nested groups such as {\*\picprop...} raise the depth and lower it again, so the text is
      // cut at the brace that matches the first one and not at the first closing brace.
      ++depth;
    } else if (rtf[i] == '}' && --depth == 0) {
      return rtf.substr(at, i + 1 - at);
    }
  }
  return "<open picture>";
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // unsigned char matters for bytes from 0x80 up: where char is signed, 0x89 would be negative and
  // index before the table. As it is, 0x89 gives digits 8 and 9.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// The label paragraph holds a picture of its own with the bytes "xx", while the list level names
// another picture as its bullet. The level's bullet has to win, so its bytes must be in the label
// group and 7878, the hex form of "xx", must not.
TEST_F(RtfWriterTest, PictureLabelShowsTheLevelsBullet) {
  Options().LoadSave.SuperCmpctSave = true;
  auto doc = MakeDoc({TextPar("item")});
  auto* bullet = new TDocObject;
  const std::string bulletBytes = std::string("\x89PNG-bullet", 11);
  ASSERT_TRUE(bullet->Image().StoreData("", bulletBytes.data(), bulletBytes.size()));
  bullet->Image().Kind = ikPng;
  doc->Objects.Add(bullet);
  auto* placeholder = new TDocObject;
  ASSERT_TRUE(placeholder->Image().StoreData("", "xx", 2));
  placeholder->Image().Kind = ikPng;
  doc->Objects.Add(placeholder);
  auto* list = new TAutoList;
  list->Levels[0].NumberFormat = 23;
  list->Levels[0].PictureBullet = bullet->Handle();
  doc->Lists.Add(list);
  doc->Par(0)->Format[paList] = static_cast<int32_t>(list->Handle());
  TPar* label = MakeLabelPar(*doc->Par(0), "", 0);
  // Replaces the empty content that MakeLabelPar gave the label. The flag that marks it as a list
  // label is set after this.
  TStreamBuilder().Picture(*placeholder).Run("x").Mark().Into(*label);
  label->Flags = pfListLabel;
  const std::string rtf = Rtf(*doc);
  const size_t at = rtf.find("{\\listtext");
  ASSERT_NE(at, std::string::npos) << rtf;
  // The label group is followed directly by the paragraph's text, so "}item" finds its end. The
  // cut keeps the check for 7878 from looking at the rest of the file.
  const std::string labelGroup = rtf.substr(at, rtf.find("}item", at) - at);
  EXPECT_NE(labelGroup.find(Hex(bulletBytes)), std::string::npos) << labelGroup;
  EXPECT_EQ(labelGroup.find("7878"), std::string::npos) << labelGroup;
}

// \picw and \pich are in 0.01 mm, the twips times 2540 / 1440 and rounded: 1440 gives 2540, 1
// gives 1.76 and so 2, and 4500 gives 7937.5 and so 7938. The goal sizes stay in twips. A scale of
// 100 is not written, and with FitToPage the fit scale replaces both scales.
TEST_F(RtfWriterTest, NativePicturesCarrySizesScalesAndShapeProperties) {
  Options().LoadSave.SuperCmpctSave = true;  // native pictures
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "data";
  const std::string jpeg = "\xff\xd8\xff\xe0jpeg";
  struct Case {
    const char* name;
    uint8_t kind;
    std::string bytes;
    TDocObjFormatParams format;
    std::string pict;
  };
  auto format = [](int32_t w, int32_t h, int32_t sx, int32_t sy, uint8_t fit, int32_t fitScale) {
    TDocObjFormatParams f;
    f.Width = w;
    f.Height = h;
    f.ScaleX = sx;
    f.ScaleY = sy;
    f.FitToPage = fit;
    f.FitScale = fitScale;
    return f;
  };
  TDocObjFormatParams shaped = format(1440, 720, 100, 100, 0, 100);
  // Property values are written in decimal: 0x123456 is 1193046.
  shaped.SetProperty(spidFillColor, 0x123456);
  TDocObjFormatParams rule = format(0, 0, 100, 100, 0, 100);
  // The rule's own height decides \pichgoal, not the height of the format. That one is 0 here and
  // 145 in the next case, yet the output shows 30 and 45.
  rule.SetProperty(spidHeightHR, 30);
  rule.SetProperty(spidHorizRule, 1);
  // Laid out 9000 twips wide on a line 45 + 100 twips high.
  TDocObjFormatParams laidRule = format(9000, 145, 100, 100, 0, 100);
  laidRule.SetProperty(spidHeightHR, 45);
  laidRule.SetProperty(spidHorizRule, 1);
  TDocObjFormatParams flatRule = format(4500, 130, 100, 100, 0, 100);
  flatRule.SetProperty(spidHeightHR, 1);
  flatRule.SetProperty(spidHorizRule, 1);
  const Case cases[] = {
      {"PNG: sizes in 0.01 mm and twips", ikPng, png, format(1440, 720, 100, 100, 0, 100),
       "{\\pict\\pngblip\\picw2540\\pich1270\\picwgoal1440\\pichgoal720 " + Hex(png) + "}"},
      {"JPEG by its kind, odd sizes rounded, scales other than 100", ikJpeg, jpeg, format(1, 1000, 50, 200, 0, 100),
       "{\\pict\\jpegblip\\picw2\\pich1764\\picwgoal1\\pichgoal1000\\picscalex50\\picscaley200 " + Hex(jpeg) + "}"},
      {"one scale of 100 is left out", ikPng, png, format(10, 10, 100, 75, 0, 100),
       "{\\pict\\pngblip\\picw18\\pich18\\picwgoal10\\pichgoal10\\picscaley75 " + Hex(png) + "}"},
      {"fitted to the page: the fit scale for both", ikPng, png, format(10, 10, 50, 60, 1, 40),
       "{\\pict\\pngblip\\picw18\\pich18\\picwgoal10\\pichgoal10\\picscalex40\\picscaley40\\zoomtofitpage " + Hex(png) +
           "}"},
      {"shape properties first", ikPng, png, shaped,
       "{\\pict{\\*\\picprop{\\sp{\\sn fillColor}{\\sv 1193046}}}\\pngblip\\picw2540\\pich1270\\picwgoal1440\\pichgoal720 " +
           Hex(png) + "}"},
      {"a horizontal rule without data: its height is its own", ikMetafile, "", rule,
       "{\\pict{\\*\\picprop{\\sp{\\sn dxHeightHR}{\\sv 30}}{\\sp{\\sn fHorizRule}{\\sv 1}}}\\pngblip\\picw0\\pich53"
       "\\picwgoal0\\pichgoal30 }"},
      {"a laid-out rule: its width, and its own height without the line's room", ikMetafile, "", laidRule,
       "{\\pict{\\*\\picprop{\\sp{\\sn dxHeightHR}{\\sv 45}}{\\sp{\\sn fHorizRule}{\\sv 1}}}\\pngblip\\picw15875"
       "\\pich79\\picwgoal9000\\pichgoal45 }"},
      {"a rule's height below 2 twips is written as 30", ikMetafile, "", flatRule,
       "{\\pict{\\*\\picprop{\\sp{\\sn dxHeightHR}{\\sv 1}}{\\sp{\\sn fHorizRule}{\\sv 1}}}\\pngblip\\picw7938"
       "\\pich53\\picwgoal4500\\pichgoal30 }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The object stays on the stack and is never added to doc->Objects. It is declared before doc,
    // so it outlives the document whose text refers to it.
    TDocObject picture;
    if (!c.bytes.empty()) {
      ASSERT_TRUE(picture.Image().StoreData("", c.bytes.data(), c.bytes.size()));
    }
    picture.Image().Kind = c.kind;
    picture.Format = c.format;
    auto doc = MakeDoc({TStreamBuilder().Run("a").Picture(picture).Mark()});
    EXPECT_EQ(PictGroup(Rtf(*doc)), c.pict);
  }
}

// SuperCmpctSave is off here, so pictures go out as Windows metafiles. A JPEG also gets a
// \jpegdata group in memory output.
TEST_F(RtfWriterTest, PicturesWithoutNativePictures) {
  TTestPngRegistration pngClass;
  const std::string wmf = "\x01\x00\x09\x00\x00\x03wmf-records";
  const std::string jpeg = "\xff\xd8\xff\xe0not decodable";
  auto picture = [](const std::string& bytes, uint8_t kind, bool wmfBits) {
    auto object = std::make_unique<TDocObject>();
    object->Image().StoreData("", bytes.data(), bytes.size());
    object->Image().Kind = kind;
    object->Image().WmfBits = wmfBits;
    // 1440 twips are one inch, so the expected sizes are 2540 by 2540 for each picture in this
    // test.
    object->Format.Width = object->Format.Height = 1440;
    return object;
  };
  // Metafile bits held as such are copied.
  auto held = picture(wmf, ikMetafile, true);
  auto doc = MakeDoc({TStreamBuilder().Picture(*held).Mark()});
  EXPECT_EQ(PictGroup(Rtf(*doc)), "{\\pict\\wmetafile8\\picw2540\\pich2540\\picwgoal1440\\pichgoal1440 " + Hex(wmf) + "}");

  // A PNG becomes Windows-metafile records (header: type 1, header size 9 words, version 0x300).
  auto png = picture(TTestPng::Solid(2, 2, 0x0000FF), ikPng, false);
  doc = MakeDoc({TStreamBuilder().Picture(*png).Mark()});
  std::string pict = PictGroup(Rtf(*doc));
  // The sizes and the start of the metafile header are fixed, but the records after them are left
  // open. The next line only makes sure that the PNG bytes were not passed through.
  EXPECT_EQ(pict.find("{\\pict\\wmetafile8\\picw2540\\pich2540\\picwgoal1440\\pichgoal1440 010009000003"), 0u) << pict;
  EXPECT_EQ(pict.find("89504e47"), std::string::npos);

  // A JPEG written to memory also carries its own bytes; one that cannot be converted keeps
  // them even in a file, natively, rather than being lost.
  auto photo = picture(jpeg, ikJpeg, false);
  doc = MakeDoc({TStreamBuilder().Picture(*photo).Mark()});
  pict = PictGroup(Rtf(*doc));
  EXPECT_EQ(pict, "{\\pict\\wmetafile8\\picw2540\\pich2540\\picwgoal1440\\pichgoal1440{\\*\\jpegdata " + Hex(jpeg) + "} }");
  doc->FileName = Path("photo.rtf");
  ASSERT_EQ(ToFile(*doc, Whole(*doc), fcRtf, soCopy), 0);
  EXPECT_NE(ReadBytes(doc->FileName).find("{\\pict\\jpegblip\\picw2540\\pich2540\\picwgoal1440\\pichgoal1440 " + Hex(jpeg) + "}"),
            std::string::npos);
}

// One enhanced metafile is written twice from the same document, first with SuperCmpctSave off and
// then with it on, and has to change from metafile records to a PNG.
TEST_F(RtfWriterTest, MetafilePicturesBothWays) {
  TTestPngRegistration pngClass;
  // An enhanced metafile of a 4 x 4 bitmap.
  TBitmap bitmap;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(4, 4);
  const gdi::HENHMETAFILE emf = BitmapToMetafile(bitmap);
  ASSERT_TRUE(static_cast<bool>(emf));
  // Called without a buffer, GetEnhMetaFileBits only returns the size needed, and the second call
  // fills the string. The bits are copied before the handle is deleted.
  std::string bytes(gdi::GetEnhMetaFileBits(emf, 0, nullptr), '\0');
  ASSERT_EQ(gdi::GetEnhMetaFileBits(emf, static_cast<uint32_t>(bytes.size()), reinterpret_cast<uint8_t*>(bytes.data())),
            bytes.size());
  gdi::DeleteEnhMetaFile(emf);
  auto* picture = new TDocObject;
  ASSERT_TRUE(picture->Image().StoreData("", bytes.data(), bytes.size()));
  picture->Image().Kind = ikMetafile;
  picture->Format.Width = picture->Format.Height = 60;  // 4 pixels at 96 per inch
  auto doc = MakeDoc({TStreamBuilder().Picture(*picture).Mark()});
  doc->Objects.Add(picture);
  // Without native pictures: Windows-metafile records.
  std::string pict = PictGroup(Rtf(*doc));
  EXPECT_EQ(pict.find("{\\pict\\wmetafile8\\picw106\\pich106\\picwgoal60\\pichgoal60 010009000003"), 0u) << pict;
  // Natively: its PNG rendering at display size.
  Options().LoadSave.SuperCmpctSave = true;
  pict = PictGroup(Rtf(*doc));
  EXPECT_EQ(pict, "{\\pict\\pngblip\\picw106\\pich106\\picwgoal60\\pichgoal60 " + Hex(picture->Image().GetPngData()) + "}");
  // Without this check, the comparison above would also hold if both sides were empty.
  EXPECT_FALSE(picture->Image().GetPngData().empty());
}

TEST_F(RtfWriterTest, ObjectsWithTheirDataAndPicture) {
  Options().LoadSave.SuperCmpctSave = true;
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
  const struct {
    int32_t kind;
    const char* word;
  } kinds[] = {{0, "objemb"}, {1, "objemb"}, {2, "objlink"}, {3, "objautlink"}, {4, "objhtml"}, {5, "objocx"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    TDocOLEObject object;
    object.ObjectKind = k.kind;
    object.ClassName = "Pkg{1}";
    object.NativeData = std::string("\x01\xfe", 2);
    object.Format.Width = object.Format.Height = 144;
    ASSERT_TRUE(object.Image().StoreData("", png.data(), png.size()));
    object.Image().Kind = ikPng;
    auto doc = MakeDoc({TStreamBuilder().Object(object).Mark()});
    const std::string rtf = Rtf(*doc);
    EXPECT_NE(rtf.find(std::string("{\\object\\") + k.word + "{\\*\\objclass Pkg\\{1\\}}{\\*\\objdata 01fe}{\\result{\\pict\\pngblip"
                       "\\picw254\\pich254\\picwgoal144\\pichgoal144 " + Hex(png) + "}}}"),
              std::string::npos)
        << rtf;
  }
}

// The file consists of a header, the enciphered RTF and a check block. The size check shows that
// enciphering does not change the length of the text, and that nothing else is stored.
TEST_F(RtfWriterTest, EncryptedDocumentsFrameTheirRtf) {
  Options().LoadSave.SuperCmpctSave = false;
  auto doc = MakeDoc({TextPar("secret text")});
  const std::string password = "pass word";
  // The document keeps its password in encrypted form, while DecipherDocument below takes the
  // plain bytes.
  doc->Password = EncryptionManager().EncryptText(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(password.data()), password.size()));
  doc->FileName = Path("doc.cod");
  ASSERT_EQ(ToFile(*doc, Whole(*doc), fcEncrypted, soCopy), 0);
  const std::string bytes = ReadBytes(doc->FileName);
  // Checked first, since the signature and the sizes below only mean something in a file longer
  // than its fixed overhead.
  ASSERT_GT(bytes.size(), kCodOverhead);
  EXPECT_EQ(bytes.substr(0, kCodSignatureSize), kCodSignature);
  std::vector<uint8_t> rtf;
  const auto span = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(DecipherDocument(
      span, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(password.data()), password.size()), rtf));
  const std::string text(rtf.begin(), rtf.end());
  EXPECT_EQ(bytes.size(), kCodHeaderSize + text.size() + kCodCheckBlockSize);
  EXPECT_EQ(text.rfind("{\\rtf1", 0), 0u);
  EXPECT_EQ(text.back(), '}');
  // Encrypted files are compact, with the same paragraph marks as every file.
  EXPECT_NE(text.find("secret text\\par\r\n}"), std::string::npos) << text;
  // Differs from the right password in its last character only, so a comparison of just the
  // beginning would not pass.
  const std::string wrong = "pass wore";
  EXPECT_FALSE(DecipherDocument(
      span, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(wrong.data()), wrong.size()), rtf));
}

TEST_F(RtfWriterTest, FilesEndWithAMarkWhenTheRangeStopsInsideAParagraph) {
  auto doc = MakeDoc({TextPar("abc"), TextPar("def")});
  doc->FileName = Path("part.rtf");
  // The range starts at "b" and stops before the "f" of the second paragraph, so no mark lies at
  // its end. The file gets a closing \par after the line end, while memory output of the same
  // range stops without one.
  ASSERT_EQ(ToFile(*doc, R(0, 1, 1, 2), fcRtf, soCopy), 0);
  const std::string rtf = ReadBytes(doc->FileName);
  EXPECT_EQ(Body(rtf), "bc\\par\r\nde\r\n\\par");
  EXPECT_EQ(Body(ToMemory(*doc, R(0, 1, 1, 2), fcRtf)), "bc\\par\r\nde\r\n");
}

}  // namespace
}  // namespace qv::test
