#include "platform/window/ListBoxClass.h"

#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {

LRESULT ListBoxWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ControlDefProc(wnd, msg, wp, lp);
}

}  // namespace qv::win::detail
