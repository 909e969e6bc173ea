// The list paths of the paragraph steps, the style workers and typing: a demoted simple-list
// item, list replacements with the style list, a style update that re-indents its list, and
// Enter on an empty list item.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "EditStandIns.h"
#include "PageWorkersScope.h"
#include "document/editing/ListFormatting.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TextInput.h"
#include "document/structure/Selection.h"

namespace qv::test {
namespace {

// A gallery made in memory: a simple list, a numbered outline list and a bulleted outline list
// whose level 3 text is "*3*".
class TMemoryGallery : public IListGallery {
 public:
  std::unique_ptr<TDoc> LoadGalleryDocument() override {
    ++Loads;
    auto doc = std::make_unique<TDoc>(true);
    auto* simple = new TAutoList;
    // The simple list has format 23 as well and comes first, so a search by format alone would
    // find it instead of the bulleted outline.
    simple->Levels[0].NumberFormat = 23;
    doc->Lists.Add(simple);
    for (int32_t format : {0, 23}) {
      auto* outline = new TAutoList;
      outline->Simple = 0;
      for (TListLevel& level : outline->Levels) level.NumberFormat = format;
      // The level 3 text differs between the two outlines, so a test can tell which one was
      // copied.
      outline->Levels[3].Text = format == 23 ? u"*3*" : u"#3#";
      doc->Lists.Add(outline);
    }
    return doc;
  }
  int32_t Loads = 0;
};

// Level text "1." with the level-0 placeholder.
const std::u16string kNumbered(u"\0.", 2);

class ListPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keyed by kind, so TearDown can put each worker back without relying on order.
    for (uint8_t kind : {12, 13, 17}) saved_[kind] = SetActionWorker(kind, {});
    RegisterTextInputWorkers();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    doc_->Styles = new TStyleList(doc_.get());
    // The position is the style number used in paragraphs: "Normal" is 0 and "Item" is 1.
    for (const char* name : {"Normal", "Item"}) {
      auto style = std::make_unique<TStyle>(doc_->Styles);
      style->Name = style->DisplayName = name;
      doc_->Styles->Add(std::move(style));
    }
  }
  void TearDown() override {
    // The test allocated the style list and frees it here. The pointer is cleared before the
    // document goes, so that its destructor does not meet a freed list.
    delete doc_->Styles;
    doc_->Styles = nullptr;
    doc_.reset();
    for (auto& [kind, worker] : saved_) SetActionWorker(kind, worker);
  }
  // Gives each level the same text and indents of -360 and 360, so any difference found later
  // comes from the code under test.
  TAutoList& MakeList(bool simple, int32_t format) {
    auto* list = new TAutoList;
    list->Simple = simple ? 1 : 0;
    for (TListLevel& level : list->Levels) {
      level.NumberFormat = format;
      level.Text = kNumbered;
      level.ParFormat[paFirstIndent] = -360;
      level.ParFormat[paLeftIndent] = 360;
    }
    // Marks level 0, which shows whether a change to the list kept or replaced the user's own
    // first level.
    list->Levels[0].Text = u"own";
    doc_->Lists.Add(list);
    return *list;
  }
  void Paragraphs(std::vector<std::string> texts) {
    std::vector<TStreamBuilder> pars;
    for (const std::string& t : texts) pars.push_back(TextPar(t));
    SetParagraphs(*doc_, pars, {static_cast<int32_t>(texts.size()), 0, 0, 0});
  }
  // Sets only the list and the level. The paragraph's indents stay as they were, 0 unless the test
  // sets them.
  void InList(int32_t p, const TAutoList& list, int32_t level = 0) {
    F(p)[paList] = static_cast<int32_t>(list.Handle());
    F(p)[paListLevel] = level;
  }
  TParFormat& F(int32_t p) { return doc_->Par(p)->Format; }

  TEditStandIns stand_;
  TPageWorkersScope pageWorkers_;
  std::map<uint8_t, TActionWorker> saved_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(ListPathsTest, DemotedSimpleItemTakesTheGalleryOutline) {
  TAutoList& list = MakeList(true, 23);
  Paragraphs({"a", "b"});
  InList(0, list);
  InList(1, list);
  // These indents differ from the list's 360 and -360, so the results below show which of the two
  // was taken as the base.
  F(1)[paLeftIndent] = 500;
  F(1)[paFirstIndent] = -200;
  doc_->Selection->SetSingle(1, 0, 1, 1);
  TCompoundFragment* fragment = doc_->Selection;
  uint8_t kind = 7;
  int32_t step = 0;
  TActionArgs args;
  // The arguments refer to the local variables by address, so these must stay alive for both
  // calls.
  args.Add(&fragment).AddNil().Add(&kind).Add(&step);
  // No gallery: the simple list stays as it is.
  doc_->PerformAction(8, args);
  EXPECT_TRUE(list.IsSimple());
  EXPECT_EQ(F(1)[paListLevel], 0);

  TMemoryGallery gallery;
  IListGallery* previous = SetListGallery(&gallery);
  doc_->PerformAction(8, args);
  // Restored before the checks, since the gallery is a local object.
  SetListGallery(previous);
  EXPECT_EQ(gallery.Loads, 1);
  EXPECT_FALSE(list.IsSimple());
  EXPECT_EQ(list.Levels[3].Text, u"*3*");
  EXPECT_EQ(list.Levels[0].Text, u"own");
  // The paragraph's own 500 is the base and each level adds 360: level 1 gets 860 and level 2 gets
  // 1220. The first-line indent of -200 is carried over unchanged.
  EXPECT_EQ(list.Levels[2].ParFormat[paLeftIndent], 500 + 720);
  EXPECT_EQ(list.Levels[2].ParFormat[paFirstIndent], -200);
  EXPECT_EQ(F(1)[paListLevel], 1);
  EXPECT_EQ(F(1)[paLeftIndent], 860);
  // Only the selected paragraph moves down a level, although both share the changed list.
  EXPECT_EQ(F(0)[paListLevel], 0);
  doc_->Undo(true);
  EXPECT_TRUE(list.IsSimple());
  // Undo has to restore the list definition too, not just the paragraph's level and indent.
  EXPECT_EQ(list.Levels[3].Text, kNumbered);
  EXPECT_EQ(F(1)[paListLevel], 0);
  EXPECT_EQ(F(1)[paLeftIndent], 500);
}

TEST_F(ListPathsTest, GalleryListIsTheFirstOutlineOfTheKindAsked) {
  TMemoryGallery gallery;
  IListGallery* previous = SetListGallery(&gallery);
  // The numbered request must pass over the simple list and stop at the second list of the
  // gallery.
  const std::unique_ptr<TAutoList> numbered = LoadGalleryList(*doc_, false);
  const std::unique_ptr<TAutoList> bullets = LoadGalleryList(*doc_, true);
  SetListGallery(previous);
  ASSERT_TRUE(numbered);
  ASSERT_TRUE(bullets);
  EXPECT_EQ(numbered->Levels[3].Text, u"#3#");
  EXPECT_EQ(bullets->Levels[3].Text, u"*3*");
  EXPECT_FALSE(LoadGalleryList(*doc_, true));  // no gallery installed
}

TEST_F(ListPathsTest, DifferingReplacementDefinitionChangesInOneUndoableStep) {
  TAutoList& list = MakeList(false, 0);
  Paragraphs({"a"});
  InList(0, list, 1);
  auto* info = new TFormatStyleListInfo;
  info->ListTargets.push_back(list.Handle());
  auto replacement = std::make_unique<TAutoList>();
  // A full copy, so the two definitions differ only in the level 1 values set next.
  replacement->Assign(list);
  replacement->Levels[1].NumberFormat = 4;
  replacement->Levels[1].ParFormat[paLeftIndent] = 1000;
  info->ListReplacements.push_back(std::move(replacement));
  const int32_t operations = doc_->UndoHistory.Count();
  doc_->PerformAction(10, TActionArgs(*info));
  EXPECT_EQ(doc_->UndoHistory.Count(), operations + 1);
  EXPECT_EQ(list.Levels[1].NumberFormat, 4);
  // The paragraph is at level 1, so it takes that level's new indent of 1000 in the same
  // operation.
  EXPECT_EQ(F(0)[paLeftIndent], 1000);
  doc_->Undo(true);
  EXPECT_EQ(list.Levels[1].NumberFormat, 0);
  EXPECT_EQ(list.Levels[1].ParFormat[paLeftIndent], 360);
  // Back to 0 and not 360: InList never gave the paragraph the level's indent, and undo restores
  // what was there.
  EXPECT_EQ(F(0)[paLeftIndent], 0);
}

TEST_F(ListPathsTest, StyleUpdateReindentsAListOnlyItsStyleUses) {
  TAutoList& list = MakeList(true, 0);
  Paragraphs({"a", "b"});
  // Both paragraphs of the list use style 1, so no other style depends on the list and it may be
  // changed in place.
  for (int32_t p = 0; p < 2; ++p) {
    InList(p, list);
    F(p)[paStyle] = 1;
    F(p)[paLeftIndent] = 900;
    F(p)[paFirstIndent] = -300;
  }
  // The style is updated from the current formats, here those of paragraph 0 with 900 and -300.
  doc_->CurrentParFormat = F(0);
  doc_->CurrentCharFormat = DefaultCharFormat();
  int32_t style = 1;
  doc_->PerformAction(11, TActionArgs(style));
  EXPECT_EQ(list.Levels[0].ParFormat[paLeftIndent], 900);
  EXPECT_EQ(list.Levels[0].ParFormat[paFirstIndent], -300);
  EXPECT_EQ((*doc_->Styles)[1].ParDiff[paList], static_cast<int32_t>(list.Handle()));
  // The count stays at 1: the existing list was re-indented and no copy was made for the style.
  EXPECT_EQ(doc_->Lists.Count(), 1);
  doc_->Undo(true);
  EXPECT_EQ(list.Levels[0].ParFormat[paLeftIndent], 360);
}

TEST_F(ListPathsTest, EnterInAnEmptyListItemEndsTheList) {
  TAutoList& list = MakeList(true, 0);
  Paragraphs({"a", ""});
  InList(0, list);
  InList(1, list);
  F(1)[paLeftIndent] = 360;
  MakeDocPos(1, 0, doc_->Caret);
  std::string enter = "\r";
  uint16_t flags = 0;
  doc_->PerformAction(13, TActionArgs(enter, flags));
  // The empty paragraph is still split, but both halves leave the list; the item before them keeps
  // it.
  ASSERT_EQ(doc_->ParCount(), 3);
  EXPECT_EQ(F(0)[paList], static_cast<int32_t>(list.Handle()));
  EXPECT_EQ(F(1)[paList], 0);
  EXPECT_EQ(F(2)[paList], 0);
  EXPECT_TRUE(doc_->Selection->IsCaretOnly());
  EXPECT_EQ(doc_->Caret.Par, 2);
  doc_->Undo(true);
  ASSERT_EQ(doc_->ParCount(), 2);
  EXPECT_EQ(F(1)[paList], static_cast<int32_t>(list.Handle()));
  // Enter after text in a list item continues the list.
  MakeDocPos(0, 1, doc_->Caret);
  doc_->PerformAction(13, TActionArgs(enter, flags));
  EXPECT_EQ(F(1)[paList], static_cast<int32_t>(list.Handle()));
}

}  // namespace
}  // namespace qv::test
