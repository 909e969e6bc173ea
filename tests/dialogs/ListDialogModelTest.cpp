// The Bullets and Numbering dialog's rules: the level's own placeholder and the number style,
// inserted level numbers, the templates of a level switching kind, simple lists on level 0,
// start values, the gallery commands that keep each kind's default, and the style-controlled
// list formats with the style names drawn beside a list.
#include "dialogs/ListDialogModel.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/editing/EditStandIns.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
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

// A style list whose styles link the document's lists: "Normal" none, "Steps" and "Tasks"
// the simple numbered list, "Parts" the outline list at level 2, "Edited" (the edited style)
// the outline list at level 4 or nothing.
class ListDialogStyleFormats : public ListDialogModelTest {
 protected:
  ListDialogStyleFormats() {
    styles_ = std::make_unique<TStyleList>(doc_.get());
    doc_->Styles = styles_.get();
    numbered_ = AddList(Default(lkNumbered));
    outline_ = AddList(Default(lkOutline));
    AddStyle("Normal", nullptr, 0);
    AddStyle("Steps", numbered_, 0);
    AddStyle("Parts", outline_, 2);
    AddStyle("Tasks", numbered_, kMixed);
    AddStyle("Edited", outline_, 4);
  }
  ~ListDialogStyleFormats() override {
    doc_->Styles = nullptr;
    styles_.reset();
  }
  TAutoList* AddList(const TAutoList& from) {
    auto* list = new TAutoList();
    list->Assign(from);
    doc_->Lists.Add(list);
    return list;
  }
  void AddStyle(const char* name, const TAutoList* list, int32_t level) {
    auto style = std::make_unique<TStyle>(styles_.get());
    style->Name = style->DisplayName = name;
    style->ParDiff[paList] = list ? static_cast<int32_t>(list->Handle()) : 0;
    style->ParDiff[paListLevel] = list ? level : kMixed;
    styles_->Add(std::move(style));
  }
  TStyle& Edited() { return (*styles_)[4]; }

  std::unique_ptr<TStyleList> styles_;
  TAutoList* numbered_ = nullptr;
  TAutoList* outline_ = nullptr;
};

// The formats other styles use, each once in style order; the edited style's own list among
// them is the associated one and the box opens on them; a list only the edited style uses
// gives no formats.
TEST_F(ListDialogStyleFormats, CollectedFromTheOtherStyles) {
  using TLists = std::vector<const TAutoList*>;
  TListDialogModel linked(*doc_, kListDlgGallery | kListDlgNoListItem);
  linked.Open(outline_, false, 4);
  EXPECT_TRUE(linked.CollectStyleFormats(*styles_, 4));
  EXPECT_EQ(linked.StyleFormats, (TLists{numbered_, outline_}));
  EXPECT_EQ(linked.Associated, outline_);
  EXPECT_TRUE(linked.StyleTab);
  EXPECT_EQ(linked.GalleryItems(), linked.StyleFormats);  // no "no list" item on this tab
  EXPECT_EQ(linked.FirstIndex(), 0);

  Edited().ParDiff[paList] = 0;
  TListDialogModel unlinked(*doc_, kListDlgGallery);
  unlinked.Open(nullptr, false, 0);
  EXPECT_TRUE(unlinked.CollectStyleFormats(*styles_, 4));
  EXPECT_EQ(unlinked.Associated, nullptr);
  EXPECT_FALSE(unlinked.StyleTab);

  // "Parts" edited while only it links the outline list and nothing else links a list.
  (*styles_)[1].ParDiff[paList] = (*styles_)[3].ParDiff[paList] = 0;
  TListDialogModel alone(*doc_, kListDlgGallery);
  alone.Open(outline_, false, 2);
  EXPECT_FALSE(alone.CollectStyleFormats(*styles_, 2));
  EXPECT_TRUE(alone.StyleFormats.empty());
  EXPECT_EQ(alone.Associated, nullptr);
}

// 9520 makes the item the associated list and the current list a copy of it, which it takes
// back on OK with its edits; 9521 ends the association and goes back to the gallery; the
// gallery's commands wait for their own tab.
TEST_F(ListDialogStyleFormats, AssociateAndDissociate) {
  TListDialogModel model(*doc_, kListDlgGallery | kListDlgNoListItem);
  model.Open(outline_, false, 4);
  ASSERT_TRUE(model.CollectStyleFormats(*styles_, 4));
  EXPECT_FALSE(model.CanRunCommand(kGalleryAssociate, 1));  // already associated
  EXPECT_TRUE(model.CanRunCommand(kGalleryAssociate, 0));
  EXPECT_FALSE(model.CanRunCommand(kGalleryAssociate, 2));  // no item there
  EXPECT_TRUE(model.CanRunCommand(kGalleryDissociate, -1));
  for (int32_t id : {kGalleryLoad, kGalleryEdit, kGalleryDelete, kGalleryAddCurrent, kGalleryAddNew})
    EXPECT_FALSE(model.CanRunCommand(id, 0)) << id;

  model.RunCommand(kGalleryAssociate, 0);
  EXPECT_EQ(model.Associated, numbered_);
  ASSERT_EQ(model.Kind(), lkNumbered);
  EXPECT_NE(model.Current, numbered_);
  EXPECT_TRUE(ListDefinitionsEqual(*model.Current, *numbered_, 0));
  model.Edited().StartValue = 7;
  EXPECT_EQ(numbered_->Levels[0].StartValue, 1);  // the document's list waits for OK
  int32_t level = -1;
  EXPECT_EQ(model.ApplyToAssociated(level), numbered_);
  EXPECT_EQ(numbered_->Levels[0].StartValue, 7);
  EXPECT_EQ(level, 0);

  EXPECT_EQ(model.RunCommand(kGalleryDissociate, 0), -1);
  EXPECT_EQ(model.Associated, nullptr);
  EXPECT_FALSE(model.StyleTab);
  EXPECT_FALSE(model.CanRunCommand(kGalleryDissociate, -1));
  EXPECT_TRUE(model.CanRunCommand(kGalleryAddCurrent, -1));
  EXPECT_EQ(model.ApplyToAssociated(level), nullptr);
  EXPECT_EQ(model.GalleryItems().front(), nullptr);  // the gallery again, "no list" first
}

// The names beside a list's levels, with and without an edited style.
TEST_F(ListDialogStyleFormats, StyleLabels) {
  using TLabels = std::vector<std::pair<std::string, int32_t>>;
  TListDialogModel model(*doc_, kListDlgGallery);
  model.Open(outline_, false, 4);
  ASSERT_TRUE(model.CollectStyleFormats(*styles_, 4));
  model.SelectLevel(6);
  TGenerateListPreviewOptions options;
  TGenerateListPreviewOptions initial;
  initial.LabelAtInitialLevel = true;
  TGenerateListPreviewOptions associatedByCaller;
  associatedByCaller.AssociatedList = numbered_;
  const struct {
    const char* what;
    const TAutoList* list;
    const TGenerateListPreviewOptions* options;
    TLabels labels;
  } cases[] = {
      // The current list (a copy of the associated one): the styles of the associated list,
      // then the edited style at the current level, or at the initial level when asked.
      {"current", model.Current, &options, {{"Parts", 2}, {"Edited", 6}}},
      {"initial level", model.Current, &initial, {{"Parts", 2}, {"Edited", 4}}},
      // The caller's associated list counts for the current list too.
      {"caller's association", model.Current, &associatedByCaller, {{"Steps", 0}, {"Parts", 2}, {"Tasks", 0}, {"Edited", 6}}},
      // Another list: the styles that link it, on level 0 for a simple list; never the edited
      // style.
      {"simple list", numbered_, &options, {{"Steps", 0}, {"Tasks", 0}}},
      {"the associated list itself", outline_, &options, {{"Parts", 2}}},
      {"none", nullptr, &options, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(model.CollectStyleLabels(c.list, *c.options, styles_.get()), c.labels) << c.what;

  // Without an edited style: every style of the document's list that links it, the edited
  // one included.
  TListDialogModel paragraphs(*doc_, kListDlgGallery);
  paragraphs.Open(outline_, false, 0);
  EXPECT_EQ(paragraphs.CollectStyleLabels(outline_, options, styles_.get()), (TLabels{{"Parts", 2}, {"Edited", 4}}));
  EXPECT_EQ(paragraphs.CollectStyleLabels(outline_, options, nullptr), TLabels{});
}

}  // namespace
}  // namespace qv::test
