// Integer arithmetic helpers, powers, byte swaps, zeroed memory and the process-wide coarse
// tick timer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

constexpr int32_t MinOf(int32_t a, int32_t b) {
  return a < b ? a : b;
}
constexpr int32_t MaxOf(int32_t a, int32_t b) {
  return a > b ? a : b;
}
// low <= value <= high.
constexpr bool InRange(int32_t value, int32_t low, int32_t high) {
  return low <= value && value <= high;
}

// The helpers below raise EDivByZero ("Div by 0") for a divisor of 0, and EIntOverflow when
// the result does not fit in its type.

// a / b rounded up.
uint32_t DivRoundUp(uint32_t a, uint32_t b);
// a rounded up to a multiple of b.
uint32_t RoundUpToMultiple(uint32_t a, uint32_t b);
// a rounded to the nearest multiple of b, halves up (15 -> 20, 14 -> 10 for b = 10).
uint32_t RoundToMultiple(uint32_t a, uint32_t b);
// 32-bit dividend by 16-bit divisor into a 16-bit quotient and remainder.
void DivideWithRemainder(uint32_t dividend, uint16_t divisor, uint16_t& quotient,
                         uint16_t& remainder);

// x to an integer power by repeated squaring; a negative power gives the reciprocal, power 0
// gives 1. Raises EZeroDivide for 0 to a negative power.
double IntegerPower(double x, int32_t power);
// base to the exponent: exponent 0 gives 1; base 0 with a positive exponent gives 0; an
// integral exponent of at most 2147483647 in magnitude goes through IntegerPower; otherwise
// e^(exponent x ln(base)). Raises EZeroDivide for base 0 with a negative exponent and
// EInvalidOp for a negative base with a non-integral exponent.
double RealPower(double base, double exponent);

// Exchanges the two low bytes, keeping the high 16 bits.
constexpr uint32_t SwapBytes16(uint32_t v) {
  return (v & 0xFFFF0000u) | ((v & 0xFFu) << 8) | ((v >> 8) & 0xFFu);
}
// Reverses the byte order.
constexpr uint32_t SwapBytes32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// A block of count bytes filled with zeros; raises EOutOfMemory when it cannot be had.
std::unique_ptr<uint8_t[]> AllocZeroed(size_t count);

// ---- Tick timer -------------------------------------------------------------------------
// Ticks are milliseconds of a monotonic clock, kept in 32 bits that wrap after 49.7 days.

using TTickSource = uint32_t (*)();
// The current tick count.
uint32_t CurrentTickCount();
// Replaces the clock (tests); nullptr restores the monotonic clock.
void SetTickSource(TTickSource source);

// Remembers the current tick count as the start of the one process-wide timer; returns it.
uint32_t StartTickTimer();
// True when at least milliseconds have passed since the last StartTickTimer.
bool TickTimerElapsed(uint32_t milliseconds);
// The milliseconds left until TickTimerElapsed(milliseconds) holds (0 once it does).
uint32_t TickTimerLeft(uint32_t milliseconds);

}  // namespace qv
