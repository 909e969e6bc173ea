#include "foundation/Download.h"

#include "foundation/ServiceSlot.h"

namespace qv {

QV_SERVICE_SLOT(IDownloader*, Downloader)

TDownloadResult DownloadFile(const TDownloadRequest& request) {
  IDownloader* downloader = Downloader();
  if (!downloader || request.Host.empty() || request.TargetFile.empty()) return {};
  return downloader->Download(request);
}

}  // namespace qv
