// What the command callbacks ask of the pages: installed by the program's start-up.
#pragma once

#include <string>

#include "panels/BookmarkNames.h"
#include "shell/CommandCallbacks.h"

namespace qv {

class TPanelCallbackServices : public ICallbackServices {
 public:
  // The Bookmarks page's reserved name (with its message).
  bool IsReservedBookmarkName(const std::string& name) override { return qv::IsReservedBookmarkName(name); }
};

}  // namespace qv
