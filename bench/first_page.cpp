// The first page of a long document: `quorvane DOC` with the 500-page benchmark document
// (../shared/tools/gen_rtf.py OUT.rtf 3000 30) on the headless window system, in a fresh
// settings folder, run as a child process as a user would start it, from the spawn to the
// first paint that puts the document's pages on its window (the goal: 0.3 s). The program
// marks that paint on standard error when QV_REPORT_FIRST_PAGE is set (src/app/main.cpp),
// with its clock, its CPU time so far and the pages laid out by then; the child is then ended
// through SIGTERM: with status 0 (the close query of an unmodified document) or, before its
// message loop runs, by the signal itself. One start before the timed ones, ended once its loop
// runs, makes the settings, so that the timed starts are later runs (no first-run question,
// the templates written). Reported: the medians of the wall time and
// the child's CPU time to the first page, the pages laid out then and the count of starts
// whose first paint came before all pages were laid out. The program is the build's
// "quorvane" beside the bench folder, or QV_PROGRAM.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/GeneratedDocument.h"
#include "support/ProgramChild.h"

extern char** environ;

namespace {

long long FirstPageMonotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

struct TFirstPageMark {
  bool Seen = false;
  long long MonotonicUs = 0, CpuUs = 0;
  int LaidOut = 0, Complete = 0;
};

// One start: spawned with standard error on a pipe, read until the mark (30 s at most), then
// ended lingerMs later; false when the child did not paint a page or did not end as it should.
bool FirstPageStart(const std::string& program, char* const* argv, char* const* envp, int lingerMs,
                    long long& spawnedUs, TFirstPageMark& mark, std::string& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = "no pipe";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  spawnedUs = FirstPageMonotonicUs();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    error = "spawn failed";
    return false;
  }
  std::string text;
  const long long deadline = spawnedUs + 30000000LL;
  bool ended = false;
  char buffer[4096];
  while (!mark.Seen) {
    const long long left = deadline - FirstPageMonotonicUs();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left / 1000) + 1) <= 0) continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) {
      ended = true;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
    const size_t at = text.find("first page painted:");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      mark.Seen = std::sscanf(text.c_str() + at,
                              "first page painted: monotonic_us=%lld cpu_us=%lld pages=%*d-%*d laid_out=%d complete=%d",
                              &mark.MonotonicUs, &mark.CpuUs, &mark.LaidOut, &mark.Complete) == 4;
      if (!mark.Seen) break;
    }
  }
  if (!ended) {
    if (lingerMs > 0) usleep(static_cast<useconds_t>(lingerMs) * 1000);
    kill(pid, SIGTERM);
  }
  // The rest of its output is read away, so that the child never waits on a full pipe.
  while (read(fds[0], buffer, sizeof buffer) > 0) {
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  const bool waited = ::wait4(pid, &status, 0, &usage) == pid;
  const bool endedWell = (WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                         (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM && !ended);
  if (!waited || !endedWell) {
    error = "the program did not end with status 0 or by SIGTERM";
    return false;
  }
  if (!mark.Seen) error = "no page was painted";
  return mark.Seen;
}

void BM_FirstPageOfLongDocument(benchmark::State& state) {
  const std::string program = bench::ProgramPath();
  if (!std::filesystem::exists(program)) {
    state.SkipWithError(("no program at " + program).c_str());
    return;
  }
  const std::string document = bench::GeneratedBenchDocument("first-page", 3000, 30);
  if (document.empty()) {
    state.SkipWithError("no generated file (python3 and ../shared/tools/gen_rtf.py needed)");
    return;
  }
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("qv-first-page-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch / "run");
  std::filesystem::permissions(scratch / "run", std::filesystem::perms::owner_all);
  struct TScratchGoes {
    const std::filesystem::path& Folder;
    ~TScratchGoes() {
      std::error_code ignored;
      std::filesystem::remove_all(Folder, ignored);
    }
  } scratchGoes{scratch};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    static const char* const kDropped[] = {"DISPLAY=", "HOME=", "XDG_", "QV_WINDOW_BACKEND=", "QV_REPORT_FIRST_PAGE="};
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
  env.push_back("QV_REPORT_FIRST_PAGE=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program, arg1 = document;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};

  std::string error;
  long long spawnedUs = 0;
  TFirstPageMark warmUp;
  if (!FirstPageStart(program, argv, envp.data(), 1500, spawnedUs, warmUp, error)) {
    state.SkipWithError(("first start: " + error).c_str());
    return;
  }
  std::vector<double> walls, cpus, laidOut;
  int beforeAllPages = 0;
  for (auto _ : state) {
    TFirstPageMark mark;
    if (!FirstPageStart(program, argv, envp.data(), 0, spawnedUs, mark, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    const double wall = static_cast<double>(mark.MonotonicUs - spawnedUs) / 1e3;
    state.SetIterationTime(wall / 1e3);
    walls.push_back(wall);
    cpus.push_back(static_cast<double>(mark.CpuUs) / 1e3);
    laidOut.push_back(mark.LaidOut);
    if (!mark.Complete) ++beforeAllPages;
  }
  state.counters["wall_ms"] = bench::Median(walls);
  state.counters["cpu_ms"] = bench::Median(cpus);
  state.counters["pages_laid_out"] = bench::Median(laidOut);
  state.counters["before_all_pages"] = beforeAllPages;
  state.SetLabel("medians, spawn to the first page painted; goal 300 ms");
}
BENCHMARK(BM_FirstPageOfLongDocument)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace
