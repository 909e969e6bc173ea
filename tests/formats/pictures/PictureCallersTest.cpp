// The landed code that reaches PNG and GIF only through the picture-format registry, run once
// each with the real classes: pictures in memory, fill pictures, metafile renderings, picture
// files, RTF pictures both ways, saving pictures, and the glyph strip at start-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PictureBuilders.h"
#include "TiffBuilder.h"
#include "TestSupport/TempDir.h"
#include "document/editing/PictureFiles.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "formats/rtf/RtfReader.h"
#include "formats/rtf/SaveCommands.h"
#include "formats/rtf/Writer.h"
#include "formats/pictures/Tiff.h"
#include "foundation/Metafile.h"
#include "foundation/ResourcePictures.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMetafile.h"

namespace qv {
namespace {

using test::TBytes;

// Feeds small pictures of known colours into the picture callers and reads the pixels back at the
// other end. The loading tests decode the PNG data that the document stored; the saving tests
// start from a metafile object built by MetafilePicture and read the written file back. Each test
// holds a TRealPictureClasses for its whole body, and those that touch files hold a TTestDir as
// well. Expected colours are TColorRef values, 0xBBGGRR, so 0x0000FF is red, while the samples
// written into the files run red, green, blue.
std::string AsString(const TBytes& b) { return std::string(b.begin(), b.end()); }

// A picture object of the document holding an enhanced metafile of a w x h red bitmap.
TDocObject* MetafilePicture(TDoc& doc, int32_t w, int32_t h) {
  TBitmap bitmap;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(w, h);
  bitmap.Canvas().Brush().ApplyColor(0x0000FF);
  bitmap.Canvas().FillRectangle({0, 0, w, h});
  const gdi::HENHMETAFILE emf = BitmapToMetafile(bitmap);
  // With a null buffer GetEnhMetaFileBits only returns the size needed, so the string is sized by
  // this call and filled by the next.
  std::string bytes(gdi::GetEnhMetaFileBits(emf, 0, nullptr), '\0');
  gdi::GetEnhMetaFileBits(emf, static_cast<uint32_t>(bytes.size()), reinterpret_cast<uint8_t*>(bytes.data()));
  // The bits now live in the string, so the handle is released here; nothing below uses it.
  gdi::DeleteEnhMetaFile(emf);
  auto* picture = new TDocObject;
  picture->Image().Kind = ikMetafile;
  // 15 units a pixel at 96 pixels an inch makes 1440 units an inch: a 6-pixel drawing is 90 wide.
  picture->Format.Width = w * 15;  // pixels at 96 per inch
  picture->Format.Height = h * 15;
  picture->Image().StoreData("", bytes.data(), bytes.size());
  // The object goes to the document by raw pointer. Callers keep using the returned pointer but
  // never delete it.
  doc.AddObject(picture);
  return picture;
}

std::unique_ptr<TPNGImage> DecodedPng(const std::string& bytes) {
  auto png = std::make_unique<TPNGImage>();
  png->LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return png;
}

TEST(PictureCallers, MemoryPicturesFillPicturesAndRenderings) {
  test::TRealPictureClasses classes;
  // One row of two RGB pixels, red then blue; the arguments after the samples are width, colour
  // type and depth.
  const TBytes file = test::SimplePng({{255, 0, 0, 0, 0, 255}}, 2, 2, 8);
  std::unique_ptr<TGraphic> loaded = LoadPngFromMemory(file.data(), file.size());
  ASSERT_NE(dynamic_cast<TPNGImage*>(loaded.get()), nullptr);
  EXPECT_EQ(loaded->WidthValue(), 2);
  // Six bytes of a GIF signature can't match the PNG one, and the caller sees this as the EAbort
  // exception, not as a null picture.
  EXPECT_THROW(LoadPngFromMemory("GIF89a", 6), EAbort);

  // TPNGImage derives from TBitmap, so after the assertion above this cast can't give null.
  auto* bitmap = dynamic_cast<TBitmap*>(loaded.get());
  auto again = DecodedPng(SaveBitmapAsPng(*bitmap));
  EXPECT_EQ(test::PixelsOf(*again), (std::vector<TColorRef>{0x0000FF, 0xFF0000}));

  TDoc doc(true);
  auto* rule = new TDocPicture(&doc);
  rule->Format.SetProperty(spidHorizRule, 1);
  rule->Format.SetProperty(spidFillColor, 0x336699);
  doc.AddObject(rule);
  ASSERT_TRUE(rule->MakeFillPicture());
  auto fill = DecodedPng(rule->Image().ReadData());
  // The list holds a single colour, so the fill picture must be exactly one pixel. The braces
  // matter: in parentheses the number would be taken as a length.
  EXPECT_EQ(test::PixelsOf(*fill), std::vector<TColorRef>{0x336699});

  TDocObject* drawing = MetafilePicture(doc, 6, 4);
  drawing->Image().LoadOrUnload(false);
  auto rendering = DecodedPng(drawing->Image().GetPngData());
  EXPECT_EQ(rendering->WidthValue(), 6);
  // The mask drops the top byte of the pixel value, leaving the three colour bytes to compare.
  EXPECT_EQ(rendering->Canvas().PixelAt(3, 2) & 0xFFFFFF, 0x0000FFu);
}

TEST(PictureCallers, GifFilesAreKeptAsPng) {
  test::TRealPictureClasses classes;
  test::TTestDir dir;
  // Three pixels with indexes 2, 1 and 3 pick red, white and green from the header's colours,
  // which are written here as 0xRRGGBB. The final ';' is the GIF trailer byte.
  const TBytes gif = test::Join({test::GifHeader(3, 1, {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00}),
                                 test::GifFrame(0, 0, 3, 1, 0, test::GifLzwPlain({2, 1, 3}, 2)), {';'}});
  test::WriteFile(dir.Path("in.gif"), AsString(gif));
  TDoc doc(true);
  TDocPicture* picture = LoadPictureFile(doc, dir.Path("in.gif"), kPictureDetect, kPictureQuiet);
  ASSERT_NE(picture, nullptr);
  // The stored kind follows the converted data, not the extension of the file that was read.
  EXPECT_EQ(picture->Image().Kind, ikPng);
  auto png = DecodedPng(picture->Image().ReadData());
  EXPECT_EQ(test::PixelsOf(*png), (std::vector<TColorRef>{0x0000FF, 0xFFFFFF, 0x00FF00}));
}

TEST(PictureCallers, TiffFilesAreKeptAsPng) {
  test::TRealPictureClasses classes;
  test::TTestDir dir;
  test::TTiffBuilder tiff(true);
  tiff.Image(3, 1, 3, 8, 2, {255, 0, 0, 255, 255, 255, 0, 255, 0});
  test::WriteFile(dir.Path("in.tif"), tiff.Bytes());
  TDoc doc(true);
  TDocPicture* picture = LoadPictureFile(doc, dir.Path("in.tif"), kPictureDetect, kPictureQuiet);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Image().Kind, ikPng);
  auto png = DecodedPng(picture->Image().ReadData());
  EXPECT_EQ(test::PixelsOf(*png), (std::vector<TColorRef>{0x0000FF, 0xFFFFFF, 0x00FF00}));
}

TEST(PictureCallers, RtfPicturesBothWays) {
  test::TRealPictureClasses classes;
  const TBytes file = test::SimplePng({{10, 20, 30, 40, 50, 60}}, 2, 2, 8);
  std::string hex;
  for (uint8_t b : file) {
    static const char kDigits[] = "0123456789abcdef";
    // The high half of the byte comes first, as RTF picture data needs: the PNG's first byte, 137,
    // becomes "89".
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  TDoc doc(true);
  // The goal sizes are in twips, 15 to a pixel at 96 per inch, so 30 by 15 matches the 2 by 1
  // picture. The letters on both sides put the picture inside running text.
  ASSERT_TRUE(LoadRtfFromMemory(doc, "{\\rtf1 a{\\pict\\pngblip\\picwgoal30\\pichgoal15 " + hex + "}b\\par}"));
  ASSERT_EQ(doc.Objects.Count(), 1);
  TDocObject& picture = *static_cast<TDocObject*>(doc.Objects.Get(0));
  EXPECT_EQ(picture.Image().Kind, ikPng);
  // Here false asks for the decoded picture: the checks below need Image().Picture to be set.
  picture.Image().LoadOrUnload(false);
  ASSERT_NE(dynamic_cast<TPNGImage*>(picture.Image().Picture.get()), nullptr);
  EXPECT_EQ(picture.Image().Picture->WidthValue(), 2);
  // Written to memory the PNG becomes Windows-metafile records drawn from the decoded picture.
  TMemory target;
  TDocSavingOptions options;
  options.ToMemory = true;
  const int32_t last = doc.ParCount() - 1;
  // The range runs from the start of paragraph 0 to the end of the last paragraph, so the picture
  // is inside what gets written.
  MakeDocRange(0, 0, last, doc.ParLength(last), options.Range);
  options.Format = fcRtf;
  options.Target = &target;
  ASSERT_EQ(Write(doc, options), 0);
  // The string is built from the byte count because the buffer isn't relied on to end with a zero.
  const std::string rtf(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
  EXPECT_NE(rtf.find("\\wmetafile8"), std::string::npos) << rtf;
}

TEST(PictureCallers, SavePictureAsPngAndGif) {
  test::TRealPictureClasses classes;
  test::TTestDir dir;
  TDoc doc(true);
  TDocObject* drawing = MetafilePicture(doc, 5, 3);
  ASSERT_TRUE(SavePictureToFile(doc, *drawing, dir.Path("d.png"), ptPng));
  auto png = DecodedPng(test::ReadFile(dir.Path("d.png")));
  EXPECT_EQ(png->WidthValue(), 5);
  // Pixel (4, 2) is the bottom right corner of the 5 by 3 picture, so a rendering that stops one
  // pixel short would show here.
  EXPECT_EQ(png->Canvas().PixelAt(4, 2) & 0xFFFFFF, 0x0000FFu);

  // The same object is saved a second time, so the PNG save must leave the drawing usable.
  ASSERT_TRUE(SavePictureToFile(doc, *drawing, dir.Path("d.gif"), ptGif));
  const std::string bytes = test::ReadFile(dir.Path("d.gif"));
  EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
  TGIFImage gif;
  gif.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(gif.WidthValue(), 5);
  EXPECT_EQ(gif.HeightValue(), 3);
  EXPECT_EQ(gif.GetCurrentBitmap().Canvas().PixelAt(2, 1) & 0xFFFFFF, 0x0000FFu);
}

TEST(PictureCallers, SavePictureAsTiffRendersAMetafile) {
  test::TRealPictureClasses classes;
  test::TTestDir dir;
  TDoc doc(true);
  TDocObject* drawing = MetafilePicture(doc, 5, 3);
  ASSERT_TRUE(SavePictureToFile(doc, *drawing, dir.Path("d.tif"), ptTiff));
  const std::string file = test::ReadFile(dir.Path("d.tif"));
  TTiffImage t;
  t.LoadFromBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  EXPECT_EQ(t.WidthValue(), 5);
  EXPECT_EQ(t.HeightValue(), 3);
  // All 15 pixels are compared, which also catches an unpainted edge or a shifted row.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(t.Canvas().PixelAt(x, y) & 0xFFFFFF, 0x0000FFu) << x << "," << y;
}

TEST(PictureCallers, StartUpLoadsTheProgramsGlyphStrip) {
  test::TRealPictureClasses classes;
  // The strip is shared state of the whole process, so this test needs it unloaded at the start
  // and frees it again at the end.
  ASSERT_EQ(SharedGlyphs(), nullptr);
  ASSERT_TRUE(LoadSharedGlyphs());
  ASSERT_NE(SharedGlyphs(), nullptr);
  // 25 cells 16 wide, then cells 21 wide; 16 high; the background is the transparent colour.
  EXPECT_EQ(SharedGlyphs()->HeightValue(), 16);
  EXPECT_GT(SharedGlyphs()->WidthValue(), 400);
  // 25 cells of 16 take 400 pixels; what remains must be whole cells of 21, so a width of 421
  // would pass and 420 would not.
  EXPECT_EQ((SharedGlyphs()->WidthValue() - 400) % 21, 0);
  EXPECT_EQ(SharedGlyphs()->Canvas().PixelAt(0, 0) & 0xFFFFFF, kGlyphStripTransparent);
  FreeSharedGlyphs();
  EXPECT_EQ(SharedGlyphs(), nullptr);
}

}  // namespace
}  // namespace qv
