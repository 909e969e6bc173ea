// Arbitrary bytes as a picture file given to LoadPictureFile, with the kind detected and with
// and without the undecoded PNG path, after the header checks on their own. No crash, no
// hang, no message box, bounded memory, and no file left in the temporary folder (the
// pictures' files go with the document).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "document/editing/PictureFiles.h"
#include "document/model/Document.h"
#include "foundation/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  qv::SetMaxPicturePixels(int64_t{1} << 22);
  int32_t width = 0;
  int32_t height = 0;
  if (qv::PngHeaderSize(data, size, width, height) && (width <= 0 || height <= 0)) __builtin_trap();
  (void)qv::PictureKindOfBytes(data, size);
  const int fd = memfd_create("qv-fuzz-picture", MFD_CLOEXEC);
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  {
    qv::TDoc doc(true);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    qv::LoadPictureFile(doc, path, qv::kPictureDetect, qv::kPictureQuiet);
    qv::LoadPictureFile(doc, path, qv::kPictureDetect, qv::kPictureQuiet | qv::kPictureUndecoded);
    qv::LoadPictureFile(doc, path, 0, qv::kPictureQuiet);
  }
  close(fd);
  return 0;
}
