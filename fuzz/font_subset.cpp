// Reads arbitrary bytes as a font file for the PDF writer: the description of each face (up to
// four) and a subset of a few of its glyphs. No crash, no hang, bounded memory; a subset that
// is made must read back as a face with the same glyph count.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/print/PdfFontFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const uint32_t faces = std::min<uint32_t>(qv::print::FontFileFaceCount(file), 4);
  for (uint32_t face = 0; face < std::max<uint32_t>(faces, 1); ++face) {
    qv::print::TPdfFontInfo info;
    std::string error;
    const bool described = qv::print::ReadPdfFontInfo(file, face, info, error);
    std::vector<uint32_t> glyphs = {1, 2, 3, 7};
    if (described && info.GlyphCount > 0) glyphs.push_back(info.GlyphCount - 1);
    std::vector<uint8_t> subset;
    if (qv::print::SubsetTrueTypeFont(file, face, glyphs, subset, error) && described) {
      qv::print::TPdfFontInfo again;
      if (!qv::print::ReadPdfFontInfo(subset, 0, again, error) || again.GlyphCount != info.GlyphCount)
        __builtin_trap();
    }
    std::vector<uint8_t> whole;
    qv::print::ExtractFontFace(file, face, whole, error);
  }
  return 0;
}
