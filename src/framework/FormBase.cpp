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

bool ToolbarCustomizing() { return ToolbarCustomizingFlag(); }
void SetToolbarCustomizing(bool on) { ToolbarCustomizingFlag() = on; }

bool KeepCaptionActive() { return KeepCaptionActiveFlag(); }
void SetKeepCaptionActive(bool on) { KeepCaptionActiveFlag() = on; }

}  // namespace qv
