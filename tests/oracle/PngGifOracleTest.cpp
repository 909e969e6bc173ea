// What pngcheck and Pillow say of the PNG and GIF pictures we read and write: fixtures of every
// PNG colour type and depth, Adam7, tRNS and gAMA (tests/fixtures/pictures, made by the script
// there) decode to Pillow's pixels once gamma (display gamma 2.2) and blending over white are
// applied to them; every PNG we write passes pngcheck; the GIF fixtures decode as Pillow decodes
// them, and the GIFs we write decode in Pillow to the pixels we wrote. Each test skips, saying
// why, when its tool is missing.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "formats/pictures/GIF.h"
#include "formats/pictures/GifCodec.h"
#include "formats/pictures/PNG.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

const std::string kPictures = std::string(QV_FIXTURES) + "/pictures/";

std::string OraclePython() {
  std::string output;
  for (const char* python : {"python3", "/usr/bin/python3"})
    if (test::RunTool({python, "-c", "import PIL"}, output) == 0) return python;
  return {};
}

// Pillow's pixels of each file as the system shows them, one line a file: width, height and
// the pixels as hex red-green-blue. PNG: samples gamma-mapped by the file's gAMA, alpha (colour
// type 6, palette tRNS) blended over white, grey alpha dropped, 16-bit samples cut to their
// high byte. GIF: the transparent index white.
const char kOracleScript[] = R"(
import math, struct, sys
from PIL import Image
def gamma_table(data):
    at = 8
    table = list(range(256))
    while at + 8 <= len(data):
        n, kind = struct.unpack('>I4s', data[at:at + 8])
        if kind == b'IDAT':
            break
        if kind == b'gAMA' and n == 4:
            g = struct.unpack('>I', data[at + 8:at + 12])[0]
            e = 1.0 / (g * 0.00001 * 2.2)
            table = [int(math.floor(255.0 * (i / 255.0) ** e + 0.5)) for i in range(256)]
        at += 12 + n
    return table
def blend(c, a):
    return (a * c + 255 * (255 - a)) // 255
for f in sys.argv[1:]:
    data = open(f, 'rb').read()
    im = Image.open(f)
    out = []
    if data[:4] == b'GIF8':
        t = im.info.get('transparency')
        idx = list(im.getdata())
        rgb = list(im.convert('RGB').getdata())
        out = [(255, 255, 255) if t is not None and i == t else p for i, p in zip(idx, rgb)]
    else:
        depth, ct = data[24], data[25]
        gm = gamma_table(data)
        if ct in (0, 4):
            if im.mode in ('I', 'I;16', 'I;16B'):
                greys = [v >> 8 for v in im.getdata()]
            else:
                greys = [p[0] for p in im.convert('LA').getdata()]
            out = [(gm[v],) * 3 for v in greys]
        else:
            for r, g, b, a in im.convert('RGBA').getdata():
                r, g, b = gm[r], gm[g], gm[b]
                if ct == 6 or ct == 3:
                    r, g, b = blend(r, a), blend(g, a), blend(b, a)
                out.append((r, g, b))
    print(im.size[0], im.size[1], ' '.join('%02x%02x%02x' % p for p in out))
)";

struct TOraclePixels {
  int32_t Width = 0, Height = 0;
  std::vector<TColorRef> Colors;  // red in the low byte
};

std::vector<TOraclePixels> OracleDecode(const std::string& python, const std::vector<std::string>& files) {
  std::vector<std::string> args = {python, "-c", kOracleScript};
  args.insert(args.end(), files.begin(), files.end());
  std::string output;
  EXPECT_EQ(test::RunTool(args, output), 0) << output;
  std::vector<TOraclePixels> out;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    TOraclePixels p;
    in >> p.Width >> p.Height;
    std::string hex;
    while (in >> hex) {
      const auto v = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
      p.Colors.push_back((v >> 16) | (v & 0xFF00) | ((v & 0xFF) << 16));
    }
    out.push_back(p);
  }
  return out;
}

void ExpectSamePixels(TBitmap& b, const TOraclePixels& expected, const std::string& what) {
  ASSERT_EQ(b.WidthValue(), expected.Width) << what;
  ASSERT_EQ(b.HeightValue(), expected.Height) << what;
  ASSERT_EQ(expected.Colors.size(), static_cast<size_t>(expected.Width) * expected.Height) << what;
  for (int32_t y = 0; y < expected.Height; ++y)
    for (int32_t x = 0; x < expected.Width; ++x) {
      const TColorRef ours = b.Canvas().PixelAt(x, y) & 0xFFFFFF;
      const TColorRef theirs = expected.Colors[static_cast<size_t>(y * expected.Width + x)];
      ASSERT_EQ(ours, theirs) << what << " at " << x << "," << y;
    }
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FixturesEndingIn(const std::string& ext) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(kPictures))
    if (e.path().extension() == ext) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// 1-, 4-, 8- and 24-bit bitmaps with varied pixels.
std::vector<std::unique_ptr<TBitmap>> SampleBitmaps() {
  std::vector<std::unique_ptr<TBitmap>> out;
  for (int bits : {1, 4, 8, 24}) {
    std::vector<gdi::RGBQUAD> colors;
    for (int i = 0; bits <= 8 && i < (1 << bits); ++i)
      colors.push_back({static_cast<uint8_t>(i * 5), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 9), 0});
    auto b = NewDibBitmap(37, 19, bits, colors);
    for (int32_t y = 0; y < 19; ++y)
      for (int32_t i = 0; i < (37 * bits + 7) / 8; ++i)
        b->ScanLine(y)[i] = static_cast<uint8_t>(bits == 24 ? (i / 3 * 11 + y * 3) % 9 * 29 : y * 13 + i * 7);
    out.push_back(std::move(b));
  }
  return out;
}

TEST(PngGifOracle, PngFixturesDecodeAsPillowDecodesThem) {
  const std::string python = OraclePython();
  if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
  const std::vector<std::string> files = FixturesEndingIn(".png");
  ASSERT_GE(files.size(), 20u);
  const std::vector<TOraclePixels> theirs = OracleDecode(python, files);
  ASSERT_EQ(theirs.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<uint8_t> bytes = ReadBytes(files[i]);
    TPNGImage png;
    png.LoadFromBytes(bytes.data(), bytes.size());
    ExpectSamePixels(png, theirs[i], files[i]);
  }
}

TEST(PngGifOracle, PngcheckAcceptsEveryPngWeWriteAndPillowReadsItsPixels) {
  if (!test::ToolInstalled("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
  const std::string python = OraclePython();
  test::TTestDir dir;
  std::vector<std::string> written;
  std::vector<std::unique_ptr<TBitmap>> sources = SampleBitmaps();
  for (const std::string& f : FixturesEndingIn(".png")) {  // every fixture read and written again
    const std::vector<uint8_t> bytes = ReadBytes(f);
    auto png = std::make_unique<TPNGImage>();
    png->LoadFromBytes(bytes.data(), bytes.size());
    sources.push_back(std::move(png));
  }
  for (size_t i = 0; i < sources.size(); ++i) {
    TPNGImage png;
    png.Assign(sources[i].get());
    written.push_back(dir.Path("out" + std::to_string(i) + ".png"));
    png.SaveToFile(written.back());
    std::string output;
    EXPECT_EQ(test::RunTool({"pngcheck", written.back()}, output), 0) << output;
  }
  if (python.empty()) return;
  const std::vector<TOraclePixels> theirs = OracleDecode(python, written);
  ASSERT_EQ(theirs.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) ExpectSamePixels(*sources[i], theirs[i], written[i]);
}

TEST(PngGifOracle, GifFixturesDecodeAsPillowDecodesThemAndOurGifsReadBack) {
  const std::string python = OraclePython();
  if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
  const std::vector<std::string> files = FixturesEndingIn(".gif");
  ASSERT_GE(files.size(), 4u);
  const std::vector<TOraclePixels> theirs = OracleDecode(python, files);
  ASSERT_EQ(theirs.size(), files.size());
  test::TTestDir dir;
  std::vector<std::string> written;
  std::vector<std::unique_ptr<TBitmap>> shown;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<uint8_t> bytes = ReadBytes(files[i]);
    TGIFImage gif;
    gif.LoadFromBytes(bytes.data(), bytes.size());
    ExpectSamePixels(gif.GetCurrentBitmap(), theirs[i], files[i]);
    // Written back: the same LZW data under an 87a header, without the graphic control
    // extension, so a transparent colour shows as its table colour there.
    if (gif.Frame(0).Extensions().size()) continue;
    written.push_back(dir.Path("again" + std::to_string(i) + ".gif"));
    gif.SaveToFile(written.back());
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(&gif.GetCurrentBitmap());
    shown.push_back(std::move(copy));
  }
  // Encoded afresh: palette bitmaps as they are, a 24-bit one of few colours exactly.
  for (auto& b : SampleBitmaps()) {
    TGIFImage gif;
    gif.Assign(b.get());
    written.push_back(dir.Path("new" + std::to_string(written.size()) + ".gif"));
    gif.SaveToFile(written.back());
    shown.push_back(std::move(b));
  }
  const std::vector<TOraclePixels> ofOurs = OracleDecode(python, written);
  ASSERT_EQ(ofOurs.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) ExpectSamePixels(*shown[i], ofOurs[i], written[i]);
}

}  // namespace
}  // namespace qv
