// Pixel constants given for 96 pixels per inch that follow the screen's resolution.
//
// A unit registers each such constant where it lives (at static start-up or in its own
// start-up); the toolbar unit's start-up runs ScaleRegisteredConstants once, before any window
// exists, which multiplies every registered constant by pixels per inch / 96 when the screen
// is not at 96, adding 1 to an even result of a constant marked odd. A constant registered
// after that is scaled at once.
#pragma once

#include <cstdint>

namespace qv {

void RegisterScreenScaledConstant(int32_t& value, bool makeOdd = false);
void ScaleRegisteredConstants();
// The scaling has run.
bool RegisteredConstantsScaled();
// Tests at another resolution: every constant the scaling changed gets its value at 96 back,
// and the next ScaleRegisteredConstants scales again. Constants registered after the scaling
// (scaled at once) are not tracked and keep their value.
void RestoreScreenScaledConstants();

// One-line registration at namespace scope: `const TScreenScaled gScaledX(x);`.
struct TScreenScaled {
  explicit TScreenScaled(int32_t& value, bool makeOdd = false) { RegisterScreenScaledConstant(value, makeOdd); }
};

}  // namespace qv
