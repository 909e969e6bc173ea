#include "document/editing/PictureFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "EditStandIns.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TestPng.h"
#include "document/editing/ActionEntry.h"
#include "document/structure/Selection.h"
#include "foundation/Bitmap.h"
#include "foundation/Streams.h"

namespace qv::test {
namespace {

std::string BmpFile(int32_t w, int32_t h) {
  TBitmap bitmap;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(w, h);
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// A PNG of w x h whose pixels take `colors` distinct colours.
std::string ColourfulPng(int32_t w, int32_t h, int32_t colors) {
  TBitmap bitmap;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(w, h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      // Colours repeat in reading order: 16 x 16 pixels with 64 colours start over every four
      // rows. The third byte, 255 - c, keeps them distinct up to 256 colours; beyond that all
      // three bytes wrap. The picture also needs at least `colors` pixels to show them all.
      const int32_t c = (y * w + x) % colors;
      row[x * 3] = static_cast<uint8_t>(c * 7);
      row[x * 3 + 1] = static_cast<uint8_t>(c * 3);
      row[x * 3 + 2] = static_cast<uint8_t>(255 - c);
    }
  }
  TTestPng png;
  png.Assign(&bitmap);
  return png.Encode();
}

class PictureFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    RegisterPictureWorkers();
  }
  void TearDown() override {
    // The document goes first, while the workers are still set. SetActionWorker takes no document,
    // so slots 23 and 56 are emptied here to keep them from outlasting the test.
    doc_.reset();
    SetActionWorker(23, TActionWorker());
    SetActionWorker(56, TActionWorker());
  }
  std::string File(const std::string& name, const std::string& bytes) {
    WriteFile(dir_.Path(name), bytes);
    return dir_.Path(name);
  }
  // The document's text: "a", the picture, "b".
  TDocPicture* PictureInText(const std::string& png) {
    auto* picture = LoadPictureFile(*doc_, File("in.png", png), 5, kPictureQuiet);
    EXPECT_NE(picture, nullptr);
    SetParagraphs(*doc_, {TStreamBuilder().Run("a").Picture(*picture).Run("b").Mark()}, {1, 0, 0, 0});
    // "a" fills offset 0, so the range from 1 to 2 takes in the picture alone, which is what
    // actions 23 and 56 then work on.
    SetSelection(*doc_, 0, 1, 0, 2, 0);
    return picture;
  }

  TEditStandIns stand_;
  TTestPngRegistration png_;
  TTestDir dir_;
  std::unique_ptr<TDoc> doc_;
};

TEST(PictureHeaders, KindsAndPngSizesFromTheFirstBytes) {
  const std::string png = TTestPng::Solid(3, 2, 0);
  const auto* p = reinterpret_cast<const uint8_t*>(png.data());
  EXPECT_EQ(PictureKindOfBytes(p, 8), 5);
  EXPECT_EQ(PictureKindOfBytes(reinterpret_cast<const uint8_t*>("GIF89a"), 6), 4);
  // The literal holds a zero byte in fifth place, so its length is passed as 10 instead of being
  // measured.
  EXPECT_EQ(PictureKindOfBytes(reinterpret_cast<const uint8_t*>("\xFF\xD8\xFF\xE0\0\x10JFIF"), 10), 3);
  EXPECT_EQ(PictureKindOfBytes(reinterpret_cast<const uint8_t*>("BM"), 2), 255);
  int32_t w = 0;
  int32_t h = 0;
  // 24 bytes are just enough: the 8-byte signature, the chunk's length at 8 and type at 12, the
  // width at 16 and the height at 20, four bytes each and big-endian.
  ASSERT_TRUE(PngHeaderSize(p, 24, w, h));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // Damaged headers: too short, another chunk first, a zero or huge side, a bad length.
  auto patched = [&](size_t at, std::string bytes) {
    std::string copy = png;
    copy.replace(at, bytes.size(), bytes);
    return copy;
  };
  // Each patch overwrites as many bytes as it brings, so the other fields stay in place. The last
  // one makes the chunk length 14 where a PNG header chunk has 13.
  for (const std::string& bad : {png.substr(0, 23), patched(12, "IDAT"), patched(16, std::string(4, '\0')),
                                 patched(20, "\x7F\xFF\xFF\xFF"), patched(8, std::string("\0\0\0\x0E", 4))})
    EXPECT_FALSE(PngHeaderSize(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), w, h));
}

TEST_F(PictureFilesTest, APngNamedBmpIsFoundByDetectionAndByTryingTheKinds) {
  const std::string file = File("looks.bmp", TTestPng::Solid(4, 2, 0x00FF00));
  for (const uint8_t kind : {kPictureDetect, uint8_t{0}}) {
    TDocPicture* picture = LoadPictureFile(*doc_, file, kind, 0);
    ASSERT_NE(picture, nullptr) << int(kind);
    EXPECT_EQ(picture->Image().Kind, ikPng);
    EXPECT_FALSE(picture->Image().Unloaded);
    EXPECT_EQ(picture->Format.Width, 60);  // 4 pixels at 96 DPI
    EXPECT_EQ(picture->Format.Height, 30);
    EXPECT_EQ(picture->Image().ReadData(), TTestPng::Solid(4, 2, 0x00FF00));
    EXPECT_EQ(picture->Doc, doc_.get());
  }
  EXPECT_EQ(doc_->Objects.Count(), 2);
  EXPECT_TRUE(stand_.Shell.Messages.empty());
}

TEST_F(PictureFilesTest, BitmapsBecomePngAndPngCanStayUndecoded) {
  TDocPicture* bmp = LoadPictureFile(*doc_, File("p.bmp", BmpFile(5, 5)), kPictureDetect, 0);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->Image().Kind, ikPng);
  EXPECT_EQ(bmp->Image().ReadData().compare(0, 4, "\x89PNG"), 0);
  TDocPicture* undecoded =
      LoadPictureFile(*doc_, File("u.png", TTestPng::Solid(10, 20, 0)), kPictureDetect, kPictureUndecoded);
  ASSERT_NE(undecoded, nullptr);
  EXPECT_TRUE(undecoded->Image().Unloaded);
  // The size is known although the pixels were not decoded: at 15 units a pixel, 10 x 20 pixels
  // give 150 x 300.
  EXPECT_EQ(undecoded->Format.Width, 150);
  EXPECT_EQ(undecoded->Format.Height, 300);
}

TEST_F(PictureFilesTest, UnreadableFilesGiveTheirMessagesAndNoObject) {
  const std::string png = TTestPng::Solid(4, 4, 0);
  std::string zeroWidth = png;
  zeroWidth.replace(16, 4, std::string(4, '\0'));
  const std::string fifo = dir_.Path("pipe.png");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // loader that simply opened it would hang the test instead of giving its message.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    uint8_t flags;
    std::string message;
  } cases[] = {
      {dir_.Path("missing.png"), 0, "Cannot open file \"" + dir_.Path("missing.png") + "\"."},
      {fifo, 0, "Cannot open file \"" + fifo + "\"."},
      {File("cut.png", png.substr(0, png.size() / 2)), 0, "Error opening picture \"" + dir_.Path("cut.png") + "\"."},
      // A header whose size cannot be trusted is decoded instead, and fails.
      {File("zero.png", zeroWidth), kPictureUndecoded, "Error opening picture \"" + dir_.Path("zero.png") + "\"."},
      {File("quiet.png", "junk"), kPictureQuiet, ""},
  };
  for (const Case& c : cases) {
    stand_.Shell.Messages.clear();
    EXPECT_EQ(LoadPictureFile(*doc_, c.path, kPictureDetect, c.flags), nullptr) << c.path;
    // An empty message in the table stands for no message at all, not for one empty string.
    EXPECT_EQ(stand_.Shell.Messages, c.message.empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.message});
  }
  EXPECT_EQ(doc_->Objects.Count(), 0);
}

TEST_F(PictureFilesTest, FittingOnlyShrinks) {
  TDocPicture picture;
  struct Case {
    // The tighter side sets one percentage for both directions: 2000 into 1000 gives 50, and 3000
    // high into 1000 gives 33. The 100 x 100 picture would fit ten times over but stays at 100.
    int32_t w, h, roomW, roomH, scale;
  } cases[] = {{2000, 1000, 1000, 1000, 50}, {100, 100, 1000, 1000, 100}, {1000, 3000, 2000, 1000, 33}};
  for (const Case& c : cases) {
    picture.Format.Width = c.w;
    picture.Format.Height = c.h;
    ScalePictureToFit(*doc_, picture, c.roomW, c.roomH);
    EXPECT_EQ(picture.Format.ScaleX, c.scale);
    EXPECT_EQ(picture.Format.ScaleY, c.scale);
  }
}

TEST_F(PictureFilesTest, UsableRoomWithoutLayoutIsThePageLessItsMargins) {
  int32_t w = 0;
  int32_t h = 0;
  UsableWidthAtCaret(*doc_, w, h);
  EXPECT_EQ(w, 12240 - 1800 - 1800);
  EXPECT_EQ(h, 15840 - 1440 - 1440);
}

TEST_F(PictureFilesTest, FormattingPicturesRecordsOnlyChangesAndUndoes) {
  TDocPicture* picture = PictureInText(TTestPng::Solid(4, 4, 0));
  std::vector<TDocObjFormatParams> formats{picture->Format};
  std::vector<TDocObject*> none;
  const int32_t before = doc_->UndoHistory.Count();
  doc_->PerformAction(23, TActionArgs().Add(&formats).AddNil());
  EXPECT_EQ(doc_->UndoHistory.Count(), before);  // nothing differs
  // Two changes to the same picture in one action must make one history entry, so a single undo
  // takes back both the scale and the shape property.
  formats[0].ScaleX = 40;
  formats[0].SetProperty(spidShapeType, 75);
  doc_->PerformAction(23, TActionArgs().Add(&formats).AddNil());
  EXPECT_EQ(doc_->UndoHistory.Count(), before + 1);
  EXPECT_TRUE(picture->Format.Equals(formats[0]));
  doc_->Undo(true);
  EXPECT_EQ(picture->Format.ScaleX, 100);
  EXPECT_EQ(picture->Format.Shape.size(), 0u);
  doc_->Redo();
  EXPECT_EQ(picture->Format.ScaleX, 40);
}

TEST_F(PictureFilesTest, ReducingColoursReplacesTheImageUndoably) {
  const std::string original = ColourfulPng(16, 16, 64);
  TDocPicture* picture = PictureInText(original);
  // The picture must start with more than 16 colours, otherwise the action would leave it alone,
  // as in the next test.
  ASSERT_GT(picture->Image().ColorCount(), 16);
  int32_t n = 3;  // 16 colours
  doc_->PerformAction(56, TActionArgs(n));
  ASSERT_NE(picture->Image().ReadData(), original);
  EXPECT_EQ(picture->Image().ColorCountCache, 16);
  // Clearing the cached count keeps the next check from being answered by the 16 the action
  // stored, so the new image itself is counted.
  picture->Image().ColorCountCache = 0;
  EXPECT_LE(picture->Image().ColorCount(), 16);
  EXPECT_EQ(picture->Doc, doc_.get());
  EXPECT_TRUE(doc_->Objects.Contains(picture));
  doc_->Undo(true);
  EXPECT_EQ(picture->Image().ReadData(), original);
  // The image put back by undo must name this picture as its owner again, not just carry the old
  // bytes.
  EXPECT_EQ(picture->Image().Owner, picture);
}

TEST_F(PictureFilesTest, AFewColouredPictureIsNotReduced) {
  TDocPicture* picture = PictureInText(ColourfulPng(8, 8, 2));
  const std::string before = picture->Image().ReadData();
  const int32_t operations = doc_->UndoHistory.Count();
  int32_t n = 3;
  doc_->PerformAction(56, TActionArgs(n));
  // Two colours are already within the 16 asked for, so not even an empty operation may enter the
  // history.
  EXPECT_EQ(doc_->UndoHistory.Count(), operations);
  EXPECT_EQ(picture->Image().ReadData(), before);
}

}  // namespace
}  // namespace qv::test
