#include "formats/rtf/RtfDialect.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(RtfDialect, TableIndexesAndWholeWordLookup) {
  // Every word finds its own index; the table is in byte order except "ravizibank".
  for (int32_t i = 0; i < kRtfWordCount; ++i) {
    EXPECT_EQ(LookupControlWord(RtfWordName(i)), i) << RtfWordName(i);
    if (i > 0 && i != 80 && i != 81) {
      EXPECT_LT(RtfWordName(i - 1), RtfWordName(i)) << i;
    }
  }
  const struct {
    const char* word;
    int32_t index;
  } cases[] = {
      {"par", 277},         {"row", 323},          {"cell", 64},
      {"u", 423},           {"tab", 380},          {"field", 137},
      {"zoomtofitpage", 460}, {"ravizibank", 80},  {"b", 27},
      {"autosavedorigfmt", 25}, {"autosavedorigname", 26},
      // Not in the table: a prefix, a word of the "cl" run that shares the tail of
      // "ravizibank", the header word, a one- and a two-letter word that do not exist.
      {"zoom", -1},         {"clvizibank", -1},    {"rtf", -1},
      {"a", -1},            {"zz", -1},            {"", -1},
      {"parx", -1},         {"pa", -1},
      // Case, a digit and a length the table never holds are compared exactly too.
      {"Pard", -1},         {"private1", 312},     {"private", -1},
      {"zoomtofitpagezoomtofitpage", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(LookupControlWord(c.word), c.index) << c.word;
  EXPECT_EQ(RtfWordName(rwPar), "par");
  EXPECT_EQ(RtfWordName(rwZoomToFitPage), "zoomtofitpage");
  EXPECT_EQ(RtfWordName(-1), "");
  EXPECT_EQ(RtfWordName(kRtfWordCount), "");
}

TEST(RtfDialect, ParseControlWordTable) {
  const struct {
    const char* input;  // the bytes after the backslash
    const char* letters;
    int32_t size;
    int32_t paramLength;
    int32_t value;
    int32_t orOne;
  } cases[] = {
      {"B", "b", 1, 0, 0, 1},
      {"b0", "b", 2, 1, 0, 0},
      {"RTF1\\ansi", "rtf", 4, 1, 1, 1},
      {"fs24 text", "fs", 5, 2, 24, 24},
      {"fs24x", "fs", 4, 2, 24, 24},
      {"fs-4", "fs", 4, 2, -4, -4},
      {"par ", "par", 4, 0, 0, 1},
      {"par\\par", "par", 3, 0, 0, 1},
      {"fs-x", "fs", 3, 1, 0, 0},
      {"li4294967297", "li", 12, 10, 1, 1},  // wraps in 32 bits
      {"li-2147483648", "li", 13, 11, INT32_MIN, INT32_MIN},
      {"9", "", 1, 1, 9, 9},
  };
  for (const auto& c : cases) {
    std::string bytes = c.input;
    TControlWord word;
    ParseControlWord(reinterpret_cast<uint8_t*>(bytes.data()),
                     reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size()), word);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(word.Letters),
                          static_cast<size_t>(word.LetterCount)),
              c.letters)
        << c.input;
    EXPECT_EQ(word.Size, c.size) << c.input;
    EXPECT_EQ(ParameterLength(word), c.paramLength) << c.input;
    EXPECT_EQ(ParseControlWordNumber(word), c.value) << c.input;
    EXPECT_EQ(ParameterOrOne(word), c.orOne) << c.input;
  }
}

TEST(RtfDialect, ParseStopsAtTheEndGiven) {
  std::string bytes = "fs24 more";
  TControlWord word;
  auto* p = reinterpret_cast<uint8_t*>(bytes.data());
  ParseControlWord(p, p + 1, word);  // only "f" is inside
  EXPECT_EQ(word.LetterCount, 1);
  EXPECT_EQ(word.Size, 1);
  ParseControlWord(p, p + 3, word);  // "fs2": the digit run ends at the end
  EXPECT_EQ(word.Size, 3);
  EXPECT_EQ(ParseControlWordNumber(word), 2);
  EXPECT_EQ(LookupControlWord(word), LookupControlWord("fs"));
}

TEST(RtfDialect, HexEscapes) {
  std::string bytes = "\\'41\\'e9\\'4xyz";
  const int32_t rest = DecodeHexEscapes(reinterpret_cast<uint8_t*>(bytes.data()),
                                        static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(rest, static_cast<int32_t>(bytes.size()) - 8);
  EXPECT_EQ(bytes.substr(0, 2), "A\xE9");
  // A cut escape at the end is left alone.
  std::string cut = "\\'4";
  EXPECT_EQ(DecodeHexEscapes(reinterpret_cast<uint8_t*>(cut.data()), 3), 3);
  EXPECT_EQ(cut, "\\'4");

  const uint8_t raw[] = {0x00, 0xAB, 0x7F};
  char out[12];
  BytesToHexEscapes(raw, out, 3);
  EXPECT_EQ(std::string(out, 12), "\\'00\\'ab\\'7f");
  char hex[6];
  BytesToRtfHex(raw, hex, 3);
  EXPECT_EQ(std::string(hex, 6), "00ab7f");
  // The pair whose second character is no hex digit ends the decoding before it.
  const char* cursor = "ABcdE g";
  uint8_t decoded[4] = {};
  EXPECT_EQ(RtfHexToBytes(cursor, decoded, 4), 2u);
  EXPECT_EQ(decoded[0], 0xAB);
  EXPECT_EQ(decoded[1], 0xCD);
  EXPECT_STREQ(cursor, "E g");
}

TEST(RtfDialect, ByteClassesAndRuns) {
  EXPECT_EQ(RtfByteClass(0), 0);
  EXPECT_EQ(RtfByteClass(31), 0);
  EXPECT_EQ(RtfByteClass(' '), 1);
  EXPECT_EQ(RtfByteClass(127), 1);
  for (uint8_t c : {'\\', '{', '}'}) EXPECT_EQ(RtfByteClass(c), 2);
  EXPECT_EQ(RtfByteClass(128), 3);
  EXPECT_EQ(RtfByteClass(255), 3);
  const uint8_t text[] = {'a', 'b', ' ', '{', 0xE9, 0xFC, 'c'};
  EXPECT_EQ(CountPlainAsciiBytes(text, 7), 3);
  EXPECT_EQ(CountPlainAsciiBytes(text, 2), 2);
  EXPECT_EQ(CountHighBytes(text + 4, 3), 2);
  EXPECT_EQ(CountHighBytes(text, 7), 0);
  // The run ends at the first byte of another class wherever it stands in a long buffer
  // (the count goes eight bytes at a time), and never reads past the length.
  for (uint8_t stop : {uint8_t{0}, uint8_t{31}, uint8_t{'\\'}, uint8_t{'{'}, uint8_t{'}'}, uint8_t{128},
                       uint8_t{255}}) {
    for (int32_t at = 0; at < 24; ++at) {
      uint8_t buffer[24];
      for (int32_t i = 0; i < 24; ++i) buffer[i] = static_cast<uint8_t>('a' + (i * 5) % 26);
      buffer[at] = stop;
      EXPECT_EQ(CountPlainAsciiBytes(buffer, 24), at) << int{stop} << " at " << at;
      EXPECT_EQ(CountPlainAsciiBytes(buffer, at), at);
    }
  }

  const uint8_t dest[] = {'{', '\\', '*', '\\'};
  EXPECT_TRUE(IsIgnorableDestination(dest, 4));
  EXPECT_FALSE(IsIgnorableDestination(dest, 2));
  const uint8_t word[] = {'\\', 'P', 'a'};
  EXPECT_EQ(ControlWordLetterAt(word, 3), 'p');
  EXPECT_EQ(ControlWordLetterAt(word, 1), 0);
  EXPECT_EQ(ControlWordLetterAt(dest + 1, 2), 0);  // "\*" is no letter
}

}  // namespace
}  // namespace qv
