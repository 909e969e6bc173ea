// The up-down control window class.
#include "platform/window/UpDownClass.h"

#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {

LRESULT UpDownWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ControlDefProc(wnd, msg, wp, lp);
}

}  // namespace qv::win::detail
