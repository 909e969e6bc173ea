// Printing a 500-page document at four pages per sheet side to the PDF printer, placed and
// scaled on its sheets; the records of a sheet side are drawn into the PDF file at its end.
// And the whole long document printed one page a sheet through the "PDF file" printer (the
// print path of an RTF -> PDF run, after loading and pagination), at 1x and 4x its length,
// reporting the CPU milliseconds of the print job alone.
// Two documents: the long benchmark document (../shared/tools/gen_rtf.py OUT.rtf 3000 30,
// loaded through the RTF reader, laid out with the installed fonts and painted by the
// printing's own page painter, PaintBox), and 500 synthetic pages of text (46 lines of about
// 80 characters with their advances, a rule and a shaded box) that measure the printer
// context alone. Reports milliseconds per page, the PDF's size and the process's peak
// resident memory (the goal: well under a second a page, memory bounded by one side's
// records).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Layout.h"
#include "document/layout/Pagination.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/fonts/Fonts.h"
#include "platform/gdi/Gdi.h"
#include "platform/print/Printer.h"
#include "printing/DocPrint.h"
#include "support/GeneratedDocument.h"
#include "support/Millis.h"

namespace {

using namespace qv;

constexpr int32_t kPrintBenchPages = 500;

void PrintBenchPainter(TPage* page, gdi::HDC dc, int32_t x, int32_t y) {
  const TDoc& doc = *PrintRun().Doc;
  const int32_t dpi = doc.ZoomedDpiY;
  gdi::LOGFONTA lf{};
  lf.lfHeight = -dpi * 11 / 72;
  lf.lfWeight = 400;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Liberation Serif");
  const gdi::HFONT font = gdi::CreateFontIndirectA(&lf);
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, font);
  gdi::SetTextAlign(dc, gdi::TA_BASELINE);
  std::u16string line;
  std::vector<int32_t> dx;
  const int32_t advance = dpi / 14;
  for (int32_t row = 0; row < 46; ++row) {
    line.clear();
    dx.clear();
    for (int32_t i = 0; i < 80; ++i) {
      const char16_t c = (i + row + page->PageIndex) % 7 == 0 ? u' ' : u'a' + (i * 7 + row) % 26;
      line.push_back(c);
      dx.push_back(advance);
    }
    gdi::ExtTextOutW(dc, x + dpi, y + dpi + row * dpi * 13 / 72, 0, nullptr, line.data(),
                     static_cast<uint32_t>(line.size()), dx.data());
  }
  gdi::SelectObject(dc, old);
  gdi::DeleteObject(font);
  const gdi::HBRUSH shade = gdi::CreateSolidBrush(0xE0E0E0);
  const TRect box{x + dpi, y + dpi * 10, x + dpi * 7, y + dpi * 10 + dpi / 2};
  gdi::FillRect(dc, &box, shade);
  gdi::DeleteObject(shade);
  gdi::MoveToEx(dc, x + dpi, y + dpi * 3 / 4, nullptr);
  gdi::LineTo(dc, x + dpi * 7, y + dpi * 3 / 4);
}

// Prints the listed pages of the document at four pages per side to the PDF printer; the
// milliseconds of the whole job and the PDF's size.
struct TPrintBenchResult {
  double Ms = 0;
  double CpuMs = 0;
  uintmax_t Bytes = 0;
};

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

TPrintBenchResult PrintPages(TDoc& doc, int32_t pages, const std::string& folder,
                             int32_t perSheetIndex) {
  ResetPrintRun();
  TPrintRunState& run = PrintRun();
  run.Doc = &doc;
  for (int32_t i = 0; i < pages; ++i) run.PageList.push_back(i);
  run.PagesPerSheetIndex = perSheetIndex;
  run.PrinterName = print::kPdfPrinterName;
  run.Printer = print::OpenPrinter(run.PrinterName);
  run.DevMode = print::DefaultDevMode(run.Printer);
  run.Dc = print::CreatePrinterDC(run.PrinterName, &run.DevMode);
  // As the program prints (PrintDocument.cpp): window updates held off, so the printer
  // zooms set for each page do not arrange the document's pages for a view.
  TFlagScope flags(doc);
  flags.On(dfNoWindowUpdate);
  flags.On(dfPreviewRender);
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuMs();
  CheckPrintMargins();
  const int job = print::StartDoc(run.Dc, "bench");
  for (int32_t i = 0; i < pages; ++i) PrintPosition(i);
  if (run.PageOpen) EndSheet();
  print::EndDoc(run.Dc);
  TPrintBenchResult result;
  result.Ms = bench::Ms(std::chrono::steady_clock::now() - start);
  result.CpuMs = ProcessCpuMs() - cpuStart;
  const std::string file = folder + "/" + std::to_string(job) + ".pdf";
  std::error_code error;
  result.Bytes = std::filesystem::file_size(file, error);
  std::filesystem::remove(file, error);
  print::DeletePrinterDC(run.Dc);
  ResetPrintRun();
  return result;
}

std::string GeneratedPrintFile() { return bench::GeneratedBenchDocument("print", 3000, 30); }

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_PrintFourPerSide(benchmark::State& state) {
  const std::string folder = std::filesystem::temp_directory_path() /
                             ("qv-print-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  setenv(print::kJobFolderVariable, folder.c_str(), 1);
  auto doc = std::make_unique<TDoc>(true);
  TSection section(nullptr);
  InitPageSetup(section.PageSetup);
  section.PageSetup.PageWidth = 11905;
  section.PageSetup.PageHeight = 16838;
  for (int32_t i = 0; i < kPrintBenchPages; ++i) {
    TPage* page = GetPage(*doc);
    page->PageIndex = i;
    page->Section = &section;
    doc->Pages.Add(page);
  }
  const TPrintPagePainter previous = SetPrintPagePainter(PrintBenchPainter);
  TPrintBenchResult result;
  for (auto _ : state) result = PrintPages(*doc, kPrintBenchPages, folder, 2);
  SetPrintPagePainter(previous);
  for (int32_t i = 0; i < doc->Pages.Count(); ++i) PutBox(PageAt(*doc, i));
  doc->Pages.Clear();
  doc.reset();
  FreeBoxPools();
  unsetenv(print::kJobFolderVariable);
  std::filesystem::remove_all(folder);
  state.counters["ms_per_page"] = result.Ms / kPrintBenchPages;
  state.counters["pdf_mb"] = result.Bytes / 1048576.0;
  state.counters["peak_rss_mb"] = PeakRssKb() / 1024.0;
}
BENCHMARK(BM_PrintFourPerSide)->Unit(benchmark::kMillisecond)->Iterations(1);

// Loads and paginates the generated document (1x: gen_rtf.py 3000 30; scale times that) with
// the installed fonts and prints its pages at the per-sheet index to the PDF printer.
void PrintGeneratedDocument(benchmark::State& state, int32_t scale, int32_t perSheetIndex) {
  const std::string file = scale == 1 ? GeneratedPrintFile()
                                      : bench::GeneratedBenchDocument("print", 3000 * scale, 30 * scale);
  if (file.empty()) {
    state.SkipWithError("the document generator (python3 and gen_rtf.py) is missing");
    return;
  }
  const std::string folder = std::filesystem::temp_directory_path() /
                             ("qv-print-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  setenv(print::kJobFolderVariable, folder.c_str(), 1);
  fonts::InstallFontRenderer();
  // The installed fonts (another benchmark of the program may have left its fake ones): the
  // PDF's text is drawn from the faces' own files.
  fonts::IFontSystem* previousFonts = fonts::SetFontSystem(nullptr);
  TFontManager manager;
  SetFontManager(&manager);
  SetParLayout(&LineLayout());
  SetDocLayout(&DocumentLayout());
  auto doc = std::make_unique<TDoc>(false);
  {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TSuppressMessageBoxes quiet;
    if (!LoadRtfFromMemory(*doc, bytes)) {
      state.SkipWithError("the generated document did not load");
      doc.reset();
      SetFontManager(nullptr);
      fonts::SetFontSystem(previousFonts);
      return;
    }
  }
  doc->UpdateSectionPixelMetrics();
  doc->SetFlag(dfFieldIndexStale, true);
  doc->ScanFirstParagraph = kMixed;
  PaginateAll(*doc);
  const int32_t pages = LaidOutPages(*doc);
  TPrintBenchResult result;
  for (auto _ : state) {
    result = PrintPages(*doc, pages, folder, perSheetIndex);
    state.SetIterationTime(result.CpuMs / 1000.0);
  }
  doc.reset();
  SetFontManager(nullptr);
  fonts::SetFontSystem(previousFonts);
  unsetenv(print::kJobFolderVariable);
  std::filesystem::remove_all(folder);
  state.SetLabel("gen_rtf.py " + std::to_string(3000 * scale) + " " + std::to_string(30 * scale) +
                 ", " + std::to_string(pages) + " pages");
  state.counters["ms_per_page"] = pages > 0 ? result.Ms / pages : 0;
  state.counters["cpu_ms"] = result.CpuMs;
  state.counters["pdf_mb"] = result.Bytes / 1048576.0;
  state.counters["peak_rss_mb"] = PeakRssKb() / 1024.0;
}

void BM_PrintGeneratedDocumentFourPerSide(benchmark::State& state) {
  PrintGeneratedDocument(state, 1, 2);
}
BENCHMARK(BM_PrintGeneratedDocumentFourPerSide)->Unit(benchmark::kMillisecond)->Iterations(1);

// The RTF -> PDF print path: every page on a sheet of its own through the "PDF file" printer;
// the time reported is the print job's CPU time.
void BM_PrintGeneratedDocumentToPdf(benchmark::State& state) {
  PrintGeneratedDocument(state, static_cast<int32_t>(state.range(0)), 0);
}
BENCHMARK(BM_PrintGeneratedDocumentToPdf)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
