// Start and exit of the whole program: `quorvane -sd` (end once started) with a one-paragraph
// document, on the headless window system, in a fresh settings folder, run as a child process
// as a user would start it (the loader, the heap's second start, the hand-over socket, the
// main window with its bars and the document, then the shut-down). Reported per start: the
// wall time to the child's end, its CPU time (user + system) and its peak resident memory, the
// medians of the runs (goals: 30 ms of CPU and 12 MiB). The program is the build's
// "quorvane" beside the bench folder, or QV_PROGRAM.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ProgramChild.h"

extern char** environ;

namespace {

double StartBenchMs(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

void BM_StartAndExit(benchmark::State& state) {
  const std::string program = bench::ProgramPath();
  if (!std::filesystem::exists(program)) {
    state.SkipWithError(("no program at " + program).c_str());
    return;
  }
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("qv-start-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch / "run");
  std::filesystem::permissions(scratch / "run", std::filesystem::perms::owner_all);
  const std::string document = (scratch / "one.rtf").string();
  std::ofstream(document) << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\pard One paragraph.\\par}";
  // The child's environment: ours without the display, with the scratch folders.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    static const char* const kDropped[] = {"DISPLAY=", "HOME=", "XDG_", "QV_WINDOW_BACKEND="};
    if (std::none_of(std::begin(kDropped), std::end(kDropped), [&](const char* p) { return entry.rfind(p, 0) == 0; }))
      env.push_back(entry);
  }
  env.push_back("HOME=" + scratch.string());
  env.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
  env.push_back("XDG_DATA_HOME=" + (scratch / "data").string());
  env.push_back("XDG_STATE_HOME=" + (scratch / "state").string());
  env.push_back("XDG_CACHE_HOME=" + (scratch / "cache").string());
  env.push_back("XDG_RUNTIME_DIR=" + (scratch / "run").string());
  env.push_back("QV_WINDOW_BACKEND=headless");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program, arg1 = "-sd", arg2 = document;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::vector<double> walls, cpus, peaks;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("spawn failed");
      break;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program did not end with status 0");
      break;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
    walls.push_back(wall * 1e3);
    cpus.push_back(StartBenchMs(usage.ru_utime) + StartBenchMs(usage.ru_stime));
    peaks.push_back(static_cast<double>(usage.ru_maxrss) / 1024.0);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  state.counters["wall_ms"] = bench::Median(walls);
  state.counters["cpu_ms"] = bench::Median(cpus);
  state.counters["peak_mib"] = bench::Median(peaks);
  state.SetLabel("medians; goals 30 ms of CPU, 12 MiB");
}
BENCHMARK(BM_StartAndExit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace
