#include "formats/word/WordReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../rtf/LoaderTestSupport.h"
#include "TestSupport/MessageRecorder.h"
#include "WordDocBuilder.h"
#include "document/model/FieldInstructions.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/word/WordSprms.h"

namespace qv::test {
namespace {

// FIB offsets of the Word 97 form (Word 6 offsets where named so).
constexpr uint16_t kFibStshf = 0xA2, kFibFfn = 0x112, kFibBkmk = 0x142, kFibBkf = 0x14A, kFibBkl = 0x152,
                   kFibDop = 0x192, kFibAssoc = 0x19A, kFibLst = 0x2E2, kFibLfo = 0x2EA;
constexpr uint16_t kFib6Stshf = 0x60, kFib6Ffn = 0xD0, kFib6Assoc = 0x158, kFib6Dop = 0x150;

std::string Sprm(uint16_t opcode, const std::string& operand) { return U16(opcode) + operand; }
std::string Byte(uint8_t v) { return std::string(1, static_cast<char>(v)); }

// A DOP of the size given with the view word (zoom percentage and zoom kind) and a few values.
std::string Dop(size_t size, int32_t zoom, int32_t kind) {
  std::string d(size, '\0');
  PutU16(d, 0x0A, 360);                                     // default tab
  PutU16(d, 0x52, static_cast<uint16_t>(zoom << 3 | kind << 12));
  PutU16(d, 0x02, static_cast<uint16_t>(5 << 2));          // footnotes start at 5
  PutU32(d, 0x14, (99u << 20) | (7u << 16) | (4u << 11) | (13u << 6) | 30u);  // 1999-07-04 13:30
  return d;
}

// A summary stream of one set: the code page, then 8-bit strings.
std::string SummaryStream(uint16_t codePage, const std::vector<std::pair<uint32_t, std::string>>& strings) {
  std::vector<std::pair<uint32_t, std::string>> props = {{1, U16(2) + U16(0) + U16(codePage) + U16(0)}};
  for (const auto& [id, value] : strings) {
    std::string blob = U16(30) + U16(0) + U32(static_cast<uint32_t>(value.size() + 1)) + value + '\0';
    blob.resize((blob.size() + 3) & ~size_t{3}, '\0');
    props.emplace_back(id, blob);
  }
  std::string table, values;
  const size_t start = 8 + 8 * props.size();
  for (const auto& [id, blob] : props) {
    table += U32(id) + U32(static_cast<uint32_t>(start + values.size()));
    values += blob;
  }
  const std::string set = U32(static_cast<uint32_t>(8 + table.size() + values.size())) +
                          U32(static_cast<uint32_t>(props.size())) + table + values;
  static const uint8_t kFmtid[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                     0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
  return U16(0xFFFE) + U16(0) + U32(0x00020006) + std::string(16, '\0') + U32(1) +
         std::string(reinterpret_cast<const char*>(kFmtid), 16) + U32(48) + set;
}

class WordReaderTest : public RtfReadFixture {
 protected:
  std::unique_ptr<TDoc> Read(const TWordDocBuilder& builder, bool expectOk = true, bool propertiesOnly = false) {
    auto doc = std::make_unique<TDoc>(true);
    doc->SetFlag(dfPropertyPreview, propertiesOnly);
    EXPECT_EQ(LoadWordDocFromMemory(*doc, builder.Build()), expectOk);
    return doc;
  }
  bool ReadFile(const TWordDocBuilder& builder, TDoc& doc, const std::string& name = "file.doc") {
    WriteFile(Path(name), builder.Build());
    return LoadPath(doc, Path(name), fcDoc);
  }
  static std::vector<std::string> StyleNames(const TDoc& doc) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < doc.Styles->Count(); ++i) names.push_back((*doc.Styles)[i].Name);
    return names;
  }

  TMessageRecorder recorder;
};

TEST_F(WordReaderTest, DocumentProperties) {
  const struct {
    const char* name;
    int32_t zoom, kind;
    size_t size;
    int32_t wantZoom, wantMode;
  } cases[] = {
      {"zoom 5", 5, 0, 500, 100, zmPercent},   {"zoom 510", 510, 0, 500, 100, zmPercent},
      {"zoom 150", 150, 0, 500, 150, zmPercent}, {"whole page", 80, 1, 500, 80, zmWholePage},
      {"page width", 80, 2, 500, 80, zmPageWidth}, {"text width", 80, 3, 600, 80, zmTextWidth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWordDocBuilder b;
    b.Put(kFibDop, Dop(c.size, c.zoom, c.kind));
    auto doc = Read(b);
    EXPECT_EQ(doc->Zoom, c.wantZoom);
    EXPECT_EQ(doc->ZoomMode, c.wantMode);
    EXPECT_EQ(doc->DefaultTabWidth, 360);
    EXPECT_EQ(doc->SectionAt(0)->FootnoteSettings.StartNumber, 5);
    EXPECT_EQ(doc->SectionAt(0)->EndnoteSettings.StartNumber, 1);  // 0 is clamped
    int y = 0, m = 0, d = 0;
    SplitDate(doc->Properties.CreationTime, y, m, d);
    EXPECT_EQ(std::vector<int>({y, m, d}), std::vector<int>({1999, 7, 4}));
  }
  // An lcbDop of 600 over a stream that holds only 500 bytes behind fcDop reads 500.
  {
    TWordDocBuilder b;
    b.Put(kFibDop, Dop(500, 200, 0));
    PutU32(b.Fib, kFibDop + 4, 600);
    EXPECT_EQ(Read(b)->Zoom, 200);
  }
  // lcbDop 0 leaves the document's values alone.
  TWordDocBuilder b;
  b.SetPair(kFibDop, 0, 0);
  auto doc = Read(b);
  EXPECT_EQ(doc->DefaultTabWidth, 720);
  EXPECT_EQ(doc->Properties.CreationTime, 0);
  // A DTTM that makes no date gives the current time; 0 gives 0.
  EXPECT_EQ(DateTimeFromDttm(0), 0);
  EXPECT_GT(DateTimeFromDttm((99u << 20) | (13u << 16) | (1u << 11)), 40000.0);
  EXPECT_DOUBLE_EQ(DateTimeFromDttm((100u << 20) | (1u << 16) | (1u << 11) | (6u << 6)), 36526.25);
}

TEST_F(WordReaderTest, TableStreamsAndFailures) {
  // A clear fWhichTblStm reads "0Table".
  TWordDocBuilder zero;
  zero.OneTable = false;
  zero.Put(kFibDop, Dop(500, 250, 0));
  EXPECT_EQ(Read(zero)->Zoom, 250);
  // Without its table stream the file fails with the error message.
  recorder.AnswerAlways(mrOk);
  TWordDocBuilder none;
  none.TableStream = false;
  TDoc doc(true);
  EXPECT_FALSE(ReadFile(none, doc));
  ASSERT_EQ(recorder.Calls.size(), 1u);
  EXPECT_NE(recorder.Calls[0].Text.find("Error opening document"), std::string::npos);
  // A block outside its stream is corruption; from memory the failure is silent.
  TWordDocBuilder outside;
  outside.SetPair(kFibBkl, 0, 100000);
  Read(outside, false);
  EXPECT_EQ(recorder.Calls.size(), 1u);
  // An encrypted file is refused with its own message.
  TWordDocBuilder encrypted;
  encrypted.ExtraFlags = 0x100;
  TDoc locked(true);
  EXPECT_FALSE(ReadFile(encrypted, locked, "locked.doc"));
  ASSERT_EQ(recorder.Calls.size(), 2u);
  EXPECT_NE(recorder.Calls[1].Text.find("does not support MS Word encrypted documents"), std::string::npos);
  EXPECT_EQ(recorder.Calls[1].Kind, mkInformation);
}

TEST_F(WordReaderTest, BookmarksAndStringTables) {
  for (const size_t lcb : {4u, 8u, 12u}) {
    SCOPED_TRACE(lcb);
    TWordDocBuilder b;
    b.Put(kFibBkmk, SttbWide({u"first", u"second"}));
    b.Put(kFibBkf, std::string(lcb, '\0'));
    b.Put(kFibBkl, std::string(lcb, '\0'));
    auto doc = Read(b);
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < doc->Fields.Count(); ++i) {
      const auto* f = static_cast<const TField*>(doc->Fields.Get(i));
      if (f->EntryType == etBookmark) names.push_back(f->Instruction);
    }
    EXPECT_EQ(names.size(), lcb / 4 - 1);
    if (!names.empty()) {
      EXPECT_EQ(names[0], u"first");
    }
  }
  const std::string eight = Sttb8({"a", "bc"}, false);
  EXPECT_EQ(ReadSttbString(eight, 1, true), "bc");
  EXPECT_EQ(ReadSttbString(eight, 2, true), "");
  EXPECT_EQ(ReadSttbString(Sttb8({"x", "yz"}, true), 1, false), "yz");
  std::string cut = SttbWide({u"long name"});
  cut.resize(cut.size() - 4);
  EXPECT_EQ(ReadSttbString(cut, 0, true), "");
}

TEST_F(WordReaderTest, FontsWithAlternativeNames) {
  TWordDocBuilder b;
  b.Put(kFibFfn, FontTable({Ffn("Times New Roman", "", 0, false), Ffn("Quux Sans", "Zed Alt", 0, false),
                            Ffn("Arial", "Unused Alt", 0, false)},
                           false));
  Read(b);
  TFontManager& fonts = *FontManager();
  EXPECT_EQ(fonts.RegisteredFontIndex("Quux Sans"), -1);
  EXPECT_GE(fonts.RegisteredFontIndex("Zed Alt"), 0);
  EXPECT_EQ(fonts.RegisteredFontIndex("Unused Alt"), -1);
  // An entry shorter than its fixed fields is corruption.
  TWordDocBuilder bad;
  std::string ffn = Ffn("X", "", 0, false);
  ffn[0] = 20;
  bad.Put(kFibFfn, FontTable({ffn.substr(0, 21)}, false));
  Read(bad, false);
}

TEST_F(WordReaderTest, SummaryStrings) {
  const std::vector<std::string> assoc = {"", "", "Assoc title", "Assoc subject", "kw", "", "Assoc author"};
  const struct {
    const char* name;
    uint16_t codePage;
    std::u16string title;
    std::string author;
  } cases[] = {
      {"code page 932 is ignored", 932, u"Assoc title", "Assoc author"},
      {"code page 1252 replaces", 1252, u"Set title", "Set author"},
      {"UTF-8", 65001, u"Set title", "Set author"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWordDocBuilder b;
    b.Put(kFibAssoc, Sttb8(assoc, false));
    b.Summary = SummaryStream(c.codePage, {{2, "Set title"}, {4, "Set author"}});
    auto doc = Read(b);
    EXPECT_EQ(doc->Properties.Title, c.title);
    EXPECT_EQ(doc->Properties.Author, c.author);
    EXPECT_EQ(doc->Properties.Subject, u"Assoc subject");
    EXPECT_EQ(doc->Properties.Keywords, u"kw");
  }
}

TEST_F(WordReaderTest, PropertiesOnlyReadsTheDop) {
  TWordDocBuilder b;
  b.Put(kFibDop, Dop(500, 75, 0));
  b.Put(kFibBkmk, SttbWide({u"mark"}));
  b.Put(kFibBkl, std::string(8, '\0'));
  b.Put(kFibFfn, FontTable({Ffn("Preview Only Face", "", 0, false)}, false));
  b.Put(kFibStshf, Stylesheet({{0, 1, 4095, 0, "Normal"}, {4094, 1, 0, 0, "Mine"}}, false));
  auto doc = Read(b, true, true);
  EXPECT_EQ(doc->Zoom, 75);
  EXPECT_EQ(doc->Fields.Count(), 0);
  EXPECT_EQ(FontManager()->RegisteredFontIndex("Preview Only Face"), -1);
  EXPECT_EQ(doc->Styles->FindByName("Mine"), -1);
}

TEST_F(WordReaderTest, Stylesheet) {
  TWordDocBuilder b;
  // 0 Normal (bold 1), 1 "Heading 1" under another name, 2 a user style with aliases, based on
  // 0, 3 an empty slot, 4 a character style with bold 129, 5 sti 4094 keeps its name.
  b.Put(kFibStshf, Stylesheet({{0, 1, 4095, 0, "Normal", "", Sprm(0x0835, Byte(1))},
                               {1, 1, 0, 0, "Titre 1", Sprm(0x2403, Byte(1))},
                               {4094, 1, 0, 2, "Body,Alias,More", Sprm(0xA413, U16(120)), Sprm(0x4A43, U16(28))},
                               {4094, 1, 0, 0, "", "", "", true},
                               {4094, 2, 4095, 0, "Strong Text", "", Sprm(0x0835, Byte(129))},
                               {4094, 1, 2, 0, "Own name"}},
                              false));
  auto doc = Read(b);
  EXPECT_EQ(StyleNames(*doc), (std::vector<std::string>{"Normal", "Heading 1", "Body", "Own name"}));
  const TStyleList& styles = *doc->Styles;
  EXPECT_EQ(styles[1].StyleId, 1);
  EXPECT_EQ(styles[3].StyleId, -1);
  EXPECT_EQ(styles[0].CharDiff[caSize], 20);  // a root paragraph style without a size
  EXPECT_EQ(styles[2].CharDiff[caSize], 28);
  EXPECT_EQ(styles[2].ParDiff[paSpaceBefore], 120);
  EXPECT_EQ(styles[1].ParDiff[paAlignment], 1);
  EXPECT_EQ(styles[3].BasedOn, 2);  // style number 2 is the third paragraph style
  EXPECT_EQ(styles[2].NextStyle, 2);
  // A stylesheet of character styles only leaves one copy of the built-in "Normal".
  TWordDocBuilder chars;
  chars.Put(kFibStshf, Stylesheet({{65, 2, 4095, 0, "Default Paragraph Font"}}, false));
  EXPECT_EQ(StyleNames(*Read(chars)), (std::vector<std::string>{"Normal"}));
  // A based-on cycle neither hangs nor survives.
  TWordDocBuilder cycle;
  cycle.Put(kFibStshf, Stylesheet({{4094, 1, 1, 0, "A"}, {4094, 1, 0, 0, "B"}}, false));
  auto looped = Read(cycle);
  const int32_t ia = looped->Styles->FindByName("A"), ib = looped->Styles->FindByName("B");
  ASSERT_TRUE(ia >= 0 && ib >= 0);
  EXPECT_TRUE((*looped->Styles)[ia].BasedOn != ib || (*looped->Styles)[ib].BasedOn != ia);
  // A style whose length runs past the stylesheet is corruption.
  TWordDocBuilder bad;
  std::string sheet = Stylesheet({{0, 1, 4095, 0, "Normal"}}, false);
  PutU16(sheet, 2 + 18, 500);
  bad.Put(kFibStshf, sheet);
  Read(bad, false);
}

TEST_F(WordReaderTest, Lists) {
  auto level = [](int32_t start, const std::u16string& text) { return Lvl(start, 23, text, Sprm(0x840F, U16(720))); };
  std::vector<std::string> nine;
  for (int i = 0; i < 9; ++i) nine.push_back(Lvl(1, 0, std::u16string(1, static_cast<char16_t>(i))));
  TWordDocBuilder b;
  const std::string lst = LstBlock({{7, true, {level(1, u"\xF0B7")}}, {9, false, nine}});
  // LFO 0 and 1 share list 7; LFO 2 has a start-at override of list 7; LFO 3 names a missing
  // list and carries an override with formatting; LFO 4 restarts list 9 at level 2.
  const std::string lfo = LfoBlock({{7, {}},
                                    {7, {}},
                                    {7, {LfoLvl(4, 0, true)}},
                                    {99, {LfoLvl(3, 0, true, Lvl(3, 0, u"x"))}},
                                    {9, {U32(0xFFFFFFFF) + LfoLvl(6, 2, true)}}});
  b.Put(kFibLst, lst);
  b.Put(kFibLfo, lfo);
  auto doc = Read(b);
  ASSERT_EQ(doc->Lists.Count(), 3);
  const auto* shared = doc->Lists.GetAs<TAutoList>(0);
  EXPECT_EQ(shared->ListId, 7);
  EXPECT_EQ(shared->OverrideNumbers, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(shared->Levels[0].Text, u"\xB7");
  EXPECT_EQ(shared->Levels[0].NumberFormat, 23);
  EXPECT_EQ(shared->Levels[0].ParFormat[paLeftIndent], 720);
  const auto* restarted = doc->Lists.GetAs<TAutoList>(1);
  EXPECT_EQ(restarted->OverrideNumbers, (std::vector<int32_t>{2}));
  EXPECT_EQ(restarted->Levels[0].StartValue, 4);
  const auto* outline = doc->Lists.GetAs<TAutoList>(2);
  EXPECT_EQ(outline->OverrideNumbers, (std::vector<int32_t>{4}));
  EXPECT_FALSE(outline->IsSimple());
  EXPECT_EQ(outline->Levels[2].StartValue, 6);
  EXPECT_EQ(outline->Levels[8].Text, u"\x08");
  // sprmPIlfo finds the list by its override number.
  TWordSprmContext context;
  context.Doc = doc.get();
  TWordParProps props;
  ApplyWordListReference(2, props, context);
  EXPECT_EQ(props.Par[paList], static_cast<int32_t>(shared->Handle()));
  EXPECT_EQ(props.Par[paLeftIndent], 720);
  // A level that runs past the block is corruption.
  TWordDocBuilder bad;
  std::string cut = LstBlock({{7, true, {level(1, u"abc")}}});
  bad.Put(kFibLst, cut.substr(0, cut.size() - 2));
  bad.Put(kFibLfo, LfoBlock({{7, {}}}));
  Read(bad, false);
}

TEST_F(WordReaderTest, Word6FilesKeepTheirTablesInTheMainStream) {
  TWordDocBuilder b;
  b.Word6 = true;
  b.Put(kFib6Dop, Dop(84, 120, 2));
  b.Put(kFib6Ffn, FontTable({Ffn("Times New Roman", "", 0, true), Ffn("Old Face", "", 0, true)}, true));
  b.Put(kFib6Assoc, Sttb8({"", "", "Old title", "", "", "", "Old author"}, true));
  b.Put(kFib6Stshf, Stylesheet({{0, 1, 4095, 0, "Normal", std::string(1, 5) + Byte(2)},
                                {4094, 1, 0, 0, "Six,alias", "", std::string(1, 99) + U16(24)}},
                               true));
  auto doc = Read(b);
  EXPECT_EQ(doc->Zoom, 120);
  EXPECT_EQ(doc->ZoomMode, zmPageWidth);
  EXPECT_GE(FontManager()->RegisteredFontIndex("Old Face"), 0);
  EXPECT_EQ(doc->Properties.Title, u"Old title");
  EXPECT_EQ(doc->Properties.Author, "Old author");
  EXPECT_EQ(StyleNames(*doc), (std::vector<std::string>{"Normal", "Six"}));
  EXPECT_EQ((*doc->Styles)[0].ParDiff[paAlignment], 2);
  EXPECT_EQ((*doc->Styles)[1].CharDiff[caSize], 24);
}

TEST_F(WordReaderTest, ReadOnlyFileKeepsItsFlag) {
  TTestDispatcher dispatcher;
  dispatcher.SetStateFlags(dsLoadingClipBank);  // opens its file read-only
  TWordDocBuilder b;
  b.Put(kFibDop, Dop(500, 90, 0));
  TDoc doc(true);
  ASSERT_TRUE(ReadFile(b, doc));
  EXPECT_TRUE(doc.Flag(dfReadOnlyOpen));
  EXPECT_EQ(doc.Zoom, 90);
  dispatcher.SetStateFlags(0);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The sample documents of tests/fixtures/doc (made by make_fixtures.py), opened as the user
// opens files: the format is detected and the probe opens the storage.
class WordFixtureTest : public WordReaderTest {
 protected:
  std::unique_ptr<TDoc> Open(const std::string& name) {
    auto doc = std::make_unique<TDoc>(true);
    TDocOpeningOptions options;
    EXPECT_TRUE(LoadPath(*doc, std::string(QV_FIXTURES) + "/doc/" + name, kFormatDetect, &options)) << name;
    EXPECT_EQ(options.Format, fcDoc);
    return doc;
  }
};

TEST_F(WordFixtureTest, Styles) {
  auto doc = Open("styles.doc");
  const TStyleList& styles = *doc->Styles;
  EXPECT_EQ(StyleNames(*doc), (std::vector<std::string>{"Normal", "Heading 1", "Heading 2", "Quote"}));
  EXPECT_EQ(styles[1].BasedOn, 0);
  EXPECT_EQ(styles[2].BasedOn, 1);
  EXPECT_EQ(styles[1].CharDiff[caBold], 1);
  EXPECT_EQ(styles[1].CharDiff[caSize], 32);
  EXPECT_EQ(styles[0].CharDiff[caSize], 22);
  EXPECT_EQ(styles[0].ParDiff[paSpaceAfter], 120);
  EXPECT_EQ(styles[3].ParDiff[paLeftIndent], 720);
  EXPECT_EQ(styles[3].ParDiff[paAlignment], 1);
  EXPECT_EQ(styles[3].CharDiff[caColor], 0x0000FF);
  EXPECT_EQ(doc->Properties.Title, u"Styles sample");
  EXPECT_EQ(doc->Properties.Subject, u"Fixtures");
  EXPECT_EQ(doc->Properties.Author, "Ann Example");
  EXPECT_EQ(doc->Properties.LastAuthor, "Bob Example");
  EXPECT_EQ(doc->Zoom, 120);
}

TEST_F(WordFixtureTest, NestedLists) {
  auto doc = Open("lists.doc");
  ASSERT_EQ(doc->Lists.Count(), 4);
  const auto* bullets = doc->Lists.GetAs<TAutoList>(0);
  EXPECT_TRUE(bullets->IsSimple());
  EXPECT_EQ(bullets->OverrideNumbers, (std::vector<int32_t>{0, 3}));
  // The reader makes U+F0B7 the byte 0xB7; the post-load pass of symbol bullets gives a
  // Symbol-font bullet its private-use form again.
  EXPECT_EQ(bullets->Levels[0].Text, u"\xF0B7");
  EXPECT_EQ(bullets->Levels[0].ParFormat[paFirstIndent], -360);
  EXPECT_EQ(bullets->Levels[0].CharFormat[caFont], FontManager()->RegisteredFontIndex("Symbol"));
  const auto* outline = doc->Lists.GetAs<TAutoList>(1);
  EXPECT_FALSE(outline->IsSimple());
  EXPECT_EQ(outline->OverrideNumbers, (std::vector<int32_t>{1}));
  EXPECT_EQ(outline->Levels[1].NumberFormat, 4);
  EXPECT_EQ(outline->Levels[3].LevelSetting, 1);
  EXPECT_EQ(outline->Levels[4].Follow, lfSpace);
  EXPECT_EQ(outline->Levels[8].ParFormat[paLeftIndent], 3240);
  const auto* restarted = doc->Lists.GetAs<TAutoList>(2);
  EXPECT_EQ(restarted->ListId, 2002);
  EXPECT_EQ(restarted->OverrideNumbers, (std::vector<int32_t>{2}));
  EXPECT_EQ(restarted->Levels[0].StartValue, 5);
  // An override with formatting replaces the level's number, format and text.
  const auto* reformatted = doc->Lists.GetAs<TAutoList>(3);
  EXPECT_EQ(reformatted->OverrideNumbers, (std::vector<int32_t>{4}));
  EXPECT_EQ(reformatted->Levels[1].StartValue, 3);
  EXPECT_EQ(reformatted->Levels[1].NumberFormat, 2);
  EXPECT_EQ(reformatted->Levels[1].Text, u")");
  EXPECT_EQ(reformatted->Levels[1].ParFormat[paLeftIndent], 720);  // no paragraph format: kept
}

TEST_F(WordFixtureTest, CustomFonts) {
  auto doc = Open("fonts.doc");
  TFontManager& fonts = *FontManager();
  EXPECT_EQ(fonts.RegisteredFontIndex("Gentium Book Fixture"), -1);  // its alternative "Arial" serves
  EXPECT_GE(fonts.RegisteredFontIndex("Quorvane Fixture Sans"), 0);
  EXPECT_EQ(fonts.RegisteredFontIndex("Helvetica"), -1);
  EXPECT_EQ(doc->ZoomMode, zmPageWidth);
  int32_t bookmarks = 0;
  for (int32_t i = 0; i < doc->Fields.Count(); ++i)
    bookmarks += static_cast<const TField*>(doc->Fields.Get(i))->EntryType == etBookmark;
  EXPECT_EQ(bookmarks, 2);
}

}  // namespace
}  // namespace qv::test
