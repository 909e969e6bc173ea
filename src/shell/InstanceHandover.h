// The hand-over between instances. The first instance takes an exclusive lock on the file
// "lock-KEY" of the hand-over folder and listens on the stream socket "socket-KEY" beside it; a
// second instance started with documents connects, asks whether documents can be taken, hands
// over each name and ends.
//
// The KEY (16 hexadecimal digits) is made of the X display the instance shows its windows on
// (":0", ":0.0" and "unix:0" are one display; a headless run has its own) and the canonical
// path of the folder holding its settings: every login of the user shares the folder, and a
// document goes only to an instance on the same display with the same settings. An instance on
// another display, or with another HOME or settings file, is not asked; the start goes on
// normally.
//
// The folder is $XDG_RUNTIME_DIR/quorvane (without that variable: "quorvane-" and the user id in
// the system's temporary folder), created with mode 0700 and used only when it is a real folder
// owned by this user with mode 0700. The socket has mode 0600; a socket left by a holder that
// died (nobody listens, nobody holds its lock) is removed by the next start that finds it, or
// once the lock is won.
//
// A request is a frame: the code (one byte, 0 to 6), the length of the path (32 bits, little
// endian) and, for codes 2 and 3, the path; the answer is one byte, 0 or 1.
//   0 restore the application and bring it to the front (answer 0)
//   1 can you take documents? (1 when fewer than 100 documents are open and waiting, and the
//     program is not in its close query)
//   2 take the path to open (1: it waits to be opened); 3 the same, to open, print and close
//   4 is the application minimised?  5 minimise it (answer 0)
//   6 were you started with both DontLoadSettings and DontSaveSettings?
// An instance that terminates, runs its exception guard or was started to print answers 0 to
// everything and does nothing.
//
// No request waits on an open: an open may ask questions (or a modal window may be up already),
// and meanwhile the sender would wait without a window and the socket would go unserved. Taken
// documents wait in the receiver's queue and are opened, in order, as soon as the program can
// open them (no modal window, no mouse drag). The sender waits a short time for each answer; a
// running instance that does not answer in that time is given up, and the new start opens its
// documents itself.
//
// The receiver trusts nothing: a peer whose user id (SO_PEERCRED) is not ours is closed
// unanswered; a path that is empty, not absolute, longer than 4096 bytes or holding a zero byte,
// a code above 6 and a length for a code without path are answered 0; a length above 4096
// ends the connection; a connection ends after 1000 requests, and a peer that stops mid-frame or
// sends nothing for the read time-out is dropped. Requests are served on the user-interface
// thread between messages (the listening socket is part of the message loop's wait, also in
// modal loops).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

inline constexpr size_t kMaxHandoverPath = 4096;
inline constexpr int32_t kMaxHandoverRequests = 1000;
inline constexpr int32_t kHandoverReadTimeoutMs = 2000;
// How long a sender waits for an answer before it gives the running instance up.
inline constexpr int32_t kHandoverAnswerWaitMs = 5000;

enum THandoverCode : uint8_t {
  hcRestore = 0,
  hcCanOpen = 1,
  hcOpen = 2,
  hcOpenAndPrint = 3,
  hcIsMinimised = 4,
  hcMinimise = 5,
  hcNoSettingsRun = 6,
};

// What the receiver does for the codes (the running program's main window and dispatcher; tests
// give their own).
class IHandoverReceiver {
 public:
  virtual ~IHandoverReceiver() = default;
  // Terminating, in the exception guard, or started to print.
  virtual bool Refusing() = 0;
  // Code 1: room for more documents (open and waiting), and not closing.
  virtual bool CanTakeDocuments() = 0;
  // Codes 2 and 3: the document joins the queue of waiting documents (false: not taken).
  virtual bool Take(const std::string& path, bool print) = 0;
  // The waiting documents can be opened now: no modal window, no mouse drag.
  virtual bool CanOpenNow() = 0;
  virtual bool Open(const std::string& path) = 0;
  // The document just opened is printed and closed.
  virtual void PrintAndClose() = 0;
  virtual void RestoreAndBringToFront() = 0;
  virtual bool IsMinimised() = 0;
  virtual void Minimise() = 0;
  virtual bool StartedWithoutSettings() = 0;
};

// The answer to one request.
uint8_t AnswerHandoverRequest(IHandoverReceiver& receiver, uint8_t code, const std::string& path);

// The documents taken and not yet opened.
class THandoverQueue {
 public:
  // False when kMaxHandoverWaiting documents wait already.
  bool Add(const std::string& path, bool print);
  size_t Size() const { return waiting_.size(); }
  // Opens the waiting documents in order while the receiver can open them (each brought to the
  // front, a document to print printed and closed). True when none waits any more. An open
  // that asks a question does not open the next ones meanwhile: they wait for the next call.
  bool OpenWaiting(IHandoverReceiver& receiver);
  void Clear() { waiting_.clear(); }

 private:
  struct TWaiting {
    std::string Path;
    bool Print = false;
  };
  std::vector<TWaiting> waiting_;
  bool opening_ = false;
};
inline constexpr size_t kMaxHandoverWaiting = 100;
// The path may travel in a frame: not empty, absolute, at most 4096 bytes, no zero byte.
bool IsHandoverPath(const std::string& path);
// The bytes of a request.
std::string HandoverFrame(uint8_t code, const std::string& path);

// The hand-over folder, created when missing; empty when it cannot serve (not a real folder,
// another owner, other permissions).
std::string HandoverFolder();

// Which instances may take each other's documents.
struct THandoverIdentity {
  std::string Display;         // the X display; empty for a headless run
  std::string SettingsFolder;  // the folder holding the settings file
  // A run that neither loads nor saves settings (a test copy): it serves a key of its own, so
  // that documents never go to it and the instance that started it can find it.
  bool WithoutSettings = false;
};
// The display without its screen number and without the "unix" host: ":0.0" and "unix:0" are
// ":0"; empty (headless) stays empty.
std::string NormalisedDisplay(const std::string& display);
// The key of the socket and lock names: 16 hexadecimal digits of a hash of the normalised
// display and the canonical settings folder (a folder that does not exist is normalised as
// written).
std::string HandoverKey(const THandoverIdentity& identity);
// This run: the display set with SetHandoverDisplay (src/app sets DISPLAY's value when the
// windows go to X11; empty, headless, until then) and the folder of the settings store the
// options are read from (the ini file's folder, else the registry's).
THandoverIdentity ProgramHandoverIdentity();
void SetHandoverDisplay(const std::string& display);
std::string ProgramHandoverKey();
// The key of a test copy of this run (the identity with WithoutSettings); equal to
// ProgramHandoverKey() when this run is one.
std::string TestCopyHandoverKey();

// Serves one accepted connection until the peer closes it, breaks a rule or stops sending;
// closes fd. The peer's user id is asked first.
void ServeHandoverConnection(int fd, IHandoverReceiver& receiver);
// Replaces the look-up of a connection's peer user id (tests; an empty function restores it).
// False: the peer is unknown.
void SetHandoverPeerUidSource(std::function<bool(int fd, uid_t& uid)> source);

// The first instance's side: the lock and the listening socket.
class THandoverServer {
 public:
  THandoverServer() = default;
  ~THandoverServer();
  THandoverServer(const THandoverServer&) = delete;
  THandoverServer& operator=(const THandoverServer&) = delete;
  // Takes the lock of the key (ProgramHandoverKey() when empty) in the folder (HandoverFolder()
  // when empty) and listens. False when another process holds the lock or the folder cannot
  // serve.
  bool Start(const std::string& folder = {}, const std::string& key = {});
  // Watches the socket in the message loop's wait (SetWaitDescriptor); each connection is served
  // with the receiver, which must live until Stop.
  void WatchInMessageLoop(IHandoverReceiver& receiver);
  // Accepts and serves one waiting connection (nothing when none waits).
  void AcceptOne(IHandoverReceiver& receiver);
  // Stops listening, removes the socket and releases the lock.
  void Stop();
  bool Running() const { return listenFd_ >= 0; }
  int ListenFd() const { return listenFd_; }
  const std::string& SocketPath() const { return socketPath_; }
  const std::string& LockPath() const { return lockPath_; }

 private:
  std::string socketPath_;
  std::string lockPath_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  bool watched_ = false;
};

// The second instance's side: a connection to the running instance.
class THandoverClient {
 public:
  THandoverClient() = default;
  ~THandoverClient();
  THandoverClient(const THandoverClient&) = delete;
  THandoverClient& operator=(const THandoverClient&) = delete;
  // Connects to the instance of the key (ProgramHandoverKey() when empty) in the folder
  // (HandoverFolder() when empty). A socket nobody listens on while nobody holds its lock is
  // left over from an instance that died: it is removed. A listener of another user is left.
  bool Connect(const std::string& folder = {}, const std::string& key = {});
  // Sends a request and waits for its answer (bounded by the read time-out); 0 when the path
  // cannot travel or the connection failed.
  uint8_t Send(uint8_t code, const std::string& path = {});
  bool Connected() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Every running instance, also one that does not hold the lock (it opened its documents itself
// while the first showed a modal dialog), holds an exclusive lock on its own marker file
// "instance-" + process id in the hand-over folder while it runs.
class TInstanceMarker {
 public:
  TInstanceMarker() = default;
  ~TInstanceMarker() { Release(); }
  TInstanceMarker(const TInstanceMarker&) = delete;
  TInstanceMarker& operator=(const TInstanceMarker&) = delete;
  bool Hold(const std::string& folder = {});
  // Removes the marker.
  void Release();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// Mode 0 of the search: another process holds a lock (of any key) or the marker of a running
// instance (so that no instance removes the shared temporary files, safe copies among them,
// while another runs).
bool AnotherInstanceRunning(const std::string& folder = {});
// Modes 1 and 2 (an instance of the key that answers code 1 with 1) and 3 (one that answers
// code 6 with 1): the connection to it, or nullptr. Mode 0 gives a connection when an instance
// of the key runs.
std::unique_ptr<THandoverClient> FindRunningInstance(int32_t mode, const std::string& folder = {},
                                                     const std::string& key = {});

// The command line's documents handed to the running instance: start mode 1 opens, 2 prints
// (not with PrintTo or NoPrintDialog); a document project among the names hands nothing over.
// Each name is made absolute first (ResolveCommandLineName). True when every one was taken; an
// instance that stops answering (kHandoverAnswerWaitMs each) or refuses one gives false, and
// this start opens them itself.
struct THandoverRequest {
  int32_t StartMode = 0;  // 0 no documents, 1 to open, 2 to print
  std::vector<std::string> Names;
  bool PrintTo = false;
  bool NoPrintDialog = false;
};
bool PassFilesToRunningInstance(const THandoverRequest& request, const std::string& folder = {},
                                const std::string& key = {});
// The same for this run's command line (StartupFileList, StartupDocMode, the switches).
bool PassFilesToRunningInstance();

// The running program's receiver: the main window, the dispatcher and the command manager.
// Taken documents wait in its queue, which a timer of the thread empties once the program can
// open them (also while a modal window ends, when the main window is enabled again).
IHandoverReceiver& ProgramHandoverReceiver();

// Start-up: mode 0 answers SetAnotherInstanceRunningHook; the first instance takes the lock and
// serves hand-overs from the message loop. Uninstall stops serving and releases the lock
// (before the main window goes); the mode-0 question stays.
// True when this instance holds the lock.
bool InstallInstanceHandover();
void UninstallInstanceHandover();
// Fills the uninstall context's question with mode 0.
struct TUninstallContext;
void FillUninstallInstanceCheck(TUninstallContext& context);

}  // namespace qv
