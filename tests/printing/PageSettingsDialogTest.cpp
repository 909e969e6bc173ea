// The Page Settings dialog on the headless window system: orientation and the paper list,
// the margin checks with the printable area, the scope of the sections panel, the page-
// settings clipboard across two dialogs, the continuous-run question and a whole run.
#include "printing/PageSettingsDialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "SectionDialogsSupport.h"
#include "document/layout/BoxPaint.h"
#include "foundation/Units.h"
#include "framework/ComboBoxes.h"
#include "framework/PageControls.h"
#include "framework/SimpleControls.h"

namespace qv::test {
namespace {

// A4 in twips, 1440 to the inch: 210 mm is about 11905.5 and 297 mm about 16837.8. The paper list
// must recognise exactly this pair as A4.
constexpr int32_t kA4W = 11905, kA4H = 16838;

// Kept outside the fixture because the hook function below is a free function with no access to a
// test object. A test may change it between two dialogs.
TRect gPrinterMinimum{};
// Ignores the document and the page setup, so the margin checks do not depend on a printer
// installed on the machine.
void FixedPrinterMinimum(TDoc&, const TPageSetup&, TRect& out) { out = gPrinterMinimum; }

// Fixture for the page settings tests. The clipboard, the last tab and the printer hook outlive a
// single dialog, so they are set to known values before each test; the hook and the clipboard are
// also put back afterwards.
class PageSettingsDialogTest : public SectionDialogFixture {
 protected:
  void SetUp() override {
    SectionDialogFixture::SetUp();
    ClearPageSettingsClipboard();
    SetPageSettingsLastTab(0);
    previousHook_ = SetPrinterMinMarginsHook(FixedPrinterMinimum);
    gPrinterMinimum = {};
  }
  // Undoes the set-up in reverse: the hook and the clipboard first, the base fixture last.
  void TearDown() override {
    SetPrinterMinMarginsHook(previousHook_);
    ClearPageSettingsClipboard();
    SectionDialogFixture::TearDown();
  }
  // InitPageSetup fills the whole setup first and the A4 size then replaces its page size. In the
  // other order the size would be at the mercy of the defaults.
  TPageSettings A4() {
    TPageSettings s;
    InitPageSetup(s.Setup);
    s.Setup.PageWidth = kA4W;
    s.Setup.PageHeight = kA4H;
    return s;
  }
  TPageFormatForm* Make(const TPageSettings& settings) {
    auto* form = new TPageFormatForm(nullptr, *doc_, settings);
    controls_.push_back(form);
    return form;
  }
  // An index below zero means that nothing is selected and gives an empty string, so the list is
  // not read at a negative position.
  static std::string PaperShown(TPageFormatForm& f) {
    const int32_t i = f.PredefPageInfoCmbBx->GetItemIndex();
    return i < 0 ? "" : f.PredefPageInfoCmbBx->Items()->Get(i);
  }
  static std::vector<std::string> ApplyItems(TPageFormatForm& f) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < f.ApplyToCmbBx->Items()->GetCount(); ++i) items.push_back(f.ApplyToCmbBx->Items()->Get(i));
    return items;
  }

  TPrinterMinMargins previousHook_ = nullptr;
};

// Follows one form through a chain of changes, so each step starts from the state the previous one
// left. The list has 35 papers, and a 36th entry exists only while the size matches none of them.
TEST_F(PageSettingsDialogTest, OrientationExchangesTheSizeAndThePaperListFollowsTheSize) {
  TPageFormatForm& f = *Make(A4());
  ASSERT_EQ(f.PredefPageInfoCmbBx->Items()->GetCount(), 35);
  EXPECT_EQ(PaperShown(f), "A4 Sheet, 210 x 297 mm");
  EXPECT_EQ(f.PageWidthUpDnEdt->GetCaption(), f.PageWidthUpDnEdt->ValueToText(TwipsToUnit100(kA4W, muCentimetres)));
  EXPECT_TRUE(f.PortraitImg->Visible());
  EXPECT_FALSE(f.LandscapeImg->Visible());

  f.LandscapeRadBtn->SetChecked(true);  // its click reaches OrientRadBtnsClick
  EXPECT_EQ(f.Working.Setup.PageWidth, kA4H);
  EXPECT_EQ(f.Working.Setup.PageHeight, kA4W);
  EXPECT_EQ(f.Working.Setup.Landscape, 1);
  EXPECT_EQ(PaperShown(f), "A4 Sheet, 210 x 297 mm");
  EXPECT_TRUE(f.LandscapeImg->Visible());
  EXPECT_FALSE(f.PortraitImg->Visible());

  // A paper chosen while landscape comes exchanged.
  f.PredefPageInfoCmbBx->SetItemIndex(0);
  // The first paper is 12240 x 15840 twips, 8.5 x 11 inches. As the form is still landscape, the
  // width takes the 15840 and the height the 12240.
  f.PredefPageInfoCmbBxChange(f.PredefPageInfoCmbBx);
  EXPECT_EQ(f.Working.Setup.PageWidth, 15840);
  EXPECT_EQ(f.Working.Setup.PageHeight, 12240);

  // A size of no format adds "custom" and selects it; A4 removes it again.
  f.PageWidthUpDnEdt->SetCaption("20");
  // The edit holds centimetres and the conversion takes hundredths of the unit, so "20"
  // corresponds to 2000. Together with the height of 12240 this fits no listed paper.
  EXPECT_EQ(f.Working.Setup.PageWidth, Unit100ToTwips(2000, muCentimetres));
  ASSERT_EQ(f.PredefPageInfoCmbBx->Items()->GetCount(), 36);
  EXPECT_EQ(PaperShown(f), "custom");
  // Entry 9 is A4. Choosing it drops the "custom" entry again, and the orientation survives, so
  // the width becomes A4's long side.
  f.PredefPageInfoCmbBx->SetItemIndex(9);
  f.PredefPageInfoCmbBxChange(f.PredefPageInfoCmbBx);
  EXPECT_EQ(f.PredefPageInfoCmbBx->Items()->GetCount(), 35);
  EXPECT_EQ(PaperShown(f), "A4 Sheet, 210 x 297 mm");
  EXPECT_EQ(f.Working.Setup.PageWidth, kA4H);  // still landscape

  // Mirror margins swap the side labels.
  f.MirrorMarginChkBx->SetChecked(true);
  EXPECT_TRUE(f.InsideMarginLbl->Visible());
  EXPECT_FALSE(f.LeftMarginLbl->Visible());
  EXPECT_EQ(f.Working.Setup.MirrorMargins, 1);
}

// Each row gives a page, its margins, the printer minimum and the queued answers, then the
// expected outcome: whether the dialog may close, which messages appear and the left margin
// afterwards.
TEST_F(PageSettingsDialogTest, MarginsMustLeaveRoomForTextAndThePrintableAreaIsOffered) {
  struct Case {
    const char* Name;
    int32_t Width, Height, Left, Right, Top, Bottom, Header;
    TRect Minimum;
    std::vector<int32_t> Answers;
    bool Closes;
    std::vector<std::string> Texts;
    int32_t LeftAfter;
  };
  // Two margins of 3 cm use up the whole 6 cm page, and in the second row 1500 + 1500 equals the
  // height of 3000. Margins that leave no room for text are refused with a message and stay as
  // typed.
  const int32_t cm3 = Unit100ToTwips(300, muCentimetres), cm6 = Unit100ToTwips(600, muCentimetres);
  const std::string area = kPrintableAreaQuestion;
  const Case cases[] = {
      {"left and right fill a 6 cm page", cm6, kA4H, cm3, cm3, 1440, 1440, 720, {}, {}, false, {kLeftRightTooLarge}, cm3},
      {"top and bottom too large", kA4W, 3000, 1440, 1440, 1500, 1500, 720, {}, {}, false, {kTopBottomTooLarge}, 1440},
      {"header below the minimum without headers", kA4W, kA4H, 1440, 1440, 1440, 1440, 100, {300, 300, 300, 300}, {}, true, {}, 1440},
      {"margin below the minimum, Yes raises it", kA4W, kA4H, 200, 1440, 1440, 1440, 720, {300, 300, 300, 300}, {mrYes}, false, {area}, 300},
      {"No keeps it and closes", kA4W, kA4H, 200, 1440, 1440, 1440, 720, {300, 300, 300, 300}, {mrNo}, true, {area}, 200},
      {"Cancel keeps it and stays", kA4W, kA4H, 200, 1440, 1440, 1440, 720, {300, 300, 300, 300}, {mrCancel}, false, {area}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    boxes_.Asked.clear();
    // Messages, answers and the printer minimum are renewed for every row, so a leftover from one
    // case cannot answer or fail the next. All of this happens before the form is built.
    boxes_.Answers.assign(c.Answers.begin(), c.Answers.end());
    gPrinterMinimum = c.Minimum;
    TPageSettings s = A4();
    s.Setup.PageWidth = c.Width;
    s.Setup.PageHeight = c.Height;
    s.Setup.MarginLeft = c.Left;
    s.Setup.MarginRight = c.Right;
    s.Setup.MarginTop = c.Top;
    s.Setup.MarginBottom = c.Bottom;
    s.Setup.HeaderDistance = c.Header;
    TPageFormatForm& f = *Make(s);
    // Starts on another tab so that the later check means something: the printable area question
    // must bring the user back to tab 0, where the margins are.
    f.PageControl->SetActivePageIndex(2);
    // With a left margin of 200 and a minimum of 300, Yes raises it to 300 but keeps the dialog
    // open, No closes with 200, and Cancel stays open with 200. A header distance of 100 alone
    // raises no question.
    EXPECT_EQ(f.CheckPageMargins(), c.Closes);
    EXPECT_EQ(boxes_.Texts(), c.Texts);
    EXPECT_EQ(f.Working.Setup.MarginLeft, c.LeftAfter);
    if (!c.Texts.empty() && c.Texts[0] == area) {
      EXPECT_EQ(f.PageControl->ActivePageIndex(), 0);
    }
  }
}

TEST_F(PageSettingsDialogTest, TheSectionsPanelFixesTheScopeAndSkipsTheContinuousRunQuestion) {
  S(0).Format.BreakKind = sbContinuous;
  // The break set above would lead to the continuous-run question for this section. The second
  // flag suppresses it, and the first reduces the scope list to one fixed entry. Both are added to
  // the existing flags and must be set before the form is built.
  CommandManager().SetFlags(previousFlags_ | kOneSectionFlag | kSkipContinuousCheckFlag);
  TPageFormatForm& f = *Make(A4());
  EXPECT_EQ(ApplyItems(f), std::vector<std::string>{"This section"});
  EXPECT_FALSE(f.ApplyToCmbBx->Enabled());
  EXPECT_EQ(f.ChosenScope(), atThisSection);
  EXPECT_TRUE(f.CanClose());
  EXPECT_TRUE(boxes_.Asked.empty());
}

// The caret is in the first section, and the run joins it with the second, so the question speaks
// of 2 sections though the scope says one. Yes widens the range to paragraphs 0 to 3, No closes
// without widening, and Cancel keeps the dialog open.
TEST_F(PageSettingsDialogTest, TheContinuousRunQuestionCountsTheWidenedRange) {
  S(0).Format.BreakKind = sbContinuous;  // sections 1 and 2 share one page setup
  doc_->Caret.Par = 0;
  struct Case {
    int32_t Answer;
    bool Closes;
    bool Range;
  };
  for (const Case& c : {Case{mrYes, true, true}, Case{mrNo, true, false}, Case{mrCancel, false, false}}) {
    SCOPED_TRACE(c.Answer);
    boxes_.Asked.clear();
    boxes_.Answers = {c.Answer};
    TPageFormatForm& f = *Make(A4());
    // The entry is looked up by the scope value stored with it, not by position, so the test does
    // not depend on which scopes the list offers or in what order.
    f.ApplyToCmbBx->SetItemIndex(f.ApplyToCmbBx->Items()->IndexOfObject(TList::FromInt(atThisSection)));
    ASSERT_EQ(f.ChosenScope(), atThisSection);
    EXPECT_EQ(f.CheckContinuousSectionRun(), c.Closes);
    ASSERT_EQ(boxes_.Asked.size(), 1u);
    EXPECT_NE(boxes_.Asked[0].Text.find("(2 sections will be affected)"), std::string::npos);
    EXPECT_EQ(boxes_.Asked[0].OptionalIndex, 7);
    if (c.Range) {
      EXPECT_EQ(f.ResultRange.Start.Par, 0);
      EXPECT_EQ(f.ResultRange.End.Par, 3);
    } else {
      // kMixed in the start paragraph marks a result range that was not set. Callers have to test
      // for it before they use the range.
      EXPECT_EQ(f.ResultRange.Start.Par, kMixed);
    }
  }
  // A section that ends with a page break has no run: no question.
  boxes_.Asked.clear();
  // Paragraph 4 lies behind the run, which ends at paragraph 3, so the same scope now closes
  // without a message.
  doc_->Caret.Par = 4;
  TPageFormatForm& f = *Make(A4());
  f.ApplyToCmbBx->SetItemIndex(f.ApplyToCmbBx->Items()->IndexOfObject(TList::FromInt(atThisSection)));
  EXPECT_TRUE(f.CheckContinuousSectionRun());
  EXPECT_TRUE(boxes_.Asked.empty());
}

// Paste is disabled at first because the set-up cleared the clipboard, and Copy enables it in the
// same dialog at once. The second form starts from default settings, so the values checked at the
// end can only have come from the paste.
TEST_F(PageSettingsDialogTest, CopyInOneDialogAndPasteInAnotherTransfersTheWholeSetup) {
  TPageSettings first = A4();
  first.Setup.MarginLeft = 2000;
  first.Setup.OddEvenHeaders = 1;
  first.Setup.TitlePage = 1;
  first.Setup.MirrorMargins = 1;
  first.SuppressEndnotes = 1;
  TPageFormatForm& a = *Make(first);
  EXPECT_FALSE(a.PasteBtn->Enabled());
  a.CopyBtnClick(a.CopyBtn);
  EXPECT_TRUE(a.PasteBtn->Enabled());
  // The first form is destroyed before the second is made, which shows that the clipboard keeps
  // its own copy. It has to leave controls_ before the delete, or the list would hold a dangling
  // pointer.
  controls_.erase(std::find(controls_.begin(), controls_.end(), &a));
  delete &a;

  TPageSettings other;
  InitPageSetup(other.Setup);
  TPageFormatForm& b = *Make(other);
  EXPECT_TRUE(b.PasteBtn->Enabled());
  b.PasteBtnClick(b.PasteBtn);
  EXPECT_EQ(b.Working.Setup.PageWidth, kA4W);
  EXPECT_EQ(b.Working.Setup.MarginLeft, 2000);
  EXPECT_EQ(b.Working.Setup.OddEvenHeaders, 1);
  EXPECT_EQ(b.Working.Setup.TitlePage, 1);
  EXPECT_EQ(b.Working.SuppressEndnotes, 1);
  EXPECT_TRUE(b.DifferHeadFootChkBx->Checked());
  EXPECT_TRUE(b.SuppressEndnotesChkBx->Checked());
  EXPECT_EQ(PaperShown(b), "A4 Sheet, 210 x 297 mm");
}

TEST_F(PageSettingsDialogTest, DefaultHandsTheWorkingCopyToTheTemplateAndStaysOpen) {
  std::string asked;
  TDoc templateDoc(false);
  // The replacement hook records the question and does not call the function it is given, so no
  // template is changed. It refers to a local string, so the previous hook is restored before the
  // test ends.
  auto previous = SetApplyToDefaultTemplateHook(
      [&](const std::string& question, const std::function<void(TDoc&)>&) { asked = question; });
  TPageFormatForm& f = *Make(A4());
  f.DefBtnClick(f.DefBtn);
  SetApplyToDefaultTemplateHook(previous);
  EXPECT_EQ(asked, kDefaultPageSettingsQuestion);
  EXPECT_EQ(f.ModalResult(), mrNone);
}

TEST_F(PageSettingsDialogTest, ARunReturnsTheSettingsAndScopeAndRemembersTheTab) {
  SetPageSettingsLastTab(1);
  // The script is queued before ShowPageSettingsDialog, which blocks until the dialog closes. It
  // finds the remembered tab 1, leaves on tab 2 and confirms, so the new tab must be remembered.
  backend_->Script([this] {
    TPageFormatForm* f = OpenForm<TPageFormatForm>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->PageControl->ActivePageIndex(), 1);
    f->LandscapeRadBtn->SetChecked(true);
    f->PageControl->SetActivePageIndex(2);
    f->DlgButtons()->Button(dbOK)->Click();
    WakeModalLoop(f);
  });
  TPageSettings s = A4();
  int32_t scope = -1;
  TDocRange range{};
  ASSERT_TRUE(ShowPageSettingsDialog(*doc_, s, scope, range));
  EXPECT_EQ(s.Setup.PageWidth, kA4H);
  EXPECT_EQ(s.Setup.Landscape, 1);
  // No continuous run was widened here, so the range comes back with its start marked as unset.
  EXPECT_EQ(range.Start.Par, kMixed);
  EXPECT_EQ(PageSettingsLastTab(), 2);
  EXPECT_GE(scope, 0);
}

// The Sections page opens the dialog on the tab of its link; a tab out of range is the last one.
TEST_F(PageSettingsDialogTest, ARunOpensOnTheTabAskedFor) {
  // The remembered tab is set to 2 before each run. Requests for 1 and 0 must override it, so 0
  // counts as a real tab and not as "none given", while 7 and -1 both end on tab 2.
  for (const auto& [asked, shown] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{7, 2}, std::pair{-1, 2}}) {
    SetPageSettingsLastTab(2);
    // Starts at a value no open page can have, so a script that never ran shows up as a mismatch.
    int32_t active = -1;
    backend_->Script([this, &active] {
      TPageFormatForm* f = OpenForm<TPageFormatForm>();
      ASSERT_NE(f, nullptr);
      active = f->PageControl->ActivePageIndex();
      f->DlgButtons()->Button(dbCancel)->Click();
      WakeModalLoop(f);
    });
    TPageSettings s = A4();
    int32_t scope = -1;
    TDocRange range{};
    EXPECT_FALSE(ShowPageSettingsDialog(*doc_, s, scope, range, asked));
    EXPECT_EQ(active, shown) << asked;
  }
}

}  // namespace
}  // namespace qv::test
