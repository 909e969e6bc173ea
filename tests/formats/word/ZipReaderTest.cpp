/*
 * Checks how the zip reader lists and extracts archives, damaged and hostile ones included. A test
 * describes an archive as a TZipSpec, turns it into bytes with BuildZip and opens them as a
 * TUnpackedZip, from memory or through a file on disk. The listing comes back sorted by name, and
 * the position in it is the index that extraction takes, so several entry names are picked for
 * where they sort. The count of extracted bytes belongs to the TUnpackedZip and grows from one
 * extraction to the next, so a check on it depends on what ran earlier on the same object.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "formats/word/Zip.h"
#include "formats/word/ZipBuilder.h"

namespace qv {
namespace {

using test::BuildZip;
using test::TZipEntrySpec;
using test::TZipSpec;

// Collects the names in index order, so comparing the result checks the sorting as well as the
// content. A zip that lists nothing gives an empty vector.
std::vector<std::string> Names(const TUnpackedZip& zip) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < zip.Count(); ++i) names.push_back(zip.Name(i));
  return names;
}

// Leaves sizes, offset, flags and method at their defaults, which makes an honest entry. Tests
// then overwrite single fields to make it lie.
TZipEntrySpec Entry(const std::string& name, const std::string& data, bool deflate = true) {
  TZipEntrySpec e;
  e.Name = name;
  e.Data = data;
  e.Deflate = deflate;
  return e;
}

TEST(ZipReader, ListsFilesSortedAndExtractsThemToMemory) {
  TZipSpec shape;
  shape.Entries = {Entry("sub/b.txt", "stored bytes", false),
                  Entry("a.txt", std::string(100000, 'a') + "tail"),
                  Entry("empty.txt", ""),
                  Entry("dir/", ""),
                  Entry("win\\path.txt", "backslashes")};
  // Five entries go in and three are listed: the empty file and the folder record are dropped, the
  // backslash becomes a slash, and the prefix is put before each name.
  TUnpackedZip zip = TUnpackedZip::FromBytes(BuildZip(shape), "pre/");
  EXPECT_EQ(Names(zip),
            (std::vector<std::string>{"pre/a.txt", "pre/sub/b.txt", "pre/win/path.txt"}));
  EXPECT_TRUE(zip.File(0).Deflated);
  EXPECT_FALSE(zip.File(1).Deflated);
  EXPECT_EQ(zip.IndexOf("pre/sub/b.txt"), 1);
  EXPECT_EQ(zip.IndexOf("pre/SUB/b.txt"), -1);  // names compare exactly
  EXPECT_EQ(zip.IndexOf("pre/empty.txt"), -1);

  std::string out;
  ASSERT_EQ(zip.ExtractToMemory(0, out), TZipError::None);
  EXPECT_EQ(out, std::string(100000, 'a') + "tail");
  ASSERT_EQ(zip.ExtractToMemory(1, out), TZipError::None);
  EXPECT_EQ(out, "stored bytes");
  // With three entries listed, 3 is the first index past the end, and -1 is what IndexOf gives for
  // an unknown name, so its result can be passed on unchecked.
  EXPECT_EQ(zip.ExtractToMemory(3, out), TZipError::NotListed);
  EXPECT_EQ(zip.ExtractToMemory(-1, out), TZipError::NotListed);
  // 100000 + 4 bytes from a.txt and 12 from "stored bytes". The two refused calls add nothing.
  EXPECT_EQ(zip.ExtractedTotal(), 100004u + 12u);
}

// Archives whose records lie, reach outside the block or would escape their folder: the
// reader lists only what fits and is safe, and never reads outside the block (the sanitizer
// pass runs these too).
TEST(ZipReader, HostileArchivesAreListedOnlyAsFarAsTheyFit) {
  const TZipEntrySpec good = Entry("good.txt", "fine");
  // Puts the entry under test between two good ones, so the listing tells two outcomes apart:
  // good.txt present means that only the bad entry was skipped, good.txt absent means that the
  // listing stopped at it.
  auto with = [&](TZipEntrySpec e) {
    TZipSpec shape;
    shape.Entries = {Entry("first.txt", "1"), e, good};
    return BuildZip(shape);
  };
  // Each case starts from the same sound entry and changes it in place, so a case differs from a
  // good archive only in what its lambda sets.
  auto entry = [](auto change) {
    TZipEntrySpec e = Entry("bad.txt", "payload");
    change(e);
    return e;
  };
  TZipSpec commented;
  commented.Entries = {good};
  commented.Comment = "a comment";
  TZipSpec fakeEnd = commented;  // a comment that holds an end record of its own
  {
    TZipSpec inner;
    inner.Entries = {Entry("x.txt", "x")};
    const std::string innerZip = BuildZip(inner);
    // An end record without a comment is 22 bytes, and BuildZip writes it last here, so this takes
    // exactly the inner end record. A search backwards from the end of the outer archive meets
    // this one before the real one.
    fakeEnd.Comment = innerZip.substr(innerZip.size() - 22);
  }
  TZipSpec centralPastEnd;
  centralPastEnd.Entries = {good};
  centralPastEnd.CentralOffset = 0x7FFFFFF0;
  TZipSpec countTooHigh;
  countTooHigh.Entries = {good};
  // Only one record exists, so the reader has to stop where the records stop and not trust the
  // count.
  countTooHigh.CountField = 65535;
  TZipSpec trailer;  // bytes after the end record that no comment length covers
  trailer.Entries = {good};
  trailer.Trailer = "junk";

  // Ends with 22 bytes of end record and the 9 bytes of "a comment", which is where the 22 + 9
  // below comes from.
  const std::string plain = BuildZip(commented);
  struct TCase {
    const char* Label;
    std::string Archive;
    std::vector<std::string> Listed;
  };
  // Entries with an unusable name or a size that is too large are skipped and the listing goes on.
  // An encrypted entry, an unknown method, or a local header or data that is not where the record
  // says ends the listing, so good.txt is missing there. The zero byte case passes the length 7
  // because a plain literal would end at the zero.
  const std::vector<TCase> cases = {
      {"empty", "", {}},
      {"no local header first", "PK\5\6" + plain, {}},
      {"end record only", plain.substr(plain.size() - 22 - 9), {}},
      {"cut inside the central directory", plain.substr(0, plain.size() - 30), {}},
      {"commented end record", plain, {"good.txt"}},
      {"fake end record in the comment", BuildZip(fakeEnd), {"good.txt"}},
      {"trailing bytes", BuildZip(trailer), {"good.txt"}},
      {"central directory past the end", BuildZip(centralPastEnd), {}},
      {"count above the records", BuildZip(countTooHigh), {"good.txt"}},
      {"parent folder", with(entry([](auto& e) { e.Name = "../evil.txt"; })),
       {"first.txt", "good.txt"}},
      {"inner parent folder", with(entry([](auto& e) { e.Name = "a/../../evil.txt"; })),
       {"first.txt", "good.txt"}},
      {"backslash parent", with(entry([](auto& e) { e.Name = "a\\..\\..\\evil.txt"; })),
       {"first.txt", "good.txt"}},
      {"absolute", with(entry([](auto& e) { e.Name = "/etc/evil"; })), {"first.txt", "good.txt"}},
      {"drive letter", with(entry([](auto& e) { e.Name = "C:evil.txt"; })),
       {"first.txt", "good.txt"}},
      {"zero byte", with(entry([](auto& e) { e.Name = std::string("ok\0.txt", 7); })),
       {"first.txt", "good.txt"}},
      {"dots inside a name are fine", with(entry([](auto& e) { e.Name = "a..b/..c"; })),
       {"a..b/..c", "first.txt", "good.txt"}},
      {"4 GiB entry", with(entry([](auto& e) { e.Size = 0xFFFFFFFF; })),
       {"first.txt", "good.txt"}},
      {"entry above the size limit", with(entry([](auto& e) { e.Size = kZipMaxEntrySize + 1; })),
       {"first.txt", "good.txt"}},
      {"encrypted entry", with(entry([](auto& e) { e.Flags = 1; })), {"first.txt"}},
      {"unknown method", with(entry([](auto& e) { e.Method = 12; })), {"first.txt"}},
      {"local header past the end", with(entry([](auto& e) { e.LocalOffset = 0x40000000; })),
       {"first.txt"}},
      {"local header not at a header", with(entry([](auto& e) { e.LocalOffset = 2; })),
       {"first.txt"}},
      {"data past the end", with(entry([](auto& e) { e.Packed = 0x7FFFFFFF; })), {"first.txt"}},
      {"extra field past the end", with(entry([](auto& e) { e.Extra = std::string(4, 'x'); })),
       {"bad.txt", "first.txt", "good.txt"}},
  };
  for (const TCase& c : cases) {
    TUnpackedZip zip = TUnpackedZip::FromBytes(c.Archive);
    EXPECT_EQ(Names(zip), c.Listed) << c.Label;
    std::string out;
    for (int32_t i = 0; i < zip.Count(); ++i) zip.ExtractToMemory(i, out);  // must not fault
  }

  // A local extra length that reaches past the block ends the listing.
  std::string archive = with(entry([](auto&) {}));
  // The first match is the name in the local header, since local headers precede the central
  // directory. The fixed part of that header is 30 bytes, so this is where the header starts.
  const size_t local = archive.find("bad.txt") - 30;
  // Bytes 28 and 29 hold the extra field's length. Setting both to 0xFF makes it 65535, far more
  // than this small archive holds.
  archive[local + 28] = '\xFF';
  archive[local + 29] = '\xFF';
  EXPECT_EQ(Names(TUnpackedZip::FromBytes(archive)), std::vector<std::string>{"first.txt"});
}

// Data that does not match its declared size fails that extraction and nothing else.
TEST(ZipReader, ExtractionFailsOnDataThatDoesNotMatchItsSize) {
  const std::string zeros(8 << 20, '\0');  // inflates a thousand times over
  // Unlike the lambda of the test above, this one takes name and data too, as the damage depends
  // on both.
  auto entry = [&](const char* name, const std::string& data, auto change) {
    TZipEntrySpec e = Entry(name, data);
    change(e);
    return e;
  };
  // Sorted, the names are bomb, cut, garbage, short, stored sizes differ, zok. The sound entry is
  // called "zok" so that it comes last, at index 5, after the five that fail.
  TZipSpec shape;
  shape.Entries = {
      entry("bomb", zeros, [](auto& e) { e.Size = 1 << 20; }),         // runs long
      entry("short", "abcdefgh", [](auto& e) { e.Size = 100; }),      // ends early
      entry("garbage", "x", [](auto& e) { e.Raw = "\xFF\xFF\xFF\xFF"; e.Packed = 4; }),
      entry("cut", std::string(5000, 'q') + "tail",
            [](auto& e) {
              // Keeps 10 bytes of a valid stream. Size stays at the real 5004, so the input runs
              // out before the declared size is reached.
              e.Raw = test::RawDeflate(e.Data).substr(0, 10);
              e.Packed = 10;
            }),
      entry("stored sizes differ", "stored", [](auto& e) {
        // A stored entry has to have equal sizes. Here 6 bytes are packed and 3 are declared.
        e.Deflate = false;
        e.Size = 3;
      }),
      entry("zok", "fine", [](auto&) {}),
  };
  TUnpackedZip zip = TUnpackedZip::FromBytes(BuildZip(shape));
  ASSERT_EQ(zip.Count(), 6);
  std::string out;
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(zip.ExtractToMemory(i, out), TZipError::Damaged) << zip.Name(i);
    // A failed extraction must not leave partial data, nor the previous entry's, in the caller's
    // string.
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(zip.ExtractToMemory(5, out), TZipError::None);
  EXPECT_EQ(out, "fine");
  // What the failed ones inflated counts too: the bomb's 1 MiB, the short one's 8 bytes.
  EXPECT_GE(zip.ExtractedTotal(), (1u << 20) + 8 + 4);
  // The upper bound allows for the cut entry, which may yield anything up to its full 5004 bytes
  // before its input ends.
  EXPECT_LE(zip.ExtractedTotal(), (1u << 20) + 8 + 5004 + 4);
}

TEST(ZipReader, ExtractedTotalIsLimited) {
  // Three central records pointing at the same well-compressed entry.
  TZipEntrySpec e = Entry("big", std::string(1 << 20, 'z'));
  TZipSpec shape;
  shape.Entries = {e, e, e};
  shape.Entries[1].Name = shape.Entries[2].Name = "big";
  TUnpackedZip zip = TUnpackedZip::FromBytes(BuildZip(shape));
  ASSERT_EQ(zip.Count(), 3);
  // Room for two entries of 1 MiB and 10 bytes more. The third would bring the total to 3 MiB and
  // is refused. Equal names do not merge: all three entries stay listed.
  zip.SetExtractLimit((2 << 20) + 10);
  std::string out;
  EXPECT_EQ(zip.ExtractToMemory(0, out), TZipError::None);
  EXPECT_EQ(zip.ExtractToMemory(1, out), TZipError::None);
  EXPECT_EQ(zip.ExtractToMemory(2, out), TZipError::ExtractLimit);
  EXPECT_NE(std::string(ZipErrorText(TZipError::ExtractLimit)), "");
}

TEST(ZipReader, BytesOfDamagedEntriesCountTowardTheLimit) {
  // Entries that inflate 1 MiB each and then prove one byte short: the limit stops them.
  TZipEntrySpec e = Entry("short", std::string(1 << 20, '\0'));
  // Declares 1048577 bytes where the data inflates to 1048576, so the shortfall shows only after
  // the whole entry has been inflated.
  e.Size = (1 << 20) + 1;
  TZipSpec shape;
  shape.Entries.assign(40, e);
  TUnpackedZip zip = TUnpackedZip::FromBytes(BuildZip(shape));
  ASSERT_EQ(zip.Count(), 40);
  zip.SetExtractLimit(uint64_t{4} << 20);
  std::string out;
  int damaged = 0, limited = 0;
  for (int32_t i = 0; i < zip.Count(); ++i) {
    const TZipError error = zip.ExtractToMemory(i, out);
    damaged += error == TZipError::Damaged;
    limited += error == TZipError::ExtractLimit;
  }
  // Three entries use up 3 MiB. The fourth declares 1 MiB + 1, which would pass the 4 MiB limit by
  // one byte, so it and the 36 after it are refused. If failed entries were not counted, all 40
  // would come out as damaged.
  EXPECT_EQ(damaged, 3);
  EXPECT_EQ(limited, 37);
  EXPECT_LE(zip.ExtractedTotal(), uint64_t{4} << 20);
}

// A large entry read ahead on a thread gives what a read in place gives: the same bytes, the
// same failure, the same count toward the limit. A stream dropped part way ends its thread.
TEST(ZipReader, ReadAheadGivesWhatAReadInPlaceGives) {
  std::string text;
  // The product wraps at 32 bits and scatters the numbers, so the text does not shrink to almost
  // nothing the way a repeated string would. The loop ends at 1.5 MiB or just above.
  for (uint32_t i = 0; text.size() < (3u << 19); ++i) text += "<w:t>" + std::to_string(i * 2654435761u) + "</w:t>";
  const std::string packed = test::RawDeflate(text, 1);
  // Garbage in the middle of the data: the inflater stops there.
  const std::string broken = packed.substr(0, packed.size() / 2) + std::string(64, '\xFF') + packed.substr(packed.size() / 2);
  // All entries declare the checksum of the same text. Only the declared size and the bytes
  // written differ, and Packed matches those bytes, so the listing accepts each entry and the
  // fault appears while reading.
  auto entry = [&](const char* name, int64_t size, const std::string& raw) {
    TZipEntrySpec e = Entry(name, text);
    e.Size = size;
    e.Raw = raw;
    e.Packed = static_cast<int64_t>(raw.size());
    return e;
  };
  const int64_t whole = static_cast<int64_t>(text.size());
  TZipSpec shape;
  // The leading letters keep the sorted listing in the order written here, so index i means the
  // same entry in shape.Entries and in the opened zip.
  shape.Entries = {
      entry("a whole", -1, packed),
      entry("b runs long", whole - 1000, packed),
      entry("c ends early", whole + 1, packed),
      entry("d cut", -1, packed.substr(0, packed.size() / 3)),
      entry("e damaged", -1, broken),
      entry("f damaged at once", -1, std::string(64, '\xFF') + packed),  // no thread: the first piece fails
  };
  const std::string archive = BuildZip(shape);
  for (int32_t i = 0; i < static_cast<int32_t>(shape.Entries.size()); ++i) {
    struct TRead {
      std::string Bytes;
      TZipError Error = TZipError::None;
      uint64_t Counted = 0;
    };
    auto read = [&](bool ahead) {
      // A new zip for each read keeps ExtractedTotal down to this one stream. It is declared
      // before the stream, so it is destroyed after it.
      TUnpackedZip zip = TUnpackedZip::FromBytes(archive);
      TRead r;
      TZipEntryStream stream(zip, i);
      if (ahead) stream.ReadAhead();
      // ReadInto appends to the string, at most 70000 bytes a call, and returns 0 both at the end
      // and on failure. Only Error() tells the two apart.
      while (stream.ReadInto(r.Bytes, 70000) > 0) {
      }
      // Asking again after the end must give 0 again and not restart or wait.
      EXPECT_EQ(stream.ReadInto(r.Bytes, 70000), 0u);
      r.Error = stream.Error();
      r.Counted = zip.ExtractedTotal();
      return r;
    };
    const TRead inPlace = read(false);
    const TRead ahead = read(true);
    SCOPED_TRACE(shape.Entries[static_cast<size_t>(i)].Name);
    EXPECT_EQ(ahead.Error, inPlace.Error);
    EXPECT_EQ(ahead.Counted, inPlace.Counted);
    // Up to a failure the reads differ only in how far they got before it (their pieces).
    const size_t common = std::min(ahead.Bytes.size(), inPlace.Bytes.size());
    EXPECT_TRUE(ahead.Bytes.compare(0, common, inPlace.Bytes, 0, common) == 0);
    if (i == 0) {
      EXPECT_EQ(ahead.Error, TZipError::None);
      EXPECT_EQ(ahead.Bytes, text);
      EXPECT_EQ(inPlace.Bytes, text);
    } else {
      EXPECT_EQ(ahead.Error, TZipError::Damaged);
    }
  }
  // Dropped after one piece, with the thread some pieces ahead.
  TUnpackedZip zip = TUnpackedZip::FromBytes(archive);
  {
    // The inner block destroys the stream before the total is checked below.
    TZipEntryStream stream(zip, 0);
    stream.ReadAhead();
    std::string out;
    EXPECT_EQ(stream.ReadInto(out, 10), 10u);
    EXPECT_EQ(out, text.substr(0, 10));
  }
  // Only the bytes handed to the caller count, not what the thread had inflated in advance.
  EXPECT_EQ(zip.ExtractedTotal(), 10u);
}

TEST(ZipReader, ExtractFileWritesOnceToItsOwnNameAndNeverFollowsLinks) {
  test::TTestDir dir;
  TZipSpec shape;
  shape.Entries = {Entry("word/document.xml", "<doc/>"), Entry("link/x.txt", "x"),
                  Entry("leaf.txt", "leaf")};
  // The prefix becomes part of each listed name, and the listed name is also the path that
  // ExtractFile writes to.
  const std::string prefix = dir.Path("unpacked") + "/";
  TUnpackedZip zip = TUnpackedZip::FromBytes(BuildZip(shape), prefix);

  EXPECT_TRUE(zip.ExtractFile(prefix + "word/document.xml"));
  EXPECT_EQ(test::ReadFile(prefix + "word/document.xml"), "<doc/>");
  // Changing the file makes a second write visible: it would bring "<doc/>" back.
  test::WriteFile(prefix + "word/document.xml", "changed");
  EXPECT_TRUE(zip.ExtractFile(prefix + "word/document.xml"));  // already extracted
  EXPECT_EQ(test::ReadFile(prefix + "word/document.xml"), "changed");
  // A given target is written every time.
  EXPECT_TRUE(zip.ExtractFile(prefix + "word/document.xml", dir.Path("out/copy.xml")));
  EXPECT_EQ(test::ReadFile(dir.Path("out/copy.xml")), "<doc/>");
  EXPECT_FALSE(zip.ExtractFile(prefix + "missing.xml"));
  EXPECT_FALSE(zip.ExtractFile("word/document.xml"));  // without the prefix

  // Links planted in the folder are not followed, neither for folders nor for files.
  mkdir(dir.Path("outside").c_str(), 0700);
  // The links can be planted only now, because the first extraction created the folder they go
  // into. One stands in for a folder on the path, the other for the file itself.
  ASSERT_EQ(symlink(dir.Path("outside").c_str(), (prefix + "link").c_str()), 0);
  ASSERT_EQ(symlink(dir.Path("outside/leaf.txt").c_str(), (prefix + "leaf.txt").c_str()), 0);
  EXPECT_EQ(zip.ExtractFileWithError(prefix + "link/x.txt", ""), TZipError::CannotCreate);
  EXPECT_EQ(zip.ExtractFileWithError(prefix + "leaf.txt", ""), TZipError::CannotCreate);
  // leaf.txt is a dangling link, and a plain creating open would follow it and create the file
  // outside. Both targets must therefore still be missing.
  EXPECT_EQ(test::ReadFile(dir.Path("outside/x.txt")), "<missing>");
  EXPECT_EQ(test::ReadFile(dir.Path("outside/leaf.txt")), "<missing>");
}

TEST(ZipReader, ReadsAnOpenFileFromItsPositionAndNamedFiles) {
  test::TTestDir dir;
  TZipSpec shape;
  shape.Entries = {Entry("mimetype", "application/vnd.oasis.opendocument.text", false)};
  const std::string archive = BuildZip(shape);
  test::WriteFile(dir.Path("a.zip"), archive);

  const int fd = open(dir.Path("a.zip").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    // The zip reads from the descriptor's current position and leaves it at the end. The
    // descriptor stays open, and the test closes it.
    TUnpackedZip zip(fd, "");
    EXPECT_EQ(Names(zip), std::vector<std::string>{"mimetype"});
    EXPECT_EQ(zip.ArchiveSize(), archive.size());
  }
  {
    TUnpackedZip zip(fd, "");  // at the end now: nothing left to read
    EXPECT_EQ(zip.Count(), 0);
  }
  close(fd);
  EXPECT_EQ(TUnpackedZip::FromFile(dir.Path("a.zip")).Count(), 1);
  // A file that cannot be opened or read gives a zip with no entries, so the caller sees a Count
  // of 0.
  EXPECT_EQ(TUnpackedZip::FromFile(dir.Path("none.zip")).Count(), 0);
  EXPECT_EQ(TUnpackedZip::FromFile(dir.Path("")).Count(), 0);  // a folder
}

}  // namespace
}  // namespace qv
