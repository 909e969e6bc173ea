// The framework's image list: notifications of its links, masks from colours, drawing and the
// background colour's translation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "framework/ImageLists.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/ImageListHandles.h"

namespace qv::test {
namespace {

constexpr TColorRef kImgRed = 0x0000FF;
constexpr TColorRef kImgBlue = 0xFF0000;
constexpr TColorRef kImgGrey = 0x808080;

// A 24-bit picture of the size in one colour, with the top-left pixel in another.
std::unique_ptr<TBitmap> Picture(int32_t width, int32_t height, TColorRef fill, TColorRef corner) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->ApplyPixelFormat(pf24bit);
  bitmap->ApplySize(width, height);
  bitmap->Canvas().Brush().ApplyColor(fill);
  bitmap->Canvas().FillRectangle(TRect{0, 0, width, height});
  gdi::SetPixelV(bitmap->Canvas().ReadyHandle(), 0, 0, corner);
  bitmap->Changed();
  return bitmap;
}

// Who heard a change, in order.
struct TChangeLog {
  std::vector<std::string> Heard;
  TImageListEvent Hear(std::string who) {
    return [this, who](TCustomImageList*) { Heard.push_back(who); };
  }
};

TEST(ImageListsTest, ANewSizeEmptiesTheListAndTellsEveryLinkThreeTimes) {
  TImageList list;
  TChangeLog log;
  TChangeLink first, second;
  first.OnChange = log.Hear("first");
  second.OnChange = log.Hear("second");
  list.OnChange = log.Hear("list");
  list.RegisterChanges(&first);
  list.RegisterChanges(&second);
  auto picture = Picture(16, 16, kImgRed, kImgRed);
  EXPECT_EQ(list.Add(picture.get(), nullptr), 0);
  EXPECT_EQ(list.AddMasked(picture.get(), kImgRed), 1);
  EXPECT_EQ(list.GetCount(), 2);
  log.Heard.clear();

  list.SetWidth(20);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.WorkBitmap().WidthValue(), 20);
  const std::vector<std::string> once = {"first", "second", "list"};
  std::vector<std::string> thrice;
  for (int i = 0; i < 3; ++i) thrice.insert(thrice.end(), once.begin(), once.end());
  EXPECT_EQ(log.Heard, thrice);
  log.Heard.clear();
  list.SetWidth(20);  // unchanged: nothing
  EXPECT_TRUE(log.Heard.empty());
}

TEST(ImageListsTest, LinksLeaveWhicheverSideGoesFirst) {
  TChangeLog log;
  auto link = std::make_unique<TChangeLink>();
  link->OnChange = log.Hear("link");
  {
    TImageList list;
    {
      TChangeLink brief;
      list.RegisterChanges(&brief);
      list.RegisterChanges(link.get());
      EXPECT_EQ(brief.Sender(), &list);
    }
    EXPECT_EQ(list.ChangeLinkCount(), 1);
    list.Clear();
    EXPECT_EQ(log.Heard.size(), 2u);  // Delete(-1), then Clear's own
  }
  EXPECT_EQ(link->Sender(), nullptr);
  link.reset();  // no list to leave: nothing happens
}

TEST(ImageListsTest, AddMaskedWithTheCornerColourDrawsThroughThere) {
  TImageList list(4, 4);
  auto picture = Picture(4, 4, kImgBlue, kImgRed);
  ASSERT_EQ(list.AddMasked(picture.get(), kImgRed), 0);
  TBitmap target;
  target.ApplyPixelFormat(pf24bit);
  target.ApplySize(6, 6);
  target.Canvas().Brush().ApplyColor(kImgGrey);
  target.Canvas().FillRectangle(TRect{0, 0, 6, 6});
  list.Draw(target.Canvas(), 1, 1, 0);
  EXPECT_EQ(target.Canvas().PixelAt(1, 1) & 0xFFFFFF, kImgGrey);
  EXPECT_EQ(target.Canvas().PixelAt(2, 1) & 0xFFFFFF, kImgBlue);
  EXPECT_EQ(target.Canvas().PixelAt(4, 4) & 0xFFFFFF, kImgBlue);
  EXPECT_EQ(target.Canvas().PixelAt(5, 5) & 0xFFFFFF, kImgGrey);

  // No mask at all with -1: the corner is drawn too.
  ASSERT_EQ(list.AddMasked(picture.get(), static_cast<TColorRef>(-1)), 1);
  list.Draw(target.Canvas(), 1, 1, 1);
  EXPECT_EQ(target.Canvas().PixelAt(1, 1) & 0xFFFFFF, kImgRed);

  // Replace keeps the slot and takes the new picture with its mask.
  auto red = Picture(4, 4, kImgRed, kImgBlue);
  list.Replace(0, red.get(), kImgBlue);
  EXPECT_EQ(list.GetCount(), 2);
  target.Canvas().FillRectangle(TRect{0, 0, 6, 6});
  list.Draw(target.Canvas(), 1, 1, 0);
  EXPECT_EQ(target.Canvas().PixelAt(1, 1) & 0xFFFFFF, kImgGrey);
  EXPECT_EQ(target.Canvas().PixelAt(2, 2) & 0xFFFFFF, kImgRed);

  // GetBitmap gives the image on a 24-bit picture of the list's size.
  TBitmap copy;
  list.GetBitmap(1, copy);
  EXPECT_EQ(copy.PixelFormatValue(), pf24bit);
  EXPECT_EQ(copy.WidthValue(), 4);
  EXPECT_EQ(copy.Canvas().PixelAt(3, 3) & 0xFFFFFF, kImgBlue);
}

TEST(ImageListsTest, DrawingBeforeAnyImageDrawsNothingAndMakesNoList) {
  TImageList list;
  TBitmap target;
  target.ApplyPixelFormat(pf24bit);
  target.ApplySize(4, 4);
  target.Canvas().Brush().ApplyColor(kImgGrey);
  target.Canvas().FillRectangle(TRect{0, 0, 4, 4});
  list.Draw(target.Canvas(), 0, 0, 0);
  EXPECT_FALSE(list.HandleAllocated());
  EXPECT_EQ(target.Canvas().PixelAt(0, 0) & 0xFFFFFF, kImgGrey);
  list.Delete(0);  // nothing to delete from, still no list
  EXPECT_FALSE(list.HandleAllocated());
}

TEST(ImageListsTest, BackgroundColoursCrossTranslated) {
  TImageList list;
  EXPECT_EQ(list.GetBkColor(), clNone);
  list.SetBkColor(clBtnFace);  // kept until there is a list, then applied to it
  EXPECT_EQ(list.GetBkColor(), clBtnFace);
  list.HandleNeeded();
  EXPECT_EQ(win::ImageList_GetBkColor(list.Handle()), gdi::GetSysColor(gdi::COLOR_BTNFACE));
  list.SetBkColor(clDefault);
  EXPECT_EQ(win::ImageList_GetBkColor(list.Handle()), win::CLR_DEFAULT);
  EXPECT_EQ(list.GetBkColor(), clDefault);
  list.SetBkColor(clNone);
  EXPECT_EQ(list.GetBkColor(), clNone);
  list.SetBkColor(0x123456);
  EXPECT_EQ(list.GetBkColor(), 0x123456u);
  list.FreeHandle();
  EXPECT_FALSE(list.HandleAllocated());
}

}  // namespace
}  // namespace qv::test
