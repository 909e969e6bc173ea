/*
 * Checks reading and writing of compound files and of the summary property sets stored in them,
 * using fixtures made elsewhere and images built here. In a round trip a TCompoundWriter collects
 * streams, CommitToBytes turns them into one image, and TCompoundFile opens that image and hands
 * out streams by name. Contents come from a seeded byte pattern, so a test computes the expected
 * bytes again instead of storing them. The damage tests load broken fixtures or overwrite fields
 * of a good image, then check the exact TStorageError. Offsets used for patching depend on the
 * file format and, in places, on where the writer puts its sectors.
 */
#include "platform/storage/CompoundFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "platform/storage/PropertySets.h"

namespace qv {
namespace {

// The contents the fixture script (tests/fixtures/doc/make_fixtures.py) gives its streams.
std::string CfbPattern(int seed, size_t size) {
  std::string out(size, '\0');
  // The i >> 8 term keeps the pattern from repeating after 256 bytes, so exchanged or misplaced
  // sectors change the result. With seed 1, byte 0 is 17, byte 1 is 48 and byte 256 is 18. The
  // formula must stay equal to the script's, or the fixtures no longer match.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + seed * 17 + (i >> 8)) & 0xFF);
  return out;
}

// Overwrites the first four pattern bytes with two little-endian 16-bit fields: 0xA5EC is stored
// as EC A5 and 193 as C1 00. The size must be at least 4, because the indexes are not checked.
std::string CfbWordStream(uint16_t ident, uint16_t nFib, int seed, size_t size) {
  std::string s = CfbPattern(seed, size);
  s[0] = static_cast<char>(ident & 0xFF);
  s[1] = static_cast<char>(ident >> 8);
  s[2] = static_cast<char>(nFib & 0xFF);
  s[3] = static_cast<char>(nFib >> 8);
  return s;
}

// QV_FIXTURES must be defined as a string, the directory that holds the fixtures. Names are
// relative to it and may contain subdirectories.
std::string CfbFixture(const std::string& name) {
  return test::ReadFile(std::string(QV_FIXTURES) + "/" + name);
}

// Lossy: a UTF-16 unit of 0x80 or more becomes '?', so a surrogate pair gives two. That is enough
// for the ASCII paths and failure messages here, but two different names can come out equal.
std::string Utf8(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Uses EXPECT, since gtest's ASSERT macros work only in functions returning void. If the stream
// can't be opened, the failure is recorded and an empty string returned, so the test carries on.
std::string ReadNamed(const TCompoundFile& file, std::string_view name) {
  TStorageError error = TStorageError::None;
  auto stream = file.OpenStream(name, &error);
  EXPECT_NE(stream, nullptr) << name << ": " << StorageErrorText(error);
  std::string bytes;
  if (stream) {
    EXPECT_EQ(stream->ReadAll(bytes), TStorageError::None) << name;
  }
  return bytes;
}

// ---- Files made elsewhere ----

TEST(CompoundFile, ReadsVersion3And4FixturesAlike) {
  // The sizes cover both kinds of storage: 6000 and 5000 bytes are above the format's 4096-byte
  // cutoff and lie in ordinary sectors, while the smaller streams lie in the mini stream. The
  // literals "\x05" and "\x01" are split from the names because D and C are hex digits and would
  // be taken into the escape.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"WordDocument", CfbWordStream(0xA5EC, 193, 1, 6000)},
      {"1Table", CfbPattern(2, 3000)},
      {"Data", CfbPattern(3, 5000)},
      {"\x05" "DocumentSummaryInformation", CfbPattern(4, 200)},
      {"\x01" "CompObj", CfbPattern(5, 106)},
  };
  // One listing is kept for each fixture, so that the two can be compared after the loop.
  std::vector<std::vector<std::string>> listings;
  for (const char* name : {"doc/word97.doc", "doc/word97-v4.doc"}) {
    SCOPED_TRACE(name);
    TStorageError error = TStorageError::None;
    auto file = TCompoundFile::OpenBytes(CfbFixture(name), &error);
    ASSERT_NE(file, nullptr) << StorageErrorText(error);
    for (const auto& [stream, bytes] : expected) EXPECT_EQ(ReadNamed(*file, stream), bytes) << stream;
    // Names compare without case.
    EXPECT_EQ(ReadNamed(*file, "WORDDOCUMENT"), expected[0].second);
    // A storage is no stream, and its stream is not at the root.
    EXPECT_EQ(file->OpenStream("ObjectPool", &error), nullptr);
    EXPECT_EQ(error, TStorageError::NotFound);
    EXPECT_EQ(file->OpenStream("Inner", &error), nullptr);

    // The listing starts from the raw bytes, not from the opened file, and includes streams inside
    // storages, which a lookup by name at the root does not reach.
    const TCompoundListing listing = ListCompoundFile(CfbFixture(name));
    ASSERT_EQ(listing.Error, TStorageError::None);
    std::vector<std::string> paths;
    for (const auto& item : listing.Items) {
      EXPECT_EQ(item.Error, TStorageError::None) << Utf8(item.Path);
      // A storage is written as "ObjectPool/" and a stream as "Data:5000", so one string
      // comparison covers path, type and size. The parentheses are needed because ?: binds more
      // loosely than +.
      paths.push_back(Utf8(item.Path) + (item.Type == cetStorage ? "/" : ":" + std::to_string(item.Bytes.size())));
      if (item.Path == u"ObjectPool/Inner") {
        EXPECT_EQ(item.Bytes, CfbPattern(6, 100));
      }
    }
    listings.push_back(paths);

    TSummaryInformation summary;
    ASSERT_EQ(ReadSummaryInformation(*file, summary), TStorageError::None);
    EXPECT_TRUE(summary.HasCodePage);
    EXPECT_EQ(summary.CodePage, 1252);
    std::vector<std::pair<uint32_t, std::string>> strings;
    for (const auto& p : summary.Strings) strings.emplace_back(p.Id, p.Value);
    // The VT_I4 and VT_FILETIME properties of the file are passed over.
    EXPECT_EQ(strings, (std::vector<std::pair<uint32_t, std::string>>{
                           {2, "Quarterly report"}, {3, "Budget"}, {4, "Ann Example"}, {5, "plan; money"},
                           {6, "Draft for the caf\xE9"}, {8, "Bob Example"}, {18, "A word processor"}}));
  }
  // Every storage's children in name order: shorter names first.
  EXPECT_EQ(listings[0], (std::vector<std::string>{"Data:5000", "1Table:3000", "\x01" "CompObj:106",
                                                   "ObjectPool/", "ObjectPool/Inner:100", "WordDocument:6000",
                                                   "\x05SummaryInformation:324",
                                                   "\x05" "DocumentSummaryInformation:200"}));
  // Version 3 uses 512-byte sectors and version 4 uses 4096-byte ones. Equal listings show that
  // the sector size does not affect paths, order or stream sizes.
  EXPECT_EQ(listings[0], listings[1]);
}

// The header has room for the positions of 109 FAT sectors; further ones are listed in DIFAT
// sectors. The two streams check an ordinary chain (5000 bytes) and a mini stream chain (300
// bytes) in such a file.
TEST(CompoundFile, ReadsTheFatListedThroughADifatSector) {
  auto file = TCompoundFile::OpenBytes(CfbFixture("doc/difat.doc"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadNamed(*file, "WordDocument"), CfbWordStream(0xA5EC, 193, 8, 5000));
  EXPECT_EQ(ReadNamed(*file, "1Table"), CfbPattern(9, 300));
  TSummaryInformation summary;
  ASSERT_EQ(ReadSummaryInformation(*file, summary), TStorageError::None);
  EXPECT_EQ(summary.CodePage, 65001);  // stored as 0xFDE9: unsigned, not -535
}

// ---- Damaged files ----

// Where each damaged file of tests/fixtures/hostile/compound_file fails.
TEST(CompoundFile, DamagedFilesGiveErrors) {
  // The stages are in the order in which the loop reaches them. A case has to pass the checks
  // before its own stage, fail there with the given error, and then leave the loop body.
  enum TStage { kOpen, kWordDocument, kTable, kSummary };
  const struct {
    const char* file;
    TStage stage;
    TStorageError error;
  } cases[] = {
      {"truncated-header.cfb", kOpen, TStorageError::NotCompoundFile},
      {"difat-loop.cfb", kOpen, TStorageError::Corrupt},
      {"directory-cycle.cfb", kOpen, TStorageError::Corrupt},
      {"fat-loop.cfb", kWordDocument, TStorageError::Corrupt},
      {"sector-past-end.cfb", kWordDocument, TStorageError::Corrupt},
      {"stream-longer-than-chain.cfb", kWordDocument, TStorageError::Corrupt},
      {"mini-stream-past-chain.cfb", kTable, TStorageError::Corrupt},
      {"mini-sector-past-stream.cfb", kTable, TStorageError::Corrupt},
      {"bad-property-offsets.cfb", kSummary, TStorageError::Corrupt},
      {"bad-string-length.cfb", kSummary, TStorageError::Corrupt},
      {"bad-set-offset.cfb", kSummary, TStorageError::Corrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TStorageError error = TStorageError::None;
    auto file = TCompoundFile::OpenBytes(CfbFixture(std::string("hostile/compound_file/") + c.file), &error);
    if (c.stage == kOpen) {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_NE(file, nullptr) << StorageErrorText(error);
    auto word = file->OpenStream("WordDocument", &error);
    if (c.stage == kWordDocument) {
      // A broken chain is reported when the stream is opened, not at a later read, so a caller who
      // gets a stream has already passed this check.
      EXPECT_EQ(word, nullptr);
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_NE(word, nullptr);
    // The remaining cases have damage in the mini stream or the property set. The 5000-byte stream
    // must still read back whole, so damage in one place does not make the rest unreadable.
    EXPECT_EQ(ReadNamed(*file, "WordDocument"), CfbWordStream(0xA5EC, 193, 8, 5000));
    auto table = file->OpenStream("1Table", &error);
    if (c.stage == kTable) {
      EXPECT_EQ(table, nullptr);
      EXPECT_EQ(error, c.error);
      continue;
    }
    TSummaryInformation summary;
    EXPECT_EQ(ReadSummaryInformation(*file, summary), c.error);
    // A failed read must not hand back the strings it met before the damage.
    EXPECT_TRUE(summary.Strings.empty());
  }
}

TEST(CompoundFile, HeaderFieldsOutsideTheFormatAreNoCompoundFile) {
  TCompoundWriter writer;
  writer.CreateStream("S")->WriteAt(0, "abc", 3);
  const std::string good = writer.CommitToBytes();
  ASSERT_NE(TCompoundFile::OpenBytes(good), nullptr);
  // Returns a changed copy and leaves the good image as it is, so the cases don't affect one
  // another. It overwrites in place: at plus the number of bytes must stay within the image.
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::string s = good;
    for (size_t i = 0; i < bytes.size(); ++i) s[at + i] = static_cast<char>(bytes[i]);
    return s;
  };
  // Multi-byte fields are little-endian, so {0x00, 0x20} at 56 makes the mini stream cutoff 0x2000
  // instead of 4096, and {0x00, 0x10} makes a count of 4096 sectors, far more than this small file
  // has. The last case sets version 4, repeats the byte order mark and sets sector shift 12: the
  // fields agree with each other, but 512 bytes are less than one 4096-byte sector.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"signature", patched(0, {0xD1})},
      {"byte order", patched(28, {0xFF, 0xFE})},
      {"version 4 with 512-byte sectors", patched(26, {4})},
      {"version 3 with 4096-byte sectors", patched(30, {12})},
      {"version 5", patched(26, {5})},
      {"mini sector shift", patched(32, {7})},
      {"cut-off", patched(56, {0x00, 0x20})},
      {"FAT count past the file", patched(44, {0x00, 0x10})},
      {"DIFAT count past the file", patched(72, {0x00, 0x10})},
      {"mini FAT count past the file", patched(64, {0x00, 0x10})},
      {"empty", std::string()},
      {"header only, version 4", patched(26, {4, 0, 0xFE, 0xFF, 12}).substr(0, 512)},
  };
  for (const auto& c : cases) {
    TStorageError error = TStorageError::None;
    EXPECT_EQ(TCompoundFile::OpenBytes(c.bytes, &error), nullptr) << c.name;
    EXPECT_EQ(error, TStorageError::NotCompoundFile) << c.name;
  }
  // A FAT sector past the end is corruption.
  TStorageError error = TStorageError::None;
  // Offset 76 holds the number of the first FAT sector. With 0x40 as its low byte it names sector
  // 64, which would start at 65 * 512 = 33280. The header fields themselves are valid here, hence
  // the different error.
  EXPECT_EQ(TCompoundFile::OpenBytes(patched(76, {0x40}), &error), nullptr);
  EXPECT_EQ(error, TStorageError::Corrupt);
}

// ---- Our own files ----

TEST(CompoundFile, StreamsRoundTripAcrossTheMiniStreamBoundary) {
  // The sizes sit on both sides of the limits: 64 bytes is one full mini sector, and 4096 is the
  // first size stored in ordinary sectors. 100000 bytes take 196 sectors, more than the 128
  // entries of one FAT sector.
  const size_t sizes[] = {0, 1, 63, 64, 4095, 4096, 4097, 100000};
  TCompoundWriter writer;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    TWritableStream* s = writer.CreateStream("S" + std::to_string(sizes[i]));
    ASSERT_NE(s, nullptr);
    // The seed is the index, so streams differ in content as well as in length, and reading from
    // another stream's sectors would show.
    const std::string bytes = CfbPattern(static_cast<int>(i), sizes[i]);
    ASSERT_EQ(s->Write(bytes.data(), bytes.size()), TStorageError::None);
  }
  const std::string bytes = writer.CommitToBytes();
  auto file = TCompoundFile::OpenBytes(bytes);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Version(), 3);
  // The extra entry is the root. Nine entries need at least three directory sectors of four slots
  // each, so the unused slots must not be counted.
  EXPECT_EQ(file->Entries().size(), std::size(sizes) + 1);
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const std::string name = "S" + std::to_string(sizes[i]);
    SCOPED_TRACE(name);
    const std::string want = CfbPattern(static_cast<int>(i), sizes[i]);
    auto stream = file->OpenStream(name);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Size(), sizes[i]);
    std::string all;
    EXPECT_EQ(stream->ReadAll(all), TStorageError::None);
    EXPECT_EQ(all, want);
    // A slice across sector boundaries, the last byte, and one byte too many.
    if (sizes[i] >= 3) {
      // For 4096 bytes this reads 1366 bytes from offset 1365, up to byte 2730, which touches
      // sectors 2 to 5 of the stream counted from 0.
      std::string slice(sizes[i] / 3 + 1, '\0');
      EXPECT_EQ(stream->Read(sizes[i] / 3, slice.data(), slice.size()), TStorageError::None);
      EXPECT_EQ(slice, want.substr(sizes[i] / 3, slice.size()));
    }
    char c = 0;
    if (sizes[i] > 0) {
      EXPECT_EQ(stream->Read(sizes[i] - 1, &c, 1), TStorageError::None);
      EXPECT_EQ(c, want.back());
    }
    // A read must fit completely: one byte at offset Size() is refused, and so is the first byte
    // of the empty stream. A read of zero bytes succeeds even there.
    EXPECT_EQ(stream->Read(sizes[i], &c, 1), TStorageError::OutOfRange);
    EXPECT_EQ(stream->Read(0, &c, 0), TStorageError::None);
  }
}

TEST(CompoundFile, RandomAccessWritesAndStreamsNeverMade) {
  TCompoundWriter writer;
  TWritableStream* word = writer.CreateStream("WordDocument");
  TWritableStream* table = writer.CreateStream("1Table");
  ASSERT_TRUE(word && table);
  // The text first at 1536, then the FIB at 0, last; a write inside what is there overwrites.
  const std::string text = CfbPattern(1, 3000);
  const std::string fib = CfbWordStream(0xA5EC, 193, 2, 1536);
  // Seeking past the end of an empty stream is allowed. The 1536 bytes skipped here are later
  // filled exactly by the FIB.
  word->Seek(1536);
  ASSERT_EQ(word->Write(text.data(), text.size()), TStorageError::None);
  EXPECT_EQ(word->Position(), 1536u + 3000u);
  ASSERT_EQ(word->WriteAt(0, fib.data(), fib.size()), TStorageError::None);
  ASSERT_EQ(word->WriteAt(2000, "XY", 2), TStorageError::None);
  // A write past the end leaves zeros in the gap.
  ASSERT_EQ(table->WriteAt(10, "t", 1), TStorageError::None);
  // Asking for an existing name in another case returns the same stream and does not empty it: the
  // contents written above are still expected below.
  EXPECT_EQ(writer.CreateStream("worddocument"), word);  // the same name
  EXPECT_EQ(writer.CreateStream(""), nullptr);
  EXPECT_EQ(writer.CreateStream("a/b"), nullptr);
  // A directory entry's name field holds 32 UTF-16 units including the terminator, so 31
  // characters is the longest name and 32 are refused.
  EXPECT_EQ(writer.CreateStream(std::string(32, 'n')), nullptr);
  EXPECT_NE(writer.CreateStream(std::string(31, 'n')), nullptr);
  // The refused write must leave the stream as it was; the comparison after the commit would show
  // any growth.
  EXPECT_EQ(word->WriteAt(0xFFFFFFFFull, "x", 1), TStorageError::TooLarge);

  auto file = TCompoundFile::OpenBytes(writer.CommitToBytes());
  ASSERT_NE(file, nullptr);
  std::string want = fib + text;
  // Offset 2000 in the stream is 464 bytes into the text, after the 1536 bytes of FIB.
  want.replace(2000, 2, "XY");
  EXPECT_EQ(ReadNamed(*file, "WordDocument"), want);
  EXPECT_EQ(ReadNamed(*file, "1Table"), std::string(10, '\0') + "t");
  TStorageError error = TStorageError::None;
  EXPECT_EQ(file->OpenStream("Data", &error), nullptr);
  EXPECT_EQ(error, TStorageError::NotFound);
  // The root, WordDocument, 1Table and the stream with the 31-character name. Refused and repeated
  // names add no entry.
  EXPECT_EQ(file->Entries().size(), 4u);
}

TEST(CompoundFile, NamesCompareByLengthThenUpperCase) {
  const struct {
    std::u16string a, b;
    int order;
  } cases[] = {
      {u"a", u"B", -1},       {u"B", u"a", 1},      {u"Z", u"aa", -1},  // shorter first
      {u"abc", u"ABC", 0},    {u"\u00E9", u"\u00C9", 0},                // non-ASCII letters too
      {u"_", u"a", 1},        // "_" (0x5F) sorts after "A" (0x41)
      {u"\u0131", u"I", 0},   // dotless i upper-cases to I
  };
  for (const auto& c : cases) {
    const int order = CompareCompoundNames(c.a, c.b);
    // Both sides are reduced to -1, 0 or 1, so the test depends on the sign of the result and not
    // on its size.
    EXPECT_EQ((order > 0) - (order < 0), c.order) << Utf8(c.a) << " " << Utf8(c.b);
  }
  // Many streams: each is found through the tree, by any case of its name.
  TCompoundWriter writer;
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) {
    // For i = 30 this gives "eee30": three letters, then the number. The number makes the names
    // distinct, while lengths from 2 to 9 mix both parts of the ordering rule.
    std::string name = std::string(1 + i % 7, static_cast<char>('a' + i % 26)) + std::to_string(i);
    names.push_back(name);
    writer.CreateStream(name)->WriteAt(0, name.data(), name.size());
  }
  auto file = TCompoundFile::OpenBytes(writer.CommitToBytes());
  ASSERT_NE(file, nullptr);
  // The name is copied because the loop changes it to upper case; the stream's contents are still
  // the original spelling.
  for (std::string name : names) {
    const std::string want = name;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReadNamed(*file, name), want);
  }
  // A tree left unsorted by its writer: "A" on the right of "BB". The search misses it, the
  // walked list finds it.
  TCompoundWriter two;
  two.CreateStream("A")->WriteAt(0, "a", 1);
  two.CreateStream("BB")->WriteAt(0, "b", 1);
  std::string bytes = two.CommitToBytes();
  const size_t bb = 1024 + 2 * 128;  // the directory is sector 1; "BB" is entry 2, the top
  // These two checks guard the patch below. If the writer orders its sectors or entries
  // differently, the test stops here instead of overwriting unrelated bytes.
  ASSERT_EQ(bytes[bb], 'B');
  ASSERT_EQ(bytes[bb + 68], 1);  // its left sibling is entry 1, "A"
  // Sets the left sibling at offset 68 to 0xFFFFFFFF, meaning none, and the right sibling at
  // offset 72 to entry 1. A search for "A" goes left from "BB", since shorter names come first,
  // and finds nothing there.
  for (int i = 0; i < 4; ++i) {
    bytes[bb + 68 + static_cast<size_t>(i)] = '\xFF';
    bytes[bb + 72 + static_cast<size_t>(i)] = i == 0 ? '\x01' : '\0';
  }
  file = TCompoundFile::OpenBytes(bytes);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadNamed(*file, "a"), "a");
  EXPECT_EQ(ReadNamed(*file, "bb"), "b");
}

TEST(CompoundFile, LargeFilesListTheirFatThroughDifatSectors) {
  // 8 MB takes more than 109 FAT sectors of 128 entries each.
  const std::string big = CfbPattern(3, 8u << 20);
  TCompoundWriter writer;
  writer.CreateStream("Big")->WriteAt(0, big.data(), big.size());
  writer.CreateStream("Small")->WriteAt(0, "small", 5);
  const std::string bytes = writer.CommitToBytes();
  // 8 MB is 16384 sectors of 512 bytes, which takes at least 128 FAT sectors. The header lists 109
  // of them, so the rest need a DIFAT sector. The low two bytes of the FAT count are enough for a
  // number this small.
  const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_GT(h[44] | h[45] << 8, 109);  // FAT sectors
  EXPECT_GE(h[72], 1);                  // DIFAT sectors
  auto file = TCompoundFile::OpenBytes(bytes);
  ASSERT_NE(file, nullptr);
  // Comparing inside EXPECT_TRUE keeps a failure from printing two 8 MB strings.
  EXPECT_TRUE(ReadNamed(*file, "Big") == big);
  EXPECT_EQ(ReadNamed(*file, "Small"), "small");
}

TEST(CompoundFile, CommitReportsASinkThatFails) {
  TCompoundWriter writer;
  const std::string big = CfbPattern(1, 200000);
  writer.CreateStream("WordDocument")->WriteAt(0, big.data(), big.size());
  writer.CreateStream("1Table")->WriteAt(0, "t", 1);
  // The complete size is measured first, so that the failure points below can be placed in
  // relation to it.
  const size_t full = writer.CommitToBytes().size();
  // The points cover a sink that refuses the first block, one near the start, one halfway, and one
  // that misses a single byte. Since each is below the full size, some block must exceed it
  // however Commit divides its output.
  for (size_t failAt : {size_t{0}, size_t{512}, full / 2, full - 1}) {
    SCOPED_TRACE(failAt);
    size_t taken = 0;
    EXPECT_FALSE(writer.Commit([&](const uint8_t*, size_t n) {
      if (taken + n > failAt) return false;
      taken += n;
      return true;
    }));
    size_t thrownAfter = 0;
    // An exception from the sink must not leave Commit; it counts as a failure, just like a false
    // result.
    EXPECT_FALSE(writer.Commit([&](const uint8_t*, size_t n) -> bool {
      if (thrownAfter + n > failAt) throw std::runtime_error("disk full");
      thrownAfter += n;
      return true;
    }));
  }
  size_t total = 0;
  // After eight failed commits the same writer still delivers the whole image, so a failed commit
  // uses up nothing and can be tried again with another sink.
  EXPECT_TRUE(writer.Commit([&](const uint8_t*, size_t n) {
    total += n;
    return true;
  }));
  EXPECT_EQ(total, full);
  EXPECT_EQ(full % 512, 0u);
}

TEST(CompoundFile, ReadsThroughADescriptorWithoutMovingIt) {
  test::TTestDir dir;
  const std::string path = dir.Path("file.cfb");
  TCompoundWriter writer;
  const std::string data = CfbPattern(4, 9000);
  writer.CreateStream("A")->WriteAt(0, data.data(), data.size());
  writer.CreateStream("B")->WriteAt(0, "bee", 3);
  test::WriteFile(path, writer.CommitToBytes());
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // 123 is an arbitrary position away from 0. If opening started at the current position, the
  // header would not be found; if reading moved the position, the check below would fail.
  ASSERT_EQ(::lseek(fd, 123, SEEK_SET), 123);
  {
    auto file = TCompoundFile::OpenDescriptor(fd);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadNamed(*file, "A"), data);
    EXPECT_EQ(ReadNamed(*file, "B"), "bee");
  }
  // The file object is gone by now. That this call still works also shows that the descriptor was
  // left open: closing it remains the caller's job.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 123);
  ::close(fd);
  TStorageError error = TStorageError::None;
  EXPECT_EQ(TCompoundFile::OpenDescriptor(-1, &error), nullptr);
  EXPECT_EQ(error, TStorageError::ReadFailed);
}

TEST(CompoundFile, StreamsKeepTheirFileAlive) {
  TCompoundWriter writer;
  writer.CreateStream("A")->WriteAt(0, "alive", 5);
  // The pointer to the file and the committed bytes are temporaries that end with this statement.
  // The stream must therefore hold on to whatever it needs for later reads.
  auto stream = TCompoundFile::OpenBytes(writer.CommitToBytes())->OpenStream("A");
  ASSERT_NE(stream, nullptr);
  std::string bytes;
  EXPECT_EQ(stream->ReadAll(bytes), TStorageError::None);
  EXPECT_EQ(bytes, "alive");
}

// ---- Summary property sets ----

TEST(SummaryProperties, RoundTripWithCodePage65001) {
  // The values are UTF-8, as code page 65001 says. The last two entries have ids a caller may not
  // use for strings, and the writer must drop them without failing.
  const std::vector<TPropertyString> strings = {
      {2, "Title"},
      {3, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},  // Cyrillic
      {4, "\xE4\xBD\x9C\xE8\x80\x85"},                          // CJK
      {5, "k"},
      {6, "abc"},  // lengths 1 to 4 with the terminator: every padding
      {8, ""},
      {18, "Quorvane"},
      {1, "left out: the code page"},
      {0x80000001u, "left out: reserved"},
  };
  TCompoundWriter writer;
  writer.CreateStream("WordDocument")->WriteAt(0, "w", 1);
  ASSERT_EQ(WriteSummaryInformation(writer, strings), TStorageError::None);
  auto file = TCompoundFile::OpenBytes(writer.CommitToBytes());
  ASSERT_NE(file, nullptr);
  TSummaryInformation summary;
  ASSERT_EQ(ReadSummaryInformation(*file, summary), TStorageError::None);
  EXPECT_TRUE(summary.HasCodePage);
  EXPECT_EQ(summary.CodePage, 65001);
  // Nine strings went in and seven come back, in the order given. The two dropped ones are at the
  // end, so the same index fits both lists.
  ASSERT_EQ(summary.Strings.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(summary.Strings[i].Id, strings[i].Id);
    EXPECT_EQ(summary.Strings[i].Value, strings[i].Value);
  }
  const std::string bytes = BuildSummaryInformation(strings);
  EXPECT_EQ(bytes.size() % 4, 0u);
  // The code page's two bytes as stored.
  const size_t at = 48 + (static_cast<uint8_t>(bytes[48 + 12]) | static_cast<uint8_t>(bytes[48 + 13]) << 8);
  // The set starts at 48, and the first pair's offset, 12 bytes in, counts from that start. Four
  // bytes of type come before the value. 65001 is 0xFDE9, stored low byte first as E9 FD.
  EXPECT_EQ(static_cast<uint8_t>(bytes[at + 4]), 0xE9);
  EXPECT_EQ(static_cast<uint8_t>(bytes[at + 5]), 0xFD);
}

TEST(SummaryProperties, DamagedSetsFailAsAWhole) {
  const std::string good = BuildSummaryInformation({{2, "Title"}, {4, "Author"}});
  TSummaryInformation summary;
  ASSERT_EQ(ParseSummaryInformation(good, summary), TStorageError::None);
  ASSERT_EQ(summary.Strings.size(), 2u);
  // Overwrites four bytes of a copy with a little-endian 32-bit value. The length stays the same,
  // so lengths and offsets that were not patched remain correct.
  auto put = [&](size_t at, uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
  };
  // The set starts at 48: its size, count, then (id, offset) pairs: code page, Title, Author.
  const uint32_t titleOffset = static_cast<uint8_t>(good[48 + 20]);
  // The title's offset is read from its low byte, which is enough while it is below 256. A count
  // of 1000 would need 8 + 8000 bytes of set. The "very end" case asks for one byte more than
  // remains after the title's type and length fields. A changed format id means a different kind
  // of set, so the result is NotFound and not Corrupt.
  const struct {
    const char* name;
    std::string bytes;
    TStorageError error;
  } cases[] = {
      {"short stream", good.substr(0, 40), TStorageError::Corrupt},
      {"byte order", put(0, 0xFEFF), TStorageError::Corrupt},
      {"no sets", put(24, 0), TStorageError::Corrupt},
      {"three sets", put(24, 3), TStorageError::Corrupt},
      {"other format", put(28, 0x12345678), TStorageError::NotFound},
      {"set past the end", put(44, static_cast<uint32_t>(good.size())), TStorageError::Corrupt},
      {"set size past the end", put(48, 0x10000), TStorageError::Corrupt},
      {"property count too large", put(52, 1000), TStorageError::Corrupt},
      {"property offset past the set", put(48 + 12, 0xFFFFFFFF), TStorageError::Corrupt},
      {"property offset inside the set header", put(48 + 12, 4), TStorageError::Corrupt},
      {"string length past the set", put(48 + titleOffset + 4, 0x7FFFFFFF), TStorageError::Corrupt},
      {"string length to the very end", put(48 + titleOffset + 4, static_cast<uint32_t>(good.size() - 48 - titleOffset - 8 + 1)),
       TStorageError::Corrupt},
  };
  for (const auto& c : cases) {
    // The stale entry makes the check meaningful: it passes only if a failing parse clears what
    // the caller passed in. Where the title is damaged, the code page before it is intact, yet
    // HasCodePage must still be false.
    summary.Strings = {{9, "stale"}};
    EXPECT_EQ(ParseSummaryInformation(c.bytes, summary), c.error) << c.name;
    EXPECT_TRUE(summary.Strings.empty()) << c.name;
    EXPECT_FALSE(summary.HasCodePage) << c.name;
  }
  // A code page of another type is no code page; a string type under the code page's id is
  // no string.
  std::string other = put(48 + 8 + 8 * 3 + 0, 3);  // the code page's type becomes VT_I4
  // The three pairs end at 48 + 8 + 24 = 80, where the code page's type is stored. A wrong type
  // there costs just that property: parsing succeeds, and Title and Author are kept.
  ASSERT_EQ(ParseSummaryInformation(other, summary), TStorageError::None);
  EXPECT_FALSE(summary.HasCodePage);
  EXPECT_EQ(summary.Strings.size(), 2u);
  // No summary stream at all.
  TCompoundWriter writer;
  writer.CreateStream("WordDocument")->WriteAt(0, "w", 1);
  auto file = TCompoundFile::OpenBytes(writer.CommitToBytes());
  // A missing summary stream gives NotFound, which lets a caller tell a document without
  // properties from a damaged one.
  EXPECT_EQ(ReadSummaryInformation(*file, summary), TStorageError::NotFound);
}

}  // namespace
}  // namespace qv
