// Pagination of the long benchmark document (../shared/tools/gen_rtf.py OUT.rtf 3000 30:
// about 500 Letter pages) and of its 2x and 4x versions (6000 60, 12000 120), from scratch,
// in Print Layout and in Draft View, with the tests' fake font and with the installed
// Liberation fonts. The file is made by the generator (QV_GEN_RTF names it where the source
// tree's copy is not found) and loaded through the RTF reader; without python3 or the
// generator, or when the file does not load, the document builder makes the same kind of
// content in memory (chapters with page breaks, headings kept with the next paragraph, body,
// list and justified paragraphs of formatted runs, footnotes on some body paragraphs, tables
// of 12 bordered rows of 5 cells with a header row, a header and a footer with a PAGE field),
// and the label says which. Each size runs in a process of its own, so that the peak resident
// memory (getrusage) is that of one load and pagination. Reported: load (or build),
// pagination and the RTF write to memory in ms, pages, ms per page, peak MB after
// pagination and after the write, the heap in use after pagination, the bytes a
// laid-out line holds (its record and arrays) and the heap that pagination took per page
// (lines included), and the 4x/1x time ratios of the three; the same three also in CPU
// time of the child ("_cpu"), which other work on a shared machine does not inflate.
// BM_LoadSteps times each step of the one loader (reader, post-load passes, view) on the 1x
// and 4x files, then pagination and the write, in CPU ms, with the 4x/1x ratio of every
// step. A second
// case types one character into a paragraph on page 250 and runs the post-actions
// (repagination from the page before it) at every keystroke, against the re-break in place
// that keeps the line heights.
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
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/editing/Editing.h"
#include "document/editing/TextInput.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Layout.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/structure/Selection.h"
#include "formats/rtf/Loader.h"
#include "formats/rtf/RtfReader.h"
#include "formats/rtf/Writer.h"
#include "foundation/MessageBoxes.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "support/BenchFonts.h"
#include "support/GeneratedDocument.h"
#include "support/LoremRuns.h"
#include "support/Millis.h"

namespace {

using namespace qv;
using namespace qv::test;
using Clock = std::chrono::steady_clock;
using bench::Ms;

// The generator's content for the paragraph count, with a header and a footer.
std::unique_ptr<TDoc> MakePagedDocument(int32_t paragraphs, int32_t arial, TField& header,
                                        TField& footer, TField& page) {
  auto doc = std::make_unique<TDoc>(false);
  std::vector<TStreamBuilder> pars;
  std::vector<TParFormat> formats;
  bench::TLoremRandom r;
  const auto add = [&](TStreamBuilder& b, const TParFormat& f) {
    pars.push_back(b);
    formats.push_back(f);
  };
  std::vector<TStreamBuilder> notes;
  const auto addNote = [&](TStreamBuilder& p) {
    auto* ref = new TField(etNoteReference);
    auto* body = new TField(etNoteText);
    auto* mark = new TField(etNoteNumber);
    ref->Automatic = 1;
    ref->NoteText = body->Handle();
    body->RefMark = ref->Handle();
    for (TField* f : {ref, body, mark}) doc->Fields.Add(f);
    p.Attr(caScript, 1).FieldStart(*ref).Special(pcNoteMark).FieldEnd(*ref).Attr(caScript, 0);
    TStreamBuilder n;
    n.FieldStart(*body)
        .FieldStart(*mark)
        .Special(pcNoteMark)
        .FieldEnd(*mark)
        .Attr(caSize, 20)
        .Run(" ");
    for (int32_t k = 0; k < 2; ++k) bench::AddLoremRun(n, r, arial);
    n.FieldEnd(*body).Mark();
    notes.push_back(n);
  };
  // A table of 12 rows of 5 bordered cells, the first a header row, then an empty paragraph.
  const auto addTable = [&] {
    TParFormat cell = DefaultParFormat();
    cell[paTableNesting] = 1;
    for (int32_t row = 0; row < 12; ++row) {
      auto* tr = new TTableRow();
      tr->LeftEdge = 0;
      tr->PaddingLeft = tr->PaddingRight = 108;
      tr->HeaderRow = row == 0 ? 1 : 0;
      tr->CellCount = 5;
      for (int32_t c = 0; c < 5; ++c) {
        tr->Cells[static_cast<size_t>(c)].RightEdge = 1872 * (c + 1);
        TStreamBuilder p;
        p.Attr(caSize, 20);
        if (row == 0)
          p.Attr(caBold, 1).Run("Col " + std::to_string(c)).Attr(caBold, 0);
        else
          for (int32_t n = r.Between(1, 4); n > 0; --n)
            p.Run(std::string(r.Word()) + (n > 1 ? " " : ""));
        p.Tag(tcCellEnd, 0, pcCellEnd);
        add(p, cell);
      }
      RowBorders(*tr, 10);
      doc->TableRows.Add(tr);
      TStreamBuilder end;
      end.Tag(tcRowEnd, tr->Handle(), pcRowEnd);
      add(end, cell);
    }
    TStreamBuilder after;
    after.Mark();
    add(after, DefaultParFormat());
  };
  TParFormat heading = DefaultParFormat();
  heading[paKeepNext] = 1;
  heading[paSpaceBefore] = 240;
  heading[paSpaceAfter] = 120;
  for (int32_t i = 0; i < paragraphs; ++i) {
    if (i % 100 == 0) {
      if (i) {
        TStreamBuilder br;
        br.Special(pcPageBreak).Mark();
        add(br, DefaultParFormat());
      }
      TStreamBuilder h;
      h.Attr(caBold, 1)
          .Attr(caSize, 32)
          .Run("Chapter " + std::to_string(i / 100 + 1) + " lorem")
          .Mark();
      add(h, heading);
    } else if (i % 20 == 0) {
      TStreamBuilder h;
      h.Attr(caBold, 1)
          .Attr(caItalic, 1)
          .Attr(caSize, 28)
          .Run("Section " + std::to_string(i / 20 % 5))
          .Mark();
      add(h, heading);
    }
    const double k = r.Real();
    TStreamBuilder p;
    TParFormat f = DefaultParFormat();
    f[paWidowControl] = 1;
    if (k < .08) {
      f[paLeftIndent] = 720;
      f[paFirstIndent] = -360;
      f[paSpaceAfter] = 60;
      p.Run("\x95").Special(pcTab);
      for (int32_t n = r.Between(2, 5); n > 0; --n) bench::AddLoremRun(p, r, arial);
    } else if (k < .12) {
      f[paLeftIndent] = 720;
      f[paRightIndent] = 720;
      f[paAlignment] = 3;
      f[paSpaceAfter] = 120;
      for (int32_t n = r.Between(6, 14); n > 0; --n) bench::AddLoremRun(p, r, arial);
    } else {
      f[paFirstIndent] = 360;
      f[paSpaceAfter] = 120;
      for (int32_t n = r.Between(6, 16); n > 0; --n) bench::AddLoremRun(p, r, arial);
      if (r.Real() < .03) addNote(p);
      for (int32_t n = r.Between(1, 4); n > 0; --n) bench::AddLoremRun(p, r, arial);
    }
    p.Mark();
    add(p, f);
    if (i % 100 == 50) addTable();
  }
  const int32_t main = static_cast<int32_t>(pars.size());
  for (TStreamBuilder& n : notes) add(n, DefaultParFormat());
  TStreamBuilder h, ft;
  h.FieldStart(header).Attr(caSize, 18).Run("Benchmark document").FieldEnd(header).Mark();
  ft.FieldStart(footer)
      .Attr(caSize, 18)
      .Run("Page ")
      .FieldStart(page)
      .Run("1")
      .FieldEnd(page)
      .FieldEnd(footer)
      .Mark();
  add(h, DefaultParFormat());
  add(ft, DefaultParFormat());
  const int32_t noteCount = static_cast<int32_t>(notes.size());
  SetParagraphs(*doc, pars, {main, noteCount, 0, 2});
  for (size_t i = 0; i < formats.size(); ++i)
    doc->Par(static_cast<int32_t>(i))->Format = formats[i];
  // Where the field index finds the note texts: the end tag stands before the mark.
  for (int32_t k = 0; k < noteCount; ++k) {
    auto* body = static_cast<TField*>(doc->Fields.Get(3 * k + 1));
    body->Start = DocPosAt(main + k, 0);
    body->End = DocPosAt(main + k, doc->ParLength(main + k) - 1);
  }
  TSection& s = *doc->SectionAt(0);
  s.PageSetup.MarginLeft = s.PageSetup.MarginRight = 1440;
  s.HeaderFooters[hfHeader] = header.Handle();
  s.HeaderFooters[hfFooter] = footer.Handle();
  doc->UpdateSectionPixelMetrics();
  doc->SetFlag(dfFieldIndexStale, true);
  doc->ScanFirstParagraph = kMixed;
  return doc;
}

// Fonts for one run: the fake font of the tests, or the installed ones.
using TFonts = bench::TBenchFonts;

struct TResult {
  double BuildMs = 0;  // load of the file, or the builder's time
  double PaginateMs = 0;
  double WriteMs = 0;
  double LoadCpuMs = 0;
  double PaginateCpuMs = 0;
  double WriteCpuMs = 0;
  double Pages = 0;
  double Lines = 0;
  double LineBytes = 0;  // per laid-out line: the record and its arrays
  double PageBytes = 0;  // heap taken by pagination, per page (lines included)
  double PeakMb = 0;           // after pagination
  double PeakWithWriteMb = 0;  // after the write as well
  double HeapMb = 0;           // heap in use after pagination
  double Loaded = 0;  // 1: the generator's file came through the RTF reader
  // BM_LoadSteps: the loader's steps in order (names are literals of this program, valid in
  // the parent after the fork), then pagination and the write.
  static constexpr int kMaxSteps = 24;
  int32_t StepCount = 0;
  const char* StepNames[kMaxSteps] = {};
  double StepMs[kMaxSteps] = {};
};

// CPU time of the process in ms.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Heap bytes in use (allocator arenas and mapped blocks).
double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// The bytes every laid-out line holds: its record and its arrays.
void CountLines(const TDoc& doc, TResult& r) {
  double lines = 0, bytes = 0;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TPar& par = *doc.Par(p);
    for (int32_t i = 0; i < par.LineCount(); ++i) {
      const TLine& line = *LineOf(par, i);
      ++lines;
      bytes += sizeof(TLine) + line.Positions.Bytes() + line.Extras().ScreenWidthBytes;
    }
  }
  r.Lines = lines;
  r.LineBytes = lines > 0 ? bytes / lines : 0;
}

// QV_PAGINATE_LINES=FILE writes every laid-out line of the document to FILE (paragraph, line,
// first position, count, page, top and height), so that two builds' line breaks and
// placements can be compared with diff; a run of several cases writes the last one's.
void DumpLines(const TDoc& doc) {
  const char* path = std::getenv("QV_PAGINATE_LINES");
  if (!path || !*path) return;
  std::ofstream out(path, std::ios::trunc);
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TPar& par = *doc.Par(p);
    for (int32_t i = 0; i < par.LineCount(); ++i) {
      const TLine& line = *LineOf(par, i);
      const int32_t page = line.Box && line.Box->Page ? line.Box->Page->PageIndex : -1;
      out << p << ' ' << i << ' ' << line.FirstPos << ' ' << line.Count << ' ' << page << ' '
          << line.Top << ' ' << line.Height << '\n';
    }
  }
}

// The step probe of the child: each step's CPU time since the previous one.
TResult* gSteps = nullptr;
double gStepStart = 0;

void AddStep(const char* name, double ms) {
  if (!gSteps || gSteps->StepCount >= TResult::kMaxSteps) return;
  gSteps->StepNames[gSteps->StepCount] = name;
  gSteps->StepMs[gSteps->StepCount] = ms;
  ++gSteps->StepCount;
}

void StepProbe(const char* step) {
  const double now = CpuMs();
  AddStep(step, now - gStepStart);
  gStepStart = now;
}

// The document written as RTF to memory; the wall and CPU time in ms.
void WriteToMemory(TDoc& doc, double& wallMs, double& cpuMs) {
  TMemory target;
  TDocSavingOptions options;
  options.ToMemory = true;
  const int32_t last = doc.ParCount() - 1;
  MakeDocRange(0, 0, last, doc.ParLength(last), options.Range);
  options.Format = fcRtf;
  options.Target = &target;
  const auto t0 = Clock::now();
  const double c0 = CpuMs();
  Write(doc, options);
  cpuMs = CpuMs() - c0;
  wallMs = Ms(Clock::now() - t0);
}

// The generator's file for the size (paragraphs / 100 tables), made once per run in TMPDIR;
// empty when the generator or python3 is missing or fails.
std::string GeneratedFile(int32_t paragraphs) {
  static std::map<int32_t, std::string> made;
  if (const auto it = made.find(paragraphs); it != made.end()) return it->second;
  return made[paragraphs] = bench::GeneratedBenchDocument("paginate", paragraphs, paragraphs / 100);
}

// The file through the RTF reader into a new document; nullptr when it does not load.
std::unique_ptr<TDoc> LoadDocument(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gStepStart = CpuMs();  // the loader's first step starts here
  auto doc = std::make_unique<TDoc>(false);
  TSuppressMessageBoxes quiet;
  if (bytes.empty() || !LoadRtfFromMemory(*doc, bytes)) return nullptr;
  doc->UpdateSectionPixelMetrics();
  doc->SetFlag(dfFieldIndexStale, true);
  doc->ScanFirstParagraph = kMixed;
  return doc;
}

// Loads (or builds) and paginates; the figures of this process.
TResult LoadAndPaginate(int32_t paragraphs, const std::string& file, bool fake, uint8_t viewMode,
                        bool steps) {
  TResult r;
  TFonts fonts({.Fake = fake});
  TField header(etHeaderFooterText), footer(etHeaderFooterText), page(etField, 33);
  if (steps) {
    gSteps = &r;
    SetLoadStepProbe(&StepProbe);
  }
  const auto t0 = Clock::now();
  const double c0 = CpuMs();
  gStepStart = c0;
  std::unique_ptr<TDoc> doc = file.empty() ? nullptr : LoadDocument(file);
  SetLoadStepProbe(nullptr);
  r.Loaded = doc ? 1 : 0;
  if (!doc) doc = MakePagedDocument(paragraphs, fonts.Arial(), header, footer, page);
  doc->ViewMode = viewMode;
  const double heapBefore = HeapInUse();
  const auto t1 = Clock::now();
  const double c1 = CpuMs();
  AddStep("load's remainder", c1 - gStepStart);
  PaginateAll(*doc);
  const auto t2 = Clock::now();
  const double c2 = CpuMs();
  AddStep("paginate", c2 - c1);
  r.BuildMs = Ms(t1 - t0);
  r.PaginateMs = Ms(t2 - t1);
  r.LoadCpuMs = c1 - c0;
  r.PaginateCpuMs = c2 - c1;
  r.Pages = LaidOutPages(*doc);
  r.PageBytes = r.Pages > 0 ? (HeapInUse() - heapBefore) / r.Pages : 0;
  CountLines(*doc, r);
  DumpLines(*doc);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  r.PeakMb = usage.ru_maxrss / 1024.0;
  r.HeapMb = HeapInUse() / 1048576.0;
  WriteToMemory(*doc, r.WriteMs, r.WriteCpuMs);
  getrusage(RUSAGE_SELF, &usage);
  r.PeakWithWriteMb = usage.ru_maxrss / 1024.0;
  AddStep("write", r.WriteCpuMs);
  gSteps = nullptr;
  ReleasePages(*doc);
  return r;
}

// LoadAndPaginate in a child process, so that the peak memory is that of one document; the
// child's figures come back through a pipe. With QV_PAGINATE_IN_PROCESS set the work runs in
// this process (for heap profilers that do not follow a fork).
TResult RunInChild(int32_t paragraphs, const std::string& file, bool fake, uint8_t viewMode,
                   bool steps = false) {
  if (std::getenv("QV_PAGINATE_IN_PROCESS"))
    return LoadAndPaginate(paragraphs, file, fake, viewMode, steps);
  int fds[2];
  TResult result;
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const TResult r = LoadAndPaginate(paragraphs, file, fake, viewMode, steps);
    const ssize_t written = write(fds[1], &r, sizeof r);
    _exit(written == sizeof r ? 0 : 1);
  }
  close(fds[1]);
  if (pid > 0) {
    if (read(fds[0], &result, sizeof result) != sizeof result) result = TResult{};
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return result;
}

std::map<std::string, TResult> gOneX;  // the 1x size's figures, by font and view

void BM_Paginate(benchmark::State& state) {
  const int32_t paragraphs = static_cast<int32_t>(state.range(0));
  const bool fake = state.range(1) != 0;
  const uint8_t view = static_cast<uint8_t>(state.range(2));
  const std::string key = std::string(fake ? "fake" : "liberation") + (view ? "/draft" : "/print");
  const std::string file = GeneratedFile(paragraphs);
  TResult r;
  for (auto _ : state) {
    r = RunInChild(paragraphs, file, fake, view);
    state.SetIterationTime((r.BuildMs + r.PaginateMs) / 1000.0);
  }
  if (paragraphs == 3000) gOneX[key] = r;
  const std::string size = std::to_string(paragraphs) + " " + std::to_string(paragraphs / 100);
  state.SetLabel(key + (r.Loaded ? ", loaded " + file + " (gen_rtf.py " + size + ")"
                                 : ", builder content in place of gen_rtf.py " + size +
                                       " (no file loaded: build time in place of load)"));
  state.counters[r.Loaded ? "load_ms" : "build_ms"] = r.BuildMs;
  state.counters["paginate_ms"] = r.PaginateMs;
  state.counters["pages"] = r.Pages;
  state.counters["ms_per_page"] = r.Pages > 0 ? r.PaginateMs / r.Pages : 0;
  state.counters["write_ms"] = r.WriteMs;
  state.counters[r.Loaded ? "load_cpu_ms" : "build_cpu_ms"] = r.LoadCpuMs;
  state.counters["paginate_cpu_ms"] = r.PaginateCpuMs;
  state.counters["write_cpu_ms"] = r.WriteCpuMs;
  state.counters["peak_mb"] = r.PeakMb;
  state.counters["peak_with_write_mb"] = r.PeakWithWriteMb;
  state.counters["heap_mb"] = r.HeapMb;
  state.counters["line_bytes"] = r.LineBytes;
  state.counters["page_bytes"] = r.PageBytes;
  state.counters["lines_per_page"] = r.Pages > 0 ? r.Lines / r.Pages : 0;
  if (paragraphs == 12000 && gOneX.count(key)) {
    const TResult& one = gOneX[key];
    if (one.PaginateMs > 0) state.counters["ratio_4x_1x"] = r.PaginateMs / one.PaginateMs;
    if (one.BuildMs > 0) state.counters["load_4x_1x"] = r.BuildMs / one.BuildMs;
    if (one.WriteMs > 0) state.counters["write_4x_1x"] = r.WriteMs / one.WriteMs;
    if (one.LoadCpuMs > 0) state.counters["load_cpu_4x_1x"] = r.LoadCpuMs / one.LoadCpuMs;
    if (one.PaginateCpuMs > 0) state.counters["paginate_cpu_4x_1x"] = r.PaginateCpuMs / one.PaginateCpuMs;
    if (one.WriteCpuMs > 0) state.counters["write_cpu_4x_1x"] = r.WriteCpuMs / one.WriteCpuMs;
  }
}
BENCHMARK(BM_Paginate)
    ->ArgNames({"paragraphs", "fake", "view"})
    ->ArgsProduct({{3000, 6000, 12000}, {1, 0}, {vmPrintLayout, vmDraft}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Every step of the one loader on the generator's 1x and 4x files (Liberation, Print Layout),
// then pagination and the write; the 4x run reports each step's time against the 1x run's.
// Counters are named by step order and name ("s03 reader").
void BM_LoadSteps(benchmark::State& state) {
  const int32_t paragraphs = static_cast<int32_t>(state.range(0));
  static TResult one;
  const std::string file = GeneratedFile(paragraphs);
  if (file.empty()) {
    state.SkipWithError("no generated file (python3 and ../shared/tools/gen_rtf.py needed)");
    return;
  }
  TResult r;
  for (auto _ : state) {
    r = RunInChild(paragraphs, file, false, vmPrintLayout, true);
    state.SetIterationTime((r.BuildMs + r.PaginateMs + r.WriteMs) / 1000.0);
  }
  if (paragraphs == 3000) one = r;
  for (int32_t i = 0; i < r.StepCount; ++i) {
    char name[80];
    std::snprintf(name, sizeof name, "s%02d %s", i, r.StepNames[i]);
    state.counters[name] = r.StepMs[i];
    if (paragraphs == 12000 && i < one.StepCount && one.StepNames[i] == r.StepNames[i] && one.StepMs[i] > 0.05) {
      std::snprintf(name, sizeof name, "s%02d %s 4x/1x", i, r.StepNames[i]);
      state.counters[name] = r.StepMs[i] / one.StepMs[i];
    }
  }
  state.SetLabel("liberation/print, gen_rtf.py " + std::to_string(paragraphs) + " " +
                 std::to_string(paragraphs / 100));
}
BENCHMARK(BM_LoadSteps)
    ->ArgName("paragraphs")
    ->Arg(3000)
    ->Arg(12000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One character typed into a paragraph on page 250 through the action entry, with the
// post-actions. The document layout re-breaks the paragraph in place while its lines keep
// their count and heights; the second case drops the lines at every keystroke, so that the
// post-actions repaginate from the page before it to five pages past the last visible one.
class TCountingLayout : public TDocumentLayout {
 public:
  explicit TCountingLayout(bool alwaysRepaginate) : always_(alwaysRepaginate) {}
  // False: the edit step drops the lines and notes the repagination.
  bool RebreakParagraph(TDoc& doc, int32_t par) override {
    return !always_ && TDocumentLayout::RebreakParagraph(doc, par);
  }
  void PaginatePages(TDoc& doc, int32_t first, int32_t last) override {
    ++Count;
    Pages += std::max(0, last - first + 1);
    TDocumentLayout::PaginatePages(doc, first, last);
  }
  int64_t Count = 0;
  int64_t Pages = 0;

 private:
  bool always_;
};

void BM_TypeOnPage250(benchmark::State& state) {
  const bool repaginate = state.range(0) != 0;
  TFonts fonts;
  TCountingLayout counting(repaginate);
  IDocLayout* installed = SetDocLayout(&counting);
  RegisterTextInputWorkers();
  TField header(etHeaderFooterText), footer(etHeaderFooterText), page(etField, 33);
  std::unique_ptr<TDoc> doc = MakePagedDocument(3000, fonts.Arial(), header, footer, page);
  PaginateAll(*doc);
  int32_t par = -1;
  for (int32_t p = 0; p < doc->MainLastParagraph() && par < 0; ++p) {
    const TPar& pr = *doc->Par(p);
    if (pr.LineCount() > 2 && LineOf(pr, 0)->Box && LineOf(pr, 0)->Box->Page->PageIndex == 250)
      par = p;
  }
  if (par < 0) {
    state.SkipWithError("no paragraph on page 250");
    SetDocLayout(installed);
    return;
  }
  doc->ScrollY = PageAt(*doc, 250)->PixelRect.Top;
  doc->TypingFormat = doc->FormatAfterCaret = doc->DefaultCharFormat;
  CollapseSelection(*doc, 0);
  MakeDocPos(par, 1, doc->Caret);
  std::string text("e");
  uint16_t flags = 0;
  TActionArgs args(text, flags);
  counting.Count = counting.Pages = 0;
  double total = 0, cpu = 0;
  int64_t keys = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const double c0 = CpuMs();
    doc->PerformAction(13, args);
    cpu += CpuMs() - c0;
    total += Ms(Clock::now() - t0);
    ++keys;
  }
  state.SetLabel(repaginate ? "every keystroke repaginated from the page before"
                            : "re-broken in place while the lines keep their heights");
  state.counters["ms_per_key"] = keys ? total / keys : 0;
  state.counters["cpu_ms_per_key"] = keys ? cpu / keys : 0;
  state.counters["repaginations_per_key"] = keys ? static_cast<double>(counting.Count) / keys : 0;
  state.counters["pages_asked_per_key"] = keys ? static_cast<double>(counting.Pages) / keys : 0;
  ReleasePages(*doc);
  doc.reset();
  SetDocLayout(installed);
}
BENCHMARK(BM_TypeOnPage250)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
