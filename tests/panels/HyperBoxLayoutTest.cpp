// The report box's line breaking and link parsing, checked as golden text with a measurer of
// fixed widths (every character 6 pixels, 7 in bold; no scaling).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels/HyperBox.h"

namespace qv::test {
namespace {

class TFixedMeasure final : public IHyperMeasure {
 public:
  int32_t CharWidth(uint8_t, bool bold) override { return bold ? 7 : 6; }
  int32_t Scaled(int32_t pixels) override { return pixels; }
  int32_t Scaled96(int32_t pixels) override { return pixels; }
};

// One line a row: "text|width" with control bytes written as <xx>; the state flags that
// differ from the start follow in brackets.
std::string Dump(const std::string& text, int32_t width) {
  TFixedMeasure measure;
  THyperState start;
  start.LineBackColor = 0xFFFFFF;
  std::string out;
  int32_t next = 0;
  for (const THyperBoxLine& line : BreakHyperLines(text, width, measure, start)) {
    EXPECT_EQ(line.Start, next);
    EXPECT_EQ(static_cast<int32_t>(line.Widths.size()), line.Length);
    next = line.Start + line.Length;
    for (int32_t i = line.Start; i < line.Start + line.Length; ++i) {
      const auto c = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
      if (c < 0x20 || c >= 0x7F) {
        static const char* hex = "0123456789abcdef";
        out += '<';
        out += hex[c >> 4];
        out += hex[c & 15];
        out += '>';
      } else {
        out += static_cast<char>(c);
      }
    }
    out += "|" + std::to_string(line.Width);
    if (line.State.Bold) out += " [bold]";
    if (line.State.TextColor != 0) out += " [colour " + std::to_string(line.State.TextColor) + "]";
    if (line.State.LineBackColor != 0xFFFFFF) out += " [back " + std::to_string(line.State.LineBackColor) + "]";
    if (line.State.Indent1) out += " [indent1]";
    if (line.State.Indent2) out += " [indent2]";
    if (line.State.Centred) out += " [centred]";
    out += "\n";
  }
  EXPECT_EQ(next, static_cast<int32_t>(text.size()));
  return out;
}

std::string DumpLinks(const std::string& text) {
  std::string out;
  for (const THyperBoxHLink& l : ParseHyperLinks(text))
    out += std::to_string(l.Kind) + " " + std::to_string(l.StartPos) + "-" + std::to_string(l.EndPos) + " id " +
           std::to_string(l.Id) + ":" + std::to_string(l.Id2) + (l.Hint.empty() ? "" : " \"" + l.Hint + "\"") + "\n";
  return out;
}

struct TBreakCase {
  const char* Name;
  std::string Text;
  int32_t Width;
  std::string Expected;
};

TEST(HyperBoxLayoutTest, LinesAsBroken) {
  const std::vector<TBreakCase> cases = {
      {"empty text gives one empty line", "", 100, "|0\n"},
      {"line ends are kept in their line", "ab\rcd\r", 100, "ab<0d>|12\ncd<0d>|12\n"},
      // 60 pixels: ten characters. The space before "cdefghijkl" is the break point.
      {"a long word after a space moves to the next line", "ab cdefghijklm", 60, "ab |18\ncdefghijkl|60\nm|6\n"},
      {"a word with no space before it is cut where it stops fitting", "abcdefghijklmnop", 60,
       "abcdefghij|60\nklmnop|36\n"},
      {"a non-breaking space never breaks", "ab\xa0" "cdefghijklm", 60, "ab<a0>cdefghi|60\njklm|24\n"},
      {"a rule in mid-line takes a line of its own", "ab\x10" "cd", 100, "ab|12\n<10>|0\ncd|12\n"},
      {"a rule at a line's start ends that line", "\x10" "ab", 100, "<10>|0\nab|12\n"},
      {"control bytes take no width", "\x0b" "ab\x0b\x0c" "255\x0c" "c", 100, "<0b>ab<0b><0c>255<0c>c|20\n"},
      {"boxes and check boxes have their widths", "\x06\x08" "a", 100, "<06><08>a|35\n"},
      {"an icon or swatch section counts as one 16-pixel icon", "\x11" "12\x11\x12" "255\x12", 100,
       "<11>12<11><12>255<12>|32\n"},
      {"the state before a line governs it", "\x15\r" "ab\x15\r" "cd", 100, "<15><0d>|0\nab<15><0d>|12 [centred]\ncd|12\n"},
      {"indents start the used width", "\x13\r" "abcdefghij", 60, "<13><0d>|0\nabcdefgh|60 [indent1]\nij|24 [indent1]\n"},
      {"an empty colour section means black, an empty background the box's",
       "\x0c" "255\x0c\x0f" "65280\x0f\r" "a\x0c\x0c\x0f\x0f\r" "b", 100,
       "<0c>255<0c><0f>65280<0f><0d>|0\na<0c><0c><0f><0f><0d>|6 [colour 255] [back 65280]\nb|6\n"},
      {"grey toggles against black", "\x0e\r" "a\x0e\r" "b", 100, "<0e><0d>|0\na<0e><0d>|6 [colour 10526880]\nb|6\n"},
      {"a section opener without its closer is a character", "a\x0c" "12", 100, "a<0c>12|24\n"},
      {"a box narrowed to nothing still advances a byte a line", "abc", 0, "a|6\nb|6\nc|6\n"},
      {"a cut back to a space restores the state there", "ab \x0b" "cdefghijkl", 60,
       "ab |18\n<0b>cdefghij|56\nkl|14 [bold]\n"},
  };
  for (const TBreakCase& c : cases) EXPECT_EQ(Dump(c.Text, c.Width), c.Expected) << c.Name;
}

TEST(HyperBoxLayoutTest, LinksAsParsed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x01\x02" "12\x03" "text\x01", "0 0-9 id 12:0\n"},
      {"\x01\x02" "12:34\x03\x04" "a hint\x04" "text\x01", "0 0-20 id 12:34 \"a hint\"\n"},
      {"\x05\x02" "7\x03" "x\x05 \x01\x02" "8\x03" "y\x05", "1 0-5 id 7:0\n0 7-12 id 8:0\n"},
      // An unclosed link makes none; an opener without its id makes none but still pairs.
      {"\x01\x02" "5\x03" "open", ""},
      {"\x01" "no id\x01\x01\x02" "3\x03" "z\x01", "0 7-12 id 3:0\n"},
      // Lenient ids: a bad number gives its valid prefix or 0.
      {"\x01\x02" "4x:y\x03" "a\x01", "0 0-8 id 4:0\n"},
      // A hint only directly after the id.
      {"\x01\x02" "1\x03" "a\x04" "h\x04\x01", "0 0-8 id 1:0\n"},
      // The bytes of an id or hint are never marks.
      {"\x01\x02" "1\x03\x04\x01\x04" "a\x01", "0 0-8 id 1:0 \"\x01\"\n"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(DumpLinks(text), expected);
}

}  // namespace
}  // namespace qv::test
