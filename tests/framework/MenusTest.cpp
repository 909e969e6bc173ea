/*
 * Checks menu items, the menus that hold them and the loops that run them against real menu
 * handles of the windowing layer. A test builds an item tree through the fixture, reads the
 * resulting handle back as plain entries, and compares both sides after a change. Messages and
 * scripted key presses then travel from a window through a menu to an item's click handler, where
 * they are logged. Command ids and the pop-up list are shared by the whole process, so tests
 * compare id counts with a starting value and remove handlers that refer to their locals. Scripted
 * steps must be queued before the call that enters a menu loop, because that call returns after
 * the loop has ended.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "foundation/FormText.h"
#include "foundation/Resources.h"
#include "foundation/UiHelpers.h"
#include "framework/Menus.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/MenuHandles.h"

namespace qv::test {
namespace {

// A form that counts the menu-change notices it gets and the frame recalculations that
// redrawing its menu bar causes.
class TMenuForm : public TTestForm {
 public:
  using TTestForm::TTestForm;
  // Counts first and then passes the message on unchanged, so the form still behaves as a normal
  // one while the test watches it.
  void WndProc(TMessageRecord& message) override {
    if (message.Msg == CM_MENUCHANGED) ++MenuChanges;
    if (message.Msg == win::WM_NCCALCSIZE) ++FrameCalcs;
    // WM_COMMAND carries the menu item's id in the low 16 bits of WParam, so the cast drops the
    // notification word above it.
    if (message.Msg == win::WM_COMMAND) Commands.push_back(static_cast<uint16_t>(message.WParam));
    TTestForm::WndProc(message);
  }
  int MenuChanges = 0;
  int FrameCalcs = 0;
  std::vector<uint16_t> Commands;
};

// Builds item trees, shows a form ready for a menu bar, and turns a menu handle into comparable
// values. Items without a parent belong to items_; the others belong to the tree they were added
// to.
class MenusTest : public AppFixture {
 protected:
  // Loose items go before the base fixture is torn down, while the environment it set up still
  // exists.
  void TearDown() override {
    items_.clear();
    AppFixture::TearDown();
  }
  // An item with that caption appended to parent (owned by the test).
  TMenuItem* Item(TMenuItem* parent, const std::string& caption) {
    // The item is made without an owner component, so its lifetime hangs on the parent item, or on
    // items_ when there is no parent.
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(caption);
    // Exactly one side takes the item. Putting a parented item into items_ as well would delete it
    // twice, because a parent frees its sub-items.
    if (parent) parent->Add(item);
    else items_.emplace_back(item);
    return item;
  }
  // Shows a form as foreground window and main form. Tests attach the menu afterwards, so they can
  // build it first and see the effect of SetMenu.
  TMenuForm* MenuForm() {
    auto* form = new TMenuForm(nullptr);
    // Handing the form to controls_ leaves its cleanup to the fixture; the tests never delete it
    // themselves.
    controls_.push_back(form);
    form->SetBounds(100, 100, 400, 300);
    form->Show();
    win::SetForegroundWindow(form->Handle());
    app_->SetMainForm(form);
    // Messages caused by showing and activating are handled here, so they do not run into the
    // counts a test compares later.
    Drain();
    return form;
  }
  // The entries of a menu handle: text, MFT_ type bits and MF_ state bits (MIIM info).
  struct TEntry {
    std::string Text;
    win::UINT Type = 0;
    win::UINT State = 0;
    win::UINT Id = 0;
    win::HMENU Sub;
    // Compares all five fields, so an expected list also pins ids and sub-menu handles, not just
    // the texts.
    friend bool operator==(const TEntry&, const TEntry&) = default;
    // GoogleTest finds this function by its name and uses it to print entries when a comparison
    // fails; type and state come out in hexadecimal because they are bit sets.
    friend void PrintTo(const TEntry& e, std::ostream* os) {
      *os << "{\"" << e.Text << "\" type " << std::hex << e.Type << " state " << e.State
          << std::dec << " id " << e.Id << " sub " << e.Sub.Value << "}";
    }
  };
  // Reads a menu back through the window API instead of asking the items, so a test sees what the
  // handle really holds. Hidden items therefore do not show up, and positions can differ from
  // those in the item tree.
  static std::vector<TEntry> Entries(win::HMENU menu) {
    std::vector<TEntry> out;
    for (int i = 0; i < win::GetMenuItemCount(menu); ++i) {
      // Zeroed for each entry, so an entry that returns no text, such as a separator, reads as an
      // empty string and not as the text of the one before. Room is for 127 characters and the
      // terminator.
      char text[128] = {};
      win::MENUITEMINFOA info;
      info.fMask = win::MIIM_TYPE | win::MIIM_STATE | win::MIIM_ID | win::MIIM_SUBMENU;
      info.dwTypeData = text;
      info.cch = sizeof text;
      // The true argument makes i a position; with false it would be looked up as a command id.
      win::GetMenuItemInfoA(menu, static_cast<win::UINT>(i), true, &info);
      out.push_back({text, info.fType, info.fState, info.wID, info.hSubMenu});
    }
    return out;
  }
  // Owns the items made without a parent. Tests also use its order: back() is the loose item made
  // last.
  std::vector<std::unique_ptr<TMenuItem>> items_;
};

// ---- Command ids ----

TEST_F(MenusTest, CommandIdsAreUniqueFreedIdsAreTakenAgainAndSlotZeroIsNeverFreed) {
  // Whoever made the first item ever holds id 0 for good: no item made from now on gets it.
  auto first = std::make_unique<TMenuItem>(nullptr);
  first.reset();
  // Counts are compared with this starting value because earlier tests and the permanently held
  // first id also occupy slots.
  const int32_t before = MenuCommandsInUse();
  EXPECT_GE(before, 1);
  std::vector<std::unique_ptr<TMenuItem>> made;
  for (int i = 0; i < 4; ++i) made.push_back(std::make_unique<TMenuItem>(nullptr));
  std::vector<uint16_t> ids;
  // Each id is compared with those collected before it, so four items give 0 + 1 + 2 + 3 = 6
  // comparisons that cover every pair.
  for (auto& item : made) {
    EXPECT_NE(item->Command(), 0);
    for (uint16_t id : ids) EXPECT_NE(item->Command(), id);
    ids.push_back(item->Command());
  }
  EXPECT_EQ(MenuCommandsInUse(), before + 4);
  // A freed id is the first free one again.
  const uint16_t freed = made[1]->Command();
  // Frees an id from the middle of the run, so the next item has to find a gap and cannot simply
  // continue after the highest id.
  made[1].reset();
  EXPECT_EQ(MenuCommandsInUse(), before + 3);
  made[1] = std::make_unique<TMenuItem>(nullptr);
  // The minimum makes this hold for any id up to and including the freed one. If 7 was freed, a
  // new 7 or 5 passes, while 8 fails because min(7, 8) is 7.
  EXPECT_EQ(made[1]->Command(), std::min(freed, made[1]->Command()));
  made.clear();
  EXPECT_EQ(MenuCommandsInUse(), before);
}

TEST_F(MenusTest, WhenEveryIdIsTakenAnotherItemIsRefused) {
  std::vector<std::unique_ptr<TMenuItem>> made;
  // Ids are 16 bits wide, which gives 0x10000 = 65536 slots. Those already in use are subtracted,
  // so the loop below fills the table exactly.
  const int32_t room = 0x10000 - MenuCommandsInUse();
  made.reserve(static_cast<size_t>(room));
  for (int32_t i = 0; i < room; ++i) made.push_back(std::make_unique<TMenuItem>(nullptr));
  EXPECT_EQ(MenuCommandsInUse(), 0x10000);
  // The constructor itself must throw, so no half-made item is left behind; the unchanged count on
  // the next line shows that the failed attempt took no slot.
  EXPECT_THROW(TMenuItem extra(nullptr), EMenuError);
  EXPECT_EQ(MenuCommandsInUse(), 0x10000);
  const uint16_t last = made.back()->Command();
  made.pop_back();
  // With the table full but for one slot, the new item can get no other id than the one just given
  // back.
  TMenuItem again(nullptr);
  EXPECT_EQ(again.Command(), last);
}

// ---- The tree and its handles ----

TEST_F(MenusTest, HandlesAreMadeOnFirstUseAndRebuiltInPlace) {
  TMainMenu menu(nullptr);
  TMenuItem* file = Item(menu.Items(), "&File");
  TMenuItem* open = Item(file, "&Open\tCtrl+O");
  TMenuItem* save = Item(file, "&Save");
  Item(file, "-");
  TMenuItem* exit = Item(file, "E&xit");
  TMenuItem* help = Item(menu.Items(), "&Help");
  // Hiding, breaking and setting the default happen before any handle exists, so the first build
  // has to pick them up from the items' own fields.
  save->SetVisible(false);
  exit->SetBreak(mbBarBreak);
  open->SetDefault(true);
  // Building the tree and setting properties must not create handles; the calls to Handle() below
  // do that.
  EXPECT_FALSE(menu.HandleAllocated());
  EXPECT_FALSE(file->HandleAllocated());

  const win::HMENU bar = menu.Handle();
  ASSERT_TRUE(bar);
  const win::HMENU sub = file->Handle();
  ASSERT_TRUE(sub);
  // The entries are expected to be owner-drawn, so this bit is part of each type that follows,
  // combined with separator or break bits where they apply.
  constexpr win::UINT od = win::MFT_OWNERDRAW;
  EXPECT_EQ(Entries(bar), (std::vector<TEntry>{{"&File", od, 0, file->Command(), sub},
                                               {"&Help", od, 0, help->Command(), {}}}));
  // Save is hidden and has no entry, so the separator is entry 1 of the handle although it is
  // still item 2 of the tree. That is why its id is fetched with GetItem(2).
  EXPECT_EQ(Entries(sub),
            (std::vector<TEntry>{{"&Open\tCtrl+O", od, win::MFS_DEFAULT, open->Command(), {}},
                                 {"", od | win::MFT_SEPARATOR, 0, file->GetItem(2)->Command(), {}},  // no text kept
                                 {"E&xit", od | win::MFT_MENUBARBREAK, 0, exit->Command(), {}}}));

  // Structural changes rebuild the same handles.
  save->SetVisible(true);
  save->SetDefault(true);  // the default moves
  exit->SetCaption("&Quit");
  exit->SetBreak(mbBreak);
  EXPECT_FALSE(open->Default());
  // Asking for the handle again must give the same value. The bar refers to the sub-menu by handle
  // and a window refers to the bar the same way, so a new handle would leave those references
  // stale.
  EXPECT_EQ(menu.Handle(), bar);
  EXPECT_EQ(file->Handle(), sub);
  EXPECT_EQ(Entries(sub),
            (std::vector<TEntry>{{"&Open\tCtrl+O", od, 0, open->Command(), {}},
                                 {"&Save", od, win::MFS_DEFAULT, save->Command(), {}},
                                 {"", od | win::MFT_SEPARATOR, 0, file->GetItem(2)->Command(), {}},  // no text kept
                                 {"&Quit", od | win::MFT_MENUBREAK, 0, exit->Command(), {}}}));

  // Checked and Enabled change the entry in place.
  save->SetChecked(true);
  save->SetEnabled(false);
  // Save is visible by now and sits at position 1. Its state is a sum of bits: being the default
  // survives while checked and grayed are added, and the next step takes just those two away
  // again.
  EXPECT_EQ(Entries(sub)[1].State, win::MFS_DEFAULT | win::MFS_CHECKED | win::MFS_GRAYED);
  save->SetEnabled(true);
  save->SetChecked(false);
  EXPECT_EQ(Entries(sub)[1].State, win::MFS_DEFAULT);

  // The first sub-item gives Help a sub-menu; taking the last one away drops it again, and
  // the item taken out keeps its own handle.
  TMenuItem* about = Item(help, "&About");
  ASSERT_TRUE(help->HandleAllocated());
  EXPECT_EQ(Entries(bar)[1].Sub, help->Handle());
  // Remove detaches without deleting. The item has no parent from here on, so the test has to
  // place it again or delete it itself.
  help->Remove(about);
  EXPECT_EQ(about->Parent(), nullptr);
  EXPECT_EQ(Entries(bar)[1].Sub, win::HMENU());
  // Position 0 pushes File and Help back by one, so the bar goes from two entries to three with
  // About in front.
  menu.Items()->Insert(0, about);
  EXPECT_EQ(Entries(bar).size(), 3u);
  EXPECT_EQ(Entries(bar)[0].Text, "&About");
  delete about;  // leaves its parent
  EXPECT_EQ(Entries(bar).size(), 2u);

  // An item moved to another parent leaves the first; one cannot go into its own sub-tree.
  help->Add(open);
  // IndexOf answers -1 for an item that is not a child, which shows that Add took the item out of
  // its old parent by itself.
  EXPECT_EQ(file->IndexOf(open), -1);
  EXPECT_EQ(open->Parent(), help);
  // Help is now the parent of Open, so this would close a ring. The call is expected to change
  // nothing: Help stays on the bar and Open stays without sub-items.
  open->Add(help);
  EXPECT_EQ(help->Parent(), menu.Items());
  EXPECT_EQ(open->GetCount(), 0);

}

TEST_F(MenusTest, DestroyingAnItemDestroysItsHandlesAndFreesItsSubItems) {
  // The first item the process ever makes keeps command 0 for good: let it be another one.
  delete new TMenuItem(nullptr);
  const int32_t before = MenuCommandsInUse();
  auto* root = new TMenuItem(nullptr);
  TMenuItem* a = Item(root, "A");
  Item(a, "A1");
  // The inner call returns the new A2, which becomes the parent of A2x. This gives the tree a
  // third level for the destructor to reach.
  Item(Item(a, "A2"), "A2x");
  const win::HMENU rootMenu = root->GetHandle();
  const win::HMENU aMenu = a->Handle();
  // Five items were made after the count was taken: the root, A, A1, A2 and A2x.
  EXPECT_EQ(MenuCommandsInUse(), before + 5);
  delete root;
  // The handle values were copied before the delete, so they can still be tested although the
  // items that held them are gone.
  EXPECT_FALSE(win::IsMenu(rootMenu));
  EXPECT_FALSE(win::IsMenu(aMenu));
  EXPECT_EQ(MenuCommandsInUse(), before);
}

// ---- Finding and dispatching ----

TEST_F(MenusTest, ItemsAreFoundDepthFirstAndDispatchClicksOnlyEnabledOnes) {
  TMainMenu menu(nullptr);
  TMenuItem* edit = Item(menu.Items(), "&Edit");
  TMenuItem* undo = Item(edit, "&Undo");
  TMenuItem* more = Item(edit, "&More");
  TMenuItem* deep = Item(more, "&Deep");
  std::vector<std::string> clicks;
  // The handler captures item by value because the loop variable changes with each round; clicks
  // is captured by reference so the handlers share one log.
  for (TMenuItem* item : {edit, undo, more, deep})
    item->OnClick = [&clicks, item](TComponent* sender) {
      EXPECT_EQ(sender, item);
      clicks.push_back(item->Caption());
    };
  menu.Handle();
  // The same lookup serves commands and handles, and the second argument says how to read the
  // number. Without it a handle value could be mistaken for an id.
  EXPECT_EQ(menu.FindItem(deep->Command(), fkCommand), deep);
  EXPECT_EQ(menu.FindItem(more->Handle().Value, fkHandle), more);
  // Items without sub-items have no sub-menu handle, so a search for zero must find nothing
  // instead of stopping at the first such item.
  EXPECT_EQ(menu.FindItem(0, fkHandle), nullptr);
  EXPECT_EQ(GetParentMenu(deep), &menu);
  EXPECT_EQ(GetParentMenu(Item(nullptr, "loose")), nullptr);

  EXPECT_TRUE(menu.DispatchCommand(deep->Command()));
  EXPECT_TRUE(menu.DispatchPopup(edit->Handle()));
  undo->SetEnabled(false);
  // The result tells whether the id belongs to this menu, not whether a handler ran. A disabled
  // item thus still ends the search for a menu that owns the command.
  EXPECT_TRUE(menu.DispatchCommand(undo->Command()));  // found, but not clicked
  // The last entry of items_ is the loose item made a few lines above. Its id is valid but belongs
  // to no item of this menu.
  EXPECT_FALSE(menu.DispatchCommand(items_.back()->Command()));
  EXPECT_FALSE(menu.DispatchPopup(win::HMENU(0x12345)));
  // One entry comes from the command and one from the pop-up handle. Undo is missing because it
  // was disabled, and the lookups by FindItem left no click.
  EXPECT_EQ(clicks, (std::vector<std::string>{"&Deep", "&Edit"}));

  // IterateMenus stops at the first true answer.
  std::vector<std::string> seen;
  // The walk starts with the sub-items of edit, not with edit itself. It sees Undo, then More, and
  // the true answer ends it before Deep is reached.
  EXPECT_TRUE(IterateMenus([&](TMenuItem* item) {
    seen.push_back(item->Caption());
    return item == more;
  }, edit));
  EXPECT_EQ(seen, (std::vector<std::string>{"&Undo", "&More"}));
  // Deep has no sub-items and the callback never agrees, so there is nothing that could turn the
  // answer into true.
  EXPECT_FALSE(IterateMenus([](TMenuItem*) { return false; }, deep));
}

// ---- Changes reaching the form ----

TEST_F(MenusTest, OnlyChangesOfTheTopLevelTextsAndStatesRedrawTheMenuBar) {
  TMenuForm* form = MenuForm();
  auto* menu = new TMainMenu(form);
  TMenuItem* file = Item(menu->Items(), "&File");
  TMenuItem* open = Item(file, "&Open");
  TMenuItem* view = Item(menu->Items(), "&View");
  form->SetMenu(menu);
  ASSERT_EQ(win::GetMenu(form->Handle()), menu->Handle());
  EXPECT_EQ(menu->WindowHandle(), form->Handle());
  // Each top-level caption is followed by a semicolon, in bar order. The texts of sub-items are
  // not part of this string, which is what lets a change be judged by comparing it.
  EXPECT_TRUE(menu->UpdateMenuBarText());
  EXPECT_EQ(menu->MenuBarText(), "&File;&View;");

  struct Case {
    const char* What;
    std::function<void()> Change;
    bool Redraws;
    const char* BarText;
  };
  // The rows build on one another and must stay in this order. The caption repeated in the second
  // row is the one set in the first, and the last text still carries the marks of the two rows
  // before it: disabling adds "$#" after the caption, and the break puts "@" between them.
  const std::vector<Case> cases = {
      {"a sub-item's caption", [&] { open->SetCaption("&Open..."); }, false, "&File;&View;"},
      {"the same again", [&] { open->SetCaption("&Open..."); }, false, "&File;&View;"},
      {"a sub-item's state", [&] { open->SetEnabled(false); }, false, "&File;&View;"},
      {"a top-level caption", [&] { view->SetCaption("&Look"); }, true, "&File;&Look;"},
      {"a top-level state", [&] { view->SetEnabled(false); }, true, "&File;&Look$#;"},
      {"a top-level break", [&] { view->SetBreak(mbBreak); }, true, "&File;&Look$@#;"},
      {"a hidden top-level item", [&] { file->SetVisible(false); }, true, "&Look$@#;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Both counters are read afresh for each row, so an earlier row's redraw cannot count for this
    // one.
    const int calcs = form->FrameCalcs;
    const int notices = form->MenuChanges;
    c.Change();
    // Only whether the frame was recalculated matters. The number of recalculations for one redraw
    // is left open.
    EXPECT_EQ(form->FrameCalcs > calcs, c.Redraws);
    // Every change but a repeated value is announced to the form.
    if (std::string(c.What) != "the same again") {
      EXPECT_GT(form->MenuChanges, notices);
    }
    EXPECT_EQ(menu->MenuBarText(), c.BarText);
  }
}

TEST_F(MenusTest, TheMenuBarTextKeepsTo512Characters) {
  TMenuForm* form = MenuForm();
  auto* menu = new TMainMenu(form);
  TMenuItem* a = Item(menu->Items(), std::string(300, 'a'));
  TMenuItem* b = Item(menu->Items(), std::string(300, 'b'));
  form->SetMenu(menu);
  b->SetCaption(std::string(299, 'b'));
  // The text holds 511 characters: 300 of the first caption, one semicolon, and the first 210 of
  // the second, since 300 + 1 + 210 = 511. The 512th place is left for the terminator.
  EXPECT_EQ(menu->MenuBarText(), std::string(300, 'a') + ";" + std::string(210, 'b'));
  // A change past the 511th character is not seen.
  const int calcs = form->FrameCalcs;
  // The new last letter would stand at index 300 + 1 + 290 = 591, beyond the kept part. The first
  // 511 characters are the same as before, so no redraw follows.
  b->SetCaption(std::string(290, 'b') + "c");
  EXPECT_EQ(form->FrameCalcs, calcs);
  // Shortening the first caption moves the semicolon from index 300 to 299, well inside the kept
  // part, so this change is noticed.
  a->SetCaption(std::string(299, 'a'));
  EXPECT_GT(form->FrameCalcs, calcs);
}

// ---- WM_MENUCHAR ----

TEST_F(MenusTest, MenuCharAnswersFollowAcceleratorsThenFirstLetters) {
  TPopupMenu menu(nullptr);
  TMenuItem* root = menu.Items();
  // Entries of a raw menu that mirror the items, with the states each case needs.
  struct Entry {
    const char* Caption;
    win::UINT State;
  };
  struct Case {
    const char* What;
    std::vector<Entry> Entries;
    char Key;
    LRESULT Answer;
  };
  using win::MFS_GRAYED;
  using win::MFS_HILITE;
  // An answer to WM_MENUCHAR holds the action in its high word and the entry's position in its low
  // word. Execute + 1 therefore means choosing the second entry, and plain 0 means the key was not
  // used.
  const LRESULT execute = LRESULT(win::MNC_EXECUTE) << 16, select = LRESULT(win::MNC_SELECT) << 16,
                close = LRESULT(win::MNC_CLOSE) << 16;
  const std::vector<Case> cases = {
      {"one accelerator executes", {{"&Open", 0}, {"&Save", 0}}, 's', execute + 1},
      {"two with one accelerator select the first",
       {{"&Save", 0}, {"Open", 0}, {"Sa&ve", 0}, {"&Send", 0}}, 's', select + 0},
      {"with the first highlighted, the last match after it",
       {{"&Save", MFS_HILITE}, {"Open", 0}, {"&Send", 0}, {"&Sort", 0}}, 'S', select + 3},
      {"a match before the highlighted one is no candidate",
       {{"&Send", 0}, {"&Save", MFS_HILITE}, {"Open", 0}}, 's', select + 0},
      {"a disabled match alone is ignored", {{"&Save", MFS_GRAYED}, {"Sort", 0}}, 's', 0},
      {"a disabled match and an enabled one", {{"&Save", MFS_GRAYED}, {"&Sort", 0}}, 's',
       execute + 1},
      {"no accelerator: a first letter executes", {{"&Open", 0}, {"Print", 0}}, 'p', execute + 1},
      {"no accelerator: two first letters select", {{"Print", 0}, {"Page", 0}}, 'P', select + 0},
      {"no accelerator: a disabled first letter closes", {{"&Open", 0}, {"Print", MFS_GRAYED}, {"Page", 0}},
       'p', close},
      {"nothing matches", {{"&Open", 0}, {"Print", 0}}, 'z', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Items of the row before must go, or their captions would still belong to the menu while the
    // raw handle of this row has no entries for them.
    root->Clear();
    // A separate handle is used so that highlight and gray bits can be set directly, without a
    // menu loop or a change to the items.
    const win::HMENU raw = win::CreatePopupMenu();
    for (const Entry& e : c.Entries) {
      TMenuItem* item = Item(root, e.Caption);
      win::MENUITEMINFOA info;
      info.fMask = win::MIIM_ID | win::MIIM_STATE | win::MIIM_TYPE;
      info.fType = win::MFT_OWNERDRAW;
      info.fState = e.State;
      // The id is the link between the two sides: the raw entry carries no caption, and the item
      // with the same command supplies it.
      info.wID = item->Command();
      // Inserting at the current count appends, so positions in the handle equal the row's order
      // and the expected answers can be read off the table.
      win::InsertMenuItemA(raw, static_cast<win::UINT>(win::GetMenuItemCount(raw)), true, &info);
    }
    // The result starts as 99, which is no valid expectation here, so a row that expects 0 shows
    // that the answer was really written. The key goes through uint8_t so that a negative char is
    // not widened into a huge value.
    TMessageRecord message{win::WM_MENUCHAR, static_cast<WPARAM>(static_cast<uint8_t>(c.Key)),
                           static_cast<LPARAM>(raw.Value), 99};
    menu.ProcessMenuChar(message);
    EXPECT_EQ(message.Result, c.Answer);
    win::DestroyMenu(raw);
  }
}

// An entry with a sub-menu is not a plain command, so the lookup goes by the sub-menu's handle.
// Tools is the second entry of the menu, which gives position 1.
TEST_F(MenusTest, MenuCharFindsAnEntryWithASubMenuByItsHandle) {
  TPopupMenu menu(nullptr);
  Item(menu.Items(), "&Copy");
  Item(Item(menu.Items(), "&Tools"), "&Spelling");
  TMessageRecord message{win::WM_MENUCHAR, 't', static_cast<LPARAM>(menu.Handle().Value), 0};
  menu.ProcessMenuChar(message);
  EXPECT_EQ(message.Result, (LRESULT(win::MNC_EXECUTE) << 16) + 1);
}

// ---- Short cuts ----

TEST_F(MenusTest, ShortCutTexts) {
  struct Case {
    uint32_t Key;
    uint8_t Shift;
    const char* Text;
  };
  // The first two rows fix the order of the prefixes as Ctrl, Shift, Alt, whatever order the flags
  // are written in. The last row shows that modifiers without a key give no text at all, not a
  // lone "Ctrl+".
  const std::vector<Case> cases = {
      {VK_F5, ssShift | ssCtrl, "Ctrl+Shift+F5"},
      {VK_F5, ssShift | ssCtrl | ssAlt, "Ctrl+Shift+Alt+F5"},
      {VK_NUMPAD7, 0, "7 (NumPad)"},
      {VK_BACK, ssAlt, "Alt+BkSp"},
      {VK_CLEAR, ssCtrl, "Ctrl+5 (NumPad)"},
      {VK_MULTIPLY, 0, "* (NumPad)"},
      {VK_DIVIDE, ssShift, "Shift+/ (NumPad)"},
      {'A', ssCtrl, "Ctrl+A"},
      {'7', 0, "7"},
      {VK_F1 + 23, 0, "F24"},
      {VK_PRIOR, 0, "PgUp"},
      {VK_DELETE, ssShift, "Shift+Del"},
      {VK_PAUSE, 0, "Pause"},
      {VK_OEM_1, ssCtrl, "Ctrl+;"},  // the layout's name of the key
      {VK_DECIMAL, 0, ""},            // the layout's name is longer than one character
      {0, ssCtrl, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ShortCutToText(MakeShortCut(c.Key, c.Shift)), c.Text);
  }
  EXPECT_EQ(MakeShortCut(VK_F5, ssShift | ssCtrl | ssAlt), VK_F5 | scShift | scCtrl | scAlt);
  // A key code has to fit into one byte because the modifier bits lie above it. 256 is the first
  // value that does not fit, and the whole short cut becomes 0.
  EXPECT_EQ(MakeShortCut(256, ssCtrl), 0);
  // The key-name lookup has nothing for the numeric pad, so the "7 (NumPad)" expected above must
  // come from ShortCutToText itself.
  EXPECT_EQ(GetKeyNameForShortCut(VK_NUMPAD7), "");
  EXPECT_EQ(GetKeyNameForShortCut(0), "");
}

TEST_F(MenusTest, TheMenuFontIsTheNonClientMenuFont) {
  win::NONCLIENTMETRICSA metrics;
  GetNonClientMetrics(metrics);
  // Five LOGFONTA of 60 bytes and ten 4-byte fields make 340, the size of the structure without
  // the padded border width at its end.
  EXPECT_EQ(metrics.cbSize, 340u);
  EXPECT_GT(metrics.iMenuHeight, 0);
  const gdi::HFONT font = CreateMenuFont();
  ASSERT_TRUE(font);
  gdi::LOGFONTA made;
  // GetObject returns the number of bytes it copied, and zero means made was not filled, so the
  // comparisons below would be meaningless.
  ASSERT_GT(gdi::GetObject(font, sizeof made, &made), 0);
  EXPECT_STREQ(made.lfFaceName, metrics.lfMenuFont.lfFaceName);
  EXPECT_EQ(made.lfHeight, metrics.lfMenuFont.lfHeight);
  gdi::DeleteObject(font);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// ---- Pop-up menus ----

// Items of a fixed size (the measuring of the item itself is the drawing tests' concern).
void FixSize(TMenuItem* item, int32_t width, int32_t height) {
  // The handler gets the height before the width, the other way round from FixSize's own
  // parameters. The sizes are captured by value because the handler runs long after this function
  // has returned.
  item->OnMeasureItem = [width, height](TMenuItem*, TCanvas&, int32_t& h, int32_t& w) {
    h = height;
    w = width;
  };
}

// The shown pop-up menu windows.
std::vector<win::HWND> PopupWindows() {
  std::vector<win::HWND> out;
  // The callback has to be a plain function pointer and cannot capture, so the result vector
  // travels through the LPARAM.
  win::EnumThreadWindows(
      [](win::HWND wnd, LPARAM data) {
        char name[16] = {};
        win::GetClassNameA(wnd, name, sizeof name);
        // Visibility is tested as well as the class name, so a menu window that exists but is not
        // shown is not counted.
        if (std::string(name) == win::kMenuClassName && win::IsWindowVisible(wnd))
          reinterpret_cast<std::vector<win::HWND>*>(data)->push_back(wnd);
        // Returning true keeps the enumeration going, so open sub-menus are collected too.
        return true;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

TEST_F(MenusTest, PopupMeasuresColumnsAndOpensAboveItsComponentNearTheScreensBottom) {
  TTestForm* form = Form({100, 700, 600, 1080});
  auto* button = new TWinControl(form);
  button->SetParent(form);
  button->SetBounds(10, 340, 100, 30);  // screen top 1040
  TPopupMenu menu(form);
  const int32_t s6 = ScaleForDpi(6), s10 = ScaleForDpi(10), s12 = ScaleForDpi(12);
  FixSize(Item(menu.Items(), "A"), 80, 20);
  FixSize(Item(menu.Items(), "B"), 70, 20);
  TMenuItem* hidden = Item(menu.Items(), "Hidden");
  // The huge size makes a mistake obvious: if the hidden item were measured, both dimensions would
  // be far off.
  FixSize(hidden, 500, 500);
  hidden->SetVisible(false);
  TMenuItem* c = Item(menu.Items(), "C");
  FixSize(c, 60, 30);
  c->SetBreak(mbBreak);
  FixSize(Item(menu.Items(), "D"), 100, 20);
  // Column one: A and B (widest 80 + 12), 40 high; column two: C (60, no margin: it breaks)
  // and D (100 + 12), 50 high.
  const TSize size{s6 + 80 + s12 + s10 + 100 + s12, s6 + 50};

  struct Case {
    const char* What;
    TComponent* Component;
    TPoint At;
    TPoint Expected;
  };
  // With a size of 220 by 56, the second row is pushed left to 1920 - 220 = 1700. The third opens
  // upwards from the button's top edge, at 1040 - 56 = 984, and not from the point asked for.
  const std::vector<Case> cases = {
      {"room below", button, {150, 300}, {150, 300}},
      {"past the right edge", nullptr, {1900, 300}, {1920 - size.cx, 300}},
      {"past the bottom, from the button", button, {150, 1070}, {150, 1040 - size.cy}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    menu.PopupComponent = k.Component;
    TRect shown;
    // Popup does not return while its menu is open, so the measuring is queued beforehand and runs
    // inside the loop. Escape at its end lets Popup come back.
    backend_->Script([&] {
      ASSERT_EQ(PopupWindows().size(), 1u);
      win::GetWindowRect(PopupWindows()[0], shown);
      backend_->PressKey(VK_ESCAPE);
    });
    menu.Popup(k.At.X, k.At.Y);
    // An empty queue proves that the step ran; otherwise the rectangle would still hold its
    // initial value.
    EXPECT_EQ(backend_->ScriptLeft(), 0u);
    EXPECT_EQ(menu.LastPopupSize(), size);
    // PopupPoint keeps the point that was asked for, even in the rows where the window itself
    // opened elsewhere.
    EXPECT_EQ(menu.PopupPoint, k.At);
    EXPECT_EQ(shown.Left, k.Expected.X);
    EXPECT_EQ(shown.Top, k.Expected.Y);
    // Popup clears the component when it ends, so the loop sets it anew for each row, and the last
    // one remains available through LastPopupComponent.
    EXPECT_EQ(menu.PopupComponent, nullptr);
    if (k.Component) {
      EXPECT_EQ(LastPopupComponent(), k.Component);
    }
  }
}

TEST_F(MenusTest, APopupsLoopClicksItsItemsAndForgetsItsComponentAtTheEnd) {
  TTestForm* form = Form();
  auto* button = new TWinControl(form);
  button->SetParent(form);
  button->SetBounds(10, 10, 100, 30);
  TPopupMenu menu(form);
  ASSERT_TRUE(PopupList().Window());
  EXPECT_EQ(menu.WindowHandle(), app_->Handle());
  int popups = 0;
  menu.OnPopup = [&](TPopupMenu* sender) {
    EXPECT_EQ(sender, &menu);
    ++popups;
  };
  std::vector<std::string> clicks;
  for (const char* caption : {"&Cut", "&Copy", "&Paste"}) {
    TMenuItem* item = Item(menu.Items(), caption);
    item->OnClick = [&clicks, item](TComponent*) { clicks.push_back(item->Caption()); };
  }
  std::vector<TComponent*> ended;
  // The handler refers to a local vector while the list is shared by the process, so it is taken
  // off again further down before the vector goes.
  PopupList().OnPopupEnded = [&](TComponent* component) { ended.push_back(component); };

  menu.PopupComponent = button;
  // The first Down highlights Cut and the second Copy, which Enter then chooses.
  backend_->Script([&] {
    EXPECT_TRUE(PopupList().InMenuLoop());
    backend_->PressKey(VK_DOWN);
    backend_->PressKey(VK_DOWN);
    backend_->PressKey(VK_RETURN);
  });
  menu.Popup(200, 200);
  Drain();  // the posted WM_COMMAND
  PopupList().OnPopupEnded = nullptr;
  // OnPopup before showing and again for the root's WM_INITMENUPOPUP.
  EXPECT_EQ(popups, 2);
  EXPECT_EQ(clicks, (std::vector<std::string>{"&Copy"}));
  EXPECT_FALSE(PopupList().InMenuLoop());
  EXPECT_EQ(menu.PopupComponent, nullptr);
  EXPECT_EQ(LastPopupComponent(), button);
  EXPECT_EQ(ended, (std::vector<TComponent*>{button}));

  // Typed characters go through WM_MENUCHAR to the menu's own answer.
  backend_->Script([&] {
    // P is the accelerator of Paste alone, so one key press both chooses the item and ends the
    // loop.
    backend_->PressKey('P');
  });
  menu.Popup(200, 200);
  Drain();
  EXPECT_EQ(clicks, (std::vector<std::string>{"&Copy", "&Paste"}));
}

TEST_F(MenusTest, ThePopupListWindowLivesWhilePopupMenusExist) {
  // Relies on the tests before having freed their pop-up menus, since the list is one object for
  // the whole process.
  EXPECT_EQ(PopupList().Count(), 0);
  EXPECT_FALSE(PopupList().Window());
  auto a = std::make_unique<TPopupMenu>(nullptr);
  const win::HWND window = PopupList().Window();
  EXPECT_TRUE(win::IsWindow(window));
  auto b = std::make_unique<TPopupMenu>(nullptr);
  EXPECT_EQ(PopupList().Window(), window);
  EXPECT_EQ(PopupList().Count(), 2);
  // The other menu is still registered, so the window must stay; it goes with the last one and not
  // with the one that caused its creation.
  a.reset();
  EXPECT_TRUE(win::IsWindow(window));
  b.reset();
  EXPECT_FALSE(win::IsWindow(window));
  EXPECT_EQ(PopupList().Count(), 0);
}

TEST_F(MenusTest, AMainMenuHandedToThePopupListIsServedByItsWindow) {
  auto* menu = new TMainMenu(nullptr);
  Item(menu->Items(), "&File");
  TMenuItem* edit = Item(menu->Items(), "&Edit");
  TMenuItem* undo = Item(edit, "&Undo");
  int undos = 0;
  undo->OnClick = [&](TComponent*) { ++undos; };
  // A main menu does not register itself, so it is added by hand. From then on the list's window
  // answers for it as it does for pop-up menus.
  PopupList().Add(menu);
  const win::HWND window = PopupList().Window();
  ASSERT_TRUE(window);
  // The handle in LPARAM says which level is meant. On the bar, E finds Edit at position 1; the
  // next message names Edit's own sub-menu, where U finds Undo at position 0.
  EXPECT_EQ(win::SendMessageA(window, win::WM_MENUCHAR, 'e', static_cast<LPARAM>(menu->Handle().Value)),
            (LRESULT(win::MNC_EXECUTE) << 16) + 1);
  EXPECT_EQ(win::SendMessageA(window, win::WM_MENUCHAR, 'u', static_cast<LPARAM>(edit->Handle().Value)),
            (LRESULT(win::MNC_EXECUTE) << 16) + 0);
  win::SendMessageA(window, win::WM_COMMAND, undo->Command(), 0);
  EXPECT_EQ(undos, 1);
  // Freed, it leaves the list (and, the last one, takes the window with it).
  delete menu;
  EXPECT_EQ(PopupList().Count(), 0);
  EXPECT_FALSE(win::IsWindow(window));
}

// ---- A form's menu bar through the real loop ----

TEST_F(MenusTest, AltRightDownEnterOnAFormsBarOpensAndChoosesThroughTheMenu) {
  TMenuForm* form = MenuForm();
  auto* menu = new TMainMenu(form);
  std::vector<std::string> clicks;
  // Wraps the fixture's Item and adds a logging handler, so that opening a top-level entry and
  // choosing a command both leave a trace.
  auto item = [&](TMenuItem* parent, const char* caption) {
    TMenuItem* made = Item(parent, caption);
    made->OnClick = [&clicks, made](TComponent*) { clicks.push_back(made->Caption()); };
    return made;
  };
  item(item(menu->Items(), "&File"), "&Open");
  TMenuItem* edit = item(menu->Items(), "&Edit");
  TMenuItem* undo = item(edit, "&Undo");
  item(edit, "&Redo");
  form->SetMenu(menu);
  Drain();

  backend_->PressKey(VK_MENU);
  // Right moves from File to Edit, Down opens Edit with Undo highlighted, and Enter chooses it.
  // Alt is pressed outside the script because it is what starts the loop in which the script runs.
  backend_->Script([&] {
    backend_->PressKey(VK_RIGHT);
    backend_->PressKey(VK_DOWN);
    backend_->PressKey(VK_RETURN);
  });
  Drain();
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  EXPECT_FALSE(win::InMenuLoop());
  EXPECT_EQ(clicks, (std::vector<std::string>{"&Edit", "&Undo"}));
  // Opening Edit is logged as a click but sends no WM_COMMAND, so the form sees just the chosen
  // item's id.
  EXPECT_EQ(form->Commands, (std::vector<uint16_t>{undo->Command()}));

  // Escape twice: the pop-up closes, then the loop ends with nothing chosen.
  clicks.clear();
  form->Commands.clear();
  backend_->PressKey(VK_MENU);
  backend_->Script([&] {
    backend_->PressKey(VK_DOWN);
    backend_->PressKey(VK_ESCAPE);
  });
  // A second step is queued because the loop has to wait once more in between: by then the first
  // Escape has closed the pop-up, and the loop must still be running.
  backend_->Script([&] {
    EXPECT_TRUE(win::InMenuLoop());
    backend_->PressKey(VK_ESCAPE);
  });
  Drain();
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  EXPECT_FALSE(win::InMenuLoop());
  // Down opened File, the first entry, which counts as its click. No item below it was chosen, so
  // the form received no command.
  EXPECT_EQ(clicks, (std::vector<std::string>{"&File"}));
  EXPECT_TRUE(form->Commands.empty());
}

}  // namespace
}  // namespace qv::test

namespace qv::test::menus_test {

// A form whose description holds a main menu with items and a pop-up menu.
class TMenuDescribedForm : public TTestForm {
  // Together with StaticClass below, this lets a form description name the class and its method.
  QV_PUBLISHED(TMenuDescribedForm)

 public:
  using TTestForm::TTestForm;
  // Keeps the sender, so the test can tell that the menu item itself, not the menu or the form, is
  // passed to the handler.
  void OpenClick(TComponent* sender) { Opened.push_back(sender); }
  std::vector<TComponent*> Opened;
};

const TClassInfo& TMenuDescribedForm::StaticClass() {
  // The string has to match the name after OnClick in the description, because the handler is
  // found by this name when the form is loaded.
  static const TMethodInfo methods[] = {Method<&TMenuDescribedForm::OpenClick>("OpenClick")};
  static const TClassInfo info =
      ClassInfoOf<TMenuDescribedForm, TForm>("TMenuDescribedForm", {}, {}, methods);
  return info;
}

// The Menu line names MainMenu1 before that object appears, so the reference can be settled only
// once the objects below have been read. Nesting of the items stands for the menu tree.
constexpr const char* kMenuFormText =
    "object MenuDescribedForm: TMenuDescribedForm\n"
    "  Menu = MainMenu1\n"
    "  object MainMenu1: TMainMenu\n"
    "    object File1: TMenuItem\n"
    "      Caption = '&File'\n"
    "      object Open1: TMenuItem\n"
    "        Caption = '&Open'\n"
    "        OnClick = OpenClick\n"
    "      end\n"
    "    end\n"
    "    object Help1: TMenuItem\n"
    "      Caption = '&Help'\n"
    "    end\n"
    "  end\n"
    "  object Popup1: TPopupMenu\n"
    "    object Copy1: TMenuItem\n"
    "      Caption = '&Copy'\n"
    "    end\n"
    "  end\n"
    "end\n";

using MenuDescriptions = AppFixture;

TEST_F(MenuDescriptions, AFormDescriptionHoldsMenusWithTheirItems) {
  // The description refers to these classes by name, so they have to be registered before the form
  // is created from it.
  for (const TClassInfo* cls : {&TMainMenu::StaticClass(), &TPopupMenu::StaticClass(),
                                &TMenuItem::StaticClass()})
    RegisterPersistentClass(*cls);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(CompileFormText(kMenuFormText, bytes, error)) << error;
  // The entry points into bytes without copying them, so the vector must stay alive and unchanged
  // until the form has been created. The resource name is the form's class name.
  const TResourceEntry entry{"RCDATA", "TMenuDescribedForm", bytes.data(),
                             static_cast<uint32_t>(bytes.size())};
  const TResourceTable table{&entry, 1};
  const TResourceTable* previous = SetExtraResources(&table);
  auto* form = TForm::Create<TMenuDescribedForm>(nullptr);
  // The former table comes back right after loading. The new one lives on this function's stack
  // and must not stay reachable after it.
  SetExtraResources(previous);
  controls_.push_back(form);

  auto* menu = dynamic_cast<TMainMenu*>(form->FindComponent("MainMenu1"));
  auto* popup = dynamic_cast<TPopupMenu*>(form->FindComponent("Popup1"));
  auto* open = dynamic_cast<TMenuItem*>(form->FindComponent("Open1"));
  ASSERT_TRUE(menu && popup && open);
  EXPECT_EQ(form->Menu(), menu);
  ASSERT_EQ(menu->Items()->GetCount(), 2);
  TMenuItem* file = menu->Items()->GetItem(0);
  EXPECT_EQ(file->Caption(), "&File");
  EXPECT_EQ(file->GetItem(0), open);
  // For a sub-item the parent component is the item above it, but for a top-level item it is the
  // menu. The hidden root item from Items() does not appear, which matches the nesting in the
  // description.
  EXPECT_EQ(open->GetParentComponent(), file);
  EXPECT_EQ(file->GetParentComponent(), menu);
  EXPECT_EQ(popup->Items()->GetItem(0)->Caption(), "&Copy");
  std::vector<TComponent*> children;
  // Lists the top-level items alone; Open1 is a child of File1 and would be reported by that item.
  menu->GetChildren([&](TComponent* c) { children.push_back(c); }, form);
  EXPECT_EQ(children, (std::vector<TComponent*>{file, menu->Items()->GetItem(1)}));

  // The bar is on the window and a chosen item reaches the form's handler.
  form->Show();
  EXPECT_EQ(win::GetMenu(form->Handle()), menu->Handle());
  // The message takes the same way as a real choice: from the form's window to its menu and on to
  // the item with this id, whose handler was connected by name.
  win::SendMessageA(form->Handle(), win::WM_COMMAND, open->Command(), 0);
  EXPECT_EQ(form->Opened, (std::vector<TComponent*>{open}));
}

}  // namespace qv::test::menus_test
