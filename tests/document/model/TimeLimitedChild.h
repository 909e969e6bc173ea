// Runs a piece of a test in a forked child that the alarm ends after a time limit, so that a
// hang shows as a failure instead of stopping the test program.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

namespace qv::test {

// "finished" when the body returned within the limit; else what ended the child.
inline std::string RunInChildWithin(unsigned seconds, const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    alarm(seconds);
    body();
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return "lost the child";
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "finished" : "failed";
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "hung";
  return "ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : -1);
}

}  // namespace qv::test
