// The tree view window class.
#include "platform/window/TreeViewClass.h"

#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {

LRESULT TreeViewWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ControlDefProc(wnd, msg, wp, lp);
}

}  // namespace qv::win::detail
