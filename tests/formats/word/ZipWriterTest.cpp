/*
 * Checks the archives that ZipFolder and TZipFile write, mostly byte by byte. RawEntries decodes
 * the central and local headers on its own, without the reader, so an error shared by writer and
 * reader cannot hide; one test also reads an archive back through TUnpackedZip. The fixture gives
 * each test a fresh folder with two input files, and FolderEntries shows whether anything besides
 * the expected files was left there. The mimetype, the progress switch and the edit shell are set
 * outside the archive object, so a test that changes one puts it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <dirent.h>

#include <ctime>
#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/editing/EditServices.h"
#include "formats/word/Zip.h"
#include "formats/word/ZipBuilder.h"

namespace qv {
namespace {

// Little-endian. The casts matter where char is signed: a byte such as 0x82 would otherwise turn
// negative and set all the higher bits. Both at and at + 1 must lie inside the string.
uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
// The low half comes first: the bytes 50 4B 03 04 give 0x4B50 | 0x0403 << 16 = 0x04034B50.
uint32_t U32(const std::string& b, size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}

// One central record and the local header it points at, as written.
struct TRawEntry {
  std::string Name;
  uint32_t Flags, Method, Time, Date, Crc, Packed, Size, Attributes;
  uint32_t LocalFlags, LocalMethod, LocalCrc, LocalPacked, LocalSize;
};

// Follows the archive the way a reader does: end record, central directory, then each local
// header. Expects an archive of at least 22 bytes with no comment, so that the end record is
// exactly the last 22.
std::vector<TRawEntry> RawEntries(const std::string& zip) {
  std::vector<TRawEntry> out;
  const size_t end = zip.size() - 22;
  EXPECT_EQ(U32(zip, end), 0x06054B50u);
  EXPECT_EQ(U16(zip, end + 8), U16(zip, end + 10));
  size_t at = U32(zip, end + 16);
  // Offset plus size of the central directory must land on the end record, with no gap or overlap
  // between them.
  EXPECT_EQ(at + U32(zip, end + 12), end);
  for (uint32_t i = 0; i < U16(zip, end + 10); ++i) {
    EXPECT_EQ(U32(zip, at), 0x02014B50u);
    EXPECT_EQ(U16(zip, at + 4), 20u);
    EXPECT_EQ(U16(zip, at + 6), 20u);
    TRawEntry e;
    e.Flags = U16(zip, at + 8);
    e.Method = U16(zip, at + 10);
    e.Time = U16(zip, at + 12);
    e.Date = U16(zip, at + 14);
    e.Crc = U32(zip, at + 16);
    e.Packed = U32(zip, at + 20);
    e.Size = U32(zip, at + 24);
    e.Attributes = U32(zip, at + 38);
    const uint32_t n = U16(zip, at + 28);
    e.Name = zip.substr(at + 46, n);
    const size_t local = U32(zip, at + 42);
    EXPECT_EQ(U32(zip, local), 0x04034B50u);
    // The local header repeats the name after its 30 fixed bytes, and both copies must agree.
    EXPECT_EQ(zip.substr(local + 30, U16(zip, local + 26)), e.Name);
    e.LocalFlags = U16(zip, local + 6);
    e.LocalMethod = U16(zip, local + 8);
    e.LocalCrc = U32(zip, local + 14);
    e.LocalPacked = U32(zip, local + 18);
    e.LocalSize = U32(zip, local + 22);
    out.push_back(e);
    // Steps over the 46 fixed bytes and the name only. If a record had an extra field or a
    // comment, the next signature check would fail.
    at += 46 + n;
  }
  return out;
}

// Sorted, because readdir promises no order. A folder that cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The seed is fixed, so calling it again with the same length gives the content of in/a.txt for
// comparison. Roughly one byte in seven is arbitrary and the rest are lowercase letters, which
// leaves data that shrinks but not to almost nothing. The first x >> 16 is 54236, a multiple of 7,
// so the first byte is the low byte of x >> 8, 0x16.
std::string Pseudorandom(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>((x >> 16) % 7 == 0 ? x >> 8 : 'a' + (x >> 16) % 26);
  }
  return s;
}

class ZipWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir(dir.Path("in").c_str(), 0700);
    mkdir(dir.Path("in/sub").c_str(), 0700);
    test::WriteFile(dir.Path("in/sub/b.txt"), "bee");
    test::WriteFile(dir.Path("in/a.txt"), Pseudorandom(200000));  // several 16 KB pieces
  }
  test::TTestDir dir;
};

TEST_F(ZipWriter, ZipFolderWritesSortedDeflatedEntriesThatReadBackEqual) {
  ASSERT_TRUE(ZipFolder(dir.Path("in"), dir.Path("out.zip")));
  const std::string zip = test::ReadFile(dir.Path("out.zip"));
  const std::vector<TRawEntry> raw = RawEntries(zip);
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_EQ(raw[0].Name, "a.txt");
  EXPECT_EQ(raw[1].Name, "sub/b.txt");
  for (const TRawEntry& e : raw) {
    EXPECT_EQ(e.Method, 8u);
    EXPECT_EQ(e.Flags, 2u);
    EXPECT_EQ(e.Attributes, 0x20u);
    // Bit 3 of the flags is clear, so sizes and checksum have to stand in the local header itself
    // and not after the data. The writer knows them only once the data is packed, and these checks
    // show that the header holds the final values.
    EXPECT_EQ(e.LocalFlags, e.Flags);
    EXPECT_EQ(e.LocalMethod, e.Method);
    EXPECT_EQ(e.LocalCrc, e.Crc);
    EXPECT_EQ(e.LocalPacked, e.Packed);
    EXPECT_EQ(e.LocalSize, e.Size);
  }
  EXPECT_EQ(raw[0].Size, 200000u);
  EXPECT_LT(raw[0].Packed, raw[0].Size);
  // The checksum covers the uncompressed bytes and starts from 0.
  EXPECT_EQ(raw[0].Crc, ZipCrc32(0, Pseudorandom(200000).data(), 200000));

  TUnpackedZip back = TUnpackedZip::FromBytes(zip);
  ASSERT_EQ(back.Count(), 2);
  std::string out;
  ASSERT_EQ(back.ExtractToMemory(back.IndexOf("a.txt"), out), TZipError::None);
  EXPECT_EQ(out, Pseudorandom(200000));
  ASSERT_EQ(back.ExtractToMemory(back.IndexOf("sub/b.txt"), out), TZipError::None);
  EXPECT_EQ(out, "bee");
  // Nothing but the input folder and the archive may remain, so a temporary file left behind would
  // fail here.
  EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"in", "out.zip"}));
}

TEST_F(ZipWriter, MimetypeComesFirstAndStored) {
  SetZipMimetype("application/epub+zip");
  const bool ok = ZipFolder(dir.Path("in"), dir.Path("book.zip"));
  // Reset before the assertion: a failing ASSERT_TRUE leaves the test at once, and the mimetype
  // would then carry over into later tests.
  SetZipMimetype("");
  ASSERT_TRUE(ok);
  const std::string zip = test::ReadFile(dir.Path("book.zip"));
  const std::vector<TRawEntry> raw = RawEntries(zip);
  ASSERT_EQ(raw.size(), 3u);
  EXPECT_EQ(raw[0].Name, "mimetype");
  EXPECT_EQ(raw[0].Method, 0u);
  EXPECT_EQ(raw[0].Flags, 0u);
  EXPECT_EQ(raw[0].Packed, 20u);
  EXPECT_EQ(raw[0].Size, 20u);
  // 30 bytes of header, 8 of name, then the 20 bytes of content. Finding them back to back also
  // shows that there is no extra field between them.
  EXPECT_EQ(zip.substr(30, 8 + 20), "mimetypeapplication/epub+zip");  // first, at offset 0
  EXPECT_EQ(raw[1].Method, 8u);
}

TEST_F(ZipWriter, AddFileNamesDuplicatesAttributesAndTimes) {
  test::WriteFile(dir.Path("ro.txt"), "read only");
  chmod(dir.Path("ro.txt").c_str(), 0444);
  struct tm t {};
  t.tm_year = 2021 - 1900;
  t.tm_mon = 6;
  t.tm_mday = 15;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 31;
  // Lets mktime work out whether daylight saving applies on that date, so the hour stays 13 in the
  // local time zone.
  t.tm_isdst = -1;
  struct timeval times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
  utimes(dir.Path("in/sub/b.txt").c_str(), times);
  struct timeval old[2] = {{100000, 0}, {100000, 0}};  // 1970: before DOS dates begin
  utimes(dir.Path("ro.txt").c_str(), old);

  TZipFile zip;
  ASSERT_TRUE(zip.Open(dir.Path("t.zip")));
  const std::string b = dir.Path("in/sub/b.txt");
  EXPECT_TRUE(zip.AddFile(b, "doc.xml"));
  // A name already used gets a number, starting at 2, before its extension, or at the end when it
  // has none.
  EXPECT_TRUE(zip.AddFile(b, "doc.xml"));
  EXPECT_TRUE(zip.AddFile(b, "doc.xml"));
  EXPECT_TRUE(zip.AddFile(b, "dir/noext"));
  EXPECT_TRUE(zip.AddFile(b, "dir/noext"));
  EXPECT_TRUE(zip.AddFile(dir.Path("ro.txt"), "caf\xE9.txt"));  // system code page 1252
  EXPECT_TRUE(zip.Finish());
  EXPECT_FALSE(zip.Failed());
  const std::vector<TRawEntry> raw = RawEntries(test::ReadFile(dir.Path("t.zip")));
  std::vector<std::string> names;
  for (const TRawEntry& e : raw) names.push_back(e.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"doc.xml", "doc (2).xml", "doc (3).xml", "dir/noext",
                                             "dir/noext (2)", "caf\x82.txt"}));  // OEM 437
  // DOS time counts seconds in steps of two, so 31 is stored as 15.
  EXPECT_EQ(raw[0].Time, (13u << 11) | (45u << 5) | 15u);
  // DOS years count from 1980, so 2021 is 41, and months from 1, so tm_mon 6 is 7.
  EXPECT_EQ(raw[0].Date, (41u << 9) | (7u << 5) | 15u);
  // The 0x20 of an ordinary file plus 0x01 for read-only, which comes from the mode 0444.
  EXPECT_EQ(raw[5].Attributes, 0x21u);
  // A time before 1980 is raised to the earliest DOS date, 1 January 1980 at midnight: year 0,
  // month 1, day 1.
  EXPECT_EQ(raw[5].Date, (1u << 5) | 1u);
  EXPECT_EQ(raw[5].Time, 0u);
}

// A failed entry leaves no archive behind, and an older archive of that name as it was.
TEST_F(ZipWriter, FailedEntryLeavesTheOlderArchiveUntouched) {
  test::WriteFile(dir.Path("old.zip"), "older archive");
  {
    test::TMessageRecorder messages;
    messages.Answer(mrOk);
    // Declared inside the block so that it is destroyed before the older archive is read back,
    // which covers what the destructor does as well.
    TZipFile zip;
    ASSERT_TRUE(zip.Open(dir.Path("old.zip")));
    EXPECT_TRUE(zip.AddFile(dir.Path("in/a.txt"), "a.txt"));
    EXPECT_FALSE(zip.AddFile(dir.Path("missing.txt"), "m.txt"));
    EXPECT_TRUE(zip.Failed());
    // Finish returning true does not mean that the archive is in place. Failed() has to be asked
    // too.
    EXPECT_TRUE(zip.Finish());  // the directory was written; the entry had failed
    ASSERT_EQ(messages.Calls.size(), 1u);
    EXPECT_EQ(messages.Calls[0].Text, "Cannot open file \"" + dir.Path("missing.txt") + "\".");
    EXPECT_EQ(messages.Calls[0].Kind, mkError);
  }
  EXPECT_EQ(test::ReadFile(dir.Path("old.zip")), "older archive");

  // ZipFolder over a folder with an entry that cannot be read (a named pipe).
  ASSERT_EQ(mkfifo(dir.Path("in/sub/pipe").c_str(), 0600), 0);
  {
    test::TMessageRecorder messages;
    messages.AnswerAlways(mrOk);
    EXPECT_FALSE(ZipFolder(dir.Path("in"), dir.Path("old.zip")));
    EXPECT_FALSE(ZipFolder(dir.Path("in"), dir.Path("new.zip")));
    // One message for each failed call.
    EXPECT_EQ(messages.Calls.size(), 2u);
  }
  EXPECT_EQ(test::ReadFile(dir.Path("old.zip")), "older archive");
  // Neither new.zip nor a temporary file may exist after the failures.
  EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"in", "old.zip"}));

  // An archive that cannot be created.
  EXPECT_FALSE(ZipFolder(dir.Path("in"), dir.Path("no/such/folder.zip")));
  // Without a successful Open, both calls report failure.
  TZipFile unopened;
  EXPECT_FALSE(unopened.AddFile(dir.Path("in/a.txt"), "a.txt"));
  EXPECT_FALSE(unopened.Finish());
}

TEST_F(ZipWriter, ReplacesAnOlderArchiveKeepingItsPermissions) {
  test::WriteFile(dir.Path("old.zip"), "older archive");
  // Set with chmod, which the umask does not trim, and unlike the usual 0644, so a new file with
  // default permissions would be noticed.
  chmod(dir.Path("old.zip").c_str(), 0640);
  ASSERT_TRUE(ZipFolder(dir.Path("in"), dir.Path("old.zip")));
  EXPECT_EQ(TUnpackedZip::FromFile(dir.Path("old.zip")).Count(), 2);
  struct stat st {};
  stat(dir.Path("old.zip").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Records the progress calls. It installs itself as the edit shell when constructed and restores
// the previous one when destroyed, so it must outlive the zip work it watches, and several of them
// must be destroyed in reverse order.
class TProgressShell : public IEditShell {
 public:
  TProgressShell() : previous_(SetEditShell(this)) {}
  ~TProgressShell() override { SetEditShell(previous_); }
  bool HoldsDocument(const TDoc&) const override { return false; }
  void MarkInterfaceForRefresh() override {}
  bool ShowingProgress() const override { return false; }
  void BeginProgress(const std::string& text, int32_t maximum) override {
    Log.push_back("begin " + text + " " + std::to_string(maximum));
  }
  void StepProgress() override {}
  void EndProgress(bool complete) override { Log.push_back(complete ? "end" : "end incomplete"); }
  void SetProgress(int32_t position) override { Positions.push_back(position); }
  // A fixed text keeps the expected log independent of the temporary folder's path.
  std::string FitPathToWidth(const std::string&) override { return "fitted"; }
  void ActivateAtIdle(TDoc*) override {}
  void InvalidateRulers(TDoc&) override {}
  void ClearStatusMessage() override {}
  std::vector<std::string> Log;
  std::vector<int32_t> Positions;

 private:
  IEditShell* previous_;
};

TEST_F(ZipWriter, ShowsProgressPerEntryWhileSwitchedOn) {
  TProgressShell shell;
  TZipFile zip;
  ASSERT_TRUE(zip.Open(dir.Path("p.zip")));
  EXPECT_TRUE(zip.AddFile(dir.Path("in/a.txt"), "a.txt"));
  // With the switch off, b.txt must leave no trace in the log. It is turned on again right after,
  // as it would otherwise stay off for later tests.
  SetZipProgressOn(false);
  EXPECT_TRUE(zip.AddFile(dir.Path("in/sub/b.txt"), "b.txt"));
  SetZipProgressOn(true);
  EXPECT_TRUE(zip.Finish());
  EXPECT_EQ(shell.Log,
            (std::vector<std::string>{"begin Zipping file \"fitted\" ... 200000", "end"}));
  ASSERT_FALSE(shell.Positions.empty());
  // Progress is reported in bytes after each 16384-byte piece. 200000 is 12 pieces and 3392 bytes,
  // so the last report must be the exact size and not a multiple of the piece.
  EXPECT_EQ(shell.Positions.front(), 16384);
  EXPECT_EQ(shell.Positions.back(), 200000);
}

}  // namespace
}  // namespace qv
