#include "foundation/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "foundation/CompareText.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/FileNames.h"
#include "foundation/Memory.h"
#include "foundation/ProgramFolders.h"
#include "foundation/SysLocale.h"

namespace qv {

namespace {

constexpr int kMaxTreeDepth = 256;

std::vector<std::string>& FolderStack() {
  static std::vector<std::string> stack;
  return stack;
}

std::string WithSeparator(std::string path) {
  AddTrailingBackslash(path);
  return path;
}

// Names of a folder's entries (without "." and ".."), in the order the folder gives them.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  closedir(d);
  return names;
}

bool IsRealFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Deletes what the folder open at parentFd/name holds, never following links.
void DeleteContentsAt(int parentFd, const char* name, int depth) {
  if (depth > kMaxTreeDepth) return;
  const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> files, folders;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    (S_ISDIR(st.st_mode) ? folders : files).emplace_back(e->d_name);
  }
  for (const std::string& f : files) unlinkat(fd, f.c_str(), 0);
  for (const std::string& f : folders) {
    DeleteContentsAt(fd, f.c_str(), depth + 1);
    unlinkat(fd, f.c_str(), AT_REMOVEDIR);
  }
  closedir(d);
}

int64_t RoundToCluster(int64_t size, uint32_t cluster) {
  if (size <= 0 || cluster == 0) return size < 0 ? 0 : size;
  return (size + cluster - 1) / cluster * cluster;
}

int64_t FolderSizeRec(const std::string& folder, uint32_t cluster, int depth) {
  if (depth > kMaxTreeDepth) return 0;
  int64_t total = 0;
  for (const std::string& name : EntriesOf(folder)) {
    const std::string full = WithSeparator(folder) + name;
    struct stat st {};
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      total += FolderSizeRec(full, cluster, depth + 1);
    else if (S_ISREG(st.st_mode))
      total += RoundToCluster(st.st_size, cluster);
  }
  return total;
}

// Result: 0 copied, EEXIST when the target exists and may not be replaced, else errno.
int CopyOneFile(const std::string& from, const std::string& to, bool overwrite) {
  struct stat st {};
  if (lstat(from.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) {
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(from.c_str(), target.data(), target.size() - 1);
    if (n < 0) return errno;
    target[static_cast<size_t>(n)] = '\0';
    struct stat existing {};
    if (lstat(to.c_str(), &existing) == 0) {
      if (!overwrite) return EEXIST;
      if (S_ISDIR(existing.st_mode) || unlink(to.c_str()) != 0) return EEXIST;
    }
    return symlink(target.data(), to.c_str()) == 0 ? 0 : errno;
  }
  if (!S_ISREG(st.st_mode)) return EINVAL;
  const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return errno;
  const int out =
      open(to.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL),
           st.st_mode & 0777);
  if (out < 0) {
    const int err = errno;
    close(in);
    return err;
  }
  std::vector<char> buffer(65536);
  int err = 0;
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        err = w < 0 ? errno : EIO;
        break;
      }
      done += w;
    }
    if (err) break;
  }
  if (!err) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
  }
  if (close(out) != 0 && !err) err = errno;
  close(in);
  if (err) unlink(to.c_str());
  return err;
}

void CopyTreeRec(const std::string& source, const std::string& target, bool overwrite, bool move,
                 const std::set<std::string>& listed, int depth) {
  if (depth > kMaxTreeDepth) return;
  ForceFolders(target);
  for (const std::string& name : EntriesOf(source)) {
    const std::string from = WithSeparator(source) + name;
    if (!listed.count(from)) continue;
    const std::string to = WithSeparator(target) + name;
    if (IsRealFolder(from)) {
      CopyTreeRec(from, to, overwrite, move, listed, depth + 1);
      if (move) rmdir(from.c_str());
    } else {
      const int err = CopyOneFile(from, to, overwrite);
      if (move && (err == 0 || (err == EEXIST && !overwrite))) unlink(from.c_str());
    }
  }
}

void ListTreeRec(const std::string& folder, TStrings& list, int depth) {
  if (depth > kMaxTreeDepth) return;
  for (const std::string& name : EntriesOf(folder)) {
    const std::string full = WithSeparator(folder) + name;
    list.Add(full);
    if (IsRealFolder(full)) ListTreeRec(full, list, depth + 1);
  }
}

// Returns whether anything was found in the folder.
bool FindFilesRec(const std::string& folder, const std::string& pattern, TStrings& list,
                  bool addEmptyFolders, int depth) {
  if (depth > kMaxTreeDepth) return false;
  bool found = false;
  std::vector<std::string> names = EntriesOf(folder);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string full = WithSeparator(folder) + name;
    if (name[0] == '.' || !IsRealFolder(full)) continue;
    found = true;  // a subfolder counts as something found
    if (!FindFilesRec(full, pattern, list, addEmptyFolders, depth + 1) && addEmptyFolders)
      list.Add(WithSeparator(full));
  }
  TFileSearchRec rec;
  std::vector<std::string> files;
  for (int rc = StartFileSearch(WithSeparator(folder) + pattern, 0, rec); rc == 0;
       rc = ContinueFileSearch(rec))
    files.push_back(WithSeparator(folder) + rec.Name);
  EndFileSearch(rec);
  std::sort(files.begin(), files.end());
  if (!files.empty()) found = true;
  for (std::string& file : files) list.Add(std::move(file));
  return found;
}

// A number with the given decimals, rounded half away from zero, digits grouped by
// thousandsSep.
std::string FormatNumber(double value, int decimals, char thousandsSep, char decimalSep) {
  char buf[64];
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(std::fabs(value) * scale) / scale;
  std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
  std::string digits = buf;
  std::string frac;
  const size_t dot = digits.find('.');
  if (dot != std::string::npos) {
    frac = digits.substr(dot + 1);
    digits.resize(dot);
  }
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += thousandsSep;
    grouped += digits[i];
  }
  if (value < 0 && rounded != 0) grouped.insert(grouped.begin(), '-');
  if (!frac.empty()) grouped += decimalSep + frac;
  return grouped;
}

// Days since 30 December 1899 of a civil date.
// The local date-time of a file time, in steps of two seconds; 0 for a time outside the
// years 1 to 9999.
double LocalDateTimeOf(time_t t) {
  struct tm lt {};
  localtime_r(&t, &lt);
  const int sec = (lt.tm_sec > 59 ? 59 : lt.tm_sec) & ~1;
  TDateTime date = 0;
  if (!TryMakeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, date)) return 0;
  return date + EncodeTimeValue(static_cast<uint16_t>(lt.tm_hour), static_cast<uint16_t>(lt.tm_min),
                                static_cast<uint16_t>(sec), 0);
}

std::string PercentEncodePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string JoinParts(const std::vector<std::string>& parts, char sep) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) s += sep;
    s += parts[i];
  }
  return s;
}

}  // namespace

// ---- Folders ----

std::string CurrentFolder() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) != nullptr) return WithSeparator(buf);
  // The current folder was removed: the folder the program started in stands for it.
  return StartFolder().empty() ? std::string() : WithSeparator(StartFolder());
}

void PushCurrentFolder() {
  FolderStack().push_back(CurrentFolder());
}

void PopCurrentFolder() {
  auto& stack = FolderStack();
  if (stack.empty()) return;
  if (chdir(stack.back().c_str()) != 0) {
    // The folder went away meanwhile: the current folder stays.
  }
  stack.pop_back();
}

bool FolderExists(const std::string& folder) {
  struct stat st {};
  return !folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ForceFolders(const std::string& folder) {
  if (folder.empty() || FolderExists(folder)) return;
  std::string trimmed = folder;
  while (trimmed.size() > 1 && IsPathSeparatorIn(trimmed, trimmed.back())) trimmed.pop_back();
  const std::string parent = ExtractFilePathPart(trimmed);
  if (!parent.empty() && parent.size() < trimmed.size()) ForceFolders(parent);
  mkdir(trimmed.c_str(), 0777);
}

bool FolderIsEmpty(const std::string& folder) {
  return EntriesOf(folder).empty();
}

void AddTrailingBackslash(std::string& path) {
  if (!path.empty() && !IsPathSeparatorIn(path, path.back())) path += PathSeparatorOf(path);
}

void PathPartsList(const std::string& relativeFolder, TStrings& list) {
  list.BeginUpdate();
  list.Clear();
  for (std::string& p : SplitPathAtBackslashes(relativeFolder))
    if (!p.empty()) list.Add(std::move(p));
  list.EndUpdate();
}

uint32_t ClusterSizeOf(const std::string& folder) {
  struct statvfs vfs {};
  if (statvfs(folder.empty() ? "." : folder.c_str(), &vfs) != 0) return 4096;
  const unsigned long size = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  return size ? static_cast<uint32_t>(size) : 4096;
}

int64_t FolderSizeOnDisk(const std::string& folder) {
  return FolderSizeRec(folder, ClusterSizeOf(folder), 0);
}

void FindFilesInto(const std::string& folder, const std::string& pattern, TStrings& list,
                   bool addEmptyFolders) {
  FindFilesRec(folder, pattern, list, addEmptyFolders, 0);
}

void RemoveEmptySubfolders(const std::string& folder) {
  for (const std::string& name : EntriesOf(folder)) {
    const std::string full = WithSeparator(folder) + name;
    if (IsRealFolder(full) && FolderIsEmpty(full)) rmdir(full.c_str());
  }
}

bool DeleteToRecycleBin(const std::string& path) {
  std::string full = FullPathOf(path);
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  struct stat st {};
  if (full.empty() || full == "/" || lstat(full.c_str(), &st) != 0) return false;
  const std::string trash = XdgDataHome() + "Trash/";
  ForceFolders(trash + "files");
  ForceFolders(trash + "info");
  const std::string name = ExtractFileNamePart(full);
  for (int i = 1; i < 10000; ++i) {
    const std::string candidate = i == 1 ? name : name + "." + std::to_string(i);
    const std::string info = trash + "info/" + candidate + ".trashinfo";
    const int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const std::string target = trash + "files/" + candidate;
    struct stat existing {};
    if (lstat(target.c_str(), &existing) == 0) {
      close(fd);
      unlink(info.c_str());
      continue;
    }
    char date[32];
    const time_t now = time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &lt);
    const std::string text =
        "[Trash Info]\nPath=" + PercentEncodePath(full) + "\nDeletionDate=" + date + "\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written || rename(full.c_str(), target.c_str()) != 0) {
      unlink(info.c_str());
      return false;
    }
    return true;
  }
  return false;
}

void DeleteFolderTree(const std::string& folder) {
  if (folder.empty()) return;
  std::string path = folder;
  while (path.size() > 1 && IsPathSeparatorIn(path, path.back())) path.pop_back();
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    if (S_ISLNK(st.st_mode)) unlink(path.c_str());  // the link goes, its target stays
    return;
  }
  DeleteContentsAt(AT_FDCWD, path.c_str(), 0);
  rmdir(path.c_str());
}

void ListFolderTree(const std::string& folder, TStrings& list) {
  ListTreeRec(folder, list, 0);
}

void CopyFolderTree(const std::string& source, const std::string& target, bool overwrite,
                    bool move) {
  TStringList listed;
  ListFolderTree(source, listed);
  std::set<std::string> set;
  for (int32_t i = 0; i < listed.GetCount(); ++i) set.insert(listed.Strings(i));
  CopyTreeRec(source, target, overwrite, move, set, 0);
}

// ---- Files ----

bool SameTextNoCase(const std::string& a, const std::string& b) {
  return CompareStrLocaleNoCase(a, b) == 0;
}

bool SameFileContents(const std::string& a, const std::string& b) {
  if (FileSizeOf(a) < 0 || FileSizeOf(a) != FileSizeOf(b)) return false;
  TMemory ca, cb;
  try {
    ca.LoadFromFile(a);
    cb.LoadFromFile(b);
  } catch (const Exception&) {
    return false;  // unreadable, locked against reading, or changed under us
  }
  return ca.Count() == cb.Count() && SameBytes(ca.Data(), cb.Data(), ca.Count());
}

std::string RemoveFileExt(const std::string& name) {
  return ReplaceFileExt(name, "");
}

std::string LongPathName(const std::string& path) {
  if (path.empty()) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result = resolved;
  std::free(resolved);
  if (IsPathSeparatorIn(path, path.back()) && result != "/") result += '/';
  return result;
}

int32_t FileSizeOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || st.st_size > INT32_MAX)
    return -1;
  return static_cast<int32_t>(st.st_size);
}

int64_t FileSizeOnDisk(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return RoundToCluster(st.st_size, ClusterSizeOf(ExtractFilePathPart(FullPathOf(path))));
}

std::string FileSizeText(int64_t size) {
  const char dec = SysLocale().DecimalSeparator;
  if (size < 65535) return FormatNumber(static_cast<double>(size), 0, ' ', dec) + " bytes";
  if (size >= 16777215)
    return FormatNumber(static_cast<double>(size) / 1048576.0, 2, ' ', dec) + " MB";
  if (size % 1048576 == 0)
    return FormatNumber(static_cast<double>(size / 1048576), 0, ' ', dec) + " MB";
  return FormatNumber(static_cast<double>(size) / 1024.0, 0, ' ', dec) + " KB";
}

std::string FileSizeTextOf(const std::string& path) {
  return FileSizeText(FileSizeOf(path));
}

std::string FolderSizeTextOf(const std::string& folder) {
  return FileSizeText(FolderSizeOnDisk(folder));
}

double FileDateTime(const std::string& path, int which) {
  struct statx sx {};
  if (path.empty() ||
      statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_CTIME, &sx) != 0)
    return CurrentDateTime();
  time_t t;
  if (which == 0)
    t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
  else
    t = sx.stx_mtime.tv_sec;
  return LocalDateTimeOf(t);
}

int64_t DateTimeToSeconds(double dateTime) {
  const double whole = std::trunc(dateTime);
  const int64_t days = static_cast<int64_t>(whole) + 693594;  // day 1 is 1 January of year 1
  const int64_t ms = std::llround(std::fabs(dateTime - whole) * 86400000.0);
  return days * 86400 + ms / 1000;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && done == text.size();
}

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes) {
  bytes.clear();
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)), maxBytes)));
  size_t done = 0;
  bool ok = true;
  // A file that grows while read gives at most maxBytes; one that shrinks what it held.
  while (done < maxBytes) {
    if (done == bytes.size()) bytes.resize(std::min(maxBytes, std::max<size_t>(done * 2, 4096)));
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  bytes.resize(ok ? done : 0);
  return ok;
}

bool RewindFile(TFileHandle handle) {
  return lseek(handle, 0, SEEK_SET) == 0;
}

std::string NewGuidText() {
  uint8_t b[16];
  if (getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
    char date[32];
    const time_t now = time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &lt);
    return date;
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
  char text[40];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
}

int32_t VersionTextToNumber(const std::string& text) {
  static const uint32_t weights[] = {10000000, 100000, 1000};
  uint32_t total = 0;
  size_t start = 0;
  for (size_t index = 0;; ++index) {
    size_t end = text.find('.', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    uint32_t value = 0;
    bool number = !part.empty() && part.size() <= 9;
    for (char c : part) number = number && c >= '0' && c <= '9';
    if (number) value = static_cast<uint32_t>(std::stoul(part));
    total += value * (index < 3 ? weights[index] : 1u);
    if (end >= text.size()) break;
    start = end + 1;
  }
  return static_cast<int32_t>(total);
}

std::string ShortDisplayPath(const std::string& path, const TTextWidthFunc& textWidth,
                             int32_t width, bool fullPaths) {
  const bool folder = !path.empty() && ExtractFilePathPart(path) == path;
  const std::string text = fullPaths || folder ? path : ExtractFileNamePart(path);
  if (textWidth(text) <= width) return text;
  const char sep = PathSeparatorOf(text);
  const bool windows = IsWindowsStylePath(text);

  // The head: up to and including the first run of separators.
  std::string head, rest = text;
  size_t first = 0;
  while (first < text.size() && !IsPathSeparator(text[first], windows)) ++first;
  if (first < text.size()) {
    size_t end = first;
    while (end < text.size() && IsPathSeparator(text[end], windows)) ++end;
    if (end < text.size()) {
      head = text.substr(0, end);
      rest = text.substr(end);
    }
  }
  std::vector<std::string> parts = SplitPathParts(rest, windows);
  const int32_t dotsWidth = textWidth("...");
  const int32_t dotsSepWidth = textWidth(std::string("...") + sep);

  bool dropped = false;
  size_t dropAt = 0;
  while (parts.size() >= 2 &&
         textWidth(head + JoinParts(parts, sep)) + (dropped ? dotsSepWidth : 0) > width) {
    dropAt = parts.size() > 2 ? 1 : 0;
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(dropAt));
    dropped = true;
  }
  if (dropped) parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(dropAt), "...");

  bool cut = false;
  while (!parts.empty() && parts.back().size() >= 11 &&
         textWidth(head + JoinParts(parts, sep)) + (cut ? dotsWidth : 0) > width) {
    std::string& last = parts.back();
    last.erase(last.size() / 2 - 1, 1);
    cut = true;
  }
  if (cut) {
    std::string& last = parts.back();
    last.insert(last.size() / 2 + last.size() % 2 - 1, "...");
  }
  return head + JoinParts(parts, sep);
}

}  // namespace qv
