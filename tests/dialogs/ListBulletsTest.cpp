// The picture bullet chooser: where the dialog starts (the last picture while it exists, else
// the gallery's bullets folder), and a damaged file refused with its message, the level
// unchanged.
#include "dialogs/ListBullets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DialogsTestSupport.h"
#include "TestSupport/TempDir.h"
#include "document/editing/EditStandIns.h"
#include "proofing/ListGallery.h"

namespace qv::test {
namespace {

class ListBulletsTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
  }
  void TearDown() override {
    SetBulletPictureDialog({});
    ListGalleryState().BulletFolder = nullptr;
    doc_.reset();
    DialogFixture::TearDown();
  }
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TTestDir dir_;
};

TEST_F(ListBulletsTest, TheDialogStartsAtTheLastPictureOrTheBulletsFolder) {
  ListGalleryState().BulletFolder = [this] { return dir_.Path() + "/"; };
  Options().Internal.LastBulPic = dir_.Path("gone.png");
  TBulletPictureRequest start = BulletPictureStart();
  EXPECT_TRUE(start.InitialFile.empty());
  EXPECT_EQ(start.InitialFolder, dir_.Path() + "/");
  WriteFile(dir_.Path("kept.png"), "x");
  Options().Internal.LastBulPic = dir_.Path("kept.png");
  start = BulletPictureStart();
  EXPECT_EQ(start.InitialFile, dir_.Path("kept.png"));
}

TEST_F(ListBulletsTest, ADamagedPictureIsRefusedAndTheLevelKept) {
  WriteFile(dir_.Path("damaged.png"), std::string("\x89PNG\r\n\x1a\n broken", 16));
  const std::string chosen = dir_.Path("damaged.png");
  SetBulletPictureDialog([&chosen](TBulletPictureRequest& request) {
    request.File = chosen;
    return true;
  });
  TAutoList list;
  list.Levels[0].Text.assign(1, u'x');
  EXPECT_FALSE(ChooseBulletPicture(list, 0, *doc_));
  EXPECT_EQ(list.Levels[0].PictureBullet, 0u);
  EXPECT_EQ(list.Levels[0].Text, std::u16string(1, u'x'));
  EXPECT_EQ(boxes_.Texts.size(), 1u);  // the picture's error
  EXPECT_EQ(Options().Internal.LastBulPic, chosen);
  // Without a dialog nothing opens.
  SetBulletPictureDialog({});
  EXPECT_FALSE(ChooseBulletPicture(list, 0, *doc_));
}

}  // namespace
}  // namespace qv::test
