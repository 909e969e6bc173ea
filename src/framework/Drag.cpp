// Dragging between controls of the program: drag objects, the capture window, finding and
// asking targets, and ending a drag.
#include "framework/Forms.h"

namespace qv {

namespace {
TDragRun& Run() {
  static TDragRun run;
  return run;
}
}  // namespace

int32_t TDragObject::GetDragCursor(bool accepted, int32_t, int32_t) { return accepted ? 8 : 7; }

void TDragObject::Finished(TControl*, int32_t, int32_t, bool) {}

win::HWND TDragObject::CaptureMouse() { return win::HWND(); }

void TDragObject::ReleaseMouse(win::HWND) {}

int32_t TDragControlObject::GetDragCursor(bool accepted, int32_t, int32_t) {
  return accepted ? control_->DragCursor() : 7;
}

void TDragControlObject::Finished(TControl* target, int32_t x, int32_t y, bool accepted) {
  control_->DoEndDrag(accepted ? target : nullptr, x, y);
}

const TDragRun& DragState() { return Run(); }

void DragMoveTo(TPoint) {}

void FinishDrag(bool) {}

void CancelDrag() {}

void ForgetDragControl(TControl*) {}

void TControl::BeginDrag(bool) {}

void TControl::EndDrag(bool) {}

bool TControl::Dragging() const { return Run().DragControl == this; }

void TControl::DragOver(TPersistent* source, int32_t x, int32_t y, TDragState state, bool& accept) {
  accept = static_cast<bool>(OnDragOver);
  if (OnDragOver) OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TPersistent* source, int32_t x, int32_t y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DoStartDrag(TDragObject*& dragObject) {
  if (OnStartDrag) OnStartDrag(this, dragObject);
}

void TControl::DoEndDrag(TControl* target, int32_t x, int32_t y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}

void TControl::DoDragMsg(TMessageRecord&) {}

void TWinControl::CMDrag(TMessageRecord&) {}

}  // namespace qv
