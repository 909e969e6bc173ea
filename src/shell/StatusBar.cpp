/*
 * Lays out the status bar's panels, finds what lies under the mouse, and turns clicks, drags and
 * held buttons into commands or hook calls for the active document. The panels chosen in the
 * options, less those in hidden_, are turned into rectangles by their stored widths, and hit
 * testing, hints and menus share these rectangles. MouseDown records a press and MouseUp acts on
 * it, while MouseMove drags the thumb and RepeatTick repeats a held zoom button. The pressed
 * fields and repeatHappened_ tie these methods together. Text setters change widths without hiding
 * panels or repainting, so that is left to their caller.
 */
#include "shell/StatusBar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "document/model/Document.h"
#include "document/model/Languages.h"
#include "document/model/SharedResources.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "foundation/FormatText.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/Resample.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Startup.h"
#include "foundation/UiHelpers.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/MainForm.h"
#include "shell/ToolbarImages.h"

namespace qv {

const std::array<const char*, kStatusPanelCount> kStatusPanelNames{
    "Caret position (page and section)", "Caret position (line and column)", "Modified",
    "Insert/Overwrite mode", "Status icons", "Current language", "Spellcheck status",
    "Characters without spaces", "Characters with spaces", "Words", "File size", "Writing time",
    "Writing speed", "Writing target", "Draft View", "Draft View (wrap to window)",
    "Print Layout View", "Zoom slider", "Zoom"};
// Indexed by panel number, like the names above; the constructor scales these widths for the
// screen before storing them.
const std::array<int32_t, kStatusPanelCount> kStatusPanelDesignWidths{
    40, 40, 40, 20, 53, 50, 33, 30, 30, 30, 30, 50, 50, 100, 24, 24, 24, 150, 40};

namespace {

// One bit per panel number. Panels 4, 11 and 12 have no click action, and 17, the slider, is left
// out because MouseDown and MouseUp handle it by its parts.
constexpr uint32_t kClickablePanels = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5) |
                                      (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10) |
                                      (1u << 13) | (1u << 14) | (1u << 15) | (1u << 16) | (1u << 18);
constexpr int32_t kMaxZoomPercent = 500;
constexpr int32_t kMinZoomPercent = 10;
constexpr uint32_t kRepeatDelayMs = 350;
constexpr uint32_t kRepeatStepMs = 50;
constexpr uint32_t kBlinkMs = 500;
constexpr int32_t kZoomCommand = 206100;
constexpr int32_t kGoToCommand = 203600;
constexpr int32_t kSaveCommand = 180;
constexpr int32_t kInsertModeCommand = 3720;
constexpr int32_t kLanguageCommand = 12440;
constexpr int32_t kStatisticsCommand = 600;
constexpr int32_t kZoomDialogCommand = 6200;
// Indexed by panel minus spDraftView, so the order must follow panels 14 to 16 and not the command
// numbers: panel 15 gives index 1, command 8102.
constexpr std::array<int32_t, 3> kViewCommands{8100, 8102, 8101};

// The right and bottom edges are outside, so adjoining rectangles never share a point and the
// empty rectangle of an invisible panel holds none.
bool StatusRectHolds(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

TDoc* StatusActiveDoc() { return CommandShell().ActiveDoc(); }


// Negative values become 0 first, because the cast to unsigned would turn them into huge numbers.
int32_t RoundHalfUpToMultiple(int32_t value, int32_t multiple) {
  return static_cast<int32_t>(RoundToMultiple(static_cast<uint32_t>(std::max(value, 0)), static_cast<uint32_t>(multiple)));
}

}  // namespace

// ---- Free helpers ---------------------------------------------------------------------------

bool StatusSaveEnabled() {
  // The pointer form of dynamic_cast gives null for another kind of manager, and saving then
  // counts as disabled.
  if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager())) return manager->IsCommandEnabled(kSaveCommand);
  return false;
}

// The range test must come before the shift, which is undefined for negative counts or counts of
// 32 and more. It also makes kNoPanel (255) answer false.
bool StatusPanelClickable(int32_t panel) { return panel >= 0 && panel < 32 && (kClickablePanels >> panel) & 1u; }

uint32_t DefaultStatusPanels(int32_t screenWidth) {
  uint32_t set = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 14) | (1u << 15) |
                 (1u << 16) | (1u << 17) | (1u << 18);
  // The width steps add up: a screen 1300 wide gets panels 1, 3 and 9 on top of the base set, and
  // one 1400 wide gets 11 and 12 as well.
  if (screenWidth >= 1200) set |= (1u << 1) | (1u << 3) | (1u << 9);
  if (screenWidth >= 1400) set |= (1u << 11) | (1u << 12);
  return set;
}

int32_t ProgressCellCount(int32_t position, int32_t minimum, int32_t maximum) {
  // An empty range has to leave here, since the range is the divisor below.
  if (maximum == minimum) return 0;
  // Adding half a range before dividing rounds to the nearest cell. For a range of 0 to 100,
  // position 2 gives (80 + 100) / 200 = 0 and position 3 gives (120 + 100) / 200 = 1. The 64-bit
  // product keeps large positions from overflowing.
  const int64_t cells = (int64_t{position} * kProgressCells * 2 + (maximum - minimum)) / (int64_t{maximum - minimum} * 2);
  return static_cast<int32_t>(std::clamp<int64_t>(cells, 0, kProgressCells));
}

std::string WritingTimeText(double milliseconds) {
  // Negative times count as zero. Fractions of a second are dropped below: 3725999 ms becomes
  // "01:02:05".
  const int64_t t = static_cast<int64_t>(std::max(0.0, milliseconds));
  const int64_t hours = t / 3600000;
  const int64_t minutes = (t - hours * 3600000) / 60000;
  const int64_t seconds = (t - hours * 3600000 - minutes * 60000) / 1000;
  char buffer[64];
  // The precision .2 sets a minimum of two digits, so 100 hours or more are printed in full.
  std::snprintf(buffer, sizeof buffer, "%.2lld:%.2lld:%.2lld", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds));
  return buffer;
}

std::string WritingSpeedText(int32_t typedChars, double milliseconds) {
  // Under 15 seconds there is no speed to show; this test also keeps a zero time out of the
  // division. HintAt picks its wording by whether the stored text of the speed panel is empty.
  if (typedChars <= 0 || milliseconds < 15000) return {};
  char buffer[48];
  // The cast drops the fraction: 300 characters in 90000 ms give 200 chars/min.
  std::snprintf(buffer, sizeof buffer, "%lld chars/min",
                static_cast<long long>(static_cast<double>(typedChars) * 60000.0 / milliseconds));
  return buffer;
}

// ---- The bar --------------------------------------------------------------------------------

const TMessageTable& TStatusBar::ClassMessages() {
  // Both statics are built on the first call and then reused; the handlers pass this same table to
  // Inherited to reach the base class.
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_MOUSEENTER, TStatusBar, CMMouseEnter),
      QV_MESSAGE(CM_MOUSELEAVE, TStatusBar, CMMouseLeave),
      QV_MESSAGE(win::WM_CANCELMODE, TStatusBar, WMCancelMode),
      QV_MESSAGE(CM_HINTSHOW, TStatusBar, CMHintShow),
      QV_MESSAGE(win::WM_ERASEBKGND, TStatusBar, WMEraseBkgnd),
      QV_MESSAGE(win::WM_CONTEXTMENU, TStatusBar, WMContextMenu),
  };
  static const TMessageTable table = MessageTableOf<TCustomControl>(entries);
  return table;
}

TStatusBar::TStatusBar(TComponent* owner) : TCustomControl(owner) {
  padding_ = ScaleByScreenDpi(6);
  textOffset_ = ScaleByScreenDpi(3);
  for (int32_t i = 0; i < kStatusPanelCount; ++i)
    panels_[static_cast<size_t>(i)].Width = ScaleForDpi(kStatusPanelDesignWidths[static_cast<size_t>(i)]);
  // Needs textOffset_ from above. The extra pixel is the row over the panels, whose rectangles
  // start at top 1.
  SetHeight(TextHeight() + 2 * textOffset_ + 1);
  SetAlign(alBottom);
  SetHint("-");  // the texts come from CMHintShow
}

int32_t TStatusBar::TextHeight() {
  gdi::HDC dc = Canvas().ReadyHandle();
  gdi::TEXTMETRICA metrics;
  if (dc && gdi::GetTextMetricsA(dc, &metrics)) return metrics.tmHeight;
  // Stands in when there is no device context or its metrics can't be read, so the layout still
  // gets a usable height.
  return 13;
}

int32_t TStatusBar::TextWidthOf(const std::string& text) {
  if (text.empty()) return 0;
  return Canvas().MeasureTextWidth(text);
}

uint32_t TStatusBar::ShownPanels() { return static_cast<uint32_t>(Options().View.SBarPanels3); }

bool TStatusBar::PanelVisible(int32_t panel) const {
  // Keeps the shift below within the 32 bits, also for kNoPanel.
  if (panel < 0 || panel >= kStatusPanelCount) return false;
  const uint32_t bit = 1u << panel;
  return (ShownPanels() & bit) && !(hidden_ & bit);
}

// Starts again from the full option set on each call, so panels dropped earlier come back once the
// bar is wide enough. Call it after widths or the bar's size change, because PanelVisible, and
// through it the whole layout, reads hidden_.
void TStatusBar::ComputeHiddenPanels() {
  const uint32_t shown = ShownPanels();
  int32_t needed = 0;
  for (int32_t i = 0; i < kStatusPanelCount; ++i)
    if (shown & (1u << i)) needed += PanelWidth(i) + (i <= 14 ? 1 : 0);
  uint32_t hidden = 0;
  // Panels 14 to 18 are never dropped, even if the bar stays too narrow. With a width of 500 and
  // 560 needed, dropping panel 13 at width 100 frees 101 pixels with its separator; 459 then fits
  // and the loop ends.
  for (int32_t i = 13; i >= 0 && needed > Width(); --i) {
    if (!(shown & (1u << i))) continue;
    hidden |= 1u << i;
    needed -= PanelWidth(i) + 1;
  }
  // Repaints only when the set really changes, which makes frequent calls cheap.
  if (hidden != hidden_) {
    hidden_ = hidden;
    Invalidate();
  }
}

// Walks the visible panels from the left, adding up widths and separators. The space left over
// goes in front of panel 14 when that panel is visible, which pushes it and the panels after it to
// the right edge. An invisible panel gets an empty rectangle.
TRect TStatusBar::GetPanelRect(int32_t panel) const {
  if (!PanelVisible(panel)) return {};
  int32_t free = Width();
  for (int32_t i = 0; i < kStatusPanelCount; ++i)
    if (PanelVisible(i)) free -= panels_[static_cast<size_t>(i)].Width + (i <= 13 ? 1 : 0);
  // When the panels need more than the bar's width there is nothing to spread, and a negative
  // value would pull panel 14 over its neighbours.
  free = std::max(free, 0);
  int32_t left = 0;
  for (int32_t i = 0; i <= panel; ++i) {
    if (!PanelVisible(i)) continue;
    if (i == 14) left += free;
    const int32_t width = panels_[static_cast<size_t>(i)].Width;
    if (i == panel) return TRect{left, 1, left + width, Height()};
    // A separator pixel follows each of the panels 0 to 13.
    left += width + (i <= 13 ? 1 : 0);
  }
  return {};
}

// Separator pixels and the free space before panel 14 belong to no panel and give kNoPanel.
uint8_t TStatusBar::PanelRectAt(TPoint point) const {
  for (int32_t i = kStatusPanelCount - 1; i >= 0; --i)
    if (StatusRectHolds(GetPanelRect(i), point)) return static_cast<uint8_t>(i);
  return kNoPanel;
}

// Decides hover and clicks, so it needs the mouse inside, an active application, a document and an
// enabled main form. MouseMove and MouseDown set mouseInside_ before calling; MouseUp does not, so
// a release after a leave or cancel notice finds no panel. A null application or main form doesn't
// block.
uint8_t TStatusBar::PanelAtPoint(TPoint point) const {
  TApp* app = Application();
  TMainForm* main = GetMainForm();
  if (!mouseInside_ || (app && !app->Active()) || !StatusActiveDoc() || (main && !main->Enabled()))
    return kNoPanel;
  return PanelRectAt(point);
}

TStatusBar::TSliderRects TStatusBar::GetZoomSliderRects(int32_t zoom) const {
  TSliderRects rects;
  const TRect panel = GetPanelRect(spZoomSlider);
  if (panel.Width() <= 0) return rects;
  const int32_t unit = ScaleForDpi(1);
  int32_t b = const_cast<TStatusBar*>(this)->TextHeight() + 2 * unit;
  // Gives the button size the same parity as the unit, so a stroke one unit thick can be centred
  // exactly. With unit 1, a text height of 14 gives 16, which becomes 17.
  if ((b & 1) != (unit & 1)) ++b;
  const int32_t top = panel.Top + (panel.Height() - b) / 2;
  rects.ZoomOut = TRect{panel.Left + padding_, top, panel.Left + padding_ + b, top + b};
  rects.ZoomIn = TRect{panel.Right - padding_ - b, top, panel.Right - padding_, top + b};
  rects.Track = TRect{rects.ZoomOut.Right + 4 * unit, top + 3 * unit, rects.ZoomIn.Left - 4 * unit, top + b - 3 * unit};
  const int32_t half = rects.Track.Width() / 2;
  const int32_t middle = rects.Track.Left + half;
  // The two halves have different scales: 10 to 100 percent fills the left one and 100 to 500 the
  // right one, with 100 in the middle. For a half of 50 pixels, zoom 55 gives 25 - 50 = -25 and
  // zoom 300 gives 25.
  const int32_t shift = zoom >= 100 ? MulDiv(half, zoom - 100, 400) : MulDiv(half, zoom - 10, 90) - half;
  // The thumb is 4 units wide, so stepping back 2 centres it on the zoom position.
  const int32_t thumbLeft = middle + shift - 2 * unit;
  rects.Thumb = TRect{thumbLeft, top, thumbLeft + 4 * unit, top + b};
  return rects;
}

uint8_t TStatusBar::SliderPartAtPoint(TPoint point, int32_t zoom) const {
  const TSliderRects rects = GetZoomSliderRects(zoom);
  if (StatusRectHolds(rects.ZoomIn, point)) return zspZoomIn;
  // The thumb lies over the track and must be tested first, or the track would take its middle.
  if (StatusRectHolds(rects.Thumb, point)) return zspThumb;
  if (StatusRectHolds(rects.Track, point)) return zspTrack;
  if (StatusRectHolds(rects.ZoomOut, point)) return zspZoomOut;
  return kNoPanel;
}

// The reverse of the thumb placement in GetZoomSliderRects. The track does not depend on the zoom
// passed there; only the thumb does.
int32_t TStatusBar::ZoomAtX(int32_t x) const {
  const TRect track = GetZoomSliderRects(CurrentZoom()).Track;
  const int32_t half = track.Width() / 2;
  if (half <= 0) return 100;
  const int32_t unit = ScaleForDpi(1);
  const int32_t d = x - track.Left - half;
  // Within half a thumb's width of the middle the zoom snaps to exactly 100.
  if (std::abs(d) <= 2 * unit) return 100;
  // Left of the middle the steps are 5 percent, right of it 10. With a half of 50 pixels, 20
  // pixels from the left end give 36 + 10 = 46 before rounding, and 25 pixels right of the middle
  // give 208 + 100 = 308. Points beyond the track's ends are held at 10 and 500.
  if (d < 0)
    return RoundHalfUpToMultiple(std::max(kMinZoomPercent, MulDiv(x - track.Left, 90, half) + 10), 5);
  return RoundHalfUpToMultiple(std::min(kMaxZoomPercent, MulDiv(d + 1, 400, half) + 100), 10);
}

int32_t TStatusBar::CurrentZoom() const {
  TDoc* doc = StatusActiveDoc();
  return doc ? doc->Zoom : 100;
}

void TStatusBar::RunZoom(int32_t zoom) {
  TDoc* doc = StatusActiveDoc();
  // Asking for the zoom already set sends no command.
  if (!doc || zoom == doc->Zoom) return;
  TCommandParam param;
  // The zoom travels as two bytes, low one first: 300 becomes 44 and 1.
  param.Bytes = {static_cast<uint8_t>(zoom & 0xFF), static_cast<uint8_t>((zoom >> 8) & 0xFF), 0};
  CommandManager().ExecuteCommandWithParam(kZoomCommand, param);
}

// ---- Texts ----------------------------------------------------------------------------------

void TStatusBar::SetPanelText(int32_t panel, const std::string& text) {
  // The index is not checked, so it must be from 0 to 18.
  TPanelRecord& record = panels_[static_cast<size_t>(panel)];
  record.Text = text;
  record.TextWidth = TextWidthOf(text);
  // With a padding of 6, a text 35 pixels wide grows a panel of 40 to 47, while one of 20 needs
  // only 32 and leaves it at 40. An empty text leaves the width alone.
  if (!text.empty()) record.Width = std::max(record.Width, record.TextWidth + 2 * padding_);
}

// The way to let a panel shrink: after this the next non-empty text sets the width to exactly what
// it needs.
void TStatusBar::ResetPanelWidth(int32_t panel) { panels_[static_cast<size_t>(panel)].Width = 0; }

void TStatusBar::ClearPanelTexts() {
  // Widths are kept, so the panels stay in place while their texts are empty.
  for (TPanelRecord& record : panels_) {
    record.Text.clear();
    record.TextWidth = 0;
  }
}

// ---- Message mode and progress -------------------------------------------------------------

void TStatusBar::SetMessage(uint8_t mode, const std::string& text) {
  // The same mode and text again cause no repaint.
  if (mode == messageMode_ && text == messageText_) return;
  messageMode_ = mode;
  messageText_ = text;
  Invalidate();
  if (HandleAllocated()) Update();
}

void TStatusBar::SetProgress(int32_t position) {
  const int32_t before = ProgressCells();
  // std::clamp is undefined if the upper bound is below the lower, hence the inner max for a
  // maximum under the minimum.
  progressPos_ = std::clamp(position, progressMin_, std::max(progressMin_, progressMax_));
  // Repaints only when the number of filled cells changes. With a maximum of 1000 the first
  // repaint comes at position 25, since 24 still rounds to 0 cells.
  if (ProgressCells() != before) {
    Invalidate();
    if (HandleAllocated()) Update();
  }
}

// ---- Zoom buttons and blinking ------------------------------------------------------------

void TStatusBar::ZoomStep() {
  // Reads the direction from pressedPart_, and anything but zspZoomIn steps down, so callers must
  // make sure that a zoom button is set there. Steps are not aligned: 95 goes to 105, and 495
  // stops at 500.
  const int32_t zoom = CurrentZoom();
  const int32_t next = pressedPart_ == zspZoomIn ? std::min(kMaxZoomPercent, zoom + 10)
                                                 : std::max(kMinZoomPercent, zoom - 10);
  if (next != zoom) RunZoom(next);
  // Tells MouseUp that the hold has already zoomed, so the release adds no further step. The next
  // MouseDown clears it.
  repeatHappened_ = true;
}

void TStatusBar::RepeatTick(uint32_t now) {
  if (!RepeatPending()) return;
  const uint32_t wait = repeatCount_ == 0 ? kRepeatDelayMs : kRepeatStepMs;
  // The unsigned difference stays right when the tick counter wraps around to 0.
  if (now - repeatTick_ < wait) return;
  ZoomStep();
  ++repeatCount_;
  // Counts from now and not from the time the step was due, so a late timer makes one step and
  // does not catch up on missed ones.
  repeatTick_ = now;
}

void TStatusBar::BlinkTick(uint32_t now) {
  if (now - blinkTick_ < kBlinkMs) return;
  blinkTick_ = now;
  // Flips between 0 and 1, so a full cycle takes about a second.
  blinkPhase_ ^= 1;
  Invalidate();
}

// ---- Mouse --------------------------------------------------------------------------------

void TStatusBar::CMMouseEnter(TMessageRecord& message) {
  mouseInside_ = true;
  Inherited(ClassMessages(), message);
}

void TStatusBar::CMMouseLeave(TMessageRecord& message) {
  // Only the hover state goes; the pressed fields stay, so a thumb drag goes on with the next
  // MouseMove.
  mouseInside_ = false;
  if (hotPanel_ != kNoPanel || hotPart_ != kNoPanel) {
    hotPanel_ = hotPart_ = kNoPanel;
    Invalidate();
  }
  Inherited(ClassMessages(), message);
}

void TStatusBar::WMCancelMode(TMessageRecord& message) {
  // Drops the press without running its action. RepeatPending turns false with it, which also ends
  // a held button's repeat.
  pressedPanel_ = pressedPart_ = kNoPanel;
  mouseInside_ = false;
  Invalidate();
  Inherited(ClassMessages(), message);
}

// A result of 1 tells Windows that the background is done, so it isn't filled before painting,
// which would flicker.
void TStatusBar::WMEraseBkgnd(TMessageRecord& message) { message.Result = 1; }

void TStatusBar::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  // A move over the bar means the mouse is inside it, whether or not the enter notice came.
  mouseInside_ = true;
  const TPoint point{x, y};
  const uint8_t panel = PanelAtPoint(point);
  const uint8_t part = panel == spZoomSlider ? SliderPartAtPoint(point, CurrentZoom()) : kNoPanel;
  if (panel != hotPanel_ || part != hotPart_) {
    hotPanel_ = panel;
    hotPart_ = part;
    Invalidate();
  }
  // The drag depends on what was pressed and not on what is under the mouse, so the thumb follows
  // x even when the point is off the slider. Comparing with the current zoom skips moves that stay
  // within one rounding step.
  if (pressedPanel_ == spZoomSlider && pressedPart_ == zspThumb) {
    const int32_t zoom = ZoomAtX(x);
    if (zoom != CurrentZoom()) {
      RunZoom(zoom);
      Invalidate();
      if (HandleAllocated()) Update();
    }
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TStatusBar::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  mouseInside_ = true;
  repeatHappened_ = false;
  const TPoint point{x, y};
  const uint8_t panel = PanelAtPoint(point);
  if (panel == spZoomSlider) {
    pressedPanel_ = panel;
    const uint8_t part = SliderPartAtPoint(point, CurrentZoom());
    // A press on the track is kept in trackPressed_ instead, so pressedPart_ holds only a button,
    // the thumb or kNoPanel.
    pressedPart_ = part == zspTrack ? kNoPanel : part;
    trackPressed_ = part == zspTrack;
    // The press starts the 350 ms wait; nothing is zoomed yet, and a shorter press is left to
    // MouseUp.
    repeatTick_ = CurrentTickCount();
    repeatCount_ = 0;
  } else if (panel != kNoPanel && StatusPanelClickable(panel) && (panel != spModified || StatusSaveEnabled())) {
    // Without this a release does nothing, which is how the Modified panel ignores clicks while
    // saving is disabled.
    pressedPanel_ = panel;
  }
  hotPanel_ = panel;
  Invalidate();
}

void TStatusBar::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (button != mbLeft) return;
  const TPoint point{x, y};
  const uint8_t panel = PanelAtPoint(point);
  const uint8_t pressed = pressedPanel_;
  const uint8_t pressedPart = pressedPart_;
  const bool trackPressed = trackPressed_;
  // The press is copied and cleared before any command runs, so code reached from the command,
  // such as a repaint or a dialog, finds no panel still pressed.
  pressedPanel_ = pressedPart_ = kNoPanel;
  trackPressed_ = false;
  // A click counts only if the button is released over the panel where it went down.
  if (pressed != kNoPanel && pressed != spZoomSlider && panel == pressed) {
    ClickPanel(panel, x);
  } else if (panel == spZoomSlider && pressed == spZoomSlider && !repeatHappened_) {
    const uint8_t part = SliderPartAtPoint(point, CurrentZoom());
    if ((part == zspZoomIn || part == zspZoomOut) && part == pressedPart) {
      // ZoomStep takes its direction from pressedPart_, which was cleared above, so it is put back
      // just for this call.
      pressedPart_ = part;
      ZoomStep();
      pressedPart_ = kNoPanel;
    } else if (part == zspTrack && trackPressed) {
      RunZoom(ZoomAtX(x));
    } else if (part == zspThumb && pressedPart == zspThumb) {
      const uint32_t now = CurrentTickCount();
      // Two releases on the thumb within the system's double-click time open the dialog. Clearing
      // the flag makes a third click start a new pair.
      if (thumbClicked_ && now - thumbClickTick_ <= win::GetDoubleClickTime()) {
        thumbClicked_ = false;
        CommandManager().ExecuteCommand(kZoomDialogCommand);
      } else {
        thumbClicked_ = true;
        thumbClickTick_ = now;
      }
    }
  }
  Invalidate();
}

void TStatusBar::ClickPanel(int32_t panel, int32_t x) {
  TDoc* doc = StatusActiveDoc();
  if (!doc) return;
  ICommandManager& commands = CommandManager();
  switch (panel) {
    case spPagePosition: {
      const TRect rect = GetPanelRect(panel);
      // The byte is 1 outside print layout, or for a click in the right half when the document has
      // more than one section; otherwise it is 0. In a panel from 0 to 40 with three sections, x =
      // 25 gives 1 and x = 10 gives 0.
      uint8_t kind = 0;
      if (doc->ViewMode != vmPrintLayout)
        kind = 1;
      else if (x >= rect.Left + rect.Width() / 2 && doc->Sections.Count() > 1)
        kind = 1;
      TCommandParam param;
      param.Bytes = {kind};
      commands.ExecuteCommandWithParam(kGoToCommand, param);
      break;
    }
    case spLinePosition: {
      TCommandParam param;
      param.Bytes = {3};
      commands.ExecuteCommandWithParam(kGoToCommand, param);
      break;
    }
    case spModified: commands.ExecuteCommand(kSaveCommand); break;
    case spInsertMode: commands.ExecuteCommand(kInsertModeCommand); break;
    case spLanguage: commands.ExecuteCommand(kLanguageCommand); break;
    case spSpellcheck:
      HotKeyManager().UnregisterEscapeKey();
      StatusBarHooks().ShowNextMisspelling(*doc);
      break;
    case spCharsWithoutSpaces:
    case spCharsWithSpaces:
    case spWords:
    case spFileSize: commands.ExecuteCommand(kStatisticsCommand); break;
    case spWritingTarget:
      StatusBarHooks().ClearReachedTarget(*doc);
      StatusBarHooks().ShowWritingTargetDialog(*doc);
      break;
    case spDraftView:
    case spDraftWrapView:
    case spPrintLayoutView: commands.ExecuteCommand(kViewCommands[static_cast<size_t>(panel - spDraftView)]); break;
    case spZoom: commands.ExecuteCommand(kZoomDialogCommand); break;
    default: break;
  }
}

std::string TStatusBar::PopupMenuAt(TPoint point) {
  // Uses the plain rectangle test, so a right click finds its menu without the activity checks
  // that a left click needs.
  const uint8_t panel = PanelRectAt(point);
  TDoc* doc = StatusActiveDoc();
  switch (panel) {
    case spPagePosition:
    case spLinePosition: return {};  // the bookmark list, shown by its own code
    case spLanguage: return "LANGLIST";
    case spSpellcheck: return doc && doc->PrintPreview ? std::string() : "STATBAR_SPLCHCK";
    case spWritingTime:
    case spWritingSpeed: return "STATBAR_WRITINGDATA";
    // Also reached for kNoPanel, so separators and free space open the general menu.
    default: return "STATBAR";
  }
}

void TStatusBar::WMContextMenu(TMessageRecord& message) {
  message.Result = 1;
  // Screen coordinates are signed 16-bit halves: on a monitor left of the primary one, 0xFFF6 has
  // to become -10 and not 65526.
  TPoint screen{static_cast<int16_t>(message.LParam & 0xFFFF), static_cast<int16_t>((message.LParam >> 16) & 0xFFFF)};
  const TPoint client = ScreenToClient(screen);
  const uint8_t panel = PanelRectAt(client);
  TDoc* doc = StatusActiveDoc();
  // These two panels must leave before the menu lookup; they show the bookmark list, or nothing if
  // there are no bookmarks or a header or footer is being edited.
  if (panel == spPagePosition || panel == spLinePosition) {
    if (doc && !doc->IsHeaderFooterEdited() && doc->BookmarkNames.GetCount() > 0)
      StatusBarHooks().ShowBookmarkList(*doc, screen);
    return;
  }
  const std::string name = PopupMenuAt(client);
  if (name.empty()) return;
  if (name == "LANGLIST") {
    // Set before the call, because the hook receives the bar itself as the opener.
    Tag = kLanguageCommand;
    StatusBarHooks().ShowLanguageList(*this, screen);
    return;
  }
  if (TMainForm* main = GetMainForm())
    if (TPopupMenu* menu = main->ResourcePopupMenu(name)) menu->Popup(screen.X, screen.Y);
}

// ---- Hints --------------------------------------------------------------------------------

std::string TStatusBar::HintAt(TPoint point) {
  TDoc* doc = StatusActiveDoc();
  const uint8_t panel = PanelRectAt(point);
  if (!doc || panel == kNoPanel) return {};
  const bool selection = StatusBarHooks().HasSelection(*doc);
  const char* scope = selection ? "selection" : "document";
  const std::string statistics = ".\r\rClick to open the Document Statistics dialog.";
  switch (panel) {
    case spPagePosition:
    case spLinePosition: {
      std::string hint = "Caret position in document.\r\rClick to go to another document location.";
      if (!doc->IsHeaderFooterEdited() && doc->BookmarkNames.GetCount() > 0)
        hint += "\r\rRight-click to go to a bookmarked location.";
      return hint;
    }
    case spModified: return doc->Modified ? "Modified/Unmodified.\r\rClick to save changes." : "Modified/Unmodified";
    case spInsertMode: return "Insert/Overwrite mode.\r\rClick to toggle.";
    case spStatusIcons: {
      const TRect rect = GetPanelRect(panel);
      const int32_t cell = ScaleForDpi(15);
      const int32_t cellsLeft = rect.Left + (rect.Width() - 3 * cell) / 2;
      // Three cells of equal width are centred in the panel. With a left edge of 100, a width of
      // 53 and cells of 15, they start at 104, so x = 120 is in cell 1. Points beside the cells
      // count as the nearest one, and a cell whose icon is off gives no hint.
      const int32_t index = std::clamp((point.X - cellsLeft) / std::max(cell, 1), 0, 2);
      const std::array<bool, 3> shown = StatusBarHooks().StatusIcons(*doc);
      static constexpr const char* kIcons[] = {"Safe Copy created", "Restored from Safe Copy", "Encrypted"};
      return shown[static_cast<size_t>(index)] ? kIcons[index] : "";
    }
    case spLanguage: return "Current language.\r\rClick to change.\r\rRight-click for options.";
    case spSpellcheck: {
      if (doc->PrintPreview) return {};
      // The order must match the picture numbers in spellPicture_; the clamp below keeps an
      // unexpected number inside the table.
      static constexpr const char* kStates[] = {
          "Automatic spellchecking disabled", "Click to start automatic spellchecking",
          "Automatic spellchecking complete. No misspelling to report",
          "Automatic spellchecking complete. Some words have no identifiable language (<none> marking)\ror belong to "
          "a language with no installed spellchecker.\r\rClick to move on to the next item",
          "Automatic spellchecking complete. Potential misspellings detected.\r\rClick to move on to the next item",
          "Automatic spellchecking in progress"};
      return std::string(kStates[std::clamp(spellPicture_, 0, 5)]) + ".\r\rRight-click for options.";
    }
    case spCharsWithoutSpaces:
      return std::string("Number of characters (without spaces) in ") + scope + statistics;
    case spCharsWithSpaces: return std::string("Number of characters (with spaces) in ") + scope + statistics;
    case spWords: return std::string("Number of words in ") + scope + statistics;
    case spFileSize: return "Document file size.\r\rClick to open the Document Statistics dialog.";
    case spWritingTime: return "Writing time (Hours:Minutes:Seconds).\r\rRight-click for options.";
    case spWritingSpeed:
      return PanelText(spWritingSpeed).empty()
                 ? "Writing speed.\r\rType more text to make this information available"
                 : "Writing speed.\r\rRight-click for options.";
    case spWritingTarget:
      return "Writing target.\r\rClick to specify the amount of words or characters that you want to add to this "
             "document.";
    case spDraftView:
    case spDraftWrapView:
    case spPrintLayoutView:
      // The hint is the command's own name, which needs the concrete manager; with another kind
      // there is no hint.
      if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager()))
        return manager->GetCommandName(kViewCommands[static_cast<size_t>(panel - spDraftView)], true, false, true);
      return {};
    case spZoomSlider:
      switch (SliderPartAtPoint(point, CurrentZoom())) {
        case zspZoomOut: return "Zoom out";
        case zspZoomIn: return "Zoom in";
        case zspThumb: return "Zoom";
        // Shows the zoom that a click here would set, since MouseUp uses the same ZoomAtX.
        case zspTrack: return "Zoom " + std::to_string(ZoomAtX(point.X)) + "%";
        default: return {};
      }
    case spZoom: return "Zoom level.\r\rClick to open the Zoom dialog.";
    default: return {};
  }
}

void TStatusBar::CMHintShow(TMessageRecord& message) {
  auto* info = reinterpret_cast<THintInfo*>(message.LParam);
  // 1 means that no hint is shown. It is set first so that the early returns below suppress the
  // hint, and it becomes 0 only once the record is filled.
  message.Result = 1;
  if (!info) return;
  const std::string hint = HintAt(info->CursorPos);
  if (hint.empty()) return;
  info->HintStr = std::u16string(hint.begin(), hint.end());
  const uint8_t panel = PanelRectAt(info->CursorPos);
  TRect rect = GetPanelRect(panel);
  int32_t left = rect.Left;
  // The slider is wide, so its hint lines up with the part under the mouse, or with the mouse
  // itself on the track, instead of with the panel's left edge.
  if (panel == spZoomSlider) {
    const TSliderRects parts = GetZoomSliderRects(CurrentZoom());
    switch (SliderPartAtPoint(info->CursorPos, CurrentZoom())) {
      case zspTrack: left = info->CursorPos.X; break;
      case zspZoomOut: left = parts.ZoomOut.Left; break;
      case zspZoomIn: left = parts.ZoomIn.Left; break;
      case zspThumb: left = parts.Thumb.Left; break;
      default: break;
    }
  }
  // The record wants screen coordinates; Height() puts the hint just below the bar.
  info->HintPos = ClientToScreen(TPoint{left, Height()});
  info->HintData = panel;
  message.Result = 0;
}

}  // namespace qv
