// Pictures of the desktop's icon theme (platform/desktop/IconTheme.h) as bitmaps: the file
// found for a name is read by the program's PNG class (whatever alpha it has is blended over
// white) and resampled when it is not of the size asked for. A missing PNG class, a missing
// file, one larger than kMaxThemePictureBytes or a damaged one gives no picture, so the
// caller keeps its own art.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TBitmap;

inline constexpr int64_t kMaxThemePictureBytes = 1 << 20;

// The first of the names found in the theme, made 24-bit and size x size. Pictures read are
// kept per file and size, so a bar rebuilt for the same size reads no file again.
bool LoadThemePicture(const std::vector<std::string>& names, int32_t size, TBitmap& out);
// Forgets the kept pictures (the theme changed; tests).
void ClearThemePictureCache();
// A PNG file as a 24-bit bitmap of its own size; false when it cannot be read.
bool LoadPngPicture(const std::string& path, TBitmap& out);

// The theme size a picture is looked up at for a cell of the size: the largest of the usual
// theme sizes (16, 22, 24, 32, 48, ...) that fits the cell.
int32_t ThemePictureSize(int32_t cell);

}  // namespace qv
