#include "shell/FloatingToolbar.h"

#include <algorithm>

namespace qv {

const int32_t kBrowseObjectIds[15] = {4230, 4232, 4236, 4238, 4240, 4242, 4234, static_cast<int32_t>(0x80000000),
                                      4231, 4235, 4237, 4239, 4241, 4233, 0};

TFloatingToolbarLayout LayoutFloatingToolbar(const int32_t* ids, int32_t count, int32_t buttonSize,
                                             int32_t spacing) {
  TFloatingToolbarLayout out;
  int32_t x = spacing + 2;
  int32_t width = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = ids[i];
    if (id == 0) break;
    if (id == static_cast<int32_t>(0x80000000)) {
      x = spacing;
      ++out.Rows;
      continue;
    }
    x += buttonSize + spacing;
    width = std::max(width, x);
    out.Ids.push_back(id);
  }
  out.ClientWidth = width;
  out.ClientHeight = out.Rows * (buttonSize + spacing) + spacing + 2;
  return out;
}

TRect FitFullPreview(TRect b, const TRect& work) {
  const int32_t w = b.Right - b.Left, h = b.Bottom - b.Top;
  if (b.Right > work.Right) b.Left = std::max(work.Left, work.Right - w);
  if (b.Left < work.Left) b.Left = work.Left;
  if (b.Bottom > work.Bottom) b.Top = std::max(work.Top, work.Bottom - h);
  if (b.Top < work.Top) b.Top = work.Top;
  b.Right = b.Left + w;
  b.Bottom = b.Top + h;
  return b;
}

bool ReadWritingTargetAmount(const std::string& text, int32_t& amount) {
  if (text.empty() || text.size() > 9) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 10 || v > 1000000) return false;
  amount = static_cast<int32_t>(v);
  return true;
}

std::string WritingTargetPanelText(const TWritingTarget& target, int32_t currentCount) {
  static const char* const kUnits[] = {"characters", "characters", "words"};
  const int32_t done = std::clamp(currentCount - target.BaseCount, 0, target.Amount);
  return "   " + std::to_string(done) + " of " + std::to_string(target.Amount) + " " +
         kUnits[std::min<uint8_t>(target.Unit, 2)] + "   ";
}

}  // namespace qv
