#include "formats/word/WordStorageProbe.h"

#include <algorithm>
#include <cstring>

#include "document/model/Document.h"

namespace qv {

namespace {

constexpr uint8_t kWordProbeSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint16_t kWordIdent6 = 0xA5DC;
constexpr uint16_t kWordIdent97 = 0xA5EC;
constexpr uint16_t kWordLowestFib = 101;

}  // namespace

bool ProbeWordStorage(TLoadContext& context) {
  context.StorageState = ssNotStorage;
  context.Stream.reset();
  context.Storage.reset();
  const int fd = context.Doc.FileHandle;
  if (context.Request.Source != lsFile || fd < 0) return false;
  // The first block is at hand: a file without the signature is not opened at all.
  if (context.Consumed == 0 && context.Limit >= 8 &&
      std::memcmp(context.Buffer, kWordProbeSignature, sizeof kWordProbeSignature) != 0)
    return false;
  std::shared_ptr<TCompoundFile> file = TCompoundFile::OpenDescriptor(fd);
  if (!file) return false;
  std::shared_ptr<TCompoundStream> stream = file->OpenStream("WordDocument");
  if (!stream) return false;
  std::array<uint8_t, kFibSize> fib{};
  const size_t n = static_cast<size_t>(std::min<uint64_t>(stream->Size(), kFibSize));
  if (n < 4 || stream->Read(0, fib.data(), n) != TStorageError::None) return false;
  const uint16_t ident = static_cast<uint16_t>(fib[0] | fib[1] << 8);
  const uint16_t nFib = static_cast<uint16_t>(fib[2] | fib[3] << 8);
  if ((ident != kWordIdent6 && ident != kWordIdent97) || nFib < kWordLowestFib) return false;
  context.Fib = fib;
  context.Storage = std::move(file);
  context.Stream = std::move(stream);
  context.StorageState = ssWordStorage;
  return true;
}

TCompoundFile* WordStorage(const TLoadContext& context) {
  return context.StorageState == ssWordStorage ? static_cast<TCompoundFile*>(context.Storage.get()) : nullptr;
}

TCompoundStream* WordDocumentStream(const TLoadContext& context) {
  return context.StorageState == ssWordStorage ? static_cast<TCompoundStream*>(context.Stream.get())
                                               : nullptr;
}

}  // namespace qv
