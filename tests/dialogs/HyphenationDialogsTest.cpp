// The hyphenation dialogs: the options' "No limit" and the Manual question, the pattern
// editor's cleaning, replacing, deleting, loading and pending pattern, the manual dialog's
// allowed stretch, and the keyboard-layout choice that never names one layout twice.
#include "dialogs/HyphenationDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TempDir.h"
#include "dialogs/KeyLayoutDialog.h"
#include "document/model/Languages.h"
#include "foundation/Settings.h"
#include "platform/keyboard/Keyboard.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/WindowSurfaces.h"
#include "proofing/HyphEngine.h"

namespace qv::test {
namespace {

constexpr int32_t kHyphEnglish = 0x409;

class HyphenationDialogs : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    auto manager = std::make_unique<THyphManager>(std::string());
    manager->ReadStore = [this]() -> TSettingsStorage& { return store_; };
    manager->CarryOverStoredLanguages = [] { return false; };
    SetHyphManager(std::move(manager));
    ForgetManualHyphenationPlace();
  }
  void TearDown() override {
    FreeHyphManager();
    ForgetManualHyphenationPlace();
    (void)TakeQueuedMessages();
    DialogFixture::TearDown();
  }
  TCustomizeHyphForm* Customize(const std::vector<std::string>& patterns, const std::string& initial = "") {
    std::vector<std::string> plain;
    for (const std::string& p : patterns) plain.push_back(PlainPattern(p));
    return Keep(new TCustomizeHyphForm(nullptr, plain, patterns, kHyphEnglish, initial));
  }
  static std::vector<std::string> Items(TCustomizeHyphForm* form) { return form->Patterns(); }

  TSettingsStorage store_;
  TTestDir dir_;
};

TEST_F(HyphenationDialogs, TypedPatternsAreCleaned) {
  const std::pair<const char*, const char*> cases[] = {
      {" com--bi-na-tion- ", "com-bi-na-tion"}, {"--a---b--", "a-b"}, {"", ""}, {"- -", ""}, {"draught", "draught"}};
  for (const auto& [typed, cleaned] : cases) EXPECT_EQ(CleanPattern(typed), cleaned) << typed;
}

TEST_F(HyphenationDialogs, TheEditorAddsInOrderReplacesInPlaceAndDeletes) {
  auto* form = Customize({"hy-phen", "ta-ble"});
  form->PatternEdt->SetCaption(" com--bi-na-tion- ");
  EXPECT_TRUE(form->AddBtn->Enabled());
  EXPECT_EQ(form->AddBtn->GetCaption(), "&Add");
  form->AddBtnClick(form->AddBtn);
  EXPECT_EQ(Items(form), (std::vector<std::string>{"com-bi-na-tion", "hy-phen", "ta-ble"}));
  EXPECT_EQ(form->PlainList.Strings(0), "combination");
  EXPECT_FALSE(form->AddBtn->Enabled());  // listed now
  // The same word with other hyphens replaces its item.
  form->PatternEdt->SetCaption("tab-le");
  EXPECT_EQ(form->PatternLstBx->GetItemIndex(), 2);
  EXPECT_EQ(form->AddBtn->GetCaption(), "&Replace");
  form->AddBtnClick(form->AddBtn);
  EXPECT_EQ(Items(form), (std::vector<std::string>{"com-bi-na-tion", "hy-phen", "tab-le"}));
  // Deleting the last item selects the one before and shows it.
  form->DelBtnClick(form->DelBtn);
  EXPECT_EQ(Items(form), (std::vector<std::string>{"com-bi-na-tion", "hy-phen"}));
  EXPECT_EQ(form->PatternLstBx->GetItemIndex(), 1);
  EXPECT_EQ(form->PatternEdt->GetCaption(), "hy-phen");
  EXPECT_EQ(form->PlainList.GetCount(), 2);
}

TEST_F(HyphenationDialogs, APendingPatternAsksBeforeClosing) {
  auto* form = Customize({}, "ex-am-ple");
  ASSERT_TRUE(form->AddBtn->Enabled());
  boxes_.Answers = {mrNo, mrYes};
  EXPECT_FALSE(form->CanClose());
  EXPECT_EQ(boxes_.Texts.back(),
            "Are you sure that you want to close this dialog without adding the \"ex-am-ple\" pattern?");
  EXPECT_TRUE(form->CanClose());
  form->AddBtnClick(form->AddBtn);
  EXPECT_TRUE(form->CanClose());
  EXPECT_EQ(boxes_.Texts.size(), 2u);
}

// Return in the pattern box adds the typed pattern (Add is the dialog's default button, not
// OK); with the pattern listed Return does nothing more, and OK closes without a question.
TEST_F(HyphenationDialogs, ReturnInThePatternBoxAddsThePattern) {
  std::vector<std::string> plain{"table"}, patterns{"ta-ble"};
  auto shown = []() -> TCustomizeHyphForm* {
    TList& stack = Application()->ModalStack();
    for (int32_t i = stack.Count() - 1; i >= 0; --i)
      if (auto* form = dynamic_cast<TCustomizeHyphForm*>(stack.GetAs<TForm>(i))) return form;
    return dynamic_cast<TCustomizeHyphForm*>(Application()->ActiveForm);
  };
  std::vector<std::string> afterReturn, afterSecondReturn;
  backend_->Script([&] { backend_->PressKey(VK_RETURN); });
  backend_->Script([&] {
    TCustomizeHyphForm* form = shown();
    ASSERT_NE(form, nullptr);
    afterReturn = form->Patterns();
    backend_->PressKey(VK_RETURN);
  });
  backend_->Script([&] {
    TCustomizeHyphForm* form = shown();
    ASSERT_NE(form, nullptr);
    afterSecondReturn = form->Patterns();
    form->DlgButtons()->Button(dbOK)->Click();
  });
  boxes_.Answers = {mrYes, mrYes, mrYes};  // a question would close the dialog
  EXPECT_TRUE(CustomizeHyphenation(plain, patterns, kHyphEnglish, "ex-am-ple"));
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  EXPECT_TRUE(boxes_.Texts.empty()) << boxes_.Texts.front();
  EXPECT_EQ(afterReturn, (std::vector<std::string>{"ex-am-ple", "ta-ble"}));
  EXPECT_EQ(afterSecondReturn, afterReturn);
  EXPECT_EQ(patterns, afterReturn);
  EXPECT_EQ(plain, (std::vector<std::string>{"example", "table"}));
}

TEST_F(HyphenationDialogs, ALoadedFileReplacesEverythingSortedAsItStands) {
  auto* form = Customize({"old-one"}, "typed");
  const std::string path = dir_.Path("patterns.txt");
  std::ofstream(path, std::ios::binary) << "zeb-ra\r\nap-ple\n\nap-ple\n" << std::string(5000, 'x') << "\nmid\x01" "dle\n";
  ASSERT_TRUE(form->LoadFromFile(path));
  // Not cleaned and not made unique; an overlong line and one with a control character left out.
  EXPECT_EQ(Items(form), (std::vector<std::string>{"ap-ple", "ap-ple", "zeb-ra"}));
  EXPECT_EQ(form->PlainList.Strings(2), "zebra");
  EXPECT_EQ(form->PatternEdt->GetCaption(), "");
  EXPECT_FALSE(form->LoadFromFile(dir_.Path("missing.txt")));
  EXPECT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_EQ(Items(form).size(), 3u);
  // The proposed name skips the numbers already taken where the save dialog opens.
  Options().LoadSave.UseDocFolder = true;
  Options().LoadSave.DocFolder = dir_.Path("docs");
  std::filesystem::create_directories(dir_.Path("docs"));
  std::ofstream(dir_.Path("docs") + "/Hyphenation Patterns 1.txt") << "x";
  EXPECT_EQ(TCustomizeHyphForm::ProposedFileName(), "Hyphenation Patterns 2.txt");
}

TEST_F(HyphenationDialogs, TheLimitShowsNoLimitForZeroAndTheManualQuestion) {
  THyphenationOptions options;
  options.AutoHyphenate = 1;
  options.ConsecutiveLimit = 0;
  auto* form = Keep(new THyphOptForm(nullptr, options, kHyphEnglish));
  EXPECT_EQ(form->LimitUpDnEdt->GetCaption(), "No limit");
  form->LimitUpDnEdt->SetCaption("3");
  EXPECT_EQ(form->LimitUpDnEdt->Value(), 3);
  form->LimitUpDnEdt->SetCaption("0");
  EXPECT_EQ(form->LimitUpDnEdt->GetCaption(), "No limit");
  form->LimitUpDnEdt->SetCaption("no LIMIT");
  EXPECT_TRUE(form->LimitUpDnEdt->IsValid());
  EXPECT_EQ(form->LimitUpDnEdt->Value(), 0);
  // Manual with automatic hyphenation on: No returns to the dialog unchanged.
  boxes_.Answers = {mrNo};
  EXPECT_FALSE(form->CanClose(true));
  EXPECT_TRUE(form->AutoChkBx->Checked());
  EXPECT_FALSE(form->ManualChosen);
  boxes_.Answers = {mrYes};
  EXPECT_TRUE(form->CanClose(true));
  EXPECT_FALSE(form->AutoChkBx->Checked());
  EXPECT_TRUE(form->ManualChosen);
  EXPECT_EQ(form->Values.AutoHyphenate, 0);
  EXPECT_EQ(form->Values.ConsecutiveLimit, 0);
  // A zone below 144 twips is refused with the edit's range message.
  form->ZoneUpDnEdt->SetCaption("0.01");
  EXPECT_FALSE(form->CanClose(false));
  EXPECT_NE(boxes_.Texts.back().find("must be between"), std::string::npos);
}

TEST_F(HyphenationDialogs, CancelRestoresTheLanguagesPatterns) {
  TLangHyphData& data = HyphManager().GetLangData(kHyphEnglish);
  data.SetUserPatterns({"ta-ble"});
  auto* form = Keep(new THyphOptForm(nullptr, THyphenationOptions{}, kHyphEnglish));
  data.SetUserPatterns({"ta-ble", "hy-phen"});
  data.UserPatternsChanged = true;
  form->RestorePatterns();
  EXPECT_EQ(data.UserPatterns, std::vector<std::string>{"ta-ble"});
  EXPECT_FALSE(data.UserPatternsChanged);
}

TEST_F(HyphenationDialogs, TheManualBoxKeepsChoicesInsideTheAllowedStretch) {
  // "hyphenation": suggestions 2 and 6 and 9; two leading and four trailing letters fixed.
  auto* form = Keep(new TManualHyphForm(nullptr, u"hyphenation", kHyphEnglish, {2, 6, 9}, 4, 2));
  THyphenationBox* box = form->Box;
  EXPECT_EQ(box->Chosen, 6);  // the last suggestion inside 3..7
  EXPECT_TRUE(form->HyphenateBtn->Enabled());
  EXPECT_TRUE(form->HyphenateBtn->Default());
  // A click left of the allowed stretch chooses its first gap.
  box->MouseDown(mbLeft, {}, 1, 5);
  EXPECT_EQ(box->Chosen, 3);
  box->SetChosen(100);
  EXPECT_EQ(box->Chosen, 7);
  EXPECT_EQ(form->InitialPattern(), "hy-phen-ati-on");
  // No suggestion inside: nothing chosen, only "Don't Hyphenate" answers.
  auto* none = Keep(new TManualHyphForm(nullptr, u"word", kHyphEnglish, {1}, 2, 1));
  EXPECT_EQ(none->Box->Chosen, -1);
  EXPECT_FALSE(none->HyphenateBtn->Enabled());
  EXPECT_TRUE(none->DontBtn->Default());
  EXPECT_TRUE(none->SuggestionLbl->Visible());
  auto* bare = Keep(new TManualHyphForm(nullptr, u"word", kHyphEnglish, {}, 2, 1));
  EXPECT_FALSE(bare->SuggestionLbl->Visible());
}

TEST_F(HyphenationDialogs, GoldenManualHyphenation) {
  auto* form = Keep(new TManualHyphForm(nullptr, u"hyphenation", kHyphEnglish, {2, 6}, 3, 1));
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/manual-hyphenation");
}

TEST_F(HyphenationDialogs, GoldenHyphenationOptions) {
  auto* form = Keep(new THyphOptForm(nullptr, THyphenationOptions{}, kHyphEnglish));
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/hyphenation-options");
}

class KeyLayoutDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    SetLayoutListSource([] { return std::string("us,ru,de"); });
    layouts_ = std::make_unique<TLayoutManager>();
  }
  void TearDown() override {
    layouts_.reset();
    SetLayoutListSource(nullptr);
    ActivateKeyboardLayout(GetKeyboardLayoutList().at(0));
    DialogFixture::TearDown();
  }
  std::unique_ptr<TLayoutManager> layouts_;
};

TEST_F(KeyLayoutDialog, TheTwoChoicesNeverNameOneLayout) {
  ASSERT_EQ(layouts_->Count(), 3);
  auto* form = Keep(new TChooseKeyLayoutForm(nullptr, *layouts_, 1, 0));
  EXPECT_EQ(form->SourceLstBx->GetItemIndex(), 1);
  EXPECT_EQ(form->TargetLstBx->GetItemIndex(), 0);
  // The target chosen as the source: the source moves to the first other layout.
  form->TargetLstBx->SetItemIndex(1);
  form->TargetLstBxClick(form->TargetLstBx);
  EXPECT_EQ(form->Target, 1);
  EXPECT_EQ(form->Source, 0);
  EXPECT_EQ(form->SourceLstBx->GetItemIndex(), 0);
  // And the other way: the source chosen as the target moves the target.
  form->SourceLstBx->SetItemIndex(1);
  form->SourceLstBxClick(form->SourceLstBx);
  EXPECT_EQ(form->Source, 1);
  EXPECT_EQ(form->Target, 0);
  EXPECT_EQ(form->SourceLstBx->Items()->GetCount(), 3);
}

}  // namespace
}  // namespace qv::test
