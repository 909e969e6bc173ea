// The COMBOBOX window class.
#include "platform/window/ComboBoxClass.h"

#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {

LRESULT ComboBoxWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ControlDefProc(wnd, msg, wp, lp);
}

LRESULT ComboListWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ControlDefProc(wnd, msg, wp, lp);
}

}  // namespace qv::win::detail
