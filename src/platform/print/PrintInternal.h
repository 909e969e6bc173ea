// Internals of the print layer shared by its files: open printers, the papers of a printer,
// the page player that draws a printer context's records onto a page canvas, and the choice
// of the PDF writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/print/PageCanvas.h"
#include "platform/print/PrintCups.h"
#include "platform/print/Printer.h"

typedef struct _cairo cairo_t;

namespace qv::print {

struct TPrinter {
  std::string Name;
  bool Pdf = false;
  TCupsDestination Dest;  // the server's destination (empty for the PDF printer)
};

namespace detail {

// The media of a printer (0.01 mm): the destination's, or the predefined papers.
std::vector<TCupsMedia> PrinterMedia(const TPrinter& printer);
// Paper-code sizes (0.1 mm, portrait); false for an unknown code.
bool PaperCodeSize(int16_t code, int32_t& width, int32_t& height);
// The sheet (0.1 mm, oriented) that a mode asks of a printer by name; the media it maps to
// (empty name: a custom size).
TSize SheetOf(const TPrinter& printer, const TDevMode& mode, TCupsMedia* media);

// Which writer makes the jobs' PDF files: the print layer's own (PdfWriter.h), or cairo's
// PDF surface. The environment variable QV_PRINT_CAIRO=1 picks cairo for the process.
enum class TPdfBackend { Own, Cairo };
TPdfBackend& PdfBackend();

// A canvas drawing onto a cairo context.
std::unique_ptr<IPageCanvas> MakeCairoCanvas(cairo_t* cr);

// Draws recorded drawing-layer records onto a page canvas whose user space is the printer's
// device pixels. One player lives as long as its printer context: objects and state set on
// one page hold on the next.
class TPagePlayer {
 public:
  TPagePlayer();
  ~TPagePlayer();
  TPagePlayer(const TPagePlayer&) = delete;
  TPagePlayer& operator=(const TPagePlayer&) = delete;
  // The canvas's transform is the one from device pixels to its units (set by the caller);
  // a null canvas keeps the state the records set and draws nothing.
  void Play(IPageCanvas* canvas, const std::vector<uint8_t>& records);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace detail
}  // namespace qv::print
