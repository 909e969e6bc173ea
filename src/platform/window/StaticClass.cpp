// The "STATIC" class: aligned, wrapped text with accelerator underlines.
#include "platform/window/Draw.h"
#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {
namespace {

// Paints a static control's client area and routes its messages: StaticWindowProc answers hit
// tests and the dialog code itself and gives everything else to PaintedControlProc, which calls
// PaintStatic on WM_PAINT.
void PaintStatic(HWND wnd, gdi::HDC dc) {
  TControlFont font(wnd, dc);
  TRect client;
  GetClientRect(wnd, client);
  const gdi::HBRUSH brush = ControlColors(wnd, dc, WM_CTLCOLORSTATIC);
  gdi::FillRect(dc, &client, brush);
  const auto style = static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE));
  const uint32_t align = style & 0x3;
  UINT format = DT_WORDBREAK | DT_EXPANDTABS;
  // An alignment value of 3 matches neither SS_CENTER (1) nor SS_RIGHT (2) and is drawn as left.
  format |= align == SS_CENTER ? DT_CENTER : align == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  if (HiddenCues(wnd) & UISF_HIDEACCEL) format |= DT_HIDEPREFIX;
  // This has to follow ControlColors: the parent may set a text colour while answering, and a
  // disabled control's grey must win.
  if (!IsWindowEnabled(wnd)) gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_GRAYTEXT));
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const std::u16string text = ControlText(wnd);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, format);
}

}  // namespace

LRESULT StaticWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCHITTEST:
      if (!(GetWindowLongW(wnd, GWL_STYLE) & SS_NOTIFY)) return HTTRANSPARENT;
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_GETDLGCODE: return DLGC_STATIC;
    default: return PaintedControlProc(wnd, msg, wp, lp, &PaintStatic);
  }
}

}  // namespace qv::win::detail
