// TTreeView: the window's parameters and re-creation, notifications as events, the label
// editor, the mouse bridge, drag-over highlighting and images.
#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/Exceptions.h"
#include "framework/Forms.h"
#include "framework/TreeViews.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// The right-click node while the window reported NM_RCLICK without RightClickSelect: never a
// node, only compared.
TTreeNode* RightClickMarker() {
  // The address of this byte is unique in the program, so no node can have it. It must be ruled
  // out before the field is used as a node, as GetSelected does.
  static char marker;
  return reinterpret_cast<TTreeNode*>(&marker);
}

LPARAM TreeMouseParam(TPoint point) {
  // Packs a point the way mouse messages carry it, x in the low 16 bits and y in the next. The
  // masks keep a negative x from spilling into y: (-5, 10) becomes 0x000AFFFB.
  return static_cast<LPARAM>((static_cast<uint32_t>(point.X) & 0xFFFF) |
                             ((static_cast<uint32_t>(point.Y) & 0xFFFF) << 16));
}

TPoint TreeMousePoint(LPARAM lParam) {
  // The 16-bit casts bring the sign back, so 0xFFFB reads as -5. Points left of or above the
  // window occur while the mouse is captured.
  return TPoint{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

bool TreeRectHolds(const TRect& r, TPoint p) {
  // The right and bottom edges lie outside, as usual for window rectangles.
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

}  // namespace

// ---- Published table and messages ----

const TClassInfo& TTreeView::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TTreeView::GetIndent, &TTreeView::SetIndent>("Indent"),
      Prop<&TTreeView::ReadOnly, &TTreeView::SetReadOnly>("ReadOnly"),
      Prop<&TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"),
      Prop<&TTreeView::OnChange>("OnChange"),
  };
  static const TClassInfo info = ClassInfoOf<TTreeView, TWinControl>("TTreeView", props);
  return info;
}

const TMessageTable& TTreeView::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_LBUTTONDOWN, TTreeView, WMLButtonDown),
      QV_MESSAGE(win::WM_RBUTTONDOWN, TTreeView, WMRButtonDown),
      QV_MESSAGE(win::WM_RBUTTONUP, TTreeView, WMRButtonUp),
      QV_MESSAGE(CM_COLORCHANGED, TTreeView, CMColorChanged),
      QV_MESSAGE(CM_SYSCOLORCHANGE, TTreeView, CMSysColorChange),
      QV_MESSAGE(CM_DRAG, TTreeView, CMDrag),
      QV_MESSAGE(CN_NOTIFY, TTreeView, CNNotify),
  };
  static const TMessageTable table = MessageTableOf<TWinControl>(entries);
  return table;
}

// ---- Construction ----

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner), items_(std::make_unique<TTreeNodes>(this)) {
  // The tree window tracks a press by itself (see WMLButtonDown), so the control must not capture
  // the mouse as well.
  SetControlStyle(static_cast<uint16_t>(ControlStyle() & ~csCaptureMouse));
  SetTabStop(true);
  SetParentColor(false);
  // The thunk is a window procedure bound to this object, which lets the label editor's messages
  // arrive in EditWndProc. It has to live as long as an editor may point at it.
  editorThunk_ = CreateMethodThunk({[](void* object, TMessageRecord& message) {
                                      static_cast<TTreeView*>(object)->EditWndProc(message);
                                    },
                                    this});
  imageLink_.OnChange = [this](TCustomImageList* list) { ImageListChange(list); };
}

TTreeView::~TTreeView() {
  // The nodes go through the deletion events while the view is whole.
  items_->Clear();
  items_->FreeNodesQuietly();
  savedNodes_.reset();
  // The link's sender is compared before the list is touched: after the list was freed, images_
  // may still hold its old address.
  if (images_ && imageLink_.Sender() == images_) images_->UnregisterChanges(&imageLink_);
  images_ = nullptr;
  // The editor may outlive the view only as a window: it gets its own procedure back.
  if (editorWindow_ && win::IsWindow(editorWindow_) && win::GetWindowProc(editorWindow_) == editorThunk_)
    win::SetWindowLongPtrA(editorWindow_, win::GWL_WNDPROC, win::WndProcToLong(editorProc_));
  // Released only after the editor has its own procedure back, since a message to the editor would
  // otherwise jump into freed code.
  ReleaseMethodThunk(editorThunk_);
}

TTreeNode* TTreeView::CreateNode() { return new TTreeNode(items_.get()); }

LRESULT TTreeView::Send(uint32_t msg, WPARAM wParam, LPARAM lParam) const {
  // Without a window every query yields 0, which callers take as no item; asking never creates the
  // window.
  if (!HandleAllocated()) return 0;
  return win::SendMessageA(Handle(), msg, wParam, lParam);
}

// ---- Styles ----

void TTreeView::SetStyleBit(uint32_t bits, bool on) {
  // With no window there is nothing to do: the setter has stored its field, and CreateParams turns
  // the fields into the same styles later.
  if (!HandleAllocated()) return;
  const auto style = static_cast<uint32_t>(win::GetWindowLongA(Handle(), win::GWL_STYLE));
  const uint32_t changed = on ? (style | bits) : (style & ~bits);
  // A style that is already right is not written again, which also saves the repaint.
  if (changed != style) {
    win::SetWindowLongA(Handle(), win::GWL_STYLE, static_cast<int32_t>(changed));
    Invalidate();
  }
}

void TTreeView::SetShowLines(bool value) {
  if (showLines_ == value) return;
  showLines_ = value;
  SetStyleBit(win::TVS_HASLINES, value);
}

void TTreeView::SetShowRoot(bool value) {
  if (showRoot_ == value) return;
  showRoot_ = value;
  SetStyleBit(win::TVS_LINESATROOT, value);
}

void TTreeView::SetShowButtons(bool value) {
  if (showButtons_ == value) return;
  showButtons_ = value;
  SetStyleBit(win::TVS_HASBUTTONS, value);
}

void TTreeView::SetReadOnly(bool value) {
  if (readOnly_ == value) return;
  readOnly_ = value;
  // The style allows editing, so it is the opposite of the property.
  SetStyleBit(win::TVS_EDITLABELS, !value);
}

void TTreeView::SetToolTips(bool value) {
  if (toolTips_ == value) return;
  toolTips_ = value;
  SetStyleBit(win::TVS_NOTOOLTIPS, !value);
}

void TTreeView::SetDragMode(TDragMode mode) {
  if (mode == DragMode()) return;
  // This style also works in reverse: the window may report drags only in automatic mode.
  // CreateParams applies the same rule.
  SetStyleBit(win::TVS_DISABLEDRAGDROP, mode != dmAutomatic);
  TWinControl::SetDragMode(mode);
}

int32_t TTreeView::GetIndent() const {
  // A saved indent of -1 means none is kept, and reads as 0.
  if (!HandleAllocated()) return savedIndent_ >= 0 ? savedIndent_ : 0;
  return static_cast<int32_t>(Send(win::TVM_GETINDENT));
}

void TTreeView::SetIndent(int32_t value) {
  value = std::max(0, value);
  if (!HandleAllocated()) {
    // Kept for the window still to come.
    savedIndent_ = value;
    return;
  }
  if (value != GetIndent()) Send(win::TVM_SETINDENT, static_cast<WPARAM>(value));
}

// ---- Images ----

TCustomImageList* TTreeView::Images() const {
  // A freed list unregistered the link: it is no longer the view's.
  return images_ && imageLink_.Sender() == images_ ? images_ : nullptr;
}

void TTreeView::SetImages(TCustomImageList* list) {
  // Images() is asked instead of the field, so a list that was freed meanwhile is not called.
  if (TCustomImageList* old = Images()) old->UnregisterChanges(&imageLink_);
  images_ = list;
  if (list) list->RegisterChanges(&imageLink_);
  // A null list sends 0, which takes the images away from the window.
  if (HandleAllocated())
    Send(win::TVM_SETIMAGELIST, win::TVSIL_NORMAL, list ? static_cast<LPARAM>(list->GetHandle()) : 0);
}

void TTreeView::ImageListChange(TCustomImageList* list) {
  // A late report from a list that is no longer the view's must not replace the current images.
  if (!HandleAllocated() || list != Images()) return;
  Send(win::TVM_SETIMAGELIST, win::TVSIL_NORMAL, static_cast<LPARAM>(list->GetHandle()));
}

// ---- Selection, top and drop target ----

TTreeNode* TTreeView::GetSelected() const {
  if (!HandleAllocated()) return nullptr;
  // During a right click with RightClickSelect the clicked node passes for the selected one,
  // although the window's own selection has not moved. WMRButtonDown ends this by clearing the
  // field.
  if (RightClickSelect && rightClickNode_ && rightClickNode_ != RightClickMarker()) return rightClickNode_;
  return items_->GetNode(static_cast<win::HTREEITEM>(Send(win::TVM_GETNEXTITEM, win::TVGN_CARET, 0)));
}

void TTreeView::SetSelected(TTreeNode* node) {
  if (node)
    node->SetSelected(true);
  else if (HandleAllocated())
    Send(win::TVM_SELECTITEM, win::TVGN_CARET, 0);
}

TTreeNode* TTreeView::GetTopItem() const {
  if (!HandleAllocated()) return nullptr;
  return items_->GetNode(static_cast<win::HTREEITEM>(Send(win::TVM_GETNEXTITEM, win::TVGN_FIRSTVISIBLE, 0)));
}

void TTreeView::SetTopItem(TTreeNode* node) {
  if (!HandleAllocated() || !node) return;
  Send(win::TVM_SELECTITEM, win::TVGN_FIRSTVISIBLE, static_cast<LPARAM>(node->ItemId()));
}

TTreeNode* TTreeView::GetDropTarget() const {
  if (!HandleAllocated()) return nullptr;
  TTreeNode* node = items_->GetNode(static_cast<win::HTREEITEM>(Send(win::TVM_GETNEXTITEM, win::TVGN_DROPHILITE, 0)));
  // Once the drag has left the view the highlight is gone, and the node remembered by CMDrag
  // answers instead.
  return node ? node : dropNode_;
}

void TTreeView::SetDropTarget(TTreeNode* node) {
  if (!HandleAllocated()) return;
  if (node)
    node->SetDropTarget(true);
  else
    Send(win::TVM_SELECTITEM, win::TVGN_DROPHILITE, 0);
}

TTreeNode* TTreeView::GetNodeAt(int32_t x, int32_t y) const {
  if (!HandleAllocated()) return nullptr;
  win::TVHITTESTINFO info;
  info.pt = {x, y};
  // The hit flags are not looked at: whatever item the window returns for the point counts, not
  // just a hit on its label.
  return items_->GetNode(static_cast<win::HTREEITEM>(Send(win::TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info))));
}

void TTreeView::FullExpand() {
  // Walks the top-level nodes only and leaves the levels below to Expand(true).
  for (TTreeNode* node = items_->GetFirstNode(); node; node = node->GetNextSibling()) node->Expand(true);
}

TTreeNode* TTreeView::GetNodeFromItem(const win::TVITEMA& item) const {
  if (item.mask & win::TVIF_PARAM) {
    // The item's parameter holds the node's address. It is checked against the view's nodes before
    // use, so the address of a node already gone gives null.
    auto* node = reinterpret_cast<TTreeNode*>(item.lParam);
    return items_->Owns(node) ? node : nullptr;
  }
  return items_->GetNode(item.hItem);
}

// ---- Events ----

bool TTreeView::CanEdit(TTreeNode* node) {
  // Starts as true, so without a handler the edit goes ahead.
  bool allow = true;
  if (OnEditing) OnEditing(this, node, allow);
  return allow;
}

bool TTreeView::CanChange(TTreeNode* node) {
  bool allow = true;
  if (OnChanging) OnChanging(this, node, allow);
  return allow;
}

void TTreeView::Change(TTreeNode* node) {
  if (OnChange) OnChange(this, node);
}

void TTreeView::Edit(const win::TVITEMA& item) {
  // A nil text: the edit was cancelled.
  if (!item.pszText || item.pszText == win::LPSTR_TEXTCALLBACKA) return;
  TTreeNode* node = GetNodeFromItem(item);
  std::string text = item.pszText;
  if (OnEdited) OnEdited(this, node, text);
  // The handler may have changed the text or deleted the node, so ownership is checked once more
  // after it.
  if (items_->Owns(node)) node->SetText(std::move(text));
}

void TTreeView::GetImageIndex(TTreeNode* node) {
  if (OnGetImageIndex) OnGetImageIndex(this, node);
}

void TTreeView::GetSelectedIndex(TTreeNode* node) {
  if (OnGetSelectedIndex) OnGetSelectedIndex(this, node);
}

// ---- Notifications ----

void TTreeView::CNNotify(TMessageRecord& message) {
  auto* header = reinterpret_cast<win::NMHDR*>(message.LParam);
  // The check for items_ covers notifications that arrive while the view has no node collection.
  if (!header || !items_) return;
  switch (header->code) {
    case win::TVN_GETDISPINFOA: {
      auto& item = reinterpret_cast<win::NMTVDISPINFOA*>(message.LParam)->item;
      TTreeNode* node = GetNodeFromItem(item);
      if (!node) break;
      // The callback value is a marker and not a buffer, so nothing may be written through it.
      if ((item.mask & win::TVIF_TEXT) && item.pszText && item.pszText != win::LPSTR_TEXTCALLBACKA &&
          item.cchTextMax > 0) {
        // One byte is kept for the terminator: with room for 260, a text of 300 is cut to 259
        // characters and a zero.
        const size_t n = std::min(node->Text().size(), static_cast<size_t>(item.cchTextMax - 1));
        std::memcpy(item.pszText, node->Text().data(), n);
        item.pszText[n] = 0;
      }
      if (item.mask & win::TVIF_IMAGE) {
        GetImageIndex(node);
        // The event may have deleted the node, so it is read only if the view still owns it. The
        // second event below gets the same checks before and after.
        if (items_->Owns(node)) item.iImage = node->ImageIndex();
      }
      if ((item.mask & win::TVIF_SELECTEDIMAGE) && items_->Owns(node)) {
        GetSelectedIndex(node);
        if (items_->Owns(node)) item.iSelectedImage = node->SelectedIndex();
      }
      break;
    }
    case win::TVN_SETDISPINFOA: {
      const auto& item = reinterpret_cast<win::NMTVDISPINFOA*>(message.LParam)->item;
      TTreeNode* node = GetNodeFromItem(item);
      if (node && (item.mask & win::TVIF_TEXT) && item.pszText && item.pszText != win::LPSTR_TEXTCALLBACKA)
        node->text_ = item.pszText;
      break;
    }
    case win::TVN_SELCHANGINGA: {
      const auto* nm = reinterpret_cast<win::NMTREEVIEWA*>(message.LParam);
      // A result of 1 makes the window keep its present selection.
      if (!CanChange(GetNodeFromItem(nm->itemNew))) message.Result = 1;
      break;
    }
    case win::TVN_SELCHANGEDA: {
      const auto* nm = reinterpret_cast<win::NMTREEVIEWA*>(message.LParam);
      Change(GetNodeFromItem(nm->itemNew));
      break;
    }
    case win::TVN_BEGINLABELEDITA: {
      const auto& item = reinterpret_cast<win::NMTVDISPINFOA*>(message.LParam)->item;
      // During a drag the edit is refused without asking OnEditing. Otherwise the editor already
      // exists at this notification and can be hooked.
      if (Dragging() || !CanEdit(GetNodeFromItem(item)))
        message.Result = 1;
      else
        SubclassEditor();
      break;
    }
    case win::TVN_ENDLABELEDITA: Edit(reinterpret_cast<win::NMTVDISPINFOA*>(message.LParam)->item); break;
    case win::TVN_DELETEITEMA: {
      // A window being destroyed reports each of its items as deleted. Those nodes were saved by
      // DestroyWnd, which also frees them, so they are not deleted here.
      if (destroyingWindow_) break;
      const auto* nm = reinterpret_cast<win::NMTREEVIEWA*>(message.LParam);
      if (TTreeNode* node = GetNodeFromItem(nm->itemOld)) {
        // The window is already removing the item. Clearing the handle first keeps Delete from
        // asking it to remove the same item again.
        node->itemId_ = 0;
        items_->Delete(node);
      }
      break;
    }
    // Read by WMLButtonDown once the window's own tracking has returned.
    case win::TVN_BEGINDRAGA: dragStarted_ = true; break;
    case win::NM_RCLICK:
      if (RightClickSelect) {
        const TPoint p = CursorClientPoint();
        // Set before the button-up is performed, as the handlers run from there ask GetSelected
        // for the clicked node.
        rightClickNode_ = GetNodeAt(p.X, p.Y);
        Perform(win::WM_RBUTTONUP, 0, TreeMouseParam(p));
      } else {
        // Here the button-up is left to WMRButtonDown, which finds the marker when the inherited
        // handling is done.
        rightClickNode_ = RightClickMarker();
      }
      break;
    default: break;
  }
}

// ---- The label editor ----

void TTreeView::SubclassEditor() {
  const win::HWND editor{static_cast<uint32_t>(Send(win::TVM_GETEDITCONTROL))};
  if (!editor) return;
  editorWindow_ = editor;
  // The editor's own procedure must be read before it is replaced; read afterwards it would be the
  // thunk, and EditWndProc would call itself without end.
  editorProc_ = win::GetWindowProc(editor);
  win::SetWindowLongPtrA(editor, win::GWL_WNDPROC, win::WndProcToLong(editorThunk_));
}

void TTreeView::EditWndProc(TMessageRecord& message) {
  const win::HWND editor = editorWindow_;
  switch (message.Msg) {
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN:
      // The view's key handling comes first, so its key events also fire while a label is edited.
      // A key it takes never reaches the editor.
      if (DoKeyDown(message)) return;
      break;
    case win::WM_KEYUP:
    case win::WM_SYSKEYUP:
      if (DoKeyUp(message)) return;
      break;
    case win::WM_CHAR:
      if (DoKeyPress(message)) return;
      break;
    case CN_KEYDOWN:
    case CN_CHAR:
    case CN_SYSKEYDOWN:
    // The framework's own key messages are answered by the view in the editor's place.
    case CN_SYSCHAR: WndProc(message); return;
    default: break;
  }
  // The procedure and the window are held in locals, because the last message clears editorWindow_
  // and still has to be passed on after that.
  const win::WNDPROC proc = editorProc_;
  if (message.Msg == win::WM_NCDESTROY) {
    // The editor goes: it gets its own procedure back and is forgotten.
    win::SetWindowLongPtrA(editor, win::GWL_WNDPROC, win::WndProcToLong(proc));
    editorWindow_ = win::HWND();
  }
  message.Result = win::CallWindowProcA(proc, editor, message.Msg, message.WParam, message.LParam);
}

// ---- Window ----

void TTreeView::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  InheritSystemClass(params, win::kTreeViewClassName);
  // The plain border gives way to the sunken client edge set below.
  params.Style &= ~win::WS_BORDER;
  params.Style |= win::TVS_SHOWSELALWAYS;
  // These styles mirror the ones the setters change through SetStyleBit. A new style property
  // needs both places, or it is lost when the window is made again.
  if (showLines_) params.Style |= win::TVS_HASLINES;
  if (showRoot_) params.Style |= win::TVS_LINESATROOT;
  if (showButtons_) params.Style |= win::TVS_HASBUTTONS;
  if (!readOnly_) params.Style |= win::TVS_EDITLABELS;
  if (DragMode() != dmAutomatic) params.Style |= win::TVS_DISABLEDRAGDROP;
  if (!toolTips_) params.Style |= win::TVS_NOTOOLTIPS;
  params.ExStyle |= win::WS_EX_CLIENTEDGE;
  params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TTreeView::CreateWnd() {
  // Reset before the window exists, so that item deletions count again as deletions of nodes.
  destroyingWindow_ = false;
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  if (savedNodes_) {
    // Moved into a local, so the saved stream is used once and freed on leaving, even if reading
    // throws something else.
    const std::unique_ptr<TMemoryStream> saved = std::move(savedNodes_);
    try {
      items_->ReadData(*saved);
    } catch (const EAbort&) {
      // A cut stream keeps what was read.
    }
    // The nodes are new objects after reading, so the top and selected ones are found by their
    // position in the whole tree.
    SetTopItem(items_->GetNodeAt(savedTopIndex_));
    SetSelected(items_->GetNodeAt(savedSelectedIndex_));
  }
  if (savedIndent_ != -1) {
    SetIndent(savedIndent_);
    // Back to "none kept": from here on the window holds the indent.
    savedIndent_ = -1;
  }
  // The new window knows nothing of the images, so a list that is still alive is handed over
  // again.
  if (TCustomImageList* list = Images())
    Send(win::TVM_SETIMAGELIST, win::TVSIL_NORMAL, static_cast<LPARAM>(list->GetHandle()));
}

void TTreeView::DestroyWnd() {
  // Set before anything else, so the delete notifications sent while the window goes are ignored
  // by CNNotify.
  destroyingWindow_ = true;
  if (items_->GetCount() > 0) {
    auto stream = std::make_unique<TMemoryStream>();
    items_->WriteData(*stream);
    // Rewound, because ReadData in CreateWnd reads from the current position.
    stream->MoveToPosition(0);
    savedNodes_ = std::move(stream);
    if (TTreeNode* top = GetTopItem()) savedTopIndex_ = top->GetAbsoluteIndex();
    if (TTreeNode* selected = GetSelected()) savedSelectedIndex_ = selected->GetAbsoluteIndex();
  }
  // Like the top and selected nodes, the indent must be asked for while the window still exists.
  savedIndent_ = GetIndent();
  TWinControl::DestroyWnd();
  // The nodes come back as new objects with the new window.
  items_->FreeNodesQuietly();
}

// ---- Messages ----

TPoint TTreeView::CursorClientPoint() { return GetCursorPointInControl(this); }

void TTreeView::WndProc(TMessageRecord& message) {
  if ((message.Msg == win::WM_LBUTTONDOWN || message.Msg == win::WM_LBUTTONDBLCLK) && DragMode() == dmAutomatic &&
      !Dragging()) {
    // Straight to the handlers: the windowed control's automatic drag start must not run.
    if (!IsControlMouseMsg(message)) {
      // The flag is set here because the inherited procedure is bypassed on this path.
      SetControlState(ControlState() | csLButtonDown);
      Dispatch(message);
    }
    return;
  }
  // With automatic dragging this is reached only while a drag is running, as the branch above
  // takes the other double clicks.
  if (message.Msg == win::WM_LBUTTONDBLCLK && !ExpandOnDblClick) {
    // The window neither expands nor collapses; a double click on the selected label is one.
    if (TTreeNode* node = GetSelected(); node && TreeRectHolds(node->DisplayRect(true), TreeMousePoint(message.LParam)))
      DblClick();
    return;
  }
  TWinControl::WndProc(message);
}

void TTreeView::WMLButtonDown(TMessageRecord& message) {
  // Cleared before the inherited call, during which CNNotify may set it.
  dragStarted_ = false;
  // Kept now, since the cursor may have moved off the pressed node by the time the tracking ends.
  const TPoint press = TreeMousePoint(message.LParam);
  const win::HWND window = Handle();
  // The window tracks the press itself and may report TVN_BEGINDRAG meanwhile.
  Inherited(ClassMessages(), message);
  // Handlers run during the press may have destroyed the window or made it again. The rest would
  // then act on the wrong window.
  if (!win::IsWindow(window) || Handle() != window || DragMode() != dmAutomatic) return;
  SetFocus();
  if (!dragStarted_) {
    // The window swallowed the release.
    Perform(win::WM_LBUTTONUP, 0, TreeMouseParam(CursorClientPoint()));
  } else if (TTreeNode* node = GetNodeAt(press.X, press.Y)) {
    // The pressed node is focused and selected before the drag begins, so the drag's handlers find
    // it through GetSelected.
    node->SetFocused(true);
    node->SetSelected(true);
    BeginDrag(false);
  }
}

void TTreeView::WMRButtonDown(TMessageRecord& message) {
  // Forgets any earlier click, so that a marker found below can only come from this press.
  rightClickNode_ = nullptr;
  if (RightClickSelect) {
    // The window's tracking only; its NM_RCLICK performs the button-up.
    DefaultHandler(message);
  } else {
    Inherited(ClassMessages(), message);
    if (rightClickNode_ == RightClickMarker()) Perform(win::WM_RBUTTONUP, 0, TreeMouseParam(CursorClientPoint()));
  }
  // From here GetSelected reports the window's real selection again.
  rightClickNode_ = nullptr;
}

void TTreeView::WMRButtonUp(TMessageRecord& message) {
  // With RightClickSelect, OnMouseDown comes here and sees the clicked node as selected.
  if (RightClickSelect) DoMouseDown(message, mbRight, 0);
  Inherited(ClassMessages(), message);
}

void TTreeView::CMColorChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // The nodes survive this only as saved data: DestroyWnd writes them and CreateWnd reads them
  // into new objects, so node pointers held elsewhere are no longer valid.
  RecreateWnd();
}

void TTreeView::CMSysColorChange(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if ((ComponentState() & csLoading) || !HandleAllocated()) return;
  // The framework's message is turned back into the system's, the form the tree window itself
  // understands.
  TMessageRecord sys{win::WM_SYSCOLORCHANGE, message.WParam, message.LParam, 0};
  DefaultHandler(sys);
}

// ---- Dragging ----

void TTreeView::DoStartDrag(TDragObject*& dragObject) {
  TWinControl::DoStartDrag(dragObject);
  dropNode_ = nullptr;
}

void TTreeView::DoEndDrag(TControl* target, int32_t x, int32_t y) {
  TWinControl::DoEndDrag(target, x, y);
  // Cleared after the inherited call, so whatever runs in it can still ask for the drop target.
  dropNode_ = nullptr;
}

void TTreeView::DoDragOver(TPoint client, bool accepted) {
  TTreeNode* node = GetNodeAt(client.X, client.Y);
  // Empty space leaves the highlight alone, and a node already highlighted needs nothing. A
  // remembered node is the exception: after leaving over A and coming back to A, GetDropTarget
  // returns A although its highlight is gone, so it must be set again.
  if (!node || (node == GetDropTarget() && node != dropNode_)) return;
  dropNode_ = nullptr;
  node->SetDropTarget(accepted);
}

void TTreeView::CMDrag(TMessageRecord& message) {
  // The inherited handling runs first because it leaves in Result whether the drag is accepted,
  // which the move case reads.
  Inherited(ClassMessages(), message);
  const auto* rec = reinterpret_cast<const TDragRec*>(message.LParam);
  if (!rec) return;
  switch (message.WParam) {
    case dmDragLeave: {
      // Remembered, so that the drop handler still finds it.
      TTreeNode* target = GetDropTarget();
      // The target is read before the highlight is removed and stored after, since the window
      // could no longer name it.
      SetDropTarget(nullptr);
      dropNode_ = target;
      break;
    }
    // The record holds screen coordinates, while the hit test needs client ones.
    case dmDragMove: DoDragOver(ScreenToClient(rec->Pos), message.Result != 0); break;
    // The drop has been handled by the inherited call, so the remembered node has done its work.
    case dmDragDrop: dropNode_ = nullptr; break;
    default: break;
  }
}

std::span<const TClassInfo* const> TreeViewClasses() {
  static const TClassInfo* const classes[] = {&TTreeView::StaticClass()};
  return classes;
}

}  // namespace qv
