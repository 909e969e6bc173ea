// The EDIT class's view: where lines and positions show, the caret, scrolling with the window
// scroll bars, and painting only the rows asked for.
#include <algorithm>
#include <vector>

#include "platform/window/SystemCaret.h"
#include "platform/window/EditClassInternal.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win::detail {
namespace {

TRect EditClientRect(const TEditState& st) {
  TRect r;
  GetClientRect(st.Wnd, r);
  return r;
}

bool EditFollowsCaretDown(const TEditState& st) {
  return EditIsMultiLine(st) && (EditStyle(st) & (ES_AUTOVSCROLL | WS_VSCROLL)) != 0;
}

bool EditFollowsCaretSideways(const TEditState& st) {
  if (EditIsMultiLine(st)) return st.WrapWidth == 0;
  return (EditStyle(st) & ES_AUTOHSCROLL) != 0;
}

int32_t EditWidestLine(TEditState& st) {
  int32_t widest = 0;
  for (const TEditLine& line : st.Lines) {
    int32_t x = 0;
    for (int32_t i = line.Start; i < line.End(); ++i) x += EditCharWidth(st, i, x);
    widest = std::max(widest, x);
  }
  return widest;
}

}  // namespace

int32_t EditWantedWrapWidth(const TEditState& st) {
  if (!EditIsMultiLine(st) || (EditStyle(st) & (ES_AUTOHSCROLL | WS_HSCROLL))) return 0;
  return std::max(EditFormatRect(st).Width(), 1);
}

TRect EditFormatRect(const TEditState& st) {
  const TRect c = EditClientRect(st);
  return {c.Left + st.LeftMargin, c.Top, std::max(c.Left + st.LeftMargin, c.Right - st.RightMargin), c.Bottom};
}

int32_t EditVisibleLines(const TEditState& st) {
  return std::max(EditClientRect(st).Height() / std::max(st.LineHeight, 1), 1);
}

int32_t EditTextTop(const TEditState& st) {
  if (EditIsMultiLine(st)) return -st.FirstLine * st.LineHeight;
  return std::max((EditClientRect(st).Height() - st.LineHeight) / 2, 0);
}

TPoint EditPointOf(TEditState& st, int32_t pos) {
  const int32_t line = EditLineOf(st, pos);
  return {EditFormatRect(st).Left + EditXOf(st, pos) - st.ScrollX, EditTextTop(st) + line * st.LineHeight};
}

int32_t EditPosAtPoint(TEditState& st, TPoint client) {
  const int32_t dy = client.Y - EditTextTop(st);
  const int32_t row = dy < 0 ? -1 : dy / std::max(st.LineHeight, 1);
  const int32_t line = std::clamp<int32_t>(row, 0, static_cast<int32_t>(st.Lines.size()) - 1);
  return EditPosAtX(st, line, client.X - EditFormatRect(st).Left + st.ScrollX);
}

void EditScrollTo(TEditState& st, int32_t firstLine, int32_t scrollX) {
  const auto count = static_cast<int32_t>(st.Lines.size());
  firstLine = EditIsMultiLine(st) ? std::clamp(firstLine, 0, std::max(count - 1, 0)) : 0;
  scrollX = std::max(scrollX, 0);
  if (firstLine == st.FirstLine && scrollX == st.ScrollX) return;
  st.FirstLine = firstLine;
  st.ScrollX = scrollX;
  InvalidateRect(st.Wnd, nullptr, false);
  EditUpdateScrollBars(st);
  EditUpdateCaret(st);
}

void EditScrollToCaret(TEditState& st) {
  int32_t firstLine = st.FirstLine;
  int32_t scrollX = st.ScrollX;
  if (EditFollowsCaretDown(st)) {
    const int32_t line = EditLineOf(st, st.Caret);
    const int32_t visible = EditVisibleLines(st);
    if (line < firstLine) firstLine = line;
    else if (line >= firstLine + visible) firstLine = line - visible + 1;
  }
  if (EditFollowsCaretSideways(st)) {
    const int32_t x = EditXOf(st, st.Caret);
    const int32_t width = EditFormatRect(st).Width();
    if (width <= 1) {
      scrollX = x;
    } else if (x < scrollX) {
      scrollX = std::max(x - width / 3, 0);
    } else if (x >= scrollX + width) {
      scrollX = x - width + width / 3;
    }
  } else {
    scrollX = 0;
  }
  EditScrollTo(st, firstLine, scrollX);
}

void EditUpdateCaret(TEditState& st) {
  if (!st.CaretMade) return;
  const TPoint p = EditPointOf(st, st.Caret);
  SetCaretPos(p.X, p.Y);
}

void EditUpdateScrollBars(TEditState& st) {
  const uint32_t style = EditStyle(st);
  if (!EditIsMultiLine(st) || !(style & (WS_VSCROLL | WS_HSCROLL))) return;
  if (style & WS_VSCROLL) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = std::max(static_cast<int32_t>(st.Lines.size()) - 1, 0);
    info.nPage = static_cast<UINT>(EditVisibleLines(st));
    info.nPos = st.FirstLine;
    SetScrollInfo(st.Wnd, SB_VERT, info, true);
  }
  if (style & WS_HSCROLL) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = EditWidestLine(st);
    info.nPage = static_cast<UINT>(std::max(EditFormatRect(st).Width(), 1));
    info.nPos = st.ScrollX;
    SetScrollInfo(st.Wnd, SB_HORZ, info, true);
  }
}

void EditScrollMessage(TEditState& st, bool vertical, WPARAM code) {
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  const bool bar = GetScrollInfo(st.Wnd, vertical ? SB_VERT : SB_HORZ, info);
  if (vertical) {
    const int32_t page = std::max(EditVisibleLines(st) - 1, 1);
    int32_t line = st.FirstLine;
    switch (code & 0xFFFF) {
      case SB_LINEUP: --line; break;
      case SB_LINEDOWN: ++line; break;
      case SB_PAGEUP: line -= page; break;
      case SB_PAGEDOWN: line += page; break;
      case SB_TOP: line = 0; break;
      case SB_BOTTOM: line = static_cast<int32_t>(st.Lines.size()) - 1; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION:
        if (bar) line = info.nTrackPos;
        break;
      default: return;
    }
    EditScrollTo(st, line, st.ScrollX);
    return;
  }
  const int32_t step = std::max(st.AveCharWidth, 1);
  const int32_t page = std::max(EditFormatRect(st).Width() - step, step);
  int32_t x = st.ScrollX;
  switch (code & 0xFFFF) {
    case SB_LINELEFT: x -= step; break;
    case SB_LINERIGHT: x += step; break;
    case SB_PAGELEFT: x -= page; break;
    case SB_PAGERIGHT: x += page; break;
    case SB_LEFT: x = 0; break;
    case SB_RIGHT: x = EditWidestLine(st); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      if (bar) x = info.nTrackPos;
      break;
    default: return;
  }
  EditScrollTo(st, st.FirstLine, x);
}

void EditInvalidateLines(TEditState& st, int32_t first, int32_t count) {
  const TRect client = EditClientRect(st);
  if (!EditIsMultiLine(st)) {
    InvalidateRect(st.Wnd, nullptr, false);
    return;
  }
  const int32_t top = std::max(EditTextTop(st) + first * st.LineHeight, client.Top);
  const int32_t bottom = count < 0 ? client.Bottom
                                   : std::min(EditTextTop(st) + (first + count) * st.LineHeight, client.Bottom);
  if (bottom <= top) return;
  const TRect rows{client.Left, top, client.Right, bottom};
  InvalidateRect(st.Wnd, &rows, false);
}

void EditInvalidateRange(TEditState& st, int32_t a, int32_t b) {
  const int32_t first = EditLineOf(st, std::min(a, b));
  const int32_t last = EditLineOf(st, std::max(a, b));
  EditInvalidateLines(st, first, last - first + 1);
}

void EditPaint(TEditState& st, gdi::HDC dc, const TRect& area) {
  const TRect client = EditClientRect(st);
  const bool enabled = IsWindowEnabled(st.Wnd);
  const bool plain = EditIsReadOnly(st) || !enabled;
  gdi::SetTextColor(dc, gdi::GetSysColor(enabled ? gdi::COLOR_WINDOWTEXT : gdi::COLOR_GRAYTEXT));
  gdi::SetBkColor(dc, gdi::GetSysColor(plain ? gdi::COLOR_BTNFACE : gdi::COLOR_WINDOW));
  gdi::HBRUSH brush;
  if (const HWND parent = GetAncestorParent(st.Wnd)) {
    brush = gdi::HBRUSH(static_cast<uint32_t>(SendMessageW(parent, plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                           static_cast<WPARAM>(dc.Value),
                                                           static_cast<LPARAM>(st.Wnd.Value))));
  }
  if (!brush) brush = gdi::GetSysColorBrush(plain ? gdi::COLOR_BTNFACE : gdi::COLOR_WINDOW);
  gdi::FillRect(dc, &area, brush);
  const gdi::COLORREF textColor = gdi::GetTextColor(dc);
  const gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, EditFont(st));
  gdi::SetBkMode(dc, gdi::TRANSPARENT);

  const TRect format = EditFormatRect(st);
  const int32_t top = EditTextTop(st);
  const int32_t lh = std::max(st.LineHeight, 1);
  const auto count = static_cast<int32_t>(st.Lines.size());
  const int32_t firstRow = std::max((area.Top - top) / lh, 0);
  const int32_t lastRow = std::min((area.Bottom - top + lh - 1) / lh, count);
  const bool showSelection = st.Focused || (EditStyle(st) & ES_NOHIDESEL);
  const int32_t selStart = std::min(st.Anchor, st.Caret);
  const int32_t selEnd = std::max(st.Anchor, st.Caret);
  const gdi::HBRUSH highlight = gdi::GetSysColorBrush(gdi::COLOR_HIGHLIGHT);
  std::u16string shown;
  std::vector<int32_t> widths;
  for (int32_t row = firstRow; row < lastRow; ++row) {
    const TEditLine& line = st.Lines[static_cast<size_t>(row)];
    const int32_t y = top + row * lh;
    const TRect clip{std::max(format.Left, area.Left), std::max(y, client.Top), std::min(format.Right, area.Right),
                     std::min(y + lh, client.Bottom)};
    if (clip.Left >= clip.Right || clip.Top >= clip.Bottom) continue;
    shown.clear();
    widths.clear();
    int32_t x = 0;
    for (int32_t i = line.Start; i < line.End(); ++i) {
      const int32_t w = EditCharWidth(st, i, x);
      const char16_t c = EditShownChar(st, i);
      shown += c == u'\t' ? u' ' : c;
      widths.push_back(w);
      x += w;
    }
    // Up to three runs: before, inside and after the selection.
    const int32_t cuts[4] = {line.Start,
                             showSelection ? std::clamp(selStart, line.Start, line.End()) : line.End(),
                             showSelection ? std::clamp(selEnd, line.Start, line.End()) : line.End(), line.End()};
    int32_t runX = format.Left - st.ScrollX;
    for (int part = 0; part < 3; ++part) {
      const int32_t a = cuts[part], b = cuts[part + 1];
      if (b <= a) continue;
      int32_t runWidth = 0;
      for (int32_t i = a; i < b; ++i) runWidth += widths[static_cast<size_t>(i - line.Start)];
      if (runX < clip.Right && runX + runWidth > clip.Left) {
        const bool selected = part == 1;
        if (selected) {
          const TRect band{std::max(runX, clip.Left), clip.Top, std::min(runX + runWidth, clip.Right), clip.Bottom};
          gdi::FillRect(dc, &band, highlight);
          gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT));
        } else {
          gdi::SetTextColor(dc, textColor);
        }
        gdi::ExtTextOutW(dc, runX, y, gdi::ETO_CLIPPED, &clip, shown.data() + (a - line.Start),
                         static_cast<uint32_t>(b - a), widths.data() + (a - line.Start));
      }
      runX += runWidth;
    }
  }
  gdi::SetTextColor(dc, textColor);
  gdi::SelectObject(dc, oldFont);
}

}  // namespace qv::win::detail
