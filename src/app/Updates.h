// The program's downloads and updates: the HTTP downloader installed behind
// foundation/Download.h, the update check of command 101210 and of the main window's close,
// and finishing an update at start. The update host comes from the settings ("Web
// Addresses": "UpdateHost"), empty until a deployment sets it.
#pragma once

#include <string>

namespace qv {

// Reads the hosts from the settings (unless they are not to be loaded) and installs the
// downloader over libcurl; the main window's parts learn the update check when due.
void InstallProgramDownloads();
// The update host ("" none).
const std::string& ProgramUpdateHost();
// The spellchecker download host ("" none).
const std::string& ProgramSpellcheckerHost();
// Command 101210.
void RunProgramUpdateCheck();
// Start-up: the files a setup left for this user.
void FinishProgramUpdate();

}  // namespace qv
