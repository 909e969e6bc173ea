// Measuring, laying out and drawing menus in the classic style (Menus.h): pop-up windows'
// contents and windows' menu bars, plain items drawn here, owner-drawn ones by their owner.
#include <algorithm>

#include "platform/window/Draw.h"
#include "platform/window/DrawInternal.h"
#include "platform/window/MenuInternal.h"
#include "platform/window/NonClient.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowMetrics.h"

namespace qv::win::detail {
namespace {

// The check mark (7 x 7), the radio bullet (5 x 5) and the sub-menu arrow (4 x 7).
constexpr const char* kMenuTickRows[] = {"......#", ".....##", "#...###", "##.###.",
                                         "#####..", ".###...", "..#...."};
constexpr TPattern kMenuTick{kMenuTickRows, 7};
constexpr const char* kMenuDotRows[] = {".###.", "#####", "#####", "#####", ".###."};
constexpr TPattern kMenuDot{kMenuDotRows, 5};
constexpr const char* kMenuArrowHeadRows[] = {"#...", "##..", "###.", "####", "###.", "##..", "#..."};
// The number counts the row strings, not their width: the arrow has seven rows of four characters.
// It has to change along with the array above it.
constexpr TPattern kMenuArrowHead{kMenuArrowHeadRows, 7};

// The menu font of the non-client metrics (bold for default items), selected while it lives.
class TMenuFont {
 public:
  // Creates the font and selects it into dc, keeping the object it displaced. The context must
  // therefore outlive this object, which is why callers give it a scope that ends before the
  // context is deleted.
  TMenuFont(gdi::HDC dc, bool bold) : dc_(dc) {
    NONCLIENTMETRICSA metrics;
    metrics.cbSize = kNonClientMetricsSizeA;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    gdi::LOGFONTA lf = metrics.lfMenuFont;
    if (bold) lf.lfWeight = gdi::FW_BOLD;
    font_ = gdi::CreateFontIndirectA(&lf);
    old_ = gdi::SelectObject(dc, font_);
  }
  ~TMenuFont() {
    // The earlier object goes back first, because a GDI font must not be deleted while it is still
    // selected into a context.
    gdi::SelectObject(dc_, old_);
    gdi::DeleteObject(font_);
  }
  // A copy would restore the context and delete the same font a second time.
  TMenuFont(const TMenuFont&) = delete;
  TMenuFont& operator=(const TMenuFont&) = delete;

 private:
  gdi::HDC dc_;
  gdi::HFONT font_;
  gdi::HGDIOBJ old_;
};

int32_t MenuItemHeight() {
  NONCLIENTMETRICSA metrics;
  metrics.cbSize = kNonClientMetricsSizeA;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
  return metrics.iMenuHeight;
}

bool IsSeparator(const TMenuItemRec& item) { return (item.Type & MFT_SEPARATOR) != 0; }
bool IsOwnerDrawn(const TMenuItemRec& item) { return (item.Type & MFT_OWNERDRAW) != 0; }
// Either break type starts a column in a pop-up or a new row in a bar; MFT_MENUBARBREAK also gets
// an etched line from PaintPopup.
bool StartsColumn(const TMenuItemRec& item) { return (item.Type & (MFT_MENUBREAK | MFT_MENUBARBREAK)) != 0; }

// The parts of a plain item's text before and after its first tab.
std::u16string_view TextBeforeTab(const std::u16string& text) {
  // Without a tab, find gives npos and substr(0, npos) yields the whole text. The result is a view
  // into the item's string and must not outlive it.
  const size_t tab = text.find(u'\t');
  return std::u16string_view(text).substr(0, tab);
}
std::u16string_view TextAfterTab(const std::u16string& text) {
  const size_t tab = text.find(u'\t');
  // The npos test is needed because npos + 1 wraps to 0 and would return the whole text as the
  // right-hand part. "Open\tCtrl+O" gives "Ctrl+O"; any later tab stays in this part.
  return tab == std::u16string::npos ? std::u16string_view() : std::u16string_view(text).substr(tab + 1);
}

TSize MeasureText(gdi::HDC dc, std::u16string_view text) {
  if (text.empty()) return {0, 0};
  TRect r{0, 0, 0, 0};
  // DT_CALCRECT only grows r to the text's extent and draws nothing.
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_CALCRECT);
  return {r.Width(), r.Height()};
}

TSize MeasurePlain(const TMenuItemRec& item, bool bar) {
  // A separator asks for no width of its own; in a pop-up, LayOutPopup stretches it to its column.
  if (IsSeparator(item)) return {0, kMenuSeparatorHeight};
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  TSize size;
  {
    // The enclosing block ends the font's life before DeleteDC, so its destructor still has a
    // context to restore.
    TMenuFont font(dc, (item.State & MFS_DEFAULT) != 0);
    if (bar) {
      const TSize text = MeasureText(dc, item.Text);
      size = {text.cx + 2 * kMenuBarItemPadding, kMenuBarHeight};
    } else {
      const TSize left = MeasureText(dc, TextBeforeTab(item.Text));
      const TSize right = MeasureText(dc, TextAfterTab(item.Text));
      // One check column on the left holds the mark, the one on the right the sub-menu arrow.
      // DrawPlainItem insets the text by the same two columns, so both places must change
      // together.
      int32_t width = kMenuCheckColumn + left.cx + kMenuCheckColumn;
      if (right.cx > 0) width += kMenuTabGap + right.cx;
      size = {width, std::max({MenuItemHeight(), left.cy + 2, right.cy + 2})};
    }
  }
  gdi::DeleteDC(dc);
  return size;
}

TSize MeasureOwnerDrawn(const TMenuItemRec& item, HWND owner) {
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_MENU;
  mis.itemID = item.Id;
  // Set beforehand so that an owner who fills in only the width still gets a standard item height.
  mis.itemHeight = static_cast<UINT>(MenuItemHeight());
  mis.itemData = item.Data;
  if (IsWindow(owner)) SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
  // Answers beyond any screen are cut to a sane size.
  constexpr UINT kLimit = 1 << 15;
  // The limit is applied while the value is still unsigned: an answer of 0xFFFFFFFF becomes 32768,
  // whereas casting first would make it -1.
  const int32_t width = static_cast<int32_t>(std::min(mis.itemWidth, kLimit));
  const int32_t height = static_cast<int32_t>(std::min(mis.itemHeight, kLimit));
  // The check mark's width less one is added to the owner's answer: with a metric of 13, an answer
  // of 100 gives 112.
  return {width + GetSystemMetrics(SM_CXMENUCHECK) - 1, height};
}

// The ODS_ state of an item as drawn now.
UINT OwnerDrawState(const TMenuItemRec& item, bool selected, const TMenuPaintState& state) {
  UINT s = 0;
  if (selected) s |= ODS_SELECTED;
  if (item.State & MF_GRAYED) s |= ODS_GRAYED;
  if (item.State & MF_DISABLED) s |= ODS_DISABLED;
  if (item.State & MFS_CHECKED) s |= ODS_CHECKED;
  if (item.State & MFS_DEFAULT) s |= ODS_DEFAULT;
  if (state.NoAccel) s |= ODS_NOACCEL;
  if (state.Inactive) s |= ODS_INACTIVE;
  return s;
}

void DrawOwnerItem(const TMenuPtr& m, const TMenuItemRec& item, HWND owner, gdi::HDC dc, bool selected,
                   const TMenuPaintState& state) {
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_MENU;
  dis.itemID = item.Id;
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = OwnerDrawState(item, selected, state);
  // For a menu item this field carries the menu's handle, not a window's.
  dis.hwndItem = m->Handle.Value;
  dis.hDC = dc;
  dis.rcItem = item.Rect;
  dis.itemData = item.Data;
  const int saved = gdi::SaveDC(dc);
  TMenuFont font(dc, false);
  // The colours are set before the message so that an owner who just writes text gets the usual
  // menu or highlight colours.
  gdi::SetTextColor(dc, gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_MENUTEXT));
  gdi::SetBkColor(dc, gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_MENU));
  if (IsWindow(owner)) SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
  // Drops whatever the owner changed in the context and also takes the menu font out of it. The
  // font's destructor runs afterwards, selects the same earlier object again and deletes the font.
  gdi::RestoreDC(dc, saved);
}

// Text in a colour, transparent.
void MenuText(gdi::HDC dc, std::u16string_view text, TRect r, UINT format, gdi::COLORREF color) {
  if (text.empty()) return;
  gdi::SetTextColor(dc, color);
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r, format);
}

// A plain item of a pop-up or the bar.
void DrawPlainItem(const TMenuItemRec& item, gdi::HDC dc, bool selected, bool bar, const TMenuPaintState& state) {
  const TRect& r = item.Rect;
  if (IsSeparator(item)) {
    FillSysColor(dc, r, gdi::COLOR_MENU);
    // A band two pixels high around the middle: for a top of 10 and a height of 9 it runs from 13
    // to 15.
    TRect line{r.Left + 1, r.Top + r.Height() / 2 - 1, r.Right - 1, r.Top + r.Height() / 2 + 1};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  FillSysColor(dc, r, selected ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_MENU);
  const bool grayed = (item.State & MF_GRAYED) != 0;
  // Grayed wins over selected, so a selected grayed item shows gray ink on the highlight colour,
  // and without the embossing.
  const gdi::COLORREF ink = gdi::GetSysColor(grayed     ? gdi::COLOR_GRAYTEXT
                                             : selected ? gdi::COLOR_HIGHLIGHTTEXT
                                                        : gdi::COLOR_MENUTEXT);
  const gdi::COLORREF emboss = gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT);
  const bool embossed = grayed && !selected;
  TMenuFont font(dc, (item.State & MFS_DEFAULT) != 0);
  const int oldMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const UINT format = DT_SINGLELINE | DT_VCENTER | (state.NoAccel ? DT_HIDEPREFIX : 0);
  // Draws once, or embossed: first one pixel right and down in the highlight colour.
  const auto twice = [&](auto draw) {
    // The offset copy has to come first, so that the real ink lies over it.
    if (embossed) draw(1, emboss);
    draw(0, ink);
  };
  if (bar) {
    twice([&](int32_t d, gdi::COLORREF c) {
      // The bar draws the whole text, tab included, just as MeasurePlain measured it for a bar.
      MenuText(dc, item.Text, {r.Left + d, r.Top + d, r.Right + d, r.Bottom + d}, format | DT_CENTER, c);
    });
  } else {
    if (item.State & MFS_CHECKED) {
      const TPattern& mark = (item.Type & MFT_RADIOCHECK) ? kMenuDot : kMenuTick;
      const TRect box{r.Left, r.Top, r.Left + kMenuCheckColumn, r.Bottom};
      twice([&](int32_t d, gdi::COLORREF c) {
        DrawPatternCentred(dc, mark, {box.Left + d, box.Top + d, box.Right + d, box.Bottom + d}, 1, c);
      });
    }
    const TRect text{r.Left + kMenuCheckColumn, r.Top, r.Right - kMenuCheckColumn, r.Bottom};
    twice([&](int32_t d, gdi::COLORREF c) {
      const TRect t{text.Left + d, text.Top + d, text.Right + d, text.Bottom + d};
      MenuText(dc, TextBeforeTab(item.Text), t, format, c);
      // Aligned to the right edge of the item, which LayOutPopup has widened to its column, so the
      // texts after the tab line up down the column.
      MenuText(dc, TextAfterTab(item.Text), t, format | DT_RIGHT, c);
    });
    if (item.SubMenu) {
      const TRect box{r.Right - kMenuCheckColumn, r.Top, r.Right, r.Bottom};
      twice([&](int32_t d, gdi::COLORREF c) {
        DrawPatternCentred(dc, kMenuArrowHead, {box.Left + d, box.Top + d, box.Right + d, box.Bottom + d}, 1, c);
      });
    }
  }
  gdi::SetBkMode(dc, oldMode);
}

}  // namespace

// Folds only a to z; other letters, accented ones included, come back unchanged and so match only
// in the same case.
char16_t FoldMenuChar(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Finds the character after the first single ampersand ahead of the tab, folded to upper case, or
// 0 if there is none. "Save &As" gives A and "A && B" gives 0.
char16_t MenuMnemonic(const std::u16string& text) {
  const std::u16string_view head = TextBeforeTab(text);
  // Comparing i + 1 with the size copes with empty text and ignores an ampersand at the very end,
  // which has no character to mark.
  for (size_t i = 0; i + 1 < head.size(); ++i) {
    if (head[i] != u'&') continue;
    if (head[i + 1] == u'&') {
      // Steps over the second ampersand of a pair so it is not taken for a marker: in "&&&X" the
      // pair is passed and the third one marks X.
      ++i;
      continue;
    }
    return FoldMenuChar(head[i + 1]);
  }
  return 0;
}

void MeasureMenuItems(const TMenuPtr& m, HWND owner, bool bar) {
  for (size_t i = 0; i < m->Items.size(); ++i) {
    TMenuItemRec& item = m->Items[i];
    // Sizes are kept until Measured is cleared. A plain item is measured again when it moves
    // between bar and pop-up, as the two sizes differ; an owner-drawn one keeps its owner's answer
    // for both.
    if (item.Measured && (IsOwnerDrawn(item) || item.MeasuredOnBar == bar)) continue;
    // The owner may change the menu while it measures: the item is found again by index.
    const TSize size = IsOwnerDrawn(item) ? MeasureOwnerDrawn(item, owner) : MeasurePlain(item, bar);
    // The owner may have removed items while answering, so the index is checked again and the
    // reference taken before the call is no longer used.
    if (i >= m->Items.size()) break;
    m->Items[i].Size = size;
    m->Items[i].Measured = true;
    m->Items[i].MeasuredOnBar = bar;
  }
}

// Places the items in columns, top to bottom, relative to the pop-up's own origin, and returns the
// size including the border on both sides. An empty menu yields just the borders.
TSize LayOutPopup(const TMenuPtr& m, HWND owner) {
  MeasureMenuItems(m, owner, false);
  int32_t x = kMenuPopupBorder;
  int32_t y = kMenuPopupBorder;
  int32_t columnWidth = 0;
  int32_t bottom = kMenuPopupBorder;
  size_t columnStart = 0;
  const auto closeColumn = [&](size_t end) {
    for (size_t j = columnStart; j < end; ++j) {
      // Every item gets the width of its column's widest one, so highlights and right-aligned text
      // reach the same edge.
      m->Items[j].Rect.Right = m->Items[j].Rect.Left + columnWidth;
    }
  };
  for (size_t i = 0; i < m->Items.size(); ++i) {
    TMenuItemRec& item = m->Items[i];
    // A break on the first item is ignored, as it would leave an empty column before it.
    if (i > 0 && StartsColumn(item)) {
      // The finished column must be closed before columnWidth and columnStart are reset, since
      // closeColumn reads both.
      closeColumn(i);
      x += columnWidth + kMenuColumnGap;
      y = kMenuPopupBorder;
      columnWidth = 0;
      columnStart = i;
    }
    item.Rect = {x, y, x + item.Size.cx, y + item.Size.cy};
    columnWidth = std::max(columnWidth, item.Size.cx);
    y += item.Size.cy;
    // Remembers the deepest column, which need not be the last one.
    bottom = std::max(bottom, y);
  }
  closeColumn(m->Items.size());
  return {x + columnWidth + kMenuPopupBorder, bottom + kMenuPopupBorder};
}

// Fills rows from left to right and returns the height of all rows. In a bar 100 wide, items of
// 60, 50 and 30 make two rows: 60 + 50 passes the edge, 50 + 30 fits. An empty menu still takes
// one row.
int32_t LayOutBar(const TMenuPtr& m, HWND owner, const TRect& bar) {
  MeasureMenuItems(m, owner, true);
  int32_t x = bar.Left;
  int32_t top = bar.Top;
  for (size_t i = 0; i < m->Items.size(); ++i) {
    TMenuItemRec& item = m->Items[i];
    const int32_t width = std::max(item.Size.cx, 0);
    // An item already at the left edge never wraps, so one wider than the bar stays where it is
    // instead of leaving an empty row above.
    if (x > bar.Left && (StartsColumn(item) || x + width > bar.Right)) {
      x = bar.Left;
      top += kMenuBarHeight;
    }
    item.Rect = {x, top, x + width, top + kMenuBarHeight};
    x += width;
  }
  return top + kMenuBarHeight - bar.Top;
}

void PaintPopup(const TMenuPtr& m, HWND owner, gdi::HDC dc, const TRect& client, const TMenuPaintState& state) {
  FillSysColor(dc, client, gdi::COLOR_MENU);
  // DrawEdge takes a pointer to its rectangle, so it gets a copy; client is still needed for the
  // column lines.
  TRect frame = client;
  DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
  for (size_t i = 0; i < m->Items.size(); ++i) {
    const TMenuItemRec& item = m->Items[i];
    // A bar break: an etched line down the middle of the gap before the column.
    if (i > 0 && (item.Type & MFT_MENUBARBREAK)) {
      const int32_t mid = item.Rect.Left - kMenuColumnGap / 2 - 1;
      TRect line{mid, kMenuPopupBorder, mid + 2, client.Bottom - kMenuPopupBorder};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
    }
    // A Selected value outside the item range, such as -1, highlights nothing, and a separator is
    // not shown as selected.
    const bool selected = static_cast<int>(i) == state.Selected && !IsSeparator(item);
    if (IsOwnerDrawn(item)) {
      DrawOwnerItem(m, item, owner, dc, selected, state);
    } else {
      DrawPlainItem(item, dc, selected, false, state);
    }
  }
}

void PaintBar(const TMenuPtr& m, HWND owner, gdi::HDC dc, const TRect& bar, const TMenuPaintState& state) {
  FillSysColor(dc, bar, gdi::COLOR_MENU);
  const int saved = gdi::SaveDC(dc);
  // Keeps an item wider than the bar, or rows below it, from painting outside; the RestoreDC at
  // the end lifts the clipping again.
  gdi::IntersectClipRect(dc, bar.Left, bar.Top, bar.Right, bar.Bottom);
  for (size_t i = 0; i < m->Items.size(); ++i) {
    const TMenuItemRec& item = m->Items[i];
    const bool selected = static_cast<int>(i) == state.Selected;
    if (IsOwnerDrawn(item)) {
      DrawOwnerItem(m, item, owner, dc, selected, state);
    } else {
      DrawPlainItem(item, dc, selected, true, state);
    }
  }
  gdi::RestoreDC(dc, saved);
}

}  // namespace qv::win::detail
