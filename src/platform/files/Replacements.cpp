/*
 * Builds hidden file names that carry the replaced file's name and the maker's process id, and
 * deletes such files once that process is gone. ReplacementFileName and ParseReplacementFileName
 * must agree on the format, since the sweep learns everything about an entry's origin from its
 * name. The sweep first collects candidates, then checks each one's file type and owner before
 * removing it.
 */
#include "platform/files/Replacements.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <vector>

namespace qv {

namespace {

constexpr std::string_view kReplacementMarker = ".~qv";
// Must equal the width of "%08x" in ReplacementFileName, or the parser refuses the names made
// there.
constexpr size_t kReplacementMixDigits = 8;

std::atomic<uint32_t> g_replacementCounter{0};

// Ten digits fit the largest uint32_t, 4294967295, and keep the parsed id well inside int64_t.
bool IsDecimalText(std::string_view s) {
  if (s.empty() || s.size() > 10) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsLowerHexText(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// True when no process of that id runs (one of another user still runs: EPERM).
bool ProcessGone(int64_t pid) {
  // kill gives zero and negative ids a meaning for process groups, and larger ones would not
  // survive the cast, so none of them reaches it.
  if (pid <= 0 || pid > INT_MAX) return true;
  if (pid == ::getpid()) return false;
  // Signal 0 sends nothing and only tests the id. An id since reused by another process counts as
  // running, so its file stays.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string ReplacementFileName(std::string_view name, uint32_t attempt) {
  const uint64_t stamp =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The multiplier is odd, so different attempts change the folded stamp by different values.
  const uint32_t mix = static_cast<uint32_t>(stamp ^ (stamp >> 32)) ^ (attempt * 0x9E3779B9u);
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, "-%u-%08x", g_replacementCounter.fetch_add(1), mix);
  std::string result = ".";
  result += name;
  result += kReplacementMarker;
  result += std::to_string(static_cast<long long>(::getpid()));
  result += suffix;
  return result;
}

bool ParseReplacementFileName(std::string_view entry, std::string& replaced, int64_t& pid) {
  if (entry.size() < 2 || entry[0] != '.') return false;
  // The last marker counts, as the replaced name may hold one itself. An index below 2 would leave
  // no name after the dot.
  const size_t marker = entry.rfind(kReplacementMarker);
  if (marker == std::string_view::npos || marker < 2) return false;
  // <pid>-<counter>-<mix>
  const std::string_view tail = entry.substr(marker + kReplacementMarker.size());
  const size_t dash1 = tail.find('-');
  if (dash1 == std::string_view::npos) return false;
  const size_t dash2 = tail.find('-', dash1 + 1);
  if (dash2 == std::string_view::npos) return false;
  const std::string_view pidText = tail.substr(0, dash1);
  const std::string_view counter = tail.substr(dash1 + 1, dash2 - dash1 - 1);
  const std::string_view mix = tail.substr(dash2 + 1);
  if (!IsDecimalText(pidText) || !IsDecimalText(counter) || mix.size() != kReplacementMixDigits || !IsLowerHexText(mix))
    return false;
  int64_t value = 0;
  for (char c : pidText) value = value * 10 + (c - '0');
  // In ".a.txt.~qv1234-0-0000abcd" the marker is at 6, so 5 characters from index 1 give "a.txt".
  // Both outputs are set only once the whole entry has passed.
  replaced.assign(entry.substr(1, marker - 1));
  pid = value;
  return true;
}

int32_t RemoveStaleReplacementsAt(int folderFd,
                                  const std::function<bool(std::string_view)>& replaces) {
  if (folderFd < 0) return 0;
  // A descriptor of its own: closedir closes it, the caller keeps folderFd.
  const int own = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return 0;
  // On success the stream owns the descriptor; on failure it must be closed here.
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    ::close(own);
    return 0;
  }
  // Names are copied because readdir may reuse its entry, and deletion waits until the listing is
  // done.
  std::vector<std::string> stale;
  std::string replaced;
  int64_t pid = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (!ParseReplacementFileName(name, replaced, pid)) continue;
    if (replaces && !replaces(replaced)) continue;
    if (!ProcessGone(pid)) continue;
    stale.emplace_back(name);
  }
  ::closedir(dir);
  int32_t removed = 0;
  for (const std::string& name : stale) {
    struct stat st {};
    // A symbolic link is judged as itself, not by its target, and so fails the regular file test
    // below.
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::unlinkat(folderFd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

int32_t RemoveStaleReplacements(const std::string& folder,
                                const std::function<bool(std::string_view)>& replaces) {
  const std::string path = folder.empty() ? std::string(".") : folder;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int32_t removed = RemoveStaleReplacementsAt(fd, replaces);
  ::close(fd);
  return removed;
}

}  // namespace qv
