// The COMBOBOX class's painting, the owner-draw notices it passes on for its list, and its
// list's input (see ComboBoxClass.h).
#include <algorithm>
#include <string>

#include "platform/window/ComboBoxInternal.h"
#include "platform/window/Draw.h"
#include "platform/window/ListBoxClass.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/OwnerDraw.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win::detail::combobox {

namespace {

// Paints a combo box's field and drop button, passes the list's owner-draw notices to the combo
// box's parent, and turns mouse input on the list into selections. Painting reads the shared
// TCbState; the list handlers change it, through Select, ChooseFromList and CloseUp as well as
// directly. OpenListMessage serves a dropped list and SimpleListMessage one that stays in view,
// and both leave other messages to ListBoxWindowProc. A notification or focus change may destroy
// the window, so SimpleListMessage tests s.Dead after each such step before it goes on.
LPARAM ListPointParam(TPoint p) {
  // Each half passes through uint16_t so that a negative X can't spread its sign bits over Y: (-1,
  // 5) packs to 0x0005FFFF.
  return static_cast<LPARAM>(static_cast<uint16_t>(p.X) | (static_cast<uint32_t>(static_cast<uint16_t>(p.Y)) << 16));
}

// The item under a point of the list's client area; -1 for none.
int32_t ListItemAt(HWND list, TPoint p) {
  if (!Holds(ClientRectOf(list), p)) return -1;
  const LRESULT item = SendMessageW(list, LB_ITEMFROMPOINT, 0, ListPointParam(p));
  // The low word is the item nearest the point and the high word is 1 when the point lies on none:
  // 0x00003 gives 3, 0x10003 gives -1.
  return (item & 0x10000) ? -1 : static_cast<int32_t>(item & 0xFFFF);
}

}  // namespace

// ---- Painting ----

void PaintCombo(TCbState& s, gdi::HDC dc) {
  const TRect client = ClientRectOf(s.Wnd);
  const bool enabled = IsWindowEnabled(s.Wnd);
  TControlFont font(s.Wnd, dc);
  // The default colours go in before the parent is asked, because its handler may put others into
  // dc; set afterwards, they would undo its choice.
  gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
  gdi::SetBkColor(dc, gdi::GetSysColor(gdi::COLOR_WINDOW));
  gdi::HBRUSH brush;
  if (const HWND parent = GetAncestorParent(s.Wnd))
    brush = gdi::HBRUSH(static_cast<uint32_t>(SendMessageW(parent, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                                                           static_cast<WPARAM>(dc.Value), static_cast<LPARAM>(s.Wnd.Value))));
  if (!brush) brush = gdi::GetSysColorBrush(enabled ? gdi::COLOR_WINDOW : gdi::COLOR_BTNFACE);
  gdi::FillRect(dc, &client, brush);
  if (IsDropKind(s.Wnd)) {
    TRect button = ButtonRect(s);
    DrawFrameControl(dc, &button, DFC_SCROLL,
                     DFCS_SCROLLDOWN | (s.Dropped && s.Tracking ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
  }
  // With an edit child the text is the child's to paint, so the background and the button are
  // enough here.
  if (s.Edit) return;
  // A drop-down list's field shows the selected item.
  TRect item = FieldRect(s);
  item.Left += 1;
  item.Top += 1;
  item.Right -= 1;
  item.Bottom -= 1;
  const int32_t sel = CurSel(s);
  // While the list is open the highlight is shown there, so the field is drawn plain.
  const bool highlighted = s.Focused && !s.Dropped && enabled;
  if (IsOwnerDrawn(s.Wnd)) {
    const HWND parent = GetAncestorParent(s.Wnd);
    if (!parent) return;
    DRAWITEMSTRUCT di;
    di.CtlType = ODT_COMBOBOX;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(s.Wnd));
    // Without a selection the -1 becomes the largest UINT and itemData is 0; the parent still gets
    // the message and can draw an empty field.
    di.itemID = static_cast<UINT>(sel);
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = ODS_COMBOBOXEDIT | (highlighted ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    di.hwndItem = s.Wnd.Value;
    di.hDC = dc;
    di.rcItem = item;
    di.itemData = sel >= 0 ? static_cast<uintptr_t>(SendMessageW(s.List, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0)) : 0;
    SendMessageW(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    return;
  }
  const std::u16string text = sel >= 0 ? ItemText(s, sel) : std::u16string();
  gdi::TEXTMETRICA tm;
  const int32_t textHeight = gdi::GetTextMetricsA(dc, &tm) ? tm.tmHeight : 0;
  // An item 20 high with text 13 high starts 3 pixels down; text taller than the item starts at
  // its top.
  const int32_t y = item.Top + std::max(0, (item.Height() - textHeight) / 2);
  if (highlighted) {
    gdi::SetBkColor(dc, gdi::GetSysColor(gdi::COLOR_HIGHLIGHT));
    gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT));
    // ETO_OPAQUE fills the whole item rectangle with the highlight colour, so the bar appears even
    // when the text is empty.
    gdi::ExtTextOutW(dc, item.Left + kFieldTextIndent, y, gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &item, text.data(),
                     static_cast<uint32_t>(text.size()), nullptr);
    if (!(HiddenCues(s.Wnd) & UISF_HIDEFOCUS)) gdi::DrawFocusRect(dc, &item);
  } else {
    if (!enabled) gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_GRAYTEXT));
    // Transparent text keeps the background brush visible behind the letters; the mode goes back
    // to OPAQUE afterwards.
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::ExtTextOutW(dc, item.Left + kFieldTextIndent, y, gdi::ETO_CLIPPED, &item, text.data(),
                     static_cast<uint32_t>(text.size()), nullptr);
    gdi::SetBkMode(dc, gdi::OPAQUE);
  }
}

// ---- Owner-draw notices from the list, passed on as the combo box's own ----

LRESULT RelayItemMessage(TCbState& s, UINT msg, WPARAM, LPARAM lp) {
  // The structure is changed in place and not copied, so what the parent writes into it, such as a
  // measured height, gets back to the list.
  const HWND parent = GetAncestorParent(s.Wnd);
  if (!parent || !lp) return 0;
  const UINT id = static_cast<UINT>(GetDlgCtrlID(s.Wnd));
  switch (msg) {
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      mi->CtlType = ODT_COMBOBOX;
      mi->CtlID = id;
      break;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      di->CtlType = ODT_COMBOBOX;
      di->CtlID = id;
      di->hwndItem = s.Wnd.Value;
      break;
    }
    case WM_DELETEITEM: {
      auto* di = reinterpret_cast<DELETEITEMSTRUCT*>(lp);
      di->CtlType = ODT_COMBOBOX;
      di->CtlID = id;
      di->hwndItem = s.Wnd;
      break;
    }
    default: {  // WM_COMPAREITEM
      auto* ci = reinterpret_cast<COMPAREITEMSTRUCT*>(lp);
      ci->CtlType = ODT_COMBOBOX;
      ci->CtlID = id;
      ci->hwndItem = s.Wnd;
      break;
    }
  }
  return SendMessageW(parent, msg, id, lp);
}

// ---- The list ----

LRESULT OpenListMessage(TCbState& s, HWND list, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const int32_t item = ListItemAt(list, PointOfParam(lp));
      // ListItemAt gives -1 both outside the list and on blank space below the last item; this
      // test separates them, and a press on blank space leaves the list open.
      if (!Holds(ClientRectOf(list), PointOfParam(lp))) {
        CloseUp(s, false);  // a click anywhere else cancels
        return 0;
      }
      s.ListPressed = true;
      if (item >= 0) Select(s, item);
      return 0;
    }
    case WM_MOUSEMOVE: {
      const int32_t item = ListItemAt(list, PointOfParam(lp));
      if (item >= 0) Select(s, item);  // the item under the pointer is highlighted
      return 0;
    }
    case WM_LBUTTONUP: {
      // A release chooses an item only after a press inside the list; the flag is cleared wherever
      // the button comes up.
      const bool pressed = s.ListPressed;
      s.ListPressed = false;
      const int32_t item = ListItemAt(list, PointOfParam(lp));
      if (item >= 0 && pressed) ChooseFromList(s, item);
      return 0;
    }
    case WM_CAPTURECHANGED: {
      // lParam names the window that gains the capture. Passing it between the list and the combo
      // box is normal; losing it to another window cancels.
      const HWND to(static_cast<uint32_t>(lp));
      if (s.Dropped && to != list && to != s.Wnd) CloseUp(s, false);
      return 0;
    }
    default: return ListBoxWindowProc(list, msg, wp, lp);
  }
}

LRESULT SimpleListMessage(TCbState& s, HWND list, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const HWND focusTarget = s.Edit ? s.Edit : s.Wnd;
      if (GetFocus() != focusTarget) SetFocus(focusTarget);
      // The focus change runs other handlers, which may have destroyed the combo box.
      if (s.Dead) return 0;
      const int32_t item = ListItemAt(list, PointOfParam(lp));
      if (item >= 0) {
        // The field is updated before the notice goes out, so a parent that reads it in its
        // handler finds the new item.
        if (Select(s, item)) {
          ShowSelection(s);
          if (!s.Dead) NotifyCb(s, CBN_SELCHANGE);
        }
        if (!s.Dead && msg == WM_LBUTTONDBLCLK) NotifyCb(s, CBN_DBLCLK);
      }
      return 0;
    }
    case WM_LBUTTONUP:
    // The press was handled without the list box procedure, so the moves and the release that
    // follow are kept from it too.
    case WM_MOUSEMOVE: return 0;
    default: return ListBoxWindowProc(list, msg, wp, lp);
  }
}

}  // namespace qv::win::detail::combobox
