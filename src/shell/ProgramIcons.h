// Window icons made from the program's pictures and the desktop's icon theme: the program's
// own (APPICON) and the small file-type icons of the document tab bar, each made once and
// kept until FreeProgramIcons.
#pragma once

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"
#include "platform/window/Window.h"

namespace qv {

class TBitmap;

// An icon of the bitmap's cell. Pixels keep their alpha when the picture has any; otherwise
// they are opaque, and pixels of the transparent colour (when given) are transparent. 0 when
// the cell is empty or lies outside the picture.
win::HICON IconFromBitmapCell(TBitmap& bitmap, const TRect& cell, const TColorRef* transparent);
// The program's icon (0 when its picture cannot be had, for one without a PNG class).
win::HICON ProgramIcon();
// The small icon of a file's type, as the document tab bar shows it: the icon theme's picture
// of the file's MIME type (platform/desktop/MimeDatabase.h) at 16 pixels, else the program's
// own glyph of the type (0 as above).
win::HICON FileTypeIcon(const std::string& path);
// The program's icon resampled to size x size as PNG bytes (the desktop's copy of it); empty
// when it cannot be had.
std::string ProgramIconPng(int32_t size);
void FreeProgramIcons();

}  // namespace qv
