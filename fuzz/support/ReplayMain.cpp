// Runs a fuzz target's entry over files without the fuzzer, so that the seeds and the inputs that
// once broke a reader are checked by every test run. usage: qv_replay TARGET PATH...
// Each path is a file or a folder of files; a missing folder is skipped (a target may have no
// hostile inputs yet), but no input at all fails.
// Outside AddressSanitizer (which reserves terabytes of shadow memory) the process runs with a
// bounded address space, so an input that makes a reader run away with memory fails the replay;
// an input that runs longer than a minute fails it too, naming the file, instead of hanging CI.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

#include "support/ReplayTargets.h"

namespace {

constexpr unsigned kSecondsPerInput = 60;
// The input being run, for the time-out message (a signal handler may only read it).
char gCurrent[4096];

extern "C" void OnTimeOut(int) {
  static const char kPrefix[] = "replay: input runs too long: ";
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, kPrefix, sizeof kPrefix - 1);
  n = ::write(STDERR_FILENO, gCurrent, ::strnlen(gCurrent, sizeof gCurrent));
  n = ::write(STDERR_FILENO, "\n", 1);
  ::_exit(1);
}

bool RunFile(const TReplayTarget& target, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty input still gets a valid pointer, as the fuzzer gives it.
  static const uint8_t kNothing = 0;
  const uint8_t* data = bytes.empty() ? &kNothing : reinterpret_cast<const uint8_t*>(bytes.data());
  std::snprintf(gCurrent, sizeof gCurrent, "%s", file.c_str());
  ::alarm(kSecondsPerInput);
  target.Run(data, bytes.size());
  ::alarm(0);
  return true;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The same bound as the hostile-file tests give each reader.
constexpr rlim_t kAddressSpace = rlim_t{1} << 30;

}  // namespace

int main(int argc, char** argv) {
  if (!kAddressSanitizer) {
    const rlimit limit{kAddressSpace, kAddressSpace};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::perror("replay: setrlimit");
  }
  std::signal(SIGALRM, OnTimeOut);
  const TReplayTarget* target = nullptr;
  for (size_t i = 0; argc > 1 && i < kReplayTargetCount; ++i)
    if (std::strcmp(kReplayTargets[i].Name, argv[1]) == 0) target = &kReplayTargets[i];
  if (!target) {
    std::fprintf(stderr, "usage: qv_replay TARGET PATH...; targets:");
    for (size_t i = 0; i < kReplayTargetCount; ++i) std::fprintf(stderr, " %s", kReplayTargets[i].Name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  namespace fs = std::filesystem;
  size_t count = 0;
  bool ok = true;
  for (int i = 2; i < argc; ++i) {
    const fs::path arg = argv[i];
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(arg, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) {
        ok = RunFile(*target, f) && ok;
        ++count;
      }
    } else if (fs::is_regular_file(arg, ec)) {
      ok = RunFile(*target, arg) && ok;
      ++count;
    }
  }
  std::printf("replay: %zu inputs\n", count);
  if (count == 0) {
    std::fprintf(stderr, "replay: no inputs found\n");
    return 1;
  }
  return ok ? 0 : 1;
}
