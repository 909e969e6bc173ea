// The Go To window: the numbers it goes to, pages without text skipped, counted paragraphs,
// the "Page" item only in the page layout view and the buttons' states.
#include "dialogs/GoToForm.h"

#include <gtest/gtest.h>

#include <memory>

#include "DialogsTestSupport.h"
#include "document/editing/EditStandIns.h"
#include "document/model/DocObject.h"
#include "document/model/DocStandIns.h"
#include "document/model/Document.h"

namespace qv::test {
namespace {

TEST(GoToNumbers, SignedNumbersMoveRelativeToTheCurrentObject) {
  const struct {
    const char* typed;
    int32_t current, highest, target;
  } cases[] = {
      {"+3", 1, 4, 3},   // page 2 of 4, three on: page 4
      {"-5", 1, 4, 0},   // five back from page 2: page 1
      {"+9", 1, 4, 3},   // never past the last
      {"3", 0, 4, 2},    // absolute
      {"", 1, 4, 2},     // next
      {" -1 ", 2, 4, 1},
  };
  for (const auto& c : cases) {
    char sign = 0;
    std::string number;
    SplitGoToNumber(c.typed, sign, number);
    const int32_t n = number.empty() ? 0 : std::stoi(number);
    EXPECT_EQ(GoToTargetIndex(sign, number.empty() && !sign, n, c.current, c.highest), c.target) << c.typed;
  }
}

TEST(GoToNumbers, PagesWithoutBodyLinesAreSkipped) {
  const bool lines[] = {true, false, false, true, false};
  const auto has = [&](int32_t page) { return lines[page]; };
  EXPECT_EQ(FirstPageWithLines(0, 5, has), 0);
  EXPECT_EQ(FirstPageWithLines(1, 5, has), 3);
  EXPECT_EQ(FirstPageWithLines(4, 5, has), -1);
}

class GoToFormTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    // Counted paragraphs: "one", "two", "three" (the empty ones are not).
    SetParagraphs(*doc_, {TextPar("one"), TextPar(""), TextPar("two"), TextPar(""), TextPar("three")}, {5, 0, 0, 0});
    hooks_.ActiveDoc = [this] { return doc_.get(); };
    hooks_.DrawDocCaret = [this] { ++draws_; };
    hooks_.EraseDocCaret = [this] { ++erases_; };
  }
  void TearDown() override {
    doc_.reset();
    DialogFixture::TearDown();
  }
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TGoToHooks hooks_;
  int draws_ = 0, erases_ = 0;
};

TEST_F(GoToFormTest, ParagraphNumbersSkipEmptyParagraphs) {
  const struct {
    int32_t caretPar;
    int32_t current;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  for (const auto& c : cases) {
    doc_->Caret.Par = c.caretPar;
    const TGoToCount count = CountGoToObjects(*doc_, gkParagraph);
    EXPECT_EQ(count.Highest, 3);
    EXPECT_EQ(count.Current, c.current) << c.caretPar;
  }
  TDocPos pos;
  ASSERT_TRUE(GoToObjectPosition(*doc_, gkParagraph, 1, pos));
  EXPECT_EQ(pos.Par, 2);
  ASSERT_TRUE(GoToObjectPosition(*doc_, gkParagraph, 7, pos));  // past the end: the last
  EXPECT_EQ(pos.Par, 4);
  doc_->Caret.Par = 4;
  ASSERT_TRUE(GoToPreviousPosition(*doc_, gkParagraph, pos));
  EXPECT_EQ(pos.Par, 2);
  doc_->Caret.Par = 0;
  EXPECT_FALSE(GoToPreviousPosition(*doc_, gkParagraph, pos));
}

TEST_F(GoToFormTest, PageItemOnlyInPageLayoutAndTheButtonsFollowTheCount) {
  auto* form = Keep(new TGoToForm(nullptr, hooks_));
  doc_->ViewMode = vmDraft;
  form->SelectObjectKind(gkParagraph);
  TStrings& items = *form->GoToLstBx->Items();
  EXPECT_EQ(items.Get(0), "Section");
  EXPECT_EQ(form->SelectedKind(), gkParagraph);
  EXPECT_EQ(form->NumLbl->GetCaption(), "&Enter paragraph number:");
  doc_->ViewMode = vmPrintLayout;
  form->Refresh();
  EXPECT_EQ(items.Get(0), "Page");
  EXPECT_EQ(items.GetCount(), 8);
  EXPECT_EQ(form->SelectedKind(), gkParagraph);

  // Next and Previous by the caret's place; a typed number says Go.
  doc_->ViewMode = vmDraft;
  const struct {
    int32_t caretPar;
    const char* typed;
    bool prev, go;
    const char* caption;
  } cases[] = {{0, "", false, true, "&Next"}, {2, "", true, true, "&Next"}, {4, "", true, false, "&Next"},
               {4, "+1", false, true, "&Go"}};
  for (const auto& c : cases) {
    doc_->Caret.Par = c.caretPar;
    form->NumUpDnEdt->SetCaption(c.typed);
    form->Refresh();
    EXPECT_EQ(form->PrevBtn->Enabled(), c.prev) << c.caretPar << c.typed;
    EXPECT_EQ(form->GoToBtn->Enabled(), c.go) << c.caretPar << c.typed;
    EXPECT_EQ(form->GoToBtn->GetCaption(), c.caption) << c.caretPar << c.typed;
  }
  // Tables, notes: a number with none in the document reads Next, disabled.
  form->SelectObjectKind(gkTable);
  form->NumUpDnEdt->SetCaption("2");
  form->Refresh();
  EXPECT_EQ(form->GoToBtn->GetCaption(), "&Next");
  EXPECT_FALSE(form->GoToBtn->Enabled());
  // Bookmarks: the name box instead of the number, Previous disabled, nothing to go to.
  form->SelectObjectKind(gkBookmark);
  EXPECT_TRUE(form->NameCmbBx->Visible());
  EXPECT_FALSE(form->NumUpDnEdt->Visible());
  EXPECT_FALSE(form->PrevBtn->Enabled());
  EXPECT_FALSE(form->GoToBtn->Enabled());
}

TEST_F(GoToFormTest, GoMovesByTheSignedNumberAndShowsTheSignAgain) {
  auto* form = Keep(new TGoToForm(nullptr, hooks_));
  doc_->ViewMode = vmDraft;
  form->SelectObjectKind(gkParagraph);
  const struct {
    const char* typed;
    int32_t from, to;
  } cases[] = {{"+1", 0, 2}, {"-5", 4, 0}, {"3", 0, 4}, {"", 2, 4}};
  for (const auto& c : cases) {
    doc_->Caret = TDocPos{c.from, 0, 0, 0};
    form->NumUpDnEdt->SetCaption(c.typed);
    form->GoToBtnClick();
    EXPECT_EQ(doc_->Caret.Par, c.to) << c.typed;
    EXPECT_EQ(form->NumUpDnEdt->GetCaption(), c.typed);
  }
  EXPECT_GT(draws_, 0);
  // A number past the highest is reported by the edit; the caret stays.
  doc_->Caret = TDocPos{0, 0, 0, 0};
  form->NumUpDnEdt->SetCaption("9");
  form->GoToBtnClick();
  EXPECT_EQ(doc_->Caret.Par, 0);
  EXPECT_EQ(boxes_.Texts.size(), 1u);
}

}  // namespace
}  // namespace qv::test
