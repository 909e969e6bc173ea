/*
 * Checks the arithmetic and packing helpers against fixed values, then the helpers that switch
 * window animation off for a while. The animation tests read the setting back through the system
 * parameters, so they see what a window would see. That setting is shared, so the test starts from
 * a known state and ends with animation on.
 */
#include <gtest/gtest.h>

#include <climits>

#include "foundation/WinHelpers.h"
#include "platform/window/WindowMetrics.h"

namespace qv {
namespace {

TEST(WinHelpers, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int32_t a, b, c, expected;
  };
  const Case cases[] = {
      {3, 1, 2, 2},    // 1.5 -> 2
      {-3, 1, 2, -2},  // -1.5 -> -2
      {3, -1, 2, -2},
      {-3, -1, 2, 2},
      {3, 1, -2, -2},
      {5, 1, 3, 2},  // 1.67
      {4, 1, 3, 1},  // 1.33
      {-4, 1, 3, -1},
      {1440, 254, 1440, 254},
      {1440, 100, 1440, 100},
      {567, 1440, 1000, 816},  // 816.48
      {0, 5, -7, 0},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // the intermediate needs 64 bits
      {INT_MIN, 1, 1, INT_MIN},
  };
  for (const Case& t : cases)
    EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.expected) << t.a << "*" << t.b << "/" << t.c;
}

TEST(WinHelpers, MulDivFailsWithMinusOne) {
  EXPECT_EQ(MulDiv(5, 5, 0), -1);
  // The quotient must fit in 32 bits. Note that -1 is also an ordinary result, as for -4 * 1 / 3
  // above.
  EXPECT_EQ(MulDiv(INT_MAX, 2, 1), -1);
  EXPECT_EQ(MulDiv(INT_MIN, 1, -1), -1);  // 2^31 does not fit
  // The product, -2^32, may leave the 32-bit range as long as the quotient fits.
  EXPECT_EQ(MulDiv(INT_MIN, 2, 2), INT_MIN);
}

TEST(WinHelpers, PackingAndPoints) {
  EXPECT_EQ(static_cast<uint32_t>(MakeLong(0x1234, 0xABCD)), 0xABCD1234u);
  EXPECT_EQ(MakeLongWords(1, 2), MakeLong(1, 2));
  // X is the low word and Y the high word, both signed: 0xFFFF reads as -1, not 65535.
  EXPECT_EQ(LParamToPoint(static_cast<LPARAM>(0xFFFF0005u)), (TPoint{5, -1}));
  EXPECT_EQ(LParamToPoint(PointToLParam({-300, 200})), (TPoint{-300, 200}));
  // The last two arguments are width and height: 10 + 30 = 40 and 20 + 40 = 60.
  EXPECT_EQ(MakeBoundsRect(10, 20, 30, 40), (TRect{10, 20, 40, 60}));
  EXPECT_EQ(MakeRGB(1, 2, 3), 0x030201u);
  EXPECT_EQ(GetGValue(MakeRGB(1, 2, 3)) & 0xFF, 2u);
  EXPECT_EQ(GetBValue(MakeRGB(1, 2, 3)) & 0xFF, 3u);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

bool AnimationOn() {
  win::ANIMATIONINFO info;
  EXPECT_TRUE(win::SystemParametersInfoA(win::SPI_GETANIMATION, sizeof info, &info, 0));
  return info.iMinAnimate != 0;
}

// Starts as true, so the check for false fails if WM_SHOWWINDOW does not arrive.
bool gAnimationWhenShown = true;
LRESULT NoteAnimation(win::HWND h, win::UINT msg, WPARAM wp, LPARAM lp) {
  // Sampled inside the message, because the setting is back on once the showing call returns.
  if (msg == win::WM_SHOWWINDOW) gAnimationWhenShown = AnimationOn();
  return win::DefWindowProcA(h, msg, wp, lp);
}

TEST(WindowAnimation, SuspendAndRestoreNestAndShowingWithoutAnimationPutsItBack) {
  SetWindowAnimation(true);
  SuspendWindowAnimation();
  EXPECT_FALSE(AnimationOn());
  SuspendWindowAnimation();  // an inner pair remembers nothing new
  RestoreWindowAnimation();
  EXPECT_FALSE(AnimationOn());
  RestoreWindowAnimation();
  EXPECT_TRUE(AnimationOn());
  RestoreWindowAnimation();  // unmatched: nothing
  EXPECT_TRUE(AnimationOn());
  // Restoring puts back the remembered state, here off, and does not simply switch animation on.
  SetWindowAnimation(false);
  SuspendWindowAnimation();
  RestoreWindowAnimation();
  EXPECT_FALSE(AnimationOn());
  SetWindowAnimation(true);

  win::WNDCLASSA wc;
  wc.lpfnWndProc = NoteAnimation;
  wc.lpszClassName = "AnimationProbe";
  ASSERT_NE(win::RegisterClassA(wc), 0);
  const win::HWND w = win::CreateWindowExA(0, "AnimationProbe", "", win::WS_POPUP, 0, 0, 10, 10,
                                           win::HWND(), 0, 0, nullptr);
  ShowWindowWithoutAnimation(w, win::SW_SHOW);
  EXPECT_TRUE(win::IsWindowVisible(w));
  EXPECT_FALSE(gAnimationWhenShown);
  EXPECT_TRUE(AnimationOn());
  win::DestroyWindow(w);
  win::UnregisterClassA("AnimationProbe", 0);

  EXPECT_FALSE(GetSnapToDefaultButton());
  ReadScrollBarMetrics();
  EXPECT_EQ(VScrollBarWidth(), win::GetSystemMetrics(win::SM_CXVSCROLL));
  EXPECT_EQ(HScrollBarHeight(), 17);
}

}  // namespace
}  // namespace qv
