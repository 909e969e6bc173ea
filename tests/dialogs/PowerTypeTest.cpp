// The word-completion pop-up: its size and place (scroll bar, two fifths of the screen, above
// the line near the bottom, lined up with the typed prefix and kept still while typing on),
// the reversed order with the best candidate selected, the key-chosen candidate kept, the
// focus left where it was, and the host's list calls shared with the clip-name pop-up.
#include "dialogs/PowerType.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "foundation/EventSounds.h"
#include "framework/MessageDialog.h"
#include "platform/window/WindowMetrics.h"
#include "proofing/SpellcheckManager.h"

namespace qv::test {
namespace {

TPowerTypeMetrics Screen() {
  TPowerTypeMetrics m;
  m.ItemHeight = 16;
  m.WidestText = 60;
  m.ScrollBarWidth = 17;
  m.ScreenWidth = 1024;
  m.ScreenHeight = 768;
  m.WorkArea = TRect{0, 0, 1024, 740};
  m.Caret = TPoint{300, 100};
  m.LineHeight = 18;
  m.PrefixWidth = 30;
  return m;
}

TEST(PowerTypePlace, SizesFollowTheCountAndTheScreen) {
  struct TCase {
    int32_t Count;
    bool ScrollBar;
    int32_t Rows;
  } cases[] = {
      {3, false, 3},     // all shown, no scroll bar
      {12, false, 12},   // a quarter of 768 holds 12 rows of 16: no room made yet
      {13, true, 13},    // more than a quarter: room for the bar
      {100, true, 19},   // two fifths of 768 is 307 pixels: 19 rows
  };
  for (const TCase& c : cases) {
    TPowerTypeMetrics m = Screen();
    m.Count = c.Count;
    const TPowerTypePlace p = PlacePowerTypeForm(m);
    EXPECT_EQ(p.ScrollBar, c.ScrollBar) << c.Count;
    EXPECT_EQ(p.Rows, c.Rows) << c.Count;
    EXPECT_EQ(p.ListWidth, 60 + 8 + (c.ScrollBar ? 17 : 0)) << c.Count;
    EXPECT_EQ(p.ListHeight, c.Rows * 16 + 4) << c.Count;
    EXPECT_EQ(p.Bounds.Width(), p.ListWidth + 4) << c.Count;
    EXPECT_EQ(p.Bounds.Height(), p.ListHeight + 4) << c.Count;
  }
}

TEST(PowerTypePlace, BelowTheLineOrAboveItNearTheBottomLinedUpWithThePrefix) {
  TPowerTypeMetrics m = Screen();
  m.Count = 3;  // 3 * 16 + 8 = 56 high, 60 + 8 + 4 = 72 wide
  TPowerTypePlace p = PlacePowerTypeForm(m);
  EXPECT_FALSE(p.Above);
  EXPECT_EQ(p.Bounds, (TRect{265, 118, 337, 174}));  // 300 - 30 - 5; below 100 + 18

  m.Caret = TPoint{300, 680};  // 698 + 56 passes the work area's bottom (740)
  p = PlacePowerTypeForm(m);
  EXPECT_TRUE(p.Above);
  EXPECT_EQ(p.Bounds, (TRect{265, 624, 337, 680}));

  m.Caret = TPoint{1020, 100};  // not past the screen's right edge
  p = PlacePowerTypeForm(m);
  EXPECT_EQ(p.Bounds.Right, 1024);

  m.Count = 0;  // bad input: still one row, no division by a zero item height
  m.ItemHeight = 0;
  p = PlacePowerTypeForm(m);
  EXPECT_EQ(p.Rows, 1);
}

TEST(PowerTypePlace, TheLeftEdgeStaysWhileTypingOnTheSameLine) {
  TPowerTypeMetrics m = Screen();
  m.Count = 3;
  m.Shown = true;
  m.Current = TRect{250, 118, 322, 174};
  struct TCase {
    TPoint Caret;
    int32_t PrefixWidth;
    int32_t Left;
  } cases[] = {
      {{300, 100}, 30, 250},  // the new place (265) lies right of it: stays
      {{280, 100}, 30, 245},  // the pop-up would begin right of the new place: moves
      {{300, 130}, 30, 265},  // moved vertically: the new place
  };
  for (const TCase& c : cases) {
    m.Caret = c.Caret;
    m.PrefixWidth = c.PrefixWidth;
    EXPECT_EQ(PlacePowerTypeForm(m).Bounds.Left, c.Left) << c.Caret.X << "," << c.Caret.Y;
  }
  m.Shown = false;  // hidden before: the new place
  m.Caret = TPoint{300, 100};
  EXPECT_EQ(PlacePowerTypeForm(m).Bounds.Left, 265);
}

class TRecordedSounds : public IEventSounds {
 public:
  void Play(int32_t event) override { Events.push_back(event); }
  std::vector<int32_t> Events;
};

class PowerTypePopup : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    SetSpellcheckManager(std::make_unique<TSpellcheckManager>());
    previousSounds_ = SetEventSounds(&sounds_);
    main_ = Application()->MainForm();
    main_->SetActiveControl(nullptr);
    Drain();
  }
  void TearDown() override {
    FreePowerTypeForm();
    SetEventSounds(previousSounds_);
    SetSpellcheckManager(nullptr);
    DialogFixture::TearDown();
  }
  void Candidates(const std::vector<std::string>& words) {
    TStringList& list = SpellcheckManager().CompletionCandidates;
    list.Clear();
    for (const std::string& w : words) list.Add(w);
  }
  // Shows the pop-up as the document window does after a typed character.
  TPowerTypeForm& Show(TPoint caret) {
    TPowerTypeForm& form = EnsurePowerTypeForm();
    form.ShowCandidates(SpellcheckManager(), PowerTypeRememberedText(), caret, 16, 12);
    Drain();
    return form;
  }
  std::vector<std::string> Items() { return host_.PopupItems(); }

  TRecordedSounds sounds_;
  IEventSounds* previousSounds_ = nullptr;
  TForm* main_ = nullptr;
  TPowerTypeDocFormHost host_;
};

TEST_F(PowerTypePopup, ALongListShowsAScrollBarInAWindowWideEnough) {
  std::vector<std::string> words;
  for (int32_t i = 0; i < 100; ++i) words.push_back("candidate" + std::to_string(i));
  words[57] = "the longest candidate of them all";
  Candidates(words);
  const win::HWND focus = win::GetFocus();
  TPowerTypeForm& form = Show({100, 100});
  EXPECT_TRUE(PowerTypeFormShown());
  EXPECT_TRUE(form.Visible());
  const TPowerTypePlace& p = form.Place();
  EXPECT_TRUE(p.ScrollBar);
  EXPECT_LT(p.Rows, 100);
  // The list's window shows its scroll bar and still has the longest text's room beside it.
  EXPECT_TRUE(win::GetWindowLongW(form.LstBx->Handle(), win::GWL_STYLE) & win::WS_VSCROLL);
  TRect client;
  win::GetClientRect(form.LstBx->Handle(), client);
  form.LstBx->Canvas().Font().Assign(&form.LstBx->Font());
  EXPECT_GE(client.Width(), form.LstBx->Canvas().MeasureTextWidth(words[57]) + 2);
  EXPECT_LE(form.Height(), win::GetSystemMetrics(win::SM_CYSCREEN) * 2 / 5 + 8);
  // Shown without taking the focus; the sound once, when it appeared.
  EXPECT_EQ(win::GetFocus(), focus);
  EXPECT_NE(win::GetActiveWindow(), form.Handle());
  EXPECT_EQ(sounds_.Events, (std::vector<int32_t>{kSoundCompletionSuggestion}));
  Show({100, 100});
  EXPECT_EQ(sounds_.Events.size(), 1u);
  EXPECT_TRUE(host_.IsPopupWindow(form.Handle()));
  EXPECT_EQ(host_.PopupRows(), p.Rows);
}

TEST_F(PowerTypePopup, NearTheBottomItOpensAboveWithTheBestCandidateLastAndSelected) {
  Candidates({"best", "good", "fair"});
  const TRect work = GetMainMonitorWorkArea();
  TPowerTypeForm& form = Show({100, work.Bottom - 20});
  EXPECT_TRUE(form.Place().Above);
  EXPECT_EQ(form.Top() + form.Height(), work.Bottom - 20);
  EXPECT_EQ(Items(), (std::vector<std::string>{"fair", "good", "best"}));
  EXPECT_EQ(SpellcheckManager().CompletionCandidates.Strings(2), "best");  // the manager's too
  EXPECT_EQ(host_.PopupIndex(), 2);
  EXPECT_EQ(host_.CompletionText(), "best");  // what Enter accepts
  // Below the line the order stays and the first is selected.
  Candidates({"best", "good", "fair"});
  Show({100, 100});
  EXPECT_FALSE(form.Place().Above);
  EXPECT_EQ(Items(), (std::vector<std::string>{"best", "good", "fair"}));
  EXPECT_EQ(host_.PopupIndex(), 0);
}

TEST_F(PowerTypePopup, AKeyChosenCandidateStaysSelectedAfterAnotherLetter) {
  Candidates({"alpha", "alphabet", "alpine", "alps"});
  Show({100, 100});
  // The document window's Down key: the next item, its text remembered.
  host_.SetPopupIndex(2);
  host_.SetCompletionText(host_.PopupItems()[2]);
  // "l" typed: fewer candidates, the chosen one still among them at another place.
  Candidates({"alpine", "alps", "alpha"});
  Show({106, 100});
  EXPECT_EQ(host_.PopupIndex(), 0);
  EXPECT_EQ(host_.CompletionText(), "alpine");
  // Near the bottom the remembered choice keeps the order and its selection.
  Candidates({"alps", "alpine"});
  const TRect work = GetMainMonitorWorkArea();
  Show({100, work.Bottom - 20});
  EXPECT_EQ(Items(), (std::vector<std::string>{"alps", "alpine"}));
  EXPECT_EQ(host_.PopupIndex(), 1);
  // Hiding forgets it.
  HidePowerTypeForm();
  EXPECT_FALSE(PowerTypeFormShown());
  EXPECT_FALSE(PowerTypeForm()->Visible());
  EXPECT_EQ(PowerTypeRememberedText(), "");
}

// Hidden, the shared list calls reach the host below (the clip-name pop-up's).
TEST_F(PowerTypePopup, HiddenTheListCallsPassToTheHostBelow) {
  struct TBelow : TChainedDocFormHost {
    std::vector<std::string> PopupItems() override { return {"clip"}; }
    int32_t PopupIndex() override { return 7; }
    int32_t PopupRows() override { return 5; }
    void SetPopupIndex(int32_t index) override { Set = index; }
    int32_t Set = -1;
  } below;
  host_.Previous = &below;
  EXPECT_EQ(host_.PopupItems(), (std::vector<std::string>{"clip"}));
  EXPECT_EQ(host_.PopupIndex(), 7);
  EXPECT_EQ(host_.PopupRows(), 5);
  host_.SetPopupIndex(3);
  EXPECT_EQ(below.Set, 3);
  EXPECT_FALSE(host_.CompletionPopupShown());
  Candidates({"one", "two"});
  Show({100, 100});
  EXPECT_EQ(host_.PopupItems(), (std::vector<std::string>{"one", "two"}));
  host_.SetPopupIndex(1);
  EXPECT_EQ(below.Set, 3);
  EXPECT_EQ(host_.PopupIndex(), 1);
  host_.Previous = nullptr;
}

}  // namespace
}  // namespace qv::test
