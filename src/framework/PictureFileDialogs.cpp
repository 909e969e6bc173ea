// The picture dialogs' template rule and save run.
#include "framework/PictureFileDialogs.h"

namespace qv {

namespace {

// Adapts the typed save call to the untyped pointer that DoExecute's callback takes; data must
// point to an OPENFILENAMEA.
bool PictureDialogSaveFunction(void* data) {
  return commdlg::GetSaveFileNameA(static_cast<commdlg::OPENFILENAMEA*>(data));
}

}  // namespace

std::string PictureDialogTemplate(int32_t screenWidth) {
  return screenWidth >= 1024 ? "OPENDOC_HIRES" : "OPENDOC";
}

bool ExecuteSavePictureDialog(TOpenDialog& dialog, IPictureDialogHistory& history, int32_t screenWidth) {
  dialog.SetTemplate(PictureDialogTemplate(screenWidth));
  // Needs the template already set. A false result leaves the history as it was.
  if (!dialog.DoExecute(&PictureDialogSaveFunction)) return false;
  history.AddFoldersToHistory(dialog);
  return true;
}

}  // namespace qv
