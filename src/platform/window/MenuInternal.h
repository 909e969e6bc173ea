// The menus' records, shared by Menus.cpp (handles, items, bars, system menus), MenuDraw.cpp
// (measuring and drawing) and MenuLoop.cpp (the modal loop), and their entries for the rest
// of the window system.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window/MenuHandles.h"

namespace qv::win::detail {

struct TMenuItemRec {
  UINT Type = MFT_STRING;
  UINT State = 0;
  UINT Id = 0;
  HMENU SubMenu;
  uintptr_t CheckedBitmap = 0, UncheckedBitmap = 0, ItemBitmap = 0;
  uintptr_t Data = 0;
  std::u16string Text;
  // Measured size (owner-drawn items: once, with WM_MEASUREITEM) and the place of the last
  // layout: the pop-up window's client coordinates, or window coordinates on a bar.
  bool Measured = false;
  bool MeasuredOnBar = false;  // a plain item is measured again when it moves between kinds
  TSize Size;
  TRect Rect;
};

struct TMenuRec {
  HMENU Handle;
  bool Popup = false;                // made by CreatePopupMenu
  std::vector<TMenuItemRec> Items;
  HWND SystemOf;                     // the window whose system menu this is
};
using TMenuPtr = std::shared_ptr<TMenuRec>;

// The record of a live menu, or nullptr.
TMenuPtr FindMenu(HMENU menu);
// The window a menu is the bar of (0: none).
HWND BarWindowOf(HMENU menu);

// ---- Geometry and drawing (MenuDraw.cpp) -----------------------------------------------------

inline constexpr int32_t kMenuPopupBorder = 3;    // edge and gap around a pop-up's items
inline constexpr int32_t kMenuColumnGap = 6;      // between the columns of a pop-up
inline constexpr int32_t kMenuCheckColumn = 17;   // left of a plain item's text; right for arrows
inline constexpr int32_t kMenuTabGap = 12;        // between a text and its tab part
inline constexpr int32_t kMenuBarItemPadding = 6; // each side of a bar item's text
inline constexpr int32_t kMenuSeparatorHeight = 8;

// Measures every item of the menu not yet measured (owner: receives WM_MEASUREITEM).
void MeasureMenuItems(const TMenuPtr& m, HWND owner, bool bar);
// Lays out a pop-up's items in columns (client coordinates) and gives the window size.
TSize LayOutPopup(const TMenuPtr& m, HWND owner);
// Lays out the bar items in rows inside the bar rectangle (window coordinates) and gives the
// height the rows need (at least one row).
int32_t LayOutBar(const TMenuPtr& m, HWND owner, const TRect& bar);
// What the drawing needs from the loop: the highlighted item, the open one and the cues.
struct TMenuPaintState {
  int Selected = -1;
  bool PopupOpen = false;  // the bar's selected item shows its pop-up
  bool NoAccel = true;
  bool Inactive = false;
};
// Paints a pop-up menu window's contents (frame included) into dc, client coordinates.
void PaintPopup(const TMenuPtr& m, HWND owner, gdi::HDC dc, const TRect& client, const TMenuPaintState& state);
// Paints the bar (window coordinates; the items as laid out).
void PaintBar(const TMenuPtr& m, HWND owner, gdi::HDC dc, const TRect& bar, const TMenuPaintState& state);
// The pop-up windows' class (registered on first use).
void EnsureMenuClass();
// The accelerator character of a plain item's text (0: none), upper-cased when ASCII.
char16_t MenuMnemonic(const std::u16string& text);
char16_t FoldMenuChar(char16_t c);

// ---- The loop (MenuLoop.cpp) ----------------------------------------------------------------

// The default handling of WM_SYSCOMMAND with SC_KEYMENU (key: 0 for Alt or F10, else the
// character) and SC_MOUSEMENU (hit: HTMENU or HTSYSMENU, screen point).
void KeyboardMenu(HWND wnd, char16_t key);
void MouseMenu(HWND wnd, LRESULT hit, TPoint screen);
// The paint state of a window's bar (the loop's selection while it runs on that bar).
TMenuPaintState BarPaintState(HWND wnd);
// The paint state of a pop-up window of the running loop.
TMenuPaintState PopupPaintState(HWND popup);
// A window goes: a loop it owns ends.
void MenuLoopWindowGone(HWND wnd);

// ---- Hooks for the rest of the window system (Menus.cpp) ------------------------------------

// The frame's menu bar: its height for a window width (0 without a bar) and its drawing.
int32_t WindowMenuBarHeight(HWND wnd, int32_t width);
void DrawWindowMenuBar(HWND wnd, gdi::HDC dc, const TRect& bar);
// Draws a window's bar now, through the frame's menu-bar drawing (NonClient.cpp).
void RepaintMenuBar(HWND wnd);
void DrawNonClientMenuBar(HWND wnd, gdi::HDC dc, const TRect& bar);
// A frame's bar while an MDI child is maximised there (window coordinates): the child's small
// icon at the left, its minimise, restore and close buttons at the right, and what remains for
// the items. Child 0: none of them, the items have the whole bar.
struct TBarChildButtons {
  HWND Child;
  TRect Icon, Min, Restore, Close;
  TRect Items;
};
TBarChildButtons BarChildButtons(HWND wnd, const TRect& bar);
// The bar button held down (0 none, else the SC_ command of the button).
void SetPressedBarButton(HWND wnd, WPARAM command);
// A click on a maximised child's icon or button on the bar (MenuLoop.cpp): true when it was
// one of them (the icon opens the child's system menu; a button released over itself sends
// the child its system command).
bool BarChildClick(HWND wnd, TPoint screen);
// A window goes: its bar and system menu are destroyed.
void MenusWindowGone(HWND wnd);
// The system menu's states follow the window.
void UpdateSystemMenu(HWND wnd, HMENU menu);

}  // namespace qv::win::detail
