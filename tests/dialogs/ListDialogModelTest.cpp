// The Bullets and Numbering dialog's rules: the level's own placeholder and the number style,
// inserted level numbers, the templates of a level switching kind, simple lists on level 0,
// start values, and the gallery commands that keep each kind's default.
#include "dialogs/ListDialogModel.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/editing/EditStandIns.h"
#include "document/model/FontManager.h"
#include "foundation/Options.h"
#include "platform/fonts/FakeFonts.h"
#include "proofing/ListGallery.h"

namespace qv::test {
namespace {

class ListDialogModelTest : public ::testing::Test {
 protected:
  ListDialogModelTest() {
    constexpr uint8_t face = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
    fake_.System().SetFamilies({{"Times New Roman", 0, face}, {"Symbol", 2, face}, {"Wingdings", 2, face}});
    fonts_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(fonts_.get());
    saved_ = Options().Internal;
    FreeListGallery();
    EXPECT_TRUE(LoadListGallery(true));
    doc_ = std::make_unique<TDoc>(false);
  }
  ~ListDialogModelTest() override {
    doc_.reset();
    FreeListGallery();
    Options().Internal = saved_;
    SetFontManager(previousFonts_);
    fonts_.reset();
  }
  const TAutoList& Default(int32_t kind) { return *GalleryDefaultList(kind); }

  fonts::TFakeFontScope fake_;
  std::unique_ptr<TFontManager> fonts_;
  TFontManager* previousFonts_ = nullptr;
  TEditStandIns stand_;
  TInternalOptions saved_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(ListDialogModelTest, TheOwnPlaceholderFollowsTheNumberStyle) {
  EXPECT_EQ(InsertOwnPlaceholder(u".", 0), std::u16string(u"\u0000.", 2));
  EXPECT_EQ(InsertOwnPlaceholder(u"a.", 0), std::u16string(u"a.\u0000", 3));  // "a" is no delimiter
  EXPECT_EQ(InsertOwnPlaceholder(u"a", 2), std::u16string(u"a\u0002", 2));
  EXPECT_EQ(InsertOwnPlaceholder(u"", 1), std::u16string(u"\u0001", 1));

  TListDialogModel model(*doc_, kListDlgGallery);
  model.Open(&Default(lkOutline), false, 1);  // 1) a) i) ...: level 2 is "\1)"
  ASSERT_EQ(model.EditedIndex(), 1);
  model.Edited().Text = std::u16string(u"\u0000.\u0001", 3);
  model.SetNumberStyle(255);
  EXPECT_EQ(model.Edited().Text, std::u16string(u"\u0000.", 2));  // only its own placeholder goes
  model.SetNumberStyle(4);
  EXPECT_EQ(model.Edited().Text, std::u16string(u"\u0000.\u0001", 3));
  // A single full stop gets the placeholder before it.
  model.Edited().Text = u".";
  model.SetNumberStyle(0);
  EXPECT_EQ(model.Edited().Text, std::u16string(u"\u0001.", 2));

  // Deleting the own placeholder in the editor means "(None)"; inserting it back through the
  // level numbers means "1, 2, 3, ...".
  EXPECT_TRUE(model.SetLevelText(u"."));
  EXPECT_EQ(model.Edited().NumberFormat, 255);
  int32_t caret = model.InsertPlaceholder(0, 1);  // level 1's number after the stop
  EXPECT_EQ(caret, 2);
  EXPECT_EQ(model.Edited().NumberFormat, 255);
  caret = model.InsertPlaceholder(1, 0);
  EXPECT_EQ(caret, 1);
  EXPECT_EQ(model.Edited().Text, std::u16string(u"\u0001.\u0000", 3));
  EXPECT_EQ(model.Edited().NumberFormat, 0);
  // A placeholder inserted again moves; the caret after it steps back with the removal.
  caret = model.InsertPlaceholder(0, 3);
  EXPECT_EQ(model.Edited().Text, std::u16string(u"\u0001.\u0000", 3));
  EXPECT_EQ(caret, 3);
}

TEST_F(ListDialogModelTest, SwitchingALevelsTypeAndBackRestoresIt) {
  TListDialogModel model(*doc_, kListDlgGallery);
  model.Open(&Default(lkOutline), false, 3);
  TListLevel& lv = model.Edited();
  lv.Text = u"<\u0003>";
  lv.StartValue = 9;
  lv.ParFormat[paLeftIndent] = 1234;
  const TListLevel before = lv;
  model.SetLevelType(true);
  EXPECT_TRUE(IsBulletFormat(model.Edited().NumberFormat));
  model.SetLevelType(false);
  const TListLevel& after = model.Edited();
  EXPECT_EQ(after.Text, before.Text);
  EXPECT_EQ(after.StartValue, 9);
  EXPECT_EQ(after.NumberFormat, before.NumberFormat);
  EXPECT_EQ(after.ParFormat, before.ParFormat);
  EXPECT_EQ(after.CharFormat, before.CharFormat);
}

TEST_F(ListDialogModelTest, SimpleListsUseLevelZeroAndStartsFollowTheStyle) {
  TListDialogModel model(*doc_, kListDlgGallery);
  model.Open(&Default(lkNumbered), false, 4);
  EXPECT_EQ(model.EditedIndex(), 0);
  model.SelectLevel(6);
  EXPECT_EQ(model.EditedIndex(), 0);
  // Indents: the text position keeps the number where it is.
  model.SetTextPosition(1000);
  EXPECT_EQ(model.NumberPosition(), 360);
  model.SetNumberPosition(200);
  EXPECT_EQ(model.TextPosition(), 1000);
  EXPECT_EQ(model.NumberPosition(), 200);
  struct Case {
    int32_t code;
    int32_t value;
    bool accepted;
  };
  const Case cases[] = {{4, 0, false}, {4, 1, true}, {0, 0, true}, {22, 0, true}, {0, 32768, false}};
  for (const Case& c : cases) {
    model.SetNumberStyle(c.code);
    EXPECT_EQ(model.SetStart(c.value), c.accepted) << c.code << " " << c.value;
  }
  int32_t level = -1;
  std::unique_ptr<TAutoList> result = model.TakeResult(level);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(result->Kind(), lkNumbered);

  // Nothing chosen: no list comes back; the kind tab makes the working list current.
  TListDialogModel none(*doc_, kListDlgGallery | kListDlgNoListItem);
  none.Open(nullptr, true, 0);
  EXPECT_EQ(none.Kind(), kListDlgNoKind);
  EXPECT_TRUE(none.Mixed);
  EXPECT_EQ(none.TakeResult(level), nullptr);
  none.SelectKind(lkOutline);
  EXPECT_EQ(none.Kind(), lkOutline);
}

TEST_F(ListDialogModelTest, GalleryCommandsKeepTheDefaults) {
  TListDialogModel model(*doc_, kListDlgGallery | kListDlgNoListItem);
  model.Open(&Default(lkBulleted), false, 0);
  std::vector<const TAutoList*> items = model.GalleryItems();
  ASSERT_EQ(items.size(), 9u);  // "no list" and the eight bullets
  EXPECT_EQ(items[0], nullptr);
  // The no-list item loads while a list is current; the list equal to the current one does not.
  EXPECT_TRUE(model.CanRunCommand(kGalleryLoad, 0));
  EXPECT_FALSE(model.CanRunCommand(kGalleryLoad, 1));
  EXPECT_FALSE(model.CanRunCommand(kGalleryEdit, 0));
  EXPECT_FALSE(model.CanRunCommand(kGalleryMoveLeft, 1));
  EXPECT_TRUE(model.CanRunCommand(kGalleryMoveRight, 1));
  EXPECT_FALSE(model.CanRunCommand(kGalleryMoveRight, 8));
  EXPECT_FALSE(model.CanRunCommand(kGalleryRestore, 1));

  model.RunCommand(kGallerySetDefault, 4);
  const TAutoList* def = GalleryDefaultList(lkBulleted);
  EXPECT_EQ(def, items[4]);
  EXPECT_FALSE(model.CanRunCommand(kGallerySetDefault, 4));
  EXPECT_TRUE(model.GalleryChanged);
  EXPECT_EQ(model.RunCommand(kGalleryDelete, 4), 4);  // refused: still there
  EXPECT_EQ(model.GalleryItems().size(), 9u);
  EXPECT_EQ(model.RunCommand(kGalleryDelete, 2), 2);
  EXPECT_EQ(model.GalleryItems().size(), 8u);
  EXPECT_EQ(GalleryDefaultList(lkBulleted), def);
  EXPECT_TRUE(model.CanRunCommand(kGalleryRestore, 1));

  // Loading an item makes it the working list of its kind.
  model.RunCommand(kGalleryLoad, 1);
  EXPECT_TRUE(ListDefinitionsEqual(*model.Current, *model.GalleryItems()[1], 0));
  model.RunCommand(kGalleryLoad, 0);
  EXPECT_EQ(model.Current, nullptr);
  // Without a current list the box holds every gallery list.
  EXPECT_EQ(model.GalleryItems().size(), 1u + 19u);
}

}  // namespace
}  // namespace qv::test
