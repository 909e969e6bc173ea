// The filtered two-pass resampler's helpers (the passes are TBitmap::ResampleInto): the
// Mitchell-Netravali cubic (B = C = 1/3, support 2) in single precision, rounding helpers and
// the screen-resolution scale.
#pragma once

#include <cstdint>

namespace qv {

float ResampleFilterWeight(float x);
int32_t CeilToInt(double value);
int32_t FloorToInt(double value);
// value * screen pixels per inch / 96 (integer division).
int32_t ScaleByScreenDpi(int32_t value);

}  // namespace qv
