// Lightening colours toward white: one channel, a whole colour, by the process-wide step.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace qv {

// Tenths (0 to 10) of the way toward white that LightenColor moves a colour; initially 7.
int32_t LightenStep();
void SetLightenStep(int32_t step);

// c + trunc(step * (255 - c) / 10), with the step clamped to 0 .. 10.
uint8_t LightenChannel(uint8_t c);
// LightenChannel on red, green and blue; the high byte is kept.
TColorRef LightenColor(TColorRef color);

}  // namespace qv
