// Small helpers dialogs build their controls with: a control of a class owned by the form,
// placed on a parent at a rectangle, with its caption.
#pragma once

#include <string>

#include "framework/Controls.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"

namespace qv {

template <class T>
T* PlaceControl(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t width,
                int32_t height, const std::string& caption = {}) {
  auto* control = new T(owner);
  control->SetBounds(left, top, width, height);
  if (!caption.empty()) control->SetCaption(caption);
  control->SetParent(parent);
  return control;
}

// A label at (left, top) that focuses the control with its accelerator.
TLabel* PlaceLabel(TComponent* owner, TWinControl* parent, int32_t left, int32_t top,
                   const std::string& caption, TWinControl* focus = nullptr);

// An up-down edit for lengths in hundredths of the user's unit (two decimals, the unit's
// suffix, a step of a tenth).
TUpDownEdit* PlaceLengthEdit(TComponent* owner, TWinControl* parent, int32_t left, int32_t top,
                             int32_t width);

// An up-down edit for whole numbers from min to max, a step of one.
TUpDownEdit* PlaceCountEdit(TComponent* owner, TWinControl* parent, int32_t left, int32_t top,
                            int32_t width, int32_t min, int32_t max);

// The edit's text changed by the user or by code: reported once per change.
void OnEditChange(TValidationEdit* edit, TNotifyEvent handler);

}  // namespace qv
