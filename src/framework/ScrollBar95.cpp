// The proportional scroll bar.
#include "framework/ScrollBar95.h"

#include "platform/window/ScrollBar.h"
#include "platform/window/Window.h"

namespace qv {

namespace {

// Turns scroll notifications into a clamped position and keeps the window's thumb page up to date.
// CNScroll works out a candidate position in 64 bits, cuts it to Min..Max here and stores it
// through SetParams; the drag codes ask the window for its track position instead. SetPageSize
// stores the page and sends it on, and CreateWnd sends it again to a window made anew. Losing the
// capture or a cancelled mode ends the tracking through OnEndTrack.
int32_t ScrollBar95Clamp(int64_t value, int32_t min, int32_t max) {
  if (value < min) value = min;
  if (value > max) value = max;
  return static_cast<int32_t>(value);
}

}  // namespace

TScrollBar95::TScrollBar95(TComponent* owner) : TScrollBar(owner) {}

const TClassInfo& TScrollBar95::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TScrollBar95::PageSize, &TScrollBar95::SetPageSize>("PageSize"),
  };
  static const TClassInfo info = ClassInfoOf<TScrollBar95, TScrollBar>("TScrollBar95", props);
  return info;
}

const TMessageTable& TScrollBar95::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CN_HSCROLL, TScrollBar95, CNScroll),
      QV_MESSAGE(CN_VSCROLL, TScrollBar95, CNScroll),
      QV_MESSAGE(win::WM_CAPTURECHANGED, TScrollBar95, WMCaptureChanged),
      QV_MESSAGE(win::WM_CANCELMODE, TScrollBar95, WMCancelMode),
  };
  static const TMessageTable table = MessageTableOf<TScrollBar>(entries);
  return table;
}

void TScrollBar95::SetPageSize(int32_t value) {
  pageSize_ = value;
  // Set before Handle(), which may make the window and so run CreateWnd.
  pageGiven_ = true;
  win::SCROLLINFO info;
  // Only the page is in the mask, so the window's range and position stay as they are.
  info.fMask = win::SIF_PAGE;
  info.nPage = static_cast<win::UINT>(value < 0 ? 0 : value);
  win::SetScrollInfo(Handle(), win::SB_CTL, info, true);
}

void TScrollBar95::CreateWnd() {
  TScrollBar::CreateWnd();
  // The initial page is not sent until SetPageSize has run once.
  if (!pageGiven_ || !HandleAllocated()) return;
  win::SCROLLINFO info;
  info.fMask = win::SIF_PAGE;
  info.nPage = static_cast<win::UINT>(pageSize_ < 0 ? 0 : pageSize_);
  win::SetScrollInfo(Handle(), win::SB_CTL, info, true);
}

void TScrollBar95::CNScroll(TMessageRecord& message) {
  const auto code = static_cast<WPARAM>(message.WParam & 0xFFFF);
  // 64 bits: a step from a position near the ends of the 32-bit range must not wrap.
  int64_t value = Position();
  // Leaves value at the current Position when there is no window or the query fails.
  const auto trackPosition = [this, &value] {
    win::SCROLLINFO info;
    info.fMask = win::SIF_ALL;
    if (HandleAllocated() && win::GetScrollInfo(Handle(), win::SB_CTL, info))
      value = info.nTrackPos;
  };
  switch (code) {
    case win::SB_LINEUP: value -= SmallChange(); break;
    case win::SB_LINEDOWN: value += SmallChange(); break;
    case win::SB_PAGEUP: value -= LargeChange(); break;
    case win::SB_PAGEDOWN: value += LargeChange(); break;
    case win::SB_TOP: value = Min(); break;
    case win::SB_BOTTOM: value = Max(); break;
    case win::SB_THUMBPOSITION: trackPosition(); break;
    case win::SB_THUMBTRACK:
      trackPosition();
      // The handler gets the raw track position, before the clamping and before SetParams stores
      // it.
      if (OnThumbTrack) OnThumbTrack(this, static_cast<int32_t>(value));
      break;
    default: break;
  }
  // At position 95 with a small change of 10 and Max 100, a line down gives 105 and stores 100.
  SetParams(ScrollBar95Clamp(value, Min(), Max()), Min(), Max());
}

void TScrollBar95::WMCaptureChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (OnEndTrack && !(HandleAllocated() && win::GetCapture() == Handle())) OnEndTrack(this);
}

void TScrollBar95::WMCancelMode(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // There is no capture test here, so this can come in addition to the event from
  // WMCaptureChanged.
  if (OnEndTrack) OnEndTrack(this);
}

std::span<const TClassInfo* const> ScrollBar95Classes() {
  static const TClassInfo* const classes[] = {&TScrollBar95::StaticClass()};
  return classes;
}

}  // namespace qv
