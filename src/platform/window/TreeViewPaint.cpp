// The tree view's rows, geometry, scrolling and classic drawing (see TreeViewClass.h).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/window/Draw.h"
#include "platform/window/ImageListHandles.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/TreeViewInternal.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win::detail::treeview {

namespace {

TRect TreeClient(HWND wnd) {
  TRect r;
  GetClientRect(wnd, r);
  return r;
}

bool HasRootColumn(uint32_t style) {
  return (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
}

int32_t LabelTextWidth(HWND wnd, const std::u16string& text) {
  const gdi::HDC dc = GetDC(wnd);
  if (!dc) return 0;
  TSize size{0, 0};
  {
    TControlFont font(wnd, dc);
    gdi::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  }
  ReleaseDC(wnd, dc);
  return size.cx;
}

// A dotted line of every other pixel, on the pixels whose coordinates add up to an even number.
void DottedLine(gdi::HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, gdi::COLORREF color) {
  if (x0 == x1) {
    for (int32_t y = std::min(y0, y1); y < std::max(y0, y1); ++y)
      if (((x0 + y) & 1) == 0) gdi::SetPixel(dc, x0, y, color);
  } else {
    for (int32_t x = std::min(x0, x1); x < std::max(x0, x1); ++x)
      if (((x + y0) & 1) == 0) gdi::SetPixel(dc, x, y0, color);
  }
}

void DrawExpandButton(gdi::HDC dc, const TRect& box, bool expanded) {
  gdi::FillRect(dc, &box, gdi::GetSysColorBrush(gdi::COLOR_WINDOW));
  const gdi::HBRUSH frame = gdi::GetSysColorBrush(gdi::COLOR_BTNSHADOW);
  gdi::FrameRect(dc, &box, frame);
  const gdi::COLORREF sign = gdi::GetSysColor(gdi::COLOR_WINDOWTEXT);
  const int32_t cx = (box.Left + box.Right) / 2, cy = (box.Top + box.Bottom) / 2;
  for (int32_t x = box.Left + 2; x < box.Right - 2; ++x) gdi::SetPixel(dc, x, cy, sign);
  if (!expanded)
    for (int32_t y = box.Top + 2; y < box.Bottom - 2; ++y) gdi::SetPixel(dc, cx, y, sign);
}

void PaintRow(HWND wnd, TTvState& s, gdi::HDC dc, TTvNode* node, uint32_t style, bool enabled) {
  const TTvRowGeometry g = RowGeometry(wnd, s, node);
  const int32_t half = s.Indent / 2;
  const int32_t yc = (g.Row.Top + g.Row.Bottom) / 2;
  const int32_t depth = DepthOf(node);
  const bool rootColumn = HasRootColumn(style);
  const int32_t left = ItemLeft(wnd, s, node);
  if (style & TVS_HASLINES) {
    const gdi::COLORREF line = gdi::GetSysColor(gdi::COLOR_GRAYTEXT);
    if (depth > 0 || rootColumn) {
      const int32_t cx = left - s.Indent + half;
      DottedLine(dc, cx, yc, left, yc, line);
      if (node->Prev || node->Parent) DottedLine(dc, cx, g.Row.Top, cx, yc, line);
      if (node->Next) DottedLine(dc, cx, yc, cx, g.Row.Bottom, line);
    }
    // The lines of the ancestors that have siblings still to come pass through the row.
    int32_t level = depth - 1;
    for (const TTvNode* a = node->Parent; a; a = a->Parent, --level) {
      if (!a->Next || (level == 0 && !rootColumn) || level < 0) continue;
      const int32_t cx = ItemLeft(wnd, s, a) - s.Indent + half;
      DottedLine(dc, cx, g.Row.Top, cx, g.Row.Bottom, line);
    }
  }
  if (!TvEmpty(g.Button)) DrawExpandButton(dc, g.Button, (node->State & TVIS_EXPANDED) != 0);
  if (!TvEmpty(g.StateImage))
    DrawListImage(s.StateImages, static_cast<int32_t>((node->State & TVIS_STATEIMAGEMASK) >> 12), dc,
                  g.StateImage.Left, g.StateImage.Top);
  const bool selected = (node->State & TVIS_SELECTED) != 0;
  if (!TvEmpty(g.Image)) {
    const HTREEITEM handle = node->Handle;
    const int32_t image = ImageOf(wnd, s, node, selected);
    if (!Alive(s) || !NodeOf(s, handle)) return;
    DrawListImage(s.Images, image, dc, g.Image.Left, g.Image.Top);
    const auto overlay = static_cast<int32_t>((node->State & TVIS_OVERLAYMASK) >> 8);
    if (overlay > 0) DrawListImage(s.Images, overlay - 1, dc, g.Image.Left, g.Image.Top);
  }
  const HTREEITEM handle = node->Handle;
  const std::u16string label = LabelOf(wnd, s, node);
  if (!Alive(s) || !NodeOf(s, handle)) return;
  const bool drop = (node->State & TVIS_DROPHILITED) != 0;
  const bool showSel = selected && !s.Drop && (s.Focused || (style & TVS_SHOWSELALWAYS));
  gdi::COLORREF text = gdi::GetSysColor(enabled ? gdi::COLOR_WINDOWTEXT : gdi::COLOR_GRAYTEXT);
  if (drop || (showSel && s.Focused)) {
    gdi::FillRect(dc, &g.Label, gdi::GetSysColorBrush(gdi::COLOR_HIGHLIGHT));
    text = gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT);
  } else if (showSel) {
    gdi::FillRect(dc, &g.Label, gdi::GetSysColorBrush(gdi::COLOR_BTNFACE));
  }
  gdi::SetTextColor(dc, text);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  TSize size{0, 0};
  gdi::GetTextExtentPoint32W(dc, label.data(), static_cast<int>(label.size()), &size);
  gdi::TextOutW(dc, g.Label.Left + kLabelPadding, g.Row.Top + (g.Row.Height() - size.cy) / 2, label.data(),
                static_cast<int>(label.size()));
  if (node == s.Caret && s.Focused && !s.Drop && !(HiddenCues(wnd) & UISF_HIDEFOCUS)) gdi::DrawFocusRect(dc, &g.Label);
}

}  // namespace

// ---- Rows ----

void InvalidateRows(TTvState& s) { s.RowsValid = false; }

void EnsureRows(TTvState& s) {
  if (s.RowsValid) return;
  s.Rows.clear();
  TTvNode* node = s.First;
  while (node) {
    node->Row = static_cast<int32_t>(s.Rows.size());
    s.Rows.push_back(node);
    if ((node->State & TVIS_EXPANDED) && node->First) {
      node = node->First;
      continue;
    }
    while (node && !node->Next) node = node->Parent;
    if (node) node = node->Next;
  }
  s.RowsValid = true;
}

int32_t RowCount(TTvState& s) {
  EnsureRows(s);
  return static_cast<int32_t>(s.Rows.size());
}

int32_t PageRows(HWND wnd, const TTvState& s) {
  return std::max(1, TreeClient(wnd).Height() / std::max(1, s.ItemHeight));
}

// ---- Geometry ----

int32_t ItemLeft(HWND wnd, const TTvState& s, const TTvNode* node) {
  const int32_t columns = DepthOf(node) + (HasRootColumn(TvStyle(wnd)) ? 1 : 0);
  return columns * s.Indent;
}

TTvRowGeometry RowGeometry(HWND wnd, TTvState& s, TTvNode* node) {
  EnsureRows(s);
  TTvRowGeometry g;
  const TRect client = TreeClient(wnd);
  const int32_t top = (node->Row - s.Top) * s.ItemHeight;
  g.Row = {0, top, client.Right, top + s.ItemHeight};
  const uint32_t style = TvStyle(wnd);
  int32_t x = ItemLeft(wnd, s, node);
  if ((style & TVS_HASBUTTONS) && (node->Parent || HasRootColumn(style)) && HasButton(wnd, s, node)) {
    const int32_t cx = x - s.Indent + s.Indent / 2, cy = (g.Row.Top + g.Row.Bottom) / 2;
    g.Button = {cx - kButtonSize / 2, cy - kButtonSize / 2, cx - kButtonSize / 2 + kButtonSize,
                cy - kButtonSize / 2 + kButtonSize};
  }
  const auto stateIndex = static_cast<int32_t>((node->State & TVIS_STATEIMAGEMASK) >> 12);
  if (s.StateImages && stateIndex > 0) {
    const TSize size = ImageListSize(s.StateImages);
    const int32_t y = g.Row.Top + (s.ItemHeight - size.cy) / 2;
    g.StateImage = {x, y, x + size.cx, y + size.cy};
    x += size.cx;
  }
  if (s.Images) {
    const TSize size = ImageListSize(s.Images);
    const int32_t y = g.Row.Top + (s.ItemHeight - size.cy) / 2;
    g.Image = {x, y, x + size.cx, y + size.cy};
    x += size.cx;
  }
  const int32_t width = LabelTextWidth(wnd, LabelOf(wnd, s, node)) + 2 * kLabelPadding;
  g.Label = {x, g.Row.Top, x + width, g.Row.Bottom};
  return g;
}

TTvNode* HitTest(HWND wnd, TTvState& s, TPoint p, UINT& flags) {
  const TRect client = TreeClient(wnd);
  flags = 0;
  if (p.Y < 0) flags |= TVHT_ABOVE;
  if (p.Y >= client.Bottom) flags |= TVHT_BELOW;
  if (p.X < 0) flags |= TVHT_TOLEFT;
  if (p.X >= client.Right) flags |= TVHT_TORIGHT;
  if (flags) return nullptr;
  EnsureRows(s);
  const int32_t row = s.Top + p.Y / std::max(1, s.ItemHeight);
  if (row < 0 || row >= static_cast<int32_t>(s.Rows.size())) {
    flags = TVHT_NOWHERE;
    return nullptr;
  }
  TTvNode* node = s.Rows[static_cast<size_t>(row)];
  const HTREEITEM handle = node->Handle;
  const TTvRowGeometry g = RowGeometry(wnd, s, node);
  if (!Alive(s) || !NodeOf(s, handle)) {
    flags = TVHT_NOWHERE;
    return nullptr;
  }
  auto inside = [&](const TRect& r) { return !TvEmpty(r) && p.X >= r.Left && p.X < r.Right; };
  if (inside(g.Button))
    flags = TVHT_ONITEMBUTTON;
  else if (inside(g.StateImage))
    flags = TVHT_ONITEMSTATEICON;
  else if (inside(g.Image))
    flags = TVHT_ONITEMICON;
  else if (inside(g.Label))
    flags = TVHT_ONITEMLABEL;
  else if (p.X < ItemLeft(wnd, s, node))
    flags = TVHT_ONITEMINDENT;
  else
    flags = TVHT_ONITEMRIGHT;
  return node;
}

// ---- Scrolling ----

void UpdateBars(HWND wnd, TTvState& s) {
  if (s.RedrawOff || s.Sizing) return;
  s.Sizing = true;
  // Showing or hiding the bar changes the page: twice settles it.
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t rows = RowCount(s), page = PageRows(wnd, s);
    s.Top = std::clamp(s.Top, 0, std::max(0, rows - page));
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = std::max(0, rows - 1);
    info.nPage = static_cast<UINT>(page);
    info.nPos = s.Top;
    SetScrollInfo(wnd, SB_VERT, info, true);
  }
  s.Sizing = false;
}

void SetTop(HWND wnd, TTvState& s, int32_t top) {
  const int32_t rows = RowCount(s);
  top = std::clamp(top, 0, std::max(0, rows - PageRows(wnd, s)));
  if (top == s.Top) return;
  HideTip(wnd, s);
  s.Top = top;
  RedrawAll(wnd, s);
  UpdateBars(wnd, s);
}

void EnsureVisible(HWND wnd, TTvState& s, TTvNode* node) {
  if (!IsShown(node)) return;
  EnsureRows(s);
  const int32_t page = PageRows(wnd, s);
  if (node->Row < s.Top)
    SetTop(wnd, s, node->Row);
  else if (node->Row >= s.Top + page)
    SetTop(wnd, s, node->Row - page + 1);
}

void Scroll(HWND wnd, TTvState& s, WPARAM wp) {
  const int32_t page = PageRows(wnd, s);
  switch (wp & 0xFFFF) {
    case SB_LINEUP: SetTop(wnd, s, s.Top - 1); break;
    case SB_LINEDOWN: SetTop(wnd, s, s.Top + 1); break;
    case SB_PAGEUP: SetTop(wnd, s, s.Top - page); break;
    case SB_PAGEDOWN: SetTop(wnd, s, s.Top + page); break;
    case SB_TOP: SetTop(wnd, s, 0); break;
    case SB_BOTTOM: SetTop(wnd, s, RowCount(s)); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info;
      info.fMask = SIF_TRACKPOS;
      if (GetScrollInfo(wnd, SB_VERT, info)) SetTop(wnd, s, info.nTrackPos);
      break;
    }
    default: break;
  }
}

void RedrawAll(HWND wnd, TTvState& s) {
  if (!s.RedrawOff && !s.Destroying) InvalidateRect(wnd, nullptr, true);
}

void RedrawNode(HWND wnd, TTvState& s, TTvNode* node) {
  if (!node || s.RedrawOff || s.Destroying || !IsShown(node)) return;
  EnsureRows(s);
  const TRect client = TreeClient(wnd);
  const int32_t top = (node->Row - s.Top) * s.ItemHeight;
  if (top >= client.Bottom || top + s.ItemHeight <= 0) return;
  const TRect row{0, top, client.Right, top + s.ItemHeight};
  InvalidateRect(wnd, &row, true);
}

void MeasureItemHeight(HWND wnd, TTvState& s) {
  if (s.ItemHeightSet) return;
  int32_t cell = 12;
  if (const gdi::HDC dc = GetDC(wnd)) {
    {
      TControlFont font(wnd, dc);
      gdi::TEXTMETRICA tm;
      if (gdi::GetTextMetricsA(dc, &tm) && tm.tmHeight > 0) cell = tm.tmHeight;
    }
    ReleaseDC(wnd, dc);
  }
  int32_t height = cell + 4;
  height = std::max(height, static_cast<int32_t>(ImageListSize(s.Images).cy));
  height = std::max(height, static_cast<int32_t>(ImageListSize(s.StateImages).cy));
  s.ItemHeight = std::clamp(height, 1, 0x7FFF);
}

// ---- Painting ----

void Paint(HWND wnd, TTvState& s, gdi::HDC dc) {
  const TRect client = TreeClient(wnd);
  gdi::FillRect(dc, &client, gdi::GetSysColorBrush(gdi::COLOR_WINDOW));
  TControlFont font(wnd, dc);
  EnsureRows(s);
  const uint32_t style = TvStyle(wnd);
  const bool enabled = IsWindowEnabled(wnd);
  const int32_t last = std::min(static_cast<int32_t>(s.Rows.size()), s.Top + PageRows(wnd, s) + 1);
  // Callbacks may change the tree while it is drawn: the handles are taken first.
  std::vector<HTREEITEM> shown;
  for (int32_t row = s.Top; row < last; ++row) shown.push_back(s.Rows[static_cast<size_t>(row)]->Handle);
  for (const HTREEITEM handle : shown) {
    if (!Alive(s)) return;
    TTvNode* node = NodeOf(s, handle);
    if (!node || !IsShown(node)) continue;
    PaintRow(wnd, s, dc, node, style, enabled);
  }
}

// ---- Image lists ----

TSize ImageListSize(uintptr_t list) {
  int32_t cx = 0, cy = 0;
  if (!list || !ImageList_GetIconSize(static_cast<HIMAGELIST>(list), &cx, &cy)) return {0, 0};
  return {cx, cy};
}

bool DrawListImage(uintptr_t list, int32_t index, gdi::HDC dc, int32_t x, int32_t y) {
  if (!list || index < 0) return false;
  return ImageList_Draw(static_cast<HIMAGELIST>(list), index, dc, x, y, ILD_TRANSPARENT);
}

}  // namespace qv::win::detail::treeview
