// The track bar, progress bar and up-down window classes on the headless backend: their
// ranges and positions, the notifications of keys and of the mouse (repeats on the virtual
// clock), and their look against a golden.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DrawTestSupport.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/ProgressBarClass.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/StdControls.h"
#include "platform/window/TrackBarClass.h"
#include "platform/window/UpDownClass.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// A frameless parent at the screen's corner (client = screen coordinates) that logs the scroll
// notifications of its controls.
class RangeClassesTest : public WindowTest {
 protected:
  // Comparable member by member, so that a test can match a whole vector of notifications in one
  // check.
  struct TScroll {
    UINT Msg;
    WPARAM Code;  // the low word
    int32_t Pos;  // the high word, signed
    friend bool operator==(const TScroll&, const TScroll&) = default;
  };

  // The instance is published before the parent window is created, because the window procedure is
  // static and finds the test only through self_.
  void SetUp() override {
    WindowTest::SetUp();
    self_ = this;
    SetKeyboardCuesShown(false);
    WNDCLASSA wc;
    wc.lpfnWndProc = &ParentProc;
    // A system colour serves as a class brush when given as its index plus one.
    wc.hbrBackground = static_cast<HBRUSH>(gdi::COLOR_BTNFACE + 1);
    wc.lpszClassName = "RangeParent";
    ASSERT_NE(RegisterClassA(wc), 0);
    parent_ = Create("RangeParent", WS_POPUP | WS_VISIBLE, HWND(), {0, 0, 320, 200});
  }
  // The class is unregistered only after the base tear-down, since that cannot succeed while a
  // window of the class exists. The instance pointer is cleared last, and the procedure tests it
  // before use.
  void TearDown() override {
    WindowTest::TearDown();
    UnregisterClassA("RangeParent", 0);
    self_ = nullptr;
  }

  // Takes the rectangle in parent client coordinates, which equal screen coordinates here, and
  // turns its edges into the position and size that CreateWindowExA wants.
  HWND Control(const char* cls, uint32_t style, TRect r) {
    const HWND h = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, r.Left, r.Top, r.Width(),
                                   r.Height(), parent_, 7, 0, nullptr);
    EXPECT_TRUE(h);
    return h;
  }
  void Pump() {
    MSG m;
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(m);
      DispatchMessageA(m);
    }
  }
  // The pointer is moved before the button goes down, so the press lands at the given point; the
  // messages reach the control in Pump.
  void Press(TPoint screen) {
    Backend().InjectMouseMove(screen);
    Backend().InjectMouseButton(VK_LBUTTON, true);
    Pump();
  }
  void MoveTo(TPoint screen) {
    Backend().InjectMouseMove(screen);
    Pump();
  }
  void Release() {
    Backend().InjectMouseButton(VK_LBUTTON, false);
    Pump();
  }
  // Moves the clock in one jump and pumps once. A timer that was due several times in between
  // ticks only once, so a test calls this separately for each repeat it expects.
  void Pass(uint32_t ms) {
    Backend().Advance(ms);
    Pump();
  }
  // Hands over the log and leaves it empty, so each check sees only what came since the one
  // before.
  std::vector<TScroll> Take() { return std::exchange(scrolls_, {}); }
  // Packs two signed 16-bit numbers into one parameter. Going through uint16_t keeps a negative
  // low word from spreading its sign into the high one: -20 and -10 give 0xFFF6FFEC.
  static LPARAM Long(int16_t low, int16_t high) {
    return static_cast<LPARAM>(static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
  }
  static TRect RectOf(HWND wnd, UINT msg) {
    TRect r;
    SendMessageA(wnd, msg, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }

  TFakeTextScope text_;
  HWND parent_;
  HWND destroyOnScroll_;  // destroyed when the parent hears of a scroll

 private:
  static LRESULT ParentProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (self_ && (msg == WM_HSCROLL || msg == WM_VSCROLL)) {
      // The cast to int16_t brings back the sign of the position: a high word of 0x8000 is logged
      // as -32768.
      self_->scrolls_.push_back({msg, wp & 0xFFFF, static_cast<int16_t>((wp >> 16) & 0xFFFF)});
      // The member is emptied before the window is destroyed, so another scroll message arriving
      // meanwhile cannot destroy it a second time.
      if (self_->destroyOnScroll_) DestroyWindow(std::exchange(self_->destroyOnScroll_, HWND()));
    }
    return DefWindowProcA(wnd, msg, wp, lp);
  }
  static inline RangeClassesTest* self_ = nullptr;
  std::vector<TScroll> scrolls_;
};

// ---- Track bar ----

TEST_F(RangeClassesTest, TrackBarKeepsItsPositionInTheRangeWithMaxWinning) {
  const HWND bar = Control("msctls_trackbar32", TBS_HORZ, {10, 10, 210, 55});
  EXPECT_EQ(SendMessageA(bar, TBM_GETRANGEMAX, 0, 0), 100);
  EXPECT_EQ(SendMessageA(bar, TBM_SETPAGESIZE, 0, 5), 20);  // the old size
  EXPECT_EQ(SendMessageA(bar, TBM_GETPAGESIZE, 0, 0), 5);
  EXPECT_EQ(SendMessageA(bar, TBM_SETLINESIZE, 0, 2), 1);
  struct Case {
    const char* what;
    UINT msg;
    LPARAM value;
    int32_t pos;
  };
  // The order counts, as each case starts from the range and position the one before left. With
  // the maximum at 60, a minimum of 70 leaves the position at 60; the range -20 to -10 then pulls
  // it down to -10.
  const Case cases[] = {
      {"inside", TBM_SETPOS, 40, 40},
      {"above the maximum", TBM_SETPOS, 500, 100},
      {"a lower maximum pulls it down", TBM_SETRANGEMAX, 60, 60},
      {"below the minimum", TBM_SETPOS, -3, 0},
      {"a higher minimum pulls it up", TBM_SETRANGEMIN, 30, 30},
      {"a minimum above the maximum: the maximum", TBM_SETRANGEMIN, 70, 60},
      {"both at once, 16-bit signed", TBM_SETRANGE, Long(-20, -10), -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SendMessageA(bar, c.msg, 1, c.value);
    EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), c.pos);
  }
  EXPECT_EQ(SendMessageA(bar, TBM_GETRANGEMIN, 0, 0), -20);
}

TEST_F(RangeClassesTest, TrackBarKeysMoveByTheirStepAndTellTheParent) {
  const HWND bar = Control("msctls_trackbar32", TBS_HORZ, {10, 10, 210, 55});
  SendMessageA(bar, TBM_SETRANGEMAX, 0, 50);
  SendMessageA(bar, TBM_SETPAGESIZE, 0, 10);
  SendMessageA(bar, TBM_SETLINESIZE, 0, 3);
  EXPECT_EQ(SendMessageA(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  SetFocus(bar);
  struct Case {
    uint8_t key;
    int32_t from, to;
    WPARAM code;
  };
  // The last two cases meet the ends: a page up from 4 stops at 0 instead of -6, and a step right
  // at 50 moves nothing but is still told.
  const Case cases[] = {
      {VK_LEFT, 20, 17, TB_LINEUP},    {VK_UP, 20, 17, TB_LINEUP},       {VK_RIGHT, 20, 23, TB_LINEDOWN},
      {VK_DOWN, 20, 23, TB_LINEDOWN},  {VK_PRIOR, 20, 10, TB_PAGEUP},    {VK_NEXT, 20, 30, TB_PAGEDOWN},
      {VK_HOME, 20, 0, TB_TOP},        {VK_END, 20, 50, TB_BOTTOM},      {VK_PRIOR, 4, 0, TB_PAGEUP},
      {VK_RIGHT, 50, 50, TB_LINEDOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SendMessageA(bar, TBM_SETPOS, 0, c.from);
    Take();
    Backend().PressKey(c.key);
    Pump();
    EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), c.to);
    // One key press gives the step and then TB_ENDTRACK. The high word is 0 in both, so a parent
    // has to ask the bar for its position.
    EXPECT_EQ(Take(), (std::vector<TScroll>{{WM_HSCROLL, c.code, 0}, {WM_HSCROLL, TB_ENDTRACK, 0}}));
  }
  // A vertical bar tells with WM_VSCROLL.
  const HWND vertical = Control("msctls_trackbar32", TBS_VERT, {250, 10, 295, 190});
  SetFocus(vertical);
  // Drops whatever was logged before the key, so that only the vertical bar's messages are
  // compared.
  Take();
  Backend().PressKey(VK_DOWN);
  Pump();
  EXPECT_EQ(Take(), (std::vector<TScroll>{{WM_VSCROLL, TB_LINEDOWN, 0}, {WM_VSCROLL, TB_ENDTRACK, 0}}));
}

TEST_F(RangeClassesTest, TrackBarThumbDragsAndChannelPressesPageUntilTheThumbArrives) {
  // 217 pixels: Min 8 pixels from the left, then a value every 10 pixels.
  const HWND bar = Control("msctls_trackbar32", TBS_HORZ | TBS_AUTOTICKS, {10, 10, 227, 55});
  SendMessageA(bar, TBM_SETRANGEMAX, 0, 20);
  SendMessageA(bar, TBM_SETPAGESIZE, 0, 4);
  const TRect channel = RectOf(bar, TBM_GETCHANNELRECT);
  const TRect thumb = RectOf(bar, TBM_GETTHUMBRECT);
  // The thumb is 11 pixels wide, from 3 to 14, which puts its centre at pixel 8 of the bar, where
  // the minimum lies.
  EXPECT_EQ(thumb, (TRect{3, 4, 14, 25}));
  EXPECT_EQ(channel.Left, 6);
  EXPECT_EQ(channel.Right, 211);
  // Screen coordinates: the bar starts at 10,10, so y is 10 pixels down in the bar, within the
  // thumb's height of 4 to 25.
  const int32_t y = 10 + 10, centre = 10 + 8;

  // The thumb grabbed one pixel right of its centre and dragged: 48 pixels give 5, 52 still 5
  // (no news), 60 give 6.
  Press({centre + 1, y});
  EXPECT_EQ(GetFocus(), bar);
  EXPECT_EQ(GetCapture(), bar);
  MoveTo({centre + 1 + 48, y});
  MoveTo({centre + 1 + 52, y});
  MoveTo({centre + 1 + 60, y});
  Release();
  // Three moves give two track messages, since the middle one did not change the value. The two
  // thumb codes carry the position in the high word; the closing message does not.
  EXPECT_EQ(Take(), (std::vector<TScroll>{{WM_HSCROLL, TB_THUMBTRACK, 5},
                                          {WM_HSCROLL, TB_THUMBTRACK, 6},
                                          {WM_HSCROLL, TB_THUMBPOSITION, 6},
                                          {WM_HSCROLL, TB_ENDTRACK, 0}}));
  EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), 6);
  EXPECT_EQ(GetCapture(), HWND());

  // A press on the channel at value 15: a page at once (10), one after the first delay (14),
  // one more (18) takes the thumb past the pointer, and the repeats stop.
  Press({centre + 150, y});
  // The drag above left the bar at 6, and a page is 4.
  EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), 10);
  Pass(kScrollFirstDelay);
  Pass(kScrollRepeatDelay);
  // The value 18 was reached with the repeat before this one. This step and the next only show
  // that no further page follows, although the button is still down.
  Pass(kScrollRepeatDelay);
  Pass(kScrollRepeatDelay);
  Release();
  EXPECT_EQ(Take(), (std::vector<TScroll>{{WM_HSCROLL, TB_PAGEDOWN, 0},
                                          {WM_HSCROLL, TB_PAGEDOWN, 0},
                                          {WM_HSCROLL, TB_PAGEDOWN, 0},
                                          {WM_HSCROLL, TB_ENDTRACK, 0}}));
  EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), 18);
}

// ---- Progress bar ----

TEST_F(RangeClassesTest, ProgressBarKeepsItsPositionInTheRangeAndAnswersTheOldValues) {
  const HWND bar = Control("msctls_progress32", 0, {10, 10, 210, 27});
  // The new limits are full 32-bit numbers, but the old range is answered in two 16-bit halves.
  // That is why 70000 comes back further down as 70000 - 65536 = 4464.
  EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE32, 10, 70000), Long(0, 100));
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 10);  // raised to the new minimum
  // The answer is the position before the call, so each new position shows only in the next
  // answer.
  EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 500, 0), 10);
  EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 90000, 0), 500);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 70000);
  // The old range's 16-bit halves; a lower maximum pulls the position down.
  EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE, 0, Long(-5, 5)), Long(10, static_cast<int16_t>(70000 & 0xFFFF)));
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 5);
  SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(-50), 0);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), -5);
}

// ---- Up-down ----

TEST_F(RangeClassesTest, UpDownStepsOnEveryRepeatWhileThePointerStaysOnItsButton) {
  const HWND updown = Control("msctls_updown32", 0, {100, 50, 117, 75});
  // The low word is the upper end and the high word the lower end; together they span all 16-bit
  // positions.
  SendMessageA(updown, UDM_SETRANGE, 0, Long(32767, -32768));
  EXPECT_EQ(SendMessageA(updown, UDM_GETRANGE, 0, 0), Long(32767, -32768));
  // The control reaches from 50 to 75 down the screen, so one point lies in its upper half and the
  // other in its lower half.
  const TPoint up{108, 55}, down{108, 70};

  Press(up);
  EXPECT_EQ(GetCapture(), updown);
  // The press itself has made the first step; one millisecond short of the delay there must be no
  // second.
  Pass(kScrollFirstDelay - 1);  // not yet
  Pass(1);
  Pass(kScrollRepeatDelay);
  MoveTo({150, 55});  // off the button: no repeats
  Pass(kScrollRepeatDelay);
  // The button is still held, so coming back to it lets the repeats go on from 3 to 4.
  MoveTo(up);
  Pass(kScrollRepeatDelay);
  Release();
  EXPECT_EQ(Take(), (std::vector<TScroll>{{WM_VSCROLL, SB_THUMBPOSITION, 1},
                                          {WM_VSCROLL, SB_THUMBPOSITION, 2},
                                          {WM_VSCROLL, SB_THUMBPOSITION, 3},
                                          {WM_VSCROLL, SB_THUMBPOSITION, 4},
                                          {WM_VSCROLL, SB_ENDSCROLL, 4}}));
  EXPECT_EQ(GetCapture(), HWND());
  // No tick may be left over once the button is up.
  Pass(kScrollFirstDelay);
  EXPECT_TRUE(Take().empty());

  // The lower button goes down; the ends stop the position but still tell.
  SendMessageA(updown, UDM_SETPOS, 0, -32767);
  // The press goes from -32767 to the end at -32768. The repeat cannot move further but sends the
  // same position again.
  Press(down);
  Pass(kScrollFirstDelay);
  Release();
  EXPECT_EQ(Take(), (std::vector<TScroll>{{WM_VSCROLL, SB_THUMBPOSITION, -32768},
                                          {WM_VSCROLL, SB_THUMBPOSITION, -32768},
                                          {WM_VSCROLL, SB_ENDSCROLL, -32768}}));
  // The position comes as an unsigned low word, so -32768 reads as 0x8000.
  EXPECT_EQ(SendMessageA(updown, UDM_GETPOS, 0, 0), 0x8000);
  // A range whose upper end is the smaller number turns the buttons round.
  SendMessageA(updown, UDM_SETRANGE, 0, Long(0, 10));
  // The old position lies outside the new range of 0 to 10 and is moved to its nearer end.
  EXPECT_EQ(SendMessageA(updown, UDM_GETPOS, 0, 0), 0);
  SendMessageA(updown, UDM_SETPOS, 0, 5);
  Press(up);
  Release();
  // The upper button moves towards the upper end, which is 0 here, so 5 becomes 4. Only the first
  // message is compared; the end of the scroll follows it.
  EXPECT_EQ(Take().front(), (TScroll{WM_VSCROLL, SB_THUMBPOSITION, 4}));
}

TEST_F(RangeClassesTest, ADestroyedControlEndsItsPressQuietly) {
  // The parent destroys the up-down while it tells of the first step.
  const HWND updown = Control("msctls_updown32", 0, {100, 50, 117, 75});
  destroyOnScroll_ = updown;
  // The window is destroyed inside the notification of its own first step, so the control's code
  // returns from that call to a window that is gone.
  Press({108, 55});
  EXPECT_FALSE(IsWindow(updown));
  // Lets the time of the first repeat pass and then releases the button: neither a timer nor the
  // mouse capture may outlive the window.
  Pass(kScrollFirstDelay);
  Release();
  EXPECT_EQ(GetCapture(), HWND());
}

// ---- Together ----

TEST_F(RangeClassesTest, RangeControlsMatchTheGolden) {
  const HWND h = Control("msctls_trackbar32", TBS_HORZ | TBS_AUTOTICKS | TBS_ENABLESELRANGE, {10, 10, 170, 55});
  SendMessageA(h, TBM_SETRANGEMAX, 0, 10);
  SendMessageA(h, TBM_SETPOS, 0, 3);
  const HWND v = Control("msctls_trackbar32", TBS_VERT | TBS_AUTOTICKS, {190, 10, 235, 150});
  SendMessageA(v, TBM_SETRANGEMAX, 0, 4);
  SendMessageA(v, TBM_SETPOS, 0, 4);
  const HWND blocks = Control("msctls_progress32", 0, {10, 70, 170, 87});
  SendMessageA(blocks, PBM_SETPOS, 45, 0);
  const HWND smooth = Control("msctls_progress32", PBS_SMOOTH | PBS_VERTICAL, {250, 10, 267, 150});
  SendMessageA(smooth, PBM_SETPOS, 30, 0);
  Control("msctls_updown32", 0, {10, 100, 27, 125});
  SetFocus(h);
  // Handles the waiting messages before the picture is taken, so the settings and the focus above
  // have taken effect in it.
  Pump();
  TWindowImage image;
  // An ASSERT, because without a captured image there are no pixels for the comparison to read.
  ASSERT_TRUE(CaptureWindow(parent_, true, image));
  qv::test::ExpectMatchesGolden(qv::test::ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                                "golden/range-controls/classes");
}

}  // namespace
}  // namespace qv::win::test
