/*
 * Checks id-to-text lookups in packed binary tables, and pictures loaded by name from a resource
 * table that each test installs. Tables are built byte by byte and handed over as plain views, so
 * damaged copies can be tried on the same lookup. Resource tests swap their table in, load through
 * the public calls and put the previous table back. The glyph tests share a fixture that paints a
 * strip whose pixel colours encode their own position, so a cut cell shows where it came from.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/Bitmap.h"
#include "foundation/GdiCache.h"
#include "foundation/JpegImage.h"
#include "foundation/PictureTestSupport.h"
#include "foundation/ResourcePictures.h"
#include "foundation/Resources.h"
#include "foundation/StringLists.h"
#include "platform/gdi/Gdi.h"

namespace qv {
namespace {

using gfx_test::MakeBitmap24;
using gfx_test::PixelOf;

// An id-keyed table of (id, text) pairs, ids ascending.
std::vector<uint8_t> MakeTable(const std::vector<std::pair<int32_t, std::string>>& items) {
  // Layout, all numbers little-endian: the item count, then all ids, then one packed word for each
  // item, then the texts end to end without terminators.
  std::vector<uint8_t> t;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(static_cast<uint32_t>(items.size()));
  for (const auto& [id, text] : items) put(static_cast<uint32_t>(id));
  // Texts start after the count word and two words for each item, so two items put the first text
  // at 4 + 16 = 20.
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(items.size());
  for (const auto& [id, text] : items) {
    // The low 10 bits hold the length and the upper 22 the offset from the table's start, so a
    // text must stay under 1024 bytes. "one" in a table of two items packs as 20 << 10 | 3 =
    // 20483.
    put(offset << 10 | static_cast<uint32_t>(text.size()));
    offset += static_cast<uint32_t>(text.size());
  }
  for (const auto& [id, text] : items) t.insert(t.end(), text.begin(), text.end());
  return t;
}

// The result only points into the vector, which must outlive it and must not be resized meanwhile.
TResourceBytes Bytes(const std::vector<uint8_t>& v) {
  return {v.data(), static_cast<int32_t>(v.size())};
}

TEST(IdStringTable, LookupAndList) {
  const auto table = MakeTable({{-5, "minus"}, {200, "Program start"}, {201, ""}, {300, "x"},
                                {15000, "Last"}});
  struct TCase {
    int32_t Id;
    const char* Text;
  };
  // Id 201 is present with an empty text and 250 is absent, yet both answer an empty string, so a
  // lookup cannot tell them apart. The other misses lie just outside both ends of the id range and
  // at the smallest integer.
  for (const TCase& c : {TCase{200, "Program start"}, TCase{-5, "minus"}, TCase{15000, "Last"},
                         TCase{201, ""}, TCase{250, ""}, TCase{15001, ""}, TCase{-6, ""},
                         TCase{INT32_MIN, ""}})
    EXPECT_EQ(IdStringTableLookup(Bytes(table), c.Id), c.Text) << c.Id;

  // The earlier entry must be gone after the call: the list is replaced, not extended, and an
  // empty table leaves it empty.
  TStringList list;
  list.Add("old");
  IdStringTableToStrings(Bytes(table), list);
  ASSERT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list.Get(1), "Program start");
  // The object slot carries the id itself as an integer, not a pointer to anything.
  EXPECT_EQ(reinterpret_cast<intptr_t>(list.GetObject(1)), 200);
  EXPECT_EQ(reinterpret_cast<intptr_t>(list.GetObject(0)), -5);

  const auto empty = MakeTable({});
  EXPECT_EQ(IdStringTableLookup(Bytes(empty), 0), "");
  IdStringTableToStrings(Bytes(empty), list);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(IdStringTable, DamagedTablesStayInsideTheirBytes) {
  auto table = MakeTable({{1, "one"}, {2, "two"}});
  // A count beyond the table: no texts.
  auto big = table;
  // Byte 3 is the top byte of the little-endian count, which becomes 0x40000002.
  big[3] = 0x40;
  EXPECT_EQ(IdStringTableLookup(Bytes(big), 1), "");
  // An entry pointing past the end: that text is empty, the others stay.
  auto far = table;
  // Skips the count, both ids and the first packed word, then takes the top byte of the second
  // word. The offset of "two" grows from 23 to 2080791 while its length stays 3.
  far[4 + 8 + 4 + 3] = 0x7F;
  EXPECT_EQ(IdStringTableLookup(Bytes(far), 2), "");
  EXPECT_EQ(IdStringTableLookup(Bytes(far), 1), "one");
  // Shorter than its header.
  EXPECT_EQ(IdStringTableLookup({table.data(), 3}, 1), "");
  EXPECT_EQ(IdStringTableLookup({nullptr, 0}, 1), "");
}

TEST(ResourcePictures, JpegResourceAndMissingOnes) {
  auto source = MakeBitmap24(4, 4, [](int32_t, int32_t) { return 0x3060C0u; });
  TJPEGImage encoded;
  encoded.Assign(source.get());
  // The table entry keeps a raw pointer into these bytes, so they must stay put while the table is
  // installed.
  static std::vector<uint8_t> jpegBytes;
  jpegBytes = encoded.Data();
  const TResourceEntry entries[] = {
      {"JPEG", "LOGO", jpegBytes.data(), static_cast<uint32_t>(jpegBytes.size())}};
  const TResourceTable table{entries, 1};
  const TResourceTable* previous = SetExtraResources(&table);
  TJPEGImage logo;
  LoadJpegResource("logo", logo);
  EXPECT_EQ(logo.WidthValue(), 4);
  EXPECT_EQ(logo.Data(), jpegBytes);
  TJPEGImage missing;
  LoadJpegResource("NOSUCH", missing);
  EXPECT_TRUE(missing.IsEmpty());
  // Without a class registered for "png" there is no strip.
  EXPECT_FALSE(LoadSharedGlyphs());
  SetExtraResources(previous);
}

TEST(ResourcePictures, BitmapResourcesAreDibsWithoutAFileHeader) {
  gfx_test::TBmpBytes file = gfx_test::BmpHeader(2, 1, 8, 0, 2);
  // Two palette entries as 0x00RRGGBB, green then blue, and one row of indexes 1, 0 padded to four
  // bytes. Pixel 0 is therefore blue, which TColorRef writes as 0xFF0000.
  file.U32(0x00FF00);
  file.U32(0x0000FF);
  file.Raw({1, 0, 0, 0});
  static std::vector<uint8_t> dib;
  // A bitmap resource starts at the info header, so the 14 bytes of the file header are dropped.
  dib.assign(file.Bytes.begin() + 14, file.Bytes.end());
  const TResourceEntry entries[] = {{"BITMAP", "ARROW", dib.data(), static_cast<uint32_t>(dib.size())}};
  const TResourceTable table{entries, 1};
  const TResourceTable* previous = SetExtraResources(&table);
  TBitmap b;
  b.LoadFromResourceName("Arrow");
  EXPECT_EQ(PixelOf(b, 0, 0), 0xFF0000u);
  EXPECT_EQ(PixelOf(b, 1, 0), 0x00FF00u);
  EXPECT_THROW(b.LoadFromResourceName("NONE"), EResNotFound);
  // The failed load before this left the earlier picture in place.
  EXPECT_EQ(b.WidthValue(), 2);
  SetExtraResources(previous);
}

class GlyphStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cell colours tell the glyph apart; a strip column of the transparent colour at the
    // cell's second column.
    strip_ = MakeBitmap24(400 + 21 * 3, 16, [](int32_t x, int32_t y) -> TColorRef {
      // The strip is 463 pixels wide: cells 0 to 24 take 16 columns each, cells 25 to 27 take 21.
      // For x = 421 this gives 25 + 21 / 21 = 26 and column 0.
      const int32_t index = x < 400 ? x / 16 : 25 + (x - 400) / 21;
      const int32_t col = x < 400 ? x % 16 : (x - 400) % 21;
      if (col == 1) return kGlyphStripTransparent;
      // Red carries the cell, green the row and blue the column, each times 8. The largest value
      // is 27 * 8 = 216, so no channel spills into the next.
      return static_cast<TColorRef>(index * 8) | static_cast<TColorRef>(y * 8) << 8 |
             static_cast<TColorRef>(col * 8) << 16;
    });
    previous_ = SetSharedGlyphs(strip_.get());
    // The process's graphics state reads the screen's resolution once, at its first use: made
    // here, before a case changes the resolution, it keeps the usual one for later cases.
    ScreenPixelsPerInch();
  }
  // Runs before strip_ is destroyed, so the shared pointer never outlives the bitmap it names.
  void TearDown() override {
    SetSharedGlyphs(previous_);
    gdi::SetScreenMetrics(1920, 1080, 96);
  }
  std::unique_ptr<TBitmap> strip_;
  TBitmap* previous_ = nullptr;
};

TEST_F(GlyphStripTest, CellsAndTransparency) {
  struct TCase {
    int32_t Index, Width;
  };
  // Cells 24 and 25 sit on either side of the change from 16 to 21 columns.
  for (const TCase& c : {TCase{0, 16}, TCase{24, 16}, TCase{25, 21}, TCase{27, 21}}) {
    TBitmap glyph;
    GlyphFromStrip(c.Index, glyph, 0x0000FF);
    ASSERT_EQ(glyph.WidthValue(), c.Width) << c.Index;
    ASSERT_EQ(glyph.HeightValue(), 16);
    EXPECT_EQ(glyph.PixelFormatValue(), pf24bit);
    EXPECT_EQ(PixelOf(glyph, 0, 5), static_cast<TColorRef>(c.Index * 8) | 5 * 8 << 8) << c.Index;
    EXPECT_EQ(PixelOf(glyph, c.Width - 1, 0),
              static_cast<TColorRef>(c.Index * 8) | static_cast<TColorRef>((c.Width - 1) * 8) << 16);
    EXPECT_EQ(PixelOf(glyph, 1, 3), 0x0000FFu) << c.Index;  // the transparent colour shows red
  }
}

TEST_F(GlyphStripTest, OtherResolutionsResampleToTheScaledSize) {
  // 144 against the usual 96 is a factor of 1.5: 16 becomes 24, and 21 becomes 31.5, which is cut
  // to 31.
  gdi::SetScreenMetrics(1920, 1080, 144);
  TBitmap glyph;
  GlyphFromStrip(0, glyph, 0xFFFFFF);
  EXPECT_EQ(glyph.WidthValue(), 24);
  EXPECT_EQ(glyph.HeightValue(), 24);
  TBitmap wide;
  GlyphFromStrip(25, wide, 0xFFFFFF);
  EXPECT_EQ(wide.WidthValue(), 31);
}

}  // namespace
}  // namespace qv
