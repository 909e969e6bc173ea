// The progress bar window class.
#include "platform/window/ProgressBarClass.h"

#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {

LRESULT ProgressBarWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ControlDefProc(wnd, msg, wp, lp);
}

}  // namespace qv::win::detail
