// The Word binary reader's text: pieces, formatting runs, tables, sections, stories, marks,
// fields and pictures, over documents built by the tests.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "../rtf/LoaderTestSupport.h"
#include "TestSupport/MessageRecorder.h"
#include "WordTextDocBuilder.h"
#include "document/model/DocPictures.h"
#include "document/model/TableRow.h"
#include "document/structure/CharFormats.h"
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

TEST_F(WordReaderTextTest, RowsKeepAtMost63Cells) {
  // 65 cell ends and a row end: the 64th and 65th end paragraphs, so no text is lost.
  std::u16string text;
  for (int i = 0; i < 65; ++i) text += u"x\x07";
  text += u"\x07";
  auto b = Simple(text);
  std::string def = TxtByte(63);
  for (int i = 0; i <= 63; ++i) def += U16(static_cast<uint16_t>(100 * i));
  const std::string inTable = TxtSprm(0x2416, TxtByte(1));
  const std::string row = inTable + TxtSprm(0x2417, TxtByte(1)) + U16(0xD608) + U16(static_cast<uint16_t>(def.size() + 1)) + def;
  // The definition gives the 64 boundaries without cell records.
  b.ParRuns = {{0, 130, U16(0) + inTable}, {130, 131, U16(0) + row}};
  auto doc = Read(b);
  int32_t cells = 0, marks = 0;
  for (int32_t p = 0; p < doc->ParCount(); ++p) {
    const TPar& par = *doc->Par(p);
    const uint8_t last = par.Length() > 0 ? par.Codes.Data()[par.Length() - 1] : 0;
    cells += last == pcCellEnd;
    marks += last == pcParMark;
  }
  EXPECT_EQ(cells, kMaxCells);
  EXPECT_EQ(doc->TableRows.Count(), 1);
  EXPECT_GE(cells + marks, 65);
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
      // Fields nested in an instruction, deeper than 16 too, make no field of their own; the
      // outer one still finds its separator and end.
      {"deep nesting", u"a\x13 PAGE " + std::u16string(19, u'\x13') + std::u16string(19, u'\x15') + u"\x14" u"7\x15" u"b\r",
       33, "a7b|", 33},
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

// What a paragraph's stream holds as the reader leaves it (before any pass normalises it):
// the attribute tags of the first paragraph, counted when the reader step ends.
const TDoc* gTagCountDoc = nullptr;
int32_t gRawAttributeTags = -1;

void CountRawAttributeTags(const char* step) {
  if (std::string_view(step) != "reader" || !gTagCountDoc || gTagCountDoc->ParCount() == 0) return;
  const TPar& par = *gTagCountDoc->Par(0);
  const uint8_t* t = par.Text.Data();
  gRawAttributeTags = 0;
  for (int32_t i = 0; i < par.Text.Count();) {
    if (t[i] != 0) {
      ++i;
      continue;
    }
    if (IsAttributeTag(t[i + 1])) ++gRawAttributeTags;
    i += kTagSize;
  }
}

// Each field's end restores the run's format: only the attributes that differ from those in
// force are written (a tag for every attribute at every end made many short fields cost
// hundreds of bytes each), and the format after a field is still the run's.
TEST_F(WordReaderTextTest, FieldEndsWriteOnlyChangedAttributes) {
  const std::string special = TxtSprm(0x0855, TxtByte(1));
  const std::string bold = TxtSprm(0x0835, TxtByte(1));
  std::u16string text = u"a";
  for (int i = 0; i < 5; ++i) text += u"\x13 PAGE \x14" u"7\x15" u"b";
  text += u"\r";
  auto b = Simple(text);
  std::vector<TTextRun> runs;
  std::vector<uint32_t> cps;
  const auto boldFrom = static_cast<uint32_t>(text.size() - 3);  // the last field's end and after
  for (uint32_t i = 0; i < text.size(); ++i) {
    const bool mark = text[i] >= 0x13 && text[i] <= 0x15;
    runs.push_back({i, i + 1, (mark ? special : "") + (i >= boldFrom ? bold : "")});
    if (mark) cps.push_back(i);
  }
  b.CharRuns = runs;
  std::vector<std::string> flds;
  for (size_t k = 0; k < cps.size(); ++k) flds.push_back(TxtByte(0x13) + TxtByte(33));
  cps.push_back(static_cast<uint32_t>(text.size()));
  b.Doc.Put(kTxtFldMom, PlcBlock(cps, flds));
  auto doc = std::make_unique<TDoc>(true);
  gTagCountDoc = doc.get();
  gRawAttributeTags = -1;
  const TLoadStepProbe previous = SetLoadStepProbe(&CountRawAttributeTags);
  EXPECT_TRUE(LoadWordDocFromMemory(*doc, b.Build()));
  SetLoadStepProbe(previous);
  gTagCountDoc = nullptr;
  EXPECT_GE(gRawAttributeTags, 1);
  EXPECT_LE(gRawAttributeTags, 2 * kCharAttrCount);  // 5 ends wrote 5 x 23 before
  EXPECT_EQ(Dump(*doc)[0], "a7b7b7b7b7b|");
  const TPar& par = *doc->Par(0);
  EXPECT_TRUE(HasTag(par, caBold, 1));
  // Bold starts at the last field's end: the text before it is not bold.
  EXPECT_EQ(CharFormatAt(*doc, DocPosAt(0, 2))[caBold], 0);
  EXPECT_EQ(CharFormatAt(*doc, DocPosAt(0, par.Length() - 1))[caBold], 1);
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
  // A bookmark inside the header (document CPs 5 to 7) is dropped.
  b.Doc.Put(0x100, Sttb8({"inhead"}, true));
  b.Doc.Put(0x108, PlcBlock({5, 10}, {U16(0) + U16(0)}));
  b.Doc.Put(0x110, PlcBlock({7, 10}));
  auto doc = Read(b);
  for (int32_t i = 0; i < doc->Fields.Count(); ++i) {
    const auto* f = static_cast<const TField*>(doc->Fields.Get(i));
    EXPECT_TRUE(f && f->EntryType != etBookmark);
  }
  ASSERT_EQ(doc->SectionCount(), 2);
  const TField* header = doc->SectionAt(1)->HeaderFooter(4);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(doc->SectionAt(0)->HeaderFooter(4), nullptr);
  EXPECT_EQ(doc->StoryCounts[3], 1);
}

// A header text ends with one more mark that only parts it from the next story: its empty
// paragraph is no part of the header, however many paragraphs the header has; a text whose
// last paragraph has no mark of its own keeps that paragraph.
TEST_F(WordReaderTextTest, HeaderTextsEndBeforeTheirPartingMark) {
  const std::pair<std::u16string, std::vector<std::string>> cases[] = {
      {u"Head\r\r", {"Head|"}},
      {u"\r\r", {"|"}},
      {u"One\rTwo\r\r", {"One|", "Two|"}},
      {u"One\r\r\r", {"One|", "|"}},
      {u"Head\r", {"Head|"}},
      {u"One\rTwo\r", {"One|", "Two|"}},
  };
  for (const auto& [story, expected] : cases) {
    SCOPED_TRACE(expected.front() + " and " + std::to_string(expected.size() - 1) + " more");
    // Main "x", then the header story: six empty separators, the first header slot of the
    // section holding the text, the other five empty, and the story's closing mark.
    TTextDocBuilder b;
    b.Pieces = {{u"x\r" + story + u"\r"}};
    const auto length = static_cast<uint32_t>(story.size());
    b.StoryLengths = {2, 0, length + 1, 0, 0, 0, 0};
    b.Doc.Put(0xF2, PlcBlock({0, 0, 0, 0, 0, 0, 0, length, length, length, length, length, length, length + 1}));
    auto doc = Read(b);
    std::vector<std::string> got = Dump(*doc);
    ASSERT_GE(got.size(), 1u);
    got.erase(got.begin());
    EXPECT_EQ(got, expected);
    ASSERT_NE(doc->SectionAt(0)->HeaderFooter(0), nullptr);
  }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// An Office drawing record.
std::string ArtRecord(uint16_t verInstance, uint16_t type, const std::string& data) {
  return U16(verInstance) + U16(type) + U32(static_cast<uint32_t>(data.size())) + data;
}
// An FBSE holding its BLIP: the picture-store entry's size is the BLIP record's whole size
// (standard) or, with oldForm, the image size alone.
std::string FbseWith(const std::string& blip, size_t imageSize, bool oldForm = false) {
  std::string fbse(36, '\0');
  PutU32(fbse, 20, static_cast<uint32_t>(oldForm ? imageSize : blip.size()));
  return ArtRecord(0x0002, 0xF007, fbse + blip);
}
std::string PngBlip(const std::string& png, uint16_t instance, bool oldForm = false) {
  const std::string prefix(instance == 0x6E0 ? 16 : 32, 'u');
  std::string blip = ArtRecord(static_cast<uint16_t>(instance << 4), 0xF01E, prefix + "\xff" + png);
  if (oldForm) PutU32(blip, 4, static_cast<uint32_t>(png.size()));
  return blip;
}
std::string EmfBlip(const std::string& stored, uint32_t size, uint8_t compression) {
  std::string header(34, '\0');
  PutU32(header, 0, size);
  header[32] = static_cast<char>(compression);
  header[33] = static_cast<char>(0xFE);
  return ArtRecord(0x3D40, 0xF01A, std::string(16, 'u') + header + stored);
}
std::string Deflated(const std::string& bytes) {
  uLongf n = compressBound(bytes.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  out.resize(n);
  return out;
}
// A PICF record: header of 68 bytes (mapping mode, extents, goal size, scale) and its data.
std::string Picf(uint16_t mm, const std::string& data, uint16_t mx = 1000, uint8_t brcl = 0) {
  std::string h(68, '\0');
  PutU16(h, 4, 68);
  PutU16(h, 6, mm);
  PutU16(h, 8, 2000);
  PutU16(h, 10, 1000);
  PutU16(h, 28, 1440);
  PutU16(h, 30, 720);
  PutU16(h, 32, mx);
  PutU16(h, 34, 500);
  h[44] = static_cast<char>(brcl);
  PutU32(h, 0, static_cast<uint32_t>(68 + data.size()));
  return h + data;
}

class WordReaderPictureTest : public WordReaderTextTest {
 protected:
  // "a", an inline picture character pointing at the PICF, "b".
  std::unique_ptr<TDoc> ReadInline(const std::string& picf) {
    TTextDocBuilder b = Simple(u"a\x01" u"b\r");
    b.Data = std::string(8, 'x') + picf;
    b.CharRuns = {{0, 1, ""}, {1, 2, TxtSprm(0x0855, TxtByte(1)) + TxtSprm(0x6A03, U32(8))}, {2, 4, ""}};
    auto doc = std::make_unique<TDoc>(true);
    EXPECT_TRUE(LoadWordDocFromMemory(*doc, b.Build()));
    return doc;
  }
  static TDocObject* OnlyPicture(TDoc& doc) {
    EXPECT_EQ(doc.Objects.Count(), 1);
    return doc.Objects.Count() == 1 ? static_cast<TDocObject*>(doc.Objects.Get(0)) : nullptr;
  }
};

TEST_F(WordReaderPictureTest, InlinePictures) {
  const std::string png = "\x89PNG fake bytes";
  const std::string emf = std::string(" EMF") + std::string(300, 'e');
  struct {
    const char* name;
    std::string picf;
    uint8_t kind;
    bool wmf;
    std::string data;
  } cases[] = {
      {"mm 8 metafile", Picf(8, "WMFDATA"), ikMetafile, true, "WMFDATA"},
      {"PNG, one UID", Picf(100, FbseWith(PngBlip(png, 0x6E0), png.size())), ikPng, false, png},
      {"PNG, two UIDs", Picf(100, FbseWith(PngBlip(png, 0x6E1), png.size())), ikPng, false, png},
      {"PNG, image size alone", Picf(100, FbseWith(PngBlip(png, 0x6E0, true), png.size(), true)), ikPng, false, png},
      {"EMF compressed", Picf(100, FbseWith(EmfBlip(Deflated(emf), 304, 0), 0)), ikMetafile, false, emf},
      {"EMF stored", Picf(100, FbseWith(EmfBlip(emf, 304, 0xFE), 0)), ikMetafile, false, emf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = ReadInline(c.picf);
    EXPECT_EQ(Dump(*doc)[0], "a<c10>b|");
    TDocObject* picture = OnlyPicture(*doc);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Image().Kind, c.kind);
    EXPECT_EQ(picture->Image().WmfBits, c.wmf);
    EXPECT_EQ(picture->Image().ReadData(), c.data);
    EXPECT_EQ(picture->Format.Width, 1440);
    EXPECT_EQ(picture->Format.ScaleX, 100);
    EXPECT_EQ(picture->Format.ScaleY, 50);
  }
  // Mapping mode and extents of a Windows metafile come from the header.
  auto doc = ReadInline(Picf(8, "WMFDATA"));
  EXPECT_EQ(OnlyPicture(*doc)->Image().MapMode, 8);
  EXPECT_EQ(OnlyPicture(*doc)->Image().ExtentX, 2000);
  // A scale of 0 is clamped to 1 %; brcl 1 zooms to fit.
  doc = ReadInline(Picf(8, "W", 0, 1));
  EXPECT_EQ(OnlyPicture(*doc)->Format.ScaleX, 1);
  EXPECT_EQ(OnlyPicture(*doc)->Format.FitToPage, 1);
  // Shape properties: protection flags with the lock bit clear store "no aspect lock"; the
  // fill colour is kept; a complex property is stepped over.
  const std::string fopt = U16(0x8000 | 326) + U32(4) + U16(127) + U32(0x00800000) + U16(385) + U32(0x123456) + "cplx";
  const std::string sp = ArtRecord(0x000F, 0xF004, ArtRecord(static_cast<uint16_t>(3 << 4 | 3), 0xF00B, fopt));
  doc = ReadInline(Picf(100, sp + FbseWith(PngBlip(png, 0x6E0), png.size())));
  TDocObject* picture = OnlyPicture(*doc);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Format.GetProperty(spidLockAspectRatio), 0);
  EXPECT_EQ(picture->Format.GetProperty(spidFillColor), 0x123456);
  // mm 99: a picture without data; a PICF shorter than its header gives none.
  doc = ReadInline(Picf(99, ""));
  EXPECT_EQ(doc->Objects.Count(), 1);
  std::string shortPicf = Picf(8, "");
  PutU32(shortPicf, 0, 40);
  doc = ReadInline(shortPicf);
  EXPECT_EQ(doc->Objects.Count(), 0);
}

TEST_F(WordReaderPictureTest, DrawnObjectsAndTextBoxes) {
  const std::string png = "\x89PNG drawn";
  // The drawing group: the picture store with one entry, then a drawing whose shapes are
  // 1025 (a picture, store entry 1) and 1026 (text box 1).
  const std::string store = ArtRecord(0x001F, 0xF001, FbseWith(PngBlip(png, 0x6E0), png.size()));
  const std::string dgg = ArtRecord(0x000F, 0xF000, store);
  auto shape = [](uint32_t spid, uint16_t pid, uint32_t value) {
    return ArtRecord(0x000F, 0xF004, ArtRecord(0x0002, 0xF00A, U32(spid) + U32(0)) +
                                         ArtRecord(static_cast<uint16_t>(1 << 4 | 3), 0xF00B, U16(pid) + U32(value)));
  };
  const std::string dg =
      ArtRecord(0x000F, 0xF002, ArtRecord(0x000F, 0xF003, shape(1025, 0x4000 | 260, 1) + shape(1026, 128, 1u << 16)));
  const std::string dggInfo = dgg + std::string(1, '\1') + dg;
  auto fspa = [](uint32_t spid) {
    std::string f(26, '\0');
    PutU32(f, 0, spid);
    PutU32(f, 4, 100);
    PutU32(f, 12, 1540);
    PutU32(f, 16, 360);
    return f;
  };
  // Main "a<8>b<8>c|", text boxes "one|two|three|" and the closing dummy mark.
  TTextDocBuilder b;
  b.Pieces = {{u"a\x08" u"b\x08" u"c\rone\rtwo\rthree\r\r"}};
  b.StoryLengths = {6, 0, 0, 0, 0, 15, 0};
  const std::string special = TxtSprm(0x0855, TxtByte(1));
  b.CharRuns = {{0, 1, ""}, {1, 2, special}, {2, 3, ""}, {3, 4, special}, {4, 21, ""}};
  b.Doc.Put(0x1DA, PlcBlock({1, 3, 6}, {fspa(2049), fspa(1026)}));
  b.Doc.Put(0x22A, dggInfo);
  b.Doc.Put(0x25A, PlcBlock({0, 14, 15}, {std::string(22, '\0'), std::string(22, '\0')}));
  auto doc = Read(b);
  std::vector<std::string> got = Dump(*doc);
  got.resize(4);
  // spid 2049 is found as 1025 on the second look; the text box continues the anchor's
  // paragraph, its other paragraphs follow, and the text after the anchor starts a new one.
  EXPECT_EQ(got, (std::vector<std::string>{"a<c10>bone|", "two|", "three|", "c|"}));
  TDocObject* picture = OnlyPicture(*doc);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Image().ReadData(), png);
  EXPECT_EQ(picture->Format.Width, 1440);
  EXPECT_EQ(picture->Format.Height, 360);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(WordReaderTextTest, RichSampleFile) {
  TDoc doc(true);
  ASSERT_TRUE(LoadPath(doc, std::string(QV_FIXTURES) + "/doc/text.doc", fcDoc));
  EXPECT_EQ(Dump(doc), (std::vector<std::string>{
                           "Fields 1 and link here<c17>.|", "Picture <c10> and box Box one|", "Box two|", " end|",
                           "one<c4>", "two<c4>", "<c5>", "three<c4>", "four<c4>", "<c5>", "After table<sect>",
                           "Second section|", "<c17> A footnote.|", "Header text|"}));
  EXPECT_EQ(doc.StoryCounts, (std::array<int32_t, 4>{12, 1, 0, 1}));
  ASSERT_EQ(doc.SectionCount(), 2);
  EXPECT_EQ(doc.SectionAt(0)->Format.ColumnCount, 2);
  EXPECT_EQ(doc.SectionAt(1)->Format.ColumnCount, 1);
  ASSERT_NE(doc.SectionAt(0)->HeaderFooter(1), nullptr);
  ASSERT_EQ(doc.TableRows.Count(), 2);
  const auto* row = static_cast<const TTableRow*>(doc.TableRows.Get(0));
  EXPECT_EQ(row->Cells[0].MergeFirst, 1);
  EXPECT_EQ(row->Cells[0].RightEdge, 2000);
  std::vector<int32_t> codes;
  for (int32_t i = 0; i < doc.Fields.Count(); ++i)
    if (const auto* f = static_cast<const TField*>(doc.Fields.Get(i)))
      codes.push_back(f->EntryType == etField ? 100 + f->FieldCode : f->EntryType);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int32_t>{etBookmark, etNoteText, etNoteReference, etHeaderFooterText, 133, 188}));
  ASSERT_EQ(doc.Objects.Count(), 1);
  EXPECT_EQ(static_cast<TDocObject*>(doc.Objects.Get(0))->Image().Kind, ikPng);
}

}  // namespace
}  // namespace qv::test
