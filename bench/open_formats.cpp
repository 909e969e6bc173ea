// Opening the long benchmark document (../shared/tools/gen_rtf.py OUT.rtf 3000 30, and the 4x
// size 12000 120) as RTF, DOCX and Word binary: the RTF file comes from the generator, the DOCX
// and DOC files are our writers' output of the same document (made once per size in a
// process of its own). Each open runs in a fresh child process through the one loader from
// the file, then paginates (installed Liberation fonts, Print Layout) and saves it as RTF to a
// file, as a user's open, scroll and save would. Reported per case: the load's CPU and wall
// ms, the peak resident MB after the load and after pagination and the save (getrusage), the
// heap in use after the load, and for DOCX and DOC the load's CPU time and peaks against the
// RTF open of the same size in this run ("vs_rtf"; "load_wall_vs_rtf" compares wall times, the
// wait a user sees); the 4x cases give their 4x/1x ratios.
// QV_OPEN_IN_PROCESS=1 runs every step in this process (for profilers that do not follow a fork);
// QV_OPEN_KEEP_FILES=1 keeps the files made for a later run.
// QV_DOCX_BODY_TREES=1 reads the DOCX body block by block as trees instead of step by step.
// Goals: the DOCX load within 1.5x of the RTF load in CPU time, the DOC load within 2x, linear; a DOCX open's peak under 2x that
// of the RTF open.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/model/Document.h"
#include "formats/rtf/Loader.h"
#include "formats/rtf/RtfReader.h"
#include "formats/rtf/Writer.h"
#include "formats/word/DocxReader.h"
#include "formats/word/WordWriter.h"
#include "foundation/MessageBoxes.h"
#include "support/BenchFonts.h"
#include "support/GeneratedDocument.h"
#include "support/Millis.h"

namespace {

using namespace qv;

struct TOpenResult {
  double LoadCpuMs = 0;
  double LoadMs = 0;
  double LoadPeakMb = 0;   // after the load
  double PeakMb = 0;       // after pagination and the RTF save as well
  double HeapMb = 0;       // heap in use after the load
  double Pages = 0;
  double Paragraphs = 0;
  bool Ok = false;
};

double OpenCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double OpenPeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs work in a child process and hands back what it returns through a pipe.
template <typename TWork>
TOpenResult OpenInChild(TWork work) {
  if (std::getenv("QV_OPEN_IN_PROCESS")) return work();
  int fds[2];
  TOpenResult result;
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const TOpenResult r = work();
    const ssize_t written = write(fds[1], &r, sizeof r);
    _exit(written == sizeof r ? 0 : 1);
  }
  close(fds[1]);
  if (pid > 0) {
    if (read(fds[0], &result, sizeof result) != sizeof result) result = TOpenResult{};
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return result;
}

std::string OpenFileName(int32_t paragraphs, const char* extension) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-open-formats-" + std::to_string(paragraphs) +
         "." + extension;
}

bool WriteDocumentFile(TDoc& doc, int32_t format, const std::string& path) {
  TMemory target;
  TDocSavingOptions options;
  options.ToMemory = true;
  const int32_t last = doc.ParCount() - 1;
  MakeDocRange(0, 0, last, doc.ParLength(last), options.Range);
  options.Format = format;
  options.Target = &target;
  if (Write(doc, options) != 0) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(target.Data()), target.Count());
  return static_cast<bool>(out);
}

// The three files of one size; the DOCX and DOC files made in a child, so that this process
// stays small for the children that measure. Made once per run; removed at exit.
struct TOpenFiles {
  std::string Rtf, Docx, Doc;
  bool Ok = false;
};

std::map<int32_t, TOpenFiles>& OpenFilesMade() {
  static std::map<int32_t, TOpenFiles> made;
  static const struct TRemover {
    ~TRemover() {
      if (std::getenv("QV_OPEN_KEEP_FILES")) return;
      for (const auto& [size, files] : made) {
        for (const std::string* name : {&files.Rtf, &files.Docx, &files.Doc})
          if (!name->empty()) std::remove(name->c_str());
      }
    }
  } remover;
  return made;
}

bool OpenFileExists(const std::string& path) {
  return std::ifstream(path).good();
}

const TOpenFiles& OpenFiles(int32_t paragraphs) {
  auto& made = OpenFilesMade();
  if (const auto it = made.find(paragraphs); it != made.end()) return it->second;
  TOpenFiles files;
  // QV_OPEN_KEEP_FILES=1: the files stay in TMPDIR after the run and a later run uses them
  // again (so a profile of the open alone need not make them).
  if (std::getenv("QV_OPEN_KEEP_FILES")) {
    const std::string rtf = OpenFileName(paragraphs, "rtf");
    if (OpenFileExists(rtf) && OpenFileExists(OpenFileName(paragraphs, "docx")) &&
        OpenFileExists(OpenFileName(paragraphs, "doc"))) {
      files = {rtf, OpenFileName(paragraphs, "docx"), OpenFileName(paragraphs, "doc"), true};
      return made[paragraphs] = files;
    }
  }
  files.Rtf = bench::GeneratedBenchDocument("open-formats", paragraphs, paragraphs / 100);
  if (!files.Rtf.empty()) {
    files.Docx = OpenFileName(paragraphs, "docx");
    files.Doc = OpenFileName(paragraphs, "doc");
    const TOpenResult r = OpenInChild([&] {
      TOpenResult out;
      TSuppressMessageBoxes quiet;
      SetDocWriter(fcDoc, &WriteWordDoc);  // installed by the program's start; this child ends after
      std::ifstream in(files.Rtf, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      TDoc doc(true);
      const bool loaded = LoadRtfFromMemory(doc, bytes);
      const bool docx = loaded && WriteDocumentFile(doc, fcDocx, files.Docx);
      const bool word = docx && WriteDocumentFile(doc, fcDoc, files.Doc);
      if (!word)
        std::fprintf(stderr, "open_formats: %s\n", !loaded ? "the RTF file did not load"
                                                 : !docx  ? "the DOCX write failed"
                                                          : "the DOC write failed");
      out.Ok = word;
      return out;
    });
    files.Ok = r.Ok;
  }
  return made[paragraphs] = files;
}

TOpenResult OpenAndPaginate(const std::string& path) {
  TOpenResult r;
  bench::TBenchFonts fonts({.Fake = false});
  TSuppressMessageBoxes quiet;
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = OpenCpuMs();
  std::unique_ptr<TDoc> doc;
  if (std::getenv("QV_DOCX_BODY_TREES")) SetDocxBodyWay(TDocxBodyWay::Trees);
  // QV_OPEN_REPEAT=n opens the file n times (for profiles of the load alone).
  const char* repeat = std::getenv("QV_OPEN_REPEAT");
  for (int32_t n = repeat ? std::max(1, std::atoi(repeat)) : 1; n > 0; --n) {
    doc = std::make_unique<TDoc>(false);
    TDocOpeningOptions options;
    options.FileName = path;
    options.Format = kFormatDetect;
    if (!Load(*doc, options)) return r;
  }
  r.LoadCpuMs = OpenCpuMs() - c0;
  r.LoadMs = bench::Ms(std::chrono::steady_clock::now() - t0);
  r.LoadPeakMb = OpenPeakMb();
  const struct mallinfo2 info = mallinfo2();
  r.HeapMb = static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
  r.Paragraphs = doc->ParCount();
  doc->UpdateSectionPixelMetrics();
  PaginateAll(*doc);
  r.Pages = LaidOutPages(*doc);
  {
    // Saved as RTF to a file beside the opened one, as the program saves (through the
    // writer's output buffer), then removed.
    const std::string saved = path + ".saved.rtf";
    doc->FileName = saved;
    TDocSavingOptions save;
    const int32_t last = doc->ParCount() - 1;
    MakeDocRange(0, 0, last, doc->ParLength(last), save.Range);
    save.Format = fcRtf;
    r.Ok = Write(*doc, save) == 0;
    // QV_OPEN_SAVE_AS=PREFIX keeps the saved RTF as PREFIX-<opened file's name>.rtf (for
    // comparing what a reader made before and after a change).
    if (const char* prefix = std::getenv("QV_OPEN_SAVE_AS"))
      std::rename(saved.c_str(), (std::string(prefix) + "-" + path.substr(path.find_last_of('/') + 1) + ".rtf").c_str());
    std::remove(saved.c_str());
  }
  r.PeakMb = OpenPeakMb();
  ReleasePages(*doc);
  return r;
}

std::map<std::pair<int32_t, int32_t>, TOpenResult> gOpened;  // (format, paragraphs)

void BM_OpenFormat(benchmark::State& state) {
  const int32_t format = static_cast<int32_t>(state.range(0));
  const int32_t paragraphs = static_cast<int32_t>(state.range(1));
  const TOpenFiles& files = OpenFiles(paragraphs);
  if (!files.Ok) {
    state.SkipWithError("no generated file (python3 and ../shared/tools/gen_rtf.py needed)");
    return;
  }
  const std::string& path = format == fcRtf ? files.Rtf : format == fcDocx ? files.Docx : files.Doc;
  TOpenResult r;
  for (auto _ : state) {
    r = OpenInChild([&] { return OpenAndPaginate(path); });
    state.SetIterationTime(r.LoadCpuMs / 1000.0);
  }
  if (!r.Ok) {
    state.SkipWithError("the open failed");
    return;
  }
  gOpened[{format, paragraphs}] = r;
  state.SetLabel(std::string(FormatDisplayName(format)) + ", gen_rtf.py " + std::to_string(paragraphs) +
                 " " + std::to_string(paragraphs / 100));
  state.counters["load_cpu_ms"] = r.LoadCpuMs;
  state.counters["load_ms"] = r.LoadMs;
  state.counters["load_peak_mb"] = r.LoadPeakMb;
  state.counters["peak_mb"] = r.PeakMb;
  state.counters["heap_mb"] = r.HeapMb;
  state.counters["pages"] = r.Pages;
  state.counters["paragraphs"] = r.Paragraphs;
  if (const auto rtf = gOpened.find({fcRtf, paragraphs}); format != fcRtf && rtf != gOpened.end()) {
    if (rtf->second.LoadCpuMs > 0) state.counters["load_vs_rtf"] = r.LoadCpuMs / rtf->second.LoadCpuMs;
    // The wait a user sees: a DOCX body inflates on a thread of its own beside the parse.
    if (rtf->second.LoadMs > 0) state.counters["load_wall_vs_rtf"] = r.LoadMs / rtf->second.LoadMs;
    if (rtf->second.LoadPeakMb > 0)
      state.counters["load_peak_vs_rtf"] = r.LoadPeakMb / rtf->second.LoadPeakMb;
    if (rtf->second.PeakMb > 0) state.counters["peak_vs_rtf"] = r.PeakMb / rtf->second.PeakMb;
  }
  if (const auto one = gOpened.find({format, 3000}); paragraphs != 3000 && one != gOpened.end()) {
    if (one->second.LoadCpuMs > 0) state.counters["load_4x_1x"] = r.LoadCpuMs / one->second.LoadCpuMs;
    if (one->second.LoadMs > 0) state.counters["load_wall_4x_1x"] = r.LoadMs / one->second.LoadMs;
    if (one->second.PeakMb > 0) state.counters["peak_4x_1x"] = r.PeakMb / one->second.PeakMb;
  }
}
BENCHMARK(BM_OpenFormat)
    ->ArgNames({"format", "paragraphs"})
    ->ArgsProduct({{fcRtf, fcDocx, fcDoc}, {3000}})
    ->Args({fcRtf, 12000})
    ->Args({fcDocx, 12000})
    ->Args({fcDoc, 12000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A Word binary file of many short fields (PAGE fields of one-digit results, 20 to a
// paragraph, and words between them), made by our writer from RTF; the open in a child
// reports the file's size and the peak resident MB against it. Goal: the peak under 10 times
// the file's size at 4 MB.
void BM_OpenManyFields(benchmark::State& state) {
  const int32_t fields = static_cast<int32_t>(state.range(0));
  const std::string path = OpenFileName(fields, "fields.doc");
  const TOpenResult made = OpenInChild([&] {
    TOpenResult out;
    TSuppressMessageBoxes quiet;
    SetDocWriter(fcDoc, &WriteWordDoc);
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\pard ";
    for (int32_t i = 0; i < fields; ++i) {
      rtf += "w{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} ";
      if (i % 20 == 19) rtf += "\\par ";
    }
    rtf += "}";
    TDoc doc(true);
    out.Ok = LoadRtfFromMemory(doc, rtf) && WriteDocumentFile(doc, fcDoc, path);
    return out;
  });
  if (!made.Ok) {
    state.SkipWithError("the file could not be made");
    return;
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const double fileMb = static_cast<double>(in.tellg()) / 1048576.0;
  TOpenResult r;
  for (auto _ : state) {
    r = OpenInChild([&] {
      TOpenResult out;
      TSuppressMessageBoxes quiet;
      const double c0 = OpenCpuMs();
      TDoc doc(false);
      TDocOpeningOptions options;
      options.FileName = path;
      out.Ok = Load(doc, options);
      out.LoadCpuMs = OpenCpuMs() - c0;
      out.LoadPeakMb = OpenPeakMb();
      const struct mallinfo2 info = mallinfo2();
      out.HeapMb = static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
      out.Paragraphs = doc.ParCount();
      if (const char* prefix = std::getenv("QV_OPEN_SAVE_AS")) {
        TMemory target;
        TDocSavingOptions save;
        save.ToMemory = true;
        const int32_t last = doc.ParCount() - 1;
        MakeDocRange(0, 0, last, doc.ParLength(last), save.Range);
        save.Format = fcRtf;
        save.Target = &target;
        Write(doc, save);
        std::ofstream kept(std::string(prefix) + "-fields.rtf", std::ios::binary | std::ios::trunc);
        kept.write(reinterpret_cast<const char*>(target.Data()), target.Count());
      }
      return out;
    });
    state.SetIterationTime(r.LoadCpuMs / 1000.0);
  }
  std::remove(path.c_str());
  if (!r.Ok) {
    state.SkipWithError("the open failed");
    return;
  }
  state.counters["file_mb"] = fileMb;
  state.counters["load_cpu_ms"] = r.LoadCpuMs;
  state.counters["load_peak_mb"] = r.LoadPeakMb;
  state.counters["heap_mb"] = r.HeapMb;
  state.counters["peak_per_file_mb"] = fileMb > 0 ? r.LoadPeakMb / fileMb : 0;
  state.counters["paragraphs"] = r.Paragraphs;
}
BENCHMARK(BM_OpenManyFields)
    ->ArgName("fields")
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
