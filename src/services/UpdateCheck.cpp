/*
 * Decides when an update check is due, reads the downloaded description of newer releases, and
 * finishes an installed update for the current user. The description goes through a temporary
 * readable file into the ini reader, and each value is checked before it enters the result.
 * Finishing an update compares two install stamps, parses the log into stamped groups, and copies
 * the files of the newer groups from the public folder into the documents folder. Both sides of
 * that copy walk the path one folder at a time from an open directory, so that links are not
 * followed below the starting folder. The hidden folder is copied last, after the log has been
 * worked through.
 */
#include "services/UpdateCheck.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>

#include "foundation/DateTime.h"
#include "foundation/EventSounds.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Settings.h"

namespace qv {

namespace {

// The loop uses unsigned char so that bytes from 0x80 up compare as large values and are refused.
// An empty text passes, so callers must rule that out themselves.
bool IsPrintableAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

// The bytes as a file that TIniFile can read: an anonymous memory file named through /proc,
// else a private temporary file. Removed when the reader goes.
class TUpdateBytesFile {
 public:
  // Name() stays empty when both ways fail, and the caller must test for that. The /proc name
  // works only while fd_ is open, which is why the descriptor is held until the destructor.
  explicit TUpdateBytesFile(const std::string& bytes) {
    fd_ = ::memfd_create("update-description", MFD_CLOEXEC);
    if (fd_ >= 0) {
      if (WriteAllBytes(bytes)) {
        name_ = "/proc/self/fd/" + std::to_string(fd_);
        // The memory file can exist while its /proc name is not readable; then it is closed and
        // the temporary file takes over.
        if (::access(name_.c_str(), R_OK) == 0) return;
      }
      ::close(fd_);
      fd_ = -1;
      name_.clear();
    }
    temp_ = CreateUniqueTempFile(".tmp");
    if (!temp_.empty() && WriteTextFile(temp_, bytes)) name_ = temp_;
  }
  ~TUpdateBytesFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  TUpdateBytesFile(const TUpdateBytesFile&) = delete;
  TUpdateBytesFile& operator=(const TUpdateBytesFile&) = delete;
  const std::string& Name() const { return name_; }

 private:
  // write may take only part of the bytes, so the loop goes on from where the last call stopped.
  bool WriteAllBytes(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  int fd_ = -1;
  std::string name_;
  std::string temp_;
};

std::string DefaultReleaseDate(int year, int month, int day) {
  return FormatDateShort(MakeDate(year, month, day));
}

// Turns each "||" into CR LF, reading from the left: "a|||b" becomes "a", a line break, then "|b".
// A single bar stays, and the length does not change.
std::string LineBreaksOf(const std::string& details) {
  std::string out;
  out.reserve(details.size());
  for (size_t i = 0; i < details.size(); ++i) {
    if (details[i] == '|' && i + 1 < details.size() && details[i + 1] == '|') {
      out += "\r\n";
      ++i;
    } else {
      out += details[i];
    }
  }
  return out;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The line must have at least 17 characters, as ParseUpdateLog checks before the call. Digit pairs
// start at index 1, so "3F" in the first pair gives 3 * 16 + 15 = 63 as the first byte. Infinities
// and NaN are refused because stamps are compared by size later.
bool StampOfGroupLine(const std::string& line, double& stamp) {
  uint8_t bytes[8];
  for (size_t i = 0; i < 8; ++i) {
    const int hi = HexDigitValue(line[1 + 2 * i]), lo = HexDigitValue(line[2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  std::memcpy(&stamp, bytes, sizeof stamp);
  return std::isfinite(stamp);
}

// The parts of a logged path below the public folder; empty when it does not lie there or
// names "." or "..".
std::vector<std::string> PartsBelow(const std::string& path, const std::string& folder) {
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The length test comes first, so that path[base.size()] exists. Demanding a slash there keeps
  // "/a/pub2/x" from counting as below "/a/pub". Letter case is ignored in the folder's own part
  // only; the parts below it are returned as written.
  if (base.empty() || path.size() <= base.size() + 1 || path[base.size()] != '/' ||
      strncasecmp(path.c_str(), base.c_str(), base.size()) != 0)
    return {};
  std::vector<std::string> parts;
  size_t start = base.size() + 1;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // One bad part rejects the whole path. An empty part means a doubled or trailing slash, so
    // "/a/pub/x/" gives nothing.
    if (part.empty() || part == "." || part == "..") return {};
    parts.push_back(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Owns one descriptor and closes it once; copying is forbidden because two owners would close the
// same number twice.
class TUpdateFd {
 public:
  explicit TUpdateFd(int fd = -1) : fd_(fd) {}
  ~TUpdateFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TUpdateFd(const TUpdateFd&) = delete;
  TUpdateFd& operator=(const TUpdateFd&) = delete;
  // In the folder walks the next folder is opened relative to the current one before Reset closes
  // the current one.
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Walks the parts from the folder without following any link: every part but the last a
// real folder, the last a regular file, opened for reading. -1 otherwise.
int OpenLoggedFile(const std::string& folder, const std::vector<std::string>& parts) {
  TUpdateFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return -1;
  // O_NOFOLLOW covers only the last component of a name, so each part is opened by itself. The
  // parts must not be empty, since the last one is taken without a test.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = ::openat(dir.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    dir.Reset(next);
  }
  // O_NONBLOCK keeps the open from hanging on a named pipe, which the type check below then turns
  // away.
  const int fd = ::openat(dir.Get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  // The check is made on the open descriptor, so the file examined is the same one that gets read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Short writes are continued until the block is out. On failure the target may hold part of the
// data, and CopyToDocuments removes it.
bool CopyBytes(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w <= 0) return false;
      done += w;
    }
  }
}

// Copies the open source to folder + parts: the folders made (never through a link), the
// file written through a temporary file renamed into place, or (keepExisting) made new only.
bool CopyToDocuments(int source, const std::string& folder, const std::vector<std::string>& parts,
                     bool keepExisting) {
  TUpdateFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return false;
  // The result of mkdirat is not looked at, since the folder usually exists already; the open that
  // follows decides whether there is a real folder to go on with.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    ::mkdirat(dir.Get(), parts[i].c_str(), 0700);
    const int next = ::openat(dir.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return false;
    dir.Reset(next);
  }
  const std::string& name = parts.back();
  if (keepExisting) {
    // O_EXCL makes the open fail when the name is taken, so an existing file is left as it is and
    // is not counted as copied.
    TUpdateFd out(::openat(dir.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.Get() < 0) return false;
    // A half-written file is removed again; otherwise the next run would take it for the user's
    // existing one.
    if (CopyBytes(source, out.Get())) return true;
    ::unlinkat(dir.Get(), name.c_str(), 0);
    return false;
  }
  static int counter = 0;
  // The temporary file lies in the target folder itself, so the rename stays on one file system
  // and replaces the old file in one step. Process id and counter keep the names apart.
  const std::string temp = ".~qvup-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  TUpdateFd out(::openat(dir.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.Get() < 0) return false;
  if (CopyBytes(source, out.Get()) && ::renameat(dir.Get(), temp.c_str(), dir.Get(), name.c_str()) == 0) return true;
  ::unlinkat(dir.Get(), temp.c_str(), 0);
  return false;
}

}  // namespace

bool IsUpdateCheckDue(bool remind, int32_t lastCheckDay, int32_t today, bool hostSet,
                      bool downloaderInstalled) {
  // The subtraction is done in 64 bits so that extreme stored days cannot overflow. With a last
  // check on day 100, day 129 is too early and day 130 is due; a last check in the future gives a
  // negative difference and is not due.
  return remind && hostSet && downloaderInstalled &&
         static_cast<int64_t>(today) - lastCheckDay >= kUpdateCheckIntervalDays;
}

bool IsVersionText(const std::string& text) {
  if (text.empty() || text.size() > 23) return false;
  int parts = 1;
  bool digit = false;
  // digit tells whether the current part has a digit yet, which rules out ".1", "1..2" and "1.". A
  // fourth dot raises parts to 5 and is refused.
  for (char c : text) {
    if (c == '.') {
      if (!digit || ++parts > 4) return false;
      digit = false;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return digit;
}

bool IsPlainUrlPath(const std::string& path) {
  return !path.empty() && path.size() <= 1024 && IsPrintableAscii(path) && path.rfind("//", 0) != 0 &&
         path.find("..") == std::string::npos && path.find("://") == std::string::npos &&
         path.find('\\') == std::string::npos;
}

std::string ReleaseNotesPath(const std::string& ownVersion) {
  return std::string(kReleaseNotesPath) + "?v=" + ownVersion;
}

TUpdateDescription ReadUpdateDescription(const std::string& bytes, const std::string& ownVersion,
                                         std::function<std::string(int year, int month, int day)> formatDate) {
  TUpdateDescription d;
  if (bytes.size() > kMaxUpdateDescriptionBytes) return d;
  if (!formatDate) formatDate = &DefaultReleaseDate;
  // Declared before ini, so that it is destroyed after it and the file outlasts its reader.
  TUpdateBytesFile file(bytes);
  if (file.Name().empty()) return d;
  TIniFile ini(file.Name(), TIniFile::kRead);
  ini.OpenSection("General");
  const int32_t count = ini.ReadInteger("Update_Count", 0, kMaxUpdateSections, 0);
  const std::string url = ini.ReadString("Update_URL", std::string());
  if (IsPlainUrlPath(url)) d.UpdateUrl = url;
  const std::string beta = ini.ReadString("Beta_Version", std::string());
  if (IsVersionText(beta)) d.BetaVersion = beta;
  const std::string betaUrl = ini.ReadString("Beta_URL", std::string());
  if ((betaUrl.rfind("https://", 0) == 0 || betaUrl.rfind("http://", 0) == 0) && betaUrl.size() <= 2048 &&
      IsPrintableAscii(betaUrl))
    d.BetaUrl = betaUrl;
  // From here on the description counts as read, even if a bad date ends the loop early.
  d.Read = true;
  const int32_t own = VersionTextToNumber(ownVersion);
  for (int32_t k = 1; k <= count; ++k) {
    // A count beyond the sections there are ends with the last one.
    const std::string section = "Update_" + std::to_string(k);
    if (!ini.SectionExists(section)) break;
    ini.OpenSection(section);
    const std::string version = ini.ReadString("Version", ownVersion);
    if (!IsVersionText(version)) continue;
    // The sections come in increasing version: from the first newer one on, each is taken. A
    // damaged list's later section that is not newer than this program (one without a
    // version reads as this program's own) is passed over, so that it is never offered.
    if (VersionTextToNumber(version) <= own) continue;
    const int32_t date = ini.ReadInteger("Release_Date", INT32_MIN, INT32_MAX, 0);
    TDateTime value;
    // The date is a number of the form yyyymmdd: 20240315 gives 20240315 / 10000 = 2024, 202403 %
    // 100 = 3 and 20240315 % 100 = 15.
    if (date <= 0 || !TryMakeDate(date / 10000, date / 100 % 100, date % 100, value)) {
      d.BadDate = true;
      // Entries gathered from earlier sections are dropped too, so no partial list of changes is
      // shown; the update address and beta values stay.
      d.NewestVersion.clear();
      d.Changes.clear();
      return d;
    }
    std::string details = ini.ReadString("Details", std::string());
    if (details.size() > kMaxUpdateDetailsBytes) details.resize(kMaxUpdateDetailsBytes);
    // Each entry goes in front of those before it, so sections in increasing order come out newest
    // first.
    d.Changes = FormatText("Version %s (released on %s)", {version, formatDate(date / 10000, date / 100 % 100, date % 100)}) +
                "\r\n-------\r\n" + LineBreaksOf(details) + "\r\n\r\n" + d.Changes;
    // Compared as numbers, so the highest version is found even when the sections are out of
    // order.
    if (d.NewestVersion.empty() || VersionTextToNumber(version) > VersionTextToNumber(d.NewestVersion))
      d.NewestVersion = version;
  }
  return d;
}

std::vector<TUpdateLogGroup> ParseUpdateLog(const std::string& bytes) {
  std::vector<TUpdateLogGroup> groups;
  const size_t size = std::min(bytes.size(), kMaxUpdateLogBytes);
  bool inGroup = false;
  size_t lines = 0;
  // Empty and skipped lines count towards the line limit too.
  for (size_t start = 0; start < size && lines < kMaxUpdateLogLines; ++lines) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos || end > size) end = size;
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.size() == 17 && line[0] == '*') {
      double stamp = 0;
      // A line of this shape always ends the previous group. If its digits are bad, the paths
      // after it are left out instead of joining the older group.
      inGroup = StampOfGroupLine(line, stamp);
      if (inGroup) groups.push_back({stamp, {}});
      continue;
    }
    // A path with a NUL would be cut short when handed to the system as a C string, so it is
    // dropped.
    if (!inGroup || line.find('\0') != std::string::npos) continue;
    TUpdateLogFile file;
    // "/srv/pub/a.txt/!" gives the path "/srv/pub/a.txt" with KeepExisting set.
    if (line.size() > 2 && line.compare(line.size() - 2, 2, "/!") == 0) {
      file.KeepExisting = true;
      line.resize(line.size() - 2);
    }
    file.Path = std::move(line);
    groups.back().Files.push_back(std::move(file));
  }
  return groups;
}

double ReadInstallStamp(const std::string& path) {
  std::string bytes;
  // The limit is one byte over the valid size, so a longer file cannot pass for one of 8 bytes.
  if (!ReadRegularFile(path, 9, bytes) || bytes.size() != 8) return 0;
  double stamp = 0;
  std::memcpy(&stamp, bytes.data(), sizeof stamp);
  return std::isfinite(stamp) ? stamp : 0;
}

TUpdateFolders ProgramUpdateFolders() {
  // Filled by position, so the folder numbers must follow the member order of TUpdateFolders.
  return {ProgramFolder(0), ProgramFolder(1), ProgramFolder(2), ProgramFolder(3), ProgramFolder(4)};
}

int32_t InstallUpdatedFiles(const TUpdateFolders& folders) {
  TQuietSounds quiet;
  const double shared = ReadInstallStamp(folders.Hidden + "install_stamp");
  const double user = ReadInstallStamp(folders.UserData + "install_stamp");
  // Equal stamps mean the user is up to date. A missing user stamp reads as 0, so any positive
  // shared stamp starts the copying.
  if (!(shared > user)) return 0;
  int32_t copied = 0;
  std::string log;
  if (ReadRegularFile(folders.Shared + "Update.log", kMaxUpdateLogBytes + 1, log) && log.size() <= kMaxUpdateLogBytes) {
    // The log may name the public folder as configured or by its resolved path, so both spellings
    // are tried below. If it cannot be resolved, only the configured one is used.
    char* real = ::realpath(folders.Public.c_str(), nullptr);
    const std::string canonical = real ? real : std::string();
    ::free(real);
    for (const TUpdateLogGroup& group : ParseUpdateLog(log)) {
      if (!(group.Stamp > user)) continue;
      for (const TUpdateLogFile& file : group.Files) {
        std::vector<std::string> parts = PartsBelow(file.Path, folders.Public);
        if (parts.empty() && !canonical.empty()) parts = PartsBelow(file.Path, canonical);
        if (parts.empty()) continue;
        TUpdateFd source(OpenLoggedFile(canonical.empty() ? folders.Public : canonical, parts));
        // A file that cannot be opened or copied is passed over without stopping the rest, and it
        // is missing from the returned count.
        if (source.Get() < 0) continue;
        if (CopyToDocuments(source.Get(), folders.Documents, parts, file.KeepExisting)) ++copied;
      }
    }
  }
  // The hidden folder holds the newer stamp. Copying it last means that a run interrupted earlier
  // still finds the user's old stamp and goes through the log again.
  CopyFolderTree(folders.Hidden, folders.UserData, true, false);
  return copied;
}

}  // namespace qv
