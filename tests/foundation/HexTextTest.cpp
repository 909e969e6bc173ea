#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/HexText.h"

namespace qv {
namespace {

TEST(HexText, BytesToRtfHexWritesLowerCasePairsWithoutTerminator) {
  const uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  char out[10];
  std::fill(std::begin(out), std::end(out), '#');
  BytesToRtfHex(bytes, out, 4);
  EXPECT_EQ(std::string(out, 10), "000fa5ff##");
  BytesToRtfHex(bytes, out, 0);
  EXPECT_EQ(out[0], '0');
}

TEST(HexText, RoundTripOfEveryByte) {
  std::vector<uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
  std::string text(512, '\0');
  BytesToRtfHex(bytes.data(), text.data(), bytes.size());
  std::vector<uint8_t> back(256);
  const char* cursor = text.c_str();
  EXPECT_EQ(RtfHexToBytes(cursor, back.data(), back.size()), 256u);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(cursor, text.c_str() + 512);
}

TEST(HexText, RtfHexToBytesStopsAndAdvancesOnlyOverPairsUsed) {
  struct Case {
    const char* text;
    size_t count;
    std::vector<uint8_t> bytes;
    size_t consumed;  // characters the cursor moves
  };
  const Case cases[] = {
      {"0aFF", 10, {0x0A, 0xFF}, 4},   // either case; ends at the zero
      {"0a1b2c", 2, {0x0A, 0x1B}, 4},  // count reached
      {"0a}1b", 10, {0x0A}, 2},        // first character not a digit
      {"0a1}2c", 10, {0x0A}, 2},       // second character not a digit: no half pair
      {"0a1", 10, {0x0A}, 2},          // odd digit before the zero: never passes it
      {" 0a", 10, {}, 0},
      {"", 10, {}, 0},
      {"0a", 0, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(c.count + 1, 0xEE);
    const char* cursor = c.text;
    const size_t made = RtfHexToBytes(cursor, buffer.data(), c.count);
    ASSERT_EQ(made, c.bytes.size()) << c.text;
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + made), c.bytes) << c.text;
    EXPECT_EQ(buffer[made], 0xEE) << c.text;  // nothing written beyond
    EXPECT_EQ(cursor, c.text + c.consumed) << c.text;
  }
}

}  // namespace
}  // namespace qv
