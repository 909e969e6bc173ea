// Printer device contexts and jobs: a recording context whose records are drawn onto the
// pages of the job's PDF file at EndPage (through the print layer's own PDF writer, or a
// cairo PDF surface when that backend is chosen); EndDoc hands the file to its destination.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiMetafileInternal.h"
#include "platform/print/PdfWriter.h"
#include "platform/print/PrintInternal.h"

namespace qv::print {

using namespace detail;

namespace {

struct TPrinterDc {
  TPrinter Printer;
  TDevMode Mode;
  TSize Sheet;  // 0.1 mm, oriented
  TCupsMedia Media;
  // The job.
  bool JobOpen = false;
  bool PageOpen = false;
  int JobNumber = 0;
  std::string DocName;
  std::string Spool;   // the PDF being written
  std::string Output;  // the PDF printer's file
  cairo_surface_t* Surface = nullptr;  // the cairo backend's
  std::unique_ptr<TPdfWriter> Writer;  // the own writer's
  std::unique_ptr<TPagePlayer> Player;
};

std::map<uint32_t, TPrinterDc>& PrinterContexts() {
  static std::map<uint32_t, TPrinterDc> dcs;
  return dcs;
}

TPrinterDc* PrinterDcOf(gdi::HDC dc) {
  auto it = PrinterContexts().find(dc.Value);
  if (it == PrinterContexts().end()) return nullptr;
  // A printer context deleted with DeleteDC leaves its entry: the handle may name another
  // context now.
  const gdi::detail::Dc* d = gdi::detail::FindDc(dc.Value);
  if (!d || d->Type != gdi::detail::DcKind::Printer) {
    PrinterContexts().erase(it);
    return nullptr;
  }
  return &it->second;
}

std::string& PrintLastError() {
  static std::string error;
  return error;
}

std::string& LastPrintedPdf() {
  static std::string file;
  return file;
}

int& PrintJobCounter() {
  static int counter = 0;
  return counter;
}

TBlockingRunner& PrintBlockingRunner() {
  static TBlockingRunner runner;
  return runner;
}

std::string& PrintSpoolFolder() {
  static std::string folder;
  return folder;
}

int32_t TenthsToPixels(int32_t tenths) {
  return static_cast<int32_t>(std::lround(tenths * double{kPrinterDpi} / 254.0));
}

// The sheet's side in PDF points (the paper's own size, not rounded to printer pixels).
double TenthsToPoints(int32_t tenths) {
  return tenths * 72.0 / 254.0;
}

int PrinterCaps(uint32_t handle, int index) {
  auto it = PrinterContexts().find(handle);
  if (it == PrinterContexts().end()) return 0;
  const TSize sheet = it->second.Sheet;
  switch (index) {
    case gdi::TECHNOLOGY:
      return gdi::DT_RASPRINTER;
    case gdi::LOGPIXELSX:
    case gdi::LOGPIXELSY:
      return kPrinterDpi;
    case gdi::PHYSICALWIDTH:
    case gdi::HORZRES:
      return TenthsToPixels(sheet.cx);
    case gdi::PHYSICALHEIGHT:
    case gdi::VERTRES:
      return TenthsToPixels(sheet.cy);
    case gdi::PHYSICALOFFSETX:
    case gdi::PHYSICALOFFSETY:
      return 0;
    case gdi::HORZSIZE:
      return (sheet.cx + 5) / 10;
    case gdi::VERTSIZE:
      return (sheet.cy + 5) / 10;
    case gdi::BITSPIXEL:
      return 24;
    case gdi::PLANES:
      return 1;
    case gdi::NUMCOLORS:
      return -1;
    case gdi::RASTERCAPS:
      return gdi::RC_BITBLT | gdi::RC_BITMAP64 | gdi::RC_DI_BITMAP | gdi::RC_DIBTODEV |
             gdi::RC_STRETCHBLT | gdi::RC_STRETCHDIB;
    case gdi::COLORRES:
      return 24;
    default:
      return 0;
  }
}

// A new private file for the job's PDF: created exclusively, mode 0600.
std::string NewSpoolFile() {
  std::string folder = PrintSpoolFolder();
  if (folder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    folder = tmp && *tmp ? tmp : "/tmp";
  }
  std::string path = folder + "/qvprint-XXXXXX.pdf";
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) return std::string();
  ::close(fd);
  return path;
}

// Where the PDF printer puts the job when no file was named.
std::string PdfOutputFor(int job, const std::string& docName) {
  if (const char* dir = std::getenv(kJobFolderVariable); dir && *dir)
    return std::string(dir) + "/" + std::to_string(job) + ".pdf";
  const char* home = std::getenv("HOME");
  std::string base = docName.empty() ? std::string("Document") : docName;
  for (char& c : base)
    if (c == '/') c = '_';
  const std::string folder = home && *home ? home : ".";
  std::string path = folder + "/" + base + ".pdf";
  for (int n = 2; std::filesystem::exists(path) && n < 10000; ++n)
    path = folder + "/" + base + " (" + std::to_string(n) + ").pdf";
  return path;
}

// Ends the job's PDF file (error null: abandons it); false (error says why) when it could not
// be completed.
bool ClosePrintSurface(TPrinterDc& p, std::string* error) {
  if (p.Writer) {
    std::string why;
    bool ok = true;
    if (error) ok = p.Writer->Finish(why);
    else p.Writer->Close();
    p.Writer.reset();
    if (!ok) *error = why;
    return ok;
  }
  if (!p.Surface) return true;
  cairo_surface_finish(p.Surface);
  const bool ok = cairo_surface_status(p.Surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(p.Surface);
  p.Surface = nullptr;
  if (!ok && error) *error = "the PDF file could not be written";
  return ok;
}

void EndPrintJobState(TPrinterDc& p) {
  p.JobOpen = false;
  p.PageOpen = false;
  if (!p.Spool.empty()) std::remove(p.Spool.c_str());
  p.Spool.clear();
}

// Moves (or copies, across file systems) the finished PDF to the PDF printer's file.
bool DeliverPrintedPdf(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (!ec) return true;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace

namespace detail {

TPdfBackend& PdfBackend() {
  static TPdfBackend backend = [] {
    const char* cairo = std::getenv("QV_PRINT_CAIRO");
    return cairo && *cairo && *cairo != '0' ? TPdfBackend::Cairo : TPdfBackend::Own;
  }();
  return backend;
}

}  // namespace detail

void SetBlockingRunner(TBlockingRunner runner) {
  PrintBlockingRunner() = std::move(runner);
}

void SetSpoolFolder(const std::string& folder) {
  PrintSpoolFolder() = folder;
}

std::string LastPrintError() {
  return PrintLastError();
}

std::string LastPdfFile() {
  return LastPrintedPdf();
}

gdi::HDC CreatePrinterDC(const std::string& name, const TDevMode* mode) {
  const HPRINTER printer = OpenPrinter(name);
  if (!printer) return gdi::HDC();
  TPrinterDc p;
  p.Printer = *printer;
  p.Mode = DocumentProperties(printer, mode);
  ClosePrinter(printer);
  p.Sheet = SheetOf(p.Printer, p.Mode, &p.Media);
  const gdi::HDC dc = gdi::detail::CreateRecording(gdi::HDC(), nullptr, nullptr, false);
  if (!dc) return dc;
  gdi::detail::FindDc(dc.Value)->Type = gdi::detail::DcKind::Printer;
  gdi::detail::PrinterCapsHook() = PrinterCaps;
  p.Player = std::make_unique<TPagePlayer>();
  PrinterContexts()[dc.Value] = std::move(p);
  return dc;
}

bool IsPrinterDC(gdi::HDC dc) {
  return PrinterDcOf(dc) != nullptr;
}

bool DeletePrinterDC(gdi::HDC dc) {
  TPrinterDc* p = PrinterDcOf(dc);
  if (!p) return false;
  if (p->JobOpen) AbortDoc(dc);
  PrinterContexts().erase(dc.Value);
  return gdi::DeleteDC(dc);
}

bool ResetDC(gdi::HDC dc, const TDevMode& mode) {
  TPrinterDc* p = PrinterDcOf(dc);
  if (!p || p->PageOpen) return false;
  HPRINTER printer = OpenPrinter(p->Printer.Name);
  p->Mode = printer ? DocumentProperties(printer, &mode) : mode;
  ClosePrinter(printer);
  p->Sheet = SheetOf(p->Printer, p->Mode, &p->Media);
  return true;
}

TDevMode PrinterDCMode(gdi::HDC dc) {
  TPrinterDc* p = PrinterDcOf(dc);
  return p ? p->Mode : TDevMode{};
}

int StartDoc(gdi::HDC dc, const std::string& docName, const std::string& output) {
  TPrinterDc* p = PrinterDcOf(dc);
  if (!p || p->JobOpen) return 0;
  p->Spool = NewSpoolFile();
  if (p->Spool.empty()) {
    PrintLastError() = "cannot create the temporary print file";
    return 0;
  }
  if (PdfBackend() == TPdfBackend::Cairo) {
    p->Surface = cairo_pdf_surface_create(p->Spool.c_str(), TenthsToPoints(p->Sheet.cx),
                                          TenthsToPoints(p->Sheet.cy));
    if (cairo_surface_status(p->Surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(p->Surface);
      p->Surface = nullptr;
      EndPrintJobState(*p);
      PrintLastError() = "cannot start the PDF file";
      return 0;
    }
    cairo_pdf_surface_set_metadata(p->Surface, CAIRO_PDF_METADATA_TITLE, docName.c_str());
  } else {
    p->Writer = std::make_unique<TPdfWriter>();
    std::string error;
    if (!p->Writer->Open(p->Spool, docName, error)) {
      p->Writer.reset();
      EndPrintJobState(*p);
      PrintLastError() = "cannot start the PDF file";
      return 0;
    }
  }
  p->JobOpen = true;
  p->PageOpen = false;
  p->JobNumber = ++PrintJobCounter();
  p->DocName = docName;
  p->Output = output;
  // Calls made before the job draw on no page; the state they set holds.
  p->Player->Play(nullptr, gdi::detail::TakeRecords(dc.Value));
  return p->JobNumber;
}

bool StartPage(gdi::HDC dc) {
  TPrinterDc* p = PrinterDcOf(dc);
  if (!p || !p->JobOpen || p->PageOpen) return false;
  p->PageOpen = true;
  return true;
}

bool EndPage(gdi::HDC dc) {
  TPrinterDc* p = PrinterDcOf(dc);
  if (!p || !p->PageOpen) return false;
  p->PageOpen = false;
  if (p->Writer) {
    IPageCanvas& canvas = p->Writer->BeginPage(TenthsToPoints(p->Sheet.cx),
                                               TenthsToPoints(p->Sheet.cy), kPrinterDpi);
    canvas.Scale(72.0 / kPrinterDpi, 72.0 / kPrinterDpi);
    std::vector<uint8_t> records = gdi::detail::TakeRecords(dc.Value);
    p->Player->Play(&canvas, records);
    gdi::detail::ReturnRecordBuffer(dc.Value, std::move(records));
    p->Writer->EndPage();
    return true;
  }
  cairo_pdf_surface_set_size(p->Surface, TenthsToPoints(p->Sheet.cx), TenthsToPoints(p->Sheet.cy));
  cairo_t* cr = cairo_create(p->Surface);
  cairo_scale(cr, 72.0 / kPrinterDpi, 72.0 / kPrinterDpi);
  p->Player->Play(MakeCairoCanvas(cr).get(), gdi::detail::TakeRecords(dc.Value));
  cairo_destroy(cr);
  cairo_surface_show_page(p->Surface);
  return cairo_surface_status(p->Surface) == CAIRO_STATUS_SUCCESS;
}

bool EndDoc(gdi::HDC dc) {
  TPrinterDc* p = PrinterDcOf(dc);
  if (!p || !p->JobOpen) return false;
  if (p->PageOpen) EndPage(dc);
  PrintLastError().clear();
  std::string error;
  bool ok = ClosePrintSurface(*p, &error);
  if (!ok) {
    PrintLastError() = error;
  } else if (p->Printer.Pdf) {
    const std::string out = p->Output.empty() ? PdfOutputFor(p->JobNumber, p->DocName) : p->Output;
    ok = DeliverPrintedPdf(p->Spool, out);
    if (ok) LastPrintedPdf() = out;
    else PrintLastError() = "cannot write \"" + out + "\"";
  } else {
    TCupsJob job;
    job.Destination = p->Printer.Name;
    job.Title = p->DocName;
    job.File = p->Spool;
    job.Options["copies"] = "1";
    job.Options["sides"] = p->Mode.Duplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                           : p->Mode.Duplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                                : "one-sided";
    if (!p->Media.Name.empty()) {
      job.Options["media"] = p->Media.Name;
    } else {
      // A size none of the printer's media has: asked for as a custom size.
      char size[64];
      std::snprintf(size, sizeof size, "custom_%.2fx%.2fmm", p->Media.Width / 100.0,
                    p->Media.Length / 100.0);
      job.Options["media"] = size;
    }
    if (p->Mode.Orientation == DMORIENT_LANDSCAPE) job.Options["orientation-requested"] = "4";
    std::string error;
    const auto send = [&] { ok = CupsSystem().SendJob(job, error); };
    if (PrintBlockingRunner()) PrintBlockingRunner()(send);
    else send();
    if (!ok) PrintLastError() = error.empty() ? "the job could not be sent" : error;
  }
  EndPrintJobState(*p);
  return ok;
}

bool AbortDoc(gdi::HDC dc) {
  TPrinterDc* p = PrinterDcOf(dc);
  if (!p || !p->JobOpen) return false;
  p->Player->Play(nullptr, gdi::detail::TakeRecords(dc.Value));
  ClosePrintSurface(*p, nullptr);
  EndPrintJobState(*p);
  return true;
}

}  // namespace qv::print
