// The shell service: hands a web address, a mail address or a file to the desktop's opener
// ("xdg-open"). The opener is started with posix_spawn and exactly one argument, never
// through a shell; an argument that is empty, holds a zero byte or begins with "-" is
// refused, so that it can never be taken for an option. The child's exit is collected by a
// waiter thread; the result reaches the caller on the thread that calls PollResults (the
// user-interface thread at idle time), so nothing ever blocks waiting for the opener.
//
// Results follow the old shell's convention: above 32 success; 2 the target was not found
// (the opener exited with status 2); 31 nothing could open it (the opener could not be
// started, or failed in any other way).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv::shell {

inline constexpr int32_t kOpenSucceeded = 42;
inline constexpr int32_t kOpenNotFound = 2;
inline constexpr int32_t kOpenFailed = 31;

// Called once with the result of an open.
using TOpenDone = std::function<void(int32_t result)>;

class IShell {
 public:
  virtual ~IShell() = default;
  // Starts opening the target ("open" verb). done runs once: at once when the opener could
  // not be started, else from PollResults after the opener has ended.
  virtual void Open(const std::string& target, TOpenDone done) = 0;
  // Runs done for every open that has finished since the last call. Result: opens still
  // running.
  virtual int32_t PollResults() = 0;
};

// Starts program (looked up in PATH when it has no "/") with the target as its only
// argument.
class TSpawnShell : public IShell {
 public:
  explicit TSpawnShell(std::string program = "xdg-open");
  ~TSpawnShell() override;
  void Open(const std::string& target, TOpenDone done) override;
  int32_t PollResults() override;

  // The result that an exit status (as waitpid reports it) stands for.
  static int32_t ResultOfStatus(int status);

 private:
  struct TState;
  std::string program_;
  std::shared_ptr<TState> state_;
};

// The installed service; the real opener when none is installed (tests install a recorder).
IShell& Shell();
IShell* SetShell(IShell* shell);

// An argument that may safely be handed to the opener.
bool IsSafeOpenArgument(const std::string& target);

}  // namespace qv::shell
