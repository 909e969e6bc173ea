// The command-bar band: the 29 toolbars side by side, docked at the top or at a side of the
// main window, scrolled by whole toolbars when they do not fit, and the overflow pop-up of a
// toolbar (TExtCommandBarForm) that opens when the pointer rests on it.
//
// The arithmetic of the layout and of the pop-up timing is kept in pure functions
// (ComputeBandLayout, DecidePopup) so that the numbers can be checked without windows; the
// band and the bars apply their results.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "framework/Controls.h"
#include "framework/Forms.h"
#include "shell/CommandBar.h"
#include "shell/ToolbarSettings.h"

namespace qv {

// Band docking: 0 top, 1 left, 2 right.
inline constexpr uint8_t kBandTop = 0;
inline constexpr uint8_t kBandLeft = 1;
inline constexpr uint8_t kBandRight = 2;
inline constexpr int32_t kBandScrollBackTag = 151120;
inline constexpr int32_t kBandScrollForwardTag = 151121;
// Pop-up timing (milliseconds of the tick counter).
inline constexpr uint32_t kPopupHoverDelay = 501;
inline constexpr uint32_t kPopupLeaveDelay = 201;
inline constexpr uint32_t kPopupTimerInterval = 50;

struct TBandLayoutInput {
  uint8_t Dock = kBandTop;
  int32_t BandLength = 0;   // width at the top, height at a side
  int32_t Inset = 0;        // e
  uint32_t Shown = 0;       // bit i: toolbar i shown
  std::array<int32_t, kToolbarCount> Lengths{};
  int32_t FirstShown = 0;
  int32_t ScrollButtonSize = 24;
};

struct TBandLayoutResult {
  bool Scrolling = false;
  int32_t FirstShown = 0;
  int32_t Start = 0;      // p0
  int32_t Available = 0;  // A
  int32_t Total = 0;      // over every shown toolbar
  int32_t Visible = 0;    // h while scrolling
  bool BackEnabled = false, ForwardEnabled = false;
  std::array<bool, kToolbarCount> Placed{};
  std::array<int32_t, kToolbarCount> Position{};
  std::array<int32_t, kToolbarCount> Length{};  // clamped, Help stretched
  int32_t HelpShift = 0;  // how far Help's controls move right of their design place
  std::array<bool, kToolbarCount> AtRightEnd{};
};
TBandLayoutResult ComputeBandLayout(const TBandLayoutInput& in);
// The scroll buttons' step: back lowers by one; forward raises to the next shown toolbar.
int32_t ScrollBandFirst(uint32_t shown, int32_t first, bool forward);

// What one tick of a bar's pop-up check sees and decides.
struct TPopupCheckInput {
  bool BarVisible = true, MainEnabled = true, AppActive = true;
  bool Customising = false, IsCustomisedBar = false;
  bool Open = false;
  bool OnBar = false;        // the pointer counts as on the toolbar
  bool InHoverArea = false;  // inside the bar shrunk by the spacing
  bool OtherMenuActive = false;
  bool CaptureHeld = false, DocumentDrag = false, FocusInPopup = false;
  uint32_t Now = 0, HoverStart = 0, LeaveStart = 0;
};
enum class TPopupAction : uint8_t { None, Show, Hide, ShowCustomising };
struct TPopupDecision {
  TPopupAction Action = TPopupAction::None;
  uint32_t HoverStart = 0, LeaveStart = 0;
};
TPopupDecision DecidePopup(const TPopupCheckInput& in);

// The overflow pop-up of a toolbar: a borderless form owned by the bar with one inner bar.
class TExtCommandBarForm : public TForm {
  QV_MESSAGES(TExtCommandBarForm)

 public:
  explicit TExtCommandBarForm(TCommandBar* owner);
  TCommandBar* InnerBar = nullptr;

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  void WMMouseActivate(TMessageRecord& message);
  void WMActivate(TMessageRecord& message);
};
// The pop-up form of a bar (nullptr when it has none).
TExtCommandBarForm* PopupFormOf(TCommandBar& bar);

class TCommandBarBand : public TCustomControl {
  QV_MESSAGES(TCommandBarBand)

 public:
  // A showing banner whose text changed: the open pop-ups open again and it repaints.
  void RefreshBanner();
  explicit TCommandBarBand(TComponent* owner);
  ~TCommandBarBand() override;

  std::vector<TCommandBar*> Bars;  // index = toolbar index; made by CreateBars
  uint32_t ShownBars = 0;
  int32_t FirstShown = 0;
  bool Scrolling = false;
  std::array<TCommandBarButton*, 2> ScrollButtons{};
  uint8_t Dock = kBandTop;
  int32_t Inset = 0;  // the frame inset in full screen (set by the main window)
  bool AutoHiding = false;

  // Makes the 29 bars (with their pop-up forms) when none exist.
  void CreateBars();
  bool DockedAtSide() const { return Dock != kBandTop; }
  // The length of toolbar i along the band.
  int32_t ToolbarLength(int32_t index);
  void Layout(bool keepWidths);
  void ScrollClick(TControl* sender);
  void UpdateAllBars();
  void HideAllPopups();
  bool IsIdle();
  bool OpenCommandControl(int32_t id);
  // Runs each shown bar's pop-up check (the bars' 50 ms timer).
  void CheckPopups();
  // The 50 ms timer runs while the pop-ups have something to time: the pointer over the band,
  // a pop-up open or a hover or leave under way, a menu loop, the toolbars being customised.
  // Run after each tick (which stops it once nothing is left) and by the main window's idle
  // pass (which starts it when the pointer comes over the band).
  bool PopupTimingNeeded();
  void KeepPopupTimer();
  bool PopupTimerRuns() const { return popupTimerRuns_; }
  // Asked before OpenCommandControl opens a hidden auto-hiding band.
  std::function<void()> OnShowRequest;
  // Set while the main window's styles-changed flag is to be cleared.
  std::function<void()> OnStylesRefreshed;

 protected:
  void Paint() override;
  void CreateWindowHandle(const TCreateParams& params) override;

 private:
  void WMTimer(TMessageRecord& message);
  void WMEraseBkgnd(TMessageRecord& message);
  bool popupTimerRuns_ = false;
};

// Hides the advanced tooltip of every toolbar.
void HideAllCommandExtHints();
// The band in use (the main window's), nullptr when none; set by the band itself.
TCommandBarBand* CommandBand();

// The personalisation's highlight bits (1 the band, 2 the Control Board, 4 the document bar,
// 8 the rulers, 16 sample typing under way): each highlighted part draws the frame over itself.
inline constexpr uint32_t kHighlightBand = 1, kHighlightDocBar = 4, kHighlightRulers = 8;
uint32_t& PersonalizeHighlight();
// ScaleForDpi(3) + 1 one-pixel red frames, the outermost on the control's edge; left and top
// place the control's corner in the context (a child window drawing its part of its parent's
// frame).
void DrawHighlightFrame(gdi::HDC dc, int32_t width, int32_t height, int32_t left = 0, int32_t top = 0);

}  // namespace qv
