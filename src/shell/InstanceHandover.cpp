// The hand-over between instances over a Unix socket.

#include "shell/InstanceHandover.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "foundation/ICommandManager.h"
#include "foundation/Constant.h"
#include "foundation/FileAssoc.h"
#include "foundation/FileNames.h"
#include "foundation/GeneralOptions.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "framework/Forms.h"
#include "generated/CommandIds.h"
#include "platform/RegistryStore.h"
#include "platform/window/Window.h"
#include "shell/DocDispatcher.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

// Lets a later start of the program hand documents and window commands to an instance already
// running for the same user. The first instance locks a file named after a key, binds a socket
// beside it and answers from its message loop; a later one connects and sends frames of one code
// byte, four length bytes and a path, reading one answer byte for each. Accepted paths wait in a
// queue that a timer empties when the main window is free. The key covers display and settings
// folder, so both sides must derive it alike. Separate marker files show whether another instance
// runs under a different key.
constexpr size_t kHandoverHeaderSize = 5;

std::function<bool(int, uid_t&)>& HandoverPeerUidSource() {
  static std::function<bool(int, uid_t&)> source;
  return source;
}

// Unless a source is installed, the kernel names the user at the other end, so the identity does
// not depend on anything the peer sends.
bool HandoverPeerUid(int fd, uid_t& uid) {
  if (const auto& source = HandoverPeerUidSource()) return source(fd, uid);
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return false;
  uid = cred.uid;
  return true;
}

// The steady clock keeps deadlines right when the system time is changed.
int64_t HandoverNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// An end of stream at byte 0 is a peer that stopped between frames; an end after some bytes is a
// broken frame and counts as Failed.
enum class THandoverRead { Done, ClosedBeforeFirstByte, Failed };

// Reads exactly count bytes before the deadline.
THandoverRead HandoverReadExact(int fd, void* buffer, size_t count, int64_t deadline) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    // The time left is worked out again on each pass, so a peer sending single bytes cannot
    // stretch the wait: 400 ms into a 1000 ms limit, poll gets at most 600.
    const int64_t left = deadline - HandoverNowMs();
    if (left <= 0) return THandoverRead::Failed;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return THandoverRead::Failed;
    const ssize_t n = ::recv(fd, out + done, count - done, 0);
    // Readiness from poll is no promise that recv delivers, so an interrupted or empty read goes
    // back to poll under the same deadline.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n == 0 && done == 0) return THandoverRead::ClosedBeforeFirstByte;
    if (n <= 0) return THandoverRead::Failed;
    done += static_cast<size_t>(n);
  }
  return THandoverRead::Done;
}

bool HandoverWriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // One send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL a peer that
    // has closed its end would raise SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

constexpr const char* kSocketPrefix = "socket-";
constexpr const char* kLockPrefix = "lock";  // "lock-" and the key; "lock" of older runs

std::string KeyOr(const std::string& key) { return key.empty() ? ProgramHandoverKey() : key; }

bool HandoverSocketAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path must fit with its terminating zero, so a length equal to the array size is already
  // too long. A shortened path would name a different socket.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The result can still be empty when the default folder cannot be used, so callers test it before
// building file names.
std::string HandoverFolderOr(const std::string& folder) { return folder.empty() ? HandoverFolder() : folder; }

// The program's own server (the installed one), so that the program never asks itself.
THandoverServer& ProgramHandoverServer() {
  static THandoverServer server;
  return server;
}

TInstanceMarker& ProgramInstanceMarker() {
  static TInstanceMarker marker;
  return marker;
}

constexpr const char* kInstanceMarkerPrefix = "instance-";

// Another process holds the lock of a file of the folder whose name begins with the prefix
// (own: a path of this process to skip).
bool OtherHolderOfFiles(const std::string& folder, const char* namePrefix, const std::string& own) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool held = false;
  const size_t prefix = std::strlen(namePrefix);
  while (!held) {
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    if (std::strncmp(entry->d_name, namePrefix, prefix) != 0) continue;
    const std::string path = folder + entry->d_name;
    // A flock belongs to the open file description, not to the process. Opening our own locked
    // file again would therefore conflict with our own lock and report this process as another
    // holder.
    if (path == own) continue;
    // O_NONBLOCK keeps the open from hanging on a FIFO of a matching name, and O_NOFOLLOW refuses
    // a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    // A shared request fails only against an exclusive lock, so two processes probing at once do
    // not mistake each other for holders. A file left by a dead process can be locked and does not
    // count.
    held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
  }
  ::closedir(dir);
  return held;
}

}  // namespace

// A relative path would be resolved against the receiver's working directory, and a zero byte
// would cut the name short in C file calls; both are rejected on either side of the socket.
bool IsHandoverPath(const std::string& path) {
  return !path.empty() && path.size() <= kMaxHandoverPath && path[0] == '/' &&
         path.find('\0') == std::string::npos;
}

std::string HandoverFrame(uint8_t code, const std::string& path) {
  std::string frame(kHandoverHeaderSize, '\0');
  frame[0] = static_cast<char>(code);
  const auto length = static_cast<uint32_t>(path.size());
  // The length goes out lowest byte first: a path of 300 bytes (0x12C) gives 2C 01 00 00.
  // ServeHandoverConnection puts it together in the same order.
  for (int i = 0; i < 4; ++i) frame[1 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return frame + path;
}

// An answer of 0 means no, refused or unknown code, and it is also the reply to commands that have
// no result, such as hcRestore.
uint8_t AnswerHandoverRequest(IHandoverReceiver& receiver, uint8_t code, const std::string& path) {
  if (receiver.Refusing()) return 0;
  switch (code) {
    case hcRestore:
      receiver.RestoreAndBringToFront();
      return 0;
    case hcCanOpen:
      return receiver.CanTakeDocuments() ? 1 : 0;
    case hcOpen:
    case hcOpenAndPrint:
      // Asked again although the sender may have sent hcCanOpen first, because earlier paths on
      // the same connection may have filled the last places.
      if (!IsHandoverPath(path) || !receiver.CanTakeDocuments()) return 0;
      // A 1 says that the path was queued, not that the document has been opened.
      return receiver.Take(path, code == hcOpenAndPrint) ? 1 : 0;
    case hcIsMinimised:
      return receiver.IsMinimised() ? 1 : 0;
    case hcMinimise:
      receiver.Minimise();
      return 0;
    case hcNoSettingsRun:
      return receiver.StartedWithoutSettings() ? 1 : 0;
    default:
      return 0;
  }
}

bool THandoverQueue::Add(const std::string& path, bool print) {
  if (waiting_.size() >= kMaxHandoverWaiting) return false;
  waiting_.push_back({path, print});
  return true;
}

bool THandoverQueue::OpenWaiting(IHandoverReceiver& receiver) {
  // An open's question runs a modal loop, whose timer would come back here.
  if (opening_) return waiting_.empty();
  opening_ = true;
  // The destructor clears the flag even when an open throws; otherwise the queue would stay
  // blocked for good.
  struct TEndOpening {
    bool& Opening;
    ~TEndOpening() { Opening = false; }
  } end{opening_};
  // The conditions are tested again before each document, since opening the previous one can run a
  // modal loop or reach the document limit.
  while (!waiting_.empty() && !receiver.Refusing() && receiver.CanOpenNow()) {
    const TWaiting next = waiting_.front();
    // The entry is copied and removed before the open, so a path added meanwhile cannot invalidate
    // it, and a document that fails to open is not tried again.
    waiting_.erase(waiting_.begin());
    const bool opened = receiver.Open(next.Path);
    receiver.RestoreAndBringToFront();
    // Printing takes no path and works through general commands, so it runs only when this
    // document did open.
    if (opened && next.Print) receiver.PrintAndClose();
  }
  return waiting_.empty();
}

// Spellings of one display server become equal: "unix:0.1" and ":0" both give ":0", while
// "host:10.0" gives "host:10". Text without a colon is returned unchanged.
std::string NormalisedDisplay(const std::string& display) {
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return display;
  std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  if (host == "unix") host.clear();
  // The screen number after the display number does not change the server.
  const size_t dot = number.find('.');
  if (dot != std::string::npos) number.resize(dot);
  return host + ":" + number;
}

namespace {

std::string CanonicalFolder(const std::string& folder) {
  if (folder.empty()) return folder;
  std::error_code error;
  // The weakly canonical form also works for a folder that does not exist yet and resolves links
  // in the part that does, so different routes to one folder give one key.
  std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, error), error);
  if (error) path = std::filesystem::path(folder).lexically_normal();
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string& HandoverDisplay() {
  static std::string display;
  return display;
}

}  // namespace

std::string HandoverKey(const THandoverIdentity& identity) {
  // 64-bit FNV-1a over both parts, a zero byte between them.
  std::string text = NormalisedDisplay(identity.Display) + std::string(1, '\0') + CanonicalFolder(identity.SettingsFolder);
  // The extra part gives runs without settings a key of their own, so they do not meet ordinary
  // runs on the same display and folder.
  if (identity.WithoutSettings) text += std::string(1, '\0') + "no settings";
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string key(16, '0');
  // Digits are filled from the right and leading zeros stay, so the key always has 16 characters:
  // a hash of 0x2F ends in "2f" after fourteen zeros.
  for (int i = 15; i >= 0; --i, hash >>= 4) key[static_cast<size_t>(i)] = kDigits[hash & 0xF];
  return key;
}

// Must be called before a key is computed: the server and a later client find each other only when
// both used the same display.
void SetHandoverDisplay(const std::string& display) { HandoverDisplay() = display; }

THandoverIdentity ProgramHandoverIdentity() {
  THandoverIdentity identity;
  identity.Display = HandoverDisplay();
  // The store ReadStorage chooses: an ini file named by the switches (or beside a portable
  // program), else the registry.
  const bool fromIni = SwitchPresent(swLoadSettingsFromIni) ||
                       (PortableMode() && FileExistsPlain(OptionsHolder().SettingsFileName()));
  identity.SettingsFolder =
      fromIni ? ExtractFilePathPart(FullPathOf(OptionsHolder().SettingsFileName())) : RegStoreFolder();
  // Both switches are needed; a run with just one of them shares the ordinary key.
  identity.WithoutSettings = SwitchPresent(swDontLoadSettings) && SwitchPresent(swDontSaveSettings);
  return identity;
}

std::string ProgramHandoverKey() { return HandoverKey(ProgramHandoverIdentity()); }

// Gives the key that a run with both no-settings switches would have on this display and folder,
// whatever switches this process has.
std::string TestCopyHandoverKey() {
  THandoverIdentity identity = ProgramHandoverIdentity();
  identity.WithoutSettings = true;
  return HandoverKey(identity);
}

std::string HandoverFolder() {
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/')
    folder = std::string(runtime) + "/quorvane";
  else
    folder = "/tmp/quorvane-" + std::to_string(::geteuid());
  // An existing folder is accepted here, so the next check decides whether it is private to the
  // effective user. On failure the result is empty and callers give up the hand-over.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!IsPrivateFolder(folder, ::geteuid())) return {};
  return folder + "/";
}

// Installing an empty function brings back the kernel's answer.
void SetHandoverPeerUidSource(std::function<bool(int fd, uid_t& uid)> source) {
  HandoverPeerUidSource() = std::move(source);
}

// Takes ownership of the descriptor and closes it on every return. It runs inside the message
// loop, so the request count and the read timeouts limit how long one connection can hold the
// program up.
void ServeHandoverConnection(int fd, IHandoverReceiver& receiver) {
  struct TCloseHandoverFd {
    int Fd;
    ~TCloseHandoverFd() { ::close(Fd); }
  } closer{fd};
  uid_t peer = 0;
  if (!HandoverPeerUid(fd, peer) || peer != ::geteuid()) return;
  for (int32_t served = 0; served < kMaxHandoverRequests; ++served) {
    uint8_t header[kHandoverHeaderSize];
    const THandoverRead read = HandoverReadExact(fd, header, sizeof header, HandoverNowMs() + kHandoverReadTimeoutMs);
    if (read != THandoverRead::Done) return;
    const uint8_t code = header[0];
    const uint32_t length = static_cast<uint32_t>(header[1]) | (static_cast<uint32_t>(header[2]) << 8) |
                            (static_cast<uint32_t>(header[3]) << 16) | (static_cast<uint32_t>(header[4]) << 24);
    // Tested before memory is set aside for the path. The connection ends after the answer because
    // the unread path bytes would otherwise be taken for the next header.
    if (length > kMaxHandoverPath) {
      HandoverWriteAll(fd, std::string(1, '\0'));
      return;
    }
    std::string path(length, '\0');
    if (length > 0 &&
        HandoverReadExact(fd, path.data(), length, HandoverNowMs() + kHandoverReadTimeoutMs) != THandoverRead::Done)
      return;
    const bool takesPath = code == hcOpen || code == hcOpenAndPrint;
    uint8_t answer = 0;
    // A code that takes no path but came with one is answered 0 without being run. Its bytes have
    // been read by then, so the next frame still starts in the right place.
    if (takesPath ? IsHandoverPath(path) : length == 0) answer = AnswerHandoverRequest(receiver, code, path);
    if (!HandoverWriteAll(fd, std::string(1, static_cast<char>(answer)))) return;
  }
}

// ---- The first instance ----

THandoverServer::~THandoverServer() { Stop(); }

bool THandoverServer::Start(const std::string& folder, const std::string& key) {
  Stop();
  const std::string base = HandoverFolderOr(folder);
  if (base.empty()) return false;
  const std::string ownKey = KeyOr(key);
  socketPath_ = base + kSocketPrefix + ownKey;
  lockPath_ = base + kLockPrefix + "-" + ownKey;
  sockaddr_un address{};
  if (!HandoverSocketAddress(socketPath_, address)) return false;
  // The lock file is left in place by Stop. Deleting it would let one instance hold the old file
  // while another locks a new one of the same name.
  lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lockFd_ < 0) return false;
  // Failure here normally means that another instance already serves this key. The socket is
  // touched only after the lock is held.
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lockFd_);
    lockFd_ = -1;
    return false;
  }
  // The lock is ours: a socket still there was left by a holder that died.
  ::unlink(address.sun_path);
  // Non-blocking, so that accept returns at once when a waiting connection has vanished before
  // AcceptOne reaches it.
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(address.sun_path, 0600) != 0 || ::listen(listenFd_, 16) != 0) {
    Stop();
    return false;
  }
  return true;
}

void THandoverServer::WatchInMessageLoop(IHandoverReceiver& receiver) {
  if (listenFd_ < 0) return;
  watched_ = true;
  // The callback keeps the receiver by reference and this server by pointer, so both must live
  // until Stop removes the watch.
  win::SetWaitDescriptor(listenFd_, [this, &receiver] { AcceptOne(receiver); });
}

void THandoverServer::AcceptOne(IHandoverReceiver& receiver) {
  if (listenFd_ < 0) return;
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ServeHandoverConnection(fd, receiver);
}

// The order matters: the watch goes before its descriptor is closed, and the socket file is
// removed while the lock is still held, so a successor's new socket cannot be deleted. Repeated
// calls do nothing.
void THandoverServer::Stop() {
  if (watched_) win::SetWaitDescriptor(-1, nullptr);
  watched_ = false;
  if (listenFd_ >= 0) {
    ::unlink(socketPath_.c_str());
    ::close(listenFd_);
    listenFd_ = -1;
  }
  if (lockFd_ >= 0) {
    ::close(lockFd_);  // releases the lock
    lockFd_ = -1;
  }
}

// ---- The second instance ----

THandoverClient::~THandoverClient() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// A socket that refused the connection while nobody holds the lock of its key was left by an
// instance that died: removed under the lock, so that no instance starting meanwhile loses its
// new socket.
void RemoveStaleSocket(const std::string& socketPath, const std::string& lockPath) {
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0) return;
  // A held lock means an instance is alive, or is between locking and listening, so its socket is
  // left alone.
  if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
    struct stat st {};
    if (::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(socketPath.c_str());
  }
  ::close(lock);  // releases the lock
}

}  // namespace

bool THandoverClient::Connect(const std::string& folder, const std::string& key) {
  const std::string base = HandoverFolderOr(folder);
  if (base.empty()) return false;
  const std::string ownKey = KeyOr(key);
  const std::string socketPath = base + kSocketPrefix + ownKey;
  sockaddr_un address{};
  if (!HandoverSocketAddress(socketPath, address)) return false;
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Read before close, which may change errno. Only a refusal points to a socket without a
    // listener; with no socket file at all there is nothing to remove.
    const bool refused = errno == ECONNREFUSED;
    ::close(fd_);
    fd_ = -1;
    if (refused) RemoveStaleSocket(socketPath, base + kLockPrefix + "-" + ownKey);
    return false;
  }
  // Only this user's instance is asked (the folder is private; this guards a changed one).
  uid_t peer = 0;
  if (!HandoverPeerUid(fd_, peer) || peer != ::geteuid()) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

// Returns 0 both for a negative answer and for a failed exchange, so a caller treats an instance
// that does not reply like one that declines.
uint8_t THandoverClient::Send(uint8_t code, const std::string& path) {
  if (fd_ < 0) return 0;
  const bool takesPath = code == hcOpen || code == hcOpenAndPrint;
  if (takesPath && !IsHandoverPath(path)) return 0;
  if (!HandoverWriteAll(fd_, HandoverFrame(code, takesPath ? path : std::string()))) return 0;
  uint8_t answer = 0;
  // After a timeout the connection is dropped, because a late answer would be read as the reply to
  // the next request. Later calls then return 0 at once.
  if (HandoverReadExact(fd_, &answer, 1, HandoverNowMs() + kHandoverAnswerWaitMs) != THandoverRead::Done) {
    ::close(fd_);
    fd_ = -1;
    return 0;
  }
  return answer;
}

// Marks this process whether or not it won the lock of its key, so that a second instance with the
// same key is counted too. A file left by a dead process with the same id is simply locked again.
bool TInstanceMarker::Hold(const std::string& folder) {
  Release();
  const std::string base = HandoverFolderOr(folder);
  if (base.empty()) return false;
  const std::string path = base + kInstanceMarkerPrefix + std::to_string(::getpid());
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  path_ = path;
  return true;
}

void TInstanceMarker::Release() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

bool AnotherInstanceRunning(const std::string& folder) {
  const std::string base = HandoverFolderOr(folder);
  if (base.empty()) return false;
  // The process's own files are skipped only in the default folder; for a folder given by name
  // every held lock counts.
  const std::string ownMarker = folder.empty() ? ProgramInstanceMarker().Path() : std::string();
  if (OtherHolderOfFiles(base, kInstanceMarkerPrefix, ownMarker)) return true;
  // Instances of every key count: they share the temporary files.
  const THandoverServer& server = ProgramHandoverServer();
  const std::string ownLock = folder.empty() && server.Running() ? server.LockPath() : std::string();
  // The bare prefix matches both "lock-" with a key and the plain "lock" file.
  return OtherHolderOfFiles(base, kLockPrefix, ownLock);
}

std::unique_ptr<THandoverClient> FindRunningInstance(int32_t mode, const std::string& folder, const std::string& key) {
  // Connecting to our own server would wait for an answer that only this process's message loop
  // can give.
  if (folder.empty() && key.empty() && ProgramHandoverServer().Running()) return nullptr;
  if (mode < 0 || mode > 3) return nullptr;
  auto client = std::make_unique<THandoverClient>();
  if (!client->Connect(folder, key)) return nullptr;
  // Modes 1 and 2 need an instance with room for documents, mode 3 one started without settings;
  // mode 0 is content with a connection.
  if (mode == 1 || mode == 2) {
    if (client->Send(hcCanOpen) == 0) return nullptr;
  } else if (mode == 3) {
    if (client->Send(hcNoSettingsRun) == 0) return nullptr;
  }
  return client;
}

bool PassFilesToRunningInstance(const THandoverRequest& request, const std::string& folder, const std::string& key) {
  for (const std::string& name : request.Names) {
    // A single project file keeps the whole list in this start, before the other instance is
    // contacted.
    if (IsProjectFile(name)) return false;
  }
  int32_t mode = 0;
  if (request.StartMode == 1) mode = 1;
  else if (request.StartMode == 2 && !request.PrintTo && !request.NoPrintDialog) mode = 2;
  if (mode == 0) return false;
  std::unique_ptr<THandoverClient> instance = FindRunningInstance(mode, folder, key);
  if (!instance) return false;
  // Has to be asked before hcRestore, which would change the answer.
  const bool wasMinimised = instance->Send(hcIsMinimised) != 0;
  instance->Send(hcRestore);
  // The foreground lock of the classic system has no counterpart here.
  bool taken = true;
  for (const std::string& name : request.Names) {
    // The name is resolved in this process, because the receiver accepts only absolute paths and
    // may have a different working directory.
    if (instance->Send(mode == 1 ? hcOpen : hcOpenAndPrint, ResolveCommandLineName(name)) == 0) {
      // Refused (a path that cannot travel, a full queue) or no answer in time: this start opens
      // the documents itself rather than leaving one unopened.
      taken = false;
      break;
    }
  }
  if (taken && mode == 2 && wasMinimised) instance->Send(hcMinimise);
  return taken;
}

bool PassFilesToRunningInstance() {
  THandoverRequest request;
  request.StartMode = StartupDocMode();
  const TStringList& files = StartupFileList();
  for (int32_t i = 0; i < files.GetCount(); ++i) request.Names.push_back(files.Get(i));
  request.PrintTo = SwitchPresent(swPrintTo);
  request.NoPrintDialog = SwitchPresent(swNoPrintDialog);
  return PassFilesToRunningInstance(request);
}

// ---- The running program ----

namespace {

constexpr uintptr_t kHandoverTimerId = 0x51A0;
constexpr uint32_t kHandoverTimerMs = 200;

class TProgramHandoverReceiver final : public IHandoverReceiver {
 public:
  bool Refusing() override {
    const TApp* app = Application();
    // A process that is ending, or whose own start mode is 2, turns every request away.
    return (app && app->Terminated()) || ExceptionGuard() || StartupDocMode() == 2;
  }
  // A program in its close query may end without returning to the queue: the sender opens its
  // documents itself.
  bool CanTakeDocuments() override {
    const TMainForm* form = GetMainForm();
    const TDocDispatcher* dispatcher = GetDocDispatcher();
    if (!form || !dispatcher || form->CloseQueryRunning()) return false;
    // Waiting paths count as open documents: with a limit of 10, seven open and three waiting
    // leave no room for another.
    return dispatcher->Documents.size() + queue_.Size() < static_cast<size_t>(kMaxOpenDocuments);
  }
  bool Take(const std::string& path, bool print) override {
    if (!queue_.Add(path, print)) return false;
    // A thread timer: it also runs in the modal loops, so the documents open as soon as the
    // modal window has gone.
    timer_ = win::SetTimer(win::HWND(), timer_, kHandoverTimerMs, &OpenWaitingDocumentsTick);
    return true;
  }
  bool CanOpenNow() override {
    TMainForm* form = GetMainForm();
    TDocDispatcher* dispatcher = GetDocDispatcher();
    // A disabled main window means a modal window is in front of it.
    if (!form || !dispatcher || !win::IsWindowEnabled(form->Handle())) return false;
    // Only open documents count here, unlike in CanTakeDocuments, because the path about to be
    // opened is itself still in the queue.
    if (static_cast<int32_t>(dispatcher->Documents.size()) >= kMaxOpenDocuments) return false;
    // A document in a mouse drag holds the capture.
    return !GetActiveDoc() || !win::GetCapture();
  }
  bool Open(const std::string& path) override {
    TDocDispatcher* dispatcher = GetDocDispatcher();
    return dispatcher && dispatcher->OpenByName(path);
  }
  void PrintAndClose() override {
    CommandManager().ExecuteCommand(cmd::PrintDocument);
    CommandManager().ExecuteCommand(cmd::CloseActiveDocument);
  }
  void RestoreAndBringToFront() override {
    if (TApp* app = Application()) app->Restore();
    if (TMainForm* form = GetMainForm()) {
      // When a dialog belongs to the main window, that dialog is brought forward instead of the
      // window behind it.
      const win::HWND popup = win::GetLastActivePopup(form->Handle());
      win::SetForegroundWindow(popup ? popup : form->Handle());
    }
  }
  // The application minimises through its hidden window (the main window is hidden with it).
  bool IsMinimised() override {
    const TApp* app = Application();
    const TMainForm* form = GetMainForm();
    return (app && app->Handle() && win::IsIconic(app->Handle())) || (form && win::IsIconic(form->Handle()));
  }
  void Minimise() override {
    if (TApp* app = Application()) app->Minimize();
  }
  bool StartedWithoutSettings() override {
    return SwitchPresent(swDontLoadSettings) && SwitchPresent(swDontSaveSettings);
  }
  void OpenWaiting() {
    // While paths remain and the program is not refusing, the timer keeps running and the next
    // tick tries again.
    if (queue_.OpenWaiting(*this) || Refusing()) StopTimer();
  }
  void StopTimer() {
    if (timer_) win::KillTimer(win::HWND(), timer_);
    timer_ = 0;
  }
  void Forget() {
    StopTimer();
    queue_.Clear();
  }

 private:
  // Static because the timer callback carries no object; it reaches the queue through
  // ProgramReceiver.
  static void OpenWaitingDocumentsTick(win::HWND, win::UINT, uintptr_t, uint32_t);
  THandoverQueue queue_;
  uintptr_t timer_ = 0;
};

TProgramHandoverReceiver& ProgramReceiver() {
  static TProgramHandoverReceiver receiver;
  return receiver;
}

void TProgramHandoverReceiver::OpenWaitingDocumentsTick(win::HWND, win::UINT, uintptr_t, uint32_t) {
  ProgramReceiver().OpenWaiting();
}

}  // namespace

IHandoverReceiver& ProgramHandoverReceiver() { return ProgramReceiver(); }

bool InstallInstanceHandover() {
  // The hook and the marker come before the server, so they stay in force when Start fails because
  // another instance holds the key.
  SetAnotherInstanceRunningHook([] { return AnotherInstanceRunning(); });
  ProgramInstanceMarker().Hold();
  THandoverServer& server = ProgramHandoverServer();
  if (!server.Start()) return false;
  server.WatchInMessageLoop(ProgramHandoverReceiver());
  return true;
}

// The question of mode 0 stays installed: the removal of temporary files after the main
// window has gone still asks it, and with the lock released it sees only other instances.
void UninstallInstanceHandover() {
  // Stopping the server first keeps a late request from filling the queue again after Forget has
  // cleared it.
  ProgramHandoverServer().Stop();
  ProgramReceiver().Forget();
  ProgramInstanceMarker().Release();
}

void FillUninstallInstanceCheck(TUninstallContext& context) {
  // The check runs when the function is called, so it sees the instances running at that moment.
  context.OtherInstanceRunning = [] { return AnotherInstanceRunning(); };
}

}  // namespace qv
