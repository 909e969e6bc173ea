// The two bullet choosers of a list level: a symbol through the symbol picker, a picture
// through the main window's open-picture dialog (which the program installs here).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "document/model/Document.h"

namespace qv {

// The symbol picker starts on the level's font ("Arial" when unset) and the first character
// of its text (a blank when empty). A chosen character becomes the whole level text, its font
// the level's font, and the picture bullet goes; true then.
bool ChooseBulletSymbol(TAutoList& list, int32_t level);

// What the open-picture dialog is asked: the initial file, or else the initial folder; on OK
// the chosen file and the dialog's file type (its filter index).
struct TBulletPictureRequest {
  std::string InitialFile;
  std::string InitialFolder;
  std::string File;
  int32_t FilterIndex = 0;
};
// Shows the dialog (single selection); true on OK. Until the program installs one nothing
// opens.
using TBulletPictureDialog = std::function<bool(TBulletPictureRequest& request)>;
TBulletPictureDialog SetBulletPictureDialog(TBulletPictureDialog dialog);
// Where the dialog starts: the last bullet picture when that file still exists, else the
// gallery's bullets folder when it holds files, else the user's pictures folder.
TBulletPictureRequest BulletPictureStart();
// A chosen file becomes the last bullet picture and is loaded into the document (its errors
// reported); on success it is the level's picture bullet (the text stays) and the result is
// true. A file that does not load leaves the level as it was.
bool ChooseBulletPicture(TAutoList& list, int32_t level, TDoc& doc);

}  // namespace qv
