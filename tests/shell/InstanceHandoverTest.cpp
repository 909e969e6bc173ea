#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/CurrentFolder.h"
#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "document/model/Document.h"
#include "foundation/FileNames.h"
#include "platform/window/Window.h"
#include "shell/DocDispatcher.h"
#include "shell/InstanceHandover.h"
#include "shell/MainWindowTestSupport.h"

namespace qv {
namespace {

// Records what the requests made it do.
class TFakeReceiver : public IHandoverReceiver {
 public:
  bool Refuse = false;
  bool Modal = false;
  bool Closing = false;
  bool Minimised = false;
  bool NoSettings = false;
  std::vector<std::string> Log;
  THandoverQueue Queue;
  bool Refusing() override { return Refuse; }
  bool CanTakeDocuments() override { return !Closing; }
  bool Take(const std::string& path, bool print) override {
    Log.push_back("take " + path + (print ? " print" : ""));
    return Queue.Add(path, print);
  }
  bool CanOpenNow() override { return !Modal; }
  bool Open(const std::string& path) override {
    Log.push_back("open " + path);
    return path.find("missing") == std::string::npos;
  }
  void PrintAndClose() override { Log.push_back("print+close"); }
  void RestoreAndBringToFront() override {
    Minimised = false;
    Log.push_back("front");
  }
  bool IsMinimised() override { return Minimised; }
  void Minimise() override {
    Minimised = true;
    Log.push_back("minimise");
  }
  bool StartedWithoutSettings() override { return NoSettings; }
};

TEST(HandoverAnswers, CodesRefusalAndPaths) {
  TFakeReceiver r;
  r.Minimised = true;
  r.NoSettings = true;
  struct TCase {
    uint8_t Code;
    std::string Path;
    uint8_t Answer;
  } cases[] = {
      {hcIsMinimised, "", 1}, {hcRestore, "", 0},         {hcIsMinimised, "", 0},
      {hcCanOpen, "", 1},     {hcOpen, "/d/a.rtf", 1},    {hcOpen, "/d/missing.rtf", 1},
      {hcOpen, "rel.rtf", 0}, {hcOpenAndPrint, "/d/b.rtf", 1}, {hcMinimise, "", 0},
      {hcNoSettingsRun, "", 1}, {7, "", 0},               {255, "/x", 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(AnswerHandoverRequest(r, c.Code, c.Path), c.Answer) << int(c.Code) << c.Path;
  // Documents are taken to wait for their open: whether one opens is not known yet.
  EXPECT_EQ(r.Log, (std::vector<std::string>{"front", "take /d/a.rtf", "take /d/missing.rtf", "take /d/b.rtf print",
                                             "minimise"}));
  // In its close query the program may end before it opens anything: nothing is taken.
  r.Closing = true;
  r.Log.clear();
  EXPECT_EQ(AnswerHandoverRequest(r, hcCanOpen, ""), 0);
  EXPECT_EQ(AnswerHandoverRequest(r, hcOpen, "/d/a.rtf"), 0);
  EXPECT_TRUE(r.Log.empty());
  r.Closing = false;
  // Refusing (terminating, exception guard, started to print): 0 and nothing done.
  r.Refuse = true;
  r.Log.clear();
  for (uint8_t code = 0; code <= 6; ++code) EXPECT_EQ(AnswerHandoverRequest(r, code, "/d/a.rtf"), 0);
  EXPECT_TRUE(r.Log.empty());
  EXPECT_FALSE(IsHandoverPath(std::string("/a\0b", 4)));
  EXPECT_FALSE(IsHandoverPath("/" + std::string(kMaxHandoverPath, 'a')));
  EXPECT_TRUE(IsHandoverPath("/" + std::string(kMaxHandoverPath - 1, 'a')));
}

// Taken documents open in order once no modal window is up; one that fails to open is not
// printed; an open's own modal loop does not open the next ones.
TEST(HandoverAnswers, TakenDocumentsOpenOnceTheProgramCan) {
  TFakeReceiver r;
  r.Modal = true;
  ASSERT_EQ(AnswerHandoverRequest(r, hcOpen, "/d/a.rtf"), 1);
  ASSERT_EQ(AnswerHandoverRequest(r, hcOpenAndPrint, "/d/missing.rtf"), 1);
  ASSERT_EQ(AnswerHandoverRequest(r, hcOpenAndPrint, "/d/b.rtf"), 1);
  r.Log.clear();
  EXPECT_FALSE(r.Queue.OpenWaiting(r));
  EXPECT_TRUE(r.Log.empty());
  EXPECT_EQ(r.Queue.Size(), 3u);
  r.Modal = false;
  EXPECT_TRUE(r.Queue.OpenWaiting(r));
  EXPECT_EQ(r.Log, (std::vector<std::string>{"open /d/a.rtf", "front", "open /d/missing.rtf", "front",
                                             "open /d/b.rtf", "front", "print+close"}));
  EXPECT_EQ(r.Queue.Size(), 0u);

  struct TNestedReceiver : TFakeReceiver {
    bool Open(const std::string& path) override {
      Log.push_back("open " + path);
      if (Log.size() == 1) Log.push_back(Queue.OpenWaiting(*this) ? "nested: none waits" : "nested: waits");
      return true;
    }
  } nested;
  ASSERT_TRUE(nested.Queue.Add("/d/a.rtf", false));
  ASSERT_TRUE(nested.Queue.Add("/d/b.rtf", false));
  EXPECT_TRUE(nested.Queue.OpenWaiting(nested));
  EXPECT_EQ(nested.Log, (std::vector<std::string>{"open /d/a.rtf", "nested: waits", "front", "open /d/b.rtf", "front"}));

  THandoverQueue full;
  for (size_t i = 0; i < kMaxHandoverWaiting; ++i) ASSERT_TRUE(full.Add("/d/" + std::to_string(i), false));
  EXPECT_FALSE(full.Add("/d/one-more", false));
}

// One side of a socket pair served on a thread, the other written by the test.
class HandoverConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0); }
  void TearDown() override {
    if (server_.joinable()) server_.join();
    ::close(fds_[0]);
    SetHandoverPeerUidSource(nullptr);
  }
  void Serve() {
    server_ = std::thread([this] { ServeHandoverConnection(fds_[1], receiver_); });
  }
  void Put(const std::string& bytes) { ASSERT_EQ(::send(fds_[0], bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  // The next answer; -1 when the connection ended instead.
  int Answer() {
    uint8_t b = 0;
    return ::recv(fds_[0], &b, 1, 0) == 1 ? b : -1;
  }
  int fds_[2] = {-1, -1};
  TFakeReceiver receiver_;
  std::thread server_;
};

TEST_F(HandoverConnectionTest, AnotherUserIsClosedUnanswered) {
  SetHandoverPeerUidSource([](int, uid_t& uid) {
    uid = ::geteuid() + 1;
    return true;
  });
  Serve();
  // The server may close before the frame arrives (the send then fails): either way the
  // connection ends unanswered and nothing is done.
  const std::string frame = HandoverFrame(hcOpen, "/d/a.rtf");
  (void)::send(fds_[0], frame.data(), frame.size(), MSG_NOSIGNAL);
  EXPECT_EQ(Answer(), -1);
  server_.join();
  EXPECT_TRUE(receiver_.Log.empty());
}

TEST_F(HandoverConnectionTest, BadFramesAreAnsweredZeroAndOversizedOnesEndTheConnection) {
  Serve();
  Put(HandoverFrame(hcOpen, "relative.rtf"));
  EXPECT_EQ(Answer(), 0);
  Put(HandoverFrame(hcOpen, std::string("/a\0b", 4)));
  EXPECT_EQ(Answer(), 0);
  Put(HandoverFrame(9, ""));
  EXPECT_EQ(Answer(), 0);
  Put(HandoverFrame(hcIsMinimised, "/unexpected"));  // a path where none belongs
  EXPECT_EQ(Answer(), 0);
  Put(HandoverFrame(hcOpen, "/d/a.rtf"));
  EXPECT_EQ(Answer(), 1);
  Put(std::string("\x02\x01\x10\x00\x00", 5));  // 4097 bytes announced
  EXPECT_EQ(Answer(), 0);
  EXPECT_EQ(Answer(), -1);
  server_.join();
  EXPECT_EQ(receiver_.Log, (std::vector<std::string>{"take /d/a.rtf"}));
}

TEST_F(HandoverConnectionTest, AThousandRequestsPerConnection) {
  Serve();
  std::string frames;
  for (int i = 0; i <= kMaxHandoverRequests; ++i) frames += HandoverFrame(hcCanOpen, "");
  Put(frames);
  int answered = 0;
  while (Answer() == 1) ++answered;
  EXPECT_EQ(answered, kMaxHandoverRequests);
}

TEST_F(HandoverConnectionTest, APeerStoppingMidFrameIsDropped) {
  Serve();
  const auto start = std::chrono::steady_clock::now();
  Put(std::string("\x02\x05\x00", 3));
  EXPECT_EQ(Answer(), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kHandoverReadTimeoutMs - 100));
  EXPECT_TRUE(receiver_.Log.empty());
}

// Two processes: the test serves from its message loop (headless), a forked child is the
// second instance.
class HandoverProcessTest : public ::testing::Test {
 protected:
  // A socket's path is short (108 bytes at most): the folder lies directly in /tmp.
  void SetUp() override {
    win::InstallHeadlessBackend().SetBlockingWaitLimit(50);
    char name[] = "/tmp/qvh-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = std::string(name) + "/";
  }
  void TearDown() override {
    win::InstallHeadlessBackend();
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  // Runs the second instance in a child and serves its requests until it ends; its exit code.
  template <class F>
  int RunSecondInstance(THandoverServer& server, F&& second) {
    server.WatchInMessageLoop(receiver_);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(second());
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
      if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      try {
        win::WaitMessage();
      } catch (const win::EWaitWouldBlock&) {
      }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -2;
  }
  THandoverRequest Request(int mode, std::vector<std::string> names) {
    THandoverRequest r;
    r.StartMode = mode;
    r.Names = std::move(names);
    return r;
  }
  std::string folder_;
  TFakeReceiver receiver_;
};

TEST_F(HandoverProcessTest, DocumentsAreHandedOverFromAnotherProcess) {
  THandoverServer server;
  ASSERT_TRUE(server.Start(folder_));
  struct stat st {};
  ASSERT_EQ(::stat(server.SocketPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A relative name is taken from the folder the program started in, also when the current
  // folder has been removed meanwhile.
  test::TKeepCurrentFolder keep;
  ASSERT_EQ(::mkdir((folder_ + "gone").c_str(), 0700), 0);
  ASSERT_EQ(::chdir((folder_ + "gone").c_str()), 0);
  ASSERT_EQ(::rmdir((folder_ + "gone").c_str()), 0);
  EXPECT_EQ(RunSecondInstance(server, [&] {
              return PassFilesToRunningInstance(Request(1, {"/d/a.rtf", "sub/../rel.rtf"}), folder_) ? 0 : 1;
            }),
            0);
  EXPECT_EQ(receiver_.Log, (std::vector<std::string>{"front", "take /d/a.rtf",
                                                     "take " + FullPathFrom(StartFolder(), "rel.rtf")}));
  // Printing from a minimised instance: restored, each printed and closed, minimised again.
  receiver_.Log.clear();
  receiver_.Minimised = true;
  EXPECT_EQ(RunSecondInstance(server, [&] {
              return PassFilesToRunningInstance(Request(2, {"/d/p.rtf"}), folder_) ? 0 : 1;
            }),
            0);
  EXPECT_EQ(receiver_.Log, (std::vector<std::string>{"front", "take /d/p.rtf print", "minimise"}));
  EXPECT_TRUE(receiver_.Minimised);
}

// A modal window of the running instance (its save question) does not keep the documents: they
// are taken at once and wait for it to close, and the second start ends.
TEST_F(HandoverProcessTest, AModalWindowOfTheInstanceDoesNotKeepTheDocuments) {
  THandoverServer server;
  ASSERT_TRUE(server.Start(folder_));
  receiver_.Modal = true;
  EXPECT_EQ(RunSecondInstance(server, [&] {
              return PassFilesToRunningInstance(Request(1, {"/d/a.rtf"}), folder_) ? 0 : 1;
            }),
            0);
  EXPECT_EQ(receiver_.Log, (std::vector<std::string>{"front", "take /d/a.rtf"}));
  EXPECT_EQ(receiver_.Queue.Size(), 1u);
}

// An instance that holds the lock and the socket but does not answer (busy outside its message
// loop) is given up after a short wait, and the start goes on by itself.
TEST_F(HandoverProcessTest, AnInstanceThatDoesNotAnswerIsGivenUpSoon) {
  THandoverServer server;
  ASSERT_TRUE(server.Start(folder_));  // listening, never served
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) ::_exit(PassFilesToRunningInstance(Request(1, {"/d/a.rtf"}), folder_) ? 0 : 1);
  int status = 0;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the second start still waited after 20 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3 * kHandoverAnswerWaitMs));
}

TEST_F(HandoverProcessTest, NothingIsHandedOverWhenTheInstanceCannotTakeIt) {
  THandoverServer server;
  ASSERT_TRUE(server.Start(folder_));
  const auto pass = [&](THandoverRequest request) {
    return RunSecondInstance(server, [&] { return PassFilesToRunningInstance(request, folder_) ? 0 : 1; });
  };
  receiver_.Closing = true;  // in its close query: code 1 answers 0, the second opens it itself
  EXPECT_EQ(pass(Request(1, {"/d/a.rtf"})), 1);
  receiver_.Closing = false;
  receiver_.Refuse = true;  // started to print: refuses everything
  EXPECT_EQ(pass(Request(1, {"/d/a.rtf"})), 1);
  receiver_.Refuse = false;
  EXPECT_EQ(pass(Request(1, {"/d/a.rtf", "/d/work.qvpj"})), 1);  // a project is never handed over
  THandoverRequest printTo = Request(2, {"/d/a.rtf"});
  printTo.PrintTo = true;
  EXPECT_EQ(pass(printTo), 1);
  EXPECT_EQ(pass(Request(0, {})), 1);
  EXPECT_TRUE(receiver_.Log.empty());
}

// A killed first instance leaves its socket; the next one wins the lock and replaces it. While a
// process holds the lock, mode 0 sees it and nobody else can start serving.
TEST_F(HandoverProcessTest, StaleSocketOfAKilledInstanceIsReplaced) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t first = ::fork();
  if (first == 0) {
    THandoverServer held;
    const char ok = held.Start(folder_) ? 1 : 0;
    [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  EXPECT_TRUE(AnotherInstanceRunning(folder_));
  THandoverServer second;
  EXPECT_FALSE(second.Start(folder_));
  ::kill(first, SIGKILL);
  int status = 0;
  ::waitpid(first, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(std::filesystem::exists(second.SocketPath()));
  EXPECT_FALSE(AnotherInstanceRunning(folder_));
  ASSERT_TRUE(second.Start(folder_));
  EXPECT_EQ(RunSecondInstance(second, [&] {
              auto instance = FindRunningInstance(1, folder_);
              return instance && instance->Send(hcOpen, "/d/x.rtf") == 1 ? 0 : 1;
            }),
            0);
  EXPECT_EQ(receiver_.Log, (std::vector<std::string>{"take /d/x.rtf"}));
}

// Documents go only to an instance on the same display with the same settings folder; any other
// start goes on by itself.
TEST_F(HandoverProcessTest, OnlyAnInstanceOnTheSameDisplayWithTheSameSettingsTakesDocuments) {
  const std::string settings = folder_ + "settings";
  ASSERT_EQ(::mkdir(settings.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(settings.c_str(), (folder_ + "link").c_str()), 0);
  THandoverServer server;
  ASSERT_TRUE(server.Start(folder_, HandoverKey({":5", settings})));
  struct TCase {
    THandoverIdentity Second;
    bool HandedOver;
  } cases[] = {
      {{":5.0", settings + "/"}, true},       // the same display and folder, written otherwise
      {{"unix:5", folder_ + "link"}, true},  // a link to the same folder
      {{":6", settings}, false},             // another display
      {{"", settings}, false},               // a headless run
      {{":5", folder_ + "other"}, false},    // another settings folder (another HOME)
      {{":5", settings, true}, false},       // a test copy, which loads no settings
  };
  for (const TCase& c : cases) {
    receiver_.Log.clear();
    const int status = RunSecondInstance(server, [&] {
      return PassFilesToRunningInstance(Request(1, {"/d/a.rtf"}), folder_, HandoverKey(c.Second)) ? 0 : 1;
    });
    EXPECT_EQ(status, c.HandedOver ? 0 : 1) << c.Second.Display << " " << c.Second.SettingsFolder;
    EXPECT_EQ(!receiver_.Log.empty(), c.HandedOver) << c.Second.Display << " " << c.Second.SettingsFolder;
  }
}

// A test copy serves a key of its own beside the instance that started it, which finds it
// there (while its own key would only lead back to itself).
TEST_F(HandoverProcessTest, ATestCopyServesAKeyOfItsOwnThatItsStarterFinds) {
  const THandoverIdentity first{":5", folder_};
  THandoverIdentity copy = first;
  copy.WithoutSettings = true;
  THandoverServer running, testCopy;
  ASSERT_TRUE(running.Start(folder_, HandoverKey(first)));
  ASSERT_TRUE(testCopy.Start(folder_, HandoverKey(copy)));
  receiver_.NoSettings = true;
  EXPECT_EQ(RunSecondInstance(testCopy, [&] { return FindRunningInstance(3, folder_, HandoverKey(copy)) ? 0 : 1; }), 0);
}

// A socket nobody listens on is removed by the start that finds it (which then goes on by
// itself), but not while an instance holds its lock: that one is about to listen on it.
TEST_F(HandoverProcessTest, AStaleSocketIsRemovedUnlessItsLockIsHeld) {
  const std::string key = HandoverKey({":5", folder_});
  const std::string socketPath = folder_ + "socket-" + key;
  const auto leaveStaleSocket = [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the file stays, nobody listens
  };
  leaveStaleSocket();
  const int lock = ::open((folder_ + "lock-" + key).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(PassFilesToRunningInstance(Request(1, {"/d/a.rtf"}), folder_, key));
  EXPECT_TRUE(std::filesystem::exists(socketPath));
  ::close(lock);
  EXPECT_FALSE(PassFilesToRunningInstance(Request(1, {"/d/a.rtf"}), folder_, key));
  EXPECT_FALSE(std::filesystem::exists(socketPath));
  // The start that goes on serves under the same name.
  THandoverServer server;
  leaveStaleSocket();
  ASSERT_TRUE(server.Start(folder_, key));
  EXPECT_EQ(server.SocketPath(), socketPath);
  EXPECT_EQ(RunSecondInstance(server, [&] {
              return PassFilesToRunningInstance(Request(1, {"/d/a.rtf"}), folder_, key) ? 0 : 1;
            }),
            0);
}

// An instance that runs without the lock (it opened its documents itself) is still seen by
// mode 0 through its marker; the marker of a killed one is not.
TEST_F(HandoverProcessTest, InstancesWithoutTheLockAreSeenThroughTheirMarkers) {
  THandoverServer server;
  ASSERT_TRUE(server.Start(folder_));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    TInstanceMarker marker;
    const char ok = marker.Hold(folder_) ? 1 : 0;
    [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  server.Stop();
  EXPECT_TRUE(AnotherInstanceRunning(folder_));
  ::kill(other, SIGKILL);
  int status = 0;
  ::waitpid(other, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_FALSE(AnotherInstanceRunning(folder_));
  TInstanceMarker own;
  ASSERT_TRUE(own.Hold(folder_));
  EXPECT_TRUE(AnotherInstanceRunning(folder_));  // a test names the folder: its own marker counts
  own.Release();
  EXPECT_FALSE(std::filesystem::exists(folder_ + "instance-" + std::to_string(::getpid())));
}

TEST(HandoverKeys, DisplayAndSettingsFolderMakeTheKey) {
  const struct {
    const char* Given;
    const char* Normalised;
  } displays[] = {{":0", ":0"}, {":0.0", ":0"}, {"unix:0.1", ":0"}, {"host:10.0", "host:10"}, {"", ""}};
  for (const auto& d : displays) EXPECT_EQ(NormalisedDisplay(d.Given), d.Normalised) << d.Given;
  const std::string key = HandoverKey({":0", "/home/u/.config/quorvane"});
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(HandoverKey({":0.0", "/home/u/.config/./quorvane/"}), key);
  EXPECT_NE(HandoverKey({":1", "/home/u/.config/quorvane"}), key);
  EXPECT_NE(HandoverKey({"", "/home/u/.config/quorvane"}), key);
  EXPECT_NE(HandoverKey({":0", "/home/v/.config/quorvane"}), key);
}

// This run's key: the display it shows its windows on and the registry's folder (or the ini
// file's, when the settings come from one).
TEST(HandoverKeys, TheProgramsKeyFollowsItsDisplayAndSettingsFolder) {
  test::TTestDir dir;
  struct TResetDisplay {
    ~TResetDisplay() { SetHandoverDisplay(""); }
  } reset;
  std::string first;
  {
    test::TPrivateRegistry registry(dir.Path("a"));
    SetHandoverDisplay(":3.0");
    EXPECT_EQ(ProgramHandoverKey(), HandoverKey({":3", dir.Path("a")}));
    first = ProgramHandoverKey();
    SetHandoverDisplay("");
    EXPECT_NE(ProgramHandoverKey(), first);
  }
  test::TPrivateRegistry registry(dir.Path("b"));
  SetHandoverDisplay(":3");
  EXPECT_NE(ProgramHandoverKey(), first);
}

class HandoverReceiverTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    SetDocDispatcherInstance(&dispatcher_);
  }
  void TearDown() override {
    for (TDoc* doc : dispatcher_.Documents) delete doc;
    dispatcher_.Documents.clear();
    SetDocDispatcherInstance(nullptr);
    MainWindowFixture::TearDown();
  }
  TDocDispatcher dispatcher_;
};

// The running program takes documents while fewer than 100 are open, also under a modal dialog
// (they wait for it); it opens them only with its main window enabled. A terminating
// application refuses everything.
TEST_F(HandoverReceiverTest, ProgramTakesDocumentsOnlyWhenFree) {
  IHandoverReceiver& receiver = ProgramHandoverReceiver();
  EXPECT_FALSE(receiver.CanOpenNow());  // no main window yet
  EXPECT_FALSE(receiver.CanTakeDocuments());
  TMainForm& form = Main();
  form.HandleNeeded();
  EXPECT_TRUE(receiver.CanOpenNow());
  EXPECT_EQ(AnswerHandoverRequest(receiver, hcCanOpen, ""), 1);
  win::EnableWindow(form.Handle(), false);  // what a modal dialog does
  EXPECT_EQ(AnswerHandoverRequest(receiver, hcCanOpen, ""), 1);
  EXPECT_FALSE(receiver.CanOpenNow());
  win::EnableWindow(form.Handle(), true);
  for (int i = 0; i < kMaxOpenDocuments; ++i) dispatcher_.Documents.push_back(new TDoc(true));
  EXPECT_FALSE(receiver.CanOpenNow());
  EXPECT_EQ(AnswerHandoverRequest(receiver, hcCanOpen, ""), 0);
  EXPECT_FALSE(receiver.StartedWithoutSettings());
  // The application minimises through its hidden window: code 4 sees it.
  EXPECT_EQ(AnswerHandoverRequest(receiver, hcIsMinimised, ""), 0);
  Application()->Minimize();
  EXPECT_EQ(AnswerHandoverRequest(receiver, hcIsMinimised, ""), 1);
  Application()->Restore();
  EXPECT_EQ(AnswerHandoverRequest(receiver, hcIsMinimised, ""), 0);
  Application()->SetTerminated(true);
  EXPECT_TRUE(receiver.Refusing());
  Application()->SetTerminated(false);
}

}  // namespace
}  // namespace qv
