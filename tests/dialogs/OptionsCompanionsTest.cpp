// The options editor's companions: Optional Messages (texts, shortening, the answers a silenced
// message takes), Font Sizes and Document Formats & Templates, as models and as forms run
// modally on the global options.
#include "dialogs/OptionsCompanions.h"

#include <gtest/gtest.h>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TempDir.h"
#include "framework/CheckListBoxes.h"
#include "framework/ComboBoxes.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

class OptionsCompanions : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    answers_ = OptionsHolder().Data().OptionalMessages;
    sizes_ = OptionsHolder().Data().FontSizes;
    hooks_ = OptionsCompanionHooks();
  }
  void TearDown() override {
    SetOptionsCompanionHooks(hooks_);
    OptionsHolder().Data().FontSizes = sizes_;
    OptionsHolder().Data().OptionalMessages = answers_;
    DialogFixture::TearDown();
  }
  template <class F>
  F* CompanionForm() {
    TList& forms = app_->Forms();
    for (int32_t i = 0; i < forms.Count(); ++i)
      if (auto* f = dynamic_cast<F*>(static_cast<TForm*>(forms.Get(i)))) return f;
    return nullptr;
  }
  static int32_t RowOf(uint8_t number) {
    for (size_t row = 0; row < kOptionalMessageOrder.size(); ++row)
      if (kOptionalMessageOrder[row] == number) return static_cast<int32_t>(row);
    return -1;
  }
  std::vector<uint8_t> answers_;
  std::vector<int32_t> sizes_;
  TOptionsCompanionHooks hooks_;
};

TEST_F(OptionsCompanions, MessageTextsAnswersAndShortening) {
  // Every listed number carries a message; the list holds each once.
  for (uint8_t number : kOptionalMessageOrder) EXPECT_FALSE(OptionalMessageItemText(number).empty()) << int(number);
  EXPECT_EQ(OptionalMessageItemText(0), "File \"###\" is used by another program. Make a copy?");
  EXPECT_EQ(OptionalMessageItemText(4), "Quorvane has found Safe Copies (#). Restore documents?");
  EXPECT_EQ(OptionalMessageItemText(1).find('\r'), std::string::npos);
  EXPECT_EQ(OptionalMessageAnswerChoices(3), (std::vector<uint8_t>{mbYes, mbNo}));  // Cancel never offered

  const struct {
    uint8_t Number, Stored, Byte;
  } cases[] = {
      {0, 0x00, 0x80},         // Yes
      {0, 0x01, 0x81},         // No kept
      {0, 0x81, 0x81},         // already silenced
      {0, mbRetry, 0x80},      // not allowed: the first allowed
      {3, mbCancel, 0x80},     // Cancel is never an answer
  };
  for (const auto& c : cases) EXPECT_EQ(SilencedAnswerByte(c.Number, c.Stored), c.Byte) << int(c.Number) << " " << int(c.Stored);

  auto width = [](const std::string& text) { return static_cast<int32_t>(text.size()); };
  bool shortened = true;
  EXPECT_EQ(ShortenedItemText("abcdef", 6, width, shortened), "abcdef");
  EXPECT_FALSE(shortened);
  EXPECT_EQ(ShortenedItemText("abcdefghij", 8, width, shortened), "abcde...");
  EXPECT_TRUE(shortened);
  EXPECT_EQ(ShortenedItemText("abcdef", 2, width, shortened), "...");
}

TEST_F(OptionsCompanions, OptionalMessagesFormChecksSilencesAndAnswers) {
  std::vector<uint8_t> answers(kOptionalMessageCount, 0);
  answers[3] = 0x81;  // silenced, answer No
  answers[0] = mbRetry;  // shown, with an answer it may not take
  const int32_t pause = Application()->HintHidePause;
  {
    TOptionalMessagesForm dialog(nullptr, answers);
    TOptionalMessagesForm* form = &dialog;
    EXPECT_EQ(Application()->HintHidePause, pause * 10);
    ASSERT_EQ(form->MsgLstBx->Items()->GetCount(), 50);
    EXPECT_TRUE(form->MsgLstBx->Checked(RowOf(0)));
    EXPECT_FALSE(form->MsgLstBx->Checked(RowOf(3)));

    // A shortened row shows its whole text as the hint; a whole row has none.
    int32_t shortenedRows = 0;
    for (int32_t row = 0; row < 50; ++row) {
      const std::string item = form->MsgLstBx->Items()->Get(row);
      const std::string whole = OptionalMessageItemText(form->RowMessage(row));
      if (form->RowShortened(row)) {
        ++shortenedRows;
        EXPECT_EQ(item.substr(item.size() - 3), "...");
        EXPECT_EQ(whole.compare(0, item.size() - 3, item, 0, item.size() - 3), 0);
        EXPECT_EQ(form->RowHint(row), whole);
      } else {
        EXPECT_EQ(item, whole);
        EXPECT_EQ(form->RowHint(row), "");
      }
    }
    EXPECT_GT(shortenedRows, 0);

    // The silenced message shows its answer among Yes and No.
    form->MsgLstBx->SetItemIndex(RowOf(3));
    form->ShowAnswer();
    EXPECT_TRUE(form->AnswerCmbBx->Visible());
    ASSERT_EQ(form->AnswerCmbBx->Items()->GetCount(), 2);
    EXPECT_EQ(form->AnswerCmbBx->Items()->Get(1), "No");
    EXPECT_EQ(form->AnswerCmbBx->GetItemIndex(), 1);
    form->AnswerCmbBx->SetItemIndex(0);
    form->AnswerChosen();
    EXPECT_EQ(form->Answer(3), 0x80);
    // Shown again: 0.
    form->MsgLstBx->ToggleState(RowOf(3));
    EXPECT_EQ(form->Answer(3), 0);
    EXPECT_FALSE(form->AnswerCmbBx->Visible());
    // Silencing the message whose answer it may not take gives it Yes.
    form->MsgLstBx->SetItemIndex(RowOf(0));
    form->MsgLstBx->ToggleState(RowOf(0));
    EXPECT_EQ(form->Answer(0), 0x80);
    EXPECT_TRUE(form->AnswerCmbBx->Visible());
  }
  EXPECT_EQ(Application()->HintHidePause, pause);
}

TEST_F(OptionsCompanions, OptionalMessagesOkCopiesBackAndCancelLeaves) {
  for (const bool ok : {false, true}) {
    std::vector<uint8_t> answers(kOptionalMessageCount, 0);
    backend_->Script([&] {
      auto* form = CompanionForm<TOptionalMessagesForm>();
      ASSERT_NE(form, nullptr);
      form->MsgLstBx->SetItemIndex(RowOf(5));
      form->MsgLstBx->ToggleState(RowOf(5));
      form->DlgButtons()->Button(ok ? dbOK : dbCancel)->Click();
    });
    EXPECT_EQ(ExecuteOptionalMessagesDialog(answers), ok);
    EXPECT_EQ(answers[5], ok ? SilencedAnswerByte(5, 0) : 0) << ok;
  }
}

TEST_F(OptionsCompanions, FontSizesAddRemoveAndRestore) {
  TFontSizesModel model(DefaultFontSizes());
  EXPECT_FALSE(model.RestoreEnabled());
  // 10.3 points: 21 half-points, listed as 10.5, before 11.
  EXPECT_EQ(model.AddTenths(103), 3);
  EXPECT_EQ(model.Sizes[3], 21);
  EXPECT_EQ(TFontSizesModel::SizeText(21), "10.5");
  EXPECT_EQ(TFontSizesModel::SizeText(144), "72");
  EXPECT_TRUE(model.RestoreEnabled());
  // An existing size is selected, not added twice; a size above all goes last.
  EXPECT_EQ(model.AddTenths(120), 5);
  EXPECT_EQ(model.Sizes.size(), 17u);
  EXPECT_EQ(model.AddTenths(20000), 17);
  EXPECT_EQ(model.Sizes.back(), 4000);
  model.Selected = 17;
  EXPECT_TRUE(model.RemoveSelected());
  EXPECT_EQ(model.Selected, 16);  // the last one
  model.RestoreDefault();
  EXPECT_EQ(model.Sizes, DefaultFontSizes());
  EXPECT_EQ(model.Selected, 0);

  TFontSizesModel one({20});
  one.Selected = 0;
  EXPECT_FALSE(one.RemoveSelected());
  EXPECT_EQ(one.Sizes, std::vector<int32_t>{20});

  // The form refuses to remove the last size with its message; an invalid edit adds nothing.
  auto* form = Keep(new TFontSizesForm(nullptr, {20}));
  form->RemoveBtnClick();
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kFontSizesAtLeastOne});
  EXPECT_EQ(form->SizeLstBx->Items()->GetCount(), 1);
  form->SizeEdt->SetCaption("1.5");
  form->AddBtnClick();
  EXPECT_EQ(form->Model.Sizes, std::vector<int32_t>{20});
  EXPECT_EQ(boxes_.Texts.size(), 2u);
}

TEST_F(OptionsCompanions, FontSizesOkReplacesTheGlobalList) {
  backend_->Script([&] {
    auto* form = CompanionForm<TFontSizesForm>();
    ASSERT_NE(form, nullptr);
    form->SizeEdt->SetCaption("10.5");
    form->AddBtnClick();
    EXPECT_EQ(form->SizeLstBx->Items()->Get(form->SizeLstBx->GetItemIndex()), "10.5");
    EXPECT_TRUE(form->DefaultBtn->Enabled());
    form->DlgButtons()->Button(dbOK)->Click();
  });
  ASSERT_TRUE(ExecuteFontSizesDialog());
  EXPECT_EQ(OptionsHolder().Data().FontSizes.size(), 17u);
  EXPECT_EQ(OptionsHolder().Data().FontSizes[3], 21);
}

TEST_F(OptionsCompanions, DocumentFormatsTemplatesAndDefault) {
  TTestDir dir;
  test::WriteFile(dir.Path("Letter.rtf"), "{\\rtf1}");
  std::vector<std::string> calls;
  TOptionsCompanionHooks hooks;
  hooks.TemplatesFolder = [&dir] { return dir.Path() + "/"; };
  hooks.ChooseTemplate = [&calls](std::string& name, const std::string& title) {
    calls.push_back(title + ": " + name);
    name = "Letter.rtf";
    return true;
  };
  hooks.ForgetTemplateChoice = [&calls] { calls.push_back("forget"); };
  SetOptionsCompanionHooks(hooks);

  TDefDocTemplates record;
  record.DefDocFmt = dfDOCX;
  record.Template_DOC = "Gone.doc";
  auto* form = Keep(new TDocFormatsForm(nullptr, record));
  ASSERT_EQ(form->FmtLstBx->Items()->GetCount(), 5);
  EXPECT_EQ(form->FmtLstBx->Items()->Get(3), "Encrypted Document");
  EXPECT_EQ(form->DefFmtCmbBx->Items()->Get(form->DefFmtCmbBx->GetItemIndex()), "MS Word DOCX");
  // A template that is not in the folder is reported with its full path.
  form->FmtLstBx->SetItemIndex(1);
  form->FormatSelected();
  EXPECT_EQ(form->TemplateEdt->GetCaption(), "Gone.doc");
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Cannot open file \"" + dir.Path() + "/Gone.doc\"."});
  form->ChangeTemplate();
  EXPECT_EQ(calls, (std::vector<std::string>{"Choose Document Template: Gone.doc", "forget"}));
  EXPECT_EQ(form->Record.Template_DOC, "Letter.rtf");
  EXPECT_EQ(boxes_.Texts.size(), 1u);  // the chosen one exists
  form->DefFmtCmbBx->SetItemIndex(4);
  form->DefaultChosen();
  EXPECT_EQ(form->Record.DefDocFmt, dfTXT);
  EXPECT_EQ(form->Record.Template_RTF, "");

  backend_->Script([&] {
    auto* shown = CompanionForm<TDocFormatsForm>();
    ASSERT_NE(shown, nullptr);
    shown->DefFmtCmbBx->SetItemIndex(1);
    shown->DefaultChosen();
    shown->DlgButtons()->Button(dbOK)->Click();
  });
  ASSERT_TRUE(ExecuteDocFormatsDialog(record));
  EXPECT_EQ(record.DefDocFmt, dfDOC);
  EXPECT_EQ(record.Template_DOC, "Gone.doc");
}

TEST_F(OptionsCompanions, TheOptionalMessagesDialogAsItOpens) {
  const bool cues = win::KeyboardCuesShown();
  win::SetKeyboardCuesShown(false);
  std::vector<uint8_t> answers(kOptionalMessageCount, 0);
  answers[0] = 0x81;
  auto* form = Keep(new TOptionalMessagesForm(nullptr, answers));
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/optional-messages");
  form->Hide();
  win::SetKeyboardCuesShown(cues);
}

}  // namespace
}  // namespace qv::test
