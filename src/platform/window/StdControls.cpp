// The standard control classes' registration and what their procedures share.
#include "platform/window/StdControls.h"
#include "platform/window/ComboBoxClass.h"
#include "platform/window/EditClass.h"
#include "platform/window/ListBoxClass.h"
#include "platform/window/ProgressBarClass.h"

#include "platform/window/StdControlsInternal.h"
#include "platform/window/TabControlClass.h"
#include "platform/window/TrackBarClass.h"
#include "platform/window/TreeViewClass.h"
#include "platform/window/UpDownClass.h"

namespace qv::win {

namespace detail {

// Gives the standard controls their shared message handling, font, text, colour and notification
// helpers, and registers their window classes. A control's procedure passes messages to
// PaintedControlProc or ControlDefProc, and its paint function comes back here for ControlFont,
// ControlText and ControlColors. The font handle in the window's extra bytes is the state these
// helpers share, so a class using them needs kControlExtra bytes. RegisterStandardControlClassFor
// looks a name up and, on a match, registers the whole set through RegisterStandardControlClasses.
LRESULT ControlDefProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return IsWindowUnicode(wnd) ? DefWindowProcW(wnd, msg, wp, lp) : DefWindowProcA(wnd, msg, wp, lp);
}

// Stores only the handle and deletes nothing, neither the old font nor the new one, so the sender
// keeps ownership of both.
LRESULT SetControlFont(HWND wnd, WPARAM font, LPARAM redraw) {
  SetWindowLongPtrW(wnd, kFontSlot, static_cast<LONG_PTR>(font));
  if (redraw) InvalidateRect(wnd, nullptr, true);
  return 0;
}

LRESULT PaintedControlProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, void (*paint)(HWND, gdi::HDC)) {
  switch (msg) {
    case WM_SETFONT: return SetControlFont(wnd, wp, lp);
    case WM_GETFONT: return static_cast<LRESULT>(GetWindowLongPtrW(wnd, kFontSlot));
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_UPDATEUISTATE: {
      // Default handling comes first so that the new text, enabled state or cues are in place
      // before the repaint is requested.
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      InvalidateRect(wnd, nullptr, false);
      return result;
    }
    // Claims the erase as done, which avoids flicker but obliges each paint callback to fill the
    // whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const gdi::HDC dc = BeginPaint(wnd, ps);
      if (dc) paint(wnd, dc);
      EndPaint(wnd, ps);
      return 0;
    }
    default: return ControlDefProc(wnd, msg, wp, lp);
  }
}

gdi::HFONT ControlFont(HWND wnd) {
  const auto font = static_cast<uint32_t>(GetWindowLongPtrW(wnd, kFontSlot));
  // An empty slot selects the stock font, so callers always get a font to select and must not
  // delete it.
  return font ? gdi::HFONT(font) : gdi::HFONT(gdi::GetStockObject(gdi::DEFAULT_GUI_FONT));
}

std::u16string ControlText(HWND wnd) {
  // The extra character is room for the terminator: for "Save" the length is 4, the buffer 5, and
  // the resize to the 4 characters copied drops the terminator again.
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(wnd)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(wnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

UINT HiddenCues(HWND wnd) {
  return static_cast<UINT>(SendMessageW(wnd, WM_QUERYUISTATE, 0, 0)) & (UISF_HIDEFOCUS | UISF_HIDEACCEL);
}

gdi::HBRUSH ControlColors(HWND wnd, gdi::HDC dc, UINT message) {
  // Both colours are set before the parent is asked, so whatever it sets on dc while handling the
  // message stays in force.
  gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_BTNTEXT));
  gdi::SetBkColor(dc, gdi::GetSysColor(gdi::COLOR_BTNFACE));
  gdi::HBRUSH brush;
  if (const HWND parent = GetAncestorParent(wnd)) {
    brush = gdi::HBRUSH(static_cast<uint32_t>(
        SendMessageW(parent, message, static_cast<WPARAM>(dc.Value), static_cast<LPARAM>(wnd.Value))));
  }
  return brush ? brush : gdi::GetSysColorBrush(gdi::COLOR_BTNFACE);
}

void NotifyParent(HWND wnd, UINT code) {
  const HWND parent = GetAncestorParent(wnd);
  if (!parent) return;
  // Cutting the id to 16 bits keeps it out of the code's half: id 100 with code 5 gives
  // 0x00050064, and id -1 becomes 0xFFFF.
  const auto id = static_cast<WPARAM>(static_cast<uint16_t>(GetDlgCtrlID(wnd)));
  SendMessageW(parent, WM_COMMAND, id | (static_cast<WPARAM>(code) << 16), static_cast<LPARAM>(wnd.Value));
}

namespace {

// Folds only ASCII letters, so the result doesn't depend on a locale. The lengths must agree too:
// "butt" fails inside the loop, "buttons" at the final size check against "BUTTON".
bool SameNameNoCase(std::u16string_view a, const char* b) {
  size_t i = 0;
  for (; b[i]; ++i) {
    if (i >= a.size()) return false;
    char16_t x = a[i];
    char16_t y = static_cast<char16_t>(static_cast<unsigned char>(b[i]));
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return i == a.size();
}

void RegisterOne(const char* name, WNDPROC proc, UINT style) {
  const std::u16string wide(name, name + std::char_traits<char>::length(name));
  WNDCLASSW existing;
  // A class already known under this name is left as it is, which makes repeated registration
  // harmless.
  if (GetClassInfoW(0, wide.c_str(), existing)) return;
  WNDCLASSW wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = kControlExtra;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.lpszClassName = wide.c_str();
  RegisterClassW(wc);
}

}  // namespace

bool RegisterStandardControlClassFor(std::u16string_view className) {
  for (const char* name : {kButtonClassName, kStaticClassName, kScrollBarClassName,
                           kListBoxClassName, kEditClassName, kComboBoxClassName,
                           kComboListClassName, kTabControlClassName, kTrackBarClassName,
                           kProgressBarClassName, kUpDownClassName, kTreeViewClassName}) {
    if (SameNameNoCase(className, name)) {
      // One match registers all the classes, not just the one asked for.
      RegisterStandardControlClasses();
      return true;
    }
  }
  return false;
}

}  // namespace detail

void RegisterStandardControlClasses() {
  using namespace detail;
  // The redraw styles repaint the whole control after a size change, as its drawing depends on the
  // full client size.
  RegisterOne(kButtonClassName, &ButtonWindowProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
  RegisterOne(kStaticClassName, &StaticWindowProc, CS_DBLCLKS);
  RegisterOne(kScrollBarClassName, &ScrollBarWindowProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
  RegisterOne(kListBoxClassName, &ListBoxWindowProc, CS_DBLCLKS);
  RegisterOne(kEditClassName, &EditWindowProc, CS_DBLCLKS);
  RegisterOne(kComboBoxClassName, &ComboBoxWindowProc, CS_DBLCLKS);
  RegisterOne(kComboListClassName, &ComboListWindowProc, CS_DBLCLKS);
  RegisterOne(kTabControlClassName, &TabControlWindowProc, CS_DBLCLKS);
  // Without CS_DBLCLKS the second press of a quick pair arrives as another WM_LBUTTONDOWN.
  RegisterOne(kTrackBarClassName, &TrackBarWindowProc, 0);
  RegisterOne(kProgressBarClassName, &ProgressBarWindowProc, 0);
  RegisterOne(kUpDownClassName, &UpDownWindowProc, 0);
  RegisterOne(kTreeViewClassName, &TreeViewWindowProc, CS_DBLCLKS);
}

}  // namespace qv::win
