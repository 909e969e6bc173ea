// The sizable edge: the zone, the clamped drag with its inverted line, release, cancel, the
// size tip and the double click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

using TLog = std::vector<std::string>;

class EdgeSizingTest : public AppFixture {
 protected:
  // A panel docked at the side of the form (400 x 300 at the screen's form position): 200
  // wide, sizable between 100 and 300 with a grip of 3.
  TCustomControl* Panel(TTestForm* form, TAlign side) {
    auto* panel = new TCustomControl(nullptr);
    panel->SetParent(form);
    panel->SetWidth(200);
    panel->SetAlign(side);
    panel->SetColor(0x00C08040);
    panel->Edge.EdgeSizing = true;
    panel->Edge.EdgeMinWidth = 100;
    panel->Edge.EdgeMaxWidth = 300;
    panel->Edge.EdgeGripWidth = 3;
    panel->UpdateShowing();
    panel->OnMouseDown = [this](TControl*, TMouseButton b, TShiftState, int32_t x, int32_t) {
      log_.push_back(std::string(b == mbLeft ? "down L " : "down R ") + std::to_string(x));
    };
    Drain();
    return panel;
  }
  void Move(TPoint screen) {
    backend_->InjectMouseMove(screen);
    Drain();
  }
  void Button(uint8_t button, bool down) {
    backend_->InjectMouseButton(button, down);
    Drain();
  }
  // A press well after the last one: never the second of a double click.
  void PressAt(TPoint screen) {
    backend_->Advance(1000);
    Move(screen);
    Button(VK_LBUTTON, true);
  }
  static win::TWindowImage Screen() {
    win::TWindowImage image;
    win::CaptureScreen(image);
    return image;
  }
  // The image with the screen columns [left, right) inverted over rows [top, bottom).
  static win::TWindowImage Inverted(win::TWindowImage image, int32_t left, int32_t right,
                                    int32_t top, int32_t bottom) {
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x)
        image.Pixels[static_cast<size_t>(y) * image.Width + x] ^= 0xFFFFFF;
    return image;
  }
  bool EscapeHeld() {
    if (!win::RegisterHotKey(app_->Handle(), 99, 0, VK_ESCAPE)) return true;
    win::UnregisterHotKey(app_->Handle(), 99);
    return false;
  }

  TLog log_;
};

// The press starts a drag only in the zone (g + 2 pixels at the sizable edge); the line follows
// the pointer up to the maximum and the release applies the clamped width. Left-docked: the
// right edge with the 3-pixel line centred on the edge's column; right-docked: the left edge
// with the thin line just outside it.
TEST_F(EdgeSizingTest, APressInTheZoneDragsTheEdgeUpToTheMaximum) {
  struct TCase {
    TAlign Side;
    bool Thin;
    int32_t Outside, Inside;  // client x of the panel: one pixel out of the zone, the first in
    int32_t StartLine;        // screen column of the line at the press
    int32_t Mid, To;          // screen x the pointer moves to: within the limits, then past
    int32_t LineLeft, LineRight;  // screen columns of the line there
    int32_t Width, Left;          // the panel's client bounds after the release
  } cases[] = {
      // Form client from screen x 100: the panel's columns 100..299; the maximum's last
      // column 399.
      {alLeft, false, 194, 195, 298, 345, 500, 398, 401, 300, 0},
      // The panel's columns 300..499; the line left of the maximum's first column 200.
      {alRight, true, 5, 4, 299, 254, 100, 199, 200, 300, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Side);
    TTestForm* form = Form();
    TCustomControl* panel = Panel(form, c.Side);
    panel->Edge.EdgeThinLine = c.Thin;
    const TPoint origin = panel->ClientToScreen({0, 0});
    log_.clear();

    PressAt({origin.X + c.Outside, 150});
    EXPECT_FALSE(panel->Edge.EdgeDragging);
    EXPECT_EQ(log_, (TLog{"down L " + std::to_string(c.Outside)}));
    Button(VK_LBUTTON, false);
    log_.clear();

    const win::TWindowImage before = Screen();
    PressAt({origin.X + c.Inside, 150});
    EXPECT_TRUE(panel->Edge.EdgeDragging);
    EXPECT_TRUE(log_.empty());  // the press goes no further
    EXPECT_EQ(win::GetCapture(), panel->Handle());
    EXPECT_TRUE(EscapeHeld());
    const win::TWindowImage atStart =
        Inverted(before, c.StartLine, c.StartLine + (c.Thin ? 1 : 3), 100, 400);
    EXPECT_TRUE(Screen() == atStart);

    Move({c.Mid, 150});
    EXPECT_FALSE(Screen() == atStart);
    Move({c.To, 150});
    // One line only, at the maximum: the earlier ones were erased.
    EXPECT_TRUE(Screen() == Inverted(before, c.LineLeft, c.LineRight, 100, 400));
    Button(VK_LBUTTON, false);
    EXPECT_FALSE(panel->Edge.EdgeDragging);
    EXPECT_EQ(panel->Width(), c.Width);
    EXPECT_EQ(panel->Left(), c.Left);
    EXPECT_FALSE(win::GetCapture());
    EXPECT_FALSE(EscapeHeld());
  }
}

// A release where the press was asks for the width the panel has; OnEdgeResize gets the width
// instead of Width changing.
TEST_F(EdgeSizingTest, TheReleaseGivesTheClampedWidthToOnEdgeResizeElseToWidth) {
  TTestForm* form = Form();
  TCustomControl* panel = Panel(form, alLeft);
  std::vector<int32_t> asked;
  struct TCase {
    bool Handler;
    int32_t ToX;  // screen
    std::vector<int32_t> Asked;
    int32_t Width;
  } cases[] = {
      {false, 297, {}, 200},     // no move
      {true, 297, {200}, 200},   // no move, to the handler
      {true, 150, {100}, 200},   // below the minimum: clamped, to the handler
      {false, 260, {}, 163},
  };
  for (const TCase& c : cases) {
    asked.clear();
    panel->Edge.OnEdgeResize = nullptr;
    if (c.Handler)
      panel->Edge.OnEdgeResize = [&asked](TControl*, int32_t w) { asked.push_back(w); };
    PressAt({297, 150});
    ASSERT_TRUE(panel->Edge.EdgeDragging);
    Move({c.ToX, 150});
    Button(VK_LBUTTON, false);
    EXPECT_EQ(asked, c.Asked);
    EXPECT_EQ(panel->Width(), c.Width);
  }
}

// A right press during the drag, or Escape, cancels it: the line and the tip go without a
// trace, the width stays, the right press is no press, and the later release changes nothing.
TEST_F(EdgeSizingTest, ARightPressOrEscapeCancelsAndKeepsTheWidth) {
  struct TCase {
    bool Escape, Tip, TipAtCursor;
  } cases[] = {
      {false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const TCase& c : cases) {
    const bool escape = c.Escape;
    SCOPED_TRACE(std::string(escape ? "Escape" : "right press") + (c.Tip ? " tip" : ""));
    TTestForm* form = Form();
    TCustomControl* panel = Panel(form, alLeft);
    panel->Edge.EdgeSizeTip = c.Tip;
    panel->Edge.EdgeTipAtCursor = c.TipAtCursor;
    panel->Edge.EdgeTipText = [](uint32_t, int32_t width, std::string& text) {
      text = std::to_string(width) + " pixels";
    };
    int resized = 0;
    panel->Edge.OnEdgeResize = [&resized](TControl*, int32_t) { ++resized; };
    log_.clear();
    const win::TWindowImage before = Screen();
    PressAt({297, 150});
    Move({330, 150});
    Move({350, 140});
    ASSERT_FALSE(Screen() == before);
    EXPECT_EQ(panel->Edge.EdgeTipWindow != nullptr, c.Tip);
    if (escape) {
      backend_->PressKey(VK_ESCAPE);
      Drain();
    } else {
      Button(VK_RBUTTON, true);
      Button(VK_RBUTTON, false);
    }
    EXPECT_FALSE(panel->Edge.EdgeDragging);
    EXPECT_EQ(panel->Edge.EdgeTipWindow, nullptr);
    Drain();
    EXPECT_TRUE(Screen() == before);
    EXPECT_FALSE(win::GetCapture());
    EXPECT_FALSE(EscapeHeld());
    Button(VK_LBUTTON, false);
    EXPECT_EQ(resized, 0);
    EXPECT_EQ(panel->Width(), 200);
    EXPECT_TRUE(log_.empty());
    // The pointer's cursor is shown again (the arrow out of the zone).
    EXPECT_EQ(panel->Cursor(), 1);
  }
}

// The size tip shows the text for the prospective width 2 pixels below the line (or 10 below
// the pointer), starting one pixel right of the line's left, but never closer than 5 pixels to
// the screen's right edge; it goes with the release.
TEST_F(EdgeSizingTest, TheSizeTipFollowsAndStopsFivePixelsBeforeTheScreenEdge) {
  win::test::TFakeTextScope fakeText;  // texts with widths
  for (const bool atCursor : {false, true}) {
    SCOPED_TRACE(atCursor);
    // The form's client starts at screen x 1600; the screen is 1920 wide.
    TTestForm* form = Form({1600, 100, 1920, 400});
    TCustomControl* panel = Panel(form, alLeft);
    panel->Edge.EdgeSizeTip = true;
    panel->Edge.EdgeTipAtCursor = atCursor;
    panel->Edge.EdgeTipData = 7;
    panel->Edge.EdgeTipText = [](uint32_t data, int32_t width, std::string& text) {
      text = std::to_string(data) + ":" + std::to_string(width);
    };
    PressAt({1797, 150});
    Move({1822, 160});
    THintWindow* tip = panel->Edge.EdgeTipWindow;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Owner(), panel);
    EXPECT_TRUE(win::IsWindowVisible(tip->Handle()));
    EXPECT_EQ(tip->WideText(), u"7:225");
    const TSize text = tip->Canvas().MeasureText("7:225");
    ASSERT_GT(text.cx, 16);  // wide enough to be shifted at the screen's edge
    TRect r;
    win::GetWindowRect(tip->Handle(), r);
    // The line's columns 1823..1825 (the width's last column 1824 in the middle).
    EXPECT_EQ(r.Left, 1824);
    EXPECT_EQ(r.Top, atCursor ? 160 + 10 : 400 + 2);
    EXPECT_EQ(r.Width(), text.cx + 2 * HintMargin + 2);  // the hint's border room
    EXPECT_EQ(r.Height(), text.cy + 2 * HintMargin + 2);

    Move({1919, 160});
    EXPECT_EQ(tip->WideText(), u"7:300");
    const int32_t tipWidth = tip->Canvas().MeasureText("7:300").cx + 2 * HintMargin;
    win::GetWindowRect(tip->Handle(), r);
    EXPECT_EQ(r.Left, 1920 - tipWidth - 5);

    Button(VK_LBUTTON, false);
    EXPECT_EQ(panel->Edge.EdgeTipWindow, nullptr);
    EXPECT_EQ(panel->Width(), 300);
  }
}

// A double click in the zone of g + 3 pixels (one wider than the drag's) cancels any drag and
// reaches OnEdgeDblClick, then the control's own double click; a press there does not drag.
TEST_F(EdgeSizingTest, ADoubleClickInTheWiderZoneReachesOnEdgeDblClick) {
  struct TCase {
    int32_t X;  // client x in a panel 200 wide
    int EdgeDblClicks;
  } cases[] = {{194, 1}, {198, 1}, {193, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.X);
    TTestForm* form = Form();
    TCustomControl* panel = Panel(form, alLeft);
    TLog events;
    panel->Edge.OnEdgeDblClick = [&events](TControl*) { events.push_back("edge"); };
    panel->OnDblClick = [&events](TControl*) { events.push_back("dblclick"); };
    PressAt({100 + c.X, 150});
    EXPECT_EQ(panel->Edge.EdgeDragging, c.X >= 195);
    Button(VK_LBUTTON, false);
    Button(VK_LBUTTON, true);
    EXPECT_FALSE(panel->Edge.EdgeDragging);
    Button(VK_LBUTTON, false);
    TLog expected;
    if (c.EdgeDblClicks) expected.push_back("edge");
    expected.push_back("dblclick");
    EXPECT_EQ(events, expected);
    EXPECT_EQ(panel->Width(), 200);
    EXPECT_FALSE(win::GetCapture());
  }
}

// A handler that frees the control in its double click ends the message there.
TEST_F(EdgeSizingTest, AControlFreedByOnEdgeDblClickIsLeftAlone) {
  TTestForm* form = Form();
  TCustomControl* panel = Panel(form, alLeft);
  panel->Edge.OnEdgeDblClick = [](TControl* sender) { delete sender; };
  int dblClicks = 0;
  panel->OnDblClick = [&dblClicks](TControl*) { ++dblClicks; };
  PressAt({294, 150});
  Button(VK_LBUTTON, false);
  Button(VK_LBUTTON, true);
  Button(VK_LBUTTON, false);
  EXPECT_EQ(form->GetControlCount(), 0);
  EXPECT_EQ(dblClicks, 0);
}

// Over the zone the pointer is the west-east sizing cursor (index 5), elsewhere the control's
// GetCursorAt; each is set as the control's cursor and shown at once.
TEST_F(EdgeSizingTest, TheZoneShowsTheSizingCursor) {
  TTestForm* form = Form();
  TCustomControl* panel = Panel(form, alRight);  // the zone: panel x 0..4, screen 300..304
  struct TCase {
    int32_t ScreenX;
    int32_t Cursor;
  } cases[] = {{304, 5}, {305, 1}, {300, 5}, {400, 1}};
  for (const TCase& c : cases) {
    Move({c.ScreenX, 150});
    EXPECT_EQ(panel->Cursor(), c.Cursor) << c.ScreenX;
    EXPECT_EQ(backend_->PointerShape, app_->GetCursor(c.Cursor)) << c.ScreenX;
  }
  // Without the feature nothing changes the cursor.
  panel->Edge.EdgeSizing = false;
  Move({302, 150});
  EXPECT_EQ(panel->Cursor(), 1);
}

}  // namespace
}  // namespace qv::test
