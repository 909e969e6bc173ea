// Encrypted documents read through the loader's input buffer. The bytes are handed over as
// a file (memfd); the password dialog answers a fixed password and every question No. The
// first byte picks the path:
//   0 (and anything else): the rest is an encrypted file, read to its end;
//   1: the rest is RTF, enciphered with the fixed password and read back: it must come back;
//   2: the rest is a plain file read with a tail of (second byte % 32): it must come back.
// No crash, no hang, bounded memory; a wrong round trip aborts.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/model/DocObject.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/LoadInput.h"
#include "foundation/Exceptions.h"
#include "foundation/MessageBoxes.h"

namespace {

const char kPassword[] = "fuzz password";

struct TFixedPassword : qv::IFormatDialogs {
  bool AskPasswordForOpening(qv::TSecretBytes& password) override {
    if (asked++ > 0) return false;  // once per load
    password = qv::TSecretBytes::FromText(kPassword);
    return true;
  }
  int asked = 0;
};

struct TAnswerNo : qv::IMessageBoxView {
  qv::TMessageAnswer Show(const qv::TMessageRequest&) override { return {qv::mrNo}; }
};

// Deterministic file keys, so that a run can be replayed.
bool CountingRandom(uint8_t* out, size_t count) {
  static uint8_t next = 0;
  for (size_t i = 0; i < count; ++i) out[i] = next++;
  return true;
}

// Reads the file to its end as a reader does; the bytes from start on.
bool ReadFile(const uint8_t* data, size_t size, int32_t format, int32_t keep, int32_t start,
              std::vector<uint8_t>& out) {
  const int fd = memfd_create("qv-fuzz-cod", MFD_CLOEXEC);
  if (fd < 0) abort();
  if (size && write(fd, data, size) != ssize_t(size)) abort();
  qv::TDoc doc(true);
  doc.FormatCode = format;
  doc.FileHandle = fd;  // closed with the document
  qv::TDocOpeningOptions request;
  request.FileName = "/fuzz/input.cod";
  request.Format = format;
  qv::TLoadContext context(doc, request);
  context.OpenedFileName = request.FileName;
  context.FileSize = int64_t(size);
  TFixedPassword dialogs;
  qv::TScopedFormatDialogs scope(&dialogs);
  qv::BeginFileInput(context);
  try {
    for (int fills = 0;; ++fills) {
      if (fills > 1000) abort();  // more fills than the bytes allow: a hang
      qv::FillInputBuffer(context);
      if (context.Limit < 0 || context.Limit > qv::kInputMaxLimit) abort();
      if (fills == 0) context.Pos = std::min(start, context.Limit);
      const int32_t stop =
          context.AtEnd ? context.Limit : std::max(context.Pos, context.Limit - keep);
      out.insert(out.end(), context.Buffer + context.Pos, context.Buffer + stop);
      context.Pos = stop;
      if (context.AtEnd) return true;
    }
  } catch (const qv::EAbort&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TAnswerNo answers;
  static bool once = [] {
    qv::SetMessageBoxView(&answers);
    qv::SetRandomSource(CountingRandom);
    return true;
  }();
  (void)once;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const uint8_t* rest = data + 1;
  const size_t restSize = size - 1;
  std::vector<uint8_t> out;
  if (mode == 1) {
    const std::vector<uint8_t> file = qv::EncipherDocument(
        {rest, restSize}, {reinterpret_cast<const uint8_t*>(kPassword), sizeof kPassword - 1});
    if (!ReadFile(file.data(), file.size(), qv::fcEncrypted, 31, qv::kCodHeaderSize, out))
      abort();
    if (out.size() != restSize + qv::kCodCheckBlockSize ||
        (restSize && std::memcmp(out.data(), rest, restSize) != 0))
      abort();
  } else if (mode == 2 && restSize > 0) {
    if (!ReadFile(rest + 1, restSize - 1, qv::fcRtf, rest[0] % 32, 0, out)) abort();
    if (out.size() != restSize - 1 || (out.size() && std::memcmp(out.data(), rest + 1, out.size())))
      abort();
  } else {
    ReadFile(rest, restSize, qv::fcEncrypted, 31, qv::kCodHeaderSize, out);
  }
  return 0;
}
