// The Word binary writer: documents built here are written to memory and the compound file is
// taken apart again (FIB, tables, text, property lists), and read back by our reader where it
// reaches.
#include "formats/word/WordWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../rtf/LoaderTestSupport.h"
#include "document/model/DocPictures.h"
#include "document/model/DocStandIns.h"
#include "document/model/StreamBuilder.h"
#include "document/structure/TableFixture.h"
#include "formats/rtf/Writer.h"
#include "formats/word/WordReader.h"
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
  EXPECT_EQ(static_cast<uint8_t>(w.Main[def + 11 + 2 + 1]), 15u);
  const size_t types = w.Main.find(Bytes({0x62, 0xD6, 8}));
  ASSERT_NE(types, std::string::npos);
  EXPECT_EQ(static_cast<uint8_t>(w.Main[types + 3]), 27u);
  // Shading of the second written cell: ico 6 (red) in the old form, exact in the new one.
  EXPECT_NE(w.Main.find(Bytes({0x09, 0xD6, 4, 0, 0, 6 << 5, 0})), std::string::npos);
  EXPECT_NE(w.Main.find(Bytes({0x12, 0xD6, 20})), std::string::npos);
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

}  // namespace
}  // namespace qv::test
