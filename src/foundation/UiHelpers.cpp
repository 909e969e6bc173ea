/*
 * Doubles ampersands for menu captions and scales dialog pixels by a stored font height, which
 * stays 0, meaning no scaling, until SetDialogFontHeight is called.
 */
#include "foundation/UiHelpers.h"

#include <cstdint>

namespace qv {

namespace {
int32_t gDialogFontHeight = 0;
}

std::string EscapeMenuCaption(const std::string& text) {
  if (text == "-") return "- ";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

int32_t DialogFontHeight() { return gDialogFontHeight; }
void SetDialogFontHeight(int32_t height) { gDialogFontHeight = height; }

int32_t ScaleForDpi(int32_t pixels) {
  const int64_t height = gDialogFontHeight;
  if (height < 14) return pixels;
  const int64_t product = int64_t{pixels} * height;
  const int64_t half = 13 / 2;
  // Negative products are negated for the division, so at height 16 the value 10 gives 12 (166 /
  // 13) and -10 gives -12.
  const int64_t scaled = product >= 0 ? (product + half) / 13 : -((-product + half) / 13);
  if (scaled > INT32_MAX) return INT32_MAX;
  if (scaled < INT32_MIN) return INT32_MIN;
  return int32_t(scaled);
}

}  // namespace qv
