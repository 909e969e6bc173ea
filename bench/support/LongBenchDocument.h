// The long benchmark document loaded for the panels' benchmarks: ../shared/tools/gen_rtf.py
// OUT.rtf 3000 30 through the RTF reader (with the sections' pixel metrics made), or, without
// the generator, a document of the same number of plain paragraphs; loaded says which.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../../tests/document/DocBuilder.h"
#include "document/model/Document.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "GeneratedDocument.h"

namespace bench {

inline std::unique_ptr<qv::TDoc> LongBenchDocument(const std::string& name, bool& loaded) {
  auto doc = std::make_unique<qv::TDoc>(false);
  const std::string file = GeneratedBenchDocument(name, 3000, 30);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qv::TSuppressMessageBoxes quiet;
  loaded = !bytes.empty() && qv::LoadRtfFromMemory(*doc, bytes);
  if (loaded) {
    doc->UpdateSectionPixelMetrics();
    return doc;
  }
  doc = std::make_unique<qv::TDoc>(true);
  qv::test::TDocBuilder b;
  for (int32_t p = 0; p < 3000; ++p)
    b.Par("Paragraph " + std::to_string(p) + " of the long document, with a few words to fill a line or two.");
  b.Build(*doc);
  return doc;
}

}  // namespace bench
