// TWinControl: bounds kept in step with the window, scrolling the children, scaling, and
// docking aligned children.
//
// Alignment runs five passes over the client rectangle, alTop, alBottom, alLeft, alRight,
// alClient; each takes the visible children of its alignment (the child that asked first),
// ordered by the edge they dock to, and carves their strips off the remaining rectangle.
#include <vector>

#include "framework/Controls.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// Whether a docks before b in the pass of the alignment.
bool DocksBefore(const TControl* a, const TControl* b, TAlign align) {
  // The comparisons are strict, so children sharing an edge count as equal and AlignControls keeps
  // them in the order it found them. Bottom and right compare the far edge, so the child reaching
  // furthest out docks first.
  switch (align) {
    case alTop: return a->Top() < b->Top();
    case alBottom: return a->Top() + a->Height() > b->Top() + b->Height();
    case alLeft: return a->Left() < b->Left();
    case alRight: return a->Left() + a->Width() > b->Left() + b->Width();
    default: return false;
  }
}

// Places one child of the pass and shrinks the remaining rectangle.
void DockControl(TControl* control, TAlign align, TRect& rest) {
  // The extent is read before any move. The rectangle shrinks first and the child is then placed
  // against the edge that has just moved: with rest.Top 0 and a height of 20, rest.Top becomes 20
  // and the child goes to 20 - 20 = 0.
  const int32_t width = control->Width();
  const int32_t height = control->Height();
  switch (align) {
    case alTop:
      rest.Top += height;
      break;
    case alBottom:
      rest.Bottom -= height;
      break;
    case alLeft:
      rest.Left += width;
      break;
    case alRight:
      rest.Right -= width;
      break;
    default:
      break;
  }
  // A negative remainder leaves the control its own extent.
  int32_t restWidth = rest.Right - rest.Left;
  if (restWidth < 0) restWidth = width;
  int32_t restHeight = rest.Bottom - rest.Top;
  if (restHeight < 0) restHeight = height;
  switch (align) {
    case alTop:
      control->SetBounds(rest.Left, rest.Top - height, restWidth, height);
      break;
    case alBottom:
      control->SetBounds(rest.Left, rest.Bottom, restWidth, height);
      break;
    case alLeft:
      control->SetBounds(rest.Left - width, rest.Top, width, restHeight);
      break;
    case alRight:
      control->SetBounds(rest.Right, rest.Top, width, restHeight);
      break;
    case alClient:
      // alClient takes nothing off the rectangle, so several such children cover the same area.
      // When nothing is left, the child keeps its old bounds.
      if (rest.Right > rest.Left && rest.Bottom > rest.Top)
        control->SetBounds(rest.Left, rest.Top, rest.Right - rest.Left, rest.Bottom - rest.Top);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Bounds ----

void TWinControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Unchanged bounds stop here, so docking a child where it already stands neither moves the
  // window nor requests another alignment.
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  if (handle_ && !win::IsIconic(handle_)) {
    // The fields follow from WM_WINDOWPOSCHANGED.
    win::SetWindowPos(handle_, win::HWND(), left, top, width, height,
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  } else {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (handle_) {
      // SetWindowPos would not change where a minimised window comes back to, so the new bounds go
      // into its restored position, the same rectangle UpdateBounds reads for a minimised window.
      win::WINDOWPLACEMENT placement;
      if (win::GetWindowPlacement(handle_, &placement)) {
        placement.rcNormalPosition = TRect{left, top, left + width, top + height};
        win::SetWindowPlacement(handle_, &placement);
      }
    }
  }
  RequestAlign();
}

void TWinControl::UpdateBounds() {
  if (!handle_) return;
  TRect rect;
  if (win::IsIconic(handle_)) {
    win::WINDOWPLACEMENT placement;
    if (!win::GetWindowPlacement(handle_, &placement)) return;
    rect = placement.rcNormalPosition;
  } else {
    if (!win::GetWindowRect(handle_, rect)) return;
    // GetWindowRect answers in screen coordinates, while a child's fields are relative to its
    // parent's client area. With the parent's client corner at screen x 100, a child at screen x
    // 130 gets Left 30.
    if (static_cast<uint32_t>(win::GetWindowLongA(handle_, win::GWL_STYLE)) & win::WS_CHILD) {
      TPoint corners[2] = {{rect.Left, rect.Top}, {rect.Right, rect.Bottom}};
      win::MapWindowPoints(win::HWND(), win::GetAncestorParent(handle_), corners, 2);
      rect = TRect{corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
    }
  }
  left_ = rect.Left;
  top_ = rect.Top;
  width_ = rect.Right - rect.Left;
  height_ = rect.Bottom - rect.Top;
}

TRect TWinControl::GetClientRect() {
  TRect rect;
  const win::HWND window = GetHandle();
  if (!window || !win::GetClientRect(window, rect)) return TRect{};
  return rect;
}

TPoint TWinControl::GetClientOrigin() {
  TPoint origin;
  win::ClientToScreen(GetHandle(), origin);
  return origin;
}

void TWinControl::WMWindowPosChanged(TMessageRecord& message) {
  // The fields are refreshed before the inherited handling, so code run from there already sees
  // the new bounds.
  UpdateBounds();
  Inherited(ClassMessages(), message);
}

void TWinControl::WMSize(TMessageRecord& message) {
  UpdateBounds();
  Inherited(ClassMessages(), message);
  Realign();
}

void TWinControl::WMMove(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  UpdateBounds();
}

void TWinControl::ScrollBy(int32_t dx, int32_t dy) {
  // Children move in one of three ways: those without a window by their fields, those with one by
  // ScrollWindow when this window is visible, and otherwise by SetWindowPos. Moving a windowed
  // child in the loop after ScrollWindow would shift it twice.
  const bool visible = handle_ && win::IsWindowVisible(handle_);
  // The window's contents and its child windows move with ScrollWindow.
  if (visible) win::ScrollWindow(handle_, dx, dy, nullptr, nullptr);
  for (int32_t i = 0; i < GetControlCount(); ++i) {
    TControl* child = GetControl(i);
    auto* windowed = dynamic_cast<TWinControl*>(child);
    if (!windowed || !windowed->HandleAllocated()) {
      child->left_ += dx;
      child->top_ += dy;
    } else if (!visible) {
      win::SetWindowPos(windowed->Handle(), win::HWND(), windowed->Left() + dx,
                        windowed->Top() + dy, windowed->Width(), windowed->Height(),
                        win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    }
  }
  Realign();
}

// ---- Scaling ----

void TWinControl::ChangeScale(int32_t multiplier, int32_t divisor) {
  // Scaling changes many bounds in a row. While the level is raised, AlignControl only notes the
  // requests, and the closing EnableAlign answers them with one layout. The catch keeps the level
  // balanced, as a missed EnableAlign would leave alignment off for good.
  DisableAlign();
  try {
    ScaleControls(multiplier, divisor);
    TControl::ChangeScale(multiplier, divisor);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

void TWinControl::ScaleControls(int32_t multiplier, int32_t divisor) {
  for (int32_t i = 0; i < GetControlCount(); ++i) GetControl(i)->ChangeScale(multiplier, divisor);
}

// ---- Alignment ----

void TWinControl::AlignControl(TControl* control) {
  // The layout is measured from the window's client area, so there is nothing to do before the
  // window exists.
  if (!handle_ || (ComponentState() & csDestroying)) return;
  if (alignLevel_ != 0) {
    // Only the fact that a layout is due is kept, not which child asked for it.
    SetControlState(ControlState() | csAlignmentNeeded);
    return;
  }
  DisableAlign();
  try {
    TRect rect = GetClientRect();
    AlignControls(control, rect);
  } catch (...) {
    SetControlState(ControlState() & ~csAlignmentNeeded);
    EnableAlign();
    throw;
  }
  // Docking calls SetBounds on the children, whose requests may set this flag again while the
  // level is raised. It has to be cleared before EnableAlign, which would otherwise start another
  // layout for moves this one made.
  SetControlState(ControlState() & ~csAlignmentNeeded);
  EnableAlign();
}

void TWinControl::AlignControls(TControl* control, TRect& rect) {
  bool any = false;
  for (int32_t i = 0; i < GetControlCount() && !any; ++i) any = GetControl(i)->Align() != alNone;
  if (!any) return;
  std::vector<TControl*> pass;
  for (const TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
    pass.clear();
    // The asking child is entered first and so wins ties, but a sibling strictly nearer the edge
    // still goes ahead. For alTop, with the asking child at 40 and siblings at 0 and 40, the order
    // is 0, the asking child, the other 40.
    if (control && control->Visible() && control->Align() == align) pass.push_back(control);
    for (int32_t i = 0; i < GetControlCount(); ++i) {
      TControl* child = GetControl(i);
      if (child == control || child->Align() != align || !child->Visible()) continue;
      size_t at = 0;
      while (at < pass.size() && !DocksBefore(child, pass[at], align)) ++at;
      pass.insert(pass.begin() + static_cast<std::ptrdiff_t>(at), child);
    }
    // The order is complete before any child moves, because docking changes the very edges it is
    // sorted by. The shrunken rectangle carries over: in a 200 x 100 client area, a 20 high alTop
    // child and a 50 wide alLeft child leave alClient 150 x 80 at (50, 20).
    for (TControl* child : pass) DockControl(child, align, rect);
  }
}

void TWinControl::DisableAlign() { ++alignLevel_; }

void TWinControl::EnableAlign() {
  --alignLevel_;
  // Calls nest, and only the one that brings the level back to 0 runs the postponed layout.
  if (alignLevel_ == 0 && (ControlState() & csAlignmentNeeded)) Realign();
}

}  // namespace qv
