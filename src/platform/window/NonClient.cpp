// The classic frame: layout, the default WM_NCCALCSIZE, hit-testing, AdjustWindowRect and
// drawing (NonClient.h). Moving, sizing and the system commands are in SizeMove.cpp.
#include "platform/window/NonClient.h"

#include <algorithm>

#include "platform/window/Draw.h"
#include "platform/window/DrawInternal.h"
#include "platform/window/MenuInternal.h"
#include "platform/window/NonClientInternal.h"
#include "platform/window/WindowInternal.h"

namespace qv::win {
namespace {

// One set of hooks serves every window. Users test a member before calling it and fall back to the
// built-in behaviour when it is unset.
TNonClientHooks& Hooks() {
  static TNonClientHooks hooks;
  return hooks;
}

// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the whole mask is compared; either bit
// alone is only a border.
bool HasCaption(uint32_t style) { return (style & WS_CAPTION) == WS_CAPTION; }
// Captioned top-level windows get the backend's frame.
bool BackendFrame(uint32_t style) { return !(style & WS_CHILD) && HasCaption(style); }

// The first match wins. WS_DLGFRAME must be tested before WS_BORDER because a captioned style
// carries both and would otherwise get the thin border.
int32_t OuterFrame(uint32_t style, uint32_t exStyle) {
  if (style & WS_THICKFRAME) return kSizeFrame;
  if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) return kFixedFrame;
  if (style & WS_BORDER) return kBorder;
  if (exStyle & WS_EX_WINDOWEDGE) return kEdge;
  return 0;
}

// Right and bottom are exclusive, so a point on the seam between two adjoining parts belongs to
// just one of them.
bool Contains(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}
bool Empty(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }
// Collapses an inverted rectangle to zero size at its left or top, so a window smaller than its
// frame never yields negative widths.
void Normalise(TRect& r) {
  r.Right = std::max(r.Right, r.Left);
  r.Bottom = std::max(r.Bottom, r.Top);
}

// The extents of the frame and caption on each side (left, top, right, bottom).
TRect FrameExtentsOf(uint32_t style, uint32_t exStyle) {
  if (BackendFrame(style)) return WindowBackend().FrameExtents(style, exStyle);
  const int32_t f = OuterFrame(style, exStyle);
  int32_t caption = 0;
  // Captioned top-level windows have already returned with the backend's extents, so a caption
  // height is added here only for captioned child windows.
  if (HasCaption(style)) caption = (exStyle & WS_EX_TOOLWINDOW) ? kSmallCaptionHeight : kCaptionHeight;
  return {f, f + caption, f, f};
}

// Places the buttons from right to left and gives the title what remains. With Caption.Right at
// 200 and buttons 16 wide, close takes 182 to 198, maximise 164 to 180 and minimise 148 to 164,
// and the title ends at 146.
void LayOutCaption(TFrameLayout& l, uint32_t style, uint32_t exStyle) {
  const bool tool = (exStyle & WS_EX_TOOLWINDOW) != 0;
  const int32_t height = l.Caption.Height();
  const int32_t bw = tool ? kSmallCaptionButton : kCaptionButtonWidth;
  const int32_t bh = tool ? kSmallCaptionButton : kCaptionButtonHeight;
  const int32_t top = l.Caption.Top + (height - bh) / 2;
  int32_t right = l.Caption.Right - 2;
  // Each call moves the shared right edge past the button and its gap, so the order of the calls
  // is the order on screen.
  auto button = [&](int32_t gap) {
    const TRect r{right - bw, top, right, top + bh};
    right = r.Left - gap;
    return r;
  };
  if (style & WS_SYSMENU) {
    l.CloseButton = button(2);
    // Either box style brings both buttons; DrawCaption shows the one whose style is missing as
    // inactive. The help button appears only when this pair does not.
    if (!tool && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
      l.MaxButton = button(0);
      l.MinButton = button(2);
    } else if (exStyle & WS_EX_CONTEXTHELP) {
      l.HelpButton = button(2);
    }
    if (!tool && !(exStyle & WS_EX_DLGMODALFRAME)) {
      // The 1 taken off is the caption's bottom row, which DrawCaption paints in the button-face
      // colour.
      const int32_t iconTop = l.Caption.Top + (height - 1 - kSmallIconSize) / 2;
      l.Icon = {l.Caption.Left + 1, iconTop, l.Caption.Left + 1 + kSmallIconSize, iconTop + kSmallIconSize};
    }
  }
  const int32_t left = Empty(l.Icon) ? l.Caption.Left + 2 : l.Icon.Right + 2;
  // In a narrow caption the buttons can reach past the title's start; the max then leaves an empty
  // title, which is not drawn.
  l.Title = {left, l.Caption.Top, std::max(left, right), l.Caption.Bottom - 1};
}

bool ContainsAny(const TRect& r, TPoint p) { return !Empty(r) && Contains(r, p); }

// The menu bar's height: the installed hook's, else the window's own menu's.
int32_t MenuBarHeightFor(HWND wnd, int32_t width) {
  // FrameLayout and DefaultClientRect both ask here, so drawing, hit-testing and the client area
  // use the same height.
  return Hooks().MenuBarHeight ? Hooks().MenuBarHeight(wnd, width) : detail::WindowMenuBarHeight(wnd, width);
}

gdi::COLORREF FrameColor(int index) { return gdi::GetSysColor(index); }

// The window whose caption button is held down, and which button (a hit-test code).
struct TPressedButton {
  HWND Window;
  LRESULT Code = HTNOWHERE;
};
// Shared by all windows, so at most one caption button is shown pressed at a time.
TPressedButton& Pressed() {
  static TPressedButton pressed;
  return pressed;
}

void DrawCaption(gdi::HDC dc, const detail::TWindow& w, const TFrameLayout& l, bool active) {
  const TRect& c = l.Caption;
  detail::FillSysColor(dc, {c.Left, c.Top, c.Right, c.Bottom - 1},
                       active ? gdi::COLOR_ACTIVECAPTION : gdi::COLOR_INACTIVECAPTION);
  detail::FillSysColor(dc, {c.Left, c.Bottom - 1, c.Right, c.Bottom}, gdi::COLOR_BTNFACE);
  if (!Empty(l.Icon)) {
    const HICON icon = w.Class->Info.hIcon;
    // When the class's icon cannot be drawn, the stock application icon takes its place.
    if (!DrawIconEx(dc, l.Icon.Left, l.Icon.Top, icon, kSmallIconSize, kSmallIconSize))
      DrawIconEx(dc, l.Icon.Left, l.Icon.Top, LoadIconA(0, MakeIntResourceA(IDI_APPLICATION)), kSmallIconSize,
                 kSmallIconSize);
  }
  if (!w.Text.empty() && !Empty(l.Title)) {
    gdi::LOGFONTA lf{};
    gdi::GetObject(gdi::GetStockObject(gdi::DEFAULT_GUI_FONT), sizeof lf, &lf);
    // The title font is a bold copy of the stock GUI font, created for this one drawing.
    lf.lfWeight = gdi::FW_BOLD;
    const gdi::HFONT font = gdi::CreateFontIndirectA(&lf);
    const gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, font);
    const int oldMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
    const gdi::COLORREF oldColor =
        gdi::SetTextColor(dc, FrameColor(active ? gdi::COLOR_CAPTIONTEXT : gdi::COLOR_INACTIVECAPTIONTEXT));
    TRect title = l.Title;
    // DT_NOPREFIX keeps an ampersand in the title as a plain character.
    DrawTextW(dc, w.Text.c_str(), static_cast<int>(w.Text.size()), &title,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    gdi::SetTextColor(dc, oldColor);
    gdi::SetBkMode(dc, oldMode);
    // The old font goes back first, since a GDI font must not be deleted while it is selected into
    // a device context.
    gdi::SelectObject(dc, oldFont);
    gdi::DeleteObject(font);
  }
  const TPressedButton& pressed = Pressed();
  auto button = [&](const TRect& r, UINT kind, LRESULT code, bool enabled) {
    if (Empty(r)) return;
    TRect box = r;
    UINT state = kind;
    if (!enabled) state |= DFCS_INACTIVE;
    // Both the window and the code must match, or the same button would look pressed on other
    // windows too.
    if (pressed.Window == w.Handle && pressed.Code == code) state |= DFCS_PUSHED;
    DrawFrameControl(dc, &box, DFC_CAPTION, state);
  };
  button(l.CloseButton, DFCS_CAPTIONCLOSE, HTCLOSE, true);
  button(l.MaxButton, (w.Style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX, HTMAXBUTTON,
         (w.Style & WS_MAXIMIZEBOX) != 0);
  button(l.MinButton, (w.Style & WS_MINIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN, HTMINBUTTON,
         (w.Style & WS_MINIMIZEBOX) != 0);
  button(l.HelpButton, DFCS_CAPTIONHELP, HTHELP, true);
}

void DrawOuterFrame(gdi::HDC dc, const detail::TWindow& w, const TFrameLayout& l, TSize size, bool active) {
  const int32_t f = l.FrameWidth;
  TRect r{0, 0, size.cx, size.cy};
  if (f >= kFixedFrame) {
    // BF_ADJUST shrinks r to the inside of the raised edge, so the fills below cover only the ring
    // between that edge and the frame's inner side.
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    const int index = (w.Style & WS_THICKFRAME) ? (active ? gdi::COLOR_ACTIVEBORDER : gdi::COLOR_INACTIVEBORDER)
                                                : gdi::COLOR_BTNFACE;
    // The max keeps the inner rectangle from inverting when the window is smaller than its two
    // frames.
    const TRect in{f, f, std::max(f, size.cx - f), std::max(f, size.cy - f)};
    detail::FillSysColor(dc, {r.Left, r.Top, r.Right, in.Top}, index);
    detail::FillSysColor(dc, {r.Left, in.Bottom, r.Right, r.Bottom}, index);
    detail::FillSysColor(dc, {r.Left, in.Top, in.Left, in.Bottom}, index);
    detail::FillSysColor(dc, {in.Right, in.Top, r.Right, in.Bottom}, index);
  } else if (f == kEdge) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
  } else if (f == kBorder) {
    gdi::FrameRect(dc, &r, gdi::GetSysColorBrush(gdi::COLOR_WINDOWFRAME));
  }
}

}  // namespace

// Replaces the whole set, so a hook left unset in the new one returns to the built-in behaviour.
void SetNonClientHooks(const TNonClientHooks& hooks) { Hooks() = hooks; }
const TNonClientHooks& NonClientHooks() { return Hooks(); }

// Works inwards in window-relative coordinates: frame, menu bar, client edge, scroll bars, and the
// rest is the client area. Each step shrinks inner, so their order decides which part encloses
// which.
TFrameLayout ComputeFrameLayout(uint32_t style, uint32_t exStyle, TSize size, int32_t menuBarHeight) {
  TFrameLayout l;
  l.OurFrame = !BackendFrame(style);
  const TRect ext = FrameExtentsOf(style, exStyle);
  TRect inner{ext.Left, ext.Top, size.cx - ext.Right, size.cy - ext.Bottom};
  Normalise(inner);
  l.Inside = inner;
  if (l.OurFrame) {
    l.FrameWidth = ext.Left;
    if (HasCaption(style)) {
      // The frame is equally wide on all sides, so ext.Left is also the caption's top. With a
      // frame of 3 and a caption of 18 it runs from 3 to 21, or from 3 to 10 in a window only 10
      // high.
      l.Caption = {ext.Left, ext.Left, std::max(ext.Left, size.cx - ext.Right), std::min(ext.Top, std::max(ext.Left, size.cy))};
      LayOutCaption(l, style, exStyle);
    }
  }
  // A minimised window gets an empty client area and no menu bar, client edge or scroll bars.
  if (style & WS_MINIMIZE) {
    l.Client = {inner.Left, inner.Top, inner.Left, inner.Top};
    return l;
  }
  if (menuBarHeight > 0 && !(style & WS_CHILD)) {
    l.MenuBar = {inner.Left, inner.Top, inner.Right, std::min(inner.Bottom, inner.Top + menuBarHeight)};
    inner.Top = l.MenuBar.Bottom;
  }
  if (exStyle & WS_EX_CLIENTEDGE) {
    l.ClientEdge = inner;
    inner = {inner.Left + kEdge, inner.Top + kEdge, inner.Right - kEdge, inner.Bottom - kEdge};
    Normalise(inner);
  }
  const bool vertical = (style & WS_VSCROLL) != 0;
  const bool horizontal = (style & WS_HSCROLL) != 0;
  // A bar is never wider than the space left, so the client area can shrink to nothing but not
  // below.
  const int32_t barWidth = vertical ? std::min(kScrollBarSize, inner.Width()) : 0;
  const int32_t barHeight = horizontal ? std::min(kScrollBarSize, inner.Height()) : 0;
  // Each bar stops short of the other. With an inner area of 200 by 100 and bars of 16, the
  // vertical one covers 184 to 200 across and 0 to 84 down, the size box fills the corner, and the
  // client is 184 by 84.
  if (vertical) l.VScroll = {inner.Right - barWidth, inner.Top, inner.Right, inner.Bottom - barHeight};
  if (horizontal) l.HScroll = {inner.Left, inner.Bottom - barHeight, inner.Right - barWidth, inner.Bottom};
  if (vertical && horizontal)
    l.SizeBox = {inner.Right - barWidth, inner.Bottom - barHeight, inner.Right, inner.Bottom};
  l.Client = {inner.Left, inner.Top, inner.Right - barWidth, inner.Bottom - barHeight};
  return l;
}

TFrameLayout FrameLayout(HWND wnd) {
  auto w = detail::Find(wnd);
  if (!w) return {};
  const TSize size{w->Rect.Width(), w->Rect.Height()};
  int32_t menu = 0;
  if (!(w->Style & WS_CHILD)) menu = MenuBarHeightFor(wnd, size.cx);
  return ComputeFrameLayout(w->Style, w->ExStyle, size, menu);
}

// Lays out the rectangle passed in, not the window's stored one, and shifts the result by its
// origin to give the client area in the same coordinates as r.
TRect detail::DefaultClientRect(const TWindow& w, const TRect& r) {
  int32_t menu = 0;
  if (!(w.Style & WS_CHILD)) menu = MenuBarHeightFor(w.Handle, r.Width());
  const TFrameLayout l = ComputeFrameLayout(w.Style, w.ExStyle, {r.Width(), r.Height()}, menu);
  return {r.Left + l.Client.Left, r.Top + l.Client.Top, r.Left + l.Client.Right, r.Top + l.Client.Bottom};
}

// Grows a client rectangle to the window rectangle around it. Extents of 4, 22, 4 and 4 turn 0, 0,
// 200, 100 into -4, -22, 204, 104. Scroll bars are not counted, and a menu always counts as one
// kMenuBarHeight, whatever its real height.
bool AdjustWindowRectEx(TRect* rect, uint32_t style, bool menu, uint32_t exStyle) {
  if (!rect) return false;
  TRect ext = FrameExtentsOf(style, exStyle);
  if (menu && !(style & WS_CHILD)) ext.Top += kMenuBarHeight;
  if (exStyle & WS_EX_CLIENTEDGE) {
    ext.Left += kEdge;
    ext.Top += kEdge;
    ext.Right += kEdge;
    ext.Bottom += kEdge;
  }
  rect->Left -= ext.Left;
  rect->Top -= ext.Top;
  rect->Right += ext.Right;
  rect->Bottom += ext.Bottom;
  return true;
}

bool AdjustWindowRect(TRect* rect, uint32_t style, bool menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

LRESULT NonClientHitTest(HWND wnd, TPoint screen) {
  auto w = detail::Find(wnd);
  TRect wr;
  if (!w || !GetWindowRect(wnd, wr)) return HTNOWHERE;
  const TPoint p{screen.X - wr.Left, screen.Y - wr.Top};
  const int32_t width = wr.Width();
  const int32_t height = wr.Height();
  if (p.X < 0 || p.Y < 0 || p.X >= width || p.Y >= height) return HTNOWHERE;
  const TFrameLayout l = FrameLayout(wnd);
  if (ContainsAny(l.Client, p)) return HTCLIENT;
  if (ContainsAny(l.VScroll, p)) return HTVSCROLL;
  if (ContainsAny(l.HScroll, p)) return HTHSCROLL;
  if (ContainsAny(l.SizeBox, p)) return HTGROWBOX;
  if (ContainsAny(l.MenuBar, p)) return HTMENU;
  // The buttons and the icon lie inside the caption, so they must be tested before it.
  if (ContainsAny(l.CloseButton, p)) return HTCLOSE;
  if (ContainsAny(l.MaxButton, p)) return HTMAXBUTTON;
  if (ContainsAny(l.MinButton, p)) return HTMINBUTTON;
  if (ContainsAny(l.HelpButton, p)) return HTHELP;
  if (ContainsAny(l.Icon, p)) return HTSYSMENU;
  if (ContainsAny(l.Caption, p) || (w->Style & WS_MINIMIZE)) return HTCAPTION;
  // The client area and bars inside the edge were tested above, so only the sunken ring itself is
  // left to match here.
  if (ContainsAny(l.ClientEdge, p)) return HTBORDER;
  // The frame: with the backend's frame its top extent holds the caption below a border as
  // wide as the side ones.
  const TRect ext = FrameExtentsOf(w->Style, w->ExStyle);
  // The side width stands in for the top border. With extents of 4 at the sides and 22 at the top,
  // rows 0 to 3 are the border and rows 4 to 21 the caption.
  const int32_t edge = ext.Left;
  const bool left = p.X < ext.Left;
  const bool right = p.X >= width - ext.Right;
  const bool top = p.Y < edge;
  const bool bottom = p.Y >= height - ext.Bottom;
  if (!left && !right && !top && !bottom) return (p.Y < ext.Top) ? HTCAPTION : HTNOWHERE;
  // Only a sizeable window that is not maximised gets the sizing codes below.
  if (!(w->Style & WS_THICKFRAME) || (w->Style & WS_MAXIMIZE)) return HTBORDER;
  const int32_t k = kSizingCorner;
  if (left || right) {
    // Corners reach along the edges for easier grabbing. If k were 16, a point on the left edge at
    // row 10 would be the top-left corner, and at row 20 plain left.
    if (p.Y < k) return left ? HTTOPLEFT : HTTOPRIGHT;
    if (p.Y >= height - k) return left ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
    return left ? HTLEFT : HTRIGHT;
  }
  if (p.X < k) return top ? HTTOPLEFT : HTBOTTOMLEFT;
  if (p.X >= width - k) return top ? HTTOPRIGHT : HTBOTTOMRIGHT;
  return top ? HTTOP : HTBOTTOM;
}

bool IsFrameActive(HWND wnd) {
  auto w = detail::Find(wnd);
  return w && w->FrameActive;
}

// Paints the whole non-client area each time, as the update region is ignored. For windows with
// the backend's frame, only the parts inside that frame are drawn.
void DrawNonClient(HWND wnd, gdi::HDC dc, gdi::HRGN update) {
  (void)update;
  auto w = detail::Find(wnd);
  if (!w || gdi::GetObjectType(dc) == 0) return;
  const TFrameLayout l = FrameLayout(wnd);
  const TSize size{w->Rect.Width(), w->Rect.Height()};
  const bool active = w->FrameActive;
  if (l.OurFrame) {
    DrawOuterFrame(dc, *w, l, size, active);
    if (!Empty(l.Caption)) DrawCaption(dc, *w, l, active);
  }
  const TNonClientHooks& hooks = Hooks();
  if (!Empty(l.MenuBar)) detail::DrawNonClientMenuBar(wnd, dc, l.MenuBar);
  if (!Empty(l.ClientEdge)) {
    TRect edge = l.ClientEdge;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
  }
  // The order matters: the index is passed to the hook as the bar number, 0 for horizontal and 1
  // for vertical.
  const TRect bars[2] = {l.HScroll, l.VScroll};
  for (int bar = 0; bar < 2; ++bar) {
    if (Empty(bars[bar])) continue;
    if (hooks.DrawScrollBar) {
      hooks.DrawScrollBar(wnd, dc, bar, bars[bar]);
    } else {
      detail::FillSysColor(dc, bars[bar], gdi::COLOR_SCROLLBAR);
    }
  }
  detail::FillSysColor(dc, l.SizeBox, gdi::COLOR_BTNFACE);
}

namespace detail {

// Only records the state; the caption shows it at the next drawing. HTNOWHERE matches no button
// and so clears it.
void SetPressedCaptionButton(HWND wnd, LRESULT code) { Pressed() = {wnd, code}; }

void DrawNonClientMenuBar(HWND wnd, gdi::HDC dc, const TRect& bar) {
  // This hook and the height hook are tested separately, so setting only one mixes its result with
  // the built-in menu bar.
  if (Hooks().DrawMenuBar) {
    Hooks().DrawMenuBar(wnd, dc, bar);
  } else {
    DrawWindowMenuBar(wnd, dc, bar);
  }
}

}  // namespace detail

}  // namespace qv::win
