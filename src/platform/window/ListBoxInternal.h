// What the LISTBOX class's files share: the state of a list box, the style tests, and the
// geometry, scrolling and painting of ListBoxGeometry.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/window/ListBoxClass.h"
#include "platform/window/ControlStateSlot.h"
#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail::listbox {

constexpr int32_t kMaxItemHeight = 255;
constexpr int32_t kTextIndent = 2;   // the text's distance from an item's left edge
constexpr int32_t kWheelLines = 3;   // items a wheel notch scrolls

struct TLbItem {
  std::u16string Text;
  uintptr_t Data = 0;
  int32_t Height = 0;  // variable-height lists only
  bool Selected = false;
};

// The state of one list box, kept in the window's state slot. Callbacks to the parent may
// destroy the window: the state lives on until the outermost call into the procedure
// returns (Depth), so nothing is used after it is freed.
struct TLbState {
  std::vector<std::unique_ptr<TLbItem>> Items;
  int32_t Top = 0;       // the first item shown (a column's first in a multi-column list)
  int32_t CurSel = -1;   // the selected item of a single-select list
  int32_t Caret = 0;     // the focus item
  int32_t Anchor = 0;    // where a Shift range starts
  int32_t ItemHeight = 16;
  int32_t ColumnWidth = kListBoxDefaultColumnWidth;
  bool HasVertBar = false;  // the window was created with WS_VSCROLL
  bool HasHorzBar = false;  // ... with WS_HSCROLL
  bool Focused = false;
  bool RedrawOff = false;
  bool Tracking = false;         // the left button is down
  bool TrackAdds = false;        // Ctrl was held at the press: the drag adds to the selection
  bool ChangedByMouse = false;   // the selection changed during the press
  bool Sizing = false;           // inside our own size change
  bool Dead = false;             // the window is gone
  int Depth = 0;
};

inline TLbState* LbStateOf(HWND wnd) { return ControlStateOf<TLbState>(wnd); }

inline uint32_t LbStyle(HWND wnd) { return static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE)); }
inline bool IsMulti(uint32_t style) { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
inline bool IsExtended(uint32_t style) { return (style & LBS_EXTENDEDSEL) != 0; }
inline bool IsOwnerDraw(uint32_t style) { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
inline bool HasStrings(uint32_t style) { return !IsOwnerDraw(style) || (style & LBS_HASSTRINGS); }
inline bool IsMultiColumn(uint32_t style) { return (style & LBS_MULTICOLUMN) != 0; }
inline bool IsVariable(uint32_t style) { return (style & LBS_OWNERDRAWVARIABLE) && !IsMultiColumn(style); }

inline int32_t Count(const TLbState& s) { return static_cast<int32_t>(s.Items.size()); }
inline bool ValidIndex(const TLbState& s, WPARAM index) {
  return static_cast<intptr_t>(index) >= 0 && static_cast<intptr_t>(index) < Count(s);
}

// The window that answers a list's item questions and colours: the parent of a child list; a
// pop-up list (the open list of a combo box) names its window in GWL_USERDATA, else its owner.
inline HWND ListOwner(HWND wnd) {
  if (!(GetWindowLongW(wnd, GWL_STYLE) & WS_CHILD)) {
    const HWND named(static_cast<uint32_t>(GetWindowLongPtrW(wnd, GWL_USERDATA)));
    if (IsWindow(named)) return named;
  }
  return GetParent(wnd);
}

inline TRect ClientOf(HWND wnd) {
  TRect r;
  GetClientRect(wnd, r);
  return r;
}

inline TPoint PointOfParam(LPARAM lp) {
  return {static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
}

inline void NotifyLb(HWND wnd, UINT code) {
  if (LbStyle(wnd) & LBS_NOTIFY) NotifyParent(wnd, code);
}

inline bool IsSelected(HWND wnd, const TLbState& s, int32_t index) {
  if (index < 0 || index >= Count(s)) return false;
  return IsMulti(LbStyle(wnd)) ? s.Items[static_cast<size_t>(index)]->Selected : s.CurSel == index;
}

// ---- Geometry and scrolling (ListBoxGeometry.cpp) ----

int32_t HeightOf(HWND wnd, const TLbState& s, int32_t index);
// Items a column holds (multi-column lists), at least one.
int32_t RowsPerColumn(HWND wnd, const TLbState& s);
// Whole items (fixed lists) or whole columns (multi-column lists) the client area shows.
int32_t FullRows(HWND wnd, const TLbState& s);
int32_t FullColumns(HWND wnd, const TLbState& s);
// An item's rectangle in client coordinates, also for items scrolled out of view.
TRect ItemRectOf(HWND wnd, const TLbState& s, int32_t index);
// The largest top index that still fills the client area.
int32_t MaxTop(HWND wnd, const TLbState& s);
// Items shown whole from the top (at least one): the vertical bar's page.
int32_t VisibleItems(HWND wnd, const TLbState& s);
void UpdateBars(HWND wnd, TLbState& s);
void Redraw(HWND wnd);
void RedrawItem(HWND wnd, const TLbState& s, int32_t index);
void SetTop(HWND wnd, TLbState& s, int32_t top);
// Scrolls as little as needed to show the item whole.
void EnsureVisible(HWND wnd, TLbState& s, int32_t index);
// The item whose rectangle holds the client point; -1 for none.
int32_t ItemAt(HWND wnd, const TLbState& s, TPoint p);
// The item nearest to a client point; -1 in an empty list.
int32_t NearestItem(HWND wnd, const TLbState& s, TPoint p);
// WM_VSCROLL / WM_HSCROLL of the window's own bars.
void Scroll(HWND wnd, TLbState& s, WPARAM wp, bool horizontal);
// Keeps the client height a whole number of fixed items, unless the style says otherwise.
void FitIntegralHeight(HWND wnd, TLbState& s);
void PaintList(HWND wnd, TLbState& s, gdi::HDC dc);

}  // namespace qv::win::detail::listbox
