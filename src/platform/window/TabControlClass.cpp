// The tab control window class.
#include "platform/window/TabControlClass.h"

#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {

LRESULT TabControlWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ControlDefProc(wnd, msg, wp, lp);
}

}  // namespace qv::win::detail
