#include "shell/ToolbarImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Graphic.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "foundation/Resources.h"
#include "foundation/ThemePictures.h"
#include "formats/pictures/PNG.h"
#include "framework/Menus.h"
#include "platform/gdi/Gdi.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TempDir.h"
#include "platform/desktop/IconTheme.h"
#include "shell/ToolbarSettings.h"

namespace qv {
namespace {

// An icon theme lookup over the given base folders for the life of the object (none: no
// theme at all), and no pictures kept from before.
class TThemeForTest {
 public:
  explicit TThemeForTest(std::vector<std::string> bases, const std::string& theme = "Test") {
    auto themes = std::make_unique<desktop::TIconThemes>(std::move(bases));
    themes->ChooseTheme({theme});
    desktop::SetIconThemes(std::move(themes));
    ClearThemePictureCache();
  }
  ~TThemeForTest() {
    desktop::SetIconThemes(nullptr);
    ClearThemePictureCache();
  }
};

const std::string kTestThemes = std::string(QV_FIXTURES) + "/icontheme";

// The real PNG class for one test, a screen resolution and no icon theme.
class ToolbarImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    count_ = FileFormats().Entries().size();
    FileFormats().Register("png", GraphicClassOf<TPNGImage>());
    CreateToolbarManager();
  }
  void TearDown() override {
    DoneToolbarUnit();
    FreeToolbarManager();
    FileFormats().Truncate(count_);
    gdi::SetScreenMetrics(1920, 1080, 96);
  }
  static TColorRef Pixel(TBitmap& b, int32_t x, int32_t y) { return b.Canvas().PixelAt(x, y) & 0xFFFFFF; }
  size_t count_ = 0;
  std::unique_ptr<TThemeForTest> noTheme_ = std::make_unique<TThemeForTest>(std::vector<std::string>{});
};

// The buttons of toolbars (their command ids without separators, row breaks and combo boxes).
std::vector<int32_t> ToolbarButtons(std::initializer_list<int> toolbars) {
  std::vector<int32_t> ids;
  for (int t : toolbars)
    for (int32_t id : ToolbarTables().Toolbars[static_cast<size_t>(t)].Commands)
      if (id != 150100 && id != 150101 && !IsToolbarComboCommand(id)) ids.push_back(id);
  return ids;
}

// The buttons' pictures side by side on grey, 2 pixels apart.
test::TRgbImage ButtonRow(const std::vector<int32_t>& ids) {
  const int32_t s = ToolbarMetrics().ImageSize;
  const auto n = static_cast<int32_t>(ids.size());
  std::vector<uint32_t> pixels(static_cast<size_t>((s + 2) * n + 2) * (s + 4), 0xC0C0C0);
  const int32_t stride = (s + 2) * n + 2;
  TBitmap image;
  for (int32_t i = 0; i < n; ++i) {
    DrawToolbarImage(ids[static_cast<size_t>(i)], image);
    for (int32_t y = 0; y < s; ++y)
      for (int32_t x = 0; x < s; ++x) {
        const TColorRef c = image.Canvas().PixelAt(x, y);  // blue-green-red
        pixels[static_cast<size_t>(y + 2) * stride + 2 + i * (s + 2) + x] =
            (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
      }
  }
  return test::ImageFromPixels(pixels.data(), stride, stride, s + 4);
}

TEST(ToolbarImageCommands, ResourceHoldsTheIdsInOrder) {
  const TResourceBytes bytes = ResourceData("TOOLBARIMAGECOMMANDS", "TOOLBARIMAGECOMMANDS");
  EXPECT_EQ(bytes.Size, 1768);
  const std::vector<int32_t>& ids = ToolbarImageCommands();
  ASSERT_EQ(ids.size(), 442u);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[1], 100);
  EXPECT_EQ(ids[36], 704);
  EXPECT_EQ(ids[88], 3640);
  EXPECT_EQ(ids[217], 7410);
  EXPECT_EQ(ids[250], 9300);
  EXPECT_EQ(ids[393], 101120);
  EXPECT_EQ(std::vector<int32_t>(ids.begin() + 394, ids.begin() + 409),
            (std::vector<int32_t>{150100, 150101, 150200, 150230, 150231, 150233, 150236, 150237,
                                  150238, 150239, 151120, 151121, 151122, 151123, 151130}));
  EXPECT_EQ(ids[409], 1000000000);
  EXPECT_EQ(ids[441], 1000000032);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(ToolbarImageCommands, EveryDefaultButtonHasAnImage) {
  const TToolbarTables& tables = ToolbarTables();
  std::vector<int32_t> all = tables.Classic;
  for (const TToolbarInfo& t : tables.Toolbars) all.insert(all.end(), t.Commands.begin(), t.Commands.end());
  for (int32_t id : all) {
    if (IsToolbarComboCommand(id)) continue;
    EXPECT_GT(ToolbarImageIndex(id), 0) << id;
  }
  for (int32_t id : DropDownCommands()) EXPECT_GT(ToolbarImageIndex(id), 0) << id;
}

TEST(ToolbarImageCommands, IndexLookupAndAliases) {
  const struct {
    int32_t Id, Index;
  } cases[] = {{0, -1},     {100000000, -1}, {-5, -1},      {100, 1},       {704, 36},
               {291, 217},  {4548, 217},     {150234, 250}, {9301, 250},    {4231, 396},
               {150100, 394}, {151130, 408}, {1000000000, 409}, {1000000032, 441}, {1000000033, -1}};
  for (const auto& c : cases) EXPECT_EQ(ToolbarImageIndex(c.Id), c.Index) << c.Id;
  EXPECT_EQ(DropDownCommands().size(), 28u);
}

TEST(ToolbarImageCommands, StripIsAPalettePngOnWhite) {
  const TResourceBytes bytes = ResourceData("TOOLBARIMAGES", "PNG");
  ASSERT_GT(bytes.Size, 33);
  const auto be32 = [&](int at) {
    return uint32_t{bytes.Data[at]} << 24 | uint32_t{bytes.Data[at + 1]} << 16 |
           uint32_t{bytes.Data[at + 2]} << 8 | bytes.Data[at + 3];
  };
  EXPECT_EQ(be32(16), 10608u);
  EXPECT_EQ(be32(20), 24u);
  EXPECT_EQ(bytes.Data[24], 8);  // bit depth
  EXPECT_EQ(bytes.Data[25], 3);  // palette colour
  TPNGImage png;
  png.LoadFromBytes(bytes.Data, static_cast<size_t>(bytes.Size));
  EXPECT_EQ(png.WidthValue(), 10608);
  EXPECT_EQ(png.HeightValue(), 24);
  EXPECT_EQ(png.Canvas().PixelAt(0, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ToolbarImagesTest, MetricsFollowSizeSpacingAndResolution) {
  const struct {
    bool Compact;
    uint8_t Size;
    int32_t Dpi, S, B, M, D, G;
  } cases[] = {
      {true, 0, 96, 20, 26, 2, 9, 7},    {false, 2, 96, 28, 36, 4, 15, 10},
      {true, 1, 96, 24, 30, 2, 11, 9},   {false, 1, 120, 30, 40, 5, 16, 11},
      {true, 200, 96, 28, 34, 2, 12, 10},
  };
  for (const auto& c : cases) {
    gdi::SetScreenMetrics(1920, 1080, c.Dpi);
    SetToolbarImageSize(c.Compact, c.Size);
    const TToolbarMetrics& m = ToolbarMetrics();
    EXPECT_EQ(m.ImageSize, c.S) << int{c.Size} << " at " << c.Dpi;
    EXPECT_EQ(m.ButtonSize, c.B) << int{c.Size} << " at " << c.Dpi;
    EXPECT_EQ(m.Spacing, c.M) << int{c.Size} << " at " << c.Dpi;
    EXPECT_EQ(m.ArrowWidth, c.D) << int{c.Size} << " at " << c.Dpi;
    EXPECT_EQ(m.ArrowGlyphWidth, c.G) << int{c.Size} << " at " << c.Dpi;
    EXPECT_EQ(ToolbarImageStrip().CellSize, c.S);
  }
}

TEST_F(ToolbarImagesTest, StripFollowsTheImageSize) {
  SetToolbarImageSize(true, 1);  // 96 pixels per inch, normal: the strip as loaded
  TBitmap loaded;
  loaded.Assign(&ToolbarImages());
  ASSERT_EQ(loaded.WidthValue(), 10608);
  EXPECT_EQ(ToolbarImageStrip().Strip, &ToolbarImages());

  SetToolbarImageSize(true, 0);  // small: commands 20 x 20, glyphs stay 24 x 24
  TBitmap& small = ToolbarImages();
  EXPECT_GE(small.WidthValue(), 442 * 20);
  EXPECT_EQ(small.HeightValue(), 24);
  const int32_t glyph = ToolbarImageIndex(1000000000);
  for (int32_t y = 0; y < 24; y += 3)
    for (int32_t x = 0; x < 20; ++x)
      ASSERT_EQ(Pixel(small, glyph * 20 + x, y), Pixel(loaded, glyph * 24 + x, y)) << x << "," << y;
  // Below a command image (20 high) the strip stays white.
  for (int32_t x = 20; x < 40; ++x) EXPECT_EQ(Pixel(small, x, 22), 0xFFFFFFu);
  // The last glyph is whole although it is wider than its cell.
  for (int32_t y = 0; y < 24; y += 5)
    EXPECT_EQ(Pixel(small, 441 * 20 + 23, y), Pixel(loaded, 441 * 24 + 23, y));

  gdi::SetScreenMetrics(1920, 1080, 120);  // everything 30 x 30
  SetToolbarImageSize(true, 1);
  EXPECT_EQ(ToolbarImages().WidthValue(), 442 * 30);
  EXPECT_EQ(ToolbarImages().HeightValue(), 30);

  TBitmap image;
  DrawToolbarImage(180, image);
  EXPECT_EQ(image.WidthValue(), 30);
  EXPECT_EQ(image.PixelFormatValue(), pf24bit);
  const int32_t index = ToolbarImageIndex(180);
  for (int32_t y = 0; y < 30; y += 4)
    for (int32_t x = 0; x < 30; x += 4) ASSERT_EQ(Pixel(image, x, y), Pixel(ToolbarImages(), index * 30 + x, y));
  // No image: the bitmap keeps what it held after resizing.
  image.Canvas().Brush().ApplyColor(0x123456);
  image.Canvas().FillRectangle({0, 0, 30, 30});
  DrawToolbarImage(99999999, image);
  EXPECT_EQ(Pixel(image, 5, 5), 0x123456u);
}

// The images are made when first read; the order in which they are asked for does not show.
// Made one at a time from the last to the first (a glyph wider than its cell reaching into the
// next, which is made before it) the strip equals the one made in a single pass, with the
// theme's pictures over some of the cells.
TEST_F(ToolbarImagesTest, ImagesMadeInAnyOrderGiveTheSameStrip) {
  noTheme_.reset();
  TThemeForTest theme({kTestThemes});
  const struct {
    int32_t Dpi;
    uint8_t Size;
  } cases[] = {{96, 0}, {96, 1}, {96, 2}, {120, 0}};  // S 20 < glyphs 24, as loaded, 28 > 24, 25 < 30
  for (const auto& c : cases) {
    gdi::SetScreenMetrics(1920, 1080, c.Dpi);
    SetToolbarImageSize(false, c.Size);
    const int32_t s = ToolbarMetrics().ImageSize;
    TBitmap& strip = ToolbarImageStrip().Strip ? *ToolbarImageStrip().Strip : ToolbarImages();
    const int32_t cells = strip.WidthValue() / s;
    for (int32_t i = cells; i >= 0; --i) ToolbarImagesAt(i * s, 1);
    TBitmap backwards;
    backwards.Assign(&strip);
    SetToolbarImageSize(false, c.Size);
    TBitmap& whole = ToolbarImages();
    ASSERT_EQ(whole.WidthValue(), backwards.WidthValue()) << c.Dpi << " " << int{c.Size};
    ASSERT_EQ(whole.HeightValue(), backwards.HeightValue());
    const auto rowBytes = static_cast<size_t>(whole.WidthValue()) * 3;
    for (int32_t y = 0; y < whole.HeightValue(); ++y)
      ASSERT_TRUE(std::equal(whole.ScanLine(y), whole.ScanLine(y) + rowBytes, backwards.ScanLine(y)))
          << "row " << y << " at " << c.Dpi << " dpi, size " << int{c.Size};
  }
}

TEST_F(ToolbarImagesTest, BackgroundColoursLightenTowardWhite) {
  const struct {
    TColorRef Background, Effective;
    float K;
  } cases[] = {{0xFFFFFF, 0xFFFFFF, 0.0f}, {0x000000, 0x000000, 1.0f},
               {0x808080, 0xBFBFBF, 0.498f}, {0xC0C0C0, 0xEFEFEF, 0.247f}};
  for (const auto& c : cases) {
    const TToolbarColors colors = ToolbarColorsFor(c.Background);
    EXPECT_EQ(colors.BackColor, c.Effective) << std::hex << c.Background;
    EXPECT_NEAR(colors.Darkness, c.K, 0.001f) << std::hex << c.Background;
  }
  ToolbarManager()->ActiveSettings().BackgroundColor = 0xC0C0C0;
  UpdateToolbarColors();
  EXPECT_EQ(ToolbarColors().BackColor, 0xEFEFEFu);
  EXPECT_EQ(ToolbarColors().R, 0xC0);
  EXPECT_TRUE(ToolbarColors().BackBrush);
}

TEST(ToolbarIconNames, TableLinesAndTheResource) {
  const auto parsed = ParseToolbarIconNames(
      "; comment\n100\tdocument-new\r\n120\tdocument-open  folder-open\n\n"
      "x\tbad-id\n0\tzero\n130\n140\t\n150\t../escape\n99999999999\ttoo-big\n160\tedit-cut");
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0].first, 100);
  EXPECT_EQ(parsed[1].second, (std::vector<std::string>{"document-open", "folder-open"}));
  EXPECT_EQ(parsed[2].first, 160);
  // Every entry of the program's table names a command image of the strip.
  EXPECT_EQ(ToolbarIconNames(180), std::vector<std::string>{"document-save"});
  EXPECT_EQ(ToolbarIconNames(4234), std::vector<std::string>{"document-new"});  // an alias of 100
  EXPECT_TRUE(ToolbarIconNames(9300).empty());
  const TResourceBytes bytes = ResourceData("TOOLBARICONS", "TOOLBARICONS");
  const auto table = ParseToolbarIconNames(std::string_view(reinterpret_cast<const char*>(bytes.Data), static_cast<size_t>(bytes.Size)));
  EXPECT_GE(table.size(), 40u);
  for (const auto& [id, names] : table) {
    const int32_t index = ToolbarImageIndex(id);
    EXPECT_GT(index, 0) << id;
    EXPECT_LT(index, static_cast<int32_t>(ToolbarImageCommands().size()) - kControlGlyphCount) << id;
  }
}

// Every button of the default toolbars shows a picture of its command: the theme's, or our
// own art that is not a plain box or frame with a caption (the art text is checked here; the
// resource compiler refuses such a line as well).
TEST_F(ToolbarImagesTest, EveryDefaultButtonHasAPictureThatIsNoCaptionedBlank) {
  std::ifstream art(std::string(QV_FIXTURES) + "/../../data/PNG/TOOLBARIMAGES.icons");
  ASSERT_TRUE(art) << "the toolbar art text";
  std::map<int32_t, std::string> shapes;
  for (std::string line; std::getline(art, line);) {
    std::istringstream fields(line);
    std::string id, shape, label;
    if (line.empty() || line[0] == ';' || !std::getline(fields, id, '\t') || !std::getline(fields, shape, '\t') ||
        !std::getline(fields, label, '\t'))
      continue;
    shapes[std::stoi(id)] = label == "-" || shape.rfind("text", 0) == 0 ? std::string("ok") : shape;
  }
  SetToolbarImageSize(false, 1);
  std::vector<int32_t> all = ToolbarTables().Classic;
  for (const TToolbarInfo& t : ToolbarTables().Toolbars) all.insert(all.end(), t.Commands.begin(), t.Commands.end());
  TBitmap image;
  for (int32_t id : all) {
    if (id == 150100 || id == 150101 || IsToolbarComboCommand(id)) continue;
    const int32_t index = ToolbarImageIndex(id);
    ASSERT_GT(index, 0) << id;
    const int32_t imageId = ToolbarImageCommands()[static_cast<size_t>(index)];
    ASSERT_TRUE(shapes.count(imageId)) << id;
    EXPECT_NE(shapes[imageId], "box") << id << " is a captioned blank";
    EXPECT_NE(shapes[imageId], "frame") << id << " is a captioned blank";
    DrawToolbarImage(id, image);
    int32_t marked = 0;
    for (int32_t y = 0; y < 24; ++y)
      for (int32_t x = 0; x < 24; ++x) marked += Pixel(image, x, y) != 0xFFFFFF;
    EXPECT_GE(marked, 20) << id << " shows (almost) nothing";
  }
}

TEST_F(ToolbarImagesTest, TableBorderButtonPicturesDrawTheEdgesTheyApply) {
  // The table border buttons' pictures: cells of a one-cell, two-row, two-column or two-by-two
  // sample with the edges their button sets drawn solid (outer frame, inner lines, both or
  // neither).
  enum { kNone, kInner, kOuter, kAll };
  const struct {
    int32_t Id, Rows, Columns, Kind;
  } cases[] = {{1000000001, 1, 1, kNone},  {1000000002, 2, 1, kNone},  {1000000006, 1, 2, kNone},
               {1000000003, 2, 2, kNone},  {1000000004, 2, 1, kInner}, {1000000007, 1, 2, kInner},
               {1000000005, 2, 2, kInner}, {1000000009, 2, 1, kOuter}, {1000000013, 1, 2, kOuter},
               {1000000010, 2, 2, kOuter}, {1000000008, 1, 1, kAll},   {1000000011, 2, 1, kAll},
               {1000000014, 1, 2, kAll},   {1000000012, 2, 2, kAll}};
  SetToolbarImageSize(false, 1);
  const int32_t s = ToolbarMetrics().ImageSize;
  TBitmap image;
  // Solid pixels: neither the white ground nor the grey of the edges left unset.
  auto solid = [&](int32_t x, int32_t y) {
    const TColorRef c = Pixel(image, x, y);
    return c != 0xFFFFFF && c != 0x808080;
  };
  auto longestColumn = [&](int32_t from, int32_t to) {
    int32_t best = 0;
    for (int32_t x = from; x < to; ++x) {
      int32_t n = 0;
      for (int32_t y = 0; y < s; ++y) n += solid(x, y);
      best = std::max(best, n);
    }
    return best;
  };
  auto longestRow = [&](int32_t from, int32_t to) {
    int32_t best = 0;
    for (int32_t y = from; y < to; ++y) {
      int32_t n = 0;
      for (int32_t x = 0; x < s; ++x) n += solid(x, y);
      best = std::max(best, n);
    }
    return best;
  };
  for (const auto& c : cases) {
    DrawToolbarImage(c.Id, image);
    const bool outer = c.Kind == kOuter || c.Kind == kAll, inner = c.Kind == kInner || c.Kind == kAll;
    const int32_t half = s / 2;
    EXPECT_EQ(longestColumn(0, s / 4) >= half, outer) << c.Id << " left edge";
    EXPECT_EQ(longestRow(0, s / 4) >= half, outer) << c.Id << " top edge";
    EXPECT_EQ(longestColumn(half - 2, half + 2) >= half, inner && c.Columns == 2) << c.Id << " inner vertical";
    EXPECT_EQ(longestRow(half - 2, half + 2) >= half, inner && c.Rows == 2) << c.Id << " inner horizontal";
    // The dots of the dotted edges stand apart, also where two edges meet.
    int32_t doubled = 0;
    for (int32_t y = 0; y < s; ++y)
      for (int32_t x = 0; x < s; ++x)
        doubled += Pixel(image, x, y) == 0x808080 && ((x + 1 < s && Pixel(image, x + 1, y) == 0x808080) ||
                                                      (y + 1 < s && Pixel(image, x, y + 1) == 0x808080));
    EXPECT_EQ(doubled, 0) << c.Id << ": dots side by side";
  }
}

TEST_F(ToolbarImagesTest, ThemePicturesReplaceTheArtWhereTheThemeHasThem) {
  SetToolbarImageSize(false, 1);
  std::map<int32_t, TBitmap> own;
  for (int32_t id : {100, 3420, 3640, 3840, 3360, 9082, 9300}) DrawToolbarImage(id, own[id]);
  noTheme_.reset();
  TThemeForTest theme({kTestThemes});
  const auto same = [&](int32_t id) {
    TBitmap now;
    DrawToolbarImage(id, now);
    for (int32_t y = 0; y < 24; ++y)
      for (int32_t x = 0; x < 24; ++x)
        if (Pixel(now, x, y) != Pixel(own[id], x, y)) return false;
    return true;
  };
  SetToolbarImageSize(false, 1);
  EXPECT_FALSE(same(100));  // document-new at 24
  EXPECT_FALSE(same(3420));  // edit-cut
  EXPECT_FALSE(same(3360));  // edit-paste: only at 32, scaled down
  EXPECT_TRUE(same(3640));   // edit-find: a damaged PNG
  EXPECT_TRUE(same(3840));   // edit-undo: SVG only
  EXPECT_TRUE(same(9300));   // no standard name
  TBitmap image;
  DrawToolbarImage(100, image);
  const auto green = [](TColorRef c) {  // the theme's green, blended over white
    const uint32_t r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
    return g > r + 40 && g > b + 40;
  };
  EXPECT_TRUE(green(Pixel(image, 12, 12))) << std::hex << Pixel(image, 12, 12);
  EXPECT_EQ(Pixel(image, 0, 0), 0xFFFFFFu);    // transparent corners on white

  // Small buttons (20 pixels) take the 16-pixel pictures, centred.
  SetToolbarImageSize(false, 0);
  DrawToolbarImage(100, image);
  EXPECT_EQ(image.WidthValue(), 20);
  EXPECT_EQ(Pixel(image, 1, 1), 0xFFFFFFu);
  EXPECT_TRUE(green(Pixel(image, 10, 10))) << std::hex << Pixel(image, 10, 10);
  DrawToolbarImage(9082, image);  // format-justify-right: only at 24, scaled to 16
  int32_t dark = 0;
  for (int32_t y = 2; y < 18; ++y)
    for (int32_t x = 2; x < 18; ++x) dark += Pixel(image, x, y) != 0xFFFFFF;
  EXPECT_GT(dark, 20);
}

TEST_F(ToolbarImagesTest, StandardAndFormattingToolbarsMatchTheirGoldens) {
  const std::vector<int32_t> standard = ToolbarButtons({0, 1}), formatting = ToolbarButtons({2, 3});
  SetToolbarImageSize(false, 1);
  test::ExpectMatchesGolden(ButtonRow(standard), "golden/toolbar-standard-own-art");
  test::ExpectMatchesGolden(ButtonRow(formatting), "golden/toolbar-formatting-own-art");
  noTheme_.reset();
  TThemeForTest theme({kTestThemes});
  SetToolbarImageSize(false, 1);
  test::ExpectMatchesGolden(ButtonRow(standard), "golden/toolbar-standard-theme");
  test::ExpectMatchesGolden(ButtonRow(formatting), "golden/toolbar-formatting-theme");
}

}  // namespace
}  // namespace qv
