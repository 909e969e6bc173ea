// The LISTBOX class's geometry, scrolling and painting.
#include <algorithm>

#include "platform/window/ListBoxInternal.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win::detail::listbox {

// ---- Geometry ----

int32_t HeightOf(HWND wnd, const TLbState& s, int32_t index) {
  // An index outside the items falls through to ItemHeight, so the first slot of an empty variable
  // list still has a height.
  if (IsVariable(LbStyle(wnd)) && index >= 0 && index < Count(s)) return s.Items[static_cast<size_t>(index)]->Height;
  return s.ItemHeight;
}

// Items a column holds (multi-column lists), at least one.
int32_t RowsPerColumn(HWND wnd, const TLbState& s) {
  // The inner max guards the division when ItemHeight is 0, the outer one lets callers divide by
  // the result. A client 100 high with items of 16 gives 6 rows; the partly shown seventh does not
  // count.
  return std::max(1, ClientOf(wnd).Height() / std::max(1, s.ItemHeight));
}

// Whole items (fixed lists) or whole columns (multi-column lists) the client area shows.
int32_t FullRows(HWND wnd, const TLbState& s) {
  return std::max(1, ClientOf(wnd).Height() / std::max(1, s.ItemHeight));
}
int32_t FullColumns(HWND wnd, const TLbState& s) {
  return std::max(1, ClientOf(wnd).Width() / std::max(1, s.ColumnWidth));
}

TRect ItemRectOf(HWND wnd, const TLbState& s, int32_t index) {
  const uint32_t style = LbStyle(wnd);
  const TRect client = ClientOf(wnd);
  if (IsMultiColumn(style)) {
    const int32_t rows = RowsPerColumn(wnd, s);
    // Both terms are whole columns, so the result counts from the first column shown and is
    // negative for items scrolled off to the left. With 6 rows and Top 12, item 20 lies in column
    // 3 - 2 = 1, row 2.
    const int32_t column = index / rows - s.Top / rows;
    const int32_t left = column * s.ColumnWidth, top = (index % rows) * s.ItemHeight;
    return {left, top, left + s.ColumnWidth, top + s.ItemHeight};
  }
  int32_t top = 0;
  if (IsVariable(style)) {
    // At most one of the two loops runs: the first adds the heights from Top down to the item, the
    // second subtracts them for an item above Top, giving a negative top.
    for (int32_t i = s.Top; i < index; ++i) top += HeightOf(wnd, s, i);
    for (int32_t i = index; i < s.Top; ++i) top -= HeightOf(wnd, s, i);
  } else {
    top = (index - s.Top) * s.ItemHeight;
  }
  return {0, top, client.Right, top + HeightOf(wnd, s, index)};
}

// The largest top index that still fills the client area.
int32_t MaxTop(HWND wnd, const TLbState& s) {
  const uint32_t style = LbStyle(wnd);
  const int32_t n = Count(s);
  if (n == 0) return 0;
  if (IsMultiColumn(style)) {
    const int32_t rows = RowsPerColumn(wnd, s);
    // Rounds up so that a partly filled last column counts. With 20 items, 6 rows and 3 full
    // columns there are 4 columns, so the largest top is (4 - 3) * 6 = 6.
    const int32_t columns = (n + rows - 1) / rows;
    return std::max(0, columns - FullColumns(wnd, s)) * rows;
  }
  if (IsVariable(style)) {
    const int32_t height = ClientOf(wnd).Height();
    // Walks back from the end, taking items as long as they fit whole.
    int32_t used = 0, top = n;
    while (top > 0 && used + HeightOf(wnd, s, top - 1) <= height) used += HeightOf(wnd, s, --top);
    // When even the last item is taller than the client area, the walk takes nothing and top is
    // still n; the last item then becomes the top.
    return std::min(top, n - 1);
  }
  return std::max(0, n - FullRows(wnd, s));
}

// Items shown whole from the top (at least one): the vertical bar's page.
int32_t VisibleItems(HWND wnd, const TLbState& s) {
  if (!IsVariable(LbStyle(wnd))) return FullRows(wnd, s);
  const int32_t height = ClientOf(wnd).Height();
  int32_t used = 0, n = 0;
  for (int32_t i = s.Top; i < Count(s) && used + HeightOf(wnd, s, i) <= height; ++i, ++n) used += HeightOf(wnd, s, i);
  return std::max(1, n);
}

// Only the bars the window was created with are ever shown: the one the layout scrolls with
// while it can scroll, the other never.
void SetBars(HWND wnd, TLbState& s) {
  const bool columns = IsMultiColumn(LbStyle(wnd));
  const int32_t n = Count(s);
  // Only the mask is set here; range, page and position keep the structure's defaults, for the bar
  // the layout does not scroll with.
  SCROLLINFO none;
  none.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  SCROLLINFO bar;
  bar.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (columns) {
    const int32_t rows = RowsPerColumn(wnd, s);
    // The range's end is the last column's index, inclusive, and the outer max turns the -1 of an
    // empty list into 0. Positions here are columns, which Scroll multiplies by the rows again.
    bar.nMax = std::max(0, (n + rows - 1) / rows - 1);
    bar.nPage = static_cast<UINT>(FullColumns(wnd, s));
    bar.nPos = s.Top / rows;
  } else {
    bar.nMax = std::max(0, n - 1);
    bar.nPage = static_cast<UINT>(VisibleItems(wnd, s));
    bar.nPos = s.Top;
  }
  if (s.HasVertBar) SetScrollInfo(wnd, SB_VERT, columns ? none : bar, true);
  if (s.HasHorzBar) SetScrollInfo(wnd, SB_HORZ, columns ? bar : none, true);
}

// The scroll bars for the items and the top index; a bar shown or hidden changes the client
// area, so the pass repeats until the area stays (a bar's need only grows as the area shrinks).
void UpdateBars(HWND wnd, TLbState& s) {
  // Sizing also stops a nested call, made while a bar is changing the client area, from starting
  // the passes again.
  if (s.RedrawOff || s.Sizing) return;
  s.Sizing = true;
  for (int pass = 0; pass < 3; ++pass) {
    const TRect before = ClientOf(wnd);
    SetBars(wnd, s);
    if (ClientOf(wnd) == before) break;
    // The changed client area can alter both the largest top and the rows per column, so Top is
    // clamped and put back on a column start: Top 12 becomes 10 when 6 rows shrink to 5, if the
    // largest top allows it.
    const int32_t top = std::clamp(s.Top, 0, MaxTop(wnd, s));
    s.Top = IsMultiColumn(LbStyle(wnd)) ? top / RowsPerColumn(wnd, s) * RowsPerColumn(wnd, s) : top;
    InvalidateRect(wnd, nullptr, false);
  }
  s.Sizing = false;
}

// No background erase is asked for, since PaintList fills the whole client area itself.
void Redraw(HWND wnd) { InvalidateRect(wnd, nullptr, false); }

void RedrawItem(HWND wnd, const TLbState& s, int32_t index) {
  // For an empty list the limit is 0, so index 0 passes and the slot holding the focus mark can be
  // redrawn.
  if (index < 0 || index > std::max(0, Count(s) - 1)) return;
  const TRect r = ItemRectOf(wnd, s, index);
  InvalidateRect(wnd, &r, false);
}

void SetTop(HWND wnd, TLbState& s, int32_t top) {
  top = std::clamp(top, 0, MaxTop(wnd, s));
  if (IsMultiColumn(LbStyle(wnd))) {
    const int32_t rows = RowsPerColumn(wnd, s);
    // Rounds down to a column's first item; the painting and hit-testing loops start at Top and
    // rely on this.
    top = top / rows * rows;
  }
  if (top == s.Top) return;
  // Top must be stored before UpdateBars, which takes the bar's position from it and may correct
  // it once more.
  s.Top = top;
  Redraw(wnd);
  UpdateBars(wnd, s);
}

// Scrolls as little as needed to show the item whole.
void EnsureVisible(HWND wnd, TLbState& s, int32_t index) {
  if (index < 0 || index >= Count(s)) return;
  const uint32_t style = LbStyle(wnd);
  if (index < s.Top) {
    SetTop(wnd, s, index);
    return;
  }
  if (IsMultiColumn(style)) {
    const int32_t rows = RowsPerColumn(wnd, s);
    const int32_t last = s.Top / rows + FullColumns(wnd, s) - 1;
    // Makes the item's column the last whole one. With 6 rows, 3 full columns and Top 0, item 20
    // is in column 3, past column 2, so the new top is (3 - 3 + 1) * 6 = 6.
    if (index / rows > last) SetTop(wnd, s, (index / rows - FullColumns(wnd, s) + 1) * rows);
    return;
  }
  const int32_t height = ClientOf(wnd).Height();
  if (ItemRectOf(wnd, s, index).Bottom <= height) return;
  if (!IsVariable(style)) {
    SetTop(wnd, s, index - FullRows(wnd, s) + 1);
    return;
  }
  // Adds whole items above the wanted one until the client area is full, leaving it last. An item
  // taller than the client area becomes the top itself.
  int32_t used = HeightOf(wnd, s, index), top = index;
  while (top > 0 && used + HeightOf(wnd, s, top - 1) <= height) used += HeightOf(wnd, s, --top);
  SetTop(wnd, s, top);
}

// The item whose rectangle holds the client point; -1 for none.
int32_t ItemAt(HWND wnd, const TLbState& s, TPoint p) {
  const TRect client = ClientOf(wnd);
  if (p.X < client.Left || p.X >= client.Right || p.Y < client.Top || p.Y >= client.Bottom) return -1;
  for (int32_t i = s.Top; i < Count(s); ++i) {
    const TRect r = ItemRectOf(wnd, s, i);
    if (p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom) return i;
    // In a multi-column list the next item may start a new column at the top, so only the right
    // edge ends the search there.
    if (r.Top >= client.Bottom && !IsMultiColumn(LbStyle(wnd))) break;
    if (r.Left >= client.Right) break;
  }
  return -1;
}

// The item nearest to a client point (for LB_ITEMFROMPOINT and dragging outside the items);
// -1 in an empty list.
int32_t NearestItem(HWND wnd, const TLbState& s, TPoint p) {
  const int32_t n = Count(s);
  if (n == 0) return -1;
  const uint32_t style = LbStyle(wnd);
  if (IsMultiColumn(style)) {
    const int32_t rows = RowsPerColumn(wnd, s);
    // The test for a negative X is needed because integer division rounds toward zero: -10 / 64
    // would give 0, the first column shown, instead of the one before it.
    const int32_t column = s.Top / rows + (p.X < 0 ? -1 : p.X / std::max(1, s.ColumnWidth));
    const int32_t row = std::clamp(p.Y < 0 ? 0 : p.Y / std::max(1, s.ItemHeight), 0, rows - 1);
    return std::clamp(column * rows + row, 0, n - 1);
  }
  // A point above the client area gives the item just before the first one shown, or item 0 at the
  // start of the list.
  if (p.Y < 0) return std::max(0, s.Top - 1);
  int32_t i = s.Top;
  // Sums heights until they pass the point: with Top 4, items of 16 and Y 40, the sums 16, 32, 48
  // stop at item 6. Stopping at n - 1 gives the last item for points below it.
  for (int32_t y = 0; i < n - 1; ++i) {
    y += HeightOf(wnd, s, i);
    if (p.Y < y) break;
  }
  return std::clamp(i, 0, n - 1);
}

void Scroll(HWND wnd, TLbState& s, WPARAM wp, bool horizontal) {
  const uint32_t style = LbStyle(wnd);
  if (horizontal != IsMultiColumn(style)) return;
  const int32_t unit = horizontal ? RowsPerColumn(wnd, s) : 1;
  // A vertical page keeps one item of overlap, so 6 visible items scroll by 5; columns scroll by
  // the full page.
  const int32_t page = horizontal ? FullColumns(wnd, s) : std::max(1, VisibleItems(wnd, s) - 1);
  const int32_t pos = s.Top / unit;
  int32_t to = pos;
  switch (wp & 0xFFFF) {
    case SB_LINEUP: to = pos - 1; break;
    case SB_LINEDOWN: to = pos + 1; break;
    case SB_PAGEUP: to = pos - page; break;
    case SB_PAGEDOWN: to = pos + page; break;
    case SB_TOP: to = 0; break;
    // Deliberately past the end; SetTop clamps it, as it does the negative positions of the line
    // and page steps up.
    case SB_BOTTOM: to = Count(s); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info;
      // The position is read from the bar because the message itself carries only 16 bits of it.
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(wnd, horizontal ? SB_HORZ : SB_VERT, info);
      to = info.nTrackPos;
      break;
    }
    default: return;
  }
  SetTop(wnd, s, to * unit);
}

// Keeps the client height a whole number of fixed items, unless the style says otherwise.
void FitIntegralHeight(HWND wnd, TLbState& s) {
  const uint32_t style = LbStyle(wnd);
  if ((style & LBS_NOINTEGRALHEIGHT) || IsVariable(style) || IsMultiColumn(style) || s.Sizing) return;
  const int32_t height = ClientOf(wnd).Height();
  const int32_t extra = height % std::max(1, s.ItemHeight);
  // A client area lower than one item is left alone, as trimming it would leave no height at all.
  if (height < s.ItemHeight || extra == 0) return;
  TRect r;
  GetWindowRect(wnd, r);
  s.Sizing = true;
  // Taking the client's excess off the window height keeps the borders as they are: a client 100
  // high with items of 16 loses 4. Sizing is set around the call so that the size change does not
  // come back into this function or UpdateBars.
  SetWindowPos(wnd, HWND(), 0, 0, r.Width(), r.Height() - extra,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  s.Sizing = false;
}

// ---- Painting ----

void PaintList(HWND wnd, TLbState& s, gdi::HDC dc) {
  const uint32_t style = LbStyle(wnd);
  const TRect client = ClientOf(wnd);
  TControlFont font(wnd, dc);
  // The colours are set before the parent is asked, so that its handler can replace them in the
  // device context.
  gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
  gdi::SetBkColor(dc, gdi::GetSysColor(gdi::COLOR_WINDOW));
  gdi::HBRUSH brush;
  if (const HWND parent = ListOwner(wnd))
    brush = gdi::HBRUSH(static_cast<uint32_t>(SendMessageW(parent, WM_CTLCOLORLISTBOX,
                                                           static_cast<WPARAM>(dc.Value), static_cast<LPARAM>(wnd.Value))));
  if (!brush) brush = gdi::GetSysColorBrush(gdi::COLOR_WINDOW);
  // Read after the parent's answer and kept, because drawing a selected item overwrites the
  // context's text colour.
  const gdi::COLORREF text = IsWindowEnabled(wnd) ? gdi::GetTextColor(dc) : gdi::GetSysColor(gdi::COLOR_GRAYTEXT);
  gdi::FillRect(dc, &client, brush);
  const bool focusShown = s.Focused && !(HiddenCues(wnd) & UISF_HIDEFOCUS);
  const UINT id = static_cast<UINT>(GetDlgCtrlID(wnd));
  const HWND parent = ListOwner(wnd);

  auto drawOwner = [&](int32_t index, const TRect& rect, UINT action, UINT state) {
    if (!parent) return;
    DRAWITEMSTRUCT di;
    di.CtlType = ODT_LISTBOX;
    di.CtlID = id;
    di.itemID = static_cast<UINT>(index);
    di.itemAction = action;
    di.itemState = state;
    di.hwndItem = wnd.Value;
    di.hDC = dc;
    di.rcItem = rect;
    // The empty-list call passes index -1, which must not reach Items; its data is 0.
    di.itemData = index >= 0 && index < Count(s) ? s.Items[static_cast<size_t>(index)]->Data : 0;
    SendMessageW(parent, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&di));
  };

  if (Count(s) == 0) {
    if (!s.Focused) return;
    const TRect slot = ItemRectOf(wnd, s, 0);
    if (IsOwnerDraw(style))
      drawOwner(-1, slot, ODA_FOCUS, ODS_FOCUS);
    else if (focusShown)
      gdi::DrawFocusRect(dc, &slot);
    return;
  }
  // With nothing selected in a single-select list, item 0 carries the focus mark.
  const int32_t caret = IsMulti(style) ? s.Caret : (s.CurSel >= 0 ? s.CurSel : 0);
  // The parent's WM_DRAWITEM handler may destroy the window or change the items, so Dead and the
  // count are tested again before each item.
  for (int32_t i = s.Top; i < Count(s) && !s.Dead; ++i) {
    const TRect r = ItemRectOf(wnd, s, i);
    if (r.Top >= client.Bottom && !IsMultiColumn(style)) break;
    if (r.Left >= client.Right) break;
    const bool selected = IsSelected(wnd, s, i);
    if (IsOwnerDraw(style)) {
      // Owner-drawn items get ODS_FOCUS even when the focus cues are hidden; focusShown governs
      // only the rectangles drawn here.
      UINT state = (selected ? ODS_SELECTED : 0) | (s.Focused && i == caret ? ODS_FOCUS : 0);
      if (!IsWindowEnabled(wnd)) state |= ODS_DISABLED;
      drawOwner(i, r, ODA_DRAWENTIRE, state);
      continue;
    }
    const std::u16string& itemText = s.Items[static_cast<size_t>(i)]->Text;
    if (selected) {
      gdi::SetBkColor(dc, gdi::GetSysColor(gdi::COLOR_HIGHLIGHT));
      gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT));
      // The opaque flag fills the item's whole rectangle with the highlight colour, so no separate
      // fill is needed.
      gdi::ExtTextOutW(dc, r.Left + kTextIndent, r.Top, gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &r,
                       itemText.data(), static_cast<uint32_t>(itemText.size()), nullptr);
    } else {
      // Transparent text leaves the brush's background, filled above, showing behind the letters.
      gdi::SetBkMode(dc, gdi::TRANSPARENT);
      gdi::SetTextColor(dc, text);
      gdi::ExtTextOutW(dc, r.Left + kTextIndent, r.Top, gdi::ETO_CLIPPED, &r, itemText.data(),
                       static_cast<uint32_t>(itemText.size()), nullptr);
      gdi::SetBkMode(dc, gdi::OPAQUE);
    }
    if (focusShown && i == caret) gdi::DrawFocusRect(dc, &r);
  }
}

}  // namespace qv::win::detail::listbox
