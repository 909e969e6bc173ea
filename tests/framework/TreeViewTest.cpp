// TTreeView on the headless backend with the fake font (rows 16 pixels high, characters 6
// wide, indent 19): nodes, navigation, moving, the node stream across a re-creation, the
// events, the mouse bridge, dragging, images and the look.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "framework/AppTestSupport.h"
#include "framework/Menus.h"
#include "framework/TreeViews.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"
#include "TestSupport/PaintImages.h"

namespace qv::test {
namespace {

// Drives a TTreeView from outside and reads the result back through its nodes, events, window
// messages or captured pixels. The fixture puts a form on the headless backend, View() adds a tree
// to it, and the click helpers turn a node into a screen point and inject the input there. Input
// and window changes are queued, so the tests call Drain() before they look at the outcome. Node
// pointers hold until the window is re-created; after that nodes have to be fetched again from
// Items(). TreeData turns a number into an opaque node payload that is compared and not
// dereferenced.
void* TreeData(uintptr_t v) { return reinterpret_cast<void*>(v); }

class TreeViewTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form_ = Form();
    Drain();
  }

  // The form goes in as constructor argument and as parent, so tests keep a plain pointer; the one
  // place that deletes a view itself is the loop in the MoveTo test. The default bounds make the
  // view 200 wide and 150 high, enough rows for the small trees used here without scrolling.
  TTreeView* View(TRect bounds = {10, 10, 210, 160}) {
    auto* view = new TTreeView(form_);
    view->SetParent(form_);
    view->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    // Let the creation and sizing messages run out, so that a test's own messages are not mixed
    // with them.
    Drain();
    return view;
  }
  // The texts of the nodes in pre-order, children indented by a dot per level.
  std::string Shape(TTreeView* view) {
    std::string out;
    // GetNext also steps into collapsed nodes, so the result shows the whole tree and not just the
    // rows on the screen.
    for (TTreeNode* n = view->Items()->GetFirstNode(); n; n = n->GetNext()) {
      int depth = 0;
      // Depth is the number of parent links up to the top level: a11 goes to a1 and then to a, two
      // steps, and comes out as "..a11".
      for (TTreeNode* p = n->GetParent(); p; p = p->GetParent()) ++depth;
      if (!out.empty()) out += ' ';
      out += std::string(static_cast<size_t>(depth), '.') + n->Text();
    }
    return out;
  }
  // A screen point 3 pixels into the label and half way down its row. The node has to be on show:
  // for a hidden one DisplayRect gives no usable rectangle (Right is 0) and the click would land
  // elsewhere.
  TPoint OnLabel(TTreeView* view, TTreeNode* node) {
    const TRect r = node->DisplayRect(true);
    return view->ClientToScreen({r.Left + 3, r.Top + r.Height() / 2});
  }
  void Click(TPoint screen, uint8_t button = VK_LBUTTON) {
    // Moving the clock on keeps this press from pairing with an earlier click into a double click.
    backend_->Advance(1000);
    backend_->Click(screen, button);
    Drain();
  }
  // The clock moves before the pair but not between the two clicks, so they count as one double
  // click and cannot join a click made earlier.
  void DoubleClick(TPoint screen) {
    backend_->Advance(1000);
    backend_->Click(screen);
    backend_->Click(screen);
    Drain();
  }

  // A member rather than a local in SetUp, so the fake font is in force before the form is made
  // and until the fixture is destroyed. Expected widths such as 6 * 6 + 4 depend on it.
  win::test::TFakeTextScope text_;
  TTestForm* form_ = nullptr;
};

// ---- Nodes and navigation -----------------------------------------------------------------

TEST_F(TreeViewTest, NodesLiveInTheWindowAndWalkInPreOrder) {
  TTreeView* view = View();
  EXPECT_EQ(view->Items()->GetCount(), 0);
  TTreeNode* a = view->Items()->AddChildWithData(nullptr, "a", TreeData(1));
  TTreeNode* a1 = view->Items()->AddChild(a, "a1");
  TTreeNode* a11 = view->Items()->AddChild(a1, "a11");
  // a2 is added beside a1, hence under a, although a1 already has a child of its own; in pre-order
  // it therefore follows a11.
  TTreeNode* a2 = view->Items()->AppendSibling(a1, "a2");
  TTreeNode* b = view->Items()->AppendSibling(a, "b");
  ASSERT_TRUE(view->HandleAllocated());
  EXPECT_EQ(Shape(view), "a .a1 ..a11 .a2 b");
  EXPECT_EQ(view->Items()->GetCount(), 5);
  EXPECT_EQ(a->Data(), TreeData(1));
  // The window asks the node for its text.
  a2->SetText("second");
  TRect r = a2->DisplayRect(true);
  EXPECT_TRUE(r.Right == 0);  // a2 is not shown: a is collapsed
  a->Expand(false);
  r = a2->DisplayRect(true);
  // "second" has six characters of 6 pixels, plus 4 pixels of label padding, so 40. The old text
  // "a2" would give 16, which shows that the new text is the one measured.
  EXPECT_EQ(r.Width(), 6 * 6 + 4);
  // Neighbours and absolute index of each node in pre-order. The steps worth watching are a11 to
  // a2, which climbs one level, and a2 to b, which leaves the subtree of a.
  struct TCase {
    TTreeNode* Node;
    TTreeNode *Next, *Prev;
    int32_t Index;
  } cases[] = {{a, a1, nullptr, 0}, {a1, a11, a, 1}, {a11, a2, a1, 2}, {a2, b, a11, 3}, {b, nullptr, a2, 4}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Node->Text());
    EXPECT_EQ(k.Node->GetNext(), k.Next);
    EXPECT_EQ(k.Node->GetPrev(), k.Prev);
    EXPECT_EQ(k.Node->GetAbsoluteIndex(), k.Index);
    EXPECT_EQ(view->Items()->GetNodeAt(k.Index), k.Node);
  }
  // The index one past the end gives null.
  EXPECT_EQ(view->Items()->GetNodeAt(5), nullptr);
  // Direct children are counted, a1 and a2; the grandchild a11 is left out.
  EXPECT_EQ(a->GetCount(), 2);
  EXPECT_EQ(a->GetItem(1), a2);
  EXPECT_EQ(a->IndexOf(a2), 1);
  // b is a sibling of a and not a child, so the answer is -1.
  EXPECT_EQ(a->IndexOf(b), -1);
  EXPECT_EQ(a->GetLastChild(), a2);
  EXPECT_EQ(a->GetNextChild(a1), a2);
  EXPECT_TRUE(a->ChildCountIs(2));
  EXPECT_FALSE(a->ChildCountIs(1));
  // An ancestor at any depth counts: a is the grandparent of a11. Null stands for the level above
  // the top nodes, so it is accepted as well.
  EXPECT_TRUE(a11->HasAsParent(a));
  EXPECT_TRUE(a11->HasAsParent(nullptr));
  EXPECT_FALSE(a->HasAsParent(a11));
  // Recursive expansion reaches the whole subtree and nothing beyond it.
  a->Collapse(true);
  EXPECT_FALSE(a1->GetExpanded());
  a->Expand(true);
  EXPECT_TRUE(a1->GetExpanded());
  EXPECT_TRUE(a11->IsVisible());
  view->FullExpand();
  EXPECT_TRUE(a->GetExpanded());
}

TEST_F(TreeViewTest, DeletingTheOnlyChildOfAnExpandedNodeCollapsesItAndRemovesItsButton) {
  TTreeView* view = View();
  std::vector<std::string> deleted;
  TPersistent* sender = nullptr;
  view->OnDeletion = [&](TPersistent* s, TTreeNode* node) {
    sender = s;
    // The node's text can still be read inside the event, which the expected lists below rely on.
    deleted.push_back(node->Text());
  };
  TTreeNode* parent = view->Items()->AddChild(nullptr, "parent");
  TTreeNode* child = view->Items()->AddChild(parent, "child");
  view->Items()->AddChild(child, "grandchild");
  // The parent must be open before the child goes, otherwise the collapse checked below would
  // prove nothing.
  parent->Expand(false);
  ASSERT_TRUE(parent->HasChildren());
  child->Delete();
  EXPECT_FALSE(parent->GetExpanded());
  EXPECT_FALSE(parent->HasChildren());
  // One Delete takes the whole subtree and reports children before their parent, so "grandchild"
  // comes first.
  EXPECT_EQ(deleted, (std::vector<std::string>{"grandchild", "child"}));
  // The sender is the node collection and not the view.
  EXPECT_EQ(sender, view->Items());
  EXPECT_EQ(view->Items()->GetCount(), 1);
  // With a sibling left the parent keeps its state.
  TTreeNode* x = view->Items()->AddChild(parent, "x");
  view->Items()->AddChild(parent, "y");
  parent->Expand(false);
  x->Delete();
  EXPECT_TRUE(parent->GetExpanded());
  EXPECT_TRUE(parent->HasChildren());
  // Clearing deletes every node with its event.
  deleted.clear();
  view->Items()->Clear();
  // The same children-first order as for Delete: y before the parent that holds it.
  EXPECT_EQ(deleted, (std::vector<std::string>{"y", "parent"}));
  EXPECT_EQ(view->Items()->GetFirstNode(), nullptr);
}

// ---- Moving --------------------------------------------------------------------------------

TEST_F(TreeViewTest, MoveToPlacesTheSubtreeByModeAndNeverIntoItself) {
  // Every round starts from "p .c1 .c2 .c3 q .m ..m1" and moves m with its child relative to c2.
  // The add modes make m the last or first sibling of c2, the child modes put it under c2, and
  // insert puts it directly before c2. The two child modes give the same result because c2 has no
  // children to be ordered against.
  struct TCase {
    const char* Name;
    TNodeAttachMode Mode;
    const char* Want;
  } cases[] = {
      {"add", naAdd, "p .c1 .c2 .c3 .m ..m1 q"},
      {"add first", naAddFirst, "p .m ..m1 .c1 .c2 .c3 q"},
      {"add child", naAddChild, "p .c1 .c2 ..m ...m1 .c3 q"},
      {"add child first", naAddChildFirst, "p .c1 .c2 ..m ...m1 .c3 q"},
      {"insert", naInsert, "p .c1 .m ..m1 .c2 .c3 q"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TTreeView* view = View();
    TTreeNode* p = view->Items()->AddChild(nullptr, "p");
    view->Items()->AddChild(p, "c1");
    TTreeNode* c2 = view->Items()->AddChild(p, "c2");
    view->Items()->AddChild(p, "c3");
    TTreeNode* q = view->Items()->AddChild(nullptr, "q");
    // The data here and the image index below are set so that the checks after the move can tell
    // whether the node's values travelled along with its text.
    TTreeNode* m = view->Items()->AddChildWithData(q, "m", TreeData(7));
    view->Items()->AddChild(m, "m1");
    m->SetImageIndex(3);
    m->MoveTo(c2, k.Mode);
    EXPECT_EQ(Shape(view), k.Want);
    EXPECT_EQ(m->Data(), TreeData(7));
    EXPECT_EQ(m->ImageIndex(), 3);
    EXPECT_FALSE(q->HasChildren());  // its only child left
    // Rounds share one form, so the view goes before the next one takes the same place.
    delete view;
  }
  // Mode 4 before the first child of a parent puts the node first.
  TTreeView* view = View();
  TTreeNode* p = view->Items()->AddChild(nullptr, "p");
  TTreeNode* first = view->Items()->AddChild(p, "first");
  TTreeNode* m = view->Items()->AddChild(nullptr, "m");
  m->MoveTo(first, naInsert);
  EXPECT_EQ(Shape(view), "p .m .first");
  // The test never expanded p; the move opens the parent that receives the node.
  EXPECT_TRUE(p->GetExpanded());
  // Into its own subtree (or onto itself): nothing.
  TTreeNode* inner = view->Items()->AddChild(m, "inner");
  // inner is a grandchild of p at this point ("p .m ..inner .first"), so each mode in the loop
  // would hang p below itself and cut the branch off from the tree. The shape is kept as text to
  // show that such a move changes nothing.
  const std::string before = Shape(view);
  for (TNodeAttachMode mode : {naAdd, naAddChild, naInsert}) {
    p->MoveTo(inner, mode);
    p->MoveTo(p, mode);
  }
  EXPECT_EQ(Shape(view), before);
}

TEST_F(TreeViewTest, ARefusedChangeKeepsTheSelectionAndMoveToFiresNeither) {
  TTreeView* view = View();
  TTreeNode* a = view->Items()->AddChild(nullptr, "a");
  TTreeNode* b = view->Items()->AddChild(nullptr, "b");
  std::vector<std::string> log;
  bool allow = true;
  // The handler reads allow by reference, so the test can switch from granting to refusing without
  // setting a new handler. A null node is logged as "-".
  view->OnChanging = [&](TPersistent*, TTreeNode* node, bool& ok) {
    log.push_back("changing " + (node ? node->Text() : std::string("-")));
    ok = allow;
  };
  view->OnChange = [&](TPersistent*, TTreeNode* node) { log.push_back("change " + (node ? node->Text() : "-")); };
  view->SetSelected(a);
  EXPECT_EQ(log, (std::vector<std::string>{"changing a", "change a"}));
  allow = false;
  log.clear();
  view->SetSelected(b);
  EXPECT_EQ(view->GetSelected(), a);
  // OnChanging was asked and said no, so OnChange does not follow.
  EXPECT_EQ(log, std::vector<std::string>{"changing b"});
  // A click is refused the same way.
  log.clear();
  Click(OnLabel(view, b));
  EXPECT_EQ(view->GetSelected(), a);
  EXPECT_EQ(log, std::vector<std::string>{"changing b"});
  // Moving the selected node keeps it selected and asks nothing.
  log.clear();
  // allow is still false here. If the move asked OnChanging when it selects a again in its new
  // place, the question would show in the log and the answer would be a refusal.
  a->MoveTo(b, naAddChild);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(view->GetSelected(), a);
  EXPECT_TRUE(view->OnChanging && view->OnChange);  // put back
}

// ---- Re-creation ---------------------------------------------------------------------------

TEST_F(TreeViewTest, ARecreatedWindowKeepsTheTreeTopSelectionAndIndent) {
  // Height is 4 + 3 * 16 = 52. With a collapsed the tree has six visible rows, so it can scroll
  // and c can become the top one.
  TTreeView* view = View({10, 10, 210, 10 + 4 + 3 * 16});  // three rows
  int deletions = 0;
  view->OnDeletion = [&](TPersistent*, TTreeNode*) { ++deletions; };
  // Longer than the 255 characters a node's text keeps across a re-creation, so the checks below
  // also cover the cut.
  const std::string longText(300, 'w');
  // The value takes 40 bits; a stream that stored the data in 32 bits would lose the upper part.
  TTreeNode* a = view->Items()->AddChildWithData(nullptr, longText, TreeData(0xABCDEF0123ull));
  TTreeNode* a1 = view->Items()->AddChild(a, "a1");
  // Four different values, so that two fields swapped between writing and reading would be
  // noticed.
  a1->SetImageIndex(4);
  a1->SetSelectedIndex(5);
  a1->SetOverlayIndex(1);
  a1->SetStateIndex(2);
  for (const char* s : {"b", "c", "d", "e", "f"}) view->Items()->AddChild(nullptr, s);
  view->SetIndent(25);
  // Absolute indices count the collapsed child too: a, a1, b, c, d, so d is 4 and c is 3.
  TTreeNode* d = view->Items()->GetNodeAt(4);
  ASSERT_EQ(d->Text(), "d");
  view->SetSelected(d);
  // The top item is set after the selection, because selecting a node can scroll the view.
  view->SetTopItem(view->Items()->GetNodeAt(3));
  const win::HWND before = view->Handle();
  view->SetColor(0x00FFFFEE);  // a colour change re-creates the window
  ASSERT_NE(view->Handle(), before);
  // The old window's nodes disappear with it, but to the user of the view the tree lives on, so
  // OnDeletion must stay silent.
  EXPECT_EQ(deletions, 0);
  // From here a and the other old pointers may be compared but not used; the nodes are looked up
  // afresh.
  EXPECT_FALSE(view->Items()->Owns(a));  // new node objects
  TTreeNode* na = view->Items()->GetFirstNode();
  EXPECT_EQ(na->Text(), std::string(255, 'w'));
  EXPECT_EQ(na->Data(), TreeData(0xABCDEF0123ull));
  TTreeNode* na1 = na->GetFirstChild();
  ASSERT_TRUE(na1);
  EXPECT_EQ(na1->Text(), "a1");
  EXPECT_EQ(na1->ImageIndex(), 4);
  EXPECT_EQ(na1->SelectedIndex(), 5);
  EXPECT_EQ(na1->OverlayIndex(), 1);
  EXPECT_EQ(na1->StateIndex(), 2);
  EXPECT_EQ(view->GetSelected()->Text(), "d");
  EXPECT_EQ(view->GetTopItem()->Text(), "c");
  EXPECT_EQ(view->GetIndent(), 25);
  EXPECT_EQ(Shape(view), std::string(255, 'w') + " .a1 b c d e f");

  // Nothing selected: the first node is selected after a re-creation.
  TTreeView* plain = View({220, 10, 380, 160});
  plain->Items()->AddChild(nullptr, "one");
  plain->Items()->AddChild(nullptr, "two");
  // Makes sure that the selection seen after RecreateWnd comes from the re-creation and not from
  // adding nodes.
  ASSERT_EQ(plain->GetSelected(), nullptr);
  plain->SetShowButtons(false);
  plain->RecreateWnd();
  ASSERT_TRUE(plain->GetSelected());
  EXPECT_EQ(plain->GetSelected()->Text(), "one");
}

TEST_F(TreeViewTest, StyleSettersChangeTheLiveWindow) {
  TTreeView* view = View();
  // The handle is read at each call, so the lambda reports the style of whichever window the view
  // has at that moment.
  auto style = [&] { return static_cast<uint32_t>(win::GetWindowLongA(view->Handle(), win::GWL_STYLE)); };
  // The mask includes TVS_NOTOOLTIPS but the expected value does not: by default tooltips are on
  // and the other six styles are set.
  EXPECT_EQ(style() & (win::TVS_HASLINES | win::TVS_LINESATROOT | win::TVS_HASBUTTONS | win::TVS_EDITLABELS |
                       win::TVS_SHOWSELALWAYS | win::TVS_DISABLEDRAGDROP | win::TVS_NOTOOLTIPS),
            win::TVS_HASLINES | win::TVS_LINESATROOT | win::TVS_HASBUTTONS | win::TVS_EDITLABELS |
                win::TVS_SHOWSELALWAYS | win::TVS_DISABLEDRAGDROP);
  EXPECT_FALSE(win::GetWindowLongA(view->Handle(), win::GWL_STYLE) & win::WS_BORDER);
  // Kept to prove that the four setters below change the style in place and do not re-create the
  // window.
  const win::HWND window = view->Handle();
  view->SetReadOnly(true);
  view->SetShowRoot(false);
  view->SetToolTips(false);
  view->SetDragMode(dmAutomatic);
  EXPECT_EQ(view->Handle(), window);
  EXPECT_FALSE(style() & win::TVS_EDITLABELS);
  EXPECT_FALSE(style() & win::TVS_LINESATROOT);
  // This style is a negative, so switching tooltips off sets the bit. Read-only, by contrast,
  // clears TVS_EDITLABELS, and automatic dragging clears TVS_DISABLEDRAGDROP.
  EXPECT_TRUE(style() & win::TVS_NOTOOLTIPS);
  EXPECT_FALSE(style() & win::TVS_DISABLEDRAGDROP);
  EXPECT_EQ(view->DragMode(), dmAutomatic);
}

// ---- The mouse -----------------------------------------------------------------------------

TEST_F(TreeViewTest, ADoubleClickOnTheSelectedLabelFiresOnDblClickAndDoesNotExpand) {
  TTreeView* view = View();
  TTreeNode* a = view->Items()->AddChild(nullptr, "a");
  view->Items()->AddChild(a, "a1");
  TTreeNode* b = view->Items()->AddChild(nullptr, "b");
  int dbl = 0;
  view->OnDblClick = [&](TControl*) { ++dbl; };
  // The double click counts on a label that is selected already, so a is selected before the mouse
  // comes in.
  view->SetSelected(a);
  DoubleClick(OnLabel(view, a));
  EXPECT_EQ(dbl, 1);
  EXPECT_FALSE(a->GetExpanded());
  // Elsewhere (right of the label, or on another row when the first press did not select
  // it): nothing.
  TPoint right = view->ClientToScreen({150, a->DisplayRect(false).Top + 5});
  DoubleClick(right);
  EXPECT_EQ(dbl, 1);
  EXPECT_FALSE(a->GetExpanded());
  (void)b;
  // With ExpandOnDblClick the window expands.
  view->ExpandOnDblClick = true;
  DoubleClick(OnLabel(view, a));
  EXPECT_TRUE(a->GetExpanded());
}

TEST_F(TreeViewTest, ARightClickWithoutRightClickSelectGivesDownUpAndThePopupMenu) {
  TTreeView* view = View();
  TTreeNode* a = view->Items()->AddChild(nullptr, "a");
  TTreeNode* b = view->Items()->AddChild(nullptr, "b");
  view->SetSelected(a);
  auto menu = std::make_unique<TPopupMenu>(nullptr);
  int popups = 0;
  menu->OnPopup = [&](TPopupMenu*) { ++popups; };
  view->SetPopupMenu(menu.get());
  std::vector<std::string> log;
  // Logs the selection as the handler sees it, which is what tells the two right-click modes apart
  // below.
  view->OnMouseDown = [&](TControl*, TMouseButton button, TShiftState, int32_t, int32_t) {
    log.push_back(std::string("down ") + (button == mbRight ? "R " : "L ") +
                  (view->GetSelected() ? view->GetSelected()->Text() : "-"));
  };
  view->OnMouseUp = [&](TControl*, TMouseButton button, TShiftState, int32_t, int32_t) {
    log.push_back(std::string("up ") + (button == mbRight ? "R" : "L"));
  };
  // Traced for this one click, so that the count of WM_RBUTTONUP below covers nothing else.
  backend_->Tracing = true;
  Click(OnLabel(view, b), VK_RBUTTON);
  backend_->Tracing = false;
  // The press on b leaves a selected, and the view still delivers both mouse events.
  EXPECT_EQ(log, (std::vector<std::string>{"down R a", "up R"}));
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(menu->PopupComponent, view);
  // The release never reached the window: the view made its own.
  const auto seen = backend_->MessagesOf("SysTreeView32");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), win::WM_RBUTTONUP), 0);
  // With RightClickSelect OnMouseDown sees the clicked node as selected; the selection stays.
  log.clear();
  view->RightClickSelect = true;
  Click(OnLabel(view, b), VK_RBUTTON);
  EXPECT_EQ(log, (std::vector<std::string>{"down R b", "up R"}));
  EXPECT_EQ(popups, 2);
  // The clicked node counted as selected while OnMouseDown ran; afterwards GetSelected gives a
  // again, as the window's real selection did not move.
  EXPECT_EQ(view->GetSelected(), a);
  // The menu dies at the end of this test while the view lives on with the form, so it is detached
  // first.
  view->SetPopupMenu(nullptr);
}

TEST_F(TreeViewTest, InAutomaticDragModeAClickEndsWithAReleaseAndAMoveStartsADrag) {
  TTreeView* view = View();
  TTreeNode* a = view->Items()->AddChild(nullptr, "alpha");
  TTreeNode* b = view->Items()->AddChild(nullptr, "beta");
  view->SetDragMode(dmAutomatic);
  std::vector<std::string> log;
  view->OnMouseUp = [&](TControl*, TMouseButton, TShiftState, int32_t, int32_t) { log.push_back("up"); };
  view->OnClick = [&](TControl*) { log.push_back("click"); };
  view->OnStartDrag = [&](TControl*, TDragObject*&) { log.push_back("start drag"); };
  Click(OnLabel(view, a));
  EXPECT_EQ(view->GetSelected(), a);
  // OnClick comes before OnMouseUp, and no "start drag" entry appears because the mouse did not
  // move while pressed.
  EXPECT_EQ(log, (std::vector<std::string>{"click", "up"}));
  EXPECT_TRUE(view->Focused());
  // A move beyond the window's drag distance: the pressed node is selected and a framework
  // drag begins.
  log.clear();
  // Taken before the press, so the later moves are measured from a fixed point.
  const TPoint p = OnLabel(view, b);
  backend_->Advance(1000);
  backend_->InjectMouseMove(p);
  backend_->InjectMouseButton(VK_LBUTTON, true);
  // The button is still down; 10 pixels to the side is enough to turn the press into a drag.
  backend_->InjectMouseMove({p.X + 10, p.Y});
  Drain();
  EXPECT_EQ(view->GetSelected(), b);
  EXPECT_TRUE(view->Dragging());
  // Label editing cannot start while the drag runs.
  EXPECT_EQ(win::SendMessageA(view->Handle(), win::TVM_EDITLABELA, 0, static_cast<LPARAM>(b->ItemId())), 0);
  backend_->InjectMouseMove({p.X + 20, p.Y});
  backend_->InjectMouseButton(VK_LBUTTON, false);
  Drain();
  EXPECT_FALSE(view->Dragging());
}

TEST_F(TreeViewTest, ADragOverTheViewHighlightsTheNodeAndRemembersItForTheDrop) {
  TTreeView* view = View();
  TTreeNode* a = view->Items()->AddChild(nullptr, "a");
  TTreeNode* b = view->Items()->AddChild(nullptr, "b");
  // The drag starts from a second tree to the right, which leaves the tested view as a pure
  // target.
  auto* source = new TTreeView(form_);
  source->SetParent(form_);
  source->SetBounds(250, 10, 100, 100);
  TTreeNode* dropped = nullptr;
  // Without an accepting OnDragOver the drop would not be delivered and dropped would stay null.
  view->OnDragOver = [&](TControl*, TPersistent*, int32_t, int32_t, TDragState, bool& accept) { accept = true; };
  // The target is asked for inside the handler, as after the drop the view no longer reports one.
  view->OnDragDrop = [&](TControl*, TPersistent*, int32_t, int32_t) { dropped = view->GetDropTarget(); };
  source->BeginDrag(true);
  DragMoveTo(OnLabel(view, a));
  EXPECT_TRUE(a->GetDropTarget());
  DragMoveTo(OnLabel(view, b));
  // One node is highlighted at a time: moving on to b takes the mark from a.
  EXPECT_FALSE(a->GetDropTarget());
  EXPECT_TRUE(b->GetDropTarget());
  FinishDrag(true);
  EXPECT_EQ(dropped, b);  // the highlight went with the final leave, the node stayed known
  EXPECT_FALSE(b->GetDropTarget());
  EXPECT_EQ(view->GetDropTarget(), nullptr);
}

// ---- Label editing -------------------------------------------------------------------------

TEST_F(TreeViewTest, LabelEditsGoThroughTheEventsAndEscKeepsTheText) {
  TTreeView* view = View();
  TTreeNode* a = view->Items()->AddChild(nullptr, "old");
  // F2 goes to the focused window and edits its selected node, so both have to be in place before
  // any key is pressed.
  view->SetFocus();
  view->SetSelected(a);
  Drain();
  bool allowEdit = false;
  std::vector<std::string> log;
  view->OnEditing = [&](TPersistent*, TTreeNode* node, bool& allow) {
    log.push_back("editing " + node->Text());
    allow = allowEdit;
  };
  view->OnEdited = [&](TPersistent*, TTreeNode*, std::string& text) {
    log.push_back("edited " + text);
    // The handler changes the text by reference; the added "!" shows that the node takes the
    // handler's version and not the typed one.
    text += "!";
  };
  auto keys = [&](std::initializer_list<uint8_t> vks) {
    for (uint8_t vk : vks) backend_->PressKey(vk);
    Drain();
  };
  keys({VK_F2});
  EXPECT_EQ(log, std::vector<std::string>{"editing old"});
  // The refusal in OnEditing left no editor behind.
  EXPECT_EQ(win::SendMessageA(view->Handle(), win::TVM_GETEDITCONTROL, 0, 0), 0);
  allowEdit = true;
  log.clear();
  // The editor opens with the old text selected, so typing replaces it. The keys are pressed
  // without Shift and give "new", and Return ends the edit.
  keys({VK_F2, 'N', 'E', 'W', VK_RETURN});
  EXPECT_EQ(log, (std::vector<std::string>{"editing old", "edited new"}));
  EXPECT_EQ(a->Text(), "new!");
  EXPECT_TRUE(view->Focused());
  log.clear();
  keys({VK_F2, 'X', VK_ESCAPE});
  // Escape leaves the editor without OnEdited, so the log has just the opening entry.
  EXPECT_EQ(log, std::vector<std::string>{"editing new!"});
  EXPECT_EQ(a->Text(), "new!");
  // The editor's keys reach the view's key events first: a character the view eats is not
  // typed.
  int viewKeys = 0;
  view->OnKeyDown = [&](TControl*, uint16_t&, TShiftState) { ++viewKeys; };
  view->OnKeyPress = [&](TControl*, char& key) {
    if (key == 'q') key = 0;
  };
  keys({VK_F2});
  // F2 itself went through OnKeyDown, so the count restarts before the keys meant for the editor.
  viewKeys = 0;
  keys({'Q', 'Z', VK_RETURN});
  // Q, Z and Return all pass OnKeyDown. The q is then zeroed in OnKeyPress, so the editor holds
  // "z" and OnEdited makes it "z!".
  EXPECT_EQ(viewKeys, 3);
  EXPECT_EQ(a->Text(), "z!");
}

// ---- Images and the look -------------------------------------------------------------------

TEST_F(TreeViewTest, ImagesFollowTheListThroughItsChangeLink) {
  TTreeView* view = View();
  auto list = std::make_unique<TImageList>(16, 16);
  TTreeNode* a = view->Items()->AddChild(nullptr, "a");
  int asked = 0;
  // The image index is supplied when the window needs it for drawing, so asked grows with painting
  // and not with adding nodes.
  view->OnGetImageIndex = [&](TPersistent*, TTreeNode* node) {
    ++asked;
    node->SetImageIndex(0);
  };
  view->SetImages(list.get());
  EXPECT_EQ(view->Images(), list.get());
  EXPECT_EQ(win::SendMessageA(view->Handle(), win::TVM_GETIMAGELIST, win::TVSIL_NORMAL, 0),
            static_cast<LRESULT>(list->GetHandle()));
  // Paints at once rather than waiting for the queue, so that the question has been asked before
  // the check.
  win::UpdateWindow(form_->Handle());
  EXPECT_GT(asked, 0);
  // A new handle reaches the window through the link.
  const win::HIMAGELIST first = list->GetHandle();
  list->FreeHandle();
  EXPECT_NE(list->Handle(), first);
  EXPECT_EQ(win::SendMessageA(view->Handle(), win::TVM_GETIMAGELIST, win::TVSIL_NORMAL, 0),
            static_cast<LRESULT>(list->Handle()));
  // A re-created window gets the list again; a freed list is no longer the view's.
  view->RecreateWnd();
  EXPECT_EQ(win::SendMessageA(view->Handle(), win::TVM_GETIMAGELIST, win::TVSIL_NORMAL, 0),
            static_cast<LRESULT>(list->GetHandle()));
  list.reset();
  EXPECT_EQ(view->Images(), nullptr);
  win::UpdateWindow(form_->Handle());  // draws nothing from the freed list
  (void)a;
}

TEST_F(TreeViewTest, AnExpandedTreeWithLinesButtonsImagesASelectionAndAToolTipLooksRight) {
  // The cues are a setting outside the view and affect the picture; they are switched off again at
  // the end for later tests.
  win::SetKeyboardCuesShown(true);
  TTreeView* view = View({10, 10, 130, 130});
  TImageList list(16, 16);
  // Two test pictures, a dark yellow and a blue block of 12 by 10 on white. White is also the mask
  // colour given to AddMasked, so the border around the block is transparent.
  for (TColorRef colour : {TColorRef{0x0000C0C0}, TColorRef{0x00C06000}}) {
    TBitmap bitmap;
    bitmap.ApplySize(16, 16);
    bitmap.Canvas().Brush().ApplyColor(0x00FFFFFF);
    const TRect all{0, 0, 16, 16};
    bitmap.Canvas().FillRectangle(all);
    bitmap.Canvas().Brush().ApplyColor(colour);
    const TRect inner{2, 3, 14, 13};
    bitmap.Canvas().FillRectangle(inner);
    list.AddMasked(&bitmap, 0x00FFFFFF);
  }
  view->SetImages(&list);
  TTreeNode* root = view->Items()->AddChild(nullptr, "Root");
  TTreeNode* docs = view->Items()->AddChild(root, "Docs");
  view->Items()->AddChild(docs, "a.txt");
  TTreeNode* longOne = view->Items()->AddChild(docs, "a rather long name.txt");
  view->Items()->AddChild(root, "Pictures");
  // Other stays collapsed with a child inside, which puts a closed button in the picture next to
  // the open ones.
  view->Items()->AddChild(view->Items()->AddChild(nullptr, "Other"), "hidden");
  for (TTreeNode* n = view->Items()->GetFirstNode(); n; n = n->GetNext()) {
    // Nodes with children get picture 0 and leaves picture 1. The selected index is the same, so
    // selecting Docs does not swap its picture.
    n->SetImageIndex(n->GetFirstChild() ? 0 : 1);
    n->SetSelectedIndex(n->ImageIndex());
  }
  root->Expand(true);
  view->SetFocus();
  view->SetSelected(docs);
  Drain();
  // The label has 22 characters, so it needs 22 * 6 + 4 = 136 pixels and cannot fit the view's
  // 120. Resting the mouse on it brings up the tip with the full text.
  backend_->InjectMouseMove(OnLabel(view, longOne));
  Drain();
  const win::HWND tip{static_cast<uint32_t>(win::SendMessageA(view->Handle(), win::TVM_GETTOOLTIPS, 0, 0))};
  ASSERT_TRUE(win::IsWindowVisible(tip));
  // Both windows must be painted before their pixels are captured.
  win::UpdateWindow(form_->Handle());
  win::UpdateWindow(tip);
  // The view with the tip laid over it where it shows on the screen.
  win::TWindowImage image, tipImage;
  ASSERT_TRUE(win::CaptureWindow(view->Handle(), false, image));
  ASSERT_TRUE(win::CaptureWindow(tip, false, tipImage));
  TRect viewRect, tipRect;
  win::GetWindowRect(view->Handle(), viewRect);
  win::GetWindowRect(tip, tipRect);
  // The tip may stick out to the right of the view, so the picture is as wide as the two together;
  // its height remains that of the view.
  const int32_t width = std::max(image.Width, tipRect.Right - viewRect.Left);
  // Grey fills the area to the right of the view that the tip does not cover.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * image.Height, 0x00808080);
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) pixels[static_cast<size_t>(y) * width + x] = image.At(x, y);
  for (int32_t y = 0; y < tipImage.Height; ++y)
    for (int32_t x = 0; x < tipImage.Width; ++x) {
      // The tip's pixel moved from screen position to a position relative to the view. Whatever
      // falls outside the picture, such as rows below the view, is dropped by the test that
      // follows.
      const int32_t px = tipRect.Left - viewRect.Left + x, py = tipRect.Top - viewRect.Top + y;
      if (px >= 0 && px < width && py >= 0 && py < image.Height)
        pixels[static_cast<size_t>(py) * width + px] = tipImage.At(x, y);
    }
  ExpectMatchesGolden(ImageFromPixels(pixels.data(), width, width, image.Height), "golden/treeview/expanded");
  // The list is a local and goes before the view does, so the view lets go of it first.
  view->SetImages(nullptr);
  win::SetKeyboardCuesShown(false);
}

TEST_F(TreeViewTest, TheViewIsAPublishedControlClass) {
  const TClassInfo* info = nullptr;
  for (const TClassInfo* c : ControlClasses())
    if (std::string(c->Name) == "TTreeView") info = c;
  // An assertion that stops the test, as the loop below dereferences info.
  ASSERT_TRUE(info);
  for (const char* name : {"Indent", "ReadOnly", "OnChange", "OnDragDrop", "OnDragOver", "OnMouseDown", "OnDblClick"})
    EXPECT_NE(PropInfoByName(*info, name), nullptr) << name;
}

}  // namespace
}  // namespace qv::test
