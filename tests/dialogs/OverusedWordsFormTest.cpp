// The Overused Words window: word-group lines tidied and checked, the clipboard's text with
// spaced thousands, occurrences that wrap around, the unwanted buttons, the toggles, the list
// editor's lines, Always Ignore and the aborted state's panel.
#include "dialogs/OverusedWordsForm.h"

#include <gtest/gtest.h>

#include <memory>

#include "DialogsTestSupport.h"
#include "document/editing/EditStandIns.h"
#include "document/model/DocObject.h"
#include "document/model/DocStandIns.h"
#include "document/model/Document.h"
#include "document/structure/Selection.h"
#include "dialogs/StrLstEdit.h"
#include "document/model/Languages.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "platform/clipboard/SystemClipboard.h"

namespace qv::test {
namespace {

TEST(OverusedWordsPieces, GroupLinesAreTidiedAndChecked) {
  const std::pair<const char*, const char*> tidied[] = {
      {" close ,, closing ", "close,closing"}, {"bad, worse ,worst", "bad,worse,worst"},
      {"alone", ""},                           {" , alone, ", ""},
      {"I,eye", "I,eye"},                      {"", ""}};
  for (const auto& [line, stored] : tidied) EXPECT_EQ(TidyWordGroupLine(line), stored) << line;
  const struct {
    const char* Line;
    int32_t Tag;
    bool Accepted;
  } checks[] = {
      {"problem,problematic", kOwIgnoreTag, true}, {"a,b,c", kOwIgnoreTag, false}, {"a,b,c", kOwInflectedTag, true},
      {"close,", kOwInflectedTag, false},         {"a,,b", kOwHomophonesTag, false}, {"one", kOwHomophonesTag, false},
      {"", kOwInflectedTag, false},                {"an unwanted phrase", kOwUnwantedTag, true},
  };
  for (const auto& c : checks) EXPECT_EQ(WordGroupLineAccepted(c.Line, c.Tag), c.Accepted) << c.Line << " " << c.Tag;
}

TEST(OverusedWordsPieces, TheClipboardTextAndTheOccurrenceSteps) {
  TFrequencyList list;
  list.Items.push_back({"the", {}, 12345, false, false, false});
  list.Items.push_back({"cat / cats", {}, 7, false, false, true});
  EXPECT_EQ(FrequencyListText(list), "the\t12 345\r\ncat / cats\t7");

  const std::vector<TWordRecord> records = {{0, 4, 7}, {2, 0, 3}, {2, 10, 13}};
  const struct {
    TDocPos Caret;
    bool Next;
    int32_t Expected;
  } steps[] = {
      {DocPosAt(0, 0), true, 0},  {DocPosAt(0, 4), true, 1},   {DocPosAt(2, 10), true, 0},  // after the last: the first
      {DocPosAt(5, 0), false, 2}, {DocPosAt(2, 10), false, 1}, {DocPosAt(0, 4), false, 2},  // before the first: the last
  };
  for (const auto& s : steps)
    EXPECT_EQ(OccurrenceFrom(records, s.Caret, s.Next), s.Expected) << s.Caret.Par << ":" << s.Caret.Offset << s.Next;
  EXPECT_EQ(OccurrenceFrom({}, DocPosAt(0, 0), true), -1);
}

class OverusedWordsWindow : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    languages_ = OptionsHolder().Data().OverusedLanguages;
    FreeOverusedWordsData();
    TOverusedWordsOptions& o = Options().OverusedWords;
    o = TOverusedWordsOptions();
    o.MinDistance = 15;
    o.SentSize = 25;
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    TStreamBuilder b;
    b.Attr(caLanguage, 1033).Run("the cat saw the dog and the cat ran").Mark();
    SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
    doc_->Caret = DocPosAt(0, 0);
    form_ = Keep(new TOverusedWordsForm(nullptr));
    form_->Hooks.ActiveDoc = [this] { return doc_.get(); };
  }
  void TearDown() override {
    doc_.reset();
    FreeOverusedWordsData();
    OptionsHolder().Data().OverusedLanguages = languages_;
    DialogFixture::TearDown();
  }
  int32_t ItemOf(const std::string& text) {
    for (size_t i = 0; i < form_->List.Items.size(); ++i)
      if (form_->List.Items[i].Text == text) return static_cast<int32_t>(i);
    return -1;
  }
  void Choose(const std::string& text) {
    const int32_t item = ItemOf(text);
    ASSERT_GE(item, 0) << text;
    form_->WordLstBx->SetItemIndex(item);
    form_->RefreshControls();
  }

  std::vector<TOverusedLangData> languages_;
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TOverusedWordsForm* form_ = nullptr;
};

TEST_F(OverusedWordsWindow, TheUnwantedButtonsFollowTheChosenItem) {
  form_->BuildList(false);
  ASSERT_FALSE(form_->List.Items.empty());
  EXPECT_EQ(form_->WordLstBx->Items()->GetCount(), static_cast<int32_t>(form_->List.Items.size()));
  Choose("cat");
  EXPECT_TRUE(form_->AddToUnwantedBtn->Enabled());
  EXPECT_FALSE(form_->RmvFromUnwantedBtn->Enabled());
  form_->UnwantedChange(true);
  Choose("cat");
  EXPECT_TRUE(form_->List.Items[static_cast<size_t>(ItemOf("cat"))].Unwanted);
  EXPECT_FALSE(form_->AddToUnwantedBtn->Enabled());  // all its words unwanted already
  EXPECT_TRUE(form_->RmvFromUnwantedBtn->Enabled());
  form_->UnwantedChange(false);
  Choose("cat");
  EXPECT_TRUE(form_->AddToUnwantedBtn->Enabled());
}

TEST_F(OverusedWordsWindow, OccurrencesWrapAroundAndSelectAllTakesEveryOne) {
  form_->BuildList(false);
  Choose("cat");
  form_->OccurrenceBtnClick(true);
  EXPECT_EQ(doc_->Caret.Offset, 4);
  form_->OccurrenceBtnClick(true);
  EXPECT_EQ(doc_->Caret.Offset, 28);
  form_->OccurrenceBtnClick(true);  // after the last: the first
  EXPECT_EQ(doc_->Caret.Offset, 4);
  form_->SelAllBtnClick(form_->SelAllBtn);
  ASSERT_TRUE(doc_->HasSelection());
  EXPECT_EQ(doc_->Selection->Count(), 2);
  EXPECT_EQ(doc_->Caret.Offset, 4);
}

TEST_F(OverusedWordsWindow, TogglesSwitchTheirOptionsAndShowPressed) {
  const struct {
    int32_t Toggle;
    bool TOverusedWordsOptions::*Option;
    bool After;
  } cases[] = {{otAlpha, &TOverusedWordsOptions::AlphaSort, true},
               {otFrequency, &TOverusedWordsOptions::AlphaSort, false},
               {otUnwantedTop, &TOverusedWordsOptions::BringUnwantedToTop, true},
               {otGroupInflected, &TOverusedWordsOptions::GroupInflected, true},
               {otNumerals, &TOverusedWordsOptions::ReportNumerals, true},
               {otPhrases, &TOverusedWordsOptions::ReportPhrases, true}};
  for (const auto& c : cases) {
    form_->ToggleClick(c.Toggle);
    EXPECT_EQ(Options().OverusedWords.*c.Option, c.After) << c.Toggle;
  }
  EXPECT_TRUE(form_->Toggles[otFrequency]->Down());
  EXPECT_FALSE(form_->Toggles[otAlpha]->Down());
  form_->ToggleClick(otAlpha);
  EXPECT_TRUE(form_->Toggles[otAlpha]->Down());
  EXPECT_FALSE(form_->Toggles[otFrequency]->Down());
}

TEST_F(OverusedWordsWindow, OnlyAnItemThatDoesNotFitShowsItsHintOverItsRow) {
  form_->BuildList(false);
  ASSERT_FALSE(form_->List.Items.empty());
  THintInfo info;
  info.CursorPos = TPoint{5, 2};
  EXPECT_FALSE(form_->ItemHint(info));  // a short word fits a wide list
  form_->WordLstBx->SetBounds(form_->WordLstBx->Left(), form_->WordLstBx->Top(), 30, 80);
  ASSERT_TRUE(form_->ItemHint(info));
  EXPECT_EQ(info.HintWindowClass, &TOverusedWordsLstBxHintWindow::StaticClass());
  EXPECT_EQ(info.HintData, 1);
  const TRect row = form_->WordLstBx->GetItemRect(0);
  EXPECT_EQ(info.HintPos, form_->WordLstBx->ClientToScreen(TPoint{-2, row.Top - 1}));
  const TOverusedHintItem& hint = OverusedHintItem();
  EXPECT_EQ(hint.Text, form_->List.Items[0].Text);
  EXPECT_EQ(hint.Height, row.Height() + 2);
  EXPECT_GT(hint.Width, 30);
  info.CursorPos = TPoint{5, 70};  // below the last item
  if (form_->List.Items.size() < 4) {
    EXPECT_FALSE(form_->ItemHint(info));
  }
  OverusedHintItem() = TOverusedHintItem();
}

TEST_F(OverusedWordsWindow, TheAbortedPanelCoversTheListUntilResume) {
  form_->BuildList(false);
  form_->List.Aborted = true;
  form_->RefreshControls();
  EXPECT_TRUE(form_->AbortedPanel->Visible());
  EXPECT_FALSE(form_->WordLstBx->Visible());
  for (TButton* b : {form_->PrevOccurBtn, form_->NextOccurBtn, form_->SelAllBtn, form_->UnwantedBtn,
                     form_->AddToUnwantedBtn, form_->RmvFromUnwantedBtn})
    EXPECT_FALSE(b->Enabled()) << b->GetCaption();
  EXPECT_EQ(form_->AbortedPanel->Height(), form_->WordLstBx->Height());
  form_->ResumeBtnClick(form_->ResumeBtn);
  EXPECT_FALSE(form_->List.Aborted);
  EXPECT_FALSE(form_->AbortedPanel->Visible());
  EXPECT_TRUE(form_->NextOccurBtn->Enabled());
}

TEST_F(OverusedWordsWindow, CustomLinesAreStoredTidiedAndAlwaysIgnoreAddsThePair) {
  TOverusedWords_LangData& data = OverusedWordsData(1033);
  backend_->Script([&] {
    auto* editor = dynamic_cast<TStrLstEditForm*>(Application()->ActiveForm);
    if (!editor) {
      ADD_FAILURE() << "no list editor";
      if (auto* form = Application()->ActiveForm) form->SetModalResult(mrCancel);
      return;
    }
    EXPECT_EQ(editor->GetCaption(), "Inflected forms: " + LangManager().LanguageName(1033));
    editor->Items.Add(" close ,, closing ");
    editor->Items.Add("alone");
    editor->SetModalResult(mrOk);
  });
  ASSERT_TRUE(EditOverusedWordList(data, kOwInflectedTag, 1033));
  ASSERT_EQ(data.CustomInflected.size(), 1u);
  EXPECT_EQ(data.CustomInflected[0], (std::vector<std::string>{"close", "closing"}));
  EXPECT_TRUE(data.SameInflectedGroup("close", "closing"));

  // A highlighted repetition ignored from now on.
  ASSERT_TRUE(FindRepetition(*doc_, odNext));
  form_->RefreshControls();
  ASSERT_TRUE(form_->IgnoreBtn->Enabled());
  form_->IgnoreBtnClick(form_->IgnoreBtn);
  EXPECT_FALSE(doc_->HasSelection());
  EXPECT_GE(data.IgnorePairs.IndexOf("the,the"), 0) << data.IgnorePairs.GetText();
}

}  // namespace
}  // namespace qv::test
