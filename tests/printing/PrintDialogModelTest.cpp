// The print dialog's rules: booklets and pages per sheet, collation, the checks at OK and
// what OK stores; the two-sided set-up at OK and the paper-size question.
#include <gtest/gtest.h>

#include "PrintingTestSupport.h"
#include "foundation/Options.h"
#include "printing/PrintDialogModel.h"

namespace qv {
namespace {

// Each test starts with two-sided printing and collation off and no booklet limit, and with its
// message boxes answered and recorded by `messages`. The options, the print run and the message
// view are global, so the destructor puts them back for the next test.
class PrintDialogRules : public ::testing::Test {
 protected:
  PrintDialogRules() {
    saved_ = Options();
    ResetPrintRun();
    // The view now points at a member of this fixture. The destructor body hands the old view back
    // before that member is destroyed.
    previousView_ = SetMessageBoxView(&messages);
    // Index 8 is the paper-size question, as PaperSizeQuestion checks below. Its stored answer is
    // reset so that one test's reply can't carry over to another.
    SetOptionalMessageAnswer(8, 0);
    Options().Print.TwoSided = false;
    Options().Print.Collate = false;
    Options().Print.BookletSize = INT32_MAX;
  }
  ~PrintDialogRules() override {
    SetMessageBoxView(previousView_);
    SetOptionalMessageAnswer(8, 0);
    Options() = saved_;
    ResetPrintRun();
  }
  static TPrintDialogSetup Setup(int32_t pages = 6, int32_t envelopes = 1, int32_t current = 0) {
    TPrintDialogSetup s;
    s.PageCount = pages;
    s.EnvelopePages = envelopes;
    s.CurrentPage = current;
    return s;
  }
  // The list holds layout indices and gets shorter with booklets, so a position is not an index:
  // in {1, 2, 4, 5}, layout 4 stands at position 2. The result is -1 when the layout is not
  // offered.
  static int32_t PositionOf(const TPrintDialogModel& m, int32_t index) {
    for (size_t i = 0; i < m.PagesPerSheetItems.size(); ++i)
      if (m.PagesPerSheetItems[i] == index) return static_cast<int32_t>(i);
    return -1;
  }

  test::TAnsweringMessages messages;

 private:
  TOptions saved_;
  IMessageBoxView* previousView_ = nullptr;
};

TEST_F(PrintDialogRules, OpeningState) {
  Options().Print.Collate = true;
  Options().Print.BookletSize = 16;
  // Six pages with one envelope page leave five to print. The current page counts from 0, so 5 is
  // shown as 6.
  TPrintDialogModel m(Setup(6, 1, 5));
  EXPECT_EQ(m.AllPagesText, "&All pages (5)");
  EXPECT_EQ(m.CurrentPageText, "Curr&ent page (6)");
  EXPECT_FALSE(m.CurrentPageEnabled);  // the current page is an envelope page
  EXPECT_EQ(m.PagesPerSheetItems, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(TPrintDialogModel::BookletSizeEntryText(m.BookletSizeEntry), "16");
  EXPECT_TRUE(m.Collate);
  EXPECT_TRUE(m.CollateEnabled);
  EXPECT_FALSE(m.CutGridEnabled);
  EXPECT_EQ(m.PagesPerSheetLabel, "Pages per s&heet:");
  // One printable page: nothing to collate.
  EXPECT_FALSE(TPrintDialogModel(Setup(2, 1)).CollateEnabled);
}

TEST_F(PrintDialogRules, BookletsNarrowTheSheetChoicesAndForceTwoSided) {
  TPrintDialogModel m(Setup());
  m.SelectPagesPerSheet(PositionOf(m, 3));  // 6 pages: not a booklet layout
  m.ClickBooklets(true);
  EXPECT_EQ(m.PagesPerSheetItems, (std::vector<int32_t>{1, 2, 4, 5}));  // 2, 4, 8, 16 pages
  // Layout 3 is not in the narrowed list, so the selection falls back to layout 1, the first one
  // left.
  EXPECT_EQ(m.SelectedPagesPerSheetIndex(), 1);
  EXPECT_TRUE(m.TwoSided);
  EXPECT_FALSE(m.TwoSidedEnabled);
  EXPECT_TRUE(m.BookletSizeEnabled);
  EXPECT_TRUE(m.CutGridEnabled);
  EXPECT_EQ(m.PagesPerSheetLabel, "Pages per s&heet side:");
  m.ClickBooklets(false);
  EXPECT_EQ(m.PagesPerSheetItems.size(), 6u);
  // The earlier layout and the unforced two-sided state must both survive the time spent in
  // booklet mode.
  EXPECT_EQ(m.SelectedPagesPerSheetIndex(), 3);
  EXPECT_FALSE(m.TwoSided);
  EXPECT_TRUE(m.TwoSidedEnabled);
  EXPECT_EQ(m.PagesPerSheetLabel, "Pages per s&heet:");
  // A booklet layout stays selected.
  m.SelectPagesPerSheet(PositionOf(m, 2));
  m.ClickBooklets(true);
  EXPECT_EQ(m.SelectedPagesPerSheetIndex(), 2);
}

TEST_F(PrintDialogRules, SeveralPagesPerSheetCollate) {
  TPrintDialogModel m(Setup());
  ASSERT_FALSE(m.Collate);
  m.SelectPagesPerSheet(PositionOf(m, 2));
  EXPECT_TRUE(m.Collate);
  EXPECT_FALSE(m.CollateEnabled);
  // Through a second layout and back: the user's own choice returns.
  m.SelectPagesPerSheet(PositionOf(m, 4));
  // Layouts 2 and 4 both force collation. Going from one to the other must not record the forced
  // tick as the user's choice, or the box would stay checked here.
  m.SelectPagesPerSheet(PositionOf(m, 0));
  EXPECT_FALSE(m.Collate);
  EXPECT_TRUE(m.CollateEnabled);
  // The timer keeps the box's state in line with the layout.
  m.SelectPagesPerSheet(PositionOf(m, 1));
  // The flag is set wrong by hand, so that only the update can put it right.
  m.CollateEnabled = true;
  m.UpdatePrintDialogControls();
  EXPECT_FALSE(m.CollateEnabled);
  // Writing the field directly skips SelectPagesPerSheet, which leaves the work to the update.
  // While the list is dropped down the choice is not final and the box must not change. Once it
  // closes, layout 0 enables the box.
  m.PagesPerSheetSelected = PositionOf(m, 0);
  m.PagesPerSheetDroppedDown = true;
  m.UpdatePrintDialogControls();
  EXPECT_FALSE(m.CollateEnabled);
  m.PagesPerSheetDroppedDown = false;
  m.UpdatePrintDialogControls();
  EXPECT_TRUE(m.CollateEnabled);
}

TEST_F(PrintDialogRules, ChecksAtOk) {
  struct TCase {
    const char* Range;
    const char* Copies;
    TPrintDialogCheck Check;
    const char* Message;
  };
  // The refused copy counts lie just outside the limits, 0 below 1 and 10000 above 9999. Each
  // refused row has a single mistake, so exactly one message is expected.
  const TCase cases[] = {
      {"1-3", "2", TPrintDialogCheck::Accepted, nullptr},
      {"3-1", "2", TPrintDialogCheck::InvalidRange, kPageRangeInvalid},
      {"1", "0", TPrintDialogCheck::InvalidCopies, "The number must be between 1 and 9999."},
      {"1", "10000", TPrintDialogCheck::InvalidCopies, "The number must be between 1 and 9999."},
  };
  for (const TCase& c : cases) {
    messages.Asked.clear();
    TPrintDialogModel m(Setup());
    m.RangeChoice = TPageRangeChoice::Pages;
    m.RangeText = c.Range;
    m.CopiesText = c.Copies;
    TPrintDialogResult result;
    // The checks are empty here. That is enough because two-sided printing is off and no printer
    // set-up is needed.
    EXPECT_EQ(m.Confirm({}, result), c.Check) << c.Range << " " << c.Copies;
    if (c.Message) {
      ASSERT_EQ(messages.Asked.size(), 1u);
      EXPECT_EQ(messages.Asked[0].Text, c.Message);
    } else {
      EXPECT_TRUE(messages.Asked.empty());
    }
  }
}

// Booklets force two-sided printing, and layout 2 forces collation. OK therefore writes both into
// the options and returns the earlier values, both false, for restoring later.
TEST_F(PrintDialogRules, OkStoresTheChoices) {
  TPrintDialogModel m(Setup());
  m.RangeChoice = TPageRangeChoice::Pages;
  m.RangeText = "5,1";
  m.RangeKind = kRangeOddPages;
  m.Reverse = true;
  m.SelectPagesPerSheet(PositionOf(m, 2));
  m.ClickBooklets(true);
  m.BookletSizeEntry = 1;
  m.CopiesText = "3";
  m.PaperEntry = 4;
  TTwoSidedPrinterList list("office||103");
  TPrintDialogModel::TChecks checks;
  // Stands in for the printer set-up. The stored digits "103" become the settings 1, 0 and 3: the
  // first is seen below as the duplex byte 1 and the last as tray 3.
  checks.EnsureTwoSided = [&](TTwoSidedSettings& s) {
    s = list.Find("office");
    return true;
  };
  checks.PrinterList = &list;
  TPrintDialogResult result;
  ASSERT_EQ(m.Confirm(checks, result), TPrintDialogCheck::Accepted);
  // The typed pages count from 1 and the pairs from 0, so "5,1" gives {4, 4} and {0, 0}. The typed
  // order is kept. The odd-pages choice is passed on separately and removes nothing here.
  EXPECT_EQ(result.Pairs, (TPagePairs{{4, 4}, {0, 0}}));
  EXPECT_EQ(result.RangeKind, kRangeOddPages);
  EXPECT_TRUE(result.Reverse);
  EXPECT_TRUE(result.Booklets);
  EXPECT_EQ(result.Copies, 3);
  EXPECT_EQ(result.Tray, 3);
  EXPECT_EQ(result.TwoSidedToRestore, std::optional<bool>(false));
  EXPECT_EQ(result.CollateToRestore, std::optional<bool>(false));
  EXPECT_TRUE(Options().Print.TwoSided);
  EXPECT_TRUE(Options().Print.Collate);
  EXPECT_EQ(Options().Print.BookletSize, 8);
  EXPECT_EQ(Options().Print.PrnDuplexInfoEx, "office||103");
  EXPECT_EQ(PrintRun().DuplexByte, 1);
  EXPECT_EQ(PrintRun().PagesPerSheetIndex, 2);
  EXPECT_EQ(PrintRun().PaperSizeIndex, 4);
}

// One model is confirmed three times, so a refusal must leave it fit for another try.
// CheckPaperSize returning true means that the dialog stays open.
TEST_F(PrintDialogRules, TwoSidedSetUpAndPaperSizeKeepTheDialogOpen) {
  TPrintDialogModel m(Setup());
  m.ClickTwoSided(true);
  TPrintDialogModel::TChecks checks;
  checks.EnsureTwoSided = [](TTwoSidedSettings&) { return false; };
  TPrintDialogResult result;
  EXPECT_EQ(m.Confirm(checks, result), TPrintDialogCheck::TwoSidedRefused);
  checks.EnsureTwoSided = [](TTwoSidedSettings&) { return true; };
  checks.CheckPaperSize = [] { return true; };
  EXPECT_EQ(m.Confirm(checks, result), TPrintDialogCheck::PaperSizeRefused);
  m.PaperEntry = 1;  // a paper is named: no question
  EXPECT_EQ(m.Confirm(checks, result), TPrintDialogCheck::Accepted);
}

// The first and last calls ask nothing: one is not two-sided, the other finds the stored answer.
// The two between them each show a message and run the wizard, which makes two of each. The
// cancelled one stores nothing, hence the second question.
TEST_F(PrintDialogRules, UnconfiguredPrinterIsAskedOnce) {
  TTwoSidedPrinterList list("lab||001");
  int32_t wizards = 0;
  auto cancel = [&](TTwoSidedSettings&) {
    ++wizards;
    return false;
  };
  auto answer = [&](TTwoSidedSettings& s) {
    ++wizards;
    s = {1, 1, 0};
    return true;
  };
  TTwoSidedSettings out;
  EXPECT_TRUE(EnsureTwoSidedSettings(list, "office", false, cancel, out));  // not two-sided
  EXPECT_FALSE(EnsureTwoSidedSettings(list, "office", true, cancel, out));
  ASSERT_EQ(messages.Asked.size(), 1u);
  EXPECT_NE(messages.Asked[0].Text.find("defined for \"office\" yet."), std::string::npos);
  EXPECT_TRUE(EnsureTwoSidedSettings(list, "office", true, answer, out));
  EXPECT_EQ(out, (TTwoSidedSettings{1, 1, 0}));
  // The new printer goes in front of the known one, and its settings {1, 1, 0} are written as
  // "110".
  EXPECT_EQ(list.Stored(), "office||110||lab||001");
  EXPECT_TRUE(EnsureTwoSidedSettings(list, "office", true, answer, out));
  EXPECT_EQ(wizards, 2);
  EXPECT_EQ(messages.Asked.size(), 2u);
}

TEST_F(PrintDialogRules, PaperSizeQuestion) {
  EXPECT_FALSE(CheckTwoSidedPaperSize(test::kA4Width, test::kA4Height));
  EXPECT_TRUE(messages.Asked.empty());
  messages.Answer = mrNo;
  // True means going back to the dialog, so No gives true and Ignore gives false. An A4 page
  // passes without a question.
  EXPECT_TRUE(CheckTwoSidedPaperSize(10000, 10000));
  ASSERT_EQ(messages.Asked.size(), 1u);
  EXPECT_EQ(messages.Asked[0].OptionalIndex, 8);
  messages.Answer = mrIgnore;
  EXPECT_FALSE(CheckTwoSidedPaperSize(10000, 10000));
}

}  // namespace
}  // namespace qv
