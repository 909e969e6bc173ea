// The program's own icon at the sizes the desktop asks for. Icons keep their transparency:
// the document pictures' PNG class blends alpha over white, which suits a page but leaves a
// white square on a panel or in a file manager, so icons are resampled here on cairo's
// premultiplied ARGB surfaces and written back as RGBA PNG.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::desktop {

inline constexpr int32_t kMaxIconPictureSize = 1024;
inline constexpr size_t kMaxIconPictureBytes = 16u << 20;

// `png` resampled to size x size with its alpha kept: the PNG file's bytes, or "" when the
// input is not a readable PNG, is larger than kMaxIconPictureBytes or kMaxIconPictureSize a
// side, or the size is outside 1..kMaxIconPictureSize.
std::string ResizeIconPng(std::string_view png, int32_t size);

}  // namespace qv::desktop
