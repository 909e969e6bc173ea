// Pop-up menus: showing one at a screen point and the pop-up list's utility window, which
// receives the messages of every shown pop-up menu.
#include "framework/Forms.h"
#include "framework/Menus.h"

namespace qv {

const TClassInfo& TPopupMenu::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TPopupMenu, TMenu>("TPopupMenu");
  return info;
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int32_t x, int32_t y) {
  PopupPoint = TPoint{x, y};
  if (OnPopup) OnPopup(this);
}

void TPopupMenu::DoPopup(TComponent*) {
  if (OnPopup) OnPopup(this);
}

TComponent* LastPopupComponent() { return nullptr; }

void TPopupList::Add(TPopupMenu* menu) { menus_.push_back(menu); }

void TPopupList::Remove(TPopupMenu* menu) { std::erase(menus_, menu); }

void TPopupList::WndProc(TMessageRecord&) {}

TPopupList& PopupList() {
  static TPopupList list;
  return list;
}

}  // namespace qv
