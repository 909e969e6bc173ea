// Install-to: cloning the running copy of the program, with its data and settings, to a
// removable drive (a portable copy) or from a removable drive onto this computer (a copy for
// this user). The rules live here without windows: the drives (mount points) with their
// kinds, the destination rule, the copy list, the copy job that a worker thread runs with
// its questions, the install log and the per-user shortcuts and uninstall entry. The dialog
// (dialogs/InstallToForm.h) drives them.
//
// A "drive" is a mounted file system: its root is the mount point. The mount list is outside
// bytes and goes through the checked reader below (the sysfs flags through
// foundation/ProgramFolders.h's ParseSysfsFlag).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Threads.h"

namespace qv {

// ---- The mount list ----

struct TMountEntry {
  std::string Device;
  std::string MountPoint;
  std::string FsType;
};
// The most entries and bytes the reader takes.
inline constexpr size_t kMaxMountEntries = 4096;
inline constexpr size_t kMaxMountListBytes = size_t{4} << 20;
// The lines of a mount table (/proc/self/mounts: "device mount-point type options n n", the
// octal escapes \040 \011 \012 \134 undone). A line with fewer than three fields, a mount
// point that is not absolute or holds a zero byte, is skipped; reading stops at the limits.
std::vector<TMountEntry> ParseMountList(const uint8_t* data, size_t size);

// ---- Drives ----

enum TDriveKindFilter : uint8_t {
  dkfAll = 0,
  dkfFixed = 1,      // non-removable drives only
  dkfRemovable = 2,  // removable drives only
};

struct TInstallDrive {
  std::string Root;      // the mount point, without a trailing "/" (but "/" itself)
  std::string Text;      // as the drive list shows it
  bool Removable = false;
  bool Network = false;
};

// Where the drives come from: the mount list, each root's drive type (DriveTypeOf) and
// whether it is removable (IsRemovableDrive). The system's by default; tests install theirs.
struct TDriveSource {
  std::function<std::vector<TMountEntry>()> Mounts;
  std::function<uint32_t(const std::string& root)> DriveType;
  std::function<bool(const std::string& root)> Removable;
};
TDriveSource& InstallDriveSource();
// The system's source: /proc/self/mounts through ParseMountList, DriveTypeOf, and
// IsRemovableDrive.
TDriveSource SystemDriveSource();

// The drives of the kind, sorted by root: file systems on a device ("/dev/...", not a loop
// device or a squashfs image) and network file systems; CD-ROMs, pseudo file systems and a
// second mount of the same point are left out. The text: the root, and for a network drive
// its remote name in lower case in brackets.
std::vector<TInstallDrive> ListInstallDrives(uint8_t filter);
// Stands for the drive list as the logical-drive mask did: it changes when a drive comes or
// goes.
std::string DriveListSignature(const std::vector<TInstallDrive>& drives);
// The drive of the list holding the path (the longest root that is a prefix of it at a
// folder boundary); -1 when none.
int32_t DriveIndexOfPath(const std::vector<TInstallDrive>& drives, const std::string& path);

// ---- The destination ----

inline constexpr const char* kInstallFolderName = "Quorvane";
// The per-user programs folder ("~/.local/opt/"), where "Install to PC" goes by default.
std::string PerUserProgramsFolder();
// The folder text as the dialog installs to it: trimmed of spaces; a relative text goes
// under the selected drive; a folder on the wrong kind of drive (removable when installing to
// the PC, fixed when installing to a removable drive) moves to the selected drive, keeping
// the rest of its path; no trailing "/"; a drive root or the programs folder itself gets
// "/Quorvane". drives: every drive (any kind).
std::string NormalizeInstallDestination(const std::string& text, const std::string& selectedDrive, bool toPC,
                                        const std::vector<TInstallDrive>& drives, const std::string& programsFolder);

// ---- The copy list ----

struct TInstallPaths {
  std::string ProgramFile;    // the running program's file
  std::string DocumentsData;  // the documents data folder (ProgramFolder(4)), with "/"
  std::string Destination;    // the normalised destination, without "/"
  std::string SettingsIni;    // the settings written for the copy (to a removable drive)
};
// Sources and targets side by side; a target ending in "/" makes that folder.
struct TInstallCopyList {
  std::vector<std::string> Sources;
  std::vector<std::string> Targets;
  void Add(const std::string& source, const std::string& target) {
    Sources.push_back(source);
    Targets.push_back(target);
  }
};
inline constexpr size_t kMaxInstallTreeEntries = 100000;
// Every file and folder under the folder (not the folder itself), folders before their
// contents; symbolic links and other non-regular entries are left out and never followed.
// Paths relative to the folder; folders end in "/".
std::vector<std::string> ListInstallTree(const std::string& folder);
// The list: to the PC every entry of the program's folder (a subfolder as a tree) into the
// documents data folder, but for the program file, "Quorvane.ini", "Hyphenation.dat",
// "License.txt" and ".tmp" files, then the program file and "Hyphenation.dat" into the
// destination; to a removable drive the program file, "Hyphenation.dat" and "License.txt",
// the documents data folder as a tree and the settings as "Quorvane.ini" into the
// destination.
TInstallCopyList BuildInstallCopyList(bool toPC, const TInstallPaths& paths);

// ---- The copy job ----

enum TInstallState : uint8_t {
  insIdle = 0,
  insCopying = 1,
  insPaused = 2,
  insDone = 3,
  insFailed = 4,  // failed or aborted
  insAsking = 5,  // a question waits for the dialog
  insAnswered = 6,
};

// The shared status: the state is the only synchronisation; the question's fields belong to
// the worker until it sets insAsking, then to the dialog until it sets insAnswered.
struct TInstallThreadStatus {
  std::atomic<uint8_t> State{insIdle};
  std::string Text;
  uint8_t Kind = 0;
  uint16_t Buttons = 0;
  int32_t Answer = 0;
};

// Copies one file: the source is opened without following a link and must be a regular
// file; the target is written to a temporary file beside it and renamed over it (a link in
// its place is replaced, never followed). False on any failure (no partial target stays).
bool CopyInstallFile(const std::string& source, const std::string& target);

class TInstallCopyJob {
 public:
  TInstallCopyList List;
  TInstallThreadStatus Status;
  std::atomic<int32_t> Count{0};
  // The copy of one file (tests put in failures).
  std::function<bool(const std::string& source, const std::string& target)> Copy = &CopyInstallFile;

  // The worker's run over every entry (see the header of the dialog for the states).
  void Run();
  // Asks the dialog from the worker: waits for its answer (mrAbort when the job is being
  // stopped meanwhile).
  int32_t ThreadSafeInstallMessage(const std::string& text, uint8_t kind, uint16_t buttons);
  // The files and folders this run wrote, in order (for the install log).
  std::vector<std::string> WrittenFiles() const;

 private:
  // Waits while paused; false when the job is to stop.
  bool WaitWhilePaused();
  mutable std::mutex writtenLock_;
  std::vector<std::string> written_;
};

// The worker thread of a copy job (not freed when it ends: the dialog frees it).
class TInstallThread : public TThread {
 public:
  explicit TInstallThread(TInstallCopyJob& job) : TThread(false), job_(job) { FreeOnTerminate = false; }

 protected:
  void Execute() override { job_.Run(); }

 private:
  TInstallCopyJob& job_;
};

// ---- Finishing an install to the PC ----

inline constexpr size_t kMaxInstallLogBytes = size_t{1} << 20;
// The log's text with a "File Copy: " line for every file not yet listed (lines already
// there stay as they are; CR LF or LF endings read; a log over the limit is started anew).
std::string MergeInstallLog(const std::string& existing, const std::vector<std::string>& files);
// The per-user shortcut folders: the applications folder of the XDG data home and the
// desktop folder.
std::vector<std::string> InstallShortcutFolders();
// The ".desktop" entry that starts the installed program in its folder.
std::string InstallShortcutText(const std::string& program, const std::string& folder);
// Writes "quorvane.desktop" into each folder; the files written.
std::vector<std::string> WriteInstallShortcuts(const std::string& program, const std::string& folder);
// The uninstall entry in the program's registry store ("DisplayName", "UninstallString").
void WriteInstallUninstallEntry(const std::string& program);
inline constexpr const char* kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane Word Processor";

}  // namespace qv
