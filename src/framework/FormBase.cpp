// The form at the top of a control's parent chain, and the shell's flags for its toolbar
// customisation form and for the caption its toolbar drop-downs keep active.
#include "framework/Forms.h"

namespace qv {

namespace {

bool& ToolbarCustomizingFlag() {
  static bool on = false;
  return on;
}

bool& KeepCaptionActiveFlag() {
  static bool on = false;
  return on;
}

}  // namespace

TForm* FindParentForm(TControl* control) {
  if (!control) return nullptr;
  while (control->Parent()) control = control->Parent();
  return dynamic_cast<TForm*>(control);
}

TForm* FindHostForm(TControl* control) {
  if (!control) return nullptr;
  while (control->Parent()) control = control->Parent();
  if (auto* form = dynamic_cast<TForm*>(control)) return form;
  auto* root = dynamic_cast<TWinControl*>(control);
  const win::HWND host = root ? root->ParentWindow() : win::HWND();
  if (!host) return nullptr;
  for (win::HWND window = host; window; window = win::GetParent(window))
    if (auto* form = dynamic_cast<TForm*>(WinControlFromWindow(window)); form && form->HostsWindow(host))
      return form;
  return nullptr;
}

bool ToolbarCustomizing() { return ToolbarCustomizingFlag(); }
void SetToolbarCustomizing(bool on) { ToolbarCustomizingFlag() = on; }

bool KeepCaptionActive() { return KeepCaptionActiveFlag(); }
void SetKeepCaptionActive(bool on) { KeepCaptionActiveFlag() = on; }

}  // namespace qv
