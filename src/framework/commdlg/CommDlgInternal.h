// What the common dialogs' files share.
#pragma once

#include <cstdint>
#include <string>

#include "framework/StandardControls.h"
#include "platform/window/Window.h"

namespace qv::commdlg {

void SetCommDlgError(uint32_t error);

// Gives a framework control's window (made when needed) its dialog control id.
void SetControlId(TWinControl* control, int id);
// A label, button or edit made for a dialog form at a position, with an id (0: none).
TLabel* MakeDialogLabel(TWinControl* parent, const std::string& caption, int id);
TButton* MakeDialogButton(TWinControl* parent, const std::string& caption, int id);

// The owner the dialog forms take: the given window, else the application's.
win::HWND DialogOwnerWindow(win::HWND owner);

}  // namespace qv::commdlg
