// What tiff2rgba says of the TIFF files we read: the fixtures made by tiffcp (CCITT Group 3 and
// 4, LZW with and without the predictor, PackBits, none; tiles, separate planes, big-endian,
// FillOrder 2, several strips) decode to the pixels it reports, and so do the files we write.
// Skipped, saying why, when libtiff-tools is missing.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "ToolRunner.h"
#include "formats/pictures/Tiff.h"
#include "foundation/Canvas.h"
#include "foundation/Streams.h"

namespace qv {
namespace {

const std::string kTiffFixtures = std::string(QV_FIXTURES) + "/pictures/";

std::string ReadTiffFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void LoadTiffBytes(TTiffImage& image, const std::string& bytes) {
  image.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// tiff2rgba's decoding of the file, as an uncompressed RGBA TIFF read back by the reader's
// plainest path (8-bit samples as they are).
void ExpectSameAsTiff2rgba(TTiffImage& ours, const std::string& path, const std::string& what) {
  test::TTestDir dir;
  const std::string out = dir.Path("rgba.tif");
  std::string output;
  ASSERT_EQ(test::RunTool({"tiff2rgba", "-c", "none", path, out}, output), 0) << what << output;
  TTiffImage theirs;
  LoadTiffBytes(theirs, ReadTiffFixture(out));
  ASSERT_EQ(ours.WidthValue(), theirs.WidthValue()) << what;
  ASSERT_EQ(ours.HeightValue(), theirs.HeightValue()) << what;
  int wrong = 0;
  for (int32_t y = 0; y < ours.HeightValue(); ++y)
    for (int32_t x = 0; x < ours.WidthValue(); ++x) {
      const TColorRef a = ours.Canvas().PixelAt(x, y) & 0xFFFFFF;
      const TColorRef b = theirs.Canvas().PixelAt(x, y) & 0xFFFFFF;
      if (a != b && wrong++ < 5) ADD_FAILURE() << what << " at " << x << "," << y << std::hex << ": ours " << a << ", " << b;
    }
}

TEST(TiffReaderOracle, TiffcpFixturesDecodeAsTiff2rgbaDecodesThem) {
  if (!test::ToolInstalled("tiff2rgba")) GTEST_SKIP() << "tiff2rgba is not installed (libtiff-tools)";
  std::vector<std::string> files;
  if (DIR* d = opendir(kTiffFixtures.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.rfind("tiffcp-", 0) == 0) files.push_back(name);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 20u);
  for (const std::string& name : files) {
    TTiffImage image;
    LoadTiffBytes(image, ReadTiffFixture(kTiffFixtures + name));
    ExpectSameAsTiff2rgba(image, kTiffFixtures + name, name);
  }
}

TEST(TiffReaderOracle, WrittenFilesDecodeAsTiff2rgbaDecodesThem) {
  if (!test::ToolInstalled("tiff2rgba")) GTEST_SKIP() << "tiff2rgba is not installed (libtiff-tools)";
  test::TTestDir dir;
  TTiffImage image;
  image.ApplyPixelFormat(pf24bit);
  image.ApplySize(301, 77);
  uint32_t seed = 5;
  for (int32_t y = 0; y < 77; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int32_t x = 0; x < 301 * 3; ++x) {
      seed = seed * 1664525u + 1013904223u;
      row[x] = static_cast<uint8_t>(x % 7 == 0 ? seed >> 24 : x / 3 + y);
    }
  }
  TMemoryStream stream;
  image.SaveToStream(stream);
  const std::string path = dir.Path("written.tif");
  test::WriteFile(path, std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())));
  TTiffImage again;
  LoadTiffBytes(again, ReadTiffFixture(path));
  ExpectSameAsTiff2rgba(again, path, "written");
}

}  // namespace
}  // namespace qv
