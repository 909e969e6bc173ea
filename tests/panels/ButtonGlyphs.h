// How much of a command-bar button its image covers, painted over a stand-in strip of black
// images (the program's strip is a resource the test programs do not carry). The strip the
// process had is put back.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "shell/CommandBar.h"
#include "shell/ToolbarImages.h"

namespace qv::test {

// The pixels of the button that its image changes.
inline int32_t ButtonGlyphPixels(TCommandBarButton& button) {
  TBitmap saved;
  saved.Assign(&ToolbarImages());
  const int32_t size = ToolbarMetrics().ImageSize;
  TBitmap& strip = ToolbarImages();
  strip.ApplyPixelFormat(pf24bit);
  strip.ApplySize(size * 442, size);
  strip.Canvas().Brush().ApplyColor(0x000000);
  strip.Canvas().FillRectangle(TRect{0, 0, size * 442, size});
  TCommandButtonLook look = button.Look();
  int32_t differing = 0;
  if (look.Width > 0 && look.Height > 0) {
    std::vector<uint32_t> drawn(static_cast<size_t>(look.Width * look.Height)), blank(drawn.size());
    PaintCommandButtonPixels(look, drawn.data(), look.Width);
    look.Strip = nullptr;
    PaintCommandButtonPixels(look, blank.data(), look.Width);
    for (size_t i = 0; i < drawn.size(); ++i) differing += drawn[i] != blank[i];
  }
  strip.Assign(&saved);
  return differing;
}

}  // namespace qv::test
