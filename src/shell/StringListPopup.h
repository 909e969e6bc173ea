// The pop-up list of strings: the document's bookmark names shown by command 4538 and by a
// click on the status bar's first panels; the item picked goes to a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace qv {

// Shows the items as a pop-up menu at the screen point, or centred over the main window
// without one, and calls chosen with the index of the item picked ("&" in an item shows as
// itself). Nothing for an empty list or without a main window.
void ShowStringListPopup(const std::vector<std::string>& items, std::function<void(int32_t)> chosen,
                         std::optional<TPoint> screen = std::nullopt);

}  // namespace qv
