// Runs a piece of a test in a forked child with a time limit and, where the build allows it,
// a bounded address space: a hang ends in SIGXCPU (processor time, so that a busy machine
// does not make a test fail) or SIGALRM (three times as long by the clock, for a child that
// waits), and a runaway allocation fails in the child instead of taking the machine's memory. The child's own checks report through its
// exit code.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

namespace qv::test {

// True when the build runs under AddressSanitizer, which reserves far more address space
// than any limit a test would set.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__) || defined(QV_ASAN_RUNTIME)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

struct TChildResult {
  bool Exited = false;  // ended by _exit (else by a signal)
  int Code = -1;        // exit code, or the signal number
  bool TimedOut() const {
    return !Exited && (Code == SIGALRM || Code == SIGXCPU || Code == SIGKILL);
  }
  bool Passed() const { return Exited && Code == 0; }
  std::string Describe() const {
    if (TimedOut()) return "timed out";
    return Exited ? "exit code " + std::to_string(Code) : "signal " + std::to_string(Code);
  }
};

// body returns the child's exit code (0: passed). seconds limits its processor time;
// addressSpace (bytes, 0 = none) its address space, left out under AddressSanitizer.
inline TChildResult RunInChild(const std::function<int()>& body, unsigned seconds,
                               uint64_t addressSpace = 0) {
  TChildResult result;
  const pid_t child = ::fork();
  if (child < 0) return result;
  if (child == 0) {
    if (addressSpace && !kAddressSanitizer) {
      rlimit limit{addressSpace, addressSpace};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    rlimit cpu{seconds, seconds + 5};
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::alarm(seconds * 3);
    int code = 1;
    try {
      code = body();
    } catch (...) {
      code = 99;
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  if (WIFEXITED(status)) {
    result.Exited = true;
    result.Code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.Code = WTERMSIG(status);
  }
  return result;
}

}  // namespace qv::test
