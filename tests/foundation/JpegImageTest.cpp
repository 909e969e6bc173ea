/*
 * Checks a JPEG picture on its way from a bitmap to encoded bytes, through streams and back to
 * pixels. A small gradient made once per test is encoded by Assign, and its bytes then serve as
 * input for the loading tests. Loading keeps the bytes as they came, so saving returns them
 * unchanged, while the pixels come from the decoded bitmap. Input that is damaged or too large
 * must raise EInvalidGraphic.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/Bitmap.h"
#include "foundation/Exceptions.h"
#include "foundation/JpegImage.h"
#include "foundation/Picture.h"
#include "foundation/PictureTestSupport.h"

namespace qv {
namespace {

using gfx_test::LoadBytes;
using gfx_test::MakeBitmap24;
using gfx_test::PixelOf;

// Red grows by 16 per column up to 240, green by 32 per row up to 224, and blue stays at 128. The
// smooth slopes keep the loss from JPEG coding small.
std::unique_ptr<TBitmap> Gradient() {
  return MakeBitmap24(16, 8, [](int32_t x, int32_t y) {
    return static_cast<TColorRef>(x * 16) | static_cast<TColorRef>(y * 32) << 8 | 0x800000u;
  });
}

TEST(JpegImage, TakingABitmapEncodesAndTheBytesReadAreWrittenBack) {
  auto source = Gradient();
  TJPEGImage jpeg;
  jpeg.Assign(source.get());
  ASSERT_FALSE(jpeg.IsEmpty());
  EXPECT_EQ(jpeg.WidthValue(), 16);
  EXPECT_EQ(jpeg.HeightValue(), 8);
  EXPECT_FALSE(jpeg.Grayscale());
  const std::vector<uint8_t> bytes = jpeg.Data();
  ASSERT_GT(bytes.size(), 100u);
  // FF D8 is the marker that starts a JPEG stream.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  // Quality 90 keeps the colours close.
  for (int32_t x : {0, 7, 15}) {
    const TColorRef a = PixelOf(*source, x, 3), b = PixelOf(*jpeg.Bitmap(), x, 3);
    // The three channels are compared one by one, since a difference of the packed values would
    // mix them.
    for (int s : {0, 8, 16}) EXPECT_LT(std::abs(int((a >> s) & 255) - int((b >> s) & 255)), 12);
  }

  TJPEGImage read;
  LoadBytes(read, bytes);
  TMemoryStream saved;
  read.SaveToStream(saved);
  EXPECT_EQ(std::vector<uint8_t>(saved.Memory(), saved.Memory() + saved.Size()), bytes);

  // Drawn and given to a bitmap through its decoded pixels.
  TBitmap back;
  back.Assign(&read);
  EXPECT_EQ(back.WidthValue(), 16);
  EXPECT_EQ(PixelOf(back, 5, 5), PixelOf(*read.Bitmap(), 5, 5));
}

TEST(JpegImage, DamagedDataRaisesAndKeepsThePicture) {
  auto source = Gradient();
  TJPEGImage good;
  good.Assign(source.get());
  const std::vector<uint8_t> bytes = good.Data();
  const std::vector<std::vector<uint8_t>> damaged = {
      std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)),
      std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2),
      {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'},
  };
  for (const auto& d : damaged) {
    TJPEGImage jpeg;
    // The object holds a picture before the failing load, so the checks below show that neither
    // its bytes nor its size were touched.
    jpeg.Assign(&good);
    EXPECT_THROW(LoadBytes(jpeg, d), EInvalidGraphic) << d.size();
    EXPECT_EQ(jpeg.Data(), bytes);
    EXPECT_EQ(jpeg.WidthValue(), 16);
  }
  // An empty stream (a missing resource) gives an empty picture.
  TJPEGImage empty;
  LoadBytes(empty, {});
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(JpegImage, PicturesAboveTheCapAreRefusedBeforeDecoding) {
  auto source = Gradient();
  TJPEGImage jpeg;
  jpeg.Assign(source.get());
  const int64_t cap = MaxPicturePixels();
  // The gradient has 16 * 8 = 128 pixels, just above this cap. The old cap is put back before the
  // second load, which shows that the cap alone caused the refusal.
  SetMaxPicturePixels(100);
  TJPEGImage other;
  EXPECT_THROW(LoadBytes(other, jpeg.Data()), EInvalidGraphic);
  SetMaxPicturePixels(cap);
  EXPECT_NO_THROW(LoadBytes(other, jpeg.Data()));
}

TEST(JpegImage, StoredDataIsLengthPrefixed) {
  auto source = Gradient();
  TJPEGImage jpeg;
  jpeg.Assign(source.get());
  TMemoryStream stored;
  const int32_t n = static_cast<int32_t>(jpeg.Data().size());
  // The stored form is a 4-byte length followed by that many bytes. The "tail" stands for whatever
  // follows in the stream and must stay unread, so the position ends at n + 4.
  stored.WriteExact(&n, 4);
  stored.WriteExact(jpeg.Data().data(), n);
  stored.WriteExact("tail", 4);
  stored.Seek(0, soFromBeginning);
  TJPEGImage read;
  read.ReadStoredData(stored);
  EXPECT_EQ(read.Data(), jpeg.Data());
  EXPECT_EQ(stored.CurrentPosition(), n + 4);
}

}  // namespace
}  // namespace qv
