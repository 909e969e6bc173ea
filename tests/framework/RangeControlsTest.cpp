// Track bars, progress bars and up-down controls on a form of the headless window system:
// values kept without a window and sent when it is made, the range rules, the orientation
// swap, and the notifications turned into events.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/AppTestSupport.h"
#include "framework/RangeControls.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/ProgressBarClass.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/TrackBarClass.h"
#include "platform/window/UpDownClass.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowMetrics.h"

namespace qv::test::range_controls_test {

class RangeControls : public AppFixture {
 protected:
  template <class T>
  T* Add(TWinControl* parent, TRect r) {
    auto* control = new T(nullptr);
    control->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    control->SetParent(parent);
    return control;
  }
  static LRESULT Send(TWinControl* control, uint32_t msg, WPARAM w = 0, LPARAM l = 0) {
    return win::SendMessageA(control->Handle(), msg, w, l);
  }
};

TEST_F(RangeControls, TrackBarSendsItsFieldsWhenItsWindowIsMade) {
  TTestForm* form = Form();
  auto* bar = new TTrackBar(nullptr);
  EXPECT_TRUE(bar->TabStop());
  EXPECT_FALSE(bar->ControlStyle() & csDoubleClicks);
  bar->SetBounds(10, 10, 150, 45);
  bar->SetLineSize(3);
  bar->SetPageSize(7);
  bar->SetFrequency(5);
  bar->SetParams(30, -20, 40);
  EXPECT_FALSE(bar->HandleAllocated());
  bar->SetParent(form);
  bar->HandleNeeded();
  EXPECT_EQ(Send(bar, win::TBM_GETLINESIZE), 3);
  EXPECT_EQ(Send(bar, win::TBM_GETPAGESIZE), 7);
  EXPECT_EQ(Send(bar, win::TBM_GETRANGEMIN), -20);
  EXPECT_EQ(Send(bar, win::TBM_GETRANGEMAX), 40);
  EXPECT_EQ(Send(bar, win::TBM_GETPOS), 30);
  const auto style = static_cast<uint32_t>(win::GetWindowLongA(bar->Handle(), win::GWL_STYLE));
  EXPECT_EQ(style & (win::TBS_VERT | win::TBS_AUTOTICKS | win::TBS_ENABLESELRANGE),
            win::TBS_AUTOTICKS | win::TBS_ENABLESELRANGE);
  // Later changes reach the window at once.
  bar->SetPageSize(9);
  bar->SetLineSize(4);
  EXPECT_EQ(Send(bar, win::TBM_GETPAGESIZE), 9);
  EXPECT_EQ(Send(bar, win::TBM_GETLINESIZE), 4);
}

TEST_F(RangeControls, TrackBarKeepsThePositionInTheRangeAndMaxWins) {
  TTestForm* form = Form();
  auto* bar = Add<TTrackBar>(form, {10, 10, 160, 55});
  bar->HandleNeeded();
  struct Case {
    const char* what;
    void (TTrackBar::*set)(int32_t);
    int32_t value;
    int32_t position;
  };
  const Case cases[] = {
      {"inside", &TTrackBar::SetPosition, 7, 7},
      {"above Max", &TTrackBar::SetPosition, 50, 10},
      {"Max pulls it down", &TTrackBar::SetMax, 4, 4},
      {"Min above Max: at Max", &TTrackBar::SetMin, 20, 4},
      {"Max above again", &TTrackBar::SetMax, 30, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (bar->*c.set)(c.value);
    EXPECT_EQ(bar->Position(), c.position);
    EXPECT_EQ(Send(bar, win::TBM_GETPOS), c.position);
    EXPECT_EQ(Send(bar, win::TBM_GETRANGEMIN), bar->Min());
    EXPECT_EQ(Send(bar, win::TBM_GETRANGEMAX), bar->Max());
  }
}

TEST_F(RangeControls, TrackBarOrientationSwapsTheSizeOnlyAfterLoading) {
  TTestForm* form = Form();
  auto* bar = Add<TTrackBar>(form, {10, 10, 160, 55});
  bar->HandleNeeded();
  const win::HWND before = bar->Handle();
  bar->SetOrientation(trVertical);
  EXPECT_EQ(bar->Width(), 45);
  EXPECT_EQ(bar->Height(), 150);
  bar->HandleNeeded();
  EXPECT_NE(bar->Handle(), before);
  EXPECT_TRUE(win::GetWindowLongA(bar->Handle(), win::GWL_STYLE) & win::TBS_VERT);
  bar->SetOrientation(trVertical);  // unchanged: nothing
  EXPECT_EQ(bar->Width(), 45);
  // While a form description is read the stored size stands.
  bar->IncludeState(csLoading);
  bar->SetOrientation(trHorizontal);
  bar->ExcludeState(csLoading);
  EXPECT_EQ(bar->Width(), 45);
  EXPECT_EQ(bar->Height(), 150);
}

TEST_F(RangeControls, TrackBarTakesTheBarsPositionAndFiresOnChangeForEachNotification) {
  TTestForm* form = Form();
  auto* bar = Add<TTrackBar>(form, {10, 10, 160, 55});
  std::vector<int32_t> seen;
  bar->OnChange = [&](TControl*) { seen.push_back(bar->Position()); };
  bar->SetPosition(5);
  EXPECT_TRUE(seen.empty());  // set in code: no event
  bar->SetFocus();
  Drain();
  backend_->PressKey(VK_RIGHT);
  Drain();
  backend_->PressKey(VK_END);
  Drain();
  // The key's move, then its TB_ENDTRACK, each with OnChange.
  EXPECT_EQ(seen, (std::vector<int32_t>{6, 6, 10, 10}));
  EXPECT_EQ(bar->Position(), 10);
}

TEST_F(RangeControls, ProgressBarPositionLivesInTheWindowWhileItExists) {
  TTestForm* form = Form();
  auto* bar = new TProgressBar(nullptr);
  EXPECT_EQ(bar->Height(), win::GetSystemMetrics(win::SM_CYVSCROLL));
  bar->SetRange(10, 50);
  bar->SetPosition(30);
  EXPECT_EQ(bar->Position(), 30);
  bar->SetParent(form);
  bar->HandleNeeded();
  EXPECT_EQ(Send(bar, win::PBM_GETPOS), 30);
  bar->SetPosition(70);  // the window keeps it in the range
  EXPECT_EQ(bar->Position(), 50);
  bar->SetPosition(40);
  bar->SetRange(20, 50);  // a higher minimum: the position stays
  EXPECT_EQ(bar->Position(), 40);
  bar->SetRange(0, 50);  // a lower minimum becomes the position
  EXPECT_EQ(bar->Position(), 0);
  EXPECT_EQ(bar->Min(), 0);
  // A window made again shows the position the old one had.
  bar->SetPosition(35);
  bar->DestroyHandle();
  EXPECT_EQ(bar->Position(), 35);
  bar->HandleNeeded();
  EXPECT_EQ(Send(bar, win::PBM_GETPOS), 35);
}

TEST_F(RangeControls, UpDownReportsRisesAndFallsOfItsSixteenBitPosition) {
  TTestForm* form = Form();
  auto* updown = new TUpDown(nullptr);
  const int32_t arrow = win::GetSystemMetrics(win::SM_CYVSCROLL);
  EXPECT_EQ(updown->Width(), win::GetSystemMetrics(win::SM_CXVSCROLL));
  EXPECT_EQ(updown->Height(), arrow + arrow / 2);
  updown->SetParent(form);
  updown->SetBounds(100, 50, 17, 26);
  updown->HandleNeeded();
  EXPECT_EQ(Send(updown, win::UDM_GETRANGE),
            static_cast<LRESULT>(uint32_t{32767} | (uint32_t{static_cast<uint16_t>(-32768)} << 16)));
  std::vector<int32_t> directions;
  updown->OnButtonClick = [&](TControl*, int32_t direction) { directions.push_back(direction); };
  struct Case {
    WPARAM code;
    int16_t position;
    std::vector<int32_t> directions;
  };
  const Case cases[] = {
      {win::SB_THUMBPOSITION, 1, {0}},      {win::SB_THUMBPOSITION, 1, {}},
      {win::SB_THUMBPOSITION, 0, {1}},      {win::SB_ENDSCROLL, 5, {}},
      {win::SB_THUMBPOSITION, -32768, {1}}, {win::SB_THUMBPOSITION, 32767, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    directions.clear();
    updown->Perform(CN_VSCROLL, c.code | (static_cast<WPARAM>(static_cast<uint16_t>(c.position)) << 16), 0);
    EXPECT_EQ(directions, c.directions);
  }
  // A click on each arrow: the steps' positions arrive through the form. The last position
  // reported was 32767; a new window starts from its own position, 0.
  updown->RecreateWnd();
  updown->HandleNeeded();
  directions.clear();
  Drain();
  backend_->Click(updown->ClientToScreen({8, 3}));
  Drain();
  backend_->Click(updown->ClientToScreen({8, 22}));
  Drain();
  EXPECT_EQ(directions, (std::vector<int32_t>{0, 1}));
}

}  // namespace qv::test::range_controls_test
