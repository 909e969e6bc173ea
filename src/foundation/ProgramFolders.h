// The program's folders, portable mode, the private temporary folder with its "~Qvn"
// names, and the folder macros "%" and "%%" of paths kept in settings.
//
// Folders follow XDG. The environment variable QV_HOME, when set, takes the place of the
// home folder and of every XDG variable: data under $QV_HOME/.local/share, settings under
// $QV_HOME/.config, state under $QV_HOME/.local/state, documents under $QV_HOME/Documents.
// Tests set it (and TMPDIR) to a private folder so that no real user folder is touched.
//
// Portable mode: the program file lies on a removable device (/sys/dev/block says so, or
// the device hangs off a USB or FireWire bus). Every data folder is then the program's own
// folder and the temporary folder is its subfolder "Temp". The program's "drive" is the
// mount point of the file system that holds it.
//
// Every folder returned ends with "/".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// The home folder, and the XDG base folders resolved as described above.
std::string HomeFolder();
std::string XdgDataHome();
std::string XdgConfigHome();
std::string XdgStateHome();
std::string UserDocumentsFolder();  // XDG_DOCUMENTS_DIR (also from user-dirs.dirs) or ~/Documents
std::string UserDownloadFolder();   // XDG_DOWNLOAD_DIR (also from user-dirs.dirs) or ~/Downloads
std::string UserDesktopFolder();    // XDG_DESKTOP_DIR (also from user-dirs.dirs) or ~/Desktop

// Shell folder numbers that the program asks for.
inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_COMMON_APPDATA = 35;
inline constexpr int CSIDL_MYPICTURES = 39;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
// 5: documents; 26: XDG config; 35: XDG data (a per-user program has no writable common
// folder); 39: pictures. The folder is created. Empty for any other number.
std::string SpecialFolderPath(int csidl);

// Decides the program path and portable mode and forgets every cached folder. Start-up
// calls the first form (the running program, portable when its device is removable);
// tests call the second, and may give the program's drive (empty: its mount point).
void InitProgramFolders();
void InitProgramFolders(const std::string& programPath, bool portable,
                        const std::string& programDrive = std::string());
const std::string& ProgramPath();
std::string ProgramDirectory();  // the program's folder
std::string ProgramDrive();      // mount point (or drive) of the program's folder
bool PortableMode();

// Kinds 0 to 5: shared data, hidden data, public data, per-user data, the documents data
// folder, spellcheckers. Created with missing parents on first use and cached.
std::string ProgramFolder(int kind);
// The clip library's folder: the documents data folder followed by "Clip Library" (no
// trailing "/").
std::string ClipLibraryFolderPath();

// Windows drive types.
inline constexpr uint32_t DRIVE_UNKNOWN = 0;
inline constexpr uint32_t DRIVE_NO_ROOT_DIR = 1;
inline constexpr uint32_t DRIVE_REMOVABLE = 2;
inline constexpr uint32_t DRIVE_FIXED = 3;
inline constexpr uint32_t DRIVE_REMOTE = 4;
inline constexpr uint32_t DRIVE_CDROM = 5;
inline constexpr uint32_t DRIVE_RAMDISK = 6;
// The drive of a path: a Windows drive or UNC prefix as written, else the mount point
// of the file system holding the path (or its nearest existing parent).
std::string DrivePartOf(const std::string& path);
uint32_t DriveTypeOf(const std::string& path);
// Cached per drive. A network (UNC) path is never removable.
bool IsRemovableDrive(const std::string& path);
// A sysfs flag file ("0" or "1", an optional newline): 1, 0, or -1 for anything else.
int32_t ParseSysfsFlag(const uint8_t* data, size_t size);

// The private temporary folder, decided on first use: $XDG_STATE_HOME/quorvane/temp (in
// portable mode ProgramFolder(3) + "Temp"), created with mode 0700. It serves only when it
// is a real folder (no link) owned by this user with mode 0700; otherwise a fresh folder
// from mkdtemp under $TMPDIR (or /tmp) serves this run.
std::string TempFolder();
// True when the path is a real folder (not a link) owned by owner with mode exactly 0700.
bool IsPrivateFolder(const std::string& path, uid_t owner);

// A full path in the temporary folder that no entry has: "~Qvn", a number and the suffix.
// The number grows with every try, so names never repeat within a run. The file is not
// created.
std::string UniqueTempFileName(const std::string& suffix);
// The same without the tilde, for files meant to outlive the program.
std::string UniqueTempFileNamePlain(const std::string& suffix);
// Suffix "." + "tmp" (0), "qvd" (1), "rtf" (2), "bmp" (3).
std::string UniqueTempFileWithExt(int index);
// Creates a new empty "~Qvn" file (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600) and returns its
// path; empty when none could be made.
std::string CreateUniqueTempFile(const std::string& suffix);
// A new subfolder "~Qvn" + number (counted from 0) of the temporary folder, created with
// mode 0700; without trailing separator.
std::string NewTempSubfolder();

// Asked by RemoveLeftoverTempFiles; installed by the shell. Unset means no other instance.
void SetAnotherInstanceRunningHook(std::function<bool()> hook);
// Unless another instance runs: removes every "~Qvn" entry of the temporary folder (folders
// with their contents, never following links), the stale replacements of such entries
// (RemoveStaleTempReplacements) and the downloaded setup program. Failures are ignored.
void RemoveLeftoverTempFiles();
// Removes the temporary folder's replacements of "~Qvn" files (".~Qvn5.qvd.~qv<pid>-...",
// the half-written rewrite of a safe copy) whose writing process no longer runs, as
// Replacements.h tells them. The safe copies themselves stay. Safe while another instance
// runs: its own replacements belong to a running process. Called at start-up.
void RemoveStaleTempReplacements();

// The folder browser: a dialog, owned by the main window, that shows file-system folders only
// and opens with the given folder (without its trailing "/") selected. True when the user
// chose one (folder receives it); false on Cancel, folder unchanged. The framework installs
// the dialog at start-up; until then (and without a display) nothing is chosen.
using TFolderBrowser = std::function<bool(const std::string& title, std::string& folder)>;
// Installs the dialog (an empty function removes it); gives the previous one.
TFolderBrowser SetFolderBrowser(TFolderBrowser browser);
bool BrowseForFolder(const std::string& title, std::string& folder);

// Set by the install-to feature while it writes settings for another computer: no "%%".
void SetExportingSettingsForInstall(bool exporting);
// "%" + rest for a path inside the documents data folder; in portable mode "%%" + rest for
// a path on the program's drive; else the path.
std::string ApplyFolderMacros(const std::string& path);
std::string ExpandFolderMacros(const std::string& stored);
// In portable mode, a missing path on a removable mount other than the program's is tried
// on the program's drive and taken when it exists there.
std::string PortableDrivePath(const std::string& path);

}  // namespace qv
