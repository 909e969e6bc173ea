/*
 * Checks how metafiles of the Windows and the enhanced kind are loaded, saved, resized, drawn and
 * converted, with images built in memory. RedWmf, Placeable and RedEmf make the input, Load and
 * Saved carry bytes into and out of a TMetafile, and PixelOf reads single pixels from the bitmaps
 * the results are played into. Sizes are compared in hundredths of a millimetre, in pixels and in
 * units per inch. A handle from RedEmf belongs to the test until AttachHandle takes it, so tests
 * that only want its bytes delete it at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "PictureTestSupport.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/WmfBuilder.h"
#include "foundation/Bitmap.h"
#include "foundation/Exceptions.h"
#include "foundation/JpegImage.h"
#include "foundation/Metafile.h"
#include "foundation/Picture.h"
#include "foundation/Streams.h"
#include "platform/gdi/Gdi.h"

namespace qv {
namespace {

using test::TWmfBuilder;

// Colours keep red in the lowest byte and blue in the third, so 0x0000FF is red and 0xFF0000 blue.
constexpr TColorRef kMetaRed = 0x0000FF;
constexpr TColorRef kMetaWhite = 0xFFFFFF;
constexpr TColorRef kMetaBlue = 0xFF0000;

// Reads two bytes, low one first: D7 CD gives 0xCDD7. Nothing checks the range, so at + 1 must lie
// inside b; the tests assert a size before they read saved data.
uint16_t At16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// A red rectangle over the whole of a 200 x 100 window.
std::vector<uint8_t> RedWmf() {
  // Record parameters stand last argument first: the extent is {height, width} and the rectangle
  // {bottom, right, top, left}. The two selections take objects by order of creation, 0 the brush
  // and 1 the pen; the null pen keeps an outline from colouring the edge.
  return TWmfBuilder()
      .Rec(0x020C, {100, 200})       // window extent
      .Rec(0x02FC, {0, 255, 0, 0})   // red solid brush
      .Rec(0x02FA, {5, 0, 0, 0, 0})  // null pen
      .Rec(0x012D, {0})
      .Rec(0x012D, {1})
      .Rec(0x041B, {100, 200, 0, 0})
      .Bytes();
}

// Puts a 22-byte placeable header before the records. The left and top of the box stay 0 from the
// zero fill, so right and bottom are also its width and height.
std::vector<uint8_t> Placeable(int16_t right, int16_t bottom, uint16_t units,
                               const std::vector<uint8_t>& records) {
  std::vector<uint8_t> b(22, 0);
  const auto put16 = [&b](size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  // The 32-bit key is written as two words, the lower half first, which is why 0xCDD7 comes before
  // 0x9AC6.
  put16(0, 0xCDD7);
  put16(2, 0x9AC6);
  put16(10, static_cast<uint16_t>(right));
  put16(12, static_cast<uint16_t>(bottom));
  put16(14, units);
  // Has to follow the other fields, because the checksum is taken over the ten words before it.
  put16(20, PlaceableChecksum(b.data()));
  b.insert(b.end(), records.begin(), records.end());
  return b;
}

// An enhanced metafile of frame width x height (0.01 mm), a red rectangle filling it.
gdi::HENHMETAFILE RedEmf(int32_t width, int32_t height) {
  const TRect frame{0, 0, width, height};
  // Without a file name the metafile is kept in memory, and without a reference device the display
  // serves as one.
  const gdi::HDC dc = gdi::CreateEnhMetaFileA(gdi::HDC(), nullptr, &frame, nullptr);
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(kMetaRed);
  const gdi::HGDIOBJ oldBrush = gdi::SelectObject(dc, brush);
  TRect box;
  // How many pixels the frame takes depends on the reference device, so the area to fill is asked
  // of the context rather than computed from the frame.
  gdi::GetClipBox(dc, &box);
  gdi::PatBlt(dc, box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top, gdi::PATCOPY);
  // The brush must leave the context before it is deleted; an object still selected cannot be
  // deleted properly.
  gdi::SelectObject(dc, oldBrush);
  gdi::DeleteObject(brush);
  // Closing ends the context and hands out the metafile, which the caller must attach or delete.
  return gdi::CloseEnhMetaFile(dc);
}

// Asks twice: a null buffer only returns the size needed, and the second call fills a vector of
// that size.
std::vector<uint8_t> BytesOf(gdi::HENHMETAFILE m) {
  std::vector<uint8_t> b(gdi::GetEnhMetaFileBits(m, 0, nullptr));
  gdi::GetEnhMetaFileBits(m, static_cast<uint32_t>(b.size()), b.data());
  return b;
}

// The bytes are copied because the stream that holds them ends with this function. An image
// without a handle gives an empty vector.
std::vector<uint8_t> Saved(TMetafile& m) {
  TMemoryStream out;
  m.SaveToStream(out);
  const auto* p = out.Memory();
  return std::vector<uint8_t>(p, p + out.Size());
}

void Load(TMetafile& m, const std::vector<uint8_t>& bytes) {
  m.LoadFromBytes(bytes.data(), bytes.size());
}

using gfx_test::PixelOf;

// Sizes follow from box and units: 1440 units at 1440 per inch make one inch, 2540 hundredths of a
// millimetre or 96 pixels. Without a header the image gets 100 x 100 pixels at 96 per inch, and
// 100 * 2540 / 96 rounds to 2646.
TEST(Metafile, WindowsMetafileSizes) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    // There are 914400 of these units to the inch. The 2 x 1 inch case yields 200 x 100 pixels,
    // not the 192 x 96 that two inches would measure.
    TMetafileExtent Expected;
    int32_t MMWidth, MMHeight, Width, Height;
    uint16_t Inch;
  };
  const TCase cases[] = {
      {"placeable, 1440 units", Placeable(1440, 720, 1440, RedWmf()), {}, 2540, 1270, 96, 48, 1440},
      {"placeable, units 0 mean 96", Placeable(96, 48, 0, RedWmf()), {}, 2540, 1270, 96, 48, 0},
      {"no header", RedWmf(), {}, 2646, 2646, 100, 100, 96},
      {"no header, expected 2 x 1 inches", RedWmf(), {2 * 914400, 914400}, 5292, 2646, 200, 100, 96},
  };
  for (const TCase& c : cases) {
    // Loading reads this setting, which outlives the call. It is put back straight after the load
    // so that it cannot shape later images.
    MetafileExpectedExtent() = c.Expected;
    TMetafile m;
    Load(m, c.Bytes);
    MetafileExpectedExtent() = {};
    EXPECT_FALSE(m.Enhanced) << c.Name;
    EXPECT_TRUE(m.HandleValue()) << c.Name;
    EXPECT_EQ(m.MMWidth(), c.MMWidth) << c.Name;
    EXPECT_EQ(m.MMHeight(), c.MMHeight) << c.Name;
    EXPECT_EQ(m.WidthValue(), c.Width) << c.Name;
    EXPECT_EQ(m.HeightValue(), c.Height) << c.Name;
    // The units are reported as stored: a header with 0 is measured as if it had 96 but still says
    // 0.
    EXPECT_EQ(m.Inch(), c.Inch) << c.Name;
  }
}

TEST(Metafile, WindowsMetafileIsSavedWithAPlaceableHeaderAndReadsBackTheSameSize) {
  // Both passes describe a box of 1 x 0.5 inch, 1440 x 720 and 96 x 48 units, so the size read
  // back must be the same in each.
  for (uint16_t units : {1440, 96}) {
    TMetafile m;
    Load(m, Placeable(static_cast<int16_t>(units), static_cast<int16_t>(units / 2), units, RedWmf()));
    const std::vector<uint8_t> saved = Saved(m);
    // 22 bytes of placeable header and 18 of the metafile's own header; the reads below rely on
    // them being there.
    ASSERT_GT(saved.size(), 22u + 18u);
    EXPECT_EQ(At16(saved, 0) | (At16(saved, 2) << 16), static_cast<int>(kPlaceableKey));
    uint16_t sum = 0;
    // Recomputes the checksum on its own: the first ten words combined by exclusive or must give
    // the eleventh.
    for (int i = 0; i < 10; ++i) sum ^= At16(saved, 2 * i);
    EXPECT_EQ(At16(saved, 20), sum);
    EXPECT_EQ(At16(saved, 14), units);
    EXPECT_EQ(At16(saved, 22), 1);  // the records follow: a memory metafile's header

    TMetafile back;
    Load(back, saved);
    EXPECT_EQ(back.MMWidth(), 2540) << units;
    EXPECT_EQ(back.MMHeight(), 1270) << units;
    TBitmap b;
    // A red centre pixel proves that the records came through, which the header fields alone would
    // not.
    MetafileToBitmap(back.HandleValue(), b, 20, 10);
    EXPECT_EQ(PixelOf(b, 10, 5), kMetaRed) << units;
  }
  // Read without a header: the box is the pixel size at 96 units per inch.
  TMetafile plain;
  Load(plain, RedWmf());
  const std::vector<uint8_t> saved = Saved(plain);
  EXPECT_EQ(At16(saved, 10), plain.WidthValue());
  EXPECT_EQ(At16(saved, 12), plain.HeightValue());
  EXPECT_EQ(At16(saved, 14), 96);
}

TEST(Metafile, EnhancedMetafileIsSavedByteForByte) {
  const gdi::HENHMETAFILE source = RedEmf(1000, 500);
  // The bytes are a copy, so they remain usable once the handle is deleted.
  const std::vector<uint8_t> bytes = BytesOf(source);
  gdi::DeleteEnhMetaFile(source);

  TResourceStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_TRUE(TMetafile::IsEnhancedStream(stream));
  // The kind test must put the position back, since the same stream is loaded next.
  EXPECT_EQ(stream.Position(), 0);
  TMetafile m;
  m.LoadFromStream(stream);
  EXPECT_TRUE(m.Enhanced);
  // Units per inch are a matter of the Windows kind. An enhanced image takes its size from its
  // frame and reports 0.
  EXPECT_EQ(m.Inch(), 0);
  EXPECT_EQ(m.MMWidth(), 1000);
  EXPECT_EQ(m.MMHeight(), 500);
  // 1000 * 96 / 2540 is 37.8, rounded to 38.
  EXPECT_EQ(m.WidthValue(), 38);  // 10 mm at 96 pixels per inch
  EXPECT_EQ(Saved(m), bytes);

  // Stored form data: a length that counts itself, then the bytes.
  TMemoryStream stored;
  // The count includes its own four bytes, so 500 bytes of image would be stored under a length of
  // 504.
  const int32_t length = static_cast<int32_t>(bytes.size()) + 4;
  stored.WriteExact(&length, 4);
  stored.WriteExact(bytes.data(), static_cast<int32_t>(bytes.size()));
  stored.MoveToPosition(0);
  TMetafile fromForm;
  fromForm.ReadStoredData(stored);
  EXPECT_EQ(Saved(fromForm), bytes);

  // Exactly 100 bytes are not an enhanced stream; neither is a Windows metafile.
  TResourceStream hundred(bytes.data(), 100);
  EXPECT_FALSE(TMetafile::IsEnhancedStream(hundred));
  const std::vector<uint8_t> wmf = RedWmf();
  TResourceStream windows(wmf.data(), static_cast<int32_t>(wmf.size()));
  EXPECT_FALSE(TMetafile::IsEnhancedStream(windows));
}

// A length of 4 counts nothing but itself, and smaller or negative lengths are taken the same way,
// without an error.
TEST(Metafile, StoredDataOfFourBytesOrLessIsEmpty) {
  for (int32_t length : {4, 0, -7}) {
    TMetafile m;
    // An image is loaded first, so the empty result shows that reading drops the old image.
    Load(m, RedWmf());
    TMemoryStream stored;
    stored.WriteExact(&length, 4);
    stored.MoveToPosition(0);
    m.ReadStoredData(stored);
    EXPECT_FALSE(m.HandleValue()) << length;
    EXPECT_EQ(m.MMWidth(), 0) << length;
    EXPECT_TRUE(Saved(m).empty()) << length;
  }
}

// Each case overwrites a good image with bad data. The load must raise EAbort and must not leave
// the earlier handle in place.
TEST(Metafile, DamagedDataAbortsAndLeavesAnEmptyImage) {
  const gdi::HENHMETAFILE source = RedEmf(1000, 500);
  const std::vector<uint8_t> emf = BytesOf(source);
  gdi::DeleteEnhMetaFile(source);
  std::vector<uint8_t> beyond = emf;  // total size past the data
  // Bytes 48 to 51 of the header hold the total size; setting the lower three to 0xFF claims at
  // least 16,777,215 bytes.
  beyond[48] = 0xFF;
  beyond[49] = 0xFF;
  beyond[50] = 0xFF;
  std::vector<uint8_t> recordLies = emf;  // the first record after the header claims too much
  // The header gives its own size at byte 4, and the next record begins where it ends. That
  // record's size field lies 4 bytes in, after its type.
  const uint32_t headerSize = emf[4] | (emf[5] << 8);
  recordLies[headerSize + 4] = 0xF0;
  recordLies[headerSize + 5] = 0xFF;
  std::vector<uint8_t> wmfCut = RedWmf();
  // Ten bytes end inside the 18-byte header of a Windows metafile.
  wmfCut.resize(10);
  std::vector<uint8_t> placeableOnly = Placeable(100, 100, 96, {});
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } const cases[] = {
      {"empty", {}},
      {"emf total size beyond the data", beyond},
      {"emf record size lies", recordLies},
      {"wmf cut short", wmfCut},
      {"placeable header only", placeableOnly},
      {"noise", std::vector<uint8_t>(300, 0x5A)},
  };
  for (const TCase& c : cases) {
    TMetafile m;
    Load(m, RedWmf());
    EXPECT_THROW(Load(m, c.Bytes), EAbort) << c.Name;
    EXPECT_FALSE(m.HandleValue()) << c.Name;
    // IsEmpty does not follow the handle: it is false here although no handle is left. Code that
    // needs a picture to draw has to ask HandleValue.
    EXPECT_FALSE(m.IsEmpty()) << c.Name;
  }
  // A stored length beyond the stream.
  TMemoryStream stored;
  // Claims a gigabyte while only 40 bytes follow.
  const int32_t length = 1 << 30;
  stored.WriteExact(&length, 4);
  stored.WriteExact(emf.data(), 40);
  stored.MoveToPosition(0);
  TMetafile m;
  EXPECT_THROW(m.ReadStoredData(stored), EAbort);
  // A handle without a header is refused and stays the caller's.
  EXPECT_THROW(m.AttachHandle(gdi::HENHMETAFILE(0x7FFFFFF0)), EAbort);
}

// Assign shares one image between two objects, and the first change gives the changed object an
// image of its own.
TEST(Metafile, CopiesShareTheImageUntilOneChanges) {
  TMetafile a;
  a.AttachHandle(RedEmf(2000, 1000));
  TMetafile b;
  b.Assign(&a);
  EXPECT_EQ(a.Image(), b.Image());
  b.ApplyMMWidth(4000);
  EXPECT_NE(a.Image(), b.Image());
  EXPECT_EQ(a.MMWidth(), 2000);
  EXPECT_EQ(b.MMWidth(), 4000);
  EXPECT_NE(a.HandleValue(), b.HandleValue());

  // Pixel sizes map back through the reference device; a shared image stays as it was.
  TMetafile c;
  c.Assign(&a);
  c.ApplySize(a.WidthValue() * 2, a.HeightValue());
  EXPECT_EQ(a.MMWidth(), 2000);
  // The way through whole pixels costs accuracy. At 96 per inch 2000 is 76 pixels, and twice that
  // is 152 pixels or about 4022; one pixel is about 26 units, hence the tolerance of 30.
  EXPECT_NEAR(c.MMWidth(), 4000, 30);
  EXPECT_NEAR(c.MMHeight(), 1000, 30);

  // Detaching from a shared image leaves the other its handle.
  TMetafile d;
  d.Assign(&a);
  // The image is still shared with a, so d must give out a different handle. The caller owns it
  // and deletes it below.
  const gdi::HENHMETAFILE detached = d.DetachHandle();
  EXPECT_TRUE(detached);
  EXPECT_FALSE(d.HandleValue());
  EXPECT_TRUE(a.HandleValue());
  EXPECT_NE(detached, a.HandleValue());
  gdi::DeleteEnhMetaFile(detached);

  // Without a handle a pixel size is pending.
  TMetafile e;
  // With no handle there is nothing to measure, so the pixel size is only remembered and the size
  // in millimetres stays 0.
  e.ApplySize(30, 20);
  EXPECT_EQ(e.WidthValue(), 30);
  EXPECT_EQ(e.HeightValue(), 20);
  EXPECT_EQ(e.MMWidth(), 0);
}

TEST(Metafile, DrawPlaysIntoTheRectangleWithoutItsRightAndBottom) {
  TMetafile m;
  m.AttachHandle(RedEmf(1000, 1000));
  TBitmap b;
  b.ApplyPixelFormat(pf24bit);
  b.ApplySize(20, 20);
  // The white ground lets pixels the metafile must not touch be told from painted ones.
  b.Canvas().Brush().ApplyColor(kMetaWhite);
  b.Canvas().FillRectangle(TRect{0, 0, 20, 20});
  // The rectangle {2, 3, 12, 13} covers columns 2 to 11 and rows 3 to 12; the pixels read below
  // lie just inside and just outside these edges.
  b.Canvas().StretchGraphic(TRect{2, 3, 12, 13}, &m);
  EXPECT_EQ(PixelOf(b, 2, 3), kMetaRed);
  EXPECT_EQ(PixelOf(b, 11, 12), kMetaRed);
  EXPECT_EQ(PixelOf(b, 12, 12), kMetaWhite);
  EXPECT_EQ(PixelOf(b, 11, 13), kMetaWhite);
  EXPECT_EQ(PixelOf(b, 1, 3), kMetaWhite);
}

TEST(Metafile, PaletteTakesAtMost256Entries) {
  // A header and an EOF record carrying n palette entries.
  const auto withPalette = [](uint32_t n) {
    const gdi::HENHMETAFILE m = RedEmf(100, 100);
    std::vector<uint8_t> b = BytesOf(m);
    gdi::DeleteEnhMetaFile(m);
    const uint32_t headerSize = b[4] | (b[5] << 8);
    // Keeps the header alone; the drawing records go and the end record built below takes their
    // place.
    b.resize(headerSize);
    // Four leading fields and a closing one make 20 bytes, and each entry adds 4: 300 entries give
    // 1220.
    const uint32_t eofSize = 20 + 4 * n;
    const auto put32 = [&b](uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(14);
    put32(eofSize);
    put32(n);
    // The entries start 16 bytes into the record, right behind its four leading fields.
    put32(16);
    for (uint32_t i = 0; i < n; ++i) put32(i & 0xFFFFFF);
    // The size is repeated at the very end so that the record can be found from the end of the
    // file.
    put32(eofSize);
    // The header still holds the total of the records just removed, so it is set to the new
    // length.
    for (int i = 0; i < 4; ++i) b[48 + i] = static_cast<uint8_t>(b.size() >> (8 * i));
    b[52] = 1;  // record count
    b[53] = b[54] = b[55] = 0;
    return b;
  };
  // 300 entries are cut to 256, and none at all gives no palette rather than an empty one.
  for (const auto& [n, expected] : {std::pair{300u, 256}, std::pair{2u, 2}, std::pair{0u, 0}}) {
    TMetafile m;
    Load(m, withPalette(n));
    const gdi::HPALETTE palette = m.Palette();
    EXPECT_EQ(bool(palette), expected > 0) << n;
    EXPECT_EQ(m.PaletteModified, expected > 0) << n;
    if (!palette) continue;
    // For a palette GetObject writes only a 16-bit entry count.
    uint16_t entries = 0;
    gdi::GetObject(palette, sizeof entries, &entries);
    EXPECT_EQ(entries, expected) << n;
    EXPECT_EQ(m.Palette(), palette) << n;  // made once
  }
}

TEST(Metafile, TransparentBitmapBecomesAMetafileShowingWhite) {
  TBitmap source;
  source.ApplyPixelFormat(pf24bit);
  source.ApplySize(8, 6);
  source.Canvas().Brush().ApplyColor(kMetaBlue);
  source.Canvas().FillRectangle(TRect{0, 0, 8, 6});
  source.Canvas().Brush().ApplyColor(kMetaRed);
  // Red fills columns 2 to 5 and rows 1 to 3, leaving a blue border that becomes the transparent
  // part.
  source.Canvas().FillRectangle(TRect{2, 1, 6, 4});
  source.ApplyTransparentColor(kMetaBlue);
  source.ApplyTransparent(true);

  const gdi::HENHMETAFILE m = BitmapToMetafile(source);
  ASSERT_TRUE(m);
  TBitmap shown;
  // A size of 0 x 0 asks for the metafile's own size, here 8 x 6.
  MetafileToBitmap(m, shown, 0, 0);
  EXPECT_EQ(shown.WidthValue(), 8);
  EXPECT_EQ(shown.HeightValue(), 6);
  EXPECT_EQ(PixelOf(shown, 0, 0), kMetaWhite);
  EXPECT_EQ(PixelOf(shown, 7, 5), kMetaWhite);
  EXPECT_EQ(PixelOf(shown, 3, 2), kMetaRed);
  EXPECT_EQ(shown.PixelFormatValue(), pf1bit);  // two colours

  // The same bitmap, not transparent, keeps its colour.
  source.ApplyTransparent(false);
  const gdi::HENHMETAFILE opaque = BitmapToMetafile(source);
  TBitmap plain;
  // At 16 x 12 each source pixel doubles, so (7, 5) shows source pixel (3, 2), which is red.
  MetafileToBitmap(opaque, plain, 16, 12);
  EXPECT_EQ(plain.WidthValue(), 16);
  EXPECT_EQ(PixelOf(plain, 0, 0), kMetaBlue);
  EXPECT_EQ(PixelOf(plain, 7, 5), kMetaRed);
  gdi::DeleteEnhMetaFile(opaque);

  // The handle and JPEG forms; 0 for a handle that is no metafile.
  const gdi::HBITMAP handle = MetafileToBitmapHandle(m, 0, 0);
  ASSERT_TRUE(handle);
  gdi::BITMAP info{};
  gdi::GetObject(handle, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 8);
  gdi::DeleteObject(handle);
  EXPECT_FALSE(MetafileToBitmapHandle(gdi::HENHMETAFILE(0x7FFFFFF0), 0, 0));
  TJPEGImage jpeg;
  MetafileToJpeg(m, jpeg, 0, 0);
  EXPECT_EQ(jpeg.WidthValue(), 8);
  EXPECT_FALSE(jpeg.Data().empty());
  gdi::DeleteEnhMetaFile(m);
}

// The file name decides which kind is read, and the upper-case "a.EMF" checks that the case of the
// extension does not matter.
TEST(Metafile, PictureLoadsBothKindsByExtension) {
  test::TTestDir dir;
  const gdi::HENHMETAFILE source = RedEmf(500, 500);
  const std::vector<uint8_t> emf = BytesOf(source);
  gdi::DeleteEnhMetaFile(source);
  const std::vector<uint8_t> wmf = Placeable(1440, 720, 1440, RedWmf());
  for (const auto& [name, bytes] : {std::pair{"a.EMF", emf}, std::pair{"b.wmf", wmf}}) {
    const std::string path = dir.Path(name);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // picture opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    TPicture picture;
    picture.LoadFromFile(path);
    auto* m = dynamic_cast<TMetafile*>(picture.Graphic());
    ASSERT_NE(m, nullptr) << name;
    EXPECT_TRUE(m->HandleValue()) << name;
  }
}

}  // namespace
}  // namespace qv
