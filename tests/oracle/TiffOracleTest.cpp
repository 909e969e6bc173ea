// What tiffinfo and tiffdump say of the TIFF files we write: both accept them and read the
// directory we meant. Skipped, saying why, when the tools are missing.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport/TempDir.h"
#include "ToolRunner.h"
#include "formats/pictures/Tiff.h"
#include "foundation/Streams.h"

namespace qv {
namespace {

TEST(TiffOracle, TiffToolsAcceptWrittenFiles) {
  if (!test::ToolInstalled("tiffinfo") || !test::ToolInstalled("tiffdump"))
    GTEST_SKIP() << "tiffinfo or tiffdump is not installed (libtiff-tools)";
  test::TTestDir dir;
  for (const auto& [w, h] : {std::pair{61, 17}, std::pair{1, 5}, std::pair{700, 300}}) {
    TTiffImage image;
    image.ApplyPixelFormat(pf24bit);
    image.ApplySize(w, h);
    uint32_t seed = 99;
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = image.ScanLine(y);
      for (int32_t x = 0; x < w * 3; ++x) {
        seed = seed * 1664525u + 1013904223u;
        row[x] = static_cast<uint8_t>(seed >> 24);
      }
    }
    TMemoryStream stream;
    image.SaveToStream(stream);
    const std::string path = dir.Path("out.tif");
    test::WriteFile(path, std::string(reinterpret_cast<const char*>(stream.Memory()),
                                      static_cast<size_t>(stream.Size())));
    std::string output;
    // -D decodes the strip: a broken LZW stream is reported as an error.
    EXPECT_EQ(test::RunTool({"tiffinfo", "-D", path}, output), 0) << output;
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;
    EXPECT_NE(output.find("Image Width: " + std::to_string(w) + " Image Length: " + std::to_string(h)),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("LZW"), std::string::npos) << output;
    EXPECT_EQ(test::RunTool({"tiffdump", path}, output), 0) << output;
  }
}

}  // namespace
}  // namespace qv
