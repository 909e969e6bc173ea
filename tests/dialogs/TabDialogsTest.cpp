// "Tabs" and "Tab position": adding, modifying, deleting and switching stops on the private
// table, the default interval and the interned result.
#include "dialogs/TabDialogs.h"

#include <gtest/gtest.h>

#include <deque>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "foundation/Units.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// Positions are in twips, 20 to a point, so 720 reads as 36 pt. Prompts for a position are
// answered from positions_, front first, and asked_ records the value each prompt was handed,
// which lets a test prove that no prompt appeared.
class TabDialogs : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // Expected texts such as "36 pt" and typed values such as "18" only hold with points as the
    // unit.
    Options().General.Measurements = muPoints;
  }
  // A form over a table of (position, kind, leader) stops, its position answers scripted.
  TEditTabsForm* Open(std::initializer_list<TTabStop> stops, bool hide = false) {
    TTabTable table;
    for (const TTabStop& s : stops) table.Add(PackTabStop(s.Position, s.Kind, s.Leader));
    // Sorting before interning makes equal sets of stops equal tables, whatever order the test
    // lists them in.
    table.Sort();
    // 77 is a marker in the Extra field; OK has to hand it back unchanged.
    TTabSettings settings{720, manager_.Intern(table), 77};
    auto* form = Keep(new TEditTabsForm(nullptr, settings, hide, manager_));
    // Stands in for the position dialog. An empty queue returns false, as a cancelled prompt
    // would. An answer carries kind 0 and leader 0, so a kind or leader that survives an edit must
    // have been kept by the form.
    form->AskPosition = [this](int32_t& stop) {
      asked_.push_back(stop);
      if (positions_.empty()) return false;
      stop = static_cast<int32_t>(PackTabStop(positions_.front(), 0, 0));
      positions_.pop_front();
      return true;
    };
    return form;
  }
  // Uses the same packing as the table, so expected stops compare directly with Stops().
  static std::vector<uint32_t> Packed(std::initializer_list<TTabStop> stops) {
    std::vector<uint32_t> out;
    for (const TTabStop& s : stops) out.push_back(PackTabStop(s.Position, s.Kind, s.Leader));
    return out;
  }
  // Returns -1 when no button is checked. The result can be compared with a kind because the
  // alignment buttons are indexed by kind.
  static int32_t CheckedIndex(TRadioButton* const* buttons, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
      if (buttons[i]->Checked()) return i;
    return -1;
  }
  TTabManager manager_;
  std::deque<int32_t> positions_;
  std::vector<int32_t> asked_;
};

TEST_F(TabDialogs, AddingSelectsAnExistingStopOrAddsALeftStopInOrder) {
  auto* form = Open({{720, tkRight, 1}, {2880, tkCenter, 0}});
  EXPECT_EQ(form->TabStopLstBx->Items()->Get(0), "36 pt");
  positions_ = {2880, 1440};
  form->AddTabStopBtnClick(nullptr);  // an existing position: only selected
  // Adding starts the prompt with kNoTabStop, not with the selected stop's position.
  EXPECT_EQ(asked_, std::vector<int32_t>{kNoTabStop});
  EXPECT_EQ(form->Table.Stops(), Packed({{720, tkRight, 1}, {2880, tkCenter, 0}}));
  EXPECT_EQ(form->TabStopLstBx->GetItemIndex(), 1);
  EXPECT_EQ(CheckedIndex(form->AlignBtns, 5), tkCenter);
  // The centre stop is selected at this point, yet the new stop at 1440 starts as left with leader
  // 0. It is sorted in between the other two, so its index is 1.
  form->AddTabStopBtnClick(nullptr);
  EXPECT_EQ(form->Table.Stops(), Packed({{720, tkRight, 1}, {1440, tkLeft, 0}, {2880, tkCenter, 0}}));
  EXPECT_EQ(form->TabStopLstBx->Items()->GetCount(), 3);
  EXPECT_EQ(form->TabStopLstBx->GetItemIndex(), 1);
  EXPECT_EQ(CheckedIndex(form->LeaderBtns, 4), 0);
}

TEST_F(TabDialogs, FiftyStopsRefuseAnotherWithoutAsking) {
  auto* form = Open({});
  // The stops go straight into the form's private table, at 100 to 5000 twips, to reach the limit
  // without fifty prompts.
  for (int32_t i = 1; i <= kMaxTabStops; ++i) form->Table.Add(PackTabStop(i * 100, 0, 0));
  // 99 is not among the existing positions, so it would be a real fifty-first stop. The empty
  // asked_ shows that the limit is tested before the prompt.
  positions_ = {99};
  form->AddTabStopBtnClick(nullptr);
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"The Number of Tab Positions in a Tab Table cannot exceed 50."});
  EXPECT_EQ(form->Table.Count(), kMaxTabStops);
}

TEST_F(TabDialogs, ModifyingMovesAStopOrMergesItIntoTheOneThere) {
  auto* form = Open({{720, tkRight, 1}, {2880, tkCenter, 0}});
  positions_ = {1440, 2880};
  form->SelectStop(0);
  form->EditTabStopBtnClick(nullptr);  // moved: kind and leader kept
  // The prompt receives the whole packed stop, kind and leader included, although only a position
  // comes back.
  EXPECT_EQ(asked_.front(), static_cast<int32_t>(PackTabStop(720, tkRight, 1)));
  EXPECT_EQ(form->Table.Stops(), Packed({{1440, tkRight, 1}, {2880, tkCenter, 0}}));
  EXPECT_EQ(form->TabStopLstBx->GetItemIndex(), 0);
  // The first edit left index 0 selected, so this one moves the right stop from 1440 to 2880. The
  // centre stop already there wins and the moved stop disappears.
  form->EditTabStopBtnClick(nullptr);  // onto another stop: one stop of the other's kind
  EXPECT_EQ(form->Table.Stops(), Packed({{2880, tkCenter, 0}}));
  EXPECT_EQ(form->TabStopLstBx->Items()->GetCount(), 1);
  EXPECT_EQ(CheckedIndex(form->AlignBtns, 5), tkCenter);
}

TEST_F(TabDialogs, DeletingTheLastStopDisablesEveryButtonAndOkGivesNoTable) {
  auto* form = Open({{720, tkDecimal, 2}});
  // No stop is selected by the test: the form opens with the first one selected.
  form->DelTabStopBtnClick(nullptr);
  EXPECT_EQ(form->Table.Count(), 0);
  for (TRadioButton* b : form->AlignBtns) EXPECT_FALSE(b->Enabled() || b->Checked());
  for (TRadioButton* b : form->LeaderBtns) EXPECT_FALSE(b->Enabled() || b->Checked());
  EXPECT_FALSE(form->EditTabStopBtn->Enabled());
  EXPECT_FALSE(form->DelTabStopBtn->Enabled());
  // CanClose does the work of OK: it validates, then writes Settings. An empty table is stored as
  // -1 and is not interned.
  ASSERT_TRUE(form->CanClose());
  EXPECT_EQ(form->Settings.TabTable, -1);
  EXPECT_EQ(form->Settings.Extra, 77);
}

TEST_F(TabDialogs, TheBarKindKeepsItsStoredLeaderAndDisablesTheLeaders) {
  auto* form = Open({{720, tkLeft, 2}});
  // Checking a button changes the selected stop at once. Leader 2 stays in the packed value even
  // though no leader button is checked.
  form->AlignBtns[tkBar]->SetChecked(true);
  EXPECT_EQ(form->Table.Stops(), Packed({{720, tkBar, 2}}));
  for (TRadioButton* b : form->LeaderBtns) EXPECT_FALSE(b->Enabled() || b->Checked());
  form->AlignBtns[tkRight]->SetChecked(true);  // back: the leader is still there
  EXPECT_EQ(form->Table.Stops(), Packed({{720, tkRight, 2}}));
  EXPECT_EQ(CheckedIndex(form->LeaderBtns, 4), 2);
  form->LeaderBtns[3]->SetChecked(true);
  EXPECT_EQ(form->Table.Stops(), Packed({{720, tkRight, 3}}));
}

TEST_F(TabDialogs, PositionsAndIntervalsOutsideTheirRangeAreRefused) {
  // 0.7 pt is 14 twips and is refused; 0.8 pt is 16 twips and passes. Only the two refusals leave
  // a message, and the second names the bound as "0.8 pt".
  auto* position = Keep(new TEditTabStopForm(nullptr, kNoTabStop));
  EXPECT_TRUE(position->TabStopUpDnEdt->Empty());
  EXPECT_FALSE(position->CanClose());  // empty
  position->TabStopUpDnEdt->SetCaption("0.7");  // 14 twips
  EXPECT_FALSE(position->CanClose());
  position->TabStopUpDnEdt->SetCaption("0.8");
  EXPECT_TRUE(position->CanClose());
  ASSERT_EQ(boxes_.Texts.size(), 2u);
  EXPECT_NE(boxes_.Texts[1].find("0.8 pt"), std::string::npos) << boxes_.Texts[1];

  auto* form = Open({});
  form->DefTabStopUpDnEdt->SetCaption("1585");  // 31700 twips
  EXPECT_FALSE(form->CanClose());
  form->DefTabStopUpDnEdt->SetCaption("18");
  ASSERT_TRUE(form->CanClose());
  // 18 pt times 20 gives the 360 twips stored.
  EXPECT_EQ(form->Settings.DefaultInterval, 360);
  // Hidden, the interval is neither checked nor changed.
  auto* hidden = Open({}, true);
  hidden->DefTabStopUpDnEdt->SetCaption("1585");
  EXPECT_FALSE(hidden->DefTabStopUpDnEdt->Visible());
  ASSERT_TRUE(hidden->CanClose());
  EXPECT_EQ(hidden->Settings.DefaultInterval, 720);
}

TEST_F(TabDialogs, OkInternsThePrivateTableOnce) {
  auto* form = Open({{720, tkLeft, 0}});
  // The index is taken before the edit, because OK replaces TabTable with the index of the new
  // table.
  const int32_t stored = form->Settings.TabTable;
  positions_ = {1440};
  form->AddTabStopBtnClick(nullptr);
  EXPECT_EQ(manager_.Table(stored)->Count(), 1);  // the stored table is untouched
  ASSERT_TRUE(form->CanClose());
  EXPECT_EQ(manager_.Table(form->Settings.TabTable)->Stops(), form->Table.Stops());
  // Opening a form on the same two stops interns them again and must get the index OK produced:
  // tables are shared by content.
  auto* again = Open({{720, tkLeft, 0}, {1440, tkLeft, 0}});
  EXPECT_EQ(again->Settings.TabTable, form->Settings.TabTable);
}

TEST_F(TabDialogs, GoldenTabsDialog) {
  auto* form = Open({{720, tkLeft, 0}, {1440, tkDecimal, 1}, {4320, tkBar, 0}});
  // The middle stop, decimal with leader 1, is selected so that the image shows a checked button
  // other than the first in both groups.
  form->SelectStop(1);
  form->Show();
  // Pending window work, painting included, is run before the capture.
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/tabs");
}

}  // namespace
}  // namespace qv::test
