// Menus of forms and controls: handles, the window they sit on, showing a pop-up menu.
#include "framework/Menus.h"

#include "framework/Forms.h"

namespace qv {

const TClassInfo& TMenu::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TMenu, TComponent>("TMenu");
  return info;
}

const TClassInfo& TMainMenu::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TMainMenu, TMenu>("TMainMenu");
  return info;
}

const TClassInfo& TPopupMenu::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TPopupMenu, TMenu>("TPopupMenu");
  return info;
}

TMenu::TMenu(TComponent* owner) : TComponent(owner) {}

TMenu::~TMenu() {
  if (handle_) win::DestroyMenu(handle_);
}

win::HMENU TMenu::Handle() {
  if (!handle_) handle_ = CreateMenuHandle();
  return handle_;
}

win::HMENU TMenu::CreateMenuHandle() { return win::CreatePopupMenu(); }

win::HMENU TMainMenu::CreateMenuHandle() { return win::CreateMenu(); }

bool TMenu::DispatchCommand(uint16_t) { return false; }

bool TMenu::DispatchPopup(win::HMENU) { return false; }

void TPopupMenu::Popup(int32_t x, int32_t y) {
  PopupPoint = TPoint{x, y};
  if (OnPopup) OnPopup(this);
  // A menu without items shows nothing; its commands go to the application's window.
  const win::HMENU menu = Handle();
  TApp* app = Application();
  if (win::GetMenuItemCount(menu) <= 0 || !app || !app->Handle()) return;
  win::TrackPopupMenuEx(menu, win::TPM_LEFTALIGN | win::TPM_RIGHTBUTTON, x, y, app->Handle(),
                        nullptr);
}

}  // namespace qv
