// Menu items and menus: the tree, command ids, sub-menu handles, change propagation, finding
// and dispatching items, WM_MENUCHAR and the menu-bar text.
#include "framework/Menus.h"

#include <algorithm>
#include <cstring>

#include "foundation/CompareText.h"
#include "framework/Forms.h"

namespace qv {

// Keeps a tree of menu items in step with the window system's menus and routes menu messages back
// to the items. Each item takes a 16-bit id from one shared slot table, and AppendTo writes that
// id into the entry, so that a command, a sub-menu handle or a typed key can be traced to its item
// by a depth-first search. Handles are built from the root down on first request and later
// refilled in place. A change goes from an item through OnChange to its parent, which may refill
// its handle, and on up to the root, where a main menu redraws its bar and tells its window.
// Destruction depends on order: the destroying flag first, then leaving the parent, then the
// handles, then the sub-items, then the id.
const TClassInfo& TMenuItem::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TMenuItem::Caption, &TMenuItem::SetCaption>("Caption"),
      Prop<&TMenuItem::OnClick>("OnClick"),
  };
  static const TClassInfo info = ClassInfoOf<TMenuItem, TComponent>("TMenuItem", props);
  return info;
}

const TClassInfo& TMenu::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TMenu, TComponent>("TMenu");
  return info;
}

const TClassInfo& TMainMenu::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TMainMenu, TMenu>("TMainMenu");
  return info;
}

// ---- Command ids ----

namespace {

// Slot i is in use while command id i belongs to an item. Slot 0 goes to the first item ever
// made and stays taken, so WM_COMMAND 0 never names a later item.
struct TMenuCommandSlots {
  std::vector<bool> Used;
  size_t FirstFree = 0;  // no free slot below it
  int32_t InUse = 0;
};

// A function-local static is built on first use, so items made while other globals are still being
// initialised find a ready table.
TMenuCommandSlots& CommandSlots() {
  static TMenuCommandSlots slots;
  return slots;
}

constexpr size_t kMenuCommandLimit = 0x10000;  // ids are 16-bit

// Gives out the lowest free id. With 0 to 4 in use, releasing 2 moves FirstFree back to 2; the
// next call returns 2, and the one after scans past 3 and 4 and returns 5. The limit is tested
// before anything is written, so a throw leaves the table unchanged.
uint16_t TakeMenuCommand() {
  TMenuCommandSlots& s = CommandSlots();
  size_t i = s.FirstFree;
  while (i < s.Used.size() && s.Used[i]) ++i;
  if (i >= kMenuCommandLimit) throw EMenuError("Too many menu items");
  if (i == s.Used.size()) s.Used.push_back(true);
  else s.Used[i] = true;
  // This slot may itself be taken; FirstFree promises just that nothing below it is free, and the
  // scan above steps over used slots.
  s.FirstFree = i + 1;
  ++s.InUse;
  return static_cast<uint16_t>(i);
}

void ReleaseMenuCommand(uint16_t command) {
  TMenuCommandSlots& s = CommandSlots();
  // Id 0 stays taken, and an id that is out of range or already free is ignored, so InUse cannot
  // be counted down twice for one slot.
  if (command == 0 || command >= s.Used.size() || !s.Used[command]) return;
  s.Used[command] = false;
  s.FirstFree = std::min<size_t>(s.FirstFree, command);
  --s.InUse;
}

bool MenuPartDestroying(const TComponent* component) {
  return (component->ComponentState() & csDestroying) != 0;
}

}  // namespace

int32_t MenuCommandsInUse() { return CommandSlots().InUse; }

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) { command_ = TakeMenuCommand(); }

TMenuItem::~TMenuItem() {
  // Marked first, so the sub-items leaving below do not rebuild or announce anything.
  SetDestroyingFlag();
  // Must come before DestroyMenu. If the parent lives on and has a handle, Remove refills it,
  // which detaches this item's sub-menu from the parent's entries before the sub-menu is
  // destroyed.
  if (parent_) parent_->Remove(this);
  if (handle_) {
    // DestroyMenu takes the sub-menus held by the entries with it.
    win::DestroyMenu(handle_);
    // The sub-items' handles died with this one. Forgetting them before Clear keeps each
    // sub-item's destructor from destroying its handle a second time.
    DestroyHandleTree();
  }
  Clear();
  delete items_;
  items_ = nullptr;
  ReleaseMenuCommand(command_);
}

// Clears the stored values throughout the sub-tree without calling the window system, so the
// caller has to have destroyed the menus already.
void TMenuItem::DestroyHandleTree() {
  handle_ = win::HMENU();
  for (int32_t i = 0; i < GetCount(); ++i) GetItem(i)->DestroyHandleTree();
}

void TMenuItem::Insert(int32_t index, TMenuItem* item) {
  if (!item) return;
  // Walks from this item to the root. Without the test an item could become its own ancestor, and
  // the recursive walks and the upward loops would not end.
  for (const TMenuItem* up = this; up; up = up->parent_)
    if (up == item) return;  // into itself or its own sub-tree
  // Done before the index is clamped, so within the same parent the index counts the list without
  // the item. With A, B, C, Insert(3, A) first leaves B, C, then clamps 3 to 2 and gives B, C, A.
  if (item->parent_) item->parent_->Remove(item);
  if (!items_) items_ = new TList;
  index = std::clamp(index, 0, items_->Count());
  items_->Insert(index, item);
  item->parent_ = this;
  // The handler holds a bare pointer to this parent; Delete clears it when the item leaves, so it
  // does not outlive the link.
  item->OnChange = [this](TMenuItem* sender, bool rebuild) { SubItemChanged(sender, rebuild); };
  if (handle_) RebuildHandle();
  // With its first sub-item this item's own entry needs a sub-menu, which AppendTo sets only for a
  // count above 0, so the parent has to refill. For later sub-items the entry stays as it is.
  MenuChanged(items_->Count() == 1);
}

void TMenuItem::Delete(int32_t index) {
  if (!items_ || index < 0 || index >= items_->Count()) return;
  auto* item = static_cast<TMenuItem*>(items_->Get(index));
  items_->Delete(index);
  item->parent_ = nullptr;
  item->OnChange = nullptr;
  // During destruction the handle is about to go or already gone, so refilling it for each
  // departing sub-item is skipped.
  if (MenuPartDestroying(this)) return;
  if (handle_) RebuildHandle();
  // When the last sub-item has left, the parent must make this item's entry again without a
  // sub-menu.
  MenuChanged(items_->Count() == 0);
}

// For an item that is not here, or when there is no list, IndexOf gives -1, which Delete ignores.
void TMenuItem::Remove(TMenuItem* item) { Delete(IndexOf(item)); }

void TMenuItem::Clear() {
  while (GetCount() > 0) {
    TMenuItem* item = GetItem(GetCount() - 1);
    // Unlinking before freeing leaves the item with no parent, so its destructor does not reach
    // back into this list.
    Delete(GetCount() - 1);
    delete item;
  }
}

int32_t TMenuItem::IndexOf(const TMenuItem* item) const {
  if (!items_) return -1;
  for (int32_t i = 0; i < items_->Count(); ++i)
    if (items_->Get(i) == item) return i;
  return -1;
}

int32_t TMenuItem::GetCount() const { return items_ ? items_->Count() : 0; }

TMenuItem* TMenuItem::GetItem(int32_t index) const {
  if (!items_ || index < 0 || index >= items_->Count()) return nullptr;
  return static_cast<TMenuItem*>(items_->Get(index));
}

win::HMENU TMenuItem::GetHandle() {
  if (!handle_) {
    // Only a root has menu_ set, so sub-items always get a pop-up handle, in a main menu too.
    handle_ = dynamic_cast<TMainMenu*>(menu_) ? win::CreateMenu() : win::CreatePopupMenu();
    for (int32_t i = 0; i < GetCount(); ++i) GetItem(i)->AppendTo(handle_);
  }
  return handle_;
}

void TMenuItem::AppendTo(win::HMENU menu) {
  if (!visible_) return;
  win::MENUITEMINFOA info;
  info.fMask = win::MIIM_STATE | win::MIIM_ID | win::MIIM_SUBMENU | win::MIIM_CHECKMARKS |
               win::MIIM_TYPE | win::MIIM_DATA;
  info.fType = win::MFT_OWNERDRAW;
  if (IsSeparator()) info.fType |= win::MFT_SEPARATOR;
  if (break_ == mbBreak) info.fType |= win::MFT_MENUBREAK;
  else if (break_ == mbBarBreak) info.fType |= win::MFT_MENUBARBREAK;
  if (!enabled_) info.fState |= win::MFS_GRAYED | win::MFS_DISABLED;
  if (checked_) info.fState |= win::MFS_CHECKED;
  if (default_) info.fState |= win::MFS_DEFAULT;
  info.wID = command_;
  // GetHandle builds the sub-menu if it is missing, so filling one handle creates the handles of
  // the whole visible branch below it. An existing handle is reused.
  if (GetCount() > 0) info.hSubMenu = GetHandle();
  info.dwTypeData = caption_.data();
  info.cch = static_cast<win::UINT>(caption_.size());
  // The position equal to the current count means append. GetMenuItemCount answers -1 on failure,
  // which the maximum turns into 0.
  win::InsertMenuItemA(menu, static_cast<win::UINT>(std::max(win::GetMenuItemCount(menu), 0)),
                       true, &info);
}

void TMenuItem::RebuildHandle() {
  if (!handle_) return;
  // RemoveMenu detaches a sub-menu without destroying it, whereas DeleteMenu would destroy it and
  // leave the sub-items with dead handles. Going from the last entry down keeps the remaining
  // positions valid. The handle keeps its value, so a window already showing it needs no new one.
  for (int i = win::GetMenuItemCount(handle_) - 1; i >= 0; --i)
    win::RemoveMenu(handle_, static_cast<win::UINT>(i), win::MF_BYPOSITION);
  for (int32_t i = 0; i < GetCount(); ++i) GetItem(i)->AppendTo(handle_);
  MenuChanged(false);
}

void TMenuItem::SetCaption(const std::string& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  MenuChanged(true);
}

void TMenuItem::SetWideCaption(const std::u16string& caption) {
  if (wideCaption_ == caption) return;
  wideCaption_ = caption;
  MenuChanged(true);
}

std::u16string TMenuItem::DisplayText() const {
  if (!wideCaption_.empty()) return wideCaption_;
  // The caption's bytes as their code points (what an 8-bit caption shows on a menu).
  std::u16string text;
  text.reserve(caption_.size());
  // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, where a
  // signed char would give 0xFFE9.
  for (char c : caption_) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return text;
}

void TMenuItem::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  // The entry is found by id, so its position among hidden siblings does not matter. No change is
  // announced, as the menu-bar text does not record check marks.
  if (parent_ && parent_->handle_)
    win::CheckMenuItem(parent_->handle_, command_,
                       win::MF_BYCOMMAND | (value ? win::MF_CHECKED : win::MF_UNCHECKED));
}

void TMenuItem::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  if (parent_ && parent_->handle_)
    win::EnableMenuItem(parent_->handle_, command_,
                        win::MF_BYCOMMAND |
                            (value ? win::MF_ENABLED : win::MF_GRAYED | win::MF_DISABLED));
  // The grayed and disabled states are part of the menu-bar text, so the root must hear of this;
  // the entry is already up to date and needs no refill.
  MenuChanged(false);
}

void TMenuItem::SetDefault(bool value) {
  if (default_ == value) return;
  // The siblings' flags are cleared silently. The single MenuChanged(true) below makes the parent
  // refill its handle, which refreshes the siblings' entries as well.
  if (value && parent_)
    for (int32_t i = 0; i < parent_->GetCount(); ++i) parent_->GetItem(i)->default_ = false;
  default_ = value;
  MenuChanged(true);
}

void TMenuItem::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  MenuChanged(true);
}

void TMenuItem::SetBreak(TMenuBreak value) {
  if (break_ == value) return;
  break_ = value;
  MenuChanged(true);
}

void TMenuItem::SetImageIndex(int32_t index) { imageIndex_ = index; }
void TMenuItem::SetGlyphIndex(int32_t index) { glyphIndex_ = index; }

void TMenuItem::Click() {
  if (enabled_ && OnClick) OnClick(this);
}

void TMenuItem::MenuChanged(bool rebuild) {
  if (MenuPartDestroying(this)) return;
  if (OnChange) OnChange(this, rebuild);
}

// Only the direct parent refills, because a handle holds just its own sub-items' entries. Above it
// the change travels with rebuild false until the root, where a main menu is notified and other
// menus do nothing.
void TMenuItem::SubItemChanged(TMenuItem*, bool rebuild) {
  if (MenuPartDestroying(this)) return;
  if (rebuild && handle_) RebuildHandle();
  if (parent_) parent_->SubItemChanged(this, false);
  else if (auto* main = dynamic_cast<TMainMenu*>(menu_)) main->NotifyChanged();
}

void TMenuItem::GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) {
  for (int32_t i = 0; i < GetCount(); ++i) proc(GetItem(i));
}

void TMenuItem::SetParentComponent(TComponent* parent) {
  if (auto* item = dynamic_cast<TMenuItem*>(parent)) item->Add(this);
  else if (auto* menu = dynamic_cast<TMenu*>(parent)) menu->Items()->Add(this);
}

// A top-level item reports the menu rather than the hidden root item, mirroring
// SetParentComponent, which accepts a menu and adds to its root.
TComponent* TMenuItem::GetParentComponent() {
  if (parent_ && parent_->menu_) return parent_->menu_;
  return parent_;
}

TMenu* GetParentMenu(TMenuItem* item) {
  while (item && item->Parent()) item = item->Parent();
  return item ? item->Menu() : nullptr;
}

bool IterateMenus(const std::function<bool(TMenuItem*)>& fn, TMenuItem* item) {
  for (int32_t i = 0; item && i < item->GetCount(); ++i)
    if (fn(item->GetItem(i))) return true;
  return false;
}

// ---- TMenu ----

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {
  items_->SetMenu(this);
  // MenuChanged is virtual, so a root change in a main menu reaches TMainMenu's override.
  items_->OnChange = [this](TMenuItem* sender, bool rebuild) { MenuChanged(sender, rebuild); };
}

TMenu::~TMenu() {
  PopupList().Remove(this);  // a main menu the main window handed to the list
  // The root goes while this is still a menu of its class (its sub-items' changes stop here).
  SetDestroyingFlag();
  items_->OnChange = nullptr;
  delete items_;
  items_ = nullptr;
}

win::HMENU TMenu::GetHandle() { return items_->GetHandle(); }

void TMenu::SetWindowHandle(win::HWND window) {
  window_ = window;
  // Forgetting the text makes the first UpdateMenuBarText for the next window report a difference
  // even when the entries are the same.
  if (!window) {
    menuBarText_.clear();
    menuBarTextStored_ = false;
  }
}

// The root is tested too, which is how a pop-up menu's own handle leads to its root item. Handles
// are only compared, not created, by the search.
TMenuItem* TMenu::FindItem(uint32_t value, TFindItemKind kind) {
  const std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* item) -> TMenuItem* {
    if (kind == fkCommand ? item->Command() == value
                          : item->HandleAllocated() && item->Handle().Value == value)
      return item;
    for (int32_t i = 0; i < item->GetCount(); ++i)
      if (TMenuItem* found = find(item->GetItem(i))) return found;
    return nullptr;
  };
  if (kind == fkHandle && value == 0) return nullptr;
  return items_ ? find(items_) : nullptr;
}

// True means the id was found, even if the item is disabled and Click therefore did nothing.
bool TMenu::DispatchCommand(uint16_t command) {
  TMenuItem* item = FindItem(command, fkCommand);
  if (!item) return false;
  item->Click();
  return true;
}

namespace {
TMenuShowHook& MenuShowHook() {
  static TMenuShowHook hook;
  return hook;
}
}  // namespace

void SetMenuShowHook(TMenuShowHook hook) { MenuShowHook() = std::move(hook); }

void RunMenuShowHook(TMenuItem* parent) {
  if (parent && MenuShowHook()) MenuShowHook()(parent);
}

bool TMenu::DispatchPopup(win::HMENU menu) {
  TMenuItem* item = FindItem(menu.Value, fkHandle);
  if (!item) return false;
  // The hook runs before the click handler, and the item is used again afterwards, so a hook must
  // not free it.
  RunMenuShowHook(item);
  item->Click();
  return true;
}

// Tries accelerators first and, if none matches, the captions' first letters. One enabled match is
// executed; several are only selected, so the user can choose among them.
void TMenu::ProcessMenuChar(TMessageRecord& message) {
  message.Result = 0;  // ignore: the window system beeps
  const win::HMENU menu(static_cast<uint32_t>(message.LParam));
  const char key = static_cast<char>(message.WParam & 0xFF);
  const int count = win::GetMenuItemCount(menu);
  if (count <= 0) return;

  // The item behind an entry: by its id, or by its sub-menu for an entry that holds one.
  auto itemAt = [&](int position) -> TMenuItem* {
    const win::HMENU sub = win::GetSubMenu(menu, position);
    // GetMenuItemID gives 0xFFFFFFFF for an entry that opens a sub-menu, so such entries have to
    // be found by handle.
    if (sub) return FindItem(sub.Value, fkHandle);
    const win::UINT id = win::GetMenuItemID(menu, position);
    return id <= 0xFFFF ? FindItem(id, fkCommand) : nullptr;
  };
  auto disabled = [](win::UINT state) {
    return (state & (win::MF_DISABLED | win::MF_GRAYED)) != 0;
  };

  win::UINT result = win::MNC_IGNORE;
  int chosen = -1, highlighted = -1, candidate = -1;
  bool disabledMatch = false;
  // The first match sets MNC_EXECUTE and a further one turns it into MNC_SELECT. With matches at 1
  // and 4, the key selects 4 while 1 is highlighted, and 1 while 4 is highlighted, since no
  // candidate follows it.
  auto enabledMatch = [&](int position, win::UINT state) {
    if (result == win::MNC_IGNORE) {
      chosen = position;
      result = win::MNC_EXECUTE;
    } else {
      result = win::MNC_SELECT;
    }
    if (state & win::MF_HILITE) highlighted = position;
    else if (highlighted >= 0) candidate = position;
  };

  for (int i = 0; i < count; ++i) {
    const win::UINT state = win::GetMenuState(menu, static_cast<win::UINT>(i), win::MF_BYPOSITION);
    const TMenuItem* item = itemAt(i);
    if (!item || !HasAccelerator(key, item->Caption())) continue;
    if (disabled(state)) {
      if (result == win::MNC_IGNORE) disabledMatch = true;
      continue;
    }
    enabledMatch(i, state);
  }
  // An accelerator that belongs only to disabled items uses up the key; the first-letter pass is
  // not tried and the result stays 0.
  if (result == win::MNC_IGNORE && disabledMatch) return;
  if (result == win::MNC_IGNORE) {
    const char upper = UpperCharLocale(key);
    for (int i = 0; i < count; ++i) {
      const win::UINT state =
          win::GetMenuState(menu, static_cast<win::UINT>(i), win::MF_BYPOSITION);
      const TMenuItem* item = itemAt(i);
      if (!item || item->Caption().empty() || UpperCharLocale(item->Caption()[0]) != upper)
        continue;
      if (disabled(state)) {
        message.Result = static_cast<LRESULT>(win::MNC_CLOSE) << 16;
        return;
      }
      enabledMatch(i, state);
    }
  }
  // The high word carries the action and the low word the position: executing entry 3 gives
  // 0x20003.
  if (result == win::MNC_EXECUTE)
    message.Result = (static_cast<LRESULT>(win::MNC_EXECUTE) << 16) + chosen;
  else if (result == win::MNC_SELECT)
    message.Result = (static_cast<LRESULT>(win::MNC_SELECT) << 16) +
                     (candidate >= 0 ? candidate : chosen);
}

void TMenu::AddSeparator() {
  TApp* app = Application();
  auto* item = new TMenuItem(app ? static_cast<TComponent*>(app->MainForm()) : nullptr);
  // Set before Add, while the item has no OnChange, so the caption causes no extra refill.
  item->SetCaption("-");
  items_->Add(item);
}

// Entries reading File and Edit, the second grayed and disabled, give "File;Edit$#;". Asking for
// the handle builds the menu if it does not exist yet.
bool TMenu::UpdateMenuBarText() {
  if (!window_) return false;
  constexpr size_t kBufferSize = 512;  // with its terminating zero
  std::string text;
  const win::HMENU menu = GetHandle();
  const int count = win::GetMenuItemCount(menu);
  auto put = [&](std::string_view piece) {
    // The text never grows past 511 characters, so this subtraction cannot wrap below zero.
    const size_t room = kBufferSize - 1 - text.size();
    text.append(piece.substr(0, std::min(room, piece.size())));
  };
  for (int i = 0; i < count && text.size() < kBufferSize - 1; ++i) {
    char entry[kBufferSize] = {};
    win::GetMenuStringA(menu, static_cast<win::UINT>(i), entry, static_cast<int>(sizeof entry),
                        win::MF_BYPOSITION);
    put(entry);
    const win::UINT state = win::GetMenuState(menu, static_cast<win::UINT>(i), win::MF_BYPOSITION);
    if (state & win::MF_DISABLED) put("$");
    if (state & win::MF_MENUBREAK) put("@");
    if (state & win::MF_GRAYED) put("#");
    put(";");
  }
  // The flag tells an empty stored text from none stored, so an empty bar still counts as new the
  // first time.
  if (menuBarTextStored_ && text == menuBarText_) return false;
  menuBarText_ = std::move(text);
  menuBarTextStored_ = true;
  return true;
}

void TMenu::MenuChanged(TMenuItem*, bool) {}

void TMenu::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  items_->GetChildren(proc, root);
}

// ---- TMainMenu ----

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {}

win::HMENU TMainMenu::GetHandle() { return TMenu::GetHandle(); }

void TMainMenu::MenuChanged(TMenuItem*, bool) {
  if (ComponentState() & (csLoading | csDestroying)) return;
  if (WindowHandle() && UpdateMenuBarText()) win::DrawMenuBar(WindowHandle());
}

void TMainMenu::NotifyChanged() {
  // If a refill of the root has already stored the new text, this call finds it equal and does not
  // draw the bar again; the message below is sent either way.
  MenuChanged(nullptr, false);
  if (WindowHandle() && !(ComponentState() & (csLoading | csDestroying)))
    win::SendMessageA(WindowHandle(), CM_MENUCHANGED, 0, 0);
}

}  // namespace qv
