// TWinControl: painting the window and its windowless children, erasing, invalidation.
//
// A paint message paints the window's own contents (PaintWindow) with every visible opaque
// windowless child clipped out, then the windowless children bottom first, each through a
// context whose origin is the child's corner and whose clipping is the child's rectangle.
#include "framework/Controls.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

void TWinControl::WMPaint(TMessageRecord& message) {
  if (windowless_ || windowed_)
    PaintHandler(message);
  else
    Inherited(ClassMessages(), message);
}

void TWinControl::PaintHandler(TMessageRecord& message) {
  win::PAINTSTRUCT ps;
  gdi::HDC dc(static_cast<uint32_t>(message.WParam));
  const bool began = !dc;
  if (began) dc = win::BeginPaint(handle_, ps);
  struct TEndPaint {
    bool Began;
    win::HWND Window;
    const win::PAINTSTRUCT& Ps;
    ~TEndPaint() {
      if (Began) win::EndPaint(Window, Ps);
    }
  } end{began, handle_, ps};
  if (!windowless_) {
    PaintWindow(dc);
    NotifyAfterPaint(this, dc);
    return;
  }
  const int saved = gdi::SaveDC(dc);
  bool nothingLeft = false;
  for (int32_t i = 0; windowless_ && i < windowless_->Count(); ++i) {
    const TControl* child = windowless_->GetAs<TControl>(i);
    if (!child->Visible() || !(child->ControlStyle() & csOpaque)) continue;
    gdi::ExcludeClipRect(dc, child->Left(), child->Top(), child->Left() + child->Width(),
                         child->Top() + child->Height());
    // What stays visible of the window (its paint area included) decides the stop.
    TRect box;
    if (gdi::GetClipBox(dc, &box) == gdi::NULLREGION) {
      nothingLeft = true;
      break;
    }
  }
  if (!nothingLeft) PaintWindow(dc);
  gdi::RestoreDC(dc, saved);
  PaintControls(dc, nullptr);
  if (!nothingLeft) NotifyAfterPaint(this, dc);
}

void TWinControl::PaintWindow(gdi::HDC dc) {
  TMessageRecord message{win::WM_PAINT, dc.Value, 0, 0};
  DefaultHandler(message);
}

void TWinControl::PaintControls(gdi::HDC dc, TControl* first) {
  if (!windowless_) return;
  int32_t i = first ? windowless_->IndexOf(first) : 0;
  if (i < 0) i = 0;
  for (; windowless_ && i < windowless_->Count(); ++i) {
    TControl* child = windowless_->GetAs<TControl>(i);
    if (!child->Visible()) continue;
    const TRect bounds = child->GetBoundsRect();
    if (!gdi::RectVisible(dc, &bounds)) continue;
    const int saved = gdi::SaveDC(dc);
    ShiftWindowOrigin(dc, child->Left(), child->Top());
    gdi::IntersectClipRect(dc, 0, 0, child->Width(), child->Height());
    child->Perform(win::WM_PAINT, dc.Value, 0);
    gdi::RestoreDC(dc, saved);
  }
}

void TWinControl::NotifyAfterPaint(TControl* painted, gdi::HDC dc) {
  for (TWinControl* control = this; control; control = control->Parent())
    if (control->OnAfterPaint) control->OnAfterPaint(painted, dc);
}

void TWinControl::WMEraseBkgnd(TMessageRecord& message) {
  // Themes are unavailable, so the parent's themed background is never drawn here.
  if (!NoBackgroundErase && handle_) {
    TRect client;
    win::GetClientRect(handle_, client);
    gdi::FillRect(gdi::HDC(static_cast<uint32_t>(message.WParam)), &client, brush_.Handle());
  }
  message.Result = 1;
}

void TWinControl::Invalidate() { Perform(CM_INVALIDATE); }

void TWinControl::CMInvalidate(TMessageRecord& message) {
  if (!handle_) return;
  if (Parent()) Parent()->Perform(CM_INVALIDATE, 1, 0);
  if (message.WParam != 0) return;
  win::InvalidateRect(handle_, nullptr, !(ControlStyle() & csOpaque));
  // Children drawing the parent's background show this window's new contents.
  for (int32_t i = 0; i < GetControlCount(); ++i) {
    TControl* child = GetControl(i);
    if (child->ControlStyle() & csParentBackground) child->Invalidate();
  }
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::RepaintAll() {
  Repaint();
  for (int32_t i = 0; windowed_ && i < windowed_->Count(); ++i)
    windowed_->GetAs<TWinControl>(i)->RepaintAll();
}

void TWinControl::Update() {
  if (handle_) win::UpdateWindow(handle_);
}

gdi::HDC TWinControl::GetDeviceContext(win::HWND& window) {
  window = GetHandle();
  return window ? win::GetDC(window) : gdi::HDC();
}

void TWinControl::SetParentBackground(bool value) {
  if (GetParentBackground() == value) return;
  SetControlStyle(value ? (ControlStyle() | csParentBackground)
                        : (ControlStyle() & ~csParentBackground));
  Invalidate();
}

}  // namespace qv
