// The track bar window class.
#include "platform/window/TrackBarClass.h"

#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {

LRESULT TrackBarWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ControlDefProc(wnd, msg, wp, lp);
}

}  // namespace qv::win::detail
