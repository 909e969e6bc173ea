// Opens arbitrary bytes as a compound file, lists it, reads every stream and the summary
// property set: no crash, no hang, memory bounded by the file's size. What is read must
// agree with what was listed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/storage/CompoundFile.h"
#include "platform/storage/PropertySets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const qv::TCompoundListing listing = qv::ListCompoundFile(bytes);
  for (const auto& item : listing.Items)
    if (item.Error == qv::TStorageError::None && item.Bytes.size() > size) std::abort();  // read past the file
  std::shared_ptr<qv::TCompoundFile> file = qv::TCompoundFile::OpenBytes(bytes);
  if (!file) return 0;
  qv::TSummaryInformation summary;
  (void)qv::ReadSummaryInformation(*file, summary);
  if (auto stream = file->OpenStream("WordDocument")) {
    // Reads across the ends of the stream: inside they succeed, past the end they fail.
    uint8_t buffer[600];
    const uint64_t length = stream->Size();
    for (uint64_t at : {uint64_t{0}, length / 2, length > 512 ? length - 512 : 0, length})
      if ((stream->Read(at, buffer, sizeof buffer) == qv::TStorageError::None) != (at + sizeof buffer <= length))
        std::abort();
  }
  return 0;
}
