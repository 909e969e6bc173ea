/*
 * Checks the integer and real arithmetic helpers, byte swapping, zeroed allocation and the tick
 * timer, mostly at the edges of their ranges. Division by zero and results too wide for their type
 * must raise exceptions, not wrap. The timer tests put a counter they control behind the clock
 * through the TickTimer fixture, which gives the real clock back afterwards.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "foundation/Exceptions.h"
#include "foundation/NumUtils.h"

namespace qv {
namespace {

TEST(NumUtils, MinMaxAndRangeAreSigned) {
  EXPECT_EQ(MinOf(-1, 1), -1);
  EXPECT_EQ(MaxOf(-1, 1), 1);
  EXPECT_EQ(MaxOf(INT_MIN, INT_MAX), INT_MAX);
  // Both bounds belong to the range, so 5 lies in 5 to 5.
  EXPECT_TRUE(InRange(5, 5, 5));
  EXPECT_TRUE(InRange(-3, -5, 0));
  EXPECT_FALSE(InRange(6, 0, 5));
  EXPECT_FALSE(InRange(-1, 0, 5));
}

TEST(NumUtils, RoundingDivisions) {
  struct Case {
    // Three roundings of a by b: the quotient rounded up, the multiple above, and the nearest
    // multiple. 14 by 10 gives 2, 20 and 10. The rows with UINT32_MAX would go wrong if a + b - 1
    // were formed in 32 bits.
    uint32_t a, b, divUp, upToMultiple, toMultiple;
  };
  const Case cases[] = {
      {15, 10, 2, 20, 20},  // half: up
      {14, 10, 2, 20, 10},
      {20, 10, 2, 20, 20},
      {0, 7, 0, 0, 0},
      {1, 3, 1, 3, 0},
      {2, 3, 1, 3, 3},
      {UINT32_MAX, 1, UINT32_MAX, UINT32_MAX, UINT32_MAX},
      {UINT32_MAX, UINT32_MAX, 1, UINT32_MAX, UINT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DivRoundUp(c.a, c.b), c.divUp) << c.a << "/" << c.b;
    EXPECT_EQ(RoundUpToMultiple(c.a, c.b), c.upToMultiple) << c.a << "/" << c.b;
    EXPECT_EQ(RoundToMultiple(c.a, c.b), c.toMultiple) << c.a << "/" << c.b;
  }
}

TEST(NumUtils, DivisionErrorsRaise) {
  try {
    DivRoundUp(1, 0);
    FAIL();
  } catch (const EDivByZero& e) {
    EXPECT_EQ(e.Message(), "Div by 0");
  }
  EXPECT_THROW(RoundUpToMultiple(1, 0), EDivByZero);
  EXPECT_THROW(RoundToMultiple(1, 0), EDivByZero);
  uint16_t q = 0, r = 0;
  EXPECT_THROW(DivideWithRemainder(1, 0, q, r), EDivByZero);
  // Results that do not fit in 32 bits.
  EXPECT_THROW(RoundUpToMultiple(UINT32_MAX, 10), EIntOverflow);
  EXPECT_THROW(RoundToMultiple(UINT32_MAX, 10), EIntOverflow);  // ...295 rounds up
  // 4294967294 leaves 4 when divided by 10, so it rounds down and still fits.
  EXPECT_EQ(RoundToMultiple(UINT32_MAX - 1, 10), 4294967290u);
  // A quotient above 16 bits.
  EXPECT_THROW(DivideWithRemainder(0x10000, 1, q, r), EIntOverflow);
}

TEST(NumUtils, DivideWithRemainder) {
  uint16_t q = 0, r = 0;
  // 14285 * 7 is 99995, which leaves 5.
  DivideWithRemainder(100000, 7, q, r);
  EXPECT_EQ(q, 14285);
  EXPECT_EQ(r, 5);
  // 0xFFFF * 0xFFFF is 0xFFFE0001, and the largest remainder, 0xFFFE, brings it to 0xFFFEFFFF.
  DivideWithRemainder(0xFFFEFFFF, 0xFFFF, q, r);  // the largest quotient that fits
  EXPECT_EQ(q, 0xFFFF);
  EXPECT_EQ(r, 0xFFFE);
}

TEST(NumUtils, Powers) {
  EXPECT_EQ(IntegerPower(2, 10), 1024.0);
  EXPECT_EQ(IntegerPower(2, -2), 0.25);
  EXPECT_EQ(IntegerPower(-3, 3), -27.0);
  EXPECT_EQ(IntegerPower(5, 0), 1.0);
  EXPECT_EQ(IntegerPower(0, 0), 1.0);
  EXPECT_EQ(IntegerPower(1, INT_MIN), 1.0);  // the magnitude of INT_MIN
  EXPECT_EQ(IntegerPower(-1, INT_MIN), 1.0);
  EXPECT_THROW(IntegerPower(0, -1), EZeroDivide);

  EXPECT_EQ(RealPower(0, 0), 1.0);
  EXPECT_EQ(RealPower(7, 0), 1.0);
  EXPECT_EQ(RealPower(0, 2.5), 0.0);
  EXPECT_EQ(RealPower(-2, 3), -8.0);  // integral: through IntegerPower
  EXPECT_EQ(RealPower(2, -1), 0.5);
  EXPECT_DOUBLE_EQ(RealPower(4, 0.5), 2.0);
  // Both sides are infinite: 1e10 * log 2 is about 6.9e9, far more than exp can represent.
  EXPECT_DOUBLE_EQ(RealPower(2, 1e10), std::exp(1e10 * std::log(2.0)));  // beyond 32 bits
  EXPECT_THROW(RealPower(0, -2), EZeroDivide);
  EXPECT_THROW(RealPower(0, -0.5), EZeroDivide);
  // An exponent that is not whole has no real result for a negative base, so the call raises
  // instead of returning NaN.
  EXPECT_THROW(RealPower(-8, 1.0 / 3), EInvalidOp);
}

TEST(NumUtils, ByteSwaps) {
  // Only the lower two bytes change places; the upper half stays.
  EXPECT_EQ(SwapBytes16(0x11223344u), 0x11224433u);
  EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapBytes32(SwapBytes32(0xDEADBEEFu)), 0xDEADBEEFu);
}

TEST(NumUtils, AllocZeroed) {
  auto block = AllocZeroed(4096);
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  // A size of zero still gives a block, so callers need no special case.
  EXPECT_NE(AllocZeroed(0), nullptr);
  // AddressSanitizer ends the process on an impossible size instead of failing the call.
#if !defined(__SANITIZE_ADDRESS__) && !defined(QV_ASAN_RUNTIME)
  EXPECT_THROW(AllocZeroed(SIZE_MAX / 2), EOutOfMemory);
#endif
}

uint32_t gFakeTicks = 0;
uint32_t FakeTicks() {
  return gFakeTicks;
}

class TickTimer : public ::testing::Test {
 protected:
  void SetUp() override { SetTickSource(&FakeTicks); }
  // A null source brings the real clock back, on which the TickTimerClock test below depends.
  void TearDown() override { SetTickSource(nullptr); }
};

TEST_F(TickTimer, MeasuresAcrossTheWrap) {
  gFakeTicks = 0xFFFFFF00u;  // 256 ms before the 32-bit count wraps
  EXPECT_EQ(StartTickTimer(), 0xFFFFFF00u);
  // The limit counts as reached when it is equalled, so 0 ms have passed at once.
  EXPECT_TRUE(TickTimerElapsed(0));
  EXPECT_FALSE(TickTimerElapsed(1));
  gFakeTicks = 0x000000FFu;  // 511 ms later, after the wrap
  EXPECT_TRUE(TickTimerElapsed(511));
  EXPECT_FALSE(TickTimerElapsed(512));
  StartTickTimer();  // restarting measures from now
  EXPECT_FALSE(TickTimerElapsed(1));
}

TEST(TickTimerClock, RealClockIsMonotonic) {
  const uint32_t a = CurrentTickCount();
  const uint32_t b = CurrentTickCount();
  // The unsigned difference stays right even if the count wraps between the two readings.
  EXPECT_LT(b - a, 1000u);
  StartTickTimer();
  EXPECT_FALSE(TickTimerElapsed(3600 * 1000));
}

}  // namespace
}  // namespace qv
