// The tab control window class: tabs in rows along the top, the display area framed below.
#include "platform/window/TabControlClass.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/Draw.h"
#include "platform/window/ControlStateSlot.h"
#include "platform/window/StdControlsInternal.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win::detail {
namespace {

// Lays out, paints and operates a strip of tabs, with one TTabState per window. TabMessage
// receives the messages; those that change the tabs, the selection, the font or the size run
// LayoutTabs, which stores each tab's rectangle. Painting, hit testing and the TCM_ queries then
// read those stored rectangles, so a change that skips the layout leaves them stale. Choices by
// mouse or keyboard go through SelectByUser, which asks and then tells the parent; TCM_SETCURSEL
// changes the selection silently. Since a parent may destroy the window or alter the tabs while
// being notified, state is checked again after such calls.
constexpr int32_t kTabMinWidth = 42;
constexpr int32_t kTabPadding = 12;   // both sides together
constexpr int32_t kTabMinHeight = 18;
constexpr int32_t kStripMargin = 2;   // left of the first tab and above the first row
// Equal to kStripMargin, so a selected first tab in a single row grows exactly to the client
// area's left and top edges and not beyond.
constexpr int32_t kSelectedGrowth = 2;  // the selected tab reaches this far out on each side
constexpr int32_t kDisplayInset = 4;  // the display area inside the frame

// Width is what the text asks for; Rect may be wider once rows are justified, and its vertical
// place depends on the selected row as well as on Row.
struct TTabItem {
  std::u16string Text;
  LPARAM Data = 0;
  int32_t Width = 0;  // natural width
  int32_t Row = 0;    // row in filling order
  TRect Rect;         // unselected look, client coordinates
};

// The state of one tab control, kept in the window's state slot; freed after the outermost
// call into the procedure returns (a notification may destroy the window).
struct TTabState {
  std::vector<TTabItem> Items;
  // Either -1 for no selection or a valid index into Items; LayoutTabs and the painting index with
  // it unchecked, so inserts and deletes must adjust it.
  int32_t CurSel = -1;
  // The tab under the pointer while TCS_HOTTRACK is set, or -1; it shifts with inserts and deletes
  // just as CurSel does.
  int32_t Hot = -1;
  int32_t Rows = 1;
  int32_t TabHeight = kTabMinHeight;
  // Tested after calls that can run other windows' handlers; once it is set, the code returns
  // without using the tabs or the window again.
  bool Dead = false;
  int Depth = 0;
};

uint32_t TabStyle(HWND wnd) { return static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE)); }

// The signed cast turns an index passed as -1 back into a negative number, so it is refused rather
// than compared as a huge unsigned value.
bool ValidTab(const TTabState& s, WPARAM index) {
  return static_cast<intptr_t>(index) >= 0 &&
         static_cast<intptr_t>(index) < static_cast<intptr_t>(s.Items.size());
}

// Measures the tabs and places them in rows; the selected tab's row is put next to the
// display area, the other rows keeping their cyclic order above it.
void LayoutTabs(HWND wnd, TTabState& s) {
  TRect client;
  GetClientRect(wnd, client);
  // Layout also runs outside WM_PAINT, so the text is measured on a memory context; the control's
  // font must be selected, or the widths won't match what is painted.
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::GetScreenDC());
  const gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, ControlFont(wnd));
  gdi::TEXTMETRICA tm;
  gdi::GetTextMetricsA(dc, &tm);
  // A 13-pixel font gives 18, the minimum; a 16-pixel font gives 21.
  s.TabHeight = std::max(kTabMinHeight, tm.tmHeight + 5);
  for (TTabItem& item : s.Items) {
    TSize size;
    gdi::GetTextExtentPoint32W(dc, item.Text.c_str(), static_cast<int>(item.Text.size()), &size);
    item.Width = std::max(kTabMinWidth, size.cx + kTabPadding);
  }
  gdi::SelectObject(dc, oldFont);
  gdi::DeleteDC(dc);

  const bool multiLine = (TabStyle(wnd) & TCS_MULTILINE) != 0;
  const int32_t right = client.Right - kStripMargin;
  int32_t x = kStripMargin, row = 0;
  std::vector<std::vector<size_t>> rows(1);
  for (size_t i = 0; i < s.Items.size(); ++i) {
    TTabItem& item = s.Items[i];
    // The first test lets a tab wider than the strip stay in a row of its own instead of leaving
    // an empty row before it. With a client width of 200, right is 198: three 70-pixel tabs start
    // at 2 and 72, and the third, ending at 212, wraps.
    if (multiLine && x > kStripMargin && x + item.Width > right) {
      ++row;
      rows.emplace_back();
      x = kStripMargin;
    }
    item.Row = row;
    rows.back().push_back(i);
    x += item.Width;
  }
  s.Rows = static_cast<int32_t>(rows.size());
  // Rows are justified to the full width when there are several.
  for (const auto& members : rows) {
    int32_t used = 0;
    for (size_t i : members) used += s.Items[i].Width;
    // The spare width to share out. Two 70-pixel tabs in a strip from 2 to 198 leave 56, so each
    // becomes 98 wide; a single row keeps its natural widths.
    const int32_t extra = s.Rows > 1 && !members.empty() ? std::max(0, right - kStripMargin - used) : 0;
    int32_t left = kStripMargin;
    for (size_t k = 0; k < members.size(); ++k) {
      TTabItem& item = s.Items[members[k]];
      int32_t width = item.Width;
      if (extra > 0) {
        const auto n = static_cast<int32_t>(members.size());
        // The remainder goes one pixel at a time to the leftmost tabs, so the row ends exactly at
        // the right margin: 11 spare pixels over 4 tabs add 3, 3, 3 and 2.
        width += extra / n + (static_cast<int32_t>(k) < extra % n ? 1 : 0);
      }
      item.Rect.Left = left;
      item.Rect.Right = left + width;
      left += width;
    }
  }
  // Without a selection the first row counts as the selected one and goes to the bottom.
  const int32_t selRow = s.CurSel >= 0 ? s.Items[static_cast<size_t>(s.CurSel)].Row : 0;
  for (TTabItem& item : s.Items) {
    // Place 0 is the bottom row, next to the display area.
    const int32_t place = (item.Row - selRow + s.Rows) % s.Rows;
    // Adding s.Rows before the modulo keeps the place from going negative. With three 18-pixel
    // rows and row 1 selected, rows 1, 2 and 0 get places 0, 1 and 2 and tops 38, 20 and 2.
    item.Rect.Top = kStripMargin + (s.Rows - 1 - place) * s.TabHeight;
    item.Rect.Bottom = item.Rect.Top + s.TabHeight;
  }
}

// The bottom of the lowest row and the top of the frame. One row is reserved even without tabs, so
// the display area doesn't move when the first tab is inserted.
int32_t StripBottom(const TTabState& s) {
  return kStripMargin + (s.Items.empty() ? 1 : s.Rows) * s.TabHeight;
}

// The selected tab's rectangle grows over its neighbours and the frame's top edge.
TRect ShownTabRect(const TTabState& s, size_t index) {
  TRect r = s.Items[index].Rect;
  if (static_cast<int32_t>(index) == s.CurSel) {
    r.Left -= kSelectedGrowth;
    r.Right += kSelectedGrowth;
    r.Top -= kSelectedGrowth;
    // One pixel past StripBottom, so the selected tab overlaps the frame's top line.
    r.Bottom += 1;
  }
  return r;
}

int32_t TabAtPoint(const TTabState& s, TPoint p) {
  auto inside = [&](const TRect& r) {
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
  };
  // The selected tab is tried first because its grown rectangle covers a strip of its neighbours:
  // a click there must pick the tab that is visible on top.
  if (s.CurSel >= 0 && inside(ShownTabRect(s, static_cast<size_t>(s.CurSel)))) return s.CurSel;
  for (size_t i = 0; i < s.Items.size(); ++i)
    if (inside(s.Items[i].Rect)) return static_cast<int32_t>(i);
  return -1;
}

// Converts between the control's rectangle and its display area, using the rows of the last layout
// whatever the width of r. With one 18-pixel row, top is 24: 0,0,200,100 shrinks to 4,24,196,96,
// and larger turns that back exactly.
void AdjustTabRect(const TTabState& s, bool larger, TRect& r) {
  const int32_t top = StripBottom(s) + kDisplayInset;
  if (larger) {
    r.Left -= kDisplayInset;
    r.Right += kDisplayInset;
    r.Top -= top;
    r.Bottom += kDisplayInset;
  } else {
    r.Left += kDisplayInset;
    r.Right -= kDisplayInset;
    r.Top += top;
    r.Bottom -= kDisplayInset;
  }
}

// LineTo leaves out the end point, so callers pass a coordinate one past the last pixel wanted.
// The old pen is selected back before the new one is deleted, as a pen must not be deleted while
// in use.
void TabLine(gdi::HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int colorIndex) {
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::GetSysColor(colorIndex));
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, pen);
  gdi::MoveToEx(dc, x0, y0, nullptr);
  gdi::LineTo(dc, x1, y1);
  gdi::SelectObject(dc, old);
  gdi::DeleteObject(pen);
}

void PaintOneTab(HWND wnd, const TTabState& s, gdi::HDC dc, size_t index) {
  const TRect r = ShownTabRect(s, index);
  const bool selected = static_cast<int32_t>(index) == s.CurSel;
  // Outline: highlight on the left and top with cut corners, shadows on the right.
  const int32_t bottom = r.Bottom;
  TabLine(dc, r.Left, bottom - 1, r.Left, r.Top + 1, gdi::COLOR_BTNHIGHLIGHT);
  gdi::SetPixelV(dc, r.Left + 1, r.Top + 1, gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT));
  TabLine(dc, r.Left + 2, r.Top, r.Right - 2, r.Top, gdi::COLOR_BTNHIGHLIGHT);
  TabLine(dc, r.Right - 2, r.Top + 1, r.Right - 2, bottom, gdi::COLOR_BTNSHADOW);
  gdi::SetPixelV(dc, r.Right - 2, r.Top + 1, gdi::GetSysColor(gdi::COLOR_3DDKSHADOW));
  TabLine(dc, r.Right - 1, r.Top + 2, r.Right - 1, bottom, gdi::COLOR_3DDKSHADOW);
  if (selected) {
    // The frame's top edge is open under the selected tab.
    TRect gap{r.Left + 1, r.Bottom - 1, r.Right - 2, r.Bottom + 1};
    // For the selected tab r.Bottom - 1 equals StripBottom, so the gap wipes the two pixel rows of
    // the raised edge and joins the tab to the display area.
    gdi::FillRect(dc, &gap, gdi::GetSysColorBrush(gdi::COLOR_BTNFACE));
  }
  const TTabItem& item = s.Items[index];
  TRect text{r.Left + 2, r.Top + 1, r.Right - 2, r.Bottom - 1};
  // Together with the grown rectangle this centres the selected tab's text one pixel higher than
  // that of the other tabs.
  if (selected) text.Top -= 1;
  int color = gdi::COLOR_BTNTEXT;
  // Disabled is tested before hot, so a disabled control shows no hot colour.
  if (!IsWindowEnabled(wnd)) {
    color = gdi::COLOR_GRAYTEXT;
  } else if ((TabStyle(wnd) & TCS_HOTTRACK) && static_cast<int32_t>(index) == s.Hot) {
    color = gdi::COLOR_HOTLIGHT;
  }
  gdi::SetTextColor(dc, gdi::GetSysColor(color));
  UINT format = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
  if (HiddenCues(wnd) & UISF_HIDEACCEL) format |= DT_HIDEPREFIX;
  DrawTextW(dc, item.Text.c_str(), static_cast<int>(item.Text.size()), &text, format);
  if (selected && GetFocus() == wnd && !(HiddenCues(wnd) & UISF_HIDEFOCUS)) {
    TRect focus{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 2};
    gdi::DrawFocusRect(dc, &focus);
  }
}

void PaintTabs(HWND wnd, TTabState& s, gdi::HDC dc) {
  TRect client;
  GetClientRect(wnd, client);
  // The full client area has to be filled here, since WM_ERASEBKGND is answered without erasing.
  gdi::FillRect(dc, &client, gdi::GetSysColorBrush(gdi::COLOR_BTNFACE));
  TRect frame{client.Left, StripBottom(s), client.Right, client.Bottom};
  if (frame.Bottom > frame.Top) DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
  TControlFont font(wnd, dc);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  // Upper rows first, so each lower row's outline lies over the one above; the selected tab
  // is drawn last.
  for (int32_t place = s.Rows - 1; place >= 0; --place)
    for (size_t i = 0; i < s.Items.size(); ++i) {
      const TTabItem& item = s.Items[i];
      const int32_t top = kStripMargin + (s.Rows - 1 - place) * s.TabHeight;
      // Finds a row's tabs by their top edge, so the formula for top must stay the same as the one
      // in LayoutTabs; otherwise tabs would go unpainted.
      if (item.Rect.Top == top && static_cast<int32_t>(i) != s.CurSel) PaintOneTab(wnd, s, dc, i);
    }
  if (s.CurSel >= 0) PaintOneTab(wnd, s, dc, static_cast<size_t>(s.CurSel));
}

// Needed after a change of selection too, not only of the tabs, because a newly selected row moves
// to the bottom.
void Relayout(HWND wnd, TTabState& s) {
  LayoutTabs(wnd, s);
  InvalidateRect(wnd, nullptr, true);
}

LRESULT NotifyTabParent(HWND wnd, UINT code) {
  NMHDR header;
  header.hwndFrom = wnd;
  header.idFrom = static_cast<uintptr_t>(GetDlgCtrlID(wnd));
  header.code = code;
  const HWND parent = GetParent(wnd);
  // Without a parent the answer is 0, which SelectByUser takes as permission to change.
  if (!parent) return 0;
  return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// A user's choice of a tab: refused when the parent answers TCN_SELCHANGING with non-zero.
void SelectByUser(HWND wnd, TTabState& s, int32_t index) {
  // A negative index is TabAtPoint's miss, so a click beside the tabs ends here, as does a click
  // on the tab already selected, without any notification.
  if (index < 0 || index == s.CurSel) return;
  if (NotifyTabParent(wnd, TCN_SELCHANGING) != 0 || s.Dead) return;
  if (index >= static_cast<int32_t>(s.Items.size())) return;  // tabs changed meanwhile
  s.CurSel = index;
  Relayout(wnd, s);
  // Sent last, with the selection already changed, so the parent reads the new tab through
  // TCM_GETCURSEL; nothing touches s afterwards, as the parent may destroy the window here.
  NotifyTabParent(wnd, TCN_SELCHANGE);
}

template <class Item>
bool ReadTabItem(const TTabItem& tab, Item* item) {
  if (!item) return false;
  // Requiring a positive cchTextMax keeps the subtraction below from going negative and becoming a
  // huge size.
  if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
    using Char = std::remove_pointer_t<decltype(item->pszText)>;
    std::basic_string<Char> text;
    if constexpr (std::is_same_v<Char, char16_t>) text = tab.Text;
    else text = ToAnsi(tab.Text);
    // cchTextMax counts the terminator: a buffer of 5 receives "Gene" and a zero from "General".
    // The ANSI text is converted first, so its limit counts bytes.
    const size_t n = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
    std::copy_n(text.begin(), n, item->pszText);
    item->pszText[n] = 0;
  }
  if (item->mask & TCIF_PARAM) item->lParam = tab.Data;
  return true;
}

// Applies the item's text and datum; true when the text changed.
template <class Item>
bool WriteTabItem(TTabItem& tab, const Item* item) {
  // Only a text change is reported, since a new datum doesn't affect the layout; parts not named
  // in the mask keep their value.
  bool textChanged = false;
  if ((item->mask & TCIF_TEXT) && item->pszText) {
    using Char = std::remove_cv_t<std::remove_pointer_t<decltype(item->pszText)>>;
    std::u16string text;
    if constexpr (std::is_same_v<Char, char16_t>) text = item->pszText;
    else text = FromAnsi(item->pszText);
    textChanged = text != tab.Text;
    tab.Text = std::move(text);
  }
  if (item->mask & TCIF_PARAM) tab.Data = item->lParam;
  return textChanged;
}

template <class Item>
LRESULT InsertTab(HWND wnd, TTabState& s, WPARAM wp, LPARAM lp) {
  const auto* item = reinterpret_cast<const Item*>(lp);
  const auto index = static_cast<intptr_t>(wp);
  // An index equal to the count appends; a larger one is refused with -1, not clamped to the end.
  if (!item || index < 0 || index > static_cast<intptr_t>(s.Items.size())) return -1;
  TTabItem tab;
  WriteTabItem(tab, item);
  s.Items.insert(s.Items.begin() + index, std::move(tab));
  // The first tab is selected at once; later ones keep the selected tab selected.
  if (s.CurSel < 0 && s.Items.size() == 1) s.CurSel = 0;
  else if (s.CurSel >= index) ++s.CurSel;
  if (s.Hot >= index) ++s.Hot;
  Relayout(wnd, s);
  return index;
}

LRESULT TabMessage(HWND wnd, TTabState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Laid out before any tab exists so that TabHeight fits the font when TCM_ADJUSTRECT is sent
    // to an empty control.
    case WM_CREATE: LayoutTabs(wnd, s); return ControlDefProc(wnd, msg, wp, lp);
    case WM_SETFONT: {
      SetWindowLongPtrW(wnd, kFontSlot, static_cast<LONG_PTR>(wp));
      // A font change alters the tab sizes, so the layout is redone even when no repaint is asked
      // for.
      LayoutTabs(wnd, s);
      if (lp) InvalidateRect(wnd, nullptr, true);
      return 0;
    }
    case WM_GETFONT: return static_cast<LRESULT>(GetWindowLongPtrW(wnd, kFontSlot));
    case WM_SIZE: Relayout(wnd, s); return ControlDefProc(wnd, msg, wp, lp);
    case WM_ENABLE:
    case WM_UPDATEUISTATE:
    case WM_SYSCOLORCHANGE: {
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      InvalidateRect(wnd, nullptr, false);
      return result;
    }
    case WM_SETREDRAW: {
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      if (wp) InvalidateRect(wnd, nullptr, true);
      return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (s.CurSel >= 0) {
        // Focus only adds or removes the rectangle on the selected tab, so that is all that gets
        // repainted.
        const TRect r = ShownTabRect(s, static_cast<size_t>(s.CurSel));
        InvalidateRect(wnd, &r, false);
      }
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      // A context in wParam is painted as it is: a framework control with children begins
      // the paint itself and hands its context down, and the update area is spent by then.
      if (wp) {
        PaintTabs(wnd, s, gdi::HDC(static_cast<uint32_t>(wp)));
        return 0;
      }
      PAINTSTRUCT ps;
      const gdi::HDC dc = BeginPaint(wnd, ps);
      if (dc) PaintTabs(wnd, s, dc);
      EndPaint(wnd, ps);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The 16-bit casts keep the sign, so a coordinate of 0xFFFE is -2 and not 65534.
      const TPoint p{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
      const int32_t index = TabAtPoint(s, p);
      if (index >= 0 && !(TabStyle(wnd) & TCS_FOCUSNEVER)) SetFocus(wnd);
      // SetFocus sends focus messages at once, and their handlers may destroy the window.
      if (s.Dead) return 0;
      SelectByUser(wnd, s, index);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!(TabStyle(wnd) & TCS_HOTTRACK)) return 0;
      const TPoint p{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
      const int32_t hot = TabAtPoint(s, p);
      if (hot != s.Hot) {
        s.Hot = hot;
        InvalidateRect(wnd, nullptr, false);
      }
      return 0;
    }
    case WM_KEYDOWN:
      // The arrows stop at either end instead of wrapping. With nothing selected, CurSel is -1:
      // Right picks tab 0 and Left does nothing.
      if (wp == VK_LEFT && s.CurSel > 0) SelectByUser(wnd, s, s.CurSel - 1);
      else if (wp == VK_RIGHT && s.CurSel + 1 < static_cast<int32_t>(s.Items.size()))
        SelectByUser(wnd, s, s.CurSel + 1);
      return 0;

    case TCM_GETITEMCOUNT: return static_cast<LRESULT>(s.Items.size());
    case TCM_GETITEMA:
      return ValidTab(s, wp) && ReadTabItem(s.Items[wp], reinterpret_cast<TCITEMA*>(lp));
    case TCM_GETITEMW:
      return ValidTab(s, wp) && ReadTabItem(s.Items[wp], reinterpret_cast<TCITEMW*>(lp));
    case TCM_SETITEMA:
    case TCM_SETITEMW: {
      if (!ValidTab(s, wp) || !lp) return 0;
      const bool changed = msg == TCM_SETITEMA
                               ? WriteTabItem(s.Items[wp], reinterpret_cast<const TCITEMA*>(lp))
                               : WriteTabItem(s.Items[wp], reinterpret_cast<const TCITEMW*>(lp));
      if (changed) Relayout(wnd, s);
      return 1;
    }
    case TCM_INSERTITEMA: return InsertTab<TCITEMA>(wnd, s, wp, lp);
    case TCM_INSERTITEMW: return InsertTab<TCITEMW>(wnd, s, wp, lp);
    case TCM_DELETEITEM: {
      if (!ValidTab(s, wp)) return 0;
      const auto index = static_cast<int32_t>(wp);
      s.Items.erase(s.Items.begin() + index);
      // Deleting the selected tab leaves none selected and sends no notification; deleting an
      // earlier one keeps the same tab selected, as when CurSel 3 becomes 2 after tab 1 goes.
      if (s.CurSel == index) s.CurSel = -1;
      else if (s.CurSel > index) --s.CurSel;
      if (s.Hot == index) s.Hot = -1;
      else if (s.Hot > index) --s.Hot;
      Relayout(wnd, s);
      return 1;
    }
    case TCM_DELETEALLITEMS:
      s.Items.clear();
      s.CurSel = s.Hot = -1;
      Relayout(wnd, s);
      return 1;
    case TCM_GETCURSEL: return s.CurSel;
    case TCM_SETCURSEL: {
      // An invalid index leaves the selection alone. The -1 returned is also the answer to a valid
      // change made when nothing was selected.
      if (!ValidTab(s, wp)) return -1;
      const int32_t previous = s.CurSel;
      if (previous != static_cast<int32_t>(wp)) {
        s.CurSel = static_cast<int32_t>(wp);
        Relayout(wnd, s);
      }
      return previous;
    }
    case TCM_GETITEMRECT: {
      auto* r = reinterpret_cast<TRect*>(lp);
      if (!ValidTab(s, wp) || !r) return 0;
      *r = s.Items[wp].Rect;
      return 1;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lp);
      return info ? TabAtPoint(s, info->pt) : -1;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<TRect*>(lp);
      if (r) AdjustTabRect(s, wp != 0, *r);
      return 0;
    }
    // LayoutTabs keeps Rows at 1 even without tabs, so the empty control needs its own answer.
    case TCM_GETROWCOUNT: return s.Items.empty() ? 0 : s.Rows;
    default: return ControlDefProc(wnd, msg, wp, lp);
  }
}

}  // namespace

LRESULT TabControlWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DispatchWithControlState<TTabState>(wnd, msg, wp, lp, TabMessage);
}

}  // namespace qv::win::detail
