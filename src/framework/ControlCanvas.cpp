// Control canvases and the two painting bases: TGraphicControl (windowless, painted on the
// parent's window) and TCustomControl (windowed, painting itself).
//
// A canvas obtains its control's device context on the first drawing call. At most kMaxHeld
// canvases hold such a context at once (the oldest gives its back when another one needs a
// context), and every one gives it back after each window message. A context lent by a paint
// message is attached for the painting only and never enters the list.
#include "framework/Controls.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// Detaches a lent context from the canvas when the painting ends, also by an exception.
class TLentCanvasContext {
 public:
  TLentCanvasContext(TControlCanvas& canvas, gdi::HDC dc) : canvas_(canvas) {
    canvas_.LendHandle(dc);
  }
  ~TLentCanvasContext() { canvas_.LendHandle(gdi::HDC()); }
  TLentCanvasContext(const TLentCanvasContext&) = delete;
  TLentCanvasContext& operator=(const TLentCanvasContext&) = delete;

 private:
  TControlCanvas& canvas_;
};

}  // namespace

// ---- TControlCanvas ----

TControlCanvas::~TControlCanvas() {
  FreeHandle();
}

TList& TControlCanvas::CanvasList() {
  static TList list;
  return list;
}

void TControlCanvas::CreateHandle() {
  if (!control_) {
    TCanvas::CreateHandle();
    return;
  }
  if (!dc_) {
    if (CanvasList().Count() >= kMaxHeld) ReleaseOldestCanvasDC();
    dc_ = control_->GetDeviceContext(window_);
    if (!dc_) return;  // no window to draw on yet: the canvas draws nothing
    CanvasList().Add(this);
  }
  AttachHandle(dc_);
}

void TControlCanvas::FreeHandle() {
  if (!dc_) return;
  const gdi::HDC dc = dc_;
  const win::HWND window = window_;
  if (handle_ == dc) AttachHandle(gdi::HDC());
  dc_ = gdi::HDC();
  window_ = win::HWND();
  CanvasList().Remove(this);
  win::ReleaseDC(window, dc);
}

void TControlCanvas::SetControl(TControl* control) {
  if (control_ == control) return;
  FreeHandle();
  control_ = control;
}

void TControlCanvas::LendHandle(gdi::HDC dc) {
  // A context of its own gives way to the lent one rather than staying held unattached.
  if (dc) FreeHandle();
  AttachHandle(dc);
}

void TControlCanvas::ReleaseOldestCanvasDC() {
  TList& list = CanvasList();
  if (list.Count() > 0) list.GetAs<TControlCanvas>(0)->FreeHandle();
}

void TControlCanvas::ReleaseAllCanvasDCs() {
  TList& list = CanvasList();
  for (int32_t i = list.Count() - 1; i >= 0; --i) {
    if (i >= list.Count()) continue;
    list.GetAs<TControlCanvas>(i)->FreeHandle();
  }
}

// ---- TGraphicControl ----

const TClassInfo& TGraphicControl::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TGraphicControl, TControl>("TGraphicControl");
  return info;
}

const TMessageTable& TGraphicControl::ClassMessages() {
  static const TMessageEntry entries[] = {QV_MESSAGE(win::WM_PAINT, TGraphicControl, WMPaint)};
  static const TMessageTable table = MessageTableOf<TControl>(entries);
  return table;
}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {
  canvas_.SetControl(this);
}

TGraphicControl::~TGraphicControl() {
  canvas_.SetControl(nullptr);
}

void TGraphicControl::WMPaint(TMessageRecord& message) {
  // Only the parent's painting of its windowless children carries a prepared context.
  const gdi::HDC dc(static_cast<uint32_t>(message.WParam));
  if (!dc) return;
  TLentCanvasContext lent(canvas_, dc);
  Paint();
}

// ---- TCustomControl ----

const TClassInfo& TCustomControl::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TCustomControl, TWinControl>("TCustomControl");
  return info;
}

const TMessageTable& TCustomControl::ClassMessages() {
  static const TMessageEntry entries[] = {QV_MESSAGE(win::WM_PAINT, TCustomControl, WMPaint)};
  static const TMessageTable table = MessageTableOf<TWinControl>(entries);
  return table;
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
  canvas_.SetControl(this);
}

TCustomControl::~TCustomControl() {
  canvas_.SetControl(nullptr);
}

void TCustomControl::WMPaint(TMessageRecord& message) {
  PaintHandler(message);
}

void TCustomControl::PaintWindow(gdi::HDC dc) {
  TLentCanvasContext lent(canvas_, dc);
  Paint();
}

// ---- Painting helpers ----

void ShiftWindowOrigin(gdi::HDC dc, int32_t dx, int32_t dy) {
  gdi::OffsetWindowOrgEx(dc, -dx, -dy, nullptr);
}

void EraseWithParentBackground(TControl* control, gdi::HDC dc) {
  if (!control || !control->Parent() || !dc) return;
  TPoint old;
  gdi::OffsetWindowOrgEx(dc, control->Left(), control->Top(), &old);
  struct TRestore {
    gdi::HDC Dc;
    TPoint Origin;
    ~TRestore() { gdi::SetWindowOrgEx(Dc, Origin.X, Origin.Y, nullptr); }
  } restore{dc, old};
  control->Parent()->Perform(win::WM_ERASEBKGND, dc.Value, 0);
}

}  // namespace qv
