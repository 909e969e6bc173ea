// The lists' dialogs in the program: the gallery's picture bullets from the clip library,
// the bullet picture chooser on the main window's Open Picture dialog, and the bullet
// choosers of the bullet commands.
#pragma once

#include <cstdint>

namespace qv {

class TAutoList;
class TDoc;

// After the dispatcher.
void InstallListWindows();
// Before the dispatcher goes.
void UninstallListWindows();
// The bullet commands' choosers (a symbol, or a picture of the document).
bool ChooseListBullet(TDoc& doc, TAutoList& list, int32_t level, bool picture);

}  // namespace qv
