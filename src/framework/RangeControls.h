// Track bars, progress bars and up-down controls over the window classes "msctls_trackbar32",
// "msctls_progress32" and "msctls_updown32".
//
// Each keeps its settings in fields while it has no window and sends them all when a window is
// made; a setting changed while the window exists is sent at once. The progress bar is the
// exception: while its window exists the position lives only there (read back before the
// window goes, so a window made again shows it).
//
// TTrackBar turns the bar's scroll notifications (reflected as CN_HSCROLL / CN_VSCROLL) into
// OnChange after taking the bar's position. TUpDown turns each SB_THUMBPOSITION into a
// direction: 0 when the 16-bit position rose, 1 when it fell, nothing when it stayed.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "framework/Controls.h"

namespace qv {

// ---- TTrackBar ------------------------------------------------------------------------------

enum TTrackBarOrientation : uint8_t { trHorizontal, trVertical };

class TTrackBar : public TWinControl {
  QV_PUBLISHED(TTrackBar)
  QV_MESSAGES(TTrackBar)

 public:
  explicit TTrackBar(TComponent* owner);

  TTrackBarOrientation Orientation() const { return orientation_; }
  // When it changes: stored; unless loading, width and height swap; the window is made again.
  void SetOrientation(TTrackBarOrientation value);
  int32_t LineSize() const { return lineSize_; }
  void SetLineSize(int32_t value);
  int32_t PageSize() const { return pageSize_; }
  void SetPageSize(int32_t value);
  int32_t Frequency() const { return frequency_; }
  void SetFrequency(int32_t value);
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Position() const { return position_; }
  void SetMin(int32_t value) { SetParams(position_, value, max_); }
  void SetMax(int32_t value) { SetParams(position_, min_, value); }
  void SetPosition(int32_t value) { SetParams(value, min_, max_); }
  // The position raised to min, then lowered to max (max wins over a higher min); each value
  // that changed is stored and sent to the window with a redraw.
  void SetParams(int32_t position, int32_t min, int32_t max);

  // After the user moved the slider.
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  // CN_HSCROLL, CN_VSCROLL: the default handling, then the bar's position and OnChange.
  void CNScroll(TMessageRecord& message);

 private:
  TTrackBarOrientation orientation_ = trHorizontal;
  int32_t lineSize_ = 1;
  int32_t pageSize_ = 2;
  int32_t min_ = 0;
  int32_t max_ = 10;
  int32_t frequency_ = 1;
  int32_t position_ = 0;
};

// ---- TProgressBar ---------------------------------------------------------------------------

class TProgressBar : public TWinControl {
  QV_PUBLISHED(TProgressBar)

 public:
  // Height: the height of a vertical scroll bar's arrow.
  explicit TProgressBar(TComponent* owner);

  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  void SetMin(int32_t value) { SetRange(value, max_); }
  void SetMax(int32_t value) { SetRange(min_, value); }
  // Nothing when both are unchanged. With a window the range is sent, and a minimum below the
  // old one also becomes the position; then both are stored.
  void SetRange(int32_t min, int32_t max);
  // The window's position while it exists, else the stored one.
  int32_t Position();
  void SetPosition(int32_t value);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;

 private:
  int32_t min_ = 0;
  int32_t max_ = 0;
  int32_t position_ = 0;
};

// ---- TUpDown --------------------------------------------------------------------------------

// direction: 0 up (the position rose), 1 down.
using TUpDownClickEvent = std::function<void(TControl* sender, int32_t direction)>;

class TUpDown : public TWinControl {
  QV_PUBLISHED(TUpDown)
  QV_MESSAGES(TUpDown)

 public:
  // Width: a vertical scroll bar's; height: one and a half of its arrow's.
  explicit TUpDown(TComponent* owner);

  // The last position reported (16-bit signed).
  int16_t LastPosition() const { return lastPosition_; }
  // Its own click, apart from the control's ordinary one: OnButtonClick when assigned.
  using TControl::Click;
  virtual void Click(int32_t direction);

  TUpDownClickEvent OnButtonClick;

 protected:
  void CreateParams(TCreateParams& params) override;
  // The range -32768..32767; the last position starts again from the new window's.
  void CreateWnd() override;
  void CNVScroll(TMessageRecord& message);
  void WMSize(TMessageRecord& message);

 private:
  int16_t lastPosition_ = 0;
};

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> RangeControlClasses();

}  // namespace qv
