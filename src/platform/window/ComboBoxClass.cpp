// The "COMBOBOX" class and its list class "ComboLBox" (see ComboBoxClass.h). The list keeps
// its items through the LISTBOX procedure; this file adds the field, the edit child, opening
// and closing, the keys, the mouse and the messages (painting and the list's input in
// ComboBoxView.cpp).
#include "platform/window/ComboBoxClass.h"

#include <algorithm>
#include <string>

#include "platform/locale/Collation.h"
#include "platform/window/ComboBoxInternal.h"
#include "platform/window/EditClass.h"
#include "platform/window/ListBoxClass.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/OwnerDraw.h"
#include "platform/window/StdControlsInternal.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win::detail {

namespace combobox {

// The combo box's state seen from its list or edit (the list's owner or parent, the edit's
// parent); nullptr when the window is not one of a combo box's.
TCbState* OwnerStateOf(HWND child) {
  // A pop-up list names its combo box in GWL_USERDATA (its owner is the top-level window).
  const HWND combo = (GetWindowLongW(child, GWL_STYLE) & WS_CHILD)
                         ? GetParent(child)
                         : HWND(static_cast<uint32_t>(GetWindowLongPtrW(child, GWL_USERDATA)));
  if (!combo) return nullptr;
  TCbState* s = CbStateOf(combo);
  // The link must hold in both directions. While CreateWindowExW is still running, s.List or
  // s.Edit is not yet set, so the new window's first messages get nullptr here and go to the plain
  // procedures.
  if (!s || s->Wnd != combo || (s->List != child && s->Edit != child)) return nullptr;
  return s;
}

// The parent's handler may close the list or destroy the combo box, so callers that go on
// afterwards test s.Dead, and s.Dropped where it matters.
void NotifyCb(TCbState& s, UINT code) { NotifyParent(s.Wnd, code); }

// Without a list, as before CreateParts and after WM_DESTROY, there are no items and no selection.
int32_t Count(const TCbState& s) { return s.List ? static_cast<int32_t>(SendMessageW(s.List, LB_GETCOUNT, 0, 0)) : 0; }
int32_t CurSel(const TCbState& s) { return s.List ? static_cast<int32_t>(SendMessageW(s.List, LB_GETCURSEL, 0, 0)) : -1; }

// An invalid index or an empty item gives an empty string. The buffer has one unit more for the
// terminating zero that LB_GETTEXT writes, and the clamp turns an error of -1 into length 0.
std::u16string ItemText(const TCbState& s, int32_t index) {
  const LRESULT n = SendMessageW(s.List, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n <= 0) return {};
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  const LRESULT got = SendMessageW(s.List, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, n)));
  return text;
}

// The frame's share of the window's height.
int32_t FrameHeight(HWND wnd) {
  TRect window;
  GetWindowRect(wnd, window);
  return window.Height() - ClientRectOf(wnd).Height();
}

// As wide as a vertical scroll bar and as high as the field, at the right edge; a window narrower
// than that is all button. A simple combo box has none and gets an empty rectangle.
TRect ButtonRect(const TCbState& s) {
  const TRect client = ClientRectOf(s.Wnd);
  if (!IsDropKind(s.Wnd)) return {};
  const int32_t width = GetSystemMetrics(SM_CXVSCROLL);
  return {std::max(client.Left, client.Right - width), client.Top, client.Right, client.Top + s.FieldHeight};
}

// The field without the button.
TRect FieldRect(const TCbState& s) {
  const TRect client = ClientRectOf(s.Wnd);
  const TRect button = ButtonRect(s);
  return {client.Left, client.Top, IsDropKind(s.Wnd) ? button.Left : client.Right, client.Top + s.FieldHeight};
}

// ---- Sizes ----

int32_t FontCellHeightOf(HWND wnd) {
  // Falls back to 16 when there is no device context or no usable metrics. The inner block ends
  // the font's object before the device context it was made for is released.
  const gdi::HDC dc = GetDC(wnd);
  if (!dc) return 16;
  int32_t height = 16;
  {
    TControlFont font(wnd, dc);
    gdi::TEXTMETRICA tm;
    if (gdi::GetTextMetricsA(dc, &tm) && tm.tmHeight > 0) height = tm.tmHeight;
  }
  ReleaseDC(wnd, dc);
  return height;
}

// The height of an owner-drawn field: the parent's answer for item -1.
int32_t MeasureField(TCbState& s, int32_t fallback) {
  MEASUREITEMSTRUCT mi;
  mi.CtlType = ODT_COMBOBOX;
  mi.CtlID = static_cast<UINT>(GetDlgCtrlID(s.Wnd));
  mi.itemID = static_cast<UINT>(-1);
  mi.itemWidth = static_cast<UINT>(std::max(0, ClientRectOf(s.Wnd).Width()));
  // The fallback is filled in first, so a parent that does not answer leaves it standing. The
  // result is held to 1 to 255, the range CB_SETITEMHEIGHT accepts too.
  mi.itemHeight = static_cast<UINT>(fallback);
  if (const HWND parent = GetAncestorParent(s.Wnd))
    SendMessageW(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
  return std::clamp(static_cast<int32_t>(mi.itemHeight), 1, 255);
}

// For an owner-drawn combo box this asks the parent, whose handler may destroy the window;
// WM_CREATE tests s.Dead after it for that reason.
void UpdateFieldHeight(TCbState& s) {
  const int32_t text = FontCellHeightOf(s.Wnd);
  s.FieldHeight = (IsOwnerDrawn(s.Wnd) ? MeasureField(s, text) : text) + kFieldPadding;
}

// The edit over the field (left of the button), the list of a simple combo box below it.
void Layout(TCbState& s) {
  const TRect client = ClientRectOf(s.Wnd);
  if (s.Edit) {
    const TRect field = FieldRect(s);
    SetWindowPos(s.Edit, HWND(), field.Left, field.Top, field.Width(), field.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Only the simple kind's list is laid out here. In a client area 120 high with a field of 20 it
  // gets the remaining 100; a drop-down list is placed when it opens.
  if (s.List && !IsDropKind(s.Wnd)) {
    SetWindowPos(s.List, HWND(), client.Left, client.Top + s.FieldHeight, client.Width(),
                 std::max(0, client.Height() - s.FieldHeight), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(s.Wnd, nullptr, false);
}

// A drop-down kind's window keeps the field's height; the rest of what it was given is the
// open list's height.
void FitToField(TCbState& s) {
  if (!IsDropKind(s.Wnd)) return;
  TRect window;
  GetWindowRect(s.Wnd, window);
  const int32_t fieldWindow = s.FieldHeight + FrameHeight(s.Wnd);
  if (window.Height() == fieldWindow) return;
  // Without this flag WM_WINDOWPOSCHANGING would take the field's height for the full height asked
  // for and set ListHeight to 0.
  s.Sizing = true;
  SetWindowPos(s.Wnd, HWND(), 0, 0, window.Width(), fieldWindow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  s.Sizing = false;
}

// ---- The edit's text and the field ----

void SetEditText(TCbState& s, const std::u16string& text) {
  // A drop-down list has no edit; its field is painted from the state, so a repaint is enough.
  if (!s.Edit) {
    InvalidateRect(s.Wnd, nullptr, false);
    return;
  }
  // The edit's notifications are ignored while this is set. Otherwise text set by the program
  // would reach EditChanged, which clears a closed list's selection, and the parent would be told
  // of an edit by the user.
  s.SettingEdit = true;
  SendMessageW(s.Edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  s.SettingEdit = false;
  // Selects the whole text, after checking that the edit outlived the change of text.
  if (IsWindow(s.Edit)) SendMessageW(s.Edit, EM_SETSEL, 0, static_cast<LPARAM>(text.size()));
}

// The field or edit shows the selected item (nothing for none).
void ShowSelection(TCbState& s) {
  const int32_t sel = CurSel(s);
  SetEditText(s, sel >= 0 ? ItemText(s, sel) : std::u16string());
}

// Selects the item in the list; gives whether the selection changed.
bool Select(TCbState& s, int32_t index) {
  // Sends no notification; the callers use the result to decide whether the parent hears of it. An
  // index of -1 clears the selection and is widened with its sign, so the list receives -1 and not
  // 4294967295.
  if (index == CurSel(s)) return false;
  SendMessageW(s.List, LB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(index)), 0);
  return true;
}

// ---- Opening and closing ----

TRect OpenListRect(TCbState& s) {
  // Adds up the items' heights, limits them to ListHeight (0 means no limit) and keeps room for
  // one item at least. Three items of 16 give 48 + 2 = 50; a ListHeight of 40 makes that 40, and
  // one of 10 makes it 18. An empty list counts as one row.
  TRect window;
  GetWindowRect(s.Wnd, window);
  const int32_t n = Count(s);
  int32_t itemsHeight = 0;
  for (int32_t i = 0; i < std::max(n, 1); ++i) {
    const LRESULT h = SendMessageW(s.List, LB_GETITEMHEIGHT, static_cast<WPARAM>(n > 0 ? i : 0), 0);
    itemsHeight += std::max<LRESULT>(h, 1);
    if (n == 0) break;
  }
  const int32_t oneItem = std::max<int32_t>(1, static_cast<int32_t>(SendMessageW(s.List, LB_GETITEMHEIGHT, 0, 0)));
  const int32_t border = 2;
  int32_t height = itemsHeight + border;
  if (s.ListHeight > 0) height = std::min(height, s.ListHeight);
  height = std::max(height, oneItem + border);
  const int32_t width = std::max(window.Width(), s.DroppedWidth);
  int32_t top = window.Bottom;
  // Opens upwards only when it would pass the bottom of the screen and fits above. On a screen 768
  // high, a window from 700 to 721 with a list of 100 would end at 821, so the list starts at 600.
  // If neither side has room it stays below.
  if (top + height > GetSystemMetrics(SM_CYSCREEN) && window.Top - height >= 0) top = window.Top - height;
  return {window.Left, top, window.Left + width, top + height};
}

void DropDown(TCbState& s) {
  if (s.Dropped || !s.List || !IsDropKind(s.Wnd)) return;
  // Kept for CloseUp, which puts this selection back on a cancel, and for ChooseFromList, which
  // compares the choice with it.
  s.SelAtOpen = CurSel(s);
  // Sent before the rectangle is worked out, so items the parent adds in its handler count towards
  // the list's height.
  NotifyCb(s, CBN_DROPDOWN);
  // The handler may have destroyed the combo box or opened the list itself.
  if (s.Dead || s.Dropped) return;
  const TRect r = OpenListRect(s);
  // Set before the window is shown, so that messages sent by SetWindowPos already find the list
  // open.
  s.Dropped = true;
  s.ListPressed = false;
  SetWindowPos(s.List, HWND_TOPMOST, r.Left, r.Top, r.Width(), r.Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
  if (s.Dead) return;
  const int32_t sel = CurSel(s);
  if (sel >= 0) SendMessageW(s.List, LB_SETCURSEL, static_cast<WPARAM>(sel), 0);  // scrolled into view
  // The list takes the capture, so that clicks outside it reach it too. During an opening press
  // MousePress gives the capture to the combo box instead.
  if (!s.Tracking) SetCapture(s.List);
  InvalidateRect(s.Wnd, nullptr, false);
}

// Closes the open list: a cancel puts back the selection it opened with.
void CloseUp(TCbState& s, bool ok) {
  // Runs in a fixed order: selection, CBN_SELENDOK or CBN_SELENDCANCEL, state, capture, hiding,
  // then CBN_CLOSEUP. A closed list returns at once, so callers need not test for it.
  if (!s.Dropped) return;
  if (!ok && CurSel(s) != s.SelAtOpen) {
    Select(s, s.SelAtOpen);
    ShowSelection(s);
  } else if (ok) {
    ShowSelection(s);
  }
  if (s.Dead) return;
  NotifyCb(s, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  // The handler may have closed the list already; the rest must not run twice.
  if (s.Dead || !s.Dropped) return;
  // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise come back as another
  // cancel.
  s.Dropped = false;
  s.Tracking = false;
  s.ListPressed = false;
  const HWND capture = GetCapture();
  if (capture == s.List || capture == s.Wnd) ReleaseCapture();
  if (s.Dead) return;
  SetWindowPos(s.List, HWND(), 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  InvalidateRect(s.Wnd, nullptr, false);
  NotifyCb(s, CBN_CLOSEUP);
}

// The user chose an item: on a closed list CBN_SELENDOK then CBN_SELCHANGE; in the open list
// only CBN_SELCHANGE (the list stays open).
void UserSelect(TCbState& s, int32_t index) {
  // A move that ends on the item already selected, such as Down on the last one, tells the parent
  // nothing.
  if (!Select(s, index)) return;
  ShowSelection(s);
  if (s.Dead) return;
  if (!s.Dropped) NotifyCb(s, CBN_SELENDOK);
  if (!s.Dead) NotifyCb(s, CBN_SELCHANGE);
}

// A click (or a release after tracking) on an item of the open list.
void ChooseFromList(TCbState& s, int32_t index) {
  // Compared with the selection at opening, not the current one, since moving the mouse may
  // already have selected the item. Opened on 2, moved to 5 and released there, Select finds
  // nothing to change, but the parent still gets CBN_SELCHANGE, after CBN_CLOSEUP.
  const bool changed = index != s.SelAtOpen;
  Select(s, index);
  CloseUp(s, true);
  if (!s.Dead && changed) NotifyCb(s, CBN_SELCHANGE);
}

// ---- Keys ----

// The item of the user's move from the current one; -2 when the key is not a move.
int32_t MoveTarget(TCbState& s, WPARAM vk, bool dropped) {
  const int32_t n = Count(s);
  const int32_t cur = CurSel(s);
  const bool list = CbKind(s.Wnd) == CBS_DROPDOWNLIST;
  int32_t page = 1;
  if (dropped) {
    TRect r;
    GetClientRect(s.List, r);
    const LRESULT h = SendMessageW(s.List, LB_GETITEMHEIGHT, 0, 0);
    // One row less than the open list shows, so a page keeps one item in view: a height of 100
    // with items of 16 shows 6 and moves by 5. On a closed list a page is one item.
    page = std::max<int32_t>(1, r.Height() / static_cast<int32_t>(std::max<LRESULT>(h, 1)) - 1);
  }
  int32_t target;
  switch (vk) {
    case VK_UP: target = cur - 1; break;
    case VK_DOWN: target = cur + 1; break;
    // Left and Right choose items only in a closed drop-down list; with an edit they move its
    // caret.
    case VK_LEFT: if (!list || dropped) return -2; target = cur - 1; break;
    case VK_RIGHT: if (!list || dropped) return -2; target = cur + 1; break;
    // This key and the next three are left to the edit while the list is closed, if there is an
    // edit.
    case VK_PRIOR: if (!list && !dropped) return -2; target = cur - page; break;
    case VK_NEXT: if (!list && !dropped) return -2; target = cur + page; break;
    case VK_HOME: if (!list && !dropped) return -2; target = 0; break;
    case VK_END: if (!list && !dropped) return -2; target = n - 1; break;
    default: return -2;
  }
  // -1, unlike -2, means the key is used up although there is nothing to select.
  if (n == 0) return -1;
  // With nothing selected the move starts at the first item, even for Up; only End goes to the
  // last.
  if (cur < 0 && vk != VK_END) target = 0;
  return std::clamp(target, 0, n - 1);
}

// A key for the combo box (from itself or its edit); true when it used it.
bool ComboKeyDown(TCbState& s, WPARAM vk, bool alt) {
  // F4 alone, or Alt with Up or Down, opens and closes. Alt+F4 is not taken, so it goes on to the
  // default handling.
  const bool toggle = (vk == VK_F4 && !alt) || (alt && (vk == VK_DOWN || vk == VK_UP));
  if (toggle && IsDropKind(s.Wnd)) {
    if (s.Dropped)
      CloseUp(s, true);
    else
      DropDown(s);
    return true;
  }
  if (alt) return false;
  // Enter accepts and Esc cancels, but only while the list is open. On a closed list they are not
  // used here and return false.
  if (s.Dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    CloseUp(s, vk == VK_RETURN);
    return true;
  }
  const int32_t target = MoveTarget(s, vk, s.Dropped);
  if (target == -2) return false;
  // An empty list gives -1: the key counts as used and nothing is selected.
  if (target >= 0) UserSelect(s, target);
  return true;
}

// Compares a single UTF-16 unit without regard to case; an empty item matches nothing.
bool StartsWithChar(const std::u16string& text, char16_t c) {
  return !text.empty() && CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, &c, 1, text.data(), 1) == CSTR_EQUAL;
}

// A drop-down list's initials: the next item after the selection that begins with the character.
void ListCharTyped(TCbState& s, char16_t c) {
  const int32_t n = Count(s);
  // Control characters, such as those of Enter, Esc and Tab, select nothing.
  if (n == 0 || c < u' ') return;
  const int32_t from = CurSel(s);
  for (int32_t k = 1; k <= n; ++k) {
    // Goes round past the end: with 5 items and 3 selected it tries 4, 0, 1, 2 and then 3 itself.
    // With no selection it begins at 0. The current item comes last, so a lone match changes
    // nothing.
    const int32_t i = ((from < 0 ? -1 : from) + k) % n;
    if (StartsWithChar(ItemText(s, i), c)) {
      UserSelect(s, i);
      return;
    }
  }
}

char16_t CharOfParam(WPARAM wp) {
  // An ANSI message carries one byte in the system's code page, which has to be converted; a byte
  // that gives no character becomes a question mark.
  if (MessageParamsUnicode()) return static_cast<char16_t>(wp);
  const char byte = static_cast<char>(wp & 0xFF);
  const std::u16string wide = FromAnsi(std::string_view(&byte, 1));
  return wide.empty() ? u'?' : wide[0];
}

// The user changed the edit's text: the open list follows it, a closed one loses its selection.
void EditChanged(TCbState& s) {
  // Finds the first item that begins with the typed text, without regard to case. Empty text or no
  // match leaves the selection as it was.
  if (s.Dropped) {
    const std::u16string text = ControlText(s.Edit);
    const int32_t n = Count(s);
    int32_t found = -1;
    for (int32_t i = 0; i < n && !text.empty(); ++i) {
      const std::u16string item = ItemText(s, i);
      // The length is tested first, because the comparison reads as many units of the item as the
      // text has.
      if (item.size() >= text.size() &&
          CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text.data(), static_cast<int>(text.size()),
                         item.data(), static_cast<int>(text.size())) == CSTR_EQUAL) {
        found = i;
        break;
      }
    }
    if (found >= 0) Select(s, found);
  } else {
    Select(s, -1);
  }
}

// ---- Focus ----

void FocusGained(TCbState& s) {
  if (s.Focused) return;
  s.Focused = true;
  InvalidateRect(s.Wnd, nullptr, false);
  NotifyCb(s, CBN_SETFOCUS);
}

void FocusLost(TCbState& s, HWND to) {
  // Focus moving among the combo box, its edit and its list is not a loss, so the parent gets one
  // CBN_SETFOCUS and one CBN_KILLFOCUS for the whole stay.
  if (to && (to == s.Wnd || to == s.Edit || to == s.List)) return;
  if (!s.Focused) return;
  s.Focused = false;
  // An open list closes as a cancel, before the parent hears CBN_KILLFOCUS.
  CloseUp(s, false);
  if (s.Dead) return;
  InvalidateRect(s.Wnd, nullptr, false);
  NotifyCb(s, CBN_KILLFOCUS);
}

// ---- Creation ----

void CreateParts(TCbState& s) {
  const uint32_t style = CbStyle(s.Wnd);
  const bool unicode = IsWindowUnicode(s.Wnd);
  // The two owner-draw bits have the same values in both classes and are passed on directly;
  // sorting and strings have different bits and are translated below. LBS_NOINTEGRALHEIGHT keeps
  // the list at exactly the height it is given.
  uint32_t listStyle = WS_VSCROLL | LBS_NOINTEGRALHEIGHT | (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
  if (style & CBS_SORT) listStyle |= LBS_SORT;
  if (style & CBS_HASSTRINGS) listStyle |= LBS_HASSTRINGS;
  const std::u16string listClass(kComboListClassName, kComboListClassName + sizeof kComboListClassName - 1);
  if (IsDropKind(s.Wnd)) {
    // A pop-up, because a child would be clipped to the combo box's small window. The last
    // argument carries the combo box's handle, which ComboListWindowProc stores for OwnerStateOf.
    s.List = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, listClass.c_str(), u"", WS_POPUP | WS_BORDER | listStyle,
                             0, 0, 100, 100, s.Wnd, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(s.Wnd.Value)));
  } else {
    s.List = CreateWindowExW(0, listClass.c_str(), u"", WS_CHILD | WS_VISIBLE | WS_BORDER | listStyle, 0, 0, 100, 100,
                             s.Wnd, kComboListId, 0, nullptr);
  }
  if (s.Dead) return;
  // A drop-down list gets no edit, and much of the code tells it from the other kinds by the empty
  // s.Edit.
  if (CbKind(s.Wnd) != CBS_DROPDOWNLIST) {
    const uint32_t editStyle = WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0);
    s.Edit = unicode ? CreateWindowExW(0, u"EDIT", u"", editStyle, 0, 0, 10, 10, s.Wnd, kComboEditId, 0, nullptr)
                     : CreateWindowExA(0, "EDIT", "", editStyle, 0, 0, 10, 10, s.Wnd, kComboEditId, 0, nullptr);
    // The combo box sits in front of its edit's own procedure, in the edit's kind.
    if (s.Edit) {
      const LONG_PTR proc = WndProcToLong(WNDPROC(&ComboEditWindowProc));
      if (unicode)
        SetWindowLongPtrW(s.Edit, GWL_WNDPROC, proc);
      else
        SetWindowLongPtrA(s.Edit, GWL_WNDPROC, proc);
    }
  }
}

// ---- Messages ----

LRESULT ForwardToList(TCbState& s, bool wide, UINT msg, WPARAM wp, LPARAM lp) {
  // Strings behind lp stay in the sender's character width, so the list must be sent the same kind
  // of message. Its LB_ERR can be returned unchanged, being -1 like CB_ERR.
  if (!s.List) return CB_ERR;
  return wide ? SendMessageW(s.List, msg, wp, lp) : SendMessageA(s.List, msg, wp, lp);
}

// Read as signed, so an index of -1 is refused as negative and not taken for a huge number.
bool ValidIndex(const TCbState& s, WPARAM index) {
  return static_cast<intptr_t>(index) >= 0 && static_cast<intptr_t>(index) < Count(s);
}

// Translates the combo box's own messages into the list's or the edit's, after checking what the
// parameters allow. None of the changes made by the program here sends the parent CBN_SELCHANGE.
LRESULT ComboBoxMessage(TCbState& s, UINT msg, WPARAM wp, LPARAM lp, bool wide) {
  const HWND wnd = s.Wnd;
  switch (msg) {
    case CB_ADDSTRING: {
      const LRESULT r = ForwardToList(s, wide, LB_ADDSTRING, 0, lp);
      InvalidateRect(wnd, nullptr, false);
      return r;
    }
    case CB_INSERTSTRING: {
      const auto index = static_cast<intptr_t>(wp);
      // -1 and the item count are both allowed: each puts the new item at the end.
      if (index < -1 || index > Count(s)) return CB_ERR;
      return ForwardToList(s, wide, LB_INSERTSTRING, wp, lp);
    }
    case CB_DELETESTRING: {
      if (!ValidIndex(s, wp)) return CB_ERR;
      const LRESULT r = ForwardToList(s, wide, LB_DELETESTRING, wp, 0);
      InvalidateRect(wnd, nullptr, false);
      return r;
    }
    case CB_RESETCONTENT:
      ForwardToList(s, wide, LB_RESETCONTENT, 0, 0);
      // Removing the items does not touch the edit, so its text is cleared separately.
      if (s.Edit) SetEditText(s, {});
      InvalidateRect(wnd, nullptr, false);
      return CB_OKAY;
    case CB_GETCOUNT: return Count(s);
    case CB_GETLBTEXT:
      if (!ValidIndex(s, wp) || !lp) return CB_ERR;
      return ForwardToList(s, wide, LB_GETTEXT, wp, lp);
    case CB_GETLBTEXTLEN:
      if (!ValidIndex(s, wp)) return CB_ERR;
      return ForwardToList(s, wide, LB_GETTEXTLEN, wp, 0);
    case CB_GETITEMDATA:
      if (!ValidIndex(s, wp)) return CB_ERR;
      return ForwardToList(s, wide, LB_GETITEMDATA, wp, 0);
    case CB_SETITEMDATA:
      if (!ValidIndex(s, wp)) return CB_ERR;
      return ForwardToList(s, wide, LB_SETITEMDATA, wp, lp);
    case CB_GETCURSEL: return CurSel(s);
    case CB_SETCURSEL: {
      const auto index = static_cast<intptr_t>(wp);
      // An index out of range changes nothing, while -1 clears the selection and the field.
      if (index < -1 || index >= Count(s)) return CB_ERR;
      Select(s, static_cast<int32_t>(index));
      ShowSelection(s);
      // CB_ERR is also the answer when -1 has cleared the selection as asked.
      return index < 0 ? CB_ERR : index;
    }
    case CB_GETEDITSEL:
      if (!s.Edit) return CB_ERR;
      return SendMessageW(s.Edit, EM_GETSEL, wp, lp);
    case CB_SETEDITSEL: {
      if (!s.Edit) return CB_ERR;
      // lp holds the start in its low word and the end in its high word, both signed: 0x00050002
      // selects from 2 to 5, and an end of 0xFFFF is -1 and selects to the end of the text.
      const auto start = static_cast<int16_t>(lp & 0xFFFF), end = static_cast<int16_t>((lp >> 16) & 0xFFFF);
      const LRESULT length = SendMessageW(s.Edit, WM_GETTEXTLENGTH, 0, 0);
      if (start < 0) {
        // No selection: the caret stays where the selection ended.
        uint32_t from = 0, to = 0;
        SendMessageW(s.Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        SendMessageW(s.Edit, EM_SETSEL, to, static_cast<LPARAM>(to));
      } else {
        SendMessageW(s.Edit, EM_SETSEL, static_cast<WPARAM>(start), end < 0 ? length : static_cast<LPARAM>(end));
      }
      return 1;
    }
    case CB_LIMITTEXT:
      if (!s.Edit) return CB_ERR;
      SendMessageW(s.Edit, EM_LIMITTEXT, wp, 0);
      return 1;
    case CB_SHOWDROPDOWN:
      if (wp)
        DropDown(s);
      else
        CloseUp(s, false);
      return 1;
    case CB_GETDROPPEDSTATE: return s.Dropped ? 1 : 0;
    case CB_SETDROPPEDWIDTH: {
      const auto width = static_cast<intptr_t>(wp);
      if (width < 0 || width > 0x7FFF) return CB_ERR;
      s.DroppedWidth = static_cast<int32_t>(width);
      // Setting the width also answers with the width in effect, which is never less than the
      // window's: 80 set on a window of 120 gives 120.
      [[fallthrough]];
    }
    case CB_GETDROPPEDWIDTH: {
      TRect window;
      GetWindowRect(wnd, window);
      return std::max(s.DroppedWidth, window.Width());
    }
    case CB_GETDROPPEDCONTROLRECT:
      if (!lp) return CB_ERR;
      if (s.Dropped)
        GetWindowRect(s.List, *reinterpret_cast<TRect*>(lp));
      else
        *reinterpret_cast<TRect*>(lp) = OpenListRect(s);
      return 1;
    case CB_GETITEMHEIGHT:
      if (static_cast<intptr_t>(wp) == -1) return s.FieldHeight;
      // Only the variable kind has a height for each item and needs a valid index. For the others
      // a negative index is raised to 0 and the list answers.
      if (IsOwnerDrawn(wnd) && (CbStyle(wnd) & CBS_OWNERDRAWVARIABLE) && !ValidIndex(s, wp)) return CB_ERR;
      return ForwardToList(s, wide, LB_GETITEMHEIGHT, std::max<intptr_t>(0, static_cast<intptr_t>(wp)), 0);
    case CB_SETITEMHEIGHT: {
      const auto height = static_cast<int32_t>(lp & 0xFFFF);
      if (height < 1 || height > 255) return CB_ERR;
      // Item -1 is the field itself. A new field height changes the window's height and the places
      // of edit and list, hence both calls.
      if (static_cast<intptr_t>(wp) == -1) {
        s.FieldHeight = height;
        FitToField(s);
        Layout(s);
        return CB_OKAY;
      }
      return ForwardToList(s, wide, LB_SETITEMHEIGHT, wp, lp);
    }
    case CB_GETTOPINDEX: return ForwardToList(s, wide, LB_GETTOPINDEX, 0, 0);
    case CB_SETTOPINDEX:
      if (!ValidIndex(s, wp)) return CB_ERR;
      return ForwardToList(s, wide, LB_SETTOPINDEX, wp, 0);
    default: return ControlDefProc(wnd, msg, wp, lp);
  }
}

// The window's text: the edit's, or a drop-down list's selected item.
LRESULT TextMessage(TCbState& s, UINT msg, WPARAM wp, LPARAM lp) {
  const bool unicode = IsWindowUnicode(s.Wnd);
  if (s.Edit) {
    // Marks the text as set by the program, so the edit's notifications do not reach the parent or
    // clear the selection.
    if (msg == WM_SETTEXT) s.SettingEdit = true;
    const LRESULT r = unicode ? SendMessageW(s.Edit, msg, wp, lp) : SendMessageA(s.Edit, msg, wp, lp);
    s.SettingEdit = false;
    return r;
  }
  const int32_t sel = CurSel(s);
  switch (msg) {
    case WM_GETTEXTLENGTH:
      return sel < 0 ? 0 : (unicode ? SendMessageW : SendMessageA)(s.List, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
    case WM_GETTEXT: {
      // The buffer's size includes the terminating zero. Refusing 0 here also keeps wp - 1 below
      // from wrapping.
      if (!lp || wp == 0) return 0;
      const std::u16string text = sel >= 0 ? ItemText(s, sel) : std::u16string();
      if (unicode) {
        // A longer text is cut: "Hello" into a buffer of 4 gives "Hel" and a zero, and the result
        // is 3.
        const size_t n = std::min<size_t>(text.size(), wp - 1);
        auto* out = reinterpret_cast<char16_t*>(lp);
        std::copy_n(text.data(), n, out);
        out[n] = 0;
        return static_cast<LRESULT>(n);
      }
      // Converted before it is cut, since the buffer's size counts bytes here.
      const std::string bytes = ToAnsi(text);
      const size_t n = std::min<size_t>(bytes.size(), wp - 1);
      auto* out = reinterpret_cast<char*>(lp);
      std::copy_n(bytes.data(), n, out);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    default: return CB_ERR;  // a drop-down list's text is its selected item
  }
}

void MousePress(TCbState& s, LPARAM lp) {
  const TPoint p = PointOfParam(lp);
  const HWND focusTarget = s.Edit ? s.Edit : s.Wnd;
  // The focus moves first, and its handlers may destroy the combo box.
  if (GetFocus() != focusTarget) SetFocus(focusTarget);
  if (s.Dead) return;
  if (!IsDropKind(s.Wnd)) return;
  const bool onButton = Holds(ButtonRect(s), p);
  // With an edit only the button opens the list; in a drop-down list the whole window does.
  if (CbKind(s.Wnd) != CBS_DROPDOWNLIST && !onButton) return;
  // A press while the list is open closes it and restores the earlier selection.
  if (s.Dropped) {
    CloseUp(s, false);
    return;
  }
  // The press holds the mouse on the combo box until it is let go or moves into the list (the
  // capture is taken once the list is open: CBN_DROPDOWN may resize and so hide the window).
  s.Tracking = true;
  DropDown(s);
  if (s.Dead) return;
  // DropDown may not have opened the list, and then there is nothing to track.
  if (s.Dropped)
    SetCapture(s.Wnd);
  else
    s.Tracking = false;
}

// The pointer moved while the opening press is held: over the list, the list takes over.
void TrackMove(TCbState& s, LPARAM lp) {
  if (!s.Tracking || !s.Dropped) return;
  TPoint p = PointOfParam(lp);
  // The combo box holds the capture, so the point is in its coordinates and must be turned into
  // the list's before testing.
  MapWindowPoints(s.Wnd, s.List, &p, 1);
  if (!Holds(ClientRectOf(s.List), p)) return;
  s.Tracking = false;
  s.ListPressed = true;
  SetCapture(s.List);
  const LRESULT item = SendMessageW(s.List, LB_ITEMFROMPOINT, 0,
                                    static_cast<LPARAM>(static_cast<uint16_t>(p.X) | (static_cast<uint32_t>(static_cast<uint16_t>(p.Y)) << 16)));
  // Bit 16 of the answer says that the point is outside the items and the low word is merely the
  // nearest: 0x10002 selects nothing, 2 selects item 2.
  if (!(item & 0x10000)) Select(s, static_cast<int32_t>(item & 0xFFFF));
  InvalidateRect(s.Wnd, nullptr, false);
}

// The opening press was let go on the combo box: the list stays open and takes the capture.
void TrackRelease(TCbState& s) {
  // A release that belongs to no opening press is ignored.
  if (!s.Tracking) return;
  s.Tracking = false;
  if (s.Dropped) SetCapture(s.List);
  InvalidateRect(s.Wnd, nullptr, false);
}

// Handles what concerns the window itself and passes the rest to ComboBoxMessage, which ends in
// the default handling. Several steps send messages to the parent, so s.Dead is tested before the
// state is used again.
LRESULT WindowMessage(TCbState& s, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND wnd = s.Wnd;
  const bool wide = MessageParamsUnicode();
  switch (msg) {
    case WM_CREATE: {
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      TRect window;
      GetWindowRect(wnd, window);
      // The field's height comes first, because the list's height, the window's final size and the
      // layout are all derived from it.
      UpdateFieldHeight(s);
      if (s.Dead) return result;
      CreateParts(s);
      if (s.Dead) return result;
      // Uses the height from before FitToField shrinks the window: created 120 high with a field
      // of 20 and a frame of 4, it keeps 96 for the list and becomes 24 high.
      if (IsDropKind(wnd)) s.ListHeight = std::max(0, window.Height() - s.FieldHeight - FrameHeight(wnd));
      FitToField(s);
      Layout(s);
      return result;
    }
    case WM_DESTROY:
      // A pop-up list is not a child and would not go with the combo box's children, so it is
      // destroyed here. Clearing s.List makes later questions about items answer as for an empty
      // list.
      if (s.List && IsWindow(s.List)) DestroyWindow(s.List);
      s.List = HWND();
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      // A size from outside is the height with the list open: for 150 and a field window of 24,
      // the list gets 126 and the window stays 24. The window's own resizing in FitToField is let
      // through by s.Sizing.
      if (pos && !s.Sizing && !(pos->flags & SWP_NOSIZE) && IsDropKind(wnd)) {
        const int32_t fieldWindow = s.FieldHeight + FrameHeight(wnd);
        s.ListHeight = std::max(0, pos->cy - fieldWindow);
        pos->cy = fieldWindow;
      }
      return ControlDefProc(wnd, msg, wp, lp);
    }
    case WM_SIZE:
      Layout(s);
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_SETFONT:
      SetControlFont(wnd, wp, 0);
      if (s.Edit) SendMessageW(s.Edit, WM_SETFONT, wp, 0);
      if (s.List) SendMessageW(s.List, WM_SETFONT, wp, 0);
      // An owner-drawn field keeps the height it has, whatever the font.
      if (!IsOwnerDrawn(wnd)) UpdateFieldHeight(s);
      FitToField(s);
      Layout(s);
      return 0;
    case WM_GETFONT: return static_cast<LRESULT>(GetWindowLongPtrW(wnd, kFontSlot));
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return TextMessage(s, msg, wp, lp);
    case WM_ENABLE:
      if (s.Edit) EnableWindow(s.Edit, wp != 0);
      // A disabled combo box may not keep its list open, so it closes as a cancel.
      if (!wp) CloseUp(s, false);
      InvalidateRect(wnd, nullptr, false);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const gdi::HDC dc = BeginPaint(wnd, ps);
      if (dc) PaintCombo(s, dc);
      EndPaint(wnd, ps);
      return 0;
    }
    case WM_SETFOCUS:
      if (s.Edit) {
        // The edit takes the keyboard, and its own WM_SETFOCUS then reports the focus; reporting
        // here as well is not needed.
        SetFocus(s.Edit);
        return 0;
      }
      FocusGained(s);
      return 0;
    case WM_KILLFOCUS: FocusLost(s, HWND(static_cast<uint32_t>(wp))); return 0;
    // While the list is open all keys are asked for, so a dialog does not take Enter and Esc for
    // its buttons.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (s.Dropped ? DLGC_WANTALLKEYS : 0);
    case WM_KEYDOWN:
      if (ComboKeyDown(s, wp, false)) return 0;
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_SYSKEYDOWN:
      if (ComboKeyDown(s, wp, true)) return 0;
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_CHAR:
      if (!s.Edit) ListCharTyped(s, CharOfParam(wp));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: MousePress(s, lp); return 0;
    case WM_MOUSEMOVE: TrackMove(s, lp); return 0;
    case WM_LBUTTONUP: TrackRelease(s); return 0;
    case WM_CAPTURECHANGED: {
      const HWND to(static_cast<uint32_t>(lp));
      // Another window took the mouse during the opening press. If it is the list, that is the
      // normal handing over; anything else cancels.
      if (s.Tracking && to != wnd) {
        s.Tracking = false;
        if (to != s.List) CloseUp(s, false);
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (!s.Dropped && CbKind(wnd) == CBS_DROPDOWNLIST) {
        // Rolling away from the user is positive and moves up: a delta of 240 is 2 notches and
        // goes from item 3 to item 1. Less than one full notch counts as 0 and does nothing.
        const int32_t notches = static_cast<int16_t>((wp >> 16) & 0xFFFF) / WHEEL_DELTA;
        const int32_t n = Count(s);
        if (n > 0 && notches != 0) UserSelect(s, std::clamp(CurSel(s) - notches, 0, n - 1));
        return 0;
      }
      if (s.Dropped) return SendMessageW(s.List, msg, wp, lp);
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_COMMAND: {
      // The edit's notifications.
      if (HWND(static_cast<uint32_t>(lp)) != s.Edit || !s.Edit || s.SettingEdit) return 0;
      const UINT code = static_cast<UINT>((wp >> 16) & 0xFFFF);
      if (code == EN_UPDATE) NotifyCb(s, CBN_EDITUPDATE);
      if (code == EN_CHANGE) {
        // The list's selection is brought up to date first, so the parent's CBN_EDITCHANGE handler
        // sees it.
        EditChanged(s);
        if (!s.Dead) NotifyCb(s, CBN_EDITCHANGE);
      }
      return 0;
    }
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM: return RelayItemMessage(s, msg, wp, lp);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      // The edit's and the list's colours come from the combo box's parent.
      if (const HWND parent = GetAncestorParent(wnd)) return SendMessageW(parent, msg, wp, lp);
      return 0;
    default: return ComboBoxMessage(s, msg, wp, lp, wide);
  }
}

}  // namespace combobox

using namespace combobox;

// The edit child's procedure in front of the EDIT class's own.
LRESULT ComboEditWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  TCbState* st = OwnerStateOf(wnd);
  // While the edit is not yet, or no longer, known to a combo box, it behaves as a plain edit.
  if (!st) return EditWindowProc(wnd, msg, wp, lp);
  TCbUse use(st);
  TCbState& s = *st;
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const bool alt = msg == WM_SYSKEYDOWN;
      // Up, Down and F4 always go to the combo box first, the page keys, Enter and Esc only while
      // the list is open. Left, Right, Home and End stay with the caret.
      const bool forCombo = wp == VK_F4 || wp == VK_UP || wp == VK_DOWN ||
                            (s.Dropped && (wp == VK_PRIOR || wp == VK_NEXT || wp == VK_RETURN || wp == VK_ESCAPE));
      if (forCombo && ComboKeyDown(s, wp, alt)) return 0;
      return EditWindowProc(wnd, msg, wp, lp);
    }
    case WM_CHAR:
      // Enter and Esc close the list at their key-down; their characters do nothing more.
      if ((wp == 13 || wp == 27) && IsDropKind(s.Wnd)) return 0;
      return EditWindowProc(wnd, msg, wp, lp);
    case WM_GETDLGCODE: return EditWindowProc(wnd, msg, wp, lp) | (s.Dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS: {
      // The edit handles the focus first; then its whole text is selected and the parent is told.
      // Either may no longer exist after the call, hence the test.
      const LRESULT r = EditWindowProc(wnd, msg, wp, lp);
      if (!s.Dead && IsWindow(wnd)) {
        SendMessageW(wnd, EM_SETSEL, 0, -1);
        FocusGained(s);
      }
      return r;
    }
    case WM_KILLFOCUS: {
      const LRESULT r = EditWindowProc(wnd, msg, wp, lp);
      // wp names the window that receives the focus, by which FocusLost recognises the combo box's
      // own parts.
      if (!s.Dead) FocusLost(s, HWND(static_cast<uint32_t>(wp)));
      return r;
    }
    case WM_LBUTTONDOWN:
      // A press in the text cancels the open list and still reaches the edit, so the caret goes
      // where the user clicked.
      if (s.Dropped) CloseUp(s, false);
      if (s.Dead) return 0;
      return EditWindowProc(wnd, msg, wp, lp);
    default: return EditWindowProc(wnd, msg, wp, lp);
  }
}

// The state exists from WM_NCCREATE to WM_NCDESTROY; messages outside that span find an empty slot
// and get the default handling.
LRESULT ComboBoxWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* state = new TCbState;
    state->Wnd = wnd;
    SetWindowLongPtrW(wnd, kStateSlot, reinterpret_cast<LONG_PTR>(state));
    // A class without room for the state gets the default handling only.
    if (CbStateOf(wnd) != state) delete state;
    // The scroll-bar styles are the list's: the combo box itself never shows a bar.
    const auto style = static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE));
    if (style & (WS_VSCROLL | WS_HSCROLL))
      SetWindowLongW(wnd, GWL_STYLE, static_cast<int32_t>(style & ~(WS_VSCROLL | WS_HSCROLL)));
    return ControlDefProc(wnd, msg, wp, lp);
  }
  TCbState* s = CbStateOf(wnd);
  if (!s) return ControlDefProc(wnd, msg, wp, lp);
  TCbUse use(s);
  if (msg == WM_NCDESTROY) {
    // The slot is emptied and Dead set before the default handling. The combo box may be destroyed
    // from within a notification, and the functions still running further up see Dead and stop.
    SetWindowLongPtrW(wnd, kStateSlot, 0);
    s->Dead = true;
    return ControlDefProc(wnd, msg, wp, lp);
  }
  return WindowMessage(*s, msg, wp, lp);
}

LRESULT ComboListWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // A simple combo box's list is a child and finds its combo box through GetParent, so only a
  // pop-up needs the handle stored. WM_NCCREATE is early enough for the messages that follow
  // during creation.
  if (msg == WM_NCCREATE && lp && !(static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE)) & WS_CHILD)) {
    // A pop-up list remembers its combo box, which it was made with as creation parameter.
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(wnd, GWL_USERDATA, static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(cs->lpCreateParams)));
  }
  TCbState* st = OwnerStateOf(wnd);
  // The list while its combo box is being made (and any stray ComboLBox): a plain list.
  if (!st || msg == WM_NCDESTROY) return ListBoxWindowProc(wnd, msg, wp, lp);
  TCbUse use(st);
  // The simple kind's list is permanently visible and has its own input rules, separate from those
  // of a list that opens and closes.
  if (!IsDropKind(st->Wnd)) return SimpleListMessage(*st, wnd, msg, wp, lp);
  return OpenListMessage(*st, wnd, msg, wp, lp);
}

}  // namespace qv::win::detail
