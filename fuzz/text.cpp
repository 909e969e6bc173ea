// The plain-text reader from memory, as the paste engine uses it. The first byte picks the
// form (bit 0: UTF-16) and whether the text must end with a paragraph mark (bit 1); the rest
// is the text. Every paragraph read must pass the model's check of encoded text.
#include <cstdint>
#include <cstdlib>

#include "document/model/Document.h"
#include "formats/rtf/Loader.h"
#include "foundation/MessageBoxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 24)) return 0;
  qv::TSuppressMessageBoxes quiet;
  qv::TDoc doc(true);
  doc.SetFlag(qv::dfUtf16Text, (data[0] & 1) != 0);
  doc.SetFlag(qv::dfFinalParMark, (data[0] & 2) != 0);
  qv::TDocOpeningOptions options;
  options.Source = qv::lsMemory;
  options.Format = qv::fcPlainText;
  options.Memory = data + 1;
  options.Length = static_cast<int32_t>(size - 1);
  if (!qv::Load(doc, options)) std::abort();  // memory text never fails
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    qv::TPar& par = *doc.Par(p);
    if (par.Index != p) std::abort();
    const bool last = p == doc.ParCount() - 1;
    if ((!last || doc.Flag(qv::dfFinalParMark)) &&
        !qv::CheckParText(par.Text.Data(), par.Text.Count(), par.Codes.Data(), par.Codes.Count()))
      std::abort();
  }
  return 0;
}
