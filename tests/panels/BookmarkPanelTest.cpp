// The Bookmarks page: its list in the chosen order with the highlight on the current or the
// nearest bookmark, the disabled placeholder, type-ahead, and the item kept after deletions.
#include "panels/BookmarkPanel.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/content/FieldUpdate.h"
#include "document/content/Hyperlinks.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/EditStandIns.h"
#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/DocStandIns.h"
#include "document/model/Document.h"
#include "document/model/Handles.h"
#include "foundation/Options.h"
#include "document/model/FieldInstructions.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "framework/AppTestSupport.h"
#include "panels/PanelHints.h"
#include "panels/PanelLists.h"
#include "platform/window/DrawTestSupport.h"

namespace qv::test {
namespace {

TEST(PanelLists, TheItemKeptAfterADeletion) {
  const struct {
    std::vector<bool> selected;
    int32_t highlighted, kept;
  } cases[] = {
      {{false, true, true, false}, 1, 3},  // the first unselected after
      {{false, false, true, true}, 3, 1},  // the last items: the nearest above
      {{true, true}, 0, -1},               // none left
      {{false, true, false}, 1, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(HighlightAfterDeletion(c.selected, c.highlighted), c.kept) << c.highlighted;
}

TEST(PanelLists, TypeAheadRestartsOnACharacterThatMatchesNothing) {
  const std::vector<std::u16string> items{u"Alpha", u"Beta", u"Bravo", u"Charlie"};
  const auto starts = [&](int32_t i, const std::u16string& p) { return StartsWithNoCase(items[size_t(i)], p); };
  int32_t found = -1;
  std::u16string prefix = TypeAheadPrefix(u"", u'b', 4, starts, found);
  EXPECT_EQ(found, 1);
  prefix = TypeAheadPrefix(prefix, u'R', 4, starts, found);
  EXPECT_EQ(prefix, u"bR");
  EXPECT_EQ(found, 2);
  prefix = TypeAheadPrefix(prefix, u'c', 4, starts, found);  // "brc" matches nothing: "c"
  EXPECT_EQ(prefix, u"c");
  EXPECT_EQ(found, 3);
  prefix = TypeAheadPrefix(prefix, u'x', 4, starts, found);
  EXPECT_EQ(prefix, u"x");
  EXPECT_EQ(found, -1);
}

TEST(PanelLists, AnEmptyPreviewRangeWidensWhereItCan) {
  TStandIns stand;
  TDoc doc(true);
  SetParagraphs(doc, {TextPar("abcd")}, {1, 0, 0, 0});
  const auto never = [](const TDocPos&) { return false; };
  const auto lineStart = [](const TDocPos& p) { return p.Offset == 2; };
  const struct {
    int32_t at;
    bool lineStartAt2;
    int32_t start, end;
  } cases[] = {{2, false, 1, 3}, {0, false, 0, 1}, {4, false, 3, 4}, {2, true, 2, 3}};
  for (const auto& c : cases) {
    const TDocRange r = WidenEmptyRange(doc, {TDocPos{0, c.at, 0, 0}, TDocPos{0, c.at, 0, 0}},
                                        c.lineStartAt2 ? std::function<bool(const TDocPos&)>(lineStart) : never);
    EXPECT_EQ(r.Start.Offset, c.start) << c.at;
    EXPECT_EQ(r.End.Offset, c.end) << c.at;
  }
  // A range with text stays.
  const TDocRange kept = WidenEmptyRange(doc, {TDocPos{0, 1, 0, 0}, TDocPos{0, 3, 0, 0}}, never);
  EXPECT_EQ(kept.Start.Offset, 1);
  EXPECT_EQ(kept.End.Offset, 3);
}

class BookmarkPanelTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    options_ = Options();
    zeta_.Instruction = u"zeta";
    alpha_.Instruction = u"Alpha";
    doc_ = std::make_unique<TDoc>(true);
    TStreamBuilder p0, p1;
    p0.Run("a").FieldStart(zeta_).Run("b").FieldEnd(zeta_).Mark();
    p1.Run("c").FieldStart(alpha_).Run("d").FieldEnd(alpha_).Mark();
    SetParagraphs(*doc_, {p0, p1}, {2, 0, 0, 0});
    doc_->SetFlag(dfFieldIndexStale, true);
    panel_ = new TBookmarkPanel(nullptr);
    panel_->SetBounds(0, 0, 200, 200);
    panel_->SetParent(Form());
    controls_.push_back(panel_);
  }
  void TearDown() override {
    ForgetPagePlaces(*doc_);
    AppFixture::TearDown();
    doc_.reset();
    Options() = options_;
  }
  TStandIns stand_;
  TField zeta_{etBookmark}, alpha_{etBookmark};
  std::unique_ptr<TDoc> doc_;
  TBookmarkPanel* panel_ = nullptr;
  TOptions options_;
};

TEST_F(BookmarkPanelTest, TheListFollowsTheSortAndHighlightsTheNearestBookmark) {
  Options().Internal.BkmkSort = 1;  // by location
  doc_->Caret = TDocPos{1, 1, 0, 0};
  panel_->RefreshBookmarksPage(doc_.get());
  ASSERT_EQ(panel_->Items()->GetCount(), 2);
  EXPECT_EQ(panel_->Items()->Get(0), "zeta");
  EXPECT_TRUE(panel_->Enabled());
  // No current bookmark: the last one at or before the caret.
  EXPECT_EQ(panel_->GetItemIndex(), 1);
  EXPECT_EQ(doc_->CurrentBookmark, alpha_.Handle());
  EXPECT_EQ(panel_->SelectedBookmarkCount(), 1);
  // By name, with the current bookmark kept.
  Options().Internal.BkmkSort = 0;
  doc_->CurrentBookmark = zeta_.Handle();
  panel_->RefreshBookmarksPage(doc_.get());
  EXPECT_EQ(panel_->Items()->Get(0), "Alpha");
  EXPECT_EQ(panel_->GetItemIndex(), 1);
  // Type-ahead moves the highlight; a prefix the highlighted name has keeps it.
  panel_->TypeChar(u'a');
  EXPECT_EQ(panel_->GetItemIndex(), 0);
  panel_->TypeChar(u'l');
  EXPECT_EQ(panel_->TypedPrefix, u"al");
  panel_->TypeChar(u'z');
  EXPECT_EQ(panel_->TypedPrefix, u"z");
  EXPECT_EQ(panel_->GetItemIndex(), 1);
  panel_->ClearPrefix();
  EXPECT_TRUE(panel_->TypedPrefix.empty());
}

// A name the list cuts off is hinted whole over its item; one that fits is not.
TEST_F(BookmarkPanelTest, ACutOffNameIsHintedOverItsItem) {
  win::test::TFakeTextScope text;  // names measured with fixed advances
  zeta_.Instruction = u"a_bookmark_whose_name_is_far_too_long_for_the_page";
  Options().Internal.BkmkSort = 1;
  panel_->RefreshBookmarksPage(doc_.get());
  ASSERT_EQ(panel_->Items()->GetCount(), 2);
  const auto request = [&](int32_t index, THintInfo& info) {
    const TRect item = panel_->GetItemRect(index);
    info.CursorPos = {item.Left + 5, item.Top + 5};
    return panel_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  };
  THintInfo info;
  ASSERT_TRUE(request(0, info));
  EXPECT_EQ(info.HintStr, zeta_.Instruction);
  EXPECT_EQ(info.HintWindowClass, &TItemHintWindow::StaticClass());
  EXPECT_EQ(info.ReshowTimeout, kItemHintReshow);
  const TRect item = panel_->GetItemRect(0);
  EXPECT_EQ(info.HintPos, panel_->ClientToScreen({item.Left - 2, item.Top - 1}));
  THintInfo fits;
  EXPECT_FALSE(request(1, fits));
}

TEST_F(BookmarkPanelTest, ADocumentWithoutBookmarksShowsTheDisabledPlaceholder) {
  TDoc empty(true);
  panel_->RefreshBookmarksPage(&empty);
  ASSERT_EQ(panel_->Items()->GetCount(), 1);
  EXPECT_EQ(panel_->Items()->Get(0), kNoBookmarkText);
  EXPECT_FALSE(panel_->Enabled());
  EXPECT_EQ(panel_->SelectedBookmarkCount(), 0);
  ForgetPagePlaces(empty);
  // Bookmarks again: the list comes back enabled.
  panel_->RefreshBookmarksPage(doc_.get());
  EXPECT_TRUE(panel_->Enabled());
  EXPECT_EQ(panel_->Items()->GetCount(), 2);
}

// Command 4536 through the program's own workers: the links inside the selection go, the
// selection becomes a link to the highlighted bookmark, and undo takes both back in one step.
class BookmarkLinkTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    RegisterFieldWorkers();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    panel_ = new TBookmarkPanel(nullptr);
    panel_->SetBounds(0, 0, 200, 200);
    panel_->SetParent(Form());
    controls_.push_back(panel_);
  }
  void TearDown() override {
    ForgetPagePlaces(*doc_);
    AppFixture::TearDown();
    doc_.reset();
    for (uint8_t kind : {29, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 50}) SetActionWorker(kind, TActionWorker());
  }
  TField* Add(int32_t kind, int32_t code, const std::u16string& instruction) {
    auto* field = new TField(kind, code);
    field->Instruction = instruction;
    doc_->Fields.Add(field);
    return field;
  }
  // The bookmark targets of the document's hyperlinks, in order.
  std::vector<std::u16string> LinkTargets() {
    UpdateFieldIndex(*doc_);
    std::vector<std::u16string> targets;
    for (int32_t i = 0; i < doc_->FieldEntries.Count(); ++i) {
      const auto* field = static_cast<const TField*>(doc_->FieldEntries.Get(i));
      if (field->EntryType != etField || field->FieldCode != kFieldHyperlink) continue;
      std::u16string target, bookmark, tip;
      ParseHyperlinkInstruction(field->Instruction, target, bookmark, tip);
      targets.push_back(target.empty() ? u"#" + bookmark : target);
    }
    return targets;
  }
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TBookmarkPanel* panel_ = nullptr;
};

TEST_F(BookmarkLinkTest, TheSelectionLinksToTheHighlightedBookmarkInOneStep) {
  TField* mark = Add(etBookmark, 0, u"target");
  TField* old = Add(etField, kFieldHyperlink, u"HYPERLINK \"http://a.org\"");
  TStreamBuilder p0, p1;
  p0.Run("see ").FieldStart(*old).Run("old").FieldEnd(*old).Run(" here").Mark();
  p1.FieldStart(*mark).Run("goal").FieldEnd(*mark).Mark();
  SetParagraphs(*doc_, {p0, p1}, {2, 0, 0, 0});
  doc_->SetFlag(dfFieldIndexStale, true);
  EXPECT_EQ(LinkTargets(), std::vector<std::u16string>{u"http://a.org"});
  doc_->Selection->SetSingle(0, 0, 0, 12);
  MakeDocPos(0, 12, doc_->Caret);
  panel_->RefreshBookmarksPage(doc_.get());
  ASSERT_EQ(panel_->FieldAt(panel_->GetItemIndex()), mark);
  const int32_t steps = doc_->UndoHistory.Count(), undoIndex = doc_->UndoIndex;
  panel_->LinkSelectionToBookmark();
  EXPECT_EQ(LinkTargets(), std::vector<std::u16string>{u"#target"});
  EXPECT_EQ(doc_->CurrentBookmark, mark->Handle());
  EXPECT_EQ(WideToSystem(doc_->RangeTextInParagraphW({TDocPos{0, 0, 0, 0}, TDocPos{0, 12, 0, 0}}, 0)), "see old here");
  ASSERT_GT(doc_->UndoHistory.Count(), steps);
  doc_->Undo(false);
  EXPECT_EQ(LinkTargets(), std::vector<std::u16string>{u"http://a.org"});
  EXPECT_EQ(doc_->UndoIndex, undoIndex) << "one undo takes both steps back";
}

}  // namespace
}  // namespace qv::test
