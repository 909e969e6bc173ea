// Track bars, progress bars and up-down controls.
#include "framework/RangeControls.h"

#include "platform/window/ProgressBarClass.h"
#include "platform/window/TrackBarClass.h"
#include "platform/window/UpDownClass.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// Indexed by the value of TTrackBarOrientation, so the order must match the enum.
constexpr const char* kTrackBarOrientationNames[] = {"trHorizontal", "trVertical"};

// The value raised to min, then lowered to max (so max wins when min exceeds it).
int32_t TrackBarKeepInRange(int32_t value, int32_t min, int32_t max) {
  // The order of the two tests matters when the limits cross: value 5 with min 8 and max 6 becomes
  // 8, then 6.
  if (value < min) value = min;
  if (value > max) value = max;
  return value;
}

// A control over a system class: no CS_HREDRAW / CS_VREDRAW, double clicks reach the window.
void RangeControlClassStyle(TCreateParams& params) {
  // Without the two redraw bits a size change no longer repaints the whole window by itself;
  // TUpDown::WMSize asks for that explicitly.
  params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
  params.WindowClass.style |= win::CS_DBLCLKS;
}

}  // namespace

// ---- Published tables and messages ----

const TClassInfo& TTrackBar::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TTrackBar::Orientation, &TTrackBar::SetOrientation>("Orientation", kTrackBarOrientationNames),
      Prop<&TTrackBar::PageSize, &TTrackBar::SetPageSize>("PageSize"),
      Prop<&TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"),
      Prop<&TTrackBar::OnChange>("OnChange"),
  };
  static const TClassInfo info = ClassInfoOf<TTrackBar, TWinControl>("TTrackBar", props);
  return info;
}

const TMessageTable& TTrackBar::ClassMessages() {
  // A bar sends horizontal or vertical scroll messages according to its orientation; both go to
  // one handler, which doesn't need to know which came.
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CN_HSCROLL, TTrackBar, CNScroll),
      QV_MESSAGE(CN_VSCROLL, TTrackBar, CNScroll),
  };
  static const TMessageTable table = MessageTableOf<TWinControl>(entries);
  return table;
}

const TClassInfo& TProgressBar::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TProgressBar, TWinControl>("TProgressBar");
  return info;
}

const TClassInfo& TUpDown::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TUpDown, TWinControl>("TUpDown");
  return info;
}

const TMessageTable& TUpDown::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_SIZE, TUpDown, WMSize),
      QV_MESSAGE(CN_VSCROLL, TUpDown, CNVScroll),
  };
  static const TMessageTable table = MessageTableOf<TWinControl>(entries);
  return table;
}

std::span<const TClassInfo* const> RangeControlClasses() {
  // TUpDown is not in this list. The array is static, so the returned span stays valid after the
  // call.
  static const TClassInfo* const classes[] = {&TProgressBar::StaticClass(), &TTrackBar::StaticClass()};
  return classes;
}

// ---- TTrackBar ----

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetControlStyle(ControlStyle() & ~csDoubleClicks);
}

void TTrackBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  InheritSystemClass(params, win::kTrackBarClassName);
  // Orientation is a creation style read only here, which is why SetOrientation has to make the
  // window again.
  params.Style |= (orientation_ == trVertical ? win::TBS_VERT : win::TBS_HORZ) | win::TBS_AUTOTICKS |
                  win::TBS_ENABLESELRANGE;
  RangeControlClassStyle(params);
}

void TTrackBar::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  // A new window knows none of the fields, so all of them are sent. The range goes before the
  // position because the bar limits a position to the range it has at that moment. Only the
  // position message asks for a redraw among the range and position calls.
  Perform(win::TBM_SETLINESIZE, 0, lineSize_);
  Perform(win::TBM_SETPAGESIZE, 0, pageSize_);
  Perform(win::TBM_SETRANGEMIN, 0, min_);
  Perform(win::TBM_SETRANGEMAX, 0, max_);
  Perform(win::TBM_SETPOS, 1, position_);
  Perform(win::TBM_SETTICFREQ, static_cast<WPARAM>(frequency_), 1);
}

void TTrackBar::SetOrientation(TTrackBarOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  // Height is passed as the width and width as the height: a 150 by 40 bar becomes 40 by 150.
  // During loading the bounds stay as they are.
  if (!(ComponentState() & csLoading)) SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

void TTrackBar::SetLineSize(int32_t value) {
  if (value == lineSize_) return;
  lineSize_ = value;
  if (HandleAllocated()) Perform(win::TBM_SETLINESIZE, 0, value);
}

void TTrackBar::SetPageSize(int32_t value) {
  if (value == pageSize_) return;
  pageSize_ = value;
  if (HandleAllocated()) Perform(win::TBM_SETPAGESIZE, 0, value);
}

void TTrackBar::SetFrequency(int32_t value) {
  if (value == frequency_) return;
  frequency_ = value;
  if (HandleAllocated()) Perform(win::TBM_SETTICFREQ, static_cast<WPARAM>(value), 1);
}

void TTrackBar::SetParams(int32_t position, int32_t min, int32_t max) {
  // The position is limited against the new range, before either limit is stored. With position 3
  // and range 0 to 10, SetMin(5) gives position 5, so the minimum and then the position are sent.
  // OnChange isn't called from here.
  position = TrackBarKeepInRange(position, min, max);
  if (min != min_) {
    min_ = min;
    if (HandleAllocated()) Perform(win::TBM_SETRANGEMIN, 1, min);
  }
  if (max != max_) {
    max_ = max;
    if (HandleAllocated()) Perform(win::TBM_SETRANGEMAX, 1, max);
  }
  if (position != position_) {
    position_ = position;
    if (HandleAllocated()) Perform(win::TBM_SETPOS, 1, position);
  }
}

void TTrackBar::CNScroll(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // The bar is asked for its position because the scroll message carries one only for some
  // notification codes, and then only 16 bits of it. Reading it before OnChange lets the handler
  // see the new value through Position().
  if (HandleAllocated()) position_ = static_cast<int32_t>(Perform(win::TBM_GETPOS));
  if (OnChange) OnChange(this);
  message.Result = 0;
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
  SetHeight(win::GetSystemMetrics(win::SM_CYVSCROLL));
}

void TProgressBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  InheritSystemClass(params, win::kProgressBarClassName);
}

void TProgressBar::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  // The range must precede the position, which the bar would otherwise limit to its default range.
  Perform(win::PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  // The window exists by now, so this sends the stored position on and leaves the field unchanged.
  SetPosition(position_);
}

void TProgressBar::DestroyWnd() {
  // The position lives in the window: keep it for the next one.
  if (HandleAllocated()) position_ = static_cast<int32_t>(Perform(win::PBM_GETPOS));
  TWinControl::DestroyWnd();
}

void TProgressBar::SetRange(int32_t min, int32_t max) {
  if (min == min_ && max == max_) return;
  if (HandleAllocated()) {
    Perform(win::PBM_SETRANGE32, static_cast<WPARAM>(min), max);
    // Compares with the old minimum, so the fields may only be overwritten afterwards. Going from
    // minimum 0 to -5 moves the bar to -5; raising the minimum sends no position. Without a window
    // the stored position is left alone.
    if (min < min_) Perform(win::PBM_SETPOS, static_cast<WPARAM>(min));
  }
  min_ = min;
  max_ = max;
}

int32_t TProgressBar::Position() {
  return HandleAllocated() ? static_cast<int32_t>(Perform(win::PBM_GETPOS)) : position_;
}

void TProgressBar::SetPosition(int32_t value) {
  // Without a window the value is stored as given, with no check against the range.
  if (HandleAllocated())
    Perform(win::PBM_SETPOS, static_cast<WPARAM>(value));
  else
    position_ = value;
}

// ---- TUpDown ----

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner) {
  SetWidth(win::GetSystemMetrics(win::SM_CXVSCROLL));
  const int32_t arrow = win::GetSystemMetrics(win::SM_CYVSCROLL);
  // Integer division rounds the half down: an arrow height of 17 gives 17 + 8 = 25.
  SetHeight(arrow + arrow / 2);
  SetControlStyle(ControlStyle() & ~csDoubleClicks);
}

void TUpDown::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  InheritSystemClass(params, win::kUpDownClassName);
  RangeControlClassStyle(params);
}

void TUpDown::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  // The low word carries the upper limit and the high word the lower one, packed as 0x80007FFF.
  // The casts to 16 bits keep the sign of -32768 from spreading beyond its word.
  Perform(win::UDM_SETRANGE, 0,
          static_cast<LPARAM>(static_cast<uint16_t>(32767) | (uint32_t{static_cast<uint16_t>(-32768)} << 16)));
  // A new window starts at its own position; a direction is measured from there.
  lastPosition_ = static_cast<int16_t>(Perform(win::UDM_GETPOS) & 0xFFFF);
}

void TUpDown::Click(int32_t direction) {
  if (OnButtonClick) OnButtonClick(this, direction);
}

void TUpDown::CNVScroll(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // The low word is the scroll code and the high word the position. Other codes, such as the one
  // ending a scroll, must not count as clicks.
  if ((message.WParam & 0xFFFF) != win::SB_THUMBPOSITION) return;
  // The signed cast matters below zero: a step down from 0 arrives as 0xFFFF, becomes -1 and so
  // compares as a fall, giving Click(1).
  const auto position = static_cast<int16_t>((message.WParam >> 16) & 0xFFFF);
  const int16_t last = lastPosition_;
  // Stored before Click runs, so a handler reading LastPosition() gets the new value, and a
  // further notification arriving during the handler is measured from it.
  lastPosition_ = position;
  if (position > last)
    Click(0);
  else if (position < last)
    Click(1);
}

void TUpDown::WMSize(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // The class style has no redraw on resize, so the whole client area is invalidated here, without
  // erasing the background.
  if (HandleAllocated()) win::InvalidateRect(Handle(), nullptr, false);
}

}  // namespace qv
