// Multiple-document windows: the "MDICLIENT" class, the frame's and the children's default
// procedures and the MDI accelerators (Mdi.h).
#include "platform/window/Mdi.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/MdiInternal.h"
#include "platform/window/WindowInternal.h"

namespace qv::win {
namespace detail {
namespace {

constexpr char kMdiClientClass[] = "MDICLIENT";
// The styles a child gets unless the client has MDIS_ALLCHILDSTYLES.
constexpr uint32_t kMdiChildStyles = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// The window menu lists at most this many children.
constexpr size_t kListedChildren = 9;
constexpr WPARAM kMdiVkTab = 0x09, kMdiVkShift = 0x10, kMdiVkControl = 0x11, kMdiVkMenu = 0x12,
                 kMdiVkF4 = 0x73, kMdiVkF6 = 0x75;

// One client window's state. Children are kept in creation order: child i has the id
// IdFirstChild + i, and the window menu lists them in that order.
struct TMdiClient {
  HWND Client;
  HMENU WindowMenu;
  UINT IdFirstChild = 0;
  HWND Active;
  std::vector<HWND> Children;
  HWND BarChild;              // the maximised child the frame's bar shows
  bool TitleJoined = false;   // the frame's title shows the maximised child's
  std::u16string FrameTitle;  // the frame's own title while joined
  size_t Listed = 0;          // children listed in the window menu (after a separator)
  bool FocusComingBack = false;  // the frame's activation gives the focus back inside
};
using TMdiClientPtr = std::shared_ptr<TMdiClient>;

// Windows belong to their thread, and so do their MDI records.
std::map<uint32_t, TMdiClientPtr>& MdiClients() {
  thread_local std::map<uint32_t, TMdiClientPtr> clients;
  return clients;
}

TMdiClientPtr ClientRec(HWND client) {
  auto& clients = MdiClients();
  auto it = clients.find(client.Value);
  if (it == clients.end()) return nullptr;
  if (!IsWindow(client)) {
    clients.erase(it);
    return nullptr;
  }
  return it->second;
}

HWND FrameOf(const TMdiClient& c) { return GetAncestorParent(c.Client); }

// The live children, stale handles dropped (a child destroyed without its default procedure
// seeing WM_DESTROY).
void PruneChildren(TMdiClient& c) {
  c.Children.erase(std::remove_if(c.Children.begin(), c.Children.end(),
                                  [&](HWND h) { return !IsWindow(h) || GetAncestorParent(h) != c.Client; }),
                   c.Children.end());
  if (c.Active && (!IsWindow(c.Active) || GetAncestorParent(c.Active) != c.Client)) c.Active = HWND();
}

bool IsMdiChildOf(const TMdiClient& c, HWND h) {
  return h && std::find(c.Children.begin(), c.Children.end(), h) != c.Children.end();
}

// A child that activation may reach: shown and enabled.
bool Activatable(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }

std::u16string WindowTextOf(HWND wnd) {
  const int length = GetWindowTextLengthW(wnd);
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  const int got = GetWindowTextW(wnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

void SetTitleQuietly(HWND frame, const std::u16string& text) {
  if (WindowTextOf(frame) != text) DefWindowProcW(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The frame's title and menu bar follow the maximised state of the active child.
void UpdateFrame(const TMdiClientPtr& c) {
  PruneChildren(*c);
  const HWND frame = FrameOf(*c);
  const HWND maximized = (c->Active && IsZoomed(c->Active)) ? c->Active : HWND();
  if (frame) {
    if (maximized) {
      if (!c->TitleJoined) {
        c->FrameTitle = WindowTextOf(frame);
        c->TitleJoined = true;
      }
      const std::u16string child = WindowTextOf(maximized);
      SetTitleQuietly(frame, c->FrameTitle.empty() ? u"[" + child + u"]" : c->FrameTitle + u" - [" + child + u"]");
    } else if (c->TitleJoined) {
      c->TitleJoined = false;
      SetTitleQuietly(frame, c->FrameTitle);
    }
  }
  if (c->BarChild != maximized) {
    c->BarChild = maximized;
    if (frame && GetMenu(frame)) DrawMenuBar(frame);
  }
}

// The window menu lists the children ("&1 Title" ...) after a separator, the active one checked.
void RefreshWindowMenu(const TMdiClientPtr& c) {
  PruneChildren(*c);
  const HMENU menu = c->WindowMenu;
  if (!IsMenu(menu)) {
    c->Listed = 0;
    return;
  }
  // Take out the earlier list: its items and the separator before it.
  for (size_t i = 0; i < c->Listed; ++i) {
    DeleteMenu(menu, c->IdFirstChild + static_cast<UINT>(i), MF_BYCOMMAND);
  }
  if (c->Listed > 0) {
    const int count = GetMenuItemCount(menu);
    if (count > 0 && (GetMenuState(menu, static_cast<UINT>(count - 1), MF_BYPOSITION) & MF_SEPARATOR))
      DeleteMenu(menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
  }
  c->Listed = 0;
  const size_t n = std::min(c->Children.size(), kListedChildren);
  if (n == 0) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < n; ++i) {
    const HWND child = c->Children[i];
    const std::u16string text = u"&" + std::u16string(1, static_cast<char16_t>(u'1' + i)) + u" " + WindowTextOf(child);
    UINT flags = MF_STRING;
    if (child == c->Active) flags |= MF_CHECKED;
    AppendMenuW(menu, flags, c->IdFirstChild + i, text.c_str());
  }
  c->Listed = n;
}

// Ids follow the creation order.
void RenumberChildren(const TMdiClient& c) {
  for (size_t i = 0; i < c.Children.size(); ++i) {
    SetWindowLongPtrA(c.Children[i], GWL_ID, static_cast<LONG_PTR>(c.IdFirstChild + i));
  }
}

// Whether the frame's top-level window is the active one (the active child then has the focus
// and the active caption).
bool FrameIsActive(const TMdiClient& c) {
  HWND top = c.Client;
  while (GetAncestorParent(top)) top = GetAncestorParent(top);
  return top && GetActiveWindow() == top;
}

// Makes child the active child (0: none). The one losing activation hears WM_NCACTIVATE(0)
// and WM_MDIACTIVATE(old, new), then the one gaining it comes to the top of the children and
// hears the same with 1; while a child was maximised the new one is maximised and the old one
// restored (unless it is going).
void ActivateChild(const TMdiClientPtr& c, HWND child, bool oldGoing = false) {
  PruneChildren(*c);
  if (child && !IsMdiChildOf(*c, child)) return;
  const HWND old = c->Active;
  if (child == old) {
    if (child && FrameIsActive(*c) && GetFocus() != child && !IsChild(child, GetFocus())) SetFocus(child);
    return;
  }
  const bool wasMaximized = old && IsZoomed(old);
  c->Active = child;
  if (old) {
    SendMessageA(old, WM_NCACTIVATE, 0, 0);
    if (IsWindow(old)) SendMessageA(old, WM_MDIACTIVATE, static_cast<WPARAM>(old.Value), static_cast<LPARAM>(child.Value));
  }
  if (child && IsWindow(child) && c->Active == child) {
    if (wasMaximized && !IsZoomed(child) && !IsIconic(child) && (GetWindowLongA(child, GWL_STYLE) & WS_MAXIMIZEBOX))
      ShowWindow(child, SW_MAXIMIZE);
    if (wasMaximized && !oldGoing && IsWindow(old) && IsZoomed(old)) ShowWindow(old, SW_RESTORE);
    if (IsWindow(child)) {
      SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      SendMessageA(child, WM_NCACTIVATE, FrameIsActive(*c) ? 1 : 0, 0);
    }
    if (IsWindow(child) && c->Active == child) {
      SendMessageA(child, WM_MDIACTIVATE, static_cast<WPARAM>(old.Value), static_cast<LPARAM>(child.Value));
    }
    if (IsWindow(child) && c->Active == child && FrameIsActive(*c) && GetFocus() != child &&
        !IsChild(child, GetFocus())) {
      SetFocus(child);
    }
  }
  if (!IsWindow(c->Client)) return;
  RefreshWindowMenu(c);
  UpdateFrame(c);
}

// The children in z-order, topmost first.
std::vector<HWND> ZOrder(const TMdiClient& c) {
  std::vector<HWND> list;
  for (HWND h = GetWindow(c.Client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (IsMdiChildOf(c, h)) list.push_back(h);
  }
  return list;
}

// WM_MDINEXT: the next child below start in z-order (start goes to the bottom), or with
// previous the one above it (wrapping to the bottom one).
void ActivateNext(const TMdiClientPtr& c, HWND start, bool previous) {
  PruneChildren(*c);
  if (!start) start = c->Active;
  const std::vector<HWND> list = ZOrder(*c);
  const auto at = std::find(list.begin(), list.end(), start);
  if (at == list.end()) return;
  const size_t n = list.size();
  const size_t from = static_cast<size_t>(at - list.begin());
  HWND target;
  for (size_t step = 1; step < n && !target; ++step) {
    const HWND h = list[previous ? (from + n - step) % n : (from + step) % n];
    if (Activatable(h)) target = h;
  }
  if (!target) return;
  ActivateChild(c, target);
  if (!previous && IsWindow(start))
    SetWindowPos(start, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// A child goes (WM_MDIDESTROY, or its WM_DESTROY): the topmost other child that can be
// activated takes over when it was the active one; the list, the ids, the window menu and the
// frame follow.
void ChildGoing(const TMdiClientPtr& c, HWND child) {
  if (!IsMdiChildOf(*c, child)) return;
  if (c->Active == child) {
    HWND next;
    for (HWND h : ZOrder(*c)) {
      if (h != child && Activatable(h)) {
        next = h;
        break;
      }
    }
    if (next) {
      ActivateChild(c, next, true);
    } else {
      c->Active = HWND();
      if (IsWindow(child)) SendMessageA(child, WM_MDIACTIVATE, static_cast<WPARAM>(child.Value), 0);
    }
  }
  c->Children.erase(std::remove(c->Children.begin(), c->Children.end(), child), c->Children.end());
  if (c->Active == child) c->Active = HWND();
  RenumberChildren(*c);
  RefreshWindowMenu(c);
  UpdateFrame(c);
}

// Where a child made at CW_USEDEFAULT goes: a cascade one caption and frame apart, starting
// again at the top left when the next step would leave the client area.
TRect CascadeRect(const TMdiClient& c, const MDICREATESTRUCTA& mcs) {
  TRect area;
  GetClientRect(c.Client, area);
  int32_t cx = mcs.cx, cy = mcs.cy;
  if (cx == CW_USEDEFAULT) {
    cx = area.Width() * 3 / 4;
    cy = area.Height() * 3 / 4;
  }
  int32_t x = mcs.x, y = mcs.y;
  if (x == CW_USEDEFAULT) {
    const int32_t step = kCaptionHeight + kSizeFrame;
    const int32_t fitX = cx < area.Width() ? (area.Width() - cx) / step + 1 : 1;
    const int32_t fitY = cy < area.Height() ? (area.Height() - cy) / step + 1 : 1;
    const auto slot = static_cast<int32_t>(c.Children.size() % static_cast<size_t>(std::max(1, std::min(fitX, fitY))));
    x = y = slot * step;
  }
  return {x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
}

// The children that WM_MDICASCADE and WM_MDITILE arrange, topmost first: visible and not
// minimised, and with MDITILE_SKIPDISABLED only the enabled ones. A maximised child is
// restored first, so that the others show beside it.
std::vector<HWND> ArrangedChildren(const TMdiClientPtr& c, WPARAM how) {
  PruneChildren(*c);
  if (c->Active && IsZoomed(c->Active)) {
    ShowWindow(c->Active, SW_RESTORE);
    if (IsWindow(c->Client)) UpdateFrame(c);
  }
  std::vector<HWND> list;
  for (HWND h : ZOrder(*c)) {
    if (!IsWindowVisible(h) || IsIconic(h)) continue;
    if ((how & MDITILE_SKIPDISABLED) && !IsWindowEnabled(h)) continue;
    list.push_back(h);
  }
  return list;
}

constexpr UINT kArrangeFlags = SWP_NOZORDER | SWP_NOACTIVATE;

// WM_MDICASCADE: from the bottom of the z-order up, each child one caption and frame below
// and right of the one before, three quarters of the client area in size, starting again at
// the top left when the next step would leave the area; the topmost child ends in front, last.
LRESULT CascadeChildren(const TMdiClientPtr& c, WPARAM how) {
  const std::vector<HWND> list = ArrangedChildren(c, how);
  TRect area;
  GetClientRect(c->Client, area);
  const int32_t step = kCaptionHeight + kSizeFrame;
  const int32_t cx = std::max<int32_t>(area.Width() * 3 / 4, 1), cy = std::max<int32_t>(area.Height() * 3 / 4, 1);
  const int32_t fit = std::max(1, std::min((area.Width() - cx) / step + 1, (area.Height() - cy) / step + 1));
  int32_t slot = 0;
  for (auto it = list.rbegin(); it != list.rend(); ++it, ++slot) {
    const int32_t at = (slot % fit) * step;
    SetWindowPos(*it, HWND(), area.Left + at, area.Top + at, cx, cy, kArrangeFlags);
  }
  return static_cast<LRESULT>(list.size());
}

// WM_MDITILE: the client area shared out without overlap, topmost child first. Up to three
// children stand in one column (MDITILE_HORIZONTAL: one above the other) or one row (side by
// side); more make a grid of about the square root of their number in columns (rows), the
// later columns (rows) taking one child more when they do not share out evenly.
LRESULT TileChildren(const TMdiClientPtr& c, WPARAM how) {
  const std::vector<HWND> list = ArrangedChildren(c, how);
  const auto n = static_cast<int32_t>(list.size());
  if (n == 0) return 0;
  TRect area;
  GetClientRect(c->Client, area);
  const bool stacked = (how & MDITILE_HORIZONTAL) != 0;
  int32_t groups = 1;
  if (n > 3)
    while ((groups + 1) * (groups + 1) <= n) ++groups;
  const int32_t across = stacked ? area.Width() : area.Height();  // shared by the groups
  const int32_t along = stacked ? area.Height() : area.Width();   // shared within a group
  int32_t index = 0;
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t inGroup = n / groups + (g >= groups - n % groups ? 1 : 0);
    const int32_t from = across * g / groups, to = across * (g + 1) / groups;
    for (int32_t k = 0; k < inGroup; ++k, ++index) {
      const int32_t start = along * k / inGroup, end = along * (k + 1) / inGroup;
      if (stacked)
        SetWindowPos(list[static_cast<size_t>(index)], HWND(), area.Left + from, area.Top + start, to - from,
                     end - start, kArrangeFlags);
      else
        SetWindowPos(list[static_cast<size_t>(index)], HWND(), area.Left + start, area.Top + from, end - start,
                     to - from, kArrangeFlags);
    }
  }
  return n;
}

HWND CreateChild(const TMdiClientPtr& c, const MDICREATESTRUCTA* mcs) {
  if (!mcs || !mcs->szClass) return HWND();
  PruneChildren(*c);
  uint32_t style = (mcs->style & ~(WS_POPUP | WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE)) | WS_CHILD | WS_CLIPSIBLINGS;
  if (!(GetWindowLongA(c->Client, GWL_STYLE) & MDIS_ALLCHILDSTYLES)) style |= kMdiChildStyles;
  const TRect r = CascadeRect(*c, *mcs);
  const bool maximize = (mcs->style & WS_MAXIMIZE) || (c->Active && IsZoomed(c->Active));
  const UINT id = c->IdFirstChild + static_cast<UINT>(c->Children.size());
  const HWND child = CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, r.Left, r.Top, r.Width(),
                                     r.Height(), c->Client, id, mcs->hOwner, const_cast<MDICREATESTRUCTA*>(mcs));
  if (!child || !IsWindow(c->Client)) return child;
  c->Children.push_back(child);
  RenumberChildren(*c);
  if (mcs->style & WS_VISIBLE) {
    const int show = (mcs->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                     : (maximize && (style & WS_MAXIMIZEBOX)) ? SW_SHOWMAXIMIZED
                                                              : SW_SHOW;
    ShowWindow(child, show);
    if (IsWindow(child)) ActivateChild(c, child);
  } else {
    RefreshWindowMenu(c);
  }
  return IsWindow(child) ? child : HWND();
}

LRESULT MdiClientProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      auto c = std::make_shared<TMdiClient>();
      c->Client = wnd;
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
      if (cs && cs->lpCreateParams) {
        const auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams);
        c->WindowMenu = ccs->hWindowMenu;
        c->IdFirstChild = ccs->idFirstChild;
      }
      MdiClients()[wnd.Value] = c;
      // The client keeps no scroll ranges of its own: its bars stay hidden.
      const auto style = static_cast<uint32_t>(GetWindowLongA(wnd, GWL_STYLE));
      if (style & (WS_HSCROLL | WS_VSCROLL)) {
        SetWindowLongA(wnd, GWL_STYLE, static_cast<int32_t>(style & ~(WS_HSCROLL | WS_VSCROLL)));
        SetWindowPos(wnd, HWND(), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      }
      return 0;
    }
    case WM_NCDESTROY:
      MdiClients().erase(wnd.Value);
      return DefWindowProcA(wnd, msg, wp, lp);
    default: break;
  }
  const TMdiClientPtr c = ClientRec(wnd);
  if (!c) return DefWindowProcA(wnd, msg, wp, lp);
  switch (msg) {
    case WM_MDICREATE: return static_cast<LRESULT>(CreateChild(c, reinterpret_cast<const MDICREATESTRUCTA*>(lp)).Value);
    case WM_MDIDESTROY: {
      const HWND child(static_cast<uint32_t>(wp));
      PruneChildren(*c);
      if (!IsMdiChildOf(*c, child)) return 0;
      ChildGoing(c, child);
      DestroyWindow(child);
      return 0;
    }
    case WM_MDIACTIVATE: ActivateChild(c, HWND(static_cast<uint32_t>(wp))); return 0;
    case WM_MDIGETACTIVE: {
      PruneChildren(*c);
      if (lp) *reinterpret_cast<bool*>(lp) = c->Active && IsZoomed(c->Active);
      return static_cast<LRESULT>(c->Active.Value);
    }
    case WM_MDINEXT: ActivateNext(c, HWND(static_cast<uint32_t>(wp)), lp != 0); return 0;
    case WM_MDICASCADE: return CascadeChildren(c, wp);
    case WM_MDITILE: return TileChildren(c, wp);
    case WM_MDIMAXIMIZE:
    case WM_MDIRESTORE: {
      const HWND child(static_cast<uint32_t>(wp));
      PruneChildren(*c);
      if (!IsMdiChildOf(*c, child)) return 0;
      ShowWindow(child, msg == WM_MDIMAXIMIZE ? SW_MAXIMIZE : SW_RESTORE);
      if (IsWindow(wnd)) UpdateFrame(c);
      return 0;
    }
    case WM_MDISETMENU: {
      const HWND frame = FrameOf(*c);
      const HMENU previous = GetMenu(frame);
      const HMENU frameMenu(static_cast<uint32_t>(wp));
      const HMENU windowMenu(static_cast<uint32_t>(lp));
      if (windowMenu && windowMenu != c->WindowMenu) {
        // The list leaves the old window menu and joins the new one.
        std::vector<HWND> keep;
        keep.swap(c->Children);
        RefreshWindowMenu(c);
        keep.swap(c->Children);
        c->WindowMenu = windowMenu;
        c->Listed = 0;
        RefreshWindowMenu(c);
      }
      if (frameMenu && frameMenu != previous) {
        SetMenu(frame, frameMenu);
        c->BarChild = HWND();
        UpdateFrame(c);
      }
      return static_cast<LRESULT>(previous.Value);
    }
    case WM_MDIREFRESHMENU:
      RefreshWindowMenu(c);
      if (const HWND frame = FrameOf(*c); frame && GetMenu(frame)) DrawMenuBar(frame);
      return static_cast<LRESULT>(GetMenu(FrameOf(*c)).Value);
    case WM_SETFOCUS:
      PruneChildren(*c);
      if (c->Active && !IsIconic(c->Active)) SetFocus(c->Active);
      return 0;
    case WM_SIZE: {
      const LRESULT result = DefWindowProcA(wnd, msg, wp, lp);
      // A maximised child keeps covering the client area.
      PruneChildren(*c);
      if (c->Active && IsZoomed(c->Active)) ShowWindow(c->Active, SW_MAXIMIZE);
      return result;
    }
    default: return DefWindowProcA(wnd, msg, wp, lp);
  }
}

TMdiClientPtr ClientOfChild(HWND child) {
  if (!(GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_MDICHILD)) return nullptr;
  return ClientRec(GetAncestorParent(child));
}

}  // namespace

HWND MdiMaximizedChild(HWND frame) {
  for (const auto& [value, c] : MdiClients()) {
    if (c->BarChild && IsWindow(c->BarChild) && IsWindow(c->Client) && FrameOf(*c) == frame) return c->BarChild;
  }
  return HWND();
}

bool MdiClickActivate(HWND topLevel, HWND target, UINT hitTest, UINT mouseMsg) {
  for (HWND h = target; h; h = GetAncestorParent(h)) {
    const TMdiClientPtr c = ClientOfChild(h);
    if (!c) continue;
    if (c->Active == h) return false;
    const LRESULT answer = SendMessageW(target, WM_MOUSEACTIVATE, static_cast<WPARAM>(topLevel.Value),
                                        static_cast<LPARAM>((hitTest & 0xFFFF) | ((mouseMsg & 0xFFFF) << 16)));
    return answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
  }
  return false;
}

bool RegisterMdiClientClassFor(std::u16string_view className) {
  if (className.size() != sizeof kMdiClientClass - 1) return false;
  for (size_t i = 0; i < className.size(); ++i) {
    char16_t ch = className[i];
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
    if (ch != static_cast<char16_t>(kMdiClientClass[i])) return false;
  }
  RegisterMdiClientClass();
  return true;
}

}  // namespace detail

using namespace detail;

void RegisterMdiClientClass() {
  WNDCLASSA existing;
  if (GetClassInfoA(0, kMdiClientClass, existing)) return;
  WNDCLASSA wc;
  wc.lpfnWndProc = &MdiClientProc;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(gdi::COLOR_APPWORKSPACE + 1);
  wc.lpszClassName = kMdiClientClass;
  RegisterClassA(wc);
}

LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp) {
  const TMdiClientPtr c = ClientRec(client);
  if (!c || GetAncestorParent(client) != frame) return DefWindowProcA(frame, msg, wp, lp);
  switch (msg) {
    case WM_COMMAND: {
      // The window menu's entries activate their child.
      const UINT id = static_cast<UINT>(wp & 0xFFFF);
      PruneChildren(*c);
      if (lp == 0 && id >= c->IdFirstChild && id - c->IdFirstChild < c->Children.size()) {
        const HWND child = c->Children[id - c->IdFirstChild];
        if (IsIconic(child)) ShowWindow(child, SW_RESTORE);
        ActivateChild(c, child);
        return 0;
      }
      break;
    }
    case WM_SYSCOMMAND:
      switch (wp & 0xFFF0) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
          SendMessageA(client, WM_MDINEXT, 0, (wp & 0xFFF0) == SC_PREVWINDOW ? 1 : 0);
          return 0;
        default: break;
      }
      break;
    case WM_SIZE:
      MoveWindow(client, 0, 0, static_cast<int32_t>(lp & 0xFFFF), static_cast<int32_t>((lp >> 16) & 0xFFFF), true);
      return 0;
    case WM_SETFOCUS: SetFocus(client); return 0;
    case WM_ACTIVATE: {
      // The focus that comes back to a child other than the active one (a click activated
      // another child meanwhile) moves on to the active one, which stays active.
      c->FocusComingBack = true;
      const LRESULT result = DefWindowProcA(frame, msg, wp, lp);
      c->FocusComingBack = false;
      if (!IsWindow(client)) return result;
      PruneChildren(*c);
      const HWND focus = GetFocus();
      if ((wp & 0xFFFF) != WA_INACTIVE && c->Active && IsChild(client, focus) && focus != c->Active &&
          !IsChild(c->Active, focus)) {
        SetFocus(c->Active);
      }
      return result;
    }
    case WM_NCACTIVATE:
      PruneChildren(*c);
      if (c->Active) SendMessageA(c->Active, WM_NCACTIVATE, wp, 0);
      break;
    case WM_SETTEXT:
      if (c->TitleJoined) {
        // The frame's own title changes; the joined one follows.
        c->FrameTitle = lp ? FromAnsi(reinterpret_cast<const char*>(lp)) : std::u16string();
        UpdateFrame(c);
        return 1;
      }
      break;
    default: break;
  }
  return DefWindowProcA(frame, msg, wp, lp);
}

LRESULT DefMDIChildProcA(HWND child, UINT msg, WPARAM wp, LPARAM lp) {
  const TMdiClientPtr c = ClientOfChild(child);
  if (!c) return DefWindowProcA(child, msg, wp, lp);
  switch (msg) {
    case WM_CHILDACTIVATE: ActivateChild(c, child); return 0;
    case WM_MOUSEACTIVATE: {
      const LRESULT answer = DefWindowProcA(child, msg, wp, lp);
      if ((answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) && IsWindow(child) && c->Active != child)
        ActivateChild(c, child);
      return answer;
    }
    case WM_SETFOCUS:
      if (c->Active != child && !c->FocusComingBack) ActivateChild(c, child);
      return DefWindowProcA(child, msg, wp, lp);
    case WM_SIZE: {
      const LRESULT result = DefWindowProcA(child, msg, wp, lp);
      if (!IsWindow(child)) return result;
      if (wp == SIZE_MAXIMIZED) {
        // Maximising a child (or being told it is maximised) makes it the active one.
        if (!IsZoomed(child)) ShowWindow(child, SW_MAXIMIZE);
        if (IsWindow(child) && c->Active != child) ActivateChild(c, child);
      }
      if (IsWindow(c->Client)) UpdateFrame(c);
      return result;
    }
    case WM_GETMINMAXINFO: {
      const LRESULT result = DefWindowProcA(child, msg, wp, lp);
      auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
      if (!mmi) return result;
      // Maximised, the client area covers the client window; caption and frame lie outside.
      TRect r;
      GetClientRect(c->Client, r);
      AdjustWindowRectEx(&r, static_cast<uint32_t>(GetWindowLongA(child, GWL_STYLE)), false,
                         static_cast<uint32_t>(GetWindowLongA(child, GWL_EXSTYLE)));
      mmi->ptMaxPosition = {r.Left, r.Top};
      mmi->ptMaxSize = {r.Width(), r.Height()};
      return result;
    }
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcA(child, msg, wp, lp);
      if (IsWindow(c->Client)) {
        UpdateFrame(c);
        RefreshWindowMenu(c);
      }
      return result;
    }
    case WM_CLOSE: SendMessageA(c->Client, WM_MDIDESTROY, static_cast<WPARAM>(child.Value), 0); return 0;
    case WM_SYSCOMMAND:
      switch (wp & 0xFFF0) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
          SendMessageA(c->Client, WM_MDINEXT, static_cast<WPARAM>(child.Value), (wp & 0xFFF0) == SC_PREVWINDOW ? 1 : 0);
          return 0;
        default: break;
      }
      return DefWindowProcA(child, msg, wp, lp);
    case WM_DESTROY:
      ChildGoing(c, child);
      return DefWindowProcA(child, msg, wp, lp);
    default: return DefWindowProcA(child, msg, wp, lp);
  }
}

bool TranslateMDISysAccel(HWND client, const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  const TMdiClientPtr c = ClientRec(client);
  if (!c) return false;
  PruneChildren(*c);
  const HWND active = c->Active;
  if (!active || !IsWindowEnabled(active)) return false;
  if (GetKeyState(static_cast<int>(kMdiVkControl)) >= 0 || GetKeyState(static_cast<int>(kMdiVkMenu)) < 0) return false;
  WPARAM command;
  switch (message.wParam) {
    case kMdiVkF4: command = SC_CLOSE; break;
    case kMdiVkF6:
    case kMdiVkTab:
      command = GetKeyState(static_cast<int>(kMdiVkShift)) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW;
      break;
    default: return false;
  }
  SendMessageA(active, WM_SYSCOMMAND, command, static_cast<LPARAM>(message.wParam));
  return true;
}

}  // namespace qv::win
