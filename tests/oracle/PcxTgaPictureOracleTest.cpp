// What netpbm says of the PCX and Targa files we read: the fixtures made by its writers
// (ppmtopcx, pamtotga) decode to the pixels pcxtoppm and tgatoppm report. Skipped, saying why,
// when netpbm is missing (scripts/setup installs it).
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "formats/pictures/PCX.h"
#include "formats/pictures/Targa.h"
#include "foundation/Canvas.h"

namespace qv {
namespace {

const std::string kNetpbmFixtures = std::string(QV_FIXTURES) + "/pictures/";

std::string ReadNetpbmFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A binary PPM (P6, maxval 255) as 0xBBGGRR colour values, rows top-down.
bool ParsePpm(const std::string& data, int32_t& width, int32_t& height, std::vector<TColorRef>& pixels) {
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return false;
  std::vector<uint8_t> raw(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  for (size_t i = 0; i < raw.size(); i += 3) pixels.push_back(raw[i] | raw[i + 1] << 8 | raw[i + 2] << 16);
  return true;
}

// How each channel of the tool's pixels is expected to come out of our reader.
enum class TNetpbmChannels {
  Exact,
  SixBitMap,   // a colour map kept in 6 bits and widened by 4
  SixBitGrey,  // the fixed grey ramp of 6-bit values, v × 63 / 255, widened by 4
};

TColorRef ExpectedNetpbmColour(TColorRef c, TNetpbmChannels channels) {
  TColorRef out = 0;
  for (int shift : {0, 8, 16}) {
    uint32_t v = c >> shift & 255;
    if (channels == TNetpbmChannels::SixBitMap) v = v / 4 * 4;
    if (channels == TNetpbmChannels::SixBitGrey) v = v * 63 / 255 * 4;
    out |= v << shift;
  }
  return out;
}

template <class TImage>
void ExpectSameAsNetpbm(const std::string& name, const char* tool, TNetpbmChannels channels) {
  const std::string path = kNetpbmFixtures + name;
  std::string ppm;
  ASSERT_EQ(test::RunTool({tool, path}, ppm), 0) << name;
  int32_t width = 0, height = 0;
  std::vector<TColorRef> theirs;
  // The tools write their warnings to the same output: the picture starts at "P6".
  ASSERT_TRUE(ParsePpm(ppm.substr(std::min(ppm.find("P6"), ppm.size())), width, height, theirs)) << name;
  const std::string bytes = ReadNetpbmFixture(path);
  TImage image;
  image.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(image.WidthValue(), width) << name;
  ASSERT_EQ(image.HeightValue(), height) << name;
  int wrong = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const TColorRef ours = image.Canvas().PixelAt(x, y) & 0xFFFFFF;
      const TColorRef expected = ExpectedNetpbmColour(theirs[static_cast<size_t>(y * width + x)], channels);
      if (ours != expected && wrong++ < 5)
        ADD_FAILURE() << name << " at " << x << "," << y << std::hex << ": ours " << ours << ", " << expected;
    }
}

std::vector<std::string> NetpbmFixtures(const std::string& suffix) {
  std::vector<std::string> names;
  if (DIR* d = opendir(kNetpbmFixtures.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.rfind("netpbm-", 0) == 0 && name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PcxTgaPictureOracle, NetpbmPcxFilesDecodeAsPcxtoppmDecodesThem) {
  if (!test::ToolInstalled("pcxtoppm")) GTEST_SKIP() << "pcxtoppm is not installed (netpbm)";
  const std::vector<std::string> names = NetpbmFixtures(".pcx");
  ASSERT_GE(names.size(), 6u);
  for (const std::string& name : names) ExpectSameAsNetpbm<TPCXImage>(name, "pcxtoppm", TNetpbmChannels::Exact);
}

TEST(PcxTgaPictureOracle, NetpbmTargaFilesDecodeAsTgatoppmDecodesThem) {
  if (!test::ToolInstalled("tgatoppm")) GTEST_SKIP() << "tgatoppm is not installed (netpbm)";
  const std::vector<std::string> names = NetpbmFixtures(".tga");
  ASSERT_GE(names.size(), 6u);
  // Colour-mapped and grey files go through the 6-bit palette.
  for (const std::string& name : names)
    ExpectSameAsNetpbm<TTargaImage>(name, "tgatoppm",
                                    name.find(".rgb") != std::string::npos    ? TNetpbmChannels::Exact
                                    : name.find(".mono") != std::string::npos ? TNetpbmChannels::SixBitGrey
                                                                              : TNetpbmChannels::SixBitMap);
}

}  // namespace
}  // namespace qv
