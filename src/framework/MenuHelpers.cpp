// Helpers over menu items: items from menu data, item copies, the merged pop-up menu and the
// search by tag.
#include "framework/Menus.h"

namespace qv {

void AppendMenuDataItems(TMenuItem*, const TMenuDataItem&, TComponent*) {}

void LoadMenuItemsInto(TMenuItem*, std::string_view) {}

TMenuItem* AppendMenuItemCopy(TMenuItem*, const TMenuItem*) { return nullptr; }

void ShowMergedPopupMenu(int32_t, int32_t, const std::vector<TPopupMenu*>&, uint32_t,
                         const win::TPMPARAMS*, int32_t) {}

TPopupMenu* MergedPopupMenu() { return nullptr; }

TMenuItem* FindMenuItemByTag(TMenu*, int32_t) { return nullptr; }

}  // namespace qv
