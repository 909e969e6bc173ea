// The Bullets and Numbering dialog's form: the kind tabs under a fixed kind, the gallery part,
// the level text editor and the number style box kept in step, and the answer for a mixed
// selection.
#include "dialogs/ListDialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "platform/window/WindowPaint.h"
#include "document/editing/EditStandIns.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/keyboard/VirtualKeys.h"
#include "proofing/ListGallery.h"

namespace qv::test {
namespace {

class ListDialogTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    saved_ = Options().Internal;
    constexpr uint8_t face = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
    fake_.System().SetFamilies({{"Times New Roman", 0, face}, {"Arial", 0, face}, {"Symbol", 2, face}, {"Wingdings", 2, face}});
    manager_ = std::make_unique<TFontManager>();
    SetFontManager(manager_.get());
    FreeListGallery();
    ASSERT_TRUE(LoadListGallery(true));
    doc_ = std::make_unique<TDoc>(false);
  }
  void TearDown() override {
    DialogFixture::TearDown();
    doc_.reset();
    FreeListGallery();
    manager_.reset();
    Options().Internal = saved_;
  }
  TListForm* Open(const TAutoList* list, bool mixed, int32_t flags) {
    return Keep(new TListForm(nullptr, *doc_, "List", list, mixed, 0, flags, nullptr));
  }

  fonts::TFakeFontScope fake_;
  std::unique_ptr<TFontManager> manager_;
  TEditStandIns stand_;
  TInternalOptions saved_;
  std::unique_ptr<TDoc> doc_;
};

// Flag 4 leaves one kind tab, tab 0 whatever the kind; without the gallery flag the gallery
// is hidden and the form shorter.
TEST_F(ListDialogTest, FixedKindAndGalleryFlags) {
  TListForm* outline = Open(GalleryDefaultList(lkOutline), false, kListDlgFixedKind);
  EXPECT_EQ(outline->TabCtrl1->Tabs()->GetCount(), 1);
  EXPECT_EQ(outline->TabCtrl1->TabIndex(), 0);
  EXPECT_EQ(outline->TabKind(0), lkOutline);
  EXPECT_FALSE(outline->TabCtrl2->Visible());
  EXPECT_LT(outline->GetClientHeight(), 487);
  EXPECT_TRUE(outline->LvlPanel->Visible());

  TListForm* all = Open(GalleryDefaultList(lkNumbered), false, kListDlgGallery);
  EXPECT_EQ(all->TabCtrl1->Tabs()->GetCount(), 3);
  EXPECT_EQ(all->TabCtrl1->TabIndex(), lkNumbered);
  EXPECT_TRUE(all->TabCtrl2->Visible());
  EXPECT_FALSE(all->LvlPanel->Visible());
  EXPECT_TRUE(all->NumLvlPanel->Visible());
  EXPECT_EQ(all->LstBx->Items()->GetCount(), 7);
}

// Deleting the own placeholder in the editor shows "(None)"; choosing a number style puts it
// back; a mixed selection explains itself and shows no kind tab.
TEST_F(ListDialogTest, TheEditorAndTheStyleBoxAgree) {
  TListForm* form = Open(GalleryDefaultList(lkNumbered), false, kListDlgGallery);
  EXPECT_EQ(form->NumStyleCmbBx->GetItemIndex(), 1);  // "1, 2, 3, ..."
  EXPECT_EQ(form->LvlTxtEdt->Items.Caret, 0);         // before its own placeholder
  uint16_t del = VK_DELETE;
  form->LvlTxtEdt->KeyDown(del, 0);
  EXPECT_EQ(form->Model.Edited().Text, u".");
  EXPECT_EQ(form->NumStyleCmbBx->GetItemIndex(), 0);  // "(None)"
  EXPECT_FALSE(form->StartAtUpDnEdt->Enabled());
  form->NumStyleCmbBx->SetItemIndex(5);  // "a, b, c, ..."
  form->ControlChange(form->NumStyleCmbBx);
  EXPECT_EQ(form->Model.Edited().Text, std::u16string(u"\u0000.", 2));
  EXPECT_EQ(form->StartAtUpDnEdt->Min, 1);

  TListForm* mixed = Open(nullptr, true, kListDlgGallery | kListDlgNoListItem);
  EXPECT_TRUE(mixed->NoListLbls[1]->Visible());
  EXPECT_FALSE(mixed->NoListLbls[0]->Visible());
  EXPECT_FALSE(mixed->NumLvlPanel->Visible());
  EXPECT_FALSE(mixed->BulLvlPanel->Visible());
  EXPECT_EQ(mixed->LstBx->Items()->GetCount(), 21);  // "no list" and every gallery list
}

// The dialog on a simple numbered list: the number panel, the preview and the gallery's
// numbered lists with the default marked.
TEST_F(ListDialogTest, GoldenNumberedList) {
  TListForm* form = Open(GalleryDefaultList(lkNumbered), false, kListDlgGallery);
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/list-dialog");
  form->Hide();
}

}  // namespace
}  // namespace qv::test
