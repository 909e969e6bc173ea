// Fetching a file from the web. Start-up installs the HTTP downloader; with none installed
// nothing is ever downloaded (every call fails). Callers name the host and path of a web
// address and a local file to write; the downloader writes at most MaxBytes and gives up
// on a connection that stays silent for TimeoutMs.
//
// A download may run on a worker thread. Its questions to the user then go through the one
// shared status record: the worker stores the question, sets state 5 and waits; the
// user-interface thread shows it (ServeDownloadQuestion, from a timer or a synchronised
// call), stores the answer and sets state 6. The user-interface thread pauses the worker by
// setting state 2 (the worker waits at its next check point) and stops it with state 3.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// Options of a download (a bit set).
enum TDownloadOption : uint32_t {
  doQuiet = 0x01,            // no message on failure and no retry question
  doCacheFallback = 0x02,    // answer from the cache when the network fails
  doCacheOnly = 0x04,        // answer from the cache only
  doNoCancelMessage = 0x08,  // no cancellation message after a refused connection
  doProgressBar = 0x10,      // progress shown through the request's Progress
  doProgress = 0x20,         // progress shown in the status bar
};

// Receives the progress of a download: the maximum (the content length, 0x7FFFFFFF when the
// server gives none) once per response, then the bytes received so far. Called on the
// downloading thread.
class IDownloadProgress {
 public:
  virtual ~IDownloadProgress() = default;
  virtual void ProgressStart(int64_t maximum) = 0;
  virtual void ProgressPosition(int64_t position) = 0;
};

struct TDownloadRequest {
  std::string Host;
  std::string Path;
  std::string TargetFile;
  uint32_t Options = 0;
  int64_t MaxBytes = int64_t{64} << 20;
  int32_t TimeoutMs = 30000;
  // The program's own servers are reached over "https://" only; addresses taken from
  // documents and the clipboard keep their "http://".
  bool PlainHttp = false;
  IDownloadProgress* Progress = nullptr;  // with doProgressBar
};

struct TDownloadResult {
  bool Ok = false;
  bool FromCache = false;  // the answer came from the cache
};

class IDownloader {
 public:
  virtual ~IDownloader() = default;
  virtual TDownloadResult Download(const TDownloadRequest& request) = 0;
};

IDownloader* Downloader();
IDownloader* SetDownloader(IDownloader* downloader);

// Downloads through the installed downloader; fails when none is installed.
TDownloadResult DownloadFile(const TDownloadRequest& request);

// ---- The shared status of a download on a worker thread -----------------------------------

enum TDownloadState : uint8_t {
  dsIdle = 0,
  dsDownloading = 1,
  dsPaused = 2,     // the worker waits at its next check point
  dsFinished = 3,   // set by the worker on success; by the user-interface thread: stop
  dsFailed = 4,     // failed or cancelled
  dsQuestion = 5,   // a question waits to be shown
  dsAnswered = 6,   // the question has been answered
};

struct TDownloadThreadStatus {
  std::atomic<uint8_t> State{dsIdle};
  // Written before State becomes 5 (by the worker) or 6 (by the user-interface thread) and
  // read after it was seen.
  std::string Message;
  uint8_t Kind = 0;
  uint16_t Buttons = 0;
  int32_t Answer = 0;
};

// The one record of the process.
TDownloadThreadStatus& DownloadThreadStatus();

// On the user-interface thread the message box; on any other thread the question goes
// through the status record (see above) and the answer comes back. A worker thread may name
// how to wait (its TThread::Synchronize, serving the question on the user-interface thread);
// without one the question is sent through the worker threads' call queue when one exists,
// and otherwise waits for a poll of the state to answer it; the state is then 1 again. A stop
// request (state 3 or 4) before or while it waits answers Abort (3).
int32_t ThreadSafeMessageBox(const std::string& text, uint8_t kind, uint16_t buttons);
using TDownloadSynchronizer = std::function<void(const std::function<void()>& method)>;
// For the calling thread only; an empty function removes it.
void SetDownloadSynchronizer(TDownloadSynchronizer synchronizer);
// On the user-interface thread: a waiting question (state 5) is shown with the state at 2
// meanwhile, answered and the state set to 6. True when one was served.
bool ServeDownloadQuestion();
// The worker's check point: waits while the state is 2; false when it is 3 or 4 (stop).
bool DownloadMayGoOn();

}  // namespace qv
