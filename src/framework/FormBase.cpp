// The form at the top of a control's parent chain, and the shell's flag for its toolbar
// customisation form.
#include "framework/Forms.h"

namespace qv {

namespace {

bool& ToolbarCustomizingFlag() {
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

}  // namespace qv
