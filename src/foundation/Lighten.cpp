#include "foundation/Lighten.h"

#include <algorithm>

namespace qv {

namespace {
int32_t gLightenStep = 7;
}  // namespace

int32_t LightenStep() {
  return gLightenStep;
}

void SetLightenStep(int32_t step) {
  gLightenStep = step;
}

uint8_t LightenChannel(uint8_t c) {
  // A step outside 0 .. 10 would leave the byte range; it is held to the range.
  const int32_t step = std::clamp(gLightenStep, 0, 10);
  return static_cast<uint8_t>(c + step * (255 - c) / 10);
}

TColorRef LightenColor(TColorRef color) {
  const auto r = LightenChannel(static_cast<uint8_t>(color));
  const auto g = LightenChannel(static_cast<uint8_t>(color >> 8));
  const auto b = LightenChannel(static_cast<uint8_t>(color >> 16));
  return (color & 0xFF000000u) | r | (static_cast<TColorRef>(g) << 8) |
         (static_cast<TColorRef>(b) << 16);
}

}  // namespace qv
