// The "SysTreeView32" class: items, selection, expansion, notifications and the messages (see
// TreeViewClass.h; rows and painting in TreeViewPaint.cpp, input and editing in
// TreeViewInput.cpp).
#include "platform/window/TreeViewClass.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window/EditClass.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/TreeViewInternal.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win::detail {
namespace treeview {

namespace {

// Handles are never given twice in the process, so a deleted item's handle names nothing.
HTREEITEM NewTreeHandle() {
  static std::atomic<uintptr_t> next{0x100};
  return next.fetch_add(1);
}

// The buffer a callback label is asked into, in characters.
constexpr int32_t kCallbackTextMax = 1024;

template <typename Char>
std::u16string TextFrom(const Char* text) {
  if (!text) return {};
  if constexpr (sizeof(Char) == 1)
    return FromAnsi(text);
  else
    return std::u16string(text);
}

template <typename Char>
bool IsTextCallback(const Char* text) {
  return reinterpret_cast<intptr_t>(text) == -1;
}

// Copies a label into a caller's buffer: at most max - 1 characters and the terminator.
template <typename Char>
void CopyLabel(const std::u16string& label, Char* out, int32_t max) {
  if (!out || IsTextCallback(out) || max <= 0) return;
  if constexpr (sizeof(Char) == 1) {
    const std::string text = ToAnsi(label);
    const size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
  } else {
    const size_t n = std::min(label.size(), static_cast<size_t>(max - 1));
    std::copy_n(label.data(), n, out);
    out[n] = 0;
  }
}

template <typename Char>
void FillHeaderItem(TTvItem<Char>& item, const TTvNode* node) {
  if (!node) return;
  item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  item.hItem = node->Handle;
  item.state = node->State;
  item.stateMask = 0xFFFF;
  item.lParam = node->Param;
}

template <typename Char>
LRESULT SendNotify(HWND wnd, NMHDR& hdr, UINT code) {
  hdr.hwndFrom = wnd;
  hdr.idFrom = static_cast<uintptr_t>(GetDlgCtrlID(wnd));
  hdr.code = code;
  const HWND parent = GetParent(wnd);
  if (!parent) return 0;
  return SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

// TVN_GETDISPINFO for the mask; the record as the parent left it.
template <typename Char>
TNmTvDispInfo<Char> AskDispInfo(HWND wnd, TTvNode* node, UINT mask, Char* buffer, int32_t max) {
  TNmTvDispInfo<Char> info;
  FillHeaderItem(info.item, node);
  info.item.mask = mask | TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  info.item.pszText = buffer;
  info.item.cchTextMax = max;
  info.item.iImage = node->Image;
  info.item.iSelectedImage = node->SelectedImage;
  info.item.cChildren = node->Children;
  if (buffer && max > 0) buffer[0] = 0;
  SendNotify<Char>(wnd, info.hdr, sizeof(Char) == 1 ? TVN_GETDISPINFOA : TVN_GETDISPINFOW);
  if (buffer && max > 0) buffer[max - 1] = 0;
  return info;
}

void LinkNode(TTvState& s, TTvNode* node, TTvNode* parent, TTvNode* after) {
  TTvNode*& first = parent ? parent->First : s.First;
  TTvNode*& last = parent ? parent->Last : s.Last;
  node->Parent = parent;
  node->Prev = after;
  node->Next = after ? after->Next : first;
  if (node->Next)
    node->Next->Prev = node;
  else
    last = node;
  if (after)
    after->Next = node;
  else
    first = node;
}

void UnlinkNode(TTvState& s, TTvNode* node) {
  TTvNode*& first = node->Parent ? node->Parent->First : s.First;
  TTvNode*& last = node->Parent ? node->Parent->Last : s.Last;
  if (node->Prev)
    node->Prev->Next = node->Next;
  else
    first = node->Next;
  if (node->Next)
    node->Next->Prev = node->Prev;
  else
    last = node->Prev;
  node->Prev = node->Next = nullptr;
}

// The node and its descendants, children before their parent.
void CollectPostOrder(TTvNode* node, std::vector<TTvNode*>& out) {
  // Iterative: a deep chain of items must not exhaust the stack.
  std::vector<std::pair<TTvNode*, bool>> stack{{node, false}};
  while (!stack.empty()) {
    auto [n, expanded] = stack.back();
    stack.pop_back();
    if (expanded) {
      out.push_back(n);
      continue;
    }
    stack.push_back({n, true});
    for (TTvNode* c = n->Last; c; c = c->Prev) stack.push_back({c, false});
  }
}

// The last shown item of the whole tree (the end of the rows).
TTvNode* LastShown(TTvState& s) {
  TTvNode* node = s.Last;
  while (node && (node->State & TVIS_EXPANDED) && node->Last) node = node->Last;
  return node;
}

// A node just inserted: the rows grow by it when it is the new last shown item, else they are
// made again when next needed.
void NoteInserted(HWND wnd, TTvState& s, TTvNode* node) {
  if (!IsShown(node)) {
    if (node->Parent && IsShown(node->Parent) && !node->Prev) RedrawNode(wnd, s, node->Parent);
    return;
  }
  if (s.RowsValid && LastShown(s) == node && !node->First) {
    node->Row = static_cast<int32_t>(s.Rows.size());
    s.Rows.push_back(node);
  } else {
    InvalidateRows(s);
  }
  if (!s.RedrawOff) {
    RedrawAll(wnd, s);
    UpdateBars(wnd, s);
  }
}

template <typename Char>
void ApplyItem(HWND wnd, TTvState& s, TTvNode* node, const TTvItem<Char>& item, bool inserting) {
  const UINT mask = item.mask;
  if (mask & TVIF_TEXT) {
    node->TextCallback = IsTextCallback(item.pszText);
    node->Text = node->TextCallback ? std::u16string() : TextFrom(item.pszText);
  }
  if (mask & TVIF_IMAGE) node->Image = item.iImage;
  if (mask & TVIF_SELECTEDIMAGE) node->SelectedImage = item.iSelectedImage;
  if (mask & TVIF_PARAM) node->Param = item.lParam;
  if (mask & TVIF_CHILDREN) {
    node->ChildrenSet = true;
    node->Children = item.cChildren;
  }
  if (mask & TVIF_STATE) {
    // Selection and the drop highlight belong to the caret and drop items: the bits may be set
    // for drawing, but the items stay what TVM_SELECTITEM made them.
    const UINT change = item.stateMask & 0xFFFF;
    const UINT old = node->State;
    node->State = (old & ~change) | (item.state & change);
    if (!inserting && ((old ^ node->State) & TVIS_EXPANDED) && IsShown(node)) {
      if (node->State & TVIS_EXPANDED) node->State |= TVIS_EXPANDEDONCE;
      InvalidateRows(s);
      if (!s.RedrawOff) {
        RedrawAll(wnd, s);
        UpdateBars(wnd, s);
      }
    }
  }
}

template <typename Char>
LRESULT InsertItem(HWND wnd, TTvState& s, const TTvInsertStruct<Char>* ins) {
  if (!ins) return 0;
  TTvNode* parent = nullptr;
  if (ins->hParent != 0 && ins->hParent != TVI_ROOT) {
    parent = NodeOf(s, ins->hParent);
    if (!parent) return 0;
  }
  TTvNode* after = nullptr;
  const HTREEITEM where = ins->hInsertAfter;
  if (where == TVI_FIRST) {
    after = nullptr;
  } else if (where == TVI_LAST || where == 0) {
    after = parent ? parent->Last : s.Last;
  } else if (where == TVI_SORT) {
    const std::u16string text = IsTextCallback(ins->item.pszText) ? std::u16string() : TextFrom(ins->item.pszText);
    after = nullptr;
    for (TTvNode* c = parent ? parent->First : s.First; c; c = c->Next) {
      if (c->TextCallback || c->Text > text) break;
      after = c;
    }
  } else {
    after = NodeOf(s, where);
    if (!after || after->Parent != parent) return 0;
  }
  HideTip(wnd, s);
  auto owned = std::make_unique<TTvNode>();
  TTvNode* node = owned.get();
  node->Handle = NewTreeHandle();
  ApplyItem(wnd, s, node, ins->item, true);
  node->State &= ~(TVIS_SELECTED | TVIS_DROPHILITED);
  s.Items.emplace(node->Handle, std::move(owned));
  LinkNode(s, node, parent, after);
  NoteInserted(wnd, s, node);
  return static_cast<LRESULT>(node->Handle);
}

template <typename Char>
LRESULT GetItem(HWND wnd, TTvState& s, TTvItem<Char>* item) {
  if (!item) return 0;
  const HTREEITEM handle = item->hItem;
  TTvNode* node = NodeOf(s, handle);
  if (!node) return 0;
  const UINT mask = item->mask;
  if (mask & TVIF_TEXT) {
    if (node->TextCallback) {
      // The parent fills the caller's buffer itself.
      Char* buffer = item->pszText;
      const int32_t max = item->cchTextMax;
      if (!buffer || IsTextCallback(buffer) || max <= 0) return 0;
      const auto info = AskDispInfo<Char>(wnd, node, TVIF_TEXT, buffer, max);
      if (!Alive(s) || !NodeOf(s, handle)) return 0;
      if (info.item.pszText != buffer && info.item.pszText && !IsTextCallback(info.item.pszText))
        CopyLabel(TextFrom(info.item.pszText), buffer, max);
    } else {
      CopyLabel(node->Text, item->pszText, item->cchTextMax);
    }
  }
  if (mask & TVIF_IMAGE) item->iImage = node->Image;
  if (mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = node->SelectedImage;
  if (mask & TVIF_PARAM) item->lParam = node->Param;
  if (mask & TVIF_STATE) item->state = node->State;
  if (mask & TVIF_CHILDREN) item->cChildren = node->ChildrenSet ? node->Children : (node->First ? 1 : 0);
  return 1;
}

template <typename Char>
LRESULT SetItem(HWND wnd, TTvState& s, const TTvItem<Char>* item) {
  if (!item) return 0;
  TTvNode* node = NodeOf(s, item->hItem);
  if (!node) return 0;
  HideTip(wnd, s);
  ApplyItem(wnd, s, node, *item, false);
  RedrawNode(wnd, s, node);
  return 1;
}

LRESULT DeleteItems(HWND wnd, TTvState& s, HTREEITEM handle) {
  const bool all = handle == TVI_ROOT || handle == 0;
  if (!all && !NodeOf(s, handle)) return 0;
  // An edit of a label that goes ends first, cancelled (its notification may change the tree).
  if (s.Editing && (all || s.Editing->Handle == handle || IsAncestor(NodeOf(s, handle), s.Editing))) {
    EndEdit(wnd, s, true);
    if (!Alive(s)) return 1;
    if (!all && !NodeOf(s, handle)) return 0;
  }
  std::vector<TTvNode*> gone;
  TTvNode* root = nullptr;
  if (all) {
    std::vector<TTvNode*> tops;
    for (TTvNode* n = s.First; n; n = n->Next) tops.push_back(n);
    for (TTvNode* n : tops) CollectPostOrder(n, gone);
    s.First = s.Last = nullptr;
  } else {
    root = NodeOf(s, handle);
    CollectPostOrder(root, gone);
  }
  if (gone.empty()) return 1;
  HideTip(wnd, s);
  // The caret's successor, when the caret goes with the items.
  const bool caretGone = s.Caret && std::find(gone.begin(), gone.end(), s.Caret) != gone.end();
  TTvNode* successor = nullptr;
  if (caretGone && root) successor = root->Next ? root->Next : root->Prev ? root->Prev : root->Parent;
  if (root) UnlinkNode(s, root);
  // Out of the tree first: nothing a notification does can reach them any more.
  std::vector<std::unique_ptr<TTvNode>> owned;
  owned.reserve(gone.size());
  for (TTvNode* n : gone) {
    auto it = s.Items.find(n->Handle);
    if (it == s.Items.end()) continue;
    owned.push_back(std::move(it->second));
    s.Items.erase(it);
  }
  if (caretGone) s.Caret = nullptr;
  if (s.Drop && !NodeOf(s, s.Drop->Handle)) s.Drop = nullptr;
  if (s.EditPending && !NodeOf(s, s.EditPending->Handle)) s.EditPending = nullptr;
  InvalidateRows(s);
  if (!s.Destroying && !s.RedrawOff) {
    s.Top = std::clamp(s.Top, 0, std::max(0, RowCount(s) - PageRows(wnd, s)));
    RedrawAll(wnd, s);
    UpdateBars(wnd, s);
  }
  const HTREEITEM successorHandle = successor ? successor->Handle : 0;
  for (const auto& n : owned) {
    NotifyTreeView(wnd, TVN_DELETEITEMA, TVN_DELETEITEMW, 0, n.get(), nullptr);
    if (!Alive(s)) return 1;
  }
  if (!s.Destroying) {
    if (TTvNode* next = NodeOf(s, successorHandle)) SelectCaret(wnd, s, next, TVC_UNKNOWN);
  }
  return 1;
}

TTvNode* NextShown(TTvNode* node) {
  if ((node->State & TVIS_EXPANDED) && node->First) return node->First;
  for (TTvNode* n = node; n; n = n->Parent)
    if (n->Next) return n->Next;
  return nullptr;
}

TTvNode* PrevShown(TTvNode* node) {
  if (node->Prev) {
    TTvNode* n = node->Prev;
    while ((n->State & TVIS_EXPANDED) && n->Last) n = n->Last;
    return n;
  }
  return node->Parent;
}

LRESULT GetNextItem(TTvState& s, WPARAM code, HTREEITEM handle) {
  auto result = [](TTvNode* n) { return static_cast<LRESULT>(n ? n->Handle : 0); };
  switch (code & 0xFF) {
    case TVGN_ROOT: return result(s.First);
    case TVGN_CARET: return result(s.Caret);
    case TVGN_DROPHILITE: return result(s.Drop);
    case TVGN_FIRSTVISIBLE: {
      EnsureRows(s);
      return s.Top >= 0 && s.Top < static_cast<int32_t>(s.Rows.size()) ? result(s.Rows[static_cast<size_t>(s.Top)]) : 0;
    }
    case TVGN_LASTVISIBLE: return result(LastShown(s));
    case TVGN_CHILD:
      if (handle == 0 || handle == TVI_ROOT) return result(s.First);
      break;
    default: break;
  }
  TTvNode* node = NodeOf(s, handle);
  if (!node) return 0;
  switch (code & 0xFF) {
    case TVGN_NEXT: return result(node->Next);
    case TVGN_PREVIOUS: return result(node->Prev);
    case TVGN_PARENT: return result(node->Parent);
    case TVGN_CHILD: return result(node->First);
    case TVGN_NEXTVISIBLE: return IsShown(node) ? result(NextShown(node)) : 0;
    case TVGN_PREVIOUSVISIBLE: return IsShown(node) ? result(PrevShown(node)) : 0;
    default: return 0;
  }
}

// Expands every collapsed ancestor (with the notifications); false when one refused.
bool ExpandAncestors(HWND wnd, TTvState& s, TTvNode* node) {
  const HTREEITEM handle = node->Handle;
  std::vector<HTREEITEM> chain;
  for (TTvNode* p = node->Parent; p; p = p->Parent) chain.push_back(p->Handle);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TTvNode* p = NodeOf(s, *it);
    if (!p) return false;
    if (!(p->State & TVIS_EXPANDED)) ExpandNode(wnd, s, p, TVE_EXPAND);
    if (!Alive(s) || !NodeOf(s, handle)) return false;
  }
  return IsShown(node);
}

LRESULT SelectItem(HWND wnd, TTvState& s, WPARAM code, HTREEITEM handle) {
  TTvNode* node = nullptr;
  if (handle != 0) {
    node = NodeOf(s, handle);
    if (!node) return 0;
  }
  switch (code & 0xFF) {
    case TVGN_CARET:
      if (!SelectCaret(wnd, s, node, TVC_UNKNOWN)) return 0;
      return 1;
    case TVGN_DROPHILITE: {
      if (s.Drop == node) return 1;
      TTvNode* old = s.Drop;
      if (old) old->State &= ~TVIS_DROPHILITED;
      s.Drop = node;
      if (node) node->State |= TVIS_DROPHILITED;
      RedrawNode(wnd, s, old);
      RedrawNode(wnd, s, node);
      return 1;
    }
    case TVGN_FIRSTVISIBLE: {
      if (!node || !ExpandAncestors(wnd, s, node)) return 0;
      EnsureRows(s);
      SetTop(wnd, s, node->Row);
      return 1;
    }
    default: return 0;
  }
}

LRESULT GetItemRect(HWND wnd, TTvState& s, WPARAM textOnly, LPARAM lp) {
  auto* rect = reinterpret_cast<TRect*>(lp);
  if (!rect) return 0;
  HTREEITEM handle = 0;
  std::memcpy(&handle, static_cast<const void*>(rect), sizeof handle);
  TTvNode* node = NodeOf(s, handle);
  if (!node || !IsShown(node)) return 0;
  const TTvRowGeometry g = RowGeometry(wnd, s, node);
  *rect = textOnly ? g.Label : g.Row;
  return 1;
}

LRESULT HitTestMessage(HWND wnd, TTvState& s, LPARAM lp) {
  auto* info = reinterpret_cast<TVHITTESTINFO*>(lp);
  if (!info) return 0;
  UINT flags = 0;
  TTvNode* node = HitTest(wnd, s, info->pt, flags);
  info->flags = flags;
  info->hItem = node ? node->Handle : 0;
  return static_cast<LRESULT>(info->hItem);
}

LRESULT SetImageList(HWND wnd, TTvState& s, WPARAM which, LPARAM list) {
  uintptr_t& slot = which == TVSIL_STATE ? s.StateImages : s.Images;
  if (which != TVSIL_STATE && which != TVSIL_NORMAL) return 0;
  const uintptr_t old = slot;
  slot = static_cast<uintptr_t>(list);
  MeasureItemHeight(wnd, s);
  RedrawAll(wnd, s);
  UpdateBars(wnd, s);
  return static_cast<LRESULT>(old);
}

LRESULT TreeMessage(HWND wnd, TTvState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case TVM_INSERTITEMA: return InsertItem(wnd, s, reinterpret_cast<const TVINSERTSTRUCTA*>(lp));
    case TVM_INSERTITEMW: return InsertItem(wnd, s, reinterpret_cast<const TVINSERTSTRUCTW*>(lp));
    case TVM_DELETEITEM: return DeleteItems(wnd, s, static_cast<HTREEITEM>(lp));
    case TVM_EXPAND: {
      TTvNode* node = NodeOf(s, static_cast<HTREEITEM>(lp));
      if (!node) return 0;
      const WPARAM how = wp & 0x3;
      if (how != TVE_EXPAND && how != TVE_COLLAPSE && how != TVE_TOGGLE) return 0;
      return ExpandNode(wnd, s, node, how) ? 1 : 0;
    }
    case TVM_GETITEMRECT: return GetItemRect(wnd, s, wp, lp);
    case TVM_GETCOUNT: return static_cast<LRESULT>(s.Items.size());
    case TVM_GETINDENT: return s.Indent;
    case TVM_SETINDENT:
      s.Indent = std::max(kMinIndent, static_cast<int32_t>(std::min<WPARAM>(wp, 0x7FFF)));
      HideTip(wnd, s);
      RedrawAll(wnd, s);
      return 1;
    case TVM_GETIMAGELIST:
      return static_cast<LRESULT>(wp == TVSIL_STATE ? s.StateImages : wp == TVSIL_NORMAL ? s.Images : 0);
    case TVM_SETIMAGELIST: return SetImageList(wnd, s, wp, lp);
    case TVM_GETNEXTITEM: return GetNextItem(s, wp, static_cast<HTREEITEM>(lp));
    case TVM_SELECTITEM: return SelectItem(wnd, s, wp, static_cast<HTREEITEM>(lp));
    case TVM_GETITEMA: return GetItem(wnd, s, reinterpret_cast<TVITEMA*>(lp));
    case TVM_GETITEMW: return GetItem(wnd, s, reinterpret_cast<TVITEMW*>(lp));
    case TVM_SETITEMA: return SetItem(wnd, s, reinterpret_cast<const TVITEMA*>(lp));
    case TVM_SETITEMW: return SetItem(wnd, s, reinterpret_cast<const TVITEMW*>(lp));
    case TVM_EDITLABELA:
    case TVM_EDITLABELW: {
      TTvNode* node = NodeOf(s, static_cast<HTREEITEM>(lp));
      return node ? static_cast<LRESULT>(BeginEdit(wnd, s, node).Value) : 0;
    }
    case TVM_GETEDITCONTROL: return static_cast<LRESULT>(s.Edit.Value);
    case TVM_ENDEDITLABELNOW: return s.Editing ? (EndEdit(wnd, s, wp != 0), 1) : 0;
    case TVM_GETVISIBLECOUNT: return PageRows(wnd, s);
    case TVM_HITTEST: return HitTestMessage(wnd, s, lp);
    case TVM_ENSUREVISIBLE: {
      TTvNode* node = NodeOf(s, static_cast<HTREEITEM>(lp));
      if (!node || !ExpandAncestors(wnd, s, node)) return 0;
      EnsureVisible(wnd, s, node);
      return 1;
    }
    case TVM_GETTOOLTIPS: return static_cast<LRESULT>(s.Tip.Value);
    case TVM_SETITEMHEIGHT: {
      const int32_t old = s.ItemHeight;
      const auto height = static_cast<int32_t>(static_cast<intptr_t>(wp));
      s.ItemHeightSet = height > 0;
      if (height > 0) s.ItemHeight = std::min(height, 0x7FFF);
      MeasureItemHeight(wnd, s);
      RedrawAll(wnd, s);
      UpdateBars(wnd, s);
      return old;
    }
    case TVM_GETITEMHEIGHT: return s.ItemHeight;
    default: return ControlDefProc(wnd, msg, wp, lp);
  }
}

LRESULT WindowMessage(HWND wnd, TTvState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      MeasureItemHeight(wnd, s);
      return result;
    }
    case WM_DESTROY:
      s.Destroying = true;
      if (s.Edit) {
        const HWND edit = s.Edit;
        s.Edit = HWND();
        s.Editing = nullptr;
        DestroyWindow(edit);
      }
      HideTip(wnd, s);
      if (s.Tip) DestroyWindow(s.Tip);
      s.Tip = HWND();
      DeleteItems(wnd, s, TVI_ROOT);
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_GETDLGCODE: return s.Editing ? DLGC_WANTALLKEYS : DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      SetControlFont(wnd, wp, lp);
      MeasureItemHeight(wnd, s);
      RedrawAll(wnd, s);
      UpdateBars(wnd, s);
      return 0;
    case WM_GETFONT: return static_cast<LRESULT>(GetWindowLongPtrW(wnd, kFontSlot));
    case WM_SETREDRAW: {
      s.RedrawOff = wp == 0;
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      if (!s.RedrawOff) {
        s.Top = std::clamp(s.Top, 0, std::max(0, RowCount(s) - PageRows(wnd, s)));
        UpdateBars(wnd, s);
      }
      return result;
    }
    case WM_SIZE:
      if (!s.Sizing) {
        HideTip(wnd, s);
        UpdateBars(wnd, s);
        RedrawAll(wnd, s);
      }
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_STYLECHANGED:
      HideTip(wnd, s);
      RedrawAll(wnd, s);
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_SETFOCUS:
      s.Focused = true;
      RedrawNode(wnd, s, s.Caret);
      NotifySimple(wnd, NM_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.Focused = false;
      s.EditPending = nullptr;
      KillTimer(wnd, kEditTimer);
      RedrawNode(wnd, s, s.Caret);
      NotifySimple(wnd, NM_KILLFOCUS);
      return 0;
    case WM_ENABLE:
    case WM_UPDATEUISTATE: {
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      RedrawAll(wnd, s);
      return result;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const gdi::HDC dc = BeginPaint(wnd, ps);
      if (dc) Paint(wnd, s, dc);
      EndPaint(wnd, ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: LeftPress(wnd, s, wp, lp, msg == WM_LBUTTONDBLCLK); return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: RightPress(wnd, s, lp); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: return 0;
    case WM_MOUSEMOVE: MouseMoved(wnd, s, lp); return 0;
    case WM_TIMER: TimerFired(wnd, s, wp); return 0;
    case WM_MOUSEWHEEL: {
      HideTip(wnd, s);
      const int32_t notches = -static_cast<int16_t>((wp >> 16) & 0xFFFF) / WHEEL_DELTA;
      SetTop(wnd, s, s.Top + notches * kWheelRows);
      return 0;
    }
    case WM_VSCROLL:
      if (lp == 0) Scroll(wnd, s, wp);
      return 0;
    case WM_KEYDOWN: return KeyDown(wnd, s, wp, lp);
    case WM_CHAR: CharTyped(wnd, s, wp); return 0;
    case WM_COMMAND:
      // The label editor lost the focus: the edit ends and keeps its text.
      if (s.Edit && static_cast<uint32_t>(lp) == s.Edit.Value && ((wp >> 16) & 0xFFFF) == EN_KILLFOCUS &&
          !s.EndingEdit)
        EndEdit(wnd, s, false);
      return 0;
    default: return TreeMessage(wnd, s, msg, wp, lp);
  }
}

}  // namespace

// ---- Items ----

TTvNode* NodeOf(TTvState& s, HTREEITEM handle) {
  if (handle == 0) return nullptr;
  const auto it = s.Items.find(handle);
  return it == s.Items.end() ? nullptr : it->second.get();
}

bool IsAncestor(const TTvNode* ancestor, const TTvNode* node) {
  for (const TTvNode* p = node ? node->Parent : nullptr; p; p = p->Parent)
    if (p == ancestor) return true;
  return false;
}

bool IsShown(const TTvNode* node) {
  for (const TTvNode* p = node->Parent; p; p = p->Parent)
    if (!(p->State & TVIS_EXPANDED)) return false;
  return true;
}

int32_t DepthOf(const TTvNode* node) {
  int32_t depth = 0;
  for (const TTvNode* p = node->Parent; p; p = p->Parent) ++depth;
  return depth;
}

std::u16string LabelOf(HWND wnd, TTvState& s, TTvNode* node) {
  if (!node->TextCallback) return node->Text;
  const HTREEITEM handle = node->Handle;
  std::u16string label;
  if (UnicodeNotifications(wnd)) {
    std::vector<char16_t> buffer(kCallbackTextMax, 0);
    const auto info = AskDispInfo<char16_t>(wnd, node, TVIF_TEXT, buffer.data(), kCallbackTextMax);
    if (info.item.pszText && !IsTextCallback(info.item.pszText)) label = TextFrom(info.item.pszText);
  } else {
    std::vector<char> buffer(kCallbackTextMax, 0);
    const auto info = AskDispInfo<char>(wnd, node, TVIF_TEXT, buffer.data(), kCallbackTextMax);
    if (info.item.pszText && !IsTextCallback(info.item.pszText)) label = TextFrom(info.item.pszText);
  }
  (void)s;
  (void)handle;
  return label;
}

int32_t ImageOf(HWND wnd, TTvState& s, TTvNode* node, bool selected) {
  (void)s;
  const int32_t value = selected ? node->SelectedImage : node->Image;
  if (value != I_IMAGECALLBACK) return value;
  const UINT mask = selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
  if (UnicodeNotifications(wnd)) {
    const auto info = AskDispInfo<char16_t>(wnd, node, mask, nullptr, 0);
    return selected ? info.item.iSelectedImage : info.item.iImage;
  }
  const auto info = AskDispInfo<char>(wnd, node, mask, nullptr, 0);
  return selected ? info.item.iSelectedImage : info.item.iImage;
}

bool HasButton(HWND wnd, TTvState& s, TTvNode* node) {
  (void)s;
  if (!node->ChildrenSet) return node->First != nullptr;
  if (node->Children != I_CHILDRENCALLBACK) return node->Children != 0;
  if (UnicodeNotifications(wnd)) return AskDispInfo<char16_t>(wnd, node, TVIF_CHILDREN, nullptr, 0).item.cChildren != 0;
  return AskDispInfo<char>(wnd, node, TVIF_CHILDREN, nullptr, 0).item.cChildren != 0;
}

bool SelectCaret(HWND wnd, TTvState& s, TTvNode* node, UINT action) {
  if (node == s.Caret) {
    if (node) {
      ExpandAncestors(wnd, s, node);
      if (Alive(s) && NodeOf(s, node->Handle)) EnsureVisible(wnd, s, node);
    }
    return true;
  }
  const HTREEITEM handle = node ? node->Handle : 0;
  TTvNode* old = s.Caret;
  const HTREEITEM oldHandle = old ? old->Handle : 0;
  if (NotifyTreeView(wnd, TVN_SELCHANGINGA, TVN_SELCHANGINGW, action, old, node) != 0) return false;
  if (!Alive(s)) return false;
  node = NodeOf(s, handle);
  if (handle && !node) return false;
  old = NodeOf(s, oldHandle);
  if (old) {
    old->State &= ~TVIS_SELECTED;
    RedrawNode(wnd, s, old);
  }
  s.Caret = node;
  if (node) {
    node->State |= TVIS_SELECTED;
    ExpandAncestors(wnd, s, node);
    if (!Alive(s)) return false;
    if ((node = NodeOf(s, handle)) != nullptr) {
      EnsureVisible(wnd, s, node);
      RedrawNode(wnd, s, node);
    }
  }
  NotifyTreeView(wnd, TVN_SELCHANGEDA, TVN_SELCHANGEDW, action, NodeOf(s, oldHandle), node);
  return Alive(s);
}

bool ExpandNode(HWND wnd, TTvState& s, TTvNode* node, WPARAM how) {
  const bool expanded = (node->State & TVIS_EXPANDED) != 0;
  if (how == TVE_TOGGLE) how = expanded ? TVE_COLLAPSE : TVE_EXPAND;
  if ((how == TVE_EXPAND) == expanded) return false;
  if (how == TVE_EXPAND && !node->First && !HasButton(wnd, s, node)) return false;
  const HTREEITEM handle = node->Handle;
  if (NotifyTreeView(wnd, TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDINGW, static_cast<UINT>(how), nullptr, node) != 0)
    return false;
  if (!Alive(s) || !(node = NodeOf(s, handle))) return false;
  HideTip(wnd, s);
  if (how == TVE_EXPAND)
    node->State |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  else
    node->State &= ~TVIS_EXPANDED;
  if (IsShown(node)) {
    InvalidateRows(s);
    if (!s.RedrawOff) {
      s.Top = std::clamp(s.Top, 0, std::max(0, RowCount(s) - PageRows(wnd, s)));
      RedrawAll(wnd, s);
      UpdateBars(wnd, s);
    }
  }
  // A collapsed subtree cannot hold the selection.
  if (how == TVE_COLLAPSE && s.Caret && IsAncestor(node, s.Caret)) {
    SelectCaret(wnd, s, node, TVC_UNKNOWN);
    if (!Alive(s) || !(node = NodeOf(s, handle))) return true;
  }
  NotifyTreeView(wnd, TVN_ITEMEXPANDEDA, TVN_ITEMEXPANDEDW, static_cast<UINT>(how), nullptr, node);
  return true;
}

// ---- Notifications ----

bool UnicodeNotifications(HWND wnd) {
  const HWND parent = GetParent(wnd);
  return parent && IsWindowUnicode(parent);
}

LRESULT NotifySimple(HWND wnd, UINT code) {
  NMHDR hdr;
  return SendNotify<char>(wnd, hdr, code);
}

LRESULT NotifyTreeView(HWND wnd, UINT codeA, UINT codeW, UINT action, TTvNode* oldNode, TTvNode* newNode,
                       TPoint pt) {
  if (UnicodeNotifications(wnd)) {
    NMTREEVIEWW nm;
    nm.action = action;
    FillHeaderItem(nm.itemOld, oldNode);
    FillHeaderItem(nm.itemNew, newNode);
    nm.ptDrag = pt;
    return SendNotify<char16_t>(wnd, nm.hdr, codeW);
  }
  NMTREEVIEWA nm;
  nm.action = action;
  FillHeaderItem(nm.itemOld, oldNode);
  FillHeaderItem(nm.itemNew, newNode);
  nm.ptDrag = pt;
  return SendNotify<char>(wnd, nm.hdr, codeA);
}

// Sends TVN_SETDISPINFO with an edited label (the item's label is a callback).
void NotifySetDispText(HWND wnd, TTvNode* node, const std::u16string& text) {
  if (UnicodeNotifications(wnd)) {
    NMTVDISPINFOW info;
    FillHeaderItem(info.item, node);
    std::u16string copy = text;
    info.item.mask |= TVIF_TEXT;
    info.item.pszText = copy.data();
    info.item.cchTextMax = static_cast<int32_t>(copy.size() + 1);
    SendNotify<char16_t>(wnd, info.hdr, TVN_SETDISPINFOW);
    return;
  }
  NMTVDISPINFOA info;
  FillHeaderItem(info.item, node);
  std::string copy = ToAnsi(text);
  info.item.mask |= TVIF_TEXT;
  info.item.pszText = copy.data();
  info.item.cchTextMax = static_cast<int32_t>(copy.size() + 1);
  SendNotify<char>(wnd, info.hdr, TVN_SETDISPINFOA);
}

}  // namespace treeview

LRESULT TreeViewWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DispatchWithControlState<treeview::TTvState>(wnd, msg, wp, lp, treeview::WindowMessage);
}

}  // namespace qv::win::detail
