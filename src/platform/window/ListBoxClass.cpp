// The "LISTBOX" class: items, text, selection, input and the messages (see ListBoxClass.h;
// geometry, scrolling and painting in ListBoxGeometry.cpp).
#include "platform/window/ListBoxClass.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/locale/Collation.h"
#include "platform/window/ListBoxInternal.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win {

namespace {

// Implements the behaviour of a list box window. ListBoxWindowProc has each message dispatched
// with the window's TLbState to WindowMessage, which handles window events and input and passes
// the rest to ListBoxMessage for the LB_ requests. Both work on the same items, current selection,
// caret, anchor and top index, and these must be adjusted together whenever items come or go.
// Questions to the parent are sent synchronously, so its handler can change the list before they
// return, and indexes are checked again afterwards. User input reports a changed selection with
// LBN_SELCHANGE; the LB_ requests change it silently.
int DefaultListBoxCompare(const char16_t* a, const char16_t* b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

// One comparison serves all list boxes; it is returned by reference so that SetListBoxTextCompare
// can replace it.
TListBoxTextCompare& TextCompare() {
  static TListBoxTextCompare compare = &DefaultListBoxCompare;
  return compare;
}

}  // namespace

// Null brings back the default. Lists already filled are not sorted again, and SortedPlace's
// binary search needs items ordered by the comparison in use, so set it before filling sorted
// lists.
void SetListBoxTextCompare(TListBoxTextCompare compare) {
  TextCompare() = compare ? compare : &DefaultListBoxCompare;
}

namespace detail {
namespace listbox {

// ---- Text ----

std::u16string TextOfParam(LPARAM lp) {
  // A null parameter gives an empty text.
  if (!lp) return {};
  if (MessageParamsUnicode()) return std::u16string(reinterpret_cast<const char16_t*>(lp));
  return FromAnsi(reinterpret_cast<const char*>(lp));
}

// Counts in the units CopyText writes: the ANSI length can differ from the number of UTF-16 units.
// A list without strings reports the size of its item value.
LRESULT TextLength(HWND wnd, const TLbItem& item) {
  if (!HasStrings(LbStyle(wnd))) return sizeof(uintptr_t);
  if (MessageParamsUnicode()) return static_cast<LRESULT>(item.Text.size());
  return static_cast<LRESULT>(ToAnsi(item.Text).size());
}

// No buffer size comes with the request, so the caller's buffer must hold TextLength characters
// and a terminating zero. The returned length leaves the zero out.
LRESULT CopyText(HWND wnd, const TLbItem& item, LPARAM lp) {
  if (!lp) return LB_ERR;
  if (!HasStrings(LbStyle(wnd))) {
    std::memcpy(reinterpret_cast<void*>(lp), &item.Data, sizeof item.Data);
    return sizeof item.Data;
  }
  if (MessageParamsUnicode()) {
    auto* out = reinterpret_cast<char16_t*>(lp);
    std::copy(item.Text.begin(), item.Text.end(), out);
    out[item.Text.size()] = 0;
    return static_cast<LRESULT>(item.Text.size());
  }
  const std::string text = ToAnsi(item.Text);
  auto* out = reinterpret_cast<char*>(lp);
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return static_cast<LRESULT>(text.size());
}

// ---- Items ----

int32_t FontCellHeight(HWND wnd) {
  const HDC dc = GetDC(wnd);
  if (!dc) return 16;
  int32_t height = 16;
  {
    // The inner block ends the font object's life before the context is released.
    TControlFont font(wnd, dc);
    gdi::TEXTMETRICA tm;
    if (gdi::GetTextMetricsA(dc, &tm) && tm.tmHeight > 0) height = tm.tmHeight;
  }
  ReleaseDC(wnd, dc);
  return std::clamp(height, 1, kMaxItemHeight);
}

// Asks the parent for an item's height (itemID -1 never: 0 for a fixed list's one question).
int32_t MeasureItem(HWND wnd, TLbState& s, int32_t index, uintptr_t data) {
  MEASUREITEMSTRUCT mi;
  mi.CtlType = ODT_LISTBOX;
  mi.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd));
  mi.itemID = static_cast<UINT>(index);
  mi.itemWidth = static_cast<UINT>(std::max(0, ClientOf(wnd).Width()));
  // Filled in beforehand, so a parent that does not answer leaves the present height. An answer of
  // 0 is raised to 1 below.
  mi.itemHeight = static_cast<UINT>(s.ItemHeight);
  mi.itemData = data;
  if (const HWND parent = ListOwner(wnd))
    SendMessageW(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
  return static_cast<int32_t>(std::clamp<UINT>(mi.itemHeight, 1, kMaxItemHeight));
}

// A sorted list's place for a new item: after every item that does not compare greater.
int32_t SortedPlace(HWND wnd, TLbState& s, const TLbItem& item) {
  // Binary search in which equal items send the search to the right. Adding "c" to a, c, c, e: mid
  // 2 is equal, so low becomes 3; mid 3 is greater, so high becomes 3; the new item goes to 3,
  // after its equals.
  const bool strings = HasStrings(LbStyle(wnd));
  int32_t low = 0, high = Count(s);
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    int result;
    if (strings) {
      result = TextCompare()(item.Text.c_str(), s.Items[static_cast<size_t>(mid)]->Text.c_str());
      // CompareStringW returns 0 on failure, which the default comparison turns into -2; it counts
      // as smaller.
      if (result == -2) result = -1;
    } else {
      COMPAREITEMSTRUCT ci;
      ci.CtlType = ODT_LISTBOX;
      ci.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd));
      ci.hwndItem = wnd;
      // The new item is not in the list yet, so it has no index to give.
      ci.itemID1 = static_cast<UINT>(-1);
      ci.itemData1 = item.Data;
      ci.itemID2 = static_cast<UINT>(mid);
      ci.itemData2 = s.Items[static_cast<size_t>(mid)]->Data;
      ci.dwLocaleId = LOCALE_USER_DEFAULT;
      // Without a parent each comparison counts as equal, which puts the new item at the end.
      const HWND parent = ListOwner(wnd);
      result = parent ? static_cast<int>(SendMessageW(parent, WM_COMPAREITEM, ci.CtlID, reinterpret_cast<LPARAM>(&ci)))
                      : 0;
      // The parent may have changed the list while it was asked.
      high = std::min(high, Count(s));
      // If the list shrank so far that mid lies outside it, the answer is dropped and the search
      // goes on within the narrowed bounds.
      low = std::min(low, high);
      if (mid >= high) continue;
    }
    if (result < 0)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

// Inserts at index (-1: at the end, or the sorted place with sort); gives the index or LB_ERR.
LRESULT InsertItem(HWND wnd, TLbState& s, intptr_t index, LPARAM lp, bool sort) {
  const uint32_t style = LbStyle(wnd);
  // An index equal to the count is valid and appends.
  if (index < -1 || index > Count(s)) return LB_ERR;
  auto item = std::make_unique<TLbItem>();
  if (HasStrings(style))
    item->Text = TextOfParam(lp);
  else
    item->Data = static_cast<uintptr_t>(lp);
  item->Height = s.ItemHeight;
  int32_t at = index < 0 ? Count(s) : static_cast<int32_t>(index);
  if (sort && (style & LBS_SORT)) at = SortedPlace(wnd, s, *item);
  // SortedPlace may have asked the parent, whose handler can shorten the list, so the place is
  // fitted to the present count.
  at = std::clamp(at, 0, Count(s));
  // Keeps the item's address after ownership moves into the list; it identifies the item again
  // once the parent has been asked for its height.
  TLbItem* added = item.get();
  s.Items.insert(s.Items.begin() + at, std::move(item));
  // Keeps the selection on the same item: with CurSel 2, inserting at 2 makes it 3. A CurSel of -1
  // stays, since at is never negative.
  if (s.CurSel >= at) ++s.CurSel;
  // For the first item of an empty list, caret and anchor must stay at 0; moving them would put
  // them past the end.
  if (Count(s) > 1) {
    if (s.Caret >= at) ++s.Caret;
    if (s.Anchor >= at) ++s.Anchor;
  }
  Redraw(wnd);
  if (IsVariable(style)) {
    const int32_t height = MeasureItem(wnd, s, at, added->Data);
    // The parent may have changed the list while it was asked.
    const auto it = std::find_if(s.Items.begin(), s.Items.end(), [&](const auto& p) { return p.get() == added; });
    if (it == s.Items.end()) return LB_ERR;
    (*it)->Height = height;
    at = static_cast<int32_t>(it - s.Items.begin());
  }
  UpdateBars(wnd, s);
  return at;
}

void SendDeleteItem(HWND wnd, int32_t index, uintptr_t data) {
  // The parent hears of a deletion if the list is owner-drawn or the item carries a value other
  // than 0.
  if (!IsOwnerDraw(LbStyle(wnd)) && data == 0) return;
  const HWND parent = ListOwner(wnd);
  if (!parent) return;
  DELETEITEMSTRUCT di;
  di.CtlType = ODT_LISTBOX;
  di.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd));
  di.itemID = static_cast<UINT>(index);
  di.hwndItem = wnd;
  di.itemData = data;
  SendMessageW(parent, WM_DELETEITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

LRESULT DeleteItem(HWND wnd, TLbState& s, WPARAM wp) {
  if (!ValidIndex(s, wp)) return LB_ERR;
  const auto index = static_cast<int32_t>(wp);
  // Read before the erase destroys the item; the parent still receives it below.
  const uintptr_t data = s.Items[static_cast<size_t>(index)]->Data;
  s.Items.erase(s.Items.begin() + index);
  const int32_t n = Count(s);
  if (s.CurSel == index)
    s.CurSel = -1;
  else if (s.CurSel > index)
    --s.CurSel;
  if (s.Caret > index) --s.Caret;
  if (s.Anchor > index) --s.Anchor;
  // A caret on the deleted item keeps its index and so falls on the next one. Deleting item 4 of 5
  // with the caret there leaves 4 items, and the caret is clamped to 3.
  s.Caret = std::clamp(s.Caret, 0, std::max(0, n - 1));
  s.Anchor = std::clamp(s.Anchor, 0, std::max(0, n - 1));
  s.Top = std::clamp(s.Top, 0, MaxTop(wnd, s));
  Redraw(wnd);
  UpdateBars(wnd, s);
  // Sent last, when the state is consistent again, because the parent may send requests back; the
  // count is read afresh for the same reason.
  SendDeleteItem(wnd, index, data);
  return Count(s);
}

// Empties the list (a window being destroyed is left as it is otherwise).
void ResetContent(HWND wnd, TLbState& s, bool destroying) {
  // The items are moved out first, so the list is already empty while the parent is told of each
  // one, and requests it sends back cannot disturb the loop.
  std::vector<std::unique_ptr<TLbItem>> gone;
  gone.swap(s.Items);
  s.Top = 0;
  s.CurSel = -1;
  s.Caret = s.Anchor = 0;
  if (!destroying) {
    Redraw(wnd);
    UpdateBars(wnd, s);
  }
  for (size_t i = 0; i < gone.size(); ++i) SendDeleteItem(wnd, static_cast<int32_t>(i), gone[i]->Data);
}

// ---- Selection ----


// Gives whether anything changed.
bool SetItemSelected(HWND wnd, TLbState& s, int32_t index, bool on) {
  // The index must be valid; unlike SetCurSel, this does not take -1.
  TLbItem& item = *s.Items[static_cast<size_t>(index)];
  if (item.Selected == on) return false;
  item.Selected = on;
  RedrawItem(wnd, s, index);
  return true;
}

// Exactly the items from..to (either order) selected, or added to the selection with add.
bool SelectOnlyRange(HWND wnd, TLbState& s, int32_t from, int32_t to, bool add) {
  const int32_t low = std::min(from, to), high = std::max(from, to);
  bool changed = false;
  for (int32_t i = 0; i < Count(s); ++i) {
    const bool in = i >= low && i <= high;
    // The call stands to the right of |=, so it runs for each item; a short-circuiting || would
    // stop updating after the first change.
    if (in || !add) changed |= SetItemSelected(wnd, s, i, in);
  }
  return changed;
}

// An index of -1 clears the selection and leaves the caret where it is. RedrawItem then gets -1 as
// well, so it has to accept that.
bool SetCurSel(HWND wnd, TLbState& s, int32_t index) {
  if (s.CurSel == index) return false;
  RedrawItem(wnd, s, s.CurSel);
  s.CurSel = index;
  if (index >= 0) s.Caret = index;
  RedrawItem(wnd, s, index);
  return true;
}

void SetCaret(HWND wnd, TLbState& s, int32_t index) {
  if (s.Caret == index) return;
  RedrawItem(wnd, s, s.Caret);
  s.Caret = index;
  RedrawItem(wnd, s, index);
}

// The selection a user's move to index makes (keys without modifiers, typed letters): gives
// whether the selection changed.
bool MoveTo(HWND wnd, TLbState& s, int32_t index, bool shift, bool ctrl) {
  // A single-selection list selects the item. A plain multiple-selection list, or an extended one
  // with Ctrl alone, moves only the caret. Otherwise the range from the anchor is selected: with
  // the anchor at 2, Shift to 5 gives 2 to 5, and Shift back to 3 gives 2 to 3, because Shift
  // leaves the anchor in place.
  const uint32_t style = LbStyle(wnd);
  bool changed = false;
  if (!IsMulti(style)) {
    changed = SetCurSel(wnd, s, index);
  } else if (!IsExtended(style) || (ctrl && !shift)) {
    SetCaret(wnd, s, index);
  } else {
    if (!shift) s.Anchor = index;
    changed = SelectOnlyRange(wnd, s, s.Anchor, index, ctrl);
    SetCaret(wnd, s, index);
  }
  EnsureVisible(wnd, s, index);
  return changed;
}

// ---- Input ----

void MousePress(HWND wnd, TLbState& s, WPARAM keys, LPARAM lp, bool twice) {
  // Taking the focus runs other handlers, which may destroy the window; hence the check of Dead
  // before the state is used further.
  if (!s.Focused && GetFocus() != wnd) SetFocus(wnd);
  if (s.Dead) return;
  const uint32_t style = LbStyle(wnd);
  const int32_t index = ItemAt(wnd, s, PointOfParam(lp));
  const bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
  s.ChangedByMouse = false;
  // Remembers Ctrl from the press, so that MouseDrag goes on adding to the selection or replacing
  // it, whatever the keys do meanwhile.
  s.TrackAdds = ctrl;
  if (index >= 0) {
    if (!IsMulti(style)) {
      s.ChangedByMouse = SetCurSel(wnd, s, index);
    } else if (!IsExtended(style)) {
      // A click in a plain multiple-selection list toggles its item and leaves the others alone.
      s.ChangedByMouse = SetItemSelected(wnd, s, index, !s.Items[static_cast<size_t>(index)]->Selected);
      s.Anchor = index;
      SetCaret(wnd, s, index);
    } else if (ctrl && !shift) {
      s.ChangedByMouse = SetItemSelected(wnd, s, index, !s.Items[static_cast<size_t>(index)]->Selected);
      s.Anchor = index;
      SetCaret(wnd, s, index);
    } else {
      if (!shift) s.Anchor = index;
      s.ChangedByMouse = SelectOnlyRange(wnd, s, s.Anchor, index, ctrl);
      SetCaret(wnd, s, index);
    }
  }
  // Tracking starts even when the press hit no item, so a drag from empty space can still select.
  s.Tracking = true;
  SetCapture(wnd);
  // Sent at the press, while LBN_SELCHANGE waits for the button's release.
  if (twice && index >= 0) NotifyLb(wnd, LBN_DBLCLK);
}

void MouseDrag(HWND wnd, TLbState& s, LPARAM lp) {
  const TPoint p = PointOfParam(lp);
  // The nearest item, not the one hit, so that dragging past the edge goes on selecting and
  // scrolling.
  const int32_t index = NearestItem(wnd, s, p);
  if (index < 0) return;
  const uint32_t style = LbStyle(wnd);
  if (!IsMulti(style)) {
    // Changes add up over the whole drag; moving away and back to the first item still counts as
    // one.
    s.ChangedByMouse |= SetCurSel(wnd, s, index);
  } else if (IsExtended(style)) {
    s.ChangedByMouse |= SelectOnlyRange(wnd, s, s.Anchor, index, s.TrackAdds);
    SetCaret(wnd, s, index);
  }
  EnsureVisible(wnd, s, index);
}

void MouseRelease(HWND wnd, TLbState& s) {
  if (!s.Tracking) return;
  // Cleared before the capture is released, since that sends WM_CAPTURECHANGED, which calls this
  // method again; the nested call then returns at once.
  s.Tracking = false;
  if (GetCapture() == wnd) ReleaseCapture();
  if (s.ChangedByMouse) {
    s.ChangedByMouse = false;
    NotifyLb(wnd, LBN_SELCHANGE);
  }
}

LRESULT KeyDown(HWND wnd, TLbState& s, WPARAM vk, LPARAM lp) {
  const int32_t n = Count(s);
  const uint32_t style = LbStyle(wnd);
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  if (n == 0) return ControlDefProc(wnd, WM_KEYDOWN, vk, lp);
  if (vk == VK_SPACE && IsMulti(style)) {
    // In an extended list Space selects the caret's item, or the range up to it with Shift. With
    // Ctrl, and in a plain multiple-selection list, it toggles the item below.
    if (IsExtended(style) && !ctrl) {
      if (MoveTo(wnd, s, std::clamp(s.Caret, 0, n - 1), shift, false)) NotifyLb(wnd, LBN_SELCHANGE);
      return 0;
    }
    const int32_t caret = std::clamp(s.Caret, 0, n - 1);
    s.Anchor = caret;
    SetItemSelected(wnd, s, caret, !s.Items[static_cast<size_t>(caret)]->Selected);
    NotifyLb(wnd, LBN_SELCHANGE);
    return 0;
  }
  // Multiple-selection lists move from the caret, others from the selected item, which may be -1.
  const int32_t base = IsMulti(style) ? std::clamp(s.Caret, 0, n - 1) : s.CurSel;
  const bool columns = IsMultiColumn(style);
  const int32_t step = columns ? RowsPerColumn(wnd, s) : 1;
  // In a single column a page keeps one item in view: 10 visible items move by 9. With columns, 5
  // rows and 3 full columns move by 15.
  const int32_t page = columns ? RowsPerColumn(wnd, s) * FullColumns(wnd, s) : std::max(1, VisibleItems(wnd, s) - 1);
  int32_t target;
  switch (vk) {
    case VK_UP: target = base - 1; break;
    case VK_DOWN: target = base + 1; break;
    case VK_LEFT: target = base - step; break;
    case VK_RIGHT: target = base + step; break;
    case VK_PRIOR: target = base - page; break;
    case VK_NEXT: target = base + page; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = n - 1; break;
    default: return ControlDefProc(wnd, WM_KEYDOWN, vk, lp);
  }
  // Without this, Page Down with a page of 9 would go from -1 to 8.
  if (base < 0 && vk != VK_HOME && vk != VK_END) target = 0;  // nothing selected yet: the first
  // Movement stops at the ends and does not wrap; in a single-selection list a further key there
  // changes nothing and sends no notification.
  target = std::clamp(target, 0, n - 1);
  if (MoveTo(wnd, s, target, shift, ctrl)) NotifyLb(wnd, LBN_SELCHANGE);
  return 0;
}

bool StartsWith(const std::u16string& text, char16_t c) {
  return !text.empty() &&
         CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, &c, 1, text.data(), 1) == CSTR_EQUAL;
}

// Moves to the next item that begins with the typed character. Only one character is matched, so
// typing several does not build up a prefix.
void CharTyped(HWND wnd, TLbState& s, WPARAM wp) {
  const uint32_t style = LbStyle(wnd);
  const int32_t n = Count(s);
  if (n == 0 || !HasStrings(style)) return;
  char16_t c = static_cast<char16_t>(wp);
  if (!MessageParamsUnicode()) {
    const char byte = static_cast<char>(wp & 0xFF);
    const std::u16string wide = FromAnsi(std::string_view(&byte, 1));
    if (wide.empty()) return;
    c = wide[0];
  }
  // Space is left out for multiple-selection lists because KeyDown already uses it for selecting.
  if (c < u' ' || (c == u' ' && IsMulti(style))) return;
  const int32_t from = IsMulti(style) ? s.Caret : s.CurSel;
  // Starts after the current item, wraps round and tries the current one last: with 5 items and
  // from 3 the order is 4, 0, 1, 2, 3. From -1 it begins at item 0.
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t i = ((from < 0 ? -1 : from) + k) % n;
    if (StartsWith(s.Items[static_cast<size_t>(i)]->Text, c)) {
      if (MoveTo(wnd, s, i, false, false)) NotifyLb(wnd, LBN_SELCHANGE);
      return;
    }
  }
}




LRESULT ItemRectMessage(HWND wnd, const TLbState& s, WPARAM wp, LPARAM lp) {
  // Index 0 of an empty list is its first slot.
  if (!lp || static_cast<intptr_t>(wp) < 0 || static_cast<intptr_t>(wp) > std::max(0, Count(s) - 1)) return LB_ERR;
  *reinterpret_cast<TRect*>(lp) = ItemRectOf(wnd, s, static_cast<int32_t>(wp));
  return 1;
}

LRESULT SetItemHeight(HWND wnd, TLbState& s, WPARAM wp, LPARAM lp) {
  const auto height = static_cast<int32_t>(lp & 0xFFFF);
  if (height < 1 || height > kMaxItemHeight) return LB_ERR;
  // A variable list sets the height of one item; any other list ignores the index and sets the
  // height for all.
  if (IsVariable(LbStyle(wnd))) {
    if (!ValidIndex(s, wp)) return LB_ERR;
    s.Items[static_cast<size_t>(wp)]->Height = height;
  } else {
    s.ItemHeight = height;
    FitIntegralHeight(wnd, s);
  }
  // Another height changes how many items fit, and with that the highest allowed top index.
  s.Top = std::clamp(s.Top, 0, MaxTop(wnd, s));
  Redraw(wnd);
  UpdateBars(wnd, s);
  return LB_OKAY;
}

LRESULT SetSelMessage(HWND wnd, TLbState& s, WPARAM on, LPARAM lp) {
  const auto index = static_cast<intptr_t>(lp);
  if (!IsMulti(LbStyle(wnd)) || index < -1 || index >= Count(s)) return LB_ERR;
  // Selecting or clearing all items leaves caret and anchor alone, as does clearing a single one.
  if (index == -1) {
    for (int32_t i = 0; i < Count(s); ++i) SetItemSelected(wnd, s, i, on != 0);
    return LB_OKAY;
  }
  SetItemSelected(wnd, s, static_cast<int32_t>(index), on != 0);
  if (on) {
    s.Anchor = static_cast<int32_t>(index);
    SetCaret(wnd, s, static_cast<int32_t>(index));
  }
  return LB_OKAY;
}

LRESULT ListBoxMessage(HWND wnd, TLbState& s, UINT msg, WPARAM wp, LPARAM lp) {
  const uint32_t style = LbStyle(wnd);
  switch (msg) {
    case LB_ADDSTRING: return InsertItem(wnd, s, -1, lp, true);
    // The index counts even in a list with LBS_SORT; only LB_ADDSTRING looks for the sorted place.
    case LB_INSERTSTRING: return InsertItem(wnd, s, static_cast<intptr_t>(wp), lp, false);
    case LB_DELETESTRING: return DeleteItem(wnd, s, wp);
    case LB_RESETCONTENT: ResetContent(wnd, s, false); return LB_OKAY;
    case LB_GETCOUNT: return Count(s);
    case LB_GETTEXT:
      return ValidIndex(s, wp) ? CopyText(wnd, *s.Items[static_cast<size_t>(wp)], lp) : LB_ERR;
    case LB_GETTEXTLEN: return ValidIndex(s, wp) ? TextLength(wnd, *s.Items[static_cast<size_t>(wp)]) : LB_ERR;
    case LB_GETITEMDATA:
      return ValidIndex(s, wp) ? static_cast<LRESULT>(s.Items[static_cast<size_t>(wp)]->Data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!ValidIndex(s, wp)) return LB_ERR;
      s.Items[static_cast<size_t>(wp)]->Data = static_cast<uintptr_t>(lp);
      return LB_OKAY;
    case LB_GETCURSEL:
      if (!IsMulti(style)) return s.CurSel;
      // A multiple-selection list answers with the caret's item, whether or not it is selected.
      return Count(s) == 0 ? LB_ERR : std::clamp(s.Caret, 0, Count(s) - 1);
    case LB_SETCURSEL: {
      const auto index = static_cast<intptr_t>(wp);
      if (IsMulti(style) || index < -1 || index >= Count(s)) return LB_ERR;
      SetCurSel(wnd, s, static_cast<int32_t>(index));
      // Clearing with -1 returns LB_ERR although it has been done.
      if (index < 0) return LB_ERR;
      EnsureVisible(wnd, s, static_cast<int32_t>(index));
      return index;
    }
    case LB_GETSEL: return ValidIndex(s, wp) ? (IsSelected(wnd, s, static_cast<int32_t>(wp)) ? 1 : 0) : LB_ERR;
    case LB_SETSEL: return SetSelMessage(wnd, s, wp, lp);
    case LB_GETSELCOUNT: {
      if (!IsMulti(style)) return LB_ERR;
      return std::count_if(s.Items.begin(), s.Items.end(), [](const auto& item) { return item->Selected; });
    }
    case LB_GETTOPINDEX: return s.Top;
    case LB_SETTOPINDEX:
      // Index 0 is also accepted for an empty list.
      if (!ValidIndex(s, wp) && !(wp == 0 && Count(s) == 0)) return LB_ERR;
      SetTop(wnd, s, static_cast<int32_t>(wp));
      return LB_OKAY;
    case LB_GETITEMRECT: return ItemRectMessage(wnd, s, wp, lp);
    case LB_SETCOLUMNWIDTH:
      if (static_cast<intptr_t>(wp) < 1 || wp > 0x7FFF) return LB_ERR;
      s.ColumnWidth = static_cast<int32_t>(wp);
      s.Top = std::clamp(s.Top, 0, MaxTop(wnd, s));
      Redraw(wnd);
      UpdateBars(wnd, s);
      return LB_OKAY;
    case LB_GETITEMHEIGHT:
      if (IsVariable(style)) return ValidIndex(s, wp) ? s.Items[static_cast<size_t>(wp)]->Height : LB_ERR;
      return s.ItemHeight;
    case LB_SETITEMHEIGHT: return SetItemHeight(wnd, s, wp, lp);
    case LB_ITEMFROMPOINT: {
      const TPoint p = PointOfParam(lp);
      const int32_t nearest = NearestItem(wnd, s, p);
      const bool outside = ItemAt(wnd, s, p) < 0;
      // The low word holds the nearest item and bit 16 says the point lies on none: outside but
      // nearest to item 3 gives 0x10003.
      return static_cast<LRESULT>(static_cast<uint16_t>(std::max(nearest, 0)) | (outside ? 0x10000u : 0u));
    }
    default: return ControlDefProc(wnd, msg, wp, lp);
  }
}

LRESULT WindowMessage(HWND wnd, TLbState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      const uint32_t style = LbStyle(wnd);
      s.HasVertBar = (style & WS_VSCROLL) != 0;
      s.HasHorzBar = (style & WS_HSCROLL) != 0;
      s.ItemHeight = FontCellHeight(wnd);
      // Needs the font height set just before, as MeasureItem offers it to the parent as the
      // default.
      if ((style & LBS_OWNERDRAWFIXED) && !IsVariable(style)) s.ItemHeight = MeasureItem(wnd, s, 0, 0);
      FitIntegralHeight(wnd, s);
      UpdateBars(wnd, s);
      return result;
    }
    case WM_DESTROY:
      // Done while the window still exists, so the parent can receive the WM_DELETEITEM messages.
      ResetContent(wnd, s, true);
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT: {
      SetControlFont(wnd, wp, lp);
      // Owner-drawn lists keep their heights, which do not come from the font.
      if (!IsOwnerDraw(LbStyle(wnd))) {
        s.ItemHeight = FontCellHeight(wnd);
        FitIntegralHeight(wnd, s);
        s.Top = std::clamp(s.Top, 0, MaxTop(wnd, s));
        UpdateBars(wnd, s);
      }
      return 0;
    }
    case WM_GETFONT: return static_cast<LRESULT>(GetWindowLongPtrW(wnd, kFontSlot));
    case WM_SETREDRAW: {
      s.RedrawOff = wp == 0;
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      if (!s.RedrawOff) UpdateBars(wnd, s);
      return result;
    }
    case WM_SIZE:
      if (!s.Sizing) {
        FitIntegralHeight(wnd, s);
        s.Top = std::clamp(s.Top, 0, MaxTop(wnd, s));
        // The top index must begin a column: with 5 rows, 13 becomes 10.
        if (IsMultiColumn(LbStyle(wnd))) s.Top = s.Top / RowsPerColumn(wnd, s) * RowsPerColumn(wnd, s);
        UpdateBars(wnd, s);
        Redraw(wnd);
      }
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_SETFOCUS:
      s.Focused = true;
      // With nothing selected, a single-selection list redraws item 0.
      RedrawItem(wnd, s, IsMulti(LbStyle(wnd)) ? s.Caret : std::max(0, s.CurSel));
      NotifyLb(wnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.Focused = false;
      RedrawItem(wnd, s, IsMulti(LbStyle(wnd)) ? s.Caret : std::max(0, s.CurSel));
      // Ends a drag in progress, so its LBN_SELCHANGE goes out before LBN_KILLFOCUS. The parent
      // may destroy the window on that, hence the check that follows.
      MouseRelease(wnd, s);
      if (!s.Dead) NotifyLb(wnd, LBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
    case WM_UPDATEUISTATE: {
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      Redraw(wnd);
      return result;
    }
    // Reports the background as erased; all drawing is left to WM_PAINT.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const gdi::HDC dc = BeginPaint(wnd, ps);
      if (dc) PaintList(wnd, s, dc);
      EndPaint(wnd, ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MousePress(wnd, s, wp, lp, msg == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE:
      if (s.Tracking && GetCapture() == wnd) MouseDrag(wnd, s, lp);
      return 0;
    case WM_LBUTTONUP: MouseRelease(wnd, s); return 0;
    case WM_CAPTURECHANGED:
      // Ends the drag when another window takes the capture; lp names the new holder.
      if (s.Tracking && HWND(static_cast<uint32_t>(lp)) != wnd) MouseRelease(wnd, s);
      return 0;
    case WM_MOUSEWHEEL: {
      // The high word is signed and positive when the wheel turns away from the user, so the sign
      // is flipped: 240 gives -2 and moves the list up. Lists with columns move by whole columns.
      const int32_t notches = -static_cast<int16_t>((wp >> 16) & 0xFFFF) / WHEEL_DELTA;
      if (IsMultiColumn(LbStyle(wnd)))
        SetTop(wnd, s, s.Top + notches * RowsPerColumn(wnd, s));
      else
        SetTop(wnd, s, s.Top + notches * kWheelLines);
      return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      // A non-zero lp comes from a separate scroll bar control and not from the list's own bars.
      if (lp == 0) Scroll(wnd, s, wp, msg == WM_HSCROLL);
      return 0;
    case WM_KEYDOWN: return KeyDown(wnd, s, wp, lp);
    case WM_CHAR: CharTyped(wnd, s, wp); return 0;
    default: return ListBoxMessage(wnd, s, msg, wp, lp);
  }
}

}  // namespace listbox

LRESULT ListBoxWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DispatchWithControlState<listbox::TLbState>(wnd, msg, wp, lp, listbox::WindowMessage);
}

}  // namespace detail
}  // namespace qv::win
