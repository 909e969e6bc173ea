/*
 * Moves a form that hangs over the edge of the main monitor's work area back inside it, keeping
 * its size.
 */
#include "framework/WorkArea.h"

#include <algorithm>

#include "framework/Forms.h"
#include "framework/MessageDialog.h"

namespace qv {

void KeepInsideWorkArea(TForm& form) {
  const TRect work = GetMainMonitorWorkArea();
  if (work.Width() <= 0 || work.Height() <= 0) return;
  // In a range of 0..1000, a length of 300 at 900 moves to 700, and at -50 to 0.
  const auto inside = [](int32_t at, int32_t length, int32_t from, int32_t to) {
    return length > to - from ? at : std::max(from, std::min(at, to - length));
  };
  const int32_t left = inside(form.Left(), form.Width(), work.Left, work.Right);
  const int32_t top = inside(form.Top(), form.Height(), work.Top, work.Bottom);
  if (left != form.Left() || top != form.Top()) form.SetBounds(left, top, form.Width(), form.Height());
}

}  // namespace qv
