// The proportional scroll bar on a form of the headless window system: the page reaches the
// window (also a window made again), a thumb drag reports its track positions and the position
// changes, and the end of the tracking is reported when the capture goes or the mode is
// cancelled.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/AppTestSupport.h"
#include "framework/ScrollBar95.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMetrics.h"

namespace qv::test::scroll_bar_95_test {

class ScrollBar95 : public AppFixture {
 protected:
  TScrollBar95* Bar(TWinControl* parent) {
    auto* bar = new TScrollBar95(nullptr);
    bar->SetParent(parent);
    bar->SetBounds(10, 10, 17, 210);
    bar->SetKind(sbVertical);
    bar->SetBounds(10, 10, 17, 210);
    return bar;
  }
  static int32_t WindowPage(TScrollBar95* bar) {
    win::SCROLLINFO info;
    info.fMask = win::SIF_PAGE;
    return win::GetScrollInfo(bar->Handle(), win::SB_CTL, info) ? static_cast<int32_t>(info.nPage)
                                                               : -1;
  }
};

TEST_F(ScrollBar95, ThePageReachesTheWindowOnlyWhenSetAndSurvivesANewWindow) {
  TTestForm* form = Form();
  TScrollBar95* bar = Bar(form);
  EXPECT_EQ(bar->PageSize(), 18);
  EXPECT_EQ(WindowPage(bar), 0);  // the default is not given to the window
  bar->SetPageSize(25);
  EXPECT_EQ(WindowPage(bar), 25);
  bar->SetKind(sbHorizontal);  // makes the window again
  EXPECT_EQ(WindowPage(bar), 25);
}

TEST_F(ScrollBar95, DraggingTheThumbTracksChangesAndEndsTheTracking) {
  TTestForm* form = Form();
  TScrollBar95* bar = Bar(form);
  bar->SetParams(0, 0, 100);
  bar->SetPageSize(10);
  std::vector<std::string> events;
  bar->OnThumbTrack = [&](TControl*, int32_t position) {
    events.push_back("track " + std::to_string(position));
  };
  bar->OnChange = [&](TControl*) { events.push_back("change " + std::to_string(bar->Position())); };
  bar->OnEndTrack = [&](TControl*) { events.push_back("end"); };
  Drain();

  // The thumb sits just below the top arrow; drag it down by about half the track.
  const int32_t arrow = win::GetSystemMetrics(win::SM_CYVSCROLL);
  const TPoint grip = bar->ClientToScreen({8, arrow + 4});
  backend_->InjectMouseMove(grip);
  backend_->InjectMouseButton(VK_LBUTTON, true);
  // Each step waits for the bar's tracking loop to ask for more input.
  backend_->Script([&] { backend_->InjectMouseMove({grip.X, grip.Y + 40}); });
  backend_->Script([&] { backend_->InjectMouseMove({grip.X, grip.Y + 80}); });
  backend_->Script([&] { backend_->InjectMouseButton(VK_LBUTTON, false); });
  Drain();

  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.back(), "end");
  int tracks = 0, changes = 0;
  for (const std::string& e : events) {
    tracks += e.rfind("track ", 0) == 0;
    changes += e.rfind("change ", 0) == 0;
  }
  EXPECT_GE(tracks, 2);
  EXPECT_GE(changes, 2);
  EXPECT_GT(bar->Position(), 20);
  EXPECT_LE(bar->Position(), 100);
  // Each track position is followed by the change it made.
  for (size_t i = 0; i + 1 < events.size(); ++i)
    if (events[i].rfind("track ", 0) == 0 && events[i + 1].rfind("change ", 0) == 0) {
      EXPECT_EQ(events[i].substr(6), events[i + 1].substr(7));
    }
}

TEST_F(ScrollBar95, CancelledModeEndsTheTracking) {
  TTestForm* form = Form();
  TScrollBar95* bar = Bar(form);
  int ends = 0;
  bar->OnEndTrack = [&](TControl*) { ++ends; };
  bar->Perform(win::WM_CANCELMODE, 0, 0);
  EXPECT_EQ(ends, 1);
  // Steps by code keep to the range and call no track event.
  int tracks = 0;
  bar->OnThumbTrack = [&](TControl*, int32_t) { ++tracks; };
  bar->SetSmallChange(5);
  bar->Perform(CN_VSCROLL, win::SB_LINEUP, 0);
  EXPECT_EQ(bar->Position(), 0);
  bar->Perform(CN_VSCROLL, win::SB_BOTTOM, 0);
  EXPECT_EQ(bar->Position(), 100);
  EXPECT_EQ(tracks, 0);
}

}  // namespace qv::test::scroll_bar_95_test
