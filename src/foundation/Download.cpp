#include "foundation/Download.h"

#include <chrono>
#include <memory>
#include <thread>

#include "foundation/MessageBoxes.h"
#include "foundation/ServiceSlot.h"
#include "foundation/Startup.h"
#include "platform/threads/SyncQueue.h"

namespace qv {

QV_SERVICE_SLOT(IDownloader*, Downloader)

TDownloadResult DownloadFile(const TDownloadRequest& request) {
  IDownloader* downloader = Downloader();
  if (!downloader || request.Host.empty() || request.TargetFile.empty()) return {};
  return downloader->Download(request);
}

TDownloadThreadStatus& DownloadThreadStatus() {
  static TDownloadThreadStatus status;
  return status;
}

namespace {

thread_local TDownloadSynchronizer tDownloadSynchronizer;

void WaitBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

}  // namespace

void SetDownloadSynchronizer(TDownloadSynchronizer synchronizer) {
  tDownloadSynchronizer = std::move(synchronizer);
}

int32_t ThreadSafeMessageBox(const std::string& text, uint8_t kind, uint16_t buttons) {
  if (std::this_thread::get_id() == MainThreadId()) return ShowMessageBox(text, kind, buttons);
  TDownloadThreadStatus& status = DownloadThreadStatus();
  // The question goes in only while the download runs: a stop is never overwritten, and a
  // pause (the user-interface thread asking its own question) is waited out.
  for (;;) {
    uint8_t state = status.State.load(std::memory_order_acquire);
    if (state == dsFinished || state == dsFailed) return mrAbort;
    if (state == dsPaused || state == dsQuestion) {
      WaitBriefly();
      continue;
    }
    status.Message = text;
    status.Kind = kind;
    status.Buttons = buttons;
    status.Answer = mrCancel;
    if (status.State.compare_exchange_strong(state, dsQuestion, std::memory_order_acq_rel)) break;
  }
  // The user-interface thread shows it now through the thread's synchronised call, else
  // through the call queue of the worker threads; a poll of the state serves it otherwise.
  if (tDownloadSynchronizer) {
    tDownloadSynchronizer([] { ServeDownloadQuestion(); });
  } else if (std::shared_ptr<TSyncQueue> queue = CurrentSyncQueue()) {
    queue->Send([] { ServeDownloadQuestion(); });
  }
  for (;;) {
    uint8_t state = status.State.load(std::memory_order_acquire);
    if (state == dsAnswered) {
      const int32_t answer = status.Answer;
      // Answered: the download runs on (unless a stop came meanwhile).
      status.State.compare_exchange_strong(state, dsDownloading, std::memory_order_acq_rel);
      return answer;
    }
    if (state == dsFinished || state == dsFailed) return mrAbort;
    WaitBriefly();
  }
}

bool ServeDownloadQuestion() {
  TDownloadThreadStatus& status = DownloadThreadStatus();
  uint8_t expected = dsQuestion;
  if (!status.State.compare_exchange_strong(expected, dsPaused, std::memory_order_acq_rel)) return false;
  const int32_t answer = ShowMessageBox(status.Message, status.Kind, status.Buttons);
  status.Answer = answer;
  status.State.store(dsAnswered, std::memory_order_release);
  return true;
}

bool DownloadMayGoOn() {
  TDownloadThreadStatus& status = DownloadThreadStatus();
  for (;;) {
    const uint8_t state = status.State.load(std::memory_order_acquire);
    if (state == dsFinished || state == dsFailed) return false;
    if (state != dsPaused) return true;
    WaitBriefly();
  }
}

}  // namespace qv
