// The Columns dialog on the headless window system: mixed counts, the three rows and the
// scroll bar, count changes, width and spacing edits, the patterns and the run's OK.
#include "printing/ColumnsDialog.h"

#include <gtest/gtest.h>

#include "SectionDialogsSupport.h"
#include "foundation/Units.h"
#include "framework/ComboBoxes.h"
#include "framework/ListBoxes.h"

namespace qv::test {
namespace {

class ColumnsDialogTest : public SectionDialogFixture {
 protected:
  void SetUp() override {
    SectionDialogFixture::SetUp();
    // The scope of the last OK is kept outside the form and would carry over from test to test, so
    // each one starts from atPreferFirst.
    SetColumnsLastScope(atPreferFirst);
  }
  TColumnEditForm* Make() {
    auto* form = new TColumnEditForm(nullptr, *doc_);
    controls_.push_back(form);
    return form;
  }
  // Visible rows as "label width spacing" (spacing "-" when hidden, "x" marks disabled).
  static std::vector<std::string> Rows(TColumnEditForm& f) {
    std::vector<std::string> rows;
    // r counts rows on the screen, not columns; the label carries the column number, so after
    // scrolling row 0 can read "4:".
    for (int32_t r = 0; r < kColumnRows; ++r) {
      if (!f.ColWidthEdits[r]->Visible()) continue;
      std::string row = f.ColLbls[r]->GetCaption();
      row += f.ColWidthEdits[r]->Enabled() ? " w" : " x";
      row += !f.ColSpacingEdits[r]->Visible() ? "-" : f.ColSpacingEdits[r]->Enabled() ? " s" : " x";
      rows.push_back(row);
    }
    return rows;
  }
  void SetTextWidth15cm() {
    for (int32_t i = 0; i < doc_->SectionCount(); ++i) {
      TPageSetup& s = S(i).PageSetup;
      s.MarginLeft = s.MarginRight = 1800;
      // Adding 3600 pays for the two margins of 1800 twips, which leaves a text width of 15 cm
      // (1500 hundredths).
      s.PageWidth = Unit100ToTwips(1500, muCentimetres) + 3600;
    }
  }
};

TEST_F(ColumnsDialogTest, SectionsWithDifferentCountsOpenEmptyAndATypedCountShowsItsRows) {
  S(0).Format.ColumnCount = 2;
  S(1).Format.ColumnCount = 3;
  doc_->Selection->SetSingle(0, 0, 2, 1);
  MakeDocPos(2, 1, doc_->Caret);
  TColumnEditForm& f = *Make();
  EXPECT_EQ(f.Settings.ColumnCount, kMixed);
  EXPECT_EQ(f.ColCountUpDnEdt->GetCaption(), "");
  EXPECT_TRUE(Rows(f).empty());
  EXPECT_FALSE(f.ColNoLbl->Visible());
  EXPECT_FALSE(f.ScrlBar->Visible());
  f.ColCountUpDnEdt->SetCaption("2");
  EXPECT_EQ(f.Settings.ColumnCount, 2);
  // Column 2 is disabled because it takes its width from column 1, and as the last one it has no
  // spacing to show.
  EXPECT_EQ(Rows(f), (std::vector<std::string>{"1: w s", "2: x-"}));
}

TEST_F(ColumnsDialogTest, SixIndividualColumnsScrollAndEqualWidthsLockAllButTheFirst) {
  S(0).Format.ColumnCount = 6;
  S(0).Format.EqualWidths = 0;
  for (int32_t i = 0; i < 6; ++i) S(0).Format.Columns[i] = {0, 1000 + i, 200, 0, 0};
  TColumnEditForm& f = *Make();
  EXPECT_TRUE(f.ScrlBar->Visible());
  EXPECT_TRUE(f.ScrlBar->Enabled());
  // Three rows show six columns, so the top column runs from 0 to 6 - 3 = 3; at 3 the rows show
  // columns 4 to 6.
  EXPECT_EQ(f.ScrlBar->Max(), 3);
  EXPECT_EQ(Rows(f), (std::vector<std::string>{"1: w s", "2: w s", "3: w s"}));
  f.ScrlBar->SetPosition(3);
  EXPECT_EQ(f.FirstShownColumn, 3);
  EXPECT_EQ(Rows(f), (std::vector<std::string>{"4: w s", "5: w s", "6: w-"}));

  f.EqualWidthChkBx->SetChecked(true);
  EXPECT_EQ(f.Settings.EqualWidths, 1);
  EXPECT_FALSE(f.ScrlBar->Enabled());
  EXPECT_EQ(Rows(f), (std::vector<std::string>{"1: w s", "2: x x", "3: x x"}));
}

TEST_F(ColumnsDialogTest, RaisingTheCountEqualisesTheWidthsAndLoweringKeepsThem) {
  SetTextWidth15cm();
  S(0).Format.ColumnCount = 2;
  S(0).Format.EqualWidths = 0;
  S(0).Format.Columns[0] = {0, 1000, 300, 0, 0};
  S(0).Format.Columns[1] = {0, 5000, 0, 0, 0};
  TColumnEditForm& f = *Make();
  f.ColCountUpDnEdt->SetCaption("3");
  const int32_t w0 = f.Settings.Columns[0].Width;
  EXPECT_EQ(f.Settings.Columns[1].Width, w0);
  EXPECT_EQ(f.Settings.Columns[2].Width, w0);
  EXPECT_NE(w0, 1000);
  // A marker written past the controls: if lowering the count computed the widths again, 1234
  // would be lost.
  f.Settings.Columns[0].Width = 1234;
  f.ColCountUpDnEdt->SetCaption("2");
  EXPECT_EQ(f.Settings.ColumnCount, 2);
  EXPECT_EQ(f.Settings.Columns[0].Width, 1234);
  EXPECT_EQ(f.Settings.Columns[1].Width, w0);
}

TEST_F(ColumnsDialogTest, AWidthWithEqualColumnsSetsTheSpacing) {
  SetTextWidth15cm();
  S(0).Format.ColumnCount = 3;
  S(0).Format.EqualWidths = 1;
  TColumnEditForm& f = *Make();
  // Three columns of 3 cm take 9 of the 15 cm; the remaining 6 cm are shared by two gaps, which
  // makes each 3 cm, or 300 hundredths.
  f.ColWidthEdits[0]->SetCaption("3");
  EXPECT_NEAR(f.Settings.ColumnSpacing, Unit100ToTwips(300, muCentimetres), 1);  // twips rounding
  EXPECT_EQ(f.ColSpacingEdits[0]->Value(), 300);
}

TEST_F(ColumnsDialogTest, PatternsKeepTheLineBetweenAndMarkTheMatchingOne) {
  S(0).Format.LineBetween = 1;
  TColumnEditForm& f = *Make();
  // The line between is on and pattern 0 still matches, so the comparison leaves that field out.
  EXPECT_TRUE(f.PatternMatches(0));
  f.PatternChosen(1);
  EXPECT_EQ(f.Settings.ColumnCount, 2);
  EXPECT_EQ(f.Settings.EqualWidths, 1);
  EXPECT_EQ(f.Settings.LineBetween, 1);
  EXPECT_TRUE(f.LineBetweenChkBx->Checked());
  EXPECT_TRUE(f.PatternMatches(1));
  EXPECT_FALSE(f.PatternMatches(0));
  const int32_t text = 12240 - 3600;
  const auto patterns = ColumnPatterns(text);
  // The text width is 12240 - 3600 = 8640 twips; less a gap of 720 it leaves 7920, split into 2640
  // and 5280. Pattern 4 puts the wide column first.
  EXPECT_EQ(patterns[3].Columns[0].Width, (text - 720) / 3);
  EXPECT_EQ(patterns[3].Columns[1].Width, (text - 720) * 2 / 3);
  EXPECT_EQ(patterns[4].Columns[0].Width, (text - 720) * 2 / 3);
}

TEST_F(ColumnsDialogTest, OkSwitchesToPrintLayoutAndAppliesTheColumns) {
  doc_->SetViewMode(1);
  // The script is queued before the modal call and runs while ShowColumnsDialog waits; waking the
  // loop at its end lets the call see the result of the click and return.
  backend_->Script([this] {
    TColumnEditForm* f = OpenForm<TColumnEditForm>();
    ASSERT_NE(f, nullptr);
    f->PatternChosen(2);
    // The item is found by the scope stored with it, so the test does not depend on the order of
    // the list.
    f->ApplyToCmbBx->SetItemIndex(f->ApplyToCmbBx->Items()->IndexOfObject(TList::FromInt(atWholeDocument)));
    f->OKBtn->Click();
    WakeModalLoop(f);
  });
  ASSERT_TRUE(ShowColumnsDialog(*doc_));
  EXPECT_EQ(doc_->ViewMode, 0);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(S(i).Format.ColumnCount, 3);
  EXPECT_EQ(S(0).Format.BreakKind, sbNewPage);  // the breaks stay as they were
  EXPECT_EQ(S(1).Format.BreakKind, sbNewPage);
  EXPECT_EQ(ColumnsLastScope(), atWholeDocument);
}

}  // namespace
}  // namespace qv::test
