// What the tree view's files share: the items and the state of one tree view, the shown rows,
// notifications, geometry and painting (TreeViewPaint.cpp), the mouse, keys, label editing and
// the item tool tip (TreeViewInput.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/window/ControlStateSlot.h"
#include "platform/window/StdControlsInternal.h"
#include "platform/window/TreeViewClass.h"

namespace qv::win::detail::treeview {

constexpr int32_t kDefaultIndent = 19;
constexpr int32_t kMinIndent = 5;
constexpr int32_t kButtonSize = 9;     // the expand button's square
constexpr int32_t kLabelPadding = 2;   // the text's distance from the label's sides
constexpr int32_t kWheelRows = 3;      // rows a wheel notch scrolls
constexpr UINT kEditTimer = 0x5401;    // the delayed start of a label edit by a click
constexpr UINT kTipTimer = 0x5402;     // checks that the pointer still rests on the tipped label
constexpr UINT kTipCheckMs = 100;

struct TTvNode {
  HTREEITEM Handle = 0;
  TTvNode* Parent = nullptr;  // nullptr for top-level items
  TTvNode* First = nullptr;
  TTvNode* Last = nullptr;
  TTvNode* Next = nullptr;
  TTvNode* Prev = nullptr;
  std::u16string Text;
  bool TextCallback = false;
  bool ChildrenSet = false;   // TVIF_CHILDREN was given
  int32_t Children = 0;       // its value (I_CHILDRENCALLBACK: ask)
  int32_t Image = 0;
  int32_t SelectedImage = 0;
  UINT State = 0;
  LPARAM Param = 0;
  int32_t Row = -1;           // the shown row while the row list is valid; -1 hidden
};

// The state of one tree view, kept in the window's state slot. Notifications may destroy the
// window: the state lives until the outermost call into the procedure returns (Depth).
struct TTvState {
  std::unordered_map<HTREEITEM, std::unique_ptr<TTvNode>> Items;
  TTvNode* First = nullptr;   // the top-level items
  TTvNode* Last = nullptr;
  TTvNode* Caret = nullptr;   // the selected item
  TTvNode* Drop = nullptr;    // the drop-highlighted item
  std::vector<TTvNode*> Rows; // the shown items in order (every ancestor expanded)
  bool RowsValid = false;
  int32_t Top = 0;            // the first row shown
  int32_t Indent = kDefaultIndent;
  int32_t ItemHeight = 16;
  bool ItemHeightSet = false; // TVM_SETITEMHEIGHT fixed it
  uintptr_t Images = 0;       // the normal image list
  uintptr_t StateImages = 0;
  bool Focused = false;
  bool RedrawOff = false;
  bool Sizing = false;
  bool Dead = false;
  bool Destroying = false;
  int Depth = 0;
  // Label editing.
  HWND Edit;
  TTvNode* Editing = nullptr;
  WNDPROC EditProc;            // the edit's own procedure, under ours
  bool EndingEdit = false;
  TTvNode* EditPending = nullptr;  // a click on the selected label waits for the timer
  // The item tool tip.
  HWND Tip;
  TTvNode* Tipped = nullptr;
  // The state of a left press in progress (a double click's second press ends a pending edit).
  bool Tracking = false;
};

inline TTvState* TvStateOf(HWND wnd) { return ControlStateOf<TTvState>(wnd); }
inline uint32_t TvStyle(HWND wnd) { return static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE)); }
inline bool TvEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
inline TPoint TvPointOfParam(LPARAM lp) {
  return {static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
}

// ---- Items (TreeViewClass.cpp) ----

// The live item of a handle; nullptr for TVI_ROOT, 0 and anything else.
TTvNode* NodeOf(TTvState& s, HTREEITEM handle);
bool IsAncestor(const TTvNode* ancestor, const TTvNode* node);
// Every ancestor is expanded.
bool IsShown(const TTvNode* node);
int32_t DepthOf(const TTvNode* node);
// The label, asked of the parent for a callback label.
std::u16string LabelOf(HWND wnd, TTvState& s, TTvNode* node);
// The image shown (selected: the selected image), asked for a callback.
int32_t ImageOf(HWND wnd, TTvState& s, TTvNode* node, bool selected);
// The item shows an expand button.
bool HasButton(HWND wnd, TTvState& s, TTvNode* node);
// Changes the selection (notifying); false when refused or the window went.
bool SelectCaret(HWND wnd, TTvState& s, TTvNode* node, UINT action);
// Expands, collapses or toggles with the notifications; true when the state changed.
bool ExpandNode(HWND wnd, TTvState& s, TTvNode* node, WPARAM how);
// The window is still alive (a notification may have destroyed it).
inline bool Alive(const TTvState& s) { return !s.Dead; }

// ---- Notifications (TreeViewClass.cpp) ----

bool UnicodeNotifications(HWND wnd);
// Sends a bare NMHDR code; gives the answer.
LRESULT NotifySimple(HWND wnd, UINT code);
// NMTREEVIEW with the item's handle, state and data in itemNew (itemOld for old).
LRESULT NotifyTreeView(HWND wnd, UINT codeA, UINT codeW, UINT action, TTvNode* oldNode,
                       TTvNode* newNode, TPoint pt = {});
// TVN_SETDISPINFO with an edited label of a callback item.
void NotifySetDispText(HWND wnd, TTvNode* node, const std::u16string& text);

// ---- Rows, geometry, scrolling and painting (TreeViewPaint.cpp) ----

void EnsureRows(TTvState& s);
void InvalidateRows(TTvState& s);
int32_t RowCount(TTvState& s);
// Whole rows the client area shows (at least one).
int32_t PageRows(HWND wnd, const TTvState& s);
// The left edge of an item's image or label column: its depth's indent (plus the root's).
int32_t ItemLeft(HWND wnd, const TTvState& s, const TTvNode* node);
// The areas of a shown item's row in client coordinates.
struct TTvRowGeometry {
  TRect Row;
  TRect Button;      // empty without a button
  TRect StateImage;  // empty without one
  TRect Image;       // empty without one
  TRect Label;
};
TTvRowGeometry RowGeometry(HWND wnd, TTvState& s, TTvNode* node);
// The item under a client point and where on it (TVHT_ flags).
TTvNode* HitTest(HWND wnd, TTvState& s, TPoint p, UINT& flags);
void UpdateBars(HWND wnd, TTvState& s);
void SetTop(HWND wnd, TTvState& s, int32_t top);
void EnsureVisible(HWND wnd, TTvState& s, TTvNode* node);
void Scroll(HWND wnd, TTvState& s, WPARAM wp);
void RedrawAll(HWND wnd, TTvState& s);
void RedrawNode(HWND wnd, TTvState& s, TTvNode* node);
void MeasureItemHeight(HWND wnd, TTvState& s);
void Paint(HWND wnd, TTvState& s, gdi::HDC dc);
// The image size of a list (0 x 0 without one).
TSize ImageListSize(uintptr_t list);
bool DrawListImage(uintptr_t list, int32_t index, gdi::HDC dc, int32_t x, int32_t y);

// ---- Input, label editing and the tool tip (TreeViewInput.cpp) ----

void LeftPress(HWND wnd, TTvState& s, WPARAM keys, LPARAM lp, bool twice);
void RightPress(HWND wnd, TTvState& s, LPARAM lp);
LRESULT KeyDown(HWND wnd, TTvState& s, WPARAM vk, LPARAM lp);
void CharTyped(HWND wnd, TTvState& s, WPARAM wp);
void MouseMoved(HWND wnd, TTvState& s, LPARAM lp);
void TimerFired(HWND wnd, TTvState& s, WPARAM id);
// Starts editing a label; the edit window or 0 when refused.
HWND BeginEdit(HWND wnd, TTvState& s, TTvNode* node);
// Ends the edit in progress (cancel: a nil text); true when the label changed.
bool EndEdit(HWND wnd, TTvState& s, bool cancel);
void HideTip(HWND wnd, TTvState& s);

}  // namespace qv::win::detail::treeview
