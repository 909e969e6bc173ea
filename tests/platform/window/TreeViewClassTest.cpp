// The tree view class on the headless backend with the fake font (characters 6 pixels wide,
// lines 12 high: rows are 16 pixels high; the indent is 19).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "platform/window/StdControls.h"
#include "platform/window/TreeViewClass.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// Exercises the tree view through its messages and through injected mouse and keyboard input, and
// checks item links, notifications, geometry, scrolling, label editing and the tool tip. The
// parent window's procedure turns notifications into TNote records in log_ and answers each logged
// one with the value stored for its code in answers_. Tests clear log_ after their preparing
// steps, act, and then read it with Codes, which empties it, or Take, which leaves it as it is.
// Injected input takes effect when Pump dispatches it. Expected rectangles are built from the row
// height and the indent defined here.
constexpr int32_t kRow = 16;
constexpr int32_t kIndent = 19;

// A frameless top-level window at the screen's corner (client = screen coordinates) that logs
// the notifications of its tree views and answers them as told.
class TreeViewTest : public WindowTest {
 protected:
  // One logged notification. Fields that a notification does not carry keep their defaults: a
  // click, for example, fills in just Code and RightDown.
  struct TNote {
    UINT Code = 0;
    HTREEITEM Old = 0;
    HTREEITEM New = 0;
    UINT Action = 0;
    std::string Text;  // label notifications: the text ("<nil>" for none)
    bool RightDown = false;  // the right button was down when the notification came
  };

  void SetUp() override {
    WindowTest::SetUp();
    // Must be set before the parent window is created, since ParentProc logs nothing while it is
    // null.
    self_ = this;
    WNDCLASSA wc;
    wc.lpfnWndProc = &ParentProc;
    wc.lpszClassName = "TvParent";
    ASSERT_NE(RegisterClassA(wc), 0);
    parent_ = Create("TvParent", WS_POPUP | WS_VISIBLE, HWND(), {0, 0, 400, 300});
    // Makes the parent the active window, which the tool tip test later compares with to show that
    // the tip took no activation.
    SetActiveWindow(parent_);
  }
  void TearDown() override {
    // A tree that is destroyed still sends TVN_DELETEITEM to its parent, so self_ and the class
    // have to outlast the base teardown.
    WindowTest::TearDown();
    UnregisterClassA("TvParent", 0);
    self_ = nullptr;
  }

  // The default style draws lines and buttons for top-level items too, which gives them a column
  // of one indent before the label. The default rectangle is 150 wide and 100 high.
  HWND Tree(uint32_t style = TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT, TRect r = {10, 10, 160, 110}) {
    const HWND h = CreateWindowExA(0, kTreeViewClassName, "", WS_CHILD | WS_VISIBLE | style, r.Left, r.Top,
                                   r.Width(), r.Height(), parent_, 5, 0, nullptr);
    EXPECT_TRUE(h);
    return h;
  }
  // Returns the new item's handle, or 0 when the tree refuses the parent or the item to insert
  // after; tests use both outcomes.
  HTREEITEM Add(HWND tree, HTREEITEM parent, const char* text, HTREEITEM after = TVI_LAST, LPARAM data = 0) {
    TVINSERTSTRUCTA ins;
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<char*>(text);
    ins.item.lParam = data;
    return static_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  std::string Text(HWND tree, HTREEITEM item) {
    char buffer[64] = "?";
    TVITEMA it;
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = sizeof buffer;
    // A refused request gives "<fail>", which differs from the "?" left by a request that succeeds
    // without writing.
    if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return "<fail>";
    return buffer;
  }
  // Gives the whole state word, so callers mask the bit they want. The message result is ignored,
  // so the handle must belong to a live item.
  UINT State(HWND tree, HTREEITEM item) {
    TVITEMA it;
    it.mask = TVIF_STATE;
    it.hItem = item;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return it.state;
  }
  // The item stays 0 for codes that ask about the tree as a whole, such as TVGN_ROOT or
  // TVGN_CARET.
  HTREEITEM Next(HWND tree, WPARAM code, HTREEITEM item = 0) {
    return static_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, code, static_cast<LPARAM>(item)));
  }
  TRect ItemRect(HWND tree, HTREEITEM item, bool textOnly, bool* ok = nullptr) {
    TRect r;
    // TVM_GETITEMRECT takes its item handle from the start of the same rectangle it then fills, so
    // the handle has to be stored there before the call.
    SetTreeItemInRect(r, item);
    // With textOnly the rectangle encloses just the label, otherwise the whole row. The call fails
    // for an item under a collapsed parent.
    const bool got = SendMessageA(tree, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r)) != 0;
    if (ok) *ok = got;
    return got ? r : TRect{};
  }
  // The screen point in the middle of an item's label.
  TPoint OnLabel(HWND tree, HTREEITEM item) {
    const TRect r = ItemRect(tree, item, true);
    // Three pixels in from the left edge is inside even a one-letter label, which is 10 wide. The
    // item must be shown: for a hidden one the rectangle is empty and the point lands in the
    // tree's corner.
    TPoint p{r.Left + 3, r.Top + r.Height() / 2};
    ClientToScreen(tree, p);
    return p;
  }
  void Pump() {
    MSG m;
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) {
      // Turns key presses into WM_CHAR messages, which the search by first letter and the typing
      // into a label need.
      TranslateMessage(m);
      DispatchMessageA(m);
    }
  }
  // Returns the codes in order of arrival and empties the log, so the next call sees just what
  // came after this one.
  std::vector<UINT> Codes() {
    std::vector<UINT> out;
    for (const TNote& n : log_) out.push_back(n.Code);
    log_.clear();
    return out;
  }
  // Leaves the log alone, so several codes can be taken from the same run. Without a clear in
  // between, a second call for the same code returns the old notes again.
  std::vector<TNote> Take(UINT code) {
    std::vector<TNote> out;
    for (const TNote& n : log_)
      if (n.Code == code) out.push_back(n);
    return out;
  }

  TFakeTextScope text_;
  HWND parent_;
  std::vector<TNote> log_;
  std::map<UINT, LRESULT> answers_;  // the parent's answer per code (0 otherwise)
  // Off by default, so that requests for callback texts and images do not mix into the sequences a
  // test compares.
  bool logDispInfo_ = false;

 private:
  static LRESULT ParentProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    TreeViewTest* self = self_;
    if (!self || msg != WM_NOTIFY) return DefWindowProcA(wnd, msg, wp, lp);
    const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
    TNote note;
    note.Code = hdr->code;
    // GetKeyState gives the button as of the last message read from the queue, so this shows
    // whether the tree had already taken the release out of the queue when it sent the
    // notification.
    note.RightDown = GetKeyState(VK_RBUTTON) < 0;
    // The structure behind lp depends on the code. A code that carries something other than
    // NMTREEVIEWA needs its own case, or the default branch would read the wrong fields.
    switch (hdr->code) {
      case TVN_GETDISPINFOA: {
        auto* info = reinterpret_cast<NMTVDISPINFOA*>(lp);
        // Callback labels read "cb" and the data; callback images are the data times ten.
        if (info->item.mask & TVIF_TEXT) {
          const std::string text = "cb" + std::to_string(info->item.lParam);
          // Writes at most cchTextMax bytes including the terminator, so a text too long for the
          // tree's buffer is cut. Data 7 gives "cb7", and 70 as the image.
          std::snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "%s", text.c_str());
        }
        if (info->item.mask & TVIF_IMAGE) info->item.iImage = static_cast<int32_t>(info->item.lParam * 10);
        // Returns ahead of the lookup in answers_, so an answer stored for this code has an effect
        // only while logging is on.
        if (!self->logDispInfo_) return 0;
        note.New = info->item.hItem;
        break;
      }
      case TVN_BEGINLABELEDITA:
      case TVN_ENDLABELEDITA:
      case TVN_SETDISPINFOA: {
        const auto* info = reinterpret_cast<const NMTVDISPINFOA*>(lp);
        note.New = info->item.hItem;
        // The text pointer is null when an edit was cancelled, and a std::string must not be built
        // from a null pointer.
        note.Text = info->item.pszText ? info->item.pszText : "<nil>";
        break;
      }
      case TVN_KEYDOWN:
      case NM_SETFOCUS:
      case NM_KILLFOCUS:
      case NM_CLICK:
      case NM_DBLCLK:
      case NM_RCLICK:
      case NM_RETURN: break;
      default: {
        const auto* nm = reinterpret_cast<const NMTREEVIEWA*>(lp);
        note.Old = nm->itemOld.hItem;
        note.New = nm->itemNew.hItem;
        note.Action = nm->action;
        break;
      }
    }
    // Key and focus notifications come along with many actions and are kept out of the log. An
    // answer stored for one of these three codes is not used.
    if (hdr->code == TVN_KEYDOWN || hdr->code == NM_SETFOCUS || hdr->code == NM_KILLFOCUS) return 0;
    self->log_.push_back(note);
    const auto it = self->answers_.find(hdr->code);
    return it == self->answers_.end() ? 0 : it->second;
  }
  static inline TreeViewTest* self_ = nullptr;
};

// ---- Items and navigation ------------------------------------------------------------------

TEST_F(TreeViewTest, InsertPlacesItemsAndEveryNavigationCodeAnswers) {
  const HWND tree = Tree();
  const HTREEITEM b = Add(tree, TVI_ROOT, "b");
  // Inserted second but placed first: with c after b, the top level reads a, b, c, and the
  // children of a end up as a0, a1, a2.
  const HTREEITEM a = Add(tree, TVI_ROOT, "a", TVI_FIRST);
  const HTREEITEM c = Add(tree, TVI_ROOT, "c", b);  // after b
  const HTREEITEM a1 = Add(tree, a, "a1");
  const HTREEITEM a2 = Add(tree, a, "a2");
  const HTREEITEM a0 = Add(tree, a, "a0", TVI_FIRST);
  ASSERT_TRUE(a && b && c && a0 && a1 && a2);
  EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 6);
  // Shows the children, so the visible order is a, a0, a1, a2, b, c. Six rows of 16 take 96 of the
  // 100 pixels, so the tree need not scroll.
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(a));
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(a1));
  // The drop highlight is kept apart from the selection, so a1 must remain the caret item while c
  // is highlighted.
  SendMessageA(tree, TVM_SELECTITEM, TVGN_DROPHILITE, static_cast<LPARAM>(c));
  // Each case asks one code from one item. From is 0 where the code needs no starting item, and
  // Want is 0 where there is no such neighbour.
  struct TCase {
    WPARAM Code;
    HTREEITEM From, Want;
  } cases[] = {
      {TVGN_ROOT, 0, a},           {TVGN_NEXT, a, b},          {TVGN_NEXT, c, 0},
      {TVGN_PREVIOUS, b, a},       {TVGN_PREVIOUS, a0, 0},     {TVGN_PARENT, a2, a},
      {TVGN_PARENT, a, 0},         {TVGN_CHILD, a, a0},        {TVGN_CHILD, TVI_ROOT, a},
      {TVGN_CHILD, b, 0},          {TVGN_FIRSTVISIBLE, 0, a},  {TVGN_NEXTVISIBLE, a, a0},
      {TVGN_NEXTVISIBLE, a2, b},   {TVGN_PREVIOUSVISIBLE, b, a2}, {TVGN_PREVIOUSVISIBLE, a, 0},
      {TVGN_LASTVISIBLE, 0, c},    {TVGN_CARET, 0, a1},        {TVGN_DROPHILITE, 0, c},
  };
  for (const TCase& k : cases) EXPECT_EQ(Next(tree, k.Code, k.From), k.Want) << "code " << k.Code;
  // Items under a collapsed parent are not shown.
  SendMessageA(tree, TVM_EXPAND, TVE_COLLAPSE, static_cast<LPARAM>(a));
  EXPECT_EQ(Next(tree, TVGN_NEXTVISIBLE, a), b);
  // An item that is itself hidden has no next visible item, although it still exists and keeps its
  // text.
  EXPECT_EQ(Next(tree, TVGN_NEXTVISIBLE, a1), 0u);
  EXPECT_EQ(Text(tree, a2), "a2");
}

TEST_F(TreeViewTest, AHandleThatIsNoLiveItemFailsAndChangesNothing) {
  const HWND tree = Tree();
  const HTREEITEM a = Add(tree, TVI_ROOT, "a");
  const HTREEITEM gone = Add(tree, TVI_ROOT, "gone");
  // A live handle, but of a second tree: each tree has to refuse handles that belong to another
  // one.
  const HTREEITEM other = Add(Tree({}, {200, 10, 300, 100}), TVI_ROOT, "elsewhere");
  ASSERT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(gone)));
  // The successful deletion was notified. Clearing here lets the final check prove that none of
  // the refused calls told the parent anything.
  log_.clear();
  // Four kinds of bad handle: one already deleted, one from another tree, a number that was not
  // handed out and a value with all bits set.
  for (const HTREEITEM bad : {gone, other, static_cast<HTREEITEM>(12345), ~static_cast<HTREEITEM>(0)}) {
    TVITEMA it;
    it.mask = TVIF_TEXT | TVIF_PARAM;
    it.hItem = bad;
    char buffer[8] = "x";
    it.pszText = buffer;
    it.cchTextMax = 8;
    EXPECT_EQ(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)), 0);
    EXPECT_EQ(SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it)), 0);
    EXPECT_EQ(SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(bad)), 0);
    EXPECT_EQ(SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(bad)), 0);
    EXPECT_EQ(SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(bad)), 0);
    EXPECT_EQ(SendMessageA(tree, TVM_EDITLABELA, 0, static_cast<LPARAM>(bad)), 0);
    EXPECT_EQ(Next(tree, TVGN_NEXT, bad), 0u);
    EXPECT_EQ(Add(tree, bad, "child"), 0u);            // no such parent
    EXPECT_EQ(Add(tree, TVI_ROOT, "after", bad), 0u);  // no such item to follow
    // Starts as true so that the check below holds only if the call really reported a failure.
    bool ok = true;
    ItemRect(tree, bad, false, &ok);
    EXPECT_FALSE(ok);
  }
  // A live item of another parent is no place to insert after either.
  const HTREEITEM child = Add(tree, a, "child");
  EXPECT_EQ(Add(tree, TVI_ROOT, "x", child), 0u);
  // Just "a" and "child" are left: "gone" was deleted and every refused insertion added nothing.
  EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 2);
  EXPECT_TRUE(log_.empty());
}

TEST_F(TreeViewTest, DeletingSendsDeleteItemForEveryItemChildrenFirst) {
  const HWND tree = Tree();
  const HTREEITEM a = Add(tree, TVI_ROOT, "a");
  const HTREEITEM a1 = Add(tree, a, "a1");
  const HTREEITEM a11 = Add(tree, a1, "a11");
  const HTREEITEM b = Add(tree, TVI_ROOT, "b");
  log_.clear();
  ASSERT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(a1)));
  // TVN_DELETEITEM names the item in its old part, hence Old. The log is emptied so that each
  // deletion is checked by itself; the handles are compared but no longer used with the tree.
  auto deleted = [&] {
    std::vector<HTREEITEM> out;
    for (const TNote& n : Take(TVN_DELETEITEMA)) out.push_back(n.Old);
    log_.clear();
    return out;
  };
  // The child a11 is reported before its parent a1, so a parent window can release data of the
  // children while their parent item is still known.
  EXPECT_EQ(deleted(), (std::vector<HTREEITEM>{a11, a1}));
  EXPECT_EQ(Next(tree, TVGN_CHILD, a), 0u);
  // TVI_ROOT stands for all items: the top-level ones go in order, and a has no children left by
  // now.
  ASSERT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(deleted(), (std::vector<HTREEITEM>{a, b}));
  EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);
  // Destroying the window deletes what is left the same way.
  const HTREEITEM c = Add(tree, TVI_ROOT, "c");
  DestroyWindow(tree);
  EXPECT_EQ(deleted(), (std::vector<HTREEITEM>{c}));
}

TEST_F(TreeViewTest, CallbackTextsAndImagesAreAskedOfTheParent) {
  const HWND tree = Tree();
  TVINSERTSTRUCTA ins;
  ins.hParent = TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  // A special pointer value instead of a string: the tree keeps no text and asks the parent each
  // time it needs one.
  ins.item.pszText = LPSTR_TEXTCALLBACKA;
  ins.item.iImage = I_IMAGECALLBACK;
  ins.item.iSelectedImage = 4;
  ins.item.lParam = 7;
  const HTREEITEM item = static_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  logDispInfo_ = true;
  log_.clear();
  EXPECT_EQ(Text(tree, item), "cb7");
  // Reading the text once puts exactly one request to the parent, so the tree asks neither twice
  // nor from a kept copy.
  EXPECT_EQ(Take(TVN_GETDISPINFOA).size(), 1u);
  // A buffer shorter than the text gets as much as fits and the terminator.
  char small[3] = "zz";
  TVITEMA it;
  it.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  it.hItem = item;
  it.pszText = small;
  it.cchTextMax = 3;
  ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_STREQ(small, "cb");
  EXPECT_EQ(it.iImage, I_IMAGECALLBACK);  // the item's own value
  EXPECT_EQ(it.iSelectedImage, 4);
  EXPECT_EQ(it.cChildren, 0);
  // The W messages give the same item in UTF-16; a plain text set through them comes back.
  TVITEMW w;
  w.mask = TVIF_TEXT;
  w.hItem = item;
  w.pszText = const_cast<char16_t*>(u"caf\u00e9");
  // Replaces the callback by a text of the item's own, so the reads that follow no longer give
  // "cb7".
  ASSERT_TRUE(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&w)));
  EXPECT_EQ(Text(tree, item), "caf\xE9");
  char16_t wide[8] = {};
  w.pszText = wide;
  w.cchTextMax = 8;
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&w)));
  EXPECT_EQ(std::u16string(wide), u"caf\u00e9");
}

// ---- Selection and expansion ----------------------------------------------------------------

TEST_F(TreeViewTest, SelectionChangesAreRefusableAndFollowDeletionAndCollapse) {
  const HWND tree = Tree();
  const HTREEITEM a = Add(tree, TVI_ROOT, "a");
  const HTREEITEM a1 = Add(tree, a, "a1");
  const HTREEITEM b = Add(tree, TVI_ROOT, "b");
  const HTREEITEM c = Add(tree, TVI_ROOT, "c");
  log_.clear();
  // Selecting a hidden item expands its parent first.
  ASSERT_TRUE(SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(a1)));
  // The change is asked for first, then the parent item opens, and the selection is reported last,
  // when the item can be seen.
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_SELCHANGINGA, TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA, TVN_SELCHANGEDA}));
  EXPECT_TRUE(State(tree, a) & TVIS_EXPANDED);
  EXPECT_TRUE(State(tree, a1) & TVIS_SELECTED);
  // A refused change keeps the selection and sends nothing more.
  answers_[TVN_SELCHANGINGA] = 1;
  EXPECT_EQ(SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(b)), 0);
  EXPECT_EQ(Codes(), std::vector<UINT>{TVN_SELCHANGINGA});
  EXPECT_EQ(Next(tree, TVGN_CARET), a1);
  answers_.clear();
  // Collapsing the parent of the selection selects the parent.
  SendMessageA(tree, TVM_EXPAND, TVE_COLLAPSE, static_cast<LPARAM>(a));
  EXPECT_EQ(Next(tree, TVGN_CARET), a);
  // Deleting the selected item selects its next sibling, else the previous one.
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(b));
  // The list is a, b, c, so c takes over the selection. When c goes too, it has no next sibling
  // and the selection falls back to a.
  SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(b));
  EXPECT_EQ(Next(tree, TVGN_CARET), c);
  SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(c));
  EXPECT_EQ(Next(tree, TVGN_CARET), a);
  EXPECT_TRUE(State(tree, a) & TVIS_SELECTED);
  // Selecting nothing clears it.
  log_.clear();
  // Item 0 selects nothing. That counts as a selection change too, so the parent is asked and told
  // as usual.
  EXPECT_TRUE(SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, 0));
  EXPECT_EQ(Next(tree, TVGN_CARET), 0u);
  EXPECT_FALSE(State(tree, a) & TVIS_SELECTED);
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_SELCHANGINGA, TVN_SELCHANGEDA}));
}

TEST_F(TreeViewTest, ExpandNeedsChildrenOrTheChildrenFlagAndCanBeRefused) {
  const HWND tree = Tree();
  const HTREEITEM a = Add(tree, TVI_ROOT, "a");
  const HTREEITEM b = Add(tree, TVI_ROOT, "b");
  Add(tree, b, "b1");
  EXPECT_EQ(SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(a)), 0);  // nothing to show
  TVITEMA flag;
  flag.mask = TVIF_CHILDREN;
  flag.hItem = a;
  // Declares children that do not exist yet. This lets a tree be filled late: the item can be
  // expanded, and the parent can add children when the expanding notification comes.
  flag.cChildren = 1;
  SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&flag));
  EXPECT_EQ(SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(a)), 1);
  EXPECT_EQ(SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(a)), 0);  // already
  // A non-zero answer refuses the expansion: the message returns 0 and the item stays closed.
  answers_[TVN_ITEMEXPANDINGA] = 1;
  EXPECT_EQ(SendMessageA(tree, TVM_EXPAND, TVE_TOGGLE, static_cast<LPARAM>(b)), 0);
  EXPECT_FALSE(State(tree, b) & TVIS_EXPANDED);
  answers_.clear();
  EXPECT_EQ(SendMessageA(tree, TVM_EXPAND, TVE_TOGGLE, static_cast<LPARAM>(b)), 1);
  EXPECT_TRUE(State(tree, b) & (TVIS_EXPANDED | TVIS_EXPANDEDONCE));
}

// ---- Geometry ------------------------------------------------------------------------------

TEST_F(TreeViewTest, RowsIndentAndHitTestFollowTheStyleAndTheExpansion) {
  const HWND tree = Tree();
  const HTREEITEM a = Add(tree, TVI_ROOT, "abc");
  const HTREEITEM a1 = Add(tree, a, "x");
  const HTREEITEM b = Add(tree, TVI_ROOT, "b");
  EXPECT_EQ(SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0), kRow);
  EXPECT_EQ(SendMessageA(tree, TVM_GETINDENT, 0, 0), kIndent);
  // A top-level label starts one indent in (the root column), 2 + 18 + 2 pixels wide.
  EXPECT_EQ(ItemRect(tree, a, true), (TRect{kIndent, 0, kIndent + 22, kRow}));
  // While a is collapsed, b is in the second row; expanding a moves it down to the third, top 32.
  EXPECT_EQ(ItemRect(tree, b, false).Top, kRow);
  bool ok = true;
  ItemRect(tree, a1, true, &ok);
  EXPECT_FALSE(ok);  // under a collapsed parent
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(a));
  // One level deeper means a second indent, so the label starts at 38. A single letter makes it 2
  // + 6 + 2 = 10 wide.
  EXPECT_EQ(ItemRect(tree, a1, true), (TRect{2 * kIndent, kRow, 2 * kIndent + 10, 2 * kRow}));
  EXPECT_EQ(ItemRect(tree, b, false).Top, 2 * kRow);
  // Row a has its button around x = 9 and its label from 19 to 41, so x = 100 is to the right of
  // it. At x = 21 the second row gives the indent, because a1 has no children and so no button.
  // The three rows end at y = 48, so y = 80 hits nothing, and x = 500 is beyond the width of 150.
  struct TCase {
    TPoint P;
    UINT Flags;
    HTREEITEM Item;
  } cases[] = {
      {{kIndent + 5, 5}, TVHT_ONITEMLABEL, a},   {{kIndent / 2, 8}, TVHT_ONITEMBUTTON, a},
      {{2, 3}, TVHT_ONITEMINDENT, a},            {{100, 5}, TVHT_ONITEMRIGHT, a},
      {{kIndent + 2, kRow + 5}, TVHT_ONITEMINDENT, a1}, {{5, 80}, TVHT_NOWHERE, 0},
      {{5, -1}, TVHT_ABOVE, 0},                  {{500, 5}, TVHT_TORIGHT, 0},
  };
  for (const TCase& k : cases) {
    TVHITTESTINFO info;
    info.pt = k.P;
    EXPECT_EQ(static_cast<HTREEITEM>(SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info))), k.Item)
        << k.P.X << "," << k.P.Y;
    EXPECT_EQ(info.flags, k.Flags) << k.P.X << "," << k.P.Y;
  }
  // Without TVS_LINESATROOT the top level starts at the left edge; the indent is set.
  SetWindowLongA(tree, GWL_STYLE, static_cast<int32_t>(WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS));
  SendMessageA(tree, TVM_SETINDENT, 30, 0);
  EXPECT_EQ(SendMessageA(tree, TVM_GETINDENT, 0, 0), 30);
  EXPECT_EQ(ItemRect(tree, a, true).Left, 0);
  EXPECT_EQ(ItemRect(tree, a1, true).Left, 30);
}

TEST_F(TreeViewTest, ScrollingKeepsTheSelectionInViewAndFirstVisibleScrolls) {
  const HWND tree = Tree(TVS_HASLINES, {10, 10, 160, 10 + 4 * kRow});  // four rows
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 10; ++i) items.push_back(Add(tree, TVI_ROOT, "item"));
  // Ten rows of 16 need 160 pixels and the tree has 64, so it adds the scroll bar to its own
  // style.
  EXPECT_TRUE(GetWindowLongA(tree, GWL_STYLE) & WS_VSCROLL);  // rows are hidden
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(items[8]));
  // The tree scrolls just far enough to make the selected item the last of the four rows: 8 - 3 =
  // 5.
  EXPECT_EQ(Next(tree, TVGN_FIRSTVISIBLE), items[5]);
  // With TVGN_FIRSTVISIBLE the message scrolls the item to the top instead of selecting it.
  SendMessageA(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, static_cast<LPARAM>(items[2]));
  EXPECT_EQ(Next(tree, TVGN_FIRSTVISIBLE), items[2]);
  EXPECT_EQ(ItemRect(tree, items[2], false).Top, 0);
  SendMessageA(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, static_cast<LPARAM>(items[9]));
  // Ten items less four rows leave 6 as the last possible top row, so asking for item 9 stops
  // there.
  EXPECT_EQ(Next(tree, TVGN_FIRSTVISIBLE), items[6]);  // no further than the last page
  SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(TVI_ROOT));
  EXPECT_FALSE(GetWindowLongA(tree, GWL_STYLE) & WS_VSCROLL);
}

// ---- Mouse ---------------------------------------------------------------------------------

TEST_F(TreeViewTest, ALeftClickSelectsInItsOwnLoopAndTheReleaseNeverReachesTheWindow) {
  const HWND tree = Tree();
  Add(tree, TVI_ROOT, "a");
  const HTREEITEM b = Add(tree, TVI_ROOT, "b");
  log_.clear();
  // Recording has to be on while Pump runs, because that is when the queued click reaches the
  // window.
  Backend().Tracing = true;
  Backend().Click(OnLabel(tree, b));
  Pump();
  Backend().Tracing = false;
  const std::vector<uint32_t> seen = Backend().MessagesOf(kTreeViewClassName);
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_LBUTTONDOWN), seen.end());
  // The tree reads the release itself while it still handles the button press, so its window
  // procedure does not see WM_LBUTTONUP. Code that waits for that message would wait in vain.
  EXPECT_EQ(std::find(seen.begin(), seen.end(), WM_LBUTTONUP), seen.end());
  EXPECT_EQ(Next(tree, TVGN_CARET), b);
  EXPECT_EQ(GetFocus(), tree);
  EXPECT_EQ(GetCapture(), HWND());
  // NM_CLICK comes last, so a parent that handles it already finds the new item selected.
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_SELCHANGINGA, TVN_SELCHANGEDA, NM_CLICK}));
  const HTREEITEM a = Next(tree, TVGN_ROOT);
  // Without the pause the second click could count as a double click, which toggles an item and
  // sends other notifications.
  Backend().Advance(1000);
  Backend().Click(OnLabel(tree, a));
  Pump();
  const auto notes = Take(TVN_SELCHANGEDA);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Action, TVC_BYMOUSE);
  EXPECT_EQ(notes[0].Old, b);
  EXPECT_EQ(notes[0].New, a);
}

TEST_F(TreeViewTest, AMoveBeyondTheDragDistanceBeginsADragUnlessDisabled) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled);
    const HWND tree = Tree(TVS_HASLINES | (disabled ? TVS_DISABLEDRAGDROP : 0u));
    const HTREEITEM a = Add(tree, TVI_ROOT, "abcdef");
    // Also drops what the first pass logged; its drag would otherwise spoil the check that the
    // second pass has none.
    log_.clear();
    const TPoint p = OnLabel(tree, a);
    // The first distance that counts as a drag. One pixel less equals SM_CXDRAG and must still
    // pass as a plain click.
    const int32_t far = GetSystemMetrics(SM_CXDRAG) + 1;
    Backend().Advance(1000);
    Backend().InjectMouseMove(p);
    // The press, both moves and the release are queued before Pump runs, because the tree reads
    // the moves and the release in its own loop while it handles the press.
    Backend().InjectMouseButton(VK_LBUTTON, true);
    Backend().InjectMouseMove({p.X + far - 1, p.Y});  // within the distance
    Backend().InjectMouseMove({p.X + far, p.Y});
    Backend().InjectMouseButton(VK_LBUTTON, false);
    Pump();
    if (disabled) {
      EXPECT_TRUE(Take(TVN_BEGINDRAGA).empty());
      EXPECT_EQ(Next(tree, TVGN_CARET), a);  // the release still selects
    } else {
      const auto drags = Take(TVN_BEGINDRAGA);
      ASSERT_EQ(drags.size(), 1u);
      EXPECT_EQ(drags[0].New, a);
      EXPECT_EQ(Next(tree, TVGN_CARET), 0u);  // a drag selects nothing
    }
    // Both passes use the same rectangle, so the first tree has to go before the next one is made
    // in its place.
    DestroyWindow(tree);
  }
}

TEST_F(TreeViewTest, ARightClickSendsRClickAfterTheRelease) {
  const HWND tree = Tree();
  const HTREEITEM a = Add(tree, TVI_ROOT, "a");
  log_.clear();
  Backend().Tracing = true;
  // The right button is tracked like the left one: the window sees the press, and the release is
  // read inside its handler.
  Backend().Click(OnLabel(tree, a), VK_RBUTTON);
  Pump();
  Backend().Tracing = false;
  const std::vector<uint32_t> seen = Backend().MessagesOf(kTreeViewClassName);
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_RBUTTONDOWN), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), WM_RBUTTONUP), seen.end());
  const auto clicks = Take(NM_RCLICK);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_FALSE(clicks[0].RightDown);  // the release was already read
  EXPECT_EQ(Next(tree, TVGN_CARET), 0u);  // a right click selects nothing
}

TEST_F(TreeViewTest, ButtonsToggleAndADoubleClickTogglesUnlessAnswered) {
  const HWND tree = Tree();
  const HTREEITEM a = Add(tree, TVI_ROOT, "a");
  Add(tree, a, "a1");
  const TRect label = ItemRect(tree, a, true);
  // The middle of the column in front of a top-level label, at x = 9 and y = 8 in the tree.
  TPoint button{kIndent / 2, label.Top + kRow / 2};
  ClientToScreen(tree, button);
  Backend().Click(button);
  Pump();
  EXPECT_TRUE(State(tree, a) & TVIS_EXPANDED);
  const TPoint p = OnLabel(tree, a);
  // Keeps the click on the button from pairing with the next one; the two clicks below have no
  // pause between them and so form a double click.
  Backend().Advance(1000);
  Backend().Click(p);
  Backend().Click(p);
  Pump();
  EXPECT_FALSE(State(tree, a) & TVIS_EXPANDED);
  // A non-zero answer to NM_DBLCLK stops the toggle. The item is collapsed at this point, so a
  // toggle would show as an expansion.
  answers_[NM_DBLCLK] = 1;
  Backend().Advance(1000);
  Backend().Click(p);
  Backend().Click(p);
  Pump();
  EXPECT_FALSE(State(tree, a) & TVIS_EXPANDED);
}

// ---- Keys ----------------------------------------------------------------------------------

TEST_F(TreeViewTest, KeysMoveTheSelectionAndExpand) {
  const HWND tree = Tree();
  const HTREEITEM a = Add(tree, TVI_ROOT, "apple");
  const HTREEITEM a1 = Add(tree, a, "a1");
  const HTREEITEM b = Add(tree, TVI_ROOT, "banana");
  const HTREEITEM c = Add(tree, TVI_ROOT, "cherry");
  // Injected keys go to the window with the focus, so without this the tree would get none.
  SetFocus(tree);
  // Presses one key, lets the tree handle it and returns the selected item, so that each check
  // below states where the selection went.
  auto key = [&](uint8_t vk) {
    Backend().PressKey(vk);
    Pump();
    return Next(tree, TVGN_CARET);
  };
  EXPECT_EQ(key(VK_DOWN), a);  // nothing selected: the first
  EXPECT_EQ(key(VK_RIGHT), a);  // expands
  EXPECT_TRUE(State(tree, a) & TVIS_EXPANDED);
  // On an item already expanded, the same key goes on to its first child. The left key mirrors
  // this: to the parent first, then it collapses.
  EXPECT_EQ(key(VK_RIGHT), a1);
  EXPECT_EQ(key(VK_DOWN), b);
  // Up follows the visible rows, not the siblings, so from b it reaches the child a1 and not a.
  EXPECT_EQ(key(VK_UP), a1);
  EXPECT_EQ(key(VK_LEFT), a);  // to the parent
  EXPECT_EQ(key(VK_LEFT), a);  // collapses
  EXPECT_FALSE(State(tree, a) & TVIS_EXPANDED);
  EXPECT_EQ(key(VK_END), c);
  EXPECT_EQ(key(VK_HOME), a);
  EXPECT_EQ(key(VK_MULTIPLY), a);
  EXPECT_TRUE(State(tree, a) & TVIS_EXPANDED);
  EXPECT_EQ(key(VK_SUBTRACT), a);
  EXPECT_FALSE(State(tree, a) & TVIS_EXPANDED);
  EXPECT_EQ(key('C'), c);  // the next label that begins with the character
  // The search starts behind the selected item and wraps around: from c, the last item, it comes
  // back to b.
  EXPECT_EQ(key('B'), b);
  log_.clear();
  key(VK_RETURN);
  // The return key also causes TVN_KEYDOWN, but ParentProc keeps that out of the log.
  EXPECT_EQ(Codes(), std::vector<UINT>{NM_RETURN});
  EXPECT_EQ(SendMessageA(tree, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
}

// ---- Label editing -------------------------------------------------------------------------

TEST_F(TreeViewTest, LabelEditingEndsWithTheTextOrNilOnEsc) {
  const HWND tree = Tree(TVS_HASLINES | TVS_EDITLABELS);
  const HTREEITEM a = Add(tree, TVI_ROOT, "old");
  SetFocus(tree);
  // F2 edits the selected item, so the selection has to be made before the key is pressed.
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(a));
  log_.clear();
  // Refused: no editor stays.
  answers_[TVN_BEGINLABELEDITA] = 1;
  EXPECT_EQ(SendMessageA(tree, TVM_EDITLABELA, 0, static_cast<LPARAM>(a)), 0);
  EXPECT_EQ(SendMessageA(tree, TVM_GETEDITCONTROL, 0, 0), 0);
  answers_.clear();
  // F2, new text, Enter: kept when the parent answers non-zero.
  answers_[TVN_ENDLABELEDITA] = 1;
  Backend().PressKey(VK_F2);
  Pump();
  const HWND edit{static_cast<uint32_t>(SendMessageA(tree, TVM_GETEDITCONTROL, 0, 0))};
  ASSERT_TRUE(IsWindow(edit));
  EXPECT_EQ(GetFocus(), edit);
  // While an edit is open the tree asks for all keys, so that a dialog around it does not take
  // Enter and Esc for its own buttons.
  EXPECT_EQ(SendMessageA(tree, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
  // The typed letters replace "old" instead of being added to it, because the edit starts with its
  // whole text selected. Without Shift they come out in lower case.
  for (uint8_t vk : {'N', 'E', 'W'}) Backend().PressKey(vk);
  Backend().PressKey(VK_RETURN);
  Pump();
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(GetFocus(), tree);
  auto ends = Take(TVN_ENDLABELEDITA);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].Text, "new");
  // The log also holds the begin notification that was refused earlier, so the last one is taken.
  EXPECT_EQ(Take(TVN_BEGINLABELEDITA).back().Text, "old");
  EXPECT_EQ(Text(tree, a), "new");
  // Esc: a nil text, the label unchanged.
  log_.clear();
  ASSERT_TRUE(SendMessageA(tree, TVM_EDITLABELA, 0, static_cast<LPARAM>(a)));
  Backend().PressKey('X');
  // Esc sends a null text, so the label stays even though the parent's answer would accept a
  // change.
  Backend().PressKey(VK_ESCAPE);
  Pump();
  ends = Take(TVN_ENDLABELEDITA);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].Text, "<nil>");
  EXPECT_EQ(Text(tree, a), "new");
  // A click on the selected label starts an edit once the double-click time passed.
  log_.clear();
  Backend().Advance(1000);
  Backend().Click(OnLabel(tree, a));
  Pump();
  EXPECT_TRUE(Take(TVN_BEGINLABELEDITA).empty());
  // The edit waits until the click can no longer become a double click. Moving the clock just past
  // that time makes the waiting timer fire in the next Pump.
  Backend().Advance(GetDoubleClickTime() + 10);
  Pump();
  EXPECT_EQ(Take(TVN_BEGINLABELEDITA).size(), 1u);
  // The edit losing the focus ends it keeping the text.
  log_.clear();
  SetFocus(tree);
  Pump();
  // Exactly one end notification: closing the edit on the loss of focus must not report the end a
  // second time.
  EXPECT_EQ(Take(TVN_ENDLABELEDITA).size(), 1u);
  EXPECT_EQ(SendMessageA(tree, TVM_GETEDITCONTROL, 0, 0), 0);
  // A callback label that was edited goes back to the parent with TVN_SETDISPINFO.
  TVITEMA cb;
  cb.mask = TVIF_TEXT;
  cb.hItem = a;
  // Makes the label a callback again. The tree then has no text of its own to replace, so it hands
  // the edited one to the parent.
  cb.pszText = LPSTR_TEXTCALLBACKA;
  SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&cb));
  log_.clear();
  ASSERT_TRUE(SendMessageA(tree, TVM_EDITLABELA, 0, static_cast<LPARAM>(a)));
  Backend().PressKey('Q');
  Backend().PressKey(VK_RETURN);
  Pump();
  const auto sets = Take(TVN_SETDISPINFOA);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].Text, "q");
  EXPECT_EQ(sets[0].New, a);
}

// ---- The item tool tip ---------------------------------------------------------------------

TEST_F(TreeViewTest, AClippedLabelShowsWholeInATopmostTipThatNeverActivates) {
  const HWND tree = Tree(TVS_HASLINES, {10, 10, 90, 110});  // 80 wide
  // Nineteen letters make the label 19 * 6 + 4 = 118 wide, more than the tree's 80, while "short"
  // needs 34 and fits.
  const HTREEITEM longItem = Add(tree, TVI_ROOT, "a rather long label");
  const HTREEITEM shortItem = Add(tree, TVI_ROOT, "short");
  auto hover = [&](TPoint screen) {
    Backend().InjectMouseMove(screen);
    Pump();
  };
  hover(OnLabel(tree, shortItem));
  // The tip window is created when a clipped label first needs it, so until then the tree reports
  // 0.
  EXPECT_EQ(SendMessageA(tree, TVM_GETTOOLTIPS, 0, 0), 0);  // nothing clipped, nothing made
  hover(OnLabel(tree, longItem));
  const HWND tip{static_cast<uint32_t>(SendMessageA(tree, TVM_GETTOOLTIPS, 0, 0))};
  ASSERT_TRUE(IsWindow(tip));
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_TRUE(GetWindowLongA(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetActiveWindow(), parent_);
  char text[64] = {};
  GetWindowTextA(tip, text, sizeof text);
  EXPECT_STREQ(text, "a rather long label");
  TRect r;
  GetWindowRect(tip, r);
  // The width of the whole label, 118, and 2 more pixels.
  EXPECT_EQ(r.Width(), 19 * 6 + 4 + 2);
  // The tip lets the pointer through: a click on it selects the item below.
  Backend().Click(OnLabel(tree, longItem));
  Pump();
  EXPECT_EQ(Next(tree, TVGN_CARET), longItem);
  // Pressing a button hides the tip; the next movement over the clipped label brings the same
  // window back.
  EXPECT_FALSE(IsWindowVisible(tip));
  hover(OnLabel(tree, longItem));
  EXPECT_TRUE(IsWindowVisible(tip));
  hover(OnLabel(tree, shortItem));
  EXPECT_FALSE(IsWindowVisible(tip));
  // Leaving the window: the check on the clock hides it.
  hover(OnLabel(tree, longItem));
  EXPECT_TRUE(IsWindowVisible(tip));
  // The point is outside the tree, so the tree gets no mouse message that could hide the tip. It
  // has to notice on its timer, which the 200 on the clock lets run.
  Backend().InjectMouseMove({300, 250});
  Backend().Advance(200);
  Pump();
  EXPECT_FALSE(IsWindowVisible(tip));
  // TVS_NOTOOLTIPS: none.
  SetWindowLongA(tree, GWL_STYLE, static_cast<int32_t>(WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_NOTOOLTIPS));
  // The style is looked at on each hover, so setting it on an existing tree stops the tip from
  // showing again.
  hover(OnLabel(tree, longItem));
  EXPECT_FALSE(IsWindowVisible(tip));
}

}  // namespace
}  // namespace qv::win::test
