// The pop-up list of strings as a menu owned by the main window.
#include "shell/StringListPopup.h"

#include "framework/Menus.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

// The list's menu: a component of the main window under this name, so it goes with the window.
constexpr const char* kStringListMenuName = "StringListPopupMenu";

std::string MenuCaptionOf(const std::string& text) {
  std::string caption;
  for (char c : text) caption += c == '&' ? std::string("&&") : std::string(1, c);
  return caption;
}

}  // namespace

void ShowStringListPopup(const std::vector<std::string>& items, std::function<void(int32_t)> chosen,
                         std::optional<TPoint> screen) {
  TMainForm* form = GetMainForm();
  if (!form || items.empty()) return;
  // The previous list's menu lives until the next list (its click arrives after the menu
  // loop has ended).
  delete form->FindComponent(kStringListMenuName);
  auto* menu = new TPopupMenu(form);
  menu->SetComponentName(kStringListMenuName);
  for (size_t i = 0; i < items.size(); ++i) {
    auto* item = new TMenuItem(menu);
    item->SetCaption(MenuCaptionOf(items[i]));
    const auto index = static_cast<int32_t>(i);
    item->OnClick = [chosen, index](TComponent*) {
      if (chosen) chosen(index);
    };
    menu->Items()->Insert(index, item);
  }
  TPoint at;
  if (screen) {
    at = *screen;
  } else {
    const TSize size = menu->MeasuredSize();
    const TPoint centre = form->ClientToScreen({form->GetClientWidth() / 2, form->GetClientHeight() / 2});
    at = {centre.X - size.cx / 2, centre.Y - size.cy / 2};
  }
  menu->Popup(at.X, at.Y);
}

}  // namespace qv
