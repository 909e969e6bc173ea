// List previews: the rows drawn for simple and outline lists (golden images with the fake
// font), the record that offers a full preview, the level's preview format and the size of a
// picture bullet.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport/PaintImages.h"
#include "document/editing/EditStandIns.h"
#include "document/model/ColorManager.h"
#include "document/model/DocPictures.h"
#include "document/model/FontManager.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Options.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/GdiText.h"
#include "proofing/ListGallery.h"
#include "proofing/ListPreview.h"

namespace qv::test {
namespace {

class ListPreviewTest : public ::testing::Test {
 protected:
  ListPreviewTest() {
    constexpr uint8_t face = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
    fonts::TFakeFontSystem& system = fake_.System();
    system.SetFamilies({{"Times New Roman", 0, face}, {"Arial", 0, face}, {"Symbol", 2, face}, {"Wingdings", 2, face}});
    fonts::TFakeFontSpec metrics;
    metrics.Advance = 6;
    metrics.Ascent = 9;
    metrics.Descent = 3;
    metrics.InternalLeading = 1;
    metrics.ReferenceHeight = 13;
    metrics.PatternedGlyphs = true;
    system.DefaultSpec = metrics;
    system.Rescan();
    previousRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    fonts_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(fonts_.get());
    saved_ = Options().Internal;
    FreeListGallery();
    doc_ = std::make_unique<TDoc>(false);
  }
  ~ListPreviewTest() override {
    doc_.reset();
    FreeListGallery();
    Options().Internal = saved_;
    SetFontManager(previousFonts_);
    fonts_.reset();
    gdi::SetTextRenderer(previousRenderer_);
  }
  const TAutoList& Gallery(int32_t kind, size_t index) {
    EXPECT_TRUE(LoadListGallery(true));
    return *ListGalleryState().Kinds[static_cast<size_t>(kind)][index];
  }
  TListPreviewInfo Draw(const TAutoList* list, int32_t level, int32_t width, int32_t height, int32_t flags = 0,
                        int32_t rows = kListPreviewAutoRows) {
    TBitmap bitmap;
    bitmap.ApplySize(width, height);
    TListPreviewInfo info;
    DrawListPreview(list, level, *doc_, 0xFFFFFF, &info, nullptr, flags, rows, TRect{0, 0, width, height},
                    bitmap.Canvas());
    return info;
  }
  // The canvas's pixels as 0x00RRGGBB.
  static TRgbImage Pixels(TBitmap& bitmap) {
    std::vector<uint32_t> bits;
    for (int32_t y = 0; y < bitmap.HeightValue(); ++y)
      for (int32_t x = 0; x < bitmap.WidthValue(); ++x) {
        const TColorRef c = bitmap.Canvas().PixelAt(x, y);
        bits.push_back(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
      }
    return ImageFromPixels(bits.data(), bitmap.WidthValue(), bitmap.WidthValue(), bitmap.HeightValue());
  }

  fonts::TFakeFontScope fake_;
  gdi::IGdiTextRenderer* previousRenderer_ = nullptr;
  std::unique_ptr<TFontManager> fonts_;
  TFontManager* previousFonts_ = nullptr;
  TEditStandIns stand_;
  TInternalOptions saved_;
  std::unique_ptr<TDoc> doc_;
};

// Numbered rows count from the start value, bullets repeat, an outline list shows its
// current level in black with the default mark; the empty and mixed states are words.
TEST_F(ListPreviewTest, PreviewsOfTheGalleryKinds) {
  TBitmap bitmap;
  bitmap.ApplySize(5 * 120, 170);
  TCanvas& canvas = bitmap.Canvas();
  TAutoList numbered;
  numbered.Assign(Gallery(lkNumbered, 0));
  numbered.Levels[0].StartValue = 4;
  DrawListPreview(&numbered, -1, *doc_, 0xFFFFFF, nullptr, nullptr, 0, kListPreviewAutoRows, {0, 0, 120, 170},
                  canvas);
  DrawListPreview(&Gallery(lkBulleted, 0), -1, *doc_, 0xFFFFFF, nullptr, nullptr, 0, kListPreviewAutoRows,
                  {120, 0, 240, 170}, canvas);
  DrawListPreview(&Gallery(lkOutline, 1), 2, *doc_, 0xFFFFFF, nullptr, nullptr, kListPreviewDefaultMark,
                  kListPreviewAutoRows, {240, 0, 360, 170}, canvas);
  DrawListPreview(nullptr, -1, *doc_, 0xFFFFFF, nullptr, nullptr, 0, 1, {360, 0, 480, 170}, canvas);
  DrawListPreview(nullptr, -1, *doc_, 0xFFFFFF, nullptr, nullptr, kListPreviewMixed, 1, {480, 0, 600, 170}, canvas);
  ExpectMatchesGolden(Pixels(bitmap), "golden/proofing/list-previews");
}

// The record: a box too low for two rows is cut; an outline list in fewer than nine rows is
// always cut and, cramped, starts at the current level.
TEST_F(ListPreviewTest, TheRecordOffersTheFullPreview) {
  const TAutoList& simple = Gallery(lkNumbered, 0);
  const TAutoList& outline = Gallery(lkOutline, 1);
  struct Case {
    const char* name;
    const TAutoList* list;
    int32_t width, height;
    bool cut;
  };
  const Case cases[] = {
      {"simple, room enough", &simple, 120, 170, false},
      {"simple, too low for two rows", &simple, 120, 30, true},
      {"simple, too narrow", &simple, 20, 170, true},
      {"outline, fewer than nine rows", &outline, 400, 170, true},
      {"outline, nine rows", &outline, 400, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TListPreviewInfo info = Draw(c.list, 0, c.width, c.height);
    EXPECT_EQ(info.DoesNotFit, c.cut);
    EXPECT_GE(info.NeededHeight, c.height);
    EXPECT_GE(info.NeededWidth, c.width);
  }
  // Cramped: the current level is the first row shown.
  const int32_t pitch2 = Draw(&outline, 1, 200, 30).Offset;
  ASSERT_GT(pitch2, 0);
  EXPECT_EQ(Draw(&outline, 5, 200, 30).Offset, 5 * pitch2);
  // With room for some rows the current level is centred, the last rows filling the box.
  const TListPreviewInfo roomy = Draw(&outline, 8, 200, 170);
  EXPECT_GT(roomy.Offset, 0);
  EXPECT_LT(roomy.Offset, 8 * pitch2);
}

// A bulleted level drops the emphasis its base would give; a numbered level keeps it; the
// level's own values win.
TEST_F(ListPreviewTest, TheLevelFormatOverTheBase) {
  TCharFormat base = DefaultCharFormat();
  base[caBold] = 1;
  base[caSize] = 30;
  TAutoList list;
  list.Levels[0].NumberFormat = 23;
  list.Levels[0].CharFormat[caItalic] = 1;
  TCharFormat f = GetListLevelPreviewFormat(list, 0, base);
  EXPECT_EQ(f[caBold], 0);
  EXPECT_EQ(f[caItalic], 1);
  EXPECT_EQ(f[caSize], 30);
  list.Levels[0].NumberFormat = 0;
  f = GetListLevelPreviewFormat(list, 0, base);
  EXPECT_EQ(f[caBold], 1);
}

// 85 % of the character height, the width in proportion, fitted into the box, at least 2.
TEST_F(ListPreviewTest, PictureBulletSizes) {
  TDocPicture picture;
  picture.Format.Width = 600;  // twice as wide as high
  picture.Format.Height = 300;
  struct Case {
    int32_t halfPoints;
    TSize box;
    TSize size;
  };
  // 20 half-points at 96 dpi: 13 pixels, 85 % is 11.
  const Case cases[] = {{20, {60, 60}, {22, 11}}, {4000, {60, 60}, {60, 30}}, {1, {60, 60}, {2, 2}},
                        {20, {10, 60}, {10, 5}}};
  for (const Case& c : cases) {
    const TSize s = ListPictureBulletSize(*doc_, picture, c.halfPoints, c.box);
    EXPECT_EQ(s.cx, c.size.cx) << c.halfPoints;
    EXPECT_EQ(s.cy, c.size.cy) << c.halfPoints;
  }
  EXPECT_EQ(ListPlaceholderColor(1), 0x00FFFFu);
  EXPECT_EQ(ListPlaceholderColor(9), 0xC0C0C0u);
}

}  // namespace
}  // namespace qv::test
