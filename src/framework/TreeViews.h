// The tree view control over the tree view window class.
//
// The tree lives in the window: every item carries its TTreeNode as the item's data, and the
// node keeps the item's text, data pointer and image indexes, which the window asks for
// through callbacks (TVN_GETDISPINFO). TTreeNodes (Items) adds, deletes and walks the nodes
// through messages to the window and counts updates; it holds no list of its own beyond the
// set of live node objects, which lets it tell a node from anything else an item's data might
// hold. Nodes exist only while the view has a window: adding one makes the window.
//
// Re-creating the window (a style change) writes the nodes to a memory stream and reads them
// back into new node objects; the top node, the selection and the indent are carried over.
// The node objects replaced are freed without OnDeletion. The node stream, little-endian:
// a 32-bit count of top-level nodes, then each node's record followed by its children's
// records (pre-order). A record is a 32-bit size n, then n bytes: ImageIndex, SelectedIndex,
// StateIndex, OverlayIndex (32-bit each), Data (pointer-sized: 8 bytes here), the number of
// children (32-bit), the text's length L (one byte; texts are cut to 255) and the text, so
// n = 29 + L, at most 284. A record outside 29..284 bytes, or whose length disagrees with
// n, ends the reading.
//
// The mouse: the window runs its own tracking loop for a press and swallows the release; the
// view turns that back into the framework's events (a left release performed on the view in
// automatic drag mode, the right button's release performed when the window reports
// NM_RCLICK), starts framework drags when the window reports TVN_BEGINDRAG, and shows the
// drop highlight while a drag passes over it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>

#include "foundation/Streams.h"
#include "framework/Controls.h"
#include "framework/ImageLists.h"
#include "platform/window/TreeViewClass.h"

namespace qv {

class TTreeNode;
class TTreeNodes;
class TTreeView;

// Where MoveTo puts a node relative to the destination.
enum TNodeAttachMode : uint8_t {
  naAdd = 0,            // the last sibling of the destination
  naAddFirst = 1,       // the first sibling of the destination
  naAddChild = 2,       // the last child of the destination
  naAddChildFirst = 3,  // the first child of the destination
  naInsert = 4,         // just before the destination
};

// The state bits a node's state query tests.
enum TNodeState : uint8_t { nsCut = 0, nsDropHilited = 1, nsFocused = 2, nsSelected = 3, nsExpanded = 4 };

// The sender of the node events is the view, except OnDeletion's: the node collection.
using TTVChangedEvent = std::function<void(TPersistent* sender, TTreeNode* node)>;
using TTVChangingEvent = std::function<void(TPersistent* sender, TTreeNode* node, bool& allowChange)>;
using TTVEditingEvent = std::function<void(TPersistent* sender, TTreeNode* node, bool& allowEdit)>;
using TTVEditedEvent = std::function<void(TPersistent* sender, TTreeNode* node, std::string& text)>;
using TTVExpandedEvent = std::function<void(TPersistent* sender, TTreeNode* node)>;

// The largest node record (a text of 255 bytes) and the text limit.
inline constexpr int32_t kNodeRecordFixed = 29;
inline constexpr int32_t kNodeTextLimit = 255;
inline constexpr int32_t kNodeRecordMax = kNodeRecordFixed + kNodeTextLimit;

class TTreeNode : public TPersistent {
 public:
  explicit TTreeNode(TTreeNodes* owner);
  // Deletes the node's item (and with it its children's, freeing their nodes).
  ~TTreeNode() override;

  TTreeNodes* Owner() const { return owner_; }
  TTreeView* TreeView() const;
  win::HTREEITEM ItemId() const { return itemId_; }
  bool Deleting() const { return deleting_; }

  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  void* Data() const { return data_; }
  void SetData(void* data) { data_ = data; }
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t index);
  int32_t SelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int32_t index);
  int32_t OverlayIndex() const { return overlayIndex_; }
  void SetOverlayIndex(int32_t index);
  int32_t StateIndex() const { return stateIndex_; }
  void SetStateIndex(int32_t index);

  // The item's state bit of the kind (TNodeState).
  bool GetState(TNodeState kind) const;
  bool GetExpanded() const { return GetState(nsExpanded); }
  bool GetSelected() const { return GetState(nsSelected); }
  bool GetDropTarget() const { return GetState(nsDropHilited); }
  bool GetFocused() const { return GetState(nsFocused); }
  bool GetCut() const { return GetState(nsCut); }
  // Expand or Collapse, not recursive.
  void SetExpanded(bool on);
  void SetSelected(bool on);
  void SetDropTarget(bool on);
  void SetFocused(bool on);
  // The item's children flag: whether the window shows an expand button.
  bool HasChildren() const;
  void SetHasChildren(bool on);

  // Navigation through the window.
  TTreeNode* GetParent() const;
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  TTreeNode* GetFirstChild() const;
  TTreeNode* GetLastChild() const;
  // The child's next sibling.
  TTreeNode* GetNextChild(TTreeNode* child) const;
  // Pre-order successor and predecessor; nullptr at the ends.
  TTreeNode* GetNext() const;
  TTreeNode* GetPrev() const;
  // The number of pre-order predecessors.
  int32_t GetAbsoluteIndex() const;
  int32_t GetCount() const;
  TTreeNode* GetItem(int32_t index) const;
  int32_t IndexOf(TTreeNode* child) const;
  bool ChildCountIs(int32_t n) const;
  // node is an ancestor of this one (true for nullptr).
  bool HasAsParent(TTreeNode* node) const;
  bool IsVisible() const;
  TRect DisplayRect(bool textOnly) const;

  void Expand(bool recursive);
  void Collapse(bool recursive);
  void ExpandNode(bool expand, bool recursive);

  // Moves the node and its subtree (the view's OnChanging and OnChange set aside meanwhile);
  // nothing when the destination lies in the node's own subtree.
  virtual void MoveTo(TTreeNode* destination, TNodeAttachMode mode);

  // The node's record and its children's (pre-order); the buffer holds kNodeRecordMax bytes.
  void WriteData(TStream& stream, uint8_t* buffer);
  // Reads the node's record, then adds and reads its children; false when a record is bad.
  bool ReadData(TStream& stream, uint8_t* buffer);

  // Frees the node (and its item).
  void Delete() { delete this; }

 private:
  friend class TTreeNodes;
  friend class TTreeView;
  LRESULT Send(uint32_t msg, WPARAM wParam, LPARAM lParam) const;
  TTreeNode* NodeOfNext(WPARAM code) const;
  void SetStateBits(uint32_t mask, uint32_t bits);
  // Moves the item under parentItem (position 0 first, 1 last, 2 after `after`).
  void InternalMove(TTreeNode* parent, TTreeNode* after, int32_t position, win::HTREEITEM parentItem);
  // One record without the children; the number of children, -1 when the record is bad.
  int32_t ReadRecord(TStream& stream, uint8_t* buffer);
  void WriteRecord(TStream& stream, uint8_t* buffer);

  TTreeNodes* owner_;
  std::string text_;
  void* data_ = nullptr;
  win::HTREEITEM itemId_ = 0;
  int32_t imageIndex_ = 0;
  int32_t selectedIndex_ = 0;
  int32_t overlayIndex_ = -1;
  int32_t stateIndex_ = -1;
  bool deleting_ = false;
};

class TTreeNodes : public TPersistent {
 public:
  explicit TTreeNodes(TTreeView* owner);
  // Clears the tree; node objects left over without an item are freed quietly.
  ~TTreeNodes() override;

  TTreeView* Owner() const { return owner_; }
  int32_t GetCount() const;
  void Clear();
  TTreeNode* AddChild(TTreeNode* parent, std::string text) { return AddChildWithData(parent, std::move(text), nullptr); }
  TTreeNode* AddChildWithData(TTreeNode* parent, std::string text, void* data);
  TTreeNode* AppendSibling(TTreeNode* sibling, std::string text) {
    return AppendSiblingWithData(sibling, std::move(text), nullptr);
  }
  TTreeNode* AppendSiblingWithData(TTreeNode* sibling, std::string text, void* data);
  // A new node under parent (nullptr: top level) at position 0 first, 1 last, 2 after `after`.
  TTreeNode* InsertNode(TTreeNode* parent, std::string text, int32_t position, void* data, TTreeNode* after = nullptr);
  void FillNewItem(win::TVITEMA& item, TTreeNode* node);
  // TVM_INSERTITEMA: position 0 TVI_FIRST, 1 TVI_LAST, 2 after afterItem; the new item.
  win::HTREEITEM AddItem(win::HTREEITEM parentItem, win::HTREEITEM afterItem, int32_t position, win::TVITEMA& item);
  void RepaintNode(TTreeNode* node);

  TTreeNode* GetFirstNode() const;
  // The node reached by that many pre-order steps from the first; nullptr past the end.
  TTreeNode* GetNodeAt(int32_t absoluteIndex) const;
  // The node an item carries; nullptr when the item does not answer.
  TTreeNode* GetNode(win::HTREEITEM item) const;
  // A live node object of this collection.
  bool Owns(const TTreeNode* node) const { return node && nodes_.count(const_cast<TTreeNode*>(node)) != 0; }

  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return updateCount_; }

  // A node whose item went: OnDeletion (when the item is gone), then the node is freed unless
  // its destruction has begun.
  void Delete(TTreeNode* node);

  void ReadData(TStream& stream);
  void WriteData(TStream& stream);

 private:
  friend class TTreeNode;
  friend class TTreeView;
  void SetUpdateState(bool updating);
  // Frees every node object without touching the window or firing events.
  void FreeNodesQuietly();

  TTreeView* owner_;
  int32_t updateCount_ = 0;
  std::unordered_set<TTreeNode*> nodes_;
};

class TTreeView : public TWinControl {
  QV_PUBLISHED(TTreeView)
  QV_MESSAGES(TTreeView)

 public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;

  TTreeNodes* Items() const { return items_.get(); }

  bool ShowLines() const { return showLines_; }
  void SetShowLines(bool value);
  bool ShowRoot() const { return showRoot_; }
  void SetShowRoot(bool value);
  bool ShowButtons() const { return showButtons_; }
  void SetShowButtons(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool ToolTips() const { return toolTips_; }
  void SetToolTips(bool value);
  void SetDragMode(TDragMode mode) override;
  int32_t GetIndent() const;
  void SetIndent(int32_t value);

  // The list whose images the items show; nullptr once the list was freed.
  TCustomImageList* Images() const;
  void SetImages(TCustomImageList* list);

  TTreeNode* GetSelected() const;
  void SetSelected(TTreeNode* node);
  TTreeNode* GetTopItem() const;
  void SetTopItem(TTreeNode* node);
  TTreeNode* GetDropTarget() const;
  void SetDropTarget(TTreeNode* node);
  TTreeNode* GetNodeAt(int32_t x, int32_t y) const;
  void FullExpand();

  // A new node of Items; descendants return their own node class.
  virtual TTreeNode* CreateNode();
  // The item data of the record when it has TVIF_PARAM, else the node of its handle.
  TTreeNode* GetNodeFromItem(const win::TVITEMA& item) const;

  // Sets or clears style bits of the live window (nothing without one).
  void SetStyleBit(uint32_t bits, bool on);

  bool IsInputControl() override { return true; }
  void WndProc(TMessageRecord& message) override;

  bool RightClickSelect = false;
  bool ExpandOnDblClick = false;
  TTVEditingEvent OnEditing;
  TTVEditedEvent OnEdited;
  TTVChangingEvent OnChanging;
  TTVChangedEvent OnChange;
  TTVExpandedEvent OnDeletion;
  TTVExpandedEvent OnGetImageIndex;
  TTVExpandedEvent OnGetSelectedIndex;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;

  virtual bool CanEdit(TTreeNode* node);
  virtual bool CanChange(TTreeNode* node);
  virtual void Change(TTreeNode* node);
  virtual void Edit(const win::TVITEMA& item);
  virtual void GetImageIndex(TTreeNode* node);
  virtual void GetSelectedIndex(TTreeNode* node);
  void DoStartDrag(TDragObject*& dragObject) override;
  void DoEndDrag(TControl* target, int32_t x, int32_t y) override;
  void DoDragOver(TPoint client, bool accepted);

  void CNNotify(TMessageRecord& message);
  void WMLButtonDown(TMessageRecord& message);
  void WMRButtonDown(TMessageRecord& message);
  void WMRButtonUp(TMessageRecord& message);
  void CMDrag(TMessageRecord& message);
  void CMColorChanged(TMessageRecord& message);
  void CMSysColorChange(TMessageRecord& message);

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  LRESULT Send(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  void ImageListChange(TCustomImageList* list);
  void SubclassEditor();
  void EditWndProc(TMessageRecord& message);
  TPoint CursorClientPoint();

  int32_t savedTopIndex_ = 0;
  int32_t savedSelectedIndex_ = 0;
  bool showLines_ = true;
  bool showRoot_ = true;
  bool showButtons_ = true;
  bool readOnly_ = false;
  TCustomImageList* images_ = nullptr;
  TChangeLink imageLink_;
  std::unique_ptr<TTreeNodes> items_;
  int32_t savedIndent_ = -1;
  win::WNDPROC editorThunk_;
  std::unique_ptr<TMemoryStream> savedNodes_;
  win::WNDPROC editorProc_;
  win::HWND editorWindow_;
  bool dragStarted_ = false;
  TTreeNode* rightClickNode_ = nullptr;
  TTreeNode* dropNode_ = nullptr;
  bool destroyingWindow_ = false;
  bool toolTips_ = true;
};

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> TreeViewClasses();

}  // namespace qv
