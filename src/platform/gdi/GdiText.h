// The text renderer behind the drawing layer's text calls. The fonts module installs the real one
// (measuring and rendering the face a LOGFONTA describes); tests install a fake with fixed
// advances. Without a renderer, text calls fail and draw nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace qv::gdi {

// A stretch of one glyph row whose coverage is not zero: all full (255), or all partial.
struct TCoverageRun {
  uint16_t X = 0;
  uint16_t Length = 0;
  bool Solid = false;
};

// One glyph's coverage: Width x Height bytes, row by row from the top, 0 = none, 255 = full.
// (Left, Top) is the offset of its top-left pixel from the pen position on the baseline; Top
// counts upwards (a glyph standing on the baseline has Top = its height).
// Runs, when built (BuildCoverageRuns), list the coverage that is not zero: row r's runs are
// Runs[RowRuns[r]] up to Runs[RowRuns[r + 1]], left to right. A glyph drawn many times keeps
// them, so that drawing passes over the empty pixels without reading them; without runs the
// coverage is read byte by byte. They say the same as the coverage and change nothing drawn.
struct TGlyphBitmap {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Coverage;
  std::vector<TCoverageRun> Runs;
  std::vector<uint32_t> RowRuns;  // Height + 1 entries when built
  // Built with the runs when no pixel is partly covered: one bit a full pixel, MaskWords
  // 64-bit words a row (bit x % 64 of word x / 64), rows from the top. Such glyphs of one run
  // of text are drawn as the union of their masks, since any order of them paints the same.
  std::vector<uint64_t> SolidMask;
  int32_t MaskWords = 0;
};

// Builds the glyph's runs (and solid mask) from its coverage (nothing for a glyph wider than a
// run can say, or whose coverage is shorter than its size). The bytes they take.
size_t BuildCoverageRuns(TGlyphBitmap& glyph);

// The character at text[i] (a surrogate pair is one character); i moves past it.
inline char32_t NextChar(std::u16string_view text, size_t& i) {
  const char32_t u = text[i++];
  if (u >= 0xD800 && u < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000)
    return 0x10000 + ((u - 0xD800) << 10) + (text[i++] - 0xDC00);
  return u;
}

class IGdiTextRenderer {
 public:
  virtual ~IGdiTextRenderer() = default;
  // Metrics in pixels of the font described.
  virtual bool GetTextMetrics(const LOGFONTA& font, TEXTMETRICA& metrics) = 0;
  // The advance of each UTF-16 unit of text (a surrogate pair: all on its first unit).
  virtual void GetAdvances(const LOGFONTA& font, std::u16string_view text, int32_t* advances) = 0;
  // The glyph of one character; false (or an empty glyph) draws nothing.
  virtual bool RenderGlyph(const LOGFONTA& font, char32_t ch, TGlyphBitmap& glyph) = 0;
  // 8-bit text of the font's character set to UTF-16. The base decodes code page 1252.
  virtual std::u16string DecodeAnsi(const LOGFONTA& font, std::string_view bytes);
  // What drawing one run of text needs, from one look-up of the font: its metrics; the advance
  // of each unit when advances is not null; and when glyphs is not null the glyph drawn at each
  // unit (nullptr where nothing is drawn, and on the second unit of a surrogate pair, whose
  // glyph stands on the first). The glyphs stay valid until the next call of the renderer.
  // False when the metrics are not known. The base asks GetTextMetrics, GetAdvances and
  // RenderGlyph.
  virtual bool PrepareRun(const LOGFONTA& font, std::u16string_view text, TEXTMETRICA& metrics,
                          int32_t* advances, const TGlyphBitmap** glyphs);

 private:
  std::vector<TGlyphBitmap> runGlyphs_;  // the base's glyphs of the last run
};

// Installs the process-wide renderer (not owned; nullptr removes it) and returns the previous.
IGdiTextRenderer* SetTextRenderer(IGdiTextRenderer* renderer);
IGdiTextRenderer* GetTextRenderer();

}  // namespace qv::gdi
