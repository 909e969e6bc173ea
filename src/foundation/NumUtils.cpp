/*
 * Does 32-bit unsigned division and rounding that raises an error where a result would wrap,
 * computes real powers, allocates zeroed blocks and runs one coarse millisecond timer. The timer
 * rests on two process-wide atomics, the replaceable clock and the start tick. StartTickTimer has
 * to run before the two timer queries mean anything, and again after SetTickSource, since ticks of
 * different clocks cannot be compared.
 */
#include "foundation/NumUtils.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <new>

#include "foundation/Exceptions.h"

namespace qv {

namespace {

void CheckDivisor(uint32_t divisor) {
  if (divisor == 0) throw EDivByZero("Div by 0");
}

uint32_t CheckedResult(uint64_t value) {
  if (value > UINT32_MAX) RaiseRunError(reIntOverflow);
  return static_cast<uint32_t>(value);
}

uint32_t MonotonicTicks() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::atomic<TTickSource> gTickSource{nullptr};
std::atomic<uint32_t> gTimerStart{0};

}  // namespace

uint32_t DivRoundUp(uint32_t a, uint32_t b) {
  CheckDivisor(b);
  // Adding b - 1 before dividing could wrap for a near the 32-bit limit; testing the remainder
  // cannot.
  return a / b + (a % b != 0 ? 1 : 0);
}

uint32_t RoundUpToMultiple(uint32_t a, uint32_t b) {
  CheckDivisor(b);
  return CheckedResult(static_cast<uint64_t>(DivRoundUp(a, b)) * b);
}

uint32_t RoundToMultiple(uint32_t a, uint32_t b) {
  CheckDivisor(b);
  // For b = 5, b / 2 is 2: 12 gives 14 / 5 = 2, so 10, and 13 gives 15 / 5 = 3, so 15.
  const uint64_t q = (static_cast<uint64_t>(a) + b / 2) / b;
  return CheckedResult(q * b);
}

void DivideWithRemainder(uint32_t dividend, uint16_t divisor, uint16_t& quotient,
                         uint16_t& remainder) {
  CheckDivisor(divisor);
  const uint32_t q = dividend / divisor;
  if (q > UINT16_MAX) RaiseRunError(reIntOverflow);  // the quotient has 16 bits only
  quotient = static_cast<uint16_t>(q);
  remainder = static_cast<uint16_t>(dividend % divisor);
}

double IntegerPower(double x, int32_t power) {
  if (x == 0.0 && power < 0) RaiseRunError(reZeroDivide);
  // The magnitude in 64 bits: -INT32_MIN does not fit in 32.
  uint64_t n = power < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(power))
                         : static_cast<uint64_t>(power);
  // Each set bit of n multiplies in the matching square: for power 5 (binary 101) the result takes
  // x, skips x^2 and takes x^4.
  double result = 1.0;
  double square = x;
  while (n != 0) {
    if (n & 1) result *= square;
    n >>= 1;
    if (n != 0) square *= square;
  }
  return power < 0 ? 1.0 / result : result;
}

double RealPower(double base, double exponent) {
  if (exponent == 0.0) return 1.0;
  if (base == 0.0) {
    if (exponent > 0.0) return 0.0;
    RaiseRunError(reZeroDivide);
  }
  // This path also serves negative bases, which have no real logarithm: -2 to the 3 is -8. The
  // magnitude limit keeps the cast within int32_t.
  if (std::trunc(exponent) == exponent && std::fabs(exponent) <= 2147483647.0)
    return IntegerPower(base, static_cast<int32_t>(exponent));
  if (base < 0.0) RaiseRunError(reInvalidOp);  // the logarithm of a negative number
  return std::exp(exponent * std::log(base));
}

std::unique_ptr<uint8_t[]> AllocZeroed(size_t count) {
  try {
    return std::make_unique<uint8_t[]>(count);  // value-initialised: zeros
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

uint32_t CurrentTickCount() {
  // Loaded once, so a concurrent SetTickSource(nullptr) cannot slip in between the test and the
  // call.
  const TTickSource source = gTickSource.load();
  return source ? source() : MonotonicTicks();
}

void SetTickSource(TTickSource source) {
  gTickSource.store(source);
}

uint32_t StartTickTimer() {
  const uint32_t now = CurrentTickCount();
  gTimerStart.store(now);
  return now;
}

bool TickTimerElapsed(uint32_t milliseconds) {
  // Unsigned subtraction wraps, so a start just before the 32-bit wrap still measures right.
  return CurrentTickCount() - gTimerStart.load() >= milliseconds;
}

uint32_t TickTimerLeft(uint32_t milliseconds) {
  const uint32_t elapsed = CurrentTickCount() - gTimerStart.load();
  // Compared first because the unsigned subtraction would wrap once elapsed passes milliseconds.
  return elapsed >= milliseconds ? 0 : milliseconds - elapsed;
}

}  // namespace qv
