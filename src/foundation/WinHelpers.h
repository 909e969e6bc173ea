// Small helpers around Windows-style values: packing, points, rectangles, colours and the
// rounding multiply-divide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/WinTypes.h"

namespace qv::win {
struct HWND;
}

namespace qv {

// Low word first argument, high word second.
constexpr int32_t MakeLong(uint16_t low, uint16_t high) {
  return static_cast<int32_t>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}
constexpr int32_t MakeLongWords(uint16_t low, uint16_t high) {
  return MakeLong(low, high);
}

inline void ZeroFill(void* buffer, size_t count) {
  if (count) std::memset(buffer, 0, count);
}

constexpr TPoint MakePoint(int32_t x, int32_t y) {
  return TPoint{x, y};
}
constexpr TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return TRect{left, top, right, bottom};
}
constexpr TRect MakeBoundsRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  return TRect{left, top, left + width, top + height};
}

constexpr TColorRef MakeRGB(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<TColorRef>(red) | (static_cast<TColorRef>(green) << 8) |
         (static_cast<TColorRef>(blue) << 16);
}
// The colour shifted right; callers keep the low byte.
constexpr uint32_t GetRValue(TColorRef c) {
  return c;
}
constexpr uint32_t GetGValue(TColorRef c) {
  return c >> 8;
}
constexpr uint32_t GetBValue(TColorRef c) {
  return c >> 16;
}

// x = signed low 16 bits, y = signed high 16 bits.
constexpr TPoint LParamToPoint(LPARAM lParam) {
  return TPoint{static_cast<int16_t>(static_cast<uint16_t>(lParam & 0xFFFF)),
                static_cast<int16_t>(static_cast<uint16_t>((lParam >> 16) & 0xFFFF))};
}
constexpr LPARAM PointToLParam(TPoint p) {
  return static_cast<LPARAM>(
      static_cast<uint32_t>(MakeLong(static_cast<uint16_t>(p.X), static_cast<uint16_t>(p.Y))));
}

// a * b / c with a 64-bit intermediate, rounded to the nearest with halves away from zero;
// -1 when c is 0 or the result does not fit in signed 32 bits.
constexpr int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  const bool negative = (product < 0) != (c < 0) && product != 0;
  const uint64_t n =
      product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
  const uint64_t d =
      c < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
  const uint64_t q = (n + d / 2) / d;
  if (negative) {
    if (q > 0x80000000ull) return -1;
    return static_cast<int32_t>(0 - static_cast<int64_t>(q));
  }
  if (q > 0x7FFFFFFFull) return -1;
  return static_cast<int32_t>(q);
}

// value x percent / 100, rounded as MulDiv.
constexpr int32_t ScalePercent(int32_t value, int32_t percent) {
  return MulDiv(value, percent, 100);
}

// The window system's minimise and restore animation (a setting; the user's profile is not
// written). Suspend remembers the setting and switches it off; Restore puts it back. Pairs
// nest: only the outermost pair remembers and restores; a Restore without a Suspend does
// nothing.
void SetWindowAnimation(bool on);
void SuspendWindowAnimation();
void RestoreWindowAnimation();
// ShowWindow with the animation suspended around the call.
void ShowWindowWithoutAnimation(win::HWND window, int showCommand);
// The setting that moves the pointer to the default button of dialogs; false when it cannot
// be read.
bool GetSnapToDefaultButton();

// The system's vertical scroll-bar width and horizontal scroll-bar height, read once by
// WindowsInitialization (the 96-dpi values until then).
int32_t VScrollBarWidth();
int32_t HScrollBarHeight();
void ReadScrollBarMetrics();

}  // namespace qv
