/*
 * Checks how a cursor picture gets from text to a window-system cursor. CompileCursorText turns
 * rows of . # o ~ into a header and two bit masks, ParseCursorData reads those bytes back into a
 * TCursorData, and LoadProgramCursor makes a cursor handle from a named resource. The first tests
 * compare bytes and error texts; the later ones share a fixture that keeps the loaded handles and
 * destroys them after the test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/PaintImages.h"
#include "foundation/Resources.h"
#include "framework/CursorData.h"
#include "framework/Forms.h"

namespace qv {
namespace {

// ---- The cursor text and its binary form ----------------------------------------------------

TEST(CursorText, CompilesTheFourPixelKindsIntoTheTwoMasks) {
  // Comments and blank lines before the header, CRLF line ends, a width past one byte.
  const std::string text =
      "; a test picture\r\n\r\nsize 10 2\r\nhotspot 9 1\r\n"
      ".#o~......\r\n"
      "#########o\r\n\r\n";
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(CompileCursorText(text, bytes, error)) << error;
  // After the four letters come width, height and the two hot spot coordinates, two bytes each
  // with the low byte first. Each mask row is padded to a multiple of four bytes and the leftmost
  // pixel is the top bit. The row .#o~...... thus gives AND bits 1001 and then ones up to column
  // 9: 10011111 11000000.
  const std::vector<uint8_t> want = {'Q', 'V', 'C', 'U', 10, 0, 2, 0, 9, 0, 1, 0,
                                     // AND: "." and "~" set; rows of four bytes.
                                     0b10011111, 0b11000000, 0, 0, 0, 0, 0, 0,
                                     // XOR: "o" and "~" set.
                                     0b00110000, 0, 0, 0, 0b00000000, 0b01000000, 0, 0};
  EXPECT_EQ(bytes, want);

  TCursorData image;
  ASSERT_TRUE(ParseCursorData(bytes.data(), bytes.size(), image, error)) << error;
  EXPECT_EQ(image.Width, 10);
  EXPECT_EQ(image.Height, 2);
  EXPECT_EQ(image.HotX, 9);
  EXPECT_EQ(image.HotY, 1);
  EXPECT_EQ(image.RowBytes(), 4);
  EXPECT_EQ(image.AndMask, std::vector<uint8_t>(want.begin() + 12, want.begin() + 20));
  EXPECT_EQ(image.XorMask, std::vector<uint8_t>(want.begin() + 20, want.end()));
}

TEST(CursorText, RefusesMalformedTextNamingTheLine) {
  const std::string rows2 = "....\n....\n";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "line 1: \"size\" expected before the end"},
      {"; only a comment\n", "line 2: \"size\" expected before the end"},
      {"sise 4 2\n", "line 1: \"size WIDTH HEIGHT\" expected"},
      {"size 4\n", "line 1: \"size WIDTH HEIGHT\" expected"},
      {"size 4 2 1\n", "line 1: \"size WIDTH HEIGHT\" expected"},
      {"size -4 2\n", "line 1: \"size WIDTH HEIGHT\" expected"},
      {"size 4 999999\n", "line 1: \"size WIDTH HEIGHT\" expected"},
      {"size 0 2\n", "line 1: size 0 x 2 outside 1 to 256"},
      {"size 4 257\n", "line 1: size 4 x 257 outside 1 to 256"},
      {"size 4 2\n", "line 2: \"hotspot\" expected before the end"},
      {"size 4 2\n" + rows2, "line 2: \"hotspot X Y\" expected"},
      {"size 4 2\nhotspot 4 0\n" + rows2, "line 2: hot spot (4, 0) outside the picture"},
      {"size 4 2\nhotspot 0 2\n" + rows2, "line 2: hot spot (0, 2) outside the picture"},
      {"size 4 2\nhotspot 0 0\n....\n...\n", "line 4: row 2 has 3 characters, 4 expected"},
      {"size 4 2\nhotspot 0 0\n.....\n....\n", "line 3: row 1 has 5 characters, 4 expected"},
      {"size 4 2\nhotspot 0 0\n....\n..O.\n",
       "line 4: column 3: 'O' is not a pixel (one of . # o ~)"},
      {"size 4 2\nhotspot 0 0\n....\n", "line 4: 2 rows expected, 1 given"},
      {"size 4 2\nhotspot 0 0\n\n....\n", "line 3: row 1 has 0 characters, 4 expected"},
      {"size 4 2\nhotspot 0 0\n" + rows2 + "\n....\n", "line 6: text after the last row"},
  };
  for (const Case& c : cases) {
    // Starts with one byte so that the emptiness check below proves that a failed compile clears
    // the output.
    std::vector<uint8_t> bytes = {1};
    std::string error;
    EXPECT_FALSE(CompileCursorText(c.text, bytes, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(bytes.empty()) << c.text;
  }
}

std::vector<uint8_t> CompiledCursor(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(CompileCursorText(text, bytes, error)) << error;
  return bytes;
}

TEST(CursorData, RefusesBytesThatDoNotHoldAWholeCursor) {
  // Width 33 is one past a 32-bit boundary, so each row takes 8 bytes and pixel 32 sits alone in
  // the top bit of byte 4. The hot spot is in the last column and row, so raising either
  // coordinate by one puts it outside.
  const std::vector<uint8_t> good = CompiledCursor(
      "size 33 2\nhotspot 32 1\n" + std::string(33, '#') + "\n" + std::string(32, '.') + "o\n");
  ASSERT_EQ(good.size(), 12u + 2 * 2 * 8);
  TCursorData image;
  std::string error;
  ASSERT_TRUE(ParseCursorData(good.data(), good.size(), image, error)) << error;

  // Every shorter prefix, and one byte more, is refused with the image left empty.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(ParseCursorData(good.data(), n, image, error)) << n;
    // The parse before the loop filled the image, so a zero width shows that a refused parse
    // resets it.
    EXPECT_EQ(image.Width, 0);
    EXPECT_TRUE(image.AndMask.empty());
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(ParseCursorData(longer.data(), longer.size(), image, error));
  EXPECT_EQ(error, "bytes after the masks");
  EXPECT_FALSE(ParseCursorData(nullptr, 100, image, error));

  // Each patch overwrites single bytes of a valid cursor. Bytes 4 and 5 hold the width, 6 and 7
  // the height, and 8 and 10 the low bytes of the hot spot; setting byte 5 to 1 gives 256 + 33 =
  // 289. The one-row case also moves the hot spot to row 0, since y = 1 would itself lie outside a
  // one-row picture.
  struct Case {
    std::vector<std::pair<size_t, uint8_t>> patches;
    std::string error;
  } cases[] = {
      {{{0, 'X'}}, "not cursor data"},
      {{{4, 0}}, "size outside 1 to 256"},           // width 0
      {{{5, 1}}, "size outside 1 to 256"},           // width 289
      {{{7, 0xFF}}, "size outside 1 to 256"},        // height 65282
      {{{8, 33}}, "hot spot outside the picture"},   // x = width
      {{{10, 2}}, "hot spot outside the picture"},   // y = height
      {{{6, 3}}, "masks cut short"},                 // three rows claimed, two given
      {{{6, 1}, {10, 0}}, "bytes after the masks"},  // one row claimed, two given
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    for (const auto& [at, value] : c.patches) bad[at] = value;
    EXPECT_FALSE(ParseCursorData(bad.data(), bad.size(), image, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }

  // Bits past the width are cleared, whatever the bytes held.
  std::vector<uint8_t> padded = good;
  padded[12 + 4] |= 0x7F;       // AND row 0, byte 4: pixel 32 and seven padding bits
  padded[12 + 16 + 12] = 0xFF;  // XOR row 1, byte 4
  ASSERT_TRUE(ParseCursorData(padded.data(), padded.size(), image, error)) << error;
  // AND row 0 was all # and so zero; only its padding bits were set above, so the byte must come
  // back as 0. In the XOR byte, pixel 32 is the o and stays, which leaves 0x80.
  EXPECT_EQ(image.AndMask[4], 0x00);
  EXPECT_EQ(image.XorMask[12], 0x80);
}

// ---- The program's cursors -------------------------------------------------------------------

// The program's cursors, loaded for the test and destroyed after it.
class ProgramCursors : public ::testing::Test {
 protected:
  void TearDown() override {
    for (win::HCURSOR c : loaded_) EXPECT_TRUE(win::DestroyCursor(c));
  }
  win::HCURSOR Load(std::string_view name) {
    const win::HCURSOR c = LoadProgramCursor(name);
    if (c) loaded_.push_back(c);
    return c;
  }

 private:
  std::vector<win::HCURSOR> loaded_;
};

TEST_F(ProgramCursors, EveryNameOfTheTableLoadsItsOwn32By32Cursor) {
  // The named indexes run from 8 to 56, and the neighbours 7 and 57 give an empty name. That makes
  // 49 names, the number of distinct handles expected at the end.
  EXPECT_EQ(ProgramCursorName(7), "");
  EXPECT_EQ(ProgramCursorName(8), "DragText");
  EXPECT_EQ(ProgramCursorName(39), "WhlScl11Stat");
  EXPECT_EQ(ProgramCursorName(56), "MoveTable");
  EXPECT_EQ(ProgramCursorName(57), "");
  std::set<win::HCURSOR> handles;
  for (int32_t index = 8; index < kCursorCount; ++index) {
    const std::string name(ProgramCursorName(index));
    const win::HCURSOR cursor = Load(name);
    ASSERT_NE(cursor, 0u) << name;
    EXPECT_TRUE(handles.insert(cursor).second) << name;
    EXPECT_EQ(win::SystemCursorId(cursor), 0u) << name;
    win::TCursorImage image;
    ASSERT_TRUE(win::GetCursorImage(cursor, image)) << name;
    EXPECT_EQ(image.Width, 32) << name;
    EXPECT_EQ(image.Height, 32) << name;
    EXPECT_TRUE(image.HotX >= 0 && image.HotX < 32 && image.HotY >= 0 && image.HotY < 32) << name;
    int32_t black = 0;
    for (uint32_t p : image.Pixels) black += p == 0xFF000000u;
    EXPECT_GT(black, 20) << name;
  }
  EXPECT_EQ(handles.size(), 49u);
  // Names compare without case, as resource names do.
  EXPECT_NE(Load("normcar"), 0u);
}

TEST_F(ProgramCursors, AMissingOrDamagedResourceGivesNoCursor) {
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(CompileCursorText("size 2 2\nhotspot 1 1\n#o\n.~\n", good, error)) << error;
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  std::vector<uint8_t> farHot = good;
  // Byte 8 is the low byte of the hot spot's x; 2 equals the width, one past the last column.
  farHot[8] = 2;
  const TResourceEntry entries[] = {
      {"CURSORS", "NormCar", cut.data(), static_cast<uint32_t>(cut.size())},
      {"CURSORS", "Hand", farHot.data(), static_cast<uint32_t>(farHot.size())},
      {"CURSORS", "Fist", good.data(), 0},
      {"CURSORS", "Tiny", good.data(), static_cast<uint32_t>(good.size())},
  };
  const TResourceTable table{entries, 4};
  const TResourceTable* previous = SetExtraResources(&table);
  EXPECT_EQ(Load("NormCar"), 0u);  // the damaged one is found first
  EXPECT_EQ(Load("Hand"), 0u);
  EXPECT_EQ(Load("Fist"), 0u);
  EXPECT_EQ(Load("NoSuchCursor"), 0u);
  EXPECT_EQ(Load(""), 0u);
  const win::HCURSOR tiny = Load("Tiny");
  ASSERT_NE(tiny, 0u);
  win::TCursorImage image;
  ASSERT_TRUE(win::GetCursorImage(tiny, image));
  EXPECT_EQ(image.Pixels,
            (std::vector<uint32_t>{0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u}));
  SetExtraResources(previous);
  // With the former table back, the same name loads again, so the failed attempt was not
  // remembered.
  EXPECT_NE(Load("NormCar"), 0u);
}

// The 49 cursors in table order, seven to a row, on grey; red ticks in the margins mark each
// hot spot's column and row.
TEST_F(ProgramCursors, SheetOfAllCursorsMatchesTheGolden) {
  // A 32 pixel cursor set 6 pixels into a 40 pixel cell leaves room before it for the ticks at
  // distances 2 and 3. Index 8 lands at (6, 6) and index 56 at (246, 246), so its last pixel is at
  // 277, inside the side of 280.
  constexpr int32_t kCell = 40;
  constexpr int32_t kInset = 6;
  constexpr int32_t kSide = 7 * kCell;
  std::vector<uint32_t> sheet(static_cast<size_t>(kSide) * kSide, 0x808080);
  for (int32_t index = 8; index < kCursorCount; ++index) {
    const std::string name(ProgramCursorName(index));
    win::TCursorImage image;
    ASSERT_TRUE(win::GetCursorImage(Load(name), image)) << name;
    const int32_t x0 = (index - 8) % 7 * kCell + kInset;
    const int32_t y0 = (index - 8) / 7 * kCell + kInset;
    for (int32_t y = 0; y < image.Height; ++y)
      for (int32_t x = 0; x < image.Width; ++x) {
        const uint32_t p = image.Pixels[static_cast<size_t>(y) * image.Width + x];
        // A pixel with alpha 0 leaves the grey showing; the others are stored without their alpha
        // byte.
        if (p >> 24) sheet[static_cast<size_t>(y0 + y) * kSide + x0 + x] = p & 0xFFFFFF;
      }
    for (int32_t d = 2; d <= 3; ++d) {
      sheet[static_cast<size_t>(y0 - d) * kSide + x0 + image.HotX] = 0xFF0000;
      sheet[static_cast<size_t>(y0 + image.HotY) * kSide + x0 - d] = 0xFF0000;
    }
  }
  test::ExpectMatchesGolden(test::ImageFromPixels(sheet.data(), kSide, kSide, kSide),
                            "golden/program_cursors");
}

}  // namespace
}  // namespace qv
