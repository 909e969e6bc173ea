// The update check's rules, without a window: when the monthly reminder is due, what the
// update description file on the update host says, and finishing an update that a setup
// left for the current user. The update host is a setting ("Web Addresses": "UpdateHost")
// with no default: without it nothing is checked.
//
// The description file and the update log are outside bytes: each has a flat entry that
// takes the bytes, caps their size and checks every count, version and path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

inline constexpr int32_t kUpdateCheckIntervalDays = 30;
inline constexpr int32_t kFirstBetaVersionNumber = 30209001;
inline constexpr const char* kUpdateDescriptionPath = "update_quorvane_en.txt";
inline constexpr const char* kReleaseNotesPath = "/en/news/release_notes.php";
inline constexpr size_t kMaxUpdateDescriptionBytes = 256 * 1024;
inline constexpr int32_t kMaxUpdateSections = 500;
inline constexpr size_t kMaxUpdateDetailsBytes = 16 * 1024;
inline constexpr size_t kMaxUpdateLogBytes = 4 * 1024 * 1024;
inline constexpr size_t kMaxUpdateLogLines = 100000;
inline constexpr const char* kUpdateHostSetting = "UpdateHost";
inline constexpr const char* kSpellcheckerHostSetting = "SpellcheckerHost";

// "ChkForUpdts" on, at least 30 days since "LastChkForUpd", an update host set and the
// downloader installed.
bool IsUpdateCheckDue(bool remind, int32_t lastCheckDay, int32_t today, bool hostSet,
                      bool downloaderInstalled);

struct TUpdateDescription {
  bool Read = false;          // the bytes were an acceptable description
  std::string UpdateUrl;      // a path on the update host ("" when absent or not a plain path)
  std::string BetaVersion;    // "" when absent or not a version
  std::string BetaUrl;        // an http or https address, else ""
  std::string NewestVersion;  // the newest release above the program's own ("" none)
  std::string Changes;        // the newer releases' entries, newest first
  bool BadDate = false;       // a newer release's date is not a date: the check ends quietly
};

// Reads the description (ini form, the landed TIniFile) against the program's own version.
// formatDate shows a release date (default: the short date format). Bytes over
// kMaxUpdateDescriptionBytes are refused (Read false).
TUpdateDescription ReadUpdateDescription(const std::string& bytes, const std::string& ownVersion,
                                         std::function<std::string(int year, int month, int day)> formatDate = {});
// A version text: one to four dot-separated decimal numbers, nothing else, at most 23
// characters.
bool IsVersionText(const std::string& text);
// A path on a host: printable ASCII without spaces, "..", "://", "\" or a leading "//".
bool IsPlainUrlPath(const std::string& path);

// The release notes' path with the program's version as the query.
std::string ReleaseNotesPath(const std::string& ownVersion);

// ---- Finishing an update at start -------------------------------------------------------

struct TUpdateLogFile {
  std::string Path;
  bool KeepExisting = false;  // marked "/!": copied only where no file is yet
};
struct TUpdateLogGroup {
  double Stamp = 0;
  std::vector<TUpdateLogFile> Files;
};
// The groups of "Update.log": a line of 17 characters "*" + 16 hexadecimal digits opens a
// group (the 8 bytes of its time stamp in memory order); the lines after it are paths.
// Lines before the first group, empty lines and groups whose stamp is not a finite number
// are left out. At most kMaxUpdateLogBytes are read.
std::vector<TUpdateLogGroup> ParseUpdateLog(const std::string& bytes);
// An "install_stamp" file's 8 bytes as a time stamp; 0 for a missing file or any other size.
double ReadInstallStamp(const std::string& path);

struct TUpdateFolders {
  std::string Shared;     // holds "Update.log" (ProgramFolder 0)
  std::string Hidden;     // the setup's hidden shared folder with its stamp (ProgramFolder 1)
  std::string Public;     // the public shared folder (ProgramFolder 2)
  std::string UserData;   // the user's application data folder with its stamp (ProgramFolder 3)
  std::string Documents;  // the user's documents data folder (ProgramFolder 4)
};
// The program's folders.
TUpdateFolders ProgramUpdateFolders();

// Copies what newer groups of the log installed under the public folder into the documents
// data folder, then the hidden shared folder into the user's data folder; nothing unless
// the shared stamp is newer than the user's. A logged path is taken only when, below the
// public folder, every part of it is a real folder and the last a regular file (no link,
// no "." or ".."); folders are made in the documents folder without going through links,
// and a file is written through a temporary file renamed into place. Event sounds are quiet
// meanwhile. Returns the number of files copied from the log.
int32_t InstallUpdatedFiles(const TUpdateFolders& folders);

}  // namespace qv
