// The Selection page: the caption and fragments of the selection, the texts fragments are
// listed by, locking, and the "..." shortening of a text too wide for its row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/content/IndexGen.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/EditStandIns.h"
#include "document/model/DocStandIns.h"
#include "foundation/Options.h"
#include "framework/AppTestSupport.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "panels/SelPanel.h"
#include "platform/window/DrawTestSupport.h"
#include "shell/CommandTestSupport.h"

namespace qv::test {
namespace {

class SelPanelTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    RegisterIndexWorkers();
    doc_ = std::make_unique<TDoc>(false);
    SetParagraphs(*doc_,
                  {TextPar("first paragraph"), TextPar(std::string(150, 'x')), TextPar("third one")}, {3, 0, 0, 0});
    stand_.Shell.Held.insert(doc_.get());
    shell_.Active = doc_.get();
    shell_.Docs = {doc_.get()};
    previousShell_ = SetCommandShell(&shell_);
    TTestForm* form = Form({0, 0, 300, 400});
    panel_ = new TSelPanel(form);
    panel_->SetParent(form);
    panel_->SetBounds(0, 0, 240, 300);
  }
  void TearDown() override {
    SetActionWorker(kGenerateIndexAction, TActionWorker());
    SetActionWorker(kLockSelectionAction, TActionWorker());
    SetCommandShell(previousShell_);
    AppFixture::TearDown();
    doc_.reset();
  }
  void Refresh() { panel_->RefreshSelectionPage(doc_.get()); }

  win::test::TFakeTextScope text_;
  TEditStandIns stand_;
  TFakeCommandShell shell_;
  std::unique_ptr<TDoc> doc_;
  TSelPanel* panel_ = nullptr;
  ICommandShell* previousShell_ = nullptr;
};

TEST_F(SelPanelTest, ABareCaretHasNoFragments) {
  doc_->Selection->SetSingle(0, 3, 0, 3);
  Refresh();
  EXPECT_EQ(panel_->Caption->GetCaption(), "<No selected fragments>");
  EXPECT_FALSE(panel_->FragmentList->Visible());
  EXPECT_FALSE(panel_->ItemSelected());
}

TEST_F(SelPanelTest, FragmentsAreListedByTheirBeginning) {
  doc_->Selection->SetSingle(0, 6, 0, 15);
  Refresh();
  EXPECT_EQ(panel_->Caption->GetCaption(), "Selected fragments (1):");
  EXPECT_TRUE(panel_->FragmentList->Visible());
  EXPECT_FALSE(panel_->FragmentList->MultiSelect());
  EXPECT_EQ(panel_->Texts, std::vector<std::u16string>{u"paragraph"});
  // Two ranges: one spanning paragraphs is cut at its first paragraph's end, a long one at
  // 100 characters.
  doc_->Selection->SetSingle(0, 6, 2, 5);
  doc_->Selection->SetCount(2);
  doc_->Selection->Range(1) = TDocRange{{1, 10}, {1, 140}};
  Refresh();
  EXPECT_EQ(panel_->Caption->GetCaption(), "Selected fragments (2):");
  ASSERT_EQ(panel_->Texts.size(), 2u);
  EXPECT_EQ(panel_->Texts[0], u"paragraph");
  EXPECT_EQ(panel_->Texts[1], std::u16string(100, u'x'));
  EXPECT_EQ(panel_->FragmentList->Items()->GetCount(), 2);
}

TEST_F(SelPanelTest, LockingSwitchesTheCaptionAndAllowsSeveralItems) {
  doc_->Selection->SetSingle(2, 0, 2, 5);
  doc_->PerformAction(kLockSelectionAction, TActionArgs().AddNil());
  doc_->Selection->SetSingle(0, 0, 0, 0);
  Refresh();
  EXPECT_EQ(panel_->Caption->GetCaption(), "Locked fragments (1):");
  EXPECT_TRUE(panel_->FragmentList->MultiSelect());
  EXPECT_EQ(panel_->Texts, std::vector<std::u16string>{u"third"});
  EXPECT_TRUE(panel_->SelectedLockedFragments(*doc_).empty());
  panel_->FragmentList->SetSelected(0, true);
  EXPECT_TRUE(panel_->ItemSelected());
  ASSERT_EQ(panel_->SelectedLockedFragments(*doc_).size(), 1u);
  EXPECT_EQ(panel_->SelectedLockedFragments(*doc_)[0], doc_->LockedEntries.Get(0));
}

TEST_F(SelPanelTest, PointingAtAFragmentPreviewsIt) {
  const TOptions saved = Options();
  doc_->Selection->SetSingle(0, 0, 0, 5);
  doc_->Selection->SetCount(2);
  doc_->Selection->Range(1) = TDocRange{{2, 0}, {2, 5}};
  Refresh();
  Options().View.ControlBoardPreviews = true;
  const TRect second = panel_->FragmentList->GetItemRect(1);
  panel_->HoverPreview(second.Left + 5, second.Top + 2);
  EXPECT_NE(doc_->PreviewState, 0);
  panel_->HoverPreview(second.Left + 5, second.Bottom + 200);  // below the items
  EXPECT_EQ(doc_->PreviewState, 0);
  Options() = saved;
}

TEST(SelPanelFitTest, TextsTooWideEndInAnEllipsis) {
  const auto measure = [](const std::u16string& t) { return static_cast<int32_t>(t.size()) * 5; };
  struct TCase {
    std::u16string Text;
    int32_t Width;
    std::u16string Expected;
  };
  const TCase cases[] = {
      {u"  short  ", 100, u"short"},
      {u"exactly ten", 55, u"exactly ten"},
      {u"one two three four", 55, u"one two..."},  // the remainder is trimmed before "..."
      {u"abcdefghij", 20, u"a..."},
      {u"abcdefghij", 5, u"..."},
  };
  for (const TCase& c : cases) EXPECT_EQ(FitWithEllipsis(c.Text, c.Width, measure), c.Expected);
}

}  // namespace
}  // namespace qv::test
