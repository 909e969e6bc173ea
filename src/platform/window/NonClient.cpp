// The frame of windows. For now nothing is drawn: the frame's room stays as WM_NCCALCSIZE's
// default gives it and shows what the surface held.
#include "platform/window/NonClient.h"

namespace qv::win {

void DrawNonClient(HWND, HDC, HRGN) {}

}  // namespace qv::win
