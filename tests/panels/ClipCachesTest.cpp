// The clip icon cache and the thumbnail cache: icons shared per extension, pictures fitted
// into the square, symbol clips drawn from their first character, failures left white and
// tried again, the hint, and stale entries dropped after a rescan.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "document/layout/DocLayout.h"
#include "document/layout/PaintFixture.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "panels/ClipLibrary.h"
#include "panels/ClipPreviewCache.h"

namespace qv::test {
namespace {

constexpr TColorRef kRed = 0x0000FF;

TEST(ClipIconCacheTest, OneIconPerExtensionButEveryIconFileItsOwn) {
  std::vector<std::string> fetched;
  uintptr_t next = 1;
  TClipIconCache cache([&](const std::string& path) {
    fetched.push_back(path);
    return static_cast<win::HICON>(next++);
  });
  const win::HICON a = cache.GetIcon("/c/A.txt");
  EXPECT_EQ(cache.GetIcon("/c/b.TXT"), a);
  EXPECT_EQ(cache.GetIcon("/c/a.TXT"), a);
  const win::HICON i1 = cache.GetIcon("/c/one.ico");
  const win::HICON i2 = cache.GetIcon("/c/two.ico");
  EXPECT_NE(i1, i2);
  EXPECT_EQ(cache.GetIcon("/c/ONE.ico"), i1);
  EXPECT_NE(cache.GetIcon("/c/n.rtf"), a);
  EXPECT_EQ(fetched, (std::vector<std::string>{"/c/A.txt", "/c/one.ico", "/c/two.ico", "/c/n.rtf"}));
}

TEST(ClipThumbnailFitTest, ReductionKeepsTheProportionsAndAtLeastTwoPixels) {
  struct TCase {
    int32_t w, h, room, ew, eh;
    bool reduced;
  };
  for (const TCase& c : std::vector<TCase>{{20, 20, 40, 20, 20, false},
                                           {40, 40, 40, 40, 40, false},
                                           {400, 100, 40, 40, 10, true},
                                           {60, 60, 30, 30, 30, true},
                                           {1000, 1, 40, 40, 2, true},
                                           {1, 1000, 40, 2, 40, true},
                                           {1000, 500, 200, 200, 100, true}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const TThumbSize s = FitThumbnail(c.w, c.h, c.room);
    EXPECT_EQ(s.Width, c.ew);
    EXPECT_EQ(s.Height, c.eh);
    EXPECT_EQ(s.Reduced, c.reduced);
  }
}

// The thumbnails over the real loader, with the painting fixture's fake fonts.
class ClipThumbnailTest : public PaintTest {
 protected:
  ClipThumbnailTest() {
    previousShell_ = SetDocShell(&shell_);
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    SetDocLayout(&DocumentLayout());
  }
  ~ClipThumbnailTest() override {
    SetDocStyles(previousStyles_);
    SetDocumentIO(previousIo_);
    SetDocShell(previousShell_);
    FreeBoxPools();
  }
  std::string Library() const { return dir_.Path("Clip Library"); }
  // A red picture of that size as a BMP file in the folder (relative to the library).
  std::string Picture(const std::string& rel, int32_t w, int32_t h) {
    const std::string path = Library() + "/" + rel;
    ForceFolders(ExtractFilePathPart(path));
    TBitmap b;
    b.ApplyPixelFormat(pf24bit);
    b.ApplySize(w, h);
    b.Canvas().Brush().ApplyColor(kRed);
    b.Canvas().FillRectangle(TRect{0, 0, w, h});
    b.SaveToFile(path);
    return path;
  }
  std::string Text(const std::string& rel, const std::string& bytes) {
    const std::string path = Library() + "/" + rel;
    ForceFolders(ExtractFilePathPart(path));
    WriteFile(path, bytes);
    return path;
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // The bounding box of the pixels that are not white.
  static TRect Inked(TBitmap& b) {
    TRect r{1 << 20, 1 << 20, -1, -1};
    for (int32_t y = 0; y < b.HeightValue(); ++y)
      for (int32_t x = 0; x < b.WidthValue(); ++x)
        if ((b.Canvas().PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF) {
          r.Left = std::min(r.Left, x);
          r.Top = std::min(r.Top, y);
          r.Right = std::max(r.Right, x + 1);
          r.Bottom = std::max(r.Bottom, y + 1);
        }
    return r;
  }
  TClipLibFolder* Folder(const std::string& rel) {
    library_.Refresh();
    return library_.Root()->FindByPath(Library() + "/" + rel + (rel.empty() ? "" : "/"));
  }

  TTestDir dir_;
  TFakeShell shell_;
  TClipLibrary library_{dir_.Path("Clip Library")};
  TInlinePreviewCache cache_;

 private:
  IDocShell* previousShell_ = nullptr;
  IDocumentIO* previousIo_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
};

TEST_F(ClipThumbnailTest, PicturesAreCentredAndReducedToTheRoom) {
  struct TCase {
    const char* rel;
    int32_t w, h;
    TRect inked;
  };
  for (const TCase& c : std::vector<TCase>{{"Images/small.bmp", 20, 20, {10, 10, 30, 30}},
                                           {"Images/wide.bmp", 400, 100, {0, 15, 40, 25}},
                                           {"Symbols/sym.bmp", 60, 60, {5, 5, 35, 35}},
                                           {"Images/line.bmp", 1000, 1, {0, 19, 40, 21}}}) {
    SCOPED_TRACE(c.rel);
    const std::string path = Picture(c.rel, c.w, c.h);
    const std::string rel(c.rel);
    TClipLibFolder* folder = Folder(rel.substr(0, rel.find('/')));
    ASSERT_NE(folder, nullptr);
    TBitmap thumb;
    cache_.GetThumbnail(path, folder, thumb);
    EXPECT_EQ(thumb.WidthValue(), 40);
    EXPECT_EQ(thumb.HeightValue(), 40);
    EXPECT_EQ(Inked(thumb), c.inked);
    EXPECT_TRUE(cache_.Contains(path));
  }
  const std::string wide = Library() + "/Images/wide.bmp";
  EXPECT_EQ(cache_.GetHint(wide), "wide.bmp\rSize: 100x400 pixels");
  EXPECT_EQ(cache_.GetHint(Library() + "/IMAGES/Wide.BMP"), "wide.bmp\rSize: 100x400 pixels");
  EXPECT_EQ(cache_.GetHint(Library() + "/Images/none.bmp"), "");
}

TEST_F(ClipThumbnailTest, AnUnreadableClipGivesAWhiteSquareAndIsTriedAgain) {
  const std::string broken = Text("Images/broken.bmp", "BM not really a picture");
  const std::string empty = Text("Symbols/empty.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\par}");
  for (const std::string& path : {broken, empty, Library() + "/Images/gone.png"}) {
    SCOPED_TRACE(path);
    TBitmap thumb;
    cache_.GetThumbnail(path, nullptr, thumb);
    EXPECT_EQ(thumb.WidthValue(), 40);
    EXPECT_EQ(Inked(thumb).Right, -1);
    EXPECT_FALSE(cache_.Contains(path));
  }
  // Mended meanwhile: the next call makes it.
  Text("Symbols/empty.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\fs24 X\\par}");
  TBitmap thumb;
  cache_.GetThumbnail(empty, nullptr, thumb);
  EXPECT_TRUE(cache_.Contains(empty));
  EXPECT_EQ(cache_.GetHint(empty), "empty.rtf\rSize: 0x0 pixels");
}

TEST_F(ClipThumbnailTest, SymbolClipsShowTheirFirstCharacterInTheMiddle) {
  struct TCase {
    const char* body;
    uint8_t charset;  // the font's below 256, the default character set (1) above; 0xFF: either
  };
  for (const TCase& c : std::vector<TCase>{{"\\f0 A", 0}, {"\\f0\\u9733?", 1}, {"\\f0\\emdash", 0xFF}}) {
    const char* body = c.body;
    SCOPED_TRACE(body);
    const std::string path = Text(std::string("Symbols/s") + std::to_string(std::hash<std::string>()(body) % 1000) + ".rtf",
                                  std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard ") + body + "\\par}");
    TBitmap thumb;
    cache_.GetThumbnail(path, nullptr, thumb);
    ASSERT_TRUE(cache_.Contains(path));
    if (c.charset != 0xFF) {
      EXPECT_EQ(thumb.Canvas().Font().CharsetValue(), c.charset);
    }
    const TRect inked = Inked(thumb);
    ASSERT_GE(inked.Right, 0);
    // Roughly centred: as much room on the left as on the right, within the glyph's bearings.
    EXPECT_LE(std::abs(inked.Left - (40 - inked.Right)), 6);
  }
}

TEST_F(ClipThumbnailTest, ATouchedClipIsDrawnAgainAfterARescan) {
  const std::string a = Picture("Images/a.bmp", 10, 10);
  const std::string b = Picture("Images/b.bmp", 10, 10);
  TClipLibFolder* images = Folder("Images");
  TBitmap thumb;
  cache_.GetThumbnail(a, images, thumb);
  cache_.GetThumbnail(b, images, thumb);
  struct TView : IClipLibraryView {
    std::vector<std::string> Changed;
    std::string ShownFolder() const override { return {}; }
    void ClipChanged(const std::string& path) override { Changed.push_back(path); }
  } view;
  IClipLibraryView* previousView = SetClipLibraryView(&view);
  TInlinePreviewCache* previousCache = SetInlinePreviewCache(&cache_);
  const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  EXPECT_EQ(library_.Refresh(), 1);
  SetInlinePreviewCache(previousCache);
  SetClipLibraryView(previousView);
  EXPECT_FALSE(cache_.Contains(a));
  EXPECT_TRUE(cache_.Contains(b));
  EXPECT_EQ(view.Changed, (std::vector<std::string>{b, a}));
}

}  // namespace
}  // namespace qv::test
