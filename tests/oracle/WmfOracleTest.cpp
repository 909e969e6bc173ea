// Windows metafiles drawn by our converter and player against wmf2gd (libwmf), which renders them
// to PNG. Skipped when wmf2gd is not installed.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "oracle/ToolRunner.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMetafile.h"

namespace qv {
namespace {

using namespace gdi;

// The samples' window, the placeable header, our bitmap and the size asked of wmf2gd all use
// these, so the two pictures can be compared pixel by pixel. Being constexpr, they also fit into
// braced lists of 16-bit values without a narrowing error.
constexpr int32_t kW = 64, kH = 48;

// 8-bit RGB or RGBA PNG without interlacing to 0x00RRGGBB pixels (transparent ones white).
bool DecodePng(const std::vector<uint8_t>& png, int32_t& width, int32_t& height,
               std::vector<uint32_t>& out) {
  // PNG numbers are big-endian. The lambda checks no bounds, so callers make sure that four bytes
  // are there.
  auto be32 = [&png](size_t at) {
    return (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) | (uint32_t{png[at + 2]} << 8) |
           png[at + 3];
  };
  // The 8-byte signature and the IHDR chunk of 12 + 13 bytes make 33, the least that can hold a
  // header.
  if (png.size() < 33) return false;
  size_t at = 8;
  int channels = 0;
  std::vector<uint8_t> idat;
  while (at + 12 <= png.size()) {
    const uint32_t len = be32(at);
    const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
    // The loop condition guarantees at + 12 <= size, so this subtraction cannot wrap, whereas
    // adding a huge len to at might.
    if (len > png.size() - at - 12) return false;
    const uint8_t* data = png.data() + at + 8;
    if (type == "IHDR") {
      width = static_cast<int32_t>(be32(at + 8));
      height = static_cast<int32_t>(be32(at + 12));
      // Bytes 8, 9 and 12 of IHDR are bit depth, colour type and interlacing. Colour type 2 is RGB
      // and 6 is RGBA.
      if (data[8] != 8 || data[12] != 0 || (data[9] != 2 && data[9] != 6)) return false;
      channels = data[9] == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      // The compressed data may be split over several IDAT chunks that form one zlib stream, so
      // they are joined before unpacking.
      idat.insert(idat.end(), data, data + len);
    }
    at += 12 + len;
  }
  // channels is still 0 when no IHDR was found. The size limit keeps a bad header from asking for
  // a huge buffer.
  if (!channels || width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
  const size_t stride = static_cast<size_t>(width) * channels;
  // Each row has a filter byte in front of its pixels. An RGB picture of 64 x 48 unpacks to (192 +
  // 1) * 48 = 9264 bytes.
  std::vector<uint8_t> raw((stride + 1) * static_cast<size_t>(height));
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, idat.data(), idat.size()) != Z_OK || rawSize != raw.size())
    return false;
  // The row above the first one counts as zeros.
  std::vector<uint8_t> prev(stride, 0), row(stride);
  out.clear();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* src = raw.data() + y * (stride + 1) + 1;
    for (size_t i = 0; i < stride; ++i) {
      // a is the same channel of the pixel to the left, b the one above and c the one above left,
      // with 0 for those outside the picture. Filter 0 leaves the prediction at 0.
      const int a = i >= static_cast<size_t>(channels) ? row[i - channels] : 0;
      const int b = prev[i];
      const int c = i >= static_cast<size_t>(channels) ? prev[i - channels] : 0;
      int pred = 0;
      if (filter == 1) pred = a;
      if (filter == 2) pred = b;
      if (filter == 3) pred = (a + b) / 2;
      if (filter == 4) {
        // The Paeth filter takes the neighbour closest to a + b - c, with ties going to a, then b.
        // For a = 10, b = 20, c = 15 the estimate is 15, so c is chosen.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The sum is kept modulo 256, as PNG filters require.
      row[i] = static_cast<uint8_t>(src[i] + pred);
    }
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* px = row.data() + static_cast<size_t>(x) * channels;
      const bool clear = channels == 4 && px[3] < 128;
      out.push_back(clear ? 0xFFFFFF : (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2]);
    }
    prev = row;
  }
  return true;
}

// Records: size in words, function, 16-bit parameters.
std::vector<uint8_t> WmfRecords(const std::vector<std::pair<uint16_t, std::vector<int16_t>>>& records) {
  std::vector<uint8_t> body;
  // Metafile words are little-endian, low byte first.
  auto w16 = [&body](uint16_t v) {
    body.push_back(static_cast<uint8_t>(v));
    body.push_back(static_cast<uint8_t>(v >> 8));
  };
  for (const auto& [function, params] : records) {
    // The size counts itself (two words) and the function word, so a record with one parameter is
    // 4 words long.
    const uint32_t words = 3 + static_cast<uint32_t>(params.size());
    w16(static_cast<uint16_t>(words));
    w16(static_cast<uint16_t>(words >> 16));
    w16(function);
    for (int16_t p : params) w16(static_cast<uint16_t>(p));
  }
  // A record of three words with function 0 ends the metafile.
  w16(3);
  w16(0);
  w16(0);
  std::vector<uint8_t> out;
  auto o16 = [&out](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  // The 18 bytes of the header count towards the total, which is given in 16-bit words.
  const uint32_t words = static_cast<uint32_t>((18 + body.size()) / 2);
  // In order: type, header size in words, version, total size as two words, number of object
  // slots, longest record as two words, and an unused field. Eight slots cover the at most five
  // objects a sample creates, and 20 words exceed its longest record.
  for (uint16_t v : {uint16_t(1), uint16_t(9), uint16_t(0x300), uint16_t(words), uint16_t(words >> 16),
                     uint16_t(8), uint16_t(20), uint16_t(0), uint16_t(0)})
    o16(v);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Puts the 22-byte placeable header in front, with the bounds 0, 0, kW, kH at 96 units to the
// inch. Only the file for wmf2gd gets it, while OurRendering takes the bare records.
std::vector<uint8_t> Placeable(const std::vector<uint8_t>& records) {
  std::vector<uint16_t> words = {0xCDD7, 0x9AC6, 0, 0, 0, kW, kH, 96, 0, 0};
  uint16_t sum = 0;
  // The checksum is the XOR of the ten words before it.
  for (uint16_t w : words) sum ^= w;
  words.push_back(sum);
  std::vector<uint8_t> out;
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

std::vector<uint32_t> OurRendering(const std::vector<uint8_t>& records) {
  const HDC screen = GetScreenDC();
  METAFILEPICT pict;
  // The extent is in hundredths of a millimetre, worked out from the screen's size and resolution.
  // On a screen 320 mm and 1280 pixels wide, 64 pixels give 64 * 320 * 100 / 1280 = 1600.
  // Multiplying first keeps the integer division from losing the fraction.
  pict.xExt = kW * GetDeviceCaps(screen, HORZSIZE) * 100 / GetDeviceCaps(screen, HORZRES);
  pict.yExt = kH * GetDeviceCaps(screen, VERTSIZE) * 100 / GetDeviceCaps(screen, VERTRES);
  const HENHMETAFILE m =
      SetWinMetaFileBits(static_cast<uint32_t>(records.size()), records.data(), HDC(), &pict);
  EXPECT_TRUE(m);
  BITMAPINFO info{};
  info.bmiHeader.biWidth = kW;
  // A negative height stores the top row first, the same order in which DecodePng returns its
  // pixels.
  info.bmiHeader.biHeight = -kH;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HBITMAP b = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &bits);
  const HDC dc = CreateCompatibleDC(HDC());
  const HGDIOBJ old = SelectObject(dc, b);
  // The white ground matches the white that DecodePng gives to transparent pixels.
  PatBlt(dc, 0, 0, kW, kH, WHITENESS);
  // The rectangle for playing a metafile includes its right and bottom edges, hence the - 1.
  const TRect all{0, 0, kW - 1, kH - 1};
  PlayEnhMetaFile(dc, m, &all);
  // The pixels belong to the bitmap, so they are copied out before it is deleted.
  std::vector<uint32_t> out(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + kW * kH);
  for (uint32_t& p : out) p &= 0xFFFFFF;
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(b);
  DeleteEnhMetaFile(m);
  return out;
}

// Record parameters run backwards from the GDI call: a window extent is height, width, and a
// rectangle is bottom, right, top, left. Created objects take the slots 0, 1, 2 and so on, which
// the 0x012D records then select. A colour is two words, low one first: -32 is 0xFFE0, that is red
// 0xE0 and green 0xFF.
TEST(WmfOracle, ShapesAgreeWithWmf2gd) {
  if (!test::ToolInstalled("wmf2gd")) GTEST_SKIP() << "wmf2gd (libwmf-bin) is not installed";
  using R = std::vector<int16_t>;
  // Each sample first fills its whole window (wmf2gd fits the drawing's extent to the image).
  // No ellipses: wmf2gd leaves them unfilled.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> samples = {
      {"filled and outlined shapes",
       WmfRecords({{0x0103, R{8}}, {0x020B, R{0, 0}}, {0x020C, R{kH, kW}},
                   {0x02FC, R{0, -32, 0, 0}}, {0x02FA, R{0, 1, 0, -32, 0}}, {0x012D, R{0}}, {0x012D, R{1}},
                   {0x041B, R{kH, kW, 0, 0}},
                   {0x02FA, R{0, 1, 0, 0, 0}}, {0x012D, R{2}},
                   {0x02FC, R{0, 255, 0, 0}}, {0x012D, R{3}}, {0x041B, R{30, 40, 4, 4}},
                   {0x02FC, R{0, -256, 0, 0}}, {0x012D, R{4}}, {0x0324, R{3, 2, 46, 20, 46, 10, 34}},
                   {0x0325, R{3, 44, 4, 60, 20, 50, 40}}})},
      {"a scaled window",
       WmfRecords({{0x0103, R{8}}, {0x020B, R{0, 0}}, {0x020C, R{480, 640}},
                   {0x02FC, R{0, -32, 0, 0}}, {0x02FA, R{0, 1, 0, -32, 0}}, {0x012D, R{0}}, {0x012D, R{1}},
                   {0x041B, R{480, 640, 0, 0}}, {0x02FA, R{0, 10, 0, 0, 0}}, {0x012D, R{2}},
                   {0x02FC, R{0, 0, 128, 0}}, {0x012D, R{3}},
                   {0x041B, R{300, 300, 50, 50}}, {0x041B, R{450, 600, 320, 350}}})},
  };
  test::TTestDir dir;
  for (const auto& [name, records] : samples) {
    const std::string in = dir.Path("sample.wmf"), out = dir.Path("sample.png");
    {
      const std::vector<uint8_t> file = Placeable(records);
      // The stream is a temporary, so the file is closed at the end of this statement and complete
      // before wmf2gd opens it.
      std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    }
    std::string output;
    ASSERT_EQ(test::RunTool({"wmf2gd", "--maxwidth=" + std::to_string(kW),
                             "--maxheight=" + std::to_string(kH), "--maxsize", "-o", out, in},
                            output),
              0)
        << output;
    std::ifstream png(out, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    int32_t w = 0, h = 0;
    std::vector<uint32_t> theirs;
    ASSERT_TRUE(DecodePng(bytes, w, h, theirs)) << name;
    ASSERT_EQ(w, kW) << name;
    ASSERT_EQ(h, kH) << name;
    const std::vector<uint32_t> ours = OurRendering(records);
    // Edges may fall one pixel apart (wmf2gd scales the drawing's extent, right and bottom
    // included, onto the image): a pixel agrees when the other picture has its colour within one
    // pixel.
    const auto near = [](const std::vector<uint32_t>& img, int32_t x, int32_t y, uint32_t c) {
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t u = x + dx, v = y + dy;
          // Neighbours outside the picture are passed over, so a border pixel has fewer places to
          // find its colour.
          if (u >= 0 && v >= 0 && u < kW && v < kH && img[static_cast<size_t>(v * kW + u)] == c)
            return true;
        }
      return false;
    };
    int differing = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const size_t i = static_cast<size_t>(y * kW + x);
        // Both directions are needed. If our picture lacked a thin line, our white pixels there
        // would still find white next to the line in theirs, and only the line's own pixels
        // looking into ours would show the gap.
        differing += !near(theirs, x, y, ours[i]) || !near(ours, x, y, theirs[i]);
      }
    // One pixel in a hundred may differ: 64 * 48 / 100 = 30.
    EXPECT_LE(differing, kW * kH / 100) << name;
    int coloured = 0;
    for (uint32_t p : ours) coloured += p != 0xFFFFFF;
    // Two blank pictures would agree completely, so more than 307 of our pixels must be other than
    // white.
    EXPECT_GT(coloured, kW * kH / 10) << name;
  }
}

}  // namespace
}  // namespace qv
