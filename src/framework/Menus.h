// Menus of forms and controls: a form's menu bar (TMainMenu) and the pop-up menus of
// controls (TPopupMenu), over the window system's menus.
//
// What is here is what forms and the mouse routing need of a menu: its handle, the window it
// sits on, the commands and pop-up notices of its window passed to it, and showing a pop-up
// menu at a screen point for a component. The items themselves (TMenuItem) join this file.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/Components.h"
#include "platform/window/Menus.h"
#include "platform/window/Window.h"

namespace qv {

class TMenu : public TComponent {
  QV_PUBLISHED(TMenu)

 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;

  // The window system's menu, made on first use (a bar for a main menu, a pop-up otherwise).
  win::HMENU Handle();
  bool HandleAllocated() const { return static_cast<bool>(handle_); }
  // The window the menu is shown on (a form's window for its menu bar).
  win::HWND WindowHandle() const { return window_; }
  void SetWindowHandle(win::HWND window) { window_ = window; }
  // A WM_COMMAND id from one of this menu's items: true when an item took it.
  virtual bool DispatchCommand(uint16_t command);
  // WM_INITMENUPOPUP for one of this menu's pop-ups: true when it was one of them.
  virtual bool DispatchPopup(win::HMENU menu);

 protected:
  virtual win::HMENU CreateMenuHandle();

 private:
  win::HMENU handle_;
  win::HWND window_;
};

class TMainMenu : public TMenu {
  QV_PUBLISHED(TMainMenu)

 public:
  explicit TMainMenu(TComponent* owner) : TMenu(owner) {}

 protected:
  win::HMENU CreateMenuHandle() override;
};

class TPopupMenu : public TMenu {
  QV_PUBLISHED(TPopupMenu)

 public:
  explicit TPopupMenu(TComponent* owner) : TMenu(owner) {}
  // The component the menu was last shown for.
  TComponent* PopupComponent = nullptr;
  // The screen point of the last showing.
  TPoint PopupPoint;
  // Fired before the menu shows.
  std::function<void(TPopupMenu* sender)> OnPopup;
  // Shows the menu at the screen point and runs its loop (on the utility window that
  // receives its commands).
  virtual void Popup(int32_t x, int32_t y);
};

}  // namespace qv
