// Menus of the window system: menu handles and their items, a window's menu bar and system
// menu, and the modal menu loop of the bar and of pop-up menus.
//
// Handles. A menu handle is an opaque 32-bit value like a window handle: a slot index in the
// low 16 bits and the slot's generation in the high 16, so a destroyed menu's handle never
// names a later menu; every function answers 0, -1 or false for a stale handle. CreateMenu and
// CreatePopupMenu make the same kind of menu (either can be a bar, a sub-menu or a pop-up).
// DestroyMenu destroys the menu and, depth first, the sub-menus its items hold; a window's
// menu bar and system menu go with the window.
//
// Items. Each item has a type (MFT_STRING, MFT_SEPARATOR, MFT_OWNERDRAW, with MFT_MENUBREAK
// or MFT_MENUBARBREAK starting a new column, or a new row on a bar), a state (MFS_GRAYED,
// MFS_DISABLED, MFS_CHECKED, MFS_DEFAULT), a 16-bit command id, an optional sub-menu, an item
// data value and a text. The type data (dwTypeData) is always read as a zero-terminated string
// (or none), also for owner-drawn items: the window system never draws an owner-drawn item's
// text, but GetMenuString answers it. By-command look-ups search the menu's items in order,
// each item before its sub-menu, depth first; an item that holds a sub-menu matches by its
// own id.
//
// Drawing. Plain items are drawn in the classic style with the menu font of the non-client
// metrics: a check-mark column (check marks and radio bullets drawn by us), the text with its
// accelerator underlined unless keyboard cues are hidden, the text after a tab right-aligned,
// the sub-menu arrow, the default item in bold, grayed items embossed, etched separators and
// an etched line between the columns of an MFT_MENUBARBREAK. An owner-drawn item is measured
// once with WM_MEASUREITEM (itemHeight starts at the menu height, and the check-mark width
// SM_CXMENUCHECK - 1 is added to the width it gives) and drawn with WM_DRAWITEM, both sent to
// the menu's owner window with ODT_MENU; itemData is the item data (MIIM_DATA) and the
// DRAWITEMSTRUCT's hwndItem holds the menu handle's value.
//
// Keyboard cues: accelerators are underlined (and ODS_NOACCEL is clear) while the keyboard
// cues setting is on (SPI_SETKEYBOARDCUES) or the menu was opened from the keyboard.
//
// The menu loop. A window's menu bar opens with Alt or F10 (WM_SYSCOMMAND SC_KEYMENU from the
// default window procedure; Alt+letter opens the item of that accelerator), with Alt+Space its
// system menu (Alt+- a child window's), and with a click on the bar (SC_MOUSEMENU). A right
// click on a window's caption or system-menu icon (WM_NCRBUTTONUP) sends the window
// WM_CONTEXTMENU with the screen point; the default procedure's WM_CONTEXTMENU at a point of
// the window's own caption or icon opens its system menu there (either button chooses) and
// posts WM_SYSCOMMAND with the choice (lParam the point when the mouse chose, else 0); any
// other WM_CONTEXTMENU goes on to a child's parent as before. While the system menu's Close
// is disabled or grayed, SC_CLOSE (so Alt+F4 and the caption's close button too) does not
// close the window: the default procedure sends no WM_CLOSE.
// TrackPopupMenu(Ex) shows a pop-up menu at a screen point. The loop is modal on the calling
// thread: it reads the queue itself, handles every key and mouse message, and dispatches the
// rest. Pop-ups are WS_POPUP top-level windows of the class "#32768" owned by the menu's owner
// window, shown without activation. Messages to the owner window:
//   WM_ENTERMENULOOP (wParam 1 for a pop-up menu), WM_INITMENU (the bar, or the pop-up of
//   TrackPopupMenu), WM_INITMENUPOPUP (the menu, position in the parent in the low word, 1 in
//   the high word for the system menu) before each pop-up opens, WM_MENUSELECT (the id, or the
//   position of an item holding a sub-menu, in the low word, the item's MF_ flags with
//   MF_HILITE, MF_POPUP, MF_SYSMENU and MF_MOUSESELECT in the high word; lParam the menu), each
//   typed character that no plain item's accelerator takes as WM_MENUCHAR (the character in
//   the low word, MF_POPUP or MF_SYSMENU in the high word, lParam the menu; the answer's high
//   word MNC_IGNORE beeps, MNC_CLOSE ends the loop, MNC_EXECUTE chooses and MNC_SELECT
//   highlights the item at the low word's position), WM_UNINITMENUPOPUP as each pop-up
//   closes, WM_MENUSELECT with 0xFFFF and no menu at the end, WM_EXITMENULOOP, and last,
//   posted, WM_COMMAND (the id) or for the system menu WM_SYSCOMMAND (the id, lParam the
//   screen point of a mouse choice).
// Keys: Up and Down move through the items of the deepest pop-up (separators skipped), Right
// opens a sub-menu, else moves to the next column (nearest row) or the next bar item, Left
// moves to the previous column, else closes a sub-menu or moves to the previous bar item,
// Enter chooses or opens, Escape closes the deepest pop-up (at the bar, or
// the last pop-up of TrackPopupMenu, it ends the loop), Alt and F10 end it. Mouse: moving over
// an item highlights it and opens its sub-menu, over another bar item switches pop-ups; the
// release of the left button (or the right one with TPM_RIGHTBUTTON) on an enabled item
// chooses it; a press outside every menu ends the loop and is not passed on. The loop also
// ends with EndMenu, WM_CANCELMODE to a menu window, the owner's destruction and WM_QUIT
// (posted again).
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/OwnerDraw.h"
#include "platform/window/Window.h"

namespace qv::win {

// ---- Handles and records --------------------------------------------------------------------

struct HMENU {
  uint32_t Value = 0;
  constexpr HMENU() = default;
  constexpr explicit HMENU(uint32_t value) : Value(value) {}
  constexpr explicit operator bool() const { return Value != 0; }
  friend constexpr bool operator==(HMENU, HMENU) = default;
};

template <typename Char>
struct TMenuItemInfo {
  UINT cbSize = sizeof(TMenuItemInfo);
  UINT fMask = 0;
  UINT fType = 0;
  UINT fState = 0;
  UINT wID = 0;
  HMENU hSubMenu;
  uintptr_t hbmpChecked = 0;    // check-mark bitmaps: kept, not drawn
  uintptr_t hbmpUnchecked = 0;
  uintptr_t dwItemData = 0;
  Char* dwTypeData = nullptr;   // the text (zero-terminated); GetMenuItemInfo fills cch units
  UINT cch = 0;
  uintptr_t hbmpItem = 0;       // kept, not drawn
};
using MENUITEMINFOA = TMenuItemInfo<char>;
using MENUITEMINFOW = TMenuItemInfo<char16_t>;

// The exclusion rectangle of TrackPopupMenuEx (screen coordinates).
struct TPMPARAMS {
  UINT cbSize = sizeof(TPMPARAMS);
  TRect rcExclude;
};

// ---- Constants ------------------------------------------------------------------------------

inline constexpr UINT WM_INITMENU = 0x0116, WM_INITMENUPOPUP = 0x0117, WM_MENUSELECT = 0x011F,
                      WM_MENUCHAR = 0x0120, WM_UNINITMENUPOPUP = 0x0125,
                      WM_ENTERMENULOOP = 0x0211, WM_EXITMENULOOP = 0x0212;

// The system commands of menus (the others are in Window.h).
inline constexpr WPARAM SC_MOUSEMENU = 0xF090, SC_TASKLIST = 0xF130;

// MENUITEMINFO.fMask.
inline constexpr UINT MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4, MIIM_CHECKMARKS = 0x8,
                      MIIM_TYPE = 0x10, MIIM_DATA = 0x20, MIIM_STRING = 0x40, MIIM_BITMAP = 0x80,
                      MIIM_FTYPE = 0x100;
// Item types and states.
inline constexpr UINT MFT_STRING = 0x0, MFT_BITMAP = 0x4, MFT_MENUBARBREAK = 0x20,
                      MFT_MENUBREAK = 0x40, MFT_OWNERDRAW = 0x100, MFT_RADIOCHECK = 0x200,
                      MFT_SEPARATOR = 0x800, MFT_RIGHTORDER = 0x2000, MFT_RIGHTJUSTIFY = 0x4000;
inline constexpr UINT MFS_ENABLED = 0x0, MFS_UNCHECKED = 0x0, MFS_UNHILITE = 0x0,
                      MFS_GRAYED = 0x3, MFS_DISABLED = 0x3, MFS_CHECKED = 0x8, MFS_HILITE = 0x80,
                      MFS_DEFAULT = 0x1000;
// The MF_ flags of the older functions, GetMenuState and WM_MENUSELECT.
inline constexpr UINT MF_INSERT = 0x0, MF_CHANGE = 0x80, MF_APPEND = 0x100, MF_DELETE = 0x200,
                      MF_REMOVE = 0x1000, MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400,
                      MF_SEPARATOR = 0x800, MF_ENABLED = 0x0, MF_GRAYED = 0x1,
                      MF_DISABLED = 0x2, MF_UNCHECKED = 0x0, MF_CHECKED = 0x8,
                      MF_USECHECKBITMAPS = 0x200, MF_STRING = 0x0, MF_BITMAP = 0x4,
                      MF_OWNERDRAW = 0x100, MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20,
                      MF_MENUBREAK = 0x40, MF_UNHILITE = 0x0, MF_HILITE = 0x80,
                      MF_DEFAULT = 0x1000, MF_SYSMENU = 0x2000, MF_HELP = 0x4000,
                      MF_RIGHTJUSTIFY = 0x4000, MF_MOUSESELECT = 0x8000;
// TrackPopupMenu(Ex) flags.
inline constexpr UINT TPM_LEFTBUTTON = 0x0, TPM_RECURSE = 0x1, TPM_RIGHTBUTTON = 0x2,
                      TPM_LEFTALIGN = 0x0, TPM_CENTERALIGN = 0x4, TPM_RIGHTALIGN = 0x8,
                      TPM_TOPALIGN = 0x0, TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20,
                      TPM_HORIZONTAL = 0x0, TPM_VERTICAL = 0x40, TPM_NONOTIFY = 0x80,
                      TPM_RETURNCMD = 0x100;
// The high word of WM_MENUCHAR's answer.
inline constexpr UINT MNC_IGNORE = 0, MNC_CLOSE = 1, MNC_EXECUTE = 2, MNC_SELECT = 3;
// Owner-drawn items: the control type, the action and the state bits.
inline constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4,
                      ODT_STATIC = 5;
inline constexpr UINT ODA_DRAWENTIRE = 0x1, ODA_SELECT = 0x2, ODA_FOCUS = 0x4;
inline constexpr UINT ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8,
                      ODS_FOCUS = 0x10, ODS_DEFAULT = 0x20, ODS_COMBOBOXEDIT = 0x1000,
                      ODS_HOTLIGHT = 0x40, ODS_INACTIVE = 0x80, ODS_NOACCEL = 0x100,
                      ODS_NOFOCUSRECT = 0x200;

// The class of pop-up menu windows.
inline constexpr char kMenuClassName[] = "#32768";

// ---- Menus and items ------------------------------------------------------------------------

HMENU CreateMenu();
HMENU CreatePopupMenu();
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);

// Inserts before the item at a position (beyond the end: appends) or before the item of a
// command (in whichever menu holds it). False for a record whose cbSize is not its size or a
// sub-menu that is not a menu.
bool InsertMenuItemA(HMENU menu, UINT item, bool byPosition, const MENUITEMINFOA* info);
bool InsertMenuItemW(HMENU menu, UINT item, bool byPosition, const MENUITEMINFOW* info);
// Appends an item of MF_ flags: with MF_POPUP idOrSubMenu is a menu handle's value, else the
// command id; text as the type data (nothing for MF_SEPARATOR).
bool AppendMenuA(HMENU menu, UINT flags, uintptr_t idOrSubMenu, const char* text);
bool AppendMenuW(HMENU menu, UINT flags, uintptr_t idOrSubMenu, const char16_t* text);
// Takes the item out (MF_BYPOSITION or MF_BYCOMMAND); DeleteMenu also destroys its sub-menu.
bool RemoveMenu(HMENU menu, UINT item, UINT flags);
bool DeleteMenu(HMENU menu, UINT item, UINT flags);
// The previous MF_CHECKED bit, or -1 (0xFFFFFFFF) when there is no such item.
uint32_t CheckMenuItem(HMENU menu, UINT item, UINT flags);
// flags: MF_ENABLED, MF_GRAYED, MF_DISABLED (or both); the previous ones, or -1.
int32_t EnableMenuItem(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);  // -1 for a stale handle
// The id at a position; -1 (0xFFFFFFFF) for an item holding a sub-menu or no item.
UINT GetMenuItemID(HMENU menu, int position);
// The item's MF_ state and type flags; an item holding a sub-menu adds MF_POPUP and its item
// count in the high byte of the low word. -1 (0xFFFFFFFF) for no item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Copies the text (up to max - 1 units and a terminator; buffer nullptr: none) and gives its
// length copied, or without a buffer the whole length; 0 for no item.
int GetMenuStringA(HMENU menu, UINT item, char* buffer, int max, UINT flags);
int GetMenuStringW(HMENU menu, UINT item, char16_t* buffer, int max, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
// Fills the fields fMask asks for (MIIM_STRING / MIIM_TYPE: the text into dwTypeData of cch
// units, cch set to the length).
bool GetMenuItemInfoA(HMENU menu, UINT item, bool byPosition, MENUITEMINFOA* info);
bool GetMenuItemInfoW(HMENU menu, UINT item, bool byPosition, MENUITEMINFOW* info);

// ---- Windows' menus ------------------------------------------------------------------------

// A top-level window's menu bar (0: none). Setting it recalculates the frame (the bar's height
// joins the non-client area); a child window refuses.
bool SetMenu(HWND wnd, HMENU menu);
HMENU GetMenu(HWND wnd);
// Measures and draws the bar again.
bool DrawMenuBar(HWND wnd);
// The window's copy of the system menu, made on first use: Restore, Move, Size, Minimize,
// Maximize, a separator, Close (the default); its states follow the window (style and
// minimised or maximised) each time it opens. revert true destroys the copy and gives 0. A
// window without WS_SYSMENU has none.
HMENU GetSystemMenu(HWND wnd, bool revert);

// ---- Pop-up menus and the loop -------------------------------------------------------------

// Shows the menu at the screen point (aligned by the TPM_ flags, kept on the screen, off the
// exclusion rectangle: below or above it with TPM_VERTICAL, right or left of it otherwise)
// and runs the menu loop. With TPM_RETURNCMD the chosen id (0 for none) and no WM_COMMAND;
// otherwise true once the menu was shown. 0 while another menu loop runs (unless TPM_RECURSE),
// for a stale menu or owner, or an empty menu.
int TrackPopupMenuEx(HMENU menu, UINT flags, int32_t x, int32_t y, HWND owner, const TPMPARAMS* params);
int TrackPopupMenu(HMENU menu, UINT flags, int32_t x, int32_t y, int32_t reserved, HWND owner,
                   const TRect* ignored);
// Ends the running menu loop (as if Escape ended it at the top).
bool EndMenu();
// Whether a menu loop runs on the calling thread.
bool InMenuLoop();

// The keyboard cues setting behind SPI_GETKEYBOARDCUES / SPI_SETKEYBOARDCUES (off at start).
bool KeyboardCuesShown();
void SetKeyboardCuesShown(bool shown);

}  // namespace qv::win
