/*
 * Creates dialog controls with new, hands each to the given owner, sets it up and places it on its
 * parent before returning it for further adjustment.
 */
#include "framework/DialogBuild.h"

#include "foundation/Options.h"
#include "foundation/Units.h"

namespace qv {

TLabel* PlaceLabel(TComponent* owner, TWinControl* parent, int32_t left, int32_t top,
                   const std::string& caption, TWinControl* focus) {
  auto* label = new TLabel(owner);
  label->SetCaption(caption);
  label->SetLeft(left);
  label->SetTop(top);
  label->SetParent(parent);
  // Without a focus control the label is plain text.
  if (focus) label->SetFocusControl(focus);
  return label;
}

TUpDownEdit* PlaceLengthEdit(TComponent* owner, TWinControl* parent, int32_t left, int32_t top,
                             int32_t width) {
  auto* edit = new TUpDownEdit(owner);
  edit->SetNrOfDigitsAfterSeparator(2);
  edit->SetTailString(UnitSuffix(Options().General.Measurements));
  // Values count hundredths, so a step of 10 shows as 0.10 and the maximum of 100000 as 1000.00.
  edit->Increment = 10;
  edit->Min = 0;
  edit->Max = 100000;
  edit->SetBounds(left, top, width, 21);
  edit->SetParent(parent);
  edit->AttachUpDown();
  return edit;
}

TUpDownEdit* PlaceCountEdit(TComponent* owner, TWinControl* parent, int32_t left, int32_t top,
                            int32_t width, int32_t min, int32_t max) {
  auto* edit = new TUpDownEdit(owner);
  // No decimals, so the value is the shown number itself and min and max apply unscaled.
  edit->SetNrOfDigitsAfterSeparator(0);
  edit->Min = min;
  edit->Max = max;
  edit->Increment = 1;
  edit->SetBounds(left, top, width, 21);
  edit->SetParent(parent);
  edit->AttachUpDown();
  return edit;
}

// Assigns the handler, so a second call replaces the first.
void OnEditChange(TValidationEdit* edit, TNotifyEvent handler) { edit->OnValueChanged = std::move(handler); }

}  // namespace qv
