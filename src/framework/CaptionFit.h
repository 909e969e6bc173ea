// Captions sized from their text. A dialog placed by hand gives each control a rectangle; the
// text a control shows is measured here in the control's own font, as the control draws it, and
// FitCaptions then gives every caption the room it needs:
// - a button, check box, radio button or group box whose caption is wider than the control
//   grows to the right, as far as the next control on its row or the parent's margin allows;
// - a check box, radio button or label whose caption still does not fit wraps onto more lines
//   (a label sized to its caption stops sizing itself and wraps at the room it has), and the
//   controls below it on its parent move down by the height it gained (a control moves when it
//   stands below one that moved and shares columns with it);
// - a group box or panel that no longer holds its controls grows, and moves what stands below
//   it in the same way;
// - with GrowForm, the form's client area grows to hold every control, with the margin at the
//   right and bottom and its button row below the controls above it (the row follows the
//   client size); a dialog of a fixed size passes false and is laid out to hold its captions.
#pragma once

#include <cstdint>
#include <string>

#include "framework/Controls.h"

namespace qv {

class TForm;

// The size of text in the control's font: one line (wrapWidth 0) or broken at word boundaries
// to the width; "&" marks an accelerator and takes no room ("&&" is one "&").
TSize CaptionTextSize(TControl* control, const std::string& text, int32_t wrapWidth = 0);

// The width the control needs to show its caption on one line: the text and the room the
// control draws around it (a button's frame, the box of a check box or radio button, a group
// box's indent and frame). 0 for a control with no caption or of another kind.
int32_t CaptionNeedWidth(TControl* control);

// The height a check box, radio button or label needs to show its caption wrapped at the
// control's width; 0 for other controls and for an empty caption.
int32_t CaptionNeedHeight(TControl* control, int32_t width);

struct TCaptionFitOptions {
  bool GrowForm = true;  // the client area grows to hold the controls
  int32_t Margin = 8;    // kept at the right and bottom of the client area and of a row
};

// Fits the captions of the form's visible controls as described above.
void FitCaptions(TForm& form, const TCaptionFitOptions& options = {});

}  // namespace qv
