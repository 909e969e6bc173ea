// What the picture open and save dialogs decide without the extended open dialog they are
// built on (that dialog, with its preview pane and folder history, lives in the shell): the
// child template for the screen, and the save dialog's run.
#pragma once

#include <cstdint>
#include <string>

#include "framework/CommonDialogs.h"

namespace qv {

// "OPENDOC_HIRES" on a screen at least 1024 pixels wide, else "OPENDOC".
std::string PictureDialogTemplate(int32_t screenWidth);

// The folder history of the dialog being run (the extended dialog's; tests record).
class IPictureDialogHistory {
 public:
  virtual ~IPictureDialogHistory() = default;
  // Adds the folders of the dialog's chosen files to its history.
  virtual void AddFoldersToHistory(TOpenDialog& dialog) = 0;
};

// The picture save dialog's Execute: the template by the rule above for the primary screen's
// width, the dialog run with the save function, and after OK the chosen file's folder added
// to the history. True after OK.
bool ExecuteSavePictureDialog(TOpenDialog& dialog, IPictureDialogHistory& history, int32_t screenWidth);

}  // namespace qv
