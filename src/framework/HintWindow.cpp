// THintWindow: a borderless topmost tool window that shows a UTF-16 hint in the status font,
// wrapped inside HintMargin, kept on the screen, never taking the focus or the mouse.
#include <string>

#include "foundation/LocaleInfo.h"
#include "foundation/ScreenScaled.h"
#include "framework/Forms.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/Draw.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// Measures, places and draws a hint in a popup window. CalcHintRect sizes the text and may rewrite
// it with extra spaces, so the string it leaves behind is the one to hand to ActivateHint.
// ActivateHint keeps the rectangle on the screen, stores the text in wideText_ and forces a
// repaint, and Paint draws from wideText_. Measuring and painting share the canvas font,
// HintMargin and the word-break flags; if one of these changes on one side, the lines no longer
// fit the window.
constexpr uint8_t kClearBrush = 1;

const TScreenScaled gHintMarginScaled(HintMargin);

TRect MovedBy(const TRect& r, int32_t dx, int32_t dy) {
  return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

}  // namespace

const TClassInfo& THintWindow::StaticClass() {
  static const TClassInfo info = ClassInfoOf<THintWindow, TCustomControl>("THintWindow");
  return info;
}

const TMessageTable& THintWindow::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_NCHITTEST, THintWindow, WMNCHitTest),
  };
  static const TMessageTable table = MessageTableOf<TCustomControl>(entries);
  return table;
}

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  win::NONCLIENTMETRICSA metrics;
  // The system reads cbSize to learn which layout to fill, so it is set before the call.
  metrics.cbSize = win::kNonClientMetricsSizeA;
  if (win::SystemParametersInfoA(win::SPI_GETNONCLIENTMETRICS, 0, &metrics, 0))
    Canvas().Font().AssignHandle(gdi::CreateFontIndirectA(&metrics.lfStatusFont));
  else
    Canvas().Font().ApplyPointSize(8);
  Canvas().Brush().ApplyStyle(kClearBrush);
}

void THintWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // The style is assigned, not or-ed, so the inherited child-control bits are dropped; the class
  // style below keeps its inherited bits.
  params.Style = win::WS_POPUP | win::WS_BORDER;
  params.ExStyle = win::WS_EX_TOOLWINDOW;
  params.WindowClass.style |= win::CS_SAVEBITS;
  if (WindowsVersion().WinXPOrLater) params.WindowClass.style |= win::CS_DROPSHADOW;
}

void THintWindow::WMNCHitTest(TMessageRecord& message) { message.Result = win::HTTRANSPARENT; }

bool THintWindow::EndsHint(const win::MSG& message) {
  const uint32_t m = message.message;
  // The first range runs from WM_KEYDOWN through the character and system key messages. The second
  // starts just above WM_MOUSEMOVE, so moving the mouse doesn't end the hint.
  return (m >= win::WM_KEYDOWN && m <= win::WM_KEYDOWN + 8) ||
         (m >= win::WM_LBUTTONDOWN && m <= win::WM_MOUSEWHEEL) || m == win::WM_COMMAND ||
         m == CM_ACTIVATE || m == CM_DEACTIVATE || m == CM_APPSYSCOMMAND;
}

void THintWindow::ActivateHint(TRect rect, const std::u16string& text) {
  TRect r = rect;
  // The border takes one pixel on each side, so two more keep the client area at the measured
  // size.
  r.Right += 2;
  r.Bottom += 2;
  const TRect screen = MainScreenRect();
  // Right and bottom are corrected before left and top, so a hint larger than the screen keeps its
  // top left corner visible. With a screen bottom of 1080, a bottom of 1100 moves up by 22 to
  // 1078.
  if (r.Bottom > screen.Bottom) r = MovedBy(r, 0, screen.Bottom - 2 - r.Bottom);
  if (r.Right > screen.Right - 2) r = MovedBy(r, screen.Right - 2 - r.Right, 0);
  if (r.Left < screen.Left) r = MovedBy(r, screen.Left - r.Left, 0);
  if (r.Top < screen.Top) r = MovedBy(r, 0, screen.Top - r.Top);

  if (text == wideText_ && HandleAllocated() && win::IsWindowVisible(Handle())) {
    TRect bounds;
    if (win::GetWindowRect(Handle(), bounds) && bounds == r) return;  // no flicker
  }
  // Stored before the window is shown, because Paint reads it during the redraw below.
  wideText_ = text;
  const win::HWND window = GetHandle();
  if (!window) return;
  win::SetWindowPos(window, win::HWND_TOPMOST, r.Left, r.Top, r.Width(), r.Height(),
                    win::SWP_SHOWWINDOW | win::SWP_NOACTIVATE);
  win::RedrawWindow(window, nullptr, gdi::HRGN(),
                    win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_UPDATENOW);
}

TRect THintWindow::CalcHintRect(int32_t maxWidth, std::u16string& text) {
  const gdi::HDC dc = Canvas().ReadyHandle();
  const win::UINT format = win::DT_CALCRECT | win::DT_NOPREFIX | win::DT_WORDBREAK;
  TRect r{0, 0, maxWidth, 0};
  // With DT_CALCRECT nothing is drawn: the height grows to fit the wrapped lines, and the right
  // edge passes maxWidth when a single word is too wide.
  win::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  if (r.Right > maxWidth) {
    // A word wider than a line: break opportunities go in where a run of two or more
    // characters would pass the width; a single wide character stays whole.
    std::u16string broken;
    broken.reserve(text.size() + text.size() / 4);
    size_t runStart = 0;
    // With characters 10 wide and maxWidth 35, "abcdefgh" becomes "abc def gh": at "d" the run
    // would measure 40, so a space goes in and a new run starts there.
    for (size_t i = 0; i < text.size(); ++i) {
      if (i > runStart) {
        TSize size;
        gdi::GetTextExtentPoint32W(dc, text.data() + runStart, static_cast<int>(i - runStart + 1),
                                   &size);
        if (size.cx > maxWidth) {
          broken.push_back(u' ');
          runStart = i;
        }
      }
      broken.push_back(text[i]);
    }
    text = std::move(broken);
    // The first measurement widened the rectangle, so it is reset before measuring again.
    r = TRect{0, 0, maxWidth, 0};
    win::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  }
  r.Right += 2 * HintMargin;
  r.Bottom += 2 * HintMargin;
  return r;
}

void THintWindow::Paint() {
  Canvas().Font().ApplyColor(clInfoText);
  TRect r = GetClientRect();
  r.Left += HintMargin;
  r.Top += HintMargin;
  r.Right -= HintMargin;
  r.Bottom -= HintMargin;
  const gdi::HDC dc = Canvas().ReadyHandle();
  win::DrawTextW(dc, wideText_.c_str(), static_cast<int>(wideText_.size()), &r,
                 win::DT_NOPREFIX | win::DT_WORDBREAK);
}

}  // namespace qv
