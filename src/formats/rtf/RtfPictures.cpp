#include "formats/rtf/RtfPictures.h"

#include <array>
#include <cstring>

namespace qv {

namespace {

struct TShapePropertyName {
  const char* Name;
  int32_t Id;
};

constexpr std::array<TShapePropertyName, 12> kShapeProperties = {{
    {"alignHR", spAlignHR},
    {"dxHeightHR", spHeightHR},
    {"dxWidthHR", spWidthHR},
    {"fFilled", spFilled},
    {"fHorizRule", spHorizRule},
    {"fillColor", spFillColor},
    {"fLine", spLine},
    {"fLockAspectRatio", spLockAspectRatio},
    {"fNoshadeHR", spNoShadeHR},
    {"fStandardHR", spStandardHR},
    {"pctHR", spPercentHR},
    {"shapeType", spShapeType},
}};

bool SameLetters(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

uint32_t Big16(const uint8_t* p) {
  return uint32_t{p[0]} << 8 | p[1];
}
uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
int32_t Little32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}
int32_t Little16s(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

int32_t ClampTwips(int64_t v) {
  if (v < 0) v = -v;
  return v > 0x7FFFFFF ? 0x7FFFFFF : static_cast<int32_t>(v);
}

}  // namespace

int32_t ShapePropertyOfName(const std::string& name) {
  for (const TShapePropertyName& p : kShapeProperties)
    if (SameLetters(name, p.Name)) return p.Id;
  return -1;
}

void InitHorizontalLineParams(TShapeProperties& properties) {
  properties[spShapeType] = 1;
  auto height = properties.find(spHeightHR);
  if (height == properties.end() || height->second <= 0) properties[spHeightHR] = 30;
  properties[spFilled] = 1;
  properties[spLine] = 0;
  properties[spStandardHR] = 1;
  properties[spNoShadeHR] = 1;
  properties[spHorizRule] = 1;
}

bool JpegPixelSize(const std::string& data, int32_t& width, int32_t& height) {
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  const size_t n = data.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  size_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return false;
    const uint8_t marker = p[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
    const uint32_t length = Big16(p + at + 2);
    if (length < 2) return false;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      if (length < 7 || at + 9 > n) return false;
      height = static_cast<int32_t>(Big16(p + at + 5));
      width = static_cast<int32_t>(Big16(p + at + 7));
      return width > 0 && height > 0;
    }
    at += 2 + length;
  }
  return false;
}

bool PngPixelSize(const std::string& data, int32_t& width, int32_t& height) {
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  if (data.size() < 24 || std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) != 0 ||
      std::memcmp(p + 12, "IHDR", 4) != 0)
    return false;
  const uint32_t w = Big32(p + 16);
  const uint32_t h = Big32(p + 20);
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

bool MetafileTwipsSize(const std::string& data, int32_t kind, int32_t& width, int32_t& height) {
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  if (kind == rpEmf) {
    // The frame rectangle (hundredths of a millimetre) at offset 24 of the header record.
    if (data.size() < 40 || Little32(p) != 1) return false;
    const int64_t w = int64_t{Little32(p + 32)} - Little32(p + 24);
    const int64_t h = int64_t{Little32(p + 36)} - Little32(p + 28);
    width = ClampTwips(w * 1440 / 2540);
    height = ClampTwips(h * 1440 / 2540);
    return width > 0 && height > 0;
  }
  if (kind == rpWmf) {
    // The placeable header: key, handle, box (four 16-bit values), units per inch.
    if (data.size() < 22 || static_cast<uint32_t>(Little32(p)) != 0x9AC6CDD7u) return false;
    const int32_t unitsPerInch = static_cast<uint16_t>(p[14] | p[15] << 8);
    if (unitsPerInch == 0) return false;
    const int64_t w = int64_t{Little16s(p + 10)} - Little16s(p + 6);
    const int64_t h = int64_t{Little16s(p + 12)} - Little16s(p + 8);
    width = ClampTwips(w * 1440 / unitsPerInch);
    height = ClampTwips(h * 1440 / unitsPerInch);
    return width > 0 && height > 0;
  }
  return false;
}

const std::string& WhitePixelPng() {
  static const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
      "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63"
      "\xf8\xff\xff\x3f\x00\x05\xfe\x02\xfe\x0d\xef\x46\xb8\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
      "\x42\x60\x82",
      69);
  return png;
}

void TRtfPicture::FillFormat() {
  Format.Width = GoalWidth;
  Format.Height = GoalHeight;
  Format.ScaleX = ScaleX;
  Format.ScaleY = ScaleY;
  Format.FitToPage = FitToPage;
  for (const auto& [id, value] : Shape) Format.SetProperty(id, value);
}

}  // namespace qv
