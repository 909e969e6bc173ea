// TJPEGImage: a JPEG picture. The bytes read stay with the picture and are written back
// unchanged; the pixels are decoded at once (so damaged data raises at load) into an 8-bit
// grey or 24-bit bitmap through which the picture draws. Taking a bitmap encodes it at
// quality 90.
//
// Limits: pictures of more than MaxPicturePixels() pixels, more than kMaxJpegScans scans,
// data that ends before the picture does, and everything the decoder rejects raise
// EInvalidGraphic; no error ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Graphic.h"

namespace qv {

class TBitmap;

inline constexpr int32_t kMaxJpegScans = 1000;
inline constexpr int32_t kJpegQuality = 90;

class TJPEGImage : public TGraphic {
  QV_GRAPHIC(TJPEGImage)
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  // From a TJPEGImage: its bytes and pixels; from a TBitmap: encoded at quality 90;
  // nullptr: empty.
  void Assign(TPersistent* source) override;
  // Into a TBitmap: the decoded pixels.
  void AssignTo(TPersistent* dest) override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool IsEmpty() const override;
  int32_t HeightValue() const override;
  int32_t WidthValue() const override;
  // A signed 32-bit length, then that many JPEG bytes.
  void ReadStoredData(TStream& stream) override;
  // The JPEG bytes from the position to the end.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  // Flat entry for outside bytes; EInvalidGraphic when they are no readable JPEG.
  void LoadFromBytes(const uint8_t* data, size_t size);
  const std::vector<uint8_t>& Data() const { return data_; }
  bool Grayscale() const { return grayscale_; }
  // The decoded picture (nullptr when empty).
  TBitmap* Bitmap() const { return bitmap_.get(); }

 private:
  std::vector<uint8_t> data_;
  std::unique_ptr<TBitmap> bitmap_;
  bool grayscale_ = false;
};

// Encodes the picture (made 24-bit in a copy) as a baseline JPEG.
std::vector<uint8_t> EncodeJpeg(TBitmap& bitmap, int32_t quality);

}  // namespace qv
