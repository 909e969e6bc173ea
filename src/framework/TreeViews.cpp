// TTreeNode and TTreeNodes: the nodes as item data of the tree view's window, navigation,
// moving, and the node stream that carries the tree across a re-creation of the window.
#include "framework/TreeViews.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/Exceptions.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// The state bit each TNodeState kind tests.
constexpr uint32_t kNodeStateBits[] = {win::TVIS_CUT, win::TVIS_DROPHILITED, win::TVIS_FOCUSED,
                                       win::TVIS_SELECTED, win::TVIS_EXPANDED};

// Writes the value low byte first whatever the machine's byte order, so 284 (0x11C) becomes 1C 01
// 00 00. The shifts run on an unsigned copy, which gives negative values such as -1 a defined
// form, FF FF FF FF.
void PutTreeInt32(uint8_t* at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetTreeInt32(const uint8_t* at) {
  uint32_t v = 0;
  // Each byte is widened to 32 unsigned bits before the shift. Shifted as a plain int, a top byte
  // of 0x80 or more would reach the sign bit.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

// The field takes 8 bytes even where pointers are narrower, which keeps the offsets of a record
// fixed.
void PutTreePointer(uint8_t* at, const void* value) {
  const auto v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Rebuilds the address itself, not what it points to. The pointer means something only in the
// process that wrote it and while its target lives.
void* GetTreePointer(const uint8_t* at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(at[i]) << (8 * i);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(v));
}

}  // namespace

// ---- TTreeNode ----

TTreeNode::TTreeNode(TTreeNodes* owner) : owner_(owner) {
  // Registration happens at construction, before the node has an item, so Owns knows it from the
  // start.
  if (owner_) owner_->nodes_.insert(this);
}

TTreeNode::~TTreeNode() {
  // Set before any message goes out: the window's report about this item can lead back to
  // TTreeNodes::Delete, which must not delete the node a second time.
  deleting_ = true;
  TTreeView* view = TreeView();
  // The view keeps plain pointers to these two nodes, so they are cleared here before they can
  // dangle.
  if (view && view->dropNode_ == this) view->dropNode_ = nullptr;
  if (view && view->rightClickNode_ == this) view->rightClickNode_ = nullptr;
  if (itemId_ != 0) {
    // The parent loses its expand button with its only child.
    TTreeNode* parent = GetParent();
    // A parent that is itself being destroyed is left alone. ChildCountIs(1) holds while this
    // node's item is still in place, so the check has to come before the item is deleted.
    if (parent && !parent->deleting_ && parent->ChildCountIs(1)) {
      parent->Collapse(false);
      parent->SetHasChildren(false);
    }
    // The window reports every item below as deleted, which frees their nodes; this one's
    // destruction has begun, so its report only fires OnDeletion.
    if (itemId_ != 0) Send(win::TVM_DELETEITEM, 0, static_cast<LPARAM>(itemId_));
  }
  data_ = nullptr;
  // Removed from the set after the item's deletion: Delete begins with Owns, so an earlier erase
  // would make it ignore the report for this node.
  if (owner_) owner_->nodes_.erase(this);
}

TTreeView* TTreeNode::TreeView() const { return owner_ ? owner_->owner_ : nullptr; }

// Returns 0 without a window and never creates one. Callers read that 0 as false, no item or no
// neighbour, so navigation and state queries need no window check of their own.
LRESULT TTreeNode::Send(uint32_t msg, WPARAM wParam, LPARAM lParam) const {
  TTreeView* view = TreeView();
  if (!view || !view->HandleAllocated()) return 0;
  return win::SendMessageA(view->Handle(), msg, wParam, lParam);
}

void TTreeNode::SetText(std::string text) {
  // The node holds the real text and the item is told to ask for it by callback. Setting the
  // callback value again makes the window treat the item's text as changed.
  text_ = std::move(text);
  if (!itemId_) return;
  win::TVITEMA item;
  item.mask = win::TVIF_TEXT;
  item.hItem = itemId_;
  item.pszText = win::LPSTR_TEXTCALLBACKA;
  Send(win::TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void TTreeNode::SetImageIndex(int32_t index) {
  imageIndex_ = index;
  if (!itemId_) return;
  win::TVITEMA item;
  item.mask = win::TVIF_IMAGE | win::TVIF_HANDLE;
  item.hItem = itemId_;
  // As with the text, the item gets the callback marker and not the number, which stays in
  // imageIndex_.
  item.iImage = win::I_IMAGECALLBACK;
  Send(win::TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void TTreeNode::SetSelectedIndex(int32_t index) {
  selectedIndex_ = index;
  if (!itemId_) return;
  win::TVITEMA item;
  item.mask = win::TVIF_SELECTEDIMAGE | win::TVIF_HANDLE;
  item.hItem = itemId_;
  item.iSelectedImage = win::I_IMAGECALLBACK;
  Send(win::TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void TTreeNode::SetStateBits(uint32_t mask, uint32_t bits) {
  if (!itemId_) return;
  win::TVITEMA item;
  item.mask = win::TVIF_STATE | win::TVIF_HANDLE;
  item.hItem = itemId_;
  item.stateMask = mask;
  // Bits outside the mask are dropped, so a caller's value cannot spill into neighbouring state
  // fields.
  item.state = bits & mask;
  Send(win::TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void TTreeNode::SetOverlayIndex(int32_t index) {
  overlayIndex_ = index;
  // The overlay field is one-based with 0 for none, hence the +1: index 0 gives 0x100, and -1
  // gives 0, which removes the overlay.
  SetStateBits(win::TVIS_OVERLAYMASK, static_cast<uint32_t>(index + 1) << 8);
}

void TTreeNode::SetStateIndex(int32_t index) {
  stateIndex_ = index;
  // The state image number sits in bits 12 to 15, so index 3 gives 0x3000. There is no +1 here:
  // index 0 and a negative index both store 0, which shows no state image.
  SetStateBits(win::TVIS_STATEIMAGEMASK, index >= 0 ? static_cast<uint32_t>(index) << 12 : 0);
}

bool TTreeNode::GetState(TNodeState kind) const {
  // The bound on kind protects the table lookup below. The table's order must follow the values of
  // TNodeState.
  if (!itemId_ || kind > nsExpanded) return false;
  const uint32_t bit = kNodeStateBits[kind];
  win::TVITEMA item;
  item.mask = win::TVIF_STATE;
  item.hItem = itemId_;
  item.stateMask = bit;
  if (!Send(win::TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return false;
  return (item.state & bit) != 0;
}

void TTreeNode::SetExpanded(bool on) {
  if (on)
    Expand(false);
  else
    Collapse(false);
}

// Switching off clears the caret only if this node has it; otherwise the selection of another node
// would be lost.
void TTreeNode::SetSelected(bool on) {
  if (on)
    Send(win::TVM_SELECTITEM, win::TVGN_CARET, static_cast<LPARAM>(itemId_));
  else if (GetSelected())
    Send(win::TVM_SELECTITEM, win::TVGN_CARET, 0);
}

void TTreeNode::SetDropTarget(bool on) {
  if (on)
    Send(win::TVM_SELECTITEM, win::TVGN_DROPHILITE, static_cast<LPARAM>(itemId_));
  else if (GetDropTarget())
    Send(win::TVM_SELECTITEM, win::TVGN_DROPHILITE, 0);
}

// Writes the state bit directly and does not go through TVM_SELECTITEM, so the selection stays
// where it is.
void TTreeNode::SetFocused(bool on) { SetStateBits(win::TVIS_FOCUSED, on ? win::TVIS_FOCUSED : 0); }

bool TTreeNode::HasChildren() const {
  if (!itemId_) return false;
  win::TVITEMA item;
  item.mask = win::TVIF_CHILDREN;
  item.hItem = itemId_;
  if (!Send(win::TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return false;
  // This is the flag kept in the item, not a count of its children. A negative value, which stands
  // for a callback, reads as no children.
  return item.cChildren > 0;
}

void TTreeNode::SetHasChildren(bool on) {
  if (!itemId_) return;
  win::TVITEMA item;
  item.mask = win::TVIF_CHILDREN;
  item.hItem = itemId_;
  item.cChildren = on ? 1 : 0;
  Send(win::TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// The window knows the neighbours as item handles; GetNode turns a handle back into a node and
// yields nullptr if the item carries no live node of this collection.
TTreeNode* TTreeNode::NodeOfNext(WPARAM code) const {
  if (!itemId_ || !owner_) return nullptr;
  const auto next = static_cast<win::HTREEITEM>(Send(win::TVM_GETNEXTITEM, code, static_cast<LPARAM>(itemId_)));
  return next ? owner_->GetNode(next) : nullptr;
}

TTreeNode* TTreeNode::GetParent() const { return NodeOfNext(win::TVGN_PARENT); }
TTreeNode* TTreeNode::GetNextSibling() const { return NodeOfNext(win::TVGN_NEXT); }
TTreeNode* TTreeNode::GetPrevSibling() const { return NodeOfNext(win::TVGN_PREVIOUS); }
TTreeNode* TTreeNode::GetFirstChild() const { return NodeOfNext(win::TVGN_CHILD); }

TTreeNode* TTreeNode::GetLastChild() const {
  TTreeNode* node = GetFirstChild();
  if (!node) return nullptr;
  while (TTreeNode* next = node->GetNextSibling()) node = next;
  return node;
}

// This node is not consulted, so child's own siblings are walked even if child belongs to another
// parent.
TTreeNode* TTreeNode::GetNextChild(TTreeNode* child) const { return child ? child->GetNextSibling() : nullptr; }

// Goes down first, then climbs until some ancestor has a next sibling. With A holding B, B holding
// C, and D after A, the step from C passes B and A and returns D.
TTreeNode* TTreeNode::GetNext() const {
  if (TTreeNode* child = GetFirstChild()) return child;
  for (const TTreeNode* node = this; node; node = node->GetParent())
    if (TTreeNode* next = node->GetNextSibling()) return next;
  return nullptr;
}

// The predecessor is the deepest last descendant of the previous sibling, or the parent when there
// is no such sibling.
TTreeNode* TTreeNode::GetPrev() const {
  TTreeNode* node = GetPrevSibling();
  if (!node) return GetParent();
  while (TTreeNode* last = node->GetLastChild()) node = last;
  return node;
}

// Walks back to the start of the tree, so the cost grows with the position. With A holding B, and
// C after A, C passes B and A and gets 2.
int32_t TTreeNode::GetAbsoluteIndex() const {
  int32_t index = 0;
  for (const TTreeNode* node = GetPrev(); node; node = node->GetPrev()) ++index;
  return index;
}

// Counts direct children by walking them through the window; deeper descendants are not included.
int32_t TTreeNode::GetCount() const {
  int32_t count = 0;
  for (TTreeNode* node = GetFirstChild(); node; node = node->GetNextSibling()) ++count;
  return count;
}

TTreeNode* TTreeNode::GetItem(int32_t index) const {
  if (index < 0) return nullptr;
  TTreeNode* node = GetFirstChild();
  while (node && index-- > 0) node = node->GetNextSibling();
  return node;
}

int32_t TTreeNode::IndexOf(TTreeNode* child) const {
  int32_t index = 0;
  for (TTreeNode* node = GetFirstChild(); node; node = node->GetNextSibling(), ++index)
    if (node == child) return index;
  return -1;
}

// Stops as soon as the count passes n, so asking for 1 looks at two children at most, however many
// there are.
bool TTreeNode::ChildCountIs(int32_t n) const {
  int32_t count = 0;
  for (TTreeNode* node = GetFirstChild(); node; node = node->GetNextSibling())
    if (++count > n) return false;
  return count == n;
}

// A node is not its own ancestor. MoveTo therefore tests for destination == this separately, and
// ExpandNode relies on the first node outside the subtree giving false.
bool TTreeNode::HasAsParent(TTreeNode* node) const {
  if (!node) return true;
  for (TTreeNode* parent = GetParent(); parent; parent = parent->GetParent())
    if (parent == node) return true;
  return false;
}

bool TTreeNode::IsVisible() const {
  if (!itemId_) return false;
  TRect r;
  // TVM_GETITEMRECT takes the item handle in the same memory where it returns the rectangle, so
  // the handle has to be stored before each call.
  win::SetTreeItemInRect(r, itemId_);
  return Send(win::TVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)) != 0;
}

TRect TTreeNode::DisplayRect(bool textOnly) const {
  if (!itemId_) return {};
  TRect r;
  win::SetTreeItemInRect(r, itemId_);
  // A failed request gives an empty rectangle; r still holds the item handle then and must not be
  // returned.
  if (!Send(win::TVM_GETITEMRECT, textOnly ? 1 : 0, reinterpret_cast<LPARAM>(&r))) return {};
  return r;
}

void TTreeNode::ExpandNode(bool expand, bool recursive) {
  Send(win::TVM_EXPAND, expand ? win::TVE_EXPAND : win::TVE_COLLAPSE, static_cast<LPARAM>(itemId_));
  if (!recursive) return;
  // The following nodes in pre-order as long as they lie inside this node's subtree.
  for (TTreeNode* node = GetNext(); node && node->HasAsParent(this); node = node->GetNext())
    node->Send(win::TVM_EXPAND, expand ? win::TVE_EXPAND : win::TVE_COLLAPSE, static_cast<LPARAM>(node->itemId_));
}

void TTreeNode::Expand(bool recursive) { ExpandNode(true, recursive); }
void TTreeNode::Collapse(bool recursive) { ExpandNode(false, recursive); }

void TTreeNode::MoveTo(TTreeNode* destination, TNodeAttachMode mode) {
  TTreeView* view = TreeView();
  // Moving a node into its own subtree would cut that subtree off from the tree. A null
  // destination passes and means the top level.
  if (!view || !itemId_ || destination == this || (destination && destination->HasAsParent(this))) return;
  // The selection moves with the node: no change events for it.
  TTVChangingEvent changing = std::move(view->OnChanging);
  TTVChangedEvent change = std::move(view->OnChange);
  // A moved-from std::function has an unspecified value, so both handlers are emptied explicitly.
  view->OnChanging = nullptr;
  view->OnChange = nullptr;
  // Puts the handlers back on each way out, exceptions included. It refers to the two locals
  // above, so it must be declared after them to be destroyed first.
  struct TRestore {
    TTreeView* View;
    TTVChangingEvent& Changing;
    TTVChangedEvent& Change;
    ~TRestore() {
      View->OnChanging = std::move(Changing);
      View->OnChange = std::move(Change);
    }
  } restore{view, changing, change};

  const bool childMode = mode == naAddChild || mode == naAddChildFirst;
  TTreeNode* parent = destination ? (childMode ? destination : destination->GetParent()) : nullptr;
  int32_t position = 1;
  TTreeNode* after = nullptr;
  switch (mode) {
    case naAdd:
    case naAddChild: position = 1; break;
    case naAddFirst:
    case naAddChildFirst: position = 0; break;
    case naInsert:
      // Inserting before is expressed as inserting after the previous sibling. Before B in A, B, C
      // this gives after = A and position 2; before A there is no such sibling, so position 0 puts
      // the node first.
      after = destination ? destination->GetPrevSibling() : nullptr;
      position = after ? 2 : 0;
      break;
  }
  InternalMove(parent, after, position, parent ? parent->itemId_ : win::TVI_ROOT);
  if (parent) {
    // Needed even if the parent stays the same: when the node was its only child, InternalMove has
    // just cleared this flag.
    parent->SetHasChildren(true);
    parent->Expand(false);
  }
}

// An item cannot change its parent, so the node gets a new item and the old one is deleted, and
// the subtree follows by recursion. The node object itself survives, so pointers to it stay valid.
void TTreeNode::InternalMove(TTreeNode* parent, TTreeNode* after, int32_t position, win::HTREEITEM parentItem) {
  const bool hadChildren = HasChildren();
  // Both states are read before anything changes, because collapsing the old parent or deleting
  // the old item can take the selection away.
  const bool selected = GetSelected();
  // Applies to the node MoveTo was called on. For the children moved below, the old parent item no
  // longer carries a node, so GetParent returns nullptr and this step is skipped.
  if (TTreeNode* oldParent = GetParent(); oldParent && oldParent->ChildCountIs(1)) {
    oldParent->Collapse(false);
    oldParent->SetHasChildren(false);
  }
  // The old item forgets the node, so its deletion does not reach it.
  const win::HTREEITEM oldItem = itemId_;
  win::TVITEMA clear;
  clear.mask = win::TVIF_PARAM;
  clear.hItem = oldItem;
  clear.lParam = 0;
  Send(win::TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&clear));
  win::TVITEMA item;
  owner_->FillNewItem(item, this);
  const win::HTREEITEM newItem = owner_->AddItem(parentItem, after ? after->itemId_ : 0, position, item);
  (void)parent;
  // The children follow, last to first, each first under the new item.
  std::vector<TTreeNode*> children;
  // The children are still under the old item, and itemId_ must name it here. They are collected
  // first because each move deletes an old item that the sibling walk would depend on.
  for (TTreeNode* child = GetFirstChild(); child; child = child->GetNextSibling()) children.push_back(child);
  // Going backwards and inserting at the front keeps the order: for A, B, C, first C goes in, then
  // B before it, then A.
  for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->InternalMove(this, nullptr, 0, newItem);
  // By now the children have left the old item. Deleted earlier, it would take them along.
  Send(win::TVM_DELETEITEM, 0, static_cast<LPARAM>(oldItem));
  itemId_ = newItem;
  // The overlay and state images live in the item's state.
  if (overlayIndex_ >= 0) SetOverlayIndex(overlayIndex_);
  if (stateIndex_ >= 0) SetStateIndex(stateIndex_);
  // Applied after itemId_ names the new item, since these setters act on whatever item itemId_
  // holds.
  SetHasChildren(hadChildren);
  if (selected) SetSelected(true);
}

// ---- The node stream ----

void TTreeNode::WriteRecord(TStream& stream, uint8_t* buffer) {
  const size_t length = std::min(text_.size(), static_cast<size_t>(kNodeTextLimit));
  const int32_t size = kNodeRecordFixed + static_cast<int32_t>(length);
  PutTreeInt32(buffer, imageIndex_);
  PutTreeInt32(buffer + 4, selectedIndex_);
  PutTreeInt32(buffer + 8, stateIndex_);
  PutTreeInt32(buffer + 12, overlayIndex_);
  PutTreePointer(buffer + 16, data_);
  PutTreeInt32(buffer + 24, GetCount());
  buffer[28] = static_cast<uint8_t>(length);
  std::memcpy(buffer + kNodeRecordFixed, text_.data(), length);
  uint8_t sizeBytes[4];
  PutTreeInt32(sizeBytes, size);
  stream.WriteExact(sizeBytes, 4);
  stream.WriteExact(buffer, size);
}

void TTreeNode::WriteData(TStream& stream, uint8_t* buffer) {
  // Pre-order without recursion: a deep tree must not exhaust the stack.
  std::vector<TTreeNode*> pending{this};
  while (!pending.empty()) {
    TTreeNode* node = pending.back();
    pending.pop_back();
    node->WriteRecord(stream, buffer);
    const size_t mark = pending.size();
    for (TTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) pending.push_back(child);
    // The stack is popped from its end, so the newly pushed children are reversed: A, B, C become
    // C, B, A and A is taken next. A's own children then land above B, which yields pre-order.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
  }
}

int32_t TTreeNode::ReadRecord(TStream& stream, uint8_t* buffer) {
  uint8_t sizeBytes[4];
  stream.ReadExact(sizeBytes, 4);
  const int32_t size = GetTreeInt32(sizeBytes);
  // The size is checked before the bytes are read, since a larger one would overrun the buffer.
  if (size < kNodeRecordFixed || size > kNodeRecordMax) return -1;
  stream.ReadExact(buffer, size);
  // The text length must account for the rest of the record: a size of 32 requires a length byte
  // of 3. The checks come before any assignment, so a rejected record leaves the node's fields
  // unchanged.
  if (kNodeRecordFixed + buffer[28] != size) return -1;
  const int32_t children = GetTreeInt32(buffer + 24);
  if (children < 0) return -1;
  imageIndex_ = GetTreeInt32(buffer);
  selectedIndex_ = GetTreeInt32(buffer + 4);
  const int32_t stateIndex = GetTreeInt32(buffer + 8);
  const int32_t overlayIndex = GetTreeInt32(buffer + 12);
  data_ = GetTreePointer(buffer + 16);
  SetText(std::string(reinterpret_cast<const char*>(buffer + kNodeRecordFixed), buffer[28]));
  // A new node already has -1 for both indexes and no such image in its item, so negative values
  // need no message.
  if (overlayIndex >= 0) SetOverlayIndex(overlayIndex);
  if (stateIndex >= 0) SetStateIndex(stateIndex);
  return children;
}

// Mirrors WriteData with an explicit stack, so depth costs heap and not call stack. Child counts
// 2, 1, 0, 0 rebuild a node with two children, the first having one child. On a bad record the
// nodes added so far stay in the tree.
bool TTreeNode::ReadData(TStream& stream, uint8_t* buffer) {
  const int32_t count = ReadRecord(stream, buffer);
  if (count < 0) return false;
  struct TFrame {
    TTreeNode* Node;
    // Children of Node that are still to be read.
    int32_t Left;
  };
  std::vector<TFrame> stack{{this, count}};
  while (!stack.empty()) {
    if (stack.back().Left == 0) {
      stack.pop_back();
      continue;
    }
    // Counted down before the push below, which may move the frames in memory; for that reason no
    // reference to a frame is kept across it.
    --stack.back().Left;
    TTreeNode* child = owner_->AddChild(stack.back().Node, "");
    if (!child) return false;
    const int32_t grand = child->ReadRecord(stream, buffer);
    if (grand < 0) return false;
    stack.push_back({child, grand});
  }
  return true;
}

// ---- TTreeNodes ----

TTreeNodes::TTreeNodes(TTreeView* owner) : owner_(owner) {}

TTreeNodes::~TTreeNodes() {
  // With a window, deleting the items frees their nodes through the window's reports. What
  // remains, such as nodes without a window, is freed by the next call.
  Clear();
  FreeNodesQuietly();
}

void TTreeNodes::FreeNodesQuietly() {
  // Works on a copy, because each node's destructor erases it from nodes_ and would invalidate an
  // iteration over the set.
  std::vector<TTreeNode*> left(nodes_.begin(), nodes_.end());
  for (TTreeNode* node : left) {
    // With no item the destructor sends nothing to the window, so the nodes can be deleted in any
    // order.
    node->itemId_ = 0;
    node->deleting_ = true;
  }
  for (TTreeNode* node : left) delete node;
  nodes_.clear();
}

// Counts the items at all levels, unlike the node's own GetCount, which covers direct children.
int32_t TTreeNodes::GetCount() const {
  if (!owner_->HandleAllocated()) return 0;
  return static_cast<int32_t>(win::SendMessageA(owner_->Handle(), win::TVM_GETCOUNT, 0, 0));
}

void TTreeNodes::Clear() {
  if (owner_->HandleAllocated())
    win::SendMessageA(owner_->Handle(), win::TVM_DELETEITEM, 0, static_cast<LPARAM>(win::TVI_ROOT));
}

TTreeNode* TTreeNodes::AddChildWithData(TTreeNode* parent, std::string text, void* data) {
  return InsertNode(parent, std::move(text), 1, data);
}

TTreeNode* TTreeNodes::AppendSiblingWithData(TTreeNode* sibling, std::string text, void* data) {
  // A sibling at the top level has no parent, so it leads to the same place as a null sibling: the
  // end of the top level.
  return InsertNode(sibling ? sibling->GetParent() : nullptr, std::move(text), 1, data);
}

TTreeNode* TTreeNodes::InsertNode(TTreeNode* parent, std::string text, int32_t position, void* data, TTreeNode* after) {
  // Checked by address in the set, without reading through the pointer, so a parent already freed
  // or from another tree is refused.
  if (parent && !Owns(parent)) return nullptr;
  owner_->HandleNeeded();
  if (!owner_->HandleAllocated()) return nullptr;
  TTreeNode* node = owner_->CreateNode();
  // Data and text are in place before the insertion, since the window may ask for the text by
  // callback as soon as the item exists.
  node->data_ = data;
  node->text_ = std::move(text);
  win::TVITEMA item;
  FillNewItem(item, node);
  const win::HTREEITEM made = AddItem(parent ? parent->itemId_ : win::TVI_ROOT, after ? after->itemId_ : 0, position, item);
  if (!made) {
    // No item was made, so itemId_ is still 0 and the destructor leaves the window alone.
    node->deleting_ = true;
    delete node;
    return nullptr;
  }
  node->itemId_ = made;
  if (parent) {
    parent->SetHasChildren(true);
    RepaintNode(parent);
  }
  return node;
}

void TTreeNodes::FillNewItem(win::TVITEMA& item, TTreeNode* node) {
  item = win::TVITEMA();
  item.mask = win::TVIF_TEXT | win::TVIF_IMAGE | win::TVIF_SELECTEDIMAGE | win::TVIF_PARAM;
  item.pszText = win::LPSTR_TEXTCALLBACKA;
  item.iImage = win::I_IMAGECALLBACK;
  item.iSelectedImage = win::I_IMAGECALLBACK;
  // This pointer is the link from item to node that GetNode follows back.
  item.lParam = reinterpret_cast<LPARAM>(node);
}

win::HTREEITEM TTreeNodes::AddItem(win::HTREEITEM parentItem, win::HTREEITEM afterItem, int32_t position,
                                   win::TVITEMA& item) {
  if (!owner_->HandleAllocated()) return 0;
  win::TVINSERTSTRUCTA insert;
  insert.hParent = parentItem;
  // Any position other than 0 or 1 uses afterItem, which is ignored for those two.
  insert.hInsertAfter = position == 0 ? win::TVI_FIRST : position == 1 ? win::TVI_LAST : afterItem;
  insert.item = item;
  return static_cast<win::HTREEITEM>(
      win::SendMessageA(owner_->Handle(), win::TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

void TTreeNodes::RepaintNode(TTreeNode* node) {
  // Nothing is done during an update, because ending it repaints the whole view. Otherwise a node
  // that is not visible is represented by its nearest visible ancestor.
  if (updateCount_ > 0 || !owner_->HandleAllocated()) return;
  while (node && !node->IsVisible()) node = node->GetParent();
  if (!node) return;
  const TRect r = node->DisplayRect(false);
  win::InvalidateRect(owner_->Handle(), &r, true);
}

TTreeNode* TTreeNodes::GetFirstNode() const {
  if (!owner_->HandleAllocated()) return nullptr;
  return GetNode(static_cast<win::HTREEITEM>(win::SendMessageA(owner_->Handle(), win::TVM_GETNEXTITEM, win::TVGN_ROOT, 0)));
}

TTreeNode* TTreeNodes::GetNodeAt(int32_t absoluteIndex) const {
  if (absoluteIndex < 0) return nullptr;
  TTreeNode* node = GetFirstNode();
  while (node && absoluteIndex-- > 0) node = node->GetNext();
  return node;
}

TTreeNode* TTreeNodes::GetNode(win::HTREEITEM item) const {
  if (!item || !owner_->HandleAllocated()) return nullptr;
  win::TVITEMA it;
  it.mask = win::TVIF_PARAM;
  it.hItem = item;
  if (!win::SendMessageA(owner_->Handle(), win::TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
  auto* node = reinterpret_cast<TTreeNode*>(it.lParam);
  // The item's data may be 0, as InternalMove leaves it for a moment, so it is looked up in the
  // set before anyone uses it as a node.
  return Owns(node) ? node : nullptr;
}

void TTreeNodes::BeginUpdate() {
  // Calls nest: the outermost BeginUpdate switches drawing off and its matching EndUpdate switches
  // it on again. A surplus EndUpdate is ignored.
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TTreeNodes::EndUpdate() {
  if (updateCount_ <= 0) return;
  if (--updateCount_ == 0) SetUpdateState(false);
}

void TTreeNodes::SetUpdateState(bool updating) {
  if (!owner_->HandleAllocated()) return;
  win::SendMessageA(owner_->Handle(), win::WM_SETREDRAW, updating ? 0 : 1, 0);
  // What changed while drawing was off has not been painted, so the whole view is marked for
  // repainting.
  if (!updating) owner_->Invalidate();
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (!Owns(node)) return;
  if (node->itemId_ == 0 && owner_->OnDeletion) owner_->OnDeletion(this, node);
  // OnDeletion may have freed it.
  if (Owns(node) && !node->deleting_) delete node;
}

// Replaces the present tree. A bad record ends the loading and keeps the nodes read up to there; a
// count of zero or less leaves the tree empty.
void TTreeNodes::ReadData(TStream& stream) {
  Clear();
  uint8_t countBytes[4];
  stream.ReadExact(countBytes, 4);
  const int32_t count = GetTreeInt32(countBytes);
  // One buffer serves all the records, since each is used up before the next is read.
  std::vector<uint8_t> buffer(kNodeRecordMax);
  for (int32_t i = 0; i < count; ++i) {
    TTreeNode* node = AddChild(nullptr, "");
    if (!node || !node->ReadData(stream, buffer.data())) return;
  }
}

void TTreeNodes::WriteData(TStream& stream) {
  int32_t count = 0;
  // The top level is walked twice because its count has to precede the records in the stream.
  for (TTreeNode* node = GetFirstNode(); node; node = node->GetNextSibling()) ++count;
  uint8_t countBytes[4];
  PutTreeInt32(countBytes, count);
  stream.WriteExact(countBytes, 4);
  std::vector<uint8_t> buffer(kNodeRecordMax);
  for (TTreeNode* node = GetFirstNode(); node; node = node->GetNextSibling()) node->WriteData(stream, buffer.data());
}

}  // namespace qv
