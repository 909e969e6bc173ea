// The index entry dialog's checks and the instruction it builds, and the Bookmarks dialog's
// list, search and OK checks, over a small document with two bookmarks.
#include <gtest/gtest.h>

#include <memory>

#include "DialogsTestSupport.h"
#include "dialogs/BookmarkDialog.h"
#include "dialogs/IndexEntryDialog.h"
#include "document/editing/EditStandIns.h"
#include "document/model/DocObject.h"
#include "document/model/DocStandIns.h"
#include "document/model/Document.h"
#include "foundation/CodePages.h"
#include "foundation/FormatText.h"

namespace qv::test {
namespace {

class NavigationDialogs : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    zeta_.Instruction = u"zeta";
    alpha_.Instruction = u"Alpha";
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    TStreamBuilder p0;
    p0.Run("a").FieldStart(zeta_).Run("b").FieldEnd(zeta_).Run("c").FieldStart(alpha_).Run("d").FieldEnd(alpha_).Mark();
    SetParagraphs(*doc_, {p0}, {1, 0, 0, 0});
    doc_->SetFlag(dfFieldIndexStale, true);
  }
  void TearDown() override {
    doc_.reset();
    DialogFixture::TearDown();
  }
  TField zeta_{etBookmark}, alpha_{etBookmark};
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(NavigationDialogs, IndexEntryChecksRunInOrderAndKeepTheDialogOpen) {
  struct Case {
    const char16_t* entry;
    int ref;  // 1 current page, 2 cross-reference, 3 page range
    const char16_t* crossRef;
    const char* bookmark;
    bool all;
    std::vector<int32_t> answers;  // of the missing-bookmark question
    const char* message;           // nullptr: accepted
  };
  const Case cases[] = {
      {u"a", 3, u"", "zeta", true, {}, kXEOnlyCurrentPage},
      {u"  ", 1, u"", "", false, {}, kXEEmpty},
      {u":mammals", 1, u"", "", false, {}, kXEInvalid},
      {u"mammals:", 1, u"", "", false, {}, kXEInvalid},
      {u"mammals: :bears", 1, u"", "", false, {}, kXEInvalid},
      {u"mammals:bears", 1, u"", "", true, {}, nullptr},
      {u"x", 2, u"", "", false, {}, kXECrossRefEmpty},
      {u"x", 3, u"", "  ", false, {}, kXENoBookmarkName},
      {u"x", 3, u"", "zeta", false, {}, nullptr},
      {u"x", 3, u"", "gone", false, {mrNo}, "There is no bookmark"},
      {u"x", 3, u"", "gone", false, {mrYes}, "There is no bookmark"},
  };
  for (const Case& c : cases) {
    boxes_.Texts.clear();
    boxes_.Answers.assign(c.answers.begin(), c.answers.end());
    auto* form = Keep(new TXEForm(nullptr, doc_.get(), u"XE \"\"", 0));
    form->XEEdt->SetTextW(c.entry);
    (c.ref == 1 ? form->Ref1Btn : c.ref == 2 ? form->Ref2Btn : form->Ref3Btn)->SetChecked(true);
    form->CrossRefEdt->SetTextW(c.crossRef);
    form->BookmarkCmbBx->SetCaption(c.bookmark);
    form->MarkBtnClick(c.all);
    const bool accepted = !c.answers.empty() ? c.answers.front() == mrYes : c.message == nullptr;
    EXPECT_EQ(static_cast<int32_t>(form->ModalResult()), accepted ? (c.all ? kXEMarkAll : kXEMark) : 0) << WideToUtf8(c.entry);
    if (c.message) {
      ASSERT_EQ(boxes_.Texts.size(), 1u) << c.message;
      EXPECT_EQ(boxes_.Texts[0].rfind(c.message, 0), 0u) << boxes_.Texts[0];
    } else {
      EXPECT_TRUE(boxes_.Texts.empty());
    }
  }
}

TEST_F(NavigationDialogs, IndexEntryInstructionRoundTripsWithQuotesEscaped) {
  const std::u16string code = u"XE \"mammals:\\\"big\\\" bears\" \\t \"See \\\"animals\\\" \\\\ more\" \\b";
  auto* form = Keep(new TXEForm(nullptr, doc_.get(), code, 1));
  EXPECT_EQ(form->GetCaption(), "Modify Index Entry");
  EXPECT_EQ(form->MarkBtn->GetCaption(), "OK");
  EXPECT_FALSE(form->MarkAllBtn->Visible());
  EXPECT_TRUE(form->Ref2Btn->Checked());
  EXPECT_EQ(form->CrossRefEdt->GetTextW(), u"See \"animals\" \\ more");
  EXPECT_TRUE(form->BChkBx->Checked());
  EXPECT_FALSE(form->IChkBx->Checked());
  EXPECT_EQ(form->BuildInstruction(), code);

  // A page range keeps its bookmark; a new entry presets the cross-reference with "See ".
  auto* range = Keep(new TXEForm(nullptr, doc_.get(), u"XE \"a\" \\r \"zeta\" \\i", 0));
  EXPECT_EQ(range->GetCaption(), "Mark Index Entry");
  EXPECT_TRUE(range->Ref3Btn->Checked());
  EXPECT_EQ(range->CrossRefEdt->GetTextW(), u"See ");
  EXPECT_EQ(range->BookmarkCmbBx->Items()->GetCount(), 2);
  EXPECT_EQ(range->BuildInstruction(), u"XE \"a\" \\r \"zeta\" \\i");
  auto* plain = Keep(new TXEForm(nullptr, doc_.get(), u"", 0));
  EXPECT_TRUE(plain->Ref1Btn->Checked());
  plain->XEEdt->SetTextW(u" two  words ");
  EXPECT_EQ(plain->BuildInstruction(), u"XE \" two  words \"");
}

TEST_F(NavigationDialogs, BookmarkDialogListsInTheChosenOrderAndChecksTheName) {
  for (uint8_t sort : {uint8_t(0), uint8_t(1)}) {
    Options().Internal.BkmkSort = sort;
    auto* form = Keep(new TBookmarkForm(nullptr, *doc_, "zeta"));
    TStrings& items = *form->NameLstBx->Items();
    ASSERT_EQ(items.GetCount(), 2);
    EXPECT_EQ(items.Get(0), sort == 0 ? "Alpha" : "zeta");
    EXPECT_EQ(items.Get(form->NameLstBx->GetItemIndex()), "zeta");
    EXPECT_EQ(form->NameEdt->GetCaption(), "zeta");
    EXPECT_TRUE(form->DlgButtons()->Button(dbOK)->Enabled());
  }
  auto* form = Keep(new TBookmarkForm(nullptr, *doc_, "missing"));
  EXPECT_EQ(form->NameLstBx->GetItemIndex(), 0);  // the first when the name is absent
  // Up and Down walk the list and stop at its ends.
  form->MoveHighlight(1);
  form->MoveHighlight(1);
  EXPECT_EQ(form->NameLstBx->GetItemIndex(), 1);
  EXPECT_EQ(form->NameEdt->GetCaption(), form->NameLstBx->Items()->Get(1));
  form->MoveHighlight(-1);
  form->MoveHighlight(-1);
  EXPECT_EQ(form->NameLstBx->GetItemIndex(), 0);
  // Sorting keeps the highlighted name.
  const std::string highlighted = form->NameLstBx->Items()->Get(0);
  form->SortClick(Options().Internal.BkmkSort != 0);
  EXPECT_EQ(form->NameLstBx->Items()->Get(form->NameLstBx->GetItemIndex()), highlighted);

  const struct {
    const char* name;
    const char* message;
  } checks[] = {{"", kBookmarkNameMissing}, {"nothing", "The \"nothing\" bookmark could not be found in this document."},
                {"Alpha", nullptr}};
  for (const auto& c : checks) {
    boxes_.Texts.clear();
    form->NameEdt->SetCaption(c.name);
    EXPECT_EQ(form->CanClose(), c.message == nullptr) << c.name;
    EXPECT_EQ(boxes_.Texts, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
  EXPECT_EQ(form->ChosenName, "Alpha");
}

TEST_F(NavigationDialogs, BookmarkDialogWithoutBookmarksDisablesOk) {
  TDoc empty(false);
  stand_.Shell.Held.insert(&empty);
  auto* form = Keep(new TBookmarkForm(nullptr, empty, "x"));
  EXPECT_EQ(form->NameLstBx->Items()->GetCount(), 0);
  EXPECT_FALSE(form->DlgButtons()->Button(dbOK)->Enabled());
  delete form;
  controls_.pop_back();
  stand_.Shell.Held.erase(&empty);
}

}  // namespace
}  // namespace qv::test
