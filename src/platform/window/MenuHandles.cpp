// Menu handles and their items, windows' menu bars and system menus (Menus.h).
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/window/Draw.h"
#include "platform/window/DrawInternal.h"
#include "platform/window/MdiInternal.h"
#include "platform/window/MenuInternal.h"
#include "platform/window/NonClient.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win {
namespace detail {
namespace {

// Keeps the process's menu records in one locked slot table and answers the menu API from it. An
// HMENU is looked up through FindMenu, which hands out a shared pointer; the items are then read
// and changed through that pointer, after the table's lock is released. The A and W entry points
// meet in templates that store text as UTF-16 and convert at the edge. Two maps tie windows to
// their bar and system menu, and both taking a menu out and a window's end clear the entries. The
// mutex is not recursive, so code that holds it must not call functions such as FindMenu, GetMenu
// or DestroyMenuTree, which lock it themselves.
struct TMenuTable {
  std::mutex Lock;
  THandleSlots<TMenuRec> Slots;
  // Windows' menus, by window handle value.
  std::map<uint32_t, HMENU> Bars;
  std::map<uint32_t, HMENU> SystemMenus;
};

TMenuTable& MenuTable() {
  static TMenuTable table;
  return table;
}

HMENU AddMenu(bool popup) {
  auto m = std::make_shared<TMenuRec>();
  m->Popup = popup;
  TMenuTable& t = MenuTable();
  std::lock_guard lock(t.Lock);
  // The raw pointer is taken before the shared pointer is moved into the table. It is used only
  // when Add gave a handle, because otherwise nothing here keeps the record alive.
  TMenuRec* menu = m.get();
  const HMENU h(t.Slots.Add(std::move(m)));
  if (h) menu->Handle = h;
  return h;
}

// Takes the menu out of the table; the caller destroys its sub-menus.
TMenuPtr TakeMenu(HMENU h) {
  TMenuTable& t = MenuTable();
  std::lock_guard lock(t.Lock);
  // The record leaves the slots first, so a second call for the same handle finds nothing and
  // returns null.
  TMenuPtr m = t.Slots.Take(h.Value);
  if (!m) return nullptr;
  // Drops the window entries that name this menu, so that neither GetMenu nor GetSystemMenu
  // answers a destroyed handle.
  for (auto* map : {&t.Bars, &t.SystemMenus}) {
    for (auto it = map->begin(); it != map->end();) {
      it = it->second == h ? map->erase(it) : std::next(it);
    }
  }
  return m;
}

// Destroys a menu and the sub-menus of its items, depth first (a menu met twice is destroyed
// once; the depth is bounded by the handles that exist).
bool DestroyMenuTree(HMENU h) {
  // The menu is out of the table before its items are walked, so a sub-menu that leads back here
  // fails this look-up and the recursion stops. The local pointer keeps the items alive meanwhile,
  // and the lock is free again for the nested calls.
  TMenuPtr m = TakeMenu(h);
  if (!m) return false;
  for (const TMenuItemRec& item : m->Items) {
    if (item.SubMenu) DestroyMenuTree(item.SubMenu);
  }
  return true;
}

// An item found by position or by command: the menu that holds it and its index.
struct TItemRef {
  // Shares ownership, so the record outlives a DestroyMenu during use. The index is good only
  // until items are inserted or erased in this menu.
  TMenuPtr Menu;
  size_t Index = 0;
  explicit operator bool() const { return Menu != nullptr; }
  // Valid only for a reference that tests true; an empty one has no menu to index.
  TMenuItemRec& Item() const { return Menu->Items[Index]; }
};

// Searches in pre-order and returns the menu that really holds the item, which may be a sub-menu
// of the one asked for. The top menu is depth 0, and anything below depth 64 counts as not found.
TItemRef FindByCommand(const TMenuPtr& m, UINT id, int depth) {
  if (depth > 64) return {};
  for (size_t i = 0; i < m->Items.size(); ++i) {
    // Separators are passed over because AppendMenu usually leaves them with id 0, which would
    // otherwise answer a search for command 0. An item appended with MF_POPUP also has id 0 and
    // does match.
    if (m->Items[i].Id == id && !(m->Items[i].Type & MFT_SEPARATOR)) return {m, i};
    if (m->Items[i].SubMenu) {
      if (TMenuPtr sub = FindMenu(m->Items[i].SubMenu)) {
        if (TItemRef r = FindByCommand(sub, id, depth + 1)) return r;
      }
    }
  }
  return {};
}

TItemRef FindItem(HMENU menu, UINT item, bool byPosition) {
  TMenuPtr m = FindMenu(menu);
  if (!m) return {};
  if (byPosition) {
    if (item >= m->Items.size()) return {};
    return {m, item};
  }
  // Ids are stored as 16 bits, so the request is cut the same way: 0x1F060 finds the item with id
  // 0xF060. Positions above are compared whole and refer to this menu alone.
  return FindByCommand(m, item & 0xFFFF, 0);
}

// MF_BYCOMMAND is 0 and cannot be tested for, so a missing MF_BYPOSITION bit means by command.
bool ByPosition(UINT flags) { return (flags & MF_BYPOSITION) != 0; }

// Whether the menu is, or holds at any depth, the other one: a sub-menu that would make a
// cycle is refused, so every walk down the tree ends.
bool Reaches(HMENU from, HMENU to) {
  // An explicit stack replaces recursion, and the list of visited handles keeps a sub-menu shared
  // by several items from being expanded again.
  std::vector<HMENU> pending{from};
  std::vector<HMENU> seen;
  while (!pending.empty()) {
    const HMENU h = pending.back();
    pending.pop_back();
    // Compared before the look-up, so a menu reaches itself and cannot become its own sub-menu.
    if (h == to) return true;
    if (std::find(seen.begin(), seen.end(), h) != seen.end()) continue;
    seen.push_back(h);
    if (const TMenuPtr m = FindMenu(h)) {
      for (const TMenuItemRec& item : m->Items)
        if (item.SubMenu) pending.push_back(item.SubMenu);
    }
  }
  return false;
}

template <typename Char>
std::u16string TextOf(const Char* text) {
  // A null pointer gives an empty text, which lets callers insert items without type data.
  if (!text) return {};
  std::basic_string_view<Char> view(text);
  // One-byte characters go through the ANSI conversion; UTF-16 text is copied as it is. Both are
  // read up to the terminating zero.
  if constexpr (sizeof(Char) == 1) {
    return FromAnsi(std::string_view(view.data(), view.size()));
  } else {
    return std::u16string(view);
  }
}

// Builds the whole record before touching the menu, so a refused call leaves the items unchanged.
// Fields whose mask bit is clear keep the defaults of TMenuItemRec.
template <typename Char>
bool InsertCommon(HMENU menu, UINT item, bool byPosition, const TMenuItemInfo<Char>* info) {
  if (!info || info->cbSize != sizeof(TMenuItemInfo<Char>)) return false;
  TMenuPtr target;
  size_t at = 0;
  if (byPosition) {
    target = FindMenu(menu);
    if (!target) return false;
    // A position past the end is clamped, so 0xFFFFFFFF appends.
    at = std::min<size_t>(item, target->Items.size());
  } else {
    const TItemRef r = FindItem(menu, item, false);
    if (!r) return false;
    // By command, the new item goes into the menu that holds the found item, not necessarily the
    // one passed in.
    target = r.Menu;
    at = r.Index;
  }
  TMenuItemRec rec;
  const UINT mask = info->fMask;
  // The type has to be set before the text step below, which tests it for a separator. The bitmap
  // bit is dropped because type data is read as a string, not as a bitmap handle.
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) rec.Type = info->fType & ~MFT_BITMAP;
  // MFS_GRAYED is 0x3, so this mask keeps both the MF_GRAYED and the MF_DISABLED bit.
  if (mask & MIIM_STATE) rec.State = info->fState & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
  if (mask & MIIM_ID) rec.Id = info->wID & 0xFFFF;
  if (mask & MIIM_SUBMENU) {
    // Tested against the menu that receives the item, which after a by-command look-up can differ
    // from the argument. A null handle is accepted and means no sub-menu.
    if (info->hSubMenu && (!FindMenu(info->hSubMenu) || Reaches(info->hSubMenu, target->Handle))) return false;
    rec.SubMenu = info->hSubMenu;
  }
  if (mask & MIIM_CHECKMARKS) {
    rec.CheckedBitmap = info->hbmpChecked;
    rec.UncheckedBitmap = info->hbmpUnchecked;
  }
  if (mask & MIIM_DATA) rec.Data = info->dwItemData;
  if (mask & MIIM_BITMAP) rec.ItemBitmap = info->hbmpItem;
  // MIIM_FTYPE alone does not read dwTypeData; a separator ignores it whatever the mask says.
  if ((mask & (MIIM_TYPE | MIIM_STRING)) && !(rec.Type & MFT_SEPARATOR)) rec.Text = TextOf(info->dwTypeData);
  target->Items.insert(target->Items.begin() + static_cast<std::ptrdiff_t>(at), std::move(rec));
  return true;
}

template <typename Char>
bool AppendCommon(HMENU menu, UINT flags, uintptr_t idOrSub, const Char* text) {
  TMenuItemInfo<Char> info;
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_ID;
  // The MF_ flags kept here have the same values as their MFT_ and MFS_ counterparts, so they pass
  // into the type and state without translation.
  info.fType = flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_MENUBREAK | MF_MENUBARBREAK | MF_RIGHTJUSTIFY);
  info.fState = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT | MF_HILITE);
  if (flags & MF_POPUP) {
    info.fMask |= MIIM_SUBMENU;
    info.hSubMenu = HMENU(static_cast<uint32_t>(idOrSub));
  } else {
    info.wID = static_cast<UINT>(idOrSub);
  }
  // The cast only fits the shared structure: the insertion reads the text and does not write
  // through this pointer.
  info.dwTypeData = const_cast<Char*>(text);
  const TMenuPtr m = FindMenu(menu);
  // The current item count used as a position means the end of the menu.
  return m && InsertCommon(menu, static_cast<UINT>(m->Items.size()), true, &info);
}

bool RemoveCommon(HMENU menu, UINT item, UINT flags, bool destroySub) {
  const TItemRef r = FindItem(menu, item, ByPosition(flags));
  if (!r) return false;
  // Copied out first, since erasing the item ends the life of the record it is read from. The item
  // goes before its sub-menu is destroyed, so the parent no longer names that handle.
  const HMENU sub = r.Item().SubMenu;
  r.Menu->Items.erase(r.Menu->Items.begin() + static_cast<std::ptrdiff_t>(r.Index));
  if (destroySub && sub) DestroyMenuTree(sub);
  return true;
}

template <typename Char>
int GetStringCommon(HMENU menu, UINT item, Char* buffer, int max, UINT flags) {
  const TItemRef r = FindItem(menu, item, ByPosition(flags));
  if (!r) return 0;
  std::basic_string<Char> text;
  if constexpr (sizeof(Char) == 1) {
    text = ToAnsi(r.Item().Text);
  } else {
    text = r.Item().Text;
  }
  // Without a buffer the whole length is returned, counted in the caller's characters, hence after
  // the ANSI conversion.
  if (!buffer) return static_cast<int>(text.size());
  if (max <= 0) return 0;
  // One unit is reserved for the terminator: 12 units of text with max 10 copy 9, put the zero at
  // index 9 and return 9.
  const size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// Writes only the fields the mask asks for and leaves the others as the caller set them.
template <typename Char>
bool GetInfoCommon(HMENU menu, UINT item, bool byPosition, TMenuItemInfo<Char>* info) {
  if (!info || info->cbSize != sizeof(TMenuItemInfo<Char>)) return false;
  const TItemRef r = FindItem(menu, item, byPosition);
  if (!r) return false;
  const TMenuItemRec& rec = r.Item();
  const UINT mask = info->fMask;
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = rec.Type;
  if (mask & MIIM_STATE) info->fState = rec.State;
  if (mask & MIIM_ID) info->wID = rec.Id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = rec.SubMenu;
  if (mask & MIIM_CHECKMARKS) {
    info->hbmpChecked = rec.CheckedBitmap;
    info->hbmpUnchecked = rec.UncheckedBitmap;
  }
  if (mask & MIIM_DATA) info->dwItemData = rec.Data;
  if (mask & MIIM_BITMAP) info->hbmpItem = rec.ItemBitmap;
  if (mask & (MIIM_TYPE | MIIM_STRING)) {
    std::basic_string<Char> text;
    if constexpr (sizeof(Char) == 1) {
      text = ToAnsi(rec.Text);
    } else {
      text = rec.Text;
    }
    // A cch of 0 must not get inside, because cch - 1 is unsigned and would wrap to a huge limit.
    if (info->dwTypeData && info->cch > 0) {
      const size_t n = std::min<size_t>(text.size(), info->cch - 1);
      std::copy_n(text.data(), n, info->dwTypeData);
      info->dwTypeData[n] = 0;
    }
    // On entry cch is the buffer's size, on return the full text length, even if the copy was cut.
    // With cch 5 and 8 units of text, 4 units and a zero are written and cch becomes 8. A null
    // dwTypeData therefore serves to ask for the length.
    info->cch = static_cast<UINT>(text.size());
  }
  return true;
}

// The maximised MDI child's bar button held down.
struct TPressedBarButton {
  HWND Window;
  WPARAM Command = 0;
};
TPressedBarButton& PressedBarButton() {
  // Kept per thread, so a button held in one thread's window does not affect painting on another.
  thread_local TPressedBarButton pressed;
  return pressed;
}

void DrawBarChildButtons(HWND wnd, gdi::HDC dc, const TBarChildButtons& b) {
  const auto child = Find(b.Child);
  if (!child) return;
  const HICON icon = child->Class->Info.hIcon;
  // If the class icon cannot be drawn, the stock application icon takes its place.
  if (!DrawIconEx(dc, b.Icon.Left, b.Icon.Top, icon, kSmallIconSize, kSmallIconSize))
    DrawIconEx(dc, b.Icon.Left, b.Icon.Top, LoadIconA(0, MakeIntResourceA(IDI_APPLICATION)), kSmallIconSize,
               kSmallIconSize);
  const TPressedBarButton& pressed = PressedBarButton();
  const auto button = [&](TRect r, UINT kind, WPARAM command, bool enabled) {
    UINT state = kind;
    if (!enabled) state |= DFCS_INACTIVE;
    // Window and command must both match, so the same button on another frame window stays up.
    if (pressed.Window == wnd && pressed.Command == command) state |= DFCS_PUSHED;
    DrawFrameControl(dc, &r, DFC_CAPTION, state);
  };
  // Only the minimize button depends on the child's style; it is drawn inactive when the child
  // lacks WS_MINIMIZEBOX.
  button(b.Min, DFCS_CAPTIONMIN, SC_MINIMIZE, (child->Style & WS_MINIMIZEBOX) != 0);
  button(b.Restore, DFCS_CAPTIONRESTORE, SC_RESTORE, true);
  button(b.Close, DFCS_CAPTIONCLOSE, SC_CLOSE, true);
}

// Recalculates a top-level window's frame after its bar changed.
void FrameChanged(HWND wnd) {
  if (!IsWindow(wnd)) return;
  // The zeros are placeholders: the flags leave position, size, order and activation alone.
  SetWindowPos(wnd, HWND(), 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The system menu's items: id, text, and whether a separator comes first.
struct TSystemItem {
  UINT Id;
  // Null marks the entry as a separator; GetSystemMenu tests this field, not the id.
  const char16_t* Text;
};
constexpr TSystemItem kSystemMenuItems[] = {
    {static_cast<UINT>(SC_RESTORE), u"&Restore"}, {static_cast<UINT>(SC_MOVE), u"&Move"},
    {static_cast<UINT>(SC_SIZE), u"&Size"},       {static_cast<UINT>(SC_MINIMIZE), u"Mi&nimize"},
    {static_cast<UINT>(SC_MAXIMIZE), u"Ma&ximize"}, {0, nullptr},
    {static_cast<UINT>(SC_CLOSE), u"&Close\tAlt+F4"}};

}  // namespace

// The shared pointer is copied while the lock is held, because Lookup points into the slots. The
// caller's copy keeps the record usable even if the menu is destroyed afterwards.
TMenuPtr FindMenu(HMENU h) {
  TMenuTable& t = MenuTable();
  std::lock_guard lock(t.Lock);
  const TMenuPtr* menu = t.Slots.Lookup(h.Value);
  return menu ? *menu : nullptr;
}

HWND BarWindowOf(HMENU menu) {
  TMenuTable& t = MenuTable();
  std::lock_guard lock(t.Lock);
  // The map is keyed by window, so the reverse look-up is a scan. SetMenu keeps a menu on one
  // window at a time, so the first match is the only one.
  for (const auto& [wnd, bar] : t.Bars) {
    if (bar == menu) return HWND(wnd);
  }
  return HWND();
}

// Gives 0 for a child window or one without a live menu. Only the width is known at this point, so
// the frame is laid out with a nominal height of 1 << 20.
int32_t WindowMenuBarHeight(HWND wnd, int32_t width) {
  const TMenuPtr m = FindMenu(GetMenu(wnd));
  auto w = Find(wnd);
  if (!m || !w || (w->Style & WS_CHILD)) return 0;
  // The bar spans the inside of the frame.
  const TFrameLayout l = ComputeFrameLayout(w->Style & ~(WS_VSCROLL | WS_HSCROLL), w->ExStyle & ~WS_EX_CLIENTEDGE,
                                            {width, 1 << 20}, 0);
  const TRect bar{l.Inside.Left, l.Inside.Top, l.Inside.Right, l.Inside.Top + kMenuBarHeight};
  // Measured in the space left beside a maximised MDI child's icon and buttons, the same space
  // DrawWindowMenuBar lays the items out in.
  return LayOutBar(m, wnd, BarChildButtons(wnd, bar).Items);
}

TBarChildButtons BarChildButtons(HWND wnd, const TRect& bar) {
  TBarChildButtons b;
  b.Items = bar;
  const HWND child = MdiMaximizedChild(wnd);
  // With no maximised child the items get the whole bar, and the empty Child tells callers there
  // are no buttons to draw.
  if (!child) return b;
  b.Child = child;
  const int32_t iconTop = bar.Top + (kMenuBarHeight - kSmallIconSize) / 2;
  b.Icon = {bar.Left + 2, iconTop, bar.Left + 2 + kSmallIconSize, iconTop + kSmallIconSize};
  const int32_t top = bar.Top + (kMenuBarHeight - kCaptionButtonHeight) / 2;
  const int32_t bottom = top + kCaptionButtonHeight;
  // The buttons are placed from the right edge inwards. With bar.Right 400 and a button width of
  // 16, say, Close spans 382 to 398, Restore 364 to 380 and Min 348 to 364, touching Restore; the
  // items then end at 346.
  b.Close = {bar.Right - 2 - kCaptionButtonWidth, top, bar.Right - 2, bottom};
  b.Restore = {b.Close.Left - 2 - kCaptionButtonWidth, top, b.Close.Left - 2, bottom};
  b.Min = {b.Restore.Left - kCaptionButtonWidth, top, b.Restore.Left, bottom};
  // On a narrow bar the buttons can reach past the icon; the maximum then makes the item area
  // empty instead of giving it a negative width.
  b.Items = {b.Icon.Right + 2, bar.Top, std::max(b.Icon.Right + 2, b.Min.Left - 2), bar.Bottom};
  return b;
}

// Only records the state, which shows at the next paint of the bar. An empty window handle clears
// it.
void SetPressedBarButton(HWND wnd, WPARAM command) { PressedBarButton() = {wnd, command}; }

void DrawWindowMenuBar(HWND wnd, gdi::HDC dc, const TRect& bar) {
  const TMenuPtr m = FindMenu(GetMenu(wnd));
  if (!m) {
    FillSysColor(dc, bar, gdi::COLOR_MENU);
    return;
  }
  const TBarChildButtons b = BarChildButtons(wnd, bar);
  // The returned height is not needed here; the items are laid out again for the current bar
  // before they are painted.
  LayOutBar(m, wnd, b.Items);
  PaintBar(m, wnd, dc, bar, BarPaintState(wnd));
  // Drawn last, since PaintBar is given the whole bar, including the area of the buttons.
  if (b.Child) DrawBarChildButtons(wnd, dc, b);
}

void RepaintMenuBar(HWND wnd) {
  if (!IsWindowVisible(wnd)) return;
  const TFrameLayout l = FrameLayout(wnd);
  // An empty rectangle means the frame has no room for a bar or no bar, so no device context is
  // fetched.
  if (l.MenuBar.Left >= l.MenuBar.Right || l.MenuBar.Top >= l.MenuBar.Bottom) return;
  const gdi::HDC dc = GetWindowDC(wnd);
  if (!dc) return;
  DrawNonClientMenuBar(wnd, dc, l.MenuBar);
  ReleaseDC(wnd, dc);
}

void MenusWindowGone(HWND wnd) {
  // The menu loop is told while the window's menus still exist.
  MenuLoopWindowGone(wnd);
  HMENU bar, system;
  {
    TMenuTable& t = MenuTable();
    std::lock_guard lock(t.Lock);
    if (auto it = t.Bars.find(wnd.Value); it != t.Bars.end()) {
      bar = it->second;
      t.Bars.erase(it);
    }
    if (auto it = t.SystemMenus.find(wnd.Value); it != t.SystemMenus.end()) {
      system = it->second;
      t.SystemMenus.erase(it);
    }
  }
  // Destroyed after the block above has released the lock, which DestroyMenuTree takes again for
  // each menu.
  if (bar) DestroyMenuTree(bar);
  if (system) DestroyMenuTree(system);
}

// Sets the states from the window's style at this moment. A minimised window with a sizing frame
// and both boxes, for instance, gets Restore, Move and Maximize enabled, Size and Minimize grayed.
// Close is not touched, so a program that grayed it keeps it that way.
void UpdateSystemMenu(HWND wnd, HMENU menu) {
  auto w = Find(wnd);
  if (!w) return;
  const bool minimized = (w->Style & WS_MINIMIZE) != 0;
  const bool maximized = (w->Style & WS_MAXIMIZE) != 0;
  const auto set = [&](WPARAM cmd, bool enabled) {
    // Commands the program has removed from its copy just fail the look-up, and the result is
    // ignored.
    EnableMenuItem(menu, static_cast<UINT>(cmd), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  };
  set(SC_RESTORE, minimized || maximized);
  set(SC_MOVE, !maximized);
  set(SC_SIZE, (w->Style & WS_THICKFRAME) && !minimized && !maximized);
  set(SC_MINIMIZE, (w->Style & WS_MINIMIZEBOX) && !minimized);
  set(SC_MAXIMIZE, (w->Style & WS_MAXIMIZEBOX) && !maximized);
}

}  // namespace detail

using namespace detail;

HMENU CreateMenu() { return AddMenu(false); }
HMENU CreatePopupMenu() { return AddMenu(true); }
bool DestroyMenu(HMENU menu) { return DestroyMenuTree(menu); }
bool IsMenu(HMENU menu) { return FindMenu(menu) != nullptr; }

bool InsertMenuItemA(HMENU menu, UINT item, bool byPosition, const MENUITEMINFOA* info) {
  return InsertCommon(menu, item, byPosition, info);
}
bool InsertMenuItemW(HMENU menu, UINT item, bool byPosition, const MENUITEMINFOW* info) {
  return InsertCommon(menu, item, byPosition, info);
}
bool AppendMenuA(HMENU menu, UINT flags, uintptr_t idOrSubMenu, const char* text) {
  return AppendCommon(menu, flags, idOrSubMenu, text);
}
bool AppendMenuW(HMENU menu, UINT flags, uintptr_t idOrSubMenu, const char16_t* text) {
  return AppendCommon(menu, flags, idOrSubMenu, text);
}

bool RemoveMenu(HMENU menu, UINT item, UINT flags) { return RemoveCommon(menu, item, flags, false); }
bool DeleteMenu(HMENU menu, UINT item, UINT flags) { return RemoveCommon(menu, item, flags, true); }

uint32_t CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  const TItemRef r = FindItem(menu, item, ByPosition(flags));
  if (!r) return 0xFFFFFFFFu;
  TMenuItemRec& rec = r.Item();
  const uint32_t old = rec.State & MF_CHECKED;
  // Replaces the check bit alone and repaints nothing.
  rec.State = (rec.State & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

int32_t EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  const TItemRef r = FindItem(menu, item, ByPosition(flags));
  if (!r) return -1;
  TMenuItemRec& rec = r.Item();
  const int32_t old = static_cast<int32_t>(rec.State & (MF_GRAYED | MF_DISABLED));
  // Both bits are replaced together, the rest of the state stays: 0x9 (checked, grayed) with
  // MF_DISABLED returns 0x1 and becomes 0xA.
  rec.State = (rec.State & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

int GetMenuItemCount(HMENU menu) {
  const TMenuPtr m = FindMenu(menu);
  return m ? static_cast<int>(m->Items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  const TMenuPtr m = FindMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->Items.size()) return 0xFFFFFFFFu;
  const TMenuItemRec& rec = m->Items[static_cast<size_t>(position)];
  // An item with a sub-menu does not give its id here, though look-ups by command still match it.
  return rec.SubMenu ? 0xFFFFFFFFu : rec.Id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  const TItemRef r = FindItem(menu, item, ByPosition(flags));
  if (!r) return 0xFFFFFFFFu;
  const TMenuItemRec& rec = r.Item();
  UINT state = rec.State | (rec.Type & (MF_SEPARATOR | MF_OWNERDRAW | MF_MENUBREAK | MF_MENUBARBREAK | MF_RIGHTJUSTIFY));
  if (rec.SubMenu) {
    const int count = std::max(GetMenuItemCount(rec.SubMenu), 0);
    // The count takes bits 8 to 15, where flags such as MF_OWNERDRAW and MF_SEPARATOR lie, so the
    // state is first cut to its low byte. A checked item with a sub-menu of 3 items gives 0x8 +
    // 0x10 + 0x300 = 0x318. Counts above 255 are capped to fit the byte, and a stale sub-menu
    // counts as 0.
    state = (state & 0xFF) | MF_POPUP | (static_cast<UINT>(std::min(count, 255)) << 8);
  }
  return state;
}

int GetMenuStringA(HMENU menu, UINT item, char* buffer, int max, UINT flags) {
  return GetStringCommon(menu, item, buffer, max, flags);
}
int GetMenuStringW(HMENU menu, UINT item, char16_t* buffer, int max, UINT flags) {
  return GetStringCommon(menu, item, buffer, max, flags);
}

HMENU GetSubMenu(HMENU menu, int position) {
  const TMenuPtr m = FindMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->Items.size()) return HMENU();
  const HMENU sub = m->Items[static_cast<size_t>(position)].SubMenu;
  // A sub-menu destroyed on its own leaves its handle in the parent's item, so the handle is
  // checked before it is given out.
  return FindMenu(sub) ? sub : HMENU();
}

bool GetMenuItemInfoA(HMENU menu, UINT item, bool byPosition, MENUITEMINFOA* info) {
  return GetInfoCommon(menu, item, byPosition, info);
}
bool GetMenuItemInfoW(HMENU menu, UINT item, bool byPosition, MENUITEMINFOW* info) {
  return GetInfoCommon(menu, item, byPosition, info);
}

// A 0 menu removes the bar. The menu that was there before is only detached, not destroyed, and
// from then on no longer goes with the window.
bool SetMenu(HWND wnd, HMENU menu) {
  auto w = Find(wnd);
  if (!w || (w->Style & WS_CHILD)) return false;
  if (menu && !FindMenu(menu)) return false;
  {
    TMenuTable& t = MenuTable();
    std::lock_guard lock(t.Lock);
    if (menu) {
      // A menu is the bar of one window at a time.
      for (auto it = t.Bars.begin(); it != t.Bars.end();) {
        it = (it->second == menu && it->first != wnd.Value) ? t.Bars.erase(it) : std::next(it);
      }
      t.Bars[wnd.Value] = menu;
    } else {
      t.Bars.erase(wnd.Value);
    }
  }
  // Called after the lock is released, because measuring the bar goes through GetMenu and
  // FindMenu, which lock the table.
  FrameChanged(wnd);
  return true;
}

HMENU GetMenu(HWND wnd) {
  TMenuTable& t = MenuTable();
  std::lock_guard lock(t.Lock);
  auto it = t.Bars.find(wnd.Value);
  return it == t.Bars.end() ? HMENU() : it->second;
}

bool DrawMenuBar(HWND wnd) {
  const TMenuPtr m = FindMenu(GetMenu(wnd));
  if (!m) return false;
  // Measured again: texts and states may have changed.
  for (auto& item : m->Items) {
    // Owner-drawn items keep their size, as they are measured only once.
    if (!(item.Type & MFT_OWNERDRAW)) item.Measured = false;
  }
  // The frame comes first: new measurements can change the bar's height, and the repaint uses the
  // resulting layout.
  FrameChanged(wnd);
  RepaintMenuBar(wnd);
  return true;
}

HMENU GetSystemMenu(HWND wnd, bool revert) {
  auto w = Find(wnd);
  if (!w) return HMENU();
  HMENU existing;
  {
    TMenuTable& t = MenuTable();
    std::lock_guard lock(t.Lock);
    if (auto it = t.SystemMenus.find(wnd.Value); it != t.SystemMenus.end()) existing = it->second;
  }
  if (revert) {
    // Taking the menu out also clears its SystemMenus entry, so the next call without revert
    // builds a fresh copy.
    if (existing) DestroyMenuTree(existing);
    return HMENU();
  }
  // An existing copy is returned even if the window has lost WS_SYSMENU since; the style matters
  // only for making one.
  if (existing) return existing;
  if (!(w->Style & WS_SYSMENU)) return HMENU();
  const HMENU menu = CreatePopupMenu();
  if (!menu) return HMENU();
  for (const TSystemItem& item : kSystemMenuItems) {
    if (!item.Text) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(menu, item.Id == SC_CLOSE ? MF_DEFAULT : 0, item.Id, item.Text);
    }
  }
  FindMenu(menu)->SystemOf = wnd;
  UpdateSystemMenu(wnd, menu);
  TMenuTable& t = MenuTable();
  std::lock_guard lock(t.Lock);
  // Entered once the menu is complete. This entry is also what lets MenusWindowGone destroy the
  // copy with its window.
  t.SystemMenus[wnd.Value] = menu;
  return menu;
}

}  // namespace qv::win
