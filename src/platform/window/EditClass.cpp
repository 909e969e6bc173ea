#include "platform/window/EditClass.h"

#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {

LRESULT EditWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ControlDefProc(wnd, msg, wp, lp);
}

}  // namespace qv::win::detail
