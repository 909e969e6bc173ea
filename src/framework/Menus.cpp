// Menu items and menus: the tree, command ids, sub-menu handles, change propagation, finding
// and dispatching items, WM_MENUCHAR and the menu-bar text.
#include "framework/Menus.h"

#include "framework/Forms.h"

namespace qv {

const TClassInfo& TMenuItem::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TMenuItem, TComponent>("TMenuItem");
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

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  if (parent_) parent_->Remove(this);
  Clear();
  delete items_;
}

void TMenuItem::Insert(int32_t index, TMenuItem* item) {
  if (!item) return;
  if (!items_) items_ = new TList;
  index = std::clamp(index, 0, items_->Count());
  items_->Insert(index, item);
  item->parent_ = this;
}

void TMenuItem::Delete(int32_t index) {
  if (!items_ || index < 0 || index >= items_->Count()) return;
  auto* item = static_cast<TMenuItem*>(items_->Get(index));
  items_->Delete(index);
  item->parent_ = nullptr;
  item->OnChange = nullptr;
}

void TMenuItem::Remove(TMenuItem* item) { Delete(IndexOf(item)); }

void TMenuItem::Clear() {
  while (GetCount() > 0) {
    TMenuItem* item = GetItem(GetCount() - 1);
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

win::HMENU TMenuItem::GetHandle() { return handle_; }

void TMenuItem::RebuildHandle() {}

void TMenuItem::SetCaption(const std::string& caption) { caption_ = caption; }
void TMenuItem::SetWideCaption(const std::u16string& caption) { wideCaption_ = caption; }

std::u16string TMenuItem::DisplayText() const {
  if (!wideCaption_.empty()) return wideCaption_;
  return std::u16string(caption_.begin(), caption_.end());
}

void TMenuItem::SetChecked(bool value) { checked_ = value; }
void TMenuItem::SetEnabled(bool value) { enabled_ = value; }
void TMenuItem::SetDefault(bool value) { default_ = value; }
void TMenuItem::SetVisible(bool value) { visible_ = value; }
void TMenuItem::SetBreak(TMenuBreak value) { break_ = value; }
void TMenuItem::SetImageIndex(int32_t index) { imageIndex_ = index; }
void TMenuItem::SetGlyphIndex(int32_t index) { glyphIndex_ = index; }

void TMenuItem::Click() {
  if (enabled_ && OnClick) OnClick(this);
}

void TMenuItem::MenuChanged(bool rebuild) {
  if (OnChange) OnChange(this, rebuild);
}

void TMenuItem::SubItemChanged(TMenuItem*, bool) {}

void TMenuItem::GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) {
  for (int32_t i = 0; i < GetCount(); ++i) proc(GetItem(i));
}

void TMenuItem::SetParentComponent(TComponent* parent) {
  if (auto* item = dynamic_cast<TMenuItem*>(parent)) item->Add(this);
  else if (auto* menu = dynamic_cast<TMenu*>(parent)) menu->Items()->Add(this);
}

TComponent* TMenuItem::GetParentComponent() {
  if (parent_ && parent_->menu_) return parent_->menu_;
  return parent_;
}

void TMenuItem::AppendTo(win::HMENU) {}
void TMenuItem::DestroyHandleTree() {}

TMenu* GetParentMenu(TMenuItem* item) {
  while (item && item->Parent()) item = item->Parent();
  return item ? item->Menu() : nullptr;
}

bool IterateMenus(const std::function<bool(TMenuItem*)>& fn, TMenuItem* item) {
  for (int32_t i = 0; item && i < item->GetCount(); ++i)
    if (fn(item->GetItem(i))) return true;
  return false;
}

int32_t MenuCommandsInUse() { return 0; }

// ---- TMenu ----

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {
  items_->SetMenu(this);
  items_->OnChange = [this](TMenuItem* sender, bool rebuild) { MenuChanged(sender, rebuild); };
}

TMenu::~TMenu() = default;

win::HMENU TMenu::GetHandle() { return items_->GetHandle(); }

void TMenu::SetWindowHandle(win::HWND window) { window_ = window; }

TMenuItem* TMenu::FindItem(uint32_t, TFindItemKind) { return nullptr; }

bool TMenu::DispatchCommand(uint16_t) { return false; }

bool TMenu::DispatchPopup(win::HMENU) { return false; }

void TMenu::ProcessMenuChar(TMessageRecord& message) { message.Result = 0; }

void TMenu::AddSeparator() {}

bool TMenu::UpdateMenuBarText() { return false; }

void TMenu::MenuChanged(TMenuItem*, bool) {}

void TMenu::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  items_->GetChildren(proc, root);
}

// ---- TMainMenu ----

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {}

win::HMENU TMainMenu::GetHandle() { return TMenu::GetHandle(); }

void TMainMenu::MenuChanged(TMenuItem*, bool) {}

void TMainMenu::NotifyChanged() {}

}  // namespace qv
