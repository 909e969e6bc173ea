// The proportional scroll bar: a scroll bar whose thumb shows a page and which reports the
// thumb's track positions while it is dragged and the end of the tracking.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "framework/StandardControls.h"

namespace qv {

using TThumbTrackEvent = std::function<void(TControl* sender, int32_t position)>;

class TScrollBar95 : public TScrollBar {
  QV_PUBLISHED(TScrollBar95)
  QV_MESSAGES(TScrollBar95)

 public:
  explicit TScrollBar95(TComponent* owner);

  int32_t PageSize() const { return pageSize_; }
  // Stores it and gives it to the window (made when needed) as the thumb's page.
  void SetPageSize(int32_t value);

  // While the thumb is dragged: each new track position. Set in code.
  TThumbTrackEvent OnThumbTrack;
  // When the tracking ends: the capture went elsewhere or the mode was cancelled.
  TNotifyEvent OnEndTrack;

 protected:
  void CreateWnd() override;

 private:
  void CNScroll(TMessageRecord& message);
  void WMCaptureChanged(TMessageRecord& message);
  void WMCancelMode(TMessageRecord& message);

  int32_t pageSize_ = 18;
  // The page has been given to a window: a window made again gets it too.
  bool pageGiven_ = false;
};

std::span<const TClassInfo* const> ScrollBar95Classes();

}  // namespace qv
