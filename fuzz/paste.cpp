// The paste engine over outside clipboard data: the first byte chooses the format the bytes
// are offered as (0 RTF in memory, 1 "Rich Text Format", 2 CF_TEXT, 3 CF_UNICODETEXT, 4 CF_DIB,
// 5 "HTML Format" beside a DIB, 6 a dragged link) and bit 3 a paste into a table cell; the
// rest is the data. The bytes are pasted into a small document with a window (holding a
// bookmark "A", so that pasted bookmarks meet a name in use), the operation is
// undone and redone, and every paragraph must pass the model's check of encoded text and
// the tables the check of table structure (each row end closes its cells, as many as its
// row format holds). The
// process-wide font registrations and tab tables a paste adds are dropped after each input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/editing/ActionEntry.h"
#include "document/editing/Clipboard.h"
#include "document/editing/Deletion.h"
#include "document/editing/Paste.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/structure/Tables.h"
#include "formats/rtf/DocumentIO.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/fonts/FakeFonts.h"
#include "support/DocChecks.h"
#include "support/DocFonts.h"

namespace {

void CheckDocument(const qv::TDoc& doc) {
  AbortOnBadParagraphText(doc, false);
  int32_t at = -1;
  if (const char* error = qv::TableStructureError(doc, at)) {
    std::fprintf(stderr, "paragraph %d of %d: %s\n", at, doc.ParCount(), error);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static bool registered = [] {
    qv::RegisterPasteWorkers();
    qv::RegisterDeletionWorkers();
    qv::SetDocumentIO(&qv::FormatsDocumentIO());
    qv::SetPasteLoader(&qv::FormatsPasteLoader);
    return true;
  }();
  (void)registered;
  static qv::clip::TMemoryClipboard board;
  static qv::clip::IClipboard* installed = qv::clip::SetClipboard(&board);
  (void)installed;
  static qv::TClipboardManager manager(1);
  qv::SetClipboardManager(&manager);
  qv::TSuppressMessageBoxes quiet;
  TFuzzDocFonts docFonts(false);
  {
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const uint8_t choice = data[0] & 7;
    qv::TDoc doc(false);
    const std::string target = (data[0] & 8) ? "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row}"
                                             : "{\\rtf1 {\\*\\bkmkstart A}ab{\\*\\bkmkend A}\\par cd}";
    if (qv::LoadRtfFromMemory(doc, target)) {
      doc.Caret = qv::TDocPos{0, 1};
      doc.Selection->SetSingle(0, 1, 0, 1);
      qv::TMemory memory;
      memory.AppendBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
      qv::TPasteData paste;
      using qv::clip::TClipData;
      std::vector<std::pair<uint32_t, TClipData>> offer;
      switch (choice) {
        case 0:
          paste.Source = qv::psMemory;
          paste.Memory = &memory;
          break;
        case 1: offer.emplace_back(manager.RtfFormat(), TClipData::FromString(bytes)); break;
        case 2: offer.emplace_back(qv::clip::CF_TEXT, TClipData::FromString(bytes)); break;
        case 3: offer.emplace_back(qv::clip::CF_UNICODETEXT, TClipData::FromString(bytes)); break;
        case 4: offer.emplace_back(qv::clip::CF_DIB, TClipData::FromString(bytes)); break;
        case 5:
          offer.emplace_back(manager.HtmlFormat(), TClipData::FromString(bytes));
          offer.emplace_back(qv::clip::CF_DIB, TClipData::FromString(bytes));
          break;
        default:
          offer.emplace_back(manager.FileGroupFormat(), TClipData::FromString(bytes));
          offer.emplace_back(manager.FileContentsFormat(), TClipData::FromString(bytes));
          break;
      }
      if (!offer.empty()) board.PutAsOtherProgram(std::move(offer));
      try {
        doc.PerformAction(14, qv::TActionArgs(paste));
      } catch (const qv::Exception&) {
      }
      CheckDocument(doc);
      if (doc.CanUndo()) {
        doc.Undo(false);
        CheckDocument(doc);
        doc.Redo();
        CheckDocument(doc);
      }
    }
  }
  qv::SetClipboardManager(nullptr);
  return 0;
}
