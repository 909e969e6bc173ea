// The whole loader on a file (memfd) with the format to be detected: the signature tests,
// the zip probe and the readers present. Every question is answered Yes, so detected formats
// and binary data go on to their readers. No crash, no hang, bounded memory, and nothing may
// be left in the temporary folder.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/model/Document.h"
#include "formats/rtf/Loader.h"
#include "foundation/MessageBoxes.h"

namespace {

struct TAnswerYes : qv::IMessageBoxView {
  qv::TMessageAnswer Show(const qv::TMessageRequest&) override { return {qv::mrYes}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  static TAnswerYes answers;
  qv::SetMessageBoxView(&answers);
  const int fd = memfd_create("qv-fuzz-load", MFD_CLOEXEC);
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  {
    qv::TDoc doc(true);
    doc.SetFlag(qv::dfFinalParMark, true);
    qv::TDocOpeningOptions options;
    options.Source = qv::lsFile;
    options.Format = qv::kFormatDetect;
    options.FileName = "/proc/self/fd/" + std::to_string(fd);
    qv::Load(doc, options);
  }
  close(fd);
  return 0;
}
