// The program's downloader (behind foundation/Download.h): one file over HTTP into a local
// file, with the retry questions after connection problems, resumption after a dropped
// connection by a range request, and progress. The target is written through a private
// temporary file beside it, renamed over the target when the whole file has arrived and
// deleted otherwise. There is no system cache to fall back on: a cache-only request fails
// as an unreachable server does.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/Download.h"
#include "platform/http/Http.h"

namespace qv {

inline constexpr const char* kDownloadUserAgent = "Quorvane Word Processor";
inline constexpr int64_t kUnknownContentLength = 0x7FFFFFFF;
inline constexpr size_t kDownloadBlockSize = 1024;
inline constexpr const char* kCannotConnectText =
    "Cannot connect to the remote host %s.\rIf you are not connected to the Internet, please "
    "connect and click Retry.";
inline constexpr const char* kConnectionClosedText =
    "The connection to %s has been closed.\rQuorvane is unable to proceed with the "
    "updating.\r\rPlease log into the Internet again, then click Retry in this "
    "dialog.\rQuorvane will resume downloading automatically.";
inline constexpr const char* kDownloadCancelledText =
    "You just canceled updating because of connection problems. You can always choose the "
    "\"Help | Check for Updates\" menu command at a later stage when you have restored your "
    "Internet connection.";
inline constexpr const char* kDownloadWriteErrorText = "Error writing file \"%s\".";

class THttpDownloader : public IDownloader {
 public:
  struct THooks {
    // The questions and messages (default ThreadSafeMessageBox).
    std::function<int32_t(const std::string& text, uint8_t kind, uint16_t buttons)> Ask;
    // True on the user-interface thread (default: the thread is MainThreadId()).
    std::function<bool()> OnUserInterfaceThread;
    // The status bar's progress (doProgress): the maximum, then positions; End at the end.
    std::function<void(int64_t maximum)> StatusProgressStart;
    std::function<void(int64_t position)> StatusProgressPosition;
    std::function<void()> StatusProgressEnd;
    // Writes a block to the open target (default write(2)); tests make it fail.
    std::function<bool(int fd, const char* bytes, size_t count)> Write;
  };

  explicit THttpDownloader(platform::http::IHttpTransport& transport, THooks hooks = {});

  TDownloadResult Download(const TDownloadRequest& request) override;

  // The access type that last worked (-1: none yet); kept between downloads.
  int32_t WorkingAccess() const { return workingAccess_; }

 private:
  platform::http::IHttpTransport& transport_;
  THooks hooks_;
  std::atomic<int32_t> workingAccess_{-1};
};

}  // namespace qv
