#include "formats/rtf/DocumentIO.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "document/model/Document.h"
#include "formats/rtf/LoadContext.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/Loader.h"
#include "formats/rtf/Writer.h"

namespace qv {

namespace {

class TFormatsDocumentIO : public IDocumentIO {
 public:
  bool LoadFromMemory(TDoc& doc, const std::string& bytes) override { return qv::LoadFromMemory(doc, bytes, fcRtf); }
  bool WriteToMemory(TDoc& doc, const TDocWriteValues& values, std::string& out) override {
    TMemory target;
    TDocSavingOptions options;
    options.ToMemory = true;
    options.Target = &target;
    options.Format = values.Format;
    options.Options = values.Options;
    if (values.HasRange) {
      options.Range = values.Range;
    } else {
      // The whole main text, its last mark (when it has one) with the section properties it
      // carries included: what is read back writes the same bytes again. A last paragraph
      // read without a mark (a block whose text ends before its closing brace) keeps all its
      // characters.
      const int32_t last = doc.MainLastParagraph();
      MakeDocRange(0, 0, last, std::max(0, doc.ParLength(last)), options.Range);
    }
    if (Write(doc, options) != 0) return false;
    out.assign(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
    return true;
  }
  bool LoadFile(TDoc& doc, const std::string& fileName, int32_t format) override {
    TDocOpeningOptions options;
    options.Source = lsFile;
    options.Format = format;
    options.FileName = fileName;
    return Load(doc, options);
  }
  TSecretBytes SaveInputBuffer() override {
    return TSecretBytes(SharedInputBuffer(), static_cast<size_t>(kInputBufferSize));
  }
  void RestoreInputBuffer(const TSecretBytes& saved) override {
    // Only a block of the buffer's own size goes back.
    if (saved.size() != static_cast<size_t>(kInputBufferSize)) return;
    std::memcpy(SharedInputBuffer(), saved.data(), saved.size());
  }
};

}  // namespace

bool FormatsPasteLoader(TDoc& doc, const TPasteLoad& values, int32_t& parEnds) {
  parEnds = 0;
  TDocOpeningOptions options;
  options.Format = values.Format;
  options.BookmarkNamesInUse = values.NamesInUse;
  if (values.Bytes) {
    if (values.Bytes->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    options.Source = lsMemory;
    options.Memory = reinterpret_cast<const uint8_t*>(values.Bytes->data());
    options.Length = static_cast<int32_t>(values.Bytes->size());
  } else {
    options.Source = lsFile;
    options.FileName = values.FileName;
  }
  if (!Load(doc, options)) return false;
  // The paragraph ends before the main text's last paragraph, which joins the paragraph at
  // the insertion point.
  parEnds = doc.MainLastParagraph();
  return true;
}

IDocumentIO& FormatsDocumentIO() {
  static TFormatsDocumentIO io;
  return io;
}

}  // namespace qv
