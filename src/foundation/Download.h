// Fetching a file from the web. Start-up installs the HTTP downloader; with none installed
// nothing is ever downloaded (every call fails). Callers name the host and path of an http
// address and a local file to write; the downloader writes at most MaxBytes and gives up
// after TimeoutMs.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Options of a download.
enum TDownloadOption : uint32_t {
  doQuiet = 1,          // no message on failure
  doCacheFallback = 2,  // answer from the cache when the network fails
  doCacheOnly = 4,      // answer from the cache only
  doProgress = 8,       // show progress in the status bar
};

struct TDownloadRequest {
  std::string Host;
  std::string Path;
  std::string TargetFile;
  uint32_t Options = 0;
  int64_t MaxBytes = int64_t{64} << 20;
  int32_t TimeoutMs = 30000;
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

}  // namespace qv
