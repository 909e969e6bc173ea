#include "platform/process/HeapPages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace qv::platform {

namespace {

// The heap on huge pages, grown 16 MiB at a time (so that growth comes in whole huge pages and
// seldom: the benchmark document's load and layout took some 2,000 faults with huge pages
// alone, some 700 with the larger steps).
struct TTunable {
  const char* Name;
  const char* Value;
};
constexpr TTunable kTunables[] = {{"glibc.malloc.hugetlb", "1"},
                                  {"glibc.malloc.top_pad", "16777216"}};

bool NamesTunable(const std::string& value, const char* name) {
  // Tunables are "name=value" pairs separated by colons.
  const size_t n = std::strlen(name);
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(':', start);
    if (end == std::string::npos) end = value.size();
    if (end - start >= n && value.compare(start, n, name) == 0 &&
        (end - start == n || value[start + n] == '='))
      return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> HeapTunablesWithHugePages(const char* current) {
  const std::string value = current ? current : "";
  // A user's own choice of huge pages, also "off", stands: then nothing is added.
  if (NamesTunable(value, kTunables[0].Name)) return std::nullopt;
  std::string result = value;
  for (const TTunable& tunable : kTunables) {
    if (NamesTunable(value, tunable.Name)) continue;
    if (!result.empty()) result += ':';
    result += tunable.Name;
    result += '=';
    result += tunable.Value;
  }
  return result;
}

void UseHugePagesForHeap() {
  if (std::getenv("QV_NO_HUGE_HEAP")) return;
  const std::optional<std::string> tunables = HeapTunablesWithHugePages(std::getenv("GLIBC_TUNABLES"));
  if (!tunables) return;
  // The arguments as this process got them (NUL-separated).
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (cmdline.empty()) return;
  std::vector<char*> args;
  for (size_t i = 0; i < cmdline.size(); i += std::strlen(cmdline.data() + i) + 1)
    args.push_back(const_cast<char*>(cmdline.data() + i));
  args.push_back(nullptr);
  if (setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0) return;
  // Guards against a loop should the C library not keep the variable.
  setenv("QV_NO_HUGE_HEAP", "1", 1);
  // The executable by its own path, so that the process keeps its name (a restart through
  // /proc/self/exe would be called "exe"). A replaced or deleted executable is not restarted.
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) {
    path[length] = 0;
    execv(path, args.data());
  }
  // Not restarted: the process goes on as it was.
  unsetenv("QV_NO_HUGE_HEAP");
}

}  // namespace qv::platform
