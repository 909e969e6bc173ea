// The options' companion dialogs, the file associations, the favourites and the About box in
// the program: the Tools commands that open them (123, 643, 650, 1270), command 1260's adding
// and the dialogs' hooks into the shell (templates, command 122, the status-bar progress, the
// main window's open dialog, command 200600 and the Favorites menu).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Installs the dialogs' hooks (once the main window exists).
void InstallToolsDialogHooks();
// The command when it is one of these dialogs' (result: what ExecuteToolsDialog answers).
bool RunCompanionToolsDialog(int32_t command, int32_t& result);
// Command 1260's document or project, through the sub-folder choice and command 200600.
void AddFileToFavorites(const std::string& file);

}  // namespace qv
