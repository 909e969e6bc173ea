/*
 * Checks how a picture chooses the class of its graphic: by file extension, by the class name in
 * front of stored data, or by a class set directly. The tests draw on the registry behind
 * FileFormats(), and the fixture cuts it back after a test. Images are built from a pixel
 * function, turned into bytes and either written to a temporary folder or fed through a memory
 * stream. Counters hung on OnChange show which operations report a change, and pointer comparisons
 * show whether the graphic was kept or replaced.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport/TempDir.h"
#include "foundation/Bitmap.h"
#include "foundation/Components.h"
#include "foundation/Exceptions.h"
#include "foundation/JpegImage.h"
#include "foundation/Metafile.h"
#include "foundation/Picture.h"
#include "foundation/PictureTestSupport.h"

namespace qv {

// A bitmap descendant as the picture modules register them.
class TSketchImage : public TBitmap {
  QV_GRAPHIC(TSketchImage)
};

// The static local gives the class one info object, so its address can stand for the class; the
// tests compare such addresses.
const TClassInfo& TSketchImage::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TSketchImage, TBitmap>("TSketchImage");
  return info;
}

namespace {

using gfx_test::MakeBitmap24;
using gfx_test::PixelOf;
using gfx_test::SaveBytes;

// Undoes a test's registrations.
class PictureTest : public ::testing::Test {
 protected:
  // The count is taken while the fixture is constructed, before the test body can register
  // anything. Without the cut, the "BMP" entry for TSketchImage could win in a later test that
  // expects a plain TBitmap.
  void TearDown() override { FileFormats().Truncate(registered_); }
  size_t registered_ = FileFormats().Entries().size();
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a test loads it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(PictureTest, RegistryHoldsTheGraphicsModulesFormatsInOrder) {
  const auto& e = FileFormats().Entries();
  // Fatal, because the indexing below needs five entries; further formats may follow them.
  ASSERT_GE(e.size(), 5u);
  EXPECT_EQ(e[0].Extension, "wmf");
  EXPECT_EQ(e[1].Extension, "emf");
  EXPECT_EQ(e[2].Extension, "bmp");
  EXPECT_EQ(e[3].Extension, "jpeg");
  EXPECT_EQ(e[4].Extension, "jpg");
  // Extensions match in either case, while class names must match exactly.
  EXPECT_EQ(FileFormats().FindByExtension("EMF"), &GraphicClassOf<TMetafile>());
  EXPECT_EQ(FileFormats().FindByExtension("JPG"), &GraphicClassOf<TJPEGImage>());
  EXPECT_EQ(FileFormats().FindByClassName("TBitmap"), &GraphicClassOf<TBitmap>());
  EXPECT_EQ(FileFormats().FindByClassName("tbitmap"), nullptr);
  EXPECT_EQ(FileFormats().FindByExtension("png"), nullptr);
  // A later registration wins.
  FileFormats().Register("BMP", GraphicClassOf<TSketchImage>());
  EXPECT_EQ(FileFormats().FindByExtension("bmp"), &GraphicClassOf<TSketchImage>());
}

TEST_F(PictureTest, ExtensionFollowsTheLastDotAfterTheLastSeparator) {
  struct TCase {
    const char* Name;
    const char* Ext;
  };
  // A dot inside a folder name does not count, whether "/" or "\" follows it. The case of the
  // extension is kept, and a leading dot counts like another: ".hidden" gives "hidden".
  for (const TCase& c : {TCase{"a.bmp", "bmp"}, TCase{"/x.y/name", ""}, TCase{"C:\\d.e\\f", ""},
                         TCase{"c:pic.JPG", "JPG"}, TCase{"a.tar.gz", "gz"}, TCase{"noext", ""},
                         TCase{"dir/.hidden", "hidden"}, TCase{"end.", ""}})
    EXPECT_EQ(PictureExtension(c.Name), c.Ext) << c.Name;
}

TEST_F(PictureTest, LoadFromFileChoosesTheClassAndKeepsThePictureOnFailure) {
  test::TTestDir dir;
  auto source = MakeBitmap24(3, 2, [](int32_t x, int32_t) { return x ? 0x0000FFu : 0xFF0000u; });
  WriteFile(dir.Path("pic.BMP"), SaveBytes(*source));
  WriteFile(dir.Path("bad.bmp"), {'X', 'Y', 0, 0});
  // Valid bitmap bytes under an unregistered extension: the name decides, not the content.
  WriteFile(dir.Path("pic.xyz"), SaveBytes(*source));

  TPicture picture;
  int changes = 0;
  picture.OnChange = [&](TPicture&) { ++changes; };
  EXPECT_EQ(picture.WidthValue(), 0);
  picture.LoadFromFile(dir.Path("pic.BMP"));
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(&picture.Graphic()->ClassType(), &TBitmap::StaticClass());
  EXPECT_EQ(picture.WidthValue(), 3);
  EXPECT_EQ(changes, 1);
  TGraphic* kept = picture.Graphic();

  // An unknown or absent extension gives EInvalidGraphic; a known one whose data or file cannot be
  // read gives EAbort.
  EXPECT_THROW(picture.LoadFromFile(dir.Path("pic.xyz")), EInvalidGraphic);
  EXPECT_THROW(picture.LoadFromFile(dir.Path("noextension")), EInvalidGraphic);
  EXPECT_THROW(picture.LoadFromFile(dir.Path("bad.bmp")), EAbort);
  EXPECT_THROW(picture.LoadFromFile(dir.Path("missing.bmp")), EAbort);
  EXPECT_EQ(picture.Graphic(), kept);
  EXPECT_EQ(changes, 1);

  // A change of the graphic is reported by the picture.
  picture.Bitmap().Canvas().PutPixel(0, 0, 0);
  EXPECT_GE(changes, 2);
}

TEST_F(PictureTest, BitmapKeepsADescendantAndReplacesOtherClasses) {
  FileFormats().Register("skt", GraphicClassOf<TSketchImage>());
  TPicture picture;
  picture.ForceGraphicClass(GraphicClassOf<TSketchImage>());
  TGraphic* sketch = picture.Graphic();
  // A descendant of TBitmap is handed out as it is, whereas the JPEG below gives way to a new,
  // empty TBitmap.
  EXPECT_EQ(&picture.Bitmap(), sketch);

  TPicture jpeg;
  jpeg.ForceGraphicClass(GraphicClassOf<TJPEGImage>());
  TBitmap& b = jpeg.Bitmap();
  EXPECT_EQ(&b.ClassType(), &TBitmap::StaticClass());
  EXPECT_TRUE(b.IsEmpty());
}

TEST_F(PictureTest, AssignGivesAnIndependentCopy) {
  TPicture a, b;
  auto source = MakeBitmap24(2, 2, [](int32_t, int32_t) { return 0x00FF00u; });
  // Set before the handlers are attached, so this change is not counted. The unique_ptr goes on
  // owning the source.
  a.SetGraphic(source.get());
  int changesA = 0, changesB = 0;
  a.OnChange = [&](TPicture&) { ++changesA; };
  b.OnChange = [&](TPicture&) { ++changesB; };
  b.Assign(&a);
  ASSERT_NE(b.Graphic(), a.Graphic());
  EXPECT_EQ(changesB, 1);
  // Drawing in the copy must leave the original's pixels and its change count alone, even if the
  // two shared an image until now.
  b.Bitmap().Canvas().PutPixel(0, 0, 0x0000FF);
  EXPECT_EQ(PixelOf(b.Bitmap(), 0, 0), 0x0000FFu);
  EXPECT_EQ(PixelOf(a.Bitmap(), 0, 0), 0x00FF00u);
  EXPECT_EQ(changesA, 0);
  EXPECT_GE(changesB, 2);
  b.Assign(nullptr);
  EXPECT_EQ(b.Graphic(), nullptr);
  EXPECT_EQ(b.HeightValue(), 0);
}

TEST_F(PictureTest, StoredDataNamesTheClass) {
  auto source = MakeBitmap24(2, 1, [](int32_t, int32_t) { return 0x123456u; });
  TMemoryStream stored;
  const std::string name = "TBitmap";
  // The stored form is one length byte, the class name without a terminator, then the graphic's
  // data: here 7, "TBitmap" and the bitmap.
  const uint8_t length = static_cast<uint8_t>(name.size());
  stored.WriteExact(&length, 1);
  stored.WriteExact(name.data(), length);
  source->WriteBmpStream(stored, true);
  stored.Seek(0, soFromBeginning);
  TPicture picture;
  picture.ReadStoredData(stored);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(PixelOf(picture.Bitmap(), 1, 0), 0x123456u);

  TMemoryStream unknown;
  // Six bytes: the length 5 and the five letters. The name matches no registered class, so reading
  // leaves the present graphic in place and does not throw.
  unknown.WriteExact("\x05TNone", 6);
  unknown.Seek(0, soFromBeginning);
  TGraphic* kept = picture.Graphic();
  picture.ReadStoredData(unknown);
  EXPECT_EQ(picture.Graphic(), kept);
}

}  // namespace
}  // namespace qv
