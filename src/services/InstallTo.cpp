/*
 * Finds the drives a copy of the program can be installed to, works out the destination folder,
 * builds the list of files to copy and copies them. Drives come from the parsed mount list through
 * a replaceable source; the destination text is then fitted to the chosen drive. The copy list
 * pairs sources with targets, and the job works through it in order, normally on a thread of its
 * own, talking to its dialog through an atomic state. The remaining functions write what an
 * installation leaves behind: the log, the desktop shortcuts and the uninstall entry.
 */
#include "services/InstallTo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Registry.h"

namespace qv {
namespace {

// ---- Mount list ----

bool IsOctalDigitForMount(uint8_t c) { return c >= '0' && c <= '7'; }

// A field of a mount line with its octal escapes undone.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The bound makes sure three characters follow the backslash; anything that is no full escape
    // is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() &&
        IsOctalDigitForMount(static_cast<uint8_t>(field[i + 1])) &&
        IsOctalDigitForMount(static_cast<uint8_t>(field[i + 2])) &&
        IsOctalDigitForMount(static_cast<uint8_t>(field[i + 3]))) {
      // "\040" gives 0*64 + 4*8 + 0 = 32, a space, so "/mnt/my\040disk" becomes "/mnt/my disk".
      // The mask below keeps values above \377 within a byte.
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      out += static_cast<char>(value & 0xFF);
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool IsNetworkFsType(const std::string& type) {
  return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "smbfs" ||
         type == "fuse.sshfs" || type == "9p";
}

std::string InstallLowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The prefix must end at a path component: "/mnt/usb" covers "/mnt/usb/a" but not "/mnt/usb2". "/"
// is handled apart because the character after it is not another slash.
bool InstallPathHasPrefix(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

// A lone "/" is kept, so the root never turns into an empty path.
std::string InstallWithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string InstallTrimSpaces(const std::string& text) {
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

std::string JoinInstallPath(const std::string& folder, const std::string& rest) {
  if (rest.empty()) return folder;
  if (folder.empty() || folder.back() == '/') return folder + rest;
  return folder + "/" + rest;
}

// Depth-first listing in which a folder, marked by a trailing "/", precedes its contents, so a
// copy can create it first. relative is empty or ends in "/". The depth and entry limits cut the
// listing short without an error, and an unreadable folder simply adds nothing below itself.
void ListTreeInto(const std::string& root, const std::string& relative, int32_t depth, std::vector<std::string>& out) {
  if (depth > 64 || out.size() >= kMaxInstallTreeEntries) return;
  DIR* dir = opendir(JoinInstallPath(root, relative).c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // All names are read and the folder closed before descending, so deep trees do not hold a handle
  // open for each level. Sorting then makes the result independent of the order readdir gives.
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (out.size() >= kMaxInstallTreeEntries) return;
    const std::string rel = relative + name;
    struct stat st {};
    // lstat does not follow links, so symbolic links are neither listed nor entered, and a link
    // cannot lead the walk out of the tree or round in a circle.
    if (lstat(JoinInstallPath(root, rel).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      out.push_back(rel + "/");
      ListTreeInto(root, rel + "/", depth + 1, out);
    } else if (S_ISREG(st.st_mode)) {
      out.push_back(rel);
    }
  }
}

std::string FormatInstallError(const std::string& target) {
  return FormatText("Error writing file \"%s\".", {target});
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) { return InstallLowerAscii(a) == InstallLowerAscii(b); }

void WriteInstallText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

std::vector<TMountEntry> ParseMountList(const uint8_t* data, size_t size) {
  std::vector<TMountEntry> entries;
  if (!data) return entries;
  // Both the bytes examined and the number of entries are capped, whatever size the caller passes.
  size = std::min(size, kMaxMountListBytes);
  size_t pos = 0;
  while (pos < size && entries.size() < kMaxMountEntries) {
    size_t end = pos;
    while (end < size && data[end] != '\n') ++end;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = pos; i < end; ++i) {
      const char c = static_cast<char>(data[i]);
      if (c == ' ' || c == '\t') {
        // Empty fields are not stored, so a run of blanks separates like a single one.
        if (!field.empty()) fields.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    if (!field.empty()) fields.push_back(field);
    pos = end + 1;
    if (fields.size() < 3) continue;
    TMountEntry entry{UnescapeMountField(fields[0]), UnescapeMountField(fields[1]), UnescapeMountField(fields[2])};
    // Tested after unescaping, since "\000" can bring in a zero byte that would cut the path short
    // in system calls.
    if (entry.MountPoint.empty() || entry.MountPoint[0] != '/' ||
        entry.MountPoint.find('\0') != std::string::npos || entry.Device.find('\0') != std::string::npos)
      continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

TDriveSource SystemDriveSource() {
  TDriveSource source;
  source.Mounts = [] {
    std::ifstream in("/proc/self/mounts", std::ios::binary);
    std::string bytes;
    // Files under /proc report a size of 0, so the buffer is sized to the limit first and then cut
    // to the bytes actually read.
    bytes.resize(kMaxMountListBytes);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return ParseMountList(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  source.DriveType = [](const std::string& root) { return DriveTypeOf(root); };
  source.Removable = [](const std::string& root) { return IsRemovableDrive(root); };
  return source;
}

// Returned by reference to one shared object, so its functions can be replaced and
// ListInstallDrives uses the replacements from then on.
TDriveSource& InstallDriveSource() {
  static TDriveSource source = SystemDriveSource();
  return source;
}

std::vector<TInstallDrive> ListInstallDrives(uint8_t filter) {
  const TDriveSource& source = InstallDriveSource();
  std::vector<TInstallDrive> drives;
  if (!source.Mounts) return drives;
  for (const TMountEntry& entry : source.Mounts()) {
    const bool network = IsNetworkFsType(entry.FsType);
    // Local disks are recognised by their device path; this leaves out pseudo file systems such as
    // proc and tmpfs, and loop devices.
    const bool device = entry.Device.rfind("/dev/", 0) == 0 && entry.Device.rfind("/dev/loop", 0) != 0;
    if (!network && !device) continue;
    if (entry.FsType == "squashfs" || entry.FsType == "iso9660" || entry.FsType == "udf") continue;
    const std::string root = InstallWithoutSlash(entry.MountPoint);
    // The same mount point can occur more than once; the first usable entry wins.
    if (std::any_of(drives.begin(), drives.end(), [&](const TInstallDrive& d) { return d.Root == root; })) continue;
    if (source.DriveType && source.DriveType(root) == DRIVE_CDROM) continue;
    TInstallDrive drive;
    drive.Root = root;
    drive.Network = network;
    // A network drive never counts as removable, so the fixed filter keeps it and the removable
    // filter drops it.
    drive.Removable = !network && source.Removable && source.Removable(root);
    if (filter == dkfFixed && drive.Removable) continue;
    if (filter == dkfRemovable && !drive.Removable) continue;
    drive.Text = network ? root + " [" + InstallLowerAscii(entry.Device) + "]" : root;
    drives.push_back(std::move(drive));
  }
  std::sort(drives.begin(), drives.end(), [](const TInstallDrive& a, const TInstallDrive& b) { return a.Root < b.Root; });
  return drives;
}

// Two lists with the same roots in the same order give the same text, so comparing signatures
// shows whether a drive came or went. Changes to the other fields do not show.
std::string DriveListSignature(const std::vector<TInstallDrive>& drives) {
  std::string signature;
  for (const TInstallDrive& drive : drives) signature += drive.Root + '\n';
  return signature;
}

// The longest matching root wins, because mounts nest: with "/" and "/media/usb", the path
// "/media/usb/app" belongs to the second. Returns -1 when no root covers the path.
int32_t DriveIndexOfPath(const std::vector<TInstallDrive>& drives, const std::string& path) {
  int32_t best = -1;
  for (size_t i = 0; i < drives.size(); ++i)
    if (InstallPathHasPrefix(path, drives[i].Root) &&
        (best < 0 || drives[i].Root.size() > drives[static_cast<size_t>(best)].Root.size()))
      best = static_cast<int32_t>(i);
  return best;
}

std::string PerUserProgramsFolder() { return HomeFolder() + ".local/opt/"; }

std::string NormalizeInstallDestination(const std::string& text, const std::string& selectedDrive, bool toPC,
                                        const std::vector<TInstallDrive>& drives, const std::string& programsFolder) {
  const std::string selected = InstallWithoutSlash(selectedDrive.empty() ? std::string("/") : selectedDrive);
  std::string path = InstallTrimSpaces(text);
  // Relative or empty text is taken as relative to the selected drive.
  if (path.empty() || path[0] != '/') path = JoinInstallPath(selected, path);
  // Collapse doubled separators and trailing ones.
  std::string clean;
  for (char c : path)
    if (!(c == '/' && !clean.empty() && clean.back() == '/')) clean += c;
  path = InstallWithoutSlash(clean);
  const int32_t index = DriveIndexOfPath(drives, path);
  if (index >= 0) {
    const TInstallDrive& drive = drives[static_cast<size_t>(index)];
    // Installing to the PC, a path on a removable drive is on the wrong side; installing to a
    // device, a path on a fixed one is. Such a path moves to the selected drive with its remainder
    // kept: for "/media/usb" selected and "/home/x/App" typed under root "/", the result is
    // "/media/usb/home/x/App".
    if (drive.Removable == toPC && drive.Root != selected) {
      // The extra 1 skips the separator after the root. When the path is the root itself there is
      // none, and min keeps substr within range and yields an empty remainder.
      const std::string rest = drive.Root == "/" ? path.substr(1) : path.substr(std::min(path.size(), drive.Root.size() + 1));
      path = JoinInstallPath(selected, rest);
    }
  }
  path = InstallWithoutSlash(path);
  const bool root = std::any_of(drives.begin(), drives.end(), [&](const TInstallDrive& d) { return d.Root == path; }) ||
                    path == selected || path == "/";
  // A bare drive or the shared programs folder gets a folder of its own, so program files are not
  // strewn among others.
  if (root || (!programsFolder.empty() && path == InstallWithoutSlash(programsFolder)))
    path = JoinInstallPath(path, kInstallFolderName);
  return path;
}

std::vector<std::string> ListInstallTree(const std::string& folder) {
  std::vector<std::string> out;
  ListTreeInto(InstallWithoutSlash(folder), std::string(), 0, out);
  return out;
}

// To the PC, the program and its hyphenation data go to the destination while the user's files
// beside the program go to the data folder; to a device, both kinds are gathered in the
// destination. An empty source with a target ending in "/" asks only for that folder.
TInstallCopyList BuildInstallCopyList(bool toPC, const TInstallPaths& paths) {
  TInstallCopyList list;
  const std::string programFolder = ExtractFilePathPart(paths.ProgramFile);
  const std::string programName = ExtractFileNamePart(paths.ProgramFile);
  const std::string destination = InstallWithoutSlash(paths.Destination) + "/";
  const std::string data = InstallWithoutSlash(paths.DocumentsData) + "/";
  if (toPC) {
    for (const std::string& entry : ListInstallTree(programFolder)) {
      const bool folder = entry.back() == '/';
      // True for entries directly in the program folder: "notes.txt" has no slash and "Docs/" only
      // its last one. "Docs/a.tmp" fails the test, so the exclusions below do not reach into
      // subfolders.
      if (entry.find('/') == entry.size() - 1 || entry.find('/') == std::string::npos) {
        // An entry of the program folder itself.
        if (!folder) {
          const std::string ext = InstallLowerAscii(ExtractFileExtPart(entry));
          if (entry == programName || SameNameIgnoringCase(entry, "Quorvane.ini") ||
              SameNameIgnoringCase(entry, "Hyphenation.dat") || SameNameIgnoringCase(entry, "License.txt") ||
              ext == ".tmp")
            continue;
        }
      }
      list.Add(folder ? std::string() : programFolder + entry, data + entry);
    }
    list.Add(paths.ProgramFile, destination + programName);
    list.Add(programFolder + "Hyphenation.dat", destination + "Hyphenation.dat");
  } else {
    list.Add(paths.ProgramFile, destination + programName);
    list.Add(programFolder + "Hyphenation.dat", destination + "Hyphenation.dat");
    list.Add(programFolder + "License.txt", destination + "License.txt");
    for (const std::string& entry : ListInstallTree(data))
      list.Add(entry.back() == '/' ? std::string() : data + entry, destination + entry);
    // Added last so that these settings replace a Quorvane.ini copied from the data folder just
    // before.
    if (!paths.SettingsIni.empty()) list.Add(paths.SettingsIni, destination + "Quorvane.ini");
  }
  return list;
}

bool CopyInstallFile(const std::string& source, const std::string& target) {
  // O_NOFOLLOW refuses a symbolic link as the source, and the type check uses the open descriptor,
  // so it concerns the very file that is read.
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // The temporary file lies in the target's folder so that rename replaces the target in one step;
  // until then an existing target stays intact.
  std::string temp = ExtractFilePathPart(target) + ".~qvinstXXXXXX";
  const int out = mkstemp(temp.data());
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    // write may accept less than asked, so the remainder is written until the block is done.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  // mkstemp creates the file with mode 0600, so the source's permission bits are applied here;
  // setuid, setgid and sticky bits are masked off. The calls stand before "&& ok" so that they
  // run, and the descriptor is closed, after a failed copy too.
  ok = fchmod(out, st.st_mode & 0777) == 0 && ok;
  // close can report a write error that came late, so its result counts before the rename.
  ok = ::close(out) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Blocks while the state is paused, polling every 5 ms. False means the job has been failed and
// must stop; every other state lets the caller go on.
bool TInstallCopyJob::WaitWhilePaused() {
  for (;;) {
    const uint8_t state = Status.State.load();
    if (state == insFailed) return false;
    if (state != insPaused) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Puts a question from the copying thread to whoever watches Status, and waits for the answer. The
// fields are filled before the state turns to asking, so the reader finds them complete, and
// Answer must be set before the state turns to answered. An abort during the wait comes back as
// mrAbort.
int32_t TInstallCopyJob::ThreadSafeInstallMessage(const std::string& text, uint8_t kind, uint16_t buttons) {
  Status.Text = text;
  Status.Kind = kind;
  Status.Buttons = buttons;
  Status.Answer = 0;
  // A pause (the dialog asking whether to abort) ends before the question is put.
  for (;;) {
    if (!WaitWhilePaused()) return mrAbort;
    uint8_t expected = insCopying;
    // The exchange succeeds only from copying, so a pause set since the wait above is not
    // overwritten; the loop waits it out and tries again.
    if (Status.State.compare_exchange_strong(expected, insAsking)) break;
    if (expected != insPaused) return mrAbort;  // not copying at all
  }
  for (;;) {
    const uint8_t state = Status.State.load();
    if (state == insAnswered) break;
    if (state == insFailed) return mrAbort;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int32_t answer = Status.Answer;
  uint8_t expected = insAnswered;
  // Only the answered state returns to copying, so a pause or abort set in between survives.
  Status.State.compare_exchange_strong(expected, insCopying);
  return answer;
}

void TInstallCopyJob::Run() {
  // The shorter list sets the number of pairs, so neither is read past its end.
  const size_t count = std::min(List.Sources.size(), List.Targets.size());
  for (size_t i = 0; i < count; ++i) {
    if (!WaitWhilePaused()) return;
    const std::string& source = List.Sources[i];
    const std::string& target = List.Targets[i];
    if (!target.empty() && target.back() == '/') {
      ForceFolders(target);
    } else {
      ForceFolders(ExtractFilePathPart(target));
      struct stat st {};
      // A source that does not exist is passed over without a question, so optional files can be
      // listed unchecked.
      if (!source.empty() && lstat(source.c_str(), &st) == 0) {
        for (;;) {
          if (Copy(source, target)) {
            // The list is locked because WrittenFiles may be called from another thread while
            // copying goes on.
            std::lock_guard<std::mutex> lock(writtenLock_);
            written_.push_back(target);
            break;
          }
          const int32_t answer = ThreadSafeInstallMessage(FormatInstallError(target), mkError,
                                                          MsgButtonBit(mbAbort) | MsgButtonBit(mbRetry) |
                                                              MsgButtonBit(mbIgnore));
          if (answer == mrRetry) {
            if (!WaitWhilePaused()) return;
            continue;
          }
          // Ignore moves on to the next file; any answer other than Retry or Ignore fails the
          // whole job.
          if (answer != mrIgnore) {
            Status.State = insFailed;
            return;
          }
          break;
        }
      }
    }
    // Skipped and ignored entries count too, so Count measures progress through the list, not
    // files written.
    ++Count;
  }
  // Done once no pause holds the job (a pause may end in an abort).
  for (;;) {
    if (!WaitWhilePaused()) return;
    uint8_t expected = insCopying;
    if (Status.State.compare_exchange_strong(expected, insDone) || expected != insPaused) return;
  }
}

std::vector<std::string> TInstallCopyJob::WrittenFiles() const {
  // Returns a copy made under the lock, so the caller can go through it while the job still adds
  // files.
  std::lock_guard<std::mutex> lock(writtenLock_);
  return written_;
}

// Appends one entry for each file the log does not name yet, so installing again to the same place
// adds no duplicates. Existing lines keep their order and lose the CR of a CRLF ending. A log
// above the size limit is not carried over.
std::string MergeInstallLog(const std::string& existing, const std::vector<std::string>& files) {
  std::vector<std::string> lines;
  if (existing.size() <= kMaxInstallLogBytes) {
    std::string line;
    for (char c : existing) {
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) lines.push_back(line);
  }
  for (const std::string& file : files) {
    const std::string entry = "File Copy: " + file;
    if (std::find(lines.begin(), lines.end(), entry) == lines.end()) lines.push_back(entry);
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> InstallShortcutFolders() {
  return {XdgDataHome() + "applications/", UserDesktopFolder()};
}

std::string InstallShortcutText(const std::string& program, const std::string& folder) {
  // Exec quotes the path by the desktop entry rules.
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += "\"";
  std::string path;
  // A line break in the folder would end the Path line and start another key, so line breaks are
  // dropped.
  for (char c : folder)
    if (c != '\n' && c != '\r') path += c;
  return "[Desktop Entry]\nType=Application\nName=Quorvane Word Processor\n"
         "Comment=Compact, fast-loading, but still powerful and efficient word processor\n"
         "Exec=" + quoted + " %F\nPath=" + path + "\nTerminal=false\nCategories=Office;WordProcessor;\n";
}

std::vector<std::string> WriteInstallShortcuts(const std::string& program, const std::string& folder) {
  std::vector<std::string> written;
  const std::string text = InstallShortcutText(program, folder);
  for (const std::string& shortcuts : InstallShortcutFolders()) {
    ForceFolders(shortcuts);
    const std::string file = shortcuts + "quorvane.desktop";
    // Written under a temporary name and renamed, so the desktop does not pick up a half-written
    // entry. Only shortcuts whose rename succeeded are returned.
    const std::string temp = file + ".~new";
    WriteInstallText(temp, text);
    if (::rename(temp.c_str(), file.c_str()) == 0)
      written.push_back(file);
    else
      ::unlink(temp.c_str());
  }
  return written;
}

void WriteInstallUninstallEntry(const std::string& program) {
  TRegistry registry;
  registry.ApplyRootKey(HKEY_LOCAL_MACHINE);
  if (!registry.OpenKey(kUninstallKey)) return;
  registry.WriteString("DisplayName", "Quorvane Word Processor");
  // The quotes keep a program path with spaces together as one argument ahead of the switch.
  registry.WriteString("UninstallString", "\"" + program + "\" -ui");
  registry.CloseKey();
}

}  // namespace qv
