// TAdvComboBox and TComboBoxHint on the headless backend with the fake font (characters 6
// pixels wide, items 12 high): a cancelled list keeps the text and fires nothing, the arrows
// open the list, the drop-down sound, the close-up event, and the hint's placement and its
// hold on the idle handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/EventSounds.h"
#include "framework/AdvComboBoxes.h"
#include "framework/AppTestSupport.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/ComboBoxClass.h"

namespace qv::test {
namespace {

class TAdvSoundRecorder : public IEventSounds {
 public:
  TAdvSoundRecorder() : previous_(SetEventSounds(this)) {}
  ~TAdvSoundRecorder() override { SetEventSounds(previous_); }
  void Play(int32_t event) override { Played.push_back(event); }
  std::vector<int32_t> Played;

 private:
  IEventSounds* previous_;
};

class AdvComboBoxTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    oldRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    fonts::TFakeFontSpec face;
    face.Advance = 6;
    face.Ascent = 9;
    face.Descent = 3;
    fonts_.System().DefaultSpec = face;
    form_ = Form({0, 0, 1920, 600});
    Drain();
  }
  void TearDown() override {
    AppFixture::TearDown();
    gdi::SetTextRenderer(oldRenderer_);
  }

  TAdvComboBox* Combo(TComboBoxStyle style, int32_t left = 10) {
    auto* combo = new TAdvComboBox(form_);
    combo->SetParent(form_);
    combo->SetBounds(left, 10, 120, 25);
    combo->SetStyle(style);
    for (const char* s : {"alpha", "beta", "gamma"}) combo->Items()->Add(s);
    combo->OnClick = [this](TControl*) { events_.push_back("click"); };
    combo->OnChange = [this](TControl*) { events_.push_back("change"); };
    Drain();
    return combo;
  }
  void Key(uint8_t vk) {
    backend_->PressKey(vk);
    Drain();
  }

  fonts::TFakeFontScope fonts_;
  gdi::IGdiTextRenderer* oldRenderer_ = nullptr;
  TTestForm* form_ = nullptr;
  std::vector<std::string> events_;
};

TEST_F(AdvComboBoxTest, ACancelledListKeepsTheTextAndFiresNothing) {
  for (TComboBoxStyle style : {csDropDown, csDropDownList}) {
    SCOPED_TRACE(style);
    TAdvComboBox* combo = Combo(style);
    combo->SetItemIndex(0);
    combo->SetFocus();
    Drain();
    Key(VK_F4);
    ASSERT_TRUE(combo->GetDroppedDown());
    Key(VK_DOWN);
    Key(VK_DOWN);
    // A click outside the list cancels it.
    backend_->Advance(1000);
    backend_->Click(form_->ClientToScreen({600, 400}));
    Drain();
    EXPECT_FALSE(combo->GetDroppedDown());
    EXPECT_EQ(combo->GetCaption(), "alpha");
    EXPECT_TRUE(events_.empty());
    events_.clear();
    delete combo;
  }
}

TEST_F(AdvComboBoxTest, AChoiceInTheOpenListTakesEffectWhenTheListClosesWithIt) {
  TAdvComboBox* combo = Combo(csDropDown);
  int closeUps = 0;
  combo->OnCloseUp = [&](TControl*) { ++closeUps; };
  combo->SetFocus();
  Drain();
  Key(VK_F4);
  Key(VK_DOWN);
  EXPECT_TRUE(events_.empty());  // moving through the open list fires nothing
  Key(VK_RETURN);
  EXPECT_EQ(combo->GetCaption(), "alpha");
  EXPECT_EQ(events_, (std::vector<std::string>{"click", "change"}));
  EXPECT_EQ(closeUps, 1);
}

TEST_F(AdvComboBoxTest, UpOrDownOnAClosedBoxOpensItsListWithTheSound) {
  TAdvSoundRecorder sounds;
  for (uint8_t key : {VK_DOWN, VK_UP}) {
    TAdvComboBox* combo = Combo(csDropDown);
    combo->SetItemIndex(1);
    combo->SetFocus();
    Drain();
    Key(key);
    EXPECT_TRUE(combo->GetDroppedDown());
    EXPECT_EQ(combo->GetItemIndex(), 1);  // no item was stepped to
    EXPECT_EQ(combo->GetCaption(), "beta");
    combo->SetDroppedDown(false);
    Drain();
    delete combo;
  }
  EXPECT_EQ(sounds.Played, (std::vector<int32_t>{kDropDownSoundEvent, kDropDownSoundEvent}));
}

TEST_F(AdvComboBoxTest, TheHintGoesRightOfTheListOrLeftOfABoxInTheRightHalf) {
  // The screen is 1920 wide; the hint 230 wide; the list as wide as the box (120).
  struct Case {
    int32_t Left;
    int32_t HintLeft;  // relative to the box's left
  } cases[] = {
      {10, 120},     // room on the right
      {1500, 120},   // right half, but the hint fits
      {1700, -230},  // right half and past the edge: left of the box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Left);
    TAdvComboBox* combo = Combo(csDropDownList, c.Left);
    auto* hint = new TComboBoxHint(combo, nullptr, 230, 50);
    combo->SetDroppedDown(true);
    Drain();
    ASSERT_TRUE(hint->HandleAllocated());
    TRect r;
    win::GetWindowRect(hint->Handle(), r);
    const TPoint origin = combo->GetClientOrigin();
    EXPECT_EQ(r.Left - origin.X, c.HintLeft);
    EXPECT_EQ(r.Top, origin.Y + combo->Height());
    EXPECT_EQ(r.Width(), 230);
    EXPECT_TRUE(win::IsWindowVisible(hint->Handle()));
    combo->SetDroppedDown(false);
    Drain();
    EXPECT_FALSE(win::IsWindowVisible(hint->Handle()));
    delete combo;
  }
}

TEST_F(AdvComboBoxTest, TheShownHintHoldsTheIdleHandlerChainedAndGivesItBack) {
  TAdvComboBox* combo = Combo(csDropDownList);
  int paints = 0, idles = 0;
  auto* hint = new TComboBoxHint(combo, [&](TControl*) { ++paints; }, 100, 30);
  app_->OnIdle = [&] { ++idles; };
  combo->SetDroppedDown(true);
  Drain();
  EXPECT_TRUE(hint->HoldsIdle());
  hint->IdleCheck();
  const int firstPaints = paints;
  EXPECT_GE(firstPaints, 1);
  EXPECT_GE(idles, 1);  // the saved handler still runs
  hint->IdleCheck();
  EXPECT_EQ(paints, firstPaints);  // the same item: no repaint
  win::SendMessageA(combo->Handle(), win::CB_SETCURSEL, 2, 0);
  hint->IdleCheck();
  EXPECT_EQ(paints, firstPaints + 1);
  EXPECT_EQ(hint->LastIndex(), 2);
  combo->SetDroppedDown(false);
  Drain();
  EXPECT_FALSE(hint->HoldsIdle());
  const int before = idles;
  app_->OnIdle();
  EXPECT_EQ(idles, before + 1);  // the application's own handler is back
}

}  // namespace
}  // namespace qv::test
