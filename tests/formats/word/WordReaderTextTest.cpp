// The Word binary reader's text: pieces, formatting runs, tables, sections, stories, marks,
// fields and pictures, over documents built by the tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../rtf/LoaderTestSupport.h"
#include "TestSupport/MessageRecorder.h"
#include "WordTextDocBuilder.h"
#include "document/model/DocPictures.h"
#include "document/model/TableRow.h"
#include "formats/word/WordReader.h"
#include "formats/word/WordReaderState.h"

namespace qv::test {
namespace {

constexpr uint16_t kTxtSed = 0xCA, kTxtFndRef = 0xAA, kTxtFndTxt = 0xB2, kTxtFldMom = 0x11A,
                   kTxtBkf = 0x14A, kTxtBkl = 0x152, kTxtBkmk = 0x142;

std::string TxtSprm(uint16_t opcode, const std::string& operand) { return U16(opcode) + operand; }
std::string TxtByte(uint8_t v) { return std::string(1, static_cast<char>(v)); }

// Whether the paragraph's stream holds a tag of the code and value.
bool HasTag(const TPar& par, uint8_t code, uint32_t value) {
  const uint8_t* t = par.Text.Data();
  for (int32_t i = 0; i + kTagSize <= par.Text.Count(); ++i)
    if (t[i] == 0 && t[i + 7] == 1 && t[i + 1] == code && TagValue(t + i) == value) return true;
  return false;
}

// Sections with one SED each (no properties) ending at the CPs given.
std::string SedPlc(const std::vector<uint32_t>& ends) {
  std::vector<uint32_t> cps = {0};
  std::vector<std::string> seds;
  for (uint32_t e : ends) {
    cps.push_back(e);
    seds.push_back(U16(0) + U32(0xFFFFFFFFu) + U16(0) + U32(0));
  }
  return PlcBlock(cps, seds);
}

class WordReaderTextTest : public RtfReadFixture {
 protected:
  std::unique_ptr<TDoc> Read(TTextDocBuilder& builder, bool expectOk = true, int32_t flag = -1) {
    auto doc = std::make_unique<TDoc>(true);
    if (flag >= 0) doc->SetFlag(flag, true);
    EXPECT_EQ(LoadWordDocFromMemory(*doc, builder.Build()), expectOk);
    return doc;
  }
  // A document of one 8-bit piece with the main text given.
  static TTextDocBuilder Simple(const std::u16string& text) {
    TTextDocBuilder b;
    b.Pieces = {{text}};
    b.StoryLengths[0] = static_cast<uint32_t>(text.size());
    return b;
  }
  static std::vector<std::string> MainText(const TDoc& doc) {
    std::vector<std::string> all = Dump(doc);
    all.resize(static_cast<size_t>(doc.StoryCounts[0]));
    return all;
  }
  TMessageRecorder recorder;
};

TEST_F(WordReaderTextTest, PiecesAndCharacters) {
  // The 8-bit piece's fc is stored doubled with bit 30 set: the text is found at half of it.
  auto b = Simple(u"Hello\tworld\r\x0b" u"a\x1e" u"b\x1f" u"c\x96\x97\xa0\x01\r");
  auto doc = Read(b);
  EXPECT_EQ(MainText(*doc), (std::vector<std::string>{"Hello<tab>world|", "<line>a<c13>b<c16>c<en><em><nbsp>|"}));
  EXPECT_GE(b.PieceFcs[0], 0x600u);
  // Two pieces, the second 16-bit: an em dash is its special code, a character without an
  // 8-bit form a UTF-16 tag.
  TTextDocBuilder two;
  two.Pieces = {{u"ab"}, {u"c\u2014\u4e00d\r", false}};
  two.StoryLengths[0] = 7;
  doc = Read(two);
  EXPECT_EQ(MainText(*doc), (std::vector<std::string>{"abc<em><U+4E00>d|"}));
}

TEST_F(WordReaderTextTest, PieceModifiers) {
  // prm 0x0003 names the second property list; an even prm is one modifier through the
  // isprm table (0x0C isprm 6 = 0x2404... here 0x2403 justification via isprm 5).
  TTextDocBuilder b;
  b.Prcs = {TxtSprm(0x0835, TxtByte(1)), TxtSprm(0x0836, TxtByte(1))};
  b.Pieces = {{u"ab\r", true, 0x0003}, {u"cd\r", true, static_cast<uint16_t>(5 << 1 | 2 << 8)}};
  b.StoryLengths[0] = 6;
  auto doc = Read(b);
  ASSERT_GE(doc->ParCount(), 2);
  EXPECT_TRUE(HasTag(*doc->Par(0), caItalic, 1));
  EXPECT_FALSE(HasTag(*doc->Par(0), caBold, 1));
  EXPECT_EQ(doc->Par(1)->Format[paAlignment], 2);
}

TEST_F(WordReaderTextTest, FormattingRuns) {
  // Character runs from the CHPX page, the paragraph's style and modifiers from the PAPX page.
  auto b = Simple(u"plain bold\rcentred\r");
  b.CharRuns = {{0, 6, ""}, {6, 19, TxtSprm(0x0835, TxtByte(1))}};
  b.ParRuns = {{0, 11, U16(0)}, {11, 19, U16(0) + TxtSprm(0x2403, TxtByte(1))}};
  auto doc = Read(b);
  ASSERT_EQ(MainText(*doc), (std::vector<std::string>{"plain bold|", "centred|"}));
  EXPECT_TRUE(HasTag(*doc->Par(0), caBold, 1));
  EXPECT_EQ(doc->Par(0)->Format[paAlignment], 0);
  EXPECT_EQ(doc->Par(1)->Format[paAlignment], 1);
}

TEST_F(WordReaderTextTest, Word6FallbackPages) {
  // A Word 6 file whose bin table lists only the first CHPX page: the run of a later
  // character is found on the page after it. A complex file gets no such fallback.
  for (const bool complex : {false, true}) {
    SCOPED_TRACE(complex ? "complex" : "simple");
    TWordDocBuilder raw;
    raw.Word6 = true;
    raw.Main = "ab\r";
    raw.Main.resize(512, '\0');                                                // page 3: the text
    raw.Main += FkpPage({{0, 1, ""}}, 1536, false, true);                        // page 4
    raw.Main += FkpPage({{1, 3, TxtByte(85) + TxtByte(1)}}, 1536, false, true);        // page 5: bold
    raw.Put(0xB8, U32(1536) + U32(1537) + U16(4));
    PutU32(raw.Fib, 0x18, 1536);
    PutU32(raw.Fib, 0x34, 3);
    if (complex) {
      const std::string plc = U32(0) + U32(3) + U16(0) + U32(1536) + U16(0);
      raw.Put(0x160, std::string(1, '\2') + U32(static_cast<uint32_t>(plc.size())) + plc);
      raw.ExtraFlags = 4;
    }
    TDoc doc(true);
    ASSERT_TRUE(LoadWordDocFromMemory(doc, raw.Build()));
    ASSERT_GE(doc.ParCount(), 1);
    EXPECT_EQ(Dump(doc)[0], "ab|");
    EXPECT_EQ(HasTag(*doc.Par(0), caBold, 1), !complex);
  }
}

TEST_F(WordReaderTextTest, TablesAndSections) {
  const std::string inTable = TxtSprm(0x2416, TxtByte(1));
  // A row definition of two cells: itcMac 2, boundaries 0, 1000, 2000 and two TCs.
  std::string def = TxtByte(2) + U16(0) + U16(1000) + U16(2000) + std::string(40, '\0');
  const std::string defTable = U16(0xD608) + U16(static_cast<uint16_t>(def.size() + 1)) + def;
  const std::string rowEnd = inTable + TxtSprm(0x2417, TxtByte(1));
  struct {
    const char* name;
    std::string rowProps;
    int32_t flag;
    std::vector<std::string> want;
  } cases[] = {
      {"row", rowEnd + defTable, -1, {"a<c4>", "b<c4>", "<c5>"}},
      // Cells of no row become paragraphs (the table repair after loading).
      {"row end without a definition", rowEnd, -1, {"a|", "b|", "|"}},
      {"no tables (text box)", rowEnd + defTable, dfNoTables, {"a|", "b|"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = Simple(u"a\x07" u"b\x07\x07");
    b.ParRuns = {{0, 2, U16(0) + inTable}, {2, 4, U16(0) + inTable}, {4, 5, U16(0) + c.rowProps}};
    auto doc = Read(b, true, c.flag);
    std::vector<std::string> got = Dump(*doc);
    got.resize(c.want.size());
    EXPECT_EQ(got, c.want);
    if (c.want.back() == "<c5>") {
      ASSERT_EQ(doc->TableRows.Count(), 1);
      const auto* row = static_cast<const TTableRow*>(doc->TableRows.Get(0));
      EXPECT_EQ(row->CellCount, 2);
      EXPECT_EQ(row->Cells[1].RightEdge, 2000);
    }
  }
  // A section break (byte 12 at a section's end); a deleted run ending with the section
  // mark keeps the mark; the same document pasted into a table ends a paragraph there.
  for (const bool pasted : {false, true}) {
    auto b = Simple(u"xy\x0c" u"cd\r");
    b.Doc.Put(kTxtSed, SedPlc({3, 6}));
    b.CharRuns = {{0, 3, TxtSprm(0x0800, TxtByte(1))}, {3, 6, ""}};
    auto doc = Read(b, true, pasted ? dfPasteIntoTable : -1);
    std::vector<std::string> got = Dump(*doc);
    got.resize(2);
    EXPECT_EQ(got, (std::vector<std::string>{pasted ? "|" : "<sect>", "cd|"}));
    EXPECT_EQ(doc->SectionCount(), pasted ? 1 : 2);
  }
  // A document whose last paragraph is a section break ends with a paragraph mark.
  auto b = Simple(u"ab\x0c");
  b.Doc.Put(kTxtSed, SedPlc({3}));
  auto doc = Read(b);
  EXPECT_EQ(Dump(*doc)[0], "ab|");
  EXPECT_EQ(doc->SectionCount(), 1);
}

TEST_F(WordReaderTextTest, PageNumberFormats) {
  const int32_t want[] = {0, 4, 3, 2, 1, 0, 0};
  for (int32_t nfc = 0; nfc < 7; ++nfc) EXPECT_EQ(WordPageNumberFormat(nfc), want[nfc]) << nfc;
}

TEST_F(WordReaderTextTest, Fields) {
  // Field characters carry the special-character flag.
  const std::string special = TxtSprm(0x0855, TxtByte(1));
  struct {
    const char* name;
    std::u16string text;
    uint8_t type;
    std::string want;
    int32_t code;
  } cases[] = {
      {"empty hyperlink result", u"a\x13 HYPERLINK \"x\" \x14\x15" u"b\r", 88, "a b|", 88},
      {"page with result", u"a\x13 PAGE \x14" u"7\x15" u"b\r", 33, "a7b|", 33},
      {"symbol without separator", u"a\x13 SYMBOL 65 \\f \"Arial\"\x15" u"b\r", 57, "aAb|", 57},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = Simple(c.text);
    std::vector<TTextRun> runs;
    std::vector<uint32_t> cps;
    for (uint32_t i = 0; i < c.text.size(); ++i) {
      const bool mark = c.text[i] >= 0x13 && c.text[i] <= 0x15;
      runs.push_back({i, i + 1, mark ? special : ""});
      if (mark) cps.push_back(i);
    }
    b.CharRuns = runs;
    std::vector<std::string> flds;
    for (size_t k = 0; k < cps.size(); ++k) flds.push_back(TxtByte(0x13) + TxtByte(c.type));
    cps.push_back(static_cast<uint32_t>(c.text.size()));
    b.Doc.Put(kTxtFldMom, PlcBlock(cps, flds));
    auto doc = Read(b);
    EXPECT_EQ(Dump(*doc)[0], c.want);
    bool found = false;
    for (int32_t i = 0; i < doc->Fields.Count(); ++i)
      if (const auto* f = static_cast<const TField*>(doc->Fields.Get(i)); f && f->FieldCode == c.code) found = true;
    EXPECT_TRUE(found);
  }
}

TEST_F(WordReaderTextTest, NotesAndBookmarks) {
  // Main "a<ref>b|", footnote story "<ref> note|" plus its closing mark; the reference lies in
  // deleted text, so the note text keeps its paragraph, linked to no reference.
  TTextDocBuilder b;
  b.Pieces = {{u"a\x02" u"b\r\x02 note\r\r"}};
  b.StoryLengths = {4, 8, 0, 0, 0, 0, 0};
  const std::string special = TxtSprm(0x0855, TxtByte(1));
  b.CharRuns = {{0, 1, ""}, {1, 2, special + TxtSprm(0x0800, TxtByte(1))}, {2, 5, ""}, {5, 12, ""}};
  b.Doc.Put(kTxtFndRef, PlcBlock({1, 2}, {U16(1)}));
  b.Doc.Put(kTxtFndTxt, PlcBlock({0, 7}));
  // A bookmark from 0 to the paragraph mark's position (3): it ends in that paragraph.
  b.Doc.Put(kTxtBkmk, SttbWide({u"mark"}));
  b.Doc.Put(kTxtBkf, PlcBlock({0, 4}, {U16(0) + U16(0)}));
  b.Doc.Put(kTxtBkl, PlcBlock({3, 4}));
  auto doc = Read(b);
  const TField* text = nullptr;
  const TField* mark = nullptr;
  for (int32_t i = 0; i < doc->Fields.Count(); ++i) {
    const auto* f = static_cast<const TField*>(doc->Fields.Get(i));
    if (f && f->EntryType == etNoteText) text = f;
    if (f && f->EntryType == etBookmark) mark = f;
  }
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->RefMark, 0u);
  EXPECT_EQ(doc->StoryCounts[1], 1);
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(HasTag(*doc->Par(0), tcFieldEnd, mark->Handle()));
  EXPECT_EQ(Dump(*doc)[0], "ab|");
}

TEST_F(WordReaderTextTest, HeadersOfWord6Sections) {
  // A Word 6 file with two sections; the second lists a first-page header only (grpfIhdt
  // bit 4). The header table has no separators (the DOP sets none).
  TTextDocBuilder b;
  b.Doc.Word6 = true;
  b.Complex = false;
  b.Pieces = {{u"a\x0c" u"b\rHead\r\r"}};
  b.StoryLengths = {4, 0, 6, 0, 0, 0, 0};
  // The second section's SEPX: grpfIhdt (Word 6 opcode 153) = 0x10.
  const std::string sepx = U16(2) + TxtByte(153) + TxtByte(0x10);
  b.Doc.Main = std::string(16, '\0');  // room for the SEPX before the text
  const uint32_t fcSepx = 1536;
  b.Doc.Main.replace(0, sepx.size(), sepx);
  const std::string seds = PlcBlock({0, 2, 4}, {U16(0) + U32(0xFFFFFFFFu) + U16(0) + U32(0),
                                                U16(0) + U32(fcSepx) + U16(0) + U32(0)});
  b.Doc.Put(0x88, seds);
  b.Doc.Put(0xB0, PlcBlock({0, 5}));
  auto doc = Read(b);
  ASSERT_EQ(doc->SectionCount(), 2);
  const TField* header = doc->SectionAt(1)->HeaderFooter(4);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(doc->SectionAt(0)->HeaderFooter(4), nullptr);
  EXPECT_EQ(doc->StoryCounts[3], 1);
}

}  // namespace
}  // namespace qv::test
