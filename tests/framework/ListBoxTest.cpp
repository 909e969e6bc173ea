// TListBox on the headless backend with the fake font (items 12 pixels high, characters 6
// wide): items and their objects, selection rules, re-creation, dragging, keys, columns,
// owner drawing and the look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/AppTestSupport.h"
#include "framework/ListBoxes.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/ListBoxClass.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"
#include "TestSupport/PaintImages.h"

namespace qv::test {
namespace {

void* Obj(uintptr_t v) { return reinterpret_cast<void*>(v); }

class ListBoxTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form_ = Form();
    Drain();
  }

  // A list box at a client point of the form with the items.
  TListBox* List(std::initializer_list<const char*> items = {}, TRect bounds = {10, 10, 130, 110}) {
    auto* list = new TListBox(nullptr);
    list->SetParent(form_);
    list->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    for (const char* s : items) list->Items()->Add(s);
    Drain();
    return list;
  }
  std::vector<std::string> Texts(TListBox* list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list->Items()->GetCount(); ++i) out.push_back(list->Items()->Get(i));
    return out;
  }
  std::vector<int> SelectedOf(TListBox* list) {
    std::vector<int> out;
    for (int32_t i = 0; i < list->Items()->GetCount(); ++i)
      if (list->Selected(i)) out.push_back(i);
    return out;
  }
  // The screen point in the middle of an item's left part.
  TPoint OnItem(TListBox* list, int32_t index) {
    const TRect r = list->GetItemRect(index);
    return list->ClientToScreen({r.Left + 5, r.Top + r.Height() / 2});
  }
  void Press(TPoint screen, std::initializer_list<uint8_t> held = {}) {
    backend_->Advance(1000);  // never a double click
    for (uint8_t vk : held) backend_->InjectKey(vk, true);
    backend_->InjectMouseMove(screen);
    backend_->InjectMouseButton(VK_LBUTTON, true);
    Drain();
    for (uint8_t vk : held) backend_->InjectKey(vk, false);
  }
  void Release() {
    backend_->InjectMouseButton(VK_LBUTTON, false);
    Drain();
  }
  void Key(uint8_t vk, std::initializer_list<uint8_t> held = {}) {
    for (uint8_t m : held) backend_->InjectKey(m, true);
    backend_->PressKey(vk);
    for (uint8_t m : held) backend_->InjectKey(m, false);
    Drain();
  }
  win::TWindowImage Image(TListBox* list, bool clientOnly) {
    win::UpdateWindow(form_->Handle());
    win::TWindowImage image;
    EXPECT_TRUE(win::CaptureWindow(list->Handle(), clientOnly, image));
    return image;
  }

  win::test::TFakeTextScope text_;
  TTestForm* form_ = nullptr;
};

// ---- Items -------------------------------------------------------------------------------------

TEST_F(ListBoxTest, ItemsLiveInTheWindowWithTheirObjects) {
  TListBox* list = List();
  EXPECT_TRUE(list->HandleAllocated());  // asking for the items made the window
  EXPECT_EQ(list->Items()->AddObject("one", Obj(11)), 0);
  list->Items()->AddObject("two", Obj(22));
  list->Items()->Insert(1, "between");
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"one", "between", "two"}));
  EXPECT_EQ(list->Items()->GetObject(2), Obj(22));
  EXPECT_EQ(list->Items()->GetObject(7), nullptr);  // a bad index is no object
  EXPECT_EQ(list->Items()->IndexOf("TWO"), 2);
  // Replacing a string keeps its object and the selected index.
  list->SetItemIndex(2);
  list->Items()->Put(2, "deux");
  EXPECT_EQ(list->GetItemIndex(), 2);
  EXPECT_EQ(list->Items()->GetObject(2), Obj(22));
  EXPECT_EQ(list->Items()->Get(2), "deux");
  list->Items()->Delete(0);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"between", "deux"}));
  // An item longer than any fixed buffer comes back whole.
  const std::string longItem(5000, 'q');
  list->Items()->Add(longItem);
  EXPECT_EQ(list->Items()->Get(2), longItem);
  list->Items()->Clear();
  EXPECT_EQ(list->Items()->GetCount(), 0);
}

TEST_F(ListBoxTest, ItemIndexOnMultiSelectListsSelectsExactlyThatItem) {
  TListBox* single = List({"a", "b", "c"});
  single->SetItemIndex(1);
  EXPECT_EQ(single->GetItemIndex(), 1);
  EXPECT_EQ(SelectedOf(single), std::vector<int>{1});

  TListBox* multi = List({"a", "b", "c", "d"}, {150, 10, 270, 110});
  multi->SetMultiSelect(true);
  // The current index of a multi-select list with nothing selected is its caret, item 0;
  // setting it anyway selects the item.
  ASSERT_EQ(multi->GetItemIndex(), 0);
  ASSERT_EQ(multi->SelCount(), 0);
  multi->SetItemIndex(0);
  EXPECT_EQ(SelectedOf(multi), std::vector<int>{0});
  multi->SetSelected(3, true);
  multi->SetItemIndex(2);
  EXPECT_EQ(SelectedOf(multi), std::vector<int>{2});
  EXPECT_EQ(multi->GetItemIndex(), 2);
  multi->SetItemIndex(-1);
  EXPECT_EQ(multi->SelCount(), 0);
}

TEST_F(ListBoxTest, ARecreatedWindowKeepsItemsObjectsTopAndSelectedIndex) {
  TListBox* list = List({}, {10, 10, 130, 50});  // three rows
  for (const char* s : {"pear", "apple", "fig", "kiwi", "date", "lime"}) list->Items()->AddObject(s, Obj(s[0]));
  list->SetTopIndex(2);
  list->SetItemIndex(3);
  const win::HWND before = list->Handle();
  list->SetSorted(true);
  EXPECT_NE(list->Handle(), before);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"apple", "date", "fig", "kiwi", "lime", "pear"}));
  for (int32_t i = 0; i < list->Items()->GetCount(); ++i)
    EXPECT_EQ(list->Items()->GetObject(i), Obj(static_cast<uint8_t>(list->Items()->Get(i)[0])));
  EXPECT_EQ(list->GetItemIndex(), 3);  // the index value, now another item
  EXPECT_EQ(list->TopIndex(), 2);
  EXPECT_EQ(list->Items()->Add("banana"), 1);  // the window sorts now

  // Other selections of a multi-select list are not carried over.
  list->SetMultiSelect(true);
  list->SetSelected(5, true);
  list->SetSelected(1, true);  // the caret, so the current index
  list->SetExtendedSelect(false);
  EXPECT_EQ(SelectedOf(list), std::vector<int>{1});
}

TEST_F(ListBoxTest, ItemRectanglesAndItemsAtPoints) {
  TListBox* list = List({"a", "b", "c"});
  const TRect last = list->GetItemRect(2);
  EXPECT_EQ(last.Height(), 12);
  EXPECT_EQ(list->GetItemRect(3), (TRect{last.Left, last.Bottom, last.Right, last.Bottom + 12}));  // the slot below
  EXPECT_EQ(list->GetItemRect(4), TRect{});
  EXPECT_EQ(list->GetItemRect(-1), TRect{});
  EXPECT_EQ(list->ItemAtPos({5, 13}), 1);
  EXPECT_EQ(list->ItemAtPos({5, 40}), -1);  // below the last item
  EXPECT_EQ(list->ItemAtPos({-1, 5}), -1);  // outside the client area
  EXPECT_EQ(list->GetItemHeight(), 12);     // a standard list's item height is the window's
  list->Items()->Clear();
  EXPECT_EQ(list->GetItemRect(0), (TRect{0, 0, list->GetClientRect().Right, 12}));
}

TEST_F(ListBoxTest, ColumnsShareTheWidthLessFour) {
  TListBox* list = List({}, {10, 10, 314, 110});
  list->SetColumns(3);
  ASSERT_EQ(list->Width(), 304);
  for (int i = 0; i < 30; ++i) list->Items()->Add("x");
  int32_t firstOfSecond = 1;
  while (list->GetItemRect(firstOfSecond).Left == 0) ++firstOfSecond;
  EXPECT_EQ(list->GetItemRect(firstOfSecond).Left, 100);
  list->SetWidth(154);  // the width follows the control's
  EXPECT_EQ(list->GetItemRect(firstOfSecond).Left, 50);
  const win::HWND window = list->Handle();
  list->SetColumns(2);  // from columns to columns: the same window
  EXPECT_EQ(list->Handle(), window);
  EXPECT_EQ(list->GetItemRect(firstOfSecond).Left, 75);
}

// ---- Notifications, keys, dragging ------------------------------------------------------------

TEST_F(ListBoxTest, ClicksAndDoubleClicksReachTheEvents) {
  TListBox* list = List({"a", "b", "c"});
  std::vector<std::string> events;
  list->OnClick = [&](TControl*) { events.push_back("click " + std::to_string(list->GetItemIndex())); };
  list->OnDblClick = [&](TControl*) { events.push_back("dbl"); };
  Press(OnItem(list, 1));
  Release();
  EXPECT_EQ(events, std::vector<std::string>{"click 1"});
  events.clear();
  backend_->Click(OnItem(list, 2));
  backend_->Click(OnItem(list, 2));
  Drain();
  EXPECT_EQ(events, (std::vector<std::string>{"click 2", "dbl"}));
}

TEST_F(ListBoxTest, CtrlASelectsAllOnlyWithSelectAllKeyAndEnterIsADoubleClickOnlyWhenAsked) {
  TListBox* list = List({"a", "b", "c"});
  list->SetMultiSelect(true);
  int clicks = 0, doubles = 0;
  list->OnClick = [&](TControl*) { ++clicks; };
  list->OnDblClick = [&](TControl*) { ++doubles; };
  list->SetFocus();
  Drain();
  Key('A', {VK_CONTROL});
  EXPECT_EQ(list->SelCount(), 0);
  Key(VK_RETURN);
  EXPECT_EQ(doubles, 0);

  list->SelectAllKey = true;
  list->EnterIsDblClick = true;
  Key('A', {VK_SHIFT, VK_CONTROL});  // the shift state must be exactly Ctrl
  EXPECT_EQ(list->SelCount(), 0);
  Key('A', {VK_CONTROL});
  EXPECT_EQ(SelectedOf(list), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(clicks, 1);
  Key(VK_RETURN);
  EXPECT_EQ(doubles, 1);
}

TEST_F(ListBoxTest, AnAutomaticDragFromASelectedItemKeepsTheMultiSelection) {
  TListBox* list = List({"a", "b", "c", "d", "e"});
  list->SetMultiSelect(true);
  list->SetDragMode(dmAutomatic);
  list->SetSelected(1, true);
  list->SetSelected(3, true);  // the anchor

  // A press on a selected item starts a drag and leaves the selection alone.
  Press(OnItem(list, 3));
  EXPECT_TRUE(list->Dragging());
  EXPECT_EQ(SelectedOf(list), (std::vector<int>{1, 3}));
  backend_->InjectMouseMove(OnItem(list, 4));
  Drain();
  Release();
  EXPECT_FALSE(list->Dragging());
  EXPECT_EQ(SelectedOf(list), (std::vector<int>{1, 3}));

  // Shift on a selected item extends the selection from the anchor instead, and drags nothing.
  Press(OnItem(list, 0), {VK_SHIFT});
  EXPECT_FALSE(list->Dragging());
  Release();
  EXPECT_EQ(SelectedOf(list), (std::vector<int>{0, 1, 2, 3}));

  // A press on an item not selected selects it as the list does, then drags.
  Press(OnItem(list, 4));
  EXPECT_TRUE(list->Dragging());
  EXPECT_EQ(SelectedOf(list), std::vector<int>{4});
  Release();
}

TEST_F(ListBoxTest, ASingleSelectAutomaticDragSelectsAndClicksFirst) {
  TListBox* list = List({"a", "b", "c"});
  list->SetDragMode(dmAutomatic);
  int clicks = 0;
  list->OnClick = [&](TControl*) { ++clicks; };
  Press(OnItem(list, 2));
  EXPECT_TRUE(list->Dragging());
  EXPECT_EQ(list->GetItemIndex(), 2);
  EXPECT_EQ(clicks, 1);
  Release();
  EXPECT_FALSE(list->Dragging());
}

// ---- Owner drawing, scaling, the look -----------------------------------------------------------

TEST_F(ListBoxTest, OwnerDrawingMeasuresAndDrawsThroughTheEventsWithTheHighlight) {
  TListBox* list = List();
  list->SetStyle(lbOwnerDrawVariable);
  list->OnMeasureItem = [](TControl*, int32_t index, int32_t& height) { height = 10 + 2 * index; };
  struct TDraw {
    int32_t Index;
    TRect Rect;
    TOwnerDrawState State;
    TColorRef Brush;
    bool operator==(const TDraw&) const = default;
  };
  std::vector<TDraw> draws;
  list->OnDrawItem = [&](TControl*, int32_t index, const TRect& rect, TOwnerDrawState state) {
    draws.push_back({index, rect, state & (win::ODS_SELECTED | win::ODS_FOCUS), list->Canvas().Brush().ColorValue()});
  };
  list->Items()->Add("a");
  list->Items()->Add("b");
  list->SetItemIndex(1);
  list->SetFocus();
  Drain();
  draws.clear();
  win::InvalidateRect(list->Handle(), nullptr, false);
  win::UpdateWindow(list->Handle());
  const int32_t w = list->GetClientRect().Right;
  EXPECT_EQ(draws, (std::vector<TDraw>{{0, {0, 0, w, 10}, 0, clWindow},
                                       {1, {0, 10, w, 22}, win::ODS_SELECTED | win::ODS_FOCUS, 0x8000000D}}));
}

TEST_F(ListBoxTest, NoFocusRectLeavesTheFocusedItemWithoutTheDottedFrame) {
  TListBox* list = List({"a", "b"});
  list->SetStyle(lbOwnerDrawFixed);
  list->SetFocus();
  Drain();
  // The left column of the focused first item (its text begins 2 pixels in).
  auto framePixels = [&] {
    const win::TWindowImage image = Image(list, true);
    int dark = 0;
    for (int32_t y = 0; y < 12; ++y) dark += image.At(0, y) != 0xFFFFFF;
    return dark;
  };
  EXPECT_GT(framePixels(), 0);
  list->NoFocusRect = true;
  win::InvalidateRect(list->Handle(), nullptr, false);
  EXPECT_EQ(framePixels(), 0);
}

TEST_F(ListBoxTest, LoadingScalesTheItemHeightForTheDialogFont) {
  ResetFormScaling(26);
  TListBox* list = new TListBox(nullptr);
  list->SetStyle(lbOwnerDrawFixed);
  list->Loaded();
  EXPECT_EQ(list->GetItemHeight(), 32);
  list->SetParent(form_);
  list->SetBounds(10, 10, 100, 100);
  list->Items()->Add("a");
  EXPECT_EQ(list->GetItemRect(0).Height(), 32);  // the window asked the control
  ResetFormScaling(0);
}

TEST_F(ListBoxTest, ListBoxesArePublishedForFormDescriptions) {
  ASSERT_EQ(ListBoxClasses().size(), 1u);
  const TClassInfo& info = *ListBoxClasses()[0];
  EXPECT_STREQ(info.Name, "TListBox");
  for (const char* name : {"Align", "Color", "Columns", "DragCursor", "DragMode", "Enabled", "ExtendedSelect", "Font",
                           "IntegralHeight", "ItemHeight", "Items", "ItemIndex", "MultiSelect", "Sorted", "Style",
                           "TabOrder", "TabStop", "Visible", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver",
                           "OnDrawItem", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnMeasureItem",
                           "OnMouseDown", "OnMouseMove", "OnStartDrag"})
    EXPECT_NE(PropInfoByName(info, name), nullptr) << name;
  // Form descriptions name the style by its values.
  const TPropInfo* style = PropInfoByName(info, "Style");
  EXPECT_EQ(EnumValueByName(*style, "lbOwnerDrawVariable"), 2);
}

TEST_F(ListBoxTest, AListWithASelectionAndTheFocusMatchesTheGolden) {
  win::SetKeyboardCuesShown(true);
  TListBox* list = List({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India"},
                        {10, 10, 130, 90});
  list->SetItemIndex(2);
  list->SetFocus();
  Drain();
  const win::TWindowImage image = Image(list, false);
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/listbox/listbox");
  win::SetKeyboardCuesShown(false);
}

}  // namespace
}  // namespace qv::test
