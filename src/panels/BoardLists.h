// After changed options are applied the Control Board's lists are painted again (colours,
// fonts and the pop-up descriptions may have changed): the clip library's list is refilled
// when it shows a folder, and the visible page's list (Styles, Lists, Format Palette) or the
// clip preview is repainted.
#pragma once

namespace qv {

void RefreshControlBoardLists();
// Chains RefreshControlBoardLists onto the options' refresh of the command bars (installed
// after the main window's bars); Uninstall puts the previous refresh back.
void InstallControlBoardListsRefresh();
void UninstallControlBoardListsRefresh();

}  // namespace qv
