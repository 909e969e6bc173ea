// The Format Palette's stored value (the settings' "FormatPalette" bytes) read as the palette
// reads it at start-up: a value that is not one whole RTF block or does not load gives the
// built-in items. Every item must be a style of the palette's document, and the palette
// written back must read again with the same names and hot keys, and write the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/MessageBoxes.h"
#include "panels/FormatPalette.h"
#include "support/DocFonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  qv::TSuppressMessageBoxes quiet;
  TFuzzDocFonts docFonts(true);
  qv::IDocumentIO* previousIo = qv::SetDocumentIO(&qv::FormatsDocumentIO());
  {
    qv::TFormatPalette palette(std::string(reinterpret_cast<const char*>(data), size));
    for (int32_t i = 0; i < palette.Count(); ++i)
      if (!palette.Item(i) || palette.Item(i)->Owner != palette.Document().Styles) std::abort();
    palette.Modified = true;
    const std::string written = palette.StoredValue();
    qv::TFormatPalette again(written);
    if (!written.empty()) {
      // Read back: the same names, and a value that writes again.
      if (again.Count() != palette.Count()) std::abort();
      for (int32_t i = 0; i < palette.Count(); ++i)
        if (again.Item(i)->Name != palette.Item(i)->Name || again.Item(i)->HotKey != palette.Item(i)->HotKey)
          std::abort();
      // The value read back writes the same bytes again: nothing is lost or added per cycle.
      again.Modified = true;
      if (again.StoredValue() != written) std::abort();
    }
  }
  qv::SetDocumentIO(previousIo);
  qv::FreeStyleManager();
  return 0;
}
