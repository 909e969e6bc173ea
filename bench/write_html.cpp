// Writing a web page: the generator's document (../shared/tools/gen_rtf.py OUT.rtf 6000 60,
// about 1,000 pages; QV_GEN_RTF names the script where the source tree's copy is not found)
// loaded through the RTF reader, with 200 PNG pictures put into evenly spread paragraphs,
// laid out over the fake fonts and written as a page file with its pictures folder. Without
// the generator the document builder makes paragraphs of formatted runs in its place (the
// label says which). The first write also writes the pictures; the timed writes find them
// there and write the page alone, so bytes per second are the HTML's, pictures aside. The
// page's default formats (the two frequency lists over every run) are timed apart, and the
// peak resident memory and the heap allocations of one write are reported.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/layout/Pagination.h"
#include "document/model/DocPictures.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/rtf/RtfReader.h"
#include "formats/rtf/Writer.h"
#include "formats/web/Ebook.h"
#include "formats/web/HTML.h"
#include "formats/web/HtmlWriter.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/FileNames.h"
#include "foundation/MessageBoxes.h"
#include "support/BenchFonts.h"
#include "support/CountingAlloc.h"
#include "support/GeneratedDocument.h"

namespace {

using namespace qv;
using namespace qv::test;

constexpr int32_t kHtmlBenchParagraphs = 6000;
constexpr int32_t kHtmlBenchPictures = 200;

// The generator's file in TMPDIR; empty when python3 or the generator is missing.
std::string HtmlBenchGeneratedFile() {
  return bench::GeneratedBenchDocument("write-html", kHtmlBenchParagraphs, kHtmlBenchParagraphs / 100);
}

std::unique_ptr<TDoc> HtmlBenchDocument(bool& loaded) {
  auto doc = std::make_unique<TDoc>(false);
  loaded = false;
  const std::string file = HtmlBenchGeneratedFile();
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TSuppressMessageBoxes quiet;
    loaded = LoadRtfFromMemory(*doc, bytes);
    std::remove(file.c_str());
  }
  if (!loaded) {
    std::vector<TStreamBuilder> pars;
    uint32_t seed = 4711;
    for (int32_t p = 0; p < kHtmlBenchParagraphs; ++p) {
      TStreamBuilder b;
      b.Run(TDocBuilder::Words(seed, 200)).Attr(caBold, 1).Run(TDocBuilder::Words(seed, 30));
      b.Attr(caBold, 0).Run(TDocBuilder::Words(seed, 200)).Mark();
      pars.push_back(b);
    }
    SetParagraphs(*doc, pars, {kHtmlBenchParagraphs, 0, 0, 0});
  }
  // Pictures in evenly spread paragraphs of the main text: small PNGs of their own.
  const int32_t last = doc->MainLastParagraph();
  for (int32_t i = 0; i < kHtmlBenchPictures; ++i) {
    TBitmap bitmap;
    bitmap.ApplyPixelFormat(pf24bit);
    bitmap.ApplySize(48, 32);
    bitmap.Canvas().Brush().ApplyColor(static_cast<TColorRef>(0x010203 * (i + 1)));
    bitmap.Canvas().FillRectangle({0, 0, 48, 32});
    const std::string png = SaveBitmapAsPng(bitmap);
    auto* picture = new TDocPicture(doc.get());
    picture->Image().Kind = ikPng;
    picture->Image().StoreData("", png.data(), png.size());
    picture->Format.Width = 48 * 15;
    picture->Format.Height = 32 * 15;
    doc->AddObject(picture);
    const int32_t p = static_cast<int32_t>(int64_t{last} * i / kHtmlBenchPictures);
    TPar& par = *doc->Par(p);
    if (IsTerminatorCode(par.Codes.Data()[0]) && par.Codes.Data()[0] != pcParMark) continue;
    InsertTag(par.Text, 0, tcPicture, picture->Handle());
    const uint8_t code = pcPicture;
    par.Codes.InsertBytes(&code, 0, 1);
    par.RebuildLines(false, 0);
  }
  doc->SetFlag(dfFieldIndexStale, true);
  doc->ScanFirstParagraph = kMixed;
  return doc;
}

struct THtmlBenchSetup {
  THtmlBenchSetup() {
    RegisterPictureFormats();
    previousWriter = SetHtmlWriter(&WriteHtml);
    char folder[] = "/tmp/qv-write-html-XXXXXX";
    if (const char* made = mkdtemp(folder)) Folder = made;
    doc = HtmlBenchDocument(Loaded);
    doc->UpdateSectionPixelMetrics();
    doc->FileName = Folder + "/bench.rtf";
    doc->WebPage.PicturesFolder = "page_files/";
    for (int32_t i = 0; i <= kHtmlBenchPictures; ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "page_files/Img%06d.png", i);
      doc->WebPage.PictureNames.push_back(name);
    }
    PaginateAll(*doc);
  }
  ~THtmlBenchSetup() {
    SetHtmlWriter(previousWriter);
    doc.reset();
    if (!Folder.empty()) std::system(("rm -rf '" + Folder + "'").c_str());
  }
  // Writes the page file; its size, or -1 on failure.
  int64_t WritePage() {
    const std::string page = Folder + "/page.htm";
    const std::string old = doc->FileName;
    TDocSavingOptions o;
    const int32_t last = doc->MainLastParagraph();
    MakeDocRange(0, 0, last, doc->ParLength(last), o.Range);
    o.Format = fcPlainText;
    o.Options = soCopy | soHtml;
    o.FileName = old;
    doc->FileName = page;
    const int32_t result = Write(*doc, o);
    doc->FileName = old;
    struct stat st{};
    if (result != 0 || stat(page.c_str(), &st) != 0) return -1;
    return st.st_size;
  }

  bench::TBenchFonts fonts;
  TDocWriter previousWriter = nullptr;
  std::string Folder;
  bool Loaded = false;
  std::unique_ptr<TDoc> doc;
};

THtmlBenchSetup& HtmlBench() {
  static THtmlBenchSetup setup;
  return setup;
}

double HtmlBenchPeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_WriteHtmlPage(benchmark::State& state) {
  THtmlBenchSetup& setup = HtmlBench();
  const int64_t first = setup.WritePage();  // writes the pictures as well
  if (first < 0) {
    state.SkipWithError("write failed");
    return;
  }
  int64_t bytes = 0;
  int64_t allocations = 0;
  for (auto _ : state) {
    bench::gAllocations = 0;
    bench::gCounting = true;
    const int64_t size = setup.WritePage();
    bench::gCounting = false;
    allocations = bench::gAllocations;
    if (size < 0) state.SkipWithError("write failed");
    bytes += size;
  }
  state.SetBytesProcessed(bytes);
  state.counters["html_mb"] = static_cast<double>(first) / 1048576.0;
  state.counters["pages"] = static_cast<double>(setup.doc->Pages.Count());
  state.counters["allocs"] = static_cast<double>(allocations);
  state.counters["peak_mb"] = HtmlBenchPeakMb();
  state.SetLabel(setup.Loaded ? "gen_rtf.py 6000 60, 200 pictures" : "builder content in place of gen_rtf.py, 200 pictures");
}
BENCHMARK(BM_WriteHtmlPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CollectHtmlDefaults(benchmark::State& state) {
  THtmlBenchSetup& setup = HtmlBench();
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = true;
  o.Target = &target;
  TWriteContext context(*setup.doc, o);
  for (auto _ : state) {
    THtmlWriter writer(context);
    writer.CollectDefaults();
    benchmark::DoNotOptimize(writer.PageRule);
  }
  state.counters["peak_mb"] = HtmlBenchPeakMb();
}
BENCHMARK(BM_CollectHtmlDefaults)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same document as an e-book: every chapter, the style sheet, the pictures and the zip,
// with the package passes the size limit asks for (goal: under 10 s, at most three passes).
void BM_WriteEbook(benchmark::State& state) {
  THtmlBenchSetup& setup = HtmlBench();
  TSaveDocAsEbook_Options meta;
  meta.Title = u"Bench";
  const std::string book = setup.Folder + "/bench.epub";
  for (auto _ : state)
    if (!WriteEbook(*setup.doc, book, meta)) state.SkipWithError("write failed");
  struct stat st{};
  state.counters["epub_mb"] = stat(book.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1048576.0 : 0;
  state.counters["passes"] = LastEbookWriteStats().PackagePasses;
  state.counters["edit_s"] = LastEbookWriteStats().EditSeconds;
  state.counters["peak_mb"] = HtmlBenchPeakMb();
  state.SetLabel(setup.Loaded ? "gen_rtf.py 6000 60, 200 pictures" : "builder content in place of gen_rtf.py, 200 pictures");
}
BENCHMARK(BM_WriteEbook)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
