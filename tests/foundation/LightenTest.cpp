/*
 * Checks that a colour is moved toward white by a number of tenths of the distance, channel by
 * channel.
 */
#include <gtest/gtest.h>

#include "foundation/Lighten.h"
#include "foundation/WinHelpers.h"

namespace qv {
namespace {

class LightenTest : public ::testing::Test {
 protected:
  // The step is shared state, so it returns to 7 even after a failed test.
  ~LightenTest() override { SetLightenStep(7); }
};

TEST_F(LightenTest, StepMovesTowardWhite) {
  EXPECT_EQ(LightenStep(), 7);
  EXPECT_EQ(LightenColor(MakeRGB(0, 0, 0)), MakeRGB(178, 178, 178));
  // Each channel on its own: trunc(7 * (255 - c) / 10).
  EXPECT_EQ(LightenColor(MakeRGB(255, 100, 1)), MakeRGB(255, 208, 178));
  // Ten tenths reach white from any colour; zero changes nothing.
  SetLightenStep(10);
  EXPECT_EQ(LightenColor(MakeRGB(0, 0, 0)), MakeRGB(255, 255, 255));
  EXPECT_EQ(LightenColor(MakeRGB(12, 200, 77)), MakeRGB(255, 255, 255));
  SetLightenStep(0);
  EXPECT_EQ(LightenColor(MakeRGB(12, 200, 77)), MakeRGB(12, 200, 77));
}

TEST_F(LightenTest, StepOutsideRangeIsHeld) {
  // Held at 10, and -3 below at 0.
  SetLightenStep(40);
  EXPECT_EQ(LightenChannel(0), 255);
  SetLightenStep(-3);
  EXPECT_EQ(LightenChannel(9), 9);
}

}  // namespace
}  // namespace qv
