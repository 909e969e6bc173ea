// "Date & Time" and "Edit Date/Time Format": the samples in the chosen case, the regional
// pictures of the user's own language, the default marks, editing and restoring pictures, and
// what OK hands back.
#include "dialogs/DateTimeDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "document/model/Languages.h"
#include "framework/ComboBoxes.h"
#include "platform/locale/Locales.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// Fixture that puts default date and time options in place of the global ones for each test,
// builds forms over a fixed sample moment, and puts the global state back afterwards. Tests
// therefore do not depend on options left by others, but the regional rows still depend on the
// user language of the machine.
class DateTimeDialogs : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // Noted before the test body can bring the language manager into being, so TearDown frees it
    // only when it was not there beforehand.
    hadLangs_ = LangManagerExists();
    TDateTimeFormatInfo& global = OptionsHolder().Data().DateTime;
    saved_.Assign(global);
    // The capitalisation and the update flag are saved and reset one by one beside Assign, so
    // restoring them does not hinge on what Assign carries.
    savedCase_ = global.LastCaseFormat;
    savedUpdate_ = global.UpdateAutomatically;
    global.Assign(TDateTimeFormatInfo());
    global.LastCaseFormat = 0;
    global.UpdateAutomatically = false;
    // The low 16 bits of an LCID are the language identifier; the sort order above them is cut
    // off, as pictures are kept by language.
    user_ = static_cast<uint32_t>(GetUserDefaultLCID() & 0xFFFF);
    // Must differ from user_, because the tests use it as the language without regional pictures:
    // 2057 normally, 1031 when the user's own language is 2057.
    other_ = user_ == kBritish ? 1031u : kBritish;
  }
  void TearDown() override {
    TDateTimeFormatInfo& global = OptionsHolder().Data().DateTime;
    global.Assign(saved_);
    global.LastCaseFormat = savedCase_;
    global.UpdateAutomatically = savedUpdate_;
    if (!hadLangs_) FreeLangManager();
    DialogFixture::TearDown();
  }
  // Tuesday, 2 May 2023, 09:05:07.
  static TDateTime Sample() { return MakeDate(2023, 5, 2) + EncodeTimeValue(9, 5, 7, 0); }
  // Every form shows the same fixed moment, so the expected texts do not move with the clock. Keep
  // takes the raw pointer; callers use it without deleting it.
  TDateTimeForm* Open(uint32_t language) { return Keep(new TDateTimeForm(nullptr, language, Sample())); }
  // Rows carry their picture number as the attached object, so a row is found by picture and not
  // by position. The result is -1 when the language does not offer the picture.
  static int32_t ItemOf(TDateTimeForm& form, int32_t picture) {
    return form.FmtLstBx->Items()->IndexOfObject(TList::FromInt(picture));
  }
  // Selects a picture and then calls FillFormats directly, so that the buttons and TimeSelected
  // are up to date when the next line of a test reads them.
  static void Choose(TDateTimeForm& form, int32_t picture) {
    form.FmtLstBx->SetItemIndex(ItemOf(form, picture));
    form.FillFormats();
  }
  // Finds the first open form of type F, or null. Scripts need it because ExecuteDateTimeDialog
  // creates its form itself and the test holds no pointer to it.
  template <class F>
  F* OpenForm() {
    TList& forms = app_->Forms();
    for (int32_t i = 0; i < forms.Count(); ++i)
      if (auto* f = dynamic_cast<F*>(static_cast<TForm*>(forms.Get(i)))) return f;
    return nullptr;
  }

  static constexpr uint32_t kBritish = 2057;  // class 0, English names
  TDateTimeFormatInfo saved_;
  uint8_t savedCase_ = 0;
  bool savedUpdate_ = false;
  bool hadLangs_ = false;
  uint32_t user_ = 0, other_ = 0;
};

// The sample text is already in mixed case, so in the table only options 1 and 2 visibly change
// it; the two direct calls tell options 3 and 4 apart.
TEST_F(DateTimeDialogs, CapitalisationOfTheSamples) {
  // Option 4 works word by word and also lowers the rest of each word: "TUESDAY" becomes
  // "Tuesday", while the digits pass through.
  EXPECT_EQ(ApplyDateTimeCase("TUESDAY, 02 MAY", 4, 1033), "Tuesday, 02 May");
  const struct {
    int32_t option;
    const char* sample;
  } cases[] = {{0, "Tuesday, 02 May 2023, 09:05"},
               {1, "TUESDAY, 02 MAY 2023, 09:05"},
               {2, "tuesday, 02 may 2023, 09:05"},
               {3, "Tuesday, 02 May 2023, 09:05"},
               {4, "Tuesday, 02 May 2023, 09:05"}};
  TDateTimeForm& form = *Open(kBritish);
  const int32_t item = ItemOf(form, 14);  // "dddd, dd MMMM yyyy, HH:mm"
  // Without this stop a row of -1 would be read in each turn of the loop. The row is looked up
  // once, so refilling the list must keep its order.
  ASSERT_GE(item, 0);
  for (const auto& c : cases) {
    form.CaseLstBx->SetItemIndex(c.option);
    form.FillFormats();
    EXPECT_EQ(form.FmtLstBx->Items()->Get(item), c.sample) << c.option;
  }
  // Option 3 raises just the first letter of the whole text: "ab" stays as it is, where option 4
  // treats each word separately.
  EXPECT_EQ(ApplyDateTimeCase("dd-mmm-yy ab", 3, 1033), "Dd-mmm-yy ab");
}

TEST_F(DateTimeDialogs, RegionalPicturesOnlyForTheUsersLanguageAndNeverEditable) {
  TDateTimeForm& own = *Open(user_);
  EXPECT_EQ(own.Language(), user_);
  EXPECT_EQ(ItemOf(own, 0), 0);
  EXPECT_EQ(ItemOf(own, 1), 1);
  // Pictures 0 and 1 are the regional ones and cannot be edited; 2 is the first that can.
  for (int32_t picture : {0, 1, 2}) {
    Choose(own, picture);
    EXPECT_EQ(own.EditBtn->Enabled(), picture > 1) << picture;
  }
  bool asked = false;
  // The assignment is also the return value, so the hook would both record the call and answer as
  // if the user had accepted.
  own.EditPicture = [&](std::string&, bool, uint32_t) { return asked = true; };
  Choose(own, 1);
  // Calling the handler directly gets past the disabled button, so this shows that the handler
  // itself turns a regional picture away.
  own.EditBtnClick(own.EditBtn);
  EXPECT_FALSE(asked);

  TDateTimeForm& other = *Open(other_);
  EXPECT_EQ(ItemOf(other, 0), -1);
  EXPECT_EQ(ItemOf(other, 1), -1);
  // With the regional rows left out, the list starts at picture 2 instead of showing gaps or
  // disabled rows.
  EXPECT_EQ(TList::ToInt(other.FmtLstBx->Items()->GetObject(0)), 2);
  // A language the list lacks opens on the user's.
  EXPECT_EQ(Open(0x7777)->Language(), user_);
}

TEST_F(DateTimeDialogs, DefaultButtonsFollowTheKindOfPictureAndMarkTheRecord) {
  TDateTimeForm& form = *Open(kBritish);
  // Opened on the language's last choice: its default date, picture 2.
  EXPECT_EQ(form.SelectedPicture(), 2);
  // Picture 5 is a date and 19 a time; the kind of the chosen picture decides which of the two
  // default buttons is enabled.
  Choose(form, 5);
  EXPECT_FALSE(form.TimeSelected);
  EXPECT_TRUE(form.DefDateFmtBtn->Enabled());
  EXPECT_FALSE(form.DefTimeFmtBtn->Enabled());
  form.DefDateFmtBtnClick(form.DefDateFmtBtn);
  Choose(form, 19);
  EXPECT_TRUE(form.TimeSelected);
  EXPECT_FALSE(form.DefDateFmtBtn->Enabled());
  EXPECT_TRUE(form.DefTimeFmtBtn->Enabled());
  form.DefTimeFmtBtnClick(form.DefTimeFmtBtn);
  // The button is disabled here, but the handler is called all the same and has to check the kind:
  // DefaultDate must stay 5 and not become 19.
  form.DefDateFmtBtnClick(form.DefDateFmtBtn);  // a time picture is no date
  EXPECT_EQ(form.Record().DefaultDate, 5);
  EXPECT_EQ(form.Record().DefaultTime, 19);
  EXPECT_TRUE(form.Record().Changed);
  // Only the work copy changed.
  EXPECT_EQ(OptionsHolder().Data().DateTime.ForLanguage(kBritish).DefaultDate, 2);
  // The hints of the marks and of the regional pictures.
  EXPECT_EQ(form.ItemHint(ItemOf(form, 5), 3), kDefaultDateHint);
  EXPECT_EQ(form.ItemHint(ItemOf(form, 19), 3), kDefaultTimeHint);
  // The same row answers with a hint at 3 and with nothing at 40, so the second argument matters
  // as well as the row.
  EXPECT_EQ(form.ItemHint(ItemOf(form, 19), 40), "");
  // Picture 6 is neither default, so its row has no mark to explain.
  EXPECT_EQ(form.ItemHint(ItemOf(form, 6), 3), "");
  TDateTimeForm& own = *Open(user_);
  EXPECT_EQ(own.ItemHint(ItemOf(own, 0), 15), kShortDateHint);
  EXPECT_EQ(own.ItemHint(ItemOf(own, 1), 15), kLongDateHint);
  EXPECT_EQ(own.ItemHint(ItemOf(own, 1), 30), "");
}

// The edit hook stands in for the editor dialog. It always reports acceptance, so what differs
// between the clicks is the text it hands back.
TEST_F(DateTimeDialogs, EditingAPictureChangesOnlyWhenTheTextDiffers) {
  TDateTimeForm& form = *Open(kBritish);
  Choose(form, 19);  // "HH:mm:ss"
  std::string offered;
  bool offeredAsTime = false;
  // The hook captures this by reference, so assigning a new answer later changes what the next
  // click returns.
  std::string answer = "HH:mm:ss";  // unchanged
  form.EditPicture = [&](std::string& picture, bool time, uint32_t locale) {
    offered = picture;
    offeredAsTime = time;
    EXPECT_EQ(locale, kBritish);
    picture = answer;
    return true;
  };
  form.EditBtnClick(form.EditBtn);
  EXPECT_EQ(offered, "HH:mm:ss");
  EXPECT_TRUE(offeredAsTime);
  EXPECT_FALSE(form.Record().Changed);
  EXPECT_FALSE(form.RestoreBtn->Enabled());
  answer = "HH 'h' mm";
  form.EditBtnClick(form.EditBtn);
  EXPECT_TRUE(form.Record().Changed);
  EXPECT_EQ(form.Record().Overrides[19], "HH 'h' mm");
  // HH gives "09", the quoted h is copied literally and mm gives "05", which makes "09 h 05".
  EXPECT_EQ(form.FmtLstBx->Items()->Get(ItemOf(form, 19)), "09 h 05");
  EXPECT_TRUE(form.RestoreBtn->Enabled());
  // The next edit starts from the user's wording.
  form.EditBtnClick(form.EditBtn);
  EXPECT_EQ(offered, "HH 'h' mm");
}

TEST_F(DateTimeDialogs, RestoreClearsOnlyTheChosenLanguageAfterYes) {
  TDateTimeFormatInfo& global = OptionsHolder().Data().DateTime;
  // Both overrides are planted before the form opens, since the form edits a work copy taken from
  // the global record.
  global.ForLanguage(kBritish).Overrides[3] = "dd MM";
  global.ForLanguage(1031).Overrides[4] = "MM dd";
  TDateTimeForm& form = *Open(kBritish);
  EXPECT_TRUE(form.RestoreBtn->Enabled());
  // Answers are used up one per question: the first click is refused and leaves the override, the
  // second is confirmed and clears it.
  boxes_.Answers = {mrNo, mrYes};
  form.RestoreBtnClick(form.RestoreBtn);
  EXPECT_EQ(form.Record().Overrides[3], "dd MM");
  form.RestoreBtnClick(form.RestoreBtn);
  EXPECT_EQ(boxes_.Texts, (std::vector<std::string>{kDateFmtRestoreQuestion, kDateFmtRestoreQuestion}));
  EXPECT_EQ(form.Record().Overrides[3], "");
  EXPECT_FALSE(form.RestoreBtn->Enabled());
  // Accept is what carries the work copy back; the cleared override reaches the global record
  // here, and language 1031 keeps its own.
  form.Accept();
  EXPECT_EQ(global.ForLanguage(kBritish).Overrides[3], "");
  EXPECT_EQ(global.ForLanguage(1031).Overrides[4], "MM dd");
}

TEST_F(DateTimeDialogs, OkStoresTheChoiceAndAnswersLanguageAndPicture) {
  // The script is registered before the dialog runs because ExecuteDateTimeDialog blocks in its
  // modal loop, where the script then acts as the user.
  backend_->Script([this] {
    TDateTimeForm* form = OpenForm<TDateTimeForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Language(), kBritish);
    form->LangCmbBx->SetItemIndex(form->LangCmbBx->Items()->IndexOfObject(TList::FromInt(1031)));
    // The handler is called by hand so that the list is certain to show language 1031 before a
    // picture is chosen from it.
    form->LangCmbBxChange(form->LangCmbBx);
    Choose(*form, 7);
    form->CaseLstBx->SetItemIndex(4);
    form->AutoUpdateChkBx->SetChecked(true);
    form->DlgButtons()->Button(dbOK)->Click();
    // An empty message gives the modal loop something to fetch, so it comes round to see the
    // result that the click has set.
    win::PostMessageA(form->Handle(), win::WM_NULL, 0, 0);
  });
  uint32_t language = kBritish;
  // Starts at -1 so that the 7 expected below can only have been written by the dialog.
  int32_t picture = -1;
  ASSERT_TRUE(ExecuteDateTimeDialog(language, picture));
  EXPECT_EQ(language, 1031u);
  EXPECT_EQ(picture, 7);
  const TDateTimeFormatInfo& global = OptionsHolder().Data().DateTime;
  EXPECT_EQ(global.LastCaseFormat, 4);
  EXPECT_TRUE(global.UpdateAutomatically);
  EXPECT_EQ(OptionsHolder().Data().DateTime.ForLanguage(1031).LastUsed, 7);
  EXPECT_TRUE(OptionsHolder().Data().DateTime.ForLanguage(1031).Changed);

  // Cancel leaves everything.
  backend_->Script([this] {
    TDateTimeForm* form = OpenForm<TDateTimeForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->SelectedPicture(), 7);  // the last choice
    EXPECT_EQ(form->CaseLstBx->GetItemIndex(), 4);
    // Picture 9 is chosen and then cancelled, so LastUsed has to remain the 7 stored by the first
    // run.
    Choose(*form, 9);
    form->DlgButtons()->Button(dbCancel)->Click();
    win::PostMessageA(form->Handle(), win::WM_NULL, 0, 0);
  });
  language = 1031;
  EXPECT_FALSE(ExecuteDateTimeDialog(language, picture));
  EXPECT_EQ(OptionsHolder().Data().DateTime.ForLanguage(1031).LastUsed, 7);
}

TEST_F(DateTimeDialogs, TheEditorPreviewsRefusesAnEmptyPictureAndShowsItsLegend) {
  // The 150 letters are more than the editor takes; the caption must come out cut to
  // kDateFmtMaxLength.
  auto* form = Keep(new TEditDateFmtForm(nullptr, std::string(150, 'd'), false, kBritish, Sample()));
  EXPECT_EQ(form->FormatEdt->GetCaption().size(), static_cast<size_t>(kDateFmtMaxLength));
  form->FormatEdt->SetCaption("dddd d MMM yyyy 'at' HH:mm");
  form->FormatEdtChange(form->FormatEdt);
  // A single d gives "2" without a leading zero, and the quoted at is copied as text instead of
  // being read as picture letters.
  EXPECT_EQ(form->PreviewEdt->GetCaption(), "Tuesday 2 May 2023 at 09:05");
  form->FormatEdt->SetCaption("");
  form->FormatEdtChange(form->FormatEdt);
  EXPECT_EQ(form->PreviewEdt->GetCaption(), "");
  // An empty picture keeps the dialog open and brings up exactly one message, which the next line
  // compares.
  EXPECT_FALSE(form->CanClose());
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kDateFmtBlank});
  form->FormatEdt->SetCaption("HH");
  EXPECT_TRUE(form->CanClose());

  const std::string full = DateTimeLegend(false), times = DateTimeLegend(true);
  // Searching backwards from position 0 can only match at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(full.rfind("d\tDay of month as digits with no leading\r\n\tzero for single-digit days", 0), 0u);
  EXPECT_NE(full.find("(e.g. \"2008\", or \"2017\").\r\n\r\n\r\nh\tHours"), std::string::npos);
  EXPECT_EQ(times.rfind("h\tHours", 0), 0u);
  EXPECT_EQ(times.find("dddd"), std::string::npos);
  for (const std::string& legend : {full, times})
    EXPECT_NE(legend.find("or PM.\r\n\r\n\r\nNote that the elements must be in uppercase or lowercase as shown."
                          "\r\n\r\nCharacters that are enclosed"),
              std::string::npos);
}

TEST_F(DateTimeDialogs, GoldenEditDateTimeFormat) {
  auto* form = Keep(new TEditDateFmtForm(nullptr, "dddd, dd MMMM yyyy", false, kBritish, Sample()));
  form->Show();
  // Pending messages, painting among them, are handled before the capture; otherwise the picture
  // could show a half-drawn window.
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/edit-date-time-format");
}

TEST_F(DateTimeDialogs, GoldenDateAndTime) {
  TDateTimeForm& form = *Open(kBritish);
  form.Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form.Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/date-time");
}

}  // namespace
}  // namespace qv::test
