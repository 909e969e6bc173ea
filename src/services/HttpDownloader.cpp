/*
 * Fetches one file over HTTP into a temporary file and renames it over the target once complete.
 * Download creates a run object for each request; the run is also the receiver the transport calls
 * back, Start first with the length and offset, then Data for the blocks. Its loop then decides
 * from the outcome whether to finish, ask the user, or try again from the bytes already held. The
 * access type that worked is shared between downloads through an atomic. Off the user-interface
 * thread, the run also watches and updates the shared download status.
 */
#include "services/HttpDownloader.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Startup.h"

namespace qv {

namespace {

namespace http = platform::http;

constexpr uint16_t kAbortRetry = MsgButtonBit(mbAbort) | MsgButtonBit(mbRetry);

// The private file the body goes to, beside the target (so that the rename stays on one file
// system): created new with mode 0600.
int CreatePartFile(const std::string& target, std::string& path) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string pattern = folder + ".~qvdl-XXXXXX";
  // mkostemp replaces the X's in place, so it needs a writable, zero-terminated copy; the name it
  // chose is read back from there.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd >= 0) path = buffer.data();
  return fd;
}

// write may take only part of a block, so the rest is offered again. On false some bytes may
// already be in the file, which is why Data seeks back before a retry.
bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// One download's run through its attempts.
class TDownloadRun final : public http::IHttpReceiver {
 public:
  // The request and hooks are held by reference and must outlive the run.
  TDownloadRun(const TDownloadRequest& request, const THttpDownloader::THooks& hooks, bool worker)
      : request_(request), hooks_(hooks), worker_(worker) {}

  bool Quiet() const { return (request_.Options & doQuiet) != 0; }

  int32_t Ask(const std::string& text, uint8_t kind, uint16_t buttons) {
    return hooks_.Ask ? hooks_.Ask(text, kind, buttons) : ThreadSafeMessageBox(text, kind, buttons);
  }

  bool Start(int64_t totalLength, int64_t startOffset) override {
    // An unknown (negative) length passes the size check here; Data then enforces the limit as
    // bytes arrive.
    const int64_t length = totalLength < 0 ? kUnknownContentLength : totalLength;
    if (totalLength > request_.MaxBytes) {
      tooLarge_ = true;
      return false;
    }
    // A resumed answer continues the partial file only when it is the same entity;
    // anything else starts again from byte 0.
    if (!(received_ > 0 && startOffset == received_ && length == previousLength_)) {
      if (startOffset != 0) {
        // A part of another entity: asked again from the start.
        restart_ = true;
        return false;
      }
      // Emptying the file matters as well as rewinding it: the new body may be shorter than what
      // an earlier attempt left behind.
      if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        writeFailed_ = true;
        return false;
      }
      received_ = 0;
    }
    previousLength_ = length;
    ProgressStart(length);
    ProgressPosition();
    return true;
  }

  bool Data(const char* bytes, size_t count) override {
    // Checked before writing, so the file never grows past MaxBytes. With a limit of 1000 and 900
    // received, a block of 100 is taken and one of 101 refused.
    if (received_ + static_cast<int64_t>(count) > request_.MaxBytes) {
      tooLarge_ = true;
      return false;
    }
    for (;;) {
      const bool written = hooks_.Write ? hooks_.Write(fd_, bytes, count) : WriteAll(fd_, bytes, count);
      if (written) break;
      if (Quiet() || Ask(FormatText(kDownloadWriteErrorText, {request_.TargetFile}), mkError, kAbortRetry) != mrRetry) {
        writeFailed_ = true;
        return false;
      }
      RestoreState();
      // A part of the block may have gone out: write it again from its start.
      if (::lseek(fd_, received_, SEEK_SET) != received_) {
        writeFailed_ = true;
        return false;
      }
    }
    // Counted only after the whole block is written, so received_ is both the file position to
    // seek back to and the offset a resumed request starts from.
    received_ += static_cast<int64_t>(count);
    ProgressPosition();
    if (worker_ && !DownloadMayGoOn()) {
      stopped_ = true;
      return false;
    }
    return true;
  }

  TDownloadResult Run(std::atomic<int32_t>& workingAccess, http::IHttpTransport& transport) {
    TDownloadResult result;
    const std::string url = http::BuildUrl(!request_.PlainHttp, request_.Host, request_.Path);
    fd_ = url.empty() ? -1 : CreatePartFile(request_.TargetFile, partFile_);
    if (fd_ < 0) return result;
    bool triedAll = false;
    // Begins with the type that last worked, or 0 when none has.
    int32_t access = workingAccess.load() >= 0 ? workingAccess.load() : 0;
    for (;;) {
      http::THttpOutcome outcome = http::THttpOutcome::NoConnection;
      if (!(request_.Options & doCacheOnly)) {
        http::THttpRequest http;
        http.Url = url;
        http.UserAgent = kDownloadUserAgent;
        http.ResumeFrom = received_;
        http.Access = static_cast<uint8_t>(access);
        http.ConnectTimeoutMs = request_.TimeoutMs;
        // Whole seconds, but at least one: a timeout of 2500 ms gives 2, and 500 ms gives 1
        // instead of 0.
        http.LowSpeedSeconds = std::max<int32_t>(1, request_.TimeoutMs / 1000);
        // A worker stops when told, also while the network is silent.
        if (worker_) http.KeepGoing = [] {
          const uint8_t state = DownloadThreadStatus().State.load();
          return state != dsFinished && state != dsFailed;
        };
        outcome = transport.Get(http, *this);
      }
      if (outcome == http::THttpOutcome::Complete) {
        workingAccess = access;
        result.Ok = Finish();
        break;
      }
      if (outcome == http::THttpOutcome::Stopped) {
        workingAccess = access;
        // Start refused a part that did not fit what was held. Clearing received_ makes the next
        // request ask from byte 0; the condition on it keeps this from looping when nothing had
        // been received.
        if (restart_ && received_ > 0) {
          restart_ = false;
          received_ = 0;
          continue;
        }
        break;
      }
      if (outcome == http::THttpOutcome::NoConnection) {
        // The direct type is tried when no type has worked yet.
        if (workingAccess.load() < 0 && access == http::atEnvironmentProxy && !triedAll &&
            !(request_.Options & doCacheOnly)) {
          access = http::atDirect;
          triedAll = true;
          continue;
        }
        if (!Quiet() && Ask(FormatText(kCannotConnectText, {request_.Host}), mkError, kAbortRetry) == mrRetry) {
          RestoreState();
          access = workingAccess.load() >= 0 ? workingAccess.load() : 0;
          continue;
        }
        if (!(request_.Options & (doQuiet | doNoCancelMessage))) Ask(kDownloadCancelledText, mkInformation, kButtonsOK);
        break;
      }
      // The connection went while the body came: the partial file stays for a resumption.
      workingAccess = access;
      // Trying again keeps received_, so the next request resumes there. Suppose 4000 of 10000
      // bytes are held: Start continues only on offset 4000 with total 10000, and a full answer
      // from 0 empties the file.
      if (!Quiet() && Ask(FormatText(kConnectionClosedText, {request_.Host}), mkError, kAbortRetry) == mrRetry) {
        RestoreState();
        continue;
      }
      if (!Quiet()) Ask(kDownloadCancelledText, mkInformation, kButtonsOK);
      break;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Also covers a failed Finish, so no partial file stays beside the target.
    if (!result.Ok) ::unlink(partFile_.c_str());
    if ((request_.Options & doProgress) && progressStarted_ && hooks_.StatusProgressEnd) hooks_.StatusProgressEnd();
    if (worker_) {
      if (result.Ok) {
        uint8_t expected = dsDownloading;
        // Only a state still at downloading becomes finished; one set meanwhile by another thread
        // is kept.
        DownloadThreadStatus().State.compare_exchange_strong(expected, dsFinished);
      } else {
        DownloadThreadStatus().State.store(dsFailed);
      }
    }
    return result;
  }

 private:
  // Called after a question answered with Retry: KeepGoing would end the next attempt if the
  // shared state stood at finished or failed.
  void RestoreState() {
    if (worker_) DownloadThreadStatus().State.store(dsDownloading);
  }
  void ProgressStart(int64_t maximum) {
    progressStarted_ = true;
    if ((request_.Options & doProgressBar) && request_.Progress) request_.Progress->ProgressStart(maximum);
    if ((request_.Options & doProgress) && hooks_.StatusProgressStart) hooks_.StatusProgressStart(maximum);
  }
  void ProgressPosition() {
    if ((request_.Options & doProgressBar) && request_.Progress) request_.Progress->ProgressPosition(received_);
    if ((request_.Options & doProgress) && hooks_.StatusProgressPosition) hooks_.StatusProgressPosition(received_);
  }
  // The whole file is there: it takes the target's place.
  bool Finish() {
    // EINVAL means the file does not support syncing, which is no write error. Syncing before the
    // rename keeps the target from naming data that has not reached the disk.
    if (::fsync(fd_) != 0 && errno != EINVAL) return false;
    ::close(fd_);
    // Tells Run that the descriptor is already closed, so it is not closed twice.
    fd_ = -1;
    return ::rename(partFile_.c_str(), request_.TargetFile.c_str()) == 0;
  }

  const TDownloadRequest& request_;
  const THttpDownloader::THooks& hooks_;
  bool worker_;
  int fd_ = -1;
  std::string partFile_;
  int64_t received_ = 0;
  int64_t previousLength_ = -1;
  bool restart_ = false;
  bool progressStarted_ = false;
  bool tooLarge_ = false;
  bool writeFailed_ = false;
  bool stopped_ = false;
};

}  // namespace

THttpDownloader::THttpDownloader(platform::http::IHttpTransport& transport, THooks hooks)
    : transport_(transport), hooks_(std::move(hooks)) {}

TDownloadResult THttpDownloader::Download(const TDownloadRequest& request) {
  if (request.TargetFile.empty() || request.MaxBytes <= 0) return {};
  const bool ui = hooks_.OnUserInterfaceThread ? hooks_.OnUserInterfaceThread()
                                               : std::this_thread::get_id() == MainThreadId();
  TDownloadRun run(request, hooks_, !ui);
  return run.Run(workingAccess_, transport_);
}

}  // namespace qv
