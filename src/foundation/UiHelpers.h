// Small helpers that the window layer and the shell share: menu captions and the scaling of
// dialog measures for large system fonts.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Every "&" doubled; the text "-" alone becomes "- " so that it is not taken for a
// separator.
std::string EscapeMenuCaption(const std::string& text);

// The height of the dialog font, measured when the window framework reads its first form
// (0 until then).
int32_t DialogFontHeight();
void SetDialogFontHeight(int32_t height);
// The pixels scaled for the dialog font: unchanged while its height is below 14, else
// pixels * height / 13, rounded (half away from zero).
int32_t ScaleForDpi(int32_t pixels);

}  // namespace qv
