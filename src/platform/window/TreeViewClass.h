// The "SysTreeView32" window class: a tree of items, each with a UTF-16 label, two image
// indexes, state bits, a children flag and a pointer-sized data value.
//
// Items. An item is named by an HTREEITEM handle that the window gives out when the item is
// inserted and never gives again (not even after the item is deleted): a message naming a
// handle that is no live item of this window fails (0, false or nil) and changes nothing.
// TVI_ROOT stands for the invisible root whose children are the top-level items. Labels are
// kept in UTF-16; the A messages take and give 8-bit text in the system code page, the W
// messages UTF-16. A label of LPSTR_TEXTCALLBACK and an image of I_IMAGECALLBACK are asked of
// the parent with TVN_GETDISPINFO whenever they are needed (painting, measuring, TVM_GETITEM).
// The children flag (TVIF_CHILDREN) decides the expand button once it was set; before that an
// item shows one while it has children.
//
// Notifications go to the parent as WM_NOTIFY (the id in wParam): the A codes with 8-bit text
// to an ANSI parent, the W codes with UTF-16 to a Unicode one. TVN_SELCHANGING (a non-zero answer
// refuses the change) and TVN_SELCHANGED surround every change of the selected item (action
// TVC_BYMOUSE, TVC_BYKEYBOARD or TVC_UNKNOWN); TVN_ITEMEXPANDING (refusable) and
// TVN_ITEMEXPANDED every expand or collapse the user or TVM_EXPAND makes; TVN_DELETEITEM every
// deleted item, children before their parent, after the item left the tree (its handle no
// longer answers); TVN_SETDISPINFO a label edited on an item whose label is a callback.
//
// Selection and expansion. The selected (caret) item carries TVIS_SELECTED; selecting an item
// expands its ancestors and scrolls it into view. Collapsing an item whose subtree holds the
// selection selects the item. Deleting the selected item selects its next sibling, else the
// previous one, else its parent (TVC_UNKNOWN). TVIS_EXPANDED set through TVM_SETITEM expands
// without notifications.
//
// Geometry. Rows are ItemHeight high (the font's cell height plus 4, at least the image
// height); an item at depth d (0 for top-level items) starts Indent x d pixels from the left,
// one Indent more with TVS_LINESATROOT when lines or buttons are shown. From there: the state
// image (a state image list and a state index above 0), the image (a normal image list; the
// selected image while selected, the overlay image over it: overlay n of TVIS_OVERLAYMASK is
// image n - 1 of the list; image lists as ImageLists.h makes them, drawn transparently through
// their masks), then the label, its text 2 pixels in from both sides. The window
// scrolls by rows with its vertical bar (shown while rows are hidden); there is no horizontal
// scrolling: a clipped label shows whole in the item tool tip.
//
// Drawing (classic): the window colour; dotted lines joining siblings and their parent
// (TVS_HASLINES), square expand buttons with "+" or "-" (TVS_HASBUTTONS); the selected label in
// the highlight colours while the window has the focus, with TVS_SHOWSELALWAYS in the button
// face colour without it; a drop-highlighted label always in the highlight colours; the focus
// rectangle around the selected label while the window has the focus.
//
// The mouse. A left press on an expand button toggles it. A left press on an item takes the
// focus and runs the window's own tracking loop with the capture: a move more than SM_CXDRAG
// or SM_CYDRAG away from the press sends TVN_BEGINDRAG (none with TVS_DISABLEDRAGDROP, which
// then waits for the release) and ends the loop; the release selects the item (TVC_BYMOUSE)
// and sends NM_CLICK. The release is taken by the loop: no WM_LBUTTONUP reaches the window
// procedure. A press on the label of the item that was already selected starts label editing
// (TVS_EDITLABELS) once the double-click time has passed without a second press. A double
// click sends NM_DBLCLK and, unless answered non-zero, toggles the item. A right press tracks
// likewise (TVN_BEGINRDRAG on a move) and sends NM_RCLICK after the release.
//
// Keys (TVN_KEYDOWN first): Up and Down, Page Up and Page Down, Home and End move the
// selection among the shown items; Left collapses or goes to the parent, Right expands or goes
// to the first child; numeric-pad + and - expand and collapse, * expands the whole subtree;
// Backspace goes to the parent; F2 edits the label; Enter sends NM_RETURN; a typed character
// selects the next shown item whose label begins with it. WM_GETDLGCODE answers
// DLGC_WANTARROWS | DLGC_WANTCHARS (every key while a label is edited).
//
// Label editing (TVM_EDITLABEL, F2, or the press above, with TVS_EDITLABELS for the user's
// ways): the item is selected, an EDIT child is made over the label, then TVN_BEGINLABELEDIT
// asks the parent (TVM_GETEDITCONTROL gives the edit meanwhile; a non-zero answer refuses and
// the edit goes); otherwise the edit shows with its text selected and takes the focus. Enter or the edit losing the focus ends it with
// TVN_ENDLABELEDIT carrying the new text; Esc (or TVM_ENDEDITLABELNOW with wParam non-zero)
// with a nil text. A non-zero answer keeps the new text (TVN_SETDISPINFO for a callback label).
//
// Item tool tips (unless TVS_NOTOOLTIPS): while the pointer rests on a label that the client
// area cuts, a small topmost window of class kTreeViewTipClassName shows the whole label over
// it. It never takes the activation or the mouse (the point goes to the window below); it goes
// when the pointer leaves the label, on a press, a key, scrolling or a change of the items.
// TVM_GETTOOLTIPS gives it (0 while none was made).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kTreeViewClassName[] = "SysTreeView32";
inline constexpr char kTreeViewTipClassName[] = "QvTreeItemTip";

using HTREEITEM = uintptr_t;

inline constexpr HTREEITEM TVI_ROOT = static_cast<HTREEITEM>(-0x10000),
                           TVI_FIRST = static_cast<HTREEITEM>(-0x0FFFF),
                           TVI_LAST = static_cast<HTREEITEM>(-0x0FFFE),
                           TVI_SORT = static_cast<HTREEITEM>(-0x0FFFD);

// Messages.
inline constexpr UINT TV_FIRST = 0x1100;
inline constexpr UINT TVM_INSERTITEMA = TV_FIRST + 0, TVM_DELETEITEM = TV_FIRST + 1,
                      TVM_EXPAND = TV_FIRST + 2, TVM_GETITEMRECT = TV_FIRST + 4,
                      TVM_GETCOUNT = TV_FIRST + 5, TVM_GETINDENT = TV_FIRST + 6,
                      TVM_SETINDENT = TV_FIRST + 7, TVM_GETIMAGELIST = TV_FIRST + 8,
                      TVM_SETIMAGELIST = TV_FIRST + 9, TVM_GETNEXTITEM = TV_FIRST + 10,
                      TVM_SELECTITEM = TV_FIRST + 11, TVM_GETITEMA = TV_FIRST + 12,
                      TVM_SETITEMA = TV_FIRST + 13, TVM_EDITLABELA = TV_FIRST + 14,
                      TVM_GETEDITCONTROL = TV_FIRST + 15, TVM_GETVISIBLECOUNT = TV_FIRST + 16,
                      TVM_HITTEST = TV_FIRST + 17, TVM_ENSUREVISIBLE = TV_FIRST + 20,
                      TVM_ENDEDITLABELNOW = TV_FIRST + 22, TVM_GETTOOLTIPS = TV_FIRST + 25,
                      TVM_SETITEMHEIGHT = TV_FIRST + 27, TVM_GETITEMHEIGHT = TV_FIRST + 28,
                      TVM_INSERTITEMW = TV_FIRST + 50, TVM_GETITEMW = TV_FIRST + 62,
                      TVM_SETITEMW = TV_FIRST + 63, TVM_EDITLABELW = TV_FIRST + 65;

// Styles.
inline constexpr uint32_t TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4,
                          TVS_EDITLABELS = 0x8, TVS_DISABLEDRAGDROP = 0x10,
                          TVS_SHOWSELALWAYS = 0x20, TVS_NOTOOLTIPS = 0x80;

// TVITEM's mask.
inline constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8,
                      TVIF_HANDLE = 0x10, TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
// Item state bits.
inline constexpr UINT TVIS_FOCUSED = 0x1, TVIS_SELECTED = 0x2, TVIS_CUT = 0x4,
                      TVIS_DROPHILITED = 0x8, TVIS_BOLD = 0x10, TVIS_EXPANDED = 0x20,
                      TVIS_EXPANDEDONCE = 0x40, TVIS_OVERLAYMASK = 0x0F00,
                      TVIS_STATEIMAGEMASK = 0xF000;
inline constexpr int32_t I_IMAGECALLBACK = -1;
inline constexpr int32_t I_CHILDRENCALLBACK = -1;
inline char* const LPSTR_TEXTCALLBACKA = reinterpret_cast<char*>(static_cast<intptr_t>(-1));
inline char16_t* const LPSTR_TEXTCALLBACKW = reinterpret_cast<char16_t*>(static_cast<intptr_t>(-1));

// TVM_GETNEXTITEM and TVM_SELECTITEM.
inline constexpr WPARAM TVGN_ROOT = 0x0, TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_PARENT = 0x3,
                        TVGN_CHILD = 0x4, TVGN_FIRSTVISIBLE = 0x5, TVGN_NEXTVISIBLE = 0x6,
                        TVGN_PREVIOUSVISIBLE = 0x7, TVGN_DROPHILITE = 0x8, TVGN_CARET = 0x9,
                        TVGN_LASTVISIBLE = 0xA;
// TVM_EXPAND.
inline constexpr WPARAM TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3;
// TVM_SETIMAGELIST / TVM_GETIMAGELIST.
inline constexpr WPARAM TVSIL_NORMAL = 0, TVSIL_STATE = 2;
// TVHITTESTINFO's flags.
inline constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4,
                      TVHT_ONITEMINDENT = 0x8, TVHT_ONITEMBUTTON = 0x10, TVHT_ONITEMRIGHT = 0x20,
                      TVHT_ONITEMSTATEICON = 0x40, TVHT_ONITEM = 0x46, TVHT_ABOVE = 0x100,
                      TVHT_BELOW = 0x200, TVHT_TORIGHT = 0x400, TVHT_TOLEFT = 0x800;
// NMTREEVIEW's action for selection changes.
inline constexpr UINT TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2;

// Notification codes (NMHDR::code).
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2), NM_DBLCLK = static_cast<UINT>(-3),
                      NM_RETURN = static_cast<UINT>(-4), NM_RCLICK = static_cast<UINT>(-5),
                      NM_SETFOCUS = static_cast<UINT>(-7), NM_KILLFOCUS = static_cast<UINT>(-8);
inline constexpr UINT TVN_SELCHANGINGA = static_cast<UINT>(-401),
                      TVN_SELCHANGEDA = static_cast<UINT>(-402),
                      TVN_GETDISPINFOA = static_cast<UINT>(-403),
                      TVN_SETDISPINFOA = static_cast<UINT>(-404),
                      TVN_ITEMEXPANDINGA = static_cast<UINT>(-405),
                      TVN_ITEMEXPANDEDA = static_cast<UINT>(-406),
                      TVN_BEGINDRAGA = static_cast<UINT>(-407),
                      TVN_BEGINRDRAGA = static_cast<UINT>(-408),
                      TVN_DELETEITEMA = static_cast<UINT>(-409),
                      TVN_BEGINLABELEDITA = static_cast<UINT>(-410),
                      TVN_ENDLABELEDITA = static_cast<UINT>(-411),
                      TVN_KEYDOWN = static_cast<UINT>(-412),
                      TVN_SELCHANGINGW = static_cast<UINT>(-450),
                      TVN_SELCHANGEDW = static_cast<UINT>(-451),
                      TVN_GETDISPINFOW = static_cast<UINT>(-452),
                      TVN_SETDISPINFOW = static_cast<UINT>(-453),
                      TVN_ITEMEXPANDINGW = static_cast<UINT>(-454),
                      TVN_ITEMEXPANDEDW = static_cast<UINT>(-455),
                      TVN_BEGINDRAGW = static_cast<UINT>(-456),
                      TVN_BEGINRDRAGW = static_cast<UINT>(-457),
                      TVN_DELETEITEMW = static_cast<UINT>(-458),
                      TVN_BEGINLABELEDITW = static_cast<UINT>(-459),
                      TVN_ENDLABELEDITW = static_cast<UINT>(-460);

template <typename Char>
struct TTvItem {
  UINT mask = 0;
  HTREEITEM hItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  Char* pszText = nullptr;
  int32_t cchTextMax = 0;
  int32_t iImage = 0;
  int32_t iSelectedImage = 0;
  int32_t cChildren = 0;
  LPARAM lParam = 0;
};
using TVITEMA = TTvItem<char>;
using TVITEMW = TTvItem<char16_t>;

template <typename Char>
struct TTvInsertStruct {
  HTREEITEM hParent = 0;
  HTREEITEM hInsertAfter = 0;
  TTvItem<Char> item;
};
using TVINSERTSTRUCTA = TTvInsertStruct<char>;
using TVINSERTSTRUCTW = TTvInsertStruct<char16_t>;

template <typename Char>
struct TNmTreeView {
  NMHDR hdr;
  UINT action = 0;
  TTvItem<Char> itemOld;
  TTvItem<Char> itemNew;
  TPoint ptDrag;
};
using NMTREEVIEWA = TNmTreeView<char>;
using NMTREEVIEWW = TNmTreeView<char16_t>;

template <typename Char>
struct TNmTvDispInfo {
  NMHDR hdr;
  TTvItem<Char> item;
};
using NMTVDISPINFOA = TNmTvDispInfo<char>;
using NMTVDISPINFOW = TNmTvDispInfo<char16_t>;

struct NMTVKEYDOWN {
  NMHDR hdr;
  uint16_t wVKey = 0;
  UINT flags = 0;
};

struct TVHITTESTINFO {
  TPoint pt;  // client coordinates
  UINT flags = 0;
  HTREEITEM hItem = 0;
};

// TVM_GETITEMRECT: the item's handle goes in the rectangle's first bytes.
inline void SetTreeItemInRect(TRect& rect, HTREEITEM item) {
  static_assert(sizeof(TRect) >= sizeof(HTREEITEM));
  std::memcpy(static_cast<void*>(&rect), &item, sizeof item);
}

}  // namespace qv::win
