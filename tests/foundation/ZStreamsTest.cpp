/*
 * Checks the zlib compression and decompression streams and the CRC-32 routine, using zlib itself
 * as the reference. The two helpers push data through the streams in awkward chunk sizes, and the
 * tests join them through a memory stream that has to be rewound before it is read. Compressed
 * output is complete only once the compressing stream has been finished or destroyed. A negative
 * read means damaged data, while zero means the end of the data or of the allowed input.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/ZStreams.h"

namespace qv {
namespace {

// Packs data in memory. The inner scope destroys the compressing stream before the output is
// copied; without it the tail would be missing. Empty input makes no Write call but still gives a
// valid zlib stream.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& data) {
  TMemoryStream out;
  {
    TZCompressionStream z(out);
    // Odd write sizes cross the 64 KB buffer boundaries.
    size_t pos = 0;
    while (pos < data.size()) {
      // 65536 is 6 * 9999 + 5542, so with enough data the seventh write straddles the first
      // boundary.
      const size_t n = std::min<size_t>(9999, data.size() - pos);
      EXPECT_EQ(z.Write(data.data() + pos, static_cast<int32_t>(n)), static_cast<int32_t>(n));
      pos += n;
    }
  }  // freeing finishes the zlib stream
  return std::vector<uint8_t>(out.Memory(), out.Memory() + out.Size());
}

// Inflates everything in chunks of 777 bytes; -1 marks a data error.
std::vector<uint8_t> Inflate(TStream& source, int32_t maxCompressed, bool* failed) {
  // The limit counts compressed bytes taken from the source, not inflated ones; -1 sets no limit.
  TZDecompressionStream z(source, maxCompressed);
  std::vector<uint8_t> result;
  uint8_t buf[777];
  *failed = false;
  // Bounds the loop, so a stream that fails to report its end makes the test fail instead of hang.
  for (int guard = 0; guard < 100000; ++guard) {
    const int32_t n = z.Read(buf, sizeof buf);
    if (n < 0) {
      *failed = true;
      EXPECT_EQ(z.Read(buf, sizeof buf), -1);  // the error stays
      break;
    }
    EXPECT_LE(n, static_cast<int32_t>(sizeof buf));
    if (n == 0) break;
    result.insert(result.end(), buf, buf + n);
  }
  return result;
}

TEST(ZStreams, RoundTrips) {
  // The fixed seed gives the same noise in each run.
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> inputs = {{}, {42}};
  std::vector<uint8_t> text;
  for (int i = 0; i < 20000; ++i)
    text.push_back(static_cast<uint8_t>("lorem ipsum dolor "[i % 18]));
  inputs.push_back(text);
  // Random bytes hardly shrink, so here the packed data also runs past 64 KB, unlike the repeated
  // text above.
  std::vector<uint8_t> noise(300000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  inputs.push_back(noise);

  for (const auto& input : inputs) {
    const std::vector<uint8_t> packed = Compress(input);
    // Plain zlib data: zlib itself reads it back.
    std::vector<uint8_t> check(input.size() + 1);
    // Goes in as the room available and comes back as the inflated length. The spare byte lets
    // output that is one byte too long show up in that length.
    uLongf checkLen = static_cast<uLongf>(check.size());
    ASSERT_EQ(uncompress(check.data(), &checkLen, packed.data(), static_cast<uLong>(packed.size())),
              Z_OK);
    EXPECT_EQ(checkLen, input.size());

    TMemoryStream source;
    source.Write(packed.data(), static_cast<int32_t>(packed.size()));
    source.Seek(0, soFromBeginning);
    // Starts as true so that the check below proves Inflate cleared it.
    bool failed = true;
    EXPECT_EQ(Inflate(source, -1, &failed), input) << input.size();
    EXPECT_FALSE(failed);
  }
}

TEST(ZStreams, InflateStopsAtItsLimitAndGivesBackUnusedBytes) {
  std::vector<uint8_t> input(50000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i % 13);
  const std::vector<uint8_t> packed = Compress(input);
  TMemoryStream source;
  source.Write(packed.data(), static_cast<int32_t>(packed.size()));
  source.Write("TAIL", 4);

  source.Seek(0, soFromBeginning);
  bool failed;
  // The limit takes in the four extra bytes, so the stream may read them along with the data. It
  // has to step the source back over them once it finds the end.
  EXPECT_EQ(Inflate(source, static_cast<int32_t>(packed.size()) + 4, &failed), input);
  EXPECT_EQ(source.Position(), static_cast<int32_t>(packed.size()));  // right after the data

  // A limit inside the data ends the output early, without an error.
  source.Seek(0, soFromBeginning);
  // The cut shows only as an early zero, so a caller that needs all the data has to compare
  // lengths.
  const std::vector<uint8_t> part =
      Inflate(source, static_cast<int32_t>(packed.size()) / 2, &failed);
  EXPECT_FALSE(failed);
  EXPECT_LT(part.size(), input.size());
  EXPECT_TRUE(std::equal(part.begin(), part.end(), input.begin()));
  EXPECT_LE(source.Position(), static_cast<int32_t>(packed.size()) / 2);
}

TEST(ZStreams, DamagedDataGivesMinusOneNeverACrash) {
  std::vector<uint8_t> input(40000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>((i * i) >> 3);
  const std::vector<uint8_t> packed = Compress(input);

  const std::vector<uint8_t> garbage = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x12};
  const std::vector<uint8_t> badHeader = {0x12, 0x34, 0x56};
  for (const auto& bad : {garbage, badHeader}) {
    TMemoryStream source;
    source.Write(bad.data(), static_cast<int32_t>(bad.size()));
    source.Seek(0, soFromBeginning);
    bool failed = false;
    Inflate(source, -1, &failed);
    EXPECT_TRUE(failed);
  }

  // Every flipped byte either fails cleanly or yields bounded output.
  int failures = 0;
  for (size_t at = 0; at < packed.size(); at += 7) {
    std::vector<uint8_t> damaged = packed;
    // The XOR changes four bits, so the byte always differs from the one it replaces.
    damaged[at] ^= 0x5A;
    TMemoryStream source;
    source.Write(damaged.data(), static_cast<int32_t>(damaged.size()));
    source.Seek(0, soFromBeginning);
    bool failed = false;
    const auto out = Inflate(source, -1, &failed);
    // zlib's checksum comes after the data, so wrong bytes can be handed out before the error is
    // noticed.
    EXPECT_LE(out.size(), input.size() + 65536);
    failures += failed;
  }
  // Without this the loop would pass even if no damage were ever reported.
  EXPECT_GT(failures, 0);
}

TEST(ZStreams, CompressionStreamIsWriteOnly) {
  TMemoryStream out;
  TZCompressionStream z(out);
  uint8_t b = 0;
  EXPECT_EQ(z.Read(&b, 1), 0);
  EXPECT_EQ(z.Write("abc", 3), 3);
  // The position counts the bytes taken in, not the compressed bytes passed on.
  EXPECT_EQ(z.CurrentPosition(), 3);
  EXPECT_EQ(z.Seek(0, soFromBeginning), -1);
  z.Finish();
  EXPECT_GT(out.Size(), 0);
  EXPECT_EQ(z.Write("abc", 3), 0);  // finished
}

TEST(ZStreams, FinishingIntoAFullDestinationAborts) {
  const uint8_t room[4] = {};
  TResourceStream full(room, 4);  // writes nothing
  TZCompressionStream z(full);
  // Three bytes fit in the buffers, so this write does not throw; the full destination is noticed
  // only when Finish passes the output on.
  z.Write("abc", 3);
  EXPECT_THROW(z.Finish(), EAbort);
}

TEST(Crc32, MatchesTheStandardAndZlib) {
  const char* check = "123456789";
  EXPECT_EQ(UpdateCrc32(0, check, 9), 0xCBF43926u);
  // No data leaves the checksum as it was, and the null pointer is not read.
  EXPECT_EQ(UpdateCrc32(0, nullptr, 0), 0u);
  EXPECT_EQ(Crc32Table()[1], 0x77073096u);
  std::vector<uint8_t> data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 5);
  const uint32_t whole = UpdateCrc32(0, data.data(), data.size());
  EXPECT_EQ(whole, static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
  // A result can be fed back in to continue: 4000 bytes and then 6000 give the same value as all
  // 10000 at once.
  EXPECT_EQ(UpdateCrc32(UpdateCrc32(0, data.data(), 4000), data.data() + 4000, 6000), whole);
  EXPECT_EQ(&Crc32Table(), &Crc32Table());
}

}  // namespace
}  // namespace qv
