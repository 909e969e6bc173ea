#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Memory.h"
#include "foundation/Streams.h"

namespace qv {
namespace {

std::vector<uint8_t> Bytes(const TMemory& m) {
  return std::vector<uint8_t>(m.Data(), m.Data() + m.Count());
}

void Fill(TMemory& m, int32_t n) {
  m.SetCount(n);
  for (int32_t i = 0; i < n; ++i) m.Data()[i] = static_cast<uint8_t>(i * 7 + 1);
}

TEST(Memory, CountChangesFollowTheCapacityRule) {
  struct Step {
    int32_t count;
    int32_t capacity;
  };
  // One buffer through the whole table: growth by powers of two from 128, shrinking keeps
  // the block, 0 frees it and the next growth allocates afresh.
  const Step steps[] = {{1, 128},  {129, 256}, {256, 256}, {257, 512}, {300, 512},  {10, 512},
                        {10, 512}, {0, 0},     {0, 0},     {5, 128},   {1000, 1024}};
  TMemory m;
  EXPECT_EQ(m.Capacity(), 0);
  EXPECT_EQ(m.Data(), nullptr);
  for (const Step& s : steps) {
    m.SetCount(s.count);
    EXPECT_EQ(m.Count(), s.count);
    EXPECT_EQ(m.Capacity(), s.capacity) << "count " << s.count;
    EXPECT_EQ(m.Data() == nullptr, s.capacity == 0) << "count " << s.count;
  }
}

TEST(Memory, GrowthKeepsTheBytesAndShrinkingKeepsTheBlock) {
  TMemory m;
  Fill(m, 100);
  const std::vector<uint8_t> before = Bytes(m);
  m.SetCount(5000);
  EXPECT_EQ(std::vector<uint8_t>(m.Data(), m.Data() + 100), before);
  const uint8_t* block = m.Data();
  m.SetCount(100);
  EXPECT_EQ(m.Data(), block);
  EXPECT_EQ(Bytes(m), before);
}

TEST(Memory, AdoptTakesTheBlockAndGrowsFromItsSize) {
  TMemory m;
  Fill(m, 50);  // the old block is freed by Adopt
  auto* block = static_cast<uint8_t*>(std::malloc(100));
  for (int i = 0; i < 100; ++i) block[i] = static_cast<uint8_t>(i);
  m.Adopt(block, 100);
  EXPECT_EQ(m.Data(), block);
  EXPECT_EQ(m.Count(), 100);
  EXPECT_EQ(m.Capacity(), 100);
  m.AppendByte(0xEE);
  EXPECT_EQ(m.Count(), 101);
  EXPECT_EQ(m.Capacity(), 128);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(m.Data()[i], i);
  EXPECT_EQ(m.Data()[100], 0xEE);

  // An empty adopted block is freed at once rather than lost.
  m.Adopt(std::malloc(16), 0);
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.Capacity(), 0);
  EXPECT_EQ(m.Data(), nullptr);
}

TEST(Memory, AppendsWriteLittleEndianAtTheOldEnd) {
  TMemory m;
  m.AppendByte(0x01);
  m.AppendWord(0x0302);
  m.AppendDWord(0x07060504);
  const uint8_t tail[] = {0x08, 0x09};
  m.AppendBuffer(tail, 2);
  m.AppendBuffer(tail, 0);
  TMemory other;
  other.AppendByte(0x0A);
  m.AppendMemory(other);
  EXPECT_EQ(Bytes(m), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(Memory, SourcesInsideTheOwnBlockSurviveGrowth) {
  // 128 bytes fill the block exactly, so each operation below must reallocate while it
  // reads from the block it is replacing.
  TMemory m;
  Fill(m, 128);
  const std::vector<uint8_t> original = Bytes(m);
  m.AppendMemory(m);
  ASSERT_EQ(m.Count(), 256);
  EXPECT_EQ(std::vector<uint8_t>(m.Data() + 128, m.Data() + 256), original);

  TMemory n;
  Fill(n, 128);
  n.InsertBytes(n.Data() + 100, 10, 28);  // the source lies behind the gap, in the old block
  std::vector<uint8_t> expected = original;
  expected.insert(expected.begin() + 10, original.begin() + 100, original.end());
  EXPECT_EQ(Bytes(n), expected);

  n.SetContent(n.Data() + 3, 40);
  EXPECT_EQ(Bytes(n), std::vector<uint8_t>(expected.begin() + 3, expected.begin() + 43));
}

TEST(Memory, InsertAndDeleteBytes) {
  struct Case {
    const char* name;
    int32_t offset;
    std::string expected;
  };
  const Case inserts[] = {
      {"prepend", 0, "XYabcdef"}, {"middle", 3, "abcXYdef"}, {"append", 6, "abcdefXY"}};
  for (const Case& c : inserts) {
    TMemory m;
    m.SetContent("abcdef", 6);
    m.InsertBytes("XY", c.offset, 2);
    EXPECT_EQ(std::string(m.Data(), m.Data() + m.Count()), c.expected) << c.name;
  }

  // Inserting into a full block moves the tail across a reallocation.
  TMemory full;
  Fill(full, 128);
  std::vector<uint8_t> expected = Bytes(full);
  const uint8_t gap[3] = {0xA0, 0xA1, 0xA2};
  full.InsertBytes(gap, 1, 3);
  expected.insert(expected.begin() + 1, gap, gap + 3);
  EXPECT_EQ(Bytes(full), expected);
  EXPECT_EQ(full.Capacity(), 256);

  TMemory d;
  d.SetContent("abcdef", 6);
  d.DeleteBytes(1, 2);
  EXPECT_EQ(std::string(d.Data(), d.Data() + d.Count()), "adef");
  const uint8_t* block = d.Data();
  d.DeleteBytes(2, 2);  // the last bytes: only the count changes
  EXPECT_EQ(std::string(d.Data(), d.Data() + d.Count()), "ad");
  EXPECT_EQ(d.Data(), block);
  d.DeleteBytes(0, 2);
  EXPECT_EQ(d.Capacity(), 0);
}

TEST(Memory, AssignSetContentAndCopyOut) {
  TMemory a;
  a.SetContent("hello", 5);
  TMemory b;
  b.Assign(a);
  a.Data()[0] = 'j';
  EXPECT_EQ(std::string(b.Data(), b.Data() + b.Count()), "hello");
  b.Assign(b);
  EXPECT_EQ(b.Count(), 5);
  char out[3] = {};
  b.CopyOut(out, 2, 3);
  EXPECT_EQ(std::string(out, 3), "llo");
  b.Assign(TMemory());
  EXPECT_EQ(b.Count(), 0);
  EXPECT_EQ(b.Capacity(), 0);
}

TEST(Memory, ImpossibleCountsRaiseOutOfMemoryAndKeepTheContent) {
  TMemory m;
  m.SetContent("abc", 3);
  EXPECT_THROW(m.SetCount(-1), EOutOfMemory);
  EXPECT_THROW(m.SetCount(TMemory::kMaxCount + 1), EOutOfMemory);
  EXPECT_THROW(m.AppendBuffer("x", -1), EOutOfMemory);
  EXPECT_THROW(m.InsertBytes("x", 0, -5), EOutOfMemory);
  EXPECT_EQ(std::string(m.Data(), m.Data() + m.Count()), "abc");
}

class MemoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* env = std::getenv("QV_TEST_TMP");
    dir_ = std::filesystem::path(env ? env : ::testing::TempDir()) / "MemoryTest";
    std::filesystem::create_directories(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(MemoryFile, SaveAndLoadRoundTrip) {
  TMemory m;
  for (int i = 0; i < 1000; ++i) m.AppendByte(static_cast<uint8_t>(i % 3 == 0 ? 0 : i));
  const std::string name = Path("roundtrip.bin");
  m.SaveToFile(name);
  TMemory loaded;
  loaded.SetContent("stale content", 13);
  loaded.LoadFromFile(name);
  EXPECT_EQ(Bytes(loaded), Bytes(m));

  // Saving a shorter content truncates the file.
  TMemory shorter;
  shorter.SetContent("xyz", 3);
  shorter.SaveToFile(name);
  loaded.LoadFromFile(name);
  EXPECT_EQ(std::string(loaded.Data(), loaded.Data() + loaded.Count()), "xyz");
}

TEST_F(MemoryFile, EmptyFileGivesAnEmptyBuffer) {
  const std::string name = Path("empty.bin");
  std::ofstream(name).close();
  TMemory m;
  m.SetContent("abc", 3);
  m.LoadFromFile(name);
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.Capacity(), 0);
}

TEST_F(MemoryFile, UnusableFilesAbortSilently) {
  const std::string fifo = Path("pipe");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TMemory m;
  EXPECT_THROW(m.LoadFromFile(Path("missing.bin")), EAbort);
  EXPECT_THROW(m.LoadFromFile(dir_.string()), EAbort);  // a folder
  EXPECT_THROW(m.LoadFromFile(fifo), EAbort);           // refused, not waited on
  m.SetContent("abc", 3);
  EXPECT_THROW(m.SaveToFile(Path("no-such-folder/out.bin")), EAbort);
  EXPECT_THROW(m.SaveToFile(fifo), EAbort);  // no reader: must not block
  ::unlink(fifo.c_str());
}

TEST_F(MemoryFile, LoadLetsOthersReadButNotWrite) {
  const std::string name = Path("shared.bin");
  TMemory m;
  m.SetContent("abc", 3);
  m.SaveToFile(name);
  {
    TFileStream reader(name, fmOpenRead | fmShareDenyNone);
    TMemory loaded;
    loaded.LoadFromFile(name);
    EXPECT_EQ(loaded.Count(), 3);
  }
  TFileStream writer(name, fmOpenReadWrite | fmShareDenyNone);
  TMemory loaded;
  EXPECT_THROW(loaded.LoadFromFile(name), EAbort);
}

}  // namespace
}  // namespace qv
