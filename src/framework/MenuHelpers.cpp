// Helpers over menu items: items from menu data, item copies, the merged pop-up menu and the
// search by tag.
#include <algorithm>

#include "foundation/ICommandManager.h"
#include "framework/Forms.h"
#include "framework/Menus.h"

namespace qv {

namespace {

// Builds trees of menu items from menu data or from existing items, and shows several pop-up menus
// as one. ShowMergedPopupMenu copies the items of each section into a fresh menu through
// AppendMenuItemCopy, lets the command manager correct the copies, and then tracks the menu. One
// guard object holds the current merged menu, which stays alive until the next merge or until its
// owner destroys it. New items are owned by the main form, or by nobody when there is no
// application or form yet.
TComponent* MenuItemsOwner() {
  TApp* app = Application();
  return app ? app->MainForm() : nullptr;
}

// Forgets the merged pop-up menu when its owner destroys it first.
class TMergedMenuGuard : public TComponent {
 public:
  TMergedMenuGuard() : TComponent(nullptr) {}
  void Watch(TPopupMenu* menu) {
    menu_ = menu;
    // Asks the menu to report its destruction here; without this the stored pointer would dangle
    // once the main form frees the menu.
    if (menu) FreeNotification(menu);
  }
  TPopupMenu* Menu() const { return menu_; }
  void Notification(TComponent* component, TNotifyOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == TNotifyOperation::opRemove && component == menu_) menu_ = nullptr;
  }

 private:
  TPopupMenu* menu_ = nullptr;
};

TMergedMenuGuard& MergedGuard() {
  // Never destroyed: the merged menu belongs to the main form, which may outlive statics.
  static auto* guard = new TMergedMenuGuard;
  return *guard;
}

// Recurses together with AppendMenuItemCopy: each copied child copies its own children in turn, so
// the whole subtree follows.
void CopyMenuSubItems(TMenuItem* target, const TMenuItem* source) {
  for (int32_t i = 0; i < source->GetCount(); ++i) AppendMenuItemCopy(target, source->GetItem(i));
}

// The command manager's word on each item of the tree (a caption keeps its own text when the
// answer has none; the hot-key text follows a tab).
void UpdateMergedItems(TMenuItem* item) {
  for (int32_t i = 0; i < item->GetCount(); ++i) {
    TMenuItem* sub = item->GetItem(i);
    // Tag is the command id and 0 means no command. Such items and separators are left as they
    // are, but their children are still visited below.
    if (!sub->IsSeparator() && sub->Tag != 0) {
      const ICommandManager::TMenuItemUpdate update = CommandManager().MenuItemUpdate(sub->Tag);
      if (update.Known) {
        sub->SetEnabled(update.Enabled);
        sub->SetChecked(update.Checked);
        sub->SetVisible(update.Visible);
        // With neither a caption nor a hot key in the answer, the present caption stays whole, old
        // hot-key text included.
        if (!update.Caption.empty() || !update.ShortCut.empty()) {
          std::string caption = update.Caption;
          // Drops the old hot-key text before the new one is added: "Copy\tCtrl+C" with the answer
          // "Ctrl+Ins" becomes "Copy\tCtrl+Ins". Without a tab, find gives npos and the full
          // caption is kept.
          if (caption.empty()) caption = sub->Caption().substr(0, sub->Caption().find('\t'));
          if (!update.ShortCut.empty()) caption += "\t" + update.ShortCut;
          sub->SetCaption(caption);
        }
      }
    }
    UpdateMergedItems(sub);
  }
}

// Searches from the last item to the first, and the children of an item before the item itself, so
// among duplicate tags the last and deepest one wins.
TMenuItem* FindByTagBelow(TMenuItem* item, int32_t command) {
  for (int32_t i = item->GetCount() - 1; i >= 0; --i) {
    TMenuItem* sub = item->GetItem(i);
    if (TMenuItem* found = FindByTagBelow(sub, command)) return found;
    if (sub->Tag == command) return sub;
  }
  return nullptr;
}

}  // namespace

void AppendMenuDataItems(TMenuItem* item, const TMenuDataItem& data, TComponent* owner) {
  if (!item) return;
  for (const TMenuDataItem& entry : data.Items) {
    auto* sub = new TMenuItem(owner);
    sub->SetCaption(entry.Caption);
    sub->Tag = entry.Tag;
    item->Add(sub);
    AppendMenuDataItems(sub, entry, owner);
  }
}

// Puts the loaded top entries in front of the items already there, in data order, because index
// grows with each insert. Their subitems are appended by AppendMenuDataItems.
void LoadMenuItemsInto(TMenuItem* item, std::string_view resourceName) {
  if (!item) return;
  TMenuDataItem data;
  LoadMenuItemsInto(data, resourceName);
  TComponent* owner = MenuItemsOwner();
  int32_t index = 0;
  for (const TMenuDataItem& entry : data.Items) {
    auto* sub = new TMenuItem(owner);
    sub->SetCaption(entry.Caption);
    sub->Tag = entry.Tag;
    item->Insert(index++, sub);
    AppendMenuDataItems(sub, entry, owner);
  }
}

TMenuItem* AppendMenuItemCopy(TMenuItem* parent, const TMenuItem* source) {
  if (!parent || !source) return nullptr;
  auto* copy = new TMenuItem(MenuItemsOwner());
  copy->SetCaption(source->Caption());
  copy->SetWideCaption(source->WideCaption());
  copy->SetChecked(source->Checked());
  copy->SetEnabled(source->Enabled());
  copy->SetVisible(source->Visible());
  copy->SetDefault(source->Default());
  copy->SetBreak(source->Break());
  copy->OnClick = source->OnClick;
  copy->OnAdvancedDrawItem = source->OnAdvancedDrawItem;
  copy->OnMeasureItem = source->OnMeasureItem;
  copy->SetImageIndex(source->ImageIndex());
  copy->SetGlyphIndex(source->GlyphIndex());
  copy->Tag = source->Tag;
  parent->Add(copy);
  CopyMenuSubItems(copy, source);
  return copy;
}

void ShowMergedPopupMenu(int32_t x, int32_t y, const std::vector<TPopupMenu*>& sections,
                         uint32_t flags, const win::TPMPARAMS* params, int32_t lastIndex) {
  TMergedMenuGuard& guard = MergedGuard();
  // The previous merged menu is freed only now, not right after it was shown: the chosen command
  // arrives as a message after tracking ends and still needs its items.
  delete guard.Menu();
  auto* menu = new TPopupMenu(MenuItemsOwner());
  guard.Watch(menu);

  size_t end = sections.size();
  // lastIndex is inclusive and a negative one takes all sections: 1 with three sections gives an
  // end of 2. Null sections at the end are then dropped, so that no separator closes the menu.
  if (lastIndex >= 0) end = std::min(end, static_cast<size_t>(lastIndex) + 1);
  while (end > 0 && !sections[end - 1]) --end;
  for (size_t i = 0; i < end; ++i) {
    TPopupMenu* section = sections[i];
    if (!section) {
      auto* separator = new TMenuItem(MenuItemsOwner());
      separator->SetCaption("-");
      menu->Items()->Add(separator);
      continue;
    }
    // Runs before the copying, so items the handler adds or changes are included.
    if (section->OnPopup) section->OnPopup(section);
    TMenuItem* items = section->Items();
    for (int32_t j = 0; j < items->GetCount(); ++j)
      AppendMenuItemCopy(menu->Items(), items->GetItem(j));
  }
  // Must follow the copying and precede the tracking, as it changes only the copies and not the
  // sections' own items.
  UpdateMergedItems(menu->Items());
  win::TrackPopupMenuEx(menu->GetHandle(), win::TPM_VERTICAL | win::TPM_RIGHTBUTTON | flags, x, y,
                        PopupList().Window(), params);
}

TPopupMenu* MergedPopupMenu() { return MergedGuard().Menu(); }

TMenuItem* FindMenuItemByTag(TMenu* menu, int32_t command) {
  if (!menu || !menu->Items()) return nullptr;
  return FindByTagBelow(menu->Items(), command);
}

}  // namespace qv
