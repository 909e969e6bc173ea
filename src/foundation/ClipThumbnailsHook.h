// The clip library's thumbnails are drawn from the colour scheme and the view options: the
// options editor and the application of personal settings have them drawn again through this
// hook, which the program's start-up installs (nothing happens without one).
#pragma once

#include <functional>

namespace qv {

void SetClearClipThumbnailsHook(std::function<void()> hook);
void ClearClipThumbnails();

}  // namespace qv
