// Measuring and drawing owner-drawn menu items in the classic style.
#include "framework/Menus.h"

namespace qv {

namespace {
TMenuImageStrip& StripSlot() {
  static TMenuImageStrip strip;
  return strip;
}
}  // namespace

const TMenuImageStrip& ToolbarImageStrip() { return StripSlot(); }

void SetToolbarImageStrip(TBitmap* strip, int32_t cellSize) { StripSlot() = {strip, cellSize}; }

void TMenuItem::MeasureItem(TCanvas&, int32_t& width, bool, int32_t& height) {
  width = 0;
  height = 0;
}

void TMenuItem::DrawItem(TCanvas& canvas, const TRect& rect, bool topLevel, uint32_t state) {
  AdvancedDrawItem(canvas, rect, state, topLevel);
}

void TMenuItem::AdvancedDrawItem(TCanvas&, const TRect&, uint32_t, bool) {}

void TMenuItem::DrawItemText(TCanvas&, std::u16string, TRect&, bool, uint32_t) {}

}  // namespace qv
