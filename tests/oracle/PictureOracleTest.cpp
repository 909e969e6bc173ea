// What Pillow and djpeg say of the pictures we read and write: BMP files of every depth and
// compression decode to the pixels Pillow reports, our own BMP output decodes to the same in
// Pillow, and JPEG pictures decode exactly as djpeg decodes them. Each test skips, saying
// why, when its tool is missing (scripts/setup installs them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "ToolRunner.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/JpegImage.h"
#include "foundation/Streams.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

const std::string kSeeds = std::string(QV_FIXTURES) + "/../../fuzz/corpus/";

// A Python with Pillow: the one on PATH, else the system's.
std::string PillowPython() {
  std::string output;
  for (const char* python : {"python3", "/usr/bin/python3"})
    if (test::RunTool({python, "-c", "import PIL"}, output) == 0) return python;
  return {};
}

struct TPixels {
  int32_t Width = 0, Height = 0;
  std::vector<TColorRef> Rgb;  // rows top-down, colour values
};

// Pillow's decoding of each file, one line a file: width, height, then the pixels as hex.
std::vector<TPixels> PillowDecode(const std::string& python, const std::vector<std::string>& files) {
  std::vector<std::string> args = {
      python, "-c",
      "import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
      "  im=Image.open(f).convert('RGB')\n"
      "  print(im.size[0],im.size[1],' '.join('%02x%02x%02x'%p for p in im.getdata()))\n"};
  args.insert(args.end(), files.begin(), files.end());
  std::string output;
  EXPECT_EQ(test::RunTool(args, output), 0) << output;
  std::vector<TPixels> out;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    TPixels p;
    in >> p.Width >> p.Height;
    std::string hex;
    while (in >> hex) {
      const auto v = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
      p.Rgb.push_back((v >> 16) | (v & 0xFF00) | ((v & 0xFF) << 16));
    }
    out.push_back(p);
  }
  return out;
}

void ExpectPixels(TBitmap& b, const TPixels& expected, int tolerance, const std::string& what) {
  ASSERT_EQ(b.WidthValue(), expected.Width) << what;
  ASSERT_EQ(b.HeightValue(), expected.Height) << what;
  for (int32_t y = 0; y < expected.Height; ++y)
    for (int32_t x = 0; x < expected.Width; ++x) {
      const TColorRef ours = b.Canvas().PixelAt(x, y) & 0xFFFFFF;
      const TColorRef theirs = expected.Rgb[static_cast<size_t>(y * expected.Width + x)];
      for (int s : {0, 8, 16})
        ASSERT_LE(std::abs(int((ours >> s) & 255) - int((theirs >> s) & 255)), tolerance)
            << what << " at " << x << "," << y << ": ours " << std::hex << ours << ", "
            << theirs;
    }
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(PictureOracle, BmpFilesDecodeAsPillowDecodesThem) {
  const std::string python = PillowPython();
  if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
  // 1, 4, 8 (grey and palette), 24 and 32 bits, 5-5-5 and 5-6-5, bit fields in a larger
  // header, RLE4, RLE8, a core header, top-down rows, a short colour table.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(kSeeds + "bmp")) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 12u);
  test::TTestDir dir;
  std::vector<std::string> written;
  std::vector<std::unique_ptr<TBitmap>> bitmaps;
  for (const std::string& f : files) {
    const std::vector<uint8_t> bytes = ReadAll(f);
    auto b = std::make_unique<TBitmap>();
    b->LoadFromBytes(bytes.data(), bytes.size());
    const std::string out = dir.Path(fs::path(f).filename().string());
    b->SaveToFile(out);
    written.push_back(out);
    bitmaps.push_back(std::move(b));
  }
  const std::vector<TPixels> theirs = PillowDecode(python, files);
  const std::vector<TPixels> ofOurs = PillowDecode(python, written);
  ASSERT_EQ(theirs.size(), files.size());
  ASSERT_EQ(ofOurs.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    // 5-bit channels widen by rounding here and by repeating bits there: one step apart.
    const int tolerance = bitmaps[i]->Image().Dib.dsBmih.biBitCount == 16 ? 1 : 0;
    ExpectPixels(*bitmaps[i], theirs[i], tolerance, files[i]);
    ExpectPixels(*bitmaps[i], ofOurs[i], tolerance, written[i]);
  }
}

// A binary PPM (P6) or PGM (P5) as djpeg writes it.
TPixels ReadPnm(const std::string& data) {
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  TPixels p;
  in >> magic >> p.Width >> p.Height >> maxval;
  in.get();
  const int channels = magic == "P6" ? 3 : 1;
  std::vector<uint8_t> raw(static_cast<size_t>(p.Width) * p.Height * channels);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  for (size_t i = 0; i < raw.size(); i += channels) {
    const uint8_t r = raw[i], g = raw[i + (channels == 3 ? 1 : 0)], b = raw[i + (channels == 3 ? 2 : 0)];
    p.Rgb.push_back(r | g << 8 | b << 16);
  }
  return p;
}

TEST(PictureOracle, JpegPicturesDecodeAsDjpegDecodesThem) {
  if (!test::ToolInstalled("djpeg")) GTEST_SKIP() << "djpeg is not installed";
  for (const char* name : {"rgb.jpg", "grey.jpg", "progressive.jpg", "q10.jpg", "subsample.jpg"}) {
    const std::string path = kSeeds + "jpeg/" + name;
    std::string pnm;
    ASSERT_EQ(test::RunTool({"djpeg", "-pnm", path}, pnm), 0) << name;
    const std::vector<uint8_t> bytes = ReadAll(path);
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(jpeg.Grayscale(), std::string(name) == "grey.jpg");
    ExpectPixels(*jpeg.Bitmap(), ReadPnm(pnm), 0, name);
    TMemoryStream saved;
    jpeg.SaveToStream(saved);
    EXPECT_EQ(std::vector<uint8_t>(saved.Memory(), saved.Memory() + saved.Size()), bytes) << name;
  }
}

}  // namespace
}  // namespace qv
