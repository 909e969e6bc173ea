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
#include <vector>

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
  // Called on the opener's waiter thread each time a result starts waiting for PollResults
  // (empty: nothing), so that a loop asleep until the next input can be woken to poll. It must
  // be safe to run on any thread.
  virtual void SetResultNotice(std::function<void()> notice) { (void)notice; }
  // Starts a program with an argument list, never through a shell: a program given by path
  // runs as given, a bare name is looked up in PATH. options are the caller's own fixed
  // arguments; userValues (file names, addresses) follow them, after "--" when one of them
  // begins with "-", so that none can be taken for an option. An empty program or an
  // argument holding a zero byte is refused. done runs once as for Open (above 32: the
  // program exited with status 0). Without support the answer is kOpenFailed at once.
  virtual void Run(const std::string& program, const std::vector<std::string>& options,
                   const std::vector<std::string>& userValues, TOpenDone done) {
    (void)program;
    (void)options;
    (void)userValues;
    if (done) done(kOpenFailed);
  }
};

// The argument list Run hands to a program (without the program's own name): the options,
// then "--" when a user value begins with "-", then the user values. Empty with ok false
// when the program is empty or an argument holds a zero byte.
std::vector<std::string> RunArguments(const std::string& program, const std::vector<std::string>& options,
                                      const std::vector<std::string>& userValues, bool& ok);

// Starts program (looked up in PATH when it has no "/") with the target as its only
// argument.
class TSpawnShell : public IShell {
 public:
  explicit TSpawnShell(std::string program = "xdg-open");
  ~TSpawnShell() override;
  void Open(const std::string& target, TOpenDone done) override;
  int32_t PollResults() override;
  void SetResultNotice(std::function<void()> notice) override;
  void Run(const std::string& program, const std::vector<std::string>& options,
           const std::vector<std::string>& userValues, TOpenDone done) override;

  // The result that an exit status (as waitpid reports it) stands for.
  static int32_t ResultOfStatus(int status);

 private:
  struct TState;
  // Spawns argv[0] with the arguments (by path when it holds "/", else through PATH) and
  // hands the exit to a waiter thread.
  void Spawn(std::vector<std::string> argv, TOpenDone done);
  std::string program_;
  std::shared_ptr<TState> state_;
};

// The installed service; the real opener when none is installed (tests install a recorder).
IShell& Shell();
IShell* SetShell(IShell* shell);

// An argument that may safely be handed to the opener.
bool IsSafeOpenArgument(const std::string& target);

}  // namespace qv::shell
