// Helpers over menu items: the search by tag, item copies, the merged pop-up menu and items
// loaded from a menu resource.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/ICommandManager.h"
#include "foundation/Resources.h"
#include "framework/AppTestSupport.h"
#include "framework/Menus.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowBackend.h"

namespace qv::test {
namespace {

// Tells whether a component was destroyed.
class TDeathWatch : public TComponent {
 public:
  // Registers with the watched component because the watch neither owns it nor is owned by it.
  // Without the registration its destruction would not be announced here.
  explicit TDeathWatch(TComponent* watched) : TComponent(nullptr), watched_(watched) {
    FreeNotification(watched);
  }
  void Notification(TComponent* component, TNotifyOperation operation) override {
    TComponent::Notification(component, operation);
    // The watched pointer is only compared, never dereferenced, so the watch stays usable after
    // the component is gone. Notices about other components or insertions leave the flag alone.
    if (operation == TNotifyOperation::opRemove && component == watched_) Destroyed = true;
  }
  bool Destroyed = false;

 private:
  TComponent* watched_;
};

// Answers MenuItemUpdate from a table; everything else as the default.
class TMenuUpdater : public ICommandManager {
 public:
  TMenuItemUpdate MenuItemUpdate(int32_t command) const override {
    // The override is const, so the counter has to be mutable.
    ++Asked;
    const auto it = Answers.find(command);
    // A command missing from the table gets a default-constructed answer, whose Known is false, so
    // the item keeps its own state.
    return it == Answers.end() ? TMenuItemUpdate{} : it->second;
  }
  std::map<int32_t, TMenuItemUpdate> Answers;
  mutable int Asked = 0;
};

class MenuHelpersTest : public AppFixture {
 protected:
  // Returns the new item so that calls can nest: Add(Add(root, "A2", 2), "A2 sub", 3) builds a
  // two-level branch. The item is created without an owner and hangs only on its parent.
  TMenuItem* Add(TMenuItem* parent, const char* caption, int32_t tag) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(caption);
    item->Tag = tag;
    parent->Add(item);
    return item;
  }
  // Shows the merged pop-up and closes it with Escape; the pop-up's screen rectangle.
  TRect ShowMerged(const std::vector<TPopupMenu*>& sections, int32_t lastIndex = -1,
                   uint32_t flags = 0, const win::TPMPARAMS* params = nullptr) {
    TRect shown;
    // The step has to be queued before the menu is shown, because it runs while the pop-up is open
    // and is what closes it.
    backend_->Script([&] {
      win::HWND menu;
      // The callback has no captures, since it is passed as a plain function, so the result
      // travels through the LPARAM. It always returns true, so the enumeration goes on and the
      // last visible menu window is the one kept.
      win::EnumThreadWindows(
          [](win::HWND wnd, LPARAM p) {
            char name[16] = {};
            win::GetClassNameA(wnd, name, sizeof name);
            if (std::string(name) == win::kMenuClassName && win::IsWindowVisible(wnd))
              *reinterpret_cast<win::HWND*>(p) = wnd;
            return true;
          },
          reinterpret_cast<LPARAM>(&menu));
      // The rectangle must be read before Escape is pressed, while the window still exists.
      win::GetWindowRect(menu, shown);
      backend_->PressKey(VK_ESCAPE);
    });
    // The argument order differs from that of ShowMerged: here the last index comes at the end,
    // there it comes right after the sections.
    ShowMergedPopupMenu(100, 200, sections, flags, params, lastIndex);
    // Zero steps left proves that the pop-up really opened and the queued step ran; otherwise the
    // returned rectangle would mean nothing.
    EXPECT_EQ(backend_->ScriptLeft(), 0u);
    return shown;
  }
  // Lists the direct children only, in menu order, with separators appearing as "-".
  static std::vector<std::string> Captions(const TMenuItem* item) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < item->GetCount(); ++i) out.push_back(item->GetItem(i)->Caption());
    return out;
  }
};

TEST_F(MenuHelpersTest, FindByTagSearchesFromTheLastItemAndChildrenFirst) {
  TPopupMenu menu(nullptr);
  TMenuItem* root = menu.Items();
  TMenuItem* first = Add(root, "First", 7);
  TMenuItem* firstChild = Add(first, "First child", 7);
  TMenuItem* firstOther = Add(first, "First other", 5);
  TMenuItem* second = Add(root, "Second", 5);
  TMenuItem* secondChild = Add(second, "Second child", 9);
  TMenuItem* third = Add(root, "Third", 9);
  TMenuItem* fourth = Add(root, "Fourth", 3);
  TMenuItem* fourthChild = Add(fourth, "Fourth child", 4);
  TMenuItem* deep = Add(fourthChild, "Deep", 3);
  // The expected visiting order for this tree is Deep 3, Fourth child 4, Fourth 3, Third 9, Second
  // child 9, Second 5, First other 5, First child 7, First 7. Each tag except 4 occurs twice, so a
  // different order would return the other holder.
  const struct {
    int32_t Tag;
    TMenuItem* Found;
  } cases[] = {
      {7, firstChild},  // a child before its parent
      {5, second},      // a later sibling before an earlier sibling's children
      {9, third},       // the last sibling before an earlier one's child
      {3, deep},        // the deepest descendant first
      {4, fourthChild},
      {42, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(FindMenuItemByTag(&menu, c.Tag), c.Found) << c.Tag;
  (void)firstOther;
  (void)secondChild;
  EXPECT_EQ(FindMenuItemByTag(nullptr, 7), nullptr);
}

TEST_F(MenuHelpersTest, AnItemCopyTakesStatesHandlersAndSubItems) {
  TForm* main = Form();
  TPopupMenu source(nullptr);
  TMenuItem* item = Add(source.Items(), "&Zoom\tCtrl+Z", 77);
  item->SetWideCaption(u"Zoom wide");
  item->SetChecked(true);
  item->SetEnabled(false);
  item->SetVisible(false);
  item->SetDefault(true);
  item->SetBreak(mbBarBreak);
  item->SetImageIndex(4);
  item->SetGlyphIndex(6);
  std::vector<TComponent*> clicked;
  // Recording the sender, rather than counting clicks, lets the test tell whether the copy or the
  // source is reported as clicked.
  item->OnClick = [&](TComponent* sender) { clicked.push_back(sender); };
  int measured = 0;
  int drawn = 0;
  item->OnMeasureItem = [&](TMenuItem*, TCanvas&, int32_t&, int32_t&) { ++measured; };
  item->OnAdvancedDrawItem = [&](TMenuItem*, TCanvas&, const TRect&, bool) { ++drawn; };
  TMenuItem* child = Add(item, "In", 78);
  // A checked grandchild shows that copying goes deeper than one level and carries states along.
  Add(child, "Deeper", 79)->SetChecked(true);

  TPopupMenu target(nullptr);
  TMenuItem* copy = AppendMenuItemCopy(target.Items(), item);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, item);
  EXPECT_EQ(copy->Parent(), target.Items());
  // The source item was created without an owner, so the main form as owner comes from the copying
  // and not from the source.
  EXPECT_EQ(copy->Owner(), main);
  EXPECT_EQ(copy->Caption(), "&Zoom\tCtrl+Z");
  EXPECT_EQ(copy->WideCaption(), u"Zoom wide");
  EXPECT_TRUE(copy->Checked());
  EXPECT_FALSE(copy->Enabled());
  EXPECT_FALSE(copy->Visible());
  EXPECT_TRUE(copy->Default());
  EXPECT_EQ(copy->Break(), mbBarBreak);
  EXPECT_EQ(copy->ImageIndex(), 4);
  EXPECT_EQ(copy->GlyphIndex(), 6);
  EXPECT_EQ(copy->Tag, 77);
  // The tag is copied but the command is not: each item needs its own so that a menu choice can be
  // traced back to one item.
  EXPECT_NE(copy->Command(), item->Command());
  // The handlers are the source's; a disabled copy is not clicked until enabled.
  copy->Click();
  EXPECT_TRUE(clicked.empty());
  copy->SetEnabled(true);
  copy->Click();
  // Exactly one entry proves two things: the click on the disabled copy was dropped, and the
  // shared handler receives the copy as its sender.
  EXPECT_EQ(clicked, std::vector<TComponent*>{copy});
  ASSERT_TRUE(copy->OnMeasureItem && copy->OnAdvancedDrawItem);
  ASSERT_EQ(copy->GetCount(), 1);
  TMenuItem* copiedChild = copy->GetItem(0);
  EXPECT_NE(copiedChild, child);
  EXPECT_EQ(copiedChild->Caption(), "In");
  EXPECT_EQ(copiedChild->Tag, 78);
  ASSERT_EQ(copiedChild->GetCount(), 1);
  EXPECT_EQ(copiedChild->GetItem(0)->Tag, 79);
  EXPECT_TRUE(copiedChild->GetItem(0)->Checked());
  // The source is untouched.
  EXPECT_EQ(item->GetCount(), 1);
  EXPECT_EQ(AppendMenuItemCopy(nullptr, item), nullptr);
}

TEST_F(MenuHelpersTest, AMergedPopupSeparatesSectionsAndDropsTrailingEmptyOnes) {
  Form();
  TPopupMenu a(nullptr), b(nullptr);
  Add(a.Items(), "A1", 1);
  Add(Add(a.Items(), "A2", 2), "A2 sub", 3);
  Add(b.Items(), "B1", 4);
  std::vector<std::string> popups;
  a.OnPopup = [&](TPopupMenu*) {
    popups.push_back("a");
    // The section is shown in several cases, so the count check keeps A3 from being added again:
    // the first showing goes from 2 items to 3, and later ones find 3 and add nothing.
    if (a.Items()->GetCount() == 2) Add(a.Items(), "A3", 5);  // filled when it pops up
  };
  b.OnPopup = [&](TPopupMenu*) { popups.push_back("b"); };
  using V = std::vector<std::string>;
  // A null section stands for a separator, and LastIndex is the last section taken, with -1 taking
  // them all. In "last index", {b, null, a} with 1 is cut to {b, null}; the null is then trailing
  // and dropped, leaving only B1.
  const struct {
    const char* Name;
    std::vector<TPopupMenu*> Sections;
    int32_t LastIndex;
    V Items;
  } cases[] = {
      {"between", {&a, nullptr, &b}, -1, {"A1", "A2", "A3", "-", "B1"}},
      {"trailing dropped", {&b, nullptr, nullptr}, -1, {"B1"}},
      {"leading and doubled", {nullptr, &b, nullptr, nullptr, &b}, -1, {"-", "B1", "-", "-", "B1"}},
      {"last index", {&b, nullptr, &a}, 1, {"B1"}},
      {"all empty", {nullptr, nullptr}, -1, {}},
  };
  TPopupMenu* previous = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    popups.clear();
    std::unique_ptr<TDeathWatch> watch;
    // The watch must be attached before the next showing, because that showing is what frees the
    // previous merged menu.
    if (previous) watch = std::make_unique<TDeathWatch>(previous);
    // An empty menu opens no window, so the step queued by ShowMerged would find nothing to
    // measure or close. This case therefore calls the function directly.
    if (c.Items.empty())
      ShowMergedPopupMenu(100, 200, c.Sections, 0, nullptr, c.LastIndex);  // nothing to show
    else
      ShowMerged(c.Sections, c.LastIndex);
    // The merged menu outlives its showing, even when it was empty, so its items can be inspected
    // after the pop-up has closed.
    TPopupMenu* merged = MergedPopupMenu();
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(Captions(merged->Items()), c.Items);
    if (watch) {
      EXPECT_TRUE(watch->Destroyed);  // the previous one is freed
    }
    previous = merged;
  }
  EXPECT_EQ(MergedPopupMenu()->Owner(), app_->MainForm());
  // Each section's handler ran before its items were copied, once per showing.
  popups.clear();
  ShowMerged({&a, nullptr, &b});
  // Handlers run in section order, and the null section between them triggers none.
  EXPECT_EQ(popups, (V{"a", "b"}));
  const TMenuItem* copied = MergedPopupMenu()->Items()->GetItem(1);
  ASSERT_EQ(copied->GetCount(), 1);
  EXPECT_EQ(copied->GetItem(0)->Caption(), "A2 sub");
}

TEST_F(MenuHelpersTest, AMergedPopupIsTrackedVerticallyOffTheExclusionRectangle) {
  Form();
  TPopupMenu a(nullptr);
  Add(a.Items(), "A1", 1);
  win::TPMPARAMS params;
  // The requested point (100, 200) lies inside this rectangle, so the pop-up is forced to move.
  // The flags passed are 0, so the vertical preference comes from the merging function itself.
  params.rcExclude = {90, 190, 400, 230};
  const TRect shown = ShowMerged({&a}, -1, 0, &params);
  EXPECT_EQ(shown.Top, 230);  // below the rectangle, not beside it
  EXPECT_EQ(shown.Left, 100);
}

TEST_F(MenuHelpersTest, TheCommandManagerUpdatesTheMergedItems) {
  Form();
  TMenuUpdater updater;
  // The updater is a local object, so the previous manager is kept and put back before the updater
  // goes out of scope.
  ICommandManager* before = SetCommandManager(&updater);
  TPopupMenu a(nullptr);
  Add(a.Items(), "Cut", 10);
  Add(a.Items(), "Unknown", 11)->SetChecked(true);
  Add(a.Items(), "Refresh\tF4", 12);
  Add(a.Items(), "Renamed\tF9", 14);
  // Tag 0 has no entry in the table, so this item stays as it is, yet its sub-item must still be
  // updated.
  TMenuItem* sub = Add(a.Items(), "More", 0);
  Add(sub, "Paste", 13);
  ICommandManager::TMenuItemUpdate cut;
  cut.Known = true;
  cut.Enabled = false;
  cut.Checked = true;
  cut.Caption = "Cu&t";
  cut.ShortCut = "Ctrl+X";
  // Answers are keyed by the tags given to the items above, which serve as the command numbers
  // that the manager is asked about.
  updater.Answers[10] = cut;
  ICommandManager::TMenuItemUpdate refresh;
  refresh.Known = true;
  refresh.ShortCut = "F5";  // the caption stays, the hot-key text changes
  updater.Answers[12] = refresh;
  ICommandManager::TMenuItemUpdate paste;
  paste.Known = true;
  paste.Visible = false;
  updater.Answers[13] = paste;
  ICommandManager::TMenuItemUpdate renamed;
  renamed.Known = true;
  renamed.Caption = "New name";  // no hot-key text any more
  updater.Answers[14] = renamed;
  ICommandManager::TMenuItemUpdate unknown;  // Known false: left alone
  // Would disable the item if Known were ignored; the expectations below want it still enabled and
  // checked.
  unknown.Enabled = false;
  updater.Answers[11] = unknown;

  ShowMerged({&a});
  // Restored before the first ASSERT, which could leave the test early with the manager pointing
  // at a dead local.
  SetCommandManager(before);
  const TMenuItem* items = MergedPopupMenu()->Items();
  ASSERT_EQ(items->GetCount(), 5);
  // The new caption and hot-key text are joined by a tab, the form in which a menu item holds
  // both.
  EXPECT_EQ(items->GetItem(0)->Caption(), "Cu&t\tCtrl+X");
  EXPECT_FALSE(items->GetItem(0)->Enabled());
  EXPECT_TRUE(items->GetItem(0)->Checked());
  EXPECT_EQ(items->GetItem(1)->Caption(), "Unknown");
  EXPECT_TRUE(items->GetItem(1)->Enabled());
  EXPECT_TRUE(items->GetItem(1)->Checked());
  EXPECT_EQ(items->GetItem(2)->Caption(), "Refresh\tF5");
  // Only Known and ShortCut were set for this answer, so the defaults of the other fields apply:
  // enabled and not checked.
  EXPECT_TRUE(items->GetItem(2)->Enabled());
  EXPECT_FALSE(items->GetItem(2)->Checked());
  EXPECT_EQ(items->GetItem(3)->Caption(), "New name");
  ASSERT_EQ(items->GetItem(4)->GetCount(), 1);
  EXPECT_FALSE(items->GetItem(4)->GetItem(0)->Visible());
  // The sections keep their own states.
  EXPECT_EQ(a.Items()->GetItem(0)->Caption(), "Cut");
  EXPECT_TRUE(a.Items()->GetItem(0)->Enabled());
}

TEST_F(MenuHelpersTest, ItemsComeFromAMenuResource) {
  TForm* main = Form();
  // "&Cut" 101, "&Edit" 102 with the sub-item "&Copy" 103.
  static const uint8_t kMenu[] = {4,   '&', 'C', 'u', 't', 101, 0, 0,   0,   5,   '&', 'E',
                                  'd', 'i', 't', 102, 0,   0,   0, 0xFE, 5,   '&', 'C', 'o',
                                  'p', 'y', 103, 0,   0,   0,   0xFF, 0xFF};
  static const TResourceEntry kEntries[] = {{"_MENU", "TESTMENU", kMenu, sizeof kMenu}};
  static const TResourceTable kTable{kEntries, 1};
  // Installs the table for the duration of the two loads and keeps the former one, which is put
  // back before any expectation can end the test.
  const TResourceTable* before = SetExtraResources(&kTable);
  TPopupMenu menu(nullptr);
  Add(menu.Items(), "Existing", 9);
  LoadMenuItemsInto(menu.Items(), "TESTMENU");
  LoadMenuItemsInto(menu.Items(), "NOSUCHMENU");  // adds nothing
  SetExtraResources(before);

  const TMenuItem* root = menu.Items();
  // Loaded items go in front of those already present, in resource order, and the unknown name
  // leaves the menu as it was.
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"&Cut", "&Edit", "Existing"}));
  EXPECT_EQ(root->GetItem(0)->Tag, 101);
  EXPECT_EQ(root->GetItem(1)->Tag, 102);
  // As with copied items, the main form becomes the owner, which is why the form is created before
  // loading.
  EXPECT_EQ(root->GetItem(0)->Owner(), main);
  ASSERT_EQ(root->GetItem(1)->GetCount(), 1);
  EXPECT_EQ(root->GetItem(1)->GetItem(0)->Caption(), "&Copy");
  EXPECT_EQ(root->GetItem(1)->GetItem(0)->Tag, 103);
  EXPECT_EQ(root->GetItem(1)->GetItem(0)->Parent(), root->GetItem(1));
}

}  // namespace
}  // namespace qv::test
