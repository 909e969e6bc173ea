// Bullet Picture Size: the proposal for a variable size, switching between variable and fixed,
// a preview that changes without touching the level until OK, and the dialog's look.
#include "dialogs/BulletPictureSize.h"

#include <gtest/gtest.h>

#include <memory>

#include "DialogsTestSupport.h"
#include "document/model/DocPictures.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TestPng.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

class BulletPictureSizeTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    doc_ = std::make_unique<TDoc>(false);
    picture_ = std::make_unique<TDocPicture>();
    picture_->Format.Width = 300;
    picture_->Format.Height = 300;
    // A black square, so that the preview shows its size.
    TBitmap square;
    square.ApplyPixelFormat(pf24bit);
    square.ApplySize(20, 20);
    square.Canvas().Brush().ApplyColor(0);
    square.Canvas().FillRectangle(TRect{0, 0, 20, 20});
    TTestPng png;
    png.Assign(&square);
    const std::string bytes = png.Encode();
    picture_->Image().Kind = ikPng;
    ASSERT_TRUE(picture_->Image().StoreData("", bytes.data(), bytes.size()));
    list_.Levels[0].NumberFormat = 23;
    list_.Levels[0].PictureBullet = picture_->Handle();
  }
  void TearDown() override {
    DialogFixture::TearDown();
    picture_.reset();
    doc_.reset();
  }
  TBulPicSizeFrm* Open() { return Keep(new TBulPicSizeFrm(nullptr, list_, 0, *doc_, nullptr, kListPreviewBulletOnly)); }
  std::vector<TColorRef> Preview(TBulPicSizeFrm& form) {
    TBitmap bitmap;
    bitmap.ApplySize(60, 40);
    form.DrawPreview(bitmap.Canvas(), TRect{0, 0, 60, 40});
    std::vector<TColorRef> pixels;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 60; ++x) pixels.push_back(bitmap.Canvas().PixelAt(x, y));
    return pixels;
  }

  TTestPngRegistration png_;
  std::unique_ptr<TDoc> doc_;
  std::unique_ptr<TDocPicture> picture_;
  TAutoList list_;
};

// 300 twips are 20 pixels: 18 points is the first size whose 85 % (30 half-points) is 20
// pixels high. A picture taller than 2000 points can reach keeps its height in points.
TEST_F(BulletPictureSizeTest, TheProposalForAVariableSize) {
  EXPECT_EQ(ProposeBulletPictureSize(*doc_, *picture_), 18);
  picture_->Format.Height = 60000;  // 3000 points, 4000 pixels
  EXPECT_EQ(ProposeBulletPictureSize(*doc_, *picture_), 3000);
}

// Variable disables the box; the last fixed size is offered again when switching back, and
// stored only with fixed chosen. The preview follows the choice; the level keeps its size.
TEST_F(BulletPictureSizeTest, VariableAndFixedSizes) {
  list_.Levels[0].CharFormat[caSize] = kMixed;
  TBulPicSizeFrm* form = Open();
  EXPECT_TRUE(form->VarSizeRadBtn->Checked());
  EXPECT_FALSE(form->SizeUpDnEdt->Enabled());
  EXPECT_EQ(form->SizeUpDnEdt->Value(), 18);
  const std::vector<TColorRef> variable = Preview(*form);

  form->FixedSizeRadBtn->SetChecked(true);
  form->ControlChange(form->FixedSizeRadBtn);
  EXPECT_TRUE(form->SizeUpDnEdt->Enabled());
  form->SizeUpDnEdt->SetCaption("30 pt");
  EXPECT_EQ(form->RememberedSize, 30);
  EXPECT_EQ(form->ChosenSize(), 60);
  EXPECT_NE(Preview(*form), variable);
  EXPECT_EQ(list_.Levels[0].CharFormat[caSize], kMixed);

  form->VarSizeRadBtn->SetChecked(true);
  form->ControlChange(form->VarSizeRadBtn);
  EXPECT_FALSE(form->SizeUpDnEdt->Enabled());
  EXPECT_EQ(form->ChosenSize(), kMixed);
  EXPECT_EQ(Preview(*form), variable);
  form->FixedSizeRadBtn->SetChecked(true);
  form->ControlChange(form->FixedSizeRadBtn);
  EXPECT_EQ(form->SizeUpDnEdt->Value(), 30);
  EXPECT_EQ(form->ChosenSize(), 60);
  EXPECT_EQ(list_.Levels[0].CharFormat[caSize], kMixed);
}

// A fixed size opens as such; an unreadable size keeps the dialog open with the box's message.
TEST_F(BulletPictureSizeTest, AFixedSizeMustBeANumber) {
  list_.Levels[0].CharFormat[caSize] = 24;
  TBulPicSizeFrm* form = Open();
  EXPECT_TRUE(form->FixedSizeRadBtn->Checked());
  EXPECT_EQ(form->SizeUpDnEdt->Value(), 12);
  form->SizeUpDnEdt->SetCaption("big");
  EXPECT_FALSE(form->CanClose());
  EXPECT_EQ(boxes_.Texts.size(), 1u);
  form->SizeUpDnEdt->SetCaption("14 pt");
  EXPECT_TRUE(form->CanClose());
  EXPECT_EQ(form->ChosenSize(), 28);
}

// The dialog with a fixed size of 12 points: the two choices, the size box and the bullet
// centred in its preview.
TEST_F(BulletPictureSizeTest, Golden) {
  list_.Levels[0].CharFormat[caSize] = 24;
  TBulPicSizeFrm* form = Open();
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/bullet-picture-size");
  form->Hide();
}

}  // namespace
}  // namespace qv::test
