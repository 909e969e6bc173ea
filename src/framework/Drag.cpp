// Dragging between controls of the program: drag objects, the capture window, finding and
// asking targets, and ending a drag.
//
// One drag runs at a time; its state is TDragRun. A drag is requested (DragControl set), then
// captured (DragObject set, a hidden utility window holding the mouse capture), then moving
// once the pointer left the 5-pixel square around the start. Every move asks the window under
// the pointer which control lies there (CM_DRAG dmFindTarget) and tells that target enter,
// move and leave; the answer to the move decides the cursor. The release asks the target a
// last time (leave) and drops only when it still accepts; otherwise it cancels.
//
// Handlers run in the middle of all this and may end the drag themselves (CancelDrag,
// EndDrag, a modal form, destroying the dragged control): after every message to a target
// the code checks that the same drag still runs before it goes on, and a drag that is being
// ended is never ended a second time.
#include <cstdlib>

#include "foundation/WinHelpers.h"
#include "framework/Forms.h"

namespace qv {

namespace {

TDragRun& RunningDrag() {
  static TDragRun run;
  return run;
}

// What the drag keeps beside the published state.
struct TDragExtraState {
  TControl* Source = nullptr;    // the dragged control, kept while the drag ends too
  bool SourceGone = false;       // it was destroyed: the drag object is not called again
  bool Finishing = false;        // FinishDrag is under way
  win::HWND CaptureWindow;       // the utility window made by CaptureMouse
};
TDragExtraState& DragExtra() {
  static TDragExtraState extra;
  return extra;
}

constexpr int32_t kDragThreshold = 5;

bool DragStillRuns(const TDragObject* object) {
  return RunningDrag().DragObject == object && !DragExtra().Finishing;
}

// Sends CM_DRAG of a kind to the current target's window with the point and source given; 0
// without a target.
LRESULT SendToDragTarget(TDragMessage kind, TPoint pos, TDragObject* source) {
  const TDragRun& run = RunningDrag();
  if (!run.DragTarget || !run.DragTargetWindow) return 0;
  TDragRec rec{pos, source, run.DragTarget};
  return win::SendMessageA(run.DragTargetWindow, CM_DRAG, kind, reinterpret_cast<LPARAM>(&rec));
}

// The capture window's procedure: moves follow the pointer, the release drops.
void DragWindowProc(void*, TMessageRecord& message) {
  switch (message.Msg) {
    case win::WM_MOUSEMOVE: {
      TPoint p = LParamToPoint(message.LParam);
      win::ClientToScreen(DragExtra().CaptureWindow, p);
      DragMoveTo(p);
      break;
    }
    case win::WM_LBUTTONUP:
      FinishDrag(true);
      break;
    default:
      break;
  }
}

void ReleaseCaptureWindow(win::HWND window) {
  if (window && win::GetCapture() == window) win::ReleaseCapture();
  if (DragExtra().CaptureWindow == window) DragExtra().CaptureWindow = win::HWND();
  DestroyUtilityWindow(window);
}

}  // namespace

// ---- Drag objects ----

int32_t TDragObject::GetDragCursor(bool accepted, int32_t, int32_t) { return accepted ? 8 : 7; }

void TDragObject::Finished(TControl*, int32_t, int32_t, bool) {}

win::HWND TDragObject::CaptureMouse() {
  const win::HWND window = CreateUtilityWindow({&DragWindowProc, nullptr});
  DragExtra().CaptureWindow = window;
  if (window) win::SetCapture(window);
  return window;
}

void TDragObject::ReleaseMouse(win::HWND window) { ReleaseCaptureWindow(window); }

int32_t TDragControlObject::GetDragCursor(bool accepted, int32_t, int32_t) {
  return accepted ? control_->DragCursor() : 7;
}

void TDragControlObject::Finished(TControl* target, int32_t x, int32_t y, bool accepted) {
  control_->DoEndDrag(accepted ? target : nullptr, x, y);
}

// ---- The running drag ----

const TDragRun& DragState() { return RunningDrag(); }

void DragMoveTo(TPoint screen) {
  TDragRun& run = RunningDrag();
  TDragObject* const object = run.DragObject;
  if (!object || DragExtra().Finishing) return;
  if (!run.DragMoved) {
    if (std::abs(screen.X - run.DragStartPos.X) < kDragThreshold &&
        std::abs(screen.Y - run.DragStartPos.Y) < kDragThreshold)
      return;
    run.DragMoved = true;
  }

  // The control under the point, as the window there answers.
  const win::HWND window = OwnWindowAtPoint(screen);
  TControl* target = nullptr;
  if (window) {
    TDragRec rec{screen, object, nullptr};
    target = reinterpret_cast<TControl*>(
        win::SendMessageA(window, CM_DRAG, dmFindTarget, reinterpret_cast<LPARAM>(&rec)));
    if (!DragStillRuns(object)) return;
  }

  if (target != run.DragTarget) {
    SendToDragTarget(dmDragLeave, run.DragPos, object);
    if (!DragStillRuns(object)) return;
    run.DragTarget = target;
    run.DragTargetWindow = target ? window : win::HWND();
    run.DragPos = screen;
    SendToDragTarget(dmDragEnter, screen, object);
    if (!DragStillRuns(object)) return;
  }

  run.DragPos = screen;
  const bool accepted = SendToDragTarget(dmDragMove, screen, object) != 0;
  if (!DragStillRuns(object)) return;
  if (TApp* app = Application())
    win::SetCursor(app->GetCursor(object->GetDragCursor(accepted, screen.X, screen.Y)));
}

void FinishDrag(bool drop) {
  TDragRun& run = RunningDrag();
  TDragExtraState& extra = DragExtra();
  if (extra.Finishing) return;
  TDragObject* const object = run.DragObject;
  if (!object) {
    // Requested but not yet captured: BeginDrag sees the request withdrawn.
    run.DragControl = nullptr;
    return;
  }
  extra.Finishing = true;
  const bool freeObject = run.DragFreeObject;

  run.DragControl = nullptr;
  ReleaseCaptureWindow(run.DragCaptureWindow);  // the object's ReleaseMouse, object untouched
  run.DragCaptureWindow = win::HWND();
  win::SetCursor(run.DragSavedCursor);

  TPoint end = run.DragTarget ? run.DragTarget->ScreenToClient(run.DragPos) : run.DragPos;
  // The final answer is asked only of a drag that moved; a source being destroyed is not
  // offered to anyone again.
  bool accepted = run.DragMoved && !extra.SourceGone;
  if (accepted) accepted = SendToDragTarget(dmDragLeave, run.DragPos, object) != 0;
  accepted = accepted && drop && !extra.SourceGone;

  run.DragObject = nullptr;
  if (accepted) {
    SendToDragTarget(dmDragDrop, run.DragPos, object);
  } else {
    run.DragPos = TPoint{0, 0};
    end = TPoint{0, 0};
    SendToDragTarget(dmDragCancel, run.DragPos, object);
  }

  if (!extra.SourceGone) object->Finished(run.DragTarget, end.X, end.Y, accepted);

  run.DragTarget = nullptr;
  run.DragTargetWindow = win::HWND();
  if (freeObject) delete object;
  extra.Finishing = false;
  extra.Source = nullptr;
  extra.SourceGone = false;
  HotKeyManager().UnregisterEscapeKey();
}

void CancelDrag() {
  if (RunningDrag().DragObject) FinishDrag(false);
  RunningDrag().DragControl = nullptr;
}

void ForgetDragControl(TControl* control) {
  TDragRun& run = RunningDrag();
  TDragExtraState& extra = DragExtra();
  if (!control) return;
  if (run.DragTarget == control) {
    run.DragTarget = nullptr;
    run.DragTargetWindow = win::HWND();
  }
  if (extra.Source == control) {
    extra.SourceGone = true;
    if (run.DragControl == control) FinishDrag(false);
    run.DragControl = nullptr;
    if (!extra.Finishing) {
      // Requested but never captured, or ended just now: nothing refers to it any more.
      extra.Source = nullptr;
      extra.SourceGone = false;
    }
  }
}

// ---- TControl ----

void TControl::BeginDrag(bool immediate) {
  TDragRun& run = RunningDrag();
  // One drag at a time, and none while one is ending (its handlers run with DragControl
  // already clear, and a new drag would have its state taken away by the ending one).
  if (run.DragControl || run.DragObject || DragExtra().Finishing) return;
  run.DragControl = this;
  DragExtra().Source = this;
  DragExtra().SourceGone = false;

  // The press ends as a release where the pointer is now, so the control's own press
  // handling (its capture above all) is over.
  if (ControlState() & csLButtonDown)
    Perform(win::WM_LBUTTONUP, 0, PointToLParam(ScreenToClient(GetCursorPoint())));
  if (run.DragControl != this) {
    if (DragExtra().Source == this) DragExtra().Source = nullptr;
    return;
  }

  TDragObject* object = nullptr;
  run.DragFreeObject = false;
  DoStartDrag(object);
  if (run.DragControl != this) {  // OnStartDrag withdrew the request; no object was made
    if (DragExtra().Source == this) DragExtra().Source = nullptr;
    return;
  }
  if (!object) {
    object = new TDragControlObject(this);
    run.DragFreeObject = true;
  }

  run.DragObject = object;
  run.DragTarget = nullptr;
  run.DragTargetWindow = win::HWND();
  run.DragStartPos = GetCursorPoint();
  run.DragPos = run.DragStartPos;
  run.DragSavedCursor = win::GetCursor();
  run.DragMoved = immediate;
  run.DragCaptureWindow = object->CaptureMouse();
  if (immediate) DragMoveTo(run.DragStartPos);
  if (DragStillRuns(object)) HotKeyManager().RegisterEscapeKey();
}

void TControl::EndDrag(bool drop) {
  if (Dragging()) FinishDrag(drop);
}

bool TControl::Dragging() const { return RunningDrag().DragControl == this; }

void TControl::DragOver(TPersistent* source, int32_t x, int32_t y, TDragState state, bool& accept) {
  accept = true;
  if (OnDragOver)
    OnDragOver(this, source, x, y, state, accept);
  else
    accept = false;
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

void TControl::DoDragMsg(TMessageRecord& message) {
  const auto* rec = reinterpret_cast<const TDragRec*>(message.LParam);
  if (!rec) return;
  TPersistent* source = rec->Source;
  if (auto* own = dynamic_cast<TDragControlObject*>(rec->Source)) source = own->Control();
  const TPoint p = ScreenToClient(rec->Pos);
  switch (message.WParam) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
      bool accept = true;
      DragOver(source, p.X, p.Y, static_cast<TDragState>(message.WParam), accept);
      message.Result = accept ? 1 : 0;
      break;
    }
    case dmDragDrop:
      DragDrop(source, p.X, p.Y);
      break;
    default:
      break;
  }
}

// ---- TWinControl ----

void TWinControl::CMDrag(TMessageRecord& message) {
  const auto* rec = reinterpret_cast<const TDragRec*>(message.LParam);
  if (!rec) return;
  switch (message.WParam) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove:
    case dmDragDrop:
      if (rec->Target) rec->Target->DoDragMsg(message);
      break;
    case dmFindTarget: {
      TControl* control = ControlAtPos(ScreenToClient(rec->Pos), false);
      message.Result = reinterpret_cast<LRESULT>(control ? control : this);
      break;
    }
    default:
      break;
  }
}

}  // namespace qv
