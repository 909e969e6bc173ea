/*
 * Launches outside programs without waiting for them and brings their exit results back to a
 * polling caller. Open and Run check their arguments and build the list; both end in Spawn, which
 * starts the child and leaves a detached thread waiting on it. That thread moves the callback and
 * its result into the shared state under its lock, and PollResults takes them out and runs the
 * callback on the polling thread. A launch that fails before a child exists calls back at once
 * instead.
 */
#include "platform/shell/Shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace qv::shell {

struct TSpawnShell::TState {
  std::mutex Lock;
  int32_t Running = 0;
  std::vector<std::pair<TOpenDone, int32_t>> Finished;
  std::function<void()> Notice;
};

TSpawnShell::TSpawnShell(std::string program)
    : program_(std::move(program)), state_(std::make_shared<TState>()) {}

// Waiter threads hold the state, not the shell, so a shell may go while openers still run.
TSpawnShell::~TSpawnShell() = default;

// Exit 0 gives 42 and exit 2 gives 2; exit 3, or death by a signal, gives 31.
int32_t TSpawnShell::ResultOfStatus(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return kOpenSucceeded;
    if (WEXITSTATUS(status) == 2) return kOpenNotFound;
  }
  return kOpenFailed;
}

bool IsSafeOpenArgument(const std::string& target) {
  return !target.empty() && target[0] != '-' && target.find('\0') == std::string::npos;
}

void TSpawnShell::Open(const std::string& target, TOpenDone done) {
  if (!IsSafeOpenArgument(target)) {
    if (done) done(kOpenFailed);
    return;
  }
  Spawn({program_, target}, std::move(done));
}

// Values "a.txt", "-b" after the option "-n" give "-n", "--", "a.txt", "-b". Two empty lists also
// give an empty result, so callers must test ok.
std::vector<std::string> RunArguments(const std::string& program, const std::vector<std::string>& options,
                                      const std::vector<std::string>& userValues, bool& ok) {
  auto holdsZero = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  ok = !program.empty() && !holdsZero(program);
  std::vector<std::string> arguments;
  bool needsEnd = false;
  for (const std::string& option : options) ok = ok && !holdsZero(option);
  for (const std::string& value : userValues) {
    ok = ok && !holdsZero(value);
    needsEnd = needsEnd || (!value.empty() && value[0] == '-');
  }
  if (!ok) return {};
  arguments = options;
  if (needsEnd) arguments.emplace_back("--");
  arguments.insert(arguments.end(), userValues.begin(), userValues.end());
  return arguments;
}

void TSpawnShell::Run(const std::string& program, const std::vector<std::string>& options,
                      const std::vector<std::string>& userValues, TOpenDone done) {
  bool ok = false;
  std::vector<std::string> arguments = RunArguments(program, options, userValues, ok);
  if (!ok) {
    if (done) done(kOpenFailed);
    return;
  }
  arguments.insert(arguments.begin(), program);
  Spawn(std::move(arguments), std::move(done));
}

void TSpawnShell::Spawn(std::vector<std::string> args, TOpenDone done) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The program reads nothing from us; its own children outlive it in their own group.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Blocked and ignored signals survive exec, so the child gets an empty mask and default SIGPIPE
  // and SIGCHLD, whatever this process has set.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                      POSIX_SPAWN_SETPGROUP);
  std::vector<char*> argv;
  // argv only points into args, which must stay unchanged until the spawn call.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // A name with "/" runs as given; a bare name is looked up in PATH.
  const bool byPath = args[0].find('/') != std::string::npos;
  const int error = byPath ? posix_spawn(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ)
                           : posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (error != 0) {
    if (done) done(kOpenFailed);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(state_->Lock);
    // Counted before the thread starts, so its decrement cannot come first.
    ++state_->Running;
  }
  std::thread([state = state_, pid, done = std::move(done)]() mutable {
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    const int32_t result = r == pid ? ResultOfStatus(status) : kOpenFailed;
    std::function<void()> notice;
    {
      std::lock_guard<std::mutex> lock(state->Lock);
      // The open leaves Running and enters Finished under one lock, so PollResults never finds it
      // in neither.
      --state->Running;
      state->Finished.emplace_back(std::move(done), result);
      notice = state->Notice;
    }
    // Called with the lock released: the notice may itself call PollResults, which takes the same
    // non-recursive mutex.
    if (notice) notice();
  }).detach();
}

int32_t TSpawnShell::PollResults() {
  std::vector<std::pair<TOpenDone, int32_t>> finished;
  int32_t running;
  {
    std::lock_guard<std::mutex> lock(state_->Lock);
    finished.swap(state_->Finished);
    running = state_->Running;
  }
  // Run outside the lock, so a callback may start another open; the count returned was taken
  // before and leaves that one out.
  for (auto& [done, result] : finished)
    if (done) done(result);
  return running;
}

void TSpawnShell::SetResultNotice(std::function<void()> notice) {
  std::lock_guard<std::mutex> lock(state_->Lock);
  state_->Notice = std::move(notice);
}

namespace {
IShell* gShell = nullptr;
}

IShell& Shell() {
  if (gShell) return *gShell;
  static TSpawnShell opener;
  return opener;
}

// Returns the replaced pointer, so a caller can put it back; nullptr brings back the default
// opener. Nothing is deleted here.
IShell* SetShell(IShell* shell) { return std::exchange(gShell, shell); }

}  // namespace qv::shell
