// The print layer's own PDF 1.4 writer: a job's pages drawn through a page canvas
// (PageCanvas.h) and written straight to the file page by page: a page's content stream is
// compressed on the writer's own thread while the next page is played, and written with the
// page object when that page ends (or the file is finished).
//
// The file: header; for each page the pictures it draws first used on it (Image XObjects, RGB
// and an alpha SMask when the picture has one; a picture drawn again with the same pixels is
// written once a job), written while it is played, so ahead of the page before's content stream
// (Flate) and page object; at the end the
// fonts (each face a Type0 font, Identity-H, over a CIDFontType2 whose TrueType file is
// subset to the glyphs used, or a CIDFontType0 with the whole OpenType file for CFF
// outlines; /W widths from hmtx and a ToUnicode map of each glyph to the text it first
// stood for), the page tree, the catalogue, /Info (title, producer) and the cross-reference
// table. Memory: two pages' content, the pictures' hashes and the fonts' used glyphs.
//
// Content: each page starts with `s 0 0 -s 0 H cm` so that its units are the printer's
// pixels with y down (s = 72 / dpi). Paths are written in those units (each point through
// the canvas's transform when it is added, so the transform may change in the middle of a
// path); strokes under a transform that is not a uniform scale are written in user space
// inside q/Q with the transform; Save/Restore become q/Q only where a clip needs them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/print/PageCanvas.h"

namespace qv::print::detail {

// v in fixed notation with at most `decimals` (0-6) decimals, trailing zeros left out: no
// exponent, no locale, "0" for what rounds to zero, and values beyond +-1e9 (and NaN) held
// at the limit (0 for NaN).
void AppendPdfNumber(std::string& out, double v, int decimals = 3);

class TPdfCanvas;

class TPdfWriter {
 public:
  TPdfWriter();
  ~TPdfWriter();
  TPdfWriter(const TPdfWriter&) = delete;
  TPdfWriter& operator=(const TPdfWriter&) = delete;

  // Starts the file (created or truncated); false with error when it cannot be opened.
  bool Open(const std::string& path, const std::string& title, std::string& error);
  // A new page of width x height points; the canvas's device units are points, y down, until
  // the caller scales it. dpi: the units the content is written in.
  IPageCanvas& BeginPage(double width, double height, int dpi);
  void EndPage();
  // Writes the fonts, page tree, info and cross-reference table and closes the file; false
  // with error when a font cannot be embedded or the file could not be written.
  bool Finish(std::string& error);
  // Closes the file without finishing it.
  void Close();

  // zlib's level for content streams, pictures and font files (default 1).
  void SetCompressionLevel(int level);
  // Bytes written so far.
  uint64_t Size() const;

 private:
  friend class TPdfCanvas;
  struct Impl;
  std::unique_ptr<Impl> m_;
};

}  // namespace qv::print::detail
