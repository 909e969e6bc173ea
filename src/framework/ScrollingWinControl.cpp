// Scrolling windowed controls: the two scroll-bar descriptions, auto ranges, the scroll box.
//
// A bar's range is the content's extent along it; the view size is the client extent, and
// the largest position (MaxPosition) the range less the view, 0 while the bar is hidden. The
// window's own scroll bars show these values; showing one shrinks the client area and sends
// WM_SIZE, which updates the bars again (UpdateScrollBars does not re-enter).
#include <algorithm>
#include <limits>

#include "framework/Forms.h"
#include "platform/window/WindowMetrics.h"

namespace qv {

namespace {

// Keeps two scroll-bar descriptions in step with the window's own bars and moves the content when
// a position changes. Size, range and visibility changes lead to UpdateScrollBars, which has each
// bar work out its largest position and then clamp its current one. Scroll messages go through
// HandleScroll; both paths end in TControlScrollBar::SetPosition, which scrolls the children.
// Automatic ranges are measured from the children when they are aligned, while a range set by hand
// turns that off. A range has to be in place before a position, because positions are clamped to
// it.
int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Without a window the style is 0, so callers see no bars and no border, and asking does not
// create the window.
uint32_t WindowStyle(const TWinControl* control) {
  if (!control->HandleAllocated()) return 0;
  return static_cast<uint32_t>(win::GetWindowLongA(control->Handle(), win::GWL_STYLE));
}

// Clears the updating flag also when an update throws.
class TUpdatingGuard {
 public:
  // Does not nest: the destructor writes false rather than the earlier value, so the caller tests
  // the flag first.
  explicit TUpdatingGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TUpdatingGuard() { flag_ = false; }
  TUpdatingGuard(const TUpdatingGuard&) = delete;
  TUpdatingGuard& operator=(const TUpdatingGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// ---- Published tables and message tables ----

const TClassInfo& TControlScrollBar::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TControlScrollBar::Increment, &TControlScrollBar::SetIncrement>("Increment"),
      Prop<&TControlScrollBar::Position, &TControlScrollBar::SetPosition>("Position"),
      Prop<&TControlScrollBar::Visible, &TControlScrollBar::SetVisible>("Visible"),
  };
  static const TClassInfo info =
      ClassInfoOf<TControlScrollBar, TPersistent>("TControlScrollBar", props);
  return info;
}

const TClassInfo& TScrollingWinControl::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TScrollingWinControl::HorzScrollBar, &TScrollingWinControl::SetHorzScrollBar>(
          "HorzScrollBar"),
      Prop<&TScrollingWinControl::VertScrollBar, &TScrollingWinControl::SetVertScrollBar>(
          "VertScrollBar"),
  };
  static const TClassInfo info =
      ClassInfoOf<TScrollingWinControl, TWinControl>("TScrollingWinControl", props);
  return info;
}

const TClassInfo& TScrollBox::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TScrollBox, TScrollingWinControl>("TScrollBox");
  return info;
}

const TMessageTable& TScrollingWinControl::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_SIZE, TScrollingWinControl, WMSize),
      QV_MESSAGE(win::WM_HSCROLL, TScrollingWinControl, WMHScroll),
      QV_MESSAGE(win::WM_VSCROLL, TScrollingWinControl, WMVScroll),
  };
  static const TMessageTable table = MessageTableOf<TWinControl>(entries);
  return table;
}

const TMessageTable& TScrollBox::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_SIZE, TScrollBox, WMSize),
      QV_MESSAGE(win::WM_NCHITTEST, TScrollBox, WMNCHitTest),
      QV_MESSAGE(win::WM_GETDLGCODE, TScrollBox, WMGetDlgCode),
  };
  static const TMessageTable table = MessageTableOf<TScrollingWinControl>(entries);
  return table;
}

// ---- TControlScrollBar ----

TControlScrollBar::TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind)
    : control_(control), kind_(kind) {}

void TControlScrollBar::SetIncrement(int32_t value) {
  increment_ = value;
}

void TControlScrollBar::SetPosition(int32_t value) {
  // A description's value waits until the bars are next brought up to date.
  if (control_->ComponentState() & csReading) {
    // Stored without clamping, because maxPosition_ may not have been worked out yet and would cut
    // the value short.
    position_ = value;
    return;
  }
  value = std::clamp(value, 0, maxPosition_);
  if (value != position_) {
    // Old less new: going from 30 to 50 gives -20, which moves the content back by 20 pixels.
    const int32_t delta = Saturate(static_cast<int64_t>(position_) - value);
    // Stored before ScrollBy, so that code it sets off, such as AlignControls, reads the new
    // position.
    position_ = value;
    if (kind_ == sbHorizontal)
      control_->ScrollBy(delta, 0);
    else
      control_->ScrollBy(0, delta);
  }
  // Done even when the position did not change, so a window bar that shows another value is put
  // right.
  if (control_->HandleAllocated()) {
    const int bar = kind_ == sbHorizontal ? win::SB_HORZ : win::SB_VERT;
    if (win::GetScrollPos(control_->Handle(), bar) != position_)
      win::SetScrollPos(control_->Handle(), bar, position_, true);
  }
}

void TControlScrollBar::SetRange(int32_t value) {
  // Without this the next ComputeAutoRange would overwrite the value. Computed ranges go through
  // StoreRange, which leaves the flag alone.
  control_->autoScroll_ = false;
  scaled_ = true;
  StoreRange(value);
}

void TControlScrollBar::StoreRange(int32_t value) {
  range_ = std::max(value, 0);
  control_->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool value) {
  visible_ = value;
  control_->UpdateScrollBars();
}

// The client extent along the bar, as it is or as it will be. With ownPass the other bar is
// already settled and the extent is taken as it stands. Otherwise assumeOther says whether the
// other bar will be shown, and its thickness is taken off or given back if the window's style
// differs. A client extent of 200, a bar not yet shown but assumed, a metric of 17 and a border of
// 1 give 200 - 16 = 184.
int32_t TControlScrollBar::ViewSize(bool ownPass, bool assumeOther) {
  const uint32_t style = WindowStyle(control_);
  const int32_t border = (style & (win::WS_BORDER | win::WS_THICKFRAME)) ? 1 : 0;
  // The other bar's thickness, when this pass must count it in or out.
  auto adjustment = [&](uint32_t otherStyle, int metric) -> int32_t {
    if (ownPass) return 0;
    const bool shown = (style & otherStyle) != 0;
    if (assumeOther && !shown) return -(win::GetSystemMetrics(metric) - border);
    if (!assumeOther && shown) return win::GetSystemMetrics(metric) - border;
    return 0;
  };
  if (kind_ == sbVertical)
    return control_->GetClientHeight() + adjustment(win::WS_HSCROLL, win::SM_CXHSCROLL);
  return control_->GetClientWidth() + adjustment(win::WS_VSCROLL, win::SM_CYVSCROLL);
}

void TControlScrollBar::UpdateScrollInfo(bool ownPass, bool assumeOther) {
  const int32_t view = ViewSize(ownPass, assumeOther);
  // A range of 500 and a view of 184 give 316. The view can be negative in a tiny window, hence
  // the 64-bit subtraction.
  maxPosition_ = visible_ ? Saturate(std::max<int64_t>(static_cast<int64_t>(range_) - view, 0)) : 0;
  if (control_->HandleAllocated()) {
    win::SCROLLINFO info;
    info.fMask = win::SIF_ALL;
    info.nMin = 0;
    // An empty scroll range makes the system hide the bar.
    info.nMax = maxPosition_ > 0 ? range_ : 0;
    // The system's largest position is nMax - nPage + 1. With the extra 1 here that equals
    // maxPosition_: 500 - 185 + 1 = 316.
    info.nPage = static_cast<win::UINT>(std::max<int64_t>(static_cast<int64_t>(view) + 1, 0));
    info.nPos = position_;
    info.nTrackPos = position_;
    win::SetScrollInfo(control_->Handle(), kind_ == sbHorizontal ? win::SB_HORZ : win::SB_VERT,
                       info, true);
  }
  // Clamps to the new limit and scrolls the children to match: at position 300, a limit that drops
  // to 100 moves them by 200.
  SetPosition(position_);
}

void TControlScrollBar::HandleScroll(TMessageRecord& message) {
  const WPARAM code = message.WParam & 0xFFFF;
  int64_t target = position_;
  switch (code) {
    case win::SB_LINEUP:
      target -= increment_;
      break;
    case win::SB_LINEDOWN:
      target += increment_;
      break;
    case win::SB_PAGEUP:
      // A page is the client extent as it stands now, with no allowance for the other bar.
      target -= ViewSize(true, false);
      break;
    case win::SB_PAGEDOWN:
      target += ViewSize(true, false);
      break;
    case win::SB_THUMBPOSITION:
    case win::SB_THUMBTRACK: {
      // The message carries the low 16 bits; the window's track position has all 32.
      target = static_cast<int64_t>((message.WParam >> 16) & 0xFFFF);
      win::SCROLLINFO info;
      info.fMask = win::SIF_TRACKPOS;
      // The window's value is taken only when its low 16 bits agree with the message: position
      // 70000 arrives as 4464, and 70000 & 0xFFFF is 4464. Otherwise the message's value stands.
      if (control_->HandleAllocated() &&
          win::GetScrollInfo(control_->Handle(),
                             kind_ == sbHorizontal ? win::SB_HORZ : win::SB_VERT, info) &&
          (info.nTrackPos & 0xFFFF) == target)
        target = info.nTrackPos;
      break;
    }
    case win::SB_TOP:
      target = 0;
      break;
    case win::SB_BOTTOM:
      target = maxPosition_;
      break;
    default:
      // Other codes, such as the end of scrolling, leave the position alone.
      return;
  }
  SetPosition(Saturate(target));
}

// Finds the farthest edge of the visible unaligned children and adds the extents of those aligned
// to the far side. Children with other alignments do not count.
void TControlScrollBar::ComputeAutoRange() {
  if (!control_->AutoScroll()) return;
  const bool horizontal = kind_ == sbHorizontal;
  int64_t range = 0;
  int64_t alignMargin = 0;
  for (int32_t i = 0; i < control_->GetControlCount(); ++i) {
    const TControl* child = control_->GetControl(i);
    if (!child->Visible()) continue;
    if (child->Align() == alNone) {
      if (child->ControlState() & csNoAutoRange) continue;
      const int64_t edge = horizontal
                               ? static_cast<int64_t>(child->Left()) + child->Width()
                               : static_cast<int64_t>(child->Top()) + child->Height();
      // Child coordinates are relative to the scrolled client area, so the position is added back:
      // Left -40, Width 100 and position 40 give an edge of 100.
      range = std::max(range, position_ + edge);
    } else if (child->Align() == (horizontal ? alRight : alBottom)) {
      // Only the extent counts, not the edge: AlignControls places these children by the range, so
      // measuring their edges would feed the range back into itself.
      alignMargin += horizontal ? child->Width() : child->Height();
    }
  }
  StoreRange(Saturate(range + alignMargin));
}

void TControlScrollBar::Assign(TPersistent* source) {
  if (auto* bar = dynamic_cast<TControlScrollBar*>(source)) {
    // Visibility and range come before the position, which is clamped to the limit they give.
    // SetRange also turns off automatic ranges in the control that owns this bar.
    SetVisible(bar->Visible());
    SetRange(bar->Range());
    SetPosition(bar->Position());
    SetIncrement(bar->Increment());
    return;
  }
  TPersistent::Assign(source);
}

// ---- TScrollingWinControl ----

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner),
      horz_(new TControlScrollBar(this, sbHorizontal)),
      vert_(new TControlScrollBar(this, sbVertical)) {}

TScrollingWinControl::~TScrollingWinControl() {
  // What the window and the children do while they go reaches the windowed control's
  // handlers from here on, never the bars.
  delete horz_;
  horz_ = nullptr;
  delete vert_;
  vert_ = nullptr;
}

// Copies the settings into the control's own bar; the pointer passed in is not kept.
void TScrollingWinControl::SetHorzScrollBar(TControlScrollBar* value) {
  horz_->Assign(value);
}

void TScrollingWinControl::SetVertScrollBar(TControlScrollBar* value) {
  vert_->Assign(value);
}

void TScrollingWinControl::SetAutoScroll(bool on) {
  if (autoScroll_ == on) return;
  // Set before the ranges are computed, because ComputeAutoRange does nothing while the flag is
  // off.
  autoScroll_ = on;
  if (on) {
    ComputeAutoRanges();
  } else {
    horz_->SetRange(0);
    vert_->SetRange(0);
  }
}

// Scrolls as little as needed to show a rectangle given in content coordinates, the same ones as
// the bar positions.
void TScrollingWinControl::ScrollInView(const TRect& rect) {
  const uint32_t style = WindowStyle(this);
  const int32_t right =
      Width() - ((style & win::WS_VSCROLL) ? win::GetSystemMetrics(win::SM_CXVSCROLL) : 0);
  const int32_t bottom =
      Height() - ((style & win::WS_HSCROLL) ? win::GetSystemMetrics(win::SM_CYHSCROLL) : 0);
  // The amount to scroll along one axis: back by the overlap before the area, or on by the
  // overshoot past its end, but never so far that the rectangle's start leaves the area.
  auto shift = [](int64_t start, int64_t end, int64_t areaStart, int64_t areaEnd) -> int64_t {
    if (start < areaStart) return start - areaStart;
    // For an area of 100 to 300, a rectangle from 350 to 380 scrolls by 80. One from 250 to 600 is
    // too long to fit and scrolls by 150, which puts its start at the area's start.
    return std::max<int64_t>(0, std::min(end - areaEnd, start - areaStart));
  };
  const int64_t h = horz_->Position(), v = vert_->Position();
  const int64_t dx = shift(rect.Left, rect.Right, h, h + right);
  const int64_t dy = shift(rect.Top, rect.Bottom, v, v + bottom);
  if (dx != 0) horz_->SetPosition(Saturate(h + dx));
  if (dy != 0) vert_->SetPosition(Saturate(v + dy));
}

void TScrollingWinControl::UpdateScrollBars() {
  // Showing a bar sends WM_SIZE, whose handler calls back here. Before the window exists there is
  // nothing to update; CreateWnd makes the first effective call.
  if (updating_ || !HandleAllocated()) return;
  TUpdatingGuard guard(updating_);
  // The order matters: the first bar is worked out on an assumption about the other one, and the
  // second then reads the client extent that the first has left.
  if (vert_->IsNeeded()) {
    horz_->UpdateScrollInfo(false, true);
    vert_->UpdateScrollInfo(true, false);
  } else {
    vert_->UpdateScrollInfo(false, horz_->IsNeeded());
    horz_->UpdateScrollInfo(true, false);
  }
}

void TScrollingWinControl::ComputeAutoRanges() {
  horz_->ComputeAutoRange();
  vert_->ComputeAutoRange();
}

void TScrollingWinControl::ScaleScrollBars(int32_t multiplier, int32_t divisor) {
  if (multiplier != divisor) {
    // Outside loading both ranges scale. During loading only a bar marked as scaled does, and
    // SetRange sets that mark.
    if (!(ComponentState() & csLoading)) {
      horz_->SetScaled(true);
      vert_->SetScaled(true);
    }
    // Back to the start, so that the children stand at their unscrolled places when ChangeScale
    // goes on to scale them.
    horz_->SetPosition(0);
    vert_->SetPosition(0);
    // Automatic ranges are measured again from the children. A range of 400 scaled by 120/96
    // becomes 500.
    if (!autoScroll_) {
      if (horz_->Scaled()) horz_->SetRange(MulDiv(horz_->Range(), multiplier, divisor));
      if (vert_->Scaled()) vert_->SetRange(MulDiv(vert_->Range(), multiplier, divisor));
    }
  }
  // Cleared last, because SetRange above sets the marks again.
  horz_->SetScaled(false);
  vert_->SetScaled(false);
}

void TScrollingWinControl::ChangeScale(int32_t multiplier, int32_t divisor) {
  ScaleScrollBars(multiplier, divisor);
  TWinControl::ChangeScale(multiplier, divisor);
}

void TScrollingWinControl::AlignControls(TControl* control, TRect& rect) {
  // Skipped while WM_SIZE is being handled; TScrollBox measures the ranges after it instead.
  if (!InSize()) ComputeAutoRanges();
  const int32_t left = -horz_->Position();
  const int32_t top = -vert_->Position();
  const int32_t width = std::max(horz_->Range(), GetClientWidth());
  const int32_t height = std::max(GetClientHeight(), vert_->Range());
  // The area starts before the client's origin by the scrolled amount, so aligned children move
  // with the content: range 500, position 120 and client width 200 give -120 to 380.
  rect = TRect{left, top, Saturate(static_cast<int64_t>(left) + width),
               Saturate(static_cast<int64_t>(top) + height)};
  TWinControl::AlignControls(control, rect);
}

void TScrollingWinControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // Without these styles a change of size does not invalidate the whole window. TScrollBox sets
  // them again.
  params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TScrollingWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateScrollBars();
}

void TScrollingWinControl::WMSize(TMessageRecord& message) {
  ++inSize_;
  try {
    TWinControl::WMSize(message);
  } catch (...) {
    // Keeps the count balanced when the inherited handler throws; otherwise AlignControls would go
    // on skipping the automatic ranges.
    --inSize_;
    throw;
  }
  --inSize_;
  if (horz_->Visible() || vert_->Visible()) UpdateScrollBars();
}

void TScrollingWinControl::WMHScroll(TMessageRecord& message) {
  // LParam is 0 for the window's own bar; messages from scroll-bar controls carry a handle and go
  // to the inherited handler.
  if (message.LParam == 0 && horz_->Visible())
    horz_->HandleScroll(message);
  else
    TWinControl::WMHScroll(message);
}

void TScrollingWinControl::WMVScroll(TMessageRecord& message) {
  if (message.LParam == 0 && vert_->Visible())
    vert_->HandleScroll(message);
  else
    TWinControl::WMVScroll(message);
}

// ---- TScrollBox ----

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
  SetControlStyle(csCaptureMouse | csClickEvents | csDoubleClicks);
}

void TScrollBox::SetBorderStyle(uint8_t value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // The border only takes effect through CreateParams, so the window has to be made again.
  RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  if (borderStyle_ == 1) {
    // A single border is drawn as the sunken client edge.
    params.Style &= ~win::WS_BORDER;
    params.ExStyle |= win::WS_EX_CLIENTEDGE;
  }
  params.WindowClass.style |= win::CS_HREDRAW | win::CS_VREDRAW;
}

void TScrollBox::WMSize(TMessageRecord& message) {
  TScrollingWinControl::WMSize(message);
  // The alignment during WM_SIZE left the ranges alone, so they are measured now.
  ComputeAutoRanges();
}

void TScrollBox::WMNCHitTest(TMessageRecord& message) {
  // Goes straight to the default handling, past the inherited handler.
  DefaultHandler(message);
}

void TScrollBox::WMGetDlgCode(TMessageRecord& message) {
  // Asks the dialog keyboard handling to leave the arrow keys to this control.
  message.Result = win::DLGC_WANTARROWS;
}

}  // namespace qv
