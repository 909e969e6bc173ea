// The downloader over a scripted transport: both access types, the retry questions,
// resumption by range, the size cap, the private part file and the worker's shared status.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "foundation/MessageBoxes.h"
#include "platform/threads/SyncQueue.h"
#include "services/HttpDownloader.h"
#include "TestSupport/FakeHttpTransport.h"
#include "TestSupport/TempDir.h"

namespace qv {
namespace {

using test::Answer;
using test::Refused;
using test::TFakeHttpStep;

// Runs the downloader over a transport whose scripted Steps give the answers in order and whose
// Requests keep what was asked for. Questions go to the fixture's Ask hook, which records them and
// takes the next prepared answer. Files are real ones in a temporary folder, so a test can check
// both the target and what is left beside it. The worker tests use the process-wide download
// status instead: its state byte goes back and forth between two threads, must be set before a
// worker starts and is idle again at the end.
struct TAsked {
  std::string Text;
  uint8_t Kind;
  uint16_t Buttons;
};

class TRecordingProgress : public IDownloadProgress {
 public:
  std::vector<int64_t> Maxima, Positions;
  void ProgressStart(int64_t maximum) override { Maxima.push_back(maximum); }
  void ProgressPosition(int64_t position) override { Positions.push_back(position); }
};

// The letters advance by 7 per byte and shift by one more in each block of 1024, so a block that
// is lost, repeated or misplaced changes the text. Position 0 gives 'a', position 1 'h' and
// position 1024 't', since (7168 + 1) % 26 is 19.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 1024) % 26);
  return s;
}

// The names in the folder (unfinished downloads are hidden files).
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened yields an empty list. The names come in the order readdir gives
  // them, so comparing whole lists suits folders with at most one entry.
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

class HttpDownloaderTest : public ::testing::Test {
 protected:
  HttpDownloaderTest() {
    hooks_.Ask = [this](const std::string& text, uint8_t kind, uint16_t buttons) {
      asked_.push_back({text, kind, buttons});
      // A question the test did not prepare for is answered with Abort, so the run ends instead of
      // retrying without end.
      if (answers_.empty()) return int32_t{mrAbort};
      const int32_t a = answers_.front();
      answers_.pop_front();
      return a;
    };
    // The role is decided by the flag and not by the real thread, so a test has to set worker_
    // before it runs the downloader on a thread of its own.
    hooks_.OnUserInterfaceThread = [this] { return !worker_; };
    request_.Host = "updates.test";
    request_.Path = "/files/setup.bin";
    request_.TargetFile = dir_.Path("setup.bin");
  }
  // The status outlives the fixture. Without the reset, a state left by one test would be seen by
  // the next.
  ~HttpDownloaderTest() override { DownloadThreadStatus().State = dsIdle; }

  // Each run gets a new downloader with the current hooks and request, so changes a test makes
  // between two runs take effect and only the transport, the answers and the folder carry over.
  TDownloadResult Run() {
    THttpDownloader downloader(transport_, hooks_);
    return downloader.Download(request_);
  }

  test::TTestDir dir_;
  test::TFakeHttpTransport transport_;
  THttpDownloader::THooks hooks_;
  TDownloadRequest request_;
  std::vector<TAsked> asked_;
  std::deque<int32_t> answers_;
  bool worker_ = false;
};

// Nothing is scripted, and the two requests show the order: the environment's proxy first, then
// direct. Being quiet suppresses the question that would otherwise follow the second failure.
TEST_F(HttpDownloaderTest, QuietWithoutNetworkTriesBothAccessTypesAndLeavesNothing) {
  request_.Options = doQuiet;
  EXPECT_FALSE(Run().Ok);
  ASSERT_EQ(transport_.Requests.size(), 2u);
  EXPECT_EQ(transport_.Requests[0].Access, platform::http::atEnvironmentProxy);
  EXPECT_EQ(transport_.Requests[1].Access, platform::http::atDirect);
  EXPECT_EQ(transport_.Requests[0].Url, "https://updates.test/files/setup.bin");
  EXPECT_EQ(transport_.Requests[0].UserAgent, "Quorvane Word Processor");
  EXPECT_TRUE(asked_.empty());
  EXPECT_TRUE(FolderEntries(dir_.Path()).empty());
}

TEST_F(HttpDownloaderTest, RefusedConnectionAsksThenTellsUnlessTold) {
  struct TCase {
    uint32_t Options;
    std::vector<int32_t> Answers;
    bool Ok;
    size_t Asked;  // questions and messages shown
  };
  const TCase cases[] = {
      {0, {mrAbort}, false, 2},                // cannot connect, then the cancellation note
      {doNoCancelMessage, {mrAbort}, false, 1},  // no note
      {0, {mrRetry}, true, 1},                 // Retry reaches the server
  };
  for (const TCase& c : cases) {
    asked_.clear();
    answers_.assign(c.Answers.begin(), c.Answers.end());
    transport_.Requests.clear();
    // The two refusals use up one attempt, one for each access type. Retry starts another, which
    // gets "abc"; after Abort the third step stays unused and is replaced in the next round.
    transport_.Steps = {Refused(), Refused(), Answer("abc", 3)};
    request_.Options = c.Options;
    EXPECT_EQ(Run().Ok, c.Ok) << c.Options;
    ASSERT_EQ(asked_.size(), c.Asked) << c.Options;
    EXPECT_EQ(asked_[0].Text,
              "Cannot connect to the remote host updates.test.\rIf you are not connected to the Internet, please "
              "connect and click Retry.");
    EXPECT_EQ(asked_[0].Buttons, MsgButtonBit(mbAbort) | MsgButtonBit(mbRetry));
    if (c.Asked == 2) {
      EXPECT_EQ(asked_[1].Text.rfind("You just canceled updating", 0), 0u);
    }
    // ReadFile gives the text <missing> when there is no file, so a canceled download is shown to
    // leave no target.
    EXPECT_EQ(test::ReadFile(request_.TargetFile), c.Ok ? "abc" : "<missing>");
  }
}

TEST_F(HttpDownloaderTest, ADroppedConnectionResumesWhenTheLengthIsTheSame) {
  const std::string body = Pattern(700 * 1024);
  const int64_t total = static_cast<int64_t>(body.size());
  struct TCase {
    const char* Name;
    TFakeHttpStep Second;
    size_t Requests;
    int64_t SecondFrom;  // what the second request asked from
  };
  const TCase cases[] = {
      {"same length: continued", Answer(body, total), 2, 500 * 1024},
      {"whole answer: started again", Answer(body, total, -1, false), 2, 500 * 1024},
      // A part of something else: asked again from the start.
      {"other length", Answer(body + "x", total + 1), 3, 500 * 1024},
  };
  for (const TCase& c : cases) {
    transport_.Requests.clear();
    // The first answer breaks off after 512000 of 716800 bytes, and Retry asks from 512000 on. If
    // the server sends everything instead, writing has to begin again at 0. If the total is now
    // 716801, the part kept belongs to another file, so it is given up and a third request starts
    // at 0.
    transport_.Steps = {Answer(body, total, 500 * 1024), c.Second,
                        Answer(body, total)};
    answers_ = {mrRetry};
    asked_.clear();
    TRecordingProgress progress;
    request_.Options = doProgressBar;
    request_.Progress = &progress;
    // The file comparison below means little without a successful run, so a failure stops the test
    // here.
    ASSERT_TRUE(Run().Ok) << c.Name;
    ASSERT_EQ(asked_.size(), 1u) << c.Name;
    EXPECT_EQ(asked_[0].Text.rfind("The connection to updates.test has been closed.", 0), 0u);
    ASSERT_EQ(transport_.Requests.size(), c.Requests) << c.Name;
    EXPECT_EQ(transport_.Requests[0].ResumeFrom, 0);
    EXPECT_EQ(transport_.Requests[1].ResumeFrom, c.SecondFrom) << c.Name;
    if (c.Requests == 3) {
      EXPECT_EQ(transport_.Requests[2].ResumeFrom, 0);
    }
    // Comparing inside EXPECT_TRUE keeps two texts of 700 KB out of the message when this fails.
    EXPECT_TRUE(test::ReadFile(request_.TargetFile) == body) << c.Name;
    EXPECT_EQ(progress.Maxima.front(), total);
    EXPECT_EQ(progress.Positions.back(), total);
    // Finding only the target also shows that the hidden part file is gone.
    EXPECT_EQ(FolderEntries(dir_.Path()), std::vector<std::string>{"setup.bin"}) << c.Name;
  }
}

TEST_F(HttpDownloaderTest, WithoutAContentLengthTheProgressMaximumIsTheLargest) {
  // A length of -1 stands for an answer that names none. The maximum is then 0x7FFFFFFF, or
  // 2147483647, so the position can advance without passing it.
  transport_.Steps = {Answer("12345", -1)};
  TRecordingProgress progress;
  request_.Options = doProgressBar;
  request_.Progress = &progress;
  ASSERT_TRUE(Run().Ok);
  EXPECT_EQ(progress.Maxima, std::vector<int64_t>{0x7FFFFFFF});
  // The status bar's progress goes only to its hooks.
  std::vector<int64_t> status;
  hooks_.StatusProgressStart = [&](int64_t maximum) { status.push_back(maximum); };
  transport_.Steps = {Answer("12345", 5)};
  request_.Options = doProgress;
  ASSERT_TRUE(Run().Ok);
  EXPECT_EQ(status, std::vector<int64_t>{5});
  // The progress object is still set in the request, but doProgress alone does not use it, so it
  // keeps the single maximum of the first run.
  EXPECT_EQ(progress.Maxima.size(), 1u);
}

// There is no system cache: the fall-back finds nothing and a cache-only request never
// goes online.
TEST_F(HttpDownloaderTest, TheCacheFallBackFindsNothing) {
  request_.Options = doQuiet | doCacheFallback;
  const TDownloadResult result = Run();
  EXPECT_FALSE(result.Ok);
  EXPECT_FALSE(result.FromCache);
  transport_.Requests.clear();
  // An answer lies ready, so the empty request list below shows that the transport was not called,
  // not merely that it failed.
  transport_.Steps = {Answer("abc", 3)};
  request_.Options = doQuiet | doCacheOnly;
  EXPECT_FALSE(Run().Ok);
  EXPECT_TRUE(transport_.Requests.empty());
}

TEST_F(HttpDownloaderTest, TheSizeCapEndsTheDownloadAndKeepsTheOldTarget) {
  test::WriteFile(request_.TargetFile, "old");
  request_.MaxBytes = 4000;
  const std::string big = Pattern(5000);
  // With 5000 named, the length alone is over the cap of 4000. With -1 the excess can only be
  // noticed while the bytes arrive, and both ways have to end alike.
  for (int64_t named : {int64_t{5000}, int64_t{-1}}) {
    transport_.Steps = {Answer(big, named)};
    EXPECT_FALSE(Run().Ok) << named;
    EXPECT_EQ(test::ReadFile(request_.TargetFile), "old");
    // The one entry is the old target: it is replaced only by a complete download, and the
    // unfinished part is deleted.
    EXPECT_EQ(FolderEntries(dir_.Path()).size(), 1u);
  }
  // Going over the cap is not put to the user as a question, though Retry is offered for other
  // failures.
  EXPECT_TRUE(asked_.empty());
}

TEST_F(HttpDownloaderTest, AWriteFailureAsksAndRetryWritesAgain) {
  int failures = 1;
  // Returning false reports a failed write. The counter goes on below zero, which still means
  // success, so only the first write fails.
  hooks_.Write = [&failures](int fd, const char* bytes, size_t count) {
    if (failures-- > 0) return false;
    return ::write(fd, bytes, count) == static_cast<ssize_t>(count);
  };
  const std::string body = Pattern(3000);
  // One scripted answer is enough for the retry: the bytes that failed are written again without a
  // new request.
  transport_.Steps = {Answer(body, 3000)};
  answers_ = {mrRetry};
  ASSERT_TRUE(Run().Ok);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].Text, "Error writing file \"" + request_.TargetFile + "\".");
  EXPECT_TRUE(test::ReadFile(request_.TargetFile) == body);
  failures = 1;
  asked_.clear();
  // The prepared answer was used up above, so the hook answers Abort this time.
  transport_.Steps = {Answer(body, 3000)};
  ::unlink(request_.TargetFile.c_str());
  EXPECT_FALSE(Run().Ok);  // Abort
  EXPECT_TRUE(FolderEntries(dir_.Path()).empty());
}

TEST_F(HttpDownloaderTest, PlainHttpAddressesAndBadHostsOrPaths) {
  request_.PlainHttp = true;
  request_.Host = "pictures.test:8080";
  request_.Path = "a b/ü.png";
  transport_.Steps = {Answer("x", 1)};
  ASSERT_TRUE(Run().Ok);
  // The path gets its leading slash, the space becomes %20 and the ü is encoded byte by byte from
  // UTF-8 as %C3%BC. The slash inside the path stays.
  EXPECT_EQ(transport_.Requests[0].Url, "http://pictures.test:8080/a%20b/%C3%BC.png");
  for (const char* host : {"evil.test@other.test", "a/b", "x y", "", "host:99x"}) {
    request_.Host = host;
    transport_.Requests.clear();
    EXPECT_FALSE(Run().Ok) << host;
    // A bad host fails before anything is sent, for neither of the access types.
    EXPECT_TRUE(transport_.Requests.empty()) << host;
  }
  request_.Host = "pictures.test";
  request_.Path = std::string("a\nb");
  EXPECT_FALSE(Run().Ok);
}

// On a worker thread: the state byte tells the user-interface thread what happened, a pause
// holds the worker at its next block and a stop (3) ends it with the unfinished file deleted.
TEST_F(HttpDownloaderTest, AWorkerPausesStopsAndReportsThroughTheSharedState) {
  worker_ = true;
  const std::string body = Pattern(10 * 1024);
  TDownloadThreadStatus& status = DownloadThreadStatus();

  // Paused after the second block, let go again: the file completes; state 3.
  std::atomic<bool> paused{false};
  // This runs on the worker's thread after each block; 2048 bytes are two blocks of 1024. The
  // state is set before the flag, so the waiting thread cannot see paused while the state still
  // says downloading.
  transport_.AfterBlock = [&](int64_t delivered) {
    if (delivered == 2048) {
      status.State = dsPaused;
      paused = true;
    }
  };
  transport_.Steps = {Answer(body, 10 * 1024)};
  // Has to be set before the thread starts, since a leftover dsFinished would be taken for a stop.
  status.State = dsDownloading;
  TDownloadResult result;
  std::thread worker([&] { result = Run(); });
  while (!paused) std::this_thread::yield();
  // Gives the worker time to run on if it ignored the pause; it would then have replaced dsPaused
  // with its final state.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(status.State.load(), dsPaused);  // still waiting
  status.State = dsDownloading;
  // The result is written by the worker and may be read only after the join.
  worker.join();
  EXPECT_TRUE(result.Ok);
  EXPECT_EQ(status.State.load(), dsFinished);
  EXPECT_TRUE(test::ReadFile(request_.TargetFile) == body);

  // Stopped by the user-interface thread: nothing left, state 4.
  ::unlink(request_.TargetFile.c_str());
  transport_.AfterBlock = [&](int64_t delivered) {
    // The same value means a completed file when the worker sets it and a stop when another thread
    // does. The worker confirms the stop with dsFailed, which tells the two apart.
    if (delivered == 2048) status.State = dsFinished;
  };
  transport_.Steps = {Answer(body, 10 * 1024)};
  status.State = dsDownloading;
  std::thread stopped([&] { result = Run(); });
  stopped.join();
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(status.State.load(), dsFailed);
  EXPECT_TRUE(FolderEntries(dir_.Path()).empty());
  // The transport is told to stop too while it waits for the network.
  ASSERT_TRUE(transport_.Requests.back().KeepGoing);
  status.State = dsDownloading;
  // The downloader of that run no longer exists, so this callback has to depend on the shared
  // status alone.
  EXPECT_TRUE(transport_.Requests.back().KeepGoing());
  status.State = dsFinished;
  EXPECT_FALSE(transport_.Requests.back().KeepGoing());
}

// A question from a worker waits for the user-interface thread to serve it.
TEST(DownloadStatus, AWorkersQuestionIsServedOnTheUserInterfaceThread) {
  TDownloadThreadStatus& status = DownloadThreadStatus();
  // The state is set before the worker asks, because serving the question returns it to
  // dsDownloading.
  status.State = dsDownloading;
  int32_t answer = 0;
  std::thread worker([&] { answer = ThreadSafeMessageBox("Go on?", mkConfirmation, kButtonsYesNo); });
  while (status.State.load() != dsQuestion) std::this_thread::yield();
  // The worker waits while the state is dsQuestion, so the message can be read without it
  // changing.
  EXPECT_EQ(status.Message, "Go on?");
  // No message box service in this program: the box answers Cancel.
  EXPECT_TRUE(ServeDownloadQuestion());
  worker.join();
  EXPECT_EQ(answer, mrCancel);
  EXPECT_EQ(status.State.load(), dsDownloading);
  EXPECT_FALSE(ServeDownloadQuestion());  // nothing waits
  // A stop while a question waits answers Abort.
  std::thread stopped([&] { answer = ThreadSafeMessageBox("Go on?", mkConfirmation, kButtonsYesNo); });
  while (status.State.load() != dsQuestion) std::this_thread::yield();
  // Written over dsQuestion in place of an answer. The waiting worker must notice this, or the
  // join below would not return.
  status.State = dsFinished;
  stopped.join();
  EXPECT_EQ(answer, mrAbort);

  // With worker threads about, the question goes through their call queue: no poll needed.
  std::shared_ptr<TSyncQueue> queue = AcquireSyncQueue();
  status.State = dsDownloading;
  std::atomic<int32_t> queuedAnswer{0};
  std::thread queued([&] { queuedAnswer = ThreadSafeMessageBox("Go on?", mkConfirmation, kButtonsYesNo); });
  // Zero means no answer yet, which works because the expected answers are not zero. The loop
  // gives up after 20000 rounds of at least 100 microseconds, about two seconds, instead of
  // hanging.
  for (int i = 0; i < 20000 && queuedAnswer == 0; ++i) {
    queue->Drain();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (queuedAnswer == 0) status.State = dsFinished;  // never served: the worker gives up
  queued.join();
  // The test's own reference goes first, then the one counted by AcquireSyncQueue.
  queue.reset();
  ReleaseSyncQueue();
  EXPECT_EQ(queuedAnswer.load(), mrCancel);
  // This test has no fixture to reset the shared state, so it does so itself.
  status.State = dsIdle;
}

}  // namespace
}  // namespace qv
