// The Word binary writer: documents built here are written to memory and the compound file is
// taken apart again (FIB, tables, text, property lists), and read back by our reader where it
// reaches.
#include "formats/word/WordWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../rtf/LoaderTestSupport.h"
#include "TestSupport/TestPng.h"
#include "document/model/DocPictures.h"
#include "document/model/DocStandIns.h"
#include "document/model/StreamBuilder.h"
#include "document/structure/TableFixture.h"
#include "document/model/FontManager.h"
#include "formats/rtf/Writer.h"
#include "formats/word/Md4.h"
#include "formats/word/WordReader.h"
#include "formats/word/WordSprms.h"
#include "foundation/CodePages.h"
#include "foundation/ConstTables.h"
#include "foundation/Options.h"
#include "platform/storage/CompoundFile.h"
#include "platform/storage/PropertySets.h"
#include "formats/rtf/RtfReader.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Tables.h"

namespace qv::test {
namespace {

uint32_t LeU16(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8;
}
uint32_t LeU32(const std::string& s, size_t at) { return LeU16(s, at) | LeU16(s, at + 2) << 16; }
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The streams of a written file.
struct TWrittenDoc {
  std::string Main, Table, Data, Summary;
  uint32_t Fib(uint32_t offset) const { return LeU32(Main, offset); }
  uint16_t Fib16(uint32_t offset) const { return static_cast<uint16_t>(LeU16(Main, offset)); }
  // The table block of an fc/lcb pair.
  std::string Block(uint32_t offset) const { return Table.substr(Fib(offset), Fib(offset + 4)); }
};

class WordWriterTest : public RtfReadFixture {
 protected:
  void SetUp() override {
    RtfReadFixture::SetUp();
    previous_ = SetDocWriter(fcDoc, &WriteWordDoc);
    savedCaret_ = Options().LoadSave.SaveCaretPos;
    Options().LoadSave.SaveCaretPos = false;
  }
  void TearDown() override {
    SetDocWriter(fcDoc, previous_);
    Options().LoadSave.SaveCaretPos = savedCaret_;
    RtfReadFixture::TearDown();
  }
  static std::unique_ptr<TDoc> MakeDoc(const std::vector<TStreamBuilder>& pars) {
    auto doc = std::make_unique<TDoc>(true);
    SetParagraphs(*doc, pars, {static_cast<int32_t>(pars.size()), 0, 0, 0});
    return doc;
  }
  static TDocRange Whole(const TDoc& doc) {
    TDocRange r;
    const int32_t last = doc.MainLastParagraph();
    MakeDocRange(0, 0, last, doc.ParLength(last), r);
    return r;
  }
  static std::string WriteBytes(TDoc& doc, const TDocRange& range) {
    TMemory target;
    TDocSavingOptions o;
    o.ToMemory = true;
    o.Range = range;
    o.Format = fcDoc;
    o.Target = &target;
    EXPECT_EQ(Write(doc, o), 0);
    return std::string(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
  }
  static TWrittenDoc Open(const std::string& bytes) {
    TWrittenDoc out;
    auto file = TCompoundFile::OpenBytes(bytes);
    EXPECT_TRUE(file);
    if (!file) return out;
    auto read = [&](std::u16string_view name, std::string& into) {
      if (auto stream = file->OpenStream(name)) {
        EXPECT_EQ(stream->ReadAll(into), TStorageError::None);
      }
    };
    read(u"WordDocument", out.Main);
    read(u"1Table", out.Table);
    read(u"Data", out.Data);
    read(kSummaryInformationName, out.Summary);
    return out;
  }
  static TWrittenDoc WriteDoc(TDoc& doc) { return Open(WriteBytes(doc, Whole(doc))); }
  // The text of the main story as written (8-bit or UTF-16 by the piece's fc).
  static std::u16string MainText(const TWrittenDoc& w) {
    const std::string clx = w.Block(wordfib::kClx);
    const uint32_t fc = LeU32(clx, 1 + 4 + 8 + 2);
    const bool compressed = (fc & 0x40000000u) != 0;
    std::u16string text;
    const uint32_t count = w.Fib(wordfib::kCcpText);
    for (uint32_t i = 0; i < count; ++i)
      text.push_back(compressed ? static_cast<uint8_t>(w.Main[1536 + i]) : static_cast<char16_t>(LeU16(w.Main, 1536 + 2 * i)));
    return text;
  }

  TDocWriter previous_ = nullptr;
  bool savedCaret_ = false;
};

TEST_F(WordWriterTest, FibConstantsAndTablesLeftOut) {
  auto doc = MakeDoc({TextPar("Hello"), TextPar("world")});
  const TWrittenDoc w = WriteDoc(*doc);
  ASSERT_GE(w.Main.size(), 1536u);
  const std::pair<uint32_t, uint32_t> words[] = {{0x00, 0xA5EC}, {0x02, 193},  {0x06, 1033}, {0x0A, 0x1200},
                                                 {0x0C, 101},    {0x20, 14},   {0x3E, 22},   {0x98, 164},
                                                 {0x3FA, 2},     {0x3FC, 217}, {0x5BA, 2},   {0x5BC, 0x010C}};
  for (const auto& [offset, value] : words) EXPECT_EQ(w.Fib16(offset), value) << std::hex << offset;
  EXPECT_EQ(w.Fib(0x18), 1536u);
  EXPECT_EQ(w.Fib(wordfib::kCcpText), 12u);
  EXPECT_EQ(w.Fib(wordfib::kFcMac), 1536u + 12);
  EXPECT_LE(w.Fib(wordfib::kCbMac), w.Main.size());
  EXPECT_GE(w.Main.size(), 4096u);  // kept out of the small-stream area
  EXPECT_EQ(w.Fib(wordfib::kCpnBteLvc), 1u);
  EXPECT_EQ(w.Fib(wordfib::kStshf), 0u);
  EXPECT_EQ(w.Fib(wordfib::kDop + 4), 500u);
  for (uint32_t absent : {wordfib::kPlcffndRef, wordfib::kPlcffndTxt, wordfib::kPlcfendRef, wordfib::kPlcfendTxt,
                          wordfib::kPlcfHdd, wordfib::kPlcfFldMom, wordfib::kSttbfBkmk, wordfib::kPlcfBkf,
                          wordfib::kPlcfBkl, wordfib::kPlcfLst, wordfib::kPlfLfo, wordfib::kSttbListNames}) {
    EXPECT_EQ(w.Fib(absent), 0u) << std::hex << absent;
    EXPECT_EQ(w.Fib(absent + 4), 0u) << std::hex << absent;
  }
  EXPECT_EQ(MainText(w), u"Hello\rworld\r");
  // One piece over all the text, 8-bit.
  const std::string clx = w.Block(wordfib::kClx);
  EXPECT_EQ(clx, Bytes({2, 16, 0, 0, 0}) + std::string(4, '\0') + Bytes({12, 0, 0, 0, 0, 0}) +
                     Bytes({0x00, 0x0C, 0, 0x40, 0, 0}));
  EXPECT_TRUE(w.Data.empty());
  TSummaryInformation summary;
  ASSERT_EQ(ParseSummaryInformation(w.Summary, summary), TStorageError::None);
  EXPECT_EQ(summary.CodePage, 65001);
}

TEST_F(WordWriterTest, EightOrSixteenBitText) {
  struct {
    const char* name;
    TStreamBuilder par;
    bool wide;
    std::u16string text;
  } cases[] = {
      {"1252 text", [] { TStreamBuilder b; b.Run("caf\xe9"); return b.Mark(); }(), false, u"caf\u00e9\r"},
      {"euro byte", [] { TStreamBuilder b; b.Run("\x80"); return b.Mark(); }(), true, u"\u20ac\r"},
      {"en space", [] { TStreamBuilder b; b.Run("a").Special(pcEnSpace); return b.Mark(); }(), true, u"a\u2002\r"},
      {"UTF-16 tag", [] { TStreamBuilder b; b.Utf16(0x4E2D); return b.Mark(); }(), true, u"\u4e2d\r"},
      {"em dash", [] { TStreamBuilder b; b.Special(pcEmDash).Special(pcTab).Special(pcLineBreak); return b.Mark(); }(),
       false, u"\u0097\t\v\r"},
  };
  for (auto& c : cases) {
    auto doc = MakeDoc({c.par});
    const TWrittenDoc w = WriteDoc(*doc);
    const std::string clx = w.Block(wordfib::kClx);
    EXPECT_EQ((LeU32(clx, 15) & 0x40000000u) == 0, c.wide) << c.name;
    EXPECT_EQ(MainText(w), c.text) << c.name;
  }
}

TEST_F(WordWriterTest, StylesheetNumbersAndReadBack) {
  auto doc = MakeDoc({TextPar("Body"), TextPar("Mine")});
  ASSERT_NE(doc->Styles, nullptr);
  auto user = std::make_unique<TStyle>(doc->Styles);
  user->Name = "Quote";
  user->BasedOn = 0;
  user->CharDiff = MixedCharFormat();
  user->ParDiff = MixedParFormat();
  user->CharDiff[caItalic] = 1;
  user->ParDiff[paLeftIndent] = 567;
  const int32_t index = doc->Styles->Add(std::move(user));
  (*doc->Styles)[index].ParDiff[paStyle] = index;
  doc->Par(1)->Format[paStyle] = index;
  const std::string bytes = WriteBytes(*doc, Whole(*doc));
  const TWrittenDoc w = Open(bytes);
  const std::string stsh = w.Block(wordfib::kStshf);
  ASSERT_GE(stsh.size(), 22u);
  EXPECT_EQ(LeU16(stsh, 0), 20u);
  const uint32_t cstd = LeU16(stsh, 2);
  EXPECT_GE(cstd, 16u);
  // Slots 13 and 14 stay empty; the three character styles sit at 10 to 12.
  size_t at = 22;
  std::vector<uint32_t> lengths;
  for (uint32_t i = 0; i < cstd && at + 2 <= stsh.size(); ++i) {
    if (at % 2) ++at;
    lengths.push_back(LeU16(stsh, at));
    at += 2 + lengths.back();
  }
  ASSERT_EQ(lengths.size(), cstd);
  EXPECT_EQ(lengths[13], 0u);
  EXPECT_EQ(lengths[14], 0u);
  EXPECT_NE(lengths[10], 0u);
  EXPECT_NE(lengths[11], 0u);
  EXPECT_NE(lengths[12], 0u);

  TDoc read(true);
  ASSERT_TRUE(LoadWordDocFromMemory(read, bytes));
  ASSERT_NE(read.Styles, nullptr);
  const int32_t quote = read.Styles->FindByName("Quote");
  ASSERT_GE(quote, 0);
  TCharFormat chars;
  TParFormat pars;
  ResolveStyleFormats((*read.Styles)[quote], &chars, &pars, 0);
  EXPECT_EQ(chars[caItalic], 1);
  EXPECT_EQ(pars[paLeftIndent], 567);
}

TEST_F(WordWriterTest, SummaryDopAndSpecialBookmarks) {
  auto doc = MakeDoc({TextPar("one"), TextPar("two"), TextPar("three"), TextPar("four")});
  doc->Properties.Title = std::u16string(300, u'T');
  doc->Properties.Author = "Ann";
  doc->Properties.LastAuthor = "Ann";
  doc->Zoom = 150;
  doc->ZoomMode = zmPageWidth;
  doc->Caret = TDocPos{3, 2, 0, 0};
  Options().LoadSave.SaveCaretPos = true;
  Options().General.UsrName = "Ann";
  const TWrittenDoc w = WriteDoc(*doc);
  const std::string dop = w.Block(wordfib::kDop);
  ASSERT_EQ(dop.size(), 500u);
  EXPECT_EQ(LeU16(dop, 0x52), 0x24B0u);
  EXPECT_EQ(LeU16(dop, 0x19A), 0x12u);
  const std::string assoc = w.Block(wordfib::kSttbfAssoc);
  EXPECT_EQ(LeU16(assoc, 2), 18u);
  EXPECT_EQ(LeU16(assoc, 6 + 4), 256u);            // title cut to 256
  EXPECT_EQ(LeU16(assoc, 6 + 4 + 2 + 512 + 6), 3u);  // author
  EXPECT_EQ(LeU16(assoc, 6 + 4 + 2 + 512 + 6 + 8), 0u);  // last author equal to author: empty
  TSummaryInformation summary;
  ASSERT_EQ(ParseSummaryInformation(w.Summary, summary), TStorageError::None);
  std::map<uint32_t, std::string> strings;
  for (const auto& s : summary.Strings) strings[s.Id] = s.Value;
  EXPECT_EQ(strings[4], "Ann");
  EXPECT_EQ(strings[8], "");
  EXPECT_EQ(strings[18], kWordWriterApplication);
  EXPECT_EQ(strings[2].size(), 300u);
  // The caret bookmark, at the end of the text.
  const std::string names = w.Block(wordfib::kSttbfBkmk);
  ASSERT_GE(names.size(), 8u);
  EXPECT_EQ(LeU16(names, 2), 1u);
  std::u16string name;
  for (uint32_t i = 0; i < LeU16(names, 6); ++i) name.push_back(static_cast<char16_t>(LeU16(names, 8 + 2 * i)));
  EXPECT_EQ(name, u"_CursorPos_3_2");
  EXPECT_EQ(LeU32(w.Block(wordfib::kPlcfBkf), 0), w.Fib(wordfib::kCcpText) - 1);
}

TEST_F(WordWriterTest, BookmarkNameCutAndFieldTables) {
  auto* mark = new TField(etBookmark);
  mark->Instruction = std::u16string(300, u'b');
  auto* page = new TField(etField, 33);
  page->Instruction = u"PAGE";
  auto* entry = new TField(etField, kFieldIndexEntry);
  entry->Instruction = u"XE \"word\"";
  TStreamBuilder a;
  a.FieldStart(*mark).Run("x").FieldEnd(*mark).FieldStart(*entry).FieldEnd(*entry).Run("y").Mark();
  TStreamBuilder b;
  b.Run("p ").FieldStart(*page).Run("1").Mark().FieldEnd(*page);
  auto doc = MakeDoc({a, b});
  for (TField* f : {mark, page, entry}) doc->Fields.Add(f);
  doc->SetFlag(dfFieldIndexStale, true);
  const TWrittenDoc w = WriteDoc(*doc);
  const std::string names = w.Block(wordfib::kSttbfBkmk);
  EXPECT_EQ(LeU16(names, 6), 255u);
  // Only PAGE has field marks: begin, separator, end; then the story length.
  const std::string plc = w.Block(wordfib::kPlcfFldMom);
  ASSERT_EQ(plc.size(), 4u * 4 + 2 * 3);
  EXPECT_EQ(plc.substr(16), Bytes({0x13, 33, 0x94, 0xFF, 0x95, 0x80}));
  // The field ends after the document's last mark, which gets a final mark of its own.
  const std::u16string text = MainText(w);
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 3), u"\r\x15\r");
  // The index entry is hidden text with begin and end characters.
  EXPECT_NE(text.find(u"\x13 XE \"word\" \x15"), std::u16string::npos);
}

// A locked field's end mark carries fLocked (0x10) beside fHasSep, and our reader takes the
// lock back from it.
TEST_F(WordWriterTest, FieldLocksInTheFieldTable) {
  auto* locked = new TField(etField, kFieldDate);
  locked->Instruction = u"DATE \\@ \"yyyy\"";
  locked->Locked = 1;
  auto* page = new TField(etField, kFieldPage);
  page->Instruction = u"PAGE";
  TStreamBuilder a;
  a.FieldStart(*locked).Run("2020").FieldEnd(*locked).Run(" ").FieldStart(*page).Run("1").FieldEnd(*page).Mark();
  auto doc = MakeDoc({a, TextPar("")});
  for (TField* f : {locked, page}) doc->Fields.Add(f);
  doc->SetFlag(dfFieldIndexStale, true);
  const std::string bytes = WriteBytes(*doc, Whole(*doc));
  const std::string plc = Open(bytes).Block(wordfib::kPlcfFldMom);
  ASSERT_EQ(plc.size(), 7u * 4 + 2 * 6);
  EXPECT_EQ(plc.substr(28), Bytes({0x13, kFieldDate, 0x94, 0xFF, 0x95, 0x90, 0x13, kFieldPage, 0x94, 0xFF, 0x95, 0x80}));
  TDoc read(true);
  ASSERT_TRUE(LoadWordDocFromMemory(read, bytes));
  std::vector<int> locks;
  for (int32_t i = 0; i < read.Fields.Count(); ++i)
    if (read.Fields.GetAs<TField>(i)->EntryType == etField) locks.push_back(read.Fields.GetAs<TField>(i)->Locked);
  EXPECT_EQ(locks, (std::vector<int>{1, 0}));
}

TEST_F(WordWriterTest, ParagraphPropertyLists) {
  TStreamBuilder a = TextPar("auto");
  auto doc = MakeDoc({a, TextPar("plain"), TextPar("plain")});
  doc->Par(0)->Format[paSpaceBefore] = -20;
  // The text's format is that of its style.
  TParFormat normalPars;
  if (doc->Styles && doc->Styles->Count() > 0)
    ResolveStyleFormats((*doc->Styles)[0], &doc->DefaultCharFormat, &normalPars, 0);
  else
    doc->DefaultCharFormat = DefaultCharFormat();
  const TWrittenDoc w = WriteDoc(*doc);
  // Space before -20: 280 and the automatic flag.
  EXPECT_NE(w.Main.find(Bytes({0x13, 0xA4, 0x18, 0x01, 0x5B, 0x24, 0x01})), std::string::npos);
  // The plain paragraph equals its style: a PAPX with only the style number and an empty CHPX.
  const uint32_t papPage = LeU32(w.Block(wordfib::kPlcfBtePapx), 8);
  const std::string page = w.Main.substr(papPage * 512, 512);
  ASSERT_EQ(static_cast<uint8_t>(page[511]), 3u);
  // The two plain paragraphs share one stored list.
  const uint8_t second = static_cast<uint8_t>(page[4 * 4 + 13]);
  EXPECT_EQ(static_cast<uint8_t>(page[4 * 4 + 26]), second);
  EXPECT_EQ(page.substr(second * 2u, 4), Bytes({0, 1, 0, 0}));
  const uint32_t chpPage = LeU32(w.Block(wordfib::kPlcfBteChpx), 8);
  const std::string chp = w.Main.substr(chpPage * 512, 512);
  EXPECT_EQ(static_cast<uint8_t>(chp[511]), 1u);
  EXPECT_EQ(static_cast<uint8_t>(chp[8]), 0u);
}

TEST_F(WordWriterTest, RowPropertiesOfAPartialRow) {
  auto doc = std::make_unique<TDoc>(true);
  TTableBuilder b;
  TTableRow& row = b.Row(100, {1100, 2100, 3100});
  row.Cells[1].Borders[bsTop].Style = 27;
  row.Cells[1].Borders[bsTop].Width = 20;
  row.Cells[2].BackColor = 0x0000FF;  // red
  b.Text("after");
  b.Build(*doc);
  // From the second cell to the end of the row.
  TDocRange range;
  MakeDocRange(1, 0, 3, doc->ParLength(3), range);
  const TWrittenDoc w = Open(WriteBytes(*doc, range));
  const size_t def = w.Main.find(Bytes({0x08, 0xD6, 22 * 2 + 4, 0, 2}));
  ASSERT_NE(def, std::string::npos);
  EXPECT_EQ(LeU16(w.Main, def + 5), 100u);
  EXPECT_EQ(LeU16(w.Main, def + 7), 1100u);  // shifted by the first cell's width
  EXPECT_EQ(LeU16(w.Main, def + 9), 2100u);
  // The top border of the (first written) cell: style 27 as brcType 15, then as itself.
  EXPECT_EQ(static_cast<uint8_t>(w.Main[def + 11 + 4 + 1]), 15u);
  // TC80s of 20 bytes: the row height follows the two cells at once.
  EXPECT_EQ(w.Main.substr(def + 11 + 40, 2), Bytes({0x07, 0x94}));
  const size_t types = w.Main.find(Bytes({0x62, 0xD6, 8}));
  ASSERT_NE(types, std::string::npos);
  EXPECT_EQ(static_cast<uint8_t>(w.Main[types + 3]), 27u);
  // Shading of the second written cell: ico 6 (red) in the old form, exact in the new one.
  EXPECT_NE(w.Main.find(Bytes({0x09, 0xD6, 4, 0, 0, 6 << 5, 0})), std::string::npos);
  EXPECT_NE(w.Main.find(Bytes({0x12, 0xD6, 20})), std::string::npos);
}

// Other readers take any sprmPFInTable, whatever its value, as a table paragraph: only the
// paragraphs inside the table may carry it.
TEST_F(WordWriterTest, InTableOnlyOnTableParagraphs) {
  auto doc = Read(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\stylesheet{\\s0 Normal;}{\\s1\\b heading 1;}}"
      "\\pard\\s1 Heading\\par\\pard Introduction\\par"
      "\\trowd\\cellx2000\\cellx4000\\pard\\intbl a1\\cell b1\\cell\\row"
      "\\trowd\\cellx2000\\cellx4000\\pard\\intbl a2\\cell b2\\cell\\row\\pard after\\par}");
  const TWrittenDoc w = WriteDoc(*doc);
  // Walk every PAPX page: per paragraph end (fc), whether it carries sprmPFInTable and its value.
  std::vector<int> inTable;  // -1 none, else the operand
  const std::string bin = w.Block(wordfib::kPlcfBtePapx);
  const size_t pages = (bin.size() - 4) / 8;
  for (size_t i = 0; i < pages; ++i) {
    const std::string page = w.Main.substr(LeU32(bin, 4 + 4 * pages + 4 * i) * 512, 512);
    const uint8_t runs = static_cast<uint8_t>(page[511]);
    for (uint8_t r = 0; r < runs; ++r) {
      const size_t at = static_cast<uint8_t>(page[4 * (runs + 1) + 13 * r]) * 2u;
      size_t cb = static_cast<uint8_t>(page[at]);
      size_t start = at + 1;
      if (cb == 0) {
        cb = static_cast<uint8_t>(page[at + 1]) * 2u;
        start = at + 2;
      } else {
        cb = cb * 2 - 1;
      }
      const auto* grpprl = reinterpret_cast<const uint8_t*>(page.data() + start);
      int found = -1;
      for (size_t k = 2; k + 2 <= cb;) {
        const size_t size = WordSprmSize(grpprl + k, cb - k, wvWord97);
        if (size == 0) break;
        if ((grpprl[k] | grpprl[k + 1] << 8) == 0x2416) found = grpprl[k + 2];
        k += size;
      }
      inTable.push_back(found);
    }
  }
  // Heading, introduction, four cells, two row ends, after.
  EXPECT_EQ(inTable, (std::vector<int>{-1, -1, 1, 1, 1, 1, 1, 1, -1}));
  // And our own reader still finds the table where it was.
  TDoc read(true);
  ASSERT_TRUE(LoadWordDocFromMemory(read, WriteBytes(*doc, Whole(*doc))));
  ASSERT_EQ(read.StoryCounts[stMain], 9);
  for (int32_t p = 0; p < 9; ++p)
    EXPECT_EQ(read.Par(p)->Format[paTableNesting] > 0, p >= 2 && p <= 7) << p;
}

TEST_F(WordWriterTest, PicturesAndHorizontalLine) {
  auto* jpeg = new TDocPicture;
  const std::string jpegBytes = "\xff\xd8\xff\xe0" + std::string(996, 'j');
  ASSERT_TRUE(jpeg->Image().StoreData("", jpegBytes.data(), jpegBytes.size()));
  jpeg->Image().Kind = ikJpeg;
  jpeg->Format.Width = 1440;
  jpeg->Format.Height = 720;
  auto* rule = new TDocPicture;
  rule->Format.SetProperty(spidHorizRule, 1);
  rule->Format.SetProperty(spidHeightHR, 0);
  TStreamBuilder a;
  a.Picture(*jpeg).Picture(*rule).Mark();
  auto doc = MakeDoc({a});
  doc->AddObject(jpeg);
  doc->AddObject(rule);
  const TWrittenDoc w = WriteDoc(*doc);
  EXPECT_EQ(w.Fib16(wordfib::kFlags), 0x1208u);
  ASSERT_GE(w.Data.size(), 68u);
  // The JPEG's record: PICF, shape, FBSE and BLIP.
  const uint32_t first = LeU32(w.Data, 0);
  EXPECT_EQ(LeU16(w.Data, 4), 68u);
  EXPECT_EQ(LeU16(w.Data, 28), 1440u);
  EXPECT_EQ(LeU16(w.Data, 32), 1000u);
  const size_t fbse = w.Data.find(Bytes({0x52, 0x00, 0x07, 0xF0}));
  ASSERT_NE(fbse, std::string::npos);
  EXPECT_EQ(LeU32(w.Data, fbse + 4), 1061u);
  EXPECT_EQ(LeU32(w.Data, fbse + 8 + 20), 1025u);
  EXPECT_EQ(LeU16(w.Data, fbse + 44), 0x46A0u);
  EXPECT_EQ(LeU32(w.Data, fbse + 48), 1017u);
  EXPECT_EQ(w.Data.substr(fbse + 52 + 17, 1000), jpegBytes);
  EXPECT_EQ(first, fbse + 52 + 17 + 1000);
  // The rule: height 30.
  EXPECT_EQ(LeU16(w.Data, first + 30), 30u);
  EXPECT_EQ(LeU16(w.Data, first + 68 + 8), 0x0012u);
  // Each shape has an id of its own, never 0.
  std::vector<uint32_t> spids;
  for (size_t at = w.Data.find(Bytes({0x0A, 0xF0, 8, 0, 0, 0})); at != std::string::npos;
       at = w.Data.find(Bytes({0x0A, 0xF0, 8, 0, 0, 0}), at + 1))
    spids.push_back(LeU32(w.Data, at + 6));
  ASSERT_EQ(spids.size(), 2u);
  EXPECT_NE(spids[0], 0u);
  EXPECT_NE(spids[1], 0u);
  EXPECT_NE(spids[0], spids[1]);
}

// Each picture's record as the drawing format has it: a store entry that counts its one shape,
// with the file tag and the picture's MD4 digest, the same digest and tag in the picture, and
// property tables in ascending order. Read back, the pictures keep their bytes and scale.
TEST_F(WordWriterTest, PictureStoreEntriesIdentifyTheirPictures) {
  const std::string pngBytes[] = {TTestPng::Solid(3, 2, 0x00FF00), TTestPng::Solid(3, 2, 0x0000FF)};
  TStreamBuilder a;
  std::vector<TDocPicture*> pictures;
  for (const std::string& bytes : pngBytes) {
    auto* png = new TDocPicture;
    ASSERT_TRUE(png->Image().StoreData("", bytes.data(), bytes.size()));
    png->Image().Kind = ikPng;
    png->Format.Width = 960;
    png->Format.Height = 719;
    png->Format.ScaleX = png->Format.ScaleY = 300;
    png->Format.SetProperty(spidLockAspectRatio, 0);
    png->Format.SetProperty(spidFillColor, 0x123456);
    a.Picture(*png);
    pictures.push_back(png);
  }
  a.Mark();
  auto doc = MakeDoc({a});
  for (TDocPicture* p : pictures) doc->AddObject(p);
  const std::string file = WriteBytes(*doc, Whole(*doc));
  const TWrittenDoc w = Open(file);
  size_t at = 0;
  for (const std::string& bytes : pngBytes) {
    SCOPED_TRACE("picture at " + std::to_string(at));
    ASSERT_LE(at + 68 + 8, w.Data.size());
    const size_t end = at + LeU32(w.Data, at);
    const size_t shape = at + 68;
    ASSERT_EQ(LeU16(w.Data, shape + 2), 0xF004u);
    // The primary property table follows the 16 bytes of the shape record.
    const size_t opt = shape + 8 + 16;
    ASSERT_EQ(LeU16(w.Data, opt + 2), 0xF00Bu);
    const uint32_t count = LeU16(w.Data, opt) >> 4;
    ASSERT_EQ(count, 4u);  // aspect not locked, picture, no line, fill colour
    for (uint32_t i = 1; i < count; ++i)
      EXPECT_LT(LeU16(w.Data, opt + 8 + 6 * (i - 1)) & 0x3FFF, LeU16(w.Data, opt + 8 + 6 * i) & 0x3FFF) << i;
    const size_t fbse = shape + 8 + LeU32(w.Data, shape + 4);
    ASSERT_EQ(LeU16(w.Data, fbse + 2), 0xF007u);
    const TMd4Digest md4 = Md4Digest(bytes.data(), bytes.size());
    const std::string uid(reinterpret_cast<const char*>(md4.data()), md4.size());
    EXPECT_EQ(w.Data.substr(fbse + 8 + 2, 16), uid);
    EXPECT_EQ(LeU16(w.Data, fbse + 8 + 18), 0xFFu);  // tag
    EXPECT_EQ(LeU32(w.Data, fbse + 8 + 24), 1u);     // references
    const size_t blip = fbse + 8 + 36;
    EXPECT_EQ(LeU16(w.Data, blip + 2), 0xF01Eu);
    EXPECT_EQ(w.Data.substr(blip + 8, 16), uid);
    EXPECT_EQ(static_cast<uint8_t>(w.Data[blip + 24]), 0xFFu);
    EXPECT_EQ(w.Data.substr(blip + 25, bytes.size()), bytes);
    EXPECT_EQ(blip + 25 + bytes.size(), end);
    at = end;
  }
  TDoc read(true);
  ASSERT_TRUE(LoadWordDocFromMemory(read, file));
  ASSERT_EQ(read.Objects.Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    auto* back = read.Objects.GetAs<TDocObject>(i);
    EXPECT_EQ(back->Image().ReadData(), pngBytes[i]) << i;
    EXPECT_EQ(back->Format.Width * back->Format.ScaleX / 100, 2880) << i;
    EXPECT_EQ(back->Format.Height * back->Format.ScaleY / 100, 2157) << i;
    EXPECT_EQ(back->Format.GetProperty(spidFillColor), 0x123456) << i;
    EXPECT_EQ(back->Format.GetProperty(spidLockAspectRatio), 0) << i;
  }
}

TEST_F(WordWriterTest, SectionsWithColumnsAndPageNumbers) {
  auto doc = MakeDoc({TextPar("a")});
  doc->RebuildSectionIndex();
  ASSERT_GT(doc->SectionCount(), 0);
  TSection& s = *doc->SectionAt(0);
  s.Format.ColumnCount = 2;
  s.Format.Columns[0].Width = 4000;
  s.Format.Columns[1].Width = 4000;
  s.PageNumberStart = 5;
  s.PageNumberFormat = pnUpperRoman;
  const TWrittenDoc w = WriteDoc(*doc);
  const std::string sed = w.Block(wordfib::kPlcfSed);
  ASSERT_EQ(sed.size(), 8u + 12);
  EXPECT_EQ(LeU32(sed, 4), w.Fib(wordfib::kCcpText));
  const uint32_t sepx = LeU32(sed, 8 + 2);
  const uint32_t length = LeU16(w.Main, sepx);
  const std::string list = w.Main.substr(sepx + 2, length);
  EXPECT_NE(list.find(Bytes({0x0B, 0x50, 1, 0})), std::string::npos);
  EXPECT_NE(list.find(Bytes({0x03, 0xF2, 1, 0xA0, 0x0F})), std::string::npos);
  EXPECT_NE(list.find(Bytes({0x0E, 0x30, 1})), std::string::npos);
  EXPECT_NE(list.find(Bytes({0x1C, 0x50, 5, 0})), std::string::npos);
  EXPECT_EQ(list.find(Bytes({0x1D, 0x30})), std::string::npos);  // not landscape
}

// The section's suppressed endnotes are sprmSFEndnote = 0 (and nothing when it takes them,
// wherever the document gathers its endnotes), read back as the same flag.
TEST_F(WordWriterTest, SuppressedEndnotesAsTheSectionsEndnoteFlag) {
  for (const int32_t position : {0, 3})
    for (const uint8_t suppressed : {0, 1}) {
      SCOPED_TRACE(std::to_string(position) + " " + std::to_string(suppressed));
      auto doc = MakeDoc({TextPar("a")});
      doc->RebuildSectionIndex();
      ASSERT_GT(doc->SectionCount(), 0);
      TSection& s = *doc->SectionAt(0);
      s.EndnoteSettings.Position = position;
      s.PageSetup.SuppressEndnotes = suppressed;
      const TWrittenDoc w = WriteDoc(*doc);
      const std::string sed = w.Block(wordfib::kPlcfSed);
      ASSERT_EQ(sed.size(), 8u + 12);
      const uint32_t sepx = LeU32(sed, 8 + 2);
      const std::string list = w.Main.substr(sepx + 2, LeU16(w.Main, sepx));
      EXPECT_EQ(list.find(Bytes({0x12, 0x30, 0})) != std::string::npos, suppressed == 1);
      TDoc read(true);
      ASSERT_TRUE(LoadWordDocFromMemory(read, WriteBytes(*doc, Whole(*doc))));
      ASSERT_GT(read.SectionCount(), 0);
      EXPECT_EQ(read.SectionAt(0)->PageSetup.SuppressEndnotes, suppressed);
    }
}

TEST_F(WordWriterTest, ConversionsAndDates) {
  TTableBorder nil;
  EXPECT_EQ(WordBrc80(nil), 0xFFFFFFFFu);
  TTableBorder inset;
  inset.Style = 27;
  inset.Width = 40;
  inset.Color = 0x0000FF;
  EXPECT_EQ(WordBrc80(inset), 16u | 15u << 8 | 6u << 16);
  EXPECT_EQ(WordBreakKind(sbContinuous), 0);
  EXPECT_EQ(WordBreakKind(sbNewPage), 2);
  EXPECT_EQ(WordBreakKind(sbEvenPage), 3);
  EXPECT_EQ(WordBreakKind(sbOddPage), 4);
  EXPECT_EQ(DttmFromDateTime(0), 0u);
  const uint32_t packed = (99u << 20) | (7u << 16) | (4u << 11) | (13u << 6) | 30u;
  EXPECT_EQ(DttmFromDateTime(DateTimeFromDttm(packed)), packed);
}

// What the writer writes, our reader reads back: the paragraphs' text, bold and italic runs,
// a table's cells, a footnote and a header story.
TEST_F(WordWriterTest, RoundTripThroughTheReader) {
  TDoc source(true);
  ASSERT_TRUE(LoadRtfFromMemory(
      source,
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\header Head text\\par}"
      "Plain {\\b bold} and {\\i italic}.\\par"
      "\\trowd\\cellx2000\\cellx4000 one\\cell two\\cell\\row "
      "Note here{\\chftn{\\footnote {\\chftn} The note.}} end.\\par}"));
  const std::string bytes = WriteBytes(source, Whole(source));
  TDoc read(true);
  ASSERT_TRUE(LoadWordDocFromMemory(read, bytes));
  const auto mainTexts = [](TDoc& d) {
    std::vector<std::string> texts;
    for (int32_t p = 0; p < d.StoryCounts[stMain]; ++p)
      texts.push_back(d.RangeText({{p, 0, 0, 0}, {p, d.ParLength(p) - 1, 0, 0}}));
    return texts;
  };
  const std::vector<std::string> expected = mainTexts(source);
  const std::vector<std::string> actual = mainTexts(read);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // The note mark's text may differ (the number is the reader's); the words must not.
    if (expected[i].find("Note here") != std::string::npos) {
      EXPECT_EQ(actual[i].substr(0, 9), "Note here") << i;
      EXPECT_NE(actual[i].find("end."), std::string::npos) << i;
    } else {
      EXPECT_EQ(actual[i], expected[i]) << i;
    }
  }
  EXPECT_EQ(CharFormatAtOffset(read, 0, 7)[caBold], 1);    // inside "bold"
  EXPECT_EQ(CharFormatAtOffset(read, 0, 2)[caBold], 0);    // inside "Plain"
  EXPECT_EQ(CharFormatAtOffset(read, 0, 17)[caItalic], 1);  // inside "italic"
  EXPECT_TRUE(IsTableParagraph(read, 1));
  EXPECT_EQ(read.StoryCounts[stFootnotes], source.StoryCounts[stFootnotes]);
  EXPECT_GT(read.StoryCounts[stHeadersFooters], 0);
}

// Widow control comes back as it was written, off as well as on, whether the paragraph's own
// value or its style's: a reader takes a style based on none as having it on.
TEST_F(WordWriterTest, WidowControlOffAndOnRoundTrip) {
  TDoc source(true);
  ASSERT_TRUE(LoadRtfFromMemory(
      source,
      "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1\\widctlpar Kept;}}"
      "\\pard\\plain plain\\par"
      "\\pard\\plain\\widctlpar own on\\par"
      "\\pard\\plain\\s1 style on\\par"
      "\\pard\\plain\\s1\\nowidctlpar style on, own off\\par}"));
  ASSERT_GE(source.StoryCounts[stMain], 4);
  // The paragraphs of the style take its value, as the program's style commands give it.
  const int32_t expected[] = {0, 1, 1, 0};
  source.Par(2)->Format[paWidowControl] = 1;
  for (int32_t p = 0; p < 4; ++p) ASSERT_EQ(source.Par(p)->Format[paWidowControl], expected[p]) << p;
  TDoc read(true);
  ASSERT_TRUE(LoadWordDocFromMemory(read, WriteBytes(source, Whole(source))));
  ASSERT_GE(read.StoryCounts[stMain], 4);
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(read.Par(p)->Format[paWidowControl], expected[p]) << p;
}

// Row property lists past what an FKP page takes: lists of 481 bytes or more go to the data
// stream once however many rows use them; long lists below that fill a page each. The rows
// come back from our reader with their cells.
TEST_F(WordWriterTest, LongRowListsSpillIntoTheDataStreamAndFurtherPages) {
  auto doc = std::make_unique<TDoc>(true);
  TTableBuilder b;
  std::vector<int32_t> wide;
  for (int32_t i = 0; i < 22; ++i) wide.push_back(400 * (i + 1));
  b.Row(0, wide);
  b.Row(0, wide);
  for (int32_t r = 0; r < 3; ++r) {
    std::vector<int32_t> rights;
    for (int32_t i = 0; i < 18; ++i) rights.push_back(500 * (i + 1) + 10 * r);
    b.Row(0, rights);
  }
  b.Text("after");
  b.Build(*doc);
  const std::string bytes = WriteBytes(*doc, Whole(*doc));
  const TWrittenDoc w = Open(bytes);
  // The 22-cell list (more than 500 bytes) is in the data stream once.
  ASSERT_GE(w.Data.size(), 2u);
  const uint32_t length = LeU16(w.Data, 0);
  EXPECT_GT(length, 500u);
  EXPECT_EQ(w.Data.size(), 2u + length);
  EXPECT_NE(w.Main.find(Bytes({0x46, 0x66, 0, 0, 0, 0})), std::string::npos);
  // The three 18-cell lists (about 430 bytes each) need a page each.
  EXPECT_GE(w.Fib(wordfib::kCpnBtePap), 3u);
  EXPECT_EQ(w.Fib(wordfib::kPlcfBtePapx + 4), 4 * (2 * w.Fib(wordfib::kCpnBtePap) + 1));

  TDoc read(true);
  ASSERT_TRUE(LoadWordDocFromMemory(read, bytes));
  auto rows = [](const TDoc& d) {
    std::vector<std::vector<int32_t>> out;
    for (int32_t p = 0; p < d.ParCount(); ++p) {
      const TPar& par = *d.Par(p);
      if (par.Length() == 0 || par.Codes.Data()[par.Length() - 1] != pcRowEnd) continue;
      const TTableRow* row = GetRowFormat(d, p);
      std::vector<int32_t> rights;
      for (int32_t c = 0; row && c < row->CellCount; ++c) rights.push_back(row->Cells[static_cast<size_t>(c)].RightEdge);
      out.push_back(rights);
    }
    return out;
  };
  const auto expected = rows(*doc);
  ASSERT_EQ(expected.size(), 5u);
  EXPECT_EQ(rows(read), expected);
}

// A list whose level shows a picture: the level refers to the picture by its index, the
// picture is written hidden inside "_PictureBullets", and our reader gives the level its
// picture again and takes the bookmark and the picture out of the text.
TEST_F(WordWriterTest, PictureBulletsRoundTrip) {
  auto doc = MakeDoc({TextPar("item"), TextPar("plain")});
  const std::string png = TTestPng::Solid(4, 4, 0x0000FF);
  auto* bullet = new TDocPicture;
  ASSERT_TRUE(bullet->Image().StoreData("", png.data(), png.size()));
  bullet->Image().Kind = ikPng;
  bullet->Format.Width = 60;
  bullet->Format.Height = 60;
  doc->AddObject(bullet);
  auto* list = new TAutoList;
  for (TListLevel& level : list->Levels) {
    level.NumberFormat = 23;
    level.Text = u"\xF0B7";
  }
  list->Levels[0].PictureBullet = bullet->Handle();
  doc->Lists.Add(list);
  doc->Par(0)->Format[paList] = static_cast<int32_t>(list->Handle());
  doc->Par(0)->Format[paListLevel] = 0;
  const int32_t fields = doc->Fields.Count();
  const std::string before = doc->RangeText(Whole(*doc));
  const std::string bytes = WriteBytes(*doc, Whole(*doc));
  // The write leaves the document as it was.
  EXPECT_EQ(doc->Fields.Count(), fields);
  EXPECT_EQ(doc->RangeText(Whole(*doc)), before);
  const TWrittenDoc w = Open(bytes);
  // The level's character list ends with the bullet's index 0 and the flag 1.
  EXPECT_NE(w.Block(wordfib::kPlcfLst).find(Bytes({0x87, 0x68, 0, 0, 0, 0, 0x88, 0x48, 1, 0})), std::string::npos);
  const std::string names = w.Block(wordfib::kSttbfBkmk);
  ASSERT_GE(names.size(), 8u);
  std::u16string name;
  for (uint32_t i = 0; i < LeU16(names, 6); ++i) name.push_back(static_cast<char16_t>(LeU16(names, 8 + 2 * i)));
  EXPECT_EQ(name, u"_PictureBullets");
  EXPECT_EQ(w.Fib16(wordfib::kFlags), 0x1208u);
  EXPECT_NE(w.Data.find(png), std::string::npos);

  TDoc read(true);
  ASSERT_TRUE(LoadWordDocFromMemory(read, bytes));
  ASSERT_EQ(read.StoryCounts[stMain], 2);
  EXPECT_EQ(read.RangeText({{0, 0, 0, 0}, {0, read.ParLength(0) - 1, 0, 0}}), "item");
  EXPECT_EQ(read.RangeText({{1, 0, 0, 0}, {1, read.ParLength(1) - 1, 0, 0}}), "plain");
  const auto* back = HandleTo<TAutoList>(static_cast<uint32_t>(read.Par(0)->Format[paList]));
  ASSERT_NE(back, nullptr);
  const auto* picture = HandleTo<TDocObject>(back->Levels[0].PictureBullet);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(const_cast<TDocObject*>(picture)->Image().ReadData(), png);
  for (int32_t i = 0; i < read.Fields.Count(); ++i) {
    const auto* f = static_cast<const TField*>(read.Fields.Get(i));
    EXPECT_FALSE(f && f->EntryType == etBookmark && f->Instruction == u"_PictureBullets");
  }
}

// Documents read from RTF, written and read back: texts, character and paragraph formats,
// table rows with merged, shaded and bordered cells, sections with columns and page numbers,
// fields with their instructions, notes, headers and pictures come back equal.
TEST_F(WordWriterTest, RoundTripsOfTablesSectionsFieldsAndPictures) {
  const std::string png = TTestPng::Solid(3, 2, 0x00FF00);
  std::string hex;
  for (unsigned char c : png) {
    static const char* digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  const std::string cases[] = {
      // Table: merged, shaded and bordered cells, a border of style 27 (inset).
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\colortbl;\\red255\\green0\\blue0;\\red18\\green52\\blue86;}"
      "\\trowd\\trgaph108\\trleft-108\\clcbpat1\\cellx2000\\clmgf\\clbrdrt\\brdrinset\\brdrw20\\cellx4000\\clmrg\\cellx6000"
      "\\clcbpat2\\clbrdrb\\brdrs\\brdrw30\\brdrcf2\\cellx8000"
      "\\pard\\intbl one\\cell two\\cell \\cell four\\cell\\row\\pard after\\par}",
      // Sections: two columns and roman page numbers from 3, then a landscape section.
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\sectd\\cols2\\colsx500\\pgnstarts3\\pgnrestart\\pgnucrm"
      " first\\par\\sect\\sectd\\lndscpsxn\\pgwsxn15840\\pghsxn12240\\sbknone second\\par}",
      // Fields, an index entry, a bookmark, a footnote and a header.
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\header Head {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}"
      "Page {\\field{\\*\\fldinst PAGE \\\\* MERGEFORMAT}{\\fldrslt 1}} of {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}"
      "{\\*\\bkmkstart mark}marked{\\*\\bkmkend mark}{\\field{\\*\\fldinst XE \"entry\"}{\\fldrslt }}"
      " note{\\chftn{\\footnote {\\chftn} Said.}}\\par}",
      // Character and paragraph formats, text needing 16-bit mode, a picture.
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}\\qc\\li720\\fi-360\\sb120\\sa240 "
      "{\\b bold}{\\i\\f1\\fs32 big} {\\ul under} \\u8212? dash \\u20013?\\par"
      "\\pard\\qr picture {\\pict\\pngblip\\picw3\\pich2\\picwgoal600\\pichgoal400 " + hex + "}\\par}",
  };
  auto texts = [](TDoc& d) {
    std::vector<std::string> out;
    for (int32_t p = 0; p < d.StoryCounts[stMain]; ++p)
      out.push_back(d.RangeText({{p, 0, 0, 0}, {p, d.ParLength(p) - 1, 0, 0}}));
    return out;
  };
  auto fontName = [](int32_t index) { return FontManager() ? FontManager()->FontDisplayName(index) : std::string(); };
  for (const std::string& rtf : cases) {
    TDoc source(true);
    ASSERT_TRUE(LoadRtfFromMemory(source, rtf)) << rtf;
    const std::string bytes = WriteBytes(source, Whole(source));
    TDoc read(true);
    ASSERT_TRUE(LoadWordDocFromMemory(read, bytes)) << rtf;
    const std::vector<std::string> expected = texts(source);
    const std::vector<std::string> actual = texts(read);
    ASSERT_EQ(actual.size(), expected.size()) << rtf;
    for (int32_t p = 0; p < static_cast<int32_t>(expected.size()); ++p) {
      const bool note = expected[static_cast<size_t>(p)].find("note") != std::string::npos;
      if (!note) {
        EXPECT_EQ(actual[static_cast<size_t>(p)], expected[static_cast<size_t>(p)]) << rtf << " " << p;
      }
      // Formats at every character.
      const int32_t length = std::min(source.ParLength(p), read.ParLength(p)) - 1;
      for (int32_t at = 0; at < length && !note; ++at) {
        const TCharFormat a = CharFormatAtOffset(source, p, at);
        const TCharFormat b = CharFormatAtOffset(read, p, at);
        for (int32_t attr : {caSize, caBold, caItalic, caUnderline, caColor, caScript})
          EXPECT_EQ(b[static_cast<size_t>(attr)], a[static_cast<size_t>(attr)]) << rtf << " " << p << "@" << at << " #" << attr;
        EXPECT_EQ(fontName(b[caFont]), fontName(a[caFont])) << rtf << " " << p << "@" << at;
      }
      const TParFormat& a = source.Par(p)->Format;
      const TParFormat& b = read.Par(p)->Format;
      for (int32_t attr : {paFirstIndent, paLeftIndent, paRightIndent, paAlignment, paSpaceBefore, paSpaceAfter})
        EXPECT_EQ(b[static_cast<size_t>(attr)], a[static_cast<size_t>(attr)]) << rtf << " " << p << " #" << attr;
      // Table rows.
      const TTableRow* ra = GetRowFormat(source, p);
      const TTableRow* rb = GetRowFormat(read, p);
      const TPar& par = *source.Par(p);
      if (ra && par.Length() > 0 && par.Codes.Data()[par.Length() - 1] == pcRowEnd) {
        ASSERT_NE(rb, nullptr) << rtf << " " << p;
        ASSERT_EQ(rb->CellCount, ra->CellCount) << rtf;
        EXPECT_EQ(rb->LeftEdge, ra->LeftEdge);
        EXPECT_EQ(rb->PaddingLeft, ra->PaddingLeft);
        for (int32_t c = 0; c < ra->CellCount; ++c) {
          const TTableCell& ca = ra->Cells[static_cast<size_t>(c)];
          const TTableCell& cb = rb->Cells[static_cast<size_t>(c)];
          EXPECT_EQ(cb.RightEdge, ca.RightEdge) << c;
          EXPECT_EQ(cb.BackColor, ca.BackColor) << c;
          EXPECT_EQ(cb.MergeMember, ca.MergeMember) << c;
          EXPECT_EQ(cb.IsGroupFirst(), ca.IsGroupFirst()) << c;
          for (size_t side = 0; side < 4; ++side) {
            EXPECT_EQ(cb.Borders[side].Style, ca.Borders[side].Style) << c << " side " << side;
            if (ca.Borders[side].Style != kBorderNone) {
              EXPECT_EQ(cb.Borders[side].Width, ca.Borders[side].Width) << c << " side " << side;
              EXPECT_EQ(cb.Borders[side].Color, ca.Borders[side].Color) << c << " side " << side;
            }
          }
        }
      }
    }
    // Sections.
    ASSERT_EQ(read.SectionCount(), source.SectionCount()) << rtf;
    for (int32_t s = 0; s < source.SectionCount(); ++s) {
      const TSection& a = *source.SectionAt(s);
      const TSection& b = *read.SectionAt(s);
      EXPECT_EQ(b.Format.ColumnCount, a.Format.ColumnCount) << rtf << " " << s;
      EXPECT_EQ(b.PageNumberFormat, a.PageNumberFormat) << s;
      EXPECT_EQ(b.PageNumberStart, a.PageNumberStart) << s;
      EXPECT_EQ(b.PageSetup.Landscape, a.PageSetup.Landscape) << s;
      EXPECT_EQ(b.PageSetup.PageWidth, a.PageSetup.PageWidth) << s;
      EXPECT_EQ(b.PageSetup.PageHeight, a.PageSetup.PageHeight) << s;
      if (s > 0) {
        EXPECT_EQ(b.Format.BreakKind, a.Format.BreakKind) << s;
      }
    }
    // Fields: the codes and instructions, bookmarks by name.
    auto fieldList = [](TDoc& d) {
      std::vector<std::string> out;
      for (int32_t i = 0; i < d.Fields.Count(); ++i) {
        const auto* f = static_cast<const TField*>(d.Fields.Get(i));
        if (f && f->EntryType == etField)
          out.push_back(std::to_string(f->FieldCode) + " " + WideToUtf8(f->Instruction));
        else if (f && f->EntryType == etBookmark)
          out.push_back("bookmark " + WideToUtf8(f->Instruction));
      }
      std::sort(out.begin(), out.end());
      return out;
    };
    EXPECT_EQ(fieldList(read), fieldList(source)) << rtf;
    EXPECT_EQ(read.StoryCounts[stFootnotes], source.StoryCounts[stFootnotes]) << rtf;
    EXPECT_EQ(read.StoryCounts[stHeadersFooters] > 0, source.StoryCounts[stHeadersFooters] > 0) << rtf;
    // Pictures: the same image bytes and goal size.
    ASSERT_EQ(read.Objects.Count(), source.Objects.Count()) << rtf;
    for (int32_t i = 0; i < source.Objects.Count(); ++i) {
      auto* a = source.Objects.GetAs<TDocObject>(i);
      auto* b = read.Objects.GetAs<TDocObject>(i);
      EXPECT_EQ(b->Image().ReadData(), a->Image().ReadData());
      EXPECT_EQ(b->Format.Width, a->Format.Width);
      EXPECT_EQ(b->Format.Height, a->Format.Height);
    }
  }
}

// More shaded cells than the exact shading's one-byte length can carry: the first 25 keep
// their exact colour, the others the nearest basic colour, and the row stays readable.
TEST_F(WordWriterTest, ShadingOfManyCellsKeepsTheRowReadable) {
  auto doc = std::make_unique<TDoc>(true);
  TTableBuilder b;
  std::vector<int32_t> rights;
  for (int32_t i = 0; i < 30; ++i) rights.push_back(300 * (i + 1));
  TTableRow& row = b.Row(0, rights);
  for (int32_t i = 0; i < 30; ++i) row.Cells[static_cast<size_t>(i)].BackColor = 0x123456;
  b.Text("after");
  b.Build(*doc);
  const std::string bytes = WriteBytes(*doc, Whole(*doc));
  TDoc read(true);
  ASSERT_TRUE(LoadWordDocFromMemory(read, bytes));
  int32_t rowEnd = -1;
  for (int32_t p = 0; p < read.ParCount() && rowEnd < 0; ++p) {
    const TPar& par = *read.Par(p);
    if (par.Length() > 0 && par.Codes.Data()[par.Length() - 1] == pcRowEnd) rowEnd = p;
  }
  ASSERT_GE(rowEnd, 0);
  const TTableRow* back = GetRowFormat(read, rowEnd);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->CellCount, 30);
  EXPECT_EQ(back->Cells[0].BackColor, 0x123456);
  EXPECT_EQ(back->Cells[24].BackColor, 0x123456);
  const int ico = NearestBasicColorIndex(0x123456, 0x00FFFFFFu);
  EXPECT_EQ(back->Cells[29].BackColor, static_cast<int32_t>(WordColorIndex[static_cast<size_t>(ico)]));
  EXPECT_EQ(back->Cells[29].RightEdge, 9000);
  EXPECT_EQ(read.RangeText({{rowEnd + 1, 0, 0, 0}, {rowEnd + 1, 5, 0, 0}}), "after");
}

// A section with one column, the default distances and a new-page break writes the page
// size, the margins, the page-number format and the seven note modifiers, nothing more.
TEST_F(WordWriterTest, MinimalSectionProperties) {
  auto doc = MakeDoc({TextPar("a")});
  doc->RebuildSectionIndex();
  ASSERT_GT(doc->SectionCount(), 0);
  TSection& s = *doc->SectionAt(0);
  s.Format.ColumnCount = 1;
  s.Format.BreakKind = sbNewPage;
  s.PageSetup.Landscape = 0;
  s.PageSetup.TitlePage = 0;
  s.PageSetup.HeaderDistance = 720;
  s.PageSetup.FooterDistance = 720;
  s.PageNumberStart = -1;
  s.PageSetup.SuppressEndnotes = 0;
  const TWrittenDoc w = WriteDoc(*doc);
  const std::string sed = w.Block(wordfib::kPlcfSed);
  ASSERT_EQ(sed.size(), 8u + 12);
  const uint32_t sepx = LeU32(sed, 8 + 2);
  const std::string list = w.Main.substr(sepx + 2, LeU16(w.Main, sepx));
  std::string expected;
  auto word = [&](int op, int32_t v) { expected += Bytes({op & 0xFF, op >> 8, v & 0xFF, (v >> 8) & 0xFF}); };
  auto byte = [&](int op, int32_t v) { expected += Bytes({op & 0xFF, op >> 8, v & 0xFF}); };
  const TPageSetup& ps = s.PageSetup;
  word(0xB01F, ps.PageWidth);
  word(0xB020, ps.PageHeight);
  word(0xB021, ps.MarginLeft);
  word(0xB022, ps.MarginRight);
  word(0x9023, ps.MarginTop);
  word(0x9024, ps.MarginBottom);
  byte(0x300E, 0);
  byte(0x303B, s.FootnoteSettings.Position);
  word(0x5040, s.FootnoteSettings.NumberFormat);
  word(0x503F, s.FootnoteSettings.StartNumber);
  byte(0x303C, s.FootnoteSettings.Numbering);
  word(0x5042, s.EndnoteSettings.NumberFormat);
  word(0x5041, s.EndnoteSettings.StartNumber);
  byte(0x303E, s.EndnoteSettings.Numbering);
  EXPECT_EQ(list, expected);
}

}  // namespace
}  // namespace qv::test
