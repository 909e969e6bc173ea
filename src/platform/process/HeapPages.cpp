#include "platform/process/HeapPages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace qv::platform {

namespace {
constexpr const char kTunable[] = "glibc.malloc.hugetlb";
}  // namespace

std::optional<std::string> HeapTunablesWithHugePages(const char* current) {
  const std::string value = current ? current : "";
  // Tunables are "name=value" pairs separated by colons.
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(':', start);
    if (end == std::string::npos) end = value.size();
    const std::string pair = value.substr(start, end - start);
    if (pair.compare(0, std::strlen(kTunable), kTunable) == 0 &&
        (pair.size() == std::strlen(kTunable) || pair[std::strlen(kTunable)] == '='))
      return std::nullopt;
    start = end + 1;
  }
  std::string result = value;
  if (!result.empty()) result += ':';
  result += kTunable;
  result += "=1";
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
