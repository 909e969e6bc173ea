// The picture bullet chooser: where the dialog starts (the last picture while it exists, else
// the gallery's bullets folder), and a damaged file refused with its message, the level
// unchanged.
#include "dialogs/ListBullets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DialogsTestSupport.h"
#include "TestSupport/TempDir.h"
#include "dialogs/InsertSymbol.h"
#include "document/editing/EditStandIns.h"
#include "platform/window/WindowBackend.h"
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

// "Symbol..." opens the chooser on the level's bullet: a symbol font's bullet, kept as U+F000
// plus its code, shows on that code in a face that lists the bare codes.
TEST_F(ListBulletsTest, TheSymbolChooserOpensOnTheLevelsBullet) {
  struct TCase {
    std::u16string Text;
    uint32_t Shown;
  };
  const TCase cases[] = {{std::u16string(1, char16_t{0xF0B7}), 0xB7}, {std::u16string(1, char16_t{0xB7}), 0xB7},
                         {std::u16string(), 32}};
  Options().Internal.InsSymbol = {"Arial", 65, false};  // codes in decimal
  for (const TCase& c : cases) {
    TAutoList list;
    list.Levels[0].Text = c.Text;
    uint32_t shown = 0;
    std::string edit;
    backend_->Script([&] {
      TInsertSymbolForm& form = *InsertSymbolForm();
      shown = form.CharMap->SelectedCode;
      edit = form.CodeEdt->GetCaption();
      form.InsertBtnClick(form.InsertBtn);
      win::PostMessageA(form.Handle(), win::WM_NULL, 0, 0);
    });
    EXPECT_TRUE(ChooseBulletSymbol(list, 0));
    EXPECT_EQ(shown, c.Shown) << static_cast<int32_t>(c.Text.empty() ? 0 : c.Text[0]);
    EXPECT_EQ(edit, std::to_string(c.Shown));
    EXPECT_EQ(list.Levels[0].Text, std::u16string(1, static_cast<char16_t>(c.Shown)));
  }
  FreeInsertSymbolWindow();
}

}  // namespace
}  // namespace qv::test
