// The "BUTTON" class: push buttons, three-state check boxes and radio buttons.
#include <algorithm>

#include "platform/window/Draw.h"
#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {
namespace {

// The button's state bits (the check state in the low two).
constexpr LONG_PTR kCheckMask = 0x3, kPushed = 0x4, kFocused = 0x8, kMouseDown = 0x10,
                  kSpaceDown = 0x20;
constexpr int32_t kBoxSize = 13;  // a check box's square, a radio button's circle
constexpr int32_t kBoxGap = 4;    // between the box and the text

LONG_PTR StateOf(HWND wnd) { return GetWindowLongPtrW(wnd, kStateSlot); }

// An unchanged state causes no repaint, so callers may set bits without first comparing them.
void SetState(HWND wnd, LONG_PTR state) {
  if (StateOf(wnd) == state) return;
  SetWindowLongPtrW(wnd, kStateSlot, state);
  InvalidateRect(wnd, nullptr, false);
}

void SetBits(HWND wnd, LONG_PTR bits, bool on) {
  const LONG_PTR s = StateOf(wnd);
  SetState(wnd, on ? (s | bits) : (s & ~bits));
}

uint32_t TypeOf(HWND wnd) { return static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE)) & BS_TYPEMASK; }
bool IsPush(uint32_t type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }

// The halves of lp are read as signed, because a captured mouse reports points left of or above
// the window as negative: 0xFFFF is -1, not 65535. The right and bottom edges lie outside.
bool PointInClient(HWND wnd, LPARAM lp) {
  TRect r;
  GetClientRect(wnd, r);
  const TPoint p{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// The text in rect: wrapped (BS_MULTILINE) or on one line, vertically centred unless top;
// gives the rectangle the text covers.
TRect DrawLabel(HWND wnd, gdi::HDC dc, const TRect& rect, UINT align, bool top) {
  const std::u16string text = ControlText(wnd);
  const uint32_t style = static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE));
  UINT format = align | ((HiddenCues(wnd) & UISF_HIDEACCEL) ? DT_HIDEPREFIX : 0);
  format |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  TRect extent = rect;
  // DT_CALCRECT only measures: it changes extent and draws nothing, and wrapped text is broken at
  // the width of rect.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, format | DT_CALCRECT);
  // Text higher than the rectangle is cut to it, so centring never moves it above the top. A text
  // of 13 in a height of 25 starts (25 - 13) / 2 = 6 below the top.
  const int32_t height = std::min(extent.Height(), rect.Height());
  TRect place = rect;
  place.Top = top ? rect.Top : rect.Top + (rect.Height() - height) / 2;
  place.Bottom = place.Top + height;
  if (!text.empty()) {
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    // Set here, after the caller has chosen its colour, so that grey wins for a disabled control.
    if (!IsWindowEnabled(wnd)) gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_GRAYTEXT));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place, format);
  }
  // Where the text lies on its line, for the focus rectangle.
  const int32_t width = std::min(extent.Width(), rect.Width());
  // The drawing rectangle keeps the full width, so the text's own extent is worked out here: 31
  // wide and centred in 0 to 75, it lies from 22 to 53.
  const int32_t left = align == DT_CENTER ? rect.Left + (rect.Width() - width) / 2
                       : align == DT_RIGHT ? rect.Right - width
                                           : rect.Left;
  return {left, place.Top, left + width, place.Bottom};
}

void PaintButton(HWND wnd, gdi::HDC dc) {
  const LONG_PTR state = StateOf(wnd);
  const uint32_t type = TypeOf(wnd);
  const bool enabled = IsWindowEnabled(wnd);
  // The focus bit alone is not enough: the window's cue state may hide the rectangle.
  const bool focusShown = (state & kFocused) && !(HiddenCues(wnd) & UISF_HIDEFOCUS);
  TControlFont font(wnd, dc);
  TRect client;
  GetClientRect(wnd, client);
  const gdi::HBRUSH brush = ControlColors(wnd, dc, IsPush(type) ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
  gdi::FillRect(dc, &client, brush);
  if (IsPush(type)) {
    TRect r = client;
    if (type == BS_DEFPUSHBUTTON) {
      gdi::FrameRect(dc, &r, gdi::GetSysColorBrush(gdi::COLOR_WINDOWFRAME));
      // The default button's dark frame takes one pixel on each side, and the face is drawn inside
      // it.
      r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    const bool pushed = (state & kPushed) != 0;
    TRect face = r;
    // DFCS_ADJUSTRECT shrinks face to the area within the edges, which the label is then centred
    // in.
    DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pushed ? DFCS_PUSHED : 0));
    gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_BTNTEXT));
    TRect text = face;
    if (pushed) text = {text.Left + 1, text.Top + 1, text.Right + 1, text.Bottom + 1};
    DrawLabel(wnd, dc, text, DT_CENTER, false);
    if (focusShown) {
      const TRect f{client.Left + 3, client.Top + 3, client.Right - 3, client.Bottom - 3};
      // A button 6 pixels wide or high, or smaller, has no room left for the focus rectangle.
      if (f.Width() > 0 && f.Height() > 0) gdi::DrawFocusRect(dc, &f);
    }
    return;
  }
  // A check box or radio button: the box at the left, the text beside it.
  const bool top = (GetWindowLongW(wnd, GWL_STYLE) & BS_TOP) != 0;
  const int32_t boxTop = top ? client.Top : client.Top + (client.Height() - kBoxSize) / 2;
  TRect box{client.Left, boxTop, client.Left + kBoxSize, boxTop + kBoxSize};
  const LONG_PTR check = state & kCheckMask;
  UINT look = type == BS_RADIOBUTTON ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (check != BST_UNCHECKED) look |= DFCS_CHECKED;
  // The indeterminate look is added to the checked one, and only for a three-state box.
  if (check == BST_INDETERMINATE && type == BS_3STATE) look |= DFCS_BUTTON3STATE;
  if (state & kPushed) look |= DFCS_PUSHED;
  if (!enabled) look |= DFCS_INACTIVE;
  DrawFrameControl(dc, &box, DFC_BUTTON, look);
  // The text begins 13 + 4 = 17 pixels from the left edge.
  const TRect textRect{client.Left + kBoxSize + kBoxGap, client.Top, client.Right, client.Bottom};
  const TRect covered = DrawLabel(wnd, dc, textRect, DT_LEFT, top);
  if (focusShown && covered.Width() > 0) {
    // One pixel is added on both sides; the left one falls into the gap beside the box, the right
    // one is held within the client area.
    const TRect f{covered.Left - 1, covered.Top, std::min(covered.Right + 1, client.Right),
                  std::min(covered.Bottom + 1, client.Bottom)};
    gdi::DrawFocusRect(dc, &f);
  } else if (focusShown) {
    // Without a text (a choice whose words stand in a label beside it) the focus goes round
    // the box, so that the keyboard's place shows.
    const TRect f{std::max(box.Left - 1, client.Left), std::max(box.Top - 1, client.Top),
                  std::min(box.Right + 1, client.Right), std::min(box.Bottom + 1, client.Bottom)};
    gdi::DrawFocusRect(dc, &f);
  }
}

// Lets a pushed button go (pushed by the mouse or the space bar) without a click.
void Release(HWND wnd) {
  // All three bits go in one change, so there is at most one repaint, and a WM_CAPTURECHANGED that
  // follows finds no mouse press to end.
  SetBits(wnd, kPushed | kMouseDown | kSpaceDown, false);
}

}  // namespace

// Keeps the pushed, focus and check bits in the window's state slot and reports clicks to the
// parent. A click does not alter the check mark here: BM_SETCHECK does that, so the parent decides
// what a click means.
LRESULT ButtonWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE: {
      const uint32_t type = TypeOf(wnd);
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    }
    case BM_GETCHECK: return IsPush(TypeOf(wnd)) ? 0 : (StateOf(wnd) & kCheckMask);
    case BM_SETCHECK: {
      const uint32_t type = TypeOf(wnd);
      if (IsPush(type)) return 0;
      // Values above BST_INDETERMINATE are lowered to it, and a radio button knows only two
      // states: 2 becomes checked there but stays indeterminate in a check box.
      WPARAM check = std::min(wp, BST_INDETERMINATE);
      if (type == BS_RADIOBUTTON) check = check ? BST_CHECKED : BST_UNCHECKED;
      SetState(wnd, (StateOf(wnd) & ~kCheckMask) | static_cast<LONG_PTR>(check));
      return 0;
    }
    case BM_SETSTYLE: {
      const auto style = static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE));
      // Only the type bits come from wp; the window's other style bits stay as they are.
      const uint32_t changed = (style & ~BS_TYPEMASK) | (static_cast<uint32_t>(wp) & BS_TYPEMASK);
      if (changed != style) SetWindowLongW(wnd, GWL_STYLE, static_cast<int32_t>(changed));
      if (lp) InvalidateRect(wnd, nullptr, false);
      return 0;
    }
    // For all but radio buttons the second press of a double click is an ordinary press, so quick
    // clicking loses none.
    case WM_LBUTTONDBLCLK:
      if (TypeOf(wnd) == BS_RADIOBUTTON) {
        NotifyParent(wnd, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      SetCapture(wnd);
      if (GetFocus() != wnd) SetFocus(wnd);
      // SetFocus runs other windows' handlers, which may take the capture away; the button is then
      // not pushed.
      if (GetCapture() == wnd) SetBits(wnd, kPushed | kMouseDown, true);
      return 0;
    case WM_MOUSEMOVE:
      // Only kPushed follows the pointer. kMouseDown stays, so dragging out and back in pushes the
      // button again.
      if ((StateOf(wnd) & kMouseDown) && GetCapture() == wnd) SetBits(wnd, kPushed, PointInClient(wnd, lp));
      return 0;
    case WM_LBUTTONUP: {
      const LONG_PTR state = StateOf(wnd);
      if (!(state & kMouseDown)) return 0;
      const bool inside = PointInClient(wnd, lp);
      Release(wnd);
      if (GetCapture() == wnd) ReleaseCapture();
      // Notified last, with state and capture already given back, because the parent's handler may
      // do anything, even destroy the button.
      if (inside) NotifyParent(wnd, BN_CLICKED);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window ends the press without a click.
      if (StateOf(wnd) & kMouseDown) Release(wnd);
      return 0;
    case WM_KEYDOWN:
      // The space bar pushes (not its repeats), and its release clicks.
      if (wp == VK_SPACE && !(lp & (LPARAM{1} << 30)) && !(StateOf(wnd) & kMouseDown)) {
        // A space bar pressed while the mouse holds the button is passed on, so the two kinds of
        // push do not mix.
        SetBits(wnd, kPushed | kSpaceDown, true);
        return 0;
      }
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_KEYUP:
      // A space bar that went down in another window and comes up here does not click.
      if (wp == VK_SPACE && (StateOf(wnd) & kSpaceDown)) {
        Release(wnd);
        NotifyParent(wnd, BN_CLICKED);
        return 0;
      }
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_SETFOCUS: SetBits(wnd, kFocused, true); return 0;
    case WM_KILLFOCUS: {
      SetBits(wnd, kFocused, false);
      // Read before Release clears the bit. A push by the space bar or the mouse is dropped
      // without a click when the focus goes.
      const bool mouse = (StateOf(wnd) & kMouseDown) != 0;
      Release(wnd);
      if (mouse && GetCapture() == wnd) ReleaseCapture();
      return 0;
    }
    default: return PaintedControlProc(wnd, msg, wp, lp, &PaintButton);
  }
}

}  // namespace qv::win::detail
