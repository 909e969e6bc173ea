// Small pieces every formatting dialog of this area uses: the undefined value, the user's
// measurement unit, the OK-button test of a close, a drop-down list placed in dialog units.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "document/model/Formats.h"
#include "foundation/Options.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogBuild.h"
#include "framework/DialogForms.h"
#include "framework/Menus.h"
#include "framework/NumberEdits.h"

namespace qv::dialog_parts {

// A value that the selection does not hold one way (and that OK leaves as it is).
inline constexpr int32_t U = kMixed;

// An edit that shows no value: emptied by the user or by the dialog.
inline bool ShowsNothing(TValidationEdit* edit) { return edit->Empty() || edit->GetCaption().empty(); }

// The measurement unit the user chose (the General options).
inline int UserUnit() { return Options().General.Measurements; }

// The dialog closes through its OK button (not Cancel, Esc or the close box).
inline bool OkButton(TControl* sender) {
  auto* button = dynamic_cast<TDlgButton*>(sender);
  return button && button->Kind() == dbOK;
}

// The dialog closes through its Cancel button.
inline bool CancelButton(TControl* sender) {
  auto* button = dynamic_cast<TDlgButton*>(sender);
  return button && button->Kind() == dbCancel;
}

// A drop-down list of fixed items.
inline TComboBox* PlaceList(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t width,
                            std::initializer_list<const char*> items) {
  auto* box = PlaceControl<TComboBox>(owner, parent, left, top, width, 21);
  box->SetStyle(csDropDownList);
  for (const char* item : items) box->Items()->Add(item);
  return box;
}

// The "Set &Undefined State" pop-up of a dialog that may leave values undefined: the control
// it popped up over is kept in target, and the item runs onClick with it.
inline TPopupMenu* UndefinedStateMenu(TComponent* owner, TControl*& target,
                                      std::function<void(TControl*)> onClick) {
  auto* menu = new TPopupMenu(owner);
  auto* item = new TMenuItem(owner);
  item->SetCaption("Set &Undefined State");
  item->OnClick = [&target, onClick = std::move(onClick)](TComponent*) { onClick(target); };
  menu->Items()->Add(item);
  menu->OnPopup = [&target](TPopupMenu* popped) { target = dynamic_cast<TControl*>(popped->PopupComponent); };
  return menu;
}

}  // namespace qv::dialog_parts
