// The sizable edge of a control: the zone, dragging the edge with an inverted line and a size
// tip, release, cancel and double click.
//
// The line is drawn by inverting screen pixels, so drawing and erasing are one operation and
// the screen under it must not be repainted while it shows: before the line is erased (and
// before it is drawn when the tip follows the pointer) the tip is hidden and every form is
// updated, so that whatever the tip covered is painted before the inversion.
#include <algorithm>

#include "foundation/CodePages.h"
#include "framework/Forms.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// The west-east sizing cursor of the application's list.
constexpr int32_t kEdgeSizingCursor = 5;

TPoint EdgePointOfParam(LPARAM lParam) {
  return TPoint{static_cast<int16_t>(lParam & 0xFFFF),
                static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

// The control's cursor set and shown at once.
void ShowEdgeCursor(TControl& control, int32_t cursor) {
  control.SetCursor(cursor);
  if (TApp* app = Application()) win::SetCursor(app->GetCursor(cursor));
}

// The control is still there once a handler ran: its window still names it.
bool EdgeControlAlive(TWinControl* control, win::HWND window) {
  return window && ControlFromWindow(window) == control;
}

void FreeEdgeTip(TEdgeSizingBlock& edge) {
  delete edge.EdgeTipWindow;
  edge.EdgeTipWindow = nullptr;
}

}  // namespace

uint8_t TControl::EdgeSideInEffect() const {
  return Edge.EdgeSide != 0 ? Edge.EdgeSide : static_cast<uint8_t>(Align());
}

bool TControl::InEdgeZone(int32_t x, bool doubleClick) const {
  if (!Edge.EdgeSizing) return false;
  const int32_t zone = Edge.EdgeGripWidth + (doubleClick ? 3 : 2);
  switch (EdgeSideInEffect()) {
    case alLeft: return x >= Width() - zone;
    case alRight: return x < zone;
    default: return false;
  }
}

bool TControl::StartEdgeDrag(int32_t x) {
  auto* self = dynamic_cast<TWinControl*>(this);
  if (!self || Edge.EdgeDragging || !InEdgeZone(x, false)) return false;
  Edge.EdgeDragging = true;
  Edge.EdgeStartX = x;
  Edge.EdgeOffset = EdgeSideInEffect() == alLeft ? Width() - x - 1 : -x;
  SetCaptureWithEscape(self);
  TWinControl::ResizeEdge(self, x, true);
  return true;
}

void TWinControl::ResizeEdge(TWinControl* control, int32_t position, bool draw) {
  if (!control) return;
  TEdgeSizingBlock& edge = control->Edge;
  const bool rightEdge = control->EdgeSideInEffect() == alLeft;
  const TPoint origin = control->GetClientOrigin();
  TRect line;
  if (edge.EdgeThinLine) {
    line.Left = origin.X + position + edge.EdgeOffset + (rightEdge ? 1 : -1);
    line.Right = line.Left + 1;
  } else {
    line.Left = origin.X + position + edge.EdgeOffset - 1;
    line.Right = line.Left + 3;
  }
  if (edge.EdgeLineTop != edge.EdgeLineBottom) {
    line.Top = edge.EdgeLineTop;
    line.Bottom = edge.EdgeLineBottom;
  } else {
    line.Top = origin.Y;
    line.Bottom = origin.Y + control->Height();
  }

  // The tip goes and the forms are painted before the screen is read for the inversion: what
  // the screen context draws is written back over every window when it is released.
  THintWindow* tip = edge.EdgeTipWindow;
  if (edge.EdgeSizeTip && tip && (!draw || edge.EdgeTipAtCursor)) {
    if (tip->HandleAllocated()) win::ShowWindow(tip->Handle(), win::SW_HIDE);
    if (TApp* app = Application()) {
      TList& forms = app->Forms();
      for (int32_t i = forms.Count() - 1; i >= 0; --i) forms.GetAs<TForm>(i)->Update();
    }
  }

  const gdi::HDC dc = win::GetDC(win::HWND());
  if (dc) {
    gdi::InvertRect(dc, &line);
    win::ReleaseDC(win::HWND(), dc);
  }

  if (draw && edge.EdgeSizeTip) {
    if (!edge.EdgeTipWindow) {
      edge.EdgeTipWindow = new THintWindow(control);
      edge.EdgeTipWindow->SetColor(clInfoBk);
    }
    tip = edge.EdgeTipWindow;
    const int32_t width = rightEdge ? position + edge.EdgeOffset + 1
                                    : control->Width() - (position + edge.EdgeOffset);
    std::string text;
    if (edge.EdgeTipText) edge.EdgeTipText(edge.EdgeTipData, width, text);
    const TSize size = tip->Canvas().MeasureText(text);
    const int32_t tipWidth = size.cx + 2 * HintMargin;
    const int32_t tipHeight = size.cy + 2 * HintMargin;
    const int32_t top = edge.EdgeTipAtCursor ? GetCursorPoint().Y + 10 : line.Bottom + 2;
    const TRect screen = MainScreenRect();
    const int32_t left = std::min(line.Left + 1, screen.Left + screen.Width() - tipWidth - 5);
    tip->ActivateHint(TRect{left, top, left + tipWidth, top + tipHeight},
                      AnsiToWideInCodePage(text, 0));
    tip->Update();
  }
  edge.EdgeLineX = position;
}

int32_t TWinControl::EdgeAskedWidth(int32_t x) const {
  const int32_t moved = x - Edge.EdgeStartX;
  const int32_t asked = EdgeSideInEffect() == alLeft ? Width() + moved : Width() - moved;
  return std::max(Edge.EdgeMinWidth, std::min(Edge.EdgeMaxWidth, asked));
}

void TWinControl::WMMouseMove(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!Edge.EdgeSizing) return;
  const TPoint p = EdgePointOfParam(message.LParam);
  if (Edge.EdgeDragging) {
    // The line's position for the clamped width: it never passes the limits.
    const int32_t width = EdgeAskedWidth(p.X);
    const int32_t position = EdgeSideInEffect() == alLeft ? width - Width() + Edge.EdgeStartX
                                                          : Width() - width + Edge.EdgeStartX;
    if (position != Edge.EdgeLineX) {
      ResizeEdge(this, Edge.EdgeLineX, false);
      ResizeEdge(this, position, true);
    }
    return;
  }
  const int32_t cursor = InEdgeZone(p.X, false) ? kEdgeSizingCursor : GetCursorAt(p.X, p.Y);
  if (cursor != Cursor()) ShowEdgeCursor(*this, cursor);
}

void TWinControl::WMLButtonUp(TMessageRecord& message) {
  const win::HWND window = handle_;
  Inherited(ClassMessages(), message);
  // OnClick or OnMouseUp may have freed the control.
  if (!EdgeControlAlive(this, window) || !Edge.EdgeSizing) return;
  ReleaseCapture();
  if (!Edge.EdgeDragging) return;
  ResizeEdge(this, Edge.EdgeLineX, false);
  FreeEdgeTip(Edge);
  Edge.EdgeDragging = false;
  const int32_t width = EdgeAskedWidth(EdgePointOfParam(message.LParam).X);
  if (Edge.OnEdgeResize)
    Edge.OnEdgeResize(this, width);
  else
    SetWidth(width);
}

void TWinControl::WMLButtonDblClk(TMessageRecord& message) {
  const win::HWND window = handle_;
  if (InEdgeZone(EdgePointOfParam(message.LParam).X, true)) {
    Perform(win::WM_CANCELMODE);
    if (Edge.OnEdgeDblClick) Edge.OnEdgeDblClick(this);
    if (!EdgeControlAlive(this, window)) return;
  }
  Inherited(ClassMessages(), message);
}

void TWinControl::WMRButtonDown(TMessageRecord& message) {
  // A right press while the edge is dragged cancels the drag and is not a press.
  if (Edge.EdgeDragging) {
    Perform(win::WM_CANCELMODE);
    return;
  }
  Inherited(ClassMessages(), message);
}

void TWinControl::WMCancelMode(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (Edge.EdgeSizing) ReleaseCapture();
  if (Edge.EdgeDragging) {
    ResizeEdge(this, Edge.EdgeLineX, false);
    Edge.EdgeDragging = false;
    const TPoint p = GetCursorPointInControl(this);
    ShowEdgeCursor(*this, GetCursorAt(p.X, p.Y));
  }
  FreeEdgeTip(Edge);
}

}  // namespace qv
