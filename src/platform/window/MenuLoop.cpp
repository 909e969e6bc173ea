// The modal menu loop of windows' menu bars, system menus and TrackPopupMenu, and the pop-up
// menu windows' class (Menus.h).
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/window/MenuInternal.h"
#include "platform/window/NonClient.h"
#include "platform/window/NonClientInternal.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowMessageBox.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win {
namespace detail {
namespace {

// Virtual keys the loop knows.
constexpr WPARAM kMnVkReturn = 0x0D, kMnVkMenu = 0x12, kMnVkEscape = 0x1B, kMnVkEnd = 0x23,
                 kMnVkHome = 0x24, kMnVkLeft = 0x25, kMnVkUp = 0x26, kMnVkRight = 0x27,
                 kMnVkDown = 0x28, kMnVkF10 = 0x79;

// One flag for all threads, hence atomic, while the running loop is kept per thread. When it is
// false, accelerators are shown only for a loop opened from the keyboard.
std::atomic<bool> gKeyboardCues{false};

// One open menu: the bar (no window) or a pop-up window.
struct TMenuLevel {
  HMENU Menu;
  // Null for the bar, which the owner's frame draws.
  HWND Window;
  // Index into the menu's items, -1 when nothing is highlighted. While a deeper level is open,
  // this is normally the item whose sub-menu that level shows.
  int Selected = -1;
};

// The state of one run of the loop. Levels is a stack: index 0 is the bar or the root pop-up, the
// back is the deepest open pop-up, and keyboard input goes to the back. Handlers change this
// record and set Ended; RunLoop checks Ended before it waits for the next message, TLoopScope
// closes the windows, and Conclude then reports Chosen and Command.
struct TMenuLoop {
  HWND Owner;
  HWND Tracker;              // hidden; holds the capture
  bool Bar = false;          // Levels[0] is the owner's menu bar
  bool System = false;       // the pop-ups are the system menu
  bool Keyboard = false;     // opened from the keyboard: accelerators shown
  UINT Flags = 0;            // TPM_
  std::vector<TMenuLevel> Levels;
  bool Ended = false;
  // Kept apart from Command, because a chosen item may have the id 0.
  bool Chosen = false;
  UINT Command = 0;
  bool ChosenByMouse = false;
  TPoint ChosenPoint;
  bool AltDown = false;         // Alt went down in the loop with no other key since
  bool PressOpenedBar = false;  // the press that opened a bar pop-up: its release keeps it
};

// Returns a reference, so that TLoopScope can both save and replace the thread's pointer.
TMenuLoop*& CurrentLoop() {
  thread_local TMenuLoop* loop = nullptr;
  return loop;
}

// Keeps the low 16 bits of each part: low 5 and high 0x80 give 0x00800005.
LPARAM MnMakeLong(UINT low, UINT high) {
  return static_cast<LPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

bool Notifies(const TMenuLoop& loop) { return !(loop.Flags & TPM_NONOTIFY); }

// The message is sent, not posted, so the owner's handler runs before this returns and may change
// or destroy menus, end the loop or destroy windows. Code after a call has to look its menu up
// again or check the level before relying on it.
void Notify(const TMenuLoop& loop, UINT msg, WPARAM wp, LPARAM lp) {
  if (Notifies(loop) && IsWindow(loop.Owner)) SendMessageW(loop.Owner, msg, wp, lp);
}

bool IsBarLevel(const TMenuLoop& loop, size_t level) { return loop.Bar && level == 0; }

// keep holds the record alive for as long as the caller uses the returned pointer. It doesn't
// protect against changes to Items, so callers copy the fields they need before anything that
// sends a message. An index of -1 gives nullptr.
const TMenuItemRec* ItemAt(const TMenuLevel& level, int index, TMenuPtr& keep) {
  keep = FindMenu(level.Menu);
  if (!keep || index < 0 || static_cast<size_t>(index) >= keep->Items.size()) return nullptr;
  return &keep->Items[static_cast<size_t>(index)];
}

// Disabled items count as selectable: they can be highlighted, and Choose refuses them later. Only
// separators are skipped.
bool Selectable(const TMenuItemRec& item) { return !(item.Type & MFT_SEPARATOR); }
bool Enabled(const TMenuItemRec& item) { return !(item.State & (MF_GRAYED | MF_DISABLED)); }

void RepaintLevel(const TMenuLoop& loop, size_t level) {
  if (IsBarLevel(loop, level)) {
    RepaintMenuBar(loop.Owner);
    return;
  }
  const HWND wnd = loop.Levels[level].Window;
  // InvalidateRect followed by UpdateWindow paints at once, so the highlight doesn't wait for the
  // queue to run empty.
  InvalidateRect(wnd, nullptr, false);
  UpdateWindow(wnd);
}

void SendSelect(const TMenuLoop& loop, size_t level, bool mouse) {
  TMenuPtr keep;
  const TMenuItemRec* item = ItemAt(loop.Levels[level], loop.Levels[level].Selected, keep);
  if (!item) return;
  // The three masked bits describe this notification and not the item, so they are cleared first
  // and set again below from the sub-menu, the loop and the input device.
  UINT flags = (item->State | item->Type) & 0xFFFF & ~(MF_POPUP | MF_SYSMENU | MF_MOUSESELECT);
  flags |= MF_HILITE;
  if (item->SubMenu) flags |= MF_POPUP;
  if (loop.System) flags |= MF_SYSMENU;
  if (mouse) flags |= MF_MOUSESELECT;
  // An item with a sub-menu is reported by its position, a command by its id. A plain command 100
  // reached with the mouse gives the low word 100 and the high word MF_HILITE | MF_MOUSESELECT,
  // together with the item's own state and type bits.
  const UINT low = item->SubMenu ? static_cast<UINT>(loop.Levels[level].Selected) : item->Id;
  Notify(loop, WM_MENUSELECT, static_cast<WPARAM>(MnMakeLong(low, flags)), static_cast<LPARAM>(keep->Handle.Value));
}

// Closes the pop-ups above a level.
void CloseAbove(TMenuLoop& loop, size_t level) {
  // Goes from the deepest level down: with three levels open and level 0 kept, index 2 closes
  // first and then index 1.
  while (loop.Levels.size() > level + 1) {
    const TMenuLevel top = loop.Levels.back();
    // The level leaves the stack before its window is destroyed, so messages sent during the
    // destruction already see the shorter stack.
    loop.Levels.pop_back();
    DestroyWindow(top.Window);
    Notify(loop, WM_UNINITMENUPOPUP, top.Menu.Value, MnMakeLong(0, loop.System ? MF_SYSMENU : 0));
  }
}

// Changes a level's highlight, with -1 clearing it. Deeper pop-ups close even when the index stays
// the same, so a caller that wants to keep an open sub-menu must not call this.
void Select(TMenuLoop& loop, size_t level, int index, bool mouse) {
  CloseAbove(loop, level);
  if (loop.Levels[level].Selected == index) return;
  loop.Levels[level].Selected = index;
  RepaintLevel(loop, level);
  // Clearing the highlight sends no WM_MENUSELECT.
  if (index >= 0) SendSelect(loop, level, mouse);
}

// Where a pop-up of a size goes for a point: aligned by the flags, flipped and then pushed to
// stay on the screen, and moved off the exclusion rectangle (below or above it when vertical,
// right or left of it otherwise) where there is room.
TPoint PlacePopup(TPoint at, TSize size, UINT flags, const TRect* exclude, bool vertical) {
  const TSize screen = WindowBackend().ScreenSize();
  // When both are given, TPM_RIGHTALIGN wins over TPM_CENTERALIGN, and likewise TPM_BOTTOMALIGN
  // over TPM_VCENTERALIGN.
  int32_t x = at.X - ((flags & TPM_RIGHTALIGN) ? size.cx : (flags & TPM_CENTERALIGN) ? size.cx / 2 : 0);
  int32_t y = at.Y - ((flags & TPM_BOTTOMALIGN) ? size.cy : (flags & TPM_VCENTERALIGN) ? size.cy / 2 : 0);
  // On a screen 1024 wide, a pop-up 200 wide at X 900 would end at 1100, so it flips to 900 - 200
  // = 700.
  if (x + size.cx > screen.cx) x = at.X - size.cx;
  if (y + size.cy > screen.cy) y = at.Y - size.cy;
  // The outer maximum wins: a pop-up larger than the screen starts at 0 and keeps its top left
  // part visible.
  x = std::max(0, std::min(x, screen.cx - size.cx));
  y = std::max(0, std::min(y, screen.cy - size.cy));
  if (exclude) {
    const TRect& e = *exclude;
    // Rectangles that only touch don't overlap, so a pop-up placed exactly at a bar item's bottom
    // edge stays there.
    const bool overlaps = x < e.Right && x + size.cx > e.Left && y < e.Bottom && y + size.cy > e.Top;
    if (overlaps && vertical) {
      // On a screen 600 high, take an item from 300 to 320 and a pop-up 290 high placed at 320. It
      // would end at 610, so it was flipped to 30 and now covers the item. Below there is no room
      // (610 again), above there is (300 - 290 = 10), so it goes to 10. With room on neither side
      // it stays over the item.
      if (e.Bottom + size.cy <= screen.cy) {
        y = e.Bottom;
      } else if (e.Top - size.cy >= 0) {
        y = e.Top - size.cy;
      }
    } else if (overlaps) {
      if (e.Right + size.cx <= screen.cx) {
        x = e.Right;
      } else if (e.Left - size.cx >= 0) {
        x = e.Left - size.cx;
      }
    }
  }
  return {x, y};
}

// Opens a pop-up window for the menu at the point; false when the menu is gone or empty.
bool OpenLevel(TMenuLoop& loop, HMENU menu, UINT position, TPoint at, UINT flags, const TRect* exclude,
               bool vertical) {
  // Sent before the menu is looked up and laid out, because owners commonly fill or update a
  // pop-up in this handler.
  Notify(loop, WM_INITMENUPOPUP, menu.Value, MnMakeLong(position, loop.System ? 1 : 0));
  const TMenuPtr m = FindMenu(menu);
  // The handler may have destroyed the menu, left it empty or ended the loop, and then no window
  // is made.
  if (!m || m->Items.empty() || loop.Ended) return false;
  const TSize size = LayOutPopup(m, loop.Owner);
  const TPoint p = PlacePopup(at, size, flags, exclude, vertical);
  EnsureMenuClass();
  // Widens the narrow class name character by character; the -1 leaves out its terminating zero.
  const std::u16string cls(kMenuClassName, kMenuClassName + sizeof kMenuClassName - 1);
  const HWND wnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, cls.c_str(), nullptr, WS_POPUP, p.X, p.Y,
                                   size.cx, size.cy, loop.Owner, 0, 0, nullptr);
  if (!wnd) return false;
  // The level must be on the stack before the window is shown and updated: WM_PAINT finds its menu
  // by searching Levels for the window, and would otherwise draw nothing.
  loop.Levels.push_back({menu, wnd, -1});
  // SWP_NOACTIVATE leaves the activation where it was while the pop-up appears on top.
  SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  UpdateWindow(wnd);
  return true;
}

// Tries from itself first, then goes on by step and wraps round, once through the items. Returns
// -1 for an empty menu or one of separators only.
int FirstSelectable(const TMenuPtr& m, int from, int step) {
  const int count = static_cast<int>(m->Items.size());
  for (int n = 0; n < count; ++n) {
    // The second modulo brings negative values into range: with 5 items, from -1 gives 4 and from
    // 5 gives 0. Callers can therefore pass Selected + step without checking the ends.
    const int i = ((from + step * n) % count + count) % count;
    if (Selectable(m->Items[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

// Opens the sub-menu of the selected item of a level; selects its first (or last) item when
// asked.
void OpenSelected(TMenuLoop& loop, size_t level, bool selectFirst, bool last = false) {
  CloseAbove(loop, level);
  TMenuPtr keep;
  // This reference points into Levels, which OpenLevel can reallocate. The sub-menu and position
  // are copied first, and the reference isn't used once the new level has been added.
  const TMenuLevel& l = loop.Levels[level];
  const TMenuItemRec* item = ItemAt(l, l.Selected, keep);
  if (!item || !item->SubMenu || !Enabled(*item)) return;
  const HMENU sub = item->SubMenu;
  const UINT position = static_cast<UINT>(l.Selected);
  TRect itemScreen = item->Rect;
  TRect origin;
  GetWindowRect(IsBarLevel(loop, level) ? loop.Owner : l.Window, origin);
  // Item rectangles are relative to their window, on the bar as in a pop-up, so adding the
  // window's corner gives screen coordinates.
  itemScreen = {itemScreen.Left + origin.Left, itemScreen.Top + origin.Top, itemScreen.Right + origin.Left,
                itemScreen.Bottom + origin.Top};
  bool opened;
  if (IsBarLevel(loop, level)) {
    // The pop-up hangs from the item's bottom left corner; if it has to move off the item it goes
    // below or above.
    opened = OpenLevel(loop, sub, position, {itemScreen.Left, itemScreen.Bottom}, 0, &itemScreen, true);
    // Select painted the bar before the pop-up existed. Now BarPaintState reports PopupOpen, so
    // the item has to be drawn again.
    if (opened) RepaintLevel(loop, 0);
  } else {
    // Overlaps the parent's right border and starts one border above the item, so that the first
    // sub-item lines up with it. With the parent's right edge at 300 and the item's top at 100,
    // the point is (297, 97).
    opened = OpenLevel(loop, sub, position, {origin.Right - kMenuPopupBorder, itemScreen.Top - kMenuPopupBorder},
                       0, &itemScreen, false);
  }
  if (!opened || !selectFirst) return;
  // Showing the pop-up runs messages, so the menu is looked up again before its items are read.
  const TMenuPtr m = FindMenu(sub);
  if (!m) return;
  const int start = last ? static_cast<int>(m->Items.size()) - 1 : 0;
  Select(loop, loop.Levels.size() - 1, FirstSelectable(m, start, last ? -1 : 1), false);
}

// Chooses the item: an enabled command ends the loop, an item with a sub-menu opens it.
void Choose(TMenuLoop& loop, size_t level, int index, bool mouse, TPoint pt) {
  TMenuPtr keep;
  const TMenuItemRec* item = ItemAt(loop.Levels[level], index, keep);
  if (!item || !Selectable(*item)) return;
  // Copied before Select, whose messages to the owner may change the menu's items and leave the
  // pointer stale.
  const bool enabled = Enabled(*item);
  const bool sub = static_cast<bool>(item->SubMenu);
  const UINT id = item->Id;
  if (loop.Levels[level].Selected != index) Select(loop, level, index, mouse);
  // A disabled item keeps its new highlight, but nothing is chosen and the loop goes on.
  if (!enabled || loop.Levels.size() <= level) return;
  if (sub) {
    // An already open sub-menu is left as it is. From the keyboard a newly opened one gets its
    // first item highlighted, with the mouse none.
    if (loop.Levels.size() == level + 1) OpenSelected(loop, level, !mouse);
    return;
  }
  // Only records the choice. Conclude delivers it after the pop-ups are gone.
  loop.Chosen = true;
  loop.Command = id;
  loop.ChosenByMouse = mouse;
  loop.ChosenPoint = pt;
  loop.Ended = true;
}

// A typed character: the accelerator of a plain item, else the owner's WM_MENUCHAR answer.
void MenuChar(TMenuLoop& loop, char16_t c) {
  // Control characters are dropped without a beep.
  if (c < 0x20) return;
  // Only the deepest open menu is searched, not its parents.
  const size_t level = loop.Levels.size() - 1;
  const TMenuPtr m = FindMenu(loop.Levels[level].Menu);
  if (!m) return;
  const char16_t key = FoldMenuChar(c);
  std::vector<int> matches;
  for (size_t i = 0; i < m->Items.size(); ++i) {
    const TMenuItemRec& item = m->Items[i];
    if (!(item.Type & (MFT_OWNERDRAW | MFT_SEPARATOR)) && MenuMnemonic(item.Text) == key) {
      matches.push_back(static_cast<int>(i));
    }
  }
  // A unique accelerator acts at once, whether it is a command or opens a sub-menu. Disabled items
  // are matched too, and Choose then only highlights them.
  if (matches.size() == 1) {
    Choose(loop, level, matches[0], false, {});
    return;
  }
  if (!matches.empty()) {
    const int current = loop.Levels[level].Selected;
    // Several items share the character, so each press moves to the next one and chooses nothing.
    // With matches at 1, 4 and 6, a selection of 4 goes to 6, and 6 or -1 goes to 1. The search
    // needs ascending order, which collecting by index provides.
    auto next = std::upper_bound(matches.begin(), matches.end(), current);
    Select(loop, level, next == matches.end() ? matches.front() : *next, false);
    return;
  }
  if (!Notifies(loop) || !IsWindow(loop.Owner)) {
    MessageBeep(0);
    return;
  }
  // Tells the owner which kind of menu is asking; for the bar the pop-up flag is left out.
  const UINT kind = (IsBarLevel(loop, level) ? 0 : MF_POPUP) | (loop.System ? MF_SYSMENU : 0);
  LRESULT answer;
  if (IsWindowUnicode(loop.Owner)) {
    answer = SendMessageW(loop.Owner, WM_MENUCHAR, static_cast<WPARAM>(MnMakeLong(c, kind)), m->Handle.Value);
  } else {
    const std::string bytes = ToAnsi(std::u16string(1, c));
    // A character that doesn't convert to exactly one byte is passed on as a question mark.
    const UINT byte = bytes.size() == 1 ? static_cast<uint8_t>(bytes[0]) : '?';
    answer = SendMessageA(loop.Owner, WM_MENUCHAR, static_cast<WPARAM>(MnMakeLong(byte, kind)), m->Handle.Value);
  }
  // The answer holds the action in its high word and an item position in its low word: 0x00020003
  // is action 2 for item 3.
  const UINT action = static_cast<UINT>(answer >> 16) & 0xFFFF;
  const int position = static_cast<int>(answer & 0xFFFF);
  // The owner may have closed this level while it answered. The answer is dropped unless the same
  // menu is still open at the same depth.
  if (loop.Levels.size() <= level || loop.Levels[level].Menu != m->Handle) return;
  const bool valid = position >= 0 && static_cast<size_t>(position) < m->Items.size();
  switch (action) {
    case MNC_CLOSE: loop.Ended = true; break;
    case MNC_EXECUTE:
      if (valid) Choose(loop, level, position, false, {});
      break;
    case MNC_SELECT:
      if (valid) Select(loop, level, position, false);
      break;
    // Any other action, including the zero an owner gives when it doesn't handle the message, ends
    // in a beep.
    default: MessageBeep(0); break;
  }
}

// The item of the next column to the right (dir 1) or left (-1) of the selected one, nearest
// to its row; -1 when there is no such column.
int ColumnNeighbour(const TMenuPtr& m, int selected, int dir) {
  if (selected < 0 || static_cast<size_t>(selected) >= m->Items.size()) return -1;
  const TRect from = m->Items[static_cast<size_t>(selected)].Rect;
  int best = -1;
  int32_t bestDx = 0, bestDy = 0;
  for (size_t i = 0; i < m->Items.size(); ++i) {
    const TMenuItemRec& item = m->Items[i];
    if (!Selectable(item)) continue;
    // The gap between the selected item's edge and the candidate's. From a right edge of 100,
    // columns starting at 106 and 212 give 6 and 112, while items of the same column come out
    // negative and are skipped.
    const int32_t dx = dir > 0 ? item.Rect.Left - from.Right : from.Left - item.Rect.Right;
    if (dx < 0) continue;
    const int32_t dy = std::abs(item.Rect.Top - from.Top);
    // The nearest column wins first, then the nearest row within it. On a tie the earlier item
    // stays.
    if (best < 0 || dx < bestDx || (dx == bestDx && dy < bestDy)) {
      best = static_cast<int>(i);
      bestDx = dx;
      bestDy = dy;
    }
  }
  return best;
}

// Moves the bar's selection by step and, when a pop-up was open, opens the new item's.
void MoveOnBar(TMenuLoop& loop, int step) {
  const TMenuPtr bar = FindMenu(loop.Levels[0].Menu);
  if (!bar || bar->Items.empty()) return;
  // Read before Select, which closes the pop-ups.
  const bool wasOpen = loop.Levels.size() > 1;
  // With nothing selected the search starts at item 0 in either direction. Stepping past an end
  // wraps in FirstSelectable.
  const int from = loop.Levels[0].Selected < 0 ? 0 : loop.Levels[0].Selected + step;
  Select(loop, 0, FirstSelectable(bar, from, step), false);
  if (wasOpen) OpenSelected(loop, 0, true);
}

void KeyDown(TMenuLoop& loop, const MSG& msg) {
  const WPARAM vk = msg.wParam;
  if (vk == kMnVkMenu) {
    // Bit 30 of lParam is set when the key was already down, so the auto-repeat of a held Alt
    // isn't taken for a new press.
    if (!(msg.lParam & (LPARAM(1) << 30))) loop.AltDown = true;
    return;
  }
  // Another key while Alt is held makes it a combination, and releasing Alt must then not close
  // the menu.
  loop.AltDown = false;
  const size_t level = loop.Levels.size() - 1;
  const bool atBar = IsBarLevel(loop, level);
  TMenuLevel& l = loop.Levels[level];
  const TMenuPtr m = FindMenu(l.Menu);
  // The deepest menu was destroyed while it was shown, so there is nothing left to navigate.
  if (!m) {
    loop.Ended = true;
    return;
  }
  switch (vk) {
    case kMnVkUp:
    case kMnVkDown: {
      const int step = vk == kMnVkDown ? 1 : -1;
      if (atBar) {
        // Both arrows open the bar item's pop-up: Down starts at its first item, Up at its last.
        OpenSelected(loop, 0, true, step < 0);
      } else {
        // Without a selection, Down starts at the first item and Up at the last. Otherwise the
        // search begins beside the current item and wraps.
        const int from = l.Selected < 0 ? (step > 0 ? 0 : static_cast<int>(m->Items.size()) - 1) : l.Selected + step;
        Select(loop, level, FirstSelectable(m, from, step), false);
      }
      break;
    }
    case kMnVkHome:
    case kMnVkEnd:
      if (!atBar) {
        const bool home = vk == kMnVkHome;
        Select(loop, level, FirstSelectable(m, home ? 0 : static_cast<int>(m->Items.size()) - 1, home ? 1 : -1),
               false);
      }
      break;
    case kMnVkRight: {
      TMenuPtr keep;
      const TMenuItemRec* item = ItemAt(l, l.Selected, keep);
      const int next = atBar ? -1 : ColumnNeighbour(m, l.Selected, 1);
      // Right tries three things in order: open the item's sub-menu, go to the next column, and
      // move along the bar if the loop has one.
      if (!atBar && item && item->SubMenu && Enabled(*item)) {
        OpenSelected(loop, level, true);
      } else if (next >= 0) {
        Select(loop, level, next, false);
      } else if (loop.Bar) {
        MoveOnBar(loop, 1);
      }
      break;
    }
    case kMnVkLeft:
      if (const int previous = atBar ? -1 : ColumnNeighbour(m, l.Selected, -1); previous >= 0) {
        Select(loop, level, previous, false);
      } else if (!atBar && level >= (loop.Bar ? 2u : 1u)) {
        CloseAbove(loop, level - 1);
      } else if (loop.Bar) {
        MoveOnBar(loop, -1);
      }
      break;
    case kMnVkReturn: Choose(loop, level, l.Selected, false, {}); break;
    case kMnVkEscape:
      // Escape goes back one level at a time and ends the loop only at the root.
      if (level == 0) {
        loop.Ended = true;
      } else {
        CloseAbove(loop, level - 1);
        // The bar item keeps its highlight but no longer shows a pop-up, so it is drawn again.
        if (IsBarLevel(loop, level - 1)) RepaintLevel(loop, 0);
      }
      break;
    // Other keys are translated; the resulting character message comes back through RunLoop to
    // MenuChar.
    default: TranslateMessage(msg); break;
  }
}

void KeyUp(TMenuLoop& loop, const MSG& msg) {
  // The release of an Alt that was pressed before the loop began doesn't count, because AltDown is
  // set only by a press seen here.
  if ((msg.wParam == kMnVkMenu && loop.AltDown) || msg.wParam == kMnVkF10) loop.Ended = true;
  loop.AltDown = false;
}

// The level and item under a screen point (the deepest pop-up first, then the bar); false
// outside every menu. index -1: on the menu but on no item.
bool HitMenu(const TMenuLoop& loop, TPoint pt, size_t& level, int& index) {
  // Pop-ups overlap their parents, so the search goes from the top of the stack down. The
  // decrement inside the condition lets the unsigned index stop after 0.
  for (size_t k = loop.Levels.size(); k-- > 0;) {
    const TMenuLevel& l = loop.Levels[k];
    TRect r;
    TPoint p;
    if (IsBarLevel(loop, k)) {
      // The whole bar rectangle counts as menu, so a point on its empty part is a hit with index
      // -1.
      const TFrameLayout layout = FrameLayout(loop.Owner);
      if (!GetWindowRect(loop.Owner, r)) continue;
      p = {pt.X - r.Left, pt.Y - r.Top};
      const TRect& bar = layout.MenuBar;
      if (p.X < bar.Left || p.X >= bar.Right || p.Y < bar.Top || p.Y >= bar.Bottom) continue;
    } else {
      if (!GetWindowRect(l.Window, r) || pt.X < r.Left || pt.X >= r.Right || pt.Y < r.Top || pt.Y >= r.Bottom)
        continue;
      p = {pt.X - r.Left, pt.Y - r.Top};
    }
    level = k;
    index = -1;
    if (const TMenuPtr m = FindMenu(l.Menu)) {
      for (size_t i = 0; i < m->Items.size(); ++i) {
        const TRect& ir = m->Items[i].Rect;
        if (p.X >= ir.Left && p.X < ir.Right && p.Y >= ir.Top && p.Y < ir.Bottom) index = static_cast<int>(i);
      }
    }
    return true;
  }
  return false;
}

void MouseMove(TMenuLoop& loop, TPoint pt) {
  size_t level = 0;
  int index = -1;
  if (!HitMenu(loop, pt, level, index)) {
    // Off the menus: the deepest pop-up loses its highlight unless it shows a sub-menu.
    const size_t top = loop.Levels.size() - 1;
    // The bar keeps its highlight when the mouse leaves it.
    if (!IsBarLevel(loop, top)) Select(loop, top, -1, true);
    return;
  }
  TMenuPtr keep;
  const TMenuItemRec* item = ItemAt(loop.Levels[level], index, keep);
  if (IsBarLevel(loop, level)) {
    if (index < 0 || index == loop.Levels[0].Selected) return;
    // With no pop-up open, moving along the bar only changes the highlight; with one open, the new
    // item's pop-up takes its place.
    const bool wasOpen = loop.Levels.size() > 1;
    Select(loop, 0, index, true);
    if (wasOpen) OpenSelected(loop, 0, false);
    return;
  }
  // On a separator or the border the highlight goes, and sub-menus opened from this level close
  // with it.
  if (!item || !Selectable(*item)) {
    Select(loop, level, -1, true);
    return;
  }
  // The mouse is back on the item whose sub-menu is already open. Calling Select here would close
  // that sub-menu and it would have to open again.
  if (loop.Levels[level].Selected == index && loop.Levels.size() > level + 1) return;
  // Read before Select, which may send messages that change the item.
  const bool opens = item->SubMenu && Enabled(*item);
  Select(loop, level, index, true);
  if (opens && loop.Levels.size() > level) OpenSelected(loop, level, false);
}

bool IsButtonDown(UINT msg) {
  // The second press of a quick double click arrives as a double-click message and has to count as
  // a press.
  return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
         msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
}

void MouseButton(TMenuLoop& loop, const MSG& msg) {
  size_t level = 0;
  int index = -1;
  const bool hit = HitMenu(loop, msg.pt, level, index);
  if (IsButtonDown(msg.message)) {
    // A press outside every menu ends the loop. RunLoop doesn't dispatch mouse messages, so the
    // window under the pointer doesn't receive this press.
    if (!hit) {
      loop.Ended = true;
      return;
    }
    if (IsBarLevel(loop, level) && index >= 0) {
      // Pressing the bar item whose pop-up is open closes the menu.
      if (index == loop.Levels[0].Selected && loop.Levels.size() > 1) {
        loop.Ended = true;
        return;
      }
      Select(loop, 0, index, true);
      OpenSelected(loop, 0, false);
      loop.PressOpenedBar = true;
      return;
    }
    // Inside a pop-up a press only highlights, as a move does; the choice is made on release.
    MouseMove(loop, msg.pt);
    return;
  }
  // The right button chooses only when the caller passed TPM_RIGHTBUTTON.
  const bool accepted = msg.message == WM_LBUTTONUP || (msg.message == WM_RBUTTONUP && (loop.Flags & TPM_RIGHTBUTTON));
  if (!accepted || !hit) return;
  if (IsBarLevel(loop, level)) {
    TMenuPtr keep;
    const TMenuItemRec* item = ItemAt(loop.Levels[0], index, keep);
    if (!loop.PressOpenedBar && item && !item->SubMenu) Choose(loop, 0, index, true, msg.pt);
    loop.PressOpenedBar = false;
    return;
  }
  loop.PressOpenedBar = false;
  Choose(loop, level, index, true, msg.pt);
}

bool IsKeyMessage(UINT msg) { return msg >= WM_KEYFIRST && msg <= WM_KEYLAST; }
bool IsMouseInput(UINT msg) {
  return (msg >= WM_MOUSEFIRST && msg <= WM_XBUTTONDBLCLK) || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCXBUTTONDBLCLK);
}

// The loop's end: pop-ups closed, the bar plain again, the owner told, the choice posted.
void FinishLoop(TMenuLoop& loop) {
  // Also works with an empty stack, which is left when the root pop-up could not be opened.
  CloseAbove(loop, 0);
  if (loop.Bar) {
    // The bar level has no window to destroy; TLoopScope repaints the bar afterwards.
    loop.Levels[0].Selected = -1;
  } else if (!loop.Levels.empty()) {
    const TMenuLevel root = loop.Levels[0];
    // As in CloseAbove, the level is off the stack before its window is destroyed.
    loop.Levels.clear();
    DestroyWindow(root.Window);
    Notify(loop, WM_UNINITMENUPOPUP, root.Menu.Value, MnMakeLong(0, loop.System ? MF_SYSMENU : 0));
  }
  if (loop.Tracker) {
    // The capture may already belong to another window, and then it is left alone.
    if (GetCapture() == loop.Tracker) ReleaseCapture();
    DestroyWindow(loop.Tracker);
    loop.Tracker = HWND();
  }
}

// While it lives the loop is the thread's current one; at its end (also by an exception) the
// pop-ups close and the bar is drawn plain.
class TLoopScope {
 public:
  // Remembers the outer loop, so that a nested one started with TPM_RECURSE gives way to it again.
  explicit TLoopScope(TMenuLoop& loop) : loop_(loop), previous_(CurrentLoop()) { CurrentLoop() = &loop; }
  ~TLoopScope() {
    // The order matters: the pop-ups close while this loop is still current, then the previous
    // loop is restored, and only then is the bar repainted, so that BarPaintState no longer finds
    // this loop.
    FinishLoop(loop_);
    CurrentLoop() = previous_;
    if (loop_.Bar) RepaintMenuBar(loop_.Owner);
  }
  TLoopScope(const TLoopScope&) = delete;
  TLoopScope& operator=(const TLoopScope&) = delete;

 private:
  TMenuLoop& loop_;
  TMenuLoop* previous_;
};

// Runs the loop until it ends.
void RunLoop(TMenuLoop& loop) {
  EnsureMenuClass();
  const std::u16string cls(kMenuClassName, kMenuClassName + sizeof kMenuClassName - 1);
  // An empty window that isn't shown. It exists to hold the mouse capture, so that mouse input
  // reaches the loop wherever the pointer is.
  loop.Tracker = CreateWindowExW(0, cls.c_str(), nullptr, WS_POPUP, 0, 0, 0, 0, loop.Owner, 0, 0, nullptr);
  if (!loop.Tracker) return;
  SetCapture(loop.Tracker);
  MSG msg;
  // Losing the capture ends the loop like a cancel: nothing is chosen, and the pop-ups close in
  // TLoopScope.
  while (!loop.Ended && IsWindow(loop.Owner) && GetCapture() == loop.Tracker) {
    const int got = GetMessageW(msg, HWND(), 0, 0);
    if (got <= 0) {
      // WM_QUIT was meant for the program's own message loop, so it is posted again with its exit
      // code.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (IsKeyMessage(msg.message)) {
      switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: KeyDown(loop, msg); break;
        case WM_KEYUP:
        case WM_SYSKEYUP: KeyUp(loop, msg); break;
        case WM_CHAR:
        case WM_SYSCHAR: MenuChar(loop, static_cast<char16_t>(msg.wParam)); break;
        default: break;
      }
      // Keys are used up here and not dispatched, so the focused window doesn't get them as well.
      continue;
    }
    if (IsMouseInput(msg.message)) {
      if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
        MouseMove(loop, msg.pt);
      } else if (msg.message != WM_MOUSEWHEEL) {
        MouseButton(loop, msg);
      }
      continue;
    }
    // Everything else is dispatched, so painting and timers go on while a menu is open. Handlers
    // run this way can change menus and windows between two inputs.
    DispatchMessageW(msg);
  }
}

// Posts the choice (or gives it back) once the loop is over.
int Conclude(const TMenuLoop& loop, bool popup) {
  // A flags word of 0xFFFF with no menu is the standard sign that the menu has closed.
  Notify(loop, WM_MENUSELECT, static_cast<WPARAM>(MnMakeLong(0, 0xFFFF)), 0);
  Notify(loop, WM_EXITMENULOOP, popup ? 1 : 0, 0);
  if (!loop.Chosen) return 0;
  // With TPM_RETURNCMD the id goes back to the caller and no command message is posted.
  if (loop.Flags & TPM_RETURNCMD) return static_cast<int>(loop.Command);
  if (!IsWindow(loop.Owner)) return 0;
  if (loop.System) {
    // A mouse choice carries its screen point: (300, 20) becomes 0x0014012C. A keyboard choice
    // carries 0.
    const LPARAM point = loop.ChosenByMouse ? MnMakeLong(static_cast<UINT>(loop.ChosenPoint.X),
                                                         static_cast<UINT>(loop.ChosenPoint.Y))
                                            : 0;
    PostMessageW(loop.Owner, WM_SYSCOMMAND, loop.Command, point);
  } else {
    // The id is cut to 16 bits, because the high word of WM_COMMAND tells the source, and 0 there
    // means a menu.
    PostMessageW(loop.Owner, WM_COMMAND, loop.Command & 0xFFFF, 0);
  }
  return 0;
}

bool LastInputWasKey() { return IsKeyMessage(CurrentQueue()->Last.message); }

// The pop-up loop of TrackPopupMenu and the system menu.
int PopupLoop(HMENU menu, UINT flags, TPoint at, HWND owner, const TRect* exclude, bool keyboard) {
  const TMenuPtr m = FindMenu(menu);
  if (!m || !IsWindow(owner) || m->Items.empty()) return 0;
  // A thread runs one loop at a time unless TPM_RECURSE allows another inside it.
  if (CurrentLoop() && !(flags & TPM_RECURSE)) return 0;
  TMenuLoop loop;
  loop.Owner = owner;
  loop.Flags = flags;
  loop.System = static_cast<bool>(m->SystemOf);
  loop.Keyboard = keyboard;
  // Done before WM_INITMENU and WM_INITMENUPOPUP, so the owner can still adjust the states in its
  // handlers.
  if (loop.System) UpdateSystemMenu(m->SystemOf, menu);
  bool opened = false;
  {
    TLoopScope scope(loop);
    Notify(loop, WM_ENTERMENULOOP, 1, 0);
    Notify(loop, WM_INITMENU, menu.Value, 0);
    opened = OpenLevel(loop, menu, 0, at, flags, exclude, (flags & TPM_VERTICAL) != 0);
    if (opened) {
      // Only a system menu opened from the keyboard starts with an item highlighted.
      if (keyboard && loop.System) Select(loop, 0, FirstSelectable(FindMenu(menu), 0, 1), false);
      RunLoop(loop);
    }
  }
  if (!opened) {
    // Balances the WM_ENTERMENULOOP already sent, since Conclude isn't reached on this path.
    Notify(loop, WM_EXITMENULOOP, 1, 0);
    return 0;
  }
  const int result = Conclude(loop, true);
  // Without TPM_RETURNCMD the result says that the menu was shown, and is 1 even if nothing was
  // chosen.
  return (flags & TPM_RETURNCMD) ? result : 1;
}

// The system menu of a window, below the top left of its caption.
void SystemMenuLoop(HWND wnd, bool keyboard) {
  const HMENU menu = GetSystemMenu(wnd, false);
  if (!menu) return;
  TRect r;
  GetWindowRect(wnd, r);
  const TFrameLayout l = FrameLayout(wnd);
  PopupLoop(menu, 0, {r.Left + l.Inside.Left, r.Top + l.Inside.Top}, wnd, nullptr, keyboard);
}

bool BarContains(const TRect& r, TPoint p) {
  // The right and bottom edges are outside, so a point on the border of two adjoining buttons
  // belongs to one of them only.
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// Holds a maximised child's bar button down until the left button is released; true when it
// was released over it. Escape, a lost capture or the window's end cancel.
bool TrackBarButton(HWND wnd, WPARAM command, const TRect& button) {
  TRect wr;
  GetWindowRect(wnd, wr);
  bool inside = true;
  SetPressedBarButton(wnd, command);
  RepaintMenuBar(wnd);
  const bool released = detail::CaptureMouseLoop(wnd, [&](TPoint p, bool) {
    const bool now = BarContains(button, {p.X - wr.Left, p.Y - wr.Top});
    // Repaints only when the pointer crosses the button's edge: it is drawn raised while the
    // pointer is off it and pressed again when it returns.
    if (now != inside) {
      inside = now;
      SetPressedBarButton(now ? wnd : HWND(), command);
      RepaintMenuBar(wnd);
    }
  });
  SetPressedBarButton(HWND(), 0);
  // The window may have been destroyed while the button was held.
  if (IsWindow(wnd)) RepaintMenuBar(wnd);
  return released && inside;
}

// The bar loop of a window that has a bar with items.
bool BarLoopStart(TMenuLoop& loop, HWND wnd, bool keyboard) {
  const HMENU bar = GetMenu(wnd);
  const TMenuPtr m = FindMenu(bar);
  // A bar loop refuses to start while any loop runs on this thread; there is no recursive form as
  // for pop-ups.
  if (!m || m->Items.empty() || CurrentLoop()) return false;
  loop.Owner = wnd;
  loop.Bar = true;
  loop.Keyboard = keyboard;
  loop.Levels.push_back({bar, HWND(), -1});
  return true;
}

LRESULT MenuWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even when no level matches, since otherwise the area would
      // stay invalid and WM_PAINT would keep coming.
      const HDC dc = BeginPaint(wnd, ps);
      if (TMenuLoop* loop = CurrentLoop()) {
        for (const TMenuLevel& l : loop->Levels) {
          if (l.Window != wnd) continue;
          TRect client;
          GetClientRect(wnd, client);
          if (const TMenuPtr m = FindMenu(l.Menu)) PaintPopup(m, loop->Owner, dc, client, PopupPaintState(wnd));
        }
      }
      EndPaint(wnd, ps);
      return 0;
    }
    // Reports the background as erased, because PaintPopup draws the whole contents, frame
    // included; this avoids flicker.
    case WM_ERASEBKGND: return 1;
    // A click on a pop-up must not take the activation away from the owner.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_CANCELMODE:
      if (TMenuLoop* loop = CurrentLoop()) loop->Ended = true;
      return 0;
    default: return DefWindowProcW(wnd, msg, wp, lp);
  }
}

}  // namespace

void EnsureMenuClass() {
  const std::u16string cls(kMenuClassName, kMenuClassName + sizeof kMenuClassName - 1);
  WNDCLASSW existing;
  // Registers only when the class isn't there yet, so it can be called before each window is
  // created.
  if (GetClassInfoW(0, cls.c_str(), existing)) return;
  WNDCLASSW wc;
  wc.style = CS_SAVEBITS;
  wc.lpfnWndProc = &MenuWindowProc;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.lpszClassName = cls.c_str();
  RegisterClassW(wc);
}

TMenuPaintState BarPaintState(HWND wnd) {
  TMenuPaintState s;
  s.NoAccel = !KeyboardCuesShown();
  const TMenuLoop* loop = CurrentLoop();
  // Only the window whose bar the loop runs on gets a selection; other bars are drawn plain.
  if (loop && loop->Bar && loop->Owner == wnd && !loop->Levels.empty()) {
    s.Selected = loop->Levels[0].Selected;
    s.PopupOpen = loop->Levels.size() > 1;
    // Accelerators show when the global cues are on or when this loop was opened from the
    // keyboard.
    s.NoAccel = s.NoAccel && !loop->Keyboard;
  }
  return s;
}

TMenuPaintState PopupPaintState(HWND popup) {
  TMenuPaintState s;
  s.NoAccel = !KeyboardCuesShown();
  if (const TMenuLoop* loop = CurrentLoop()) {
    s.NoAccel = s.NoAccel && !loop->Keyboard;
    for (const TMenuLevel& l : loop->Levels) {
      if (l.Window == popup) s.Selected = l.Selected;
    }
  }
  return s;
}

void MenuLoopWindowGone(HWND wnd) {
  // Only marks the end. The loop is still on the call stack, and TLoopScope closes its windows
  // when it unwinds.
  if (TMenuLoop* loop = CurrentLoop(); loop && loop->Owner == wnd) loop->Ended = true;
}

void KeyboardMenu(HWND wnd, char16_t key) {
  if (key == u' ') {
    SystemMenuLoop(wnd, true);
    return;
  }
  TMenuLoop loop;
  if (!BarLoopStart(loop, wnd, true)) {
    // Alt or F10 alone on a window without a usable bar does nothing; a typed character gets a
    // beep.
    if (key) MessageBeep(0);
    return;
  }
  {
    TLoopScope scope(loop);
    Notify(loop, WM_ENTERMENULOOP, 0, 0);
    Notify(loop, WM_INITMENU, loop.Levels[0].Menu.Value, 0);
    if (key) {
      // Handled as if typed on the open bar: a matching item with a sub-menu opens it, and a
      // command is chosen at once.
      MenuChar(loop, key);
      // A character that opened nothing leaves the menu at once.
      if (loop.Levels.empty() || loop.Levels[0].Selected < 0) loop.Ended = true;
    } else {
      Select(loop, 0, FirstSelectable(FindMenu(loop.Levels[0].Menu), 0, 1), false);
    }
    // The loop may already be over, through a command chosen by the character or an owner that
    // ended the menu in WM_INITMENU.
    if (!loop.Ended) RunLoop(loop);
  }
  // Runs after the scope has closed, so the owner hears of the end and gets the command with the
  // pop-ups gone and the bar plain.
  Conclude(loop, false);
}

bool BarChildClick(HWND wnd, TPoint screen) {
  const TFrameLayout l = FrameLayout(wnd);
  const TBarChildButtons b = BarChildButtons(wnd, l.MenuBar);
  if (!b.Child) return false;
  TRect wr;
  GetWindowRect(wnd, wr);
  const TPoint p{screen.X - wr.Left, screen.Y - wr.Top};
  if (BarContains(b.Icon, p)) {
    if (const HMENU menu = GetSystemMenu(b.Child, false))
      PopupLoop(menu, 0, {wr.Left + b.Icon.Left, wr.Top + l.MenuBar.Bottom}, b.Child, nullptr, false);
    return true;
  }
  const struct {
    const TRect& Rect;
    WPARAM Command;
  } buttons[] = {{b.Min, SC_MINIMIZE}, {b.Restore, SC_RESTORE}, {b.Close, SC_CLOSE}};
  for (const auto& button : buttons) {
    if (!BarContains(button.Rect, p)) continue;
    // Only the minimise button can be disabled here, by a child without WS_MINIMIZEBOX. A click on
    // it is still taken, so it doesn't fall through to the menu items.
    const bool enabled =
        button.Command != SC_MINIMIZE || (GetWindowLongA(b.Child, GWL_STYLE) & WS_MINIMIZEBOX) != 0;
    const HWND child = b.Child;
    // Messages run while the button is held, so the child is checked again before it gets the
    // command.
    if (enabled && TrackBarButton(wnd, button.Command, button.Rect) && IsWindow(child))
      SendMessageW(child, WM_SYSCOMMAND, button.Command, 0);
    return true;
  }
  return false;
}

void MouseMenu(HWND wnd, LRESULT hit, TPoint screen) {
  if (hit == HTSYSMENU) {
    SystemMenuLoop(wnd, false);
    return;
  }
  // A maximised child's icon and buttons lie inside the bar, so they are tried before its items.
  if (hit != HTMENU || BarChildClick(wnd, screen)) return;
  TMenuLoop loop;
  if (!BarLoopStart(loop, wnd, false)) return;
  {
    TLoopScope scope(loop);
    Notify(loop, WM_ENTERMENULOOP, 0, 0);
    Notify(loop, WM_INITMENU, loop.Levels[0].Menu.Value, 0);
    size_t level = 0;
    int index = -1;
    // The press that led here was handled before the loop existed, so its effect is repeated:
    // select the item, open its pop-up, and note that the coming release belongs to this press. A
    // press on the empty part of the bar starts the loop with nothing selected.
    if (HitMenu(loop, screen, level, index) && index >= 0) {
      Select(loop, 0, index, true);
      OpenSelected(loop, 0, false);
      loop.PressOpenedBar = true;
    }
    if (!loop.Ended) RunLoop(loop);
  }
  Conclude(loop, false);
}

}  // namespace detail

using namespace detail;

int TrackPopupMenuEx(HMENU menu, UINT flags, int32_t x, int32_t y, HWND owner, const TPMPARAMS* params) {
  // The exclusion rectangle is used only when cbSize matches; otherwise the call works as if no
  // parameters were given.
  const TRect* exclude = (params && params->cbSize == sizeof(TPMPARAMS)) ? &params->rcExclude : nullptr;
  return PopupLoop(menu, flags, {x, y}, owner, exclude, LastInputWasKey());
}

int TrackPopupMenu(HMENU menu, UINT flags, int32_t x, int32_t y, int32_t reserved, HWND owner, const TRect*) {
  (void)reserved;
  return PopupLoop(menu, flags, {x, y}, owner, nullptr, LastInputWasKey());
}

bool EndMenu() {
  TMenuLoop* loop = CurrentLoop();
  if (!loop) return false;
  // Set before the message is posted, so that the woken loop sees it when it next tests its
  // condition.
  loop->Ended = true;
  // Wakes a loop waiting for input.
  PostMessageW(loop->Tracker, WM_NULL, 0, 0);
  return true;
}

// Tells about the calling thread only.
bool InMenuLoop() { return CurrentLoop() != nullptr; }

bool KeyboardCuesShown() { return gKeyboardCues.load(); }
void SetKeyboardCuesShown(bool shown) { gKeyboardCues.store(shown); }

}  // namespace qv::win
