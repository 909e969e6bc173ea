// What the COMBOBOX class's files share: the state of a combo box, the style tests, and the
// steps ComboBoxClass.cpp and ComboBoxView.cpp call in each other.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/window/ComboBoxClass.h"
#include "platform/window/ControlStateSlot.h"
#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {

// The edit child's procedure in front of the EDIT class's own.
LRESULT ComboEditWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);

namespace combobox {

constexpr int32_t kFieldPadding = 6;  // the field's height beyond its text or item
constexpr int32_t kFieldTextIndent = 2;

// The state of one combo box, kept in the window's state slot. Notifications may destroy the
// window: the state lives on until the outermost call into the procedure returns.
struct TCbState {
  HWND Wnd, Edit, List;
  int32_t FieldHeight = 16;  // client height of the selection field
  int32_t ListHeight = 0;    // the height given to the open list
  int32_t DroppedWidth = 0;
  int32_t SelAtOpen = -1;    // the selection the list opened with
  bool Dropped = false;
  bool Focused = false;      // the combo box, its edit or its list has the focus
  bool Tracking = false;     // the press that opened the list is still held on the combo box
  bool ListPressed = false;  // the left button went down inside the open list
  bool SettingEdit = false;  // the combo box itself is changing the edit's text
  bool Sizing = false;       // inside its own size change
  bool Dead = false;
  int Depth = 0;
};

using TCbUse = TControlStateUse<TCbState>;

inline TCbState* CbStateOf(HWND wnd) { return reinterpret_cast<TCbState*>(GetWindowLongPtrW(wnd, kStateSlot)); }

inline uint32_t CbStyle(HWND wnd) { return static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE)); }
inline uint32_t CbKind(HWND wnd) { return CbStyle(wnd) & 0x3; }
inline bool IsDropKind(HWND wnd) { return CbKind(wnd) != CBS_SIMPLE; }
inline bool IsOwnerDrawn(HWND wnd) { return (CbStyle(wnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }

inline TRect ClientRectOf(HWND wnd) {
  TRect r;
  GetClientRect(wnd, r);
  return r;
}

inline TPoint PointOfParam(LPARAM lp) {
  return {static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
}

inline bool Holds(const TRect& r, TPoint p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

// ---- ComboBoxClass.cpp ----

void NotifyCb(TCbState& s, UINT code);
int32_t CurSel(const TCbState& s);
std::u16string ItemText(const TCbState& s, int32_t index);
TRect ButtonRect(const TCbState& s);
// The field without the button.
TRect FieldRect(const TCbState& s);
// The field or edit shows the selected item (nothing for none).
void ShowSelection(TCbState& s);
// Selects the item in the list; gives whether the selection changed.
bool Select(TCbState& s, int32_t index);
// Closes the open list: a cancel puts back the selection it opened with.
void CloseUp(TCbState& s, bool ok);
// A click (or a release after tracking) on an item of the open list.
void ChooseFromList(TCbState& s, int32_t index);

// ---- ComboBoxView.cpp ----

void PaintCombo(TCbState& s, gdi::HDC dc);
// The list's owner-draw notices passed on to the parent as the combo box's own.
LRESULT RelayItemMessage(TCbState& s, UINT msg, WPARAM wp, LPARAM lp);
// The list's messages while it is a drop-down's pop-up, or a simple combo box's child.
LRESULT OpenListMessage(TCbState& s, HWND list, UINT msg, WPARAM wp, LPARAM lp);
LRESULT SimpleListMessage(TCbState& s, HWND list, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace combobox
}  // namespace qv::win::detail
