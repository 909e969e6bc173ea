/*
 * Works out where the program keeps its data, settings and temporary files, and turns paths into a
 * storable form and back. The answers live in one shared state record behind a recursive lock.
 * InitProgramFolders fills it from the running program's path, or the first getter that needs it
 * does so through EnsureInitialised. ProgramFolder and TempFolder then decide their folders on
 * first use and keep them until the next InitProgramFolders. The drive functions probe stat,
 * statfs and sysfs to decide portable mode, which in turn steers the folder choice and the "%%"
 * macro. The temporary names, their creation and the clean-up all build on TempFolder.
 */
#include "foundation/ProgramFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "platform/files/Replacements.h"

namespace qv {

namespace {

// Guarded by StateLock. InitProgramFolders replaces the whole record, so a field added here is
// reset there unless it is carried over by hand, as anotherInstance is.
struct TFolderState {
  bool initialised = false;
  std::string programPath;
  std::string programDrive;
  bool portable = false;
  // Indexed by the kind given to ProgramFolder; an empty string means not decided yet.
  std::array<std::string, 6> folders;
  std::string tempFolder;
  // Keyed by the result of DrivePartOf, so paths on one mount share an answer.
  std::map<std::string, bool> removable;
  std::function<bool()> anotherInstance;
  bool exportingForInstall = false;
};

// Recursive because functions holding it call others that take it again: ProgramFolder(5) calls
// ProgramFolder(4), and EnsureInitialised leads to InitProgramFolders. A plain mutex would
// deadlock there.
std::recursive_mutex& StateLock() {
  static std::recursive_mutex m;
  return m;
}

TFolderState& FolderState() {
  static TFolderState s;
  return s;
}

// Shared by both kinds of unique name, so either series may show gaps. Being atomic, it gives
// concurrent callers different numbers.
std::atomic<int32_t> g_tempCounter{0};

// An empty path stays empty instead of turning into "/", the root.
std::string Slash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// A variable that is unset and one that is set but empty look the same to callers.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool QvHomeSet() {
  return !Env("QV_HOME").empty();
}

// An XDG variable when it holds an absolute path (and QV_HOME is not set), else the
// fallback below the home folder.
std::string XdgOr(const char* var, const char* fallback) {
  if (!QvHomeSet()) {
    const std::string v = Env(var);
    if (!v.empty() && v[0] == '/') return Slash(v);
  }
  // HomeFolder ends with "/", so the fallback must not begin with one.
  return HomeFolder() + fallback;
}

// A user folder from the environment or user-dirs.dirs (XDG_DOCUMENTS_DIR ...).
std::string UserDir(const char* var, const char* fallback) {
  if (!QvHomeSet()) {
    const std::string v = Env(var);
    if (!v.empty() && v[0] == '/') return Slash(v);
    std::ifstream in(XdgConfigHome() + "user-dirs.dirs");
    std::string line;
    const std::string key = std::string(var) + "=\"";
    while (std::getline(in, line)) {
      // The prefix test comes first, so back() is not reached on an empty line.
      if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
      std::string value = line.substr(key.size(), line.size() - key.size() - 1);
      // The home folder already ends with "/", so the slash after $HOME is skipped as well:
      // "$HOME/Docs" has 10 characters, substr(6) gives "Docs", and the result is "/home/u/Docs".
      // A bare "$HOME" has 5 and adds nothing.
      if (value.rfind("$HOME", 0) == 0)
        value = HomeFolder() + value.substr(value.size() > 5 ? 6 : 5);
      if (!value.empty() && value[0] == '/') return Slash(value);
    }
  }
  return HomeFolder() + fallback;
}

// Creates the folder and its missing parents with mode 0700.
void ForcePrivateFolders(const std::string& folder) {
  std::string path;
  for (const std::string& part : SplitPathAtBackslashes(folder)) {
    if (part.empty()) {
      // An empty first part stands for the leading "/" of an absolute path; later empty parts come
      // from doubled or trailing separators and are skipped.
      if (path.empty()) path = "/";
      continue;
    }
    path += part;
    // The result is ignored because existing parents fail here as a matter of course. An existing
    // folder keeps its mode, which is why TempFolder checks the outcome with IsPrivateFolder.
    mkdir(path.c_str(), 0700);
    path += '/';
  }
}

void EnsureInitialised() {
  if (!FolderState().initialised) InitProgramFolders();
}

std::string RunningProgramPath() {
  char buf[PATH_MAX];
  // readlink does not terminate the text, so one byte is held back for the zero. On failure the
  // path is empty and InitProgramFolders() does not choose portable mode.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = '\0';
  return buf;
}

// The sysfs folder of the whole disk that holds the device, or empty.
std::string SysfsDiskOf(dev_t dev) {
  const std::string link =
      "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  char* resolved = realpath(link.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string dir = resolved;
  std::free(resolved);
  struct stat st {};
  // A partition's sysfs folder contains a file named "partition" and lies inside its disk's
  // folder, so ".../block/sda/sda1" is cut to ".../block/sda". The "removable" flag that
  // DriveTypeOf reads belongs to the disk.
  if (stat((dir + "/partition").c_str(), &st) == 0) dir = dir.substr(0, dir.rfind('/'));
  return dir;
}

// The match must end at a separator: "/mnt/a" covers "/mnt/a" and "/mnt/a/x" but not "/mnt/ab".
bool PathUnder(const std::string& path, const std::string& prefix) {
  if (prefix.empty() || path.compare(0, prefix.size(), prefix) != 0) return false;
  return path.size() == prefix.size() || prefix.back() == '/' || path[prefix.size()] == '/';
}

// Compares without case, so "c:" and "C:" are one drive.
bool SameDrive(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The mount prefix of a path on a removable-media mount (/media/USER/LABEL,
// /run/media/USER/LABEL, /mnt/LABEL); empty otherwise.
std::string RemovableMountPrefix(const std::string& path) {
  // The leading "/" yields an empty first part, so the names count from 1: "/media/u/STICK/a.qvd"
  // gives "", "media", "u", "STICK", "a.qvd", and join(3) returns "/media/u/STICK".
  const std::vector<std::string> parts = SplitPathAtBackslashes(path);
  auto join = [&](size_t n) {
    std::string s;
    for (size_t i = 1; i <= n && i < parts.size(); ++i) s += "/" + parts[i];
    return s;
  };
  if (parts.size() > 3 && parts[0].empty() && parts[1] == "media") return join(3);
  if (parts.size() > 4 && parts[0].empty() && parts[1] == "run" && parts[2] == "media")
    return join(4);
  if (parts.size() > 2 && parts[0].empty() && parts[1] == "mnt") return join(2);
  return std::string();
}

}  // namespace

// ---- Base folders ----

std::string HomeFolder() {
  // Tried in order: QV_HOME, HOME, the user database, then "/". The result is therefore never
  // empty, and callers can append to it directly.
  std::string home = Env("QV_HOME");
  if (home.empty()) home = Env("HOME");
  if (home.empty()) {
    if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
  }
  return Slash(home.empty() ? std::string("/") : home);
}

std::string XdgDataHome() {
  return XdgOr("XDG_DATA_HOME", ".local/share/");
}
std::string XdgConfigHome() {
  return XdgOr("XDG_CONFIG_HOME", ".config/");
}
std::string XdgStateHome() {
  return XdgOr("XDG_STATE_HOME", ".local/state/");
}
std::string UserDocumentsFolder() {
  return UserDir("XDG_DOCUMENTS_DIR", "Documents/");
}

std::string UserDownloadFolder() { return UserDir("XDG_DOWNLOAD_DIR", "Downloads/"); }
std::string UserDesktopFolder() { return UserDir("XDG_DESKTOP_DIR", "Desktop/"); }

std::string SpecialFolderPath(int csidl) {
  std::string folder;
  // The create flag is masked off and makes no difference, since the folder is created either way.
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_PERSONAL:
      folder = UserDocumentsFolder();
      break;
    case CSIDL_APPDATA:
      folder = XdgConfigHome();
      break;
    case CSIDL_COMMON_APPDATA:
      folder = XdgDataHome();
      break;
    case CSIDL_MYPICTURES:
      folder = UserDir("XDG_PICTURES_DIR", "Pictures/");
      break;
    default:
      return std::string();
  }
  ForceFolders(folder);
  // A folder that could not be created is reported as empty, which ProgramFolder takes as the sign
  // to fall back to the documents folder.
  return FolderExists(folder) ? folder : std::string();
}

// ---- Program path and portable mode ----

void InitProgramFolders() {
  const std::string path = RunningProgramPath();
  InitProgramFolders(path, !path.empty() && IsRemovableDrive(path));
}

void InitProgramFolders(const std::string& programPath, bool portable,
                        const std::string& programDrive) {
  std::lock_guard<std::recursive_mutex> lock(StateLock());
  TFolderState& s = FolderState();
  // The hook may have been installed before the folders were decided, so it is carried across the
  // reset. The cached folders, the removable-drive answers and the export flag are dropped.
  auto hook = std::move(s.anotherInstance);
  s = TFolderState();
  s.anotherInstance = std::move(hook);
  s.initialised = true;
  s.programPath = programPath;
  s.portable = portable;
  s.programDrive =
      programDrive.empty() ? DrivePartOf(ExtractFilePathPart(programPath)) : programDrive;
}

const std::string& ProgramPath() {
  std::lock_guard<std::recursive_mutex> lock(StateLock());
  EnsureInitialised();
  return FolderState().programPath;
}

std::string ProgramDirectory() {
  return ExtractFilePathPart(ProgramPath());
}

std::string ProgramDrive() {
  std::lock_guard<std::recursive_mutex> lock(StateLock());
  EnsureInitialised();
  return FolderState().programDrive;
}

bool PortableMode() {
  std::lock_guard<std::recursive_mutex> lock(StateLock());
  EnsureInitialised();
  return FolderState().portable;
}

std::string ClipLibraryFolderPath() { return ProgramFolder(4) + "Clip Library"; }

std::string ProgramFolder(int kind) {
  if (kind < 0 || kind > 5) return std::string();
  std::lock_guard<std::recursive_mutex> lock(StateLock());
  EnsureInitialised();
  TFolderState& s = FolderState();
  // The reference stays valid through the nested calls below, because they write other slots of
  // the same fixed array.
  std::string& cached = s.folders[static_cast<size_t>(kind)];
  if (!cached.empty()) return cached;
  std::string folder;
  switch (kind) {
    case 0:
    case 3:
      if (s.portable) {
        folder = ProgramDirectory();
      } else {
        const std::string base =
            SpecialFolderPath(kind == 0 ? CSIDL_COMMON_APPDATA : CSIDL_APPDATA);
        // For kind 0 with the default XDG folder this gives "/home/u/.local/share/quorvane/". The
        // documents fallback is used as it is, without a "quorvane/" subfolder.
        folder = base.empty() ? SpecialFolderPath(CSIDL_PERSONAL) : base + "quorvane/";
      }
      break;
    case 1:
      folder = ProgramFolder(0) + "Hidden/";
      break;
    case 2:
      folder = ProgramFolder(0) + "Public/";
      break;
    case 4:
      folder = s.portable ? ProgramDirectory() : UserDocumentsFolder() + "Quorvane/";
      break;
    case 5:
      folder = ProgramFolder(4) + "Spellcheck/";
      break;
  }
  ForceFolders(folder);
  cached = folder;
  return cached;
}

// ---- Drives ----

std::string DrivePartOf(const std::string& path) {
  const std::string windowsDrive = ExtractDrivePart(path);
  if (!windowsDrive.empty()) return windowsDrive;
  std::string cur = FullPathOf(path.empty() ? std::string(".") : path);
  while (cur.size() > 1 && cur.back() == '/') cur.pop_back();
  struct stat st {};
  // A path that does not exist yet is judged by its nearest existing parent.
  while (stat(cur.c_str(), &st) != 0) {
    if (cur == "/" || cur.empty()) return "/";
    cur = ExtractFileFolder(cur);
  }
  // Climbs while the parent is on the same device; the last folder before the device number
  // changes is the mount point. With a stick mounted at "/media/u/STICK", "/media/u/STICK/app/qv"
  // ends at "/media/u/STICK". The result has no trailing "/" unless it is the root itself.
  while (cur != "/") {
    const std::string parent = ExtractFileFolder(cur);
    struct stat pst {};
    if (stat(parent.c_str(), &pst) != 0 || pst.st_dev != st.st_dev) break;
    cur = parent;
  }
  return cur;
}

uint32_t DriveTypeOf(const std::string& path) {
  // Network and Windows drive paths are answered from their text alone, before the file system is
  // asked.
  if (path.rfind("\\\\", 0) == 0) return DRIVE_REMOTE;
  if (!ExtractDrivePart(path).empty()) return DRIVE_NO_ROOT_DIR;
  struct stat st {};
  struct statfs fs {};
  if (stat(path.c_str(), &st) != 0 || statfs(path.c_str(), &fs) != 0) return DRIVE_NO_ROOT_DIR;
  switch (static_cast<uint64_t>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
      return DRIVE_REMOTE;
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
      return DRIVE_RAMDISK;
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
      return DRIVE_CDROM;
    default:
      break;
  }
  const std::string disk = SysfsDiskOf(st.st_dev);
  if (!disk.empty()) {
    std::ifstream in(disk + "/removable", std::ios::binary);
    // Larger than a valid flag file, so that overlong content shows up as a size above 2 and
    // ParseSysfsFlag rejects it instead of seeing a cut-off "1".
    char flag[4] = {};
    in.read(flag, sizeof flag);
    const auto size = static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0));
    if (ParseSysfsFlag(reinterpret_cast<const uint8_t*>(flag), size) == 1) return DRIVE_REMOVABLE;
  }
  return DRIVE_FIXED;
}

// "1" and "1\n" give 1, while "10" gives -1 because its second byte is not a newline.
int32_t ParseSysfsFlag(const uint8_t* data, size_t size) {
  if (!data || size == 0 || size > 2) return -1;
  if (size == 2 && data[1] != '\n') return -1;
  if (data[0] == '0') return 0;
  if (data[0] == '1') return 1;
  return -1;
}

// Must not call EnsureInitialised: InitProgramFolders() calls this function before it marks the
// state initialised, and the two would recurse without end. The lock is released during the
// probing, so two threads may both probe a drive; the later one stores its answer over the first.
bool IsRemovableDrive(const std::string& path) {
  if (path.rfind("\\\\", 0) == 0 || path.empty()) return false;
  const std::string drive = DrivePartOf(path);
  {
    std::lock_guard<std::recursive_mutex> lock(StateLock());
    auto it = FolderState().removable.find(drive);
    if (it != FolderState().removable.end()) return it->second;
  }
  bool removable = false;
  const uint32_t type = DriveTypeOf(path);
  if (type == DRIVE_REMOVABLE) {
    removable = true;
  } else if (type == DRIVE_FIXED) {
    // A fixed disk on a USB or FireWire bus is removable too.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
      // Some USB disks report themselves as fixed, so the bus is read from the resolved sysfs
      // path, which names the controllers the disk hangs from.
      const std::string disk = SysfsDiskOf(st.st_dev);
      removable =
          disk.find("/usb") != std::string::npos || disk.find("/firewire") != std::string::npos;
    }
  }
  std::lock_guard<std::recursive_mutex> lock(StateLock());
  FolderState().removable[drive] = removable;
  return removable;
}

// ---- Temporary folder and names ----

bool IsPrivateFolder(const std::string& path, uid_t owner) {
  struct stat st {};
  // Trailing slashes must go first, because lstat on "link/" would follow the link and describe
  // its target.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (lstat(p.c_str(), &st) != 0) return false;
  // The mask includes the setuid, setgid and sticky bits, so a folder with mode 02700 is refused
  // too.
  return S_ISDIR(st.st_mode) && st.st_uid == owner && (st.st_mode & 07777) == 0700;
}

std::string TempFolder() {
  std::lock_guard<std::recursive_mutex> lock(StateLock());
  EnsureInitialised();
  TFolderState& s = FolderState();
  if (!s.tempFolder.empty()) return s.tempFolder;
  const std::string folder =
      s.portable ? ProgramFolder(3) + "Temp" : XdgStateHome() + "quorvane/temp";
  ForcePrivateFolders(folder);
  // Creation may have failed or met an existing folder with other rights, so the result is checked
  // rather than assumed. A file system that cannot show mode 0700 also ends up in the mkdtemp
  // branch.
  if (IsPrivateFolder(folder, geteuid())) {
    s.tempFolder = folder + "/";
    return s.tempFolder;
  }
  // Not ours alone: a fresh private folder serves this run.
  std::string base = Env("TMPDIR");
  if (base.empty() || base[0] != '/') base = "/tmp";
  std::string templ = Slash(base) + "quorvane-XXXXXX";
  // mkdtemp replaces the six X characters in place, so templ holds the real name afterwards. If
  // this fails too, the documents folder serves.
  if (mkdtemp(templ.data()) != nullptr) {
    s.tempFolder = templ + "/";
    return s.tempFolder;
  }
  s.tempFolder = UserDocumentsFolder();
  return s.tempFolder;
}

std::string UniqueTempFileName(const std::string& suffix) {
  const std::string folder = TempFolder();
  for (;;) {
    const std::string path = folder + "~Qvn" + std::to_string(g_tempCounter++) + suffix;
    struct stat st {};
    // Only ENOENT shows that the name is free. lstat also sees a dangling link as an entry, so
    // such a name is passed over.
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
  }
}

std::string UniqueTempFileNamePlain(const std::string& suffix) {
  const std::string folder = TempFolder();
  for (;;) {
    const std::string path = folder + "Qvn" + std::to_string(g_tempCounter++) + suffix;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
  }
}

std::string UniqueTempFileWithExt(int index) {
  static const char* const exts[] = {"tmp", "qvd", "rtf", "bmp"};
  // An index out of range falls back to "tmp".
  if (index < 0 || index > 3) index = 0;
  return UniqueTempFileName(std::string(".") + exts[index]);
}

std::string CreateUniqueTempFile(const std::string& suffix) {
  for (int tries = 0; tries < 100000; ++tries) {
    const std::string path = UniqueTempFileName(suffix);
    // Another process can take the name between the lstat check and this call. O_EXCL then makes
    // open fail with EEXIST, and the loop goes on with the next number; any other error ends the
    // search.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

std::string NewTempSubfolder() {
  const std::string folder = TempFolder();
  for (int n = 0; n < INT32_MAX; ++n) {
    const std::string path = folder + "~Qvn" + std::to_string(n);
    // mkdir tests and creates in one step, so no separate check is needed. The numbers start at 0
    // on each call, independent of g_tempCounter, and taken ones are skipped through EEXIST.
    if (mkdir(path.c_str(), 0700) == 0) return path;
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

void SetAnotherInstanceRunningHook(std::function<bool()> hook) {
  std::lock_guard<std::recursive_mutex> lock(StateLock());
  FolderState().anotherInstance = std::move(hook);
}

namespace {

bool ReplacesTempFile(std::string_view replaced) {
  return replaced.compare(0, 4, "~Qvn") == 0;
}

}  // namespace

void RemoveStaleTempReplacements() {
  const std::string folder = TempFolder();
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  RemoveStaleReplacementsAt(fd, ReplacesTempFile);
  close(fd);
}

void RemoveLeftoverTempFiles() {
  std::function<bool()> hook;
  {
    std::lock_guard<std::recursive_mutex> lock(StateLock());
    hook = FolderState().anotherInstance;
  }
  // Called on a copy and outside the lock, so a slow hook does not hold up other threads asking
  // for folders.
  if (hook && hook()) return;
  const std::string folder = TempFolder();
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return;
  }
  // The names are gathered before anything is deleted, because removing entries during readdir can
  // disturb the listing.
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (std::strncmp(e->d_name, "~Qvn", 4) == 0) names.emplace_back(e->d_name);
  for (const std::string& name : names) {
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode))
      DeleteFolderTree(folder + name);
    else
      unlinkat(fd, name.c_str(), 0);  // a link goes itself; its target stays
  }
  unlinkat(fd, "Quorvane Word Processor Setup.exe", 0);
  RemoveStaleReplacementsAt(fd, ReplacesTempFile);
  // The directory stream has owned fd since fdopendir succeeded, so this closes both. It must come
  // after the last use of fd, and fd must not be closed separately.
  closedir(d);
}

// ---- Folder macros ----

void SetExportingSettingsForInstall(bool exporting) {
  std::lock_guard<std::recursive_mutex> lock(StateLock());
  FolderState().exportingForInstall = exporting;
}

std::string ApplyFolderMacros(const std::string& path) {
  const std::string docs = ProgramFolder(4);
  // Tested before the drive, since in portable mode the documents data folder can lie on the
  // program's drive and would match "%%" too. With "/home/u/Documents/Quorvane/" as that folder,
  // its file "a.qvd" becomes "%a.qvd".
  if (!docs.empty() && path.compare(0, docs.size(), docs) == 0)
    return "%" + path.substr(docs.size());
  bool exporting;
  {
    std::lock_guard<std::recursive_mutex> lock(StateLock());
    exporting = FolderState().exportingForInstall;
  }
  if (PortableMode() && !exporting) {
    const std::string drive = ProgramDrive();
    const std::string windowsDrive = ExtractDrivePart(path);
    if (!windowsDrive.empty()) {
      if (SameDrive(windowsDrive, drive)) return "%%" + path.substr(windowsDrive.size());
    } else if (drive != "/" && PathUnder(path, drive)) {
      return "%%" + path.substr(drive.size());
    }
  }
  return path;
}

std::string ExpandFolderMacros(const std::string& stored) {
  // "%%" must be tested before "%", which is a prefix of it. If the stick is now mounted at
  // "/media/u/OTHER", "%%/x/a.qvd" becomes "/media/u/OTHER/x/a.qvd".
  if (stored.rfind("%%", 0) == 0) return ProgramDrive() + stored.substr(2);
  if (stored.rfind("%", 0) == 0) return ProgramFolder(4) + stored.substr(1);
  return stored;
}

std::string PortableDrivePath(const std::string& path) {
  if (!PortableMode() || path.empty()) return path;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) return path;
  const std::string prefix = RemovableMountPrefix(path);
  const std::string drive = ProgramDrive();
  if (prefix.empty() || prefix == drive) return path;
  // Swaps the mount prefix: "/media/u/STICK/a.qvd" with the program now on "/run/media/u/STICK" is
  // tried as "/run/media/u/STICK/a.qvd". If that is missing too, the original path is returned.
  const std::string candidate = drive + path.substr(prefix.size());
  return lstat(candidate.c_str(), &st) == 0 ? candidate : path;
}

// ---- The folder browser ----

namespace {

TFolderBrowser& FolderBrowserSlot() {
  static TFolderBrowser browser;
  return browser;
}

}  // namespace

TFolderBrowser SetFolderBrowser(TFolderBrowser browser) {
  // The old dialog is handed back so that a caller can put it in place again later.
  return std::exchange(FolderBrowserSlot(), std::move(browser));
}

bool BrowseForFolder(const std::string& title, std::string& folder) {
  const TFolderBrowser& browser = FolderBrowserSlot();
  return browser ? browser(title, folder) : false;
}

}  // namespace qv
