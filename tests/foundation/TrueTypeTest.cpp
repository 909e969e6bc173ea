/*
 * Checks which characters are read from a font's cmap table, the table of Unicode blocks, and the
 * listing of installed font files by family and style. The cmap tests build tables in memory, or
 * use an installed font, and compare the result with a second, simpler statement of the rules in
 * ExpectedCharacters. Unusable tables must give a fixed fallback list and a false found flag. The
 * listing test registers generated font files with a fake font system, so its expected entries do
 * not depend on the machine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/TrueType.h"
#include "platform/SfntBuilder.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TempDir.h"
#include "platform/fonts/FakeFonts.h"

namespace qv {
namespace {

// The characters the cmap rules give for a list of segments.
std::vector<uint32_t> ExpectedCharacters(const std::vector<std::pair<uint32_t, uint32_t>>& segs) {
  std::vector<uint32_t> out;
  for (const auto& [start, end] : segs) {
    // A segment wholly below 32 or ending at FFFF is dropped whole, while one that crosses 32 is
    // only clipped: 10-22 gives 20, 21 and 22. Repeated codes are not removed here, so callers
    // pass segments that do not overlap.
    if ((start < 32 && end < 32) || end == 0xFFFF) continue;
    for (uint32_t c = std::max<uint32_t>(32, start); c <= end; ++c)
      if (!(c >= 0x80 && c <= 0xA0) && c != 0xAD) out.push_back(c);
  }
  return out;
}

TFontTableReader ReaderOf(const std::vector<uint8_t>& table) {
  // The table is captured by reference and must outlive the reader. A temporary passed within the
  // same call expression lives long enough.
  return [&table](uint32_t offset, void* buffer, uint32_t count) {
    // Comparing count with the bytes left avoids adding two 32-bit numbers, which could wrap. The
    // offset test comes first so that the subtraction cannot go below zero.
    if (offset > table.size() || count > table.size() - offset) return false;
    std::memcpy(buffer, table.data() + offset, count);
    return true;
  };
}

std::vector<uint8_t> CmapOf(const test::TTestFontSpec& fontSpec) {
  for (const auto& t : test::TestFontTables(fontSpec))
    if (t.Tag == "cmap") return t.Data;
  return {};
}

// The segment dump was written once with tests/fixtures/fonts/dump_cmap_segments.py.
TEST(TrueTypeTest, CmapCharactersOfAnInstalledFontMatchTheDump) {
  std::ifstream in(std::string(QV_FIXTURES) + "/fonts/DejaVuSans.cmap4.txt");
  ASSERT_TRUE(in);
  std::vector<std::pair<uint32_t, uint32_t>> segs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    uint32_t a = 0, b = 0;
    s >> std::hex >> a >> b;
    segs.emplace_back(a, b);
  }
  // Guards against a dump that parsed to almost nothing, which would make the comparison below
  // prove little.
  ASSERT_GT(segs.size(), 100u);
  fonts::TFontDesc d;
  d.FaceName = "DejaVu Sans";
  auto font = fonts::SystemFontSystem().CreateFont(d);
  // A font system may substitute another face, and its characters would not match the dump.
  ASSERT_EQ(font->FaceName(), "DejaVu Sans");
  std::vector<uint32_t> list;
  bool found = false;
  FontCmapCharacters(*font, list, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(list, ExpectedCharacters(segs));
}

TEST(TrueTypeTest, CmapCharactersOfFixtures) {
  // A symbol font's (3,0) subtable.
  test::TTestFontSpec symbol;
  symbol.SymbolCmap = true;
  symbol.Segments = {{0xF020, 0xF0FF}};
  const auto symbolCmap = CmapOf(symbol);
  std::vector<uint32_t> list;
  bool found = false;
  FontCmapCharacters(ReaderOf(symbolCmap), list, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(list, ExpectedCharacters({{0xF020, 0xF0FF}}));

  // Segments below 32 and at FFFF are left out; 0080-00A0 and 00AD too.
  test::TTestFontSpec latin;
  // The first segment vanishes, the second gives 20-22, and the third gives 7E, 7F, A1-AC and AE,
  // 18 characters in all.
  latin.Segments = {{0x01, 0x1F}, {0x10, 0x22}, {0x7E, 0xAE}};
  FontCmapCharacters(ReaderOf(CmapOf(latin)), list, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(list, ExpectedCharacters({{0x10, 0x22}, {0x7E, 0xAE}}));
  EXPECT_EQ(list.front(), 0x20u);

  // No platform 3 subtable, another format, damaged data: the fallback ranges.
  std::vector<uint32_t> fallback;
  // The fallback is Latin-1 without the controls, the codes 128 to 160 and the soft hyphen, 173.
  for (uint32_t c = 32; c <= 255; ++c)
    if ((c <= 127 || c >= 161) && c != 173) fallback.push_back(c);
  auto mac = CmapOf(latin);
  // With a single encoding record, byte 5 is the low byte of its platform number and the subtable
  // starts at byte 12, so byte 13 is the low byte of the format. Bytes 18 and 19 hold twice the
  // segment count: FFFE claims 32,767 segments, far more than the table contains. Cutting at 20
  // bytes keeps that count but removes the segments.
  mac[5] = 1;  // platform 1
  auto format6 = CmapOf(latin);
  format6[13] = 6;
  auto truncated = CmapOf(latin);
  truncated.resize(20);
  auto hugeSegments = CmapOf(latin);
  hugeSegments[18] = 0xFF;
  hugeSegments[19] = 0xFE;
  for (const auto& table : {mac, format6, truncated, hugeSegments, std::vector<uint8_t>{}}) {
    // The same list goes into every call still holding the previous result, so the function must
    // replace its contents and not append to them.
    FontCmapCharacters(ReaderOf(table), list, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(list, fallback);
  }
}

// A cmap table with one (3,1) format 4 subtable of the given segments, as they come.
std::vector<uint8_t> RawCmap(const std::vector<std::pair<uint16_t, uint16_t>>& segs) {
  std::vector<uint8_t> t;
  auto u16 = [&t](uint32_t v) {
    t.push_back(static_cast<uint8_t>(v >> 8));
    t.push_back(static_cast<uint8_t>(v));
  };
  u16(0), u16(1), u16(3), u16(1), u16(0), u16(12);  // header and the record, subtable at 12
  // Format, length, language, twice the segment count and three search fields. Length and search
  // fields stay zero, so the tests using this table also need the reader to manage without them.
  u16(4), u16(0), u16(0), u16(2 * segs.size()), u16(0), u16(0), u16(0);
  for (const auto& seg : segs) u16(seg.second);
  // Format 4 has a padding word between the end codes and the start codes; without it every start
  // code would be read from the wrong place.
  u16(0);
  for (const auto& seg : segs) u16(seg.first);
  for (size_t i = 0; i < 2 * segs.size(); ++i) u16(0);  // deltas, range offsets
  return t;
}

TEST(TrueTypeTest, OverlappingCmapSegmentsListEachCodeOnce) {
  std::vector<uint32_t> list;
  bool found = false;
  FontCmapCharacters(ReaderOf(RawCmap({{0x41, 0x5A}, {0x30, 0x45}, {0x41, 0x5A}})), list, found);
  EXPECT_TRUE(found);
  // Codes keep the order in which they first appear. The second segment adds only 30-40, because
  // 41-45 are already listed, and the repeated third adds nothing.
  std::vector<uint32_t> expected = ExpectedCharacters({{0x41, 0x5A}, {0x30, 0x40}});
  EXPECT_EQ(list, expected);

  // 32,767 segments of 0020-FFFE (about 260 KB) asked for two billion entries.
  const auto hostile = RawCmap(std::vector<std::pair<uint16_t, uint16_t>>(32767, {0x20, 0xFFFE}));
  // Running in a child process keeps a runaway allocation from taking the whole test program down.
  // The child returns 0 only if the table was accepted and the list is exact.
  const test::TChildResult r = test::RunInChild(
      [&] {
        std::vector<uint32_t> codes;
        bool ok = false;
        FontCmapCharacters(ReaderOf(hostile), codes, ok);
        return ok && codes == ExpectedCharacters({{0x20, 0xFFFE}}) ? 0 : 2;
      },
      30, uint64_t{1} << 30);
  EXPECT_TRUE(r.Passed()) << r.Describe();
}

TEST(TrueTypeTest, UnicodeBlocks) {
  const auto& blocks = UnicodeBlocks();
  // Blocks must ascend without overlapping, but gaps are allowed: 7C0 and 8FF lie in one and have
  // no block, while 900 starts the next.
  for (size_t i = 1; i < blocks.size(); ++i) EXPECT_GT(blocks[i].First, blocks[i - 1].Last);
  struct Case {
    uint32_t Cp;
    uint32_t Index;
  };
  for (const Case& c :
       {Case{0x41, 0}, Case{0x20, 0}, Case{0x7F, 0}, Case{0xE9, 1}, Case{0x10, kNoUnicodeBlock},
        Case{0x7C0, kNoUnicodeBlock}, Case{0x8FF, kNoUnicodeBlock}, Case{0x900, 16},
        Case{0xFFEF, 119}, Case{0xFFF0, kNoUnicodeBlock}, Case{0x1F600, kNoUnicodeBlock}}) {
    EXPECT_EQ(UnicodeBlockIndex(c.Cp), c.Index) << std::hex << c.Cp;
  }
  EXPECT_STREQ(blocks[UnicodeBlockIndex(0x4E00)].Name, "CJK Unified Ideographs");
  EXPECT_STREQ(blocks[UnicodeBlockIndex(0xE123)].Name, "Private Use Area");
  EXPECT_TRUE(IsPrivateUseChar(0xE000));
  EXPECT_TRUE(IsPrivateUseChar(0xF8FF));
  EXPECT_FALSE(IsPrivateUseChar(0xF900));
}

struct TEntry {
  std::string Family;
  std::string File;
  intptr_t Style;
};

std::vector<TEntry> Entries(const TStringList& families, const TStringList& files) {
  std::vector<TEntry> out;
  for (int32_t i = 0; i < families.GetCount(); ++i) {
    // The two lists are linked by numbers kept in their object slots: a family's object is an
    // index into files, and that file entry's object is the style. Only the name after the last
    // slash is kept, since the directory is temporary.
    const int32_t file = static_cast<int32_t>(ObjectInt(families.GetObject(i)));
    const std::string path = files.Get(file);
    out.push_back(
        {families.Get(i), path.substr(path.rfind('/') + 1), ObjectInt(files.GetObject(file))});
  }
  return out;
}

TEST(TrueTypeTest, InstalledFontFilesCompleteTheirStyles) {
  test::TTestDir dir;
  fonts::TFakeFontScope scope;
  auto add = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    test::WriteBytes(dir.Path(name), bytes);
    scope.System().AddFontFile(dir.Path(name));
  };
  test::TTestFontSpec regular;
  regular.Family = "Qv Solo";
  regular.MacFamilyName = true;  // the same name twice counts once
  add("solo.ttf", test::BuildSfnt({test::TestFontTables(regular)}));
  test::TTestFontSpec pairBold;
  pairBold.Family = "Qv Pair";
  // In macStyle, bit 0 is bold and bit 1 italic, so 1, 2 and 3 mean bold, italic and both.
  pairBold.MacStyle = 1;
  add("pairb.ttf", test::BuildSfnt({test::TestFontTables(pairBold)}));
  test::TTestFontSpec pairItalic = pairBold;
  pairItalic.MacStyle = 2;
  add("pairi.ttf", test::BuildSfnt({test::TestFontTables(pairItalic)}));
  test::TTestFontSpec alpha, beta;
  alpha.Family = "Qv Alpha";
  beta.Family = "Qv Beta";
  beta.MacStyle = 3;
  // One collection file holds two families, so both must be listed with the same file name.
  add("both.ttc", test::BuildSfnt({test::TestFontTables(alpha), test::TestFontTables(beta)}));
  // This file, the one cut to 40 bytes and the missing one must be passed over without adding
  // entries or stopping the listing.
  add("junk.ttf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '!', '!', 0, 0});
  add("cut.ttf", [&] {
    auto b = test::BuildSfnt({test::TestFontTables(regular)});
    b.resize(40);
    return b;
  }());
  scope.System().AddFontFile(dir.Path("missing.ttf"));

  TStringList families, files;
  ListInstalledFontFiles(families, files);
  EXPECT_TRUE(families.Sorted());
  const auto entries = Entries(families, files);
  // Four families with four styles each; the damaged files add nothing.
  ASSERT_EQ(entries.size(), 16u);
  auto stylesOf = [&](const std::string& family) {
    std::vector<std::pair<intptr_t, std::string>> s;
    for (const TEntry& e : entries)
      if (e.Family == family) s.emplace_back(e.Style, e.File);
    // Sorting by style makes the comparison independent of the order of entries within a family.
    std::sort(s.begin(), s.end());
    return s;
  };
  using S = std::vector<std::pair<intptr_t, std::string>>;
  EXPECT_EQ(stylesOf("Qv Solo"),
            (S{{0, "solo.ttf"}, {1, "solo.ttf"}, {2, "solo.ttf"}, {3, "solo.ttf"}}));
  // Styles with a file of their own keep it, so italic stays with pairi.ttf. The two missing ones,
  // regular and bold italic, are both filled from the bold file.
  EXPECT_EQ(stylesOf("Qv Pair"),
            (S{{0, "pairb.ttf"}, {1, "pairb.ttf"}, {2, "pairi.ttf"}, {3, "pairb.ttf"}}));
  EXPECT_EQ(stylesOf("Qv Alpha"),
            (S{{0, "both.ttc"}, {1, "both.ttc"}, {2, "both.ttc"}, {3, "both.ttc"}}));
  EXPECT_EQ(stylesOf("Qv Beta").size(), 4u);
}

}  // namespace
}  // namespace qv
