/*
 * Pins down how the stream classes treat position, size, short transfers and file sharing. Plain
 * Read and Write report a shortfall through the count they return, while ReadExact, WriteExact,
 * CopyFrom and the file constructor throw EAbort. Statements within a case build on one another,
 * since a transfer or seek moves the position from which the next one starts.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "TestSupport/TempDir.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

namespace qv {
namespace {

// A memory stream that counts its writes.
class TCountingStream : public TMemoryStream {
 public:
  // CopyFrom hands each block to the virtual Write, so the count shows how many blocks a copy
  // took.
  int32_t Write(const void* buffer, int32_t count) override {
    ++writes;
    return TMemoryStream::Write(buffer, count);
  }
  int writes = 0;
};

// The i / 251 term keeps blocks from looking alike. With i * 7 alone the bytes repeat every 256,
// so offsets 0 and 61440 would both hold 0; with the term they hold 0 and 244, and a misplaced
// block shows.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

TEST(MemoryStream, GrowsInStepsOf8192) {
  struct Case {
    int32_t bytes;
    int32_t capacity;
  };
  // Capacity is the size rounded up to a multiple of 8192: 8193 takes two steps, 20000 takes three
  // (24576).
  for (const Case& c : {Case{1, 8192}, Case{8192, 8192}, Case{8193, 16384}, Case{20000, 24576}}) {
    TMemoryStream s;
    std::vector<uint8_t> data(static_cast<size_t>(c.bytes), 0xAB);
    EXPECT_EQ(s.Write(data.data(), c.bytes), c.bytes);
    EXPECT_EQ(s.Size(), c.bytes);
    EXPECT_EQ(s.Capacity(), c.capacity) << c.bytes;
  }
  TMemoryStream s;
  s.SetSize(100);
  s.Clear();
  EXPECT_EQ(s.Capacity(), 0);
  EXPECT_EQ(s.Memory(), nullptr);
}

TEST(MemoryStream, WritePastTheEndFillsTheGapWithZeros) {
  TMemoryStream s;
  std::vector<uint8_t> ff(100, 0xFF);
  s.Write(ff.data(), 100);
  // A seek may go past the end: 100 + 100 = 200. The one-byte write there makes the size 201, and
  // bytes 100 to 199 must be zeros.
  EXPECT_EQ(s.Seek(100, soFromCurrent), 200);
  const uint8_t one = 1;
  EXPECT_EQ(s.Write(&one, 1), 1);
  EXPECT_EQ(s.Size(), 201);
  for (int i = 100; i < 200; ++i) ASSERT_EQ(s.Memory()[i], 0) << i;

  // Bytes cut off by SetSize never come back through a later gap.
  s.SetSize(50);
  // Bytes 50 to 79 held 0xFF before the cut, so stale memory would show in the loop below.
  s.Seek(80, soFromBeginning);
  s.Write(&one, 1);
  EXPECT_EQ(s.Size(), 81);
  for (int i = 50; i < 80; ++i) ASSERT_EQ(s.Memory()[i], 0) << i;

  TMemoryStream fresh;
  fresh.Seek(100, soFromEnd);
  fresh.Write(&one, 1);
  EXPECT_EQ(fresh.Size(), 101);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(fresh.Memory()[i], 0) << i;
}

TEST(MemoryStream, SizePositionAndReadBounds) {
  TMemoryStream s;
  auto data = Pattern(100);
  s.Write(data.data(), 100);
  s.Seek(80, soFromBeginning);
  s.SetSize(50);
  // The position was 80, beyond the new end, so SetSize pulls it back to 50.
  EXPECT_EQ(s.Position(), 50);

  uint8_t buf[64];
  s.Seek(40, soFromBeginning);
  EXPECT_EQ(s.Read(buf, 64), 10);
  EXPECT_EQ(buf[0], data[40]);
  EXPECT_EQ(s.Read(buf, 1), 0);  // at the end
  // 50 - 60 = -10: the negative position is kept, and transfers from it move nothing.
  EXPECT_EQ(s.Seek(-60, soFromEnd), -10);
  EXPECT_EQ(s.Read(buf, 1), 0);  // before the start
  EXPECT_EQ(s.Write(buf, 1), 0);
  EXPECT_EQ(s.Seek(5, 7), -10);  // unknown origin leaves the position
  s.Seek(0, soFromBeginning);
  EXPECT_EQ(s.Read(buf, -1), 0);
  EXPECT_EQ(s.TotalSize(), 50);
  EXPECT_EQ(s.CurrentPosition(), 0);
}

TEST(Stream, CopyFromWholeSourceRunsInBlocks) {
  TMemoryStream source;
  auto data = Pattern(200000);
  source.Write(data.data(), 200000);
  source.Seek(12345, soFromBeginning);  // the whole source is copied wherever it stands
  TCountingStream dest;
  // A count of 0 asks for the whole source. Blocks of 61440 bytes fit both write counts in this
  // case: 200000 needs three full ones and 15680 bytes more, 61441 needs one and a single byte
  // more.
  EXPECT_EQ(dest.CopyFrom(source, 0), 200000);
  EXPECT_EQ(dest.writes, 4);
  ASSERT_EQ(dest.Size(), 200000);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), dest.Memory()));

  source.Seek(1000, soFromBeginning);
  TCountingStream part;
  EXPECT_EQ(part.CopyFrom(source, 61441), 61441);
  EXPECT_EQ(part.writes, 2);
  EXPECT_EQ(part.Memory()[0], data[1000]);

  source.Seek(199990, soFromBeginning);
  TMemoryStream tooMuch;
  // Only 10 bytes are left of the 100 asked for, which throws instead of returning a smaller
  // count.
  EXPECT_THROW(tooMuch.CopyFrom(source, 100), EAbort);
}

TEST(Stream, ExactTransfersAbortWhenShort) {
  TMemoryStream s;
  uint8_t buf[8] = {};
  s.Write(buf, 4);
  s.Seek(0, soFromBeginning);
  // Only four of the eight bytes exist. A count of 0 passes, even on the resource stream below
  // that takes no writes.
  EXPECT_THROW(s.ReadExact(buf, 8), EAbort);
  EXPECT_NO_THROW(s.ReadExact(buf, 0));
  const uint8_t bytes[] = {1, 2, 3};
  TResourceStream res(bytes, 3);
  EXPECT_THROW(res.WriteExact(buf, 1), EAbort);
  EXPECT_NO_THROW(res.WriteExact(buf, 0));
}

TEST(ResourceStream, ReadsItsBytesAndIgnoresWrites) {
  const uint8_t bytes[] = {10, 20, 30};
  TResourceStream res(bytes, 3);
  uint8_t buf[4] = {};
  EXPECT_EQ(res.Write(buf, 2), 0);
  EXPECT_EQ(res.Read(buf, 4), 3);
  EXPECT_EQ(buf[2], 30);
  EXPECT_EQ(bytes[0], 10);
  TResourceStream missing(nullptr, 0);
  EXPECT_EQ(missing.Size(), 0);
  EXPECT_EQ(missing.Read(buf, 1), 0);
}

TEST(FileStream, CreateWriteReadSeekAndSize) {
  test::TTestDir dir;
  const std::string path = dir.Path("f.bin");
  test::WriteFile(path, "old contents that are long");
  {
    TFileStream f(path, fmCreate);  // empties the existing file
    EXPECT_EQ(f.TotalSize(), 0);
    EXPECT_EQ(f.Write("hello world", 11), 11);
    EXPECT_EQ(f.Seek(0, soFromCurrent), 11);
    EXPECT_EQ(f.Seek(-5, soFromEnd), 6);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    f.SetSize(5);
    // The read left the position at 11, so cutting the file to 5 bytes moves it to the new end.
    EXPECT_EQ(f.CurrentPosition(), 5);
    EXPECT_EQ(f.TotalSize(), 5);
  }
  EXPECT_EQ(test::ReadFile(path), "hello");
  // The block above has closed f by now; a stream still open with fmCreate would make this opening
  // fail.
  TFileStream reader(path, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(reader.Write("x", 1), 0);  // opened for reading only
  TFileStream writer(path, fmOpenWrite | fmShareDenyNone);
  char c;
  EXPECT_EQ(writer.Read(&c, 1), 0);  // opened for writing only
}

TEST(FileStream, FailedOpenIsTheSilentAbort) {
  test::TTestDir dir;
  EXPECT_THROW(TFileStream(dir.Path("missing.txt"), fmOpenRead | fmShareDenyNone), EAbort);
  EXPECT_THROW(TFileStream(dir.Path("no/such/folder.txt"), fmCreate), EAbort);
  EXPECT_THROW(TFileStream(dir.Path(), fmOpenRead), EAbort);
}

TEST(FileStream, ModesMapOntoSharing) {
  test::TTestDir dir;
  const std::string path = dir.Path("doc.rtf");
  test::WriteFile(path, "{\\rtf1}");
  // The held stream's sharing decides whether the second may open. With fmShareDenyWrite a reader
  // gets in but a second writer does not; fmShareDenyRead does the reverse; fmShareExclusive,
  // fmShareCompat and fmCreate refuse even a reader.
  struct Case {
    uint16_t held, second;
    bool opens;
  };
  const Case cases[] = {
      {fmOpenReadWrite | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenReadWrite | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyWrite, false},
      {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyWrite, true},
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareCompat, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
      {fmCreate, fmOpenRead | fmShareDenyNone, false},
  };
  for (const Case& c : cases) {
    // Both streams close before the next row, second at the end of the try block and held at the
    // end of the pass. One left open would change the later results.
    TFileStream held(path, c.held);
    bool opened = true;
    try {
      TFileStream second(path, c.second);
    } catch (const EAbort&) {
      opened = false;
    }
    EXPECT_EQ(opened, c.opens) << std::hex << c.held << " then " << c.second;
  }
}

}  // namespace
}  // namespace qv
